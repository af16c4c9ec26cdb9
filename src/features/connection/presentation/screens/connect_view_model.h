#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "core/l10n/generated/app_localizations.h"
#include "features/bandwidth/data/bandwidth_dtos.h"
#include "features/connection/presentation/providers/connection_ui.h"

namespace tarnek {

// The line under the statistics for a loaded usage record.
struct ConsumptionGuide {
  enum class Kind { none, exhausted, runningLow, used };
  Kind kind = Kind::none;
  QString text;  // runningLow and used
};
ConsumptionGuide consumptionGuide(const BandwidthUsageDto& usage, const AppLocalizations& l10n);

// A negotiator's progress line in the active language (the negotiators publish Spanish).
QString negotiationMessageText(const QString& message, const AppLocalizations& l10n);

// The status detail line; none when the state has nothing to add.
std::optional<QString> statusDetail(const ConnectionState& state, const AppLocalizations& l10n);

// A country's name from its code (upper-cased); any other code unchanged.
QString countryName(const QString& code, const AppLocalizations& l10n);

// The server card of the connect screen.
struct ServerSelectorLook {
  QString title;
  QString subtitle;  // empty: no second line
  bool connected = false;
  QString accessibleName;
};
ServerSelectorLook serverSelectorLook(const std::optional<QString>& countryCode, const std::optional<QString>& city,
                                      bool connected, const AppLocalizations& l10n);

// The city of the listed server whose name equals `serverName`.
std::optional<QString> resolveCity(const std::optional<QString>& serverName, const QVector<ServerDto>& servers);

// The home screen: connection state, the connect button's press, the server card, the
// statistics and the data line.
class ConnectViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(bool proxyOnly READ proxyOnly NOTIFY changed)
  Q_PROPERTY(bool showProxyNote READ showProxyNote NOTIFY changed)
  Q_PROPERTY(QString statusDetail READ statusDetailText NOTIFY changed)
  Q_PROPERTY(bool statusDetailIsError READ statusDetailIsError NOTIFY changed)
  Q_PROPERTY(bool showRetryAndAllow READ showRetryAndAllow NOTIFY changed)
  Q_PROPERTY(bool showTransportBadge READ showTransportBadge NOTIFY changed)
  Q_PROPERTY(bool connected READ connected NOTIFY changed)
  Q_PROPERTY(bool hasProtocol READ hasProtocol NOTIFY changed)
  Q_PROPERTY(QString protocol READ protocol NOTIFY changed)
  Q_PROPERTY(QString serverTitle READ serverTitle NOTIFY changed)
  Q_PROPERTY(QString serverSubtitle READ serverSubtitle NOTIFY changed)
  Q_PROPERTY(QString serverAccessibleName READ serverAccessibleName NOTIFY changed)
  Q_PROPERTY(QString downloadText READ downloadText NOTIFY changed)
  Q_PROPERTY(QString uploadText READ uploadText NOTIFY changed)
  Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
  Q_PROPERTY(QString usageKind READ usageKind NOTIFY changed)
  Q_PROPERTY(QString usageText READ usageText NOTIFY changed)
  // Meaning colours: orange notices, the green connected card, red failure text.
  Q_PROPERTY(QColor noticeColor READ noticeColor CONSTANT)
  Q_PROPERTY(QColor connectedColor READ connectedColor CONSTANT)
  Q_PROPERTY(QColor failureColor READ failureColor CONSTANT)

 public:
  // Built over the installed connection UI (the initial state when there is none).
  explicit ConnectViewModel(QObject* parent = nullptr);
  ConnectViewModel(const ConnectionUi& ui, QObject* parent = nullptr);
  ~ConnectViewModel() override;

  QString status() const { return tunnelStatusName(state_.status); }
  bool proxyOnly() const { return state_.coverage() == TunnelCoverage::systemProxyOnly; }
  bool showProxyNote() const { return connected() && proxyOnly(); }
  QString statusDetailText() const;
  bool statusDetailIsError() const { return state_.status == TunnelStatus::failed; }
  bool showRetryAndAllow() const;
  bool showTransportBadge() const;
  bool connected() const { return state_.status == TunnelStatus::connected; }
  bool hasProtocol() const { return state_.protocol.has_value(); }
  QString protocol() const { return state_.protocol ? vpnProtocolName(*state_.protocol) : QString(); }
  QString serverTitle() const { return server().title; }
  QString serverSubtitle() const { return server().subtitle; }
  QString serverAccessibleName() const { return server().accessibleName; }
  QString downloadText() const;
  QString uploadText() const;
  QString timeText() const;
  QString usageKind() const;
  QString usageText() const;
  static QColor noticeColor() { return QColor(0xFF, 0x98, 0x00); }
  static QColor connectedColor() { return QColor(0x00, 0xC8, 0x53); }
  static QColor failureColor() { return QColor(0xE5, 0x39, 0x35); }

  // The connect button's press, on the state on show.
  Q_INVOKABLE void toggle();
  // The same, as a task the caller can wait for.
  QCoro::Task<void> handleConnectionToggle(ConnectionState state);

 signals:
  void changed();
  // A message for the snack bar host; kind "error".
  void snackBar(const QString& text, const QString& kind);

 private:
  void attach();
  ServerSelectorLook server() const;
  static QCoro::Task<void> connectFlow(ConnectionUi ui, DeviceIdentity identity, bool allowReregister,
                                       QPointer<ConnectViewModel> self);

  std::optional<ConnectionUi> ui_;
  ConnectionState state_;
  bool showTransportDetails_ = true;
  std::optional<BandwidthUsageDto> usage_;
  std::vector<Subscription> subscriptions_;
};

}  // namespace tarnek
