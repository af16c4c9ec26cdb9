/*
 * Publishes a tray icon and its menu on D-Bus and turns the host's presses into listener calls.
 * The constructor builds both objects and subscribes to the watcher; setIcon then exports them,
 * claims the bus name, and the reply to that claim triggers registration with the watcher. Two
 * epoch counters guard the asynchronous parts: replies and queued presses carry the value current
 * when they were made and are dropped if it has moved on. The item and menu pointers stay null
 * without a connected bus, and the methods that need them test for that.
 */
#include "core/platform/desktop/sni_tray_service.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <atomic>

#include "core/async/event_loop.h"
#include "core/platform/desktop/dbus_menu_adaptor.h"
#include "core/platform/desktop/sni_icon.h"
#include "core/platform/desktop/sni_item_adaptor.h"
#include "core/platform/desktop/sni_types.h"
#include "core/utils/logger.h"

namespace tarnek::desktop {

namespace {

// RequestName: fail rather than wait in the queue for a name someone else holds.
constexpr uint kDoNotQueue = 4;
// RequestName reply codes that mean the name is ours. They are a separate set from the request
// flags, so the 4 below has nothing to do with kDoNotQueue.
constexpr uint kPrimaryOwner = 1;
constexpr uint kAlreadyOwner = 4;

// The counter is incremented before use, so in process 4242 the first service gets
// org.kde.StatusNotifierItem-4242-1 and the next one ends in -2.
QString nextServiceName() {
  static std::atomic<int> count{0};
  return QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++count);
}

QString latin1(const char* text) { return QString::fromLatin1(text); }

// Builds the call without arguments; callers append them in the order the method's signature
// expects.
QDBusMessage busCall(const char* method) {
  return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                        QStringLiteral("org.freedesktop.DBus"), latin1(method));
}

// A call to the watcher that never starts one through bus activation.
QDBusMessage watcherCall(const char* interface, const char* method) {
  QDBusMessage message = QDBusMessage::createMethodCall(latin1(sni::kWatcherService), latin1(sni::kWatcherPath),
                                                        latin1(interface), latin1(method));
  message.setAutoStartService(false);
  return message;
}

}  // namespace

// Subscribes to the watcher's signals before reading its property, so a host that registers in
// between is not missed. The handlers capture this, which holds because the adaptors live under
// child objects of this service.
SniTrayService::SniTrayService(QDBusConnection bus) : bus_(std::move(bus)), serviceName_(nextServiceName()) {
  if (!bus_.isConnected()) return;
  itemObject_ = new QObject(this);
  menuObject_ = new DbusMenuObject(this);
  item_ = new SniItemAdaptor(itemObject_, QDBusObjectPath(latin1(dbusmenu::kPath)),
                             {.activate = [this] { deliver([](TrayListener& l) { l.onTrayIconLeftPress(); }); },
                              .contextMenu = [this] { deliver([](TrayListener& l) { l.onTrayIconRightPress(); }); }});
  menu_ = new DbusMenuAdaptor(menuObject_, [this](const TrayMenuEntry& entry) {
    // The entry is captured by value because the listener runs on a later turn, when the reference
    // may no longer be valid.
    deliver([entry](TrayListener& l) { l.onTrayMenuItemClick(entry); });
  });

  watcher_ =
      new QDBusServiceWatcher(latin1(sni::kWatcherService), bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& newOwner) { onWatcherOwnerChanged(newOwner); });
  bus_.connect(latin1(sni::kWatcherService), latin1(sni::kWatcherPath), latin1(sni::kWatcherInterface),
               QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(onHostRegistered()));
  bus_.connect(latin1(sni::kWatcherService), latin1(sni::kWatcherPath), latin1(sni::kWatcherInterface),
               QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(onHostUnregistered()));
  readHostRegistered();
}

SniTrayService::~SniTrayService() {
  // Runs while the members are still alive and releases the name if the item is exported. A null
  // watcher_ then means the constructor returned early and there are no signal subscriptions to
  // remove.
  destroy();
  if (!watcher_) return;
  bus_.disconnect(latin1(sni::kWatcherService), latin1(sni::kWatcherPath), latin1(sni::kWatcherInterface),
                  QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(onHostRegistered()));
  bus_.disconnect(latin1(sni::kWatcherService), latin1(sni::kWatcherPath), latin1(sni::kWatcherInterface),
                  QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(onHostUnregistered()));
}

// The listener is not owned. deliver() reads the pointer when the queued call runs, so passing
// null also silences presses already queued.
void SniTrayService::setListener(TrayListener* listener) { listener_ = listener; }

bool SniTrayService::isAvailable() const { return available_; }

QCoro::Task<void> SniTrayService::setIcon(QString path) {
  if (!item_) co_return;
  QImage image = readIconFile(path);
  // An unreadable file falls back to the bundled icon. If that fails too, the pixmap list is empty
  // and the item is exported all the same.
  if (image.isNull()) image = readIconFile(latin1(kBundledIcon));
  // The pixmaps are set before the export so that a host's first read finds them. On later calls
  // exportItem() returns at once and the setter's NewIcon signal does the update.
  item_->setIconPixmap(sniPixmapsFor(image));
  exportItem();
}

QCoro::Task<void> SniTrayService::setToolTip(QString toolTip) {
  // Works before the first setIcon as well: the adaptor keeps the title until the item is
  // exported.
  if (item_) item_->setToolTipTitle(toolTip);
  co_return;
}

