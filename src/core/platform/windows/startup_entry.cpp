/*
 * Stores per-user registry values and makes or reads shell shortcuts. Value reads and writes go
 * through readRaw and writeRaw, which open a Key for one call, while deleteUserValue opens its
 * own; the string functions add the terminator handling on top. The shortcut functions each enter
 * COM with a ComScope, create a link object, and reach its file through IPersistFile, so
 * interfaces must be released before the scope ends. No state is kept between calls, and failures
 * come back as false or absent.
 */
#include "core/platform/windows/startup_entry.h"

#include <windows.h>

namespace tarnek::win {

namespace {

// Owns one open key under HKEY_CURRENT_USER and closes it on destruction; not copyable, since two
// owners would close the same handle twice. After a failed open, get() is null and status() tells
// why.
class Key {
 public:
  Key(const std::wstring& subkey, REGSAM access, bool create) {
    // RegCreateKeyExW opens the key if it already exists, so writing to an existing key leaves its
    // other values alone.
    LONG rc = create ? RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, access, nullptr, &key_, nullptr)
                     : RegOpenKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, access, &key_);
    status_ = rc;
    if (rc != ERROR_SUCCESS) key_ = nullptr;
  }
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return key_; }
  LONG status() const { return status_; }

 private:
  HKEY key_ = nullptr;
  LONG status_ = ERROR_SUCCESS;
};

// The raw bytes of a value of the given type; absent when missing or of another type.
std::optional<std::vector<unsigned char>> readRaw(const std::wstring& subkey, const std::wstring& name, DWORD type) {
  Key key(subkey, KEY_QUERY_VALUE, false);
  if (!key.get()) return std::nullopt;
  // The first query learns type and byte size, the second fetches the data. Another process may
  // write in between, so a value that grew is measured again, up to three times before giving up.
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD actual = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &actual, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    if (actual != type) return std::nullopt;
    std::vector<unsigned char> data(size);
    const LONG rc = RegQueryValueExW(key.get(), name.c_str(), nullptr, &actual, data.empty() ? nullptr : data.data(), &size);
    if (rc == ERROR_MORE_DATA) continue;  // grew between the two calls
    if (rc != ERROR_SUCCESS || actual != type) return std::nullopt;
    // A value that shrank leaves the buffer too long; size now holds the count from the second
    // query.
    data.resize(size);
    return data;
  }
  return std::nullopt;
}

bool writeRaw(const std::wstring& subkey, const std::wstring& name, DWORD type, const void* data, size_t size) {
  // The registry takes a DWORD byte count, so a larger size would be cut short by the cast below.
  if (size > 0xFFFFFFFFu) return false;
  Key key(subkey, KEY_SET_VALUE, true);
  if (!key.get()) return false;
  return RegSetValueExW(key.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) ==
         ERROR_SUCCESS;
}

// IShellLinkW, declared from its documented vtable order (IUnknown first).
struct ShellLinkSlots {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(void*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(void*);
  ULONG(STDMETHODCALLTYPE* Release)(void*);
  HRESULT(STDMETHODCALLTYPE* GetPath)(void*, LPWSTR, int, WIN32_FIND_DATAW*, DWORD);
  // Slots typed void* are not called here; they only hold their place, because removing or
  // reordering one would shift every later call to the wrong function.
  void* GetIDList;
  void* SetIDList;
  void* GetDescription;
  void* SetDescription;
  void* GetWorkingDirectory;
  HRESULT(STDMETHODCALLTYPE* SetWorkingDirectory)(void*, LPCWSTR);
  void* GetArguments;
  HRESULT(STDMETHODCALLTYPE* SetArguments)(void*, LPCWSTR);
  void* GetHotkey;
  void* SetHotkey;
  void* GetShowCmd;
  void* SetShowCmd;
  void* GetIconLocation;
  void* SetIconLocation;
  void* SetRelativePath;
  void* Resolve;
  HRESULT(STDMETHODCALLTYPE* SetPath)(void*, LPCWSTR);
};
// A COM object starts with a pointer to its function table, which is what lets newShellLink cast
// the returned pointer to this type.
struct ShellLink {
  const ShellLinkSlots* vtbl;
};

constexpr CLSID kClsidShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID kIidShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID kIidPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// COM for the calling thread, for the life of a call (the thread may have it already).
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    // S_FALSE, meaning COM was already initialized on this thread, also succeeds and needs its
    // matching CoUninitialize. RPC_E_CHANGED_MODE added no reference, so releasing one would
    // unbalance the thread's earlier owner.
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  bool usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT hr_;
};

