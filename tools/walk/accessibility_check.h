#pragma once

#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace tarnek::walk {

// Reads the window's accessibility tree through AT-SPI the way a screen reader does: a child
// process (tools/a11y/atspi_check.py) walks this program's tree on the accessibility bus
// whenever `check` names a screen, and answers with the problems it found. The event loop keeps
// running while it reads, since this program answers its questions.
class AccessibilityCheck {
 public:
  // `script` empty: every check passes without looking (the walk runs without a bus).
  explicit AccessibilityCheck(QString script);
  ~AccessibilityCheck();
  AccessibilityCheck(const AccessibilityCheck&) = delete;
  AccessibilityCheck& operator=(const AccessibilityCheck&) = delete;

  bool enabled() const { return !script_.isEmpty(); }
  // Checks what shows now as `screen`; false when the tree had a problem (printed). A screen
  // covered by a sheet or dialog is checked without the heading rule (`needsHeading` false).
  bool check(const QString& screen, bool needsHeading = true);

  int screens() const { return screens_; }
  const QStringList& problems() const { return problems_; }

 private:
  bool start();
  QString script_;
  QPointer<QProcess> process_;
  QByteArray pending_;
  int screens_ = 0;
  QStringList problems_;
};

}  // namespace tarnek::walk
