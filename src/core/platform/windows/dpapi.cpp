/*
 * Encrypts and decrypts byte buffers under the current Windows user's account. Both entry points
 * wrap the input in a blob, call the system and let finish() turn the result into a DpapiOutcome.
 */
#include "core/platform/windows/dpapi.h"

#include <windows.h>
#include <wincrypt.h>

#ifdef _MSC_VER
#pragma comment(lib, "crypt32.lib")
#endif

namespace tarnek::win {

namespace {

DpapiOutcome finish(BOOL ok, DATA_BLOB& out) {
  DpapiOutcome outcome;
  if (!ok) {
    outcome.errorCode = GetLastError();
    return outcome;
  }
  outcome.ok = true;
  // Copies the result out, then wipes the system's buffer before freeing it, since after
  // decryption it holds plain text.
  outcome.bytes.assign(out.pbData, out.pbData + out.cbData);
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return outcome;
}

DATA_BLOB blobOf(const std::uint8_t* data, std::size_t size) {
  DATA_BLOB in;
  in.cbData = static_cast<DWORD>(size);
  in.pbData = const_cast<BYTE*>(reinterpret_cast<const BYTE*>(data));
  return in;
}

}  // namespace

DpapiOutcome protectForCurrentUser(const std::uint8_t* data, std::size_t size) {
  // cbData has 32 bits: without this check a size of 0x100000001 would be cut to 1.
  if (size > 0xFFFFFFFFu) return DpapiOutcome{false, ERROR_INVALID_PARAMETER, {}};
  DATA_BLOB in = blobOf(data, size);
  DATA_BLOB out{};
  const BOOL ok = CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out);
  return finish(ok, out);
}

DpapiOutcome unprotectForCurrentUser(const std::uint8_t* data, std::size_t size) {
  if (size > 0xFFFFFFFFu) return DpapiOutcome{false, ERROR_INVALID_PARAMETER, {}};
  DATA_BLOB in = blobOf(data, size);
  DATA_BLOB out{};
  const BOOL ok = CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out);
  return finish(ok, out);
}

}  // namespace tarnek::win
