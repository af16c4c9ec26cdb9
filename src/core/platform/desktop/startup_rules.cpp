/*
 * Pure rules for starting a program at login, working on strings and bytes without touching the
 * registry or the disk. One half judges and builds the Windows Run values; the other writes and
 * reads XDG desktop entries. desktopExecFor() and desktopExecProgram() are inverses: a change to
 * the escaping in one needs the matching change in the other, or an entry written here would no
 * longer be recognised as on.
 */
#include "core/platform/desktop/startup_rules.h"

#include <QStringList>

namespace tarnek::desktop {

QString runValueFor(const QString& executablePath) { return u'"' + executablePath + u'"'; }

QByteArray startupApprovedEnabled() {
  QByteArray value(12, '\0');
  value[0] = 0x02;
  return value;
}

bool runEntryIsOn(const std::optional<QString>& runValue, const QString& executablePath,
                  const std::optional<QByteArray>& approved) {
  if (!runValue || (*runValue != runValueFor(executablePath) && *runValue != executablePath)) return false;
  if (!approved || approved->size() < 2) return true;
  // A first byte of 0x02 gives 0 and counts as on; 0x03 gives 1 and counts as off.
  return (static_cast<unsigned char>(approved->at(0)) & 0x01) == 0;
}

bool isPackagedInstall(const QString& executablePath, const QString& packageName) {
  // The empty check matters because contains() is true for an empty string.
  return executablePath.contains(QStringLiteral("WindowsApps")) && !packageName.isEmpty() &&
         executablePath.contains(packageName);
}

std::optional<QString> desktopExecFor(const QString& executablePath) {
  if (!executablePath.startsWith(u'/')) return std::nullopt;
  QString quoted;
  for (const QChar c : executablePath) {
    if (c.category() == QChar::Other_Control) return std::nullopt;
    // Inside quotes ", `, $ and \ take a backslash; the string escapes then double every
    // backslash; % is a field code unless doubled.
    if (c == u'"' || c == u'`' || c == u'$') quoted += QStringLiteral("\\\\");
    // With the character itself appended below, one backslash becomes four: the string escapes
    // reduce them to two, the quoting to one. A path /opt/a$b is written as "/opt/a\\$b".
    if (c == u'\\') quoted += QStringLiteral("\\\\\\");
    if (c == u'%') quoted += u'%';
    quoted += c;
  }
  return u'"' + quoted + u'"';
}

// Undoes the layers in the reverse order of writing: string escapes, then quoting, then doubled
// percent signs.
std::optional<QString> desktopExecProgram(const QString& execValue) {
  // The string escapes first.
  QString value;
  for (qsizetype i = 0; i < execValue.size(); ++i) {
    const QChar c = execValue[i];
    // A lone backslash at the very end has nothing to escape and is kept.
    if (c != u'\\' || i + 1 == execValue.size()) {
      value += c;
      continue;
    }
    const QChar next = execValue[++i];
    if (next == u's') value += u' ';
    else if (next == u'n') value += u'\n';
    else if (next == u't') value += u'\t';
    else if (next == u'r') value += u'\r';
    else if (next == u'\\') value += u'\\';
    else value += QString(u'\\') + next;
  }
  // Then the first argument: quoted with backslash escapes, or up to the first blank.
  QString program;
  qsizetype i = 0;
  if (value.startsWith(u'"')) {
    for (i = 1; i < value.size(); ++i) {
      const QChar c = value[i];
      if (c == u'"') break;
      if (c == u'\\' && i + 1 < value.size()) {
        const QChar next = value[i + 1];
        // Before any other character the backslash is literal and falls through to be appended.
        if (next == u'"' || next == u'`' || next == u'$' || next == u'\\') {
          program += next;
          ++i;
          continue;
        }
      }
      program += c;
    }
    if (i >= value.size()) return std::nullopt;  // unterminated quote
  } else {
    while (i < value.size() && value[i] != u' ' && value[i] != u'\t') program += value[i++];
  }
  // Turns /opt/100%% back into /opt/100%; other field codes are left as they stand.
  program.replace(QStringLiteral("%%"), QStringLiteral("%"));
  if (program.isEmpty()) return std::nullopt;
  return program;
}

QString autostartEntryText(const QString& name, const QString& execValue) {
  return QStringLiteral("[Desktop Entry]\nType=Application\nName=") + name + QStringLiteral("\nExec=") + execValue +
         u'\n';
}

// Returns the first match. Group headers switch inEntry, so the same key in another group, such as
// a desktop action, is passed over.
std::optional<QString> desktopEntryValue(const QString& entryText, const QString& key) {
  bool inEntry = false;
  for (const QString& raw : entryText.split(u'\n')) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[')) {
      inEntry = line == QStringLiteral("[Desktop Entry]");
      continue;
    }
    if (!inEntry) continue;
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0) continue;
    if (line.left(eq).trimmed() == key) return line.mid(eq + 1).trimmed();
  }
  return std::nullopt;
}

bool autostartEntryIsOn(const QString& entryText, const QString& executablePath) {
  const std::optional<QString> exec = desktopEntryValue(entryText, QStringLiteral("Exec"));
  // An Exec value that cannot be read yields an empty optional, which never equals the path, so
  // the entry counts as off.
  if (!exec || desktopExecProgram(*exec) != executablePath) return false;
  return desktopEntryValue(entryText, QStringLiteral("Hidden")) != QStringLiteral("true");
}

}  // namespace tarnek::desktop
