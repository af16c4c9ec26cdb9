#include "shared/widgets/tv_keyboard/tv_focus.h"

#include <QQuickWindow>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnek {
namespace {

// Items marked with `tvAmbitoPropio: true` (the tab bar's scope) keep directional movement
// out unless it starts inside them.
bool closedTo(QQuickItem* item, QQuickItem* from) {
  return from && item->property("tvAmbitoPropio").toBool() && item != from && !item->isAncestorOf(from);
}

void collect(QQuickItem* item, QList<QQuickItem*>& out, QQuickItem* from = nullptr) {
  for (QQuickItem* child : item->childItems()) {
    if (!child->isVisible() || !child->isEnabled() || closedTo(child, from)) continue;
    if (child->activeFocusOnTab() && !(child->flags() & QQuickItem::ItemIsFocusScope)) out << child;
    collect(child, out, from);
  }
}

QRectF sceneRect(QQuickItem* item) {
  return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Gap between two ranges, 0 when they overlap.
double gap(double a0, double a1, double b0, double b1) {
  if (b1 < a0) return a0 - b1;
  if (b0 > a1) return b0 - a1;
  return 0;
}

}  // namespace

QList<QQuickItem*> TvFocus::focusables(QQuickItem* scope) {
  QList<QQuickItem*> out;
  if (scope) collect(scope, out);
  return out;
}

QQuickItem* TvFocus::target(QQuickItem* from, Direction direction, QQuickItem* scope) {
  if (!from) return nullptr;
  if (!scope) scope = from->window() ? from->window()->contentItem() : nullptr;
  if (!scope) return nullptr;
  const QRectF a = sceneRect(from);
  constexpr double kSlack = 0.5;
  QQuickItem* best = nullptr;
  double bestScore = std::numeric_limits<double>::max();
  QList<QQuickItem*> candidates;
  collect(scope, candidates, from);
  for (QQuickItem* c : candidates) {
    if (c == from || c->isAncestorOf(from) || from->isAncestorOf(c)) continue;
    const QRectF b = sceneRect(c);
    if (b.isEmpty()) continue;
    // Distance in the direction of travel, then the offset on the other axis.
    double along = 0;
    switch (direction) {
      case Up: along = a.top() - b.bottom(); break;
      case Down: along = b.top() - a.bottom(); break;
      case Left: along = a.left() - b.right(); break;
      case Right: along = b.left() - a.right(); break;
    }
    const bool vertical = direction == Up || direction == Down;
    const double across = vertical ? gap(a.left(), a.right(), b.left(), b.right())
                                   : gap(a.top(), a.bottom(), b.top(), b.bottom());
    const double centre = vertical ? std::abs(a.center().x() - b.center().x())
                                   : std::abs(a.center().y() - b.center().y());
    if (along < -kSlack) continue;  // not wholly beyond the edge in that direction
    // Items in line come first; among them the nearest, then the best centred.
    const double score = std::max(along, 0.0) + 2 * across + centre / 1000.0;
    if (score < bestScore) {
      bestScore = score;
      best = c;
    }
  }
  return best;
}

bool TvFocus::move(QQuickItem* from, Direction direction, QQuickItem* scope) {
  QQuickItem* to = target(from, direction, scope);
  if (!to) return false;
  to->forceActiveFocus(Qt::TabFocusReason);
  return to->hasActiveFocus();
}

}  // namespace tarnek
