// The client side of the idle-CPU benchmark: the real client (its QML, container and view
// models) against the in-process stand-in with the steady simulated engine, signed in as the
// demo user and connected. Prints "ready" once the home tab shows the connected state; steered
// by IdleCpuCommands. Never built or started with the production API URL (see the benchmark).
#include <QGuiApplication>
#include <QDeadlineTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

#include "app/client_app.h"
#include "app/tarnek_application.h"
#include "core/async/tasks.h"
#include "dev_service/dev_service.h"
#include "idle_cpu_commands.h"
#include "walk/stand_in_client.h"

Q_IMPORT_QML_PLUGIN(TarnekVpnPlugin)

namespace {

QQuickItem* findNamed(QQuickItem* item, const QString& name) {
  if (!item) return nullptr;
  if (item->objectName() == name && item->isVisible()) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = findNamed(child, name)) return found;
  }
  return nullptr;
}

// Polls `done` on the event loop every 50 ms until it holds, then runs `then`; `failed` after
// `limitMs`.
void when(std::function<bool()> done, std::function<void()> then, int limitMs, const char* failed) {
  auto* timer = new QTimer;
  auto deadline = std::make_shared<QDeadlineTimer>(limitMs);
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    if (!done() && !deadline->hasExpired()) return;
    timer->stop();
    timer->deleteLater();
    if (done()) return then();
    IdleCpuCommands::say(failed);
    QCoreApplication::exit(2);
  });
  timer->start(50);
}

}  // namespace

int main(int argc, char* argv[]) {
  const tarnek::walk::PrivateHome home;
  if (!home.isValid()) return 2;

  tarnek::app::TarnekApplication app(argc, argv);
  tarnek::app::ClientApp::prepareApplication();
  tarnek::dev::DevService service;
  if (!service.start()) return 2;

  tarnek::app::ClientApp::Hooks hooks;
  hooks.containerOptions = [&service](tarnek::AppContainer::Options& o) { tarnek::walk::pointAtStandIn(o, service); };
  tarnek::app::ClientApp* client = nullptr;
  std::unique_ptr<IdleCpuCommands> commands;
  hooks.windowShown = [&](QQuickWindow* window) {
    commands = std::make_unique<IdleCpuCommands>(window);
    auto* c = client->container();
    tarnek::fireAndForget(c->authNotifier().login(QStringLiteral("demo@tarnek.test"), QStringLiteral("demo-password"), true));
    when([window] { return findNamed(window->contentItem(), QStringLiteral("connectButton")) != nullptr; },
         [window, c] {
           QMetaObject::invokeMethod(findNamed(window->contentItem(), QStringLiteral("connectButton")), "activate");
           when([c] { return c->connectionManager().currentState().status == tarnek::TunnelStatus::connected; },
                [] { IdleCpuCommands::say("ready"); }, 60000, "never connected");
         },
         60000, "home tab never showed");
  };
  tarnek::app::ClientApp clientApp(std::move(hooks));
  client = &clientApp;
  clientApp.start();
  return QGuiApplication::exec();
}
