#pragma once

namespace tarnek::win {

// Tells the system the per-user Internet settings changed: InternetSetOptionW with option 39
// (settings changed), then 37 (refresh), no handle and no buffer. wininet is loaded from
// System32 only. False when either call failed (Wine answers false; callers go on).
bool notifyInternetSettingsChanged();

}  // namespace tarnek::win
