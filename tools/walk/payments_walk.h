#pragma once

#include <QString>
#include <functional>

#include "screen_driver.h"

namespace tarnek {
class AppContainer;
namespace dev {
class DevService;
}
}  // namespace tarnek

namespace tarnek::walk {

// What the device and manual payment steps use of the walk.
struct PaymentsWalk {
  ScreenDriver& ui;
  AppContainer& container;
  dev::DevService& service;
  bool english = false;
  // The PNG the file dialog answers with.
  QString proofFile;
  std::function<bool(const QString& step, bool ok)> check;
  std::function<void(const QString& name, int settleMs)> shot;
  std::function<bool(const QString& email, const QString& password)> signInAs;
  std::function<bool()> openAccountTab;

  // demo@: connected, the device page shows this device's server, the phone is removed through
  // the dialog; then a manual payment by cryptocurrency with the reference copied and a proof
  // uploaded; then expiring@'s request in review shows on opening.
  bool run();

 private:
  QString t(const char* en, const char* es) const { return QString::fromUtf8(english ? en : es); }
  QQuickItem* wait(const QString& objectName, int limitMs = 15000);
  bool devices();
  bool manualPayment();
  bool paymentInReviewOnOpening();
};

// Writes a small PNG into `dir` for the file dialog to answer; answers its path.
QString writeProofPng(const QString& dir);

}  // namespace tarnek::walk
