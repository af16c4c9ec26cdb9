#pragma once

#include <QRegularExpression>

#include "dev_service/dev_service.h"

namespace tarnek::dev {

inline DevResponse unauthorized() {
  return DevResponse::error(401, QStringLiteral("UNAUTHORIZED"), QStringLiteral("Sesión expirada. Inicia sesión de nuevo."));
}

inline DevResponse deviceNotFound() {
  return DevResponse::error(404, QStringLiteral("DEVICE_NOT_FOUND"), QStringLiteral("Dispositivo no encontrado."));
}

// The signed-in user of a request with a valid bearer token.
inline std::optional<QString> authenticatedUser(const DevRequest& request, const DevState& state) {
  const auto token = request.bearer();
  return token ? state.userForAccessToken(*token) : std::nullopt;
}

// One entry of the error's `validation` list.
inline json::Json validationEntry(const char* field, const char* code, const json::Json& params = json::Json()) {
  json::Json entry = json::Json::object();
  entry["field"] = field;
  entry["code"] = code;
  if (params.is_object()) entry["params"] = params;
  return entry;
}

// 422 VALIDATION_ERROR carrying the field complaints.
inline DevResponse validationFailed(const json::Json& entries) {
  return DevResponse::error(422, QStringLiteral("VALIDATION_ERROR"), QStringLiteral("Revisa los datos enviados."),
                            json::Json{{"validation", entries}});
}

// The request's JSON object body, or an empty object.
inline json::Json bodyObject(const DevRequest& request) {
  auto body = request.json();
  return body && body->is_object() ? *body : json::Json::object();
}

// Appends a REQUIRED complaint when `object[field]` is not a non-blank text.
inline std::optional<QString> requiredText(const json::Json& object, const char* field, json::Json& complaints) {
  const auto value = json::text(object, field);
  if (!value || value->trimmed().isEmpty()) {
    complaints.push_back(validationEntry(field, "REQUIRED"));
    return std::nullopt;
  }
  return value;
}

inline bool looksLikeEmail(const QString& email) {
  static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  return pattern.match(email.trimmed()).hasMatch();
}

// Base64 of exactly 32 bytes (an X25519 key).
inline bool isKey32(const QString& text) {
  const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  return decoded && decoded.decoded.size() == 32 && text.size() == 44;
}

}  // namespace tarnek::dev
