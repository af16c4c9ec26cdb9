#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tarnek {

// Directional focus movement for a remote control's arrow keys: Qt Quick only has the Tab
// chain, so this finds the nearest control in a direction by geometry.
class TvFocus : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  enum Direction { Up, Down, Left, Right };
  Q_ENUM(Direction)
  using QObject::QObject;

  // Moves the focus from `from` to the nearest shown, enabled, focusable item lying in
  // `direction` inside `scope` (the window's content when absent), never entering an item
  // marked `tvAmbitoPropio: true` from outside. Answers whether it moved.
  Q_INVOKABLE static bool move(QQuickItem* from, Direction direction, QQuickItem* scope = nullptr);
  // The item `move` would pick, or null.
  static QQuickItem* target(QQuickItem* from, Direction direction, QQuickItem* scope = nullptr);
  // Shown, enabled items below `scope` that take the focus (activeFocusOnTab), focus scopes
  // left out, in tree order.
  Q_INVOKABLE static QList<QQuickItem*> focusables(QQuickItem* scope);
  Q_INVOKABLE static bool isFocusScope(QQuickItem* item) {
    return item && (item->flags() & QQuickItem::ItemIsFocusScope);
  }
};

}  // namespace tarnek
