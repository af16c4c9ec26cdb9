/*
 * Reads both values once, trimmed so that blanks count as missing; "v", "1.2" and "7" give the
 * label "v1.2 (7)".
 */
#include "shared/widgets/app_info.h"

#include "core/config/app_config.h"

namespace tarnek {

AppInfo::AppInfo(QObject* parent)
    : QObject(parent), version_(config::appVersion().trimmed()), buildNumber_(config::buildNumber().trimmed()) {}

QString AppInfo::label(const QString& prefix, const QString& version, const QString& buildNumber) {
  if (version.isEmpty() || buildNumber.isEmpty()) return {};
  return prefix + version + QStringLiteral(" (") + buildNumber + QLatin1Char(')');
}

}  // namespace tarnek
