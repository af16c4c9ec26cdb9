/*
 * Drives the Qt Quick file dialog with the mouse over a small window and checks what pickFile
 * answers: the chosen path, or nothing after a cancel, a vanished file, a destroyed picker, a
 * missing window or a second pick while one is open. The fixture builds the window from inline
 * QML, and the picker's callback hands it the open dialog. Tests then find the dialog's items by
 * property value in the window's item tree, click them and run the event loop until the pick is
 * answered.
 */
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "shared/widgets/quick_file_picker.h"
#include "support/task_probe.h"

namespace tarnek {
namespace {

using tarnek::testing::observe;

// Runs the event loop until `done` or `limitMs` have passed.
template <class F>
bool waitUntil(F done, int limitMs = 5000) {
  QDeadlineTimer deadline(limitMs);
  // A condition that already holds costs no wait; otherwise it is tried about every 10 ms until
  // the deadline.
  bool ok = done();
  while (!ok && !deadline.hasExpired()) {
    QTest::qWait(10);
    ok = done();
  }
  return ok;
}

// The real dialog over a window of its own engine: Qt Quick's dialog, offscreen.
class QuickFilePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = QDir::tempPath() + QStringLiteral("/tarnek-picker-%1").arg(QCoreApplication::applicationPid());
    QDir(dir).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dir));
    file = dir + QStringLiteral("/comprobante.png");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("png");
    // Closed here so that the content is on disk before a dialog lists the folder.
    f.close();

    QQmlComponent component(&engine);
    component.setData("import QtQuick\nWindow { width: 640; height: 560; visible: true }", QUrl());
    // The created object has no parent, so the fixture owns it.
    window.reset(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(window) << qPrintable(component.errorString());
    // Clicks are aimed at positions in the window, so it has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override { QDir(dir).removeRecursively(); }

  QuickFilePicker::Options options() {
    // The window is looked up when a pick needs it, not when the options are built: the picker is
    // constructed before SetUp has created any window.
    return {[this] { return window.get(); }, [this](QObject* d) { dialog = d; }};
  }

  // A shown item of the window (popups included) whose `key` property reads `value`.
  QQuickItem* shownItem(const char* key, const QString& value) {
    // A depth-first search that returns the first match. It is a std::function because the lambda
    // calls itself.
    std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
      // A hidden item ends the search of its whole branch, so its children are not considered
      // either.
      if (!item->isVisible()) return nullptr;
      // An item without the property reads as an empty string, so `value` must not be empty or the
      // first such item would match.
      if (item->property(key).toString() == value) return item;
      for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = find(child)) return found;
      }
      return nullptr;
    };
    return find(window->contentItem());
  }

  bool clickOn(QQuickItem* item) {
    if (!item) return false;
    // Clicks the middle of the item, converted from the item's own coordinates to those of the
    // window.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, item->mapToScene(item->boundingRect().center()).toPoint());
    return true;
  }

  // Opens the dialog on the test's folder and picks the file by pointer, as a person would: the
  // file in the list, then `button` ("Open" or "Cancel"). `beforeButton` runs in between.
  std::optional<QString> pickByPointer(const QString& button, const std::function<void()>& beforeButton = {}) {
    auto pick = observe(picker.pickFile(QStringLiteral("Proof"), {}));
    // Each step that fails returns its own text in angle brackets. It equals neither the expected
    // path nor nullopt, so the comparison in the test fails and shows which step broke.
    if (!dialog) return QStringLiteral("<no dialog>");
    dialog->setProperty("currentFolder", QUrl::fromLocalFile(dir));
    QQuickItem* delegate = nullptr;
    // The list fills only while the event loop runs. A timeout needs no check here, because
    // clickOn refuses the null item that is left.
    waitUntil([&] { return (delegate = shownItem("fileName", QStringLiteral("comprobante.png"))) != nullptr; });
    if (!clickOn(delegate)) return QStringLiteral("<file not listed>");
    if (beforeButton) beforeButton();
    if (!clickOn(shownItem("text", button))) return QStringLiteral("<no button ") + button + u'>';
    if (!waitUntil([&] { return pick->done; })) return QStringLiteral("<not answered>");
    // Cleared so that the next pick cannot mistake this dialog for its own.
    dialog.clear();
    return *pick->value;
  }

  // Declared before the window, so the window is destroyed first, while its engine still exists.
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  QuickFilePicker picker{options()};
  QPointer<QObject> dialog;
  QString dir;
  QString file;
};

