#include "app/root_screen_loader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>
#include <optional>

#include "support/captured_log.h"

namespace tarnek::app {
namespace {

// One QML file written for the test; `expected` is the root's "answer", absent for a file that
// must fail with a logged QML error.
struct Case {
  const char* name;
  const char* qml;
  bool startedEarly;
  std::optional<int> expected;
  const char* errorPart = "";
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name << (c.startedEarly ? " (started early)" : ""); }

class RootScreenLoaderTest : public ::testing::Test {
 protected:
  QUrl write(const char* name, const char* qml) {
    const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".qml"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(qml);
    return QUrl::fromLocalFile(path);
  }
  QStringList qmlErrors() const { return log.lines.filter(QStringLiteral("QML error: ")); }

  tarnek::testing::CapturedLog log;
  QTemporaryDir dir;
};

constexpr const char* kValid = "import QtQml\nQtObject { property int answer: seed + 1 }\n";

class RootScreenLoaderTable : public RootScreenLoaderTest, public ::testing::WithParamInterface<Case> {};

TEST_P(RootScreenLoaderTable, CreatesTheRootOrLogsWhyNot) {
  const Case& c = GetParam();
  RootScreenLoader loader(write(c.name, c.qml));
  if (c.startedEarly) loader.start();
  // What the screen reads is set between the start and the creation, as the client does.
  loader.engine().rootContext()->setContextProperty(QStringLiteral("seed"), 41);
  int ranMeanwhile = 0;
  std::unique_ptr<QObject> root = loader.create({[&] { ++ranMeanwhile; }, [&] { ++ranMeanwhile; }});
  if (c.expected) {
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->property("answer").toInt(), *c.expected);
    EXPECT_TRUE(qmlErrors().isEmpty()) << qmlErrors().join(u'\n').toStdString();
  } else {
    EXPECT_EQ(root, nullptr);
    ASSERT_FALSE(qmlErrors().isEmpty());
    EXPECT_TRUE(qmlErrors().join(u'\n').contains(QString::fromLatin1(c.errorPart)))
        << qmlErrors().join(u'\n').toStdString();
  }
  // Work meant for the wait never runs without a load to wait for.
  if (!c.startedEarly) {
    EXPECT_EQ(ranMeanwhile, 0);
  }
  EXPECT_LE(ranMeanwhile, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RootScreenLoaderTable,
    ::testing::Values(
        Case{"valid", kValid, true, 42}, Case{"valid", kValid, false, 42},
        // A file that does not parse, and one naming a type no module has: the load fails.
        Case{"syntax", "import QtQml\nQtObject { property int answer: ( }\n", true, std::nullopt, "syntax.qml"},
        Case{"syntax", "import QtQml\nQtObject { property int answer: ( }\n", false, std::nullopt, "syntax.qml"},
        Case{"unknownType", "import QtQml\nNoSuchType {}\n", true, std::nullopt, "NoSuchType"},
        // The load succeeds and the creation fails: an error of its own.
        Case{"unsetRequired", "import QtQml\nQtObject { required property int answer }\n", true, std::nullopt,
             "answer"}));

TEST_F(RootScreenLoaderTest, StartingTwiceLoadsOnce) {
  RootScreenLoader loader(write("twice", kValid));
  loader.start();
  loader.start();
  loader.engine().rootContext()->setContextProperty(QStringLiteral("seed"), 1);
  std::unique_ptr<QObject> root = loader.create();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->property("answer").toInt(), 2);
}

// A copy that ends before its root screen exists drops the load under way without waiting on
// anything of it and without an error.
TEST_F(RootScreenLoaderTest, DroppingALoadUnderWayIsClean) {
  const QUrl url = write("dropped", kValid);
  for (int i = 0; i < 3; ++i) {
    auto loader = std::make_unique<RootScreenLoader>(url);
    loader->start();
    loader.reset();
  }
  EXPECT_TRUE(qmlErrors().isEmpty()) << qmlErrors().join(u'\n').toStdString();
  RootScreenLoader after(url);
  after.engine().rootContext()->setContextProperty(QStringLiteral("seed"), 6);
  std::unique_ptr<QObject> root = after.create();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->property("answer").toInt(), 7);
}

}  // namespace
}  // namespace tarnek::app
