/*
 * Provides the Win32 file primitives for locking, atomic replacement, whole-file reading and
 * folder creation. A write goes to a temporary file first and reaches its target through
 * replaceFile(), so readers do not meet a half-written file. A lock taken by lockFileExclusive()
 * must be given back through unlockFile(), which closes the handle. Failures come back as values,
 * either a Windows error code or an empty or false result.
 */
#include "core/platform/windows/file_ops.h"

#include <windows.h>

#include <io.h>

namespace tarnek::win {

namespace {

FileOutcome failed() { return FileOutcome{false, GetLastError()}; }

std::wstring parentOf(const std::wstring& path) {
  const auto cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

}  // namespace

FileLockHandle lockFileExclusive(const std::wstring& path, const std::function<void()>& onBusy) {
  FileLockHandle lock;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    lock.errorCode = GetLastError();
    return lock;
  }
  // A holder that crashed may have left bytes behind; the lock file never carries data.
  SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  SetEndOfFile(h);
  OVERLAPPED at{};
  // The first try does not wait, which is how a busy lock is noticed and onBusy gets its call.
  // Only the "already locked" errors lead on to the waiting try; others end the call with the
  // handle closed.
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD err = GetLastError();
    if (err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING) {
      CloseHandle(h);
      lock.errorCode = err;
      return lock;
    }
    if (onBusy) onBusy();
    OVERLAPPED wait{};
    // Without LOCKFILE_FAIL_IMMEDIATELY this blocks until the holder lets go, because the handle
    // was not opened for overlapped use.
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &wait)) {
      lock.errorCode = GetLastError();
      CloseHandle(h);
      return lock;
    }
  }
  lock.handle = h;
  return lock;
}

void unlockFile(FileLockHandle& lock, const std::wstring& path, bool removeFile) {
  // The handle is nulled below, so a second call for the same lock does nothing.
  if (!lock.handle) return;
  OVERLAPPED at{};
  UnlockFileEx(static_cast<HANDLE>(lock.handle), 0, 1, 0, &at);
  // Must come before the deletion: the file was opened without delete sharing, so our own open
  // handle would make DeleteFileW fail.
  CloseHandle(static_cast<HANDLE>(lock.handle));
  lock.handle = nullptr;
  // Fails harmlessly while a waiter has the file open: it then takes the lock on the same file.
  if (removeFile) DeleteFileW(path.c_str());
}

FileOutcome replaceFile(const std::wstring& from, const std::wstring& to) {
  // Windows refuses to replace a read-only file; some compatible layers do not, so ask first.
  const DWORD target = GetFileAttributesW(to.c_str());
  if (target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_READONLY) != 0) {
    return FileOutcome{false, ERROR_ACCESS_DENIED};
  }
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return failed();
  return FileOutcome{true, 0};
}

bool flushDescriptor(int fd) {
  const intptr_t os = _get_osfhandle(fd);
  if (os == -1) return false;
  return FlushFileBuffers(reinterpret_cast<HANDLE>(os)) != 0;
}

FileOutcome writeFileAtomically(const std::wstring& path, const std::uint8_t* data, std::size_t size) {
  LARGE_INTEGER tick{};
  QueryPerformanceCounter(&tick);
  // Process id and performance counter keep writers apart; should the name exist all the same,
  // CREATE_NEW fails rather than overwriting it. The same folder means the same volume, so the
  // final move is a rename.
  const std::wstring temp = path + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(static_cast<unsigned long long>(tick.QuadPart));
  HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failed();
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < size) {
    // WriteFile takes a 32-bit count, so large data goes out in pieces of at most 1 GiB: 2.5 GiB
    // becomes 1, 1 and 0.5.
    const DWORD chunk = static_cast<DWORD>(size - done > 0x40000000u ? 0x40000000u : size - done);
    DWORD written = 0;
    ok = WriteFile(h, data + done, chunk, &written, nullptr) && written == chunk;
    done += written;
  }
  ok = ok && FlushFileBuffers(h);
  // Read before CloseHandle and DeleteFileW, which may change the thread's last error.
  const DWORD err = ok ? 0 : GetLastError();
  // The temporary was opened with no sharing, so it has to be closed before it can be moved or
  // deleted.
  CloseHandle(h);
  if (!ok) {
    DeleteFileW(temp.c_str());
    return FileOutcome{false, err};
  }
  FileOutcome replaced = replaceFile(temp, path);
  if (!replaced.ok) DeleteFileW(temp.c_str());
  return replaced;
}

bool isReparsePoint(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::wstring& path) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its target. The attributes are
  // then read from this handle, so the object checked is the one being read.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER length{};
  if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !GetFileSizeEx(h, &length) || length.QuadPart < 0) {
    CloseHandle(h);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(h, buffer, sizeof buffer, &read, nullptr)) {
      CloseHandle(h);
      return std::nullopt;
    }
    // A successful read of 0 bytes marks the end: a 100000-byte file arrives as 65536, 34464, then
    // 0.
    if (read == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + read);
  }
  CloseHandle(h);
  return bytes;
}

bool ensureFolder(const std::wstring& folder) {
  if (folder.empty()) return false;
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  }
  const std::wstring parent = parentOf(folder);
  // Parents are made first. For C:\a\b the recursion handles C:\a and stops there, because the
  // next parent, "C:", ends in a colon.
  if (!parent.empty() && parent != folder && parent.back() != L':' && !ensureFolder(parent)) return false;
  if (CreateDirectoryW(folder.c_str(), nullptr)) return true;
  // Someone else may have created the folder since the attribute check; the repeated call accepts
  // it only if it is a plain folder.
  return GetLastError() == ERROR_ALREADY_EXISTS && ensureFolder(folder);
}

std::wstring programDataFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD n = GetEnvironmentVariableW(L"ProgramData", buffer, MAX_PATH + 1);
  // On success n excludes the terminator; a value above MAX_PATH is the size a longer value would
  // need, and the default is used then too.
  if (n == 0 || n > MAX_PATH) return L"C:\\ProgramData";
  return std::wstring(buffer, n);
}

}  // namespace tarnek::win
