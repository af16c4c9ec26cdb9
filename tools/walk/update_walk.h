#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/di/app_container.h"
#include "screen_driver.h"

namespace tarnek::dev {
class DevService;
}

namespace tarnek::walk {

// A launcher that may start but never runs anything: it records each start.
class RecordingLauncher final : public InstallerLauncher {
 public:
  std::unique_ptr<HeldInstaller> hold(const QString& path) override { return holdReadOnly(path); }
  bool canStart() const override { return true; }
  bool start(const HeldInstaller& installer, const QStringList& arguments) override {
    started.append(installer.path() + u' ' + arguments.join(u' '));
    return true;
  }
  QStringList started;
};

// The self-update pieces of a walked client: downloads over the stand-in's test root into
// `tempRoot`, the recording launcher, and an exit that is only recorded.
struct UpdateWalkRig {
  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  int quits = 0;

  // Before the client starts: the stand-in offers no newer version yet.
  void prepare(AppContainer::Options& options, dev::DevService& service, const QString& tempRoot);
  // Once the container exists.
  void attach(AppContainer& container);
};

// The steps the walk gives the update part.
struct UpdateWalkSteps {
  std::function<bool(const QString& step, bool ok)> check;
  std::function<void(const QString& name)> shot;
  std::function<QQuickItem*(const QString& objectName)> wait;
  std::function<bool(const QString& objectName)> click;
};

// A forced update whose download does not match its hash (the red fingerprint text, then
// "Continue without updating" to the normal screens); an optional update offered once, whose
// "Update now" disconnects, shows "Installing…" and the closing notice, and whose OK exits.
bool walkUpdates(ScreenDriver& ui, const UpdateWalkSteps& steps, AppContainer& container, dev::DevService& service,
                 UpdateWalkRig& rig, bool english);

}  // namespace tarnek::walk
