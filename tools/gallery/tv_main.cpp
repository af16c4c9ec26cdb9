// Renders the television scenes of TvGallery.qml (the television flag on) in Spanish and
// English, light and dark, to PNG files.
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

#include "core/l10n/active_locale.h"
#include "core/platform/tv_platform.h"
#include "core/theme/presentation/theme_controller.h"
#include "shared/widgets/app_fonts.h"

// A statically linked QML plugin has to be imported by name, or its types may be missing when the
// engine loads the scene file.
Q_IMPORT_QML_PLUGIN(TarnekVpnPlugin)

int main(int argc, char* argv[]) {
  tarnek::TvPlatform::esTele = true;  // before any engine: constant for the engine's life
  QGuiApplication app(argc, argv);
  // The style has to be chosen before any QML that uses Qt Quick Controls is loaded; later calls
  // have no effect.
  QQuickStyle::setStyle(QStringLiteral("Material"));
  tarnek::loadAppFonts();
  const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery/tv");
  QDir().mkpath(outDir);

  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  engine.load(QUrl(QStringLiteral("qrc:/gallery/TvGallery.qml")));
  // load() returns nothing, so an empty root list is the sign that the QML failed to load.
  if (engine.rootObjects().isEmpty()) return 1;
  // Only a window can be grabbed, so a root of another type ends the run here.
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (window == nullptr) return 1;

  int written = 0;
  for (const auto& theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
    // Theme and language are set once per group of scenes, which gives four images for each scene.
    tarnek::ThemeState::instance().setMode(tarnek::themeModeFromString(theme));
    for (const auto& language : {QStringLiteral("es"), QStringLiteral("en")}) {
      tarnek::ActiveLocale::instance().setLanguage(language);
      for (const auto& scene : window->property("scenes").toStringList()) {
        // Set before prepare is invoked, so that function can already see the new scene.
        window->setProperty("scene", scene);
        QMetaObject::invokeMethod(window, "prepare");
        // A nested event loop keeps animations, timers and rendering going during the wait; a
        // plain sleep would freeze them and the grab would catch the old picture.
        QEventLoop loop;
        QTimer::singleShot(600, &loop, &QEventLoop::quit);  // theme fade, sheet slide, layout
        loop.exec();
        // A scene named "home" in Spanish and dark becomes home_es_dark.png, so no two
        // combinations share a file.
        const QString file = QStringLiteral("%1/%2_%3_%4.png").arg(outDir, scene, language, theme);
        // The first image that can't be saved ends the run with code 1; those already written
        // stay.
        if (!window->grabWindow().save(file)) {
          std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
          return 1;
        }
        ++written;
      }
    }
  }
  std::printf("%d images in %s\n", written, qPrintable(outDir));
  return 0;
}
