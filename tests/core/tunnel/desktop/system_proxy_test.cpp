/*
 * Checks that switching the Windows system proxy on saves the user's three settings, and that
 * switching it off, a failed write or the next start puts them back. FakeRegistry answers reg.exe
 * commands from a map, so a test can compare the values before and after as well as the commands
 * issued. Rig ties that registry to a temporary folder holding the saved copy. Several SystemProxy
 * objects made from one Rig share both, which is how a restart after a crash is played out.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "core/tunnel/desktop/system_proxy.h"
#include "support/fake_process_runner.h"
#include "support/task_probe.h"

using namespace tarnek;
using namespace tarnek::testing;

namespace {

const QString kReg = QStringLiteral("C:\\Windows\\System32\\reg.exe");
const QString kKey = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");

// Real `reg query` answers, CRLF and all.
ProcessResult queryAnswer(const QString& name, const QString& type, const QString& data) {
  // Builds the layout that the parser must cope with: a blank line, the key, then an indented line
  // such as "    ProxyEnable    REG_DWORD    0x1" with four spaces between the columns.
  return FakeProcessRunner::ok(("\r\n" + kKey + "\r\n    " + name + "    " + type + "    " + data + "\r\n\r\n").toLocal8Bit());
}
// A missing value shows up as exit code 1, and the tests expect it to mean "absent".
const ProcessResult kMissing =
    FakeProcessRunner::exit(1, "ERROR: The system was unable to find the specified registry key or value.\r\n");

// The per-user Internet Settings key behind reg.exe: query, add and delete with their exit codes.
class FakeRegistry final : public ProcessRunner {
 public:
  // The data is kept as it was given to `reg add`, so a REG_DWORD is held in decimal and turned
  // into hex only when queried.
  struct Value {
    QString type;
    QString data;
  };
  QMap<QString, Value> values;
  std::vector<QStringList> calls;
  int failAddNumber = 0;  // the n-th `reg add` (1-based) exits 1; 0: none fails

  // The request is taken by value and so lives in the coroutine frame, which keeps the reference
  // to its arguments valid. The checks are EXPECT and not ASSERT because ASSERT expands to a plain
  // return, which a coroutine may not contain.
  QCoro::Task<ProcessResult> run(ProcessRequest request) override {
    EXPECT_EQ(request.program, kReg);
    const QStringList& a = request.arguments;
    calls.push_back(a);
    EXPECT_EQ(a.value(1), kKey);
    const QString verb = a.value(0);
    // The arguments run verb, key, /v, name, so the name is at index 3 for all three verbs.
    // value() gives an empty string for a missing index instead of failing.
    const QString name = a.value(3);
    if (verb == "query") {
      if (!values.contains(name)) co_return kMissing;
      const Value v = values.value(name);
      // Mirrors reg.exe, which prints a DWORD in hex: a stored "1" comes back as 0x1 and "16" as
      // 0x10.
      const QString shown = v.type == "REG_DWORD" ? QStringLiteral("0x%1").arg(v.data.toUInt(), 0, 16) : v.data;
      co_return queryAnswer(name, v.type, shown);
    }
    if (verb == "add") {
      // An add has nine parts: add, key, /v, name, /t, type, /d, data, /f. The type is therefore
      // at index 5 and the data at 7.
      EXPECT_EQ(a.size(), 9);
      EXPECT_EQ(a.value(8), "/f");
      // Failed adds are counted too, so exactly one add fails and those that undo the change
      // afterwards succeed. Nothing is stored on the failing one.
      if (++adds_ == failAddNumber) co_return FakeProcessRunner::exit(1, "ERROR: Access is denied.\r\n");
      values[name] = {a.value(5), a.value(7)};
      co_return FakeProcessRunner::ok("The operation completed successfully.\r\n\r\n");
    }
    if (verb == "delete") {
      if (!values.remove(name)) co_return kMissing;
      co_return FakeProcessRunner::ok("The operation completed successfully.\r\n\r\n");
    }
    co_return FakeProcessRunner::exit(1);
  }

  // Shortens the recorded calls to forms such as "query ProxyServer" and "add ProxyEnable=1", so
  // that order and data can be compared in one list.
  QStringList verbs() const {
    QStringList out;
    for (const auto& c : calls) out << c.value(0) + ' ' + c.value(3) + (c.value(0) == "add" ? '=' + c.value(7) : "");
    return out;
  }

 private:
  int adds_ = 0;
};

struct Rig {
  QTemporaryDir dir;
  std::shared_ptr<FakeRegistry> registry = std::make_shared<FakeRegistry>();
  int notices = 0;

  SystemProxy::Options options() {
    SystemProxy::Options o;
    o.runner = registry;
    o.paths = PlatformPaths::under(dir.path());
    o.windows = true;
    // Captures the Rig, which must outlive each proxy made from these options.
    o.notifySettingsChanged = [this] { ++notices; };
    return o;
  }
  QString copyPath() const { return dir.filePath("app_support/system_proxy_saved.json"); }
  // A nullopt leaves that value out of the registry, which is a different starting state from an
  // empty string.
  void userHas(std::optional<QString> server, std::optional<QString> override, std::optional<int> enable) {
    if (server) registry->values["ProxyServer"] = {"REG_SZ", *server};
    if (override) registry->values["ProxyOverride"] = {"REG_SZ", *override};
    if (enable) registry->values["ProxyEnable"] = {"REG_DWORD", QString::number(*enable)};
  }
  // The marker keeps a missing value distinct from one that is present but empty.
  QString value(const QString& name) const { return registry->values.value(name, {"", "<absent>"}).data; }
};

template <class T>
T await(QCoro::Task<T> task) {
  // Nothing is waited for: with these fakes the task must be complete when observe returns, or the
  // expectation fails.
  auto probe = observe(std::move(task));
  EXPECT_TRUE(probe->done);
  if constexpr (!std::is_void_v<T>) return probe->get();
}

}  // namespace

TEST(SystemProxy, IsOurStaleProxy) {
  struct Row {
    std::optional<QString> value;
    bool ours;
  } rows[] = {
      {"127.0.0.1:10809", true},   {"LOCALHOST:10809", true},       {"  localhost:10809\t", true},
      {"::1:10809", true},         {"127.0.0.1:8080", false},       {"corp:10809", false},
      {"127.0.0.1:108090", false}, {"http=127.0.0.1:10809", false}, {"", false},
      {"   ", false},              {std::nullopt, false},
  };
  for (const auto& r : rows) EXPECT_EQ(SystemProxy::isOurStaleProxy(r.value), r.ours) << r.value.value_or("<absent>").toStdString();
}

// The number of runs shows how far the check went: one when ProxyEnable is off, missing or
// unreadable, two when ProxyServer is not ours, three when the proxy is also switched off.
TEST(SystemProxy, ClearStaleProxyReadsTheRealQueryFormat) {
  struct Case {
    const char* name;
    ProcessResult enable;
    ProcessResult server;
    bool cleared;
    size_t runs;
  } cases[] = {
      {"on, localhost in upper case on our port",
       queryAnswer("ProxyEnable", "REG_DWORD", "0x1"), queryAnswer("ProxyServer", "REG_SZ", "LOCALHOST:10809"), true, 3},
      {"on as any non-zero DWORD", queryAnswer("ProxyEnable", "REG_DWORD", "0x10"),
       queryAnswer("ProxyServer", "REG_SZ", "127.0.0.1:10809"), true, 3},
      {"on, another port", queryAnswer("ProxyEnable", "REG_DWORD", "0x1"),
       queryAnswer("ProxyServer", "REG_SZ", "127.0.0.1:8080"), false, 2},
      {"0x0: no second query", queryAnswer("ProxyEnable", "REG_DWORD", "0x0"), kMissing, false, 1},
      {"ProxyEnable missing", kMissing, kMissing, false, 1},
      {"on, ProxyServer missing", queryAnswer("ProxyEnable", "REG_DWORD", "0x1"), kMissing, false, 2},
      {"reg cannot start", FakeProcessRunner::notStarted(), kMissing, false, 1},
  };
  for (const auto& c : cases) {
    QTemporaryDir dir;
    auto runner = std::make_shared<FakeProcessRunner>();
    // These replies are for the two queries; the add that may follow gets the fallback. Where the
    // check stops after the first query, the second reply stays unused.
    runner->queue = {c.enable, c.server};
    runner->fallback = FakeProcessRunner::ok();
    SystemProxy::Options o;
    o.runner = runner;
    o.paths = PlatformPaths::under(dir.path());
    o.windows = true;
    o.notifySettingsChanged = [] {};
    SystemProxy proxy(o);
    EXPECT_EQ(await(proxy.clearStaleProxy()), c.cleared) << c.name;
    ASSERT_EQ(runner->calls.size(), c.runs) << c.name;
    EXPECT_EQ(runner->calls[0].arguments, (QStringList{"query", kKey, "/v", "ProxyEnable"})) << c.name;
    if (c.runs > 1) {
      EXPECT_EQ(runner->calls[1].arguments, (QStringList{"query", kKey, "/v", "ProxyServer"})) << c.name;
    }
    if (c.cleared) {
      // No saved copy: only ProxyEnable goes to 0.
      EXPECT_EQ(runner->calls[2].arguments,
                (QStringList{"add", kKey, "/v", "ProxyEnable", "/t", "REG_DWORD", "/d", "0", "/f"}))
          << c.name;
    }
  }
}

TEST(SystemProxy, OnThenOffPutsTheUsersValuesBack) {
  Rig rig;
  rig.userHas("corp:8080", "*.corp;<local>", 1);
  SystemProxy proxy(rig.options());
  ASSERT_TRUE(await(proxy.enable("127.0.0.1", 10809)));
  EXPECT_EQ(rig.value("ProxyServer"), "127.0.0.1:10809");
  EXPECT_EQ(rig.value("ProxyOverride"), "<local>");
  EXPECT_EQ(rig.value("ProxyEnable"), "1");
  // The first three calls are the queries that read the user's values and are skipped here.
  // ProxyEnable is written last, so the proxy is not switched on before the new address and
  // exceptions are in place.
  EXPECT_EQ(rig.registry->verbs().mid(3),
            (QStringList{"add ProxyServer=127.0.0.1:10809", "add ProxyOverride=<local>", "add ProxyEnable=1"}));
  // One notice for the whole change, not one for each of the three writes.
  EXPECT_EQ(rig.notices, 1);
  // The copy is owner-only on disk.
  struct stat st {};
  // The mask keeps just the permission bits; 0600 is read and write for the owner. The file exists
  // here because the proxy is still on.
  ASSERT_EQ(::stat(QFile::encodeName(rig.copyPath()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  await(proxy.disable());
  EXPECT_EQ(rig.value("ProxyServer"), "corp:8080");
  EXPECT_EQ(rig.value("ProxyOverride"), "*.corp;<local>");
  // The user had a proxy on beforehand, so switching ours off means going back to 1 and not to 0.
  EXPECT_EQ(rig.value("ProxyEnable"), "1");
  EXPECT_FALSE(QFileInfo::exists(rig.copyPath()));
  EXPECT_EQ(rig.notices, 2);
}

TEST(SystemProxy, ValuesThatWereAbsentAreDeletedAgain) {
  Rig rig;
  rig.userHas(std::nullopt, std::nullopt, 0);
  SystemProxy proxy(rig.options());
  ASSERT_TRUE(await(proxy.enable("127.0.0.1", 10809)));
  // A second enable (a reconnect) keeps the user's copy, not ours.
  ASSERT_TRUE(await(proxy.enable("127.0.0.1", 10809)));
  await(proxy.disable());
  EXPECT_FALSE(rig.registry->values.contains("ProxyServer"));
  EXPECT_FALSE(rig.registry->values.contains("ProxyOverride"));
  EXPECT_EQ(rig.value("ProxyEnable"), "0");
}

TEST(SystemProxy, WithoutASavedCopyDisableOnlySwitchesOff) {
  Rig rig;
  rig.userHas("127.0.0.1:10809", "<local>", 1);
  SystemProxy proxy(rig.options());
  await(proxy.disable());
  // A single write and no queries: without a copy there is nothing to restore, so the server and
  // the exceptions stay as they are, even when they look like ours.
  EXPECT_EQ(rig.registry->verbs(), QStringList{"add ProxyEnable=0"});
  EXPECT_EQ(rig.value("ProxyServer"), "127.0.0.1:10809");
  EXPECT_EQ(rig.value("ProxyOverride"), "<local>");
}

TEST(SystemProxy, AFailingAddAnswersFalseAndIsUndone) {
  // The adds go in the order server, exceptions, enable, so each number stops the change one step
  // later. With 3, the server and ProxyOverride are already written: the first must return to
  // corp:8080 and the second must be deleted, as it was absent before.
  for (int failing : {1, 2, 3}) {
    Rig rig;
    rig.userHas("corp:8080", std::nullopt, 0);
    rig.registry->failAddNumber = failing;
    SystemProxy proxy(rig.options());
    EXPECT_FALSE(await(proxy.enable("127.0.0.1", 10809))) << failing;
    EXPECT_EQ(rig.value("ProxyServer"), "corp:8080") << failing;
    EXPECT_FALSE(rig.registry->values.contains("ProxyOverride")) << failing;
    EXPECT_EQ(rig.value("ProxyEnable"), "0") << failing;
    // Nothing left to put back later.
    EXPECT_FALSE(QFileInfo::exists(rig.copyPath())) << failing;
  }
  Rig off;
  off.userHas("corp:8080", std::nullopt, 1);
  off.registry->failAddNumber = 1;
  SystemProxy proxy(off.options());
  EXPECT_FALSE(await(proxy.winSet("", 0, false)));
}

TEST(SystemProxy, ProxyLeftOnByACrashIsPutBackAtStartUp) {
  Rig rig;
  rig.userHas("corp:8080", "*.corp", 1);
  {
    // Leaves scope without disable(), as after a crash. The destructor must not restore anything,
    // so the registry keeps our address and the copy stays on disk.
    SystemProxy crashed(rig.options());
    ASSERT_TRUE(await(crashed.enable("127.0.0.1", 10809)));
  }
  ASSERT_TRUE(QFileInfo::exists(rig.copyPath()));
  rig.registry->calls.clear();

  SystemProxy next(rig.options());
  EXPECT_TRUE(await(next.clearStaleProxy()));
  EXPECT_EQ(rig.value("ProxyServer"), "corp:8080");
  EXPECT_EQ(rig.value("ProxyOverride"), "*.corp");
  EXPECT_EQ(rig.value("ProxyEnable"), "1");
  EXPECT_FALSE(QFileInfo::exists(rig.copyPath()));
  // Nothing of ours is on any more: the next start does nothing.
  EXPECT_FALSE(await(SystemProxy(rig.options()).clearStaleProxy()));
}

// The registry points to corp:8080 and not to our address, so the settings were changed after the
// copy was made. Restoring "old:1" would overwrite the current choice; the copy is deleted
// instead.
TEST(SystemProxy, AStaleCopyIsDroppedWhenTheProxyIsNotOurs) {
  Rig rig;
  rig.userHas("corp:8080", std::nullopt, 1);
  // No proxy has been enabled in this test, so the folder for the copy has to be made by hand.
  QDir().mkpath(QFileInfo(rig.copyPath()).absolutePath());
  QFile f(rig.copyPath());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A null in the copy stands for a value that was absent.
  f.write(R"({"ProxyServer":"old:1","ProxyOverride":null,"ProxyEnable":1})");
  f.close();
  SystemProxy proxy(rig.options());
  EXPECT_FALSE(await(proxy.clearStaleProxy()));
  EXPECT_FALSE(QFileInfo::exists(rig.copyPath()));
  EXPECT_EQ(rig.value("ProxyServer"), "corp:8080");
}

// A value the registry prints with a control character (here U+0004) would go back into a reg.exe
// command line on restore: the read fails, nothing is changed and no copy is kept.
TEST(SystemProxy, AQueriedValueWithAControlCharacterIsNeverWrittenBack) {
  for (const QString& name : {QStringLiteral("ProxyServer"), QStringLiteral("ProxyOverride")}) {
    Rig rig;
    rig.userHas("corp:8080", "<local>", 1);
    rig.registry->values[name].data += QChar(0x04);
    SystemProxy proxy(rig.options());
    EXPECT_FALSE(await(proxy.enable("127.0.0.1", 10809))) << name.toStdString();
    // Only queries may have run: the unreadable value must stop the change before the first write,
    // not halfway through it.
    for (const QStringList& call : rig.registry->calls) EXPECT_EQ(call.value(0), "query") << name.toStdString();
    // "corp:8080" is nine characters long, so the comparison leaves out the control character that
    // one of the two rounds appended to this value.
    EXPECT_EQ(rig.value("ProxyServer").left(9), "corp:8080");
    EXPECT_EQ(rig.value("ProxyEnable"), "1");
    EXPECT_FALSE(QFileInfo::exists(rig.copyPath()));
  }
}

TEST(SystemProxy, BadHostsAndPortsAreRefusedBeforeAnythingRuns) {
  Rig rig;
  SystemProxy proxy(rig.options());
  // Covers an empty host, a line break, a blank inside the name and the two ports just outside 1
  // to 65535. Not even a query may run for them.
  for (auto [host, port] : {std::pair<QString, int>{"", 10809}, {"127.0.0.1\r\n", 10809}, {"a b", 10809},
                            {"127.0.0.1", 0}, {"127.0.0.1", 65536}}) {
    EXPECT_FALSE(await(proxy.enable(host, port)));
  }
  EXPECT_TRUE(rig.registry->calls.empty());
}

TEST(SystemProxy, UnavailableOffWindows) {
  Rig rig;
  auto options = rig.options();
  options.windows = false;
  // The registry looks just like a leftover proxy of ours, so on Windows clearStaleProxy would act
  // on it. Here each call must give up without a command, a notice or a folder on disk.
  rig.userHas("127.0.0.1:10809", std::nullopt, 1);
  SystemProxy proxy(options);
  EXPECT_FALSE(await(proxy.enable("127.0.0.1", 10809)));
  await(proxy.disable());
  EXPECT_FALSE(await(proxy.clearStaleProxy()));
  EXPECT_FALSE(await(proxy.winSet("127.0.0.1", 10809, true)));
  EXPECT_TRUE(rig.registry->calls.empty());
  EXPECT_EQ(rig.notices, 0);
  EXPECT_FALSE(QFileInfo::exists(rig.dir.filePath("app_support")));
}
