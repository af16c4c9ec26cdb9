/*
 * Points the Windows user's proxy settings at a given host and port through reg.exe and puts the
 * earlier values back later. enable() reads the current values, keeps a copy in saved_ and on
 * disk, and calls switchOn(). disable() restores that copy, and clearStaleProxy() does the same
 * when our own proxy was left on by a crash. An existing copy is never overwritten by a later
 * enable(), as it describes the settings from before ours. switchOn(), switchOff() and restore()
 * each end with notify(), so running programs learn of the change. Off Windows these operations do
 * nothing.
 */
#include "core/tunnel/desktop/system_proxy.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "core/json/json.h"
#include "core/storage/atomic_file.h"
#include "core/utils/logger.h"

#ifdef Q_OS_WIN
#include "core/platform/windows/internet_settings.h"
#endif

namespace tarnek {

namespace {

const QString kServer = QStringLiteral("ProxyServer");
const QString kOverride = QStringLiteral("ProxyOverride");
const QString kEnable = QStringLiteral("ProxyEnable");
constexpr qint64 kSavedCopyLimit = 16 * 1024;

// Used on the host, on values read from the registry and on those loaded from disk, since all of
// them can end up in a reg.exe command line.
bool hasControlCharacters(const QString& text) {
  for (QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
  }
  return false;
}

// `    <name>    REG_xx    <data>` of `reg query`; data may be empty.
std::optional<QString> queriedData(const QString& output, const QString& name) {
  // From "    ProxyServer    REG_SZ    proxy:3128" this captures "proxy:3128". Exactly four spaces
  // are taken after the type, so further ones stay part of the data. The name is escaped and has
  // to be the first word of the line.
  const QRegularExpression line(QStringLiteral("^[ \\t]*") + QRegularExpression::escape(name) +
                                    QStringLiteral("[ \\t]+REG_[A-Z_]+(?: {4}([^\\r\\n]*))?\\r?$"),
                                QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
  const auto match = line.match(output);
  if (!match.hasMatch()) return std::nullopt;
  // A value without data gives an empty text and not an absent one, so a restore writes it back
  // empty instead of deleting it.
  return match.captured(1);
}

// REG_DWORD data as reg prints it ("0x1"); any non-zero value means on.
std::optional<quint32> dwordOf(const std::optional<QString>& data) {
  if (!data) return std::nullopt;
  QString text = data->trimmed();
  if (!text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) return std::nullopt;
  bool ok = false;
  // "0x1" gives 1 and "0xffffffff" the largest value; more digits overflow, clear ok and count as
  // unreadable.
  const quint32 value = text.mid(2).toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  return value;
}

// Argument lists built outside the coroutines (g++ 12 miscompiles braced lists in them).
QStringList queryArguments(const QString& name) {
  return {QStringLiteral("query"), SystemProxy::internetSettingsKey(), QStringLiteral("/v"), name};
}
QStringList addArguments(const QString& name, const QString& type, const QString& data) {
  // "/f" overwrites without a question; reg.exe would otherwise wait for an answer that nobody
  // gives.
  return {QStringLiteral("add"), SystemProxy::internetSettingsKey(), QStringLiteral("/v"), name, QStringLiteral("/t"),
          type, QStringLiteral("/d"), data, QStringLiteral("/f")};
}
QStringList deleteArguments(const QString& name) {
  return {QStringLiteral("delete"), SystemProxy::internetSettingsKey(), QStringLiteral("/v"), name, QStringLiteral("/f")};
}

}  // namespace

SystemProxy::SystemProxy() : SystemProxy(Options{}) {}

SystemProxy::SystemProxy(Options options) : options_(std::move(options)) {
  if (!options_.runner) options_.runner = std::make_shared<QtProcessRunner>();
}

QString SystemProxy::internetSettingsKey() {
  return QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
}

QString SystemProxy::regPath() const { return windowsSystemTool(options_.paths, QStringLiteral("reg.exe")); }

QString SystemProxy::savedCopyPath() const {
  const QString folder = options_.paths.applicationSupport ? options_.paths.applicationSupport() : QString();
  // Without a folder there is no copy on disk, and the earlier values last only as long as saved_.
  if (folder.isEmpty()) return {};
  return QDir(folder).filePath(QStringLiteral("system_proxy_saved.json"));
}

bool SystemProxy::isOurStaleProxy(const std::optional<QString>& value) {
  if (!value || value->trimmed().isEmpty()) return false;
  const QString v = value->trimmed().toLower();
  const QString port = u':' + QString::number(kHttpPort);
  for (const char* host : {"127.0.0.1", "localhost", "::1"}) {
    if (v == QLatin1String(host) + port) return true;
  }
  return false;
}

QCoro::Task<ProcessResult> SystemProxy::reg(QStringList arguments) {
  ProcessRequest request;
  request.program = regPath();
  request.arguments = std::move(arguments);
  request.timeLimit = options_.toolTimeLimit;
  co_return co_await options_.runner->run(std::move(request));
}

QCoro::Task<bool> SystemProxy::setString(QString name, QString value) {
  const ProcessResult r = co_await reg(addArguments(name, QStringLiteral("REG_SZ"), value));
  co_return r.succeeded();
}

QCoro::Task<bool> SystemProxy::setDword(QString name, quint32 value) {
  const ProcessResult r = co_await reg(addArguments(name, QStringLiteral("REG_DWORD"), QString::number(value)));
  co_return r.succeeded();
}

QCoro::Task<bool> SystemProxy::deleteValue(QString name) {
  const ProcessResult r = co_await reg(deleteArguments(name));
  co_return r.succeeded();
}

// Sets the value, or deletes it when absent.
QCoro::Task<bool> SystemProxy::putString(QString name, std::optional<QString> value) {
  if (value) co_return co_await setString(std::move(name), *value);
  co_return co_await deleteValue(std::move(name));
}

QCoro::Task<bool> SystemProxy::putDword(QString name, std::optional<quint32> value) {
  if (value) co_return co_await setDword(std::move(name), *value);
  co_return co_await deleteValue(std::move(name));
}

// Absent values come back as absent; a query that could not run (or failed otherwise than with
// "not found", exit code 1) makes the whole read fail, and so does a value holding a control
// character: it would go back into a reg.exe command line on restore, and the saved copy on disk
// refuses such values too.
QCoro::Task<std::optional<SystemProxy::Values>> SystemProxy::readValues() {
  Values values;
  const QStringList names{kServer, kOverride, kEnable};
  for (const QString& name : names) {
    const ProcessResult r = co_await reg(queryArguments(name));
    if (!r.started || r.timedOut || (r.exitCode != 0 && r.exitCode != 1)) co_return std::nullopt;
    // Exit code 1 leaves the field absent, and a restore will then delete that value.
    if (r.exitCode != 0) continue;
    const std::optional<QString> data = queriedData(QString::fromLocal8Bit(r.standardOutput), name);
    if (data && hasControlCharacters(*data)) co_return std::nullopt;
    if (name == kServer) values.server = data;
    if (name == kOverride) values.override = data;
    // Data that is not hexadecimal text comes back as absent, the same as a missing value.
    if (name == kEnable) values.enable = dwordOf(data);
  }
  co_return values;
}

void SystemProxy::notify() {
  try {
    // A replacement takes the place of the Windows call. Errors are swallowed, because the
    // registry is already written and the result should tell about that alone.
    if (options_.notifySettingsChanged) {
      options_.notifySettingsChanged();
      return;
    }
#ifdef Q_OS_WIN
    win::notifyInternetSettingsChanged();
#endif
  } catch (...) {
  }
}

QCoro::Task<bool> SystemProxy::switchOn(QString host, int port, Values before) {
  const QString server = host + u':' + QString::number(port);
  bool ok = co_await setString(kServer, server);
  // Counts the values a write was attempted for. If the second write fails, changed is 2, so the
  // server and the override are put back and the enable flag, not yet touched, is left alone.
  int changed = 1;
  if (ok) {
    ++changed;
    // "<local>" makes Windows bypass the proxy for host names without a dot.
    ok = co_await setString(kOverride, QStringLiteral("<local>"));
  }
  if (ok) {
    ++changed;
    // Written last, so the proxy is not switched on before its address and exceptions are in
    // place.
    ok = co_await setDword(kEnable, 1);
  }
  if (!ok) {
    // Undo what may have changed, the failed run included.
    co_await putString(kServer, before.server);
    if (changed >= 2) co_await putString(kOverride, before.override);
    if (changed >= 3) co_await putDword(kEnable, before.enable);
  }
  // Also sent after a failure, since values were written and undone in between.
  notify();
  co_return ok;
}

QCoro::Task<bool> SystemProxy::switchOff() {
  // Clears the flag only; the server and override texts stay in the registry.
  const bool ok = co_await setDword(kEnable, 0);
  notify();
  co_return ok;
}

QCoro::Task<bool> SystemProxy::restore(Values values) {
  bool ok = co_await putString(kServer, values.server);
  // The write stands before "&& ok", so it runs even when an earlier one failed; the other order
  // would skip it.
  ok = co_await putString(kOverride, values.override) && ok;
  ok = co_await putDword(kEnable, values.enable) && ok;
  notify();
  co_return ok;
}

QCoro::Task<bool> SystemProxy::winSet(QString host, int port, bool on) {
  if (!options_.windows) co_return false;
  try {
    if (!on) co_return co_await switchOff();
    // These values serve only to undo a failed switch. Unlike enable(), this method keeps no copy
    // for a later restore.
    const std::optional<Values> before = co_await readValues();
    if (!before) co_return false;
    co_return co_await switchOn(std::move(host), port, *before);
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<bool> SystemProxy::enable(QString host, int httpPort) {
  if (!options_.windows) co_return false;
  // A space or semicolon separates entries in ProxyServer, so a host holding one would be read as
  // several proxies. Ports have to lie in 1 to 65535.
  if (host.trimmed().isEmpty() || hasControlCharacters(host) || host.contains(u' ') || host.contains(u';') ||
      httpPort < 1 || httpPort > 65535) {
    co_return false;
  }
  try {
    const std::optional<Values> before = co_await readValues();
    // Without the current values neither an undo nor a later restore would be possible, so nothing
    // is changed.
    if (!before) co_return false;
    bool savedNow = false;
    // A copy from an earlier enable() or run is kept. On a second enable() the registry already
    // holds our proxy, and saving that would lose the user's own settings.
    if (!saved_) saved_ = loadSavedCopy();
    if (!saved_) {
      Values copy = *before;
      // Our own proxy (a crash between two runs) is never switched back on.
      if (isOurStaleProxy(copy.server)) copy.enable = 0;
      // Stored before the first registry write, so a crash during the switch still leaves the
      // earlier values on disk.
      storeSavedCopy(copy);
      savedNow = true;
    }
    // A failure goes back to the values read just now, which may differ from the older ones in
    // saved_.
    const bool ok = co_await switchOn(std::move(host), httpPort, *before);
    // Only a copy made by this call is dropped; an older one is still needed by disable().
    if (!ok && savedNow) dropSavedCopy();
    co_return ok;
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<void> SystemProxy::disable() {
  if (!options_.windows) co_return;
  try {
    std::optional<Values> copy = saved_ ? saved_ : loadSavedCopy();
    if (!copy) {
      // With nothing to restore, turning the flag off is all that can be done.
      co_await switchOff();
      co_return;
    }
    // When restoring fails even in part, at least the flag is cleared, so traffic is not sent to a
    // proxy that no longer listens.
    if (!co_await restore(*copy)) co_await switchOff();
    dropSavedCopy();
  } catch (...) {
  }
}

QCoro::Task<bool> SystemProxy::clearStaleProxy() {
  if (!options_.windows) co_return false;
  try {
    const ProcessResult enabled = co_await reg(queryArguments(kEnable));
    // The state is unknown when the query did not run, so the saved copy is kept for a later
    // attempt.
    if (!enabled.started || enabled.timedOut) co_return false;
    // A failed query, such as one for a missing value, counts as absent and is handled below like
    // a proxy that is off.
    const std::optional<quint32> on =
        enabled.exitCode == 0 ? dwordOf(queriedData(QString::fromLocal8Bit(enabled.standardOutput), kEnable))
                              : std::nullopt;
    if (!on || *on == 0) {
      // With the proxy off the copy has served its purpose; keeping it would make the next
      // enable() hold on to outdated values.
      dropSavedCopy();
      co_return false;
    }
    const ProcessResult server = co_await reg(queryArguments(kServer));
    if (!server.started || server.timedOut) co_return false;
    static const QRegularExpression serverPattern(QStringLiteral("ProxyServer\\s+REG_SZ\\s+(\\S+)"));
    const auto match = serverPattern.match(QString::fromLocal8Bit(server.standardOutput));
    // Another server was set since, or none. Those settings are left alone, and the copy goes
    // because restoring it would overwrite them.
    if (server.exitCode != 0 || !match.hasMatch() || !isOurStaleProxy(match.captured(1))) {
      dropSavedCopy();
      co_return false;
    }
    const std::optional<Values> copy = saved_ ? saved_ : loadSavedCopy();
    bool ok = false;
    if (copy) {
      ok = co_await restore(*copy);
    } else {
      ok = co_await switchOff();
    }
    // A failed restore still gets the proxy switched off, and that result is the one returned.
    // Without a copy switchOff() has already run and is not repeated.
    if (!ok && copy) ok = co_await switchOff();
    dropSavedCopy();
    co_return ok;
  } catch (...) {
    co_return false;
  }
}

std::optional<SystemProxy::Values> SystemProxy::loadSavedCopy() const {
  const QString path = savedCopyPath();
  if (path.isEmpty()) return std::nullopt;
  const std::optional<QByteArray> bytes = readWholeFile(path, kSavedCopyLimit);
  if (!bytes) return std::nullopt;
  const std::optional<json::Json> doc = json::parse(*bytes);
  if (!doc || !doc->is_object()) return std::nullopt;
  Values values;
  for (const QString& name : {kServer, kOverride}) {
    const json::Json* member = json::member(*doc, name.toStdString());
    // A missing or null member means that the value was absent; storeSavedCopy() writes null for
    // that case.
    if (!member || member->is_null()) continue;
    const std::optional<QString> text = json::asText(*member);
    // One bad member rejects the whole copy, so a restore never mixes loaded values with invented
    // gaps.
    if (!text || hasControlCharacters(*text)) return std::nullopt;
    (name == kServer ? values.server : values.override) = text;
  }
  if (const json::Json* member = json::member(*doc, kEnable.toStdString()); member && !member->is_null()) {
    const std::optional<std::int64_t> n = json::asInteger(*member);
    // The value has to fit a REG_DWORD: 4294967295 is accepted, while -1 and 4294967296 are
    // refused before the cast could wrap them.
    if (!n || *n < 0 || *n > 0xffffffffLL) return std::nullopt;
    values.enable = static_cast<quint32>(*n);
  }
  // The same rule as in enable(), applied again because the file may name our own proxy as
  // switched on.
  if (isOurStaleProxy(values.server)) values.enable = 0;
  return values;
}

void SystemProxy::storeSavedCopy(const Values& values) {
  // Kept in memory first, so disable() can restore in this run even when writing the file fails.
  saved_ = values;
  const QString path = savedCopyPath();
  if (path.isEmpty()) return;
  json::Json doc = json::Json::object();
  doc[kServer.toStdString()] = values.server ? json::str(*values.server) : json::Json();
  doc[kOverride.toStdString()] = values.override ? json::str(*values.override) : json::Json();
  doc[kEnable.toStdString()] = values.enable ? json::Json(*values.enable) : json::Json();
  if (!ensurePrivateFolder(QFileInfo(path).absolutePath()) ||
      writeFileAtomically(path, json::dumpBytes(doc), FileAccess::OwnerOnly).isFailure()) {
    Logger::warning(QStringLiteral("Saved proxy values could not be written; they are kept for this run only"));
  }
}

void SystemProxy::dropSavedCopy() {
  // Memory and file go together: with the file left behind, the next enable() would load it again
  // as the user's settings.
  saved_.reset();
  const QString path = savedCopyPath();
  if (!path.isEmpty()) QFile::remove(path);
}

}  // namespace tarnek
