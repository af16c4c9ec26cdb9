/*
 * Opens a process by id, reads its image path and can end it, all through one handle that the
 * caller must close.
 */
#include "core/platform/windows/process_image.h"

#include <windows.h>

#include <vector>

namespace tarnek::win {

std::uintptr_t openProcessForQueryAndTerminate(unsigned long pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid);
  return reinterpret_cast<std::uintptr_t>(process);
}

std::optional<std::wstring> processImagePath(std::uintptr_t process) {
  std::vector<wchar_t> buffer(32768);
  // Goes in as the buffer's capacity and comes back as the path's length without the terminator,
  // which the returned string relies on.
  DWORD size = static_cast<DWORD>(buffer.size());
  if (!QueryFullProcessImageNameW(reinterpret_cast<HANDLE>(process), 0, buffer.data(), &size)) return std::nullopt;
  return std::wstring(buffer.data(), size);
}

bool terminateProcess(std::uintptr_t process) { return TerminateProcess(reinterpret_cast<HANDLE>(process), 1) != 0; }

}  // namespace tarnek::win
