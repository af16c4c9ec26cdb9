#pragma once

#include <QString>
#include <functional>

#include "screen_driver.h"

namespace tarnek::dev {
class DevService;
}  // namespace tarnek::dev

namespace tarnek::walk {

// What the account deletion steps use of the walk.
struct DeletionWalk {
  ScreenDriver& ui;
  dev::DevService& service;
  bool english = false;
  std::function<bool(const QString& step, bool ok)> check;
  std::function<void(const QString& name, int settleMs)> shot;
  std::function<bool(const QString& email, const QString& password)> signInAs;

  // demo@: a wrong address shows the error card, the right one the scheduled date, and the
  // cancellation brings the form back with its snack bar; leaving@ opens on the scheduled view;
  // back returns to the settings page. The page opens through the settings screen's entry.
  bool run();

 private:
  QString t(const char* en, const char* es) const { return QString::fromUtf8(english ? en : es); }
  QQuickItem* wait(const QString& objectName, int limitMs = 15000);
  bool openPage();
  bool requestAndCancel();
  bool scheduledOnOpening();
};

}  // namespace tarnek::walk
