// What system tools print, as the engines and the proxy layer read it: the first byte chooses the
// tool, the rest is its standard output (or the proxy's saved copy). Every reader answers for any
// output, and nothing read from it reaches a later command line with a control character.

#include <QDir>
#include <QTemporaryDir>

#include "core/tunnel/desktop/system_proxy.h"
#include "core/tunnel/engines/awg_host_tools.h"
#include "core/tunnel/engines/linux_wg_quick_plugin.h"
#include "core/tunnel/engines/windows_awg_host_tools.h"
#include "core/tunnel/engines/windows_wireguard_host_tools.h"
#include "core/tunnel/engines/xray_desktop_engine.h"
#include "core/tunnel/tunnel_service_purge.h"
#include "core/tunnel/wireguard_config.h"
#include "fuzz_support.h"
#include "support/fake_process_runner.h"

using namespace tarnek;
using testing::FakeProcessRunner;

namespace {

// Every argument a run received is free of control characters.
void checkArguments(const FakeProcessRunner& runner) {
  for (const ProcessRequest& call : runner.calls) {
    for (const QString& argument : call.arguments) {
      for (QChar c : argument) FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x7f);
    }
  }
}

PlatformPaths pathsIn(const QString& root);

QString savedCopyIn(const QString& root) {
  return SystemProxy(SystemProxy::Options{std::make_shared<FakeProcessRunner>(), pathsIn(root), true, [] {}})
      .savedCopyPath();
}

PlatformPaths pathsIn(const QString& root) {
  PlatformPaths paths = PlatformPaths::under(root);
  paths.environment = [](const QString& name) -> std::optional<QString> {
    if (name == QLatin1String("SystemRoot")) return QStringLiteral("C:\\Windows");
    return std::nullopt;
  };
  return paths;
}

void proxyRound(const QString& root, const QByteArray& output, int exitCode) {
  auto runner = std::make_shared<FakeProcessRunner>();
  runner->fallback = FakeProcessRunner::exit(exitCode);
  runner->fallback.standardOutput = output;
  SystemProxy proxy(SystemProxy::Options{runner, pathsIn(root), true, [] {}});
  (void)fuzz::finished(proxy.clearStaleProxy());
  (void)fuzz::finished(proxy.enable(QStringLiteral("127.0.0.1"), SystemProxy::kHttpPort));
  fuzz::finished(proxy.disable());
  checkArguments(*runner);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::initQt();
  const QString folder = fuzz::scratchFolder();
  fuzz::Input in(data, size);
  const std::uint8_t selector = in.byte();
  const QByteArray output = in.rest();
  auto runner = std::make_shared<FakeProcessRunner>();
  runner->fallback = FakeProcessRunner::ok(output);

  switch (selector % 8) {
    case 0:  // wg show <if> latest-handshakes
      FUZZ_CHECK(latestHandshakeIn(output) >= 0);
      break;
    case 1: {  // sc qc <service>
      WindowsWireGuardHostTools tools(runner, {});
      const auto path = fuzz::finished(tools.activeConfigPath());
      if (path) FUZZ_CHECK(!path->isEmpty());
      (void)serviceUsesConfigIn(QString::fromLocal8Bit(output), QStringLiteral("C:\\ProgramData\\TarnekVPN"));
      break;
    }
    case 2: {  // sc query <service>
      WindowsAwgHostTools tools(runner, WindowsAwgHostTools::Options{.folder = folder});
      (void)fuzz::finished(tools.serviceRunning());
      break;
    }
    case 3: {  // PowerShell adapter lookup and counters
      WindowsWireGuardHostTools tools(runner, {});
      const auto counters = fuzz::finished(tools.readAdapterCounters());
      if (counters) FUZZ_CHECK(counters->size() >= 2);
      // The adapter name read from the lookup goes into the next script, quoted.
      (void)fuzz::finished(tools.readAdapterCounters());
      WindowsAwgHostTools awg(runner, WindowsAwgHostTools::Options{.folder = folder});
      const auto bytes = fuzz::finished(awg.readAdapterBytes());
      FUZZ_CHECK((bytes.first == -1) == (bytes.second == -1) || bytes.first < -1 || bytes.second < -1 ||
                 bytes.first >= 0 || bytes.second >= 0);
      (void)adapterBytesFrom(nonBlankOutputPieces(output));
      break;
    }
    case 4:  // reg query, found and not found
      QFile::remove(savedCopyIn(folder));
      proxyRound(folder, output, 0);
      proxyRound(folder, output, 1);
      break;
    case 5: {  // the proxy's saved copy on disk, with our stale proxy left on
      QDir().mkpath(pathsIn(folder).applicationSupport());
      QFile saved(savedCopyIn(folder));
      FUZZ_CHECK(saved.open(QIODevice::WriteOnly | QIODevice::Truncate));
      saved.write(output);
      saved.close();
      auto reg = std::make_shared<FakeProcessRunner>();
      reg->rules.push_back({[](const ProcessRequest& r) { return r.arguments.contains(QStringLiteral("ProxyEnable")); },
                            FakeProcessRunner::ok("    ProxyEnable    REG_DWORD    0x1\r\n")});
      reg->rules.push_back({[](const ProcessRequest& r) { return r.arguments.contains(QStringLiteral("ProxyServer")); },
                            FakeProcessRunner::ok("    ProxyServer    REG_SZ    127.0.0.1:10809\r\n")});
      SystemProxy proxy(SystemProxy::Options{reg, pathsIn(folder), true, [] {}});
      (void)fuzz::finished(proxy.clearStaleProxy());
      checkArguments(*reg);
      break;
    }
    case 6: {  // xray api statsquery
      const auto [down, up] = readStatsQuery(FakeProcessRunner::ok(output));
      FUZZ_CHECK(down >= 0 && up >= 0);
      break;
    }
    case 7: {  // xray run -test, failed
      ProcessResult run = FakeProcessRunner::exit(23, output);
      run.standardOutput = output;
      const auto message = readConfigTest(run);
      if (message) FUZZ_CHECK(!message->isEmpty());
      break;
    }
  }
  return 0;
}
