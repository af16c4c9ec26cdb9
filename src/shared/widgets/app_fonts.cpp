#include "shared/widgets/app_fonts.h"

#include <QByteArray>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QResource>
#include <QTextLayout>
#include <QTextOption>

namespace tarnek {
namespace {

// A face stored uncompressed is registered straight from the executable's resource data: no
// copy on the heap, and only the pages the font engine reads are ever loaded.
int addFace(const QString& path) {
  const QResource resource(path);
  if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
    const auto* bytes = reinterpret_cast<const char*>(resource.data());
    return QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(bytes, qsizetype(resource.size())));
  }
  return QFontDatabase::addApplicationFont(path);
}

// Registers every bundled face; returns how many loaded.
int registerFaces() {
  int loaded = 0;
  const QDir dir(QStringLiteral(":/TarnekVpn/resources/fonts"));
  for (const auto& file : dir.entryList({QStringLiteral("*.otf"), QStringLiteral("*.ttf")}, QDir::Files)) {
    if (addFace(dir.filePath(file)) >= 0) ++loaded;
  }
  return loaded;
}

int applyAppFont(int loaded) {
  if (loaded > 0) {
    QFont font(QStringLiteral("Inter"));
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
        QFontInfo(QFont(QStringLiteral("Inter"))).family();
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
