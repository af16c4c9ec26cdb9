#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include "core/async/broadcast.h"
#include "core/utils/result.h"
#include "features/servers/presentation/server_list_provider.h"
#include "shared/extensions/snack_bar_controller.h"

namespace tarnek {

// What the server list works with; the container provides it.
struct ServerListDeps {
  ServerListValue* servers = nullptr;
  SelectedRegionNotifier* region = nullptr;
  // Stores the preferred server id and country for the next connect.
  std::function<void(const QString& serverId, const QString& countryCode)> setSelection;
  // The connection state's status is connected.
  std::function<bool()> isConnected;
  // ConnectionManager::switchServer(country, serverId).
  std::function<QCoro::Task<Result<void>>(QString countryCode, QString serverId)> switchServer;
  // Default: the window's snack bar.
  std::function<void(const QString& text, SnackBarController::Kind kind)> showSnackBar;
};

// The server list screen: servers grouped by country, one card per city, the region filter
// banner, and choosing a server for the next connect or for the open tunnel.
class ServerListViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString refreshLabel READ refreshLabel NOTIFY changed)
  Q_PROPERTY(QString state READ state NOTIFY changed)  // loading, error, empty, list
  Q_PROPERTY(QVariantMap error READ error NOTIFY changed)
  Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
  Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY changed)
  Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY changed)
  Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)
  Q_PROPERTY(QString showAllLabel READ showAllLabel NOTIFY changed)
  // [{country, cards: [{id, city, flag, premium, latencyText, online, statusText, statusColor,
  //   loadText, loadColor, accessibleName}]}]
  Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)

 public:
  explicit ServerListViewModel(QObject* parent = nullptr);
  ~ServerListViewModel() override;

  // How instances created from QML find their collaborators.
  static void setDependencies(std::function<ServerListDeps()> make);
  // Starts watching the list and the stored region.
  void attach(ServerListDeps deps);

  QString title() const;
  QString refreshLabel() const;
  QString state() const { return state_; }
  QVariantMap error() const { return error_; }
  QString emptyTitle() const;
  QString emptyMessage() const;
  bool bannerVisible() const { return state_ == QLatin1String("list") && region_.has_value(); }
  QString bannerText() const;
  QString showAllLabel() const;
  QVariantList groups() const { return groups_; }

  // Refresh button and the error view's retry: fetch the list again.
  Q_INVOKABLE void refresh();
  // "Show all": the stored region becomes automatic; the preference and tunnel stay.
  Q_INVOKABLE void showAll();
  // A card was pressed.
  Q_INVOKABLE void select(const QString& serverId);

 signals:
  void changed();
  void navigationRequested(const QString& location);

 private:
  void rebuild();
  QCoro::Task<void> moveTunnel(ServerDto server);
  void snack(const QString& text, SnackBarController::Kind kind);

  ServerListDeps deps_;
  std::optional<Region> region_;
  QVector<ServerDto> servers_;
  QString state_ = QStringLiteral("loading");
  QVariantMap error_;
  QVariantList groups_;
  Subscription listWatch_;
  Subscription regionWatch_;
};

}  // namespace tarnek
