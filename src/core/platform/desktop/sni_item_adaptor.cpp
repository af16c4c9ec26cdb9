/*
 * Holds the item state a tray host reads over D-Bus, emitting change signals from the setters and
 * passing host presses on to the handlers given at construction.
 */
#include "core/platform/desktop/sni_item_adaptor.h"

#include "core/platform/desktop/tray_model.h"

namespace tarnek::desktop {

SniItemAdaptor::SniItemAdaptor(QObject* object, QDBusObjectPath menuPath, Handlers handlers)
    : QDBusAbstractAdaptor(object), menuPath_(std::move(menuPath)), handlers_(std::move(handlers)) {
  // QtDBus must know SniPixmap and SniToolTip before it can marshal the properties that use them.
  registerSniTypes();
}

QString SniItemAdaptor::title() const { return applicationName(); }

void SniItemAdaptor::setIconPixmap(QList<SniPixmap> pixmaps) {
  // Setting the same pixmaps again emits nothing, so hosts don't reload an unchanged icon.
  if (pixmaps == pixmaps_) return;
  pixmaps_ = std::move(pixmaps);
  emit NewIcon();
}

void SniItemAdaptor::setToolTipTitle(const QString& title) {
  if (title == toolTipTitle_) return;
  toolTipTitle_ = title;
  emit NewToolTip();
}

void SniItemAdaptor::Activate(int, int) {
  // An empty handler makes the press a no-op; calling an empty std::function would throw.
  if (handlers_.activate) handlers_.activate();
}

void SniItemAdaptor::ContextMenu(int, int) {
  if (handlers_.contextMenu) handlers_.contextMenu();
}

// A middle press and the wheel mean nothing to this client.
void SniItemAdaptor::SecondaryActivate(int, int) {}
void SniItemAdaptor::Scroll(int, const QString&) {}

}  // namespace tarnek::desktop
