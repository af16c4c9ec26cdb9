#include "dev_service/dev_state.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace tarnek::dev {

namespace {
// Draws each byte, 0 to 255, from the operating system's random source; the signing key, ids and
// tokens all come from here.
QByteArray randomBytes(int n) {
  QByteArray out(n, '\0');
  for (int i = 0; i < n; ++i) out[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
  return out;
}
// The URL-safe alphabet has no dot and the padding is left off, so access tokens can use a dot as
// their separator. 32 bytes become 43 characters.
QByteArray base64Url(const QByteArray& bytes) {
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}
// A missing text reads as an empty string, so callers that search by value must keep empty input
// from matching it.
QString textOf(const json::Json& object, std::string_view key) { return json::text(object, key).value_or(QString()); }
// Members of a stored user that never leave the stand-in.
constexpr const char* kPrivateUserMembers[] = {"password", "two_factor_code", "max_devices", "status", "language",
                                                "deletion"};
// Used when the owner is unknown or has no integer "max_devices".
constexpr int kDefaultDeviceSlots = 3;
}  // namespace

// Each newly constructed state draws its own key, so access tokens signed by one are refused by
// another.
DevState::DevState() : signingKey_(randomBytes(32)) {}

// Sections are optional: one that is absent or of the wrong type leaves the empty default.
// Connections come last because opening one looks up its device, its server and the owner's
// "max_devices".
DevState DevState::fromSeed(const json::Json& seed) {
  DevState state;
  if (const json::Json* users = json::array(seed, "users")) {
    for (const auto& user : *users) {
      const auto id = json::text(user, "id");
      if (!id) continue;
      // With a repeated id the later record wins but keeps the first one's place, so no id is
      // listed twice.
      if (!state.users_.contains(*id)) state.userOrder_.append(*id);
      state.users_.insert(*id, user);
    }
  }
  if (const json::Json* tokens = json::array(seed, "refresh_tokens")) {
    for (const auto& entry : *tokens) {
      const auto token = json::text(entry, "token");
      const auto user = json::text(entry, "user_id");
      if (token && user) state.refreshTokens_.insert(*token, *user);
    }
  }
  if (const json::Json* codes = json::array(seed, "access_codes")) state.accessCodes_ = *codes;
  if (const json::Json* manager = json::object(seed, "manager")) {
    if (const json::Json* codes = json::array(*manager, "codes")) state.managerCodes_ = *codes;
    if (const json::Json* balances = json::object(*manager, "balances")) {
      for (const auto& [owner, gb] : balances->items()) {
        // A balance that is not a number counts as 0, but the owner still gets an entry.
        state.managerBalances_.insert(QString::fromStdString(owner), json::asNumber(gb).value_or(0));
      }
    }
    if (const json::Json* owners = json::array(*manager, "text_counts")) {
      for (const auto& owner : *owners) state.managerTextCounts_.append(json::asText(owner).value_or(QString()));
    }
  }
  if (const json::Json* devices = json::array(seed, "devices")) state.devices_ = *devices;
  if (const json::Json* servers = json::array(seed, "servers")) state.servers_ = *servers;
  if (const json::Json* usage = json::object(seed, "bandwidth_usage")) {
    for (const auto& [userId, value] : usage->items()) state.bandwidth_.insert(QString::fromStdString(userId), value);
  }
  // Copied whole under their own names. A section missing from the seed leaves no member in
  // account_, so readers must cope with its absence.
  for (const char* section : {"plans", "subscriptions", "wallets", "vouchers", "app_version", "downloads"}) {
    if (const json::Json* value = json::member(seed, section)) state.account_[section] = *value;
  }
  if (const json::Json* payments = json::array(seed, "manual_payments")) state.manualPayments_ = *payments;
  if (const json::Json* connections = json::array(seed, "connections")) {
    for (const json::Json& entry : *connections) {
      const auto deviceId = json::text(entry, "device_id");
      const auto serverId = json::text(entry, "server_id");
      // openConnection does not check that the device and server exist, so entries naming unknown
      // ones are dropped here.
      if (!deviceId || !serverId || !state.device(*deviceId) || !state.server(*serverId)) continue;
      json::Json record;
      // Seed order becomes connection order. If a user with "max_devices" 1 has two entries for
      // different devices, the second ends the first, which stays on record as replaced.
      state.openConnection(*deviceId, *serverId, record);
    }
  }
  return state;
}

// An unreadable file, invalid JSON and a root that is not an object all answer nullopt.
std::optional<json::Json> DevState::readSeedFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  auto parsed = json::parse(file.readAll());
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

// ---- users

std::optional<json::Json> DevState::userRecord(const QString& userId) const {
  const json::Json* stored = user(userId);
  if (!stored) return std::nullopt;
  // Works on a copy, so stripping the private members leaves the stored user intact.
  json::Json record = *stored;
  for (const char* key : kPrivateUserMembers) record.erase(key);
  return record;
}

const json::Json* DevState::user(const QString& userId) const {
  auto it = users_.find(userId);
  return it == users_.end() ? nullptr : &*it;
}

// Writes through this pointer change the stored user directly.
json::Json* DevState::user(const QString& userId) {
  auto it = users_.find(userId);
  return it == users_.end() ? nullptr : &*it;
}

// Scans in the order users were added, ignoring case and outer spaces in the given address; the
// first match wins.
std::optional<QString> DevState::userIdByEmail(const QString& email) const {
  for (const QString& id : userOrder_) {
    if (textOf(users_[id], "email").compare(email.trimmed(), Qt::CaseInsensitive) == 0) return id;
  }
  return std::nullopt;
}

// An unknown user fails, and so does a user stored without a password, even against an empty one.
bool DevState::checkPassword(const QString& userId, const QString& password) const {
  const json::Json* stored = user(userId);
  return stored && json::text(*stored, "password") == password;
}

// Does not look for an existing user with the same address; that is left to the caller. The
// address is stored trimmed and lower-cased, and the id is "usr_" plus 8 characters from 6 random
// bytes.
QString DevState::addUser(const QString& email, const QString& password, std::optional<QString> referredBy) {
  const QString id = QStringLiteral("usr_") + randomId(6);
  json::Json record = json::Json::object();
  record["id"] = id.toStdString();
  record["email"] = email.trimmed().toLower().toStdString();
  record["password"] = password.toStdString();
  record["role"] = "user";
  record["two_factor_enabled"] = false;
  record["email_verified"] = false;
  record["referral_code"] = randomId(4).toUpper().toStdString();
  record["referrals_converted"] = 0;
  if (referredBy) record["referred_by"] = referredBy->toStdString();
  users_.insert(id, record);
  userOrder_.append(id);
  return id;
}

std::optional<QString> DevState::userIdByReferralCode(const QString& code) const {
  // Needed before the scan: a user without a referral code reads as an empty string and would
  // match a blank one.
  if (code.trimmed().isEmpty()) return std::nullopt;
  for (const QString& id : userOrder_) {
    if (textOf(users_[id], "referral_code").compare(code.trimmed(), Qt::CaseInsensitive) == 0) return id;
  }
  return std::nullopt;
}

std::optional<qint64> DevState::lockSecondsLeft(const QString& userId) const {
  auto it = failedLogins_.find(userId);
  // A lock is over as soon as the clock reaches lockedUntil. The entry itself stays until the next
  // failure or clearFailedLogins.
  if (it == failedLogins_.end() || it->lockedUntil <= nowSeconds()) return std::nullopt;
  return it->lockedUntil - nowSeconds();
}

bool DevState::recordFailedLogin(const QString& userId) {
  Failures& f = failedLogins_[userId];
  // After an expired lock the count starts over, dropping failures that were recorded while it was
  // running.
  if (f.lockedUntil != 0 && f.lockedUntil <= nowSeconds()) f = Failures{};
  // With a limit of 5, failures one to four answer false; the fifth locks the account until now
  // plus 900 seconds.
  if (++f.count < kMaxFailedLogins) return false;
  f.count = 0;
  f.lockedUntil = nowSeconds() + kLockSeconds;
  return true;
}

// ---- tokens and codes

qint64 DevState::nowSeconds() const {
  // The clock set by setNow wins over the system's UTC time; fractions of a second are dropped.
  return (now_ ? *now_ : QDateTime::currentDateTimeUtc()).toSecsSinceEpoch();
}

QString DevState::nowIso() const {
  return QDateTime::fromSecsSinceEpoch(nowSeconds(), Qt::UTC).toString(Qt::ISODate);
}

// The argument counts bytes, not characters: the default 9 bytes give 12 characters.
QString DevState::randomId(int bytes) { return QString::fromLatin1(base64Url(randomBytes(bytes))); }

// HMAC-SHA256 over the encoded text, itself encoded to 43 characters.
QByteArray DevState::sign(const QByteArray& signingInput) const {
  return base64Url(QMessageAuthenticationCode::hash(signingInput, signingKey_, QCryptographicHash::Sha256));
}

// Builds a JWT and stores nothing, so a token cannot be revoked singly and lives until "exp".
// Minted at 1000 with the default lifetime, it expires at 1900; a lifetime of zero or less gives
// one that is already expired.
QString DevState::mintAccessToken(const QString& userId, qint64 lifetimeSeconds) {
  json::Json header = {{"alg", "HS256"}, {"typ", "JWT"}};
  json::Json payload = json::Json::object();
  payload["sub"] = userId.toStdString();
  payload["iat"] = nowSeconds();
  payload["exp"] = nowSeconds() + lifetimeSeconds;
  // Keeps two tokens minted for the same user in the same second from being identical.
  payload["jti"] = base64Url(randomBytes(9)).toStdString();
  const QByteArray input = base64Url(json::dumpBytes(header)) + '.' + base64Url(json::dumpBytes(payload));
  return QString::fromLatin1(input + '.' + sign(input));
}

std::optional<QString> DevState::userForAccessToken(const QString& token) const {
  const QList<QByteArray> parts = token.toLatin1().split('.');
  // Guards the indexing below, which needs exactly three parts.
  if (parts.size() != 3) return std::nullopt;
  const QByteArray input = parts[0] + '.' + parts[1];
  // Recomputes the signature over the text as received, before anything in the payload is parsed
  // or used.
  if (sign(input) != parts[2]) return std::nullopt;
  const auto payload = json::parse(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding));
  if (!payload) return std::nullopt;
  const auto exp = json::integer(*payload, "exp");
  const auto sub = json::text(*payload, "sub");
  // A token whose "exp" equals the current second is already expired, and the user must still
  // exist.
  if (!exp || !sub || *exp <= nowSeconds() || !users_.contains(*sub)) return std::nullopt;
  return sub;
}

