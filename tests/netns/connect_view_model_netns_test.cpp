// The one-button connect driven through the connect screen's view model, with the real WireGuard
// engine against a wireguard-go peer. The client side builds the connection UI over the rig's
// container as the application does; the press registers the device and connects with a session
// key the client makes itself. The peer learns that key the way a real server would, from the
// service: just before the plug-in brings the tunnel up, it is admitted with the key the
// stand-in received in the connect request.

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include "core/l10n/active_locale.h"
#include "core/platform/device_identity_manager.h"
#include "core/platform/x25519.h"
#include "features/connection/presentation/providers/connection_ui.h"
#include "features/connection/presentation/screens/connect_view_model.h"
#include "netns/lab_connect.h"

using namespace tarnek;
using namespace tarnek::testing::netns;

namespace {

// The plug-in's tool runner. Before every `wg-quick up` it runs `admit()`'s argument vector
// first (nothing when that is empty), so the peer knows the client before the tunnel exists.
class AdmittingRunner final : public ProcessRunner {
 public:
  std::function<QStringList()> admit;
  std::vector<ProcessResult> admissions;

  QCoro::Task<ProcessResult> run(ProcessRequest request) override {
    const bool up = QFileInfo(request.program).fileName() == QLatin1String("wg-quick") &&
                    request.arguments.value(0) == QLatin1String("up");
    if (up && admit) {
      if (const QStringList argv = admit(); !argv.isEmpty()) {
        ProcessRequest first;
        first.program = argv.first();
        first.arguments = argv.mid(1);
        first.timeLimit = Millis(10000);
        admissions.push_back(co_await inner_.run(std::move(first)));
      }
    }
    co_return co_await inner_.run(std::move(request));
  }

 private:
  QtProcessRunner inner_;
};

// The public_key of the last connect request the stand-in received; empty when there is none.
QString lastSentKey(const tarnek::testing::ConnectRig& rig) {
  const QStringList keys = rig.sentKeys(QStringLiteral("/connect/multi-profile"));
  return keys.isEmpty() ? QString() : keys.back();
}

// The public key of the PrivateKey line of a wg-quick file; empty when there is none.
QString publicKeyOfConfig(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  static const QRegularExpression line(QStringLiteral("^\\s*PrivateKey\\s*=\\s*(\\S+)\\s*$"),
                                       QRegularExpression::MultilineOption);
  const auto match = line.match(QString::fromLatin1(f.readAll()));
  if (!match.hasMatch()) return {};
  const auto publicKey = x25519PublicKey(QByteArray::fromBase64(match.captured(1).toLatin1()));
  return publicKey ? QString::fromLatin1(publicKey->toBase64()) : QString();
}

}  // namespace

