#pragma once

#include "core/platform/data_protector.h"

namespace tarnek::testing {

// A reversible stand-in for the platform protector ("FAKE" + bytes with every bit flipped), with
// switches that make either direction fail and counters of the calls.
class FakeDataProtector final : public DataProtector {
 public:
  Result<QByteArray> protect(const QByteArray& plain) override {
    ++protects;
    if (failProtect) return fail("WINDOWS_ERROR", "Failure on CryptProtectData()");
    return Success{QByteArray("FAKE") + flip(plain)};
  }
  Result<QByteArray> unprotect(const QByteArray& bytes) override {
    ++unprotects;
    if (failUnprotect || !bytes.startsWith("FAKE")) return fail("WINDOWS_ERROR", "Failure on CryptUnprotectData()");
    return Success{flip(bytes.mid(4))};
  }
  // What a file holding `plain` looks like.
  static QByteArray sealed(const QByteArray& plain) { return QByteArray("FAKE") + flip(plain); }

  bool failProtect = false;
  bool failUnprotect = false;
  int protects = 0;
  int unprotects = 0;

 private:
  static QByteArray flip(QByteArray b) {
    for (auto& c : b) c = static_cast<char>(~c);
    return b;
  }
};

}  // namespace tarnek::testing
