#pragma once

#include <QtQml/qqmlengine.h>
#include <QtQml/qqmlregistration.h>

#include "shared/extensions/snack_bar_controller.h"

namespace tarnek {

// The window's snack bar controller as the QML singleton `SnackBars`.
struct SnackBarsForeign {
  Q_GADGET
  QML_FOREIGN(tarnek::SnackBarController)
  QML_NAMED_ELEMENT(SnackBars)
  QML_SINGLETON

 public:
  static SnackBarController* create(QQmlEngine*, QJSEngine*) {
    auto* controller = &SnackBarController::shared();
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
  }
};

}  // namespace tarnek
