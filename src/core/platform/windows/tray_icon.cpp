#include "core/platform/windows/tray_icon.h"

#include <windows.h>

#include <cstring>
#include <utility>

namespace tarnek::win {

namespace {

constexpr wchar_t kWindowClass[] = L"TarnekVPN.TrayIconWindow";
constexpr UINT kIconId = 1;  // one icon per window, so the window alone tells icons apart
constexpr UINT kCallbackMessage = WM_APP + 1;
// A menu choice taken out of the queue when the menu closed, tagged with the menu's generation.
constexpr UINT kMenuChoiceMessage = WM_APP + 2;
constexpr std::size_t kMaxMenuItems = 0xFFFF;  // command ids 1..65535 fit WM_COMMAND's 16 bits

static_assert(sizeof(NOTIFYICONDATAW::szTip) / sizeof(wchar_t) == kToolTipChars + 1);
static_assert(sizeof(NOTIFYICONDATAW::szInfoTitle) / sizeof(wchar_t) == kBalloonTitleChars + 1);
static_assert(sizeof(NOTIFYICONDATAW::szInfo) / sizeof(wchar_t) == kBalloonBodyChars + 1);
static_assert(sizeof(wchar_t) == 2, "UTF-16 units");

bool isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// `text` into a fixed shell field of N units, cut surrogate-safely and terminated.
template <std::size_t N>
void copyField(wchar_t (&field)[N], const std::wstring& text) {
  const std::wstring cut = truncatedForShell(text, N - 1);
  std::memcpy(field, cut.data(), cut.size() * sizeof(wchar_t));
  field[cut.size()] = L'\0';
}

// The module this code is linked into (an exe or a DLL), which owns the window class.
HMODULE thisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(kWindowClass), &module);
  return module;
}

UINT taskbarCreatedMessage() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

// Runs a callback on a copy, so that the callback may even destroy the icon that holds it.
template <typename F, typename... Args>
void fire(const F& callback, Args... args) {
  if (!callback) return;
  try {
    F copy = callback;
    copy(args...);
  } catch (...) {
    // An exception must not unwind through the system's window-message frames.
  }
}

}  // namespace

struct TrayIcon::Impl {
  // One open menu, on the stack of popUpMenu. What happens to the object while the menu's modal
  // loop runs (a replaced menu, the object destroyed) is left here for popUpMenu to finish.
  struct Tracking {
    HMENU menu = nullptr;
    std::uintptr_t generation = 0;
    bool menuRetired = false;  // the menu was replaced (or its object destroyed): destroy it after
    bool ownerGone = false;    // the object was destroyed; `window` is left to destroy
    HWND window = nullptr;
  };

  explicit Impl(TrayCallbacks given) : callbacks(std::move(given)) {}

  TrayCallbacks callbacks;
  HWND window = nullptr;
  HMENU menu = nullptr;
  std::vector<TrayMenuItem> items;
  std::uintptr_t generation = 0;  // changes with every setMenu
  HICON icon = nullptr;
  std::wstring toolTip;
  bool wanted = false;  // show() was called and remove() not since
  bool added = false;   // the shell holds the icon
  bool ignoreNextSelect = false;
  Tracking* tracking = nullptr;