// Refresh tokens have no expiry: each works until revokeRefreshToken, and one user may hold
// several.
QString DevState::mintRefreshToken(const QString& userId) {
  const QString token = randomId(24);
  refreshTokens_.insert(token, userId);
  return token;
}

// Looking a token up does not spend it; rotation takes a separate revoke and mint.
std::optional<QString> DevState::userForRefreshToken(const QString& token) const {
  auto it = refreshTokens_.find(token);
  if (it == refreshTokens_.end()) return std::nullopt;
  return *it;
}

QString DevState::mintTempToken(const QString& userId) {
  const QString token = QStringLiteral("tmp_") + randomId(18);
  tempTokens_.insert(token, Expiring{userId, nowSeconds() + kTempTokenSeconds});
  return token;
}

std::optional<QString> DevState::userForTempToken(const QString& token) const {
  auto it = tempTokens_.find(token);
  // Expired tokens stay in the map and are treated as unknown.
  if (it == tempTokens_.end() || it->expiresAt <= nowSeconds()) return std::nullopt;
  return it->value;
}

QString DevState::issueEmailCode(const QString& email) {
  // Draws 0 to 999999 and pads with zeros, so 42 becomes "000042".
  const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
  // Inserting replaces any earlier code for the address, which stops working at once.
  emailCodes_.insert(email.trimmed().toLower(), Expiring{code, nowSeconds() + kEmailCodeSeconds});
  // Called after the code is stored, so the callback can already find it through emailCode.
  if (mailbox_) mailbox_(email.trimmed().toLower(), code);
  return code;
}