QCoro::Task<void> SniTrayService::setContextMenu(QVector<TrayMenuEntry> entries) {
  if (menu_) menu_->setEntries(std::move(entries));
  co_return;
}

void SniTrayService::popUpContextMenu() {}

void SniTrayService::showMessage(const QString&, const QString&) {}

void SniTrayService::destroy() {
  if (!exported_) return;
  exported_ = false;
  nameOwned_ = false;
  // Invalidates a RequestName reply still on its way and presses already queued for this item.
  ++exportEpoch_;
  bus_.unregisterObject(latin1(sni::kItemPath));
  bus_.unregisterObject(latin1(dbusmenu::kPath));
  // Hosts drop the item when its name goes. The release follows the request on this
  // connection, so it also undoes a request still unanswered.
  QDBusMessage release = busCall("ReleaseName");
  release << serviceName_;
  bus_.send(release);
}

// Exports both objects or neither, and claims the name last, so whoever reaches the item through
// its name finds the objects in place.
void SniTrayService::exportItem() {
  if (exported_) return;
  if (!bus_.registerObject(latin1(sni::kItemPath), itemObject_, QDBusConnection::ExportAdaptors)) {
    Logger::warning(QStringLiteral("tray: %1 is taken on this connection").arg(latin1(sni::kItemPath)));
    return;
  }
  if (!bus_.registerObject(latin1(dbusmenu::kPath), menuObject_, QDBusConnection::ExportAdaptors)) {
    // Undoes the first registration; otherwise the next setIcon would find the item path taken by
    // this service itself.
    bus_.unregisterObject(latin1(sni::kItemPath));
    Logger::warning(QStringLiteral("tray: %1 is taken on this connection").arg(latin1(dbusmenu::kPath)));
    return;
  }
  exported_ = true;
  // Must precede claimName(), which captures the new value. First export gives 1, destroy() 2, a
  // second export 3, so a late reply to the first claim still carries 1 and is ignored.
  ++exportEpoch_;
  claimName();
}

void SniTrayService::claimName() {
  QDBusMessage request = busCall("RequestName");
  request << serviceName_ << kDoNotQueue;
  auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(request), this);
  connect(call, &QDBusPendingCallWatcher::finished, this, [this, epoch = exportEpoch_](QDBusPendingCallWatcher* c) {
    c->deleteLater();
    if (epoch != exportEpoch_) return;
    const QDBusPendingReply<uint> reply = *c;
    if (reply.isError() || (reply.value() != kPrimaryOwner && reply.value() != kAlreadyOwner)) {
      Logger::warning(QStringLiteral("tray: the bus did not give us %1").arg(serviceName_));
      return;
    }
    // Set before registering, and kept so that onWatcherOwnerChanged() can register again with a
    // new watcher.
    nameOwned_ = true;
    registerWithWatcher();
  });
}

void SniTrayService::registerWithWatcher() {
  QDBusMessage message = watcherCall(sni::kWatcherInterface, "RegisterStatusNotifierItem");
  message << serviceName_;
  // The answer is not needed: an absent watcher is told when it appears.
  bus_.send(message);
}

void SniTrayService::onWatcherOwnerChanged(const QString& newOwner) {
  // A property read sent to the previous owner must not overwrite what follows.
  ++availabilityEpoch_;
  if (newOwner.isEmpty()) {
    available_ = false;
    return;
  }
  // A new watcher knows no items and may already have a host.
  readHostRegistered();
  // While the name is still being claimed this is skipped; the claim's reply handler registers
  // instead.
  if (nameOwned_) registerWithWatcher();
}

void SniTrayService::onHostRegistered() {
  // Without this, an earlier read answering false could arrive later and undo the signal.
  ++availabilityEpoch_;
  available_ = true;
}

void SniTrayService::onHostUnregistered() {
  // Other hosts may still be registered: the watcher knows.
  ++availabilityEpoch_;
  readHostRegistered();
}

void SniTrayService::readHostRegistered() {
  QDBusMessage get = watcherCall("org.freedesktop.DBus.Properties", "Get");
  get << latin1(sni::kWatcherInterface) << QStringLiteral("IsStatusNotifierHostRegistered");
  auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
  connect(call, &QDBusPendingCallWatcher::finished, this,
          [this, epoch = availabilityEpoch_](QDBusPendingCallWatcher* c) {
            c->deleteLater();
            if (epoch != availabilityEpoch_) return;
            const QDBusPendingReply<QDBusVariant> reply = *c;
            const QVariant value = reply.isError() ? QVariant() : reply.value().variant();
            // An error, such as no watcher running, or a value that is not a bool counts as no
            // host.
            available_ = value.metaType() == QMetaType::fromType<bool>() && value.toBool();
          });
}

void SniTrayService::deliver(std::function<void(TrayListener&)> call) {
  // The epoch is taken now and compared when the call runs, so a press followed by destroy() is
  // dropped even if setIcon exports again in between. The QPointer covers a service deleted before
  // that turn.
  postToLoop([guard = QPointer<SniTrayService>(this), epoch = exportEpoch_, call = std::move(call)] {
    if (guard && guard->exportEpoch_ == epoch && guard->listener_) call(*guard->listener_);
  });
}

}  // namespace tarnek::desktop
