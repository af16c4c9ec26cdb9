#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QWindow>
#include <cstdio>
#include <unistd.h>

// Lines on standard input steer the window of an idle-CPU program: "hide", "show", "minimize",
// "quit". Shared by the client harness and its baseline so both answer the benchmark alike.
class IdleCpuCommands : public QObject {
 public:
  explicit IdleCpuCommands(QWindow* window) : window_(window), notifier_(STDIN_FILENO, QSocketNotifier::Read) {
    connect(&notifier_, &QSocketNotifier::activated, this, [this] { readSome(); });
  }

  static void say(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  void readSome() {
    char chunk[256];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
      notifier_.setEnabled(false);
      return quit();
    }
    pending_.append(chunk, int(n));
    for (int end; (end = pending_.indexOf('\n')) >= 0; pending_.remove(0, end + 1)) run(pending_.left(end).trimmed());
  }
  void run(const QByteArray& command) {
    if (command == "hide") window_->hide();
    else if (command == "show") window_->show();
    else if (command == "minimize") window_->showMinimized();
    else if (command == "quit") return quit();
    say(("done " + command).constData());
  }
  static void quit() { QCoreApplication::quit(); }

  QWindow* window_;
  QSocketNotifier notifier_;
  QByteArray pending_;
};
