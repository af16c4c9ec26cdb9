#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace tarnek {

// Where the client was installed from. The desktop always answers `unknown`; `play` belongs to
// the phone store.
enum class InstallSource { play, unknown };

// "play", "unknown": what the version check sends.
QString installSourceName(InstallSource source);
// "InstallSource.unknown"
QString toString(InstallSource source);

// Reads the install source once and keeps it.
class InstallSourceResolver {
 public:
  using Read = std::function<InstallSource()>;
  // Default read: `unknown` at once (the desktop has no store record).
  explicit InstallSourceResolver(Read read = {});

  QCoro::Task<InstallSource> resolve();
  std::optional<InstallSource> cached() const { return cached_; }

 private:
  Read read_;
  std::optional<InstallSource> cached_;
};

}  // namespace tarnek
