#include "dev_service/routes/route_helpers.h"
#include "dev_service/routes/routes.h"

namespace tarnek::dev {

namespace {

constexpr qint64 kDefaultGraceDays = 30;

// The user's stand-in-only deletion member: {requested_at, scheduled_for, grace_days}, each
// optional; no member means nothing was ever asked for.
json::Json& deletionOf(json::Json& user) {
  if (!user.contains("deletion") || !user["deletion"].is_object()) user["deletion"] = json::Json::object();
  return user["deletion"];
}

json::Json textOrNull(const json::Json& record, const char* key) {
  const auto value = json::text(record, key);
  return value ? json::str(*value) : json::Json(nullptr);
}

// The stored record of the request's signed-in user, or nullptr.
json::Json* signedInUser(const DevRequest& request, DevState& state) {
  const auto userId = authenticatedUser(request, state);
  return userId ? state.user(*userId) : nullptr;
}

// The status as the client reads it. A stored `grace_days` goes out as it is, so tests can
// steer the reply's member to any JSON value.
json::Json statusOf(json::Json& user) {
  const json::Json& deletion = deletionOf(user);
  json::Json out = json::Json::object();
  out["deletion_requested_at"] = textOrNull(deletion, "requested_at");
  out["scheduled_for"] = textOrNull(deletion, "scheduled_for");
  const json::Json* grace = json::member(deletion, "grace_days");
  out["grace_days"] = grace ? *grace : json::Json(kDefaultGraceDays);
  return out;
}

// GET /users/me/deletion: the pending request (both times null when there is none).
DevResponse getStatus(const DevRequest& request, DevState& state) {
  json::Json* user = signedInUser(request, state);
  if (user == nullptr) return unauthorized();
  return DevResponse::data(statusOf(*user));
}

// POST /users/me/deletion {"confirm_email"}: the address must be the account's, in any letter
// case; schedules the deletion now + grace days. A request already pending keeps its dates.
DevResponse requestDeletion(const DevRequest& request, DevState& state) {
  json::Json* user = signedInUser(request, state);
  if (user == nullptr) return unauthorized();
  const json::Json body = bodyObject(request);
  json::Json complaints = json::Json::array();
  const auto email = requiredText(body, "confirm_email", complaints);
  if (!complaints.empty()) return validationFailed(complaints);
  const QString own = json::text(*user, "email").value_or(QString());
  if (email->compare(own, Qt::CaseInsensitive) != 0) {
    const bool english = request.header("X-Tarnek-Lang") == QByteArrayLiteral("en");
    const QString message = english ? QStringLiteral("That email is not your account's.")
                                    : QStringLiteral("Ese correo no es el de tu cuenta.");
    return DevResponse::error(422, QStringLiteral("VALIDATION_ERROR"), message,
                              json::Json{{"validation", json::Json::array({validationEntry("confirm_email", "MUST_MATCH")})}});
  }
  json::Json& deletion = deletionOf(*user);
  if (!json::text(deletion, "requested_at")) {
    const qint64 graceDays = json::truncatedInteger(deletion, "grace_days").value_or(kDefaultGraceDays);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(state.nowSeconds(), Qt::UTC);
    deletion["requested_at"] = json::str(now.toString(Qt::ISODate));
    deletion["scheduled_for"] = json::str(now.addDays(graceDays).toString(Qt::ISODate));
  }
  return DevResponse::data(statusOf(*user));
}

// DELETE /users/me/deletion: withdraws the pending request (nothing pending: nothing to do).
DevResponse cancelDeletion(const DevRequest& request, DevState& state) {
  json::Json* user = signedInUser(request, state);
  if (user == nullptr) return unauthorized();
  json::Json& deletion = deletionOf(*user);
  deletion.erase("requested_at");
  deletion.erase("scheduled_for");
  return DevResponse::data({{"cancelled", true}});
}

}  // namespace

void registerAccountDeletionRoutes(DevService& service) {
  service.addRoute("GET", QStringLiteral("/users/me/deletion"), &getStatus);
  service.addRoute("POST", QStringLiteral("/users/me/deletion"), &requestDeletion);
  service.addRoute("DELETE", QStringLiteral("/users/me/deletion"), &cancelDeletion);
}

}  // namespace tarnek::dev
