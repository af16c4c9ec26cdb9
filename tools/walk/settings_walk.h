#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "core/platform/user_verifier.h"
#include "screen_driver.h"

namespace tarnek {
class AppContainer;
namespace dev {
class DevService;
}
}  // namespace tarnek

namespace tarnek::walk {

// Scrolls the settings list so `objectName` sits near the top; answers the item.
QQuickItem* revealSettingsItem(ScreenDriver& ui, const QString& objectName);

// The walked client's user verification: the machine can verify, and the user always confirms.
class ConfirmingVerifier final : public UserVerifier {
 public:
  QCoro::Task<Result<bool>> isDeviceSupported() override { co_return Success{true}; }
  QCoro::Task<Result<bool>> canCheckBiometrics() override { co_return Success{true}; }
  QCoro::Task<Result<QList<BiometricKind>>> availableBiometrics() override {
    co_return Success{QList<BiometricKind>{BiometricKind::fingerprint}};
  }
  QCoro::Task<Result<bool>> authenticate(QString reason, VerificationOptions) override {
    reasons.append(reason);
    co_return Success{true};
  }
  QStringList reasons;
};

// What the settings steps use of the walk.
struct SettingsWalk {
  ScreenDriver& ui;
  AppContainer& container;
  dev::DevService& service;
  bool english = false;
  bool dark = false;
  // Every address handed to the browser, recorded instead of opened.
  const QStringList& opened;
  ConfirmingVerifier* verifier = nullptr;
  std::function<bool(const QString& step, bool ok)> check;
  std::function<void(const QString& name, int settleMs)> shot;

  // As demo@: each section, the language and theme switches (and back), auto-connect kept for
  // the next run, biometric unlock, the invitation's copy and share, the update check, the
  // problem report, and sign-out to the sign-in page.
  bool run();

 private:
  QString t(const char* en, const char* es) const { return QString::fromUtf8(english ? en : es); }
  QString t(bool inEnglish, const char* en, const char* es) const { return QString::fromUtf8(inEnglish ? en : es); }
  QQuickItem* wait(const QString& objectName, int limitMs = 15000);
  // Scrolls the settings list so `objectName` sits near the top; answers the item.
  QQuickItem* reveal(const QString& objectName);
  bool click(const QString& objectName);
  bool snackShows(const QString& text);
  bool openSettings();
  bool sections();
  bool languageAndTheme();
  bool vpnSwitches();
  bool invite();
  bool information();
  bool signOut();
};

}  // namespace tarnek::walk
