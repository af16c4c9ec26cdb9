#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "support/spin_until.h"

namespace tarnek::testing {

// Loopback ports free at the time of the call (held together so they differ).
inline std::vector<int> freeLoopbackPorts(int count) {
  std::vector<std::unique_ptr<QTcpServer>> holders;
  std::vector<int> ports;
  for (int i = 0; i < count; ++i) {
    auto s = std::make_unique<QTcpServer>();
    if (!s->listen(QHostAddress(QHostAddress::LocalHost), 0)) throw std::runtime_error("no free port");
    ports.push_back(s->serverPort());
    holders.push_back(std::move(s));
  }
  return ports;
}

}  // namespace tarnek::testing
