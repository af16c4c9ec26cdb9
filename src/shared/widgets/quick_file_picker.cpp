/*
 * Builds a file dialog from a snippet of QML in the window's engine and suspends the pick until
 * the user decides. DialogOutcome merges accepted and rejected into the one signal the coroutine
 * awaits. open_ blocks a second pick meanwhile, and the shared alive_ flag tells the resumed
 * coroutine whether the picker still exists.
 */
#include "shared/widgets/quick_file_picker.h"

#include <QCoro/QCoroSignal>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

#include "core/utils/logger.h"

namespace tarnek {

namespace {

// Turns the dialog's two outcome signals into one.
class DialogOutcome final : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 public slots:
  void accept() { emit decided(true); }
  void reject() { emit decided(false); }

 signals:
  void decided(bool accepted);
};

QQuickWindow* defaultWindow() {
  if (auto* focused = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow())) return focused;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    auto* quick = qobject_cast<QQuickWindow*>(window);
    if (quick && quick->isVisible()) return quick;
  }
  return nullptr;
}

}  // namespace

QuickFilePicker::~QuickFilePicker() {
  *alive_ = false;
  if (open_) QMetaObject::invokeMethod(open_, "reject");
}

QCoro::Task<std::optional<QString>> QuickFilePicker::pickFile(QString title, QStringList filters) {
  if (open_) co_return std::nullopt;  // one dialog at a time
  QQuickWindow* window = options_.window ? options_.window() : defaultWindow();
  // Null for a window that QML did not create, which ends the pick with no answer.
  QQmlEngine* engine = window ? qmlEngine(window) : nullptr;
  if (!engine) co_return std::nullopt;

  QQmlComponent component(engine);
  component.setData(QByteArrayLiteral("import QtQuick.Dialogs\nFileDialog { fileMode: FileDialog.OpenFile }"), QUrl());
  QPointer<QObject> dialog = component.createWithInitialProperties({
      {QStringLiteral("parentWindow"), QVariant::fromValue(window)},
      {QStringLiteral("title"), title},
      {QStringLiteral("nameFilters"), filters},
  });
  if (!dialog) {
    Logger::error(QStringLiteral("file dialog: ") + component.errorString());
    co_return std::nullopt;
  }
  // Keeps the QML garbage collector from deleting the dialog, which leaves that to deleteLater
  // below.
  QQmlEngine::setObjectOwnership(dialog, QQmlEngine::CppOwnership);
  auto* outcome = new DialogOutcome(dialog);
  // Connected by signature string, since the dialog is known here only as a QObject.
  QObject::connect(dialog, SIGNAL(accepted()), outcome, SLOT(accept()));
  QObject::connect(dialog, SIGNAL(rejected()), outcome, SLOT(reject()));
  open_ = dialog;
  QMetaObject::invokeMethod(dialog, "open");
  if (options_.opened) options_.opened(dialog.data());
  // Copied into the coroutine frame, so the flag can be read after the picker is destroyed.
  const std::shared_ptr<bool> alive = alive_;
  const std::optional<bool> accepted = co_await qCoro(outcome, &DialogOutcome::decided, std::chrono::milliseconds(-1));
  // `this` may be gone by now.
  if (*alive) open_.clear();
  std::optional<QString> picked;
  if (dialog && accepted && *accepted) {
    const QString path = dialog->property("selectedFile").toUrl().toLocalFile();
    // A URL that is not a local file yields an empty path, which fails this test.
    if (QFileInfo(path).isFile()) picked = path;
  }
  if (dialog) dialog->deleteLater();
  co_return picked;
}

}  // namespace tarnek

#include "quick_file_picker.moc"
