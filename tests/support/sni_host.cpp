/*
 * Plays the watcher and host side of the StatusNotifier tray protocol on a given bus, so tests can
 * see an item and its menu as a desktop would. Items come in through the adaptor's slot to
 * addItem() and go out through the service watcher to dropItem(); both keep `items_` and announce
 * the change. Queries pass through callItem(), which sends to item() and waits in spinUntil().
 * Signals from items feed counters that tests compare. `valid_` is set once the watcher's name is
 * owned.
 */
#include "support/sni_host.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include "core/platform/desktop/dbus_menu_types.h"
#include "support/spin_until.h"

namespace tarnek::testing {

namespace {

QString latin1(const char* text) { return QString::fromLatin1(text); }

// A menu may leave out properties that have their default value, so a missing `enabled` or
// `visible` reads as true and a missing toggle state as -1. The raw map is kept too, so a test can
// tell an omitted property from one sent with its default.
HostMenuEntry entryFrom(const desktop::DbusMenuLayoutItem& item) {
  const QVariantMap& p = item.properties;
  HostMenuEntry entry;
  entry.id = item.id;
  entry.type = p.value(QStringLiteral("type")).toString();
  entry.label = p.value(QStringLiteral("label")).toString();
  entry.enabled = p.value(QStringLiteral("enabled"), true).toBool();
  entry.visible = p.value(QStringLiteral("visible"), true).toBool();
  entry.toggleType = p.value(QStringLiteral("toggle-type")).toString();
  entry.toggleState = p.value(QStringLiteral("toggle-state"), -1).toInt();
  entry.properties = p;
  return entry;
}

}  // namespace

// org.kde.StatusNotifierWatcher for SniHost.
class SniWatcherAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)

 public:
  // The adaptor must be a child of the registered object, because ExportAdaptors exports the
  // adaptors found on that object.
  SniWatcherAdaptor(QObject* object, SniHost& host) : QDBusAbstractAdaptor(object), host_(host) {}

  QStringList registeredItems() const { return host_.items_; }
  bool isHostRegistered() const { return host_.hostRegistered_; }
  int protocolVersion() const { return 0; }

 public Q_SLOTS:
  void RegisterStatusNotifierItem(const QString& service) { host_.addItem(service); }
  // Hosts other than SniHost itself are not tracked: registering one only says a host exists.
  void RegisterStatusNotifierHost(const QString&) { host_.registerHost(); }

 Q_SIGNALS:
  // SniHost emits these on the adaptor, and QtDBus relays them to the bus.
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierItemUnregistered(const QString& service);
  void StatusNotifierHostRegistered();
  void StatusNotifierHostUnregistered();

 private:
  SniHost& host_;
};

// The connection name carries this object's address in hex, so two hosts alive together get
// separate connections; QtDBus hands back the existing connection when a name is reused.
SniHost::SniHost(const QString& address, SniHostOptions options)
    : connectionName_(QStringLiteral("sni-host-%1").arg(quintptr(this), 0, 16)),
      bus_(QDBusConnection::connectToBus(address, connectionName_)) {
  desktop::registerSniTypes();
  desktop::registerDbusMenuTypes();
  if (!bus_.isConnected()) return;
  watcherObject_ = new QObject(this);
  adaptor_ = new SniWatcherAdaptor(watcherObject_, *this);
  itemWatcher_ = new QDBusServiceWatcher(this);
  itemWatcher_->setConnection(bus_);
  // The adaptor has no slot for an item to unregister, so an item leaves when its bus name loses
  // its owner, even if its process crashed.
  itemWatcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
  connect(itemWatcher_, &QDBusServiceWatcher::serviceUnregistered, this, &SniHost::dropItem);
  // The object is exported before the name is claimed, so a client that sees the name appear finds
  // the watcher ready to answer.
  if (!bus_.registerObject(latin1(desktop::sni::kWatcherPath), watcherObject_, QDBusConnection::ExportAdaptors)) return;
  // With `takeOver` the current owner is replaced if it allowed that, and AllowReplacement lets a
  // later host do the same to this one. Otherwise a name already taken is refused at once, without
  // queueing, and the host stays invalid.
  const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owned = bus_.interface()->registerService(
      latin1(desktop::sni::kWatcherService),
      options.takeOver ? QDBusConnectionInterface::ReplaceExistingService : QDBusConnectionInterface::DontQueueService,
      QDBusConnectionInterface::AllowReplacement);
  if (!owned.isValid() || owned.value() != QDBusConnectionInterface::ServiceRegistered) return;
  const QString item = latin1(desktop::sni::kItemInterface);
  // The empty service and path match any sender, so the counters cover every item on the bus, not
  // just item().
  bus_.connect(QString(), QString(), item, QStringLiteral("NewToolTip"), this, SLOT(onNewToolTip()));
  bus_.connect(QString(), QString(), item, QStringLiteral("NewIcon"), this, SLOT(onNewIcon()));
  bus_.connect(QString(), QString(), latin1(desktop::dbusmenu::kInterface), QStringLiteral("LayoutUpdated"), this,
               SLOT(onLayoutUpdated(uint, int)));
  valid_ = true;
  // Without `asHost` the watcher is present but reports no host until registerHost() runs,
  // directly or through the bus.
  if (options.asHost) registerHost();
}

