/*
 * Checks how a connection state turns into what the tray shows. trayStatusFor reduces the state to
 * a label and a busy flag, and the tooltip, signature and menu are then built from that status.
 * The signature and menu also take the connected and autostart flags as separate arguments.
 * Notification texts skip the status step and compare the previous status with the new state.
 * Expected texts are the literal Spanish UI strings, so a wording change has to be made here too.
 */
#include "core/platform/desktop/tray_model.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tarnek::desktop {
namespace {

using S = TunnelStatus;
// Lets a case leave out the name and still give a country, as the arguments go by position. It
// differs from "": with country "DE", an absent name shows "DE" while an empty one leaves the
// label ending after the dash.
const std::optional<QString> kAbsent;

// Arguments left out become empty optionals, so st(S::connected) has neither name nor country and
// its label falls back to "VPN".
DesktopConnectionState st(S status, std::optional<QString> name = {}, std::optional<QString> country = {}) {
  return {status, std::move(name), std::move(country)};
}

// ---- status label and busy flag ------------------------------------------------------------

struct StatusCase {
  // Becomes the test's name, so it must be unique in the table and hold only letters, digits and
  // hyphens.
  const char* name;
  DesktopConnectionState state;
  // UTF-8 bytes, decoded with fromUtf8 because the labels hold accents, a dash and an ellipsis.
  const char* label;
  bool busy;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StatusCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class TrayStatusTable : public ::testing::TestWithParam<StatusCase> {};

TEST_P(TrayStatusTable, LabelAndBusy) {
  const StatusCase& c = GetParam();
  const TrayStatus status = trayStatusFor(c.state);
  EXPECT_EQ(status.label, QString::fromUtf8(c.label));
  EXPECT_EQ(status.busy, c.busy);
  // The tooltip adds only a prefix to the label, so a connected state reads "TarnekVPN — Conectado
  // — Frankfurt 1".
  EXPECT_EQ(trayToolTip(status), QStringLiteral("TarnekVPN \u2014 ") + QString::fromUtf8(c.label));
}

// The name "X" in the rows that are not connected must not show up in their labels.
INSTANTIATE_TEST_SUITE_P(
    Statuses, TrayStatusTable,
    ::testing::Values(
        // Connected: the name, else the country, else "VPN"; only an absent name counts as missing.
        StatusCase{"connected-name", st(S::connected, "Frankfurt 1", "DE"), "Conectado — Frankfurt 1", false},
        StatusCase{"connected-country", st(S::connected, kAbsent, "DE"), "Conectado — DE", false},
        StatusCase{"connected-neither", st(S::connected), "Conectado — VPN", false},
        StatusCase{"connected-empty-name", st(S::connected, "", "DE"), "Conectado — ", false},
        // Service text stays on one line: control characters and line separators become blanks.
        StatusCase{"connected-control-chars", st(S::connected, QStringLiteral("A\nB\tC\u2028D\u0007")),
                   "Conectado — A B C D ", false},
        StatusCase{"connecting", st(S::connecting, "X"), "Conectando…", true},
        StatusCase{"negotiating", st(S::negotiating, "X"), "Conectando…", true},
        StatusCase{"reconnecting", st(S::reconnecting, "X"), "Reconectando…", true},
        StatusCase{"disconnecting", st(S::disconnecting), "Desconectando…", true},
        StatusCase{"failed", st(S::failed, "X"), "Error de conexión", false},
        StatusCase{"disconnected", st(S::disconnected, "X"), "Desconectado", false}),
    [](const auto& info) {
      // GoogleTest accepts no hyphens in parameter names: "connected-empty-name" runs as
      // connected_empty_name.
      QString n = QString::fromUtf8(info.param.name);
      return n.replace(u'-', u'_').toStdString();
    });

// ---- signature -------------------------------------------------------------------------------

TEST(TraySignature, ChangesOnlyWithLabelConnectedBusyOrAutostart) {
  const TrayStatus connected = trayStatusFor(st(S::connected, "A"));
  // The base view is connected with autostart off. Each inequality below changes one input from
  // it, so a field dropped from the signature fails its own check. A country hidden behind a
  // present name must not count as a change.
  const QString base = traySignature(connected, true, false);
  EXPECT_EQ(base, QStringLiteral("Conectado \u2014 A|true|false|false"));
  // The same view of the tray: the same signature.
  EXPECT_EQ(traySignature(trayStatusFor(st(S::connected, "A", "DE")), true, false), base);
  EXPECT_NE(traySignature(trayStatusFor(st(S::connected, "B")), true, false), base);
  EXPECT_NE(traySignature(connected, false, false), base);
  // Built by hand because trayStatusFor gives no connected state with busy set; this way the busy
  // flag is the only difference.
  EXPECT_NE(traySignature({connected.label, true}, true, false), base);
  EXPECT_NE(traySignature(connected, true, true), base);
  // Connecting and negotiating look alike in the tray.
  EXPECT_EQ(traySignature(trayStatusFor(st(S::connecting)), false, false),
            traySignature(trayStatusFor(st(S::negotiating)), false, false));
}

// ---- menu ------------------------------------------------------------------------------------

TEST(TrayMenu, HasTheEntriesInOrderWithKindsAndFixedLabels) {
  const auto menu = trayMenuFor(trayStatusFor(st(S::disconnected)), false, true);
  // Must be an ASSERT: the loop and the checks below index up to 7 and would read past a shorter
  // menu.
  ASSERT_EQ(menu.size(), 8);
  // Separators have an empty key, so the position and the kind are what identify them.
  const QStringList keys = {"status", "", "toggle", "show", "", "autostart", "", "quit"};
  const QList<TrayMenuKind> kinds = {TrayMenuKind::normal,    TrayMenuKind::separator, TrayMenuKind::normal,
                                     TrayMenuKind::normal,    TrayMenuKind::separator, TrayMenuKind::checkbox,
                                     TrayMenuKind::separator, TrayMenuKind::normal};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(menu[i].key, keys[i]) << i;
    EXPECT_EQ(menu[i].kind, kinds[i]) << i;
  }
  EXPECT_EQ(menu[0].label, QStringLiteral("Desconectado"));
  EXPECT_FALSE(menu[0].enabled);
  EXPECT_EQ(menu[3].label, QStringLiteral("Abrir TarnekVPN"));
  EXPECT_TRUE(menu[3].enabled);
  EXPECT_EQ(menu[5].label, QStringLiteral("Iniciar con el sistema"));
  EXPECT_TRUE(menu[5].enabled);
  EXPECT_TRUE(menu[5].checked);
  EXPECT_EQ(menu[7].label, QStringLiteral("Salir"));
  EXPECT_TRUE(menu[7].enabled);
  EXPECT_FALSE(trayMenuFor(trayStatusFor(st(S::disconnected)), false, false)[5].checked);
}

TEST(TrayMenu, ToggleEntryFollowsTheStatus) {
  // The label follows the connected flag and the enabled state follows busy. Reconnecting is not
  // connected but is busy, so it shows "Conectar" greyed out; failed is neither, so it shows
  // "Conectar" ready to click.
  const struct {
    S status;
    const char* label;
    bool enabled;
  } cases[] = {
      {S::connecting, "Conectar", false},     {S::negotiating, "Conectar", false},
      {S::connected, "Desconectar", true},    {S::reconnecting, "Conectar", false},
      {S::disconnecting, "Conectar", false},  {S::failed, "Conectar", true},
      {S::disconnected, "Conectar", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(tunnelStatusName(c.status).toStdString());
    const auto menu = trayMenuFor(trayStatusFor(st(c.status)), c.status == S::connected, false);
    EXPECT_EQ(menu[2].label, QString::fromLatin1(c.label));
    EXPECT_EQ(menu[2].enabled, c.enabled);
  }
}

// ---- notification texts ----------------------------------------------------------------------

struct NoticeCase {
  S previous;
  DesktopConnectionState state;
  // No value means that the transition must stay silent.
  std::optional<const char*> text;
};

void PrintTo(const NoticeCase& c, std::ostream* os) {
  *os << tunnelStatusName(c.previous).toStdString() << " -> " << tunnelStatusName(c.state.status).toStdString();
}

class NotificationTextTable : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(NotificationTextTable, Text) {
  const NoticeCase& c = GetParam();
  const auto text = notificationTextFor(c.previous, c.state);
  // The two outcomes are checked apart so that a failure can print the unwanted text. The streamed
  // part runs only when the check fails, which is when text holds a value to dereference.
  if (!c.text) {
    EXPECT_FALSE(text.has_value()) << text->toStdString();
  } else {
    // Compares the optional itself with the string: an absent text counts as unequal and fails the
    // check without being dereferenced.
    EXPECT_EQ(text, QString::fromUtf8(*c.text));
  }
}

const char* const kLost = "VPN desconectada. Tu tráfico ya no está protegido.";
// An empty optional, not a null pointer: a null const char* would count as a present text and be
// decoded.
const std::optional<const char*> kNone;

// Both ends of the transition matter. Going to disconnected warns after connected but stays silent
// after disconnecting, the status of a shutdown in progress. No name generator is given, so the
// tests are numbered and PrintTo supplies the readable transition.
INSTANTIATE_TEST_SUITE_P(
    Transitions, NotificationTextTable,
    ::testing::Values(
        NoticeCase{S::negotiating, st(S::connected, "Madrid 2", "ES"), "Conectado a Madrid 2. Tu tráfico está protegido."},
        NoticeCase{S::connecting, st(S::connected, kAbsent, "ES"), "Conectado a ES. Tu tráfico está protegido."},
        NoticeCase{S::reconnecting, st(S::connected), "Conectado a VPN. Tu tráfico está protegido."},
        // Same status: none, whatever else changed.
        NoticeCase{S::connected, st(S::connected, "Other"), kNone},
        NoticeCase{S::failed, st(S::failed), kNone},
        // Disconnected only after connected or reconnecting.
        NoticeCase{S::connected, st(S::disconnected), kLost},
        NoticeCase{S::reconnecting, st(S::disconnected), kLost},
        NoticeCase{S::connecting, st(S::disconnected), kNone},
        NoticeCase{S::disconnecting, st(S::disconnected), kNone},
        NoticeCase{S::failed, st(S::disconnected), kNone},
        // Failed always.
        NoticeCase{S::connecting, st(S::failed), "Se perdió la conexión con el servidor VPN."},
        NoticeCase{S::connected, st(S::failed), "Se perdió la conexión con el servidor VPN."},
        // Busy statuses never notify.
        NoticeCase{S::disconnected, st(S::connecting), kNone},
        NoticeCase{S::connected, st(S::reconnecting), kNone},
        NoticeCase{S::connected, st(S::disconnecting), kNone}));

// ---- markup, icon path -----------------------------------------------------------------------

TEST(NotificationMarkup, EscapesOnlyForServersReadingMarkup) {
  // Each special character is escaped once. Replacing & after < would turn the first escape into
  // "&amp;lt;". Quotes pass unchanged.
  EXPECT_EQ(escapeNotificationMarkup(QStringLiteral("a<b>&c</b>\"'")), QStringLiteral("a&lt;b&gt;&amp;c&lt;/b&gt;\"'"));
  // Either capability, body-markup or body-hyperlinks, is enough to require escaping; plain "body"
  // is not.
  EXPECT_TRUE(readsBodyAsMarkup({"body", "body-markup"}));
  EXPECT_TRUE(readsBodyAsMarkup({"body-hyperlinks"}));
  EXPECT_FALSE(readsBodyAsMarkup({"body", "actions", "persistence"}));
  EXPECT_FALSE(readsBodyAsMarkup({}));
}

TEST(TrayIconPath, JoinsTheAssetFoldersWithBackslashes) {
  EXPECT_EQ(trayIconPathFor(QStringLiteral("C:\\Program Files\\TarnekVPN")),
            QStringLiteral("C:\\Program Files\\TarnekVPN\\data\\app_assets\\assets\\images\\tray_icon.ico"));
  // A trailing backslash on the folder must not be doubled in the joined path.
  EXPECT_EQ(trayIconPathFor(QStringLiteral("C:\\TarnekVPN\\")),
            QStringLiteral("C:\\TarnekVPN\\data\\app_assets\\assets\\images\\tray_icon.ico"));
}

}  // namespace
}  // namespace tarnek::desktop
