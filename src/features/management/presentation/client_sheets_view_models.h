#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "core/l10n/generated/app_localizations.h"
#include "features/management/presentation/management_deps.h"

namespace tarnek {

class ClientDetailViewModel;

// The create-client sheet: a name and a data amount; yields the new code.
class CreateClientViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
  Q_PROPERTY(QString nameLabel READ nameLabel NOTIFY changed)
  Q_PROPERTY(QString nameHint READ nameHint NOTIFY changed)
  Q_PROPERTY(QString dataLabel READ dataLabel NOTIFY changed)
  // [{gb, text}]: 5, 10, 20, 30, 50 and 100 GB.
  Q_PROPERTY(QVariantList choices READ choices NOTIFY changed)
  Q_PROPERTY(int selectedGb READ selectedGb WRITE setSelectedGb NOTIFY changed)
  Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)

 public:
  explicit CreateClientViewModel(QObject* parent = nullptr);
  void attach(ManagementDeps deps) { deps_ = std::move(deps); }

  QString title() const;
  QString subtitle() const;
  QString nameLabel() const;
  QString nameHint() const;
  QString dataLabel() const;
  QVariantList choices() const;
  int selectedGb() const { return selectedGb_; }
  void setSelectedGb(int gb);
  int selectedIndex() const;
  bool busy() const { return busy_; }
  QString buttonText() const;

  // Trims the name; an empty one is refused with a message and nothing is sent.
  Q_INVOKABLE void submit(const QString& name);
  // Back to its first state (the sheet opens again).
  Q_INVOKABLE void reset();

 signals:
  void changed();
  // {clientId, displayName, code, planName (or undefined), durationDays}
  void created(const QVariantMap& result);

 private:
  QCoro::Task<void> create(QString name, int gb);

  ManagementDeps deps_;
  int selectedGb_ = 30;
  bool busy_ = false;
};

// The actions sheet of one client: rename, data limit, share, revoke.
class ClientActionsViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // A client map (management_view::clientMap).
  Q_PROPERTY(QVariantMap client READ client WRITE setClient NOTIFY changed)
  // The detail page that closes after a revocation from its app-bar menu; null elsewhere.
  Q_PROPERTY(QObject* closesOnRevoke READ closesOnRevoke WRITE setClosesOnRevoke NOTIFY changed)
  Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)  // [{key, icon, text, subtitle, danger}]
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString renameTitle READ renameTitle NOTIFY changed)
  Q_PROPERTY(QString nameLabel READ nameLabel NOTIFY changed)
  Q_PROPERTY(QString renameInitial READ renameInitial NOTIFY changed)
  Q_PROPERTY(QString limitTitle READ limitTitle NOTIFY changed)
  Q_PROPERTY(QString limitLabel READ limitLabel NOTIFY changed)
  Q_PROPERTY(QString limitInitial READ limitInitial NOTIFY changed)
  Q_PROPERTY(QString cancelLabel READ cancelLabel NOTIFY changed)
  Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY changed)
  Q_PROPERTY(QString revokeTitle READ revokeTitle NOTIFY changed)
  Q_PROPERTY(QString revokeQuestion READ revokeQuestion NOTIFY changed)
  Q_PROPERTY(QString revokeLabel READ revokeLabel NOTIFY changed)

 public:
  explicit ClientActionsViewModel(QObject* parent = nullptr);
  void attach(ManagementDeps deps) { deps_ = std::move(deps); }

  QVariantMap client() const { return clientMap_; }
  void setClient(const QVariantMap& client);
  QObject* closesOnRevoke() const { return closesOnRevoke_.data(); }
  void setClosesOnRevoke(QObject* page);
  QVariantList entries() const;
  bool busy() const { return busy_; }
  QString renameTitle() const;
  QString nameLabel() const;
  QString renameInitial() const { return client_.displayName; }
  QString limitTitle() const;
  QString limitLabel() const;
  QString limitInitial() const;
  QString cancelLabel() const;
  QString saveLabel() const;
  QString revokeTitle() const;
  QString revokeQuestion() const;
  QString revokeLabel() const;

  // The rename prompt's answer; nothing happens for blanks.
  Q_INVOKABLE void rename(const QString& text);
  // The limit prompt's answer; anything but a whole number above 0 is refused with a message.
  Q_INVOKABLE void setLimit(const QString& text);
  // The revocation was confirmed.
  Q_INVOKABLE void revoke();

 signals:
  void changed();
  // A success: the sheet closes.
  void closeRequested();

 private:
  QCoro::Task<void> saveClient(QCoro::Task<Result<ManagedClientDto>> call, QString success);
  QCoro::Task<void> revokeNow();
  void setBusy(bool busy);
  // A failure shows its error and keeps the sheet; a success reloads the overview and the
  // client's detail, then closes the sheet (when it still exists) with `success`.
  static bool settle(QPointer<ClientActionsViewModel> self, const ManagementDeps& deps, const QString& id,
                     const std::optional<AppError>& error, const QString& success);

  ManagementDeps deps_;
  QVariantMap clientMap_;
  ManagedClientDto client_;
  QPointer<QObject> closesOnRevoke_;
  bool busy_ = false;
};

// The share-access sheet: the invitation text, the code chip, Copy and Share.
class ShareAccessViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Each absent as undefined/null.
  Q_PROPERTY(QVariant code READ code WRITE setCode NOTIFY changed)
  Q_PROPERTY(QVariant planName READ planName WRITE setPlanName NOTIFY changed)
  Q_PROPERTY(QVariant durationDays READ durationDays WRITE setDurationDays NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
  Q_PROPERTY(QString invitation READ invitation NOTIFY changed)
  Q_PROPERTY(bool hasCode READ hasCode NOTIFY changed)
  Q_PROPERTY(QString codeText READ codeText NOTIFY changed)
  Q_PROPERTY(QString codeChipName READ codeChipName NOTIFY changed)  // "Copy: <code>"
  Q_PROPERTY(QString copyLabel READ copyLabel NOTIFY changed)
  Q_PROPERTY(QString shareLabel READ shareLabel NOTIFY changed)

 public:
  explicit ShareAccessViewModel(QObject* parent = nullptr);
  void attach(ManagementDeps deps) { deps_ = std::move(deps); }

  QVariant code() const { return code_ ? QVariant(*code_) : QVariant(); }
  void setCode(const QVariant& code);
  QVariant planName() const { return plan_ ? QVariant(*plan_) : QVariant(); }
  void setPlanName(const QVariant& plan);
  QVariant durationDays() const { return days_ ? QVariant::fromValue<qint64>(*days_) : QVariant(); }
  void setDurationDays(const QVariant& days);
  QString title() const;
  QString subtitle() const;
  QString invitation() const;
  bool hasCode() const { return code_.has_value(); }
  QString codeText() const { return code_.value_or(QString()); }
  QString codeChipName() const;
  QString copyLabel() const;
  QString shareLabel() const;

  Q_INVOKABLE void copy();
  Q_INVOKABLE void share();
  Q_INVOKABLE void copyCode();

  // The invitation text in the active language (see management_view::buildInvitation).
  static QString buildInvitation(const AppLocalizations& l10n, const std::optional<QString>& code,
                                 const std::optional<QString>& planName, const std::optional<std::int64_t>& durationDays);
  static QString redeemUrl(const QString& code);

 signals:
  void changed();

 private:
  ManagementDeps deps_;
  std::optional<QString> code_;
  std::optional<QString> plan_;
  std::optional<std::int64_t> days_;
};

}  // namespace tarnek
