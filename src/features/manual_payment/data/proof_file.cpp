#include "features/manual_payment/data/proof_file.h"

#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace tarnek {
namespace {

Failure failure(const char* code, const char* message) {
  return Failure{AppError(QString::fromLatin1(code), QString::fromUtf8(message))};
}

Failure unreadable() { return failure(ProofFile::kUnreadable, "No se pudo leer el archivo."); }

}  // namespace

const QStringList& ProofFile::extensions() {
  static const QStringList list = {QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                   QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("pdf")};
  return list;
}

QByteArray ProofFile::contentTypeFor(const QString& extension) {
  const QString e = extension.toLower();
  if (e == QLatin1String("jpg") || e == QLatin1String("jpeg")) return "image/jpeg";
  if (e == QLatin1String("png")) return "image/png";
  if (e == QLatin1String("webp")) return "image/webp";
  if (e == QLatin1String("heic")) return "image/heic";
  if (e == QLatin1String("pdf")) return "application/pdf";
  return {};
}

Result<ProofFile> ProofFile::read(const QString& path) {
  if (path.isEmpty()) return unreadable();
  // Follows links; a folder, pipe, socket or device is refused before anything opens it.
  std::error_code ec;
  const std::filesystem::path native(path.toStdU16String());
  const auto status = std::filesystem::status(native, ec);
  if (ec || !std::filesystem::is_regular_file(status)) return unreadable();

  const QFileInfo info(path);
  const QByteArray contentType = contentTypeFor(info.suffix());
  if (contentType.isEmpty()) return failure(kWrongType, "Tipo de archivo no permitido. Usa JPG, PNG, WEBP, HEIC o PDF.");
  // A file nobody may read is refused even where this process could read it anyway.
  using std::filesystem::perms;
  const perms mode = status.permissions();
  if ((mode & (perms::owner_read | perms::group_read | perms::others_read)) == perms::none) return unreadable();
  const auto size = std::filesystem::file_size(native, ec);
  if (ec) return unreadable();
  if (size > static_cast<std::uintmax_t>(kMaxBytes)) return failure(kTooLarge, "El archivo supera los 20 MB.");

  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return unreadable();
  // Whole within the cap: a file that grew past it since the size check is refused too.
  QByteArray bytes = file.read(kMaxBytes + 1);
  if (file.error() != QFileDevice::NoError) return unreadable();
  if (bytes.size() > kMaxBytes) return failure(kTooLarge, "El archivo supera los 20 MB.");
  return Success{ProofFile{info.fileName(), contentType, std::move(bytes)}};
}

}  // namespace tarnek
