#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/async/broadcast.h"
#include "core/tunnel/tunnel_types.h"
#include "core/utils/result.h"
#include "features/connection/domain/connection_manager.h"
#include "features/connection/domain/connection_state.h"
#include "shared/extensions/snack_bar_controller.h"

namespace tarnek {

// The manager's protocol operations as the badge and sheet use them.
struct ProtocolSwitching {
  std::function<ConnectionState()> currentState;
  Broadcast<ConnectionState>* states = nullptr;
  std::function<std::optional<VpnProtocol>()> pinnedProtocol;           // the pin in force
  std::function<std::optional<VpnProtocol>()> persistedPinnedProtocol;  // the stored pin
  std::function<QCoro::Task<Result<void>>(VpnProtocol, bool pin)> switchToProtocol;
  std::function<QCoro::Task<std::optional<VpnProtocol>>(bool pin)> setProtocolPin;
  // Default: TunnelEngineFactory::supportsProtocol.
  std::function<bool(VpnProtocol)> supportsProtocol;
  // Default: the window's snack bar.
  std::function<void(const QString& text, SnackBarController::Kind kind)> showSnackBar;

  static ProtocolSwitching of(ConnectionManager& manager);
};

// One choice of the sheet.
struct ProtocolOption {
  VpnProtocol protocol;
  QString key;   // "wireguard", "amneziaWg", "websocket"
  QString name;
  QString icon;
  QString color;
  bool recommended;
};

// The protocol badge of the connect screen and the protocol sheet it opens.
class ProtocolSheetViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Badge
  Q_PROPERTY(bool badgeVisible READ badgeVisible NOTIFY changed)
  Q_PROPERTY(QString badgeName READ badgeName NOTIFY changed)
  Q_PROPERTY(QString badgeColor READ badgeColor NOTIFY changed)
  Q_PROPERTY(QString badgeIcon READ badgeIcon NOTIFY changed)
  Q_PROPERTY(bool badgePinned READ badgePinned NOTIFY changed)
  Q_PROPERTY(bool badgeOpensSheet READ badgeOpensSheet NOTIFY changed)
  Q_PROPERTY(QString badgeAccessibleName READ badgeAccessibleName NOTIFY changed)
  // Sheet
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
  // [{key, name, description, icon, color, recommended, active, enabled, accessibleName}]
  Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
  Q_PROPERTY(QString notOfferedText READ notOfferedText NOTIFY changed)
  Q_PROPERTY(QString pinLabel READ pinLabel NOTIFY changed)
  Q_PROPERTY(QString pinSubtitle READ pinSubtitle NOTIFY changed)
  Q_PROPERTY(bool pin READ pin NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool shown READ shown NOTIFY changed)

 public:
  explicit ProtocolSheetViewModel(QObject* parent = nullptr);
  ~ProtocolSheetViewModel() override;

  static void setDependencies(std::function<ProtocolSwitching()> make);
  void attach(ProtocolSwitching deps);

  static const QVector<ProtocolOption>& options();

  bool badgeVisible() const { return state_.protocol.has_value(); }
  QString badgeName() const;
  QString badgeColor() const;
  QString badgeIcon() const;
  bool badgePinned() const { return state_.pinnedProtocol.has_value(); }
  bool badgeOpensSheet() const;
  QString badgeAccessibleName() const;

  QString title() const;
  QString subtitle() const;
  QVariantList tiles() const;
  QString notOfferedText() const;
  QString pinLabel() const;
  QString pinSubtitle() const;
  bool pin() const { return pin_; }
  bool busy() const { return busy_; }
  bool shown() const { return shown_; }

  // The sheet opens: the switch shows whether a protocol is pinned (in force or stored).
  Q_INVOKABLE void open();
  // The sheet went away.
  Q_INVOKABLE void dismissed();
  // A tile was pressed: switch to that protocol with the switch's pin.
  Q_INVOKABLE void select(const QString& key);
  // The pin switch was flipped.
  Q_INVOKABLE void setPin(bool value);

 signals:
  void changed();
  void closeRequested();

 private:
  QCoro::Task<void> runSelect(ProtocolOption option, std::uint64_t opening);
  QCoro::Task<void> runPin(bool value, std::uint64_t opening);
  bool stillShown(std::uint64_t opening) const { return shown_ && opening_ == opening; }
  bool supported(VpnProtocol p) const;
  QVector<ProtocolOption> shownOptions() const;
  QVector<ProtocolOption> notOffered() const;
  void snack(const QString& text, SnackBarController::Kind kind);

  ProtocolSwitching deps_;
  ConnectionState state_;
  Subscription stateWatch_;
  bool pin_ = false;
  bool busy_ = false;
  bool shown_ = false;
  std::uint64_t opening_ = 0;
};

}  // namespace tarnek
