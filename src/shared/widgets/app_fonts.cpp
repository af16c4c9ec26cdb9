#include "shared/widgets/app_fonts.h"

#include <QByteArray>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QResource>
#include <QStringView>
#include <QTextLayout>
#include <QTextOption>
#include <optional>
#include <utility>

namespace tarnek {
namespace {

constexpr const char* kFamily = "Inter";

quint32 readBigEndian(const QByteArray& data, qsizetype at, int bytes) {
  quint32 value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | quint8(data.at(at + i));
  return value;
}

}  // namespace

std::optional<FontFaceClass> fontFaceClass(const QByteArray& font) {
  if (font.size() < 12) return std::nullopt;
  const quint32 tables = readBigEndian(font, 4, 2);
  for (quint32 i = 0; i < tables; ++i) {
    const qsizetype record = 12 + qsizetype(i) * 16;
    if (record + 16 > font.size()) return std::nullopt;
    if (font.mid(record, 4) != "OS/2") continue;
    const qsizetype offset = readBigEndian(font, record + 8, 4);
    const qsizetype length = readBigEndian(font, record + 12, 4);
    if (length < 64 || offset > font.size() - 64) return std::nullopt;
    return FontFaceClass{int(readBigEndian(font, offset + 4, 2)), (readBigEndian(font, offset + 62, 2) & 1) != 0};
  }
  return std::nullopt;
}

std::optional<FontFaceClass> fontFaceClassFromName(const QString& fileName) {
  static const std::pair<const char*, int> kWeights[] = {
      {"Thin", 100},   {"ExtraLight", 200}, {"Light", 300}, {"Regular", 400},   {"", 400},
      {"Medium", 500}, {"SemiBold", 600},   {"Bold", 700},  {"ExtraBold", 800}, {"Black", 900}};
  const qsizetype dash = fileName.lastIndexOf(u'-');
  const qsizetype dot = fileName.lastIndexOf(u'.');
  if (dash <= 0 || dot <= dash) return std::nullopt;
  QStringView style = QStringView(fileName).sliced(dash + 1, dot - dash - 1);
  const bool italic = style.endsWith(u"Italic");
  if (italic) style.chop(6);
  if (style.isEmpty() && !italic) return std::nullopt;
  for (const auto& [name, weight] : kWeights) {
    if (style == QLatin1String(name)) return FontFaceClass{weight, italic};
  }
  return std::nullopt;
}

namespace {

// Whether the system's fonts already hold the face. Where fontconfig lists the fonts (Linux), Qt
// draws a face listed twice from the system's copy, so ours would only cost memory; the
// Windows font list is another, and there ours always go in.
bool systemHasFace(const FontFaceClass& face) {
#ifdef Q_OS_WIN
  Q_UNUSED(face);
  return false;
#else
  const QString family = QString::fromLatin1(kFamily);
  for (const QString& style : QFontDatabase::styles(family)) {
    if (QFontDatabase::weight(family, style) == face.weight && QFontDatabase::italic(family, style) == face.italic)
      return true;
  }
  return false;
#endif
}

// A face stored uncompressed is registered straight from the executable's resource data: no
// copy on the heap, and only the pages the font engine reads are ever loaded. Which face it is
// comes from its file name where that states it, before the resource is looked at (that reads
// its first page), so a face the system has costs no page of ours; from its OS/2 table
// otherwise. Answers whether the face is available (registered, or the system's own).
bool addFace(const QString& path) {
  const std::optional<FontFaceClass> named = fontFaceClassFromName(QFileInfo(path).fileName());
  if (named && systemHasFace(*named)) return true;
  const QResource resource(path);
  if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
    const auto* bytes = reinterpret_cast<const char*>(resource.data());
    const QByteArray font = QByteArray::fromRawData(bytes, qsizetype(resource.size()));
    if (!named) {
      const std::optional<FontFaceClass> face = fontFaceClass(font);
      if (face && systemHasFace(*face)) return true;
    }
    return QFontDatabase::addApplicationFontFromData(font) >= 0;
  }
  return QFontDatabase::addApplicationFont(path) >= 0;
}

// A resource folder's entry names, as the tree lists them (QResource keeps the call protected).
struct ResourceFolder : QResource {
  using QResource::children;
  using QResource::QResource;
};

// Makes every bundled face available; returns how many are. The folder's names come from the
// resource tree alone: a directory listing would look up each entry, which reads the first
// page of each face's data. The suffixes are compared as they are, with no pattern to build.
int registerFaces() {
  int loaded = 0;
  const QString folder = QStringLiteral(":/TarnekVpn/resources/fonts/");
  for (const QString& file : ResourceFolder(folder).children()) {
    if ((file.endsWith(u".otf") || file.endsWith(u".ttf")) && addFace(folder + file)) ++loaded;
  }
  return loaded;
}

int applyAppFont(int loaded) {
  if (loaded > 0) {
    QFont font(QString::fromLatin1(kFamily));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
  }
  return loaded;
}

}  // namespace

void prepareTextStyle(const QFont& font) {
  // Laid out as the Qt Quick text items lay out theirs: design metrics, one line.
  QTextLayout layout(QStringLiteral("TarnekVPN conexión"), font);
  QTextOption option;
  option.setUseDesignMetrics(true);
  layout.setTextOption(option);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
}

int loadAppFonts() { return applyAppFont(registerFaces()); }

AppFontLoading::AppFontLoading()
    : thread_([this] {
        registered_.set_value(registerFaces());
        // Then warms what the first lookups of the application font would build on the GUI and
        // QML threads, while they go on: the font list rebuilt after the registrations, and
        // Inter's fallback families.
        QFontInfo(QFont(QString::fromLatin1(kFamily))).family();
      }) {}

AppFontLoading::~AppFontLoading() {
  if (thread_.joinable()) thread_.join();
}

int AppFontLoading::finish() {
  if (!finished_) {
    finished_ = true;
    loaded_ = applyAppFont(registered_.get_future().get());
  }
  return loaded_;
}

}  // namespace tarnek
