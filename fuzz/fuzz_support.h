#pragma once

// Shared pieces of the fuzz targets: the process-wide Qt set-up, a reader of the fuzzer's bytes,
// and running a coroutine that must finish without suspending.

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "support/task_probe.h"

namespace tarnek::fuzz {

// One QCoreApplication for the whole run (QDateTime, QRegularExpression and QFile need none, but
// the code under test may post events).
inline void initQt() {
  static int argc = 1;
  static char name[] = "tarnek_fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

// This run's scratch folder under TMPDIR, removed at exit.
inline const QString& scratchFolder() {
  static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tarnek-fuzz-XXXXXX"));
  static const QString path = dir.path();
  return path;
}

// A check of the reader's own promises: a broken one aborts, which the fuzzer reports.
#define FUZZ_CHECK(cond)                                                              \
  do {                                                                                \
    if (!(cond)) {                                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);   \
      std::abort();                                                                   \
    }                                                                                 \
  } while (0)

// Takes the fuzzer's bytes front to back.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : p_(data), n_(size) {}

  std::size_t remaining() const { return n_; }
  std::uint8_t byte() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  // Up to `count` bytes (fewer at the end).
  QByteArray bytes(std::size_t count) {
    const std::size_t k = count < n_ ? count : n_;
    QByteArray out(reinterpret_cast<const char*>(p_), static_cast<qsizetype>(k));
    p_ += k;
    n_ -= k;
    return out;
  }
  QByteArray rest() { return bytes(n_); }
  std::string_view restView() {
    std::string_view v(reinterpret_cast<const char*>(p_), n_);
    p_ += n_;
    n_ = 0;
    return v;
  }
  template <class T>
  T raw() {
    T value{};
    const std::size_t k = sizeof(T) < n_ ? sizeof(T) : n_;
    std::memcpy(&value, p_, k);
    p_ += k;
    n_ -= k;
    return value;
  }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
};

// The value of a task that never suspends (every collaborator answers at once).
template <class T>
auto finished(QCoro::Task<T> task) {
  auto probe = testing::observe(std::move(task));
  FUZZ_CHECK(probe->done);
  FUZZ_CHECK(!probe->error);
  if constexpr (!std::is_void_v<T>) return std::move(*probe->value);
}

}  // namespace tarnek::fuzz

// Start-up work (the application object, the time zone, the scratch folder) before the first
// input, so that no input is charged with it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tarnek::fuzz::initQt();
  (void)tarnek::fuzz::scratchFolder();
  (void)QDateTime::currentDateTime().toString(Qt::ISODate);
  return 0;
}
