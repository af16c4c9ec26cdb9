/*
 * Writes an accessible name or the ignored mark onto a target item through QML's attached
 * properties. Setters, completion and accessibility coming on all lead to one queued call, which
 * reads the latest values when it runs.
 */
#include "shared/widgets/accessible_keeper.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>

namespace tarnek {

AccessibleKeeper::AccessibleKeeper(QObject* parent) : QObject(parent) { QAccessible::installActivationObserver(this); }

AccessibleKeeper::~AccessibleKeeper() { QAccessible::removeActivationObserver(this); }

// Null when `item` is unset and the parent is no QQuickItem; `apply` then writes nothing.
QQuickItem* AccessibleKeeper::item() const { return item_ ? item_.data() : qobject_cast<QQuickItem*>(parent()); }

void AccessibleKeeper::setItem(QQuickItem* item) {
  if (item_ == item) return;
  item_ = item;
  emit changed();
  applyLater();
}

void AccessibleKeeper::setName(const QString& name) {
  // `hasName_` lets an explicitly set empty name count as a name, unlike one never set.
  if (hasName_ && name_ == name) return;
  name_ = name;
  hasName_ = true;
  emit changed();
  applyLater();
}

void AccessibleKeeper::setIgnored(bool ignored) {
  if (ignored_ == ignored) return;
  ignored_ = ignored;
  emit changed();
  applyLater();
}

void AccessibleKeeper::componentComplete() {
  complete_ = true;
  applyLater();
}

void AccessibleKeeper::accessibilityActiveChanged(bool active) {
  if (active) applyLater();
}

void AccessibleKeeper::applyLater() {
  // Several changes in one loop turn share a single write.
  if (!complete_ || queued_) return;
  queued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared first, so a change caused by the write can queue another.
        queued_ = false;
        apply();
      },
      Qt::QueuedConnection);
}

void AccessibleKeeper::apply() {
  QQuickItem* target = item();
  // The keeper's own context knows the `Accessible` type (its file imports QtQuick).
  QQmlContext* context = qmlContext(this);
  if (!target || !context) return;
  if (ignored_) {
    QQmlProperty property(target, QStringLiteral("Accessible.ignored"), context);
    if (!property.read().toBool()) property.write(true);
    return;
  }
  if (hasName_) {
    QQmlProperty property(target, QStringLiteral("Accessible.name"), context);
    if (property.read().toString() != name_) property.write(name_);
  }
}

}  // namespace tarnek
