#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnek::win {

// One entry of the icon's context menu. Separators ignore label, enabled and checked; `checked`
// only counts for checkboxes. A '&' in a label shows as itself (it is no mnemonic marker).
struct TrayMenuItem {
  enum class Kind { normal, separator, checkbox };
  Kind kind = Kind::normal;
  std::wstring label;
  bool enabled = true;
  bool checked = false;
};

// What the icon reports. Every callback runs inside a window message of the icon's own window,
// on the thread that made the TrayIcon (possibly inside the modal loop of the open menu): keep it
// short and post the work on. A callback may be empty; an exception leaving one is swallowed.
struct TrayCallbacks {
  // The icon was clicked with the left button or selected from the keyboard (NIN_SELECT,
  // NIN_KEYSELECT). As with Qt's own Windows tray, the second click of a double click is not
  // reported again.
  std::function<void()> activated;
  // The icon's context menu is asked for (right button or the keyboard's menu key).
  std::function<void()> contextRequested;
  // An item of the menu was chosen: its index in the list last given to setMenu. Never reported
  // for separators, for items given as disabled, or for a choice made in a menu that setMenu has
  // replaced since it was opened.
  std::function<void(std::size_t index)> menuItemChosen;
};

// One notification-area icon with its own hidden top-level window. Use it from one thread only,
// the one that makes it, which must dispatch window messages (a Qt event loop does). Until
// show() it is only prepared; it is added again by itself when Explorer restarts. When its window
// cannot be made (no desktop) it stays inert: show() answers false and windowHandle() null.
class TrayIcon {
 public:
  explicit TrayIcon(TrayCallbacks callbacks);
  ~TrayIcon();  // removes the icon; destroys the window, the menu and the icons
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;
  TrayIcon(TrayIcon&&) = delete;
  TrayIcon& operator=(TrayIcon&&) = delete;

  // Adds the icon (NIM_ADD, then NIM_SETVERSION 4) with the current icon and tool tip, or updates
  // it when already shown. True when the shell has the icon. When the shell is missing the icon
  // stays wanted: Explorer's "TaskbarCreated" adds it then, until remove().
  bool show();
  // Takes the icon out of the notification area; doing it again does nothing.
  void remove();
  // The shell took the icon (and it was not removed since).
  bool isShown() const;

  // The icon from an .ico file at the small-icon size (SM_CXSMICON x SM_CYSMICON). False when the
  // file cannot be loaded as an icon; the previous icon stays then.
  bool setIconFromFile(const std::wstring& icoPath);
  // The icon from width*height straight (not premultiplied) 0xAARRGGBB pixels, row by row from
  // the top: QImage::Format_ARGB32 scan lines, one after another. False (and the previous icon
  // stays) for a non-positive size, a pixel count that is not width*height, or a failed call.
  bool setIconFromPixels(int width, int height, const std::vector<std::uint32_t>& argb);
  // The tool tip, cut to what the shell holds (kToolTipChars), never inside a surrogate pair.
  void setToolTip(const std::wstring& text);

  // Replaces the context menu; an empty list leaves no menu, and items past the 65535th are
  // dropped (a menu command carries 16 bits). An open menu stays as it was until it closes.
  void setMenu(std::vector<TrayMenuItem> items);
  // Opens the menu at the mouse cursor and returns when it closes; the choice arrives later as
  // menuItemChosen. Does nothing without a menu or while the menu is already open. Messages (and
  // so a Qt event loop's events) are dispatched while it is open; setMenu then keeps the open
  // menu on screen, and destroying the TrayIcon closes it.
  void popUpMenu();

  // An information balloon (with its sound); title and body cut to kBalloonTitleChars and
  // kBalloonBodyChars. An empty body with a title is sent as one space so the balloon still
  // shows (an empty one only takes a shown balloon away). False when the icon is not shown or
  // the shell refuses it.
  bool showBalloon(const std::wstring& title, const std::wstring& body);

  // For tests: the window (HWND), the message its icon reports with, the icon's id beside that
  // window in the shell (NOTIFYICONDATA's uID), the current menu (HMENU, null without one) and
  // the current icon (HICON, null without one).
  void* windowHandle() const;
  unsigned callbackMessage() const;
  unsigned iconId() const;
  void* menuHandle() const;
  void* iconHandle() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The characters (UTF-16 units, terminator not counted) the shell keeps of each text.
inline constexpr std::size_t kToolTipChars = 127;
inline constexpr std::size_t kBalloonTitleChars = 63;
inline constexpr std::size_t kBalloonBodyChars = 255;

// `text` cut to at most `maxChars` UTF-16 units; a surrogate pair that would be split at the cut
// is dropped whole.
std::wstring truncatedForShell(const std::wstring& text, std::size_t maxChars);

// A menu label with each '&' doubled, so the menu shows it instead of taking it as a mnemonic.
std::wstring escapedMenuLabel(const std::wstring& label);

// Explorer's taskbar (window class Shell_TrayWnd) exists, so a notification area can take icons.
bool notificationAreaPresent();

}  // namespace tarnek::win
