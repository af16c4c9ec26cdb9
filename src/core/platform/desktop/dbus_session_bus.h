#pragma once

#include <QProcessEnvironment>

namespace tarnek::desktop {

// Whether libdbus has any way to reach a session bus: an address in the environment, the user's
// bus socket under XDG_RUNTIME_DIR, or an X display to autolaunch one on. Without any of them the
// first QDBusConnection::sessionBus() still loads libdbus and starts Qt's D-Bus thread, only to
// fail, and the process keeps both.
bool sessionBusReachable(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

}  // namespace tarnek::desktop
