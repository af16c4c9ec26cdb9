#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>

namespace tarnek::desktop {

// Names of the tray protocol on the session bus.
namespace sni {
inline constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
inline constexpr const char* kItemPath = "/StatusNotifierItem";
inline constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
inline constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
}  // namespace sni

// One image of an icon (a D-Bus (iiay)): its pixels as ARGB32 in network byte order, row by row.
struct SniPixmap {
  int width = 0;
  int height = 0;
  QByteArray argb;
  bool operator==(const SniPixmap&) const = default;
};

// An item's tool tip (a D-Bus (sa(iiay)ss)).
struct SniToolTip {
  QString iconName;
  QList<SniPixmap> iconPixmaps;
  QString title;
  QString description;
  bool operator==(const SniToolTip&) const = default;
};

QDBusArgument& operator<<(QDBusArgument& arg, const SniPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& arg, SniPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& toolTip);

// Makes the types above known to QtDBus; later calls do nothing.
void registerSniTypes();

}  // namespace tarnek::desktop

Q_DECLARE_METATYPE(tarnek::desktop::SniPixmap)
Q_DECLARE_METATYPE(tarnek::desktop::SniToolTip)
