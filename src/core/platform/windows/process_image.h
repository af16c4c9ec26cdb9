#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarnek::win {

// The process opened for the image-path query and termination (not inheritable); 0 on failure.
// Checking and ending through this one handle means a reused process id is never hit.
std::uintptr_t openProcessForQueryAndTerminate(unsigned long pid);

// Full Win32 path of the process's image (QueryFullProcessImageNameW); nullopt on failure.
std::optional<std::wstring> processImagePath(std::uintptr_t process);

// TerminateProcess with exit code 1.
bool terminateProcess(std::uintptr_t process);

}  // namespace tarnek::win
