/*
 * Lets a test program start copies of its own executable as helper processes, and supplies small
 * file helpers. startChildRole puts the role in the child's first argument, runChildRole
 * dispatches on it, and waitChild collects the exit code. Parent and child share no memory: what a
 * child did shows only in the files it writes and in that code.
 */
#include "child_roles.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "core/platform/windows/file_ops.h"

namespace tarnek::wintest {

namespace {

std::wstring widen(const char* text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  // With length -1 the count includes the terminating zero: "ab" gives n = 3 and a string of 2,
  // and the second call writes its zero over the string's own terminator.
  std::wstring out(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
  return out;
}

std::wstring quoted(const std::wstring& arg) { return L"\"" + arg + L"\""; }

// lock-waiter <lock file> <busy marker> <acquired marker>: takes the lock, noting when it had to
// wait, then holds it briefly and exits 0.
int lockWaiter(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::wstring lockPath = widen(argv[2]);
  const std::wstring busyMarker = widen(argv[3]);
  const std::wstring acquiredMarker = widen(argv[4]);
  win::FileLockHandle lock = win::lockFileExclusive(lockPath, [&] { writeFileBytes(busyMarker, "busy"); });
  if (!lock.handle) return 3;
  writeFileBytes(acquiredMarker, "acquired");
  win::unlockFile(lock, lockPath, false);
  return 0;
}

// record-args <out file> <args…>: writes the arguments after <out file>, as Windows split its
// command line, one a line (UTF-8), then exits 0.
int recordArgs() {
  int n = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!args || n < 3) return 2;
  std::string out;
  // args[0] is the program, args[1] the --role argument and args[2] the out file. With n = 3
  // nothing is recorded and the file is written empty.
  for (int i = 3; i < n; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, args[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, args[i], -1, arg.data(), size, nullptr, nullptr);
    out += arg + "\n";
  }
  // Copied first, because LocalFree releases the block that holds the argument strings too.
  const std::wstring target = args[2];
  LocalFree(args);
  return writeFileBytes(target, out) ? 0 : 3;
}

}  // namespace

int runChildRole(int argc, char** argv) {
  // Skips the 7 characters of "--role=", so "--role=sleeper" gives "sleeper". The caller must have
  // checked that argv[1] exists and has this prefix.
  const std::string role = argv[1] + 7;
  if (role == "lock-waiter") return lockWaiter(argc, argv);
  if (role == "record-args") return recordArgs();
  if (role == "sleeper") {
    Sleep(60000);
    return 0;
  }
  std::fprintf(stderr, "unknown role %s\n", role.c_str());
  return 2;
}

// Answers the process handle, which the caller owns and waitChild closes, or null when the start
// failed.
void* startChildRole(const std::wstring& role, const std::vector<std::wstring>& args) {
  wchar_t self[MAX_PATH];
  if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return nullptr;
  std::wstring line = quoted(self) + L" --role=" + role;
  for (const std::wstring& a : args) line += L" " + quoted(a);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may modify the command line in place, so it gets the string's own writable
  // buffer.
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

// Answers -1 for a null process, a timeout or a failed wait, and kills a child still running then.
// The handle is closed, so call it once per child.
long waitChild(void* process, unsigned long ms) {
  if (!process) return -1;
  const DWORD waited = WaitForSingleObject(static_cast<HANDLE>(process), ms);
  DWORD code = 0;
  long answer = -1;
  if (waited == WAIT_OBJECT_0 && GetExitCodeProcess(static_cast<HANDLE>(process), &code)) answer = static_cast<long>(code);
  if (answer == -1) TerminateProcess(static_cast<HANDLE>(process), 1);
  CloseHandle(static_cast<HANDLE>(process));
  return answer;
}

std::wstring makeTempFolder(const std::wstring& tag) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  std::wstring base(temp, n);
  for (unsigned i = 0;; ++i) {
    std::wstring folder = base + L"tarnek-" + tag + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(i);
    // Creating the folder is also the test for a free name: if the one ending in -0 exists, -1 is
    // tried next. Another error gives an empty path.
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
}

void removeTree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        removeTree(path);
      } else {
        // DeleteFileW refuses a read-only file, so the attribute is cleared first.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  // Succeeds only on an empty folder, hence the contents go first and the search handle is closed.
  RemoveDirectoryW(folder.c_str());
}

bool fileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string readFileBytes(const std::wstring& path) {
  auto bytes = win::readWholeFile(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<unreadable>");
}

bool writeFileBytes(const std::wstring& path, const std::string& bytes) {
  // Share mode 0 keeps others from opening the file until it is closed, though fileExists may
  // already see it.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(h);
  return ok;
}

}  // namespace tarnek::wintest
