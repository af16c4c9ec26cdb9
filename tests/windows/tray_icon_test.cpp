/*
 * Drives tray icons through their real window, menu and icon handles, and checks what the
 * callbacks report and which system objects are still alive. Events and commands reach the window
 * as messages: sent ones run its procedure at once, posted ones wait until pump() or a menu's
 * modal loop dispatches them. A thread timer lets a test act while popUpMenu() is still inside
 * that loop. Menu command ids are the item index plus one, and expectations that depend on the
 * shell follow whether a notification area exists.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_roles.h"
#include "core/platform/windows/tray_icon.h"

// Under Wine the tests run with its null display driver (see run-under-wine): windows, menus and
// their modal loops work, but no Explorer taskbar exists, so the shell refuses every icon. What
// depends on the shell is asserted against notificationAreaPresent(), never assumed.

namespace tarnek::win {
namespace {

using Kind = TrayMenuItem::Kind;

// Takes two wchar_t units, so L"ab" + kSmile has length 4.
const std::wstring kSmile = {wchar_t(0xD83D), wchar_t(0xDE00)};  // U+1F600 as a surrogate pair

// What the callbacks of one icon reported.
struct Reports {
  int activated = 0;
  int contextRequested = 0;
  std::vector<std::size_t> chosen;

  // The callbacks hold a pointer to this object, so it must stay in place and outlive the icon
  // that they are given to.
  TrayCallbacks callbacks() {
    return {[this] { ++activated; }, [this] { ++contextRequested; },
            [this](std::size_t index) { chosen.push_back(index); }};
  }
  bool none() const { return activated == 0 && contextRequested == 0 && chosen.empty(); }
};

// These casts borrow handles that the icon still owns. After a new menu, a new image or the icon's
// end, a saved handle is stale, which several tests use to see that the old object was destroyed.
HWND hwndOf(const TrayIcon& icon) { return static_cast<HWND>(icon.windowHandle()); }
HMENU menuOf(const TrayIcon& icon) { return static_cast<HMENU>(icon.menuHandle()); }
HICON iconOf(const TrayIcon& icon) { return static_cast<HICON>(icon.iconHandle()); }

// The icon's callback message as the shell sends it with NOTIFYICON_VERSION_4.
void sendEvent(const TrayIcon& icon, UINT event) {
  // Version 4 packs the event into the low word of lParam and the icon id, here 1, into the high
  // word; wParam holds the cursor position. Sending on the window's own thread returns after the
  // callback has run.
  SendMessageW(hwndOf(icon), icon.callbackMessage(), MAKEWPARAM(120, 900), MAKELPARAM(event, 1));
}

// A high word of 0 in wParam together with an lParam of 0 marks the command as coming from a menu.
void sendCommand(const TrayIcon& icon, WORD id) { SendMessageW(hwndOf(icon), WM_COMMAND, MAKEWPARAM(id, 0), 0); }

// Dispatches what is queued for this thread.
void pump() {
  MSG message;
  // PeekMessageW does not block, so the function returns as soon as the queue is empty. The null
  // window takes messages for all windows of this thread.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Reads in two calls: the first, without a buffer, yields the length, and the second copies the
// text. For "Quit", cch is 4, the buffer gets 5 units for the terminator, and resize() cuts it
// back to 4. The marker text keeps a failed read from passing as an empty label.
std::wstring menuLabel(HMENU menu, UINT position) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STRING;
  if (!GetMenuItemInfoW(menu, position, TRUE, &info)) return L"<unreadable>";
  std::wstring label(info.cch + 1, L'\0');
  info.dwTypeData = label.data();
  info.cch = static_cast<UINT>(label.size());
  if (!GetMenuItemInfoW(menu, position, TRUE, &info)) return L"<unreadable>";
  label.resize(info.cch);
  return label;
}

// A null or dead bitmap gives {-1, -1}, which no real bitmap has.
SIZE bitmapSize(HBITMAP bitmap) {
  BITMAP info{};
  if (!GetObjectW(bitmap, sizeof(info), &info)) return {-1, -1};
  return {info.bmWidth, info.bmHeight};
}

// The sizes of an icon's colour and mask bitmaps; {-1,-1} each when the icon cannot be read.
struct IconBitmaps {
  SIZE color{-1, -1};
  SIZE mask{-1, -1};
};
IconBitmaps iconBitmaps(HICON icon) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return {};
  IconBitmaps sizes{bitmapSize(info.hbmColor), bitmapSize(info.hbmMask)};
  // GetIconInfo creates copies of both bitmaps for the caller, so they are deleted here; the icon
  // keeps its own.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return sizes;
}

// A destroyed icon can no longer be read, which leaves the width at -1. An icon without a colour
// bitmap would also count as dead here.
bool iconAlive(HICON icon) { return iconBitmaps(icon).color.cx > 0; }

// ---- Pure helpers ---------------------------------------------------------------------------

struct TruncationCase {
  const char* what;
  std::wstring text;
  // Counts UTF-16 units, not visible characters: a surrogate pair uses up two.
  std::size_t maxChars;
  std::wstring expected;
};

TEST(TrayTextForShell, IsCutToTheLimitWithoutSplittingASurrogatePair) {
  // Only a pair that lies across the cut is dropped. "ab" plus a pair is 4 units, and a limit of 3
  // would keep half the pair, so 2 units remain. Three pairs make 6 units, and a limit of 5 leaves
  // two pairs. The lone high surrogate stays because the "c" after it does not complete a pair.
  const std::vector<TruncationCase> cases = {
      {"empty", L"", 5, L""},
      {"empty with no room", L"", 0, L""},
      {"no room", L"abc", 0, L""},
      {"shorter", L"ab", 5, L"ab"},
      {"exactly the limit", L"abc", 3, L"abc"},
      {"one over", L"abcd", 3, L"abc"},
      {"pair across the cut", L"ab" + kSmile, 3, L"ab"},
      {"pair just inside", L"a" + kSmile + L"b", 3, L"a" + kSmile},
      {"pair exactly filling", L"ab" + kSmile, 4, L"ab" + kSmile},
      {"only a pair, room for half", kSmile, 1, L""},
      {"pairs side by side", kSmile + kSmile + kSmile, 5, kSmile + kSmile},
      {"lone high surrogate before the cut stays", L"ab" + std::wstring(1, wchar_t(0xD800)) + L"c", 3,
       L"ab" + std::wstring(1, wchar_t(0xD800))},
      {"lone low surrogate after the cut", L"abc" + std::wstring(1, wchar_t(0xDC00)), 3, L"abc"},
  };
  for (const TruncationCase& c : cases) {
    EXPECT_EQ(truncatedForShell(c.text, c.maxChars), c.expected) << c.what;
  }
}

TEST(TrayTextForShell, TheShellsOwnLimitsKeepWholePairs) {
  // Each limit is one less than the matching NOTIFYICONDATAW field of 128, 64 or 256 units, which
  // leaves room for the terminator.
  EXPECT_EQ(kToolTipChars, 127u);
  EXPECT_EQ(kBalloonTitleChars, 63u);
  EXPECT_EQ(kBalloonBodyChars, 255u);
  for (const std::size_t limit : {kToolTipChars, kBalloonTitleChars, kBalloonBodyChars}) {
    // A pair over the last unit and the first one past it: both go.
    const std::wstring split = std::wstring(limit - 1, L'x') + kSmile + L"tail";
    // With the limit 127, 126 letters come first and the pair takes units 127 and 128, so the
    // result is 126 long. In the fitting case below, 125 letters and the pair fill exactly 127.
    EXPECT_EQ(truncatedForShell(split, limit), std::wstring(limit - 1, L'x')) << limit;
    // A pair ending on the last unit stays.
    const std::wstring fits = std::wstring(limit - 2, L'x') + kSmile + L"tail";
    EXPECT_EQ(truncatedForShell(fits, limit), std::wstring(limit - 2, L'x') + kSmile) << limit;
    EXPECT_EQ(truncatedForShell(std::wstring(limit, L'y'), limit).size(), limit);
  }
}

TEST(TrayMenuLabel, DoublesEveryAmpersand) {
  // In a menu string a single & is not shown but underlines the next character. Labels are taken
  // as plain text, not as already escaped, so "&&" becomes four.
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"", L""},       {L"Quit", L"Quit"},
      {L"&", L"&&"},    {L"Rock & Roll", L"Rock && Roll"},
      {L"&&", L"&&&&"}, {L"&Connect to A&B&", L"&&Connect to A&&B&&"},
  };
  for (const auto& [label, expected] : cases) EXPECT_EQ(escapedMenuLabel(label), expected);
}

// ---- The window and its messages ----------------------------------------------------------

class TrayIconTest : public ::testing::Test {
 protected:
  // Declared before the icon and therefore destroyed after it, which the icon's callbacks need.
  Reports reports;
  std::unique_ptr<TrayIcon> icon;

  void SetUp() override {
    icon = std::make_unique<TrayIcon>(reports.callbacks());
    ASSERT_TRUE(IsWindow(hwndOf(*icon))) << "no window: Wine needs a display driver (run-under-wine sets null)";
  }
  void TearDown() override {
    // Destroys the icon first and then empties the queue, so messages left over from one test do
    // not reach the next.
    icon.reset();
    pump();
  }
};

TEST_F(TrayIconTest, HasAHiddenTopLevelWindowOfItsOwn) {
  HWND window = hwndOf(*icon);
  EXPECT_FALSE(IsWindowVisible(window));
  // A message-only window receives no broadcasts, and the icon needs the TaskbarCreated broadcast
  // to come back after the taskbar restarts.
  EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow()) << "a top-level window, not a message-only one";
  EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
  // Ids from WM_APP upwards are left to applications, so the callback message cannot be mistaken
  // for a system message.
  EXPECT_GE(icon->callbackMessage(), static_cast<unsigned>(WM_APP));
  EXPECT_EQ(menuOf(*icon), nullptr);
  EXPECT_EQ(iconOf(*icon), nullptr);
}

struct EventCase {
  const char* what;
  UINT event;
  int activated;
  int contextRequested;
};

TEST_F(TrayIconTest, EachShellEventReachesOnlyItsCallbackOnce) {
  // For one click the shell sends the raw button messages as well as NIN_SELECT or WM_CONTEXTMENU.
  // Reacting to both kinds would report the click twice, so the raw ones must count for nothing.
  const std::vector<EventCase> cases = {
      {"NIN_SELECT", NIN_SELECT, 1, 0},
      {"NIN_KEYSELECT", NIN_KEYSELECT, 1, 0},
      {"WM_CONTEXTMENU", WM_CONTEXTMENU, 0, 1},
      {"WM_MOUSEMOVE", WM_MOUSEMOVE, 0, 0},
      {"WM_LBUTTONDOWN", WM_LBUTTONDOWN, 0, 0},
      {"WM_LBUTTONUP", WM_LBUTTONUP, 0, 0},
      {"WM_LBUTTONDBLCLK", WM_LBUTTONDBLCLK, 0, 0},
      {"WM_RBUTTONDOWN", WM_RBUTTONDOWN, 0, 0},
      {"WM_RBUTTONUP", WM_RBUTTONUP, 0, 0},
      {"WM_MBUTTONUP", WM_MBUTTONUP, 0, 0},
      {"NIN_POPUPOPEN", NIN_POPUPOPEN, 0, 0},
      {"NIN_POPUPCLOSE", NIN_POPUPCLOSE, 0, 0},
      {"NIN_BALLOONSHOW", NIN_BALLOONSHOW, 0, 0},
      {"NIN_BALLOONUSERCLICK", NIN_BALLOONUSERCLICK, 0, 0},
      {"NIN_BALLOONTIMEOUT", NIN_BALLOONTIMEOUT, 0, 0},
  };
  icon->setMenu({{Kind::normal, L"Quit"}});
  for (const EventCase& c : cases) {
    // A new icon for each event keeps state from an earlier one, such as a double click in
    // progress, out of the counts. The fixture's icon stays idle beside them and must hear
    // nothing.
    Reports fresh;
    TrayIcon one(fresh.callbacks());
    one.setMenu({{Kind::normal, L"Quit"}});
    sendEvent(one, c.event);
    pump();
    EXPECT_EQ(fresh.activated, c.activated) << c.what;
    EXPECT_EQ(fresh.contextRequested, c.contextRequested) << c.what;
    EXPECT_TRUE(fresh.chosen.empty()) << c.what;
  }
  EXPECT_TRUE(reports.none()) << "other icons' events stay with them";
}

TEST_F(TrayIconTest, AnEventInTheOlderLayoutIsReadTheSame) {
  // Without version 4 the shell puts the mouse message in lParam whole and the icon id in wParam.
  SendMessageW(hwndOf(*icon), icon->callbackMessage(), 1, NIN_SELECT);
  // The event sits in the low word of lParam in both layouts; here the high word is 0 and the id 1
  // is in wParam. The icon must therefore not depend on finding its id in lParam.
  SendMessageW(hwndOf(*icon), icon->callbackMessage(), 1, WM_CONTEXTMENU);
  EXPECT_EQ(reports.activated, 1);
  EXPECT_EQ(reports.contextRequested, 1);
}

TEST_F(TrayIconTest, ADoubleClickActivatesOnceAsQtsTrayDid) {
  // The shell's sequence for a double click, then for a single click.
  for (const UINT event : {WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT, WM_LBUTTONDBLCLK, WM_LBUTTONUP, NIN_SELECT}) {
    sendEvent(*icon, event);
  }
  // The sequence contains two NIN_SELECT events, and the one after WM_LBUTTONDBLCLK belongs to the
  // second click, so the count is 1 and not 2.
  EXPECT_EQ(reports.activated, 1);
  for (const UINT event : {WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT}) sendEvent(*icon, event);
  EXPECT_EQ(reports.activated, 2);
  // A double click whose second select never came does not swallow the next click's.
  sendEvent(*icon, WM_LBUTTONDBLCLK);
  // Compared with the double click above, the difference is the WM_LBUTTONDOWN before the select.
  // A new press must therefore end the suppression that the double click began.
  for (const UINT event : {WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT}) sendEvent(*icon, event);
  EXPECT_EQ(reports.activated, 3);
  // The keyboard's select is never taken for the second click.
  sendEvent(*icon, WM_LBUTTONDBLCLK);
  sendEvent(*icon, NIN_KEYSELECT);
  EXPECT_EQ(reports.activated, 4);
  EXPECT_EQ(reports.contextRequested, 0);
}

// Several tests share this list and rely on its order, so moving an item changes their expected
// indexes. After the label come enabled and then checked; an item that gives neither is enabled
// and unchecked.
const std::vector<TrayMenuItem> kMenu = {
    {Kind::normal, L"Connect"},                                   // 0
    {Kind::separator},                                            // 1
    {Kind::checkbox, L"Start with Windows", true, true},          // 2
    {Kind::checkbox, L"Kill switch", true, false},                // 3
    {Kind::normal, L"Disconnect", false},                         // 4
    {Kind::normal, L"Terms & Conditions"},                        // 5
    {Kind::normal, L"Checked but not a checkbox", true, true},    // 6
    {Kind::checkbox, L"Disabled && checked", false, true},        // 7
    {Kind::separator, L"a separator's label is ignored", false},  // 8
    {Kind::normal, L"Quit"},                                      // 9
};

TEST_F(TrayIconTest, MenuCommandsReportTheIndexOfChoosableItems) {
  icon->setMenu(kMenu);
  // Sends ids 1 to 10, which stand for indexes 0 to 9. A real menu does not let a disabled item be
  // clicked, but a message sent directly bypasses that, so the icon has to check the item itself.
  for (WORD id = 1; id <= kMenu.size(); ++id) sendCommand(*icon, id);
  // Separators (1, 8) and disabled items (4, 7) are never chosen.
  EXPECT_EQ(reports.chosen, (std::vector<std::size_t>{0, 2, 3, 5, 6, 9}));
  reports.chosen.clear();

  // Id 0 would turn into index -1, 11 is one past the last item, and 0xFFFF is the largest id that
  // fits in the word.
  const WORD outside[] = {0, static_cast<WORD>(kMenu.size() + 1), 0xFFFF};
  for (const WORD id : outside) sendCommand(*icon, id);
  // Not from a menu: an accelerator (high word 1) or a control (lParam its window).
  SendMessageW(hwndOf(*icon), WM_COMMAND, MAKEWPARAM(1, 1), 0);
  SendMessageW(hwndOf(*icon), WM_COMMAND, MAKEWPARAM(1, 0), reinterpret_cast<LPARAM>(hwndOf(*icon)));
  EXPECT_TRUE(reports.none());
}

TEST_F(TrayIconTest, IdsOfALongerEarlierMenuChooseNothing) {
  icon->setMenu(kMenu);
  icon->setMenu({{Kind::normal, L"Show"}, {Kind::normal, L"Quit"}});
  // Ids 3 to 10 were valid in the ten-item menu but not in the two-item one, so ids must be
  // checked against the current menu.
  for (WORD id = 3; id <= kMenu.size() + 1; ++id) sendCommand(*icon, id);
  EXPECT_TRUE(reports.none());
  sendCommand(*icon, 2);
  sendCommand(*icon, 1);
  EXPECT_EQ(reports.chosen, (std::vector<std::size_t>{1, 0}));

  icon->setMenu({});
  // An empty list means no menu at all, not a menu with nothing in it.
  EXPECT_EQ(menuOf(*icon), nullptr);
  reports.chosen.clear();
  for (WORD id = 0; id <= 3; ++id) sendCommand(*icon, id);
  EXPECT_TRUE(reports.none());
}

TEST_F(TrayIconTest, TheMenuReadsBackAsGiven) {
  icon->setMenu(kMenu);
  HMENU menu = menuOf(*icon);
  ASSERT_TRUE(IsMenu(menu));
  ASSERT_EQ(GetMenuItemCount(menu), static_cast<int>(kMenu.size()));

  struct Expected {
    std::wstring label;  // as the menu holds it
    bool separator, grayed, checked;
  };
  // The labels are the escaped ones: "Disabled && checked" holds two ampersands and must show four
  // here. "Checked but not a checkbox" is given as checked, but the mark appears only on checkbox
  // items.
  const std::vector<Expected> expected = {
      {L"Connect", false, false, false},
      {L"", true, false, false},
      {L"Start with Windows", false, false, true},
      {L"Kill switch", false, false, false},
      {L"Disconnect", false, true, false},
      {L"Terms && Conditions", false, false, false},
      {L"Checked but not a checkbox", false, false, false},
      {L"Disabled &&&& checked", false, true, true},
      {L"", true, false, false},
      {L"Quit", false, false, false},
  };
  for (UINT i = 0; i < expected.size(); ++i) {
    // GetMenuState returns -1, here as an unsigned value, when there is no item at that position;
    // its bits would otherwise pass for real flags.
    const UINT state = GetMenuState(menu, i, MF_BYPOSITION);
    ASSERT_NE(state, static_cast<UINT>(-1)) << i;
    EXPECT_EQ((state & MF_SEPARATOR) != 0, expected[i].separator) << i;
    EXPECT_EQ((state & MF_CHECKED) != 0, expected[i].checked) << i;
    EXPECT_EQ(GetMenuItemID(menu, static_cast<int>(i)), i + 1) << "command id = index + 1";
    if (!expected[i].separator) {  // a separator's grayed state is the system's (Wine sets it)
      EXPECT_EQ((state & MF_GRAYED) != 0, expected[i].grayed) << i;
      EXPECT_EQ(menuLabel(menu, i), expected[i].label) << i;
    }
  }
}

TEST_F(TrayIconTest, OddLabelsAreKeptWithoutHarm) {
  const std::wstring control = L"Tab\there\r\nbell\a";
  // The length 5 puts the NUL and "cd" into the string; without it the literal would already end
  // at "ab".
  const std::wstring embeddedNul(L"ab\0cd", 5);
  const std::wstring huge(20000, L'&');
  icon->setMenu({{Kind::normal, control},
                 {Kind::normal, embeddedNul},
                 {Kind::normal, L""},
                 {Kind::normal, huge},
                 {Kind::normal, kSmile + L" & " + kSmile}});
  HMENU menu = menuOf(*icon);
  ASSERT_EQ(GetMenuItemCount(menu), 5);
  EXPECT_EQ(menuLabel(menu, 0), control);
  EXPECT_EQ(menuLabel(menu, 1), L"ab") << "a string ends at its first NUL";
  EXPECT_EQ(menuLabel(menu, 2), L"");
  // Escaping doubles the 20000 ampersands, so the label must come back whole at 40000 units.
  EXPECT_EQ(menuLabel(menu, 3), std::wstring(40000, L'&'));
  EXPECT_EQ(menuLabel(menu, 4), kSmile + L" && " + kSmile);
  // Whatever the label, even an empty one, the item keeps its id and can be chosen.
  for (WORD id = 1; id <= 5; ++id) sendCommand(*icon, id);
  EXPECT_EQ(reports.chosen, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

TEST_F(TrayIconTest, ANewMenuReplacesTheOldOneWhichIsDestroyed) {
  icon->setMenu(kMenu);
  HMENU first = menuOf(*icon);
  icon->setMenu({{Kind::checkbox, L"Only", true, true}});
  HMENU second = menuOf(*icon);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  // No menu is open here, so the old one is destroyed within setMenu() itself. A replaced menu
  // that is on screen must live longer, as a later test shows.
  EXPECT_FALSE(IsMenu(first));
  EXPECT_TRUE(IsMenu(second));
  EXPECT_EQ(GetMenuItemCount(second), 1);
  EXPECT_EQ(menuLabel(second, 0), L"Only");
  EXPECT_NE(GetMenuState(second, 0, MF_BYPOSITION) & MF_CHECKED, 0u);
}

TEST_F(TrayIconTest, ACallbackMayThrowOrDestroyTheIconThatCalledIt) {
  Reports throwing;
  TrayCallbacks callbacks = throwing.callbacks();
  // Counts before it throws, so the total shows how often the callback was entered.
  callbacks.activated = [&] {
    ++throwing.activated;
    throw std::runtime_error("callback failed");
  };
  TrayIcon thrower(callbacks);
  // An exception must not travel out through the system code that called the window procedure. The
  // second event shows that the icon still works after the first exception.
  sendEvent(thrower, NIN_SELECT);
  sendEvent(thrower, NIN_SELECT);
  EXPECT_EQ(throwing.activated, 2) << "the exception stopped at the window procedure";

  std::unique_ptr<TrayIcon> doomed;
  int chosen = 0;
  doomed = std::make_unique<TrayIcon>(TrayCallbacks{nullptr, nullptr, [&](std::size_t) {
                                                      ++chosen;
                                                      // Destroys the icon while its own callback is
                                                      // running. This is the last statement because the
                                                      // stored callback, with this lambda's captures, may
                                                      // go too. Once the callback returns, the window
                                                      // procedure must not touch the object.
                                                      doomed.reset();
                                                    }});
  HWND window = hwndOf(*doomed);
  doomed->setMenu({{Kind::normal, L"Quit"}});
  sendCommand(*doomed, 1);
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(doomed, nullptr);
  EXPECT_FALSE(IsWindow(window));

  // Empty callbacks are simply not called.
  TrayIcon silent(TrayCallbacks{});
  silent.setMenu({{Kind::normal, L"Quit"}});
  sendEvent(silent, NIN_SELECT);
  sendEvent(silent, WM_CONTEXTMENU);
  sendCommand(silent, 1);
}

TEST(TrayIcons, SeveralIconsEachKeepTheirOwnWindowMenuAndCallbacks) {
  Reports aReports, bReports;
  // Held by pointer so that it can be destroyed in mid-test while the other icon goes on.
  auto a = std::make_unique<TrayIcon>(aReports.callbacks());
  TrayIcon b(bReports.callbacks());
  ASSERT_TRUE(IsWindow(hwndOf(*a)));
  ASSERT_TRUE(IsWindow(hwndOf(b)));
  EXPECT_NE(hwndOf(*a), hwndOf(b));
  a->setMenu({{Kind::normal, L"A0"}, {Kind::normal, L"A1"}});
  b.setMenu({{Kind::normal, L"B0"}, {Kind::normal, L"B1"}, {Kind::normal, L"B2"}});
  EXPECT_NE(menuOf(*a), menuOf(b));

  sendEvent(*a, NIN_SELECT);
  sendEvent(b, WM_CONTEXTMENU);
  sendCommand(*a, 2);
  // Id 3 exists only in the second icon's menu and must arrive there as index 2; the first icon's
  // id 2 arrives as index 1.
  sendCommand(b, 3);
  EXPECT_EQ(aReports.activated, 1);
  EXPECT_EQ(aReports.contextRequested, 0);
  EXPECT_EQ(aReports.chosen, (std::vector<std::size_t>{1}));
  EXPECT_EQ(bReports.activated, 0);
  EXPECT_EQ(bReports.contextRequested, 1);
  EXPECT_EQ(bReports.chosen, (std::vector<std::size_t>{2}));
  EXPECT_EQ(menuLabel(menuOf(*a), 0), L"A0");
  EXPECT_EQ(menuLabel(menuOf(b), 0), L"B0");

  // The first one gone, the second works on; a third one (same window class) is made.
  HWND aWindow = hwndOf(*a);
  a.reset();
  EXPECT_FALSE(IsWindow(aWindow));
  sendEvent(b, NIN_KEYSELECT);
  EXPECT_EQ(bReports.activated, 1);
  Reports cReports;
  TrayIcon c(cReports.callbacks());
  EXPECT_TRUE(IsWindow(hwndOf(c)));
  sendEvent(c, NIN_SELECT);
  EXPECT_EQ(cReports.activated, 1);
  // Still 1 from its own key select, so the new icon's event did not reach it.
  EXPECT_EQ(bReports.activated, 1);
}

TEST(TrayIcons, DestroyingTheObjectDestroysItsWindowMenuAndIcon) {
  Reports reports;
  auto icon = std::make_unique<TrayIcon>(reports.callbacks());
  icon->setMenu(kMenu);
  ASSERT_TRUE(icon->setIconFromPixels(4, 4, std::vector<std::uint32_t>(16, 0xFF00FF00u)));
  HWND window = hwndOf(*icon);
  HMENU menu = menuOf(*icon);
  HICON handle = iconOf(*icon);
  ASSERT_TRUE(IsWindow(window));
  ASSERT_TRUE(IsMenu(menu));
  ASSERT_TRUE(iconAlive(handle));
  // The result is not checked: whether or not the shell accepts the icon, destroying the object
  // must free the window, the menu and the image.
  icon->show();
  icon.reset();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(IsMenu(menu));
  EXPECT_FALSE(iconAlive(handle));
}

// ---- The popup menu, run in its real modal loop --------------------------------------------

// What a test does while the menu's modal loop runs: a thread timer fires inside that loop.
std::function<void()> whileMenuOpen;
// The timer callback sets this, and a thread timer is dispatched only by a running message loop.
// After popUpMenu() it therefore tells whether a menu was really tracked.
bool menuLoopRan = false;

void CALLBACK onMenuTimer(HWND, UINT, UINT_PTR id, DWORD) {
  // Timers repeat, so this one is stopped first; otherwise it could fire again if the action below
  // dispatches messages.
  KillTimer(nullptr, id);
  menuLoopRan = true;
  // Runs a copy, so the action stays alive even if whileMenuOpen is changed while it runs.
  if (const std::function<void()> during = whileMenuOpen) during();
  // Nobody clicks in a test, so without this the modal loop would not end and popUpMenu() would
  // not return.
  EndMenu();
}

// Opens the icon's menu, runs `during` inside its loop, and closes it.
void popUpAndRun(TrayIcon& icon, std::function<void()> during) {
  whileMenuOpen = std::move(during);
  menuLoopRan = false;
  // With no window, SetTimer ignores the id passed in and returns a new one, which KillTimer
  // needs.
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, onMenuTimer);
  icon.popUpMenu();
  // If no menu opened, the timer has not fired and still runs. Left alone, it would go off in a
  // later pump() and set menuLoopRan there.
  KillTimer(nullptr, timer);
  whileMenuOpen = nullptr;
}

bool inMenuMode() {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  // The flags belong to the calling thread, so this must be asked on the thread that tracks the
  // menu.
  return GetGUIThreadInfo(GetCurrentThreadId(), &info) && (info.flags & GUI_INMENUMODE);
}

TEST_F(TrayIconTest, TheMenuOpensAndTheChoiceArrivesAfterItClosed) {
  icon->setMenu(kMenu);
  HMENU menu = menuOf(*icon);
  bool wasInMenuMode = false;
  popUpAndRun(*icon, [&] {
    wasInMenuMode = inMenuMode();
    // What the menu does when item 3 (index 2) is clicked.
    PostMessageW(hwndOf(*icon), WM_COMMAND, 3, 0);
  });
  ASSERT_TRUE(menuLoopRan) << "popUpMenu returned without tracking the menu";
  EXPECT_TRUE(wasInMenuMode);
  EXPECT_FALSE(inMenuMode());
  // The command is posted, and the timer callback ends the menu right after it, so the message is
  // still queued when popUpMenu() returns. pump() then delivers id 3 as index 2.
  EXPECT_TRUE(reports.chosen.empty()) << "the choice comes as a message, not inside popUpMenu";
  pump();
  EXPECT_EQ(reports.chosen, (std::vector<std::size_t>{2}));
  // A menu that was not replaced while open is kept after closing, ready for the next opening.
  EXPECT_EQ(menuOf(*icon), menu);
  EXPECT_TRUE(IsMenu(menu));

  // Closed without a choice: nothing; and it opens again.
  popUpAndRun(*icon, nullptr);
  EXPECT_TRUE(menuLoopRan);
  pump();
  EXPECT_EQ(reports.chosen, (std::vector<std::size_t>{2}));
  EXPECT_EQ(reports.activated + reports.contextRequested, 0);
}

TEST_F(TrayIconTest, AMenuReplacedWhileOpenStaysUntilItClosesAndItsChoiceIsDropped) {
  icon->setMenu(kMenu);
  HMENU open = menuOf(*icon);
  bool openAliveInside = false;
  HMENU replacement = nullptr;
  HMENU inBetween = nullptr;
  bool inBetweenGone = false;
  popUpAndRun(*icon, [&] {
    PostMessageW(hwndOf(*icon), WM_COMMAND, 1, 0);  // "Connect" in the open menu
    // Three menus are in play: the one on screen, this one, which is replaced before it is shown,
    // and the final one. Only the first has to outlive its replacement, until the modal loop is
    // over.
    icon->setMenu({{Kind::normal, L"Disconnect"}, {Kind::normal, L"Quit"}});
    inBetween = menuOf(*icon);
    icon->setMenu({{Kind::normal, L"Cancel"}, {Kind::normal, L"Quit"}});
    replacement = menuOf(*icon);
    openAliveInside = IsMenu(open);
    inBetweenGone = !IsMenu(inBetween);
  });
  ASSERT_TRUE(menuLoopRan);
  EXPECT_TRUE(openAliveInside) << "the menu on screen is not destroyed under the user's mouse";
  EXPECT_TRUE(inBetweenGone) << "a menu never shown goes at once";
  EXPECT_FALSE(IsMenu(open)) << "destroyed once closed";
  EXPECT_EQ(menuOf(*icon), replacement);
  EXPECT_TRUE(IsMenu(replacement));
  pump();
  EXPECT_TRUE(reports.chosen.empty()) << "index 0 of the old menu must not become \"Cancel\"";
  // The drop covers the stale command alone: a command sent afterwards is matched to the new menu,
  // where id 2 is "Quit" at index 1.
  sendCommand(*icon, 2);
  EXPECT_EQ(reports.chosen, (std::vector<std::size_t>{1}));
}

TEST_F(TrayIconTest, AChoiceStillQueuedWhenTheMenuIsReplacedIsDropped) {
  icon->setMenu(kMenu);
  // Id 10 is index 9 of the old menu. The menu has closed by the time it is replaced below, but
  // the choice is not dispatched until pump().
  popUpAndRun(*icon, [&] { PostMessageW(hwndOf(*icon), WM_COMMAND, 10, 0); });  // "Quit"
  ASSERT_TRUE(menuLoopRan);
  // Something queued before the choice changes the menu first.
  icon->setMenu({{Kind::normal, L"Connect"}});
  pump();
  EXPECT_TRUE(reports.chosen.empty());
}

TEST_F(TrayIconTest, OpeningTheMenuAgainWhileItIsOpenDoesNothing) {
  icon->setMenu(kMenu);
  HMENU open = menuOf(*icon);
  bool openAliveAfterNestedCall = false;
  popUpAndRun(*icon, [&] {
    icon->popUpMenu();  // returns at once
    // The open menu still counts as open: replacing it now must keep it alive.
    icon->setMenu({{Kind::normal, L"Quit"}});
    openAliveAfterNestedCall = IsMenu(open);
  });
  ASSERT_TRUE(menuLoopRan);
  EXPECT_TRUE(openAliveAfterNestedCall);
  // The outer popUpMenu() has returned, so the destruction put off while the menu was open must
  // have happened by now.
  EXPECT_FALSE(IsMenu(open));
  pump();
  EXPECT_TRUE(reports.none());
}

TEST_F(TrayIconTest, WithoutAMenuNothingOpens) {
  popUpAndRun(*icon, nullptr);
  EXPECT_FALSE(menuLoopRan);
  icon->setMenu(kMenu);
  // Taking the menu away again must have the same effect as never having set one.
  icon->setMenu({});
  popUpAndRun(*icon, nullptr);
  EXPECT_FALSE(menuLoopRan);
  pump();
  EXPECT_TRUE(reports.none());
}

TEST_F(TrayIconTest, DestroyingTheIconWhileItsMenuIsOpenClosesTheMenuSafely) {
  icon->setMenu(kMenu);
  HWND window = hwndOf(*icon);
  HMENU menu = menuOf(*icon);
  // The action empties the unique_ptr during the call, so the call is made through this plain
  // pointer, which is not used again afterwards.
  TrayIcon* raw = icon.get();
  whileMenuOpen = [&] {
    PostMessageW(window, WM_COMMAND, 1, 0);
    icon.reset();
  };
  menuLoopRan = false;
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, onMenuTimer);
  raw->popUpMenu();  // the object is destroyed before this returns
  KillTimer(nullptr, timer);
  whileMenuOpen = nullptr;
  ASSERT_TRUE(menuLoopRan);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(IsMenu(menu));
  // The command was posted to a window that has since been destroyed, so dispatching what is left
  // must not call back into the dead object.
  pump();
  EXPECT_TRUE(reports.chosen.empty());
}

// ---- The shell, and icons ---------------------------------------------------------------

UINT taskbarCreated() { return RegisterWindowMessageW(L"TaskbarCreated"); }

WNDPROC originalProc = nullptr;
int seenTaskbarCreated = 0;
// Counts the broadcast, then passes each message on to the replaced procedure, so the icon still
// handles it. CallWindowProcW is needed because the saved value may be a special handle and not a
// plain function address.
LRESULT CALLBACK countingTaskbarCreated(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == taskbarCreated()) ++seenTaskbarCreated;
  return CallWindowProcW(originalProc, window, message, wParam, lParam);
}

TEST_F(TrayIconTest, ShowsWhereTheShellTakesItAndRemovesIdempotently) {
  const bool tray = notificationAreaPresent();
  EXPECT_EQ(notificationAreaPresent(), FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr);
  EXPECT_FALSE(icon->isShown());
  EXPECT_FALSE(icon->showBalloon(L"TarnekVPN", L"Not shown yet")) << "no balloon without the icon";
  ASSERT_TRUE(icon->setIconFromPixels(2, 2, std::vector<std::uint32_t>(4, 0xFF0000FFu)));
  // Far over the 127 units that a tooltip can hold, so it has to be shortened and must not stop
  // the icon from showing.
  icon->setToolTip(std::wstring(300, L't') + kSmile);

  EXPECT_EQ(icon->show(), tray);
  EXPECT_EQ(icon->isShown(), tray);
  EXPECT_EQ(icon->show(), tray) << "showing again updates";
  EXPECT_EQ(icon->isShown(), tray);
  if (tray) {
    // Both texts exceed their limits, 100 against 63 and 400 against 255, and must be cut rather
    // than refused.
    EXPECT_TRUE(icon->showBalloon(std::wstring(100, L'T'), std::wstring(400, L'B')));
    EXPECT_TRUE(icon->showBalloon(L"Title only", L""));
  } else {
    EXPECT_FALSE(icon->showBalloon(L"TarnekVPN", L"Connected"));
  }
  icon->setToolTip(L"TarnekVPN: connected");
  // Setting an image succeeds whether or not the shell shows the icon.
  EXPECT_TRUE(icon->setIconFromPixels(2, 2, std::vector<std::uint32_t>(4, 0xFFFF0000u)));

  icon->remove();
  EXPECT_FALSE(icon->isShown());
  icon->remove();
  EXPECT_FALSE(icon->isShown());
  EXPECT_FALSE(icon->showBalloon(L"TarnekVPN", L"Removed"));
}

TEST_F(TrayIconTest, TaskbarCreatedAddsBackOnlyAWantedIcon) {
  ASSERT_NE(taskbarCreated(), 0u);
  const bool tray = notificationAreaPresent();
  // Never shown: a new taskbar does not bring it.
  SendMessageW(hwndOf(*icon), taskbarCreated(), 0, 0);
  EXPECT_FALSE(icon->isShown());

  // Shown (or wanted where the shell refused): a new taskbar gets it again.
  icon->show();
  SendMessageW(hwndOf(*icon), taskbarCreated(), 0, 0);
  // A refused show() still leaves the icon wanted. Without a notification area the new attempt is
  // refused too, so both sides are false.
  EXPECT_EQ(icon->isShown(), tray);

  // Removed: not again.
  icon->remove();
  SendMessageW(hwndOf(*icon), taskbarCreated(), 0, 0);
  EXPECT_FALSE(icon->isShown());
  EXPECT_TRUE(reports.none());

  // Explorer broadcasts it to the top-level windows, which this one is; a subclass counts what
  // reaches the window. (Other programs in the prefix get it too and add their icons again.)
  icon->show();
  HWND window = hwndOf(*icon);
  seenTaskbarCreated = 0;
  originalProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&countingTaskbarCreated)));
  ASSERT_NE(originalProc, nullptr);
  DWORD_PTR ignored = 0;
  // The timeout keeps a program that does not answer from blocking the test.
  SendMessageTimeoutW(HWND_BROADCAST, taskbarCreated(), 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
  pump();
  // Puts the icon's own procedure back before the fixture destroys the window.
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(originalProc));
  EXPECT_EQ(seenTaskbarCreated, 1);
  EXPECT_EQ(icon->isShown(), tray);
}

// Only where a notification area exists (not under the null driver): Explorer restarting is
// played by taking the icon away behind the object's back, then announcing a new taskbar.
TEST_F(TrayIconTest, AnIconTheShellLostComesBackWithTheNextTaskbar) {
  if (!notificationAreaPresent()) GTEST_SKIP() << "no notification area here";
  ASSERT_TRUE(icon->setIconFromPixels(2, 2, std::vector<std::uint32_t>(4, 0xFF0000FFu)));
  ASSERT_TRUE(icon->show());
  ASSERT_TRUE(icon->showBalloon(L"TarnekVPN", L"Shown"));
  NOTIFYICONDATAW lost{};
  lost.cbSize = sizeof(lost);
  lost.hWnd = hwndOf(*icon);
  // The shell identifies an icon by its window and id together, so these two fields are enough to
  // delete it without the object noticing.
  lost.uID = icon->iconId();
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &lost));
  EXPECT_FALSE(icon->showBalloon(L"TarnekVPN", L"Gone")) << "the shell no longer has it";
  SendMessageW(hwndOf(*icon), taskbarCreated(), 0, 0);
  EXPECT_TRUE(icon->isShown());
  EXPECT_TRUE(icon->showBalloon(L"TarnekVPN", L"Back"));

  // show() finds a lost icon too.
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &lost));
  EXPECT_TRUE(icon->show());
  EXPECT_TRUE(icon->showBalloon(L"TarnekVPN", L"Back again"));
  icon->remove();
  // Deleting fails because the icon is already gone, which shows that remove() reached the shell
  // and did not just change the object's state.
  EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &lost)) << "removed from the shell";
}

TEST_F(TrayIconTest, AnIconFromPixelsHasTheirSizeAndColours) {
  // 24x16 and 17x3 would reveal swapped sides. Widths 1 and 17 do not fill whole 16-bit units, so
  // they test the padding of the mask rows.
  const std::vector<std::pair<int, int>> sizes = {{16, 16}, {32, 32}, {24, 16}, {1, 1}, {17, 3}};
  HICON previous = nullptr;
  for (const auto& [width, height] : sizes) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0xFF336699u);
    ASSERT_TRUE(icon->setIconFromPixels(width, height, pixels)) << width << "x" << height;
    HICON made = iconOf(*icon);
    ASSERT_NE(made, nullptr);
    const IconBitmaps bitmaps = iconBitmaps(made);
    EXPECT_EQ(bitmaps.color.cx, width);
    EXPECT_EQ(bitmaps.color.cy, height);
    EXPECT_EQ(bitmaps.mask.cx, width);
    EXPECT_EQ(bitmaps.mask.cy, height);
    if (previous) {
      EXPECT_FALSE(iconAlive(previous)) << "the replaced icon is destroyed";
    }
    previous = made;
  }

  // Row 0 left to right, then row 1: straight alpha comes back as given, a transparent pixel
  // black and masked.
  const std::vector<std::uint32_t> pixels = {0xFFFF0000u, 0x80FF0000u, 0x00123456u, 0xFF00FF00u,
                                             0xFF0000FFu, 0x40FFFFFFu, 0xFF000000u, 0x00FFFFFFu};
  ASSERT_TRUE(icon->setIconFromPixels(4, 2, pixels));
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(iconOf(*icon), &info));
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof(header.bmiHeader);
  header.bmiHeader.biWidth = 4;
  // A negative height asks for rows from the top down, so back[0] to back[3] are row 0. A positive
  // one would put the bottom row first.
  header.bmiHeader.biHeight = -2;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 32;
  header.bmiHeader.biCompression = BI_RGB;
  // The filler differs from the expected colours, so a pixel that GetDIBits did not write shows up
  // in the comparison.
  std::vector<std::uint32_t> back(8, 0xDEADBEEFu);
  HDC screen = GetDC(nullptr);
  const int colorRows = GetDIBits(screen, info.hbmColor, 0, 2, back.data(), &header, DIB_RGB_COLORS);
  // A 1-bit image needs two palette entries, which GetDIBits writes, while BITMAPINFO has room for
  // one. The cast below relies on the same layout with a longer table.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[2];
  } maskHeader{};
  maskHeader.header = header.bmiHeader;
  maskHeader.header.biBitCount = 1;
  std::uint32_t maskRows[2] = {};  // a 1-bit DIB row of 4 pixels is padded to 32 bits
  const int maskLines =
      GetDIBits(screen, info.hbmMask, 0, 2, maskRows, reinterpret_cast<BITMAPINFO*>(&maskHeader), DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // The bitmaps are freed before the ASSERT checks, since a failing one returns from the test at
  // once.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  ASSERT_EQ(colorRows, 2);
  ASSERT_EQ(maskLines, 2);
  EXPECT_EQ(back, (std::vector<std::uint32_t>{0xFFFF0000u, 0x80FF0000u, 0, 0xFF00FF00u, 0xFF0000FFu, 0x40FFFFFFu,
                                              0xFF000000u, 0}));
  // Most significant bit first: row 0 has pixel 2 transparent, row 1 pixel 3.
  EXPECT_EQ(maskRows[0] & 0xF0u, 0x20u);
  // The low byte holds the first byte of the row in memory, and its top four bits are pixels 0 to
  // 3: 0x80, 0x40, 0x20, 0x10. A set bit means transparent, so 0x10 is pixel 3; the bits below are
  // padding and are masked off.
  EXPECT_EQ(maskRows[1] & 0xF0u, 0x10u);
}

struct BadPixels {
  int width;
  int height;
  std::size_t count;
};

TEST_F(TrayIconTest, PixelsOfTheWrongCountOrSizeAreRefusedAndTheIconStays) {
  ASSERT_TRUE(icon->setIconFromPixels(8, 8, std::vector<std::uint32_t>(64, 0xFFFFFFFFu)));
  HICON kept = iconOf(*icon);
  // 255 and 257 lie on either side of the right count, 256. For -4 by -4 the product is 16, which
  // matches the count, and zero sides match a count of 0, so comparing the product alone would let
  // them through.
  const std::vector<BadPixels> cases = {
      {16, 16, 255}, {16, 16, 257}, {16, 16, 0},  {0, 16, 0},   {16, 0, 0},
      {0, 0, 0},     {-1, 16, 16},  {16, -1, 16}, {-4, -4, 16}, {1, 1, 2},
  };
  for (const BadPixels& c : cases) {
    EXPECT_FALSE(icon->setIconFromPixels(c.width, c.height, std::vector<std::uint32_t>(c.count, 0xFF000000u)))
        << c.width << "x" << c.height << " with " << c.count;
    EXPECT_EQ(iconOf(*icon), kept);
  }
  EXPECT_TRUE(iconAlive(kept));
}

// An .ico file with one 32-bit image of the given size.
std::string icoFile(int size) {
  std::string bytes;
  // Writes the low byte first, as the format requires; put32 does the same with its two halves.
  auto put16 = [&](unsigned v) { bytes += char(v & 0xFF), bytes += char((v >> 8) & 0xFF); };
  auto put32 = [&](unsigned v) { put16(v & 0xFFFF), put16(v >> 16); };
  // The mask has one bit per pixel, and its rows are padded to 32 bits: 4 bytes for size 16, 8 for
  // size 48. For size 16 the image takes 40 + 1024 + 64 = 1128 bytes.
  const unsigned maskRow = (static_cast<unsigned>(size) + 31) / 32 * 4;
  const unsigned imageBytes = 40 + size * size * 4 + maskRow * size;
  put16(0), put16(1), put16(1);                                            // ICONDIR: icons, one image
  bytes += char(size), bytes += char(size), bytes += '\0', bytes += '\0';  // ICONDIRENTRY
  // The image data starts at byte 22, after the 6-byte header and the single 16-byte entry.
  put16(1), put16(32), put32(imageBytes), put32(6 + 16);
  // The height is doubled because in an icon it covers the colour rows and the mask rows together.
  put32(40), put32(size), put32(size * 2), put16(1), put16(32);  // BITMAPINFOHEADER
  put32(0), put32(size * size * 4), put32(0), put32(0), put32(0), put32(0);
  for (int i = 0; i < size * size; ++i) put32(0xFF2080C0u);
  bytes.append(maskRow * size, '\0');
  return bytes;
}

TEST_F(TrayIconTest, AnIconFromAFileTakesTheSmallIconSizeAndAFailureKeepsThePrevious) {
  const std::wstring folder = wintest::makeTempFolder(L"tray");
  const int cx = GetSystemMetrics(SM_CXSMICON);
  const int cy = GetSystemMetrics(SM_CYSMICON);
  ASSERT_GT(cx, 0);
  const std::wstring good = folder + L"\\tarnek.ico";
  const std::wstring large = folder + L"\\large.ico";
  const std::wstring garbage = folder + L"\\garbage.ico";
  ASSERT_TRUE(wintest::writeFileBytes(good, icoFile(cx)));
  // This file holds just one image, of 48 pixels, so loading it at the small size has to scale it.
  ASSERT_TRUE(wintest::writeFileBytes(large, icoFile(48)));
  ASSERT_TRUE(wintest::writeFileBytes(garbage, "this is no icon"));

  ASSERT_TRUE(icon->setIconFromFile(good));
  HICON loaded = iconOf(*icon);
  IconBitmaps bitmaps = iconBitmaps(loaded);
  EXPECT_EQ(bitmaps.color.cx, cx);
  EXPECT_EQ(bitmaps.color.cy, cy);

  ASSERT_TRUE(icon->setIconFromFile(large)) << "scaled to the small-icon size";
  // A successful load destroys the image before it; the failures below must leave both the handle
  // and the image alone.
  EXPECT_FALSE(iconAlive(loaded));
  loaded = iconOf(*icon);
  bitmaps = iconBitmaps(loaded);
  EXPECT_EQ(bitmaps.color.cx, cx);
  EXPECT_EQ(bitmaps.color.cy, cy);

  // Covers a missing file, a file that is no icon, an empty path and a folder in place of a file.
  for (const std::wstring& bad : {folder + L"\\missing.ico", garbage, std::wstring(), folder}) {
    EXPECT_FALSE(icon->setIconFromFile(bad));
    EXPECT_EQ(iconOf(*icon), loaded);
    EXPECT_TRUE(iconAlive(loaded));
  }
  wintest::removeTree(folder);
}

}  // namespace
}  // namespace tarnek::win
