#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "core/utils/result.h"

namespace tarnek {

// An exclusive OS lock held on an open file (flock on POSIX, a locked byte range on Windows).
// Another process asking for the same file waits until the holder releases it or exits.
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { release(false); }

  // Opens `path` for writing (created or emptied) and waits for the lock. `onBusy`, when given,
  // runs once before waiting if another holder has it.
  Result<void> acquire(const QString& path, const std::function<void()>& onBusy = {});
  // Closes the file and so drops the lock; `removeFile` deletes it first.
  void release(bool removeFile);
  bool held() const { return handle_ != -1; }

 private:
  std::intptr_t handle_ = -1;  // the descriptor on POSIX, the HANDLE on Windows
  QString path_;
};

}  // namespace tarnek
