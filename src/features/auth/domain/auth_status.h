#pragma once

#include <QString>

namespace tarnek {

enum class AuthStatus { initial, loading, authenticated, unauthenticated };

inline QString toString(AuthStatus status) {
  switch (status) {
    case AuthStatus::initial: return QStringLiteral("AuthStatus.initial");
    case AuthStatus::loading: return QStringLiteral("AuthStatus.loading");
    case AuthStatus::authenticated: return QStringLiteral("AuthStatus.authenticated");
    case AuthStatus::unauthenticated: break;
  }
  return QStringLiteral("AuthStatus.unauthenticated");
}

}  // namespace tarnek
