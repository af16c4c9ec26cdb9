/*
 * Provides the TrayIcon class without a real notification area: its methods store what they
 * receive in a state object that tests can inspect. Constructed icons are entered in a list of
 * live ones and leave it on destruction, which is how a test reaches an icon created deep inside
 * other code. A shared set of switches decides whether icon files load and whether a notification
 * area is reported.
 */
#include "support/fake_win32_tray_icon.h"

#include <algorithm>

namespace tarnek::win {

// Inheriting the test-visible state lets the icon's private data be handed to tests directly, with
// no copying between the two.
struct TrayIcon::Impl : testing::FakeTrayIconState {};

namespace {

std::vector<testing::FakeTrayIconState*>& liveIcons() {
  // The pointers do not own the states; each belongs to its icon.
  static std::vector<testing::FakeTrayIconState*> icons;
  return icons;
}

}  // namespace

TrayIcon::TrayIcon(TrayCallbacks callbacks) : impl_(std::make_unique<Impl>()) {
  impl_->callbacks = std::move(callbacks);
  liveIcons().push_back(impl_.get());
}

// The entry is erased while `impl_` is still alive, as members are destroyed only after this body,
// so the list keeps no dangling pointer.
TrayIcon::~TrayIcon() { std::erase(liveIcons(), static_cast<testing::FakeTrayIconState*>(impl_.get())); }

bool TrayIcon::show() { return impl_->shown = true; }
void TrayIcon::remove() { impl_->shown = false; }
bool TrayIcon::isShown() const { return impl_->shown; }

bool TrayIcon::setIconFromFile(const std::wstring& icoPath) {
  // A refused file leaves the earlier `iconFile` in place.
  if (!testing::fakeTrayShell().acceptsIconFiles) return false;
  impl_->iconFile = icoPath;
  return true;
}

bool TrayIcon::setIconFromPixels(int width, int height, const std::vector<std::uint32_t>& argb) {
  // The pixel count must match exactly: a 16 by 16 icon needs 256 values. Negative sizes are ruled
  // out first, since converting them to size_t would give huge numbers.
  if (width <= 0 || height <= 0 || argb.size() != std::size_t(width) * std::size_t(height)) return false;
  impl_->iconWidth = width;
  impl_->iconHeight = height;
  impl_->iconPixels = argb;
  return true;
}

void TrayIcon::setToolTip(const std::wstring& text) { impl_->toolTip = text; }
void TrayIcon::setMenu(std::vector<TrayMenuItem> items) { impl_->menu = std::move(items); }
void TrayIcon::popUpMenu() { ++impl_->popUps; }

bool TrayIcon::showBalloon(const std::wstring& title, const std::wstring& body) {
  // A hidden icon shows no balloon and records none.
  if (!impl_->shown) return false;
  impl_->balloons.emplace_back(title, body);
  return true;
}

void* TrayIcon::windowHandle() const { return nullptr; }
unsigned TrayIcon::callbackMessage() const { return 0; }
unsigned TrayIcon::iconId() const { return 0; }
void* TrayIcon::menuHandle() const { return nullptr; }
void* TrayIcon::iconHandle() const { return nullptr; }

bool notificationAreaPresent() { return testing::fakeTrayShell().notificationArea; }

}  // namespace tarnek::win

namespace tarnek::testing {

FakeTrayIconState* latestFakeTrayIcon() {
  auto& icons = win::liveIcons();
  // New icons join at the end, so if A and then B are made and B is destroyed, A becomes the
  // latest again.
  return icons.empty() ? nullptr : icons.back();
}

FakeTrayShell& fakeTrayShell() {
  static FakeTrayShell shell;
  return shell;
}

}  // namespace tarnek::testing
