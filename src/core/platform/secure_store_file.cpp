/*
 * Keeps string entries in one protected file that is rewritten whole on each change. Reading,
 * writing or removing a key starts with load(), which reads, unprotects, parses and filters the
 * file; a change then goes to save(), which serializes, protects and writes the full object.
 * Entries are not cached between calls, so the file is the only record of them. Damaged contents
 * go through discard(), while read errors bypass it and leave the file alone.
 */
#include "core/platform/secure_store_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/json/json.h"
#include "core/storage/atomic_file.h"

namespace tarnek {

namespace {

AppError formatError(const QString& message) { return AppError(QStringLiteral("SECURE_STORE_FORMAT"), message); }

std::string utf8(const QString& s) { return s.toStdString(); }

}  // namespace

SecureStoreFile::SecureStoreFile(QString filePath, std::shared_ptr<DataProtector> protector, ReadFile readFile)
    : path_(std::move(filePath)), protector_(std::move(protector)), readFile_(readFile ? std::move(readFile) : ReadFile([](const QString& path) { return readFileIfPresent(path); })) {}

QString SecureStoreFile::filePathFor(const PlatformPaths& paths) {
  // Made absolute here, so a later change of working directory cannot move the store.
  return QDir::cleanPath(QFileInfo(QDir(paths.applicationSupport()).filePath(QLatin1String(kFileName))).absoluteFilePath());
}

std::unique_ptr<SecureStoreFile> SecureStoreFile::forPlatform(const PlatformPaths& paths) {
  return std::make_unique<SecureStoreFile>(filePathFor(paths), DataProtector::forPlatform());
}

// Passes on the original error whether or not the deletion works. Once the file is gone, the next
// operation starts from an empty store instead of failing again.
Failure SecureStoreFile::discard(AppError error) {
  QFile::remove(path_);
  return Failure{std::move(error)};
}

Result<nlohmann::ordered_json> SecureStoreFile::load() {
  auto entries = nlohmann::ordered_json::object();
  // Only a missing file is an empty store: after any other read error a write would drop
  // every entry it could not see.
  auto read = readFile_(path_);
  if (read.isFailure()) return Failure{read.error()};
  const std::optional<QByteArray>& bytes = read.value();
  if (!bytes) return Success{std::move(entries)};

  auto plain = protector_->unprotect(*bytes);
  if (plain.isFailure()) return discard(plain.error());
  // The parser's own message could quote the decrypted text: report a fixed one.
  std::optional<json::Json> parsed = json::parse(plain.value());
  if (!parsed) return discard(formatError(QStringLiteral("El almacén seguro no contiene JSON válido.")));
  if (!parsed->is_object()) return discard(formatError(QStringLiteral("JSON is not an object.")));
  for (auto& [key, value] : parsed->items()) {
    // Non-string values are skipped, which lets read() call get<std::string>() without a type
    // error. The next save makes the loss permanent: {"a":"x","b":1} is written back as {"a":"x"}
    // plus the change.
    if (value.is_string()) entries[key] = std::move(value);
  }
  return Success{std::move(entries)};
}

Result<void> SecureStoreFile::save(const nlohmann::ordered_json& entries) {
  // With the replace handler, invalid UTF-8 becomes the replacement character; the default handler
  // would throw out of the save.
  const std::string text = entries.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  auto protectedBytes = protector_->protect(QByteArray::fromStdString(text));
  if (protectedBytes.isFailure()) return Failure{protectedBytes.error()};
  const QString folder = QFileInfo(path_).absolutePath();
  if (!QDir().mkpath(folder)) {
    return fail(QStringLiteral("STORAGE_ERROR"), QStringLiteral("No se pudo crear la carpeta %1").arg(folder));
  }
  return writeFileAtomically(path_, protectedBytes.value(), FileAccess::OwnerOnly);
}

QCoro::Task<Result<std::optional<QString>>> SecureStoreFile::read(QString key) {
  auto loaded = load();
  if (loaded.isFailure()) co_return Failure{loaded.error()};
  const auto& entries = loaded.value();
  auto it = entries.find(utf8(key));
  // An absent key is a success holding no value, so callers can tell it from a store that failed
  // to load.
  if (it == entries.end()) co_return Success{std::optional<QString>()};
  co_return Success{std::optional<QString>(QString::fromStdString(it->get<std::string>()))};
}

QCoro::Task<Result<void>> SecureStoreFile::write(QString key, QString value) {
  auto loaded = load();
  if (loaded.isFailure()) co_return Failure{loaded.error()};
  auto entries = std::move(loaded).value();
  entries[utf8(key)] = utf8(value);
  co_return save(entries);
}

QCoro::Task<Result<void>> SecureStoreFile::remove(QString key) {
  auto loaded = load();
  if (loaded.isFailure()) co_return Failure{loaded.error()};
  auto entries = std::move(loaded).value();
  if (entries.erase(utf8(key)) == 0) co_return Success{};  // absent: the file stays untouched
  co_return save(entries);
}

// Deletes without loading first, so it also clears a file that can no longer be unprotected or
// parsed.
QCoro::Task<Result<void>> SecureStoreFile::removeAll() {
  QFile::remove(path_);  // a file-system error here is ignored
  co_return Success{};
}

}  // namespace tarnek
