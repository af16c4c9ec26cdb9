#include "core/platform/desktop/tray_service.h"

#include <QAction>
#include <QCursor>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QSystemTrayIcon>

#include "core/async/event_loop.h"

namespace tarnek::desktop {

namespace {

// QAction reads & as a mnemonic marker: a literal one is doubled.
QString actionText(const QString& label) {
  QString text = label;
  return text.replace(u'&', QStringLiteral("&&"));
}

QIcon iconFrom(const QString& path) {
  if (QFileInfo(path).isFile() && QImageReader(path).canRead()) return QIcon(path);
  return QIcon(QString::fromLatin1(QtTrayService::kBundledIcon));
}

}  // namespace

QtTrayService::QtTrayService() = default;

QtTrayService::~QtTrayService() { destroy(); }

void QtTrayService::setListener(TrayListener* listener) { listener_ = listener; }

bool QtTrayService::isAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

QSystemTrayIcon& QtTrayService::icon() {
  if (!icon_) {
    icon_ = std::make_unique<QSystemTrayIcon>();
    // Presses reach the listener on a later loop turn, outside the tray's own event.
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                     [this, guard = QPointer<QSystemTrayIcon>(icon_.get())](QSystemTrayIcon::ActivationReason reason) {
                       if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::Context) return;
                       postToLoop([this, guard, reason] {
                         if (!guard || !listener_) return;
                         if (reason == QSystemTrayIcon::Trigger) listener_->onTrayIconLeftPress();
                         else listener_->onTrayIconRightPress();
                       });
                     });
    if (!toolTip_.isEmpty()) icon_->setToolTip(toolTip_);
  }
  return *icon_;
}

QCoro::Task<void> QtTrayService::setIcon(QString path) {
  QSystemTrayIcon& tray = icon();
  tray.setIcon(iconFrom(path));
  tray.show();
  co_return;
}

QCoro::Task<void> QtTrayService::setToolTip(QString toolTip) {
  toolTip_ = toolTip;
  icon().setToolTip(toolTip);
  co_return;
}

QCoro::Task<void> QtTrayService::setContextMenu(QVector<TrayMenuEntry> entries) {
  auto* menu = new QMenu;
  for (const TrayMenuEntry& entry : entries) {
    if (entry.kind == TrayMenuKind::separator) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(actionText(entry.label));
    action->setEnabled(entry.enabled);
    if (entry.kind == TrayMenuKind::checkbox) {
      action->setCheckable(true);
      action->setChecked(entry.checked);
    }
    QObject::connect(action, &QAction::triggered, menu, [this, entry, guard = QPointer<QMenu>(menu)] {
      // Handled after the menu's own event: the handler may replace this menu.
      postToLoop([this, entry, guard] {
        if (guard && listener_) listener_->onTrayMenuItemClick(entry);
      });
    });
  }
  icon().setContextMenu(menu);
  if (QMenu* old = menu_) {
    old->hide();
    old->deleteLater();
  }
  menu_ = menu;
  co_return;
}

void QtTrayService::popUpContextMenu() {
  // The platform's tray may have opened it on the same press.
  if (menu_ && !menu_->isVisible()) menu_->popup(QCursor::pos());
}

void QtTrayService::showMessage(const QString& title, const QString& body) {
  if (icon_) icon_->showMessage(title, body, icon_->icon());
}

void QtTrayService::destroy() {
  if (icon_) {
    icon_->hide();
    icon_->setContextMenu(nullptr);
    icon_.reset();
  }
  // Clicks reach the listener on a later loop turn, so no menu event is running here.
  delete menu_.data();
  menu_.clear();
}

QRect QtTrayService::iconGeometry() const { return icon_ ? icon_->geometry() : QRect(); }

QMenu* QtTrayService::menu() const { return menu_; }

QString QtTrayService::toolTip() const { return icon_ ? icon_->toolTip() : QString(); }

bool QtTrayService::hasIcon() const { return icon_ && icon_->isVisible(); }

}  // namespace tarnek::desktop
