#include "core/platform/desktop/tray_service.h"

#ifdef Q_OS_WIN
#include <QImage>
#include <QImageReader>
#include <vector>

#include "core/async/event_loop.h"
#include "core/platform/windows/tray_icon.h"
#else
#include "core/platform/desktop/sni_tray_service.h"
#endif

namespace tarnek::desktop {

#ifdef Q_OS_WIN
namespace {

// TrayService over the shell's notification area (core/platform/windows/tray_icon).
class Win32TrayService final : public TrayService {
 public:
  Win32TrayService()
      : icon_(win::TrayCallbacks{
            .activated = [this] { tell([](TrayListener& l) { l.onTrayIconLeftPress(); }); },
            .contextRequested = [this] { tell([](TrayListener& l) { l.onTrayIconRightPress(); }); },
            .menuItemChosen = [this](std::size_t index) { chosen(index); },
        }) {}
  ~Win32TrayService() override { *alive_ = false; }

  void setListener(TrayListener* listener) override { listener_ = listener; }
  bool isAvailable() const override { return win::notificationAreaPresent(); }

  QCoro::Task<void> setIcon(QString path) override {
    if (!icon_.setIconFromFile(path.toStdWString())) setBundledIcon();
    icon_.show();
    co_return;
  }

  QCoro::Task<void> setToolTip(QString toolTip) override {
    icon_.setToolTip(toolTip.toStdWString());
    co_return;
  }

  QCoro::Task<void> setContextMenu(QVector<TrayMenuEntry> entries) override {
    std::vector<win::TrayMenuItem> items;
    items.reserve(std::size_t(entries.size()));
    for (const TrayMenuEntry& entry : entries) {
      win::TrayMenuItem item;
      item.kind = entry.kind == TrayMenuKind::separator  ? win::TrayMenuItem::Kind::separator
                  : entry.kind == TrayMenuKind::checkbox ? win::TrayMenuItem::Kind::checkbox
                                                         : win::TrayMenuItem::Kind::normal;
      item.label = entry.label.toStdWString();
      item.enabled = entry.enabled;
      item.checked = entry.checked;
      items.push_back(std::move(item));
    }
    entries_ = std::move(entries);
    icon_.setMenu(std::move(items));
    co_return;
  }

  void popUpContextMenu() override { icon_.popUpMenu(); }

  void showMessage(const QString& title, const QString& body) override {
    icon_.showBalloon(title.toStdWString(), body.toStdWString());
  }

  void destroy() override { icon_.remove(); }

 private:
  // The icon reports from inside a window message: the listener hears of it on a later turn.
  void tell(std::function<void(TrayListener&)> event) {
    postToLoop([this, alive = alive_, event = std::move(event)] {
      if (*alive && listener_) event(*listener_);
    });
  }

  void chosen(std::size_t index) {
    if (index >= std::size_t(entries_.size())) return;
    const TrayMenuEntry entry = entries_.at(qsizetype(index));
    tell([entry](TrayListener& l) { l.onTrayMenuItemClick(entry); });
  }

  void setBundledIcon() {
    QImageReader reader(QString::fromLatin1(kBundledIcon), "png");
    const QImage image =
        reader.read().scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return;
    std::vector<std::uint32_t> pixels;
    pixels.reserve(std::size_t(image.width()) * std::size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
      const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
      pixels.insert(pixels.end(), line, line + image.width());
    }
    icon_.setIconFromPixels(image.width(), image.height(), pixels);
  }

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  TrayListener* listener_ = nullptr;
  QVector<TrayMenuEntry> entries_;
  win::TrayIcon icon_;
};

}  // namespace

std::unique_ptr<TrayService> TrayService::forPlatform() { return std::make_unique<Win32TrayService>(); }
#else
std::unique_ptr<TrayService> TrayService::forPlatform() { return std::make_unique<SniTrayService>(); }
#endif

}  // namespace tarnek::desktop
