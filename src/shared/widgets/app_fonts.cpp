#include "shared/widgets/app_fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace tarnek {

int loadAppFonts() {
  int loaded = 0;
  const QDir dir(QStringLiteral(":/TarnekVpn/resources/fonts"));
  for (const auto& file : dir.entryList({QStringLiteral("*.otf"), QStringLiteral("*.ttf")}, QDir::Files)) {
    if (QFontDatabase::addApplicationFont(dir.filePath(file)) >= 0) ++loaded;
  }
  if (loaded > 0) {
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
  }
  return loaded;
}

}  // namespace tarnek
