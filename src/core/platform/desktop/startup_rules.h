#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tarnek::desktop {

// ---- Windows: the Run and StartupApproved values under the current user's key --------------

inline constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kStartupApprovedKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// The Run string: the path in double quotes, so a path with spaces cannot start another program.
QString runValueFor(const QString& executablePath);

// The StartupApproved binary that marks the entry enabled: 12 bytes, the first 2, the rest 0.
QByteArray startupApprovedEnabled();

// On when the Run value names this executable (quoted, or bare as written earlier) and the
// StartupApproved value is missing, shorter than 2 bytes, or has bit 0 of its first byte clear.
bool runEntryIsOn(const std::optional<QString>& runValue, const QString& executablePath,
                  const std::optional<QByteArray>& approved);

// A packaged installation: the executable's path contains "WindowsApps" and the package name.
bool isPackagedInstall(const QString& executablePath, const QString& packageName);

// ---- Linux: the XDG autostart desktop entry ---------------------------------------------------

// The Exec value that starts `executablePath` with no arguments: the path quoted and escaped by
// the Desktop Entry rules (quoting, then the string escapes, then %% for a literal %). Absent
// for a path that no entry can hold (control characters, not absolute).
std::optional<QString> desktopExecFor(const QString& executablePath);

// The program an Exec value starts (its first argument, unescaped); absent when it cannot be read.
std::optional<QString> desktopExecProgram(const QString& execValue);

// The whole entry: Type=Application, Name, Exec.
QString autostartEntryText(const QString& name, const QString& execValue);

// The value of `key` in the entry's [Desktop Entry] group, absent when not there.
std::optional<QString> desktopEntryValue(const QString& entryText, const QString& key);

// On: the entry starts this executable and is not Hidden=true.
bool autostartEntryIsOn(const QString& entryText, const QString& executablePath);

}  // namespace tarnek::desktop
