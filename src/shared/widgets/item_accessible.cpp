/*
 * Answers accessibility queries by reading the live item on each call, with nothing cached.
 * appFactory decides which interface an object gets, and install registers it once. parent and
 * accessibleChildren apply the same skipping rule from opposite ends, so the tree reads alike
 * upwards and downwards. state builds on baseState, while actionNames uses role and baseState to
 * offer what doAction then carries out on the item or its attached object.
 */
#include "shared/widgets/item_accessible.h"

#include <QQuickWindow>

#include "shared/widgets/field_accessible.h"

namespace tarnek {
namespace {

// Must be declared on the item: appFactory searches the meta-object, where a property added at run
// time with setProperty does not appear.
constexpr const char* kRoleProperty = "accessibleRole";

// Matches direct children by class name, because the attached type is private to Qt Quick; null
// when there is none.
QObject* attachedObject(const QObject* item) {
  for (QObject* child : item->children()) {
    if (child->inherits("QQuickAccessibleAttached")) return child;
  }
  return nullptr;
}

QAccessibleInterface* appFactory(const QString& className, QObject* object) {
  // Asked once per class of the object, most derived first: these answers come before Qt
  // Quick's answer for every item.
  if (className == QLatin1String("QQuickTextInput") && FieldAccessible::handles(object))
    return new FieldAccessible(static_cast<QQuickItem*>(object));
  if (className == QLatin1String("QQuickControl") && object->metaObject()->indexOfProperty(kRoleProperty) >= 0)
    return new ItemAccessible(static_cast<QQuickItem*>(object));
  // Null passes the question on to the next class name or factory.
  return nullptr;
}

// The accessible items below `item`: Qt Quick's rule, in tree order, looking through the items
// that are not accessible themselves.
void collectAccessible(QQuickItem* item, QList<QQuickItem*>& out) {
  for (QQuickItem* child : item->childItems()) {
    // An accessible child ends the descent, since what lies below it is its own to list. A button
    // inside a plain wrapper is listed as a child of `item`.
    if (QAccessible::queryAccessibleInterface(child))
      out.append(child);
    else
      collectAccessible(child, out);
  }
}

}  // namespace

ItemAccessible::ItemAccessible(QQuickItem* item) : QAccessibleObject(item) {}

void ItemAccessible::install() {
  static const bool installed = [] {
    QAccessible::installFactory(appFactory);
    return true;
  }();
  (void)installed;
}

// The invalid QVariant given without an item or attached object converts to an empty string or
// false, so callers need no check.
QVariant ItemAccessible::attached(const char* property) const {
  QObject* a = item() ? attachedObject(item()) : nullptr;
  return a ? a->property(property) : QVariant();
}

QWindow* ItemAccessible::window() const { return item() ? item()->window() : nullptr; }

QAccessibleInterface* ItemAccessible::parent() const {
  QQuickItem* self = item();
  if (!self) return nullptr;
  QQuickWindow* win = self->window();
  QQuickItem* root = win ? win->contentItem() : nullptr;
  for (QQuickItem* up = self->parentItem(); up; up = up->parentItem()) {
    // Tested before the query, so that the window stands in for its content item. Outside a window
    // `root` is null, which `up` never equals here.
    if (up == root) return QAccessible::queryAccessibleInterface(win);
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(up)) return iface;
  }
  return nullptr;
}

QList<QQuickItem*> ItemAccessible::accessibleChildren() const {
  QList<QQuickItem*> out;
  if (item()) collectAccessible(item(), out);
  return out;
}

QAccessibleInterface* ItemAccessible::child(int index) const {
  const QList<QQuickItem*> children = accessibleChildren();
  return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children.at(index)) : nullptr;
}

int ItemAccessible::childCount() const { return static_cast<int>(accessibleChildren().size()); }

int ItemAccessible::indexOfChild(const QAccessibleInterface* iface) const {
  if (!iface) return -1;
  // An object that is not a QQuickItem casts to null, which the list never holds, so the answer is
  // -1.
  return static_cast<int>(accessibleChildren().indexOf(qobject_cast<QQuickItem*>(iface->object())));
}

