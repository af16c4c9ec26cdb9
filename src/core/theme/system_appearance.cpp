/*
 * Keeps a cached dark-or-light answer current: the constructor reads it once and filters the
 * application's events, and a palette change then leads to refresh(), which emits changed() only
 * when the answer flips.
 */
#include "core/theme/system_appearance.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace tarnek {

SystemAppearance::SystemAppearance(std::function<bool()> readDark, QObject* parent)
    : QObject(parent), readDark_(readDark ? std::move(readDark) : std::function<bool()>(&paletteLooksDark)) {
  dark_ = readDark_();
  // Without an application object there is no filter, and updates come only from direct refresh()
  // calls.
  if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool SystemAppearance::paletteLooksDark() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
  const QColor window = QGuiApplication::palette().color(QPalette::Window);
  // Lightness runs from 0 to 255: #202020 (32) counts as dark, #f0f0f0 (240) does not.
  return window.lightness() < 128;
}

void SystemAppearance::refresh() {
  const bool dark = readDark_();
  if (dark == dark_) return;
  dark_ = dark;
  emit changed();
}

bool SystemAppearance::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) refresh();
  // The event is only observed and goes on to its receiver.
  return QObject::eventFilter(watched, event);
}

}  // namespace tarnek
