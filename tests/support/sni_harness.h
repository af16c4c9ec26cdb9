#pragma once

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/desktop/sni_tray_service.h"
#include "core/platform/desktop/tray_model.h"
#include "support/private_session_bus.h"
#include "support/sni_host.h"
#include "support/spin_until.h"
#include "support/task_probe.h"

namespace tarnek::testing {

// Records what reaches it, in order.
struct RecordingTrayListener final : desktop::TrayListener {
  QStringList presses;  // "left", "right"
  QVector<desktop::TrayMenuEntry> clicks;
  void onTrayIconLeftPress() override { presses << QStringLiteral("left"); }
  void onTrayIconRightPress() override { presses << QStringLiteral("right"); }
  void onTrayMenuItemClick(const desktop::TrayMenuEntry& entry) override { clicks << entry; }
};

inline desktop::TrayMenuEntry menuEntry(const char* key, desktop::TrayMenuKind kind, const char* label,
                                        bool enabled = true, bool checked = false) {
  return {QString::fromUtf8(key), kind, QString::fromUtf8(label), enabled, checked};
}
inline desktop::TrayMenuEntry menuSeparator() {
  return {QString(), desktop::TrayMenuKind::separator, QString(), true, false};
}

// The client's menu shape (ids 1..8), with a second check box and labels that carry '_'.
inline QVector<desktop::TrayMenuEntry> sampleTrayMenu() {
  using K = desktop::TrayMenuKind;
  return {menuEntry("status", K::normal, "Connected to Bogota_1", false),
          menuSeparator(),
          menuEntry("toggle", K::normal, "Disconnect"),
          menuEntry("show", K::normal, "Show window"),
          menuSeparator(),
          menuEntry("autostart", K::checkbox, "Start with the system"),
          menuEntry("killswitch", K::checkbox, "Block traffic when the tunnel drops", true, true),
          menuEntry("quit", K::normal, "_Quit__now")};
}

inline std::vector<std::string> keysOf(const QVector<desktop::TrayMenuEntry>& entries) {
  std::vector<std::string> out;
  for (const desktop::TrayMenuEntry& e : entries) out.push_back(e.key.toStdString());
  return out;
}

// Runs the task to its end (QCoro has a waitFor of its own, found through the task's type).
inline void finish(QCoro::Task<void> task) { tarnek::testing::waitFor(std::move(task)); }

// A call from `bus` to its own unique name: QtDBus handles it inside call(), in this thread.
inline QDBusMessage localCall(const QDBusConnection& bus, const char* path, const char* interface, const char* method,
                              const QVariantList& args) {
  QDBusMessage m = QDBusMessage::createMethodCall(bus.baseService(), QString::fromLatin1(path),
                                                  QString::fromLatin1(interface), QString::fromLatin1(method));
  m.setArguments(args);
  return m;
}

// The arguments of a dbusmenu Event call that clicks `id`.
inline QVariantList clickArgs(int id) {
  return {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u};
}

// SniTrayService on a private bus of its own, with at most one SniHost as the watcher; skips
// when dbus-daemon is missing.
class SniTrayFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus_.isValid()) GTEST_SKIP() << bus_.problem().toStdString();
    static int connections = 0;
    connectionName_ = QStringLiteral("sni-service-%1").arg(++connections);
    serviceBus_ = QDBusConnection::connectToBus(bus_.address(), connectionName_);
    ASSERT_TRUE(serviceBus_.isConnected());
  }

  void TearDown() override {
    if (connectionName_.isEmpty()) return;
    service_.reset();
    host_.reset();
    serviceBus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(connectionName_);
  }

  // Made on first use, with listener_ as its listener.
  desktop::SniTrayService& service() {
    if (!service_) {
      service_ = std::make_unique<desktop::SniTrayService>(serviceBus_);
      service_->setListener(&listener_);
    }
    return *service_;
  }

  SniHost& startHost(SniHostOptions options = {}) {
    host_ = std::make_unique<SniHost>(bus_.address(), options);
    EXPECT_TRUE(host_->isValid());
    return *host_;
  }

  // setIcon, then the host has the item.
  void showItem(const QString& icon = QString::fromLatin1(desktop::SniTrayService::kBundledIcon)) {
    finish(service().setIcon(icon));
    ASSERT_TRUE(host_ && host_->waitForItem());
  }

  void showMenu(QVector<desktop::TrayMenuEntry> entries = sampleTrayMenu()) {
    showItem();
    finish(service().setContextMenu(std::move(entries)));
  }

  bool available() {
    return spinUntil([this] { return service().isAvailable(); });
  }
  bool unavailable() {
    return spinUntil([this] { return !service().isAvailable(); });
  }

  // A one-colour image in the test's folder.
  QString writeImage(const QString& name, QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    const QString path = files_.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
  }

  PrivateSessionBus bus_;
  QTemporaryDir files_;
  QString connectionName_;
  QDBusConnection serviceBus_{QString()};
  RecordingTrayListener listener_;
  std::unique_ptr<SniHost> host_;
  std::unique_ptr<desktop::SniTrayService> service_;
};

}  // namespace tarnek::testing
