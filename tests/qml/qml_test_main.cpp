#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <QQuickStyle>
#include <QtGlobal>

Q_IMPORT_QML_PLUGIN(TarnekVpnPlugin)

namespace {
// A QML warning fails the test run.
void failOnWarning(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  fprintf(stderr, "%s\n", qPrintable(msg));
  if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
    if (!msg.startsWith(QLatin1String("QML")) && !msg.contains(QLatin1String(".qml"))) return;
    fprintf(stderr, "FAIL: QML warning\n");
    std::_Exit(1);
  }
}
struct Setup {
  Setup() {
    qInstallMessageHandler(failOnWarning);
    QQuickStyle::setStyle(QStringLiteral("Material"));
  }
};
}  // namespace

class QmlTestSetup : public QObject {
  Q_OBJECT
 public slots:
  void applicationAvailable() { static Setup s; }
};

QUICK_TEST_MAIN_WITH_SETUP(tarnek_qml, QmlTestSetup)

#include "qml_test_main.moc"
