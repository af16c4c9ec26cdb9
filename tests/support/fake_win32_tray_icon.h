#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/windows/tray_icon.h"

namespace tarnek::testing {

// On Linux the notification-area icon of core/platform/windows/tray_icon is this fake: it keeps
// what it is told, and tests call its callbacks as the shell's messages would.
struct FakeTrayIconState {
  win::TrayCallbacks callbacks;
  bool shown = false;
  std::wstring iconFile;
  int iconWidth = 0;
  int iconHeight = 0;
  std::vector<std::uint32_t> iconPixels;
  std::wstring toolTip;
  std::vector<win::TrayMenuItem> menu;
  int popUps = 0;
  std::vector<std::pair<std::wstring, std::wstring>> balloons;
};

// The state of the most recently made fake icon that still lives, else null.
FakeTrayIconState* latestFakeTrayIcon();

// Knobs for the fakes: whether an icon file loads, whether a notification area is present.
struct FakeTrayShell {
  bool acceptsIconFiles = true;
  bool notificationArea = true;
};
FakeTrayShell& fakeTrayShell();

}  // namespace tarnek::testing
