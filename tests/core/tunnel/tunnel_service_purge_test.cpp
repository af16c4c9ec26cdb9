/*
 * Checks the cleanup that stops and deletes leftover WireGuard and AmneziaWG tunnel services, and
 * the rule that decides whether a service is ours. ScRunner takes the place of sc.exe: it answers
 * from a table of fixed output and records each call, so a case compares the whole sequence of
 * query, qc, stop and delete. A ManualScheduler holds the clock, which lets the wait after a
 * removal be checked to the millisecond. Ownership rests on the configuration path in the qc
 * output, so a service with the expected name but a configuration elsewhere must survive.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/async/manual_scheduler.h"
#include "core/tunnel/tunnel_service_purge.h"
#include "support/fake_process_runner.h"
#include "support/task_probe.h"

using namespace tarnek;
using namespace tarnek::testing;

namespace {

const QString kSc = QStringLiteral("C:\\Windows\\System32\\sc.exe");

QByteArray queryOutput(const char* service, const char* state) {
  return QByteArray("\r\nSERVICE_NAME: ") + service +
         " \r\n        TYPE               : 10  WIN32_OWN_PROCESS  \r\n        STATE              : " + state +
         " \r\n                                (STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)\r\n"
         "        WIN32_EXIT_CODE    : 0  (0x0)\r\n        SERVICE_EXIT_CODE  : 0  (0x0)\r\n"
         "        CHECKPOINT         : 0x0\r\n        WAIT_HINT          : 0x0\r\n";
}
// The default answer of ScRunner, so a case lists only the services that exist. The exit code 1060
// matches the code in the text.
const ProcessResult kNotInstalled = [] {
  ProcessResult r = FakeProcessRunner::exit(1060);
  r.standardOutput =
      "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n\r\n"
      "The specified service does not exist as an installed service.\r\n\r\n";
  return r;
}();

// Only the service name and the binary path vary. DISPLAY_NAME says WireGuard even in the
// AmneziaWG cases, so it cannot be what identifies a service.
QByteArray qcOutput(const char* service, const char* binaryPath) {
  return QByteArray("[SC] QueryServiceConfig SUCCESS\r\n\r\nSERVICE_NAME: ") + service +
         "\r\n        TYPE               : 10  WIN32_OWN_PROCESS \r\n        START_TYPE         : 3   DEMAND_START\r\n"
         "        ERROR_CONTROL      : 1   NORMAL\r\n        BINARY_PATH_NAME   : " + binaryPath +
         "\r\n        LOAD_ORDER_GROUP   : \r\n        TAG                : 0\r\n"
         "        DISPLAY_NAME       : WireGuard Tunnel: wg0\r\n        DEPENDENCIES       : Nsi\r\n"
         "                           : TcpIp\r\n        SERVICE_START_NAME : LocalSystem\r\n";
}
const char* kOurWireGuard = "\"C:\\Program Files\\WireGuard\\wireguard.exe\" /tunnelservice \"C:\\ProgramData\\TarnekVPN\\wg0.conf\"";

// Answers `sc <verb> <service>` from a table; a service named in `throwsFor` makes the run throw.
class ScRunner final : public ProcessRunner {
 public:
  QMap<QString, ProcessResult> answers;  // "verb service"
  QString throwsFor;
  std::vector<QString> calls;

  // The call is recorded before any throw, so a query that fails still appears in the expected
  // sequence.
  QCoro::Task<ProcessResult> run(ProcessRequest request) override {
    EXPECT_EQ(request.program, kSc);
    const QString key = request.arguments.join(u' ');
    calls.push_back(key);
    // value(1) gives an empty string when there is no second argument; the isEmpty() test keeps
    // that from matching a case that wants no failure.
    if (!throwsFor.isEmpty() && request.arguments.value(1) == throwsFor) throw std::runtime_error("sc vanished");
    co_return answers.value(key, kNotInstalled);
  }
};

// An empty isWindows does not stop the purge: the cases that leave it out still expect calls, and
// only false means nothing runs. The removed field is both the expected result and the switch for
// the timing check.
struct Case {
  const char* name;
  bool wireGuard;  // which purge
  std::optional<bool> isWindows;
  QMap<QString, ProcessResult> answers;
  QString throwsFor;
  bool removed;
  std::vector<QString> calls;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TunnelServicePurge : public ::testing::TestWithParam<Case> {};

TEST_P(TunnelServicePurge, RemovesOnlyOurInstalledServices) {
  const Case& c = GetParam();
  ManualScheduler scheduler;
  auto runner = std::make_shared<ScRunner>();
  runner->answers = c.answers;
  runner->throwsFor = c.throwsFor;
  TunnelServicePurgeOptions options;
  options.isWindows = c.isWindows;
  options.runProcess = runner;
  options.scheduler = &scheduler;
  options.paths = PlatformPaths::under("/unused");
  // Our configuration folder is looked for under this path, so it has to match the C:\ProgramData
  // paths in the fixtures.
  options.paths.programData = [] { return QStringLiteral("C:\\ProgramData"); };
  auto purge = observe(c.wireGuard ? purgeStaleWireGuardService(options) : purgeStaleAmneziaWgService(options));
  // Runs what is already due without moving the clock. A purge that removed nothing must be
  // finished by now, since no time is advanced for it.
  scheduler.runPending();
  if (c.removed) {
    // The service manager gets 700 ms to let go of a removed service.
    scheduler.advance(Millis(699));
    EXPECT_FALSE(purge->done);
    scheduler.advance(Millis(1));
  }
  ASSERT_TRUE(purge->done);
  EXPECT_EQ(purge->get(), c.removed);
  EXPECT_EQ(runner->calls, c.calls);
}

// The WireGuard purge tries the plain name wg0 first and then this one; the AmneziaWG purge tries
// only the name below.
const QString kWgt = QStringLiteral("WireGuardTunnel$wg0");
const QString kAwg = QStringLiteral("AmneziaWGTunnel$tarnekawg");

// Each service goes through query, qc, stop and delete, and the chain ends early when it is not
// installed, when qc fails or when the configuration is not ours. Exit codes 1062 (not started)
// and 1072 (already marked for deletion) do not change the result. Removing wg0, or an exception
// while querying it, still leads on to the second name.
INSTANTIATE_TEST_SUITE_P(
    Cases, TunnelServicePurge,
    ::testing::Values(
        Case{"only WireGuardTunnel$wg0 installed",
             true,
             std::nullopt,
             {{"query " + kWgt, FakeProcessRunner::ok(queryOutput("WireGuardTunnel$wg0", "4  RUNNING"))},
              {"qc " + kWgt, FakeProcessRunner::ok(qcOutput("WireGuardTunnel$wg0", kOurWireGuard))}},
             {},
             true,
             {"query wg0", "query " + kWgt, "qc " + kWgt, "stop " + kWgt, "delete " + kWgt}},
        Case{"a stopping service is removed too, whatever stop and delete answer",
             true,
             true,
             {{"query wg0", FakeProcessRunner::ok(queryOutput("wg0", "3  STOP_PENDING"))},
              {"qc wg0", FakeProcessRunner::ok(qcOutput("wg0", "\"C:\\svc.exe\" config-file=\"c:/programdata/tarnekvpn/WG_7.conf\""))},
              {"stop wg0", FakeProcessRunner::exit(1062)},
              {"delete wg0", FakeProcessRunner::exit(1072)}},
             {},
             true,
             {"query wg0", "qc wg0", "stop wg0", "delete wg0", "query " + kWgt}},
        Case{"a user's own tunnel of the same name is left alone",
             true,
             std::nullopt,
             {{"query " + kWgt, FakeProcessRunner::ok(queryOutput("WireGuardTunnel$wg0", "4  RUNNING"))},
              {"qc " + kWgt, FakeProcessRunner::ok(qcOutput("WireGuardTunnel$wg0",
                                                             "\"C:\\Program Files\\WireGuard\\wireguard.exe\" "
                                                             "/tunnelservice \"C:\\Users\\ana\\wg0.conf\""))}},
             {},
             false,
             {"query wg0", "query " + kWgt, "qc " + kWgt}},
        Case{"sc qc failing spares the service",
             false,
             std::nullopt,
             {{"query " + kAwg, FakeProcessRunner::ok(queryOutput("AmneziaWGTunnel$tarnekawg", "4  RUNNING"))},
              {"qc " + kAwg, FakeProcessRunner::exit(5)}},
             {},
             false,
             {"query " + kAwg, "qc " + kAwg}},
        Case{"the AmneziaWG service with our configuration",
             false,
             std::nullopt,
             {{"query " + kAwg, FakeProcessRunner::ok(queryOutput("AmneziaWGTunnel$tarnekawg", "4  RUNNING"))},
              {"qc " + kAwg,
               FakeProcessRunner::ok(qcOutput("AmneziaWGTunnel$tarnekawg",
                                              "\"C:\\Program Files\\AmneziaWG\\amneziawg.exe\" /tunnelservice "
                                              "\"C:\\ProgramData\\TarnekVPN\\tarnekawg.conf\""))}},
             {},
             true,
             {"query " + kAwg, "qc " + kAwg, "stop " + kAwg, "delete " + kAwg}},
        Case{"an error on one name does not stop the next",
             true,
             std::nullopt,
             {{"query " + kWgt, FakeProcessRunner::ok(queryOutput("WireGuardTunnel$wg0", "4  RUNNING"))},
              {"qc " + kWgt, FakeProcessRunner::ok(qcOutput("WireGuardTunnel$wg0", kOurWireGuard))}},
             QStringLiteral("wg0"),
             true,
             {"query wg0", "query " + kWgt, "qc " + kWgt, "stop " + kWgt, "delete " + kWgt}},
        Case{"not Windows: nothing runs", true, false, {}, {}, false, {}},
        Case{"not Windows: nothing runs (AmneziaWG)", false, false, {}, {}, false, {}}));

// The folder is compared without regard to case or slash direction, with the path quoted or bare.
// The .conf file must sit directly in it: a subfolder, a step through .., and a path that merely
// contains the folder further in are refused. TarnekVPN2 shows that a shared prefix is not enough,
// and wg0.conf.bak that .conf has to end the name.
TEST(ServiceUsesConfigIn, OnlyAConfigurationDirectlyInOurFolder) {
  const QString folder = QStringLiteral("C:\\ProgramData\\TarnekVPN");
  struct Row {
    const char* binaryPath;
    bool ours;
  } rows[] = {
      {kOurWireGuard, true},
      {"\"C:\\svc.exe\" config-file=\"C:/PROGRAMDATA/tarnekvpn/wg_1.conf\" x=\"y\"", true},
      {"C:\\svc.exe /tunnelservice C:\\ProgramData\\TarnekVPN\\wg0.conf", true},
      {"\"C:\\svc.exe\" /tunnelservice \"C:\\ProgramData\\TarnekVPN\\sub\\wg0.conf\"", false},
      {"\"C:\\svc.exe\" /tunnelservice \"C:\\ProgramData\\TarnekVPN\\..\\Other\\wg0.conf\"", false},
      {"\"C:\\svc.exe\" /tunnelservice \"C:\\ProgramData\\TarnekVPN2\\wg0.conf\"", false},
      {"\"C:\\svc.exe\" /tunnelservice \"D:\\x\\C:\\ProgramData\\TarnekVPN\\wg0.conf\"", false},
      {"\"C:\\svc.exe\" /tunnelservice \"C:\\ProgramData\\TarnekVPN\\wg0.conf.bak\"", false},
      {"\"C:\\ProgramData\\TarnekVPN\\svc.exe\"", false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(serviceUsesConfigIn(qcOutput("wg0", r.binaryPath), folder), r.ours) << r.binaryPath;
  }
  // Output with no binary path line proves nothing about ownership, so the answer is false and the
  // service would be spared.
  EXPECT_FALSE(serviceUsesConfigIn("[SC] OpenService FAILED 1060:\r\n", folder));
  // The same output is accepted in the first row above; with no folder to compare against, it must
  // not match.
  EXPECT_FALSE(serviceUsesConfigIn(qcOutput("wg0", kOurWireGuard), QString()));
}

}  // namespace
