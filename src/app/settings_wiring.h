#pragma once

#include <vector>

#include "core/async/broadcast.h"

namespace tarnek {
class AppContainer;
class ConnectionProviders;
class KeyValueBox;
class LocaleNotifier;
class ThemeModeNotifier;
}  // namespace tarnek

namespace tarnek::app {

// The window follows the stored language and theme: at once for a value stored before, then on
// every change of the notifiers, for as long as the subscriptions are kept.
std::vector<Subscription> followStoredLookAndLanguage(KeyValueBox& settings, LocaleNotifier& locale,
                                                      ThemeModeNotifier& theme);

// The settings screen's dependencies over the container, and the window following the
// stored language and theme. The subscriptions returned keep that going.
std::vector<Subscription> installSettingsUi(AppContainer& container, ConnectionProviders& connection);

}  // namespace tarnek::app
