#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "features/management/presentation/management_deps.h"

namespace tarnek {

// The management screen: title by role, summary tiles, the search and one card per client.
class ManagementViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString refreshLabel READ refreshLabel NOTIFY changed)
  Q_PROPERTY(QString createLabel READ createLabel NOTIFY changed)
  Q_PROPERTY(QString state READ state NOTIFY changed)  // loading, error, data
  Q_PROPERTY(QVariantMap error READ error NOTIFY changed)
  // [{icon, label, value}]: clients, balance, usage.
  Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
  Q_PROPERTY(QString searchHint READ searchHint NOTIFY changed)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
  // Client maps (management_view::clientMap) after the search.
  Q_PROPERTY(QVariantList clients READ clients NOTIFY changed)
  // Shown when `clients` is empty: no results for the search, or no clients at all.
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
  Q_PROPERTY(QString shareLabel READ shareLabel NOTIFY changed)
  Q_PROPERTY(QString moreLabel READ moreLabel NOTIFY changed)

 public:
  explicit ManagementViewModel(QObject* parent = nullptr);
  ~ManagementViewModel() override;
  void attach(ManagementDeps deps);

  QString title() const;
  QString refreshLabel() const;
  QString createLabel() const;
  QString state() const { return state_; }
  QVariantMap error() const { return error_; }
  QVariantList tiles() const { return tiles_; }
  QString searchHint() const;
  QString searchText() const;
  void setSearchText(const QString& text);
  QVariantList clients() const { return clients_; }
  QString emptyText() const;
  QString shareLabel() const;
  QString moreLabel() const;

  // Refresh button, pull and retry: fetch the overview again.
  Q_INVOKABLE void refresh();
  // A card was tapped: its detail page, for a client with an id.
  Q_INVOKABLE void open(const QString& id);
  // The create sheet yielded a code: reload, then the share sheet opens for it.
  Q_INVOKABLE void clientCreated();

 signals:
  void changed();
  void openClientRequested(const QString& id);

 private:
  void rebuild();

  ManagementDeps deps_;
  QString state_ = QStringLiteral("loading");
  QVariantMap error_;
  QVariantList tiles_;
  QVariantList clients_;
  std::optional<ManagementOverviewDto> overview_;
  Subscription overviewWatch_;
  Subscription searchWatch_;
};

// The client detail screen for one id.
class ClientDetailViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString clientId READ clientId WRITE setClientId NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString moreOptionsLabel READ moreOptionsLabel NOTIFY changed)
  Q_PROPERTY(QString state READ state NOTIFY changed)  // loading, error, data
  Q_PROPERTY(QVariantMap error READ error NOTIFY changed)
  Q_PROPERTY(QVariantMap client READ client NOTIFY changed)  // a client map
  // [{icon, label, value}]: plan, active until, last activity, peak devices.
  Q_PROPERTY(QVariantList infoTiles READ infoTiles NOTIFY changed)
  Q_PROPERTY(QString shareLabel READ shareLabel NOTIFY changed)
  Q_PROPERTY(QString manageLabel READ manageLabel NOTIFY changed)

 public:
  explicit ClientDetailViewModel(QObject* parent = nullptr);
  ~ClientDetailViewModel() override;
  void attach(ManagementDeps deps);

  QString clientId() const { return id_; }
  void setClientId(const QString& id);
  QString title() const;
  QString moreOptionsLabel() const;
  QString state() const { return state_; }
  QVariantMap error() const { return error_; }
  QVariantMap client() const { return client_; }
  QVariantList infoTiles() const;
  QString shareLabel() const;
  QString manageLabel() const;

  Q_INVOKABLE void refresh();
  // The app-bar menu's revocation succeeded: the page closes.
  Q_INVOKABLE void revokedFromMenu() { emit closeRequested(); }

 signals:
  void changed();
  void closeRequested();

 private:
  void watch();
  void rebuild();

  ManagementDeps deps_;
  QString id_;
  bool hasId_ = false;
  QString state_ = QStringLiteral("loading");
  QVariantMap error_;
  QVariantMap client_;
  std::optional<ManagedClientDto> loaded_;
  Subscription detailWatch_;
};

}  // namespace tarnek
