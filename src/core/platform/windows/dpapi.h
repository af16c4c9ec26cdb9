#pragma once

// The user data-protection API of Windows, as plain C++ (no Qt): built only on Windows.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnek::win {

struct DpapiOutcome {
  bool ok = false;
  unsigned long errorCode = 0;  // GetLastError() when !ok
  std::vector<std::uint8_t> bytes;
};

// CryptProtectData with no description, no additional entropy, no prompt and no flags.
DpapiOutcome protectForCurrentUser(const std::uint8_t* data, std::size_t size);
// CryptUnprotectData with no entropy, no prompt and no flags.
DpapiOutcome unprotectForCurrentUser(const std::uint8_t* data, std::size_t size);

}  // namespace tarnek::win
