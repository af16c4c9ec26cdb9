#include "dev_service/dev_state.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace tarnek::dev {

namespace {
QByteArray randomBytes(int n) {
  QByteArray out(n, '\0');
  for (int i = 0; i < n; ++i) out[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
  return out;
}
QByteArray base64Url(const QByteArray& bytes) {
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}
}  // namespace

DevState::DevState() : signingKey_(randomBytes(32)) {}

DevState DevState::fromSeed(const json::Json& seed) {
  DevState state;
  if (const json::Json* users = json::array(seed, "users")) {
    for (const auto& user : *users) {
      if (auto id = json::text(user, "id")) state.users_.insert(*id, user);
    }
  }
  if (const json::Json* tokens = json::array(seed, "refresh_tokens")) {
    for (const auto& entry : *tokens) {
      const auto token = json::text(entry, "token");
      const auto user = json::text(entry, "user_id");
      if (token && user) state.refreshTokens_.insert(*token, *user);
    }
  }
  if (const json::Json* devices = json::array(seed, "devices")) state.devices_ = *devices;
  if (const json::Json* sessions = json::array(seed, "sessions")) state.sessions_ = *sessions;
  return state;
}

std::optional<json::Json> DevState::readSeedFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  auto parsed = json::parse(file.readAll());
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

std::optional<json::Json> DevState::userRecord(const QString& userId) const {
  auto it = users_.find(userId);
  if (it == users_.end()) return std::nullopt;
  json::Json record = *it;
  record.erase("password");
  return record;
}

std::optional<QString> DevState::userIdByEmail(const QString& email) const {
  for (auto it = users_.begin(); it != users_.end(); ++it) {
    if (json::text(*it, "email").value_or(QString()).compare(email, Qt::CaseInsensitive) == 0) return it.key();
  }
  return std::nullopt;
}

bool DevState::checkPassword(const QString& userId, const QString& password) const {
  auto it = users_.find(userId);
  return it != users_.end() && json::text(*it, "password") == password;
}

qint64 DevState::nowSeconds() const {
  return (now_ ? *now_ : QDateTime::currentDateTimeUtc()).toSecsSinceEpoch();
}

QByteArray DevState::sign(const QByteArray& signingInput) const {
  return base64Url(QMessageAuthenticationCode::hash(signingInput, signingKey_, QCryptographicHash::Sha256));
}

QString DevState::mintAccessToken(const QString& userId, qint64 lifetimeSeconds) {
  json::Json header = {{"alg", "HS256"}, {"typ", "JWT"}};
  json::Json payload = json::Json::object();
  payload["sub"] = userId.toStdString();
  payload["iat"] = nowSeconds();
  payload["exp"] = nowSeconds() + lifetimeSeconds;
  payload["jti"] = base64Url(randomBytes(9)).toStdString();
  const QByteArray input = base64Url(json::dumpBytes(header)) + '.' + base64Url(json::dumpBytes(payload));
  return QString::fromLatin1(input + '.' + sign(input));
}

std::optional<QString> DevState::userForAccessToken(const QString& token) const {
  const QList<QByteArray> parts = token.toLatin1().split('.');
  if (parts.size() != 3) return std::nullopt;
  const QByteArray input = parts[0] + '.' + parts[1];
  if (sign(input) != parts[2]) return std::nullopt;
  const auto payload = json::parse(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding));
  if (!payload) return std::nullopt;
  const auto exp = json::integer(*payload, "exp");
  const auto sub = json::text(*payload, "sub");
  if (!exp || !sub || *exp <= nowSeconds() || !users_.contains(*sub)) return std::nullopt;
  return sub;
}

QString DevState::mintRefreshToken(const QString& userId) {
  const QString token = QString::fromLatin1(base64Url(randomBytes(24)));
  refreshTokens_.insert(token, userId);
  return token;
}

std::optional<QString> DevState::userForRefreshToken(const QString& token) const {
  auto it = refreshTokens_.find(token);
  if (it == refreshTokens_.end()) return std::nullopt;
  return *it;
}

}  // namespace tarnek::dev
