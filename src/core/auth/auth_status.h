#pragma once

#include <QString>

namespace tarnek {

// Phase of the session.
enum class AuthStatus {
  initial,          // from start until the stored session has been restored or found missing
  loading,          // while a sign-in or registration request runs; left with its answer
  authenticated,    // a session is held: entered on a restore or sign-in, left on sign-out or expiry
  unauthenticated,  // no session: after a failed restore, a sign-out, an expiry or a failed sign-in
};

// "AuthStatus.<name>".
inline QString toString(AuthStatus status) {
  switch (status) {
    case AuthStatus::initial: return QStringLiteral("AuthStatus.initial");
    case AuthStatus::loading: return QStringLiteral("AuthStatus.loading");
    case AuthStatus::authenticated: return QStringLiteral("AuthStatus.authenticated");
    case AuthStatus::unauthenticated: return QStringLiteral("AuthStatus.unauthenticated");
  }
  return {};
}

}  // namespace tarnek