std::optional<QString> DevState::emailCode(const QString& email) const {
  auto it = emailCodes_.find(email.trimmed().toLower());
  if (it == emailCodes_.end() || it->expiresAt <= nowSeconds()) return std::nullopt;
  return it->value;
}

// A wrong code leaves the live one usable; a match removes it, so it works once. An expired code
// counts as none.
bool DevState::consumeEmailCode(const QString& email, const QString& code) {
  const auto live = emailCode(email);
  if (!live || *live != code) return false;
  emailCodes_.remove(email.trimmed().toLower());
  return true;
}

// Finds a code whatever its status, so callers must check "status" before accepting it.
const json::Json* DevState::accessCode(const QString& code) const {
  for (const auto& entry : accessCodes_) {
    if (json::text(entry, "code") == code) return &entry;
  }
  return nullptr;
}

bool DevState::addAccessCode(const QString& code, const QString& userId) {
  // Lookups stop at the first match, so a second entry with the same code would be unreachable.
  if (accessCode(code)) return false;
  accessCodes_.push_back({{"code", code.toStdString()}, {"user_id", userId.toStdString()}, {"status", "active"}});
  return true;
}

bool DevState::setAccessCodeStatus(const QString& code, const QString& status) {
  for (auto& entry : accessCodes_) {
    if (json::text(entry, "code") != code) continue;
    entry["status"] = status.toStdString();
    return true;
  }
  return false;
}

