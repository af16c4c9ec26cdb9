/*
 * Checks the window size arithmetic, which needs no real window. A screen size loses its margins,
 * each length left is clamped between a smallest and a preferred value, and the result serves as
 * both initial and minimum size. A second step adds the window frame to turn a content size into
 * an outer size.
 */
#include "core/platform/desktop/window_sizing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarnek::desktop {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct ScreenCase {
  const char* name;
  WindowSize screen;
  WindowSize expected;
};

TEST(WindowSizingTest, ScreenGivesContentSizeAndEqualMinimum) {
  // The margins take 40 from the width and 96 from the height; the results stay within 360 to 420
  // by 520 to 760. The laptop keeps 768 - 96 = 672 in height. The narrow screen has 380 - 40 = 340
  // left, which is raised to 360.
  const ScreenCase cases[] = {
      {"full HD", {1920, 1080}, {420, 760}},
      {"laptop", {1366, 768}, {420, 672}},
      {"too small for the smallest size", {800, 600}, {420, 520}},
      {"narrow screen", {380, 1080}, {360, 760}},
      {"narrower than the smallest width", {200, 300}, {360, 520}},
      {"exactly preferred plus margins", {460, 856}, {420, 760}},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowSizing sizing = computeWindowSizingForScreen(c.screen);
    EXPECT_EQ(sizing.initial, c.expected);
    EXPECT_EQ(sizing.minimum, c.expected);
  }
}

TEST(WindowSizingTest, UnknownOrUnusableAvailableLengthGivesPreferred) {
  // Each axis is judged alone: with a NaN width and height 600, the width becomes 420 and 600 is
  // kept. A usable 300 is still raised to 360.
  const struct {
    const char* name;
    double width;
    double height;
    WindowSize expected;
  } cases[] = {
      {"no screen (infinite)", kInf, kInf, {420, 760}},
      {"NaN", kNaN, kNaN, {420, 760}},
      {"zero", 0, 0, {420, 760}},
      {"negative", -5, -100, {420, 760}},
      {"negative infinity", -kInf, -kInf, {420, 760}},
      {"only the width unusable", kNaN, 600, {420, 600}},
      {"only the height unusable", 300, 0, {360, 760}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowSizing sizing = computeWindowSizing(c.width, c.height);
    EXPECT_EQ(sizing.initial, c.expected);
    EXPECT_EQ(sizing.minimum, c.expected);
  }
  // A screen whose margins leave nothing available behaves like no information.
  EXPECT_EQ(computeWindowSizingForScreen({40, 96}).initial, (WindowSize{420, 760}));
  // NaN survives the subtraction of the margins and compares false with everything, so clamping
  // alone cannot be relied on to replace it.
  EXPECT_EQ(computeWindowSizingForScreen({kNaN, kNaN}).initial, (WindowSize{420, 760}));
}

TEST(WindowSizingTest, ContentTargetBecomesOuterSizeWithTheFrame) {
  // The frame is window minus content: 416 - 400 = 16 and 739 - 700 = 39, which gives 436 by 799.
  // A negative difference such as 390 - 400 counts as 0. One unusable content length drops the
  // frame on both axes, so a zero width also leaves the height at 760.
  const struct {
    const char* name;
    WindowSize content;
    WindowSize window;
    WindowSize expected;
  } cases[] = {
      {"title bar and borders", {400, 700}, {416, 739}, {436, 799}},
      {"no frame", {400, 700}, {400, 700}, {420, 760}},
      {"window reported smaller than content: frame 0", {400, 700}, {390, 650}, {420, 760}},
      {"content absent (zero)", {0, 0}, {416, 739}, {420, 760}},
      {"content width zero", {0, 700}, {416, 739}, {420, 760}},
      {"content height negative", {400, -1}, {416, 739}, {420, 760}},
      {"content NaN", {kNaN, 700}, {416, 739}, {420, 760}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ventanaParaContenido({420, 760}, c.content, c.window), c.expected);
  }
}

}  // namespace
}  // namespace tarnek::desktop
