/*
 * Connects the TrayService interface to the shell icon, turning Qt strings, menu entries and
 * images into the types win::TrayIcon takes. Events come back through the icon's callbacks:
 * presses go straight to tell, menu choices first through chosen, which finds the entry in
 * entries_. tell posts them to the event loop, guarded by the shared alive_ flag.
 */
#include "core/platform/desktop/win32_tray_service.h"

#include <QImage>
#include <QImageReader>
#include <cstdint>
#include <vector>

#include "core/async/event_loop.h"

namespace tarnek::desktop {

namespace {

// The size the bundled image is handed to the shell at; it scales it to the small-icon size.
constexpr int kBundledIconPixels = 32;

win::TrayMenuItem::Kind kindOf(TrayMenuKind kind) {
  switch (kind) {
    case TrayMenuKind::separator: return win::TrayMenuItem::Kind::separator;
    case TrayMenuKind::checkbox: return win::TrayMenuItem::Kind::checkbox;
    case TrayMenuKind::normal: break;
  }
  return win::TrayMenuItem::Kind::normal;
}

}  // namespace

Win32TrayService::Win32TrayService()
    : icon_(win::TrayCallbacks{
          .activated = [this] { tell([](TrayListener& l) { l.onTrayIconLeftPress(); }); },
          .contextRequested = [this] { tell([](TrayListener& l) { l.onTrayIconRightPress(); }); },
          .menuItemChosen = [this](std::size_t index) { chosen(index); },
      }) {}

// Events still queued hold their own reference to the flag, so they can see that the service is
// gone.
Win32TrayService::~Win32TrayService() { *alive_ = false; }

void Win32TrayService::setListener(TrayListener* listener) { listener_ = listener; }

bool Win32TrayService::isAvailable() const { return win::notificationAreaPresent(); }

QCoro::Task<void> Win32TrayService::setIcon(QString path) {
  if (!icon_.setIconFromFile(path.toStdWString())) setBundledIcon();
  // Comes after the image is chosen, so the icon is not shown before an attempt to load one.
  icon_.show();
  co_return;
}

QCoro::Task<void> Win32TrayService::setToolTip(QString toolTip) {
  icon_.setToolTip(toolTip.toStdWString());
  co_return;
}

QCoro::Task<void> Win32TrayService::setContextMenu(QVector<TrayMenuEntry> entries) {
  std::vector<win::TrayMenuItem> items;
  items.reserve(std::size_t(entries.size()));
  for (const TrayMenuEntry& entry : entries) {
    // One item for each entry, separators included, keeps the positions equal to those in
    // entries_.
    items.push_back({.kind = kindOf(entry.kind),
                     .label = entry.label.toStdWString(),
                     .enabled = entry.enabled,
                     .checked = entry.checked});
  }
  entries_ = std::move(entries);
  icon_.setMenu(std::move(items));
  co_return;
}

void Win32TrayService::popUpContextMenu() { icon_.popUpMenu(); }

void Win32TrayService::showMessage(const QString& title, const QString& body) {
  icon_.showBalloon(title.toStdWString(), body.toStdWString());
}

void Win32TrayService::destroy() { icon_.remove(); }

void Win32TrayService::tell(std::function<void(TrayListener&)> event) {
  postToLoop([this, alive = alive_, event = std::move(event)] {
    // *alive is tested first because listener_ is read through `this`, which may be gone by then.
    // The listener is looked up when the event runs, so one set in the meantime gets it.
    if (*alive && listener_) event(*listener_);
  });
}

void Win32TrayService::chosen(std::size_t index) {
  // The icon reports indexes into the list last given to setMenu, which entries_ holds.
  if (index >= std::size_t(entries_.size())) return;
  // Copied because setContextMenu may replace entries_ before the posted event runs.
  const TrayMenuEntry entry = entries_.at(qsizetype(index));
  tell([entry](TrayListener& l) { l.onTrayMenuItemClick(entry); });
}

void Win32TrayService::setBundledIcon() {
  QImageReader reader(QString::fromLatin1(kBundledIcon), "png");
  // The aspect ratio is kept, so a 64 by 32 image would become 32 by 16; the real width and height
  // are therefore passed on below.
  const QImage image = reader.read()
                           .scaled(kBundledIconPixels, kBundledIconPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_ARGB32);
  // A failed read gives a null image, which stays null through scaling and conversion; the icon is
  // then left as it was.
  if (image.isNull()) return;
  std::vector<std::uint32_t> pixels;
  pixels.reserve(std::size_t(image.width()) * std::size_t(image.height()));
  for (int y = 0; y < image.height(); ++y) {
    // Format_ARGB32 holds one 32-bit value per pixel, so a row can be copied as `width` integers.
    const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    pixels.insert(pixels.end(), line, line + image.width());
  }
  icon_.setIconFromPixels(image.width(), image.height(), pixels);
}

}  // namespace tarnek::desktop