TEST_F(QuickFilePickerTest, OpensOverTheWindowWithTheTitleAndFiltersAndIsAwaited) {
  const QStringList filters{QStringLiteral("Images and PDF (*.png *.PNG *.pdf *.PDF)")};
  auto pick = observe(picker.pickFile(QStringLiteral("Proof"), filters));
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(pick->done) << "the dialog is awaited, not run in a nested loop";
  EXPECT_EQ(dialog->property("title").toString(), "Proof");
  EXPECT_EQ(dialog->property("nameFilters").toStringList(), filters);
  EXPECT_EQ(dialog->property("parentWindow").value<QQuickWindow*>(), window.get());
  EXPECT_TRUE(waitUntil([&] { return dialog->property("visible").toBool(); }));

  // One dialog at a time: a second pick while it is open answers nothing at once.
  auto second = observe(picker.pickFile(QStringLiteral("Proof"), filters));
  // Done without the event loop having run, so the refusal is immediate; the first pick stays
  // open.
  EXPECT_TRUE(second->done);
  EXPECT_EQ(*second->value, std::nullopt);

  // Called by name because the dialog is held as a plain QObject.
  QMetaObject::invokeMethod(dialog, "reject");
  ASSERT_TRUE(waitUntil([&] { return pick->done; }));
  EXPECT_EQ(*pick->value, std::nullopt);
  // The dialog is released once answered.
  EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));
}

TEST_F(QuickFilePickerTest, AFileChosenAndOpenedIsAnsweredACancelNothing) {
  // One picker serves both picks, so an answered pick must leave it ready for the next. In the
  // second the file is already selected when Cancel is pressed, and still nothing is answered.
  EXPECT_EQ(pickByPointer(QStringLiteral("Open")), std::optional<QString>(file));
  EXPECT_EQ(pickByPointer(QStringLiteral("Cancel")), std::nullopt);
}

TEST_F(QuickFilePickerTest, AFileGoneBeforeOpenIsPressedAnswersNothing) {
  // The file is deleted after it was selected, so the answer depends on the file still being there
  // when Open is pressed.
  EXPECT_EQ(pickByPointer(QStringLiteral("Open"), [this] { QFile::remove(file); }), std::nullopt);
}

TEST_F(QuickFilePickerTest, ThePickerGoingAwayAnswersNothing) {
  // Uses the fixture's options, so `dialog` shows that this picker really had a dialog open before
  // it goes away.
  auto other = std::make_unique<QuickFilePicker>(options());
  auto pending = observe(other->pickFile(QStringLiteral("Proof"), {}));
  ASSERT_TRUE(dialog);
  other.reset();
  ASSERT_TRUE(waitUntil([&] { return pending->done; }));
  EXPECT_EQ(*pending->value, std::nullopt);
}

TEST_F(QuickFilePickerTest, WithoutAWindowAnswersNothing) {
  QuickFilePicker lonely{{[] { return static_cast<QQuickWindow*>(nullptr); }, {}}};
  auto pick = observe(lonely.pickFile(QStringLiteral("Proof"), {}));
  // With no window to open over, the answer is there at once, without running the event loop.
  EXPECT_TRUE(pick->done);
  EXPECT_EQ(*pick->value, std::nullopt);
}

}  // namespace
}  // namespace tarnek
