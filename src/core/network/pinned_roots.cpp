/*
 * Supplies the root certificates that TLS connections are checked against, from built-in resources
 * or from a PEM file. fromBuildConfig picks the source without reading it; certificates() runs it
 * on first use, requires every entry to parse, and caches the full set. The readers report trouble
 * as an entry with empty PEM, which certificates() turns into a logged failure.
 */
#include "core/network/pinned_roots.h"

#include <QFile>
#include <QUrl>

#include "core/config/app_config.h"
#include "core/utils/logger.h"

namespace tarnek::http {

namespace {
QByteArray readResource(const QString& path) {
  QFile file(path);
  // Empty bytes stand for an unreadable resource, so the label still reaches the error message in
  // certificates().
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}
}  // namespace

std::vector<PinnedRoot> builtInPinnedRoots() {
  return {
      {QStringLiteral("DigiCert Global Root G2 (raíz RSA en uso, vence el 2038-01-15)"),
       readResource(QStringLiteral(":/tarnek/certs/DigiCert_Global_Root_G2.pem"))},
      {QStringLiteral("DigiCert Global Root G3 (raíz ECC de respaldo, vence el 2038-01-15)"),
       readResource(QStringLiteral(":/tarnek/certs/DigiCert_Global_Root_G3.pem"))},
      {QStringLiteral("Microsoft RSA Root Certificate Authority 2017 (raíz RSA de respaldo, vence el 2042-07-18)"),
       readResource(QStringLiteral(":/tarnek/certs/Microsoft_RSA_Root_Certificate_Authority_2017.pem"))},
  };
}

std::vector<PinnedRoot> pinnedRootsFromFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    // A list with no entries would pass certificates() as a valid empty set; this entry makes it
    // fail and names the file.
    return {{QStringLiteral("raíz de desarrollo (%1)").arg(path), QByteArray()}};
  }
  const QByteArray all = file.readAll();
  // One entry per certificate block, so that each is labelled and checked on its own.
  std::vector<PinnedRoot> roots;
  static const QByteArray kEnd = "-----END CERTIFICATE-----";
  qsizetype from = 0;
  int n = 0;
  while (true) {
    const qsizetype begin = all.indexOf("-----BEGIN CERTIFICATE-----", from);
    if (begin < 0) break;
    const qsizetype end = all.indexOf(kEnd, begin);
    // A block with no end marker stops the scan; the blocks before it are kept.
    if (end < 0) break;
    // The length runs from the begin marker through the end marker, so text between blocks is left
    // out. Two blocks give entries numbered 1 and 2.
    roots.push_back({QStringLiteral("raíz de desarrollo %1 (%2)").arg(++n).arg(path),
                     all.mid(begin, end + kEnd.size() - begin)});
    from = end + kEnd.size();
  }
  if (roots.empty()) roots.push_back({QStringLiteral("raíz de desarrollo (%1)").arg(path), QByteArray()});
  return roots;
}

PinnedRoots PinnedRoots::fromBuildConfig() {
  const QString overrideFile = config::pinnedRootsPemFile();
  // Compares only the host of the configured API address, so a production host ignores the
  // override file whatever the path or port.
  const bool production = QUrl(config::apiBaseUrl()).host() == config::productionApiHost();
  if (!overrideFile.isEmpty() && !production) {
    // The path is captured by value because the source runs later, after this function has
    // returned.
    return PinnedRoots([overrideFile] { return pinnedRootsFromFile(overrideFile); });
  }
  return PinnedRoots(&builtInPinnedRoots);
}

Result<QList<QSslCertificate>> PinnedRoots::certificates() {
  if (parsed_) return Success{*parsed_};
  QList<QSslCertificate> certs;
  for (const auto& root : source_()) {
    const auto parsed = QSslCertificate::fromData(root.pem, QSsl::Pem);
    QString problem;
    // Each entry must hold exactly one certificate, since only the first would be appended below.
    if (root.pem.isEmpty()) problem = QStringLiteral("certificado vacío o ilegible");
    else if (parsed.size() != 1 || parsed.first().isNull()) problem = QStringLiteral("PEM no válido");
    if (!problem.isEmpty()) {
      Logger::error(QStringLiteral("No se pudo anclar la raíz %1: %2").arg(root.label, problem));
      // Returns before `parsed_` is set, so one bad root rejects the whole set and the next call
      // runs the source again.
      return fail(QStringLiteral("PINNING_FAILED"), QStringLiteral("No se pudo anclar la raíz %1: %2").arg(root.label, problem));
    }
    certs.append(parsed.first());
  }
  parsed_ = certs;
  return Success{std::move(certs)};
}

}  // namespace tarnek::http
