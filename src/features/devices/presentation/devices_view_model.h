#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "core/async/broadcast.h"
#include "core/async/scheduler.h"
#include "core/platform/app_lifecycle.h"
#include "features/devices/presentation/devices_provider.h"
#include "shared/extensions/snack_bar_controller.h"

namespace tarnek {

// What the device page works with; the account runtime provides it.
struct DevicesDeps {
  DevicesProvider* devices = nullptr;
  // Runs the 10 s refresh.
  Scheduler* scheduler = nullptr;
  // The window's lifecycle; none: the refresh never stops.
  Broadcast<AppLifecycleState>* lifecycle = nullptr;
  // DeviceRepository::removeDevice.
  std::function<QCoro::Task<Result<void>>(QString deviceId)> removeDevice;
  // Default: the window's snack bar.
  std::function<void(const QString& text, SnackBarController::Kind kind)> showSnackBar;
};

// The device page: the user's devices with their live connection, refreshed every 10 s while
// the window is in the foreground, and their removal after a confirmation.
class DevicesViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString backLabel READ backLabel NOTIFY changed)
  Q_PROPERTY(QString state READ state NOTIFY changed)  // loading, error, empty, list
  Q_PROPERTY(QVariantMap error READ error NOTIFY changed)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
  Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
  Q_PROPERTY(QString deleteLabel READ deleteLabel NOTIFY changed)
  // [{id, name, platformName, icon, connected, serverLine, statusText, accessibleName}]; serverLine
  // is "Connected to <server>" or "" (a connected device without a server name has none).
  Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)
  // The removal dialog: {title, text, cancelLabel, confirmLabel} for the device asked about.
  Q_PROPERTY(QVariantMap removal READ removal NOTIFY changed)

 public:
  static constexpr Millis kRefreshInterval{10000};

  explicit DevicesViewModel(QObject* parent = nullptr);
  ~DevicesViewModel() override;

  static void setDependencies(std::function<DevicesDeps()> make);
  void attach(DevicesDeps deps);

  QString title() const;
  QString backLabel() const;
  QString state() const;
  QVariantMap error() const;
  bool refreshing() const { return refreshing_; }
  QString emptyTitle() const;
  QString emptyText() const;
  QString deleteLabel() const;
  QVariantList devices() const;
  QVariantMap removal() const;
  bool timerRunning() const { return timer_.active(); }

  // The error view's retry and the timer's tick: fetch again, what is shown stays meanwhile.
  Q_INVOKABLE void refresh();
  // Pull-to-refresh: `refreshing` stays true until the new list has arrived.
  Q_INVOKABLE void pullToRefresh();
  // The delete button: remembers the device the dialog asks about.
  Q_INVOKABLE void askRemoval(const QString& deviceId);
  // The dialog's answer: true removes the device asked about; false or a dismissal does nothing.
  Q_INVOKABLE void answerRemoval(bool confirmed);

 signals:
  void changed();

 private:
  void startTimer();
  void stopTimer();
  void onLifecycle(AppLifecycleState state);
  void snack(const QString& text, SnackBarController::Kind kind);
  static QCoro::Task<void> removeFlow(DevicesDeps deps, QString deviceId, QPointer<DevicesViewModel> self);

  DevicesDeps deps_;
  TimerHandle timer_;
  bool refreshing_ = false;
  QString asked_;  // id of the device the removal dialog is about
  QString askedName_;
  Subscription watch_;
  Subscription lifecycleWatch_;
};

}  // namespace tarnek