ShellLink* newShellLink() {
  void* link = nullptr;
  if (FAILED(CoCreateInstance(kClsidShellLink, nullptr, CLSCTX_INPROC_SERVER, kIidShellLinkW, &link))) return nullptr;
  return static_cast<ShellLink*>(link);
}

IPersistFile* persistFileOf(ShellLink* link) {
  void* file = nullptr;
  if (FAILED(link->vtbl->QueryInterface(link, kIidPersistFile, &file))) return nullptr;
  return static_cast<IPersistFile*>(file);
}

// Cuts at the last slash of either kind: C:\Apps\a.exe gives C:\Apps, and a bare a.exe gives an
// empty string.
std::wstring folderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

std::optional<std::wstring> readUserString(const std::wstring& subkey, const std::wstring& name) {
  const auto raw = readRaw(subkey, name, REG_SZ);
  if (!raw) return std::nullopt;
  // Division drops an odd trailing byte: 7 bytes give 3 characters.
  std::wstring value(raw->size() / sizeof(wchar_t), L'\0');
  if (!value.empty()) memcpy(value.data(), raw->data(), value.size() * sizeof(wchar_t));
  // Stored with or without its terminator.
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return value;
}

std::optional<std::vector<unsigned char>> readUserBinary(const std::wstring& subkey, const std::wstring& name) {
  return readRaw(subkey, name, REG_BINARY);
}

bool writeUserString(const std::wstring& subkey, const std::wstring& name, const std::wstring& value) {
  // Registry strings end at the first null, so text with one inside would not read back whole.
  if (value.find(L'\0') != std::wstring::npos) return false;
  // The size is in bytes and includes the terminator: "abc" is stored as 8 bytes.
  return writeRaw(subkey, name, REG_SZ, value.c_str(), (value.size() + 1) * sizeof(wchar_t));
}

bool writeUserBinary(const std::wstring& subkey, const std::wstring& name, const std::vector<unsigned char>& value) {
  return writeRaw(subkey, name, REG_BINARY, value.data(), value.size());
}

bool deleteUserValue(const std::wstring& subkey, const std::wstring& name) {
  Key key(subkey, KEY_SET_VALUE, false);
  // Opened without creating, so a missing key counts as success; other failures, such as denied
  // access, do not.
  if (!key.get()) return key.status() == ERROR_FILE_NOT_FOUND;
  const LONG rc = RegDeleteValueW(key.get(), name.c_str());
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

bool createShortcut(const std::wstring& linkPath, const std::wstring& target) {
  // Declared first so that COM outlives both interfaces, which are released by hand before the
  // return.
  ComScope com;
  if (!com.usable()) return false;
  ShellLink* link = newShellLink();
  if (!link) return false;
  bool ok = SUCCEEDED(link->vtbl->SetPath(link, target.c_str())) &&
            SUCCEEDED(link->vtbl->SetArguments(link, L"")) &&
            SUCCEEDED(link->vtbl->SetWorkingDirectory(link, folderOf(target).c_str()));
  if (ok) {
    IPersistFile* file = persistFileOf(link);
    ok = file && SUCCEEDED(file->Save(linkPath.c_str(), TRUE));
    if (file) file->Release();
  }
  link->vtbl->Release(link);
  return ok;
}

std::optional<std::wstring> shortcutTarget(const std::wstring& linkPath) {
  ComScope com;
  if (!com.usable()) return std::nullopt;
  ShellLink* link = newShellLink();
  if (!link) return std::nullopt;
  std::optional<std::wstring> target;
  IPersistFile* file = persistFileOf(link);
  if (file && SUCCEEDED(file->Load(linkPath.c_str(), STGM_READ))) {
    wchar_t path[MAX_PATH + 1] = {};
    // GetPath can succeed with an empty path when the link has no file target, hence the check on
    // the first character.
    if (SUCCEEDED(link->vtbl->GetPath(link, path, MAX_PATH, nullptr, 0)) && path[0] != L'\0') target = path;
  }
  if (file) file->Release();
  link->vtbl->Release(link);
  return target;
}

}  // namespace tarnek::win
