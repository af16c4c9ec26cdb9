/*
 * Checks how the stored mode text and the system's appearance together pick a theme, which colours
 * the two palettes hold, and when SystemAppearance signals a change.
 */
#include <gtest/gtest.h>

#include "core/theme/app_theme.h"
#include "core/theme/system_appearance.h"

namespace tarnek {
namespace {

TEST(AppThemeTest, ModeTextAndTheSystemAppearanceChooseTheTheme) {
  EXPECT_EQ(themeModeFromString("light"), ThemeMode::light);
  EXPECT_EQ(themeModeFromString("dark"), ThemeMode::dark);
  // Matching is exact, so "Dark" with a capital falls back to system like any unknown text.
  for (const char* other : {"system", "", "Dark", "sepia"}) EXPECT_EQ(themeModeFromString(other), ThemeMode::system);
  // The second argument is the system's answer; it counts only in system mode.
  EXPECT_FALSE(usesDarkTheme(ThemeMode::light, true));
  EXPECT_TRUE(usesDarkTheme(ThemeMode::dark, false));
  EXPECT_TRUE(usesDarkTheme(ThemeMode::system, true));
  EXPECT_FALSE(usesDarkTheme(ThemeMode::system, false));
  EXPECT_EQ(toString(ThemeMode::system), "system");
}

TEST(AppThemeTest, PalettesHoldTheDesignColours) {
  const auto& light = AppTheme::light();
  const auto& dark = AppTheme::dark();
  EXPECT_EQ(light.accent, QColor("#1A73E8"));
  EXPECT_EQ(dark.accent, QColor("#4A9AF5"));
  EXPECT_EQ(light.pageBackground, QColor("#F8F9FA"));
  EXPECT_EQ(dark.pageBackground, QColor("#121212"));
  EXPECT_EQ(dark.card, QColor("#2C2C2C"));
  EXPECT_EQ(dark.navigationUnselected, QColor("#9E9E9E"));
  EXPECT_EQ(light.navigationUnselected, QColor("#757575"));
  EXPECT_EQ(dark.fieldBorder, QColor("#424242"));
  // Dark focus: #1A73E8 at 40 %.
  EXPECT_EQ(dark.focus.rgb(), QColor("#1A73E8").rgb());
  // rgb() above ignores opacity, so alpha is checked separately, with a tolerance just over one
  // 8-bit step (1/255, about 0.004).
  EXPECT_NEAR(dark.focus.alphaF(), 0.4, 0.005);
}

TEST(SystemAppearanceTest, NotifiesOnlyWhenTheAnswerChanges) {
  bool dark = false;
  SystemAppearance appearance([&] { return dark; });
  int changes = 0;
  QObject::connect(&appearance, &SystemAppearance::changed, [&] { ++changes; });
  appearance.refresh();
  EXPECT_EQ(changes, 0);
  // Changing the answer signals nothing by itself; refresh must ask again and compare.
  dark = true;
  appearance.refresh();
  EXPECT_TRUE(appearance.isDark());
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace tarnek
