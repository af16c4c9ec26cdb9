// The test-only AmneziaWG stand-in as a program: its command lines and the checks it makes
// before it raises anything (these need neither root nor a namespace).

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct StandinRun {
  int exitCode = -1;
  QString out;
  QString err;
};

// Keeps the config files and the program's state in one temporary folder, which goes away with the
// rig, so tests share nothing on disk.
struct StandinRig {
  QTemporaryDir dir;

  // Runs the program to its end and gives back the exit code with both streams kept apart, as the
  // tests check the error stream by itself.
  StandinRun run(const QStringList& args) const {
    QProcess p;
    auto e = QProcessEnvironment::systemEnvironment();
    // The folder is only named here, not created, so finding it later shows that the program has
    // stored something.
    e.insert(QStringLiteral("TARNEK_AWG_STANDIN_STATE"), dir.filePath(QStringLiteral("state")));
    // Nothing may reach wg-quick here: an empty PATH makes a slip fail instead of raising a tunnel.
    e.insert(QStringLiteral("PATH"), dir.filePath(QStringLiteral("nopath")));
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(TARNEK_AWG_STANDIN), args);
    EXPECT_TRUE(p.waitForFinished(10000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
  }

  // The mode is set by chmod after writing, so it is exact whatever the umask: 0644 really is
  // readable by others. The default of 0600 is the one the install accepts.
  QString write(const QString& text, mode_t mode = 0600, const QString& name = QStringLiteral("tarnekawg.conf")) const {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
  }
};

const QString kKey = QStringLiteral("yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=");

// interfaceExtra lands in the Interface section and peerExtra in the Peer section. peerExtra has
// to end in a line feed, or it would run into the Endpoint line.
QString conf(const QString& interfaceExtra, const QString& peerExtra = {}) {
  return QStringLiteral("[Interface]\nPrivateKey = %1\nAddress = 10.8.0.2/32\nDNS = 10.8.0.1\n").arg(kKey) +
         interfaceExtra + QStringLiteral("\n[Peer]\nPublicKey = HIgo9xNzJMWLKASShiTqIybxZ0U3wGLiUeJ1PKf8ykw=\n") +
         peerExtra + QStringLiteral("Endpoint = 10.201.0.2:51820\nAllowedIPs = 10.8.0.0/24\n");
}

}  // namespace

// Exit code 2 is kept for a malformed command line, while a well-formed one that is refused or
// fails exits 1.
TEST(AmneziaWgStandin, AnythingButTheTwoCommandLinesIsUsage) {
  StandinRig rig;
  // A valid file, so the rows that use it can be turned down only for the shape of the command
  // line.
  const QString ok = rig.write(conf(QStringLiteral("Jc = 4\n")));
  // Beyond wrong counts, the rows cover a relative path, another extension, blanks in the file
  // name, a path given as tunnel name and a command in capitals.
  const std::vector<QStringList> bad = {
      {},
      {QStringLiteral("/installtunnelservice")},
      {QStringLiteral("/installtunnelservice"), ok, QStringLiteral("extra")},
      {QStringLiteral("/installtunnelservice"), QStringLiteral("tarnekawg.conf")},
      {QStringLiteral("/installtunnelservice"), rig.dir.filePath(QStringLiteral("tarnekawg.txt"))},
      {QStringLiteral("/installtunnelservice"), rig.dir.filePath(QStringLiteral("name with spaces.conf"))},
      {QStringLiteral("/uninstalltunnelservice"), QStringLiteral("../etc")},
      {QStringLiteral("/INSTALLTUNNELSERVICE"), ok},
      {QStringLiteral("/help")},
  };
  for (const auto& args : bad) {
    const StandinRun r = rig.run(args);
    EXPECT_EQ(r.exitCode, 2) << args.join(u' ').toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("usage: amneziawg"))) << r.err.toStdString();
  }
}

// Each existing file has well-formed contents, so what decides is the mode or the kind of file.
TEST(AmneziaWgStandin, InstallRefusesFilesItCannotTrust) {
  StandinRig rig;
  const QString readable = rig.write(conf(QStringLiteral("Jc = 4\n")), 0644);
  // Group access alone is enough for a refusal, even with nothing granted to others.
  const QString groupReadable = rig.write(conf(QStringLiteral("Jc = 4\n")), 0640, QStringLiteral("group.conf"));
  const QString target = rig.write(conf(QStringLiteral("Jc = 4\n")), 0600, QStringLiteral("target.conf"));
  // The link's target has the accepted mode and contents; it is refused for being a link.
  const QString link = rig.dir.filePath(QStringLiteral("link.conf"));
  QFile::link(target, link);
  const QString folder = rig.dir.filePath(QStringLiteral("folder.conf"));
  ::mkdir(QFile::encodeName(folder).constData(), 0700);
  for (const QString& path : {readable, groupReadable, link, folder, rig.dir.filePath(QStringLiteral("missing.conf"))}) {
    const StandinRun r = rig.run({QStringLiteral("/installtunnelservice"), path});
    EXPECT_EQ(r.exitCode, 1) << path.toStdString();
    // With the ends trimmed, no line feed may remain, so the error is one line at most.
    EXPECT_EQ(r.err.trimmed().count(u'\n'), 0) << r.err.toStdString();
  }
}

