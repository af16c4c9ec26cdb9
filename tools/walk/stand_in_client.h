#pragma once

#include <QString>

#include "app/di/app_container.h"

namespace tarnek::dev {
class DevService;
}

namespace tarnek::walk {

// Points HOME and the XDG folders at `root`: the client's stores, secure store and key files
// never meet the developer's. Call before the application object exists.
void usePrivateHome(const QString& root);

// A client of the in-process stand-in: REST pinned to its test root, the simulated engine
// without random failures, and the endpoint's probe port answering as a live one would (the
// simulated tunnel reaches nothing, and nothing leaves loopback).
void pointAtStandIn(AppContainer::Options& options, dev::DevService& service);

}  // namespace tarnek::walk
