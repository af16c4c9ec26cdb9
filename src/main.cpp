#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

#include "core/config/app_config.h"
#include "shared/widgets/app_fonts.h"

Q_IMPORT_QML_PLUGIN(TarnekVpnPlugin)

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(tarnek::config::applicationTitle());
  QApplication::setApplicationVersion(tarnek::config::appVersion());
  QQuickStyle::setStyle(QStringLiteral("Material"));
  tarnek::loadAppFonts();

  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  engine.load(QUrl(QStringLiteral("qrc:/TarnekVpn/Main.qml")));
  if (engine.rootObjects().isEmpty()) return 1;
  return QApplication::exec();
}
