/*
 * Turns the two connection enums into fixed text made of the type name, a dot and the enumerator
 * name.
 */
#include "features/connection/domain/connection_state.h"

namespace tarnek {

QString toString(ConnectionStatusMessage m) {
  switch (m) {
    case ConnectionStatusMessage::reconnectingProtected: return QStringLiteral("ConnectionStatusMessage.reconnectingProtected");
    case ConnectionStatusMessage::reconnecting: return QStringLiteral("ConnectionStatusMessage.reconnecting");
    case ConnectionStatusMessage::retryingProtected: return QStringLiteral("ConnectionStatusMessage.retryingProtected");
    case ConnectionStatusMessage::switchingTransport: return QStringLiteral("ConnectionStatusMessage.switchingTransport");
    // The last enumerator leaves the switch for the shared return, so every path has a result.
    // With no default label, a compiler can warn when a new enumerator lacks a case.
    case ConnectionStatusMessage::switchingProtocol: break;
  }
  return QStringLiteral("ConnectionStatusMessage.switchingProtocol");
}

QString toString(ReconnectOutcome o) {
  switch (o) {
    case ReconnectOutcome::reconnected: return QStringLiteral("ReconnectOutcome.reconnected");
    case ReconnectOutcome::superseded: return QStringLiteral("ReconnectOutcome.superseded");
    case ReconnectOutcome::failed: break;
  }
  return QStringLiteral("ReconnectOutcome.failed");
}

}  // namespace tarnek
