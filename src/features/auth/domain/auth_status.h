#pragma once

#include <QString>

namespace tarnek {

// Phase of the session.
enum class AuthStatus {
  initial,        // start-up restore still running
  loading,        // a sign-in or registration request is running
  authenticated,
  unauthenticated,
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
