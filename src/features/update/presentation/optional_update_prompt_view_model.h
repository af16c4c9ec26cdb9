#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "core/async/broadcast.h"
#include "features/update/presentation/update_ui.h"

namespace tarnek {

// Offers an optional update at most once per prompt: never for a forced result (bypassed or
// not), only when the latest version is newer than the running one.
class OptionalUpdatePromptViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool prompted READ prompted NOTIFY changed)
  // Whether the routed screens are showing (false while a gate covers them).
  Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY changed)
  // title, text, later, updateNow: the dialog of the last prompt.
  Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)

 public:
  explicit OptionalUpdatePromptViewModel(QObject* parent = nullptr);
  // Tests: its own collaborators.
  explicit OptionalUpdatePromptViewModel(UpdateUiDeps deps, QObject* parent = nullptr);

  bool prompted() const { return prompted_; }
  bool shown() const { return shown_; }
  void setShown(bool shown);
  QVariantMap texts() const;

  // _maybePrompt: asks promptRequested() when this result deserves the dialog.
  void maybePrompt(const std::optional<UpdateInfo>& result);
  // After the frame has been drawn: the current result.
  Q_INVOKABLE void checkCurrent();
  // The dialog's answer: "Update now" runs the update flow.
  Q_INVOKABLE void answer(bool updateNow);

 signals:
  void changed();
  void promptRequested();

 private:
  void follow();

  UpdateUiDeps deps_;
  Subscription subscription_;
  bool prompted_ = false;
  bool shown_ = true;
  std::optional<UpdateInfo> offered_;
};

}  // namespace tarnek
