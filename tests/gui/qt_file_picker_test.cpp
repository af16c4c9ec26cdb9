/*
 * Drives the widget file dialog through key presses and checks what pickFile answers: the full
 * path of a typed file, or nothing after Escape or when the picker is destroyed. Each pick is
 * started and observed as a task, then the event loop runs until the task is done. The picker's
 * callback hands the open dialog to the fixture, which is how a test gets at it.
 */
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include "shared/widgets/qt_file_picker.h"
#include "support/task_probe.h"

namespace tarnek {
namespace {

using tarnek::testing::observe;

// Runs the event loop until `done` or `limitMs` have passed.
template <class F>
bool waitUntil(F done, int limitMs = 5000) {
  QDeadlineTimer deadline(limitMs);
  // Checked before any waiting, so a condition that already holds returns at once. It is checked
  // again after each wait, including the one that passes the deadline.
  bool ok = done();
  while (!ok && !deadline.hasExpired()) {
    QTest::qWait(10);
    ok = done();
  }
  return ok;
}

// The real dialog, Qt's own (offscreen), driven through its keyboard.
class QtFilePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folder.
    dir = QDir::tempPath() + QStringLiteral("/tarnek-picker-%1").arg(QCoreApplication::applicationPid());
    QDir(dir).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dir));
    file = dir + QStringLiteral("/comprobante.png");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("png");
  }
  void TearDown() override { QDir(dir).removeRecursively(); }

  QtFilePicker picker{QtFilePicker::Options{true, [this](QFileDialog* d) { dialog = d; }}};
  // Becomes null by itself when the dialog is deleted.
  QPointer<QFileDialog> dialog;
  QString dir;
  QString file;
};

TEST_F(QtFilePickerTest, ATypedPathIsAnsweredAndEscapeAnswersNothing) {
  const QStringList filters{QStringLiteral("Images and PDF (*.png *.PNG *.pdf *.PDF)")};
  auto typed = observe(picker.pickFile(QStringLiteral("Proof"), filters));
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(typed->done) << "the dialog is awaited, not run in a nested loop";
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(dialog->nameFilters(), filters);
  EXPECT_EQ(dialog->windowTitle(), "Proof");
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_TRUE(edit);
  // The dialog resolves a typed name against the folder it shows.
  dialog->setDirectory(dir);
  QTest::keyClicks(edit, QStringLiteral("comprobante.png"));
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return typed->done; }));
  // Two levels: the outer optional says that the task delivered a value, the inner one whether a
  // file was chosen.
  ASSERT_TRUE(typed->value.has_value());
  EXPECT_EQ(*typed->value, std::optional<QString>(file));

  // Cleared so that the next assertion proves a new dialog was opened.
  dialog.clear();
  auto escaped = observe(picker.pickFile(QStringLiteral("Proof"), filters));
  ASSERT_TRUE(dialog);
  QTest::keyClick(dialog, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return escaped->done; }));
  EXPECT_EQ(*escaped->value, std::nullopt);
}

TEST_F(QtFilePickerTest, ThePickerGoingAwayAnswersNothing) {
  auto other = std::make_unique<QtFilePicker>(QtFilePicker::Options{true, {}});
  auto pending = observe(other->pickFile(QStringLiteral("Proof"), {}));
  // A waiting caller must still get an answer, or it would hang after its picker is gone.
  other.reset();
  ASSERT_TRUE(waitUntil([&] { return pending->done; }));
  EXPECT_EQ(*pending->value, std::nullopt);
}

}  // namespace
}  // namespace tarnek
