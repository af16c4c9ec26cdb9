#pragma once

#include <QString>

#include "features/update/data/app_version_dto.h"

namespace tarnek {

// The outcome of one update check.
struct UpdateInfo {
  bool forced = false;  // the running version is below the minimum and the release is mandatory
  QString current;      // the running application's version
  AppVersionDto manifest;
};

}  // namespace tarnek
