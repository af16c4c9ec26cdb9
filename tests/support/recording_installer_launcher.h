#pragma once

#include <QStringList>
#include <vector>

#include "core/platform/installer_launcher.h"

namespace tarnek::testing {

// A launcher that may start but never runs anything: it holds the file for real (read-only)
// and records each start with its arguments, adding "launch" to `events` when given.
class RecordingInstallerLauncher final : public InstallerLauncher {
 public:
  struct Start {
    QString path;
    QStringList arguments;
  };
  explicit RecordingInstallerLauncher(QStringList* events = nullptr) : events_(events) {}

  std::unique_ptr<HeldInstaller> hold(const QString& path) override { return holdReadOnly(path); }
  bool canStart() const override { return true; }
  bool start(const HeldInstaller& installer, const QStringList& arguments) override {
    starts.push_back({installer.path(), arguments});
    if (events_) events_->append(QStringLiteral("launch"));
    return startAnswer;
  }

  std::vector<Start> starts;
  bool startAnswer = true;

 private:
  QStringList* events_;
};

}  // namespace tarnek::testing
