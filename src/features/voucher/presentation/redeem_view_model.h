#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "core/l10n/connection_texts.h"
#include "features/voucher/domain/voucher_repository.h"
#include "shared/extensions/snack_bar_controller.h"

namespace tarnek {

// What the redeem page works with; the account runtime provides it.
struct RedeemDeps {
  // VoucherRepository::redeem.
  std::function<QCoro::Task<Result<RedeemResponse>>(QString code)> redeem;
  // Fetches the subscription again after a redemption (the account page stays open beneath).
  std::function<void()> refreshSubscription;
  // Default: the window's snack bar.
  std::function<void(const QString& text, SnackBarController::Kind kind)> showSnackBar;
};

// The redeem page: the code form, the needs-account view and the success view.
class RedeemViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Set by the route: the code it carries and whether to redeem it at once.
  Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
  Q_PROPERTY(bool autoRedeem READ autoRedeem WRITE setAutoRedeem NOTIFY changed)
  // The field's text at start: the route's code in upper case.
  Q_PROPERTY(QString initialText READ initialText NOTIFY changed)
  Q_PROPERTY(QString view READ view NOTIFY changed)  // form, needsAccount, success
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString fieldError READ fieldError NOTIFY changed)
  Q_PROPERTY(QString planName READ planName NOTIFY changed)
  Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
  Q_PROPERTY(QString activeUntil READ activeUntil NOTIFY changed)
  // Every fixed text of the page by name (title, close, loading, formTitle, formText, hint,
  // placeholder, submit, needsTitle, needsText, withCode, signIn, register, successTitle,
  // planLabel, durationLabel, activeUntilLabel, connectLine, startBrowsing).
  Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)

 public:
  explicit RedeemViewModel(QObject* parent = nullptr);
  ~RedeemViewModel() override;

  static void setDependencies(std::function<RedeemDeps()> make);
  void attach(RedeemDeps deps);

  QString code() const { return code_; }
  void setCode(const QString& code);
  bool autoRedeem() const { return autoRedeem_; }
  void setAutoRedeem(bool on);
  QString initialText() const { return code_.toUpper(); }
  QString view() const;
  bool loading() const { return loading_; }
  QString fieldError() const;
  QString planName() const { return planName_; }
  QString durationText() const;
  QString activeUntil() const { return activeUntil_; }
  QVariantMap texts() const;

  // After the page's first frame: redeems the route's code when asked to (once).
  Q_INVOKABLE void start();
  // The field's edit through the code formatter: {text, cursor}.
  Q_INVOKABLE QVariantMap formatEdit(const QString& text, int cursor) const;
  // The form's button: validates, then redeems the trimmed text.
  Q_INVOKABLE void submit(const QString& text);
  // The needs-account view's three ways on, each carrying the route's code.
  Q_INVOKABLE void signInWithCode();
  Q_INVOKABLE void signIn();
  Q_INVOKABLE void createAccount();
  // The success view's button.
  Q_INVOKABLE void startBrowsing();

  // The location a needs-account control pushes.
  QString accountLink(const QString& base) const;

 signals:
  void changed();
  void pushRequested(const QString& location);
  void navigationRequested(const QString& location);

 private:
  void redeemCode(const QString& code);
  static QCoro::Task<void> redeemFlow(RedeemDeps deps, QString code, QPointer<RedeemViewModel> self);
  void snack(const QString& text, SnackBarController::Kind kind);

  RedeemDeps deps_;
  QString code_;
  bool autoRedeem_ = false;
  bool started_ = false;
  bool loading_ = false;
  bool redeemed_ = false;
  bool needsAccount_ = false;
  std::optional<TextPair> fieldError_;
  QString planName_;
  std::int64_t durationDays_ = 0;
  QString activeUntil_;
};

}  // namespace tarnek
