/*
 * Decides from environment variables and one file check, without opening a connection; a variable
 * set to an empty string counts as unset.
 */
#include "core/platform/desktop/dbus_session_bus.h"

#include <QFileInfo>

namespace tarnek::desktop {

bool sessionBusReachable(const QProcessEnvironment& env) {
  for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DBUS_STARTER_ADDRESS", "DISPLAY"}) {
    if (!env.value(QString::fromLatin1(name)).isEmpty()) return true;
  }
  const QString runtimeDir = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
  return !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/bus"));
}

}  // namespace tarnek::desktop
