/*
 * Overrides Qt's central event delivery, because an exception from a handler must not unwind
 * through Qt's event loop; the catch here is the last place to stop it.
 */
#include "app/tarnek_application.h"

#include "app/startup_sequence.h"
#include "core/utils/logger.h"

namespace tarnek::app {

TarnekApplication::TarnekApplication(int& argc, char** argv) : QGuiApplication(argc, argv) {}

bool TarnekApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QGuiApplication::notify(receiver, event);
  } catch (...) {
    Logger::error(QStringLiteral("event handler uncaught: ") + describeCurrentException() + QStringLiteral("\n"));
    return true;
  }
}

}  // namespace tarnek::app
