#pragma once

#include <functional>

namespace tarnek {

class AuthNotifier;

// What the sign-in view models need from the application. The application installs it once at
// start-up; every view model created afterwards picks it up. Tests hand their own to each model.
struct SignInServices {
  AuthNotifier* notifier = nullptr;
  // Writes "onboarded" = "true" into the settings box without waiting; may throw.
  std::function<void()> markOnboarded;
  // Records the funnel step registroIniciado (once per install) without waiting.
  std::function<void()> recordRegistrationStarted;
  // True once after a session ended because the service refused its refresh (the sign-in page
  // then says so); every call after that answers false until the next such end. Empty: never.
  std::function<bool()> takeSessionExpiredNotice;

  static void install(SignInServices services);
  static const SignInServices& current();
};

}  // namespace tarnek
