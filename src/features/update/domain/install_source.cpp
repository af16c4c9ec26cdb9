/*
 * Turns install sources into text and resolves the current one, calling the supplied read once and
 * answering later calls from the stored value.
 */
#include "features/update/domain/install_source.h"

namespace tarnek {

QString installSourceName(InstallSource source) {
  switch (source) {
    case InstallSource::play: return QStringLiteral("play");
    case InstallSource::unknown: return QStringLiteral("unknown");
  }
  return QStringLiteral("unknown");
}

QString toString(InstallSource source) { return QStringLiteral("InstallSource.") + installSourceName(source); }

InstallSourceResolver::InstallSourceResolver(Read read) : read_(std::move(read)) {
  if (!read_) read_ = [] { return InstallSource::unknown; };
}

QCoro::Task<InstallSource> InstallSourceResolver::resolve() {
  // If the read throws, nothing is stored and the next call tries again.
  if (!cached_) cached_ = read_();
  co_return *cached_;
}

}  // namespace tarnek
