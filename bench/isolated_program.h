#pragma once

#include <QHostAddress>
#include <QProcessEnvironment>
#include <QString>
#include <QTcpServer>

// What the benchmarks that start the client share: a free loopback port, and an environment
// with its own home and user folders below `root` and its own single-instance port, so a
// measured copy never meets the developer's files or another running copy.
namespace bench {

inline int freePort() {
  QTcpServer s;
  return s.listen(QHostAddress(QHostAddress::LocalHost), 0) ? s.serverPort() : 0;
}

inline QProcessEnvironment isolatedEnvironment(const QString& root) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", root);
  env.insert("XDG_CONFIG_HOME", root + "/config");
  env.insert("XDG_DATA_HOME", root + "/data");
  env.insert("XDG_CACHE_HOME", root + "/cache");
  env.insert("TARNEK_INSTANCE_PORTS", QString::number(freePort()));
  return env;
}

}  // namespace bench
