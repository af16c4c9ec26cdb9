#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlengine.h>
#include <QtQml/qqmlregistration.h>

#include "features/update/presentation/update_ui.h"

namespace tarnek {

// The update flow started from the optional-update dialog and from the settings screen's update
// check (runPlatformUpdate), and the closing notice both update paths end with. One per window.
class UpdateFlow : public QObject {
  Q_OBJECT
  // A veil over the whole window while the installer is downloaded and checked.
  Q_PROPERTY(bool veil READ veil NOTIFY changed)
  // The closing notice is showing; its OK ends the process.
  Q_PROPERTY(bool closingNotice READ closingNotice NOTIFY changed)
  // veil, noticeTitle, noticeText, ok.
  Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)

 public:
  explicit UpdateFlow(QObject* parent = nullptr);
  static UpdateFlow& shared();

  bool veil() const { return veil_; }
  bool closingNotice() const { return closingNotice_; }
  QVariantMap texts() const;

  // Veil, download and checks (tunnel closed before the start), then the closing notice and the
  // exit; a failure shows its text in a snack bar. Completes when the flow has ended.
  QCoro::Task<void> runPlatformUpdate(UpdateInfo info);
  // From QML: an UpdateInfo as updateInfoToVariant gives it; absent: the latest check result.
  Q_INVOKABLE void runPlatformUpdate(const QVariantMap& info = {});

  // Shows the closing notice (when `shown`), waits for its OK, then ends the process with `quit`.
  QCoro::Task<void> closingNoticeThenQuit(std::function<QCoro::Task<void>()> quit, bool shown = true);
  Q_INVOKABLE void acknowledgeClosingNotice();

 signals:
  void changed();
  void closingNoticeAcknowledged();

 private:
  bool veil_ = false;
  bool closingNotice_ = false;
  bool running_ = false;
};

// The flow as the QML singleton `UpdateFlow`.
struct UpdateFlowForeign {
  Q_GADGET
  QML_FOREIGN(tarnek::UpdateFlow)
  QML_NAMED_ELEMENT(UpdateFlow)
  QML_SINGLETON

 public:
  static UpdateFlow* create(QQmlEngine*, QJSEngine*) {
    auto* flow = &UpdateFlow::shared();
    QJSEngine::setObjectOwnership(flow, QJSEngine::CppOwnership);
    return flow;
  }
};

}  // namespace tarnek
