#include "features/onboarding/presentation/welcome_view_model.h"

namespace tarnek {

void WelcomeViewModel::choose(const QString& location) {
  try {
    if (services().markOnboarded) services().markOnboarded();
  } catch (...) {
    // The flag is a convenience: a store that cannot take it must not block the way in.
  }
  emit pushTo(location);
}

}  // namespace tarnek
