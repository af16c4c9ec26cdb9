/*
 * Holds the state of one message and drives it through a show and hide cycle. Showing stores the
 * text and kind and starts the display timer, whose end runs the same dismissal as a call from
 * QML. Each visible change ends in one `changed` signal.
 */
#include "shared/extensions/snack_bar_controller.h"

namespace tarnek {

SnackBarController::SnackBarController(Scheduler& scheduler, QObject* parent)
    : QObject(parent), scheduler_(scheduler) {}

SnackBarController& SnackBarController::shared() {
  static SnackBarController controller(Scheduler::system());
  return controller;
}

void SnackBarController::show(const QString& text, Kind kind) {
  text_ = text;
  kind_ = kind;
  visible_ = true;
  // Grows even when text and kind repeat, so a second identical message can be told from the
  // first.
  ++serial_;
  hide_ = scheduler_.singleShot(kDisplayTime, [this] { dismiss(); });
  emit changed();
}

void SnackBarController::showMessage(const QString& text, const QString& kind) {
  show(text, kind == QLatin1String("error")     ? Kind::error
             : kind == QLatin1String("success") ? Kind::success
                                                : Kind::normal);
}

void SnackBarController::dismiss() {
  hide_.cancel();
  // A late or repeated dismissal emits nothing.
  if (!visible_) return;
  visible_ = false;
  emit changed();
}

void SnackBarController::setSessionUser(const QString& user) {
  if (user == sessionUser_) return;
  // Read before the new user is stored, since afterwards the old one is gone.
  const bool someoneLeft = !sessionUser_.isEmpty();
  sessionUser_ = user;
  if (someoneLeft) dismiss();
}

QString SnackBarController::kindName() const {
  switch (kind_) {
    case Kind::error: return QStringLiteral("error");
    case Kind::success: return QStringLiteral("success");
    case Kind::normal: break;
  }
  return QStringLiteral("normal");
}

}  // namespace tarnek
