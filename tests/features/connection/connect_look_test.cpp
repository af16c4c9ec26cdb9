/*
 * Checks the tables that turn a tunnel status into what the connect button and the status
 * indicator show. Each row goes through the look function once in English and once in Spanish, and
 * colours, icons and flags are read from the English result. No widget is created: the look
 * functions return plain values.
 */
#include <gtest/gtest.h>

#include "features/connection/presentation/connect_button.h"
#include "features/connection/presentation/status_indicator.h"

namespace tarnek::testing {
namespace {

TEST(ConnectButtonLook, ByStatus) {
  // One expected button look. The two hints default to empty, so a row that leaves them out
  // asserts that there is no hint, not that the hint is unchecked.
  struct Case {
    TunnelStatus status;
    const char* english;
    const char* spanish;
    const char* icon;
    const char* first;
    const char* second;
    bool enabled, pulsing, spinning;
    // What a press does, told to assistive technology where the label is a status.
    const char* hintEnglish = "";
    const char* hintSpanish = "";
  };
  // Connecting and negotiating must look the same to the user, down to the hint. Reconnecting
  // shares their colours and spinner but has no cancel hint, because a press there starts a new
  // connect, as the view model tests show. Disconnecting is the one status with the button
  // disabled.
  const std::vector<Case> cases{
      {TunnelStatus::connected, "Connected", "Conectado", "power", "#00c853", "#00a043", true, true, false,
       "Press to disconnect", "Pulsa para desconectar"},
      {TunnelStatus::connecting, "Connecting", "Conectando", "sync", "#ffc107", "#ff9800", true, false, true,
       "Press to cancel", "Pulsa para cancelar"},
      {TunnelStatus::negotiating, "Connecting", "Conectando", "sync", "#ffc107", "#ff9800", true, false, true,
       "Press to cancel", "Pulsa para cancelar"},
      {TunnelStatus::reconnecting, "Reconnecting", "Reconectando", "sync", "#ffc107", "#ff9800", true, false, true},
      {TunnelStatus::disconnecting, "Disconnecting...", "Desconectando...", "sync_disabled", "#ffc107", "#ff9800",
       false, false, false},
      {TunnelStatus::failed, "Retry", "Reintentar", "error_outline", "#e53935", "#ff5722", true, false, false},
      {TunnelStatus::disconnected, "Connect", "Conectar", "power", "#1a73e8", "#0d47a1", true, false, false},
  };
  // QColor::name() gives lower-case "#rrggbb", so the expected colours must be written that way.
  // The texts go through fromUtf8 because some contain accented letters.
  for (const Case& c : cases) {
    const auto en = connectButtonLook(c.status, AppLocalizations::english());
    EXPECT_EQ(en.label, QString::fromUtf8(c.english));
    EXPECT_EQ(connectButtonLook(c.status, AppLocalizations::spanish()).label, QString::fromUtf8(c.spanish));
    EXPECT_EQ(en.icon, QString::fromUtf8(c.icon));
    EXPECT_EQ(en.first.name(), QString::fromUtf8(c.first));
    EXPECT_EQ(en.second.name(), QString::fromUtf8(c.second));
    EXPECT_EQ(en.enabled, c.enabled);
    EXPECT_EQ(en.pulsing, c.pulsing);
    EXPECT_EQ(en.spinning, c.spinning);
    EXPECT_EQ(en.hint, QString::fromUtf8(c.hintEnglish));
    EXPECT_EQ(connectButtonLook(c.status, AppLocalizations::spanish()).hint, QString::fromUtf8(c.hintSpanish));
  }
}

TEST(StatusIndicatorLook, ByStatusAndCoverage) {
  // Coverage is a separate input because one status can need two texts: connected with full
  // coverage reads "Connected" in green, while connected through the system proxy alone reads
  // "Browser protected" in orange.
  struct Case {
    TunnelStatus status;
    TunnelCoverage coverage;
    const char* english;
    const char* spanish;
    const char* colour;
  };
  const auto full = TunnelCoverage::full;
  // Disconnecting is grey here, like disconnected, although the button shows amber for it. The
  // button and the indicator keep separate colour tables, so changing one doesn't change the
  // other.
  const std::vector<Case> cases{
      {TunnelStatus::disconnected, full, "Disconnected", "Desconectado", "#9e9e9e"},
      {TunnelStatus::connecting, full, "Connecting...", "Conectando...", "#ffc107"},
      {TunnelStatus::negotiating, full, "Negotiating protocol...", "Negociando protocolo...", "#ffc107"},
      {TunnelStatus::connected, full, "Connected", "Conectado", "#00c853"},
      {TunnelStatus::connected, TunnelCoverage::systemProxyOnly, "Browser protected", "Navegador protegido", "#ff9800"},
      {TunnelStatus::reconnecting, full, "Reconnecting...", "Reconectando...", "#ffc107"},
      {TunnelStatus::disconnecting, full, "Disconnecting...", "Desconectando...", "#9e9e9e"},
      {TunnelStatus::failed, full, "Connection failed", "Error de conexión", "#e53935"},
  };
  for (const Case& c : cases) {
    const auto en = statusIndicatorLook(c.status, c.coverage, AppLocalizations::english());
    EXPECT_EQ(en.label, QString::fromUtf8(c.english));
    EXPECT_EQ(statusIndicatorLook(c.status, c.coverage, AppLocalizations::spanish()).label, QString::fromUtf8(c.spanish));
    EXPECT_EQ(en.color.name(), QString::fromUtf8(c.colour));
  }
  // A known name maps to its status, and an unknown one falls back to disconnected instead of
  // failing.
  EXPECT_EQ(tunnelStatusFromName(QStringLiteral("negotiating")), TunnelStatus::negotiating);
  EXPECT_EQ(tunnelStatusFromName(QStringLiteral("bogus")), TunnelStatus::disconnected);
}

}  // namespace
}  // namespace tarnek::testing
