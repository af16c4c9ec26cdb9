// A notification server for tests: owns org.freedesktop.Notifications on the session bus and
// appends every Notify call to a file as one JSON object a line.
//   notification_recorder --out FILE [--capabilities body,body-markup]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace {

// The class info gives the exported slots the standard interface name; without it Qt would derive
// one from the class name and clients' calls would not match.
class Recorder final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  Recorder(QString out, QStringList capabilities) : out_(std::move(out)), capabilities_(std::move(capabilities)) {}

 public slots:
  QStringList GetCapabilities() { return capabilities_; }

  // Qt sends the return value first and then the non-const reference parameters, which yields the
  // four strings the caller expects.
  QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
    vendor = QStringLiteral("TarnekVPN tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("notification-recorder");
  }

  // The parameter types and their order form the D-Bus signature, so changing one makes clients'
  // calls fail to match.
  uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout) {
    QJsonObject line{{"app_name", appName},
                     {"replaces_id", qint64(replacesId)},
                     {"app_icon", appIcon},
                     {"summary", summary},
                     {"body", body},
                     {"actions", QJsonValue::fromVariant(actions)},
                     {"hints", QJsonValue::fromVariant(hints)},
                     {"expire_timeout", expireTimeout}};
    // Opened and closed within each call, so the line has left this process's buffer before the
    // reply goes out, and a test can read the file while the recorder runs.
    QFile file(out_);
    if (file.open(QIODevice::Append)) {
      file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    }
    // Ids start at 1, because 0 in replaces_id means that nothing is replaced.
    return ++lastId_;
  }

  void CloseNotification(uint) {}

 private:
  QString out_;
  QStringList capabilities_;
  uint lastId_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCommandLineParser args;
  args.addOption({QStringLiteral("out"), QStringLiteral("record file"), QStringLiteral("file")});
  // Without the option only "body" is announced, so clients are not told that markup is
  // understood.
  args.addOption({QStringLiteral("capabilities"), QStringLiteral("comma-separated"), QStringLiteral("list"),
                  QStringLiteral("body")});
  args.process(app);
  if (!args.isSet(QStringLiteral("out"))) return 2;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    QTextStream(stderr) << "no session bus\n";
    return 2;
  }
  Recorder recorder(args.value(QStringLiteral("out")),
                    args.value(QStringLiteral("capabilities")).split(u',', Qt::SkipEmptyParts));
  // The object is registered before the name. A test that waits for the name can then send Notify
  // at once and find it answered.
  if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder, QDBusConnection::ExportAllSlots) ||
      !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
    QTextStream(stderr) << "cannot own org.freedesktop.Notifications\n";
    return 3;
  }
  return QCoreApplication::exec();
}

#include "notification_recorder.moc"