namespace {
// Only one of the two extras is filled in for a row, depending on the section that the bad line
// goes into.
struct ValueCase {
  const char* name;
  QString interfaceExtra;
  QString peerExtra;
  QString key;  // the key the one stderr line names
};
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }
class StandinValues : public ::testing::TestWithParam<ValueCase> {};
}  // namespace

// Runs a file whose mode is accepted but which carries one bad value. The message has to name that
// key on a single line without quoting the private key, and the state folder must not appear,
// which shows that the values are checked before anything is stored.
TEST_P(StandinValues, BadValueExitsOneNamingTheKey) {
  StandinRig rig;
  const QString path = rig.write(conf(GetParam().interfaceExtra, GetParam().peerExtra));
  const StandinRun r = rig.run({QStringLiteral("/installtunnelservice"), path});
  EXPECT_EQ(r.exitCode, 1);
  const QString line = r.err.trimmed();
  EXPECT_EQ(line.count(u'\n'), 0) << "one line: " << line.toStdString();
  EXPECT_TRUE(line.contains(GetParam().key)) << line.toStdString();
  EXPECT_FALSE(line.contains(kKey)) << "no key material";
  EXPECT_FALSE(QFile::exists(rig.dir.filePath(QStringLiteral("state")))) << "nothing raised";
}

// Numeric rows sit just past a limit where there is one: 65536 is 65535 + 1, and 4294967296 is one
// more than 32 bits hold. The others cover a hexadecimal number, an empty value, a repeated key
// and a key in the wrong section.
INSTANTIATE_TEST_SUITE_P(
    Table, StandinValues,
    ::testing::Values(ValueCase{"Jmin above Jmax", QStringLiteral("Jmin = 80\nJmax = 70\n"), {}, QStringLiteral("Jmin")},
                      ValueCase{"Jc above 65535", QStringLiteral("Jc = 65536\n"), {}, QStringLiteral("Jc")},
                      ValueCase{"S1 negative", QStringLiteral("S1 = -1\n"), {}, QStringLiteral("S1")},
                      ValueCase{"S2 not decimal", QStringLiteral("S2 = 0x10\n"), {}, QStringLiteral("S2")},
                      ValueCase{"H1 above 2^32-1", QStringLiteral("H1 = 4294967296\n"), {}, QStringLiteral("H1")},
                      ValueCase{"H4 empty", QStringLiteral("H4 =\n"), {}, QStringLiteral("H4")},
                      ValueCase{"H2 given twice", QStringLiteral("H2 = 1\nH2 = 2\n"), {}, QStringLiteral("H2")},
                      ValueCase{"H3 in the peer section", {}, QStringLiteral("H3 = 3\n"), QStringLiteral("H3")}));

TEST(AmneziaWgStandin, LimitsAreInclusiveAndUninstallNeedsACopy) {
  StandinRig rig;
  // Well-formed values get past the checks: with no wg-quick on the PATH, the raise itself fails
  // and nothing is kept.
  const QString path = rig.write(
      conf(QStringLiteral("Jc = 65535\nJmin = 70\nJmax = 70\nS1 = 0\nS2 = 65535\nH1 = 0\nH2 = 4294967295\nH3 = 3\nH4 = 4\n")));
  const StandinRun up = rig.run({QStringLiteral("/installtunnelservice"), path});
  EXPECT_EQ(up.exitCode, 1);
  // The exit code is 1 for a refused value too, so this text is what proves that the checks were
  // passed.
  EXPECT_TRUE(up.err.contains(QStringLiteral("wg-quick cannot be started"))) << up.err.toStdString();
  // The failed raise kept no copy of the config, so the uninstall finds nothing to take down.
  const StandinRun down = rig.run({QStringLiteral("/uninstalltunnelservice"), QStringLiteral("tarnekawg")});
  EXPECT_EQ(down.exitCode, 1);
  EXPECT_TRUE(down.err.contains(QStringLiteral("not installed"))) << down.err.toStdString();
}