  static const wchar_t* windowClass() {
    // Registered once for all icons of the process.
    static const bool registered = [] {
      WNDCLASSEXW windowClass{};
      windowClass.cbSize = sizeof(windowClass);
      windowClass.lpfnWndProc = &Impl::windowProc;
      windowClass.hInstance = thisModule();
      windowClass.lpszClassName = kWindowClass;
      return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered ? kWindowClass : nullptr;
  }

  void create() {
    const wchar_t* className = windowClass();
    if (!className) return;
    // A hidden top-level window (never HWND_MESSAGE: broadcasts such as TaskbarCreated only reach
    // top-level windows).
    CreateWindowExW(WS_EX_TOOLWINDOW, className, L"TarnekVPN tray", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                    thisModule(), this);
    // Let TaskbarCreated through even when this process runs at a higher integrity than Explorer.
    if (window) ChangeWindowMessageFilterEx(window, taskbarCreatedMessage(), MSGFLT_ALLOW, nullptr);
  }

  ~Impl() {
    remove();
    if (window) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (tracking) {
      // Destroyed from inside the open menu's modal loop: close the menu, and leave the menu and
      // the window it belongs to for popUpMenu, which destroys them once the loop has returned.
      if (menu && menu != tracking->menu) DestroyMenu(menu);
      tracking->menuRetired = true;
      tracking->ownerGone = true;
      tracking->window = window;
      tracking = nullptr;
      EndMenu();
    } else {
      if (menu) DestroyMenu(menu);
      if (window) DestroyWindow(window);
    }
    if (icon) DestroyIcon(icon);
  }

  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* self = static_cast<Impl*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      self->window = hwnd;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else if (message == WM_NCDESTROY) {
      if (auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
        // Destroyed by someone else: the object lives on without a window.
        self->window = nullptr;
        self->added = false;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      }
    } else if (auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
      if (self->handle(message, wParam, lParam)) return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  // True when the message was this object's. A callback is always the last thing done.
  bool handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kCallbackMessage) {
      // NOTIFYICON_VERSION_4 puts the event in the low word of lParam (the icon id in the high
      // word, the anchor point in wParam); older versions put it in lParam whole, so the low word
      // reads the same.
      switch (LOWORD(lParam)) {
        case NIN_SELECT:
          if (ignoreNextSelect) {
            ignoreNextSelect = false;
            return true;
          }
          fire(callbacks.activated);
          return true;
        case NIN_KEYSELECT:
          fire(callbacks.activated);
          return true;
        case WM_LBUTTONDOWN:
          ignoreNextSelect = false;
          return true;
        case WM_LBUTTONDBLCLK:
          // The button's release after a double click brings a second NIN_SELECT.
          ignoreNextSelect = true;
          return true;
        case WM_CONTEXTMENU:
          fire(callbacks.contextRequested);
          return true;
        default:
          return true;
      }
    }
    if (message == taskbarCreatedMessage() && message != 0) {
      // Explorer (re)started and holds none of the old icons.
      added = false;
      if (wanted) addToShell();
      return true;
    }
    if (message == WM_COMMAND) {
      if (HIWORD(wParam) != 0 || lParam != 0) return false;  // from an accelerator or a control
      choose(LOWORD(wParam));
      return true;
    }
    if (message == kMenuChoiceMessage) {
      if (static_cast<std::uintptr_t>(lParam) == generation) choose(wParam);
      return true;
    }
    return false;
  }

  void choose(WPARAM id) {
    if (id == 0 || id > items.size()) return;
    const TrayMenuItem& item = items[id - 1];
    if (item.kind == TrayMenuItem::Kind::separator || !item.enabled) return;
    fire(callbacks.menuItemChosen, static_cast<std::size_t>(id - 1));
  }

