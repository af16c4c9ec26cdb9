#pragma once

#include <optional>
#include <string>

namespace tarnek::win {

// The computer's NetBIOS name (GetComputerNameExW, ComputerNameNetBIOS); nullopt on failure.
std::optional<std::wstring> computerName();

}  // namespace tarnek::win
