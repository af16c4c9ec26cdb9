/*
 * Runs setUpWindow and bringToFront on a fake window service that logs each call by name and can
 * be told to throw at one of them. The two treat errors in opposite ways: set-up stops at the
 * first failing call and lets the exception out, while bringToFront swallows errors and carries
 * on.
 */
#include "core/platform/desktop/window_setup.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <stdexcept>

#include "support/fake_desktop_services.h"

namespace tarnek::desktop {
namespace {

using testing::FakeWindowService;

TEST(WindowSetupTest, RunsInOrderWithOuterSizesAndStartsIntegrationLast) {
  FakeWindowService window;
  bool integration = false;
  // Writes into the window's own call log, so one comparison proves that integration starts after
  // focus.
  setUpWindow(window, QStringLiteral("TarnekVPN"), [&] {
    window.calls << QStringLiteral("integration");
    integration = true;
  });
  EXPECT_EQ(window.calls, (QStringList{"ensureInitialized", "setTitle", "setMinimumSize", "setSize", "center", "show",
                                       "focus", "integration"}));
  EXPECT_TRUE(integration);
  EXPECT_EQ(window.title, QStringLiteral("TarnekVPN"));
  // 1920x1080 screen: 420x760 content plus the 16x39 frame.
  EXPECT_EQ(window.minimumSet, (WindowSize{436, 799}));
  EXPECT_EQ(window.sizeSet, (WindowSize{436, 799}));
}

TEST(WindowSetupTest, WithoutScreenOrContentTheContentSizesPassUnchanged) {
  FakeWindowService window;
  window.screen.reset();
  window.content.reset();
  // With no screen the preferred size is used, and with no content size there is no frame to add.
  // The {} passes no integration callback, which set-up must accept.
  setUpWindow(window, QStringLiteral("TarnekVPN"), {});
  EXPECT_EQ(window.minimumSet, (WindowSize{420, 760}));
  EXPECT_EQ(window.sizeSet, (WindowSize{420, 760}));
}

TEST(WindowSetupTest, AFailingCallEndsTheSetUpThere) {
  const struct {
    const char* failOn;
    // The fake logs a call before it throws, so the failing call is the last one expected.
    QStringList expected;
  } cases[] = {
      {"ensureInitialized", {"ensureInitialized"}},
      {"setSize", {"ensureInitialized", "setTitle", "setMinimumSize", "setSize"}},
      {"center", {"ensureInitialized", "setTitle", "setMinimumSize", "setSize", "center"}},
      {"show", {"ensureInitialized", "setTitle", "setMinimumSize", "setSize", "center", "show"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failOn);
    FakeWindowService window;
    window.failOn = QString::fromLatin1(c.failOn);
    bool integration = false;
    EXPECT_THROW(setUpWindow(window, QStringLiteral("TarnekVPN"), [&] { integration = true; }), std::runtime_error);
    EXPECT_EQ(window.calls, c.expected);
    // A window that was not fully set up must not get its integration started.
    EXPECT_FALSE(integration);
  }
}

TEST(WindowSetupTest, BringToFrontShowsRestoresAndFocusesIgnoringErrors) {
  for (const char* failOn : {"", "show", "restore", "focus"}) {
    SCOPED_TRACE(failOn);
    FakeWindowService window;
    window.failOn = QString::fromLatin1(failOn);
    EXPECT_NO_THROW(bringToFront(window));
    // The log is the same whichever call fails, so errors have to be caught call by call. One
    // catch around all three would skip restore and focus when show throws.
    EXPECT_EQ(window.calls, (QStringList{"show", "restore", "focus"}));
  }
}

}  // namespace
}  // namespace tarnek::desktop
