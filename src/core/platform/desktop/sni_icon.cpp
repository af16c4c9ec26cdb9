#include "core/platform/desktop/sni_icon.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSize>

namespace tarnek::desktop {

namespace {

struct Signature {
  const char* bytes;
  qsizetype size;
  const char* format;
};

// Formats whose files open with fixed bytes.
constexpr Signature kSignatures[] = {
    {"\x89PNG\r\n\x1a\n", 8, "png"},
    {"\xff\xd8\xff", 3, "jpeg"},
    {"GIF87a", 6, "gif"},
    {"GIF89a", 6, "gif"},
    {"\0\0\1\0", 4, "ico"},
    {"BM", 2, "bmp"},
};

}  // namespace

QByteArray iconFormatOf(const QByteArray& head, const QString& path) {
  for (const Signature& s : kSignatures) {
    if (head.startsWith(QByteArrayView(s.bytes, s.size))) return s.format;
  }
  // "RIFF", the length, then "WEBP".
  if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") return "webp";
  return QFileInfo(path).suffix().toLower().toLatin1();
}

QImage readIconFile(const QString& path) {
  // Not a FIFO or a device: opening one could block, reading it need never end.
  if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray format = iconFormatOf(file.peek(16), path);
  if (format.isEmpty()) return {};
  // Reading from the device leaves the file name out of Qt's guess; without auto-detection a
  // reader that fails is not followed by every other plug-in.
  QImageReader reader(&file, format);
  reader.setAutoDetectImageFormat(false);
  QImage image;
  if (!reader.read(&image)) return {};
  return image;
}

QList<SniPixmap> sniPixmapsFor(const QImage& image) {
  QList<SniPixmap> pixmaps;
  if (image.isNull()) return pixmaps;
  for (int size : kSniIconSizes) {
    const QSize target = image.size().scaled(size, size, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const QImage scaled =
        image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
    SniPixmap pixmap{scaled.width(), scaled.height(), {}};
    pixmap.argb.resize(qsizetype(scaled.width()) * scaled.height() * 4);
    char* out = pixmap.argb.data();
    for (int y = 0; y < scaled.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
      for (int x = 0; x < scaled.width(); ++x) {
        *out++ = char(qAlpha(line[x]));
        *out++ = char(qRed(line[x]));
        *out++ = char(qGreen(line[x]));
        *out++ = char(qBlue(line[x]));
      }
    }
    pixmaps.append(std::move(pixmap));
  }
  return pixmaps;
}

}  // namespace tarnek::desktop
