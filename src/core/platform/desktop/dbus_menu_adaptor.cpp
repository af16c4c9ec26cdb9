/*
 * Answers a menu host's D-Bus calls from a DbusMenuModel and passes clicks back to the
 * application. New entries go into the model and are announced with LayoutUpdated, after which the
 * host can fetch the layout again. Single and grouped events both end in handleEvent(), and error
 * replies go through the exported object.
 */
#include "core/platform/desktop/dbus_menu_adaptor.h"

#include <QDBusError>

namespace tarnek::desktop {

DbusMenuAdaptor::DbusMenuAdaptor(DbusMenuObject* object, ClickHandler onClick)
    : QDBusAbstractAdaptor(object), object_(object), onClick_(std::move(onClick)) {
  // QtDBus has to know these types before it can marshal them in a call or reply.
  registerDbusMenuTypes();
}

void DbusMenuAdaptor::setEntries(QVector<TrayMenuEntry> entries) {
  model_.setEntries(std::move(entries));
  // Sent after the model changed, so it carries the new revision; parent 0 is the root, meaning
  // the whole menu.
  emit LayoutUpdated(model_.revision(), 0);
}

uint DbusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                DbusMenuLayoutItem& layout) {
  std::optional<DbusMenuLayoutItem> item = model_.layout(parentId, recursionDepth, propertyNames);
  if (!item) {
    object_->sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no menu item %1").arg(parentId));
    // Only satisfies the signature: once an error reply is sent, QtDBus does not send the return
    // value.
    return 0;
  }
  layout = std::move(*item);
  return model_.revision();
}

QList<DbusMenuItemProperties> DbusMenuAdaptor::GetGroupProperties(const QList<int>& ids,
                                                                  const QStringList& propertyNames) {
  QList<DbusMenuItemProperties> items;
  // No ids asks for every item; unknown ids are left out.
  QList<int> wanted = ids;
  if (wanted.isEmpty()) {
    // Ids have no gaps, so counting up to the first unknown one finds them all: three entries give
    // 0, 1, 2, 3.
    for (int id = 0; model_.contains(id); ++id) wanted.append(id);
  }
  for (int id : wanted) {
    if (std::optional<QVariantMap> properties = model_.properties(id, propertyNames)) {
      items.append({id, std::move(*properties)});
    }
  }
  return items;
}

QDBusVariant DbusMenuAdaptor::GetProperty(int id, const QString& name) {
  const std::optional<QVariantMap> properties = model_.properties(id, {name});
  // An item that lacks the property is an error too, such as "toggle-state" on a separator.
  if (!properties || !properties->contains(name)) {
    object_->sendErrorReply(QDBusError::InvalidArgs,
                            QStringLiteral("no property %1 on menu item %2").arg(name).arg(id));
    return {};
  }
  return QDBusVariant(properties->value(name));
}

void DbusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint) { handleEvent(id, eventId); }

QList<int> DbusMenuAdaptor::EventGroup(const QList<DbusMenuEvent>& events) {
  QList<int> notFound;
  for (const DbusMenuEvent& event : events) {
    // Reports unknown ids only; a click on a disabled entry does nothing but still counts as
    // found.
    if (!handleEvent(event.id, event.eventId)) notFound.append(event.id);
  }
  return notFound;
}

bool DbusMenuAdaptor::AboutToShow(int) { return false; }

QList<int> DbusMenuAdaptor::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
  idErrors.clear();
  for (int id : ids) {
    if (!model_.contains(id)) idErrors.append(id);
  }
  // The layout is always complete: no item needs an update before it is shown.
  return {};
}

bool DbusMenuAdaptor::handleEvent(int id, const QString& eventId) {
  if (!model_.contains(id)) return false;
  // "hovered", "opened" and "closed" change nothing here.
  if (eventId != QLatin1String("clicked")) return true;
  // The entry is a copy, so it stays valid even if the handler replaces the menu.
  if (std::optional<TrayMenuEntry> entry = model_.clickable(id); entry && onClick_) onClick_(*entry);
  return true;
}

}  // namespace tarnek::desktop
