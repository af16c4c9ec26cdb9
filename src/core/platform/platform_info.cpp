/*
 * Finds a name for this computer and turns free-form platform text into a display name, an icon
 * and an icon font name. The text lookups first pass through canonicalPlatformKey, so case and
 * surrounding spaces don't affect a match, and unknown text gets a fallback. platformIconName
 * takes what platformIcon returns, so the two chain from raw text to a font name.
 */
#include "core/platform/platform_info.h"

#include <QSysInfo>

#ifdef Q_OS_WIN
#include "core/platform/windows/computer_name.h"
#endif

namespace tarnek {

QCoro::Task<std::optional<QString>> SystemDeviceInfoSource::computerName() {
#ifdef Q_OS_WIN
  std::optional<std::wstring> name = win::computerName();
  if (!name) co_return std::nullopt;
  co_return QString::fromStdWString(*name);
#else
  co_return QSysInfo::machineHostName();
#endif
}

QCoro::Task<QString> resolveDeviceName(DeviceInfoSource* source) {
  SystemDeviceInfoSource system;
  // The fallback object lives in the coroutine frame, so this reference stays valid across the
  // co_await. A caller's source is held only by pointer and must outlive the task.
  DeviceInfoSource& info = source ? *source : system;
  std::optional<QString> name;
  try {
    name = co_await info.computerName();
  } catch (...) {
    name.reset();
  }
  // No name, an exception and a blank name all meet here as an empty string: "  " gives "Windows",
  // while " PC-7 " gives "PC-7".
  const QString trimmed = name ? name->trimmed() : QString();
  co_return trimmed.isEmpty() ? QStringLiteral("Windows") : trimmed;
}

QString canonicalPlatformKey(const QString& platform) { return platform.trimmed().toLower(); }

QString platformDisplayName(const QString& platform) {
  const QString key = canonicalPlatformKey(platform);
  if (key == QLatin1String("android")) return QStringLiteral("Android");
  if (key == QLatin1String("ios")) return QStringLiteral("iOS");
  if (key == QLatin1String("windows")) return QStringLiteral("Windows");
  if (key == QLatin1String("macos")) return QStringLiteral("macOS");
  if (key == QLatin1String("linux")) return QStringLiteral("Linux");
  // Returns the given text rather than the key to keep its case: " FreeBSD " gives "FreeBSD", not
  // "freebsd".
  return platform.trimmed();
}

PlatformIcon platformIcon(const QString& platform) {
  const QString key = canonicalPlatformKey(platform);
  if (key == QLatin1String("android")) return PlatformIcon::AndroidPhone;
  if (key == QLatin1String("ios")) return PlatformIcon::IPhone;
  if (key == QLatin1String("windows")) return PlatformIcon::WindowsLaptop;
  if (key == QLatin1String("macos")) return PlatformIcon::MacLaptop;
  if (key == QLatin1String("linux")) return PlatformIcon::DesktopComputer;
  return PlatformIcon::Devices;
}

QString platformIconName(PlatformIcon icon) {
  switch (icon) {
    case PlatformIcon::AndroidPhone: return QStringLiteral("phone_android");
    case PlatformIcon::IPhone: return QStringLiteral("phone_iphone");
    case PlatformIcon::WindowsLaptop: return QStringLiteral("laptop_windows");
    case PlatformIcon::MacLaptop: return QStringLiteral("laptop_mac");
    case PlatformIcon::DesktopComputer: return QStringLiteral("desktop_windows");
    case PlatformIcon::Devices: break;
  }
  return QStringLiteral("devices");
}

}  // namespace tarnek
