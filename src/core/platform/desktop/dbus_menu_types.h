#pragma once

#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <vector>

namespace tarnek::desktop {

// Names of the exported menu's interface.
namespace dbusmenu {
inline constexpr const char* kInterface = "com.canonical.dbusmenu";
inline constexpr const char* kPath = "/MenuBar";
inline constexpr uint kVersion = 3;
}  // namespace dbusmenu

// One item of a menu layout with the items below it (a D-Bus (ia{sv}av), each child a variant
// holding the same structure).
struct DbusMenuLayoutItem {
  int id = 0;
  QVariantMap properties;
  std::vector<DbusMenuLayoutItem> children;
  bool operator==(const DbusMenuLayoutItem&) const = default;
};

// An item's id and properties (a D-Bus (ia{sv})).
struct DbusMenuItemProperties {
  int id = 0;
  QVariantMap properties;
  bool operator==(const DbusMenuItemProperties&) const = default;
};

// One event of an EventGroup call (a D-Bus (isvu)).
struct DbusMenuEvent {
  int id = 0;
  QString eventId;
  QDBusVariant data;
  uint timestamp = 0;
};

QDBusArgument& operator<<(QDBusArgument& arg, const DbusMenuLayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& arg, DbusMenuLayoutItem& item);
QDBusArgument& operator<<(QDBusArgument& arg, const DbusMenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& arg, DbusMenuItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& arg, const DbusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& arg, DbusMenuEvent& event);

// Makes the types above (and lists of the last two) known to QtDBus; later calls do nothing.
void registerDbusMenuTypes();

}  // namespace tarnek::desktop

Q_DECLARE_METATYPE(tarnek::desktop::DbusMenuLayoutItem)
Q_DECLARE_METATYPE(tarnek::desktop::DbusMenuItemProperties)
Q_DECLARE_METATYPE(tarnek::desktop::DbusMenuEvent)