QAccessibleInterface* ItemAccessible::focusChild() const {
  for (QQuickItem* c : accessibleChildren()) {
    if (c->hasActiveFocus()) return QAccessible::queryAccessibleInterface(c);
  }
  return nullptr;
}

QString ItemAccessible::text(QAccessible::Text t) const {
  switch (t) {
    case QAccessible::Name:
      return attached("name").toString();
    case QAccessible::Description:
      return attached("description").toString();
    default:
      return {};
  }
}

QAccessible::Role ItemAccessible::role() const {
  const int role = item() ? item()->property(kRoleProperty).toInt() : 0;
  // A missing item, or a value that is absent or not a number, gives 0 and falls back to Client.
  return role > 0 ? static_cast<QAccessible::Role>(role) : QAccessible::Client;
}

QAccessible::State ItemAccessible::baseState() const {
  QAccessible::State s;
  QQuickItem* self = item();
  if (!self) {
    s.invalid = true;
    return s;
  }
  QQuickWindow* win = self->window();
  if (!win || !win->isVisible() || !self->isVisible() || qFuzzyIsNull(self->opacity())) s.invisible = true;
  // In a window 800 wide, an item at x 790 is partly on screen, while one at x 800 only touches
  // the edge and counts as offscreen.
  if (win && !QRectF(QPointF(0, 0), win->size()).intersects(self->mapRectToScene(self->boundingRect())))
    s.offscreen = true;
  s.focusable = self->activeFocusOnTab();
  s.focused = self->hasActiveFocus();
  if (!self->isEnabled()) {
    s.disabled = true;
    // Overrides activeFocusOnTab, so actionNames offers no focus action for a disabled item.
    s.focusable = false;
  }
  return s;
}

QAccessible::State ItemAccessible::state() const {
  QAccessible::State s = baseState();
  s.selectable = attached("selectable").toBool();
  s.selected = attached("selected").toBool();
  s.checkable = attached("checkable").toBool();
  s.checked = attached("checked").toBool();
  s.pressed = attached("pressed").toBool();
  return s;
}

QRect ItemAccessible::rect() const {
  QQuickItem* self = item();
  if (!self || !self->window()) return {};
  const QRectF scene = self->mapRectToScene(self->boundingRect());
  return QRect(self->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
}

void* ItemAccessible::interface_cast(QAccessible::InterfaceType type) {
  // The cast moves the pointer to the second base class; a plain `this` passed as void* would
  // point at the wrong part of the object.
  return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList ItemAccessible::actionNames() const {
  QStringList names;
  const QAccessible::Role r = role();
  if (r == QAccessible::Button || r == QAccessible::PageTab || r == QAccessible::Link)
    names << QAccessibleActionInterface::pressAction();
  if (attached("checkable").toBool()) names << QAccessibleActionInterface::toggleAction();
  if (baseState().focusable) names << QAccessibleActionInterface::setFocusAction();
  return names;
}

void ItemAccessible::doAction(const QString& actionName) {
  QQuickItem* self = item();
  if (!self || !self->isEnabled()) return;
  // Handled before the attached object is looked up, because focusing does not need one.
  if (actionName == QAccessibleActionInterface::setFocusAction()) {
    self->forceActiveFocus(Qt::OtherFocusReason);
    return;
  }
  // The `Accessible.onPressAction` / `onToggleAction` handlers of the item.
  QObject* a = attachedObject(self);
  if (!a) return;
  if (actionName == QAccessibleActionInterface::pressAction())
    QMetaObject::invokeMethod(a, "pressAction");
  else if (actionName == QAccessibleActionInterface::toggleAction())
    QMetaObject::invokeMethod(a, "toggleAction");
}

QStringList ItemAccessible::keyBindingsForAction(const QString&) const { return {}; }

}  // namespace tarnek
