#include "core/platform/windows/computer_name.h"

#include <windows.h>

#include <vector>

namespace tarnek::win {

std::optional<std::wstring> computerName() {
  DWORD size = 0;
  // The first call reports the buffer size needed, terminator included.
  GetComputerNameExW(ComputerNameNetBIOS, nullptr, &size);
  if (size == 0) return std::nullopt;
  std::vector<wchar_t> buffer(size);
  if (!GetComputerNameExW(ComputerNameNetBIOS, buffer.data(), &size)) return std::nullopt;
  return std::wstring(buffer.data(), size);
}

}  // namespace tarnek::win
