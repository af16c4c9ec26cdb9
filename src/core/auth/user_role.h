#pragma once

#include <QString>
#include <optional>

namespace tarnek {

// Role of the signed-in user; admin and seller open the management area.
enum class UserRole { admin, seller, user };

// UserRole.fromString: trimmed and lower-cased, "admin" → admin, "seller" → seller, anything
// else or nothing → user.
inline UserRole userRoleFromString(const std::optional<QString>& text) {
  if (!text) return UserRole::user;
  const QString v = text->trimmed().toLower();
  if (v == QLatin1String("admin")) return UserRole::admin;
  if (v == QLatin1String("seller")) return UserRole::seller;
  return UserRole::user;
}

inline bool opensManagement(UserRole role) { return role == UserRole::admin || role == UserRole::seller; }

// "UserRole.<name>".
inline QString toString(UserRole role) {
  switch (role) {
    case UserRole::admin: return QStringLiteral("UserRole.admin");
    case UserRole::seller: return QStringLiteral("UserRole.seller");
    case UserRole::user: return QStringLiteral("UserRole.user");
  }
  return {};
}

}  // namespace tarnek
