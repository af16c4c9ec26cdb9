#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "core/platform/secure_storage.h"

namespace tarnek {

// The random id made once per installation, kept in the secure store under `install_id` and
// only ever handed out as its SHA-256 digest.
class InstallIdentity {
 public:
  static constexpr const char* kInstallIdKey = "install_id";
  using RandomSource = std::function<std::optional<QByteArray>(int)>;

  explicit InstallIdentity(SecureStore& store, RandomSource random = {});

  // 64 lower-case hexadecimal digits: the SHA-256 of the UTF-8 bytes of the stored id text
  // (made and stored on first use). Absent when the store, the random source or the digest
  // fails. Never throws.
  QCoro::Task<std::optional<QString>> hash();

 private:
  QCoro::Task<std::optional<QString>> computeHash();

  SecureStore& store_;
  RandomSource random_;
};

}  // namespace tarnek
