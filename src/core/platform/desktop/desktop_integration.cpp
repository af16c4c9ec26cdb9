/*
 * Turns window, tray and connection events into actions on the desktop services. Connection states
 * are posted to the event loop and handled by onState(), which first decides on a notification and
 * then redraws the tray. Window and tray callbacks start coroutines or call the services directly.
 * Since coroutines and posted work can outlast the object, they keep a copy of the shared alive_
 * flag and test it after a wait before touching members. init() has to run before any of these
 * events arrive, and quit() ends the process.
 */
#include "core/platform/desktop/desktop_integration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <stdexcept>

#include "core/async/tasks.h"
#include "core/platform/desktop/tray_model.h"

namespace tarnek::desktop {

namespace {

template <class T>
T& required(T* p, const char* what) {
  if (!p) throw std::invalid_argument(what);
  return *p;
}

}  // namespace

// toggle and isSignedIn are moved out before deps_ takes the rest, so they must be read through
// toggle_ and isSignedIn_, not through deps_. This relies on deps_ being declared after them.
DesktopIntegration::DesktopIntegration(DesktopIntegrationDeps deps)
    : toggle_(std::move(deps.toggle)),
      connection_(required(deps.connection, "desktop integration: no connection")),
      isSignedIn_(std::move(deps.isSignedIn)),
      deps_(std::move(deps)) {
  required(deps_.window, "desktop integration: no window service");
  required(deps_.tray, "desktop integration: no tray service");
  required(deps_.notifications, "desktop integration: no notification service");
  required(deps_.startup, "desktop integration: no start-with-system service");
  if (!deps_.scheduler) deps_.scheduler = &Scheduler::system();
  if (!deps_.packageName) deps_.packageName = [] { return QCoreApplication::applicationName(); };
  if (!deps_.executablePath) {
    deps_.executablePath = [] {
      const QString path = QCoreApplication::applicationFilePath();
      // canonicalFilePath() resolves symbolic links but returns an empty string when the file does
      // not exist; the plain path is used then.
      const QString resolved = QFileInfo(path).canonicalFilePath();
      return QDir::toNativeSeparators(resolved.isEmpty() ? path : resolved);
    };
  }
  if (!deps_.executableFolder) {
    deps_.executableFolder = [] { return QDir::toNativeSeparators(QCoreApplication::applicationDirPath()); };
  }
  if (!deps_.exitProcess) deps_.exitProcess = [](int code) { QCoreApplication::exit(code); };
  if (!deps_.onUncaughtError) {
    deps_.onUncaughtError = [](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (...) {
        // The error is rethrown and caught at once, so the logging runs while the exception is the
        // current one.
        detail::logLostException("ZONE uncaught");
      }
    };
  }
  if (!deps_.newNotificationId) {
    deps_.newNotificationId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
  }
}

DesktopIntegration::~DesktopIntegration() {
  *alive_ = false;
  // The connection, window and tray must still exist here: the subscription is ended and both
  // listeners are cleared so that none of them calls into a destroyed object.
  states_.reset();
  deps_.window->setListener(nullptr);
  deps_.tray->setListener(nullptr);
}

QCoro::Task<void> DesktopIntegration::init() {
  std::shared_ptr<bool> alive = alive_;
  deps_.window->setListener(this);
  deps_.window->setPreventClose(true);
  const QString packageName = deps_.packageName();
  deps_.startup->setup(applicationName(), deps_.executablePath(), packageName);
  // Read before the first refresh(), which puts the value into the menu.
  autostart_ = deps_.startup->isEnabled();
  deps_.notifications->setup(applicationName());
  deps_.tray->setListener(this);
  co_await deps_.tray->setIcon(resolveTrayIconPath());
  if (!*alive) co_return;
  // The starting state is drawn directly, not through onState(), so it raises no notification and
  // leaves lastStatus_ as it was.
  co_await refresh(connection_.currentState());
  if (!*alive) co_return;
  // Handled on a later loop turn than the publish, in the order published.
  states_ = connection_.subscribe([this, alive](const DesktopConnectionState& state) {
    postToLoop([this, alive, state] {
      if (*alive) fireAndForget(onState(state));
    });
  });
}

QString DesktopIntegration::resolveTrayIconPath() const { return trayIconPathFor(deps_.executableFolder()); }

QCoro::Task<void> DesktopIntegration::refresh(DesktopConnectionState state) {
  const TrayStatus status = trayStatusFor(state);
  const bool connected = state.status == TunnelStatus::connected;
  const QString signature = traySignature(status, connected, autostart_);
  // The signature includes autostart_, so a changed start setting redraws the menu even when the
  // connection is the same.
  if (lastTraySignature_ == signature) co_return;
  // Stored before the first wait, so a refresh() with the same signature that starts meanwhile
  // does not repeat the tray calls.
  lastTraySignature_ = signature;
  std::shared_ptr<bool> alive = alive_;
  co_await deps_.tray->setToolTip(trayToolTip(status));
  if (!*alive) co_return;
  co_await deps_.tray->setContextMenu(trayMenuFor(status, connected, autostart_));
}

QCoro::Task<void> DesktopIntegration::onState(DesktopConnectionState state) {
  // Only the newest state is kept. If B and then C arrive while A is being handled, C overwrites B
  // and the running loop goes from A straight to C; the calls that brought them return at the
  // draining_ test.
  pendingState_ = std::move(state);
  if (draining_) co_return;
  draining_ = true;
  std::shared_ptr<bool> alive = alive_;
  std::exception_ptr error;
  try {
    while (*alive && pendingState_) {
      const DesktopConnectionState next = std::move(*pendingState_);
      // Emptied before the waits below; clearing it afterwards would erase a state that arrived in
      // between.
      pendingState_.reset();
      co_await notifyTransition(next);
      if (!*alive) co_return;
      co_await refresh(next);
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (!*alive) co_return;
  // Cleared after an error too, otherwise no later state would be handled.
  draining_ = false;
  if (error) deps_.onUncaughtError(error);
}

QCoro::Task<void> DesktopIntegration::notifyTransition(DesktopConnectionState state) {
  const TunnelStatus previous = lastStatus_;
  // Updated before the early returns, so a change that happens while the window is in front still
  // counts as the previous status for the next one.
  lastStatus_ = state.status;
  if (state.status == previous) co_return;
  // Focus is asked only of a visible window.
  if (deps_.window->isVisible() && deps_.window->isFocused()) co_return;
  const std::optional<QString> text = notificationTextFor(previous, state);
  if (!text) co_return;
  deps_.notifications->show(deps_.newNotificationId(), applicationName(), *text);
}

QCoro::Task<void> DesktopIntegration::showWindow() {
  deps_.window->show();
  deps_.window->restore();
  deps_.window->focus();
  co_return;
}

bool DesktopIntegration::trayHostRunning() const { return deps_.tray->isAvailable(); }

void DesktopIntegration::onWindowClose() {
  // During quit() a close must not hide the window or start anything. Otherwise a signed-in user's
  // close only hides it, and a missing isSignedIn_ counts as signed out and quits.
  if (quitting_) return;
  if (isSignedIn_ && isSignedIn_()) {
    try {
      deps_.window->hide();
    } catch (...) {
      detail::logLostException("window close");
    }
    return;
  }
  fireAndForget(quit());
}

void DesktopIntegration::onWindowMinimize() {
  // Without a tray host a hidden window could only come back through a second start: it stays
  // minimised on the task bar instead.
  if (!trayHostRunning()) return;
  try {
    deps_.window->hide();
  } catch (...) {
    detail::logLostException("window minimise");
  }
}

void DesktopIntegration::onTrayIconLeftPress() { fireAndForget(showWindow()); }

void DesktopIntegration::onTrayIconRightPress() { deps_.tray->popUpContextMenu(); }

void DesktopIntegration::onTrayMenuItemClick(const TrayMenuEntry& entry) { fireAndForget(handleMenuItem(entry)); }

// The entry is taken by value because the click's reference may be gone when the coroutine
// resumes. An unknown key does nothing.
QCoro::Task<void> DesktopIntegration::handleMenuItem(TrayMenuEntry entry) {
  if (entry.key == QLatin1String("toggle")) {
    if (toggle_) co_await toggle_();
  } else if (entry.key == QLatin1String("show")) {
    co_await showWindow();
  } else if (entry.key == QLatin1String("autostart")) {
    if (autostart_) deps_.startup->disable();
    else deps_.startup->enable();
    // Read back instead of flipped, so the menu shows what the service reports.
    autostart_ = deps_.startup->isEnabled();
    co_await refresh(connection_.currentState());
  } else if (entry.key == QLatin1String("quit")) {
    co_await quit();
  }
}

QCoro::Task<void> DesktopIntegration::quit() {
  if (quitting_) co_return;
  // Set before the first wait and never cleared, so a second quit() returns at once.
  quitting_ = true;
  std::shared_ptr<bool> alive = alive_;
  // Held here: the exit happens even if the integration is gone by the end of the wait.
  const std::function<void(int)> exitProcess = deps_.exitProcess;
  // If the disconnect throws, the tray and window steps are skipped, but the empty handler lets
  // the exit below still happen.
  try {
    (void)co_await withTimeout(*deps_.scheduler, connection_.disconnect(), kQuitDisconnectLimit);
    if (*alive) {
      deps_.tray->destroy();
      deps_.window->setPreventClose(false);
      deps_.window->destroy();
    }
  } catch (...) {
  }
  exitProcess(0);
}

}  // namespace tarnek::desktop
