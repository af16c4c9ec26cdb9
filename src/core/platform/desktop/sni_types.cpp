/*
 * Converts the tray protocol's structures to and from D-Bus arguments and registers them with
 * QtDBus. The field order in each pair of operators is the wire order, so both must change
 * together.
 */
#include "core/platform/desktop/sni_types.h"

#include <QDBusMetaType>

namespace tarnek::desktop {

QDBusArgument& operator<<(QDBusArgument& arg, const SniPixmap& pixmap) {
  arg.beginStructure();
  arg << pixmap.width << pixmap.height << pixmap.argb;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SniPixmap& pixmap) {
  arg.beginStructure();
  arg >> pixmap.width >> pixmap.height >> pixmap.argb;
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& toolTip) {
  arg.beginStructure();
  arg << toolTip.iconName << toolTip.iconPixmaps << toolTip.title << toolTip.description;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& toolTip) {
  arg.beginStructure();
  arg >> toolTip.iconName >> toolTip.iconPixmaps >> toolTip.title >> toolTip.description;
  arg.endStructure();
  return arg;
}

// The static initializer runs once, even with concurrent first calls. The pixmap list is
// registered separately because the icon properties have that list as their type.
void registerSniTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<QList<SniPixmap>>();
    qDBusRegisterMetaType<SniToolTip>();
    return true;
  }();
  (void)registered;
}

}  // namespace tarnek::desktop
