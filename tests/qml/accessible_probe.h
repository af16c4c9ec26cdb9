#pragma once

#include <QAccessible>
#include <QObject>
#include <QQuickItem>

namespace tarnek::testing {

// Reads items the way the platform's accessibility bridge does (through their accessible
// interface), with accessibility switched on while the probe lives.
class AccessibleProbe : public QObject {
  Q_OBJECT

 public:
  explicit AccessibleProbe(QObject* parent = nullptr) : QObject(parent) {
    previous_ = QAccessible::installUpdateHandler([](QAccessibleEvent*) {});
    QAccessible::setActive(true);
  }
  ~AccessibleProbe() override {
    QAccessible::setActive(false);
    QAccessible::installUpdateHandler(previous_);
  }

  // Switches accessibility off and on again: a screen reader that starts while the items exist.
  Q_INVOKABLE void restart() const {
    QAccessible::setActive(false);
    QAccessible::setActive(true);
  }

  Q_INVOKABLE QString name(QQuickItem* item) const { return text(item, QAccessible::Name); }
  Q_INVOKABLE QString description(QQuickItem* item) const { return text(item, QAccessible::Description); }
  Q_INVOKABLE int role(QQuickItem* item) const {
    QAccessibleInterface* i = iface(item);
    return i ? static_cast<int>(i->role()) : -1;
  }
  Q_INVOKABLE bool passwordEdit(QQuickItem* item) const {
    QAccessibleInterface* i = iface(item);
    return i && i->state().passwordEdit;
  }
  Q_INVOKABLE bool selected(QQuickItem* item) const {
    QAccessibleInterface* i = iface(item);
    return i && i->state().selected;
  }
  // The whole text an assistive technology can read out of a field.
  Q_INVOKABLE QString fieldText(QQuickItem* item) const {
    QAccessibleInterface* i = iface(item);
    QAccessibleTextInterface* t = i ? i->textInterface() : nullptr;
    return t ? t->text(0, t->characterCount()) : QStringLiteral("<no text interface>");
  }
  // Runs the accessible "press" action, as a screen reader's activation does.
  Q_INVOKABLE void press(QQuickItem* item) const {
    QAccessibleInterface* i = iface(item);
    if (i && i->actionInterface()) i->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  }

 private:
  static QAccessibleInterface* iface(QQuickItem* item) { return item ? QAccessible::queryAccessibleInterface(item) : nullptr; }
  static QString text(QQuickItem* item, QAccessible::Text which) {
    QAccessibleInterface* i = iface(item);
    return i ? i->text(which) : QString();
  }
  QAccessible::UpdateHandler previous_ = nullptr;
};

}  // namespace tarnek::testing