// Child role: the stand-in, the container, the connection UI and the view model inside the
// client namespace.
TEST(ChildRoleNetns, ConnectScreenClient) {
  if (env(kRole) != QLatin1String("screen")) GTEST_SKIP() << "helper role only";
  ASSERT_FALSE(inInitialNetworkNamespace()) << "the client side must run in a test namespace";
  auto runner = std::make_shared<AdmittingRunner>();
  const LabWireGuard wg = labWireGuard(runner);
  ASSERT_TRUE(wg.plugin) << wg.whyNot.toStdString();

  QStringList asked;
  tarnek::testing::ConnectRig rig{labRigSetup(wg, &asked)};
  ASSERT_TRUE(rig.started) << rig.error.toStdString();
  QStringList admitted;
  runner->admit = [&rig, &admitted]() -> QStringList {
    const QString key = lastSentKey(rig);
    if (key.isEmpty()) return {};
    admitted << key;
    return {QStringLiteral("ip"),
            QStringLiteral("netns"),
            QStringLiteral("exec"),
            env("TARNEK_PEER_NS"),
            QStringLiteral("wg"),
            QStringLiteral("set"),
            peerInterface(),
            QStringLiteral("peer"),
            key,
            QStringLiteral("allowed-ips"),
            kTunnelRange};
  };
  const auto noMoreAdmissions = qScopeGuard([&runner] { runner->admit = nullptr; });

  // Signed in, as the app is before its connect screen shows; the device is not registered yet.
  AppContainer& c = *rig.container;
  const auto signedIn = tarnek::testing::waitFor(
      c.authRepository().login(QStringLiteral("demo@tarnek.test"), QStringLiteral("demo-password"), true));
  ASSERT_TRUE(signedIn.isSuccess()) << signedIn.error().toString().toStdString();
  ASSERT_TRUE(rig.service.requestsTo("POST", QStringLiteral("/devices")).empty());

  // The connection UI as main.cpp builds it, and the connect screen's view model over it.
  ConnectionUiRuntime runtime(c.scheduler(), c.apiClient(), c.connectionManager(), c.deviceIdentityManager(),
                              c.selectedRegion());
  ConnectViewModel vm(runtime.ui());
  QStringList statuses{vm.status()};
  QStringList snacks;
  QObject::connect(&vm, &ConnectViewModel::changed, [&] {
    if (statuses.back() != vm.status()) statuses << vm.status();
  });
  QObject::connect(&vm, &ConnectViewModel::snackBar, [&](const QString& text, const QString&) { snacks << text; });
  ASSERT_EQ(vm.status(), QStringLiteral("disconnected"));
  ASSERT_FALSE(vm.connected());

  // Press: the device is registered, the lab server is picked for the stored region, connected.
  vm.toggle();
  const bool up =
      tarnek::testing::spinUntil([&] { return vm.connected() || vm.status() == QLatin1String("failed"); }, 60000);
  ASSERT_TRUE(up && vm.connected()) << "statuses: " << statuses.join(u' ').toStdString()
                                    << "; detail: " << vm.statusDetailText().toStdString()
                                    << "; snack bar: " << snacks.join(u'|').toStdString();
  EXPECT_TRUE(snacks.isEmpty()) << snacks.join(u'|').toStdString();
  ASSERT_GE(statuses.size(), 3);
  EXPECT_EQ(statuses.front(), QStringLiteral("disconnected"));
  EXPECT_TRUE(statuses.at(1) == QLatin1String("connecting") || statuses.at(1) == QLatin1String("negotiating"))
      << statuses.join(u' ').toStdString();
  EXPECT_TRUE(statuses.contains(QStringLiteral("negotiating"))) << statuses.join(u' ').toStdString();
  EXPECT_EQ(statuses.back(), QStringLiteral("connected"));
  EXPECT_EQ(vm.protocol(), QStringLiteral("wireguard"));
  EXPECT_EQ(rig.service.requestsTo("POST", QStringLiteral("/devices")).size(), 1u);
  const auto connects = rig.service.requestsTo("POST", QStringLiteral("/connect/multi-profile"));
  ASSERT_EQ(connects.size(), 1u);
  const auto body = connects.front().json();
  ASSERT_TRUE(body);
  EXPECT_EQ(json::text(*body, "preferred_server_id").value_or(QString()), QStringLiteral("lab-1"));

  // The server card: the lab server's country on the connect screen alone, its city and country
  // while the server list is loaded (as when the list screen is open).
  const AppLocalizations& l10n = ActiveLocale::instance().localizations();
  EXPECT_EQ(vm.serverTitle(), countryName(QStringLiteral("US"), l10n));
  EXPECT_EQ(vm.serverSubtitle(), QString());
  {
    Subscription listWatch = runtime.serverList().watch([](const ServerListValue::Snapshot&) {});
    ASSERT_TRUE(tarnek::testing::spinUntil([&] { return !runtime.serverList().snapshot().loading; }, 10000));
    EXPECT_EQ(vm.serverTitle(), QStringLiteral("Lab"));
    EXPECT_EQ(vm.serverSubtitle(), countryName(QStringLiteral("US"), l10n));
    EXPECT_EQ(vm.serverAccessibleName(), QStringLiteral("Lab. ") + countryName(QStringLiteral("US"), l10n));
  }

  // The tunnel: up, its configuration owner-only, keyed with the session key the client made,
  // sent and stored, which the peer was given before the tunnel came up.
  EXPECT_EQ(wg.engine->currentStatus(), TunnelStatus::connected);
  EXPECT_TRUE(wg.plugin->interfaceExists());
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(wg.plugin->configPath()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const QString sent = lastSentKey(rig);
  ASSERT_FALSE(sent.isEmpty());
  EXPECT_EQ(admitted, QStringList{sent});
  ASSERT_EQ(runner->admissions.size(), 1u);
  EXPECT_TRUE(runner->admissions.front().succeeded()) << runner->admissions.front().standardError.toStdString();
  EXPECT_EQ(publicKeyOfConfig(wg.plugin->configPath()), sent);
  const auto stored = tarnek::testing::waitFor(
      c.secureKeyStorage().read(QString::fromLatin1(DeviceIdentityManager::kSessionPublicKey)));
  ASSERT_TRUE(stored.isSuccess());
  EXPECT_EQ(stored.value().value_or(QString()), sent);

  // Traffic through the tunnel to the HTTP helper in the peer namespace.
  EXPECT_TRUE(tarnek::testing::waitFor(probeConnectivity(wg.target), 10000));
  EXPECT_TRUE(vm.connected());

  // Press again: disconnected, the tunnel and its file gone, the service told once. The screen
  // shows "disconnected" as soon as the tunnel is down; the stop ends after the service's notice,
  // when the state the screens read is the initial one again (no connection id).
  const qsizetype pressedAt = statuses.size();
  vm.toggle();
  ASSERT_TRUE(tarnek::testing::spinUntil(
      [&] { return vm.status() == QLatin1String("disconnected") && !runtime.providers().currentState().connectionId; },
      30000))
      << statuses.join(u' ').toStdString();
  const QStringList afterPress = statuses.mid(pressedAt);
  EXPECT_EQ(afterPress, (QStringList{QStringLiteral("disconnecting"), QStringLiteral("disconnected")}))
      << statuses.join(u' ').toStdString();
  EXPECT_FALSE(vm.connected());
  EXPECT_EQ(wg.engine->currentStatus(), TunnelStatus::disconnected);
  EXPECT_FALSE(wg.plugin->interfaceExists()) << "interface gone";
  EXPECT_FALSE(QFileInfo::exists(wg.plugin->configPath())) << "configuration file gone";
  EXPECT_EQ(rig.service.requestsTo("POST", QStringLiteral("/disconnect")).size(), 1u);
  EXPECT_TRUE(snacks.isEmpty()) << snacks.join(u'|').toStdString();
}

TEST(NetnsConnectViewModel, ConnectButtonConnectsThroughARealPeerAndDisconnects) {
  if (const std::string why = parentSkipReason(); !why.empty()) GTEST_SKIP() << why;
  // No client yet: the client makes its session key at the press, and the peer admits it then.
  LabPeer peer;
  peer.start(QString());
  ASSERT_FALSE(::testing::Test::HasFailure());
  peer.expectClientPasses(QStringLiteral("screen"), QStringLiteral("ConnectScreenClient"),
                          {{QStringLiteral("TARNEK_PEER_NS"), peer.lab.peerNs}});
}
