#pragma once

#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

#include "core/utils/result.h"

namespace tarnek {

// The per-user secure string store (one protected file on disk). Operations fail when the file
// is damaged; the damaged file is deleted by the operation that meets it.
class SecureStore {
 public:
  virtual ~SecureStore() = default;
  virtual QCoro::Task<Result<std::optional<QString>>> read(QString key) = 0;
  virtual QCoro::Task<Result<void>> write(QString key, QString value) = 0;
  virtual QCoro::Task<Result<void>> remove(QString key) = 0;
  // Removes every entry, prefixed or not.
  virtual QCoro::Task<Result<void>> removeAll() = 0;
};

// Key storage for the device and session identity: every key is stored as "tarnek_" + key.
class SecureKeyStorage {
 public:
  virtual ~SecureKeyStorage() = default;
  virtual QCoro::Task<Result<std::optional<QString>>> read(QString key) = 0;
  virtual QCoro::Task<Result<void>> write(QString key, QString value) = 0;
  virtual QCoro::Task<Result<void>> remove(QString key) = 0;
};

class PlatformSecureKeyStorage final : public SecureKeyStorage {
 public:
  static constexpr const char* kPrefix = "tarnek_";
  explicit PlatformSecureKeyStorage(SecureStore& store) : store_(store) {}
  QCoro::Task<Result<std::optional<QString>>> read(QString key) override {
    return store_.read(QLatin1String(kPrefix) + key);
  }
  QCoro::Task<Result<void>> write(QString key, QString value) override {
    return store_.write(QLatin1String(kPrefix) + key, std::move(value));
  }
  QCoro::Task<Result<void>> remove(QString key) override { return store_.remove(QLatin1String(kPrefix) + key); }

 private:
  SecureStore& store_;
};

}  // namespace tarnek
