/*
 * Decides where a requested location leads, given the session state, onboarding and role.
 * appRedirect takes one step, and its checks run in order: a session still being restored, the
 * return from the restoring page, signed-out access, sign-in pages when already signed in,
 * replaced pages and the role. resolveRedirects repeats the step until a location stays, so a
 * target chosen by one rule is still checked by the others.
 */
#include "core/router/app_redirect.h"

#include "core/router/location.h"
#include "core/storage/key_value_box.h"

namespace tarnek {
namespace {

// A return location is followed only when it is a path on this router: one leading "/", not
// "//" (which would name a host) and not the restoring page itself.
bool isSafeReturn(const QString& target) {
  if (!target.startsWith(QLatin1Char('/')) || target.startsWith(QLatin1String("//"))) return false;
  // Some URL parsers read a backslash as a slash, which would make this the same as "//".
  if (target.startsWith(QLatin1String("/\\"))) return false;
  return !target.startsWith(routes::kRestoring);
}

}  // namespace

std::optional<QString> appRedirect(const QString& location, const RedirectContext& context) {
  const Location requested = Location::parse(location);
  const QString& path = requested.path();

  if (context.status == AuthStatus::initial) {
    if (path == routes::kRestoring) return std::nullopt;
    // The whole location, query included, is kept as a parameter, to be read back once the status
    // is no longer initial.
    return Location::parse(routes::kRestoring).withQuery(routes::kReturnParam, location).toString();
  }
  if (path == routes::kRestoring) {
    const auto target = requested.queryValue(routes::kReturnParam);
    if (target && !target->isEmpty() && isSafeReturn(*target)) return *target;
    return routes::kHome;
  }
  const bool signInArea = path.startsWith(QLatin1String("/auth"));
  if (!context.signedIn && !signInArea && !path.startsWith(QLatin1String("/redeem")) && path != routes::kWelcome) {
    // Asked only when a signed-out user needs a page to go to; without a callback the user counts
    // as onboarded and gets the login page.
    const bool onboarded = context.onboarded ? context.onboarded() : true;
    return onboarded ? routes::kLogin : routes::kWelcome;
  }
  if (context.signedIn && (signInArea || path == routes::kWelcome)) return routes::kHome;
  if (path == QLatin1String("/account/plans") || path == QLatin1String("/account/manual-payment")) {
    return routes::kRedeem;
  }
  if (path.startsWith(QLatin1String("/manage")) && !opensManagement(context.role)) return routes::kHome;
  return std::nullopt;
}

std::optional<QString> resolveRedirects(const QString& location, const RedirectContext& context, int limit) {
  QString current = location;
  for (int redirects = 0;; ++redirects) {
    const auto next = appRedirect(current, context);
    if (!next) return current;
    // Tested after a further redirect was found: with a limit of 5, five are followed and a sixth
    // gives up.
    if (redirects == limit) return std::nullopt;
    current = *next;
  }
}

bool readOnboarded(const KeyValueBox* settings) {
  if (settings == nullptr || !settings->isOpen()) return true;
  try {
    return settings->getText(QStringLiteral("onboarded")) == QStringLiteral("true");
  } catch (const AppError&) {
    return true;
  }
}

}  // namespace tarnek