void DevState::addManagerRows(const QString& ownerId, int count) {
  for (int i = 0; i < count; ++i) {
    // Numbers continue from the total row count, whoever owns the rows: with 3 present, the next
    // is "bulk-4". Repeated calls therefore carry on the numbering.
    const std::string n = std::to_string(managerCodes_.size() + 1);
    managerCodes_.push_back({{"id", "bulk-" + n},
                             {"owner_id", ownerId.toStdString()},
                             {"code", "BULK-" + n},
                             {"label", "Cliente " + n},
                             {"status", "active"},
                             {"redeemed", true},
                             {"data_used_gb", 1},
                             {"data_quota_gb", 10},
                             {"duration_days", 30}});
  }
}

// ---- devices

json::Json* DevState::device(const QString& deviceId) {
  // The pointer refers to an element of devices_; addDevice may move the elements, so fetch it
  // again afterwards.
  for (auto& d : devices_) {
    if (json::text(d, "id") == deviceId) return &d;
  }
  return nullptr;
}

// Looks through the devices of all users, not just one.
bool DevState::publicKeyKnown(const QString& publicKey) const {
  for (const auto& d : devices_) {
    if (json::text(d, "public_key") == publicKey) return true;
  }
  return false;
}

// Does not check the key for duplicates; publicKeyKnown is there for that. The answer is a copy,
// so changes to it do not reach the stored device.
json::Json DevState::addDevice(const QString& userId, const QString& name, const QString& platform,
                               const QString& publicKey) {
  json::Json record = json::Json::object();
  record["id"] = (QStringLiteral("dev_") + randomId(6)).toStdString();
  record["user_id"] = userId.toStdString();
  record["name"] = name.toStdString();
  record["platform"] = platform.toStdString();
  record["public_key"] = publicKey.toStdString();
  record["is_active"] = true;
  record["last_seen_at"] = nowIso().toStdString();
  devices_.push_back(record);
  return record;
}

// An unknown device answers false, just like one that belongs to someone else.
bool DevState::deviceOwnedBy(const QString& deviceId, const QString& userId) const {
  for (const auto& d : devices_) {
    if (json::text(d, "id") == deviceId) return json::text(d, "user_id") == userId;
  }
  return false;
}

// ---- servers and usage

const json::Json* DevState::server(const QString& serverId) const {
  for (const auto& s : servers_) {
    if (json::text(s, "id") == serverId) return &s;
  }
  return nullptr;
}

json::Json DevState::bandwidthUsage(const QString& userId) const {
  auto it = bandwidth_.find(userId);
  // A stored usage is answered as it is. Otherwise a zero-usage record is built for the call and
  // not kept, with its period taken from the clock that setNow controls.
  if (it != bandwidth_.end()) return *it;
  json::Json usage = json::Json::object();
  usage["period"] = QDateTime::fromSecsSinceEpoch(nowSeconds(), Qt::UTC).toString(QStringLiteral("yyyy-MM")).toStdString();
  usage["bytes_used"] = 0;
  usage["gb_used"] = 0.0;
  usage["data_cap_gb"] = nullptr;
  usage["data_cap_mb"] = nullptr;
  usage["percentage_used"] = nullptr;
  usage["is_throttled"] = false;
  usage["current_bandwidth_mbps"] = nullptr;
  usage["days_remaining"] = 30;
  usage["projected_usage_gb"] = nullptr;
  usage["will_hit_cap"] = false;
  return usage;
}

// ---- connections

const json::Json* DevState::connection(const QString& deviceId) const {
  // A connection that has ended is still answered, with "connected" false and its reason, so check
  // that member.
  auto it = connections_.find(deviceId);
  return it == connections_.end() ? nullptr : &*it;
}

