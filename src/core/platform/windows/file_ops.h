#pragma once

// File operations of the stores on Windows, as plain C++ (no Qt): built only on Windows.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnek::win {

struct FileOutcome {
  bool ok = false;
  unsigned long errorCode = 0;  // GetLastError() when !ok
};

// An exclusive lock on the first byte of a lock file, held through an open handle.
struct FileLockHandle {
  void* handle = nullptr;  // INVALID_HANDLE_VALUE never escapes: null means "not held"
  unsigned long errorCode = 0;
};

// Opens (creating, truncated to nothing) `path`, shared for reading and writing but not for
// deletion, and locks its first byte with LockFileEx. When another process holds the lock,
// `onBusy` runs once and the call waits until the lock is free.
FileLockHandle lockFileExclusive(const std::wstring& path, const std::function<void()>& onBusy);
// Unlocks and closes; then deletes the file when `removeFile` (left in place, empty, while
// another process still has it open).
void unlockFile(FileLockHandle& lock, const std::wstring& path, bool removeFile);

// MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH: the target holds either its
// old bytes or all of the new ones. A read-only target is refused (ERROR_ACCESS_DENIED).
FileOutcome replaceFile(const std::wstring& from, const std::wstring& to);
// FlushFileBuffers on the OS handle behind a C runtime descriptor.
bool flushDescriptor(int fd);
// Writes `size` bytes to a new temporary file beside `path` (CREATE_NEW), flushes it and replaces
// `path` with it; the temporary is removed on any failure.
FileOutcome writeFileAtomically(const std::wstring& path, const std::uint8_t* data, std::size_t size);
// True when `path` is a symbolic link, junction or other reparse point.
bool isReparsePoint(const std::wstring& path);
// The whole file, refusing reparse points; nullopt when it cannot be read.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::wstring& path);
// Creates `folder` (and its parents); false when it cannot be made or is not a plain folder.
bool ensureFolder(const std::wstring& folder);

// %ProgramData%, or "C:\ProgramData" when the variable is unset or empty.
std::wstring programDataFolder();

}  // namespace tarnek::win
