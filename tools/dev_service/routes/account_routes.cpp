/*
 * Answers subscription, plan, wallet, voucher and checkout requests out of the JSON tree in
 * state.account(). Except for the checkout page, a handler first finds the signed-in user and then
 * works on named sections of that tree, which section() creates when needed. A user has at most
 * one stored subscription, kept under the user id and naming its plan by slug, so the full plan
 * record has to be looked up. Redeeming a voucher overwrites that subscription, switching to free
 * marks or replaces it, and a checkout records a session without changing it.
 */
#include <QDateTime>

#include "dev_service/routes/route_helpers.h"
#include "dev_service/routes/routes.h"

namespace tarnek::dev {

namespace {

using json::Json;

std::string key(const QString& s) { return s.toStdString(); }

// Returns a reference, so callers write straight into the stored state. `empty` is both the
// default and the type wanted: a section that is missing or of another type is replaced by it, and
// what it held is lost.
Json& section(DevState& state, const char* name, Json empty) {
  Json& account = state.account();
  if (!account.contains(name) || account[name].type() != empty.type()) account[name] = std::move(empty);
  return account[name];
}

// The pointer leads into the stored array, so use it before that array changes. The first match
// wins, and a plan without a slug matches nothing, not even an empty slug.
const Json* planBySlug(DevState& state, const QString& slug) {
  for (const auto& plan : section(state, "plans", Json::array())) {
    if (json::text(plan, "slug") == slug) return &plan;
  }
  return nullptr;
}

// Checkout requests name a plan by id, while subscriptions and vouchers name it by slug, hence the
// two lookups.
const Json* planById(DevState& state, const QString& id) {
  for (const auto& plan : section(state, "plans", Json::array())) {
    if (json::text(plan, "id") == id) return &plan;
  }
  return nullptr;
}

// Days may be fractional or negative: 0.5 is 43200 seconds from now and -2 is two days ago. The
// cast drops any part of a second, and the text comes out in UTC.
QString isoInDays(const DevState& state, double days) {
  const auto seconds = static_cast<qint64>(days * 86400);
  return QDateTime::fromSecsSinceEpoch(state.nowSeconds() + seconds, Qt::UTC).toString(Qt::ISODate);
}

// The stored subscription of a user: {plan_slug, status, billing_cycle, ends_in_days,
// cancel_at_period_end?, payment_source?}; nullptr when there is none.
Json* storedSubscription(DevState& state, const QString& userId) {
  Json& all = section(state, "subscriptions", Json::object());
  auto it = all.find(key(userId));
  // An entry that is not an object counts as no subscription, so callers may read members without
  // checking the type again.
  return it == all.end() || !it->is_object() ? nullptr : &*it;
}

// GET /subscriptions/current: the period ends `ends_in_days` from the stand-in's clock.
DevResponse current(const DevRequest& request, DevState& state) {
  const auto userId = authenticatedUser(request, state);
  if (!userId) return unauthorized();
  const Json* stored = storedSubscription(state, *userId);
  // The reply embeds the whole plan, so a subscription whose plan is not in the list is answered
  // like no subscription at all.
  const Json* plan = stored ? planBySlug(state, json::text(*stored, "plan_slug").value_or(QString())) : nullptr;
  if (!stored || !plan) {
    return DevResponse::error(404, QStringLiteral("NO_ACTIVE_SUBSCRIPTION"), QStringLiteral("No tienes una suscripción activa."));
  }
  const double endsIn = json::number(*stored, "ends_in_days").value_or(30);
  Json out = Json::object();
  out["id"] = "sub_" + key(*userId);
  out["plan"] = *plan;
  out["status"] = key(json::text(*stored, "status").value_or(QStringLiteral("active")));
  out["billing_cycle"] = key(json::text(*stored, "billing_cycle").value_or(QStringLiteral("monthly")));
  // The start is worked back from the end over a fixed 30 days: with ends_in_days 10 it lies 20
  // days in the past. The record holds a number of days and no date, so both ends move with the
  // clock from one request to the next.
  out["current_period_start"] = key(isoInDays(state, endsIn - 30));
  out["current_period_end"] = key(isoInDays(state, endsIn));
  out["cancel_at_period_end"] = json::boolean(*stored, "cancel_at_period_end").value_or(false);
  // Left out of the reply when not stored, whereas the members above fall back to a default.
  if (auto source = json::text(*stored, "payment_source")) out["payment_source"] = key(*source);
  return DevResponse::data(out);
}

DevResponse plans(const DevRequest& request, DevState& state) {
  if (!authenticatedUser(request, state)) return unauthorized();
  return DevResponse::data(section(state, "plans", Json::array()));
}

// POST /subscriptions/checkout {plan_id, billing_cycle}: a checkout page of the stand-in itself.
DevResponse checkout(const DevRequest& request, DevState& state) {
  const auto userId = authenticatedUser(request, state);
  if (!userId) return unauthorized();
  const Json body = bodyObject(request);
  Json complaints = Json::array();
  // Both members are checked before replying, so one reply can complain about both. Past that
  // reply planId holds a value.
  const auto planId = requiredText(body, "plan_id", complaints);
  requiredText(body, "billing_cycle", complaints);
  if (!complaints.empty()) return validationFailed(complaints);
  const Json* plan = planById(state, *planId);
  if (!plan) return DevResponse::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("Plan no encontrado."));
  const QString slug = json::text(*plan, "slug").value_or(QString());
  // This plan is refused before a session is recorded, so the refusal leaves no trace in the
  // state.
  if (slug == QLatin1String("ilimitado")) {
    return DevResponse::error(409, QStringLiteral("CARD_PAYMENT_UNAVAILABLE"),
                              QStringLiteral("El pago con tarjeta no está disponible para este plan."));
  }
  const Json* stored = storedSubscription(state, *userId);
  // Only an active subscription to the same plan stops the checkout; another plan or another
  // status goes on to a new session.
  if (stored && json::text(*stored, "plan_slug") == slug && json::text(*stored, "status") == QLatin1String("active")) {
    return DevResponse::error(409, QStringLiteral("ALREADY_SUBSCRIBED"), QStringLiteral("Ya tienes este plan."));
  }
  const QString session = QStringLiteral("cs_") + DevState::randomId(12);
  Json& sessions = section(state, "checkout_sessions", Json::object());
  sessions[key(session)] = Json{{"user_id", key(*userId)}, {"plan_slug", key(slug)}};
  const QString host = QString::fromLatin1(request.header("host").value_or(QByteArrayLiteral("127.0.0.1")));
  Json out = Json::object();
  out["checkout_url"] = key(QStringLiteral("https://%1/checkout/%2").arg(host, session));
  out["session_id"] = key(session);
  return DevResponse::data(out);
}

// GET /checkout/:session (outside /v1): the stand-in's stand-in for the payment page.
DevResponse checkoutPage(const DevRequest& request, DevState& state) {
  const Json& sessions = section(state, "checkout_sessions", Json::object());
  // The id comes from the :session part of the route. Viewing the page leaves the session stored,
  // so it can be loaded again.
  if (!sessions.contains(key(request.params.value(QStringLiteral("session"))))) {
    return DevResponse::raw(404, QByteArrayLiteral("<!doctype html><title>Checkout</title><p>Unknown session."),
                            "text/html; charset=utf-8");
  }
  return DevResponse::raw(200, QByteArrayLiteral("<!doctype html><title>Checkout</title><p>Local checkout page."),
                          "text/html; charset=utf-8");
}

// POST /subscriptions/switch-to-free: "already_free", "scheduled" (an active paid period runs
// out first), or no status (switched now).
DevResponse switchToFree(const DevRequest& request, DevState& state) {
  const auto userId = authenticatedUser(request, state);
  if (!userId) return unauthorized();
  Json* stored = storedSubscription(state, *userId);
  const QString slug = stored ? json::text(*stored, "plan_slug").value_or(QString()) : QString();
  // Having no stored subscription counts as being on the free plan.
  if (!stored || slug == QLatin1String("free")) return DevResponse::data(Json{{"status", "already_free"}});
  // An active plan stays in force and is only flagged to end. With any other status the record is
  // replaced at once by an active free one.
  if (json::text(*stored, "status") == QLatin1String("active")) {
    (*stored)["cancel_at_period_end"] = true;
    return DevResponse::data(Json{{"status", "scheduled"}, {"effective_at", key(isoInDays(state, json::number(*stored, "ends_in_days").value_or(0)))}});
  }
  *stored = Json{{"plan_slug", "free"}, {"status", "active"}, {"billing_cycle", "monthly"}, {"ends_in_days", 30}};
  return DevResponse::data(Json{{"plan", "free"}});
}

DevResponse wallet(const DevRequest& request, DevState& state) {
  const auto userId = authenticatedUser(request, state);
  if (!userId) return unauthorized();
  const Json& all = section(state, "wallets", Json::object());
  auto it = all.find(key(*userId));
  // A user without a wallet gets an empty object and not an error.
  return DevResponse::data(it == all.end() ? Json::object() : *it);
}

// POST /vouchers/redeem {code}: a valid code activates its plan for its days and is used up.
DevResponse redeem(const DevRequest& request, DevState& state) {
  const auto userId = authenticatedUser(request, state);
  if (!userId) return unauthorized();
  const Json body = bodyObject(request);
  Json complaints = Json::array();
  const auto code = requiredText(body, "code", complaints);
  if (!complaints.empty()) return validationFailed(complaints);
  Json* voucher = nullptr;
  // The loop takes references because the voucher found is marked as used further down. It runs to
  // the end, so of two vouchers with the same code the later one is taken.
  for (auto& v : section(state, "vouchers", Json::array())) {
    if (json::text(v, "code").value_or(QString()).compare(code->trimmed(), Qt::CaseInsensitive) == 0) voucher = &v;
  }
  if (!voucher) return DevResponse::error(404, QStringLiteral("VOUCHER_NOT_FOUND"), QStringLiteral("Código no encontrado."));
  // A voucher without a status counts as active.
  const QString status = json::text(*voucher, "status").value_or(QStringLiteral("active"));
  if (status == QLatin1String("used")) {
    return DevResponse::error(409, QStringLiteral("VOUCHER_ALREADY_USED"), QStringLiteral("Código ya usado."));
  }
  if (status == QLatin1String("expired")) {
    return DevResponse::error(410, QStringLiteral("VOUCHER_EXPIRED"), QStringLiteral("Código caducado."));
  }
  if (status == QLatin1String("revoked")) {
    return DevResponse::error(410, QStringLiteral("VOUCHER_REVOKED"), QStringLiteral("Código anulado."));
  }
  const QString slug = json::text(*voucher, "plan_slug").value_or(QString());
  const Json* plan = planBySlug(state, slug);
  const auto days = json::truncatedInteger(*voucher, "duration_days").value_or(30);
  Json out = Json::object();
  // A plan that is not in the list is shown by its slug.
  out["plan_name"] = plan ? (*plan)["name"] : Json(key(slug));
  out["duration_days"] = days;
  // Whole days are turned into seconds: 30 days add 30 * 86400 = 2592000 to the clock.
  out["active_until"] = key(QDateTime::fromSecsSinceEpoch(state.nowSeconds() + days * 86400, Qt::UTC).toString(Qt::ISODate));
  // This flag makes the reply say false and returns before anything is written, so the voucher
  // stays unused and the subscription as it was.
  if (json::boolean(*voucher, "answer_not_redeemed").value_or(false)) {
    out["redeemed"] = false;
    return DevResponse::data(out);
  }
  (*voucher)["status"] = "used";
  // Replaces any earlier subscription, and time left on it is not carried over. ends_in_days takes
  // the voucher's days, so the period end reported right afterwards agrees with active_until.
  section(state, "subscriptions", Json::object())[key(*userId)] =
      Json{{"plan_slug", key(slug)}, {"status", "active"}, {"billing_cycle", "voucher"}, {"ends_in_days", days},
           {"payment_source", "voucher"}};
  Json answer = Json::object();
  answer["redeemed"] = true;
  for (const auto& [k, v] : out.items()) answer[k] = v;
  return DevResponse::data(answer);
}

}  // namespace

// The handlers are plain functions with no state of their own; what has to last between requests
// is kept in DevState.
void registerAccountRoutes(DevService& service) {
  service.addRoute("GET", QStringLiteral("/subscriptions/current"), &current);
  service.addRoute("GET", QStringLiteral("/plans"), &plans);
  service.addRoute("POST", QStringLiteral("/subscriptions/checkout"), &checkout);
  service.addRoute("POST", QStringLiteral("/subscriptions/switch-to-free"), &switchToFree);
  service.addRoute("GET", QStringLiteral("/wallet"), &wallet);
  service.addRoute("POST", QStringLiteral("/vouchers/redeem"), &redeem);
  service.addRoute("GET", QStringLiteral("/checkout/:session"), &checkoutPage);
}

}  // namespace tarnek::dev
