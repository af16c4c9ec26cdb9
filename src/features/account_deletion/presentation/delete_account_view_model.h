#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include "core/utils/result.h"
#include "features/account_deletion/domain/account_deletion_status.h"
#include "shared/extensions/snack_bar_controller.h"

namespace tarnek {

// What the delete-account page works with; the account runtime builds it when the page opens.
struct DeleteAccountDeps {
  // AccountDeletionRepository::getStatus, requestDeletion and cancelDeletion.
  std::function<QCoro::Task<Result<AccountDeletionStatus>>()> getStatus;
  std::function<QCoro::Task<Result<AccountDeletionStatus>>(QString email)> requestDeletion;
  std::function<QCoro::Task<Result<void>>()> cancelDeletion;
  // Default: the window's snack bar.
  std::function<void(const QString& text, SnackBarController::Kind kind)> showSnackBar;
};

// The delete-account page: loads the deletion status, then shows either the request form or
// the scheduled deletion with its cancel button. One request or cancellation runs at a time;
// every failure shows its text in the error card above what was shown, which stays.
class DeleteAccountViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString backLabel READ backLabel NOTIFY changed)
  // loading (the first load), none (it failed: the error card alone), form, scheduled.
  Q_PROPERTY(QString view READ view NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  // The last failure's text in the active language; "" when none shows.
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(QString errorColor READ errorColor CONSTANT)
  // The e-mail field's text; the form redraws on every change.
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
  Q_PROPERTY(QString intro READ intro NOTIFY changed)
  // The form's points: [{text, color}], color "" for the default text colour.
  Q_PROPERTY(QVariantList points READ points NOTIFY changed)
  Q_PROPERTY(QString confirmPrompt READ confirmPrompt NOTIFY changed)
  Q_PROPERTY(QString emailHint READ emailHint NOTIFY changed)
  Q_PROPERTY(QString submitLabel READ submitLabel NOTIFY changed)
  // The trimmed address is not empty and nothing is running.
  Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
  // "Your account will be deleted on 05/03/2025".
  Q_PROPERTY(QString scheduledTitle READ scheduledTitle NOTIFY changed)
  Q_PROPERTY(QString scheduledText READ scheduledText NOTIFY changed)
  Q_PROPERTY(QString cancelLabel READ cancelLabel NOTIFY changed)
  Q_PROPERTY(bool canCancel READ canCancel NOTIFY changed)

 public:
  static constexpr const char* kRed = "#E53935";

  explicit DeleteAccountViewModel(QObject* parent = nullptr);

  static void setDependencies(std::function<DeleteAccountDeps()> make);
  // Takes the collaborators and loads the status.
  void attach(DeleteAccountDeps deps);

  QString title() const;
  QString backLabel() const;
  QString view() const;
  bool busy() const { return busy_; }
  bool loading() const { return loading_; }
  QString errorText() const;
  QString errorColor() const { return QString::fromLatin1(kRed); }
  QString email() const { return email_; }
  void setEmail(const QString& email);
  QString intro() const;
  QVariantList points() const;
  QString confirmPrompt() const;
  QString emailHint() const;
  QString submitLabel() const;
  bool canSubmit() const;
  QString scheduledTitle() const;
  QString scheduledText() const;
  QString cancelLabel() const;
  bool canCancel() const { return !busy_; }
  const std::optional<AccountDeletionStatus>& status() const { return status_; }

  // The form's button: asks for the deletion with the trimmed address.
  Q_INVOKABLE void submit();
  // The scheduled view's button: withdraws the request, then loads the status again.
  Q_INVOKABLE void cancel();

 signals:
  void changed();

 private:
  static QCoro::Task<void> loadStatus(DeleteAccountDeps deps, QPointer<DeleteAccountViewModel> self);
  static QCoro::Task<void> requestFlow(DeleteAccountDeps deps, QString email, QPointer<DeleteAccountViewModel> self);
  static QCoro::Task<void> cancelFlow(DeleteAccountDeps deps, QPointer<DeleteAccountViewModel> self);
  void fail(const AppError& error);
  void snack(const QString& text);

  DeleteAccountDeps deps_;
  QString email_;
  std::optional<AccountDeletionStatus> status_;
  bool loading_ = true;
  bool busy_ = false;
  std::optional<AppError> error_;  // localised when read, so a language change shows at once
};

}  // namespace tarnek
