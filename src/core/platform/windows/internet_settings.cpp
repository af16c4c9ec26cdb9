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
  if (auto set = reinterpret_cast<InternetSetOptionFn>(GetProcAddress(wininet, "InternetSetOptionW"))) {
    const bool changed = set(nullptr, kSettingsChanged, nullptr, 0) != 0;
    const bool refreshed = set(nullptr, kRefresh, nullptr, 0) != 0;
    ok = changed && refreshed;
  }
  FreeLibrary(wininet);
  return ok;
}

}  // namespace tarnek::win
