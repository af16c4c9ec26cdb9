/*
 * Picks the user verifier at compile time, so callers get a non-null object on every platform.
 */
#include "core/platform/user_verifier.h"

#ifdef Q_OS_WIN
#include "core/platform/windows_hello_user_verifier.h"
#endif

namespace tarnek {

std::unique_ptr<UserVerifier> makePlatformUserVerifier() {
#ifdef Q_OS_WIN
  return std::make_unique<WindowsHelloUserVerifier>();
#else
  return std::make_unique<UnavailableUserVerifier>();
#endif
}

}  // namespace tarnek
