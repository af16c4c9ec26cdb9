#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarnek::win {

// Values under HKEY_CURRENT_USER\<subkey>. Reads answer absent when the key or value is missing
// or has another type; writes create the key when needed.
std::optional<std::wstring> readUserString(const std::wstring& subkey, const std::wstring& name);
std::optional<std::vector<unsigned char>> readUserBinary(const std::wstring& subkey, const std::wstring& name);
bool writeUserString(const std::wstring& subkey, const std::wstring& name, const std::wstring& value);
bool writeUserBinary(const std::wstring& subkey, const std::wstring& name, const std::vector<unsigned char>& value);
// True when the value is gone afterwards, also when it (or its key) was never there.
bool deleteUserValue(const std::wstring& subkey, const std::wstring& name);

// A shell shortcut at `linkPath` (ending in .lnk) that starts `target` with no arguments, in
// the target's folder. Overwrites an existing shortcut.
bool createShortcut(const std::wstring& linkPath, const std::wstring& target);
// The program a shortcut starts; absent when it cannot be read.
std::optional<std::wstring> shortcutTarget(const std::wstring& linkPath);

}  // namespace tarnek::win
