#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include "core/async/broadcast.h"
#include "core/l10n/generated/app_localizations.h"
#include "core/platform/clipboard.h"
#include "core/platform/file_picker.h"
#include "features/manual_payment/domain/manual_payment_repository.h"
#include "features/subscription/presentation/subscription_providers.h"
#include "shared/extensions/snack_bar_controller.h"

namespace tarnek {

// What the manual payment page works with; the account runtime provides it.
struct ManualPaymentDeps {
  ManualPaymentRepository* repository = nullptr;
  // The plans of the plan chooser.
  PlansValue* plans = nullptr;
  // The file-open dialog for the proof.
  FilePicker* picker = nullptr;
  // Where the copy buttons put their value.
  Clipboard* clipboard = nullptr;
  // Default: the window's snack bar.
  std::function<void(const QString& text, SnackBarController::Kind kind)> showSnackBar;
};

// Rules and texts of manual payments.
struct ManualPaymentRules {
  // Lower case, every "_" removed.
  static QString normalisedStatus(const QString& status);
  // Whether an opening status shows the status dialog: pending or in review.
  static bool isOpen(const QString& status);
  static QString localizedStatus(const QString& status, const AppLocalizations& l10n);
  // A timeline event's text, normalised like a status; an unknown event as received.
  static QString localizedEvent(const QString& event, const AppLocalizations& l10n);
  // The status dialog's lines: plan, amount, status, then one per timeline event.
  static QStringList dialogLines(const PaymentStatusResponse& status, const AppLocalizations& l10n);
  // The snack bar of a failed call (the proof checks name their reason).
  static QString errorText(const AppError& error, const AppLocalizations& l10n);
  // The file dialog's filter: the six extensions in lower and upper case.
  static QStringList pickerFilters(const AppLocalizations& l10n);
};

// The manual payment page: choose a plan and a method, get the instructions with a reference,
// upload a proof and follow the request's status.
class ManualPaymentViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString backLabel READ backLabel NOTIFY changed)
  Q_PROPERTY(QString processingLabel READ processingLabel NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString phase READ phase NOTIFY changed)  // choosing, instructions
  Q_PROPERTY(QString heading READ heading NOTIFY changed)
  Q_PROPERTY(QString subheading READ subheading NOTIFY changed)
  Q_PROPERTY(QString plansState READ plansState NOTIFY changed)  // loading, error, list
  Q_PROPERTY(QString plansErrorText READ plansErrorText NOTIFY changed)
  Q_PROPERTY(QString planLabel READ planLabel NOTIFY changed)
  // The chooser's text while no plan is chosen.
  Q_PROPERTY(QString planPlaceholder READ planPlaceholder NOTIFY changed)
  // [{id, text}]: "<name> — $<price>".
  Q_PROPERTY(QVariantList planOptions READ planOptions NOTIFY changed)
  Q_PROPERTY(QString selectedPlanId READ selectedPlanId NOTIFY changed)
  // [{key, label}] in display order.
  Q_PROPERTY(QVariantList methods READ methods NOTIFY changed)
  Q_PROPERTY(QString selectedMethod READ selectedMethod NOTIFY changed)
  Q_PROPERTY(QString requestLabel READ requestLabel NOTIFY changed)
  Q_PROPERTY(bool canRequest READ canRequest NOTIFY changed)
  Q_PROPERTY(QString instructionsTitle READ instructionsTitle NOTIFY changed)
  // [{label, value, copyable}]
  Q_PROPERTY(QVariantList instructionRows READ instructionRows NOTIFY changed)
  Q_PROPERTY(QString includeReferenceText READ includeReferenceText NOTIFY changed)
  Q_PROPERTY(QString uploadLabel READ uploadLabel NOTIFY changed)
  Q_PROPERTY(QString copyLabel READ copyLabel NOTIFY changed)
  // The status dialog on show: {title, lines: [text], okLabel}; empty when none was asked for.
  Q_PROPERTY(QVariantMap statusDialog READ statusDialog NOTIFY changed)

 public:
  explicit ManualPaymentViewModel(QObject* parent = nullptr);
  ~ManualPaymentViewModel() override;

  static void setDependencies(std::function<ManualPaymentDeps()> make);
  // Takes the collaborators and runs the opening status check.
  void attach(ManualPaymentDeps deps);

  QString title() const;
  QString backLabel() const;
  QString processingLabel() const;
  bool loading() const { return loading_; }
  QString phase() const;
  QString heading() const;
  QString subheading() const;
  QString plansState() const;
  QString plansErrorText() const;
  QString planLabel() const;
  QString planPlaceholder() const;
  QVariantList planOptions() const;
  QString selectedPlanId() const { return selectedPlanId_.value_or(QString()); }
  QVariantList methods() const;
  QString selectedMethod() const { return selectedMethod_; }
  QString requestLabel() const;
  bool canRequest() const { return selectedPlanId_.has_value() && !loading_; }
  QString instructionsTitle() const;
  QVariantList instructionRows() const;
  QString includeReferenceText() const;
  QString uploadLabel() const;
  QString copyLabel() const;
  QVariantMap statusDialog() const;

  Q_INVOKABLE void selectPlan(const QString& planId);
  Q_INVOKABLE void selectMethod(const QString& method);
  Q_INVOKABLE void requestInstructions();
  // A copy button: the value on the clipboard and "Copied".
  Q_INVOKABLE void copy(const QString& value);
  // Upload proof: pick a file, upload it, submit it, then show the status.
  Q_INVOKABLE void submitProof();
  Q_INVOKABLE void closeStatusDialog();

 signals:
  void changed();
  // The status dialog should open with `statusDialog`.
  void statusDialogRequested();

 private:
  static QCoro::Task<void> checkExisting(ManualPaymentDeps deps, QPointer<ManualPaymentViewModel> self);
  static QCoro::Task<void> requestFlow(ManualPaymentDeps deps, QString planId, QString method,
                                       QPointer<ManualPaymentViewModel> self);
  static QCoro::Task<void> submitFlow(ManualPaymentDeps deps, PaymentRequestResponse request,
                                      QPointer<ManualPaymentViewModel> self);
  static QCoro::Task<void> refreshStatus(ManualPaymentDeps deps, QPointer<ManualPaymentViewModel> self);
  void showStatus(const PaymentStatusResponse& status);
  void setLoading(bool loading);
  void snack(const QString& text, SnackBarController::Kind kind);

  ManualPaymentDeps deps_;
  bool loading_ = false;
  bool busy_ = false;  // a submission runs (from the file dialog on)
  std::optional<PaymentRequestResponse> request_;
  QString selectedMethod_ = QStringLiteral("bank_transfer");
  std::optional<QString> selectedPlanId_;
  std::optional<PaymentStatusResponse> shownStatus_;  // the status dialog's request
  Subscription plansWatch_;
};

}  // namespace tarnek
