/*
 * Defines how the menu structures are written to and read from D-Bus messages, and registers them
 * with QtDBus. Each pair of operators must handle the fields in the same order, because that order
 * is the wire signature. Layout items nest: each child travels inside a variant and is converted
 * by the same operators in turn.
 */
#include "core/platform/desktop/dbus_menu_types.h"

#include <QDBusMetaType>

namespace tarnek::desktop {

QDBusArgument& operator<<(QDBusArgument& arg, const DbusMenuLayoutItem& item) {
  arg.beginStructure();
  arg << item.id << item.properties;
  // The element type is stated so that an item without children still writes a typed, empty array.
  arg.beginArray(QMetaType::fromType<QDBusVariant>());
  // The variant wrapper is what lets a structure contain its own kind, as a D-Bus signature cannot
  // be recursive.
  for (const DbusMenuLayoutItem& child : item.children) arg << QDBusVariant(QVariant::fromValue(child));
  arg.endArray();
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DbusMenuLayoutItem& item) {
  arg.beginStructure();
  arg >> item.id >> item.properties;
  // The target may hold children from earlier use, and the loop only appends.
  item.children.clear();
  arg.beginArray();
  while (!arg.atEnd()) {
    QDBusVariant wrapped;
    arg >> wrapped;
    // A child read from a message arrives as a QDBusArgument; one that never crossed the bus
    // keeps its own type.
    const QVariant value = wrapped.variant();
    DbusMenuLayoutItem child;
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
      value.value<QDBusArgument>() >> child;
    else
      child = value.value<DbusMenuLayoutItem>();
    item.children.push_back(std::move(child));
  }
  arg.endArray();
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DbusMenuItemProperties& item) {
  arg.beginStructure();
  arg << item.id << item.properties;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DbusMenuItemProperties& item) {
  arg.beginStructure();
  arg >> item.id >> item.properties;
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DbusMenuEvent& event) {
  arg.beginStructure();
  // The order gives (isvu): id, event name, data, timestamp.
  arg << event.id << event.eventId << event.data << event.timestamp;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DbusMenuEvent& event) {
  arg.beginStructure();
  arg >> event.id >> event.eventId >> event.data >> event.timestamp;
  arg.endStructure();
  return arg;
}

void registerDbusMenuTypes() {
  // A static local is initialised once even when several threads arrive together, so the
  // registrations run a single time.
  static const bool registered = [] {
    qDBusRegisterMetaType<DbusMenuLayoutItem>();
    qDBusRegisterMetaType<DbusMenuItemProperties>();
    // A list is a separate type to QtDBus and needs its own registration besides that of its
    // element.
    qDBusRegisterMetaType<QList<DbusMenuItemProperties>>();
    qDBusRegisterMetaType<DbusMenuEvent>();
    qDBusRegisterMetaType<QList<DbusMenuEvent>>();
    return true;
  }();
  (void)registered;
}

}  // namespace tarnek::desktop
