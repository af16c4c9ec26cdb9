#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "core/utils/result.h"
#include "shared/extensions/snack_bar_controller.h"

namespace tarnek {

// What the biometric-unlock switch works with; the application fills it from the container.
struct BiometricToggleDeps {
  // BiometricService::canUseBiometrics and authenticate (may throw: counts as not confirmed).
  std::function<QCoro::Task<bool>()> canUseBiometrics;
  std::function<QCoro::Task<bool>(QString reason)> authenticate;
  // AuthRepository::isBiometricEnabled and setBiometricEnabled (the flag the session lock reads).
  std::function<QCoro::Task<bool>()> isBiometricEnabled;
  std::function<QCoro::Task<Result<void>>(bool on)> setBiometricEnabled;
  // ScreenPrivacy::sincronizarConPreferencia; none: nothing to do (the desktop).
  std::function<QCoro::Task<void>()> syncScreenPrivacy;
  // Default: the window's snack bar.
  std::function<void(const QString& text, SnackBarController::Kind kind)> showSnackBar;
};

// The biometric-unlock switch. Its two answers are asked once, when it is created; it shows
// nothing while they load or when the machine cannot verify the user.
class BiometricToggleViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(bool available READ available NOTIFY changed)
  Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  // heading, title, subtitle.
  Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)

 public:
  explicit BiometricToggleViewModel(QObject* parent = nullptr);
  ~BiometricToggleViewModel() override;

  static void setDependencies(std::function<BiometricToggleDeps()> make);
  // Starts the load.
  void attach(BiometricToggleDeps deps);

  bool shown() const { return !loading_ && available_; }
  bool available() const { return available_; }
  bool enabled() const { return enabled_; }
  bool loading() const { return loading_; }
  bool busy() const { return busy_; }
  QVariantMap texts() const;

  // The switch moved to `on`; ignored while busy. On asks for verification first; off does not.
  Q_INVOKABLE void change(bool on);
  // The task behind change, for tests.
  QCoro::Task<void> runChange(bool on);

 signals:
  void changed();

 private:
  static QCoro::Task<void> load(BiometricToggleDeps deps, QPointer<BiometricToggleViewModel> self);
  void snack(const QString& text, SnackBarController::Kind kind);

  BiometricToggleDeps deps_;
  bool available_ = false;
  bool enabled_ = false;
  bool loading_ = true;
  bool busy_ = false;
};

}  // namespace tarnek
