/*
 * Sets up a client run that stays apart from the developer's own data and talks to the in-process
 * service. PrivateHome redirects the home and XDG variables, which must happen before anything
 * reads them, and pointAtStandIn() fills the container options before the container is built from
 * them.
 */
#include "stand_in_client.h"

#include <QDir>

#include "core/tunnel/engines/mock_tunnel_engine.h"
#include "dev_service/dev_service.h"

namespace tarnek::walk {

PrivateHome::PrivateHome() {
  if (!dir_.isValid()) return;
  const QString root = dir_.path();
  for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    // HOME becomes the temporary root itself, while XDG_DATA_HOME and the others each get a
    // subfolder named after the variable.
    const QString sub = QString::fromLatin1(var) == QLatin1String("HOME") ? QString() : QString::fromLatin1(var);
    QDir().mkpath(root + QLatin1Char('/') + sub);
    qputenv(var, (root + QLatin1Char('/') + sub).toLocal8Bit());
  }
  qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
}

void pointAtStandIn(AppContainer::Options& o, dev::DevService& service) {
  const auto steady = [] { return std::make_shared<MockTunnelEngine>(Scheduler::system(), [] { return 0.5; }); };
  o.makeBaseEngine = steady;
  o.makeEngine = [steady](VpnProtocol) -> std::shared_ptr<TunnelEngine> { return steady(); };
  o.healthProbe = [](QString, int, Millis) -> QCoro::Task<ProbeOutcome> { co_return ProbeOutcome::connected; };
  // The service is held by reference and asked when the options are needed, so it has to outlive
  // them.
  o.apiOptions = [&service] { return service.clientOptions(); };
}

}  // namespace tarnek::walk
