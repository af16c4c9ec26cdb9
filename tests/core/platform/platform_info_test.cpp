/*
 * Checks that a platform name is trimmed and lowercased before its display name and icon are
 * looked up, with an empty name giving empty text and the generic icon.
 */
#include <gtest/gtest.h>

#include "core/platform/platform_info.h"

using namespace tarnek;

TEST(PlatformTexts, DisplayNameAndIconFollowTheCanonicalKey) {
  struct Case {
    const char* platform;
    const char* display;
    PlatformIcon icon;
  } cases[] = {
      {"android", "Android", PlatformIcon::AndroidPhone},
      {"IOS", "iOS", PlatformIcon::IPhone},
      {"windows", "Windows", PlatformIcon::WindowsLaptop},
      {"  MacOS  ", "macOS", PlatformIcon::MacLaptop},
      {"Linux\t", "Linux", PlatformIcon::DesktopComputer},
      {"  ChromeOS ", "ChromeOS", PlatformIcon::Devices},
      {"", "", PlatformIcon::Devices},
  };
  for (const Case& c : cases) {
    // Names the failing row, since the checks below do not print the input.
    SCOPED_TRACE(c.platform);
    EXPECT_EQ(platformDisplayName(c.platform), QLatin1String(c.display));
    EXPECT_EQ(platformIcon(c.platform), c.icon);
  }
  EXPECT_EQ(canonicalPlatformKey("  MacOS "), "macos");
  EXPECT_EQ(platformIconName(PlatformIcon::Devices), "devices");
  // Takes no argument, and the expected name is the same whatever system runs the test.
  EXPECT_EQ(wirePlatformName(), "Windows");
}
