#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/platform/desktop/notification_service.h"

namespace tarnek::desktop {

// Linux: org.freedesktop.Notifications.Notify on the session bus, without waiting for the
// answer. The server's capabilities are asked once; when it reads bodies as markup the body is
// escaped, so service texts never become markup.
class DbusNotificationService final : public QObject, public NotificationService {
 public:
  static constexpr const char* kService = "org.freedesktop.Notifications";
  static constexpr const char* kPath = "/org/freedesktop/Notifications";

  DbusNotificationService();
  ~DbusNotificationService() override;

  void setup(const QString& appName) override;
  void show(const QString& id, const QString& title, const QString& body) override;

  // The server's number for one of our notifications, once it answered.
  std::optional<uint> serverIdOf(const QString& id) const;

 private:
  struct Waiting {
    QString id, title, body;
  };
  void askCapabilities();
  void send(const Waiting& n);

  QString appName_;
  std::optional<QStringList> capabilities_;
  bool asking_ = false;
  std::vector<Waiting> waiting_;
  QHash<QString, uint> serverIds_;
};

}  // namespace tarnek::desktop
