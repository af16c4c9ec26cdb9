#include "core/platform/windows/installer_process.h"

#include <windows.h>

namespace tarnek::win {

namespace {
HANDLE asHandle(std::uintptr_t h) { return reinterpret_cast<HANDLE>(h); }

// One argument by the CommandLineToArgvW rules: quoted when it is empty or holds a blank or a
// quote; backslashes are doubled only where a quote follows them.
void appendQuoted(std::wstring& out, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    out += arg;
    return;
  }
  out += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
}
}  // namespace

std::uintptr_t openHeldFile(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  return reinterpret_cast<std::uintptr_t>(h);
}

long long readHeldFile(std::uintptr_t handle, void* buffer, unsigned long size) {
  if (!handle) return -1;
  DWORD read = 0;
  if (!ReadFile(asHandle(handle), buffer, size, &read, nullptr)) return -1;
  return static_cast<long long>(read);
}

bool rewindHeldFile(std::uintptr_t handle) {
  if (!handle) return false;
  LARGE_INTEGER zero{};
  return SetFilePointerEx(asHandle(handle), zero, nullptr, FILE_BEGIN) != 0;
}

void closeHeldFile(std::uintptr_t handle) {
  if (handle) CloseHandle(asHandle(handle));
}

std::wstring quotedCommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments) {
  std::wstring line;
  // The program name is read up to the next quote, never with backslash rules: it is always
  // quoted and cannot hold a quote (Windows file names cannot).
  line += L'"';
  line += program;
  line += L'"';
  for (const auto& arg : arguments) {
    line += L' ';
    appendQuoted(line, arg);
  }
  return line;
}

bool startDetachedProcess(const std::wstring& program, const std::vector<std::wstring>& arguments) {
  if (program.empty() || program.find(L'"') != std::wstring::npos) return false;
  std::wstring line = quotedCommandLine(program, arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  const DWORD flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_BREAKAWAY_FROM_JOB | CREATE_UNICODE_ENVIRONMENT;
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &info)) {
    return false;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

}  // namespace tarnek::win
