#pragma once

#include <QString>
#include <optional>

#include "core/json/json.h"

namespace tarnek {

// The service's answer to GET /app/version (its data object). A missing or null member takes its
// default; a member of another JSON type makes the whole answer unreadable. Read only.
struct AppVersionDto {
  QString latestVersion = QStringLiteral("0.0.0");
  QString minSupported = QStringLiteral("0.0.0");
  bool mandatory = true;
  QString url;    // the installer's address
  QString notes;  // release notes shown to the user
  QString sha256;  // trimmed, lower case; empty when the release publishes none

  // nullopt when the payload is not an object or a member has the wrong type.
  static std::optional<AppVersionDto> fromJson(const json::Json& payload);
};

}  // namespace tarnek
