/*
 * Reads the version answer into a DTO, replacing a default only where the reader returns a member.
 */
#include "features/update/data/app_version_dto.h"

#include "core/json/record_reader.h"

namespace tarnek {

std::optional<AppVersionDto> AppVersionDto::fromJson(const json::Json& payload) {
  json::RecordReader r(payload);
  AppVersionDto dto;
  if (auto v = r.text("latest_version")) dto.latestVersion = *v;
  if (auto v = r.text("min_supported")) dto.minSupported = *v;
  if (auto v = r.flag("mandatory")) dto.mandatory = *v;
  if (auto v = r.text("url")) dto.url = *v;
  if (auto v = r.text("notes")) dto.notes = *v;
  // Normalised so that it can be compared directly with a lower-case hex digest.
  if (auto v = r.text("sha256")) dto.sha256 = v->trimmed().toLower();
  if (!r.ok()) return std::nullopt;
  return dto;
}

}  // namespace tarnek
