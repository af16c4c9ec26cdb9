#pragma once

#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/scheduler.h"
#include "core/platform/platform_paths.h"
#include "core/platform/process_runner.h"
#include "core/tunnel/engines/tun_router.h"
#include "core/tunnel/route_table.h"

namespace tarnek {

class ProcessReaper;

// What the TUN router reaches outside itself. Every field is replaceable; an empty one takes the
// default named on its line.
struct DesktopTunRouterDeps {
  Scheduler* scheduler = &Scheduler::system();
  // Which command lists run: Windows (`route`, `netsh`) or Linux (`ip`).
  RoutePlatform platform = runsOnWindows() ? RoutePlatform::windows : RoutePlatform::linux;
  // Finds the tun2socks program: its full path, none when it is not installed. Empty: none.
  std::function<QCoro::Task<std::optional<QString>>()> resolveProgram;
  // Starts tun2socks. Empty: QtProcessStarter.
  std::shared_ptr<ProcessStarter> starter;
  // Runs the route, address and reader commands. Empty: QtProcessRunner.
  std::shared_ptr<ProcessRunner> runner;
  // The physical network's default gateway (any text; it is parsed before use), none when there
  // is none. Empty: `route print 0.0.0.0` (Windows) or `ip -4 route show default` (Linux).
  std::function<QCoro::Task<std::optional<QString>>()> gatewayProbe;
  // Every address of a host name as text, in the order found; empty when the lookup fails.
  // Empty: the system resolver.
  std::function<QCoro::Task<QStringList>(QString host)> resolveHost;
  // Ties a process to the client's life; true when it is. Empty: not tied.
  std::function<bool(qint64 pid)> bindToAppLife;
  // Whether the adapter exists. Empty: `netsh interface ipv4 show interfaces` (Windows) or
  // <sysClassNet>/tarnektun (Linux).
  std::function<QCoro::Task<bool>()> adapterReady;
  // Whether traffic flows through the tunnel. Empty: a TCP connection to the options' target.
  std::function<QCoro::Task<bool>()> tunProbe;
  // Linux: whether this process shares the host's network namespace (the router then refuses).
  // Empty: inInitialNetworkNamespace.
  std::function<bool()> inInitialNetworkNamespace;
  // SystemRoot for the absolute System32 paths of `route` and `netsh`.
  PlatformPaths paths = PlatformPaths::system();
  QString sysClassNet = QStringLiteral("/sys/class/net");
};

// Turns the Xray sidecar's local SOCKS proxy into a full tunnel: tun2socks makes the adapter
// "tarnektun", both halves of the IPv4 and IPv6 space are routed into it, host routes keep the
// server reachable through the physical gateway, and a TCP probe proves traffic flows.
class DesktopTunRouter final : public TunRouter {
 public:
  struct Options {
    Millis settleDelay{1200};
    Millis adapterWait{5000};
    Millis adapterPoll{250};
    QString probeHost = QStringLiteral("1.1.1.1");
    quint16 probePort = 443;
    Millis probeLimit{5000};
    Millis probeGap{1500};
    int probeTries = 3;
    Millis stopWait{3000};
    Millis killWait{1000};
    Millis commandLimit{10000};
  };

  static inline const QString kTunName = QStringLiteral("tarnektun");
  static inline const QString kSocksProxy = QStringLiteral("socks5://127.0.0.1:10808");

  // The real collaborators: Tun2socksBinaryResolver and the process reaper given (null: one made
  // for this router).
  static DesktopTunRouterDeps systemDeps(std::shared_ptr<ProcessReaper> reaper = nullptr);

  explicit DesktopTunRouter(DesktopTunRouterDeps deps);
  DesktopTunRouter(DesktopTunRouterDeps deps, Options options);
  ~DesktopTunRouter() override;
  DesktopTunRouter(const DesktopTunRouter&) = delete;
  DesktopTunRouter& operator=(const DesktopTunRouter&) = delete;

  QCoro::Task<TunBringUpResult> bringUp(QString serverHost) override;
  // Removes the host routes, stops tun2socks (killed when it has not ended after the stop wait)
  // and waits until a bring-up running beside it has undone what it added.
  QCoro::Task<void> tearDown() override;

  // True while a tun2socks process or a route table is held.
  bool holdsAnything() const;

  // The gateway of the first "0.0.0.0" row of `route print 0.0.0.0` whose third field is an IP
  // address (its canonical text); none without such a row.
  static std::optional<QString> gatewayDeRoutePrint(const QString& text);
  // The first "default via <address>" of `ip -4 route show default` (canonical text).
  static std::optional<QString> gatewayDeIpRoute(const QString& text);
  // Whether `netsh interface ipv4 show interfaces` lists the adapter "tarnektun" by that exact name.
  static bool adaptadorEnSalida(const QString& text);
  // The canonical text of an IP literal (an IPv4-mapped IPv6 address as IPv4); none for
  // anything else.
  static std::optional<QString> canonicalAddress(const QString& text);
  // The parameters of the route table for these server addresses and gateway.
  static TunRouteParams routeParams(QStringList serverIps, QString gateway);

 private:
  // Everything a bring-up or tear-down works on, shared with the running coroutines so they may
  // outlive the router: a bring-up whose router is gone undoes what it added.
  struct State;
  struct Attempt;
  using Shared = std::shared_ptr<State>;

  static QCoro::Task<TunBringUpResult> bringUpIn(Shared s, QString serverHost);
  static QCoro::Task<void> tearDownIn(Shared s);
  static QCoro::Task<std::optional<QString>> findGateway(Shared s);
  static QCoro::Task<QStringList> resolveServerIps(Shared s, QString host);
  static QCoro::Task<bool> adapterExists(Shared s);
  static QCoro::Task<bool> runRoute(Shared s, RouteCommand command);
  static QCoro::Task<bool> probeOnce(Shared s);
  static QCoro::Task<void> dismantle(Shared s);
  static QCoro::Task<void> undo(Shared s, Attempt& attempt);
  static QCoro::Task<void> stopProcess(Shared s, std::shared_ptr<RunningProcess> process);

  Shared state_;
};

}  // namespace tarnek
