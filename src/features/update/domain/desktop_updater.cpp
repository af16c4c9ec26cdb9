/*
 * Takes an update from its manifest to a started installer, giving up with an error code at the
 * first step that does not hold. downloadVerifyApply wraps run and turns exceptions into a
 * failure; run checks the version and address, downloads into a fresh folder, then hashes the file
 * through the same handle the launcher later starts. A published hash or a listed signer must
 * accept the file before beforeStart is awaited, so a refused file never reaches the caller's
 * hook. Both PowerShell steps share one request builder, and the constructor fills in the
 * collaborators left null.
 */
#include "features/update/domain/desktop_updater.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/config/app_config.h"
#include "core/platform/url_launcher.h"
#include "core/utils/logger.h"

namespace tarnek {

namespace update_errors {
AppError make(const char* code) {
  static const struct {
    const char* code;
    const char* message;
  } kMessages[] = {
      {kNotNewer, "No hay una versión más nueva."},
      {kNoUrl, "Manifiesto de actualización sin URL."},
      {kDownloadFailed, "No se pudo descargar la actualización."},
      {kHashMismatch, "La descarga no coincide con el hash esperado (posible manipulación)."},
      {kUnverified, "No se pudo verificar la integridad del instalador (sin hash ni firma); no se ejecutará."},
      {kApplyFailed, "No se pudo iniciar el instalador."},
  };
  for (const auto& m : kMessages) {
    if (qstrcmp(m.code, code) == 0) return AppError(QString::fromLatin1(m.code), QString::fromUtf8(m.message));
  }
  // An unknown code gets the kApplyFailed row, found by its index 5, so a change to the table's
  // order must change this index too.
  return AppError(QString::fromLatin1(kApplyFailed), QString::fromUtf8(kMessages[5].message));
}
}  // namespace update_errors

namespace {

using namespace update_errors;

Failure failWith(const char* code) { return Failure{make(code)}; }

// Listed signers and the thumbprint PowerShell prints both pass through here, so that they can be
// compared exactly: "ab cd 12" becomes "ABCD12".
QString normalisedThumbprint(QString t) {
  t.remove(u' ');
  return t.trimmed().toUpper();
}

// Removes the private download folder and all in it; the held handle must be gone first.
struct FolderCleanup {
  QString folder;
  bool keep = false;
  ~FolderCleanup() {
    // An empty path is skipped because QDir takes it for the current directory.
    if (!keep && !folder.isEmpty()) QDir(folder).removeRecursively();
  }
};

}  // namespace

DesktopUpdater::DesktopUpdater(DesktopUpdaterDeps deps) : deps_(std::move(deps)) {
  if (!deps_.downloader) {
    deps_.downloader = std::make_shared<QtInstallerDownloader>(QtInstallerDownloader::buildConfigExtraRoots());
  }
  if (!deps_.runner) deps_.runner = std::make_shared<QtProcessRunner>();
  if (!deps_.launcher) deps_.launcher = InstallerLauncher::system();
  // A supplied empty list stays empty and accepts no signer; only nullopt selects the configured
  // list. Blank entries are dropped.
  for (const QString& t : deps_.trustedSigners.value_or(config::updateSigners())) {
    const QString n = normalisedThumbprint(t);
    if (!n.isEmpty()) signers_.append(n);
  }
}

// Dropping path separators keeps the installer inside its folder: "2.1/../x y" becomes "2.1..xy".
QString DesktopUpdater::versionSegmentoSeguro(const QString& version) {
  QString out;
  for (const QChar c : version) {
    const char16_t u = c.unicode();
    const bool keep = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.' ||
                      u == u'_' || u == u'+' || u == u'-';
    if (keep) out += c;
  }
  return out.isEmpty() ? QStringLiteral("desconocida") : out;
}

QString DesktopUpdater::installerFileName(const QString& version) {
  return QStringLiteral("TarnekVPN-Update-") + versionSegmentoSeguro(version) + QStringLiteral(".exe");
}

std::optional<QString> DesktopUpdater::sha256Hex(HeldInstaller& file) {
  // Starting over from the beginning makes the digest cover the whole file, wherever an earlier
  // read stopped.
  if (!file.rewind()) return std::nullopt;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  QByteArray buffer(64 * 1024, Qt::Uninitialized);
  while (true) {
    const qint64 n = file.read(buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    // Only the n bytes just read are added, since a read may fill less than the 64 KiB buffer.
    hash.addData(QByteArrayView(buffer.constData(), n));
  }
  return QString::fromLatin1(hash.result().toHex());
}

ProcessRequest DesktopUpdater::powerShell(const QString& command, const QString& path) const {
  ProcessRequest request;
  request.program = windowsSystemTool(deps_.paths, QStringLiteral("WindowsPowerShell\\v1.0\\powershell.exe"));
  // Without a profile, no user script can print lines ahead of the output that verifyAuthenticode
  // reads by position.
  request.arguments = {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-Command"), command};
  // The path travels only in the child's environment, never in the command text.
  request.environment.insert(QStringLiteral("TARNEK_UPDATE_PATH"), path);
  request.timeLimit = kPowerShellLimit;
  return request;
}

// The command prints the status first and the signer's thumbprint, if any, second. A runner that
// throws, does not start or times out counts as not verified. So does missing output, because
// value() then yields an empty string.
QCoro::Task<bool> DesktopUpdater::verifyAuthenticode(QString path) {
  static const QString kCommand = QStringLiteral(
      "$s = Get-AuthenticodeSignature -LiteralPath $env:TARNEK_UPDATE_PATH; $s.Status.ToString(); "
      "if ($s.SignerCertificate) { $s.SignerCertificate.Thumbprint }");
  ProcessResult result;
  try {
    result = co_await deps_.runner->run(powerShell(kCommand, path));
  } catch (...) {
    co_return false;
  }
  if (!result.started || result.timedOut) {
    Logger::warning(QStringLiteral("Authenticode status: not verified"));
    co_return false;
  }
  QStringList lines;
  for (const QString& line : QString::fromUtf8(result.standardOutput).split(u'\n')) {
    if (!line.trimmed().isEmpty()) lines.append(line.trimmed());
  }
  const QString status = lines.value(0);
  Logger::info(QStringLiteral("Authenticode status: ") + status);
  if (status != QLatin1String("Valid")) co_return false;
  const QString signer = normalisedThumbprint(lines.value(1));
  co_return !signer.isEmpty() && signers_.contains(signer);
}

// Best effort: the result and any exception are dropped, so run goes on to start the installer
// either way.
QCoro::Task<void> DesktopUpdater::clearMarkOfTheWeb(QString path) {
  try {
    (void)co_await deps_.runner->run(
        powerShell(QStringLiteral("Unblock-File -LiteralPath $env:TARNEK_UPDATE_PATH"), path));
  } catch (...) {
  }
}

QCoro::Task<Result<void>> DesktopUpdater::downloadVerifyApply(QString current, BeforeStart beforeStart,
                                                              AppVersionDto manifest, Progress progress) {
  try {
    co_return co_await run(std::move(current), std::move(beforeStart), std::move(manifest), std::move(progress));
  } catch (...) {
    // By now the exception has unwound run's locals, so the handle is released and the folder
    // removed.
    co_return failWith(kApplyFailed);
  }
}

QCoro::Task<Result<void>> DesktopUpdater::run(QString current, BeforeStart beforeStart, AppVersionDto manifest,
                                              Progress progress) {
  // An equal version is refused as well, not just an older one.
  if (!UpdateGuard::isUpgrade(current, manifest.latestVersion)) co_return failWith(kNotNewer);
  if (manifest.url.isEmpty()) co_return failWith(kNoUrl);
  const std::optional<QUrl> url = UrlLauncher::safeExternalUrl(manifest.url);
  if (!url) {
    Logger::warning(QStringLiteral("update refused: the installer address is not absolute https"));
    co_return failWith(kNoUrl);
  }

  // A fresh folder of our own (0700), removed on any failure.
  QTemporaryDir dir(QDir(deps_.paths.temporary()).filePath(QStringLiteral("TarnekVPN-Update-XXXXXX")));
  if (!dir.isValid()) co_return failWith(kApplyFailed);
  // FolderCleanup takes over the removal, because after a success the folder must outlive this
  // function. It is declared before the handle and therefore destroyed after it, which gives the
  // order the removal needs on every return.
  dir.setAutoRemove(false);
  FolderCleanup cleanup{dir.path()};
  const QString path = QDir(dir.path()).filePath(installerFileName(manifest.latestVersion));

  InstallerDownloadOutcome downloaded;
  {
    QFile file(path);
    // NewOnly makes the open fail if the file already exists, instead of writing into it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
      co_return failWith(kApplyFailed);
    }
    downloaded = co_await deps_.downloader->download(*url, file, std::move(progress));
    file.close();
  }
  if (!downloaded.ok) {
    Logger::warning(QStringLiteral("update download failed: ") + downloaded.problem);
    co_return failWith(kApplyFailed);
  }
  if (!QFile::exists(path) || QFileInfo(path).size() == 0 || downloaded.bytes == 0) co_return failWith(kDownloadFailed);

  // From here the file is held read-only until the installer has started, and every check
  // reads it through that handle.
  std::unique_ptr<HeldInstaller> held = deps_.launcher->hold(path);
  if (!held) co_return failWith(kApplyFailed);
  const std::optional<QString> heldHash = sha256Hex(*held);
  if (!heldHash) co_return failWith(kApplyFailed);
  // The comparison is exact, so the downloader has to report lower-case hex digits, as sha256Hex
  // does.
  if (*heldHash != downloaded.sha256Hex) {
    // The file changed on disk after it arrived.
    held.reset();
    co_return failWith(kHashMismatch);
  }
  bool accepted = false;
  // A published hash that differs is final: the signature is not consulted and cannot rescue the
  // file.
  if (!manifest.sha256.isEmpty()) {
    if (!UpdateGuard::hashMatches(manifest.sha256, *heldHash)) {
      held.reset();
      co_return failWith(kHashMismatch);
    }
    accepted = true;
  }
  // The check runs even after a matching hash, but then only its log line matters; without a
  // published hash it alone decides.
  const bool signed_ = co_await verifyAuthenticode(path);
  if (!accepted && !signed_) {
    held.reset();
    co_return failWith(kUnverified);
  }
  // Asked before beforeStart, so that the caller does not shut anything down for an installer that
  // cannot be started here.
  if (!deps_.launcher->canStart()) {
    held.reset();
    co_return failWith(kApplyFailed);
  }
  co_await clearMarkOfTheWeb(path);
  if (beforeStart) co_await beforeStart();
  if (!deps_.launcher->start(*held, kInstallerArguments)) {
    held.reset();
    co_return failWith(kApplyFailed);
  }
  // The started installer still needs its file, so the folder stays from here on.
  cleanup.keep = true;
  co_return Success();
}

}  // namespace tarnek
