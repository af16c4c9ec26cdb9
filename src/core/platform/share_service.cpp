/*
 * Offers a text to a panel callback and falls back to the clipboard when the callback is empty or
 * answers false.
 */
#include "core/platform/share_service.h"

#include <QGuiApplication>
#include <QWindow>

#ifdef Q_OS_WIN
#include "core/platform/windows/share_panel.h"
#endif

namespace tarnek {

ShareService::Outcome SystemShareService::share(const QString& text) {
  if (panel_ && panel_(text)) return Outcome::shared;
  clipboard_.setText(text);
  return Outcome::copied;
}

SystemShareService::Panel SystemShareService::platformPanel() {
#ifdef Q_OS_WIN
  return [](const QString& text) {
    QWindow* window = QGuiApplication::focusWindow();
    // Without a focused window the first top-level one owns the panel; with none, false sends
    // share() to the clipboard.
    if (window == nullptr && !QGuiApplication::topLevelWindows().isEmpty()) {
      window = QGuiApplication::topLevelWindows().constFirst();
    }
    if (window == nullptr) return false;
    return win::showSharePanel(reinterpret_cast<void*>(window->winId()), text.toStdWString());
  };
#else
  return {};
#endif
}

}  // namespace tarnek
