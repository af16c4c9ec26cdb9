#pragma once

#include <QObject>
#include <QString>

#include "core/async/scheduler.h"

namespace tarnek {

// The one snack bar of the window. A new snack bar replaces the one showing (its text and
// colour change at once and the display time starts again), so a burst of messages never
// queues up behind an old one.
class SnackBarController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool visible READ visible NOTIFY changed)
  Q_PROPERTY(QString text READ text NOTIFY changed)
  Q_PROPERTY(QString kind READ kindName NOTIFY changed)
  Q_PROPERTY(int serial READ serial NOTIFY changed)

 public:
  enum class Kind { normal, error, success };

  explicit SnackBarController(Scheduler& scheduler, QObject* parent = nullptr);

  static constexpr Millis kDisplayTime{4000};  // desktop; 8 s belongs to the television layout

  void show(const QString& text, Kind kind = Kind::normal);
  // From QML: kind "normal", "error" or "success".
  Q_INVOKABLE void showMessage(const QString& text, const QString& kind = QStringLiteral("normal"));
  Q_INVOKABLE void dismiss();

  // The signed-in user a message belongs to ("" while nobody is signed in). When that user
  // leaves (signs out, or another account takes the session), the message showing goes with
  // them; a message shown while nobody is signed in stays through the sign-in.
  void setSessionUser(const QString& user);

  bool visible() const { return visible_; }
  const QString& text() const { return text_; }
  Kind kind() const { return kind_; }
  QString kindName() const;
  int serial() const { return serial_; }

  // The window's controller on the production scheduler.
  static SnackBarController& shared();

 signals:
  void changed();

 private:
  Scheduler& scheduler_;
  TimerHandle hide_;
  bool visible_ = false;
  QString text_;
  Kind kind_ = Kind::normal;
  int serial_ = 0;
  QString sessionUser_;
};

}  // namespace tarnek
