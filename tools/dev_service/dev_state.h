#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/json/json.h"

namespace tarnek::dev {

// The stand-in's in-memory state: users, tokens, codes, devices, connections, servers and usage,
// seeded from JSON. Tests read and steer it directly.
class DevState {
 public:
  static constexpr int kMaxFailedLogins = 5;
  static constexpr qint64 kLockSeconds = 15 * 60;
  static constexpr qint64 kTempTokenSeconds = 5 * 60;
  static constexpr qint64 kEmailCodeSeconds = 10 * 60;

  DevState();
  // Seed shape: {"users":[{id,email,password,role,two_factor_code?,max_devices?,…}],
  // "refresh_tokens":[{token,user_id}], "access_codes":[{code,user_id,status}], "devices":[…],
  // "servers":[…], "bandwidth_usage":{user_id:{…}}, "manual_payments":[…], "connections":
  // [{device_id, server_id}] (opened at start)}. Unknown members are ignored.
  static DevState fromSeed(const json::Json& seed);
  static std::optional<json::Json> readSeedFile(const QString& path);

  // Users. The public record leaves out the password and the stand-in's own members.
  std::optional<json::Json> userRecord(const QString& userId) const;
  // The stored record, password and all.
  const json::Json* user(const QString& userId) const;
  json::Json* user(const QString& userId);
  std::optional<QString> userIdByEmail(const QString& email) const;
  bool checkPassword(const QString& userId, const QString& password) const;
  // A new user with role "user" and an unverified address; answers its id.
  QString addUser(const QString& email, const QString& password, std::optional<QString> referredBy = {});
  std::optional<QString> userIdByReferralCode(const QString& code) const;

  // Failed password attempts: the last of kMaxFailedLogins in a row locks the account for
  // kLockSeconds. Seconds left of a lock, or nullopt.
  std::optional<qint64> lockSecondsLeft(const QString& userId) const;
  // Counts a failure; answers true when it locked the account.
  bool recordFailedLogin(const QString& userId);
  void clearFailedLogins(const QString& userId) { failedLogins_.remove(userId); }

  // Access tokens: three dot-separated parts, the middle one URL-safe Base64 of
  // {"sub":…, "iat":…, "exp":…}, signed with a key of this process.
  QString mintAccessToken(const QString& userId, qint64 lifetimeSeconds = 900);
  // The user of a valid, unexpired access token.
  std::optional<QString> userForAccessToken(const QString& token) const;

  // Opaque refresh tokens; rotating one invalidates it.
  QString mintRefreshToken(const QString& userId);
  std::optional<QString> userForRefreshToken(const QString& token) const;
  void revokeRefreshToken(const QString& token) { refreshTokens_.remove(token); }

  // Second factor: a short-lived temporary token handed out by a password sign-in.
  QString mintTempToken(const QString& userId);
  std::optional<QString> userForTempToken(const QString& token) const;
  void revokeTempToken(const QString& token) { tempTokens_.remove(token); }

  // E-mail sign-in codes (six digits), one live code per address (lower-cased).
  QString issueEmailCode(const QString& email);
  // Called with the address and the code whenever a code is issued (the executable prints it).
  void setMailbox(std::function<void(const QString& email, const QString& code)> mailbox) { mailbox_ = std::move(mailbox); }
  // The live code sent to `email`: what the user would read in the mail.
  std::optional<QString> emailCode(const QString& email) const;
  // True and the code spent when it matches the live one.
  bool consumeEmailCode(const QString& email, const QString& code);

  // Access codes: {code, user_id, status: "active" | "used" | "expired" | "revoked"}.
  const json::Json* accessCode(const QString& code) const;

  // A new access code that signs in `userId`, status "active"; false when the code exists.
  bool addAccessCode(const QString& code, const QString& userId);
  // False when there is no such code.
  bool setAccessCodeStatus(const QString& code, const QString& status);

  // Management ("manager" in the seed): code rows as the service lists them plus "owner_id"
  // (the seller or admin who made them), the balance in GB of each owner, and the owners whose
  // summary counts are sent as digit strings.
  json::Json& managerCodes() { return managerCodes_; }
  QMap<QString, double>& managerBalances() { return managerBalances_; }
  QStringList& managerTextCounts() { return managerTextCounts_; }
  // Test hook: `count` plain rows owned by `ownerId` (ids "bulk-<n>").
  void addManagerRows(const QString& ownerId, int count);

  // Addresses that asked for a password reset, in order.
  QStringList& passwordResetRequests() { return passwordResets_; }

  // Devices: {id, user_id, name, platform, public_key, is_active, last_seen_at}.
  json::Json& devices() { return devices_; }
  json::Json* device(const QString& deviceId);
  bool publicKeyKnown(const QString& publicKey) const;
  // Answers the new device record.
  json::Json addDevice(const QString& userId, const QString& name, const QString& platform, const QString& publicKey);
  bool deviceOwnedBy(const QString& deviceId, const QString& userId) const;

