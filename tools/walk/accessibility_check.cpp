/*
 * Sends screen names to a Python child process and turns its answers into a verdict for the screen
 * and a running list of problems. The child starts with the first enabled check and serves later
 * ones too: a request is one line on its input, an answer is a run of lines closed by "end". check
 * stays in its loop, turning events, until the answer closes, the child stops or a minute passes.
 */
#include "accessibility_check.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTextStream>

namespace tarnek::walk {
namespace {

constexpr int kAnswerLimitMs = 60000;
// An instrumented client answers the checker's questions several times slower, beyond the
// accessibility library's own reply limit.
#ifdef TARNEK_TEST_TIME_SCALE
constexpr int kReplyLimitMs = 2000 * TARNEK_TEST_TIME_SCALE;
#else
constexpr int kReplyLimitMs = 0;  // the library's own
#endif

QTextStream& out() {
  static QTextStream s(stdout);
  return s;
}

}  // namespace

AccessibilityCheck::AccessibilityCheck(QString script) : script_(std::move(script)) {}

AccessibilityCheck::~AccessibilityCheck() {
  if (!process_) return;
  // End of input lets the child finish by itself; it has three seconds before it is killed.
  process_->closeWriteChannel();
  if (!process_->waitForFinished(3000)) {
    process_->kill();
    process_->waitForFinished(3000);
  }
  delete process_;
}

bool AccessibilityCheck::start() {
  process_ = new QProcess;
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QStringList args{script_, QStringLiteral("--pid"), QString::number(QCoreApplication::applicationPid())};
  if (kReplyLimitMs > 0) args << QStringLiteral("--reply-limit-ms") << QString::number(kReplyLimitMs);
  process_->start(QStringLiteral("/usr/bin/python3"), args);
  if (!process_->waitForStarted(10000)) {
    problems_ << QStringLiteral("the AT-SPI checker did not start: ") + process_->errorString();
    delete process_;
    return false;
  }
  return true;
}

bool AccessibilityCheck::check(const QString& screen, bool needsHeading) {
  if (!enabled()) return true;
  if (!process_ && !start()) return false;
  ++screens_;
  // A leading dash switches the heading rule off: "home" goes out as "home", or as "-home" when a
  // sheet covers the screen.
  process_->write(((needsHeading ? QString() : QStringLiteral("-")) + screen).toUtf8() + '\n');
  // The checker's questions reach this process's event loop: keep it turning until the answer
  // is complete.
  QDeadlineTimer deadline(kAnswerLimitMs);
  bool ok = true;
  for (;;) {
    // Output can arrive in pieces, so an unfinished line waits in pending_ and is decoded only
    // once its newline is there.
    pending_ += process_->readAllStandardOutput();
    qsizetype newline = pending_.indexOf('\n');
    bool ended = false;
    while (newline >= 0) {
      const QString line = QString::fromUtf8(pending_.left(newline));
      pending_.remove(0, newline + 1);
      newline = pending_.indexOf('\n');
      if (line == QLatin1String("end")) {
        ended = true;
        break;
      }
      out() << line << '\n';
      if (line.trimmed().startsWith(QLatin1String("FAIL"))) {
        ok = false;
        problems_ << line.trimmed();
      }
    }
    out().flush();
    if (ended) return ok;
    if (process_->state() == QProcess::NotRunning || deadline.hasExpired()) {
      problems_ << QStringLiteral("FAIL %1: the AT-SPI checker gave no answer").arg(screen);
      out() << "  " << problems_.last() << '\n';
      process_->kill();
      process_->waitForFinished(3000);
      // The QPointer turns null with the delete, so the next check starts a new child.
      delete process_;
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
}

}  // namespace tarnek::walk
