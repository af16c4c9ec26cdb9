#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "core/utils/result.h"

namespace tarnek::http {

// One trusted root: its PEM text and the Spanish label that names it, its role and its expiry.
struct PinnedRoot {
  QString label;
  QByteArray pem;
};

// The three public roots the service's API host chains to, in order.
std::vector<PinnedRoot> builtInPinnedRoots();
// Roots read from a PEM file (one or more certificates): the development override.
std::vector<PinnedRoot> pinnedRootsFromFile(const QString& path);

// Parses the roots the first time they are needed; a root that does not parse logs
// "No se pudo anclar la raíz <label>: <error>" and fails that request, and the next request
// tries again. Successful sets are kept.
class PinnedRoots {
 public:
  using Source = std::function<std::vector<PinnedRoot>()>;
  explicit PinnedRoots(Source source) : source_(std::move(source)) {}

  // The compiled-in choice: the override file outside production builds, else the built-in set.
  static PinnedRoots fromBuildConfig();

  Result<QList<QSslCertificate>> certificates();

 private:
  Source source_;
  std::optional<QList<QSslCertificate>> parsed_;
};

}  // namespace tarnek::http
