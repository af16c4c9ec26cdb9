/*
 * Turns the provider's snapshots into texts, states and maps for QML, and runs the periodic
 * refresh and the removal dialog. Dependencies come from a process-wide factory or from attach().
 * Nothing is cached: the getters read the current snapshot and language when called, and the
 * single changed signal makes QML read them again. A removal passes through askRemoval,
 * answerRemoval and removeFlow, with asked_ carrying the device id between the first two.
 */
#include "features/devices/presentation/devices_view_model.h"

#include "core/async/tasks.h"
#include "core/l10n/active_locale.h"
#include "core/l10n/app_error_l10n.h"
#include "core/platform/platform_info.h"
#include "features/devices/presentation/device_texts.h"

namespace tarnek {
namespace {

// A function-local static is built on first use, so setDependencies works however early it is
// called. The function stays empty until then.
std::function<DevicesDeps()>& dependencySource() {
  static std::function<DevicesDeps()> make;
  return make;
}

// Looked up on each call, so a text read after a language change is in the new language.
const AppLocalizations& l10n() { return ActiveLocale::instance().localizations(); }

}  // namespace

// With no factory set, the object stays unattached: state() answers "loading" and the actions do
// nothing until attach() is called.
DevicesViewModel::DevicesViewModel(QObject* parent) : QObject(parent) {
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &DevicesViewModel::changed);
  if (dependencySource()) attach(dependencySource()());
}

// The timer and both subscriptions call back into this object, so they are ended before its
// members are destroyed.
DevicesViewModel::~DevicesViewModel() {
  timer_.cancel();
  lifecycleWatch_.reset();
  watch_.reset();
}

void DevicesViewModel::setDependencies(std::function<DevicesDeps()> make) { dependencySource() = std::move(make); }

// Can be called again with other dependencies: the old timer and watches are dropped before deps_
// is replaced, so no callback of the old set runs against the new one.
void DevicesViewModel::attach(DevicesDeps deps) {
  stopTimer();
  watch_.reset();
  lifecycleWatch_.reset();
  deps_ = std::move(deps);
  if (deps_.lifecycle != nullptr) {
    lifecycleWatch_ = deps_.lifecycle->subscribe([this](AppLifecycleState s) { onLifecycle(s); });
  }
  if (deps_.devices != nullptr) {
    watch_ = deps_.devices->watch([this](const DevicesProvider::Value::Snapshot& snap) {
      // A snapshot that is still loading leaves the pull indicator on; a finished one, list or
      // error, turns it off.
      if (!snap.loading) refreshing_ = false;
      emit changed();
    });
  }
  // The timer starts without waiting for a Resumed event, so a page opened in the foreground
  // refreshes from the start.
  startTimer();
  emit changed();
}

void DevicesViewModel::startTimer() {
  // Cancelling first keeps a single timer running when Resumed arrives twice in a row.
  timer_.cancel();
  if (deps_.scheduler == nullptr) return;
  timer_ = deps_.scheduler->periodic(kRefreshInterval, [this] { refresh(); });
}

void DevicesViewModel::stopTimer() { timer_.cancel(); }

void DevicesViewModel::onLifecycle(AppLifecycleState state) {
  if (state == AppLifecycleState::Resumed) {
    // Fetches at once, as the list may have aged in the background; restarting the timer then puts
    // the next tick a full interval later.
    refresh();
    startTimer();
  } else {
    stopTimer();
  }
}

QString DevicesViewModel::title() const { return device_texts::title.in(l10n()); }
QString DevicesViewModel::backLabel() const { return device_texts::back.in(l10n()); }
QString DevicesViewModel::emptyTitle() const { return device_texts::emptyTitle.in(l10n()); }
QString DevicesViewModel::emptyText() const { return device_texts::emptyText.in(l10n()); }
QString DevicesViewModel::deleteLabel() const { return device_texts::deleteDevice.in(l10n()); }

QString DevicesViewModel::state() const {
  if (deps_.devices == nullptr) return QStringLiteral("loading");
  const auto& snap = deps_.devices->snapshot();
  // The latest result wins: an error replaces the list shown before it.
  if (snap.error) return QStringLiteral("error");
  if (snap.value) return snap.value->empty() ? QStringLiteral("empty") : QStringLiteral("list");
  return QStringLiteral("loading");
}

QVariantMap DevicesViewModel::error() const {
  if (deps_.devices == nullptr || !deps_.devices->snapshot().error) return {};
  const AppError& e = *deps_.devices->snapshot().error;
  return {{QStringLiteral("code"), e.code()}, {QStringLiteral("message"), e.message()}};
}

