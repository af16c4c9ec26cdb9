/*
 * Sends notifications to the session bus's notification server through asynchronous calls. A
 * notification shown before the server has told its capabilities waits in a queue, because they
 * decide whether the body is escaped; the answer, even an error, sends the queue in order. From
 * then on show() sends directly. Each successful reply to Notify adds the server's number to a
 * small table that serverIdOf() reads.
 */
#include "core/platform/desktop/dbus_notification_service.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "core/platform/desktop/tray_model.h"

namespace tarnek::desktop {

namespace {

// Our identifiers of recent notifications; older ones are forgotten.
constexpr qsizetype kRememberedIds = 32;

QDBusMessage call(const char* method) {
  return QDBusMessage::createMethodCall(QString::fromLatin1(DbusNotificationService::kService),
                                        QString::fromLatin1(DbusNotificationService::kPath),
                                        QString::fromLatin1(DbusNotificationService::kService),
                                        QString::fromLatin1(method));
}

}  // namespace

DbusNotificationService::DbusNotificationService() = default;
DbusNotificationService::~DbusNotificationService() = default;

void DbusNotificationService::setup(const QString& appName) {
  appName_ = appName;
  askCapabilities();
}

void DbusNotificationService::askCapabilities() {
  // asking_ covers the time the request is under way and capabilities_ the time after it, so two
  // quick show() calls cause one request.
  if (asking_ || capabilities_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  asking_ = true;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call("GetCapabilities")), this);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    asking_ = false;
    const QDBusPendingReply<QStringList> reply = *w;
    // An error is stored as an empty list, not left absent; otherwise later notifications would
    // keep queueing instead of going to send().
    capabilities_ = reply.isError() ? QStringList() : reply.value();
    const std::vector<Waiting> waiting = std::move(waiting_);
    waiting_.clear();
    for (const Waiting& n : waiting) send(n);
  });
}

void DbusNotificationService::show(const QString& id, const QString& title, const QString& body) {
  Waiting n{id, title, body};
  if (capabilities_) {
    send(n);
    return;
  }
  if (!QDBusConnection::sessionBus().isConnected()) return;
  waiting_.push_back(std::move(n));
  askCapabilities();
}

void DbusNotificationService::send(const Waiting& n) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  const QString body = capabilities_ && readsBodyAsMarkup(*capabilities_) ? escapeNotificationMarkup(n.body) : n.body;
  QDBusMessage message = call("Notify");
  // The argument types form the D-Bus signature, hence the explicit uint and int. Replaced number
  // 0 means a new notification, and timeout -1 leaves the duration to the server.
  message << appName_ << uint(0) << QString() << n.title << body << QStringList() << QVariantMap() << int(-1);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id = n.id](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<uint> reply = *w;
    if (reply.isError()) return;
    // The table is emptied whole: with 32 entries held, the next answer clears them and is then
    // the only one kept.
    if (serverIds_.size() >= kRememberedIds) serverIds_.clear();
    serverIds_.insert(id, reply.value());
  });
}

std::optional<uint> DbusNotificationService::serverIdOf(const QString& id) const {
  const auto it = serverIds_.constFind(id);
  if (it == serverIds_.constEnd()) return std::nullopt;
  return *it;
}

}  // namespace tarnek::desktop