// Frees a slot first, then stores the new connection. With 2 slots and A (sequence 1) and B
// (sequence 2) connected, opening C ends A; the next pass counts only B and stops, and A's name is
// answered.
QStringList DevState::openConnection(const QString& deviceId, const QString& serverId, json::Json& record) {
  const QString userId = textOf(device(deviceId) ? *device(deviceId) : json::Json::object(), "user_id");
  const json::Json* owner = user(userId);
  const int deviceSlots = static_cast<int>(owner ? json::integer(*owner, "max_devices").value_or(kDefaultDeviceSlots)
                                           : kDefaultDeviceSlots);
  QStringList displaced;
  for (;;) {
    // The user's other connected devices, the longest connected first.
    QString oldest;
    qint64 oldestSeq = 0;
    int connected = 0;
    for (auto it = connections_.cbegin(); it != connections_.cend(); ++it) {
      // The device's own connection is skipped because the new one replaces it, so reconnecting
      // does not cost a slot. Ended connections do not count either.
      if (it.key() == deviceId || textOf(*it, "user_id") != userId || !json::boolean(*it, "connected").value_or(false)) {
        continue;
      }
      ++connected;
      const qint64 seq = json::integer(*it, "connected_seq").value_or(0);
      if (oldest.isEmpty() || seq < oldestSeq) {
        oldest = it.key();
        oldestSeq = seq;
      }
    }
    // The second test stops the loop when "max_devices" is zero or less and no other device is
    // left to end; the new connection still opens.
    if (connected < deviceSlots || oldest.isEmpty()) break;
    // Clearing the "connected" flag makes the next pass count one device fewer, which is what
    // brings the loop to its end.
    endConnection(oldest, QStringLiteral("replaced_by_own_device"));
    const json::Json* ended = device(oldest);
    // Falls back to the id when the device has no record any more.
    displaced.append(ended ? textOf(*ended, "name") : oldest);
  }

  if (!tunnelIps_.contains(deviceId)) tunnelIps_.insert(deviceId, QStringLiteral("10.8.0.%1/32").arg(nextTunnelHost_++));
  record = json::Json::object();
  record["connection_id"] = (QStringLiteral("conn_") + randomId(9)).toStdString();
  record["device_id"] = deviceId.toStdString();
  record["user_id"] = userId.toStdString();
  record["server_id"] = serverId.toStdString();
  record["tunnel_ip"] = tunnelIps_.value(deviceId).toStdString();
  record["connected"] = true;
  record["connected_at"] = nowIso().toStdString();
  // Orders connections opened within the same second, which "connected_at" cannot tell apart. The
  // first number is 1, above the 0 read for a missing one.
  record["connected_seq"] = ++connectionSeq_;
  record["disconnect_reason"] = nullptr;
  connections_.insert(deviceId, record);
  return displaced;
}

// Requests are kept oldest first, so the last match is the newest; new ones must be appended to
// keep this true.
json::Json* DevState::latestManualPayment(const QString& userId) {
  json::Json* latest = nullptr;
  for (json::Json& request : manualPayments_) {
    if (json::text(request, "user_id") == userId) latest = &request;
  }
  return latest;
}

bool DevState::setManualPaymentStatus(const QString& requestId, const QString& status) {
  for (json::Json& request : manualPayments_) {
    if (json::text(request, "request_id") != requestId) continue;
    request["status"] = status.toStdString();
    // A missing or malformed timeline becomes an empty array first, so the event can be appended.
    // Setting the same status again still adds an event.
    if (!request.contains("timeline") || !request["timeline"].is_array()) request["timeline"] = json::Json::array();
    request["timeline"].push_back({{"event", status.toStdString()}, {"at", nowIso().toStdString()}});
    return true;
  }
  return false;
}

// The record stays so that the reason can be read later. Ending it a second time answers false and
// keeps the first reason.
bool DevState::endConnection(const QString& deviceId, const QString& reason) {
  auto it = connections_.find(deviceId);
  if (it == connections_.end() || !json::boolean(*it, "connected").value_or(false)) return false;
  (*it)["connected"] = false;
  (*it)["disconnect_reason"] = reason.toStdString();
  return true;
}

std::optional<QString> DevState::latestDeviceOf(const QString& userId) const {
  std::optional<QString> latest;
  // Starts below the 0 read for a missing sequence, so a record without one can still be chosen.
  qint64 latestSeq = -1;
  for (auto it = connections_.cbegin(); it != connections_.cend(); ++it) {
    const qint64 seq = json::integer(*it, "connected_seq").value_or(0);
    // Ended connections count too. If A connects, then B, then A again, A's sequence is 3 against
    // B's 2, and A is answered.
    if (textOf(*it, "user_id") == userId && seq > latestSeq) {
      latest = it.key();
      latestSeq = seq;
    }
  }
  return latest;
}

void DevState::setStatusFailure(const QString& deviceId, std::optional<int> httpStatus) {
  if (httpStatus) statusFailures_.insert(deviceId, *httpStatus);
  else statusFailures_.remove(deviceId);
}

// Reading a failure does not clear it, so it holds for repeated requests until setStatusFailure is
// given nullopt.
std::optional<int> DevState::statusFailure(const QString& deviceId) const {
  auto it = statusFailures_.find(deviceId);
  if (it == statusFailures_.end()) return std::nullopt;
  return *it;
}

}  // namespace tarnek::dev