SniHost::~SniHost() {
  if (bus_.isConnected()) {
    bus_.unregisterService(latin1(desktop::sni::kWatcherService));
    bus_.unregisterObject(latin1(desktop::sni::kWatcherPath));
  }
  // The watcher and `bus_` both hold references to the connection. They are dropped first because
  // disconnectFromBus() leaves a connection open while references to it remain.
  delete itemWatcher_;
  bus_ = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(connectionName_);
}

void SniHost::registerHost() {
  // Announces a change once: a second registration emits nothing. The adaptor is made only after a
  // successful connection, so this does nothing without one.
  if (hostRegistered_ || !adaptor_) return;
  hostRegistered_ = true;
  emit adaptor_->StatusNotifierHostRegistered();
}

void SniHost::unregisterHost() {
  if (!hostRegistered_ || !adaptor_) return;
  hostRegistered_ = false;
  emit adaptor_->StatusNotifierHostUnregistered();
}

void SniHost::addItem(const QString& service) {
  // Counted before the checks, so repeated and refused registrations show up here as well.
  ++registrations_;
  // An item registers a name it owns already; anything else is the item's fault.
  if (items_.contains(service) || !bus_.interface()->isServiceRegistered(service).value()) return;
  // The item is listed and watched before the signal goes out, so a client that reads the item
  // list in response finds it there.
  items_.append(service);
  itemWatcher_->addWatchedService(service);
  emit adaptor_->StatusNotifierItemRegistered(service);
}

void SniHost::dropItem(const QString& service) {
  // A name that is not in the list is ignored, so each drop is announced once.
  if (!items_.removeOne(service)) return;
  itemWatcher_->removeWatchedService(service);
  emit adaptor_->StatusNotifierItemUnregistered(service);
}

bool SniHost::waitForItem(int limitMs) {
  return spinUntil([this] { return !items_.isEmpty(); }, limitMs);
}

bool SniHost::waitForNoItem(int limitMs) {
  return spinUntil([this] { return items_.isEmpty(); }, limitMs);
}

QDBusMessage SniHost::callItem(const QString& path, const QString& interface, const QString& method,
                               const QVariantList& args, int limitMs) {
  QDBusMessage message = QDBusMessage::createMethodCall(item(), path, interface, method);
  message.setArguments(args);
  // Failures come back as error messages, so callers need to check just the reply type.
  if (item().isEmpty()) return QDBusMessage::createError(QDBusError::ServiceUnknown, QStringLiteral("no item"));
  // The call is asynchronous because the item may live in this thread and needs its events handled
  // to answer; a blocking wait would hold it up. The spin gets 1000 ms more than the limit, so
  // with 2000 it is given 3000 and the call's own timeout can normally arrive first.
  QDBusPendingCall pending = bus_.asyncCall(message, scaledMs(limitMs));
  if (!spinUntil([&pending] { return pending.isFinished(); }, limitMs + 1000)) {
    return QDBusMessage::createError(QDBusError::Timeout, QStringLiteral("no answer in time"));
  }
  return pending.reply();
}

QVariant SniHost::itemProperty(const QString& name) {
  const QDBusMessage reply =
      callItem(latin1(desktop::sni::kItemPath), QStringLiteral("org.freedesktop.DBus.Properties"),
               QStringLiteral("Get"), {latin1(desktop::sni::kItemInterface), name});
  // An invalid QVariant covers a missing item, an error reply and no answer in time.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  // Properties.Get wraps its value in a D-Bus variant, which is taken off here.
  return reply.arguments().first().value<QDBusVariant>().variant();
}

