/*
 * Drives Win32TrayService against a fake shell and checks both directions. Calls on the service
 * are read back at once from the fake icon's recorded state. Shell events go the other way: a test
 * invokes the icon's callbacks, the service puts them off to a later event loop turn, and only
 * then does the listener hear them. Tests therefore call drainLoop before they look for events,
 * and check that nothing was heard before it.
 */
#include "core/platform/desktop/win32_tray_service.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

#include "support/fake_win32_tray_icon.h"
#include "support/task_probe.h"

namespace tarnek::desktop {
namespace {

using namespace tarnek::testing;

// Records what reaches the listener, in order.
struct RecordingListener final : TrayListener {
  // One list for all three kinds of event, so the order between presses and menu choices can be
  // compared too.
  QStringList heard;
  void onTrayIconLeftPress() override { heard << QStringLiteral("left"); }
  void onTrayIconRightPress() override { heard << QStringLiteral("right"); }
  void onTrayMenuItemClick(const TrayMenuEntry& entry) override { heard << QStringLiteral("click ") + entry.key; }
};

// Runs several passes so that work posted by a handled event also gets its turn. It handles what
// is pending and does not wait for new events.
void drainLoop() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

class Win32TrayServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake shell is shared state, and tests switch off its icon files or notification area. It
    // is reset before the service is built, because the icon fetched below comes from that
    // construction.
    fakeTrayShell() = {};
    tray = std::make_unique<Win32TrayService>();
    icon = latestFakeTrayIcon();
    ASSERT_NE(icon, nullptr);
    tray->setListener(&listener);
  }

  // Tests read the fake icon right after this without draining the loop, so the menu must have
  // reached the shell by the time it returns.
  void setMenu(QVector<TrayMenuEntry> entries) { observe(tray->setContextMenu(std::move(entries))); }

  // Declared before tray so that it is destroyed after it: the service holds a pointer to this
  // listener.
  RecordingListener listener;
  std::unique_ptr<Win32TrayService> tray;
  // Not owned; SetUp points it at the icon of the service just built.
  FakeTrayIconState* icon = nullptr;
};

TEST_F(Win32TrayServiceTest, TheMenuReachesTheShellAsGivenAndAChoiceNamesItsEntry) {
  setMenu(trayMenuFor({QStringLiteral("R&D Conectado"), false}, true, true));
  ASSERT_EQ(icon->menu.size(), 8u);
  using Kind = win::TrayMenuItem::Kind;
  EXPECT_EQ(icon->menu[0].kind, Kind::normal);
  EXPECT_EQ(icon->menu[0].label, L"R&D Conectado") << "the shell layer doubles '&' itself";
  EXPECT_FALSE(icon->menu[0].enabled);
  EXPECT_EQ(icon->menu[1].kind, Kind::separator);
  EXPECT_EQ(icon->menu[2].label, L"Desconectar");
  EXPECT_TRUE(icon->menu[2].enabled);
  EXPECT_EQ(icon->menu[5].kind, Kind::checkbox);
  EXPECT_TRUE(icon->menu[5].checked);
  EXPECT_EQ(icon->menu[7].label, L"Salir");

  // The index counts separators: status is 0, the first separator 1, toggle 2 and quit 7.
  icon->callbacks.menuItemChosen(2);
  icon->callbacks.menuItemChosen(7);
  EXPECT_TRUE(listener.heard.isEmpty()) << "heard inside the shell's message";
  drainLoop();
  EXPECT_EQ(listener.heard, (QStringList{"click toggle", "click quit"}));

  // An index past the list the shell holds names nothing.
  icon->callbacks.menuItemChosen(8);
  // The menu holds 8 entries, so 7 is the last valid index and 8 must be dropped without a click
  // or an out-of-range read.
  drainLoop();
  EXPECT_EQ(listener.heard.size(), 2);
}

