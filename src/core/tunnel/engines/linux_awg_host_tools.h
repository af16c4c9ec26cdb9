#pragma once

#include <memory>

#include "core/tunnel/engines/awg_host_tools.h"

namespace tarnek {

// The AmneziaWG engine's host on Linux, for the program's Linux counterpart: the file in
// <configRoot>/ns<namespace id>/awg (0700, ours), created 0600 and checked through its open
// descriptor; the service runs while the tunnel's interface ("tarnekawg") is up; counters from
// /sys/class/net. Made only as root outside the host's network namespace.
class LinuxAwgHostTools final : public AwgHostTools {
 public:
  struct Options {
    QString configRoot = QStringLiteral("/run/tarnekvpn");
    QString sysClassNet = QStringLiteral("/sys/class/net");
    QString selfNamespace = QStringLiteral("/proc/self/ns/net");
    QString initialNamespace = QStringLiteral("/proc/1/ns/net");
    QString namedNamespaces = QStringLiteral("/run/netns");
    // The file's base name and the interface's name: at most 15 letters, digits or "_=+.-".
    QString tunnelName = kAmneziaWgTunnelName;
    bool requireRoot = true;
  };

  // nullptr, with the reason, when the tunnel cannot run here.
  static std::shared_ptr<LinuxAwgHostTools> create(Options options, QString* whyNot = nullptr);

  QString configPath() const override { return file_; }
  QString tunnelName() const override { return options_.tunnelName; }
  Result<void> createConfigFile() override;
  QCoro::Task<bool> restrictConfigFile() override;
  Result<void> writeConfigFile(const QByteArray& text) override;
  void removeConfigFile() override;
  QCoro::Task<bool> serviceRunning() override;
  QCoro::Task<std::pair<std::int64_t, std::int64_t>> readAdapterBytes() override;
  QCoro::Task<void> purgeStaleService(std::shared_ptr<ProcessRunner>) override { co_return; }

 private:
  LinuxAwgHostTools(Options options, QString folder);

  Options options_;
  QString file_;
};

}  // namespace tarnek
