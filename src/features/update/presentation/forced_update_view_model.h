#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "features/update/presentation/update_ui.h"

namespace tarnek {

// The blocking screen of a forced update: the in-app update with its progress and error, the
// manual download, and "Continue without updating" once either was tried.
class ForcedUpdateViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool updating READ updating NOTIFY changed)
  // 0…1 while updating (stays 0 without a known download size until the installer starts).
  Q_PROPERTY(double progress READ progress NOTIFY changed)
  // "Installing…" once the progress reached 1, else "Downloading and verifying…".
  Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
  // The last failure's text in the active language; "" when none.
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(int failedAttempts READ failedAttempts NOTIFY changed)
  Q_PROPERTY(bool openedManualDownload READ openedManualDownload NOTIFY changed)
  Q_PROPERTY(bool manualDownloadOffered READ manualDownloadOffered CONSTANT)
  Q_PROPERTY(bool continueOffered READ continueOffered NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(QString notes READ notes NOTIFY changed)
  Q_PROPERTY(QString currentVersionText READ currentVersionText NOTIFY changed)
  // title, updateNow, downloadManually, continueWithout.
  Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)

 public:
  explicit ForcedUpdateViewModel(QObject* parent = nullptr);
  // Tests: the screen's information and collaborators.
  ForcedUpdateViewModel(UpdateInfo info, UpdateUiDeps deps, QObject* parent = nullptr);

  bool updating() const { return updating_; }
  double progress() const { return progress_.value_or(0); }
  QString progressText() const;
  QString error() const;
  int failedAttempts() const { return failedAttempts_; }
  bool openedManualDownload() const { return openedManualDownload_; }
  // _laDescargaManualSirve: true unless installed from the phone store.
  bool manualDownloadOffered() const;
  bool continueOffered() const { return failedAttempts_ > 0 || openedManualDownload_; }
  QString message() const;
  QString notes() const { return info_.manifest.notes; }
  QString currentVersionText() const;
  QVariantMap texts() const;
  const UpdateInfo& info() const { return info_; }

  // "Update now".
  Q_INVOKABLE void startUpdate();
  // "Download manually": opens an absolute https url in the browser; marks it opened either way.
  Q_INVOKABLE void openDownloadPage();
  // "Continue without updating": the root shows the normal screens for the rest of the process.
  Q_INVOKABLE void continueWithoutUpdating();

  QCoro::Task<void> runInAppUpdate();

 signals:
  void changed();

 private:
  static QCoro::Task<void> run(QPointer<ForcedUpdateViewModel> self, UpdateUiDeps deps, UpdateInfo info);

  UpdateInfo info_;
  UpdateUiDeps deps_;
  bool updating_ = false;
  std::optional<double> progress_;
  std::optional<AppError> error_;
  int failedAttempts_ = 0;
  bool openedManualDownload_ = false;
};

}  // namespace tarnek
