/*
 * Stands in for the desktop services with objects that keep what they are told and answer from
 * public fields a test can set. The window and tray fakes log a call before they change any state,
 * and can throw at a named call to exercise the error paths of the code under test. Gate lets a
 * test stop the tray menu update or the disconnect halfway, look at the state in between, and then
 * let it run on with release(). Connection states are pushed by the test through publish(), which
 * also updates the state that can be read directly.
 */
#pragma once

#include <QStringList>
#include <coroutine>
#include <stdexcept>
#include <vector>

#include "core/platform/desktop/desktop_connection.h"
#include "core/platform/desktop/notification_service.h"
#include "core/platform/desktop/startup_service.h"
#include "core/platform/desktop/tray_service.h"
#include "core/platform/desktop/window_service.h"

namespace tarnek::testing {

// Records every window call in order; `failOn` names a call that throws.
class FakeWindowService final : public desktop::WindowService {
 public:
  QStringList calls;
  // Compared with the logged name, which is not always the method's name: setPreventClose is
  // matched as "preventClose" or "allowClose".
  QString failOn;
  std::optional<desktop::WindowSize> screen = desktop::WindowSize{1920, 1080};
  std::optional<desktop::WindowSize> content = desktop::WindowSize{800, 600};
  // The outer size is larger than the default content by 16 in width and 39 in height (816 - 800,
  // 639 - 600), so code that mixes up the two sizes gives visibly different results.
  desktop::WindowSize outer{816, 639};
  desktop::WindowSize minimumSet, sizeSet;
  QString title;
  bool visible = true;
  bool focused = true;
  bool preventClose = false;
  desktop::WindowListener* listener = nullptr;

  void ensureInitialized() override { record("ensureInitialized"); }
  void setTitle(const QString& t) override {
    record("setTitle");
    title = t;
  }
  // The three size getters are not logged and cannot be made to throw; they answer straight from
  // the fields.
  std::optional<desktop::WindowSize> screenSize() const override { return screen; }
  std::optional<desktop::WindowSize> contentSize() const override { return content; }
  desktop::WindowSize size() const override { return outer; }
  void setMinimumSize(desktop::WindowSize s) override {
    record("setMinimumSize");
    minimumSet = s;
  }
  void setSize(desktop::WindowSize s) override {
    record("setSize");
    // Only the request is kept. size() goes on answering `outer`, so a test that needs the window
    // to have really changed must set `outer` itself.
    sizeSet = s;
  }
  void center() override { record("center"); }
  void show() override {
    record("show");
    visible = true;
  }
  void restore() override { record("restore"); }
  void focus() override {
    record("focus");
    focused = true;
  }
  void hide() override {
    record("hide");
    visible = false;
  }
  bool isVisible() const override {
    record("isVisible");
    return visible;
  }
  bool isFocused() const override {
    record("isFocused");
    return focused;
  }
  void setPreventClose(bool prevent) override {
    record(prevent ? "preventClose" : "allowClose");
    preventClose = prevent;
  }
  void destroy() override { record("destroy"); }
  void setListener(desktop::WindowListener* l) override {
    // Detaching with null is not logged, so teardown adds nothing to the call list.
    if (l) record("setListener");
    listener = l;
  }

  // The calls other than the queries.
  QStringList actions() const {
    // Visibility and focus queries are logged too, and how often they happen is a detail of the
    // caller. Leaving them out lets a test compare the exact order of the calls that act on the
    // window.
    QStringList out;
    for (const QString& c : calls) {
      if (c != QLatin1String("isVisible") && c != QLatin1String("isFocused")) out << c;
    }
    return out;
  }

 private:
  void record(const char* call) const {
    // The const queries are logged as well, so the log has to be changed through a const object.
    // This is valid as long as the fake itself was not created const.
    auto* self = const_cast<FakeWindowService*>(this);
    self->calls << QString::fromLatin1(call);
    // The call is logged before the throw, and callers record before they assign. A failing show()
    // therefore appears in `calls` but leaves `visible` as it was.
    if (failOn == QLatin1String(call)) throw std::runtime_error("window call failed");
  }
};

// A resumable pause for a fake's task: while `held`, awaiting it suspends until release().
class Gate {
 public:
  // Setting this to true affects later waits only. Setting it back to false by hand lets new waits
  // through but resumes nobody; release() is what wakes those already suspended.
  bool held = false;
  auto wait() {
    struct Awaiter {
      // The awaiter refers to the gate rather than copying it, so the gate must outlive any
      // coroutine about to suspend on it.
      Gate& g;
      bool await_ready() const noexcept { return !g.held; }
      void await_suspend(std::coroutine_handle<> h) { g.waiters_.push_back(h); }
      void await_resume() const noexcept {}
    };
    return Awaiter{*this};
  }
  void release() {
    held = false;
    // The list is taken out before anyone is resumed, because a resumed coroutine runs inside this
    // loop and may close the gate and wait again. It then joins the fresh list and stays suspended
    // until the next release() instead of disturbing the iteration.
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto h : waiters) h.resume();
  }

