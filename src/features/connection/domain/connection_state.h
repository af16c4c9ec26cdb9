/*
 * Holds the connection as one value: tunnel status, traffic, server, profiles and the notice that
 * goes with a negotiation or an error. A new state is made from an old one through copyWith(),
 * which takes a Changes naming only what differs; copyPreservandoAviso() wraps it for status and
 * traffic updates that must not drop the notice. initial() gives the empty state to start from.
 */
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

#include "core/tunnel/tunnel_types.h"
#include "core/utils/app_error.h"
#include "features/connection/data/connection_records.h"

namespace tarnek {

enum class ConnectionStatusMessage { reconnectingProtected, reconnecting, retryingProtected, switchingTransport, switchingProtocol };
QString toString(ConnectionStatusMessage m);

// How a reconnect attempt ended.
enum class ReconnectOutcome { reconnected, superseded, failed };
QString toString(ReconnectOutcome o);

// The one published value of the connection manager. Immutable; replaced whole on every change.
struct ConnectionState {
  TunnelStatus status = TunnelStatus::disconnected;
  std::optional<ByteStats> stats;
  std::optional<QString> serverName;
  std::optional<QString> serverCountry;
  std::optional<QString> tunnelIp;
  std::optional<VpnProtocol> protocol;
  std::optional<QString> connectionId;
  std::optional<QDateTime> connectedAt;
  std::optional<AppError> error;
  std::optional<QString> negotiationMessage;
  std::optional<ConnectionStatusMessage> negotiationMessageKey;
  std::optional<TransportNegotiationStep> negotiationStep;
  QVector<ConnectionProfile> availableProfiles;
  std::optional<VpnProtocol> pinnedProtocol;
  // Empty until a coverage has been set; coverage() reads that as full.
  std::optional<TunnelCoverage> engineCoverage;
  QStringList displacedDevices;

  static ConnectionState initial() { return ConnectionState{}; }

  TunnelCoverage coverage() const { return engineCoverage.value_or(TunnelCoverage::full); }

  // Each given value replaces the current one; absent ones keep it — except error,
  // negotiationMessage, negotiationMessageKey and negotiationStep, which every copy that does not
  // name them clears. clearPinnedProtocol wins over a given pinnedProtocol.
  struct Changes {
    // Empty means "not given", so copyWith() cannot reset a field such as serverName or
    // connectionId to empty; that takes a fresh ConnectionState.
    std::optional<TunnelStatus> status;
    std::optional<ByteStats> stats;
    std::optional<QString> serverName;
    std::optional<QString> serverCountry;
    std::optional<QString> tunnelIp;
    std::optional<VpnProtocol> protocol;
    std::optional<QString> connectionId;
    std::optional<QDateTime> connectedAt;
    std::optional<AppError> error;
    std::optional<QString> negotiationMessage;
    std::optional<ConnectionStatusMessage> negotiationMessageKey;
    std::optional<TransportNegotiationStep> negotiationStep;
    // The optional separates absent from empty: an absent list keeps the current profiles, while a
    // given empty list removes them.
    std::optional<QVector<ConnectionProfile>> availableProfiles;
    std::optional<VpnProtocol> pinnedProtocol;
    std::optional<TunnelCoverage> engineCoverage;
    std::optional<QStringList> displacedDevices;
    bool clearPinnedProtocol = false;
  };

  // Starts from a default state, not from a copy of this one, so a field added to ConnectionState
  // must be carried over here too or each copy resets it. Naming only serverName on a connected
  // state with an error keeps connected and drops the error.
  ConnectionState copyWith(const Changes& c) const {
    ConnectionState s;
    s.status = c.status.value_or(status);
    s.stats = c.stats ? c.stats : stats;
    s.serverName = c.serverName ? c.serverName : serverName;
    s.serverCountry = c.serverCountry ? c.serverCountry : serverCountry;
    s.tunnelIp = c.tunnelIp ? c.tunnelIp : tunnelIp;
    s.protocol = c.protocol ? c.protocol : protocol;
    s.connectionId = c.connectionId ? c.connectionId : connectionId;
    s.connectedAt = c.connectedAt ? c.connectedAt : connectedAt;
    s.error = c.error;
    s.negotiationMessage = c.negotiationMessage;
    s.negotiationMessageKey = c.negotiationMessageKey;
    s.negotiationStep = c.negotiationStep;
    s.availableProfiles = c.availableProfiles ? *c.availableProfiles : availableProfiles;
    // With wireguard pinned, a copy that names nothing keeps wireguard, one that names websocket
    // pins websocket, and clearPinnedProtocol leaves it empty in both cases.
    s.pinnedProtocol = c.clearPinnedProtocol ? std::nullopt : (c.pinnedProtocol ? c.pinnedProtocol : pinnedProtocol);
    s.engineCoverage = c.engineCoverage ? c.engineCoverage : engineCoverage;
    s.displacedDevices = c.displacedDevices ? *c.displacedDevices : displacedDevices;
    return s;
  }

  // A status or statistics change that keeps the notice on screen.
  ConnectionState copyPreservandoAviso(std::optional<TunnelStatus> newStatus = std::nullopt,
                                       std::optional<ByteStats> newStats = std::nullopt) const {
    // The four notice fields are handed over explicitly because copyWith() clears them otherwise.
    // Designated initializers must follow the declaration order of Changes.
    return copyWith({.status = newStatus,
                     .stats = newStats,
                     .error = error,
                     .negotiationMessage = negotiationMessage,
                     .negotiationMessageKey = negotiationMessageKey,
                     .negotiationStep = negotiationStep});
  }
};

}  // namespace tarnek
