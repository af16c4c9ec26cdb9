#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "core/auth/auth_status.h"
#include "core/auth/user_role.h"

namespace tarnek {

class KeyValueBox;

namespace routes {
inline const QString kHome = QStringLiteral("/");
inline const QString kRestoring = QStringLiteral("/restaurando");
inline const QString kWelcome = QStringLiteral("/welcome");
inline const QString kLogin = QStringLiteral("/auth/login");
inline const QString kRedeem = QStringLiteral("/redeem");
inline const QString kReturnParam = QStringLiteral("volver");
}  // namespace routes

// What the redirect reads at the moment it runs.
struct RedirectContext {
  AuthStatus status = AuthStatus::initial;
  bool signedIn = false;
  std::function<bool()> onboarded;  // the user has been through the welcome screen
  UserRole role = UserRole::user;   // the role the router was built with
};

// The location to go to instead of `location` (path and query), or absent to stay.
std::optional<QString> appRedirect(const QString& location, const RedirectContext& context);

// Redirects the result again until it stays; absent when more than `limit` redirects follow
// each other (a loop).
std::optional<QString> resolveRedirects(const QString& location, const RedirectContext& context, int limit = 5);

// Reads `onboarded` from the settings box: true when it holds "true", and when the box cannot
// be read.
bool readOnboarded(const KeyValueBox* settings);

}  // namespace tarnek