// A connected device with server "Madrid" gets "Connected to Madrid" as serverLine and statusText;
// without a server name it gets "" and "Connected". A disconnected one shows "Disconnected", even
// if its record still names a server.
QVariantList DevicesViewModel::devices() const {
  QVariantList out;
  if (deps_.devices == nullptr || !deps_.devices->snapshot().value) return out;
  const auto& l = l10n();
  for (const DeviceDto& device : *deps_.devices->snapshot().value) {
    const bool connected = device.isConnected();
    // isConnected() is true only when `connection` is present, so the dereference is reached only
    // with a value.
    const QString server = connected && device.connection->serverName ? *device.connection->serverName : QString();
    const QString serverLine = server.isEmpty() ? QString() : device_texts::connectedTo.in(l) + server;
    const QString status = connected ? (serverLine.isEmpty() ? device_texts::connected.in(l) : serverLine)
                                     : device_texts::disconnected.in(l);
    const QString platformName = platformDisplayName(device.platform);
    out.append(QVariantMap{
        {QStringLiteral("id"), device.id},
        {QStringLiteral("name"), device.name},
        {QStringLiteral("platformName"), platformName},
        {QStringLiteral("icon"), platformIconName(platformIcon(device.platform))},
        {QStringLiteral("connected"), connected},
        {QStringLiteral("serverLine"), serverLine},
        {QStringLiteral("statusText"), status},
        {QStringLiteral("accessibleName"), device.name + QStringLiteral(", ") + platformName + QStringLiteral(", ") + status},
    });
  }
  return out;
}

// Uses the name stored by askRemoval. It outlives the answer, so the text keeps its device name
// until the next question.
QVariantMap DevicesViewModel::removal() const {
  const auto& l = l10n();
  return {
      {QStringLiteral("title"), device_texts::deleteDevice.in(l)},
      {QStringLiteral("text"), device_texts::confirmPrefix.in(l) + QLatin1Char('"') + askedName_ + QLatin1Char('"') +
                                   device_texts::confirmSuffix.in(l)},
      {QStringLiteral("cancelLabel"), device_texts::cancel.in(l)},
      {QStringLiteral("confirmLabel"), device_texts::remove.in(l)},
  };
}

void DevicesViewModel::refresh() {
  if (deps_.devices != nullptr) deps_.devices->refresh();
}

void DevicesViewModel::pullToRefresh() {
  if (deps_.devices == nullptr) return;
  // Set before the fetch starts, so that the watch can clear it whenever the result comes.
  refreshing_ = true;
  emit changed();
  deps_.devices->refresh();
}

// Copies id and name out of the list, so a refresh while the dialog is open cannot change which
// device it is about. An id not in the list leaves both empty, and answerRemoval then does
// nothing.
void DevicesViewModel::askRemoval(const QString& deviceId) {
  asked_.clear();
  askedName_.clear();
  if (deps_.devices == nullptr || !deps_.devices->snapshot().value) return;
  for (const DeviceDto& device : *deps_.devices->snapshot().value) {
    if (device.id != deviceId) continue;
    asked_ = device.id;
    askedName_ = device.name;
  }
  emit changed();
}

void DevicesViewModel::answerRemoval(bool confirmed) {
  // Taking the id clears it for either answer, so one question leads to at most one removal.
  const QString id = std::exchange(asked_, QString());
  if (!confirmed || id.isEmpty() || !deps_.removeDevice) return;
  fireAndForget(removeFlow(deps_, id, QPointer<DevicesViewModel>(this)));
}

// Static, with all parameters by value: the coroutine frame owns the callback and the id, and can
// finish after the page is destroyed. The QPointer turns null at that moment. A failure shows the
// localized error and leaves the list alone; a success fetches the list again.
QCoro::Task<void> DevicesViewModel::removeFlow(DevicesDeps deps, QString deviceId, QPointer<DevicesViewModel> self) {
  const Result<void> result = co_await deps.removeDevice(deviceId);
  if (!self) co_return;  // the page is gone: the reply is ignored
  if (result.isFailure()) {
    self->snack(AppErrorL10n::localized(result.error(), l10n()), SnackBarController::Kind::error);
    co_return;
  }
  self->refresh();
  self->snack(device_texts::removed.in(l10n()), SnackBarController::Kind::success);
}

void DevicesViewModel::snack(const QString& text, SnackBarController::Kind kind) {
  if (deps_.showSnackBar) {
    deps_.showSnackBar(text, kind);
  } else {
    SnackBarController::shared().show(text, kind);
  }
}

}  // namespace tarnek
