#pragma once

#include <QString>
#include <QTemporaryDir>

#include "app/di/app_container.h"

namespace tarnek::dev {
class DevService;
}

namespace tarnek::walk {

// A client run's own home: a temporary folder that HOME and the XDG folders point at while it
// lives, so the client's stores, secure store and key files never meet the developer's, and the
// Material style. Create it first in main, before the application object.
class PrivateHome {
 public:
  PrivateHome();
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;

  bool isValid() const { return dir_.isValid(); }
  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
};

// A client of the in-process stand-in: REST pinned to its test root, the simulated engine
// without random failures, and the endpoint's probe port answering as a live one would (the
// simulated tunnel reaches nothing, and nothing leaves loopback).
void pointAtStandIn(AppContainer::Options& options, dev::DevService& service);

}  // namespace tarnek::walk
