// Renders every scene of Gallery.qml in Spanish and English, light and dark, to PNG files.
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

#include "core/l10n/active_locale.h"
#include "core/theme/presentation/theme_controller.h"
#include "shared/extensions/snack_bar_controller.h"
#include "shared/widgets/app_fonts.h"
#include "shared/widgets/item_accessible.h"
#include "management_scenes.h"
#include "account_scenes.h"
#include "payments_scenes.h"
#include "server_scenes.h"
#include "update_scenes.h"

// The QML module is linked statically; without this reference the linker may drop its plugin and
// the import would fail at run time.
Q_IMPORT_QML_PLUGIN(TarnekVpnPlugin)

namespace {

// Runs the event loop for the given time instead of sleeping, so timers, animations and pending
// answers keep advancing while the caller waits.
void settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  // The style has to be chosen before any QML that imports Qt Quick Controls is loaded; later
  // calls have no effect.
  QQuickStyle::setStyle(QStringLiteral("Material"));
  tarnek::loadAppFonts();
  tarnek::ItemAccessible::install();
  const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
  QDir().mkpath(outDir);

  gallery::installServerScenes();
  gallery::installManagementScenes();
  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  // These three need the engine's root context, so they come after the engine is created but
  // before Gallery.qml is loaded.
  gallery::installAccountScenes(engine.rootContext());
  gallery::installUpdateScenes(engine.rootContext());
  gallery::installPaymentsScenes(engine.rootContext());
  engine.load(QUrl(QStringLiteral("qrc:/gallery/Gallery.qml")));
  // load() reports no failure itself; an empty root list is the sign that the QML did not load.
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (window == nullptr) return 1;

  const QStringList scenes = window->property("scenes").toStringList();
  int written = 0;
  for (const auto& theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
    tarnek::ThemeState::instance().setMode(tarnek::themeModeFromString(theme));
    for (const auto& language : {QStringLiteral("es"), QStringLiteral("en")}) {
      tarnek::ActiveLocale::instance().setLanguage(language);
      for (const auto& scene : scenes) {
        // Called for every scene, so the filter set for servers_region is switched off again for
        // the next one.
        gallery::showEuropeOnly(scene == QLatin1String("servers_region"));
        gallery::prepareManagementScene(scene.toUtf8().constData());
        window->setProperty("scene", scene);
        // Runs after the scene property is set, so prepare sees the new scene.
        QMetaObject::invokeMethod(window, "prepare");
        // The window heights a person meets: preferred, a 1366 × 768 screen, the smallest.
        for (const int height : {760, 672, 520}) {
          window->resize(420, height);
          settle(450);  // theme fade, layout and spinners
          const QImage image = window->grabWindow();
          // For example gallery/servers_region_es_light_760.png.
          const QString file = QStringLiteral("%1/%2_%3_%4_%5.png").arg(outDir, scene, language, theme).arg(height);
          if (!image.save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            // The first failed write ends the run; images already saved stay on disk.
            return 1;
          }
          // Each scene yields 2 themes × 2 languages × 3 heights = 12 images, with at least 12 ×
          // 450 ms = 5.4 s of waiting.
          ++written;
        }
      }
    }
  }
  std::printf("%d images in %s\n", written, qPrintable(outDir));
  return 0;
}
