#pragma once

#include <QString>
#include <functional>

#include "core/platform/desktop/window_service.h"

namespace tarnek::desktop {

// The window's first set-up, in order: initialise, title, minimum and initial size for the screen
// (converted to outer sizes), centre, show, focus; then `startIntegration` (tray, notifications,
// start with the system). A throwing step ends the set-up there and the error propagates.
void setUpWindow(WindowService& window, const QString& title, const std::function<void()>& startIntegration);

// What the running copy does when another copy starts: show, restore and focus the window. Each
// call's error is ignored, so a failing one does not stop the next.
void bringToFront(WindowService& window);

}  // namespace tarnek::desktop
