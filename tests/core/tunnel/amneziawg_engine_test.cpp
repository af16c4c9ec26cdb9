/*
 * Drives the AmneziaWG engine and its Windows host tools against scripted process answers and a
 * clock that moves only when a test advances it. A test scripts the rig's runner, starts an
 * operation through observe, advances the scheduler, then reads the probe, the recorded calls, the
 * statuses and the config file. Answers have to be scripted before the call that uses them, and
 * scripts meant for the statistics tick go in after the connect, whose own calls would otherwise
 * use them up. Connect takes two counter readings 500 ms apart; once connected, a tick runs each 2
 * s and every third tick also asks for the service state.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <functional>

#include "core/tunnel/amneziawg_config.h"
#include "core/tunnel/engines/windows_wireguard_host_tools.h"
#include "support/awg_rig.h"
#include "support/engine_contract.h"
#include "support/task_probe.h"

using namespace tarnek;
using namespace tarnek::testing;

namespace {

// Plugs the rig into the shared engine contract. The failing arrangements replace only the answer
// to the install or uninstall command, so the contract's failures land on that step.
class AwgHarness final : public EngineContractHarness {
 public:
  std::shared_ptr<TunnelEngine> engine() override { return rig.engine; }
  ManualScheduler& scheduler() override { return rig.scheduler; }
  TunnelConfig config() override { return sampleAmneziaWgConfig(); }
  // A zero exit from the install is not a connection yet: the engine goes on to query the service
  // and look for return traffic, so the rest of the rig is made healthy as well.
  void arrangeConnectSucceeds() override {
    rig.runner->script(rig.awg, QStringLiteral("/installtunnelservice"), {answer(FakeProcessRunner::ok())});
    rig.arrangeHealthy();
  }
  void arrangeConnectFails() override {
    rig.runner->script(rig.awg, QStringLiteral("/installtunnelservice"), {answer(FakeProcessRunner::exit(1))});
  }
  void arrangeConnectThrows() override {
    rig.runner->script(rig.awg, QStringLiteral("/installtunnelservice"), {throwing()});
  }
  // Connect runs the same uninstall command as its first step, so this script hits whichever
  // uninstall comes next after it is set.
  void arrangeDisconnectThrows() override {
    rig.runner->script(rig.awg, QStringLiteral("/uninstalltunnelservice"), {throwing()});
  }
  AwgRig rig;
};

}  // namespace

TARNEK_ENGINE_CONTRACT(AmneziaWgEngine, [] { return std::make_unique<AwgHarness>(); })

TEST(AmneziaWgEngine, ConnectRunsEveryStepWithItsExactArguments) {
  AwgRig rig;
  StatusRecorder rec(rig.engine->statusStream());
  auto probe = observe(rig.engine->connect(sampleAmneziaWgConfig()));
  // Pins the 500 ms gap from both sides: still pending at 499 ms, done at 500 ms.
  rig.scheduler.advance(Millis(499));
  EXPECT_FALSE(probe->done) << "the second counter reading comes after the poll gap";
  rig.scheduler.advance(Millis(1));
  ASSERT_TRUE(probe->done);
  ASSERT_TRUE(probe->get().isSuccess()) << probe->get().error().toString().toStdString();
  EXPECT_EQ(rec.statuses, (std::vector{TunnelStatus::connecting, TunnelStatus::connected}));
  // The part after the dollar sign is also the config file's base name and the adapter name in the
  // statistics script, so the three have to change together.
  EXPECT_EQ(AmneziaWgEngine::serviceName(), QStringLiteral("AmneziaWGTunnel$tarnekawg"));

  // On Windows this turns slashes into backslashes and elsewhere it changes nothing, so the
  // expected paths match on either kind of host.
  const QString folder = QDir::toNativeSeparators(rig.dir.filePath(QStringLiteral("TarnekVPN")));
  const QString file = QDir::toNativeSeparators(folder + QStringLiteral("/tarnekawg.conf"));
  const auto stats = WindowsWireGuardHostTools::adapterStatisticsScript(QStringLiteral("tarnekawg"));
  // The order matters as much as the arguments. A leftover service goes first, the folder is owned
  // and restricted before the file exists in it for others to open, and the file is restricted
  // before the install reads it. The accounts are given as SIDs, LocalSystem and Administrators,
  // because their names differ between Windows languages. The two equal statistics calls at the
  // end are the readings that connect compares.
  const std::vector<std::pair<QString, QStringList>> expected = {
      {rig.awg, QStringList{QStringLiteral("/uninstalltunnelservice"), QStringLiteral("tarnekawg")}},
      {rig.icacls, QStringList{folder, QStringLiteral("/setowner"), QStringLiteral("*S-1-5-32-544")}},
      {rig.icacls,
       QStringList{folder, QStringLiteral("/inheritance:r"), QStringLiteral("/grant:r"), QStringLiteral("*S-1-5-18:(OI)(CI)F"),
        QStringLiteral("*S-1-5-32-544:(OI)(CI)F")}},
      {rig.icacls,
       QStringList{file, QStringLiteral("/inheritance:r"), QStringLiteral("/grant:r"), QStringLiteral("*S-1-5-18:F"),
        QStringLiteral("*S-1-5-32-544:F")}},
      {rig.awg, QStringList{QStringLiteral("/installtunnelservice"), file}},
      {rig.sc, QStringList{QStringLiteral("query"), QStringLiteral("AmneziaWGTunnel$tarnekawg")}},
      {rig.ps, QStringList{QStringLiteral("-NoProfile"), QStringLiteral("-Command"), stats}},
      {rig.ps, QStringList{QStringLiteral("-NoProfile"), QStringLiteral("-Command"), stats}},
  };
  // Stops the test on a different count, since the loop below indexes the recorded calls by the
  // expected list.
  ASSERT_EQ(rig.runner->calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rig.runner->calls[i].program, expected[i].first) << "call " << i;
    EXPECT_EQ(rig.runner->calls[i].arguments, expected[i].second) << "call " << i;
  }
  // The rig counts purges on its own, which is why no purge shows up among the expected calls
  // above.
  EXPECT_EQ(rig.purges, 1) << "the stale service is purged with the engine's runner";
  // Received comes before sent, and the parser relies on that order. Stop makes a missing adapter
  // an error, so it ends in a failed run and not in empty output.
  EXPECT_EQ(stats, QStringLiteral("$s = Get-NetAdapterStatistics -Name 'tarnekawg' -ErrorAction Stop; "
                                  "Write-Output $s.ReceivedBytes; Write-Output $s.SentBytes"));
  // The file has to stay on disk while the tunnel is up, and it must hold exactly what the builder
  // gives for the same config.
  QFile conf(file);
  ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(conf.readAll()), buildAmneziaWgQuickConfig(sampleAmneziaWgConfig()));

  // Disconnect: uninstall, purge, file gone.
  auto down = observe(rig.engine->disconnect());
  // The clock is not moved: a disconnect whose processes answer at once needs no waiting time.
  rig.scheduler.runPending();
  ASSERT_TRUE(down->done);
  // Two in total: the clean-up ahead of the install and the one made by this disconnect. The purge
  // count below adds up the same way.
  EXPECT_EQ(rig.runner->count(rig.awg, QStringLiteral("/uninstalltunnelservice")), 2);
  EXPECT_EQ(rig.purges, 2);
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_EQ(rec.statuses.back(), TunnelStatus::disconnected);
  // The recorder still holds the connect's statuses, so only the last two entries belong to the
  // disconnect.
  EXPECT_EQ(rec.statuses.at(rec.statuses.size() - 2), TunnelStatus::disconnecting);
}

namespace {

// One row of the failure table. Rows fill it by position, so the order of the fields is part of
// the table, and the defaults let a row stop after the code.
struct Case {
  const char* name;
  std::function<void(AwgRig&)> arrange;
  std::function<void(TunnelConfig&)> change = [](TunnelConfig&) {};
  Millis notBefore{0};  // still running just before this
  QString code;
  QString message;                             // empty: the code's own text
  // Runs after the common checks and before the idle period, so it sees only the calls made by the
  // connect itself.
  std::function<void(AwgRig&)> check = [](AwgRig&) {};
};

// GoogleTest finds this by argument lookup and prints the row's name; without it a failing row
// would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AwgConnectFailures : public ::testing::TestWithParam<Case> {};

// Has to equal the private key in the sample config. With any other value the search for it in the
// rig's files would pass without proving anything.
const QString kKey = QStringLiteral("yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=");

TEST_P(AwgConnectFailures, FailsCleanly) {
  const Case& c = GetParam();
  AwgRig rig;
  // The script is laid down before connect starts, and the row's change touches this test's own
  // config object only.
  c.arrange(rig);
  TunnelConfig config = sampleAmneziaWgConfig();
  c.change(config);
  StatusRecorder rec(rig.engine->statusStream());
  auto probe = observe(rig.engine->connect(config));
  // For a row with 5000 ms the clock goes to 4999, where connect must still be pending, and the
  // next single millisecond must finish it. Rows with 0 skip this part.
  if (c.notBefore > Millis(1)) {
    rig.scheduler.advance(c.notBefore - Millis(1));
    EXPECT_FALSE(probe->done) << "answered before " << c.notBefore.count() << " ms";
  }
  // For rows without a wait, this one step is what runs the work already queued.
  rig.scheduler.advance(Millis(1));
  ASSERT_TRUE(probe->done);
  ASSERT_TRUE(probe->get().isFailure());
  EXPECT_EQ(probe->get().error().code(), c.code);
  EXPECT_EQ(probe->get().error().message(),
            c.message.isEmpty() ? AmneziaWgEngine::failureMessage(c.code) : c.message);
  // Connecting is announced even by rows that fail before any process is run, such as the missing
  // program.
  EXPECT_EQ(rec.statuses.front(), TunnelStatus::connecting);
  EXPECT_EQ(rec.statuses.back(), TunnelStatus::failed);
  EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::failed);
  EXPECT_FALSE(QFileInfo::exists(rig.host->configPath())) << "no file left";
  // Goes further than the config path: a copy of the key left under another name would be found
  // here.
  EXPECT_TRUE(rig.filesHolding(kKey).isEmpty()) << "the key is in no file";
  c.check(rig);
  // No tick left behind.
  const size_t calls = rig.runner->calls.size();
  // 20 s has room for ten ticks of 2 s, so a timer that outlived the failure would show up as an
  // extra call.
  rig.scheduler.advance(Millis(20'000));
  EXPECT_EQ(rig.runner->calls.size(), calls);
}

// Used by failures from the install onwards. Even an install that reports failure is followed by a
// second uninstall and purge, so a partly registered service does not stay behind.
const auto cleanedUp = [](AwgRig& rig) {
  EXPECT_EQ(rig.runner->count(rig.awg, QStringLiteral("/uninstalltunnelservice")), 2) << "before and after";
  EXPECT_EQ(rig.purges, 2);
};
// Used by failures found up front: not even the uninstall of a stale service may have been tried.
const auto nothingRun = [](AwgRig& rig) {
  EXPECT_TRUE(rig.runner->calls.empty());
  EXPECT_EQ(rig.purges, 0);
};

// Rows follow the course of a connect: permissions, install, service state, counters, then a
// throwing runner and the checks made before any process. The last row puts a line break into
// tunnelIp; written out as it stands, it would add a PostUp command to the config file, so the
// field is refused first and the message gives its name only.
INSTANTIATE_TEST_SUITE_P(
    Table, AwgConnectFailures,
    ::testing::Values(
        Case{"icacls refuses the file: the empty file is deleted, the key never written",
             [](AwgRig& rig) {
               // Looks at the file at the very moment icacls is asked to restrict it, so writing
               // the key before the permissions are set would fail here.
               rig.runner->onRun = [&rig](const ProcessRequest& r) {
                 if (r.program == rig.icacls && r.arguments.value(0) == rig.host->configPath()) {
                   EXPECT_EQ(QFileInfo(rig.host->configPath()).size(), 0) << "the file is empty while restricted";
                 }
               };
               // Matching on the file's path lets both folder calls through, so the refusal lands
               // on the third icacls call.
               rig.runner->script(rig.icacls, rig.host->configPath(), {answer(FakeProcessRunner::exit(1))});
             },
             [](TunnelConfig&) {}, Millis(0), QStringLiteral("CONF_PERMS_FAILED"), QString(),
             [](AwgRig& rig) { EXPECT_EQ(rig.runner->count(rig.awg, QStringLiteral("/installtunnelservice")), 0); }},
        Case{"the folder's owner cannot be set",
             [](AwgRig& rig) { rig.runner->script(rig.icacls, rig.host->configFolder(), {answer(FakeProcessRunner::exit(5))}); },
             [](TunnelConfig&) {}, Millis(0), QStringLiteral("CONF_PERMS_FAILED")},
        Case{"icacls cannot be started",
             [](AwgRig& rig) { rig.runner->script(rig.icacls, {}, {answer(FakeProcessRunner::notStarted())}); },
             [](TunnelConfig&) {}, Millis(0), QStringLiteral("CONF_PERMS_FAILED")},
        Case{"install exits 1 and prints nothing: the default text",
             [](AwgRig& rig) {
               // With neither error text nor output to quote, the message falls back to the
               // engine's own text for the code.
               rig.runner->script(rig.awg, QStringLiteral("/installtunnelservice"), {answer(FakeProcessRunner::exit(1))});
             },
             [](TunnelConfig&) {}, Millis(0), QStringLiteral("AWG_INSTALL_FAILED"), QString(), cleanedUp},
        Case{"install exits 1 with text: error, line feed, output; the key replaced",
             [](AwgRig& rig) {
               // The two texts are joined by a line feed and then trimmed at the ends only: the
               // leading blanks and the last line feed go, while the CRLF in the middle stays,
               // followed by the joining line feed.
               ProcessResult r = FakeProcessRunner::exit(1, "  Error: bad Jmin\r\n");
               // The program may echo the key it was given, so the engine has to mask it before
               // the text becomes an error message.
               r.standardOutput = ("key " + kKey + " rejected\n").toUtf8();
               rig.runner->script(rig.awg, QStringLiteral("/installtunnelservice"), {answer(r)});
             },
             [](TunnelConfig&) {}, Millis(0), QStringLiteral("AWG_INSTALL_FAILED"),
             QStringLiteral("Error: bad Jmin\r\n\nkey <clave privada> rejected"), cleanedUp},
        Case{"install text cut to its last 2,000 characters",
             [](AwgRig& rig) {
               // 3500 characters go in: 1500 times a, then 2000 times b. Keeping the start, or one
               // character too many, would leave an a in the message.
               rig.runner->script(rig.awg, QStringLiteral("/installtunnelservice"),
                                  {answer(FakeProcessRunner::exit(1, QByteArray(1500, 'a') + QByteArray(2000, 'b')))});
             },
             [](TunnelConfig&) {}, Millis(0), QStringLiteral("AWG_INSTALL_FAILED"), QString(2000, u'b')},
        Case{"sc answers START_PENDING, then 1060: not running after 5 s",
             [](AwgRig& rig) {
               // sc exits with the Windows error number, and 1060 means that the service does not
               // exist.
               ProcessResult missing = FakeProcessRunner::exit(1060);
               missing.standardOutput = "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n\r\n";
               // The first query exits 0 while the service is only starting, so the exit code
               // alone must not count as running. The last answer repeats until the 5 s limit.
               rig.runner->script(
                   rig.sc, QStringLiteral("query"),
                   {answer(FakeProcessRunner::ok("SERVICE_NAME: AmneziaWGTunnel$tarnekawg\r\n"
                                                 "        STATE              : 2  START_PENDING\r\n")),
                    answer(missing)});
             },
             [](TunnelConfig&) {}, Millis(5000), QStringLiteral("AWG_SERVICE_NOT_RUNNING"), QString(), cleanedUp},
        Case{"counters -1, then 0, probe failing: no return traffic at 8 s",
             [](AwgRig& rig) {
               // A failed reading counts as -1, so the step from -1 to 0 looks like growth. It
               // must not be taken for return traffic.
               rig.runner->script(rig.ps, {}, {answer(FakeProcessRunner::exit(1)), answer(FakeProcessRunner::ok("0\r\n0\r\n"))});
             },
             [](TunnelConfig&) {}, Millis(8000), QStringLiteral("AWG_HANDSHAKE_TIMEOUT"), QString(),
             [](AwgRig& rig) {
               // One probe for each 500 ms gap: 8000 / 500 = 16.
               EXPECT_EQ(rig.probes, 16);
               EXPECT_EQ(rig.runner->count(rig.awg, QStringLiteral("/uninstalltunnelservice")), 2);
             }},
        Case{"the runner throws: the error's text",
             [](AwgRig& rig) { rig.runner->script(rig.awg, QStringLiteral("/installtunnelservice"), {throwing()}); },
             [](TunnelConfig&) {}, Millis(0), QStringLiteral("AWG_ERROR"), QStringLiteral("the process runner failed"),
             cleanedUp},
        Case{"no program found: nothing run", [](AwgRig& rig) { rig.binary.reset(); }, [](TunnelConfig&) {}, Millis(0),
             QStringLiteral("AWG_BINARY_MISSING"), QString(), nothingRun},
        Case{"none of the nine values: nothing run, nothing resolved", [](AwgRig&) {},
             [](TunnelConfig& c) { c.obfuscation = ObfuscationConfig{}; }, Millis(0), QStringLiteral("AWG_CONFIG_MISSING"),
             QString(),
             [](AwgRig& rig) {
               EXPECT_TRUE(rig.runner->calls.empty());
               // The nine values are checked before the program is looked up, so when both are
               // missing the config error is the one reported.
               EXPECT_EQ(rig.resolves, 0);
             }},
        Case{"no obfuscation at all", [](AwgRig&) {}, [](TunnelConfig& c) { c.obfuscation.reset(); }, Millis(0),
             QStringLiteral("AWG_CONFIG_MISSING"), QString(), nothingRun},
        Case{"a bad field is named, never its value", [](AwgRig&) {},
             [](TunnelConfig& c) { c.tunnelIp = QStringLiteral("10.0.0.2/32\nPostUp = touch /tmp/x"); }, Millis(0),
             QStringLiteral("AWG_ERROR"), QStringLiteral("Configuración del túnel no válida: tunnelIp"), nothingRun}));

}  // namespace

// The counters are well above zero but never move, and only growth between two readings counts as
// traffic. The probe therefore decides: it says no at 500 and 1000 ms and yes at 1500 ms.
TEST(AmneziaWgEngine, SteadyCountersConnectOnlyThroughTheProbe) {
  AwgRig rig;
  rig.runner->script(rig.ps, {}, {answer(FakeProcessRunner::ok("1200\r\n99\r\n"))});
  rig.probeAnswers = {false, false, true};
  auto probe = observe(rig.engine->connect(sampleAmneziaWgConfig()));
  rig.scheduler.advance(Millis(1499));
  EXPECT_FALSE(probe->done);
  rig.scheduler.advance(Millis(1));
  ASSERT_TRUE(probe->done);
  EXPECT_TRUE(probe->get().isSuccess());
  EXPECT_EQ(rig.probes, 3);
}

// A reading is usable only as a pair. Blank pieces are dropped and the rest trimmed, and one bad
// piece voids both numbers: "abc" with 340 gives -1 and -1, not -1 and 340.
TEST(AmneziaWgEngine, AdapterCounterReadings) {
  struct Reading {
    const char* name;
    ProcessResult result;
    std::pair<std::int64_t, std::int64_t> expected;
  };
  const std::vector<Reading> table = {
      {"CRLF pieces with blank runs", FakeProcessRunner::ok("\r\n 1200 \r\n\r\n340\r\n"), {1200, 340}},
      {"one piece", FakeProcessRunner::ok("1200\r\n"), {-1, -1}},
      {"not a number", FakeProcessRunner::ok("abc\r\n340\r\n"), {-1, -1}},
      {"exit 1", FakeProcessRunner::exit(1), {-1, -1}},
      {"not started", FakeProcessRunner::notStarted(), {-1, -1}},
  };
  for (const auto& row : table) {
    // A fresh rig for each row keeps one row's script from answering the next.
    AwgRig rig;
    rig.runner->script(rig.ps, {}, {answer(row.result)});
    auto read = observe(rig.host->readAdapterBytes());
    ASSERT_TRUE(read->done) << row.name;
    EXPECT_EQ(read->get(), row.expected) << row.name;
  }
  // An exception from the runner is turned into the ordinary "no reading" or "not running" answer,
  // so callers that poll need no handling of their own.
  AwgRig rig;
  rig.runner->script(rig.ps, {}, {throwing()});
  auto thrown = observe(rig.host->readAdapterBytes());
  EXPECT_EQ(thrown->get(), (std::pair<std::int64_t, std::int64_t>{-1, -1}));
  rig.runner->script(rig.sc, QStringLiteral("query"), {throwing()});
  auto running = observe(rig.host->serviceRunning());
  EXPECT_FALSE(running->get()) << "an error counts as not running";
}

namespace {
// Connects and collects the statistics from the first tick on. The subscription is handed out
// through the parameter because it has to outlive this function, and the vector is shared with the
// callback for the same reason. On return the clock stands at the moment of connecting, so callers
// count their ticks of 2 s from there.
std::shared_ptr<std::vector<ByteStats>> connectAndWatch(AwgRig& rig, Subscription& sub) {
  auto stats = std::make_shared<std::vector<ByteStats>>();
  sub = rig.engine->statsStream().subscribe([stats](const ByteStats& s) { stats->push_back(s); });
  auto probe = observe(rig.engine->connect(sampleAmneziaWgConfig()));
  rig.scheduler.advance(Millis(500));
  EXPECT_TRUE(probe->done && probe->get().isSuccess());
  return stats;
}
}  // namespace

TEST(AmneziaWgEngine, TickCountersNeverGoDown) {
  AwgRig rig;
  Subscription sub;
  auto stats = connectAndWatch(rig, sub);
  // Four ticks are traced. The second fails and repeats 500 and 70. The third reads 400 and 90, so
  // the received count holds at 500 while the sent count moves to 90: each counter is kept from
  // falling by itself.
  rig.runner->script(rig.ps, {},
                     {answer(FakeProcessRunner::ok("500\r\n70\r\n")), answer(FakeProcessRunner::exit(1)),
                      answer(FakeProcessRunner::ok("400\r\n90\r\n")), answer(FakeProcessRunner::ok("800\r\n95\r\n"))});
  rig.scheduler.advance(Millis(8000));
  std::vector<std::pair<std::int64_t, std::int64_t>> seen;
  for (const auto& s : *stats) seen.emplace_back(s.bytesIn, s.bytesOut);
  EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, std::int64_t>>{{500, 70}, {500, 70}, {500, 90}, {800, 95}}));
  // Four ticks of 2 s, counted from the moment of connecting and not from the call 500 ms earlier.
  EXPECT_EQ(stats->back().duration, Millis(8000));
  EXPECT_EQ(rig.runner->count(rig.sc), 2) << "the service asked once at connect and on tick 3";
}

TEST(AmneziaWgEngine, ServiceStopSeenOnTheSecondFailedCheck) {
  // Stopping at 0 fails the checks at 6 and 12 s, so the drop comes at 12 s. Stopping at 6001 ms
  // just misses the check at 6 s, so those at 12 and 18 s fail and the drop comes at 18 s.
  for (const Millis stopAfter : {Millis(0), Millis(6001)}) {
    AwgRig rig;
    Subscription sub;
    auto stats = connectAndWatch(rig, sub);
    StatusRecorder rec(rig.engine->statusStream());
    rig.scheduler.advance(stopAfter);
    rig.runner->script(rig.sc, QStringLiteral("query"), {answer(FakeProcessRunner::exit(1060))});
    // Checks run on ticks 3, 6, 9 (6 s, 12 s, 18 s after connecting).
    const Millis drop = stopAfter == Millis(0) ? Millis(12'000) : Millis(18'000);
    // For the later stop this advances 18000 - 6001 - 1 = 11998 ms, to 17999 ms, one millisecond
    // short of the second failed check.
    rig.scheduler.advance(drop - stopAfter - Millis(1));
    EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::connected) << stopAfter.count();
    rig.scheduler.advance(Millis(1));
    EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::disconnected) << stopAfter.count();
    // A service that stops by itself goes straight to disconnected, with neither disconnecting nor
    // failed in between.
    EXPECT_EQ(rec.statuses, std::vector{TunnelStatus::disconnected});
    const size_t published = stats->size();
    // A drop at 12 s gives 12000 / 2000 - 1 = 5 readings, and one at 18 s gives 8.
    EXPECT_EQ(published, static_cast<size_t>(drop / Millis(2000)) - 1) << "the dropping tick publishes nothing";
    rig.scheduler.advance(Millis(10'000));
    EXPECT_EQ(stats->size(), published) << "statistics stopped";
  }
  // One failed check followed by a good one changes nothing.
  AwgRig rig;
  Subscription sub;
  auto stats = connectAndWatch(rig, sub);
  // Checks fall at 6, 12, 18 and 24 s and fail every other time. Counting failures in total would
  // drop the tunnel at 18 s; a good check has to reset the count.
  rig.runner->script(rig.sc, {},
                     {answer(FakeProcessRunner::exit(1060)), answer(FakeProcessRunner::ok("STATE : 4 RUNNING\r\n")),
                      answer(FakeProcessRunner::exit(1060)), answer(FakeProcessRunner::ok("STATE : 4 RUNNING\r\n"))});
  rig.scheduler.advance(Millis(24'000));
  EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::connected);
  EXPECT_EQ(stats->size(), 12u);
}

TEST(AmneziaWgEngine, ATickStillRunningMakesTheNextOneIdle) {
  AwgRig rig;
  Subscription sub;
  auto stats = connectAndWatch(rig, sub);
  rig.runner->script(rig.ps, {}, {answer(FakeProcessRunner::ok("700\r\n10\r\n"), Millis(3000)),
                                  answer(FakeProcessRunner::ok("900\r\n20\r\n"))});
  // Connect has already made readings of its own, so the test counts from here.
  const int before = rig.runner->count(rig.ps);
  rig.scheduler.advance(Millis(4000));  // tick 1 waits on powershell until 5 s; tick 2 finds it busy
  EXPECT_EQ(rig.runner->count(rig.ps), before + 1);
  rig.scheduler.advance(Millis(2000));  // tick at 6 s reads again
  EXPECT_EQ(rig.runner->count(rig.ps), before + 2);
  // The slow tick publishes when its answer arrives at 5 s and the third tick at 6 s. The skipped
  // one is neither queued nor made up for later.
  ASSERT_EQ(stats->size(), 2u);
  EXPECT_EQ(stats->front().bytesIn, 700);
  EXPECT_EQ(stats->back().bytesIn, 900);
}

// Both attempts use the same service name and the same file, so a late clean-up by the older one
// would tear down the newer tunnel.
TEST(AmneziaWgEngine, AbandonedConnectLeavesTheNewerAttemptAlone) {
  AwgRig rig;
  const QString install = QStringLiteral("/installtunnelservice");
  // Attempt A hangs inside the program's install for 20 s.
  rig.runner->script(rig.awg, install, {answer(FakeProcessRunner::ok(), Millis(20'000)), answer(FakeProcessRunner::ok())});
  auto a = observe(rig.engine->connect(sampleAmneziaWgConfig()));
  rig.scheduler.advance(Millis(12'000));
  auto down = observe(rig.engine->disconnect());
  rig.scheduler.runPending();
  ASSERT_TRUE(down->done);

  auto b = observe(rig.engine->connect(sampleAmneziaWgConfig()));
  rig.scheduler.advance(Millis(500));
  ASSERT_TRUE(b->done);
  ASSERT_TRUE(b->get().isSuccess()) << b->get().error().toString().toStdString();
  // Taken once B is connected, so any uninstall beyond this number could come only from A.
  const int uninstalls = rig.runner->count(rig.awg, QStringLiteral("/uninstalltunnelservice"));
  StatusRecorder rec(rig.engine->statusStream());

  // 12000 + 500 + 8000 = 20500 ms, which is past the 20 s that A's install takes.
  rig.scheduler.advance(Millis(8000));  // A's install returns
  ASSERT_TRUE(a->done);
  // A's install exited 0, yet the attempt still fails because it was given up in the meantime.
  EXPECT_TRUE(a->get().isFailure());
  EXPECT_TRUE(rec.statuses.empty()) << "A emits nothing";
  EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::connected);
  EXPECT_EQ(rig.runner->count(rig.awg, QStringLiteral("/uninstalltunnelservice")), uninstalls) << "B's service stays";
  EXPECT_TRUE(QFileInfo::exists(rig.host->configPath())) << "B's file stays";
}

// The counterpart of the test above: with no newer attempt there is nobody else to remove a
// service that appears after the disconnect has cleaned up.
TEST(AmneziaWgEngine, ConnectAbandonedForADisconnectRemovesWhatItsInstallLeft) {
  AwgRig rig;
  rig.runner->script(rig.awg, QStringLiteral("/installtunnelservice"), {answer(FakeProcessRunner::ok(), Millis(20'000))});
  auto a = observe(rig.engine->connect(sampleAmneziaWgConfig()));
  rig.scheduler.advance(Millis(12'000));
  auto down = observe(rig.engine->disconnect());
  rig.scheduler.runPending();
  ASSERT_TRUE(down->done);
  EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::disconnected);
  StatusRecorder rec(rig.engine->statusStream());
  const int uninstalls = rig.runner->count(rig.awg, QStringLiteral("/uninstalltunnelservice"));

  rig.scheduler.advance(Millis(8000));  // the install finishes after the disconnect's clean-up
  ASSERT_TRUE(a->done);
  EXPECT_TRUE(a->get().isFailure());
  EXPECT_TRUE(rec.statuses.empty());
  // Exactly one more uninstall, made by the abandoned attempt itself once its install has
  // returned.
  EXPECT_EQ(rig.runner->count(rig.awg, QStringLiteral("/uninstalltunnelservice")), uninstalls + 1);
  EXPECT_FALSE(QFileInfo::exists(rig.host->configPath()));
}

// Dispose only lets go of the engine's own timer. Unlike disconnect it runs no process and keeps
// the file, so the installed service can carry on without the engine.
TEST(AmneziaWgEngine, DisposeStopsTheTickAndLeavesTheService) {
  AwgRig rig;
  Subscription sub;
  auto stats = connectAndWatch(rig, sub);
  const size_t calls = rig.runner->calls.size();
  rig.engine->dispose();
  // Long enough for five ticks, none of which may run.
  rig.scheduler.advance(Millis(10'000));
  EXPECT_EQ(rig.runner->calls.size(), calls);
  EXPECT_TRUE(stats->empty());
  EXPECT_TRUE(QFileInfo::exists(rig.host->configPath()));
}

TEST(WindowsAwgHostTools, StandardOptionsPurgeThroughTheGivenRunnerBySystemPath) {
  QTemporaryDir dir;
  PlatformPaths paths = PlatformPaths::under(dir.path());
  // Unusual drives are used so that a path built from a fixed C: or from the real environment
  // would not match.
  paths.environment = [](const QString& name) -> std::optional<QString> {
    if (name == QLatin1String("SystemRoot")) return QStringLiteral("D:\\Win");
    if (name == QLatin1String("ProgramData")) return QStringLiteral("E:\\Data");
    return std::nullopt;
  };
  paths.programData = [] { return QStringLiteral("E:\\Data"); };
  auto runner = std::make_shared<FakeProcessRunner>();
  // Answers every call that has no script. As the service is not installed, the purge completes
  // without any clock to wait on.
  runner->fallback = FakeProcessRunner::exit(1060);  // not installed
  WindowsAwgHostTools tools(runner, WindowsAwgHostTools::standardOptions(paths));
  EXPECT_EQ(tools.configPath(), QStringLiteral("E:\\Data\\TarnekVPN\\tarnekawg.conf"));
  auto purge = observe(tools.purgeStaleService(runner));
  ASSERT_TRUE(purge->done);
  // Without this the loop below would pass on an empty list.
  ASSERT_FALSE(runner->calls.empty());
  for (const auto& call : runner->calls) {
    // The full path under SystemRoot is expected, so the sc that runs does not depend on the
    // search path.
    EXPECT_EQ(call.program, QStringLiteral("D:\\Win\\System32\\sc.exe"));
    EXPECT_TRUE(call.arguments.contains(QStringLiteral("AmneziaWGTunnel$tarnekawg")));
  }
}