QString SniHost::introspectItem(const QString& path) {
  const QDBusMessage reply =
      callItem(path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
  return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString() : QString();
}

std::optional<desktop::SniToolTip> SniHost::toolTip() {
  const QVariant value = itemProperty(QStringLiteral("ToolTip"));
  // A struct arrives as a QDBusArgument still to be decoded. Anything else, including the invalid
  // value of a failed read, must not reach the cast.
  if (value.metaType() != QMetaType::fromType<QDBusArgument>()) return std::nullopt;
  return qdbus_cast<desktop::SniToolTip>(value);
}

QList<desktop::SniPixmap> SniHost::iconPixmaps() {
  const QVariant value = itemProperty(QStringLiteral("IconPixmap"));
  // Callers cannot tell a failed read from an item without pixmaps: both give an empty list.
  if (value.metaType() != QMetaType::fromType<QDBusArgument>()) return {};
  return qdbus_cast<QList<desktop::SniPixmap>>(value);
}

QList<QSize> SniHost::iconSizes() {
  QList<QSize> sizes;
  for (const desktop::SniPixmap& p : iconPixmaps()) sizes.append(QSize(p.width, p.height));
  return sizes;
}

QString SniHost::menuPath() { return itemProperty(QStringLiteral("Menu")).value<QDBusObjectPath>().path(); }

QDBusMessage SniHost::callMenu(const QString& method, const QVariantList& args) {
  // The path is read anew each time, so a menu call costs two round trips but follows an item
  // whose menu path changes.
  const QString path = menuPath();
  if (path.isEmpty()) return QDBusMessage::createError(QDBusError::UnknownObject, QStringLiteral("no menu"));
  return callItem(path, latin1(desktop::dbusmenu::kInterface), method, args);
}

QVariant SniHost::menuProperty(const QString& name) {
  const QString path = menuPath();
  if (path.isEmpty()) return {};
  // Goes to callItem() directly, since callMenu() would address the menu's own interface and not
  // Properties.
  const QDBusMessage reply = callItem(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                      {latin1(desktop::dbusmenu::kInterface), name});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first().value<QDBusVariant>().variant();
}

std::optional<HostMenu> SniHost::menu(int parentId, int depth, const QStringList& propertyNames) {
  const QDBusMessage reply = callMenu(QStringLiteral("GetLayout"), {parentId, depth, propertyNames});
  // A GetLayout reply has two parts, the revision and then the layout of the requested parent.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) return std::nullopt;
  const auto layout = qdbus_cast<desktop::DbusMenuLayoutItem>(reply.arguments().at(1));
  HostMenu menu{reply.arguments().at(0).toUInt(), layout.id, layout.properties, {}};
  // Just the direct children become entries; with a greater `depth`, deeper levels are received
  // but not copied.
  for (const desktop::DbusMenuLayoutItem& child : layout.children) menu.entries.append(entryFrom(child));
  return menu;
}

bool SniHost::sendEvent(int id, const QString& eventId) {
  const QDBusMessage reply =
      callMenu(QStringLiteral("Event"), {id, eventId, QVariant::fromValue(QDBusVariant(0)), uint(0)});
  return reply.type() == QDBusMessage::ReplyMessage;
}

bool SniHost::activate() {
  // True means that the item replied without an error; what the press did has to be checked in the
  // item's listener. The zeros are the x and y position.
  return callItem(latin1(desktop::sni::kItemPath), latin1(desktop::sni::kItemInterface), QStringLiteral("Activate"),
                  {0, 0})
             .type() == QDBusMessage::ReplyMessage;
}

bool SniHost::contextMenu() {
  return callItem(latin1(desktop::sni::kItemPath), latin1(desktop::sni::kItemInterface), QStringLiteral("ContextMenu"),
                  {0, 0})
             .type() == QDBusMessage::ReplyMessage;
}

void SniHost::onLayoutUpdated(uint revision, int parent) {
  // Two signals between checks raise the count by 2 but leave the revision and parent of the
  // second.
  ++layoutUpdates_;
  lastLayoutRevision_ = revision;
  lastLayoutParent_ = parent;
}

void SniHost::onNewToolTip() { ++toolTipChanges_; }

void SniHost::onNewIcon() { ++iconChanges_; }

}  // namespace tarnek::testing

#include "sni_host.moc"
