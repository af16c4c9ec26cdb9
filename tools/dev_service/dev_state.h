#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <optional>

#include "core/json/json.h"

namespace tarnek::dev {

// The stand-in's in-memory state: users, tokens, devices and sessions, seeded from JSON.
class DevState {
 public:
  DevState();
  // Seed shape: {"users":[{id,email,password,role,…}], "refresh_tokens":[{token,user_id}],
  // "devices":[…], "sessions":[…]}. Unknown members are ignored.
  static DevState fromSeed(const json::Json& seed);
  static std::optional<json::Json> readSeedFile(const QString& path);

  // A user's public record (the password left out), or nullopt.
  std::optional<json::Json> userRecord(const QString& userId) const;
  std::optional<QString> userIdByEmail(const QString& email) const;
  bool checkPassword(const QString& userId, const QString& password) const;

  // Access tokens: three dot-separated parts, the middle one URL-safe Base64 of
  // {"sub":…, "iat":…, "exp":…}, signed with a key of this process.
  QString mintAccessToken(const QString& userId, qint64 lifetimeSeconds = 900);
  // The user of a valid, unexpired access token.
  std::optional<QString> userForAccessToken(const QString& token) const;

  // Opaque refresh tokens; rotating one invalidates it.
  QString mintRefreshToken(const QString& userId);
  std::optional<QString> userForRefreshToken(const QString& token) const;
  void revokeRefreshToken(const QString& token) { refreshTokens_.remove(token); }

  json::Json& devices() { return devices_; }
  json::Json& sessions() { return sessions_; }

  // Test hook: the clock used for token expiry.
  void setNow(std::optional<QDateTime> now) { now_ = std::move(now); }
  qint64 nowSeconds() const;

 private:
  QByteArray sign(const QByteArray& signingInput) const;

  QMap<QString, json::Json> users_;  // by id, password included
  QMap<QString, QString> refreshTokens_;
  json::Json devices_ = json::Json::array();
  json::Json sessions_ = json::Json::array();
  QByteArray signingKey_;
  std::optional<QDateTime> now_;
};

}  // namespace tarnek::dev
