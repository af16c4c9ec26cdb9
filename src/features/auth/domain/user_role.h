/*
 * Turns optional role text into a role and a role into qualified text; the two are not inverses,
 * since "UserRole.admin" read back gives user.
 */
#pragma once

#include <QString>
#include <optional>

namespace tarnek {

enum class UserRole { user, seller, admin };

// Trimmed and lower-cased: "admin" → admin, "seller" → seller, anything else (or absent) → user.
inline UserRole userRoleFromString(const std::optional<QString>& text) {
  if (!text) return UserRole::user;
  const QString t = text->trimmed().toLower();
  if (t == QLatin1String("admin")) return UserRole::admin;
  if (t == QLatin1String("seller")) return UserRole::seller;
  return UserRole::user;
}

inline QString toString(UserRole role) {
  switch (role) {
    case UserRole::admin: return QStringLiteral("UserRole.admin");
    case UserRole::seller: return QStringLiteral("UserRole.seller");
    case UserRole::user: break;
  }
  // Reached for user and for a value outside the enum, so the fallback is the plain role here too.
  return QStringLiteral("UserRole.user");
}

}  // namespace tarnek