  NOTIFYICONDATAW iconData(UINT flags) const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = kIconId;
    data.uFlags = flags;
    data.uCallbackMessage = kCallbackMessage;
    data.hIcon = icon;
    if (flags & NIF_TIP) copyField(data.szTip, toolTip);
    return data;
  }

  UINT fullFlags() const { return NIF_MESSAGE | NIF_TIP | NIF_SHOWTIP | (icon ? NIF_ICON : 0); }

  bool addToShell() {
    if (!window) return false;
    NOTIFYICONDATAW data = iconData(fullFlags());
    // An add that timed out may still have been done; the icon is there when it can be modified.
    if (!Shell_NotifyIconW(NIM_ADD, &data) && !Shell_NotifyIconW(NIM_MODIFY, &data)) return false;
    data.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &data);
    added = true;
    return true;
  }

  bool show() {
    if (!window) return false;
    wanted = true;
    if (added) {
      NOTIFYICONDATAW data = iconData(fullFlags());
      if (Shell_NotifyIconW(NIM_MODIFY, &data)) return true;
      added = false;  // the shell lost it: add it again
    }
    return addToShell();
  }

  void remove() {
    if (added) {
      NOTIFYICONDATAW data = iconData(0);
      Shell_NotifyIconW(NIM_DELETE, &data);
    }
    wanted = false;
    added = false;
  }

  void update(UINT flags) {
    if (!added) return;
    NOTIFYICONDATAW data = iconData(flags);
    Shell_NotifyIconW(NIM_MODIFY, &data);
  }

  void replaceIcon(HICON next) {
    HICON old = icon;
    icon = next;
    update(NIF_ICON);  // the shell keeps its own copy, so the old one can go after
    if (old) DestroyIcon(old);
  }

  bool setIconFromFile(const std::wstring& path) {
    if (path.empty()) return false;
    HANDLE loaded = LoadImageW(nullptr, path.c_str(), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                               GetSystemMetrics(SM_CYSMICON), LR_LOADFROMFILE);
    if (!loaded) return false;
    replaceIcon(static_cast<HICON>(loaded));
    return true;
  }

  bool setIconFromPixels(int width, int height, const std::vector<std::uint32_t>& argb) {
    if (width <= 0 || height <= 0) return false;
    const std::size_t columns = static_cast<std::size_t>(width);
    const std::size_t rows = static_cast<std::size_t>(height);
    if (argb.size() / columns != rows || argb.size() % columns != 0) return false;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!color || !bits) {
      if (color) DeleteObject(color);
      return false;
    }
    // A 32-bit DIB pixel is B, G, R, A in memory: a little-endian 0xAARRGGBB. The AND mask is set
    // where a pixel is fully transparent, and such pixels are black, for drawing without alpha.
    auto* out = static_cast<std::uint32_t*>(bits);
    const std::size_t maskStride = (columns + 15) / 16 * 2;  // monochrome rows are WORD-aligned
    std::vector<unsigned char> maskBits(maskStride * rows, 0);
    for (std::size_t y = 0; y < rows; ++y) {
      for (std::size_t x = 0; x < columns; ++x) {
        const std::uint32_t pixel = argb[y * columns + x];
        const bool transparent = (pixel >> 24) == 0;
        out[y * columns + x] = transparent ? 0 : pixel;
        if (transparent) maskBits[y * maskStride + x / 8] |= static_cast<unsigned char>(0x80u >> (x % 8));
      }
    }
    GdiFlush();
    HBITMAP mask = CreateBitmap(width, height, 1, 1, maskBits.data());
    HICON made = nullptr;
    if (mask) {
      ICONINFO iconInfo{};
      iconInfo.fIcon = TRUE;
      iconInfo.hbmMask = mask;
      iconInfo.hbmColor = color;
      made = CreateIconIndirect(&iconInfo);  // copies both bitmaps
      DeleteObject(mask);
    }
    DeleteObject(color);
    if (!made) return false;
    replaceIcon(made);
    return true;
  }

  void setToolTip(const std::wstring& text) {
    toolTip = text;
    update(NIF_TIP | NIF_SHOWTIP);
  }

  void setMenu(std::vector<TrayMenuItem> given) {
    if (given.size() > kMaxMenuItems) given.resize(kMaxMenuItems);
    HMENU next = given.empty() ? nullptr : CreatePopupMenu();
    if (next) {
      for (std::size_t i = 0; i < given.size(); ++i) {
        const TrayMenuItem& item = given[i];
        const UINT_PTR id = i + 1;  // the position in the menu is the index; 0 means "no choice"
        if (item.kind == TrayMenuItem::Kind::separator) {
          AppendMenuW(next, MF_SEPARATOR, id, nullptr);
          continue;
        }
        UINT flags = MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED);
        if (item.kind == TrayMenuItem::Kind::checkbox && item.checked) flags |= MF_CHECKED;
        AppendMenuW(next, flags, id, escapedMenuLabel(item.label).c_str());
      }
    }
    if (menu) {
      if (tracking && tracking->menu == menu) {
        tracking->menuRetired = true;  // still on screen: popUpMenu destroys it when it closes
      } else {
        DestroyMenu(menu);
      }
    }
    menu = next;
    items = std::move(given);
    ++generation;
  }

  void popUpMenu() {
    if (!window || !menu || tracking) return;
    POINT at{};
    if (!GetCursorPos(&at)) {
      const DWORD position = GetMessagePos();
      at.x = static_cast<short>(LOWORD(position));
      at.y = static_cast<short>(HIWORD(position));
    }
    Tracking frame;
    frame.menu = menu;
    frame.generation = generation;
    tracking = &frame;
    // The documented pattern for a notification-area menu: the owner in the foreground, so the
    // menu closes when the user clicks elsewhere, and a message after it, so it closes at once.
    HWND owner = window;
    SetForegroundWindow(owner);
    const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    TrackPopupMenuEx(frame.menu, TPM_RIGHTBUTTON | align, at.x, at.y, owner, nullptr);
    if (frame.ownerGone) return finishOrphaned(frame);  // `this` is gone
    PostMessageW(owner, WM_NULL, 0, 0);

    // The choice was posted as WM_COMMAND before the menu returned. Messages posted earlier may
    // yet replace the menu, so the choice goes back into the queue tagged with this menu's
    // generation, and counts only if the menu is still the same when it comes out.
    MSG message;
    while (PeekMessageW(&message, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
      if (frame.ownerGone) return finishOrphaned(frame);
      if (HIWORD(message.wParam) != 0 || message.lParam != 0) continue;  // no menu's (and unused)
      if (frame.generation == generation) {
        PostMessageW(owner, kMenuChoiceMessage, LOWORD(message.wParam), static_cast<LPARAM>(generation));
      }
    }
    if (frame.ownerGone) return finishOrphaned(frame);
    tracking = nullptr;
    if (frame.menuRetired) DestroyMenu(frame.menu);
  }

  static void finishOrphaned(Tracking& frame) {
    DestroyMenu(frame.menu);
    if (frame.window) DestroyWindow(frame.window);
  }

  bool showBalloon(const std::wstring& title, const std::wstring& body) {
    if (!added) return false;
    NOTIFYICONDATAW data = iconData(NIF_INFO);
    copyField(data.szInfoTitle, title);
    copyField(data.szInfo, body.empty() && !title.empty() ? std::wstring(L" ") : body);
    data.dwInfoFlags = NIIF_INFO;
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
  }
};