  // Funnel events as they arrived (the request bodies).
  json::Json& funnelEvents() { return funnelEvents_; }

  // Servers: {id, name, country_code, country_name, city, load_percent, status, ip, public_key,
  // ports:{wireguard, amneziawg, websocket}, sni, …}.
  json::Json& servers() { return servers_; }
  const json::Json& servers() const { return servers_; }
  const json::Json* server(const QString& serverId) const;

  // The account area's seed sections as given: "plans", "subscriptions" {user_id: {plan_slug,
  // status, billing_cycle, ends_in_days, …}}, "wallets" {user_id: {…}}, "vouchers" [{code,
  // plan_slug, duration_days, status}]. Account routes read and change them.
  json::Json& account() { return account_; }
  // Self-update and reports (kept in the same sections): "app_version" is the manifest GET
  // /app/version answers, whose "installer" member names a file of "downloads" {name: text}
  // (its url and sha256 are filled in from those bytes); "reportes" holds every report body.

  json::Json bandwidthUsage(const QString& userId) const;
  void setBandwidthUsage(const QString& userId, json::Json usage) { bandwidth_[userId] = std::move(usage); }

  // Connections, one per device: {connection_id, device_id, user_id, server_id, tunnel_ip,
  // connected, connected_at, connected_seq, disconnect_reason}.
  const json::Json* connection(const QString& deviceId) const;
  // Opens a connection for the device (replacing the device's previous one), first ending the
  // user's longest-connected other devices while its slots are full; answers the names of the
  // devices it ended.
  QStringList openConnection(const QString& deviceId, const QString& serverId, json::Json& record);
  // Ends the device's connection with `reason`; false when it has none.
  bool endConnection(const QString& deviceId, const QString& reason);
  // The user's device most recently connected, if any.
  std::optional<QString> latestDeviceOf(const QString& userId) const;
  // Test hook: GET /connection/status for the device answers this HTTP status (401, 403, 404)
  // with the matching error until cleared with nullopt.
  void setStatusFailure(const QString& deviceId, std::optional<int> httpStatus);
  std::optional<int> statusFailure(const QString& deviceId) const;

  // Manual payments, oldest first: {request_id, user_id, status, plan_id, plan_name, amount,
  // currency, preferred_method, reference_code, expires_at, submitted_at?, proof_url?,
  // timeline: [{event, at}]}. Seeded from "manual_payments".
  json::Json& manualPayments() { return manualPayments_; }
  // The user's latest request, if any.
  json::Json* latestManualPayment(const QString& userId);
  // The administrator's hand: sets a request's status and adds a timeline event; false when
  // there is no such request.
  bool setManualPaymentStatus(const QString& requestId, const QString& status);
  // Uploaded proofs by id, each readable only by its owner.
  struct Proof {
    QString ownerId;
    QString fileName;
    QByteArray contentType;
    QByteArray bytes;
  };
  QMap<QString, Proof>& proofs() { return proofs_; }

  // Test hook: the clock used for token and code expiry.
  void setNow(std::optional<QDateTime> now) { now_ = std::move(now); }
  qint64 nowSeconds() const;
  QString nowIso() const;
  // Random URL-safe text of `bytes` random bytes.
  static QString randomId(int bytes = 9);

 private:
  QByteArray sign(const QByteArray& signingInput) const;

  struct Expiring {
    QString value;
    qint64 expiresAt = 0;
  };
  struct Failures {
    int count = 0;
    qint64 lockedUntil = 0;
  };

  QMap<QString, json::Json> users_;  // by id, password included
  QStringList userOrder_;
  QMap<QString, QString> refreshTokens_;
  QMap<QString, Expiring> tempTokens_;  // token -> user
  QMap<QString, Expiring> emailCodes_;  // address -> code
  QMap<QString, Failures> failedLogins_;
  json::Json accessCodes_ = json::Json::array();
  json::Json managerCodes_ = json::Json::array();
  QMap<QString, double> managerBalances_;
  QStringList managerTextCounts_;
  QStringList passwordResets_;
  json::Json devices_ = json::Json::array();
  json::Json funnelEvents_ = json::Json::array();
  json::Json servers_ = json::Json::array();
  QMap<QString, json::Json> bandwidth_;
  json::Json account_ = json::Json::object();
  QMap<QString, json::Json> connections_;  // by device id
  json::Json manualPayments_ = json::Json::array();
  QMap<QString, Proof> proofs_;
  QMap<QString, int> statusFailures_;
  qint64 connectionSeq_ = 0;
  int nextTunnelHost_ = 2;
  QMap<QString, QString> tunnelIps_;  // by device id
  QByteArray signingKey_;
  std::optional<QDateTime> now_;
  std::function<void(const QString&, const QString&)> mailbox_;
};

}  // namespace tarnek::dev
