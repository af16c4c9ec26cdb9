/*
 * Starts the local API service from the command line and keeps it running in Qt's event loop. The
 * options are checked first, then the seed file is read, the service is built and started, and the
 * health-probe listener comes last, if asked for. A bad port or seed file ends the process with 2
 * and a failed start with 1, while a probe port that is taken costs only a warning. The service
 * and the probe listener live on main's stack, so both last as long as the event loop.
 */
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>

#include "dev_service/dev_service.h"
#include "features/connection/domain/transport_health_monitor.h"

namespace {

// For a client started beside it (the demo): every server is handed out on 127.0.0.1, and that
// address's health-probe port accepts and closes connections the way a live endpoint does.
// False when the port is taken.
bool answerHealthProbes(tarnek::dev::DevService& service, QTcpServer& probes) {
  for (auto& server : service.state().servers()) server["ip"] = "127.0.0.1";
  QObject::connect(&probes, &QTcpServer::newConnection, &probes, [&probes] {
    // One signal can stand for several waiting connections, so the queue is emptied until nullptr
    // comes back.
    while (QTcpSocket* socket = probes.nextPendingConnection()) {
      socket->close();
      // The server is the socket's parent and would keep it until its own end; deleteLater frees
      // it once control returns to the event loop.
      socket->deleteLater();
    }
  });
  return probes.listen(QHostAddress::LocalHost, tarnek::TransportHealthMonitor::kProbePort);
}

}  // namespace

// tarnek-dev-service: the local HTTPS stand-in of the service's REST API, for the demo.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tarnek-dev-service"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromUtf8(
      "Local stand-in of the TarnekVPN REST API over HTTPS on 127.0.0.1 (development only).\n"
      "Serves https://127.0.0.1:<port>/v1 with the service's envelope ({\"data\"} / {\"error\"}),\n"
      "keeps users, tokens, codes, devices, connections, servers and usage in memory (seeded\n"
      "from a JSON file) and hands out loopback or documentation endpoints only.\n"
      "\n"
      "Demo accounts of the default seed (e-mail / password):\n"
      "  demo@tarnek.test    / demo-password    plain user, 2 device slots\n"
      "  twofa@tarnek.test   / twofa-password   second factor: code 246810\n"
      "  seller@tarnek.test  / seller-password  seller\n"
      "  admin@tarnek.test   / admin-password   admin\n"
      "  leaving@tarnek.test / leaving-password account deletion pending (deleted 05/03/2025)\n"
      "  stayed@tarnek.test  / stayed-password  account deletion cancelled, 14 days of grace\n"
      "Access code sign-in: ACCESS-CLIENT-01 (client@tarnek.test); ACCESS-USED-01,\n"
      "ACCESS-EXPIRED-01 and ACCESS-REVOKED-01 are refused. E-mail sign-in codes are printed\n"
      "here when requested. Five wrong passwords in a row lock an account for 15 minutes.\n"
      "\n"
      "Clients must pin the test CA:\n"
      "  build with -DTARNEK_API_BASE_URL=https://127.0.0.1:<port>/v1\n"
      "             -DTARNEK_PINNED_ROOTS_PEM=<cert-dir>/ca.pem\n"
      "Default certificate folder (made by the build): ") +
      tarnek::dev::DevService::defaultCertificateDir());
  parser.addHelpOption();
  QCommandLineOption port({QStringLiteral("p"), QStringLiteral("port")}, QStringLiteral("TCP port on 127.0.0.1 (0: any free port)."),
                          QStringLiteral("port"), QStringLiteral("47443"));
  QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("JSON file with the initial state."), QStringLiteral("file"),
                          tarnek::dev::DevService::defaultSeedFile());
  QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("Server certificate (PEM)."), QStringLiteral("file"),
                          tarnek::dev::DevService::defaultCertificateDir() + QStringLiteral("/server.pem"));
  QCommandLineOption key(QStringLiteral("key"), QStringLiteral("Server private key (PEM)."), QStringLiteral("file"),
                         tarnek::dev::DevService::defaultCertificateDir() + QStringLiteral("/server.key"));
  QCommandLineOption probes(QStringLiteral("answer-probes"),
                            QStringLiteral("Hand every server out on 127.0.0.1 and accept health probes on its port %1.")
                                .arg(tarnek::TransportHealthMonitor::kProbePort));
  parser.addOptions({port, seed, cert, key, probes});
  // process() ends the program itself for --help and for unknown options, so the code below sees
  // only a command line that parsed.
  parser.process(app);

  QTextStream err(stderr);
  bool portOk = false;
  // Text, a minus sign or an empty value leave portOk false. The upper limit keeps the cast to
  // quint16 from wrapping: 65536 would become 0, which means any free port.
  const uint portValue = parser.value(port).toUInt(&portOk);
  if (!portOk || portValue > 65535) {
    err << "tarnek-dev-service: invalid port " << parser.value(port) << "\n";
    return 2;
  }
  const auto seedJson = tarnek::dev::DevState::readSeedFile(parser.value(seed));
  if (!seedJson) {
    err << "tarnek-dev-service: cannot read seed file " << parser.value(seed) << "\n";
    return 2;
  }
  tarnek::dev::DevService::Options options;
  options.port = static_cast<quint16>(portValue);
  options.seed = seedJson;
  options.certificateFile = parser.value(cert);
  options.keyFile = parser.value(key);
  tarnek::dev::DevService service(options);
  // Set before start(), so that no request can ask for a code while there is nowhere to print it.
  // Qt::endl flushes, so the code shows at once even through a pipe.
  service.state().setMailbox([](const QString& email, const QString& code) {
    QTextStream(stdout) << "sign-in code for " << email << ": " << code << Qt::endl;
  });
  QString error;
  if (!service.start(&error)) {
    err << "tarnek-dev-service: " << error << "\n";
    return 1;
  }
  // Declared outside the if, because it has to go on listening while app.exec() runs.
  QTcpServer probeListener;
  // isSet() is tested first, so without the option neither the server addresses nor the probe port
  // are touched.
  if (parser.isSet(probes) && !answerHealthProbes(service, probeListener)) {
    err << "tarnek-dev-service: 127.0.0.1:" << tarnek::TransportHealthMonitor::kProbePort
        << " is taken; health probes go unanswered and the client will switch transports" << Qt::endl;
  }
  QTextStream(stdout) << "tarnek-dev-service listening on " << service.baseUrl().toString() << Qt::endl;
  return app.exec();
}
