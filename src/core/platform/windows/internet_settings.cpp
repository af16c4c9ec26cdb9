/*
 * Announces changed Internet settings through wininet, which is loaded just for the call and
 * released afterwards.
 */
#include "core/platform/windows/internet_settings.h"

#include <windows.h>

namespace tarnek::win {

namespace {
constexpr DWORD kSettingsChanged = 39;  // INTERNET_OPTION_SETTINGS_CHANGED
constexpr DWORD kRefresh = 37;          // INTERNET_OPTION_REFRESH
using InternetSetOptionFn = BOOL(WINAPI*)(void* internet, DWORD option, void* buffer, DWORD length);
}  // namespace

bool notifyInternetSettingsChanged() {
  HMODULE wininet = LoadLibraryExW(L"wininet.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!wininet) return false;
  bool ok = false;
  // Through void(*)(): the one function-pointer cast that carries no signature of its own.
  FARPROC proc = GetProcAddress(wininet, "InternetSetOptionW");
  // A missing export gives null, which skips the calls and leaves ok false.
  if (auto set = reinterpret_cast<InternetSetOptionFn>(reinterpret_cast<void (*)()>(proc))) {
    const bool changed = set(nullptr, kSettingsChanged, nullptr, 0) != 0;
    // Runs even when the first call failed; the results are combined only afterwards.
    const bool refreshed = set(nullptr, kRefresh, nullptr, 0) != 0;
    ok = changed && refreshed;
  }
  // The function pointer is dead after this, so both calls must come before it.
  FreeLibrary(wininet);
  return ok;
}

}  // namespace tarnek::win
