#pragma once

#include <QQuickWindow>
#include <QString>

namespace tarnek {
class AppContainer;
}

namespace tarnek::walk {

class AccessibilityCheck;

// Signs in and connects with key events alone: welcome → "I already have an account" → e-mail
// and password typed → "Log in" → "Connect" → connected → the protocol sheet opened and closed
// with Escape (the focus back on its chip) → the button again, announced as connected with a
// press that disconnects. Every Tab press must land on an item that shows and is not covered;
// each step saves a screenshot of the focus into `dir` and has `a11y` read the tree. Returns 0
// when every step held.
int walkByKeys(QQuickWindow* window, AppContainer& container, AccessibilityCheck& a11y, const QString& dir,
               bool english);

}  // namespace tarnek::walk
