#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include "core/platform/desktop/sni_types.h"

class QDBusServiceWatcher;

namespace tarnek::testing {

class SniWatcherAdaptor;

// A menu entry as a host reads it from GetLayout.
struct HostMenuEntry {
  int id = -1;
  QString type;   // "separator", else empty
  QString label;  // as sent, '_' still doubled
  bool enabled = true;
  bool visible = true;
  QString toggleType;  // "checkmark" for check boxes, else empty
  int toggleState = -1;
  QVariantMap properties;  // everything sent
};

// The layout below one item, as GetLayout answered it.
struct HostMenu {
  uint revision = 0;
  int id = -1;
  QVariantMap properties;
  QList<HostMenuEntry> entries;
};

struct SniHostOptions {
  bool asHost = true;     // registers itself as the host from the start
  bool takeOver = false;  // takes the watcher's name from its current owner
};

// A tray host on a private bus, on a connection of its own (its messages cross the bus even
// when the item lives in the same process): owns org.kde.StatusNotifierWatcher, keeps the items
// registered with it (dropping one whose bus name goes) and registers itself as the host.
// Everything it asks of an item is asynchronous, answered while the event loop runs, so an item
// in this process can answer.
class SniHost final : public QObject {
  Q_OBJECT

 public:
  // Connects to the bus at `address` and takes the watcher's name (letting a later host take
  // it over).
  explicit SniHost(const QString& address, SniHostOptions options = {});
  // Gives the name up and leaves the bus: the watcher is gone.
  ~SniHost() override;

  // Connected and owning the watcher's name.
  bool isValid() const { return valid_; }
  QDBusConnection connection() const { return bus_; }

  void registerHost();
  void unregisterHost();

  // The bus names of the registered items, in registration order.
  QStringList items() const { return items_; }
  // The first registered item, empty when none is.
  QString item() const { return items_.value(0); }
  // How many RegisterStatusNotifierItem calls arrived (repeats included).
  int registrations() const { return registrations_; }
  // Runs the event loop until an item is registered / no item is left; false at the deadline.
  bool waitForItem(int limitMs = 2000);
  bool waitForNoItem(int limitMs = 2000);

  // Calls `method` on the first item's `path` and answers the reply (an error message when the
  // call failed or timed out).
  QDBusMessage callItem(const QString& path, const QString& interface, const QString& method,
                        const QVariantList& args = {}, int limitMs = 2000);
  // org.freedesktop.DBus.Properties.Get on the first item's object; invalid when it failed.
  QVariant itemProperty(const QString& name);
  QString introspectItem(const QString& path);

  QString title() { return itemProperty(QStringLiteral("Title")).toString(); }
  QString id() { return itemProperty(QStringLiteral("Id")).toString(); }
  QString status() { return itemProperty(QStringLiteral("Status")).toString(); }
  std::optional<desktop::SniToolTip> toolTip();
  QList<desktop::SniPixmap> iconPixmaps();
  QList<QSize> iconSizes();
  // The Menu property; empty when it could not be read.
  QString menuPath();

  // GetLayout on the item's menu; absent when the call failed.
  std::optional<HostMenu> menu(int parentId = 0, int depth = -1, const QStringList& propertyNames = {});
  // A com.canonical.dbusmenu property of the menu object.
  QVariant menuProperty(const QString& name);
  // Calls `method` on the item's menu.
  QDBusMessage callMenu(const QString& method, const QVariantList& args = {});
  // Event(id, eventId, 0, 0) on the item's menu; false when the call failed.
  bool sendEvent(int id, const QString& eventId);
  bool click(int id) { return sendEvent(id, QStringLiteral("clicked")); }
  // Activate / ContextMenu (x, y) on the item; false when the call failed.
  bool activate();
  bool contextMenu();

  // Signals seen from any item since this host started.
  int layoutUpdates() const { return layoutUpdates_; }
  uint lastLayoutRevision() const { return lastLayoutRevision_; }
  int lastLayoutParent() const { return lastLayoutParent_; }
  int toolTipChanges() const { return toolTipChanges_; }
  int iconChanges() const { return iconChanges_; }

 private Q_SLOTS:
  void onLayoutUpdated(uint revision, int parent);
  void onNewToolTip();
  void onNewIcon();

 private:
  friend class SniWatcherAdaptor;
  void addItem(const QString& service);
  void dropItem(const QString& service);

  QString connectionName_;
  QDBusConnection bus_;
  bool valid_ = false;
  bool hostRegistered_ = false;
  QObject* watcherObject_ = nullptr;
  SniWatcherAdaptor* adaptor_ = nullptr;
  QDBusServiceWatcher* itemWatcher_ = nullptr;
  QStringList items_;
  int registrations_ = 0;
  int layoutUpdates_ = 0;
  uint lastLayoutRevision_ = 0;
  int lastLayoutParent_ = -1;
  int toolTipChanges_ = 0;
  int iconChanges_ = 0;
};

}  // namespace tarnek::testing
