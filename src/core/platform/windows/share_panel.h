#pragma once

#include <string>

namespace tarnek::win {

// Opens the system share panel of `window` (an HWND) offering `text`; false when the panel
// cannot be shown (no Windows Runtime, no share support, a failed call).
bool showSharePanel(void* window, const std::wstring& text);

}  // namespace tarnek::win
