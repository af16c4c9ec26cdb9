// A reference point of the start-up benchmark, not a target: the floor's window drawing the five
// text styles the client's first page draws (Inter in four weights, from the system's fonts-inter,
// which scripts/setup installs) and sending one HTTPS request after its first frame, as the
// client's update check does. What it costs over the floor is what any client that shows text
// and speaks TLS pays with Qt; the client's own share is what it costs beyond this.
//   startup_reference <https URL on loopback>
#include <QGuiApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "startup_window.h"

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  const QUrl url(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
  if (url.scheme() != QLatin1String("https") || !QHostAddress(url.host()).isLoopback()) {
    std::fprintf(stderr, "usage: startup_reference <https URL on loopback>\n");
    return 2;
  }
  QQuickStyle::setStyle(QStringLiteral("Material"));
  QQmlApplicationEngine engine;
  engine.loadData(bench::bareWindowQml(QByteArrayLiteral(R"(
    Column {
        anchors.centerIn: parent
        Text { text: "Heading sample"; font { family: "Inter"; pixelSize: 28; weight: Font.Bold } }
        Text { text: "Body text sample: conexión, año"; font { family: "Inter"; pixelSize: 14 } }
        Text { text: "Small text sample: términos"; font { family: "Inter"; pixelSize: 12 } }
        Text { text: "Label sample"; font { family: "Inter"; pixelSize: 14; weight: Font.Medium } }
        Text { text: "Button sample"; font { family: "Inter"; pixelSize: 16; weight: Font.DemiBold } }
    }
)")));
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
  if (!window) return 1;
  // Sent from the loop turn after the first frame, as the client starts its own.
  QNetworkAccessManager network;
  const auto send = [&network, url] {
    QNetworkReply* reply = network.get(QNetworkRequest(url));
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
  };
  QObject::connect(
      window, &QQuickWindow::frameSwapped, &network, [&network, send] { QTimer::singleShot(0, &network, send); },
      Qt::SingleShotConnection);
  return QGuiApplication::exec();
}
