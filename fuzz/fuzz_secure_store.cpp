// The secure store's file after decryption: the JSON object of every entry, as a damaged disk or
// an older client may have left it. Reads, the sign-in records read from it, and a write followed
// by a fresh load must keep every text entry as it was.

#include <QDir>
#include <QTemporaryDir>

#include "core/json/json.h"
#include "core/platform/secure_store_file.h"
#include "features/auth/data/token_manager.h"
#include "fuzz_support.h"

using namespace tarnek;

namespace {

// The file's bytes are the plain text: protection is not what is under test.
class PlainProtector final : public DataProtector {
 public:
  Result<QByteArray> protect(const QByteArray& plain) override { return Success{plain}; }
  Result<QByteArray> unprotect(const QByteArray& bytes) override { return Success{bytes}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::initQt();
  const QString folder = fuzz::scratchFolder();
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString path = folder + QStringLiteral("/secure_store.dat");
  const auto protector = std::make_shared<PlainProtector>();

  SecureStoreFile damaged(path, protector, [&bytes](const QString&) {
    return Result<std::optional<QByteArray>>(Success{std::optional<QByteArray>(bytes)});
  });
  TokenManager tokens(damaged, [] { return QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC); });
  (void)fuzz::finished(tokens.getUser());
  (void)fuzz::finished(tokens.hasValidSession());
  (void)fuzz::finished(tokens.getRememberMe());

  const auto parsed = json::parse(bytes);
  const auto first = fuzz::finished(damaged.read(QStringLiteral("access_token")));
  if (!parsed || !parsed->is_object()) {
    FUZZ_CHECK(first.isFailure());
    return 0;
  }
  FUZZ_CHECK(first.isSuccess());

  // A write keeps every other text entry; the file it leaves loads with the same entries.
  QFile::remove(path);
  SecureStoreFile fromDamaged(path, protector, [&bytes](const QString&) {
    return Result<std::optional<QByteArray>>(Success{std::optional<QByteArray>(bytes)});
  });
  FUZZ_CHECK(fuzz::finished(fromDamaged.write(QStringLiteral("fuzz.key"), QStringLiteral("v"))).isSuccess());
  SecureStoreFile reloaded(path, protector);
  for (const auto& [key, value] : parsed->items()) {
    if (key == "fuzz.key") continue;
    const auto read = fuzz::finished(reloaded.read(QString::fromStdString(key)));
    FUZZ_CHECK(read.isSuccess());
    // With duplicate keys the last one counts, as in the parser.
    const json::Json* last = json::member(*parsed, key);
    if (last && last->is_string()) {
      FUZZ_CHECK(read.value().has_value());
      FUZZ_CHECK(*read.value() == QString::fromStdString(last->get<std::string>()));
    }
  }
  const auto added = fuzz::finished(reloaded.read(QStringLiteral("fuzz.key")));
  FUZZ_CHECK(added.isSuccess() && added.value() == QStringLiteral("v"));
  return 0;
}
