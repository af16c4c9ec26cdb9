#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace tarnek {

// Where the computer's name comes from; tests replace it.
class DeviceInfoSource {
 public:
  virtual ~DeviceInfoSource() = default;
  // The computer name, or nullopt when the query fails.
  virtual QCoro::Task<std::optional<QString>> computerName() = 0;
};

// The operating system's own answer (the Windows computer name; the host name elsewhere).
class SystemDeviceInfoSource final : public DeviceInfoSource {
 public:
  QCoro::Task<std::optional<QString>> computerName() override;
};

// The computer name trimmed at both ends, or "Windows" when it is blank or cannot be read.
// With no source given, the system's is used.
QCoro::Task<QString> resolveDeviceName(DeviceInfoSource* source = nullptr);

// The platform text sent when registering this device.
inline QString wirePlatformName() { return QStringLiteral("Windows"); }

// A platform text trimmed and lower-cased.
QString canonicalPlatformKey(const QString& platform);

// "Android", "iOS", "Windows", "macOS", "Linux" for the five known keys; any other platform
// text as given, trimmed. The same in every language.
QString platformDisplayName(const QString& platform);

enum class PlatformIcon { AndroidPhone, IPhone, WindowsLaptop, MacLaptop, DesktopComputer, Devices };

PlatformIcon platformIcon(const QString& platform);
// The icon's name in the bundled Material icon font.
QString platformIconName(PlatformIcon icon);

}  // namespace tarnek
