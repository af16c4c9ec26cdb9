#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "core/utils/result.h"
#include "shared/extensions/snack_bar_controller.h"

namespace tarnek {

// What the report sheet works with; the application provides it.
struct ReportarProblemaDeps {
  // ReporteRepository::enviar.
  std::function<QCoro::Task<Result<void>>(QString mensaje, QString tipo)> enviar;
  // Default: the window's snack bar.
  std::function<void(const QString& text, SnackBarController::Kind kind)> showSnackBar;
};

// The problem-report sheet: the kind chips, the text with its 4,000-character limit (counted in
// code points, enforced on every change, so pasted text is cut too) and Send.
class ReportarProblemaViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // [{key, label, selected}] in display order.
  Q_PROPERTY(QVariantList kinds READ kinds NOTIFY changed)
  Q_PROPERTY(QString selectedKind READ selectedKind WRITE setSelectedKind NOTIFY changed)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
  Q_PROPERTY(QString counter READ counter NOTIFY changed)  // "12/4000"
  Q_PROPERTY(bool sending READ sending NOTIFY changed)
  Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
  // title, hint, note, send.
  Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)

 public:
  static constexpr int kMaxLength = 4000;
  static constexpr int kMinLength = 5;

  explicit ReportarProblemaViewModel(QObject* parent = nullptr);
  explicit ReportarProblemaViewModel(ReportarProblemaDeps deps, QObject* parent = nullptr);

  static void setDependencies(std::function<ReportarProblemaDeps()> make);

  QVariantList kinds() const;
  QString selectedKind() const { return kind_; }
  void setSelectedKind(const QString& key);
  QString text() const { return text_; }
  // Keeps at most kMaxLength code points; never splits a surrogate pair.
  void setText(const QString& text);
  QString counter() const;
  bool sending() const { return sending_; }
  bool canSend() const;
  QVariantMap texts() const;

  // The first `max` code points of `text`.
  static QString limited(const QString& text, int max = kMaxLength);
  static int codePoints(const QString& text);

  // _enviar.
  Q_INVOKABLE void send();
  QCoro::Task<void> enviar();

 signals:
  void changed();
  // The sheet closes (after a send, whatever its outcome).
  void closeRequested();

 private:
  static QCoro::Task<void> run(QPointer<ReportarProblemaViewModel> self, ReportarProblemaDeps deps, QString mensaje,
                               QString tipo);

  ReportarProblemaDeps deps_;
  QString kind_ = QStringLiteral("Fallo");
  QString text_;
  bool sending_ = false;
};

}  // namespace tarnek
