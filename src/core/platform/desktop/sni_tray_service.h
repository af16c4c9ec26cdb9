#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVector>
#include <functional>

#include "core/platform/desktop/tray_service.h"

class QDBusServiceWatcher;

namespace tarnek::desktop {

class DbusMenuAdaptor;
class DbusMenuObject;
class SniItemAdaptor;

// TrayService as a StatusNotifierItem on a D-Bus connection (Linux), with its context menu
// exported as a com.canonical.dbusmenu menu; no Qt Widgets.
//
// The first setIcon exports the item under its own well-known name and registers it with the
// StatusNotifierWatcher, again whenever a watcher appears or changes owner; destroy() takes the
// item and its name off the bus. No call waits for a D-Bus reply. Presses and clicks reach the
// listener on a later loop turn, never inside the D-Bus call, and only while the item that
// received them is still exported. Without a connected bus every call does nothing.
class SniTrayService final : public QObject, public TrayService {
  Q_OBJECT

 public:
  explicit SniTrayService(QDBusConnection bus = QDBusConnection::sessionBus());
  ~SniTrayService() override;

  void setListener(TrayListener* listener) override;
  // A watcher runs and says a host is registered; kept up to date from its signals.
  bool isAvailable() const override;
  QCoro::Task<void> setIcon(QString path) override;
  QCoro::Task<void> setToolTip(QString toolTip) override;
  QCoro::Task<void> setContextMenu(QVector<TrayMenuEntry> entries) override;
  // Does nothing: the host opens the exported menu itself on a right press, and the protocol
  // gives an item no way to open it.
  void popUpContextMenu() override;
  // Does nothing: the item has no balloons; on Linux notifications go through the desktop's
  // notification server (DbusNotificationService).
  void showMessage(const QString& title, const QString& body) override;
  // Takes the item off the bus; the tool tip and the menu are kept for a later setIcon.
  void destroy() override;

  // org.kde.StatusNotifierItem-<pid>-<n>: n tells apart the services of one process.
  QString serviceName() const { return serviceName_; }

 private Q_SLOTS:
  void onHostRegistered();
  void onHostUnregistered();

 private:
  void onWatcherOwnerChanged(const QString& newOwner);
  void readHostRegistered();
  void exportItem();
  void claimName();
  void registerWithWatcher();
  // Calls the listener on a later loop turn, if this service still exports the same item then.
  void deliver(std::function<void(TrayListener&)> call);

  QDBusConnection bus_;
  const QString serviceName_;
  TrayListener* listener_ = nullptr;
  QObject* itemObject_ = nullptr;
  DbusMenuObject* menuObject_ = nullptr;
  SniItemAdaptor* item_ = nullptr;
  DbusMenuAdaptor* menu_ = nullptr;
  QDBusServiceWatcher* watcher_ = nullptr;

  bool available_ = false;
  // Counts the watcher's changes: a property read answered after a later change is stale.
  quint64 availabilityEpoch_ = 0;

  bool exported_ = false;
  bool nameOwned_ = false;
  // Counts the exports: replies and presses meant for an item destroyed since are dropped.
  quint64 exportEpoch_ = 0;
};

}  // namespace tarnek::desktop