TrayIcon::TrayIcon(TrayCallbacks callbacks) : impl_(std::make_unique<Impl>(std::move(callbacks))) { impl_->create(); }

TrayIcon::~TrayIcon() = default;

bool TrayIcon::show() { return impl_->show(); }
void TrayIcon::remove() { impl_->remove(); }
bool TrayIcon::isShown() const { return impl_->added; }
bool TrayIcon::setIconFromFile(const std::wstring& icoPath) { return impl_->setIconFromFile(icoPath); }
bool TrayIcon::setIconFromPixels(int width, int height, const std::vector<std::uint32_t>& argb) {
  return impl_->setIconFromPixels(width, height, argb);
}
void TrayIcon::setToolTip(const std::wstring& text) { impl_->setToolTip(text); }
void TrayIcon::setMenu(std::vector<TrayMenuItem> items) { impl_->setMenu(std::move(items)); }
void TrayIcon::popUpMenu() { impl_->popUpMenu(); }
bool TrayIcon::showBalloon(const std::wstring& title, const std::wstring& body) {
  return impl_->showBalloon(title, body);
}
void* TrayIcon::windowHandle() const { return impl_->window; }
unsigned TrayIcon::callbackMessage() const { return kCallbackMessage; }
unsigned TrayIcon::iconId() const { return kIconId; }
void* TrayIcon::menuHandle() const { return impl_->menu; }
void* TrayIcon::iconHandle() const { return impl_->icon; }

std::wstring truncatedForShell(const std::wstring& text, std::size_t maxChars) {
  if (text.size() <= maxChars) return text;
  std::size_t cut = maxChars;
  if (cut > 0 && isHighSurrogate(text[cut - 1]) && isLowSurrogate(text[cut])) --cut;
  return text.substr(0, cut);
}

std::wstring escapedMenuLabel(const std::wstring& label) {
  std::wstring escaped;
  escaped.reserve(label.size());
  for (const wchar_t c : label) {
    escaped += c;
    if (c == L'&') escaped += L'&';
  }
  return escaped;
}

bool notificationAreaPresent() { return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr; }

}  // namespace tarnek::win
