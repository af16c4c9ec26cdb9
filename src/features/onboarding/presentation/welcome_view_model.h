#pragma once

#include "features/auth/presentation/sign_in_view_model.h"

namespace tarnek {

// The first page of a signed-out user who has not been onboarded. Each choice marks the user
// onboarded, then opens its page.
class WelcomeViewModel : public SignInViewModel {
  Q_OBJECT
  QML_ELEMENT

 public:
  using SignInViewModel::SignInViewModel;

  Q_INVOKABLE void createAccount() { choose(QStringLiteral("/auth/register")); }
  Q_INVOKABLE void haveAccount() { choose(QStringLiteral("/auth/login")); }
  Q_INVOKABLE void accessCode() { choose(QStringLiteral("/auth/voucher")); }

 private:
  void choose(const QString& location);
};

}  // namespace tarnek
