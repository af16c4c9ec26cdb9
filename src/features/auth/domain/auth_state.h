#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "core/utils/app_error.h"
#include "features/auth/data/auth_dtos.h"
#include "core/auth/auth_status.h"

namespace tarnek {

// The published session state. No value equality: every publish is a new object.
struct AuthState {
  AuthStatus status = AuthStatus::initial;
  std::optional<UserDto> user;
  std::optional<AppError> error;
  bool requires2fa = false;
  std::optional<QString> tempToken;
  bool biometricLocked = false;

  static AuthState start() { return AuthState{}; }
  static AuthState signedOut() {
    AuthState s;
    s.status = AuthStatus::unauthenticated;
    return s;
  }

  struct Changes {
    std::optional<AuthStatus> status;
    std::optional<AppError> error;  // not passing it clears the error
    std::optional<bool> requires2fa;
    std::optional<QString> tempToken;  // not passing it keeps the old token
    std::optional<bool> biometricLocked;
  };
  // The user is always carried over; `error` is taken from the changes only.
  AuthState copyWith(const Changes& c) const {
    AuthState s;
    s.status = c.status.value_or(status);
    s.user = user;
    s.error = c.error;
    s.requires2fa = c.requires2fa.value_or(requires2fa);
    s.tempToken = c.tempToken ? c.tempToken : tempToken;
    s.biometricLocked = c.biometricLocked.value_or(biometricLocked);
    return s;
  }

  // The id of the user holding the session, "" while nobody does.
  QString sessionUserId() const { return status == AuthStatus::authenticated && user ? user->id : QString(); }
};

using AuthStatePtr = std::shared_ptr<const AuthState>;

}  // namespace tarnek