 private:
  std::vector<std::coroutine_handle<>> waiters_;
};

// Keeps the last icon, tooltip and menu set on the tray. A scripted throw in one of the task
// methods happens inside the coroutine, so the caller meets it when it awaits the task, whereas
// destroy() throws directly.
class FakeTrayService final : public desktop::TrayService {
 public:
  QStringList calls;
  bool available = true;
  QString icon;
  QString toolTip;
  QVector<desktop::TrayMenuEntry> menu;
  int menuBuilds = 0;
  QString failOn;
  // Holds setContextMenu (a slow tray).
  Gate menuGate;
  desktop::TrayListener* listener = nullptr;
  QStringList messages;

  void setListener(desktop::TrayListener* l) override {
    // Like popUpContextMenu, this goes into the log without passing through record(), so `failOn`
    // has no effect on it.
    if (l) calls << QStringLiteral("setListener");
    listener = l;
  }
  bool isAvailable() const override { return available; }
  QCoro::Task<void> setIcon(QString path) override {
    record("setIcon");
    icon = path;
    co_return;
  }
  QCoro::Task<void> setToolTip(QString t) override {
    record("setToolTip");
    toolTip = t;
    co_return;
  }
  QCoro::Task<void> setContextMenu(QVector<desktop::TrayMenuEntry> entries) override {
    record("setContextMenu");
    // The call is already logged here but `menu` and `menuBuilds` are still the old ones. While
    // the gate is held, a test can thus tell a menu update that was started from one that was
    // finished.
    co_await menuGate.wait();
    menu = std::move(entries);
    ++menuBuilds;
  }
  void popUpContextMenu() override { calls << QStringLiteral("popUpContextMenu"); }
  void showMessage(const QString& title, const QString& body) override { messages << title + u'|' + body; }
  void destroy() override { record("destroy"); }

  const desktop::TrayMenuEntry* entry(const QString& key) const {
    for (const auto& e : menu) {
      // The pointer leads into `menu` and is good only until the next menu replaces it.
      if (e.key == key) return &e;
    }
    return nullptr;
  }

 private:
  void record(const char* call) {
    calls << QString::fromLatin1(call);
    if (failOn == QLatin1String(call)) throw std::runtime_error("tray call failed");
  }
};

class FakeNotificationService final : public desktop::NotificationService {
 public:
  struct Shown {
    QString id, title, body;
  };
  QString appName;
  std::vector<Shown> shown;
  void setup(const QString& name) override { appName = name; }
  void show(const QString& id, const QString& title, const QString& body) override { shown.push_back({id, title, body}); }
  QStringList bodies() const {
    QStringList out;
    for (const auto& s : shown) out << s.body;
    return out;
  }
};

// Models the start-with-system setting as a flag. With `failWrites` set, enable() and disable()
// are still logged but return false and leave the flag alone, as a refused write would.
class FakeStartupService final : public desktop::StartupService {
 public:
  QString name, executable, package;
  bool enabled = false;
  bool failWrites = false;
  QStringList calls;
  void setup(const QString& n, const QString& exe, const QString& pkg) override {
    name = n;
    executable = exe;
    package = pkg;
  }
  bool isEnabled() override { return enabled; }
  bool enable() override {
    calls << QStringLiteral("enable");
    if (!failWrites) enabled = true;
    return !failWrites;
  }
  bool disable() override {
    calls << QStringLiteral("disable");
    if (!failWrites) enabled = false;
    return !failWrites;
  }
};

// A connection whose states the test publishes; disconnect waits on `disconnectGate`.
class FakeDesktopConnection final : public desktop::DesktopConnection {
 public:
  desktop::DesktopConnectionState state;
  Broadcast<desktop::DesktopConnectionState> states;
  Gate disconnectGate;
  int disconnects = 0;
  bool disconnectDone = false;

  desktop::DesktopConnectionState currentState() const override { return state; }
  Subscription subscribe(std::function<void(const desktop::DesktopConnectionState&)> onState) override {
    return states.subscribe(std::move(onState));
  }
  QCoro::Task<void> disconnect() override {
    ++disconnects;
    // `disconnects` counts the calls begun, while `disconnectDone` turns true only after the gate
    // lets one through, so a test can check that a caller really waits for the end.
    co_await disconnectGate.wait();
    disconnectDone = true;
  }
  void publish(desktop::DesktopConnectionState s) {
    // The state is stored before it is published, so a subscriber that calls currentState() from
    // its callback sees the new value.
    state = s;
    states.publish(s);
  }
};

}  // namespace tarnek::testing
