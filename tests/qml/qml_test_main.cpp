#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtGlobal>

#include "qml/accessible_probe.h"
#include "qml/session_rig.h"
#include "support/tv_flag.h"
#include "shared/widgets/app_fonts.h"
#include "shared/widgets/item_accessible.h"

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
#ifdef TARNEK_QML_TV
    // The television run: the flag is set before any engine loads and stays for the run.
    static tarnek::testing::TvFlagScope tele(true);
#endif
    qInstallMessageHandler(failOnWarning);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    tarnek::loadAppFonts();
    tarnek::ItemAccessible::install();
    qmlRegisterType<tarnek::testing::SessionRig>("TarnekVpnTest", 1, 0, "SessionRig");
    qmlRegisterType<tarnek::testing::AccessibleProbe>("TarnekVpnTest", 1, 0, "AccessibleProbe");
  }
};
}  // namespace

class QmlTestSetup : public QObject {
  Q_OBJECT
 public slots:
  void applicationAvailable() { static Setup s; }
  // The module's qmldir lives at qrc:/TarnekVpn/.
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/"));
    // The test library replaces the message handler while tests run; the engine's own warning
    // signal still reports every QML warning.
    QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError>& warnings) {
      for (const auto& w : warnings) fprintf(stderr, "%s\n", qPrintable(w.toString()));
      fprintf(stderr, "FAIL: QML warning\n");
      std::_Exit(1);
    });
  }
};

QUICK_TEST_MAIN_WITH_SETUP(tarnek_qml, QmlTestSetup)

#include "qml_test_main.moc"
