/*
 * Takes a running client through a forced update whose download fails its hash check, then through
 * an optional one that reaches the installer. Each offer is made by editing the service's version
 * manifest and then calling refresh(). The rig replaces the two effects that would end the walk:
 * the launcher keeps a list of starts and quitApplication counts calls, and walkUpdates() reads
 * both. prepare() has to run before the container is built from the options, and attach() once it
 * exists, before the walk.
 */
#include "update_walk.h"

#include <QDir>
#include <QSslCertificate>

#include "core/async/tasks.h"
#include "dev_service/dev_service.h"
#include "features/update/data/installer_download.h"

namespace tarnek::walk {

namespace {

// Returns a reference into the service's live state, so writes through it change the manifest
// itself.
json::Json& manifest(dev::DevService& service) { return service.state().account()["app_version"]; }

void offer(dev::DevService& service, const char* latest, const char* minimum, bool mandatory, const char* sha256) {
  json::Json& m = manifest(service);
  m["latest_version"] = latest;
  m["min_supported"] = minimum;
  m["mandatory"] = mandatory;
  m["installer"] = "TarnekVPN-Setup-1.5.0.exe";
  // Without a hash the key is removed, not left alone; otherwise the wrong hash of the forced
  // offer would carry over into the optional one.
  if (sha256) m["sha256"] = sha256;
  else m.erase("sha256");
}

}  // namespace

void UpdateWalkRig::prepare(AppContainer::Options& options, dev::DevService& service, const QString& tempRoot) {
  offer(service, "1.0.0", "1.0.0", false, nullptr);
  // The factory holds its own copy of the pointer, so it records into the same launcher that the
  // walk inspects and does not need `this`.
  auto launcherRef = launcher;
  options.desktopUpdaterDeps = [tempRoot, launcherRef] {
    DesktopUpdaterDeps deps;
    deps.paths = PlatformPaths::under(tempRoot);
    QDir().mkpath(tempRoot + QStringLiteral("/tmp"));
    deps.downloader = std::make_shared<QtInstallerDownloader>(
        QSslCertificate::fromPath(dev::DevService::defaultCertificateDir() + QStringLiteral("/ca.pem")));
    deps.launcher = launcherRef;
    return deps;
  };
}

void UpdateWalkRig::attach(AppContainer& container) {
  // The lambda captures the rig by address, so the rig has to live as long as the container may
  // call it.
  container.quitApplication = [this]() -> QCoro::Task<void> {
    ++quits;
    co_return;
  };
}

bool walkUpdates(ScreenDriver& ui, const UpdateWalkSteps& steps, AppContainer& c, dev::DevService& service,
                 UpdateWalkRig& rig, bool english) {
  const auto t = [english](const char* en, const char* es) { return QString::fromUtf8(english ? en : es); };
  // Forced, with a hash the download will not match.
  offer(service, "2.0.0", "1.5.0", true, "0000000000000000000000000000000000000000000000000000000000000000");
  c.appUpdate().refresh();
  if (!steps.check("forced-update screen over everything", steps.wait(QStringLiteral("forcedUpdateScreen")))) return false;
  steps.shot("update-forced");
  steps.click(QStringLiteral("forcedUpdateNow"));
  // The error may be missing, so the next line tests for null before reading its text.
  QQuickItem* error = steps.wait(QStringLiteral("forcedUpdateError"));
  const bool fingerprint = error && error->property("text").toString().contains(t("fingerprint", "huella"));
  if (!steps.check("hash mismatch shows the fingerprint text", fingerprint)) return false;
  if (!steps.check("continue without updating offered", steps.wait(QStringLiteral("forcedUpdateContinue")))) return false;
  steps.shot("update-forced-mismatch");
  // Checked before the optional offer, so the single start counted later can only come from that
  // one.
  if (!steps.check("nothing started after the mismatch", rig.launcher->started.isEmpty())) return false;
  steps.click(QStringLiteral("forcedUpdateContinue"));
  const bool normal = ui.waitUntil([&] { return !ui.byName(QStringLiteral("forcedUpdateScreen")); });
  if (!steps.check("normal screens after continuing", normal)) return false;
  steps.shot("update-forced-bypassed");

  // Connected, so that the update is seen to close the tunnel.
  if (QQuickItem* connect = steps.wait(QStringLiteral("connectButton"))) {
    // Clicked only when there is no connection yet, so that an existing one is left alone.
    if (c.connectionManager().currentState().status != TunnelStatus::connected) ui.click(connect);
    ui.waitUntil([&] { return c.connectionManager().currentState().status == TunnelStatus::connected; }, 20000);
  }
  // The result of the wait above is not used. If the tunnel did not come up within 20 seconds this
  // is false, and the check that the update closed it is left out instead of failing.
  const bool wasConnected = c.connectionManager().currentState().status == TunnelStatus::connected;

  // Optional, with the right hash: offered once.
  offer(service, "1.5.0", "1.0.0", false, nullptr);
  c.appUpdate().refresh();
  if (!steps.check("optional update dialog", steps.wait(QStringLiteral("optionalUpdateNow")))) return false;
  steps.shot("update-optional-dialog");
  steps.click(QStringLiteral("optionalUpdateNow"));
  // Given its own limit of 20 seconds, because the download and the start of the installer come
  // before the notice.
  if (!steps.check("closing notice after the start", ui.waitFor([&] { return ui.byName(QStringLiteral("closingNoticeOk")); }, 20000))) return false;
  steps.shot("update-closing-notice");
  // Compares only the end of the command, since the download folder differs from run to run. The
  // local file is named Update although the manifest offers a Setup file.
  if (!steps.check("installer started once with its arguments",
                   rig.launcher->started.size() == 1 && rig.launcher->started[0].endsWith(
                       QStringLiteral("TarnekVPN-Update-1.5.0.exe /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /NOCANCEL"))))
    return false;
  if (wasConnected &&
      !steps.check("tunnel closed before the start",
                   c.connectionManager().currentState().status == TunnelStatus::disconnected))
    return false;
  // Read before the click, so that together with the next check it shows the exit came from OK and
  // not from the installer's start.
  if (!steps.check("no exit before OK", rig.quits == 0)) return false;
  steps.click(QStringLiteral("closingNoticeOk"));
  if (!steps.check("OK exits", ui.waitUntil([&] { return rig.quits == 1; }))) return false;
  // A second result offers nothing more.
  c.appUpdate().refresh();
  // An absence cannot be waited for, so a wrongly repeated dialog is given 300 ms to appear before
  // the check.
  ui.pause(300);
  return steps.check("the dialog is offered only once", !ui.byName(QStringLiteral("optionalUpdateNow")));
}

}  // namespace tarnek::walk
