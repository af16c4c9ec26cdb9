#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/platform/data_protector.h"
#include "core/platform/platform_paths.h"
#include "core/platform/secure_storage.h"

namespace tarnek {

// The secure store as one file, `secure_store.dat` in the application-support folder (never in
// the key-value store's "dev" subfolder): the compact JSON object of every entry, protected as a
// whole. Every operation loads the whole file; a file that cannot be unprotected or parsed is
// deleted by the operation that meets it, which fails. A file that cannot be read fails the
// operation and stays untouched: only a missing file reads as an empty store. Writes replace the file atomically and
// owner-only. Operations never suspend between loading and saving, so overlapping calls from the
// event loop run one after the other and keep each other's changes.
class SecureStoreFile final : public SecureStore {
 public:
  static constexpr const char* kFileName = "secure_store.dat";

  // Reads the whole file: absent when there is none, a failure for any other read error.
  using ReadFile = std::function<Result<std::optional<QByteArray>>(const QString& path)>;

  SecureStoreFile(QString filePath, std::shared_ptr<DataProtector> protector, ReadFile readFile = {});

  static QString filePathFor(const PlatformPaths& paths);
  // The store over the platform's protector.
  static std::unique_ptr<SecureStoreFile> forPlatform(const PlatformPaths& paths);

  const QString& filePath() const { return path_; }

  QCoro::Task<Result<std::optional<QString>>> read(QString key) override;
  QCoro::Task<Result<void>> write(QString key, QString value) override;
  QCoro::Task<Result<void>> remove(QString key) override;
  QCoro::Task<Result<void>> removeAll() override;

 private:
  Result<nlohmann::ordered_json> load();
  Result<void> save(const nlohmann::ordered_json& entries);
  Failure discard(AppError error);

  QString path_;
  std::shared_ptr<DataProtector> protector_;
  ReadFile readFile_;
};

}  // namespace tarnek