TEST_F(Win32TrayServiceTest, PressesReachTheListenerOnALaterTurnAndNotAfterTheServiceIsGone) {
  icon->callbacks.activated();
  icon->callbacks.contextRequested();
  EXPECT_TRUE(listener.heard.isEmpty());
  drainLoop();
  EXPECT_EQ(listener.heard, (QStringList{"left", "right"}));

  icon->callbacks.activated();
  // The press is already queued with a listener set, so the service has to look up its listener at
  // delivery, not when the press arrives.
  tray->setListener(nullptr);
  drainLoop();
  EXPECT_EQ(listener.heard.size(), 2) << "a listener removed before the turn hears nothing";

  tray->setListener(&listener);
  setMenu(trayMenuFor({QStringLiteral("Desconectado"), false}, false, false));
  const win::TrayCallbacks callbacks = icon->callbacks;
  callbacks.activated();
  callbacks.menuItemChosen(2);
  // Both events are still queued here. Their delivery has to notice that the service is gone and
  // not touch it; the count stays at the two presses from the start.
  tray.reset();
  drainLoop();
  EXPECT_EQ(listener.heard.size(), 2) << "a service destroyed before the turn tells nothing";
}

TEST_F(Win32TrayServiceTest, AnIconFileTheShellRefusesGivesWayToTheBundledIcon) {
  observe(tray->setIcon(QStringLiteral("C:\\TarnekVPN\\data\\app_assets\\assets\\images\\tray_icon.ico")));
  EXPECT_EQ(icon->iconFile, L"C:\\TarnekVPN\\data\\app_assets\\assets\\images\\tray_icon.ico");
  EXPECT_TRUE(icon->iconPixels.empty());
  EXPECT_TRUE(icon->shown);

  fakeTrayShell().acceptsIconFiles = false;
  observe(tray->setIcon(QStringLiteral("C:\\missing.ico")));
  // ASSERT guards the pixel reads below, which assume 32 by 32.
  ASSERT_EQ(icon->iconWidth, 32);
  ASSERT_EQ(icon->iconHeight, 32);
  // The bundled image's own pixels, as straight ARGB rows from the top.
  QImageReader reader(QString::fromLatin1(TrayService::kBundledIcon), "png");
  // Repeats the scaling and format expected of the service, so that the pixels can be compared
  // exactly. Format_ARGB32 keeps colours unmultiplied by alpha.
  const QImage expected =
      reader.read().scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(expected.isNull());
  EXPECT_EQ(icon->iconPixels[0], expected.pixel(0, 0));
  EXPECT_EQ(icon->iconPixels[16 * 32 + 16], expected.pixel(16, 16));
  // Pixels are stored row by row at y * 32 + x, so 31 * 32 + 5 = 997 is x 5 in the last row. A
  // bottom-up or transposed copy would place that pixel elsewhere.
  EXPECT_EQ(icon->iconPixels[31 * 32 + 5], expected.pixel(5, 31));
  EXPECT_TRUE(icon->shown);
}

TEST_F(Win32TrayServiceTest, ToolTipBalloonPopUpAvailabilityAndRemovalGoToTheShell) {
  observe(tray->setToolTip(QStringLiteral("TarnekVPN \u2014 Desconectado")));
  EXPECT_EQ(icon->toolTip, L"TarnekVPN \u2014 Desconectado");

  tray->showMessage(QStringLiteral("TarnekVPN"), QStringLiteral("Conectado"));
  EXPECT_TRUE(icon->balloons.empty()) << "no balloon before the icon is shown";
  // Setting an icon is what shows it. The single balloon counted below also proves that the
  // earlier message was dropped, not kept for later.
  observe(tray->setIcon(QStringLiteral("tray_icon.ico")));
  tray->showMessage(QStringLiteral("TarnekVPN"), QStringLiteral("Conectado"));
  ASSERT_EQ(icon->balloons.size(), 1u);
  EXPECT_EQ(icon->balloons[0].second, L"Conectado");

  tray->popUpContextMenu();
  EXPECT_EQ(icon->popUps, 1);

  EXPECT_TRUE(tray->isAvailable());
  // Changed after the service was built, so availability must be asked of the shell at each call.
  fakeTrayShell().notificationArea = false;
  EXPECT_FALSE(tray->isAvailable());

  tray->destroy();
  EXPECT_FALSE(icon->shown);
}

}  // namespace
}  // namespace tarnek::desktop
