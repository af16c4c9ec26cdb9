#pragma once

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickItem>

namespace tarnek {

// The accessible side of an app item that states its role in a `accessibleRole` property, in
// place of Qt Quick's own. Qt Quick 6.4 takes a control's role from the control's C++ class
// alone and never from `Accessible.role`: a card built on Control reads as a nameless "filler"
// role, a tab as a push button, a dialog's button row as a tab list. This interface reports
// `accessibleRole`, and otherwise answers as Qt Quick does: name, description and states from
// the item's `Accessible` properties, its accessible descendants as children, and the press,
// toggle and focus actions (a press runs `Accessible.onPressAction`).
class ItemAccessible : public QAccessibleObject, public QAccessibleActionInterface {
 public:
  explicit ItemAccessible(QQuickItem* item);

  // Installs the factory for these items and for the app's text fields (FieldAccessible);
  // idempotent. Call before the first item is created.
  static void install();

  QWindow* window() const override;
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int index) const override;
  int childCount() const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* focusChild() const override;
  QString text(QAccessible::Text t) const override;
  QAccessible::Role role() const override;
  QAccessible::State state() const override;
  QRect rect() const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  QStringList actionNames() const override;
  void doAction(const QString& actionName) override;
  QStringList keyBindingsForAction(const QString& actionName) const override;

 protected:
  QQuickItem* item() const { return qobject_cast<QQuickItem*>(object()); }
  // A property of the item's `Accessible` attached object; invalid when it has none.
  QVariant attached(const char* property) const;
  // Visibility, focus and enabled state, as Qt Quick reports them.
  QAccessible::State baseState() const;

 private:
  QList<QQuickItem*> accessibleChildren() const;
};

}  // namespace tarnek
