/*
 * Builds the application object first, prepares it, then starts a client that lives until the
 * event loop returns.
 */
#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include "app/client_app.h"
#include "app/tarnek_application.h"

Q_IMPORT_QML_PLUGIN(TarnekVpnPlugin)

int main(int argc, char* argv[]) {
  tarnek::app::TarnekApplication app(argc, argv);
  tarnek::app::ClientApp::prepareApplication();
  tarnek::app::ClientApp client;
  client.start();
  return QGuiApplication::exec();
}
