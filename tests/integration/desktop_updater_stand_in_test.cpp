/*
 * Runs the installer update over HTTPS against a local service, with PowerShell and the installer
 * launch replaced by recorders. Both recorders and the before-start callback append to one shared
 * event list, so a test can check the order of the steps as well as the outcome. A typical test
 * reads the manifest, changes one field or one served reply, runs the update through `apply`, then
 * compares the error code, the events, the recorded starts and what is left in the temporary
 * folder. The manifest has to be read before the served bytes are changed, because its hash
 * follows the bytes being served at that moment.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

#include "dev_service/dev_service.h"
#include "features/update/data/installer_download.h"
#include "features/update/domain/desktop_updater.h"
#include "features/update/domain/update_service.h"
#include "integration/stand_in_fixture.h"
#include "support/fake_process_runner.h"
#include "support/recording_installer_launcher.h"

namespace tarnek::testing {
namespace {

// The name under which the service offers the file. The updater saves it under a different name,
// so the two must not be mixed up in path checks.
const QString kInstaller = QStringLiteral("TarnekVPN-Setup-1.5.0.exe");
const QString kThumbprint = QStringLiteral("A1B2C3D4E5F60718293A4B5C6D7E8F9012345678");

// A PowerShell runner that answers the signature command from `signature` and records both runs.
class ScriptedPowerShell final : public ProcessRunner {
 public:
  // Keeps a reference to the list, so the list must outlive the runner.
  explicit ScriptedPowerShell(QStringList& events) : events_(events) {}
  QCoro::Task<ProcessResult> run(ProcessRequest request) override {
    calls.push_back(request);
    // The script text is the fourth argument, after the three PowerShell switches. `value(3)`
    // gives an empty string for a shorter list, so such a call is recorded as "unblock" instead of
    // reading out of range.
    const bool signatureRun = request.arguments.value(3).contains(QLatin1String("Get-AuthenticodeSignature"));
    events_.append(signatureRun ? QStringLiteral("signature") : QStringLiteral("unblock"));
    // Only the signature run can be made to fail from a test; the unblock run succeeds whatever
    // `signature` holds.
    co_return signatureRun ? signature : FakeProcessRunner::ok();
  }
  // Unsigned by default, so a test that ends in "ok" without setting this shows that the matching
  // hash alone was enough.
  ProcessResult signature = FakeProcessRunner::ok("NotSigned\r\n");
  std::vector<ProcessRequest> calls;

 private:
  QStringList& events_;
};

// The installer update against the stand-in over real HTTPS: its manifest from GET /app/version,
// its bytes from /downloads/. The served installer is a script that leaves a marker if it is
// ever run; the launcher only records.
class DesktopUpdaterStandInTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    ASSERT_TRUE(root.isValid());
    // A temporary folder whose path would change a command line that quoted it badly.
    tempRoot = root.path() + QStringLiteral("/it's $(touch pwned); rm -rf x");
    ASSERT_TRUE(QDir().mkpath(tempRoot + QStringLiteral("/tmp")));
    marker = root.path() + QStringLiteral("/installer-ran");
    // The marker path lies in a randomly named folder, so these bytes differ from run to run and
    // no fixed hash can match them. The text ends in a quote and a newline, which the changed-byte
    // test relies on.
    installerBytes = QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8();
    setDownload(kInstaller, installerBytes);
    signInAs(QStringLiteral("usr_demo"));
  }
  // Runs before the fixture's members are destroyed, so the marker's folder still exists when it
  // is checked. The second file is relative because a shell that expanded `$(touch pwned)` from
  // the folder name would create it in the working directory.
  void TearDown() override {
    EXPECT_FALSE(QFile::exists(marker)) << "the downloaded installer ran";
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
  }

  // The bytes pass through QString into a JSON string, so only valid UTF-8 comes back unchanged.
  // Use text content here; binary content would alter the served file and its hash.
  void setDownload(const QString& name, const QByteArray& bytes) {
    service.state().account()["downloads"][name.toStdString()] = QString::fromUtf8(bytes).toStdString();
  }
  QString tempDir() const { return tempRoot + QStringLiteral("/tmp"); }
  QString downloadUrl(const QString& file) const {
    return QStringLiteral("https://127.0.0.1:%1/downloads/%2").arg(service.port()).arg(file);
  }
  // An empty list after a failed update means that the updater removed its download folder as well
  // as the file.
  QStringList leftovers() const { return QDir(tempDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries); }
  // Removes what a successful start left for the installer.
  void clearTemp() {
    // The entries are the updater's own folders, one for each download kept. The list is read once
    // before the loop, so removing folders doesn't disturb the iteration.
    for (const QString& entry : leftovers()) QDir(tempDir() + u'/' + entry).removeRecursively();
  }

  // The manifest as the client reads it from the stand-in.
  AppVersionDto manifest() {
    // The client claims to be at 1.0.0, below the 1.5.0 on offer, so the check reports an update.
    UpdateService check(*api, nullptr, [] { return QStringLiteral("1.0.0"); });
    const auto info = testing::waitFor(check.check());
    EXPECT_TRUE(info.has_value());
    // A failed check is already recorded by the expectation above; the empty manifest lets the
    // test carry on without reading an absent value.
    return info ? info->manifest : AppVersionDto{};
  }

  // Builds a new updater on each call while sharing the fixture's PowerShell runner and launcher,
  // so their records stay readable after the updater is gone. Passing a launcher replaces only
  // that part.
  DesktopUpdater updater(std::shared_ptr<InstallerLauncher> launcherOverride = nullptr) {
    DesktopUpdaterDeps deps;
    deps.paths = PlatformPaths::under(tempRoot);
    // The service's certificate is issued by its own development authority, which the downloader
    // has to be given for the TLS handshake to succeed.
    deps.downloader = std::make_shared<QtInstallerDownloader>(
        QSslCertificate::fromPath(dev::DevService::defaultCertificateDir() + QStringLiteral("/ca.pem")));
    deps.runner = powerShell;
    deps.launcher = launcherOverride ? launcherOverride : launcher;
    // Written in lower case with spaces, while the signature outputs below use an unbroken string.
    // The accepted cases therefore also show that both sides are normalised before they are
    // compared.
    deps.trustedSigners = QStringList{QStringLiteral("a1b2 c3d4 e5f6 0718 293a 4b5c 6d7e 8f90 1234 5678")};
    return DesktopUpdater(std::move(deps));
  }

  // Runs one whole update from version 1.0.0 and waits for its result, so the local updater and
  // callback live as long as the task that uses them. `events` and `progress` keep growing across
  // calls; a test that applies twice must clear what it wants to count afresh.
  Result<void> apply(AppVersionDto m, std::shared_ptr<InstallerLauncher> launcherOverride = nullptr) {
    DesktopUpdater u = updater(std::move(launcherOverride));
    DesktopUpdater::BeforeStart before = [this]() -> QCoro::Task<void> {
      events.append(QStringLiteral("before-start"));
      co_return;
    };
    return testing::waitFor(u.downloadVerifyApply(QStringLiteral("1.0.0"), before, std::move(m),
                                         [this](double f) { progress.push_back(f); }));
  }

  // Maps success to "ok", so one string comparison covers both outcomes and a mismatch prints the
  // actual code.
  static QString codeOf(const Result<void>& r) { return r.isFailure() ? r.error().code() : QStringLiteral("ok"); }

  // Counts what reached the service, including redirects and error replies. Zero proves that the
  // updater stopped before the network.
  int downloadRequests() const {
    int n = 0;
    for (const auto& r : service.requests()) n += r.path.startsWith(QLatin1String("/downloads/")) ? 1 : 0;
    return n;
  }

  QTemporaryDir root;
  QString tempRoot;
  QString marker;
  QByteArray installerBytes;
  // Declared before `powerShell` and `launcher` because members are built in declaration order and
  // both are given this list. Destruction runs in reverse, so neither is left pointing at a
  // destroyed list.
  QStringList events;
  std::vector<double> progress;
  std::shared_ptr<ScriptedPowerShell> powerShell = std::make_shared<ScriptedPowerShell>(events);
  std::shared_ptr<RecordingInstallerLauncher> launcher = std::make_shared<RecordingInstallerLauncher>(&events);
};

TEST_F(DesktopUpdaterStandInTest, TheSeededManifestOffersTheSeededInstallerWithItsHash) {
  const AppVersionDto m = manifest();
  EXPECT_EQ(m.latestVersion, QStringLiteral("1.5.0"));
  EXPECT_EQ(m.minSupported, QStringLiteral("1.0.0"));
  EXPECT_FALSE(m.mandatory);
  EXPECT_FALSE(m.notes.isEmpty());
  EXPECT_EQ(m.url, downloadUrl(kInstaller));
  // The installer text contains a random path, so this equality holds only if the service computes
  // the hash from the bytes it currently serves.
  EXPECT_EQ(m.sha256, QString::fromLatin1(QCryptographicHash::hash(installerBytes, QCryptographicHash::Sha256).toHex()));
  const auto sent = service.requestsTo("GET", QStringLiteral("/app/version"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].rawQuery, QByteArray("platform=windows&install_source=unknown"));
}

TEST_F(DesktopUpdaterStandInTest, AMatchingHashStartsTheInstallerAfterTheTunnelIsClosed) {
  AppVersionDto m = manifest();
  // Padding and upper case must not matter: the hash is trimmed and compared without regard to
  // case.
  m.sha256 = QStringLiteral("  ") + m.sha256.toUpper() + QStringLiteral(" \n");
  const Result<void> r = apply(m);
  ASSERT_EQ(codeOf(r), QStringLiteral("ok"));
  // The signature is queried even though the hash matches, and its "NotSigned" answer doesn't stop
  // the update. Closing the tunnel comes after all checks and directly before the launch, so a
  // rejected file never costs the user the connection.
  EXPECT_EQ(events, (QStringList{"signature", "unblock", "before-start", "launch"}));
  ASSERT_EQ(launcher->starts.size(), 1u);
  const QString path = launcher->starts[0].path;
  EXPECT_EQ(launcher->starts[0].arguments, DesktopUpdater::kInstallerArguments);
  // The saved name differs from the served `TarnekVPN-Setup-1.5.0.exe`, so the last part of the
  // address doesn't decide the name on disk.
  EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("TarnekVPN-Update-1.5.0.exe"));
  EXPECT_TRUE(path.startsWith(tempDir() + QStringLiteral("/TarnekVPN-Update-")));

  // Kept for the installer in a private folder, as it arrived, never executable.
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), installerBytes);
  const auto perms = saved.permissions();
  // Qt reports the file's owner and the current user separately, so both execute flags are tested
  // along with group and other.
  EXPECT_FALSE(perms & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther | QFileDevice::ExeUser));
  EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther));
  const auto folder = QFileInfo(QFileInfo(path).path()).permissions();
  // Without read and execute permission on the folder, other accounts can neither list it nor
  // reach the file inside.
  EXPECT_FALSE(folder & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeGroup | QFileDevice::ExeOther));

  // PowerShell by its absolute path; the file's path only in the child's environment.
  ASSERT_EQ(powerShell->calls.size(), 2u);
  for (const auto& call : powerShell->calls) {
    EXPECT_EQ(call.program, QStringLiteral("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"));
    EXPECT_EQ(call.arguments.mid(0, 3), (QStringList{"-NoProfile", "-NonInteractive", "-Command"}));
    EXPECT_EQ(call.environment.value(QStringLiteral("TARNEK_UPDATE_PATH")), path);
    EXPECT_EQ(call.timeLimit, DesktopUpdater::kPowerShellLimit);
    // The folder name holds a quote and a `$(...)` part, which PowerShell would parse if it were
    // pasted into the script. The script has to name the variable and leave the value in the
    // environment.
    for (const QString& arg : call.arguments) {
      EXPECT_FALSE(arg.contains(path)) << arg.toStdString();
      EXPECT_FALSE(arg.contains(QStringLiteral("$(touch"))) << arg.toStdString();
    }
  }
  // The second call is the unblock run, since the signature is read first. `-LiteralPath` keeps
  // wildcard characters in the path from being expanded.
  EXPECT_EQ(powerShell->calls[1].arguments[3], QStringLiteral("Unblock-File -LiteralPath $env:TARNEK_UPDATE_PATH"));
  ASSERT_FALSE(progress.empty()) << "the stand-in sends a length";
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

TEST_F(DesktopUpdaterStandInTest, OneChangedByteIsAHashMismatchAndTheFolderGoes) {
  // Read before the bytes are swapped, so the hash still describes the original file. In the other
  // order the service would publish the hash of the changed bytes and the update would succeed.
  AppVersionDto m = manifest();
  QByteArray tampered = installerBytes;
  // Replaces the closing quote, the byte before the final newline. The length stays the same, so
  // only the hash can reveal the change.
  tampered[tampered.size() - 2] = 'X';
  setDownload(kInstaller, tampered);
  EXPECT_EQ(codeOf(apply(m)), QStringLiteral("UPDATE_HASH_MISMATCH"));
  EXPECT_TRUE(launcher->starts.empty());
  EXPECT_FALSE(events.contains(QStringLiteral("before-start")));
  EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u',').toStdString();
}

TEST_F(DesktopUpdaterStandInTest, WithoutAHashOnlyAValidSignatureOfAListedPublisherStarts) {
  // Each output has the signature status on the first line and the signer's thumbprint on the
  // second. Both "\r\n" and "\n" endings must parse, and a listed thumbprint counts only together
  // with the status "Valid". The unlisted case differs from the listed one only in its first four
  // digits.
  const struct {
    const char* name;
    ProcessResult signature;
    const char* code;
  } cases[] = {
      {"Valid, listed", FakeProcessRunner::ok("Valid\r\nA1B2C3D4E5F60718293A4B5C6D7E8F9012345678\r\n"), "ok"},
      {"Valid, listed in lower case", FakeProcessRunner::ok("Valid\na1b2c3d4e5f60718293a4b5c6d7e8f9012345678\n"), "ok"},
      {"Valid, unlisted", FakeProcessRunner::ok("Valid\r\nFFFFC3D4E5F60718293A4B5C6D7E8F9012345678\r\n"),
       "UPDATE_UNVERIFIED"},
      {"Valid, no signer", FakeProcessRunner::ok("Valid\r\n"), "UPDATE_UNVERIFIED"},
      {"NotSigned", FakeProcessRunner::ok("NotSigned\r\n"), "UPDATE_UNVERIFIED"},
      {"HashMismatch", FakeProcessRunner::ok("HashMismatch\r\nA1B2C3D4E5F60718293A4B5C6D7E8F9012345678\r\n"),
       "UPDATE_UNVERIFIED"},
      {"empty output", FakeProcessRunner::ok(""), "UPDATE_UNVERIFIED"},
      {"not started", FakeProcessRunner::notStarted(), "UPDATE_UNVERIFIED"},
  };
  AppVersionDto m = manifest();
  // With no hash in the manifest, the signature is the only remaining proof.
  m.sha256.clear();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An accepted case leaves its events, its recorded start and its folder behind; without this
    // reset the next rejected case would fail on them.
    events.clear();
    launcher->starts.clear();
    clearTemp();
    powerShell->signature = c.signature;
    EXPECT_EQ(codeOf(apply(m)), QString::fromLatin1(c.code));
    EXPECT_EQ(launcher->starts.size(), qstrcmp(c.code, "ok") == 0 ? 1u : 0u);
    if (qstrcmp(c.code, "ok") != 0) {
      EXPECT_FALSE(events.contains(QStringLiteral("before-start")));
      EXPECT_TRUE(leftovers().isEmpty());
    }
  }
  // A run that timed out is "not verified", whatever it printed.
  events.clear();
  // Same output as the first accepted case; only the timeout flag differs, so the flag alone must
  // cause the refusal.
  ProcessResult late = FakeProcessRunner::ok("Valid\r\nA1B2C3D4E5F60718293A4B5C6D7E8F9012345678\r\n");
  late.timedOut = true;
  powerShell->signature = late;
  EXPECT_EQ(codeOf(apply(m)), QStringLiteral("UPDATE_UNVERIFIED"));
}

TEST_F(DesktopUpdaterStandInTest, AnErrorStatusFailsAndItsBodyIsNeverWritten) {
  AppVersionDto m = manifest();
  // The body of the 404 is the installer itself, hash and all.
  service.script("GET", QStringLiteral("/downloads/") + kInstaller, dev::DevResponse::raw(404, installerBytes, "application/octet-stream"));
  EXPECT_EQ(codeOf(apply(m)), QStringLiteral("UPDATE_APPLY_FAILED"));
  EXPECT_TRUE(launcher->starts.empty());
  EXPECT_TRUE(powerShell->calls.empty());
  EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(DesktopUpdaterStandInTest, RedirectsAreFollowedOnlyToHttps) {
  AppVersionDto m = manifest();
  dev::DevResponse moved = dev::DevResponse::raw(302, QByteArray(), QByteArray());
  moved.headers.append({"Location", downloadUrl(kInstaller).toUtf8()});
  service.script("GET", QStringLiteral("/downloads/moved.exe"), moved);
  m.url = downloadUrl(QStringLiteral("moved.exe"));
  EXPECT_EQ(codeOf(apply(m)), QStringLiteral("ok"));
  // One request for the redirecting address and one for its target. The hash in the manifest is
  // then checked against the bytes of the target.
  EXPECT_EQ(downloadRequests(), 2);

  // Down to plain http: refused before any connection is made.
  QTcpServer plain;
  // No port is given, so the system picks a free one, which `serverPort` reports for the redirect
  // below.
  ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
  int connections = 0;
  QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&] {
    ++connections;
    while (auto* s = plain.nextPendingConnection()) s->deleteLater();
  });
  dev::DevResponse down = dev::DevResponse::raw(302, QByteArray(), QByteArray());
  down.headers.append({"Location", QStringLiteral("http://127.0.0.1:%1/%2").arg(plain.serverPort()).arg(kInstaller).toUtf8()});
  service.script("GET", QStringLiteral("/downloads/down.exe"), down);
  m.url = downloadUrl(QStringLiteral("down.exe"));
  // The first half of the test ended in a start and left a folder; both are cleared so that the
  // checks below see only the second update.
  launcher->starts.clear();
  clearTemp();
  EXPECT_EQ(codeOf(apply(m)), QStringLiteral("UPDATE_APPLY_FAILED"));
  // Connections are announced through the event loop. Running it for 100 ms gives a late
  // connection the chance to be counted before zero is expected.
  testing::waitFor([]() -> QCoro::Task<void> { co_await Scheduler::system().sleep(Millis(100)); }());
  EXPECT_EQ(connections, 0);
  EXPECT_TRUE(launcher->starts.empty());
  EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(DesktopUpdaterStandInTest, OnlyAbsoluteHttpsAddressesWithAHostAreRequested) {
  AppVersionDto m = manifest();
  // In order: empty, plain http, a path without scheme or host, https without a host, an address
  // with user information, and a local file. The http one points at the service's real port, so it
  // is refused for its scheme and not for want of a listener.
  for (const QString& url : {QString(), QStringLiteral("http://127.0.0.1:%1/downloads/x").arg(service.port()),
                             QStringLiteral("/downloads/") + kInstaller, QStringLiteral("https:///downloads/x"),
                             QStringLiteral("https://user@127.0.0.1/x"), QStringLiteral("file:///etc/passwd")}) {
    SCOPED_TRACE(url.toStdString());
    m.url = url;
    EXPECT_EQ(codeOf(apply(m)), QStringLiteral("UPDATE_NO_URL"));
  }
  EXPECT_EQ(downloadRequests(), 0);
  EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(DesktopUpdaterStandInTest, WithoutALengthThereIsNoProgressAndTheDownloadStillCompletes) {
  AppVersionDto m = manifest();
  dev::DevResponse unsized = dev::DevResponse::raw(200, installerBytes, "application/octet-stream");
  // Without a total size there is nothing to divide the received bytes by, so the callback isn't
  // called at all, not even with 0 or 1.
  unsized.unsized = true;
  service.script("GET", QStringLiteral("/downloads/") + kInstaller, unsized);
  EXPECT_EQ(codeOf(apply(m)), QStringLiteral("ok"));
  EXPECT_TRUE(progress.empty());
  ASSERT_EQ(launcher->starts.size(), 1u);
}

TEST_F(DesktopUpdaterStandInTest, AnEmptyBodyIsADownloadFailure) {
  AppVersionDto m = manifest();
  setDownload(kInstaller, QByteArray());
  // The manifest still has the hash of the original bytes, so a hash comparison would give
  // `UPDATE_HASH_MISMATCH`. This code shows that an empty download is caught earlier.
  EXPECT_EQ(codeOf(apply(m)), QStringLiteral("UPDATE_DOWNLOAD_FAILED"));
  EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(DesktopUpdaterStandInTest, NothingIsDownloadedForAVersionThatIsNotNewer) {
  AppVersionDto m = manifest();
  // In semantic versioning the part after "+" is build metadata and has no rank, so 1.0.0+99
  // equals the current 1.0.0 and isn't newer.
  m.latestVersion = QStringLiteral("1.0.0+99");
  EXPECT_EQ(codeOf(apply(m)), QStringLiteral("UPDATE_NOT_NEWER"));
  EXPECT_EQ(downloadRequests(), 0);
}

TEST_F(DesktopUpdaterStandInTest, TheLinuxLauncherEndsBeforeTheTunnelIsClosed) {
  AppVersionDto m = manifest();
  const auto platform = InstallerLauncher::system();
  // The rest only makes sense on a platform whose launcher can't start installers, so the test
  // stops here elsewhere.
  ASSERT_FALSE(platform->canStart());
  EXPECT_EQ(codeOf(apply(m, platform)), QStringLiteral("UPDATE_APPLY_FAILED"));
  // An update that can't be launched must fail while the tunnel is still up; otherwise the user
  // would lose the connection for nothing.
  EXPECT_FALSE(events.contains(QStringLiteral("before-start")));
  EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(DesktopUpdaterStandInTest, AFailingBeforeStartNeverLaunches) {
  AppVersionDto m = manifest();
  DesktopUpdater u = updater();
  DesktopUpdater::BeforeStart before = [this]() -> QCoro::Task<void> {
    events.append(QStringLiteral("before-start"));
    throw std::runtime_error("disconnect failed");
    // Never reached, but it makes the lambda a coroutine. The exception is then stored in the task
    // and surfaces when the updater awaits it, rather than being thrown by the call itself.
    co_return;
  };
  // The manifest is passed as a copy because the second half of the test uses it again.
  const Result<void> r = testing::waitFor(u.downloadVerifyApply(QStringLiteral("1.0.0"), before, m));
  EXPECT_EQ(codeOf(r), QStringLiteral("UPDATE_APPLY_FAILED"));
  EXPECT_TRUE(events.contains(QStringLiteral("before-start")));
  EXPECT_FALSE(events.contains(QStringLiteral("launch")));
  EXPECT_TRUE(leftovers().isEmpty());

  // A launcher that refuses to start fails too, and cleans up.
  launcher->startAnswer = false;
  EXPECT_EQ(codeOf(apply(m)), QStringLiteral("UPDATE_APPLY_FAILED"));
  EXPECT_TRUE(leftovers().isEmpty());
}

}  // namespace
}  // namespace tarnek::testing
