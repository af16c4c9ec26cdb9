/*
 * Lets sellers and admins issue access codes and look after them. The handlers start with
 * manager(), which yields the caller or the refusal to send, and visibleTo then narrows the shared
 * rows in state.managerCodes() to what that caller may see. create takes the quota from the
 * caller's balance, makes a user and a code for it, and appends a row; revoke, allowance and label
 * find a row through rowFor and edit it in place. Rows leave through publicRow, which hides the
 * owner.
 */
#include <QDateTime>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>
#include <variant>

#include "dev_service/routes/route_helpers.h"
#include "dev_service/routes/routes.h"

namespace tarnek::dev {

namespace {

constexpr int kDefaultPageSize = 50;
constexpr int kMaxPageSize = 500;

// The caller, resolved once per request. The admin flag widens which rows are visible but nothing
// more: an admin also pays from the balance under its own userId and owns the codes it creates.
struct Manager {
  QString userId;
  bool admin = false;
};

// For a caller who is signed in but has neither role; a missing sign-in is answered by
// unauthorized() instead.
DevResponse forbidden() {
  return DevResponse::error(403, QStringLiteral("FORBIDDEN"), QStringLiteral("No tienes permiso para hacer esto."));
}

// Also the answer for another seller's code, so a seller cannot tell it from an id that does not
// exist.
DevResponse codeNotFound() {
  return DevResponse::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("No encontramos ese código."));
}

// The signed-in seller or admin; otherwise the answer to send (401 or 403).
std::variant<Manager, DevResponse> manager(const DevRequest& request, DevState& state) {
  const auto userId = authenticatedUser(request, state);
  if (!userId) return unauthorized();
  const json::Json* user = state.user(*userId);
  // A user id without a record gives an empty role and ends in 403. The comparison below is exact,
  // so "Admin" is refused as well.
  const QString role = user ? json::text(*user, "role").value_or(QString()) : QString();
  if (role != QLatin1String("seller") && role != QLatin1String("admin")) return forbidden();
  return Manager{*userId, role == QLatin1String("admin")};
}

// A row without owner_id is visible to admins alone, because an empty optional never equals a user
// id.
bool visibleTo(const json::Json& row, const Manager& m) {
  return m.admin || json::text(row, "owner_id") == m.userId;
}

// The row as the service lists it.
json::Json publicRow(const json::Json& row) {
  // The owner is erased from a copy. The stored row must keep it, since visibleTo depends on it.
  json::Json out = row;
  out.erase("owner_id");
  return out;
}

// The caller's row with the path's (percent-decoded) id.
json::Json* rowFor(const DevRequest& request, DevState& state, const Manager& m) {
  const QString id = QUrl::fromPercentEncoding(request.params.value(QStringLiteral("id")).toUtf8());
  for (auto& row : state.managerCodes()) {
    const json::Json* rowId = json::member(row, "id");
    // Without this a null id would be dumped as the text "null" and match a path ending in that
    // word.
    if (rowId == nullptr || rowId->is_null()) continue;
    // Ids need not be strings: the number 17 is dumped as "17" and so can be found by its path.
    const QString text = rowId->is_string() ? QString::fromStdString(rowId->get<std::string>())
                                            : QString::fromStdString(json::dump(*rowId));
    // The result points at the stored row, so what callers write to it stays. Do not hold it
    // across an append to the rows, which may move them.
    if (text == id && visibleTo(row, m)) return &row;
  }
  return nullptr;
}

// A JSON integer above 0 under `field`, or a complaint.
std::optional<std::int64_t> positiveGb(const json::Json& body, const char* field, json::Json& complaints) {
  const auto gb = json::integer(body, field);
  // A missing field, zero and a negative number get the same complaint. Callers may dereference
  // the result only after finding complaints empty.
  if (!gb || *gb <= 0) {
    complaints.push_back(validationEntry(field, "INVALID_VALUE"));
    return std::nullopt;
  }
  return gb;
}

// GET /manager/summary: counts over the caller's codes (all codes for an admin) and its balance.
// Owners listed under "text_counts" get their counts as digit strings.
DevResponse summary(const DevRequest& request, DevState& state) {
  auto who = manager(request, state);
  if (auto* refused = std::get_if<DevResponse>(&who)) return *refused;
  const Manager m = std::get<Manager>(who);
  std::int64_t total = 0, active = 0, redeemed = 0;
  for (const auto& row : state.managerCodes()) {
    if (!visibleTo(row, m)) continue;
    ++total;
    // Lowercased, so "Active" counts too. Other states add to the total alone: one active, one
    // redeemed and one revoked row give 3, 1 and 1.
    const QString status = json::text(row, "status").value_or(QString()).toLower();
    if (status == QLatin1String("active")) ++active;
    if (status == QLatin1String("redeemed")) ++redeemed;
  }
  const bool asText = state.managerTextCounts().contains(m.userId);
  // Twelve codes go out as "12" or as 12, depending on the owner. The balance below does not pass
  // through this and stays a number.
  const auto count = [asText](std::int64_t n) { return asText ? json::Json(std::to_string(n)) : json::Json(n); };
  json::Json out = json::Json::object();
  out["total_codes"] = count(total);
  out["active_codes"] = count(active);
  out["redeemed_codes"] = count(redeemed);
  // value() reads 0 for a caller without a balance and adds no entry, unlike operator[] in create.
  out["balance_gb"] = state.managerBalances().value(m.userId, 0);
  return DevResponse::data(out);
}

// GET /manager/codes?page_size=N: the caller's rows in order, at most N (default 50, at most 500).
DevResponse codes(const DevRequest& request, DevState& state) {
  auto who = manager(request, state);
  if (auto* refused = std::get_if<DevResponse>(&who)) return *refused;
  const Manager m = std::get<Manager>(who);
  const QUrlQuery query(QString::fromLatin1(request.rawQuery));
  bool ok = false;
  int pageSize = query.queryItemValue(QStringLiteral("page_size")).toInt(&ok);
  // A missing, non-numeric, zero or negative page_size falls back to the default instead of
  // failing. A size of 2000 is then cut to 500.
  if (!ok || pageSize <= 0) pageSize = kDefaultPageSize;
  pageSize = std::min(pageSize, kMaxPageSize);
  json::Json out = json::Json::array();
  for (const auto& row : state.managerCodes()) {
    // The limit counts rows already put out, not rows looked at, so other sellers' rows do not use
    // up the page.
    if (static_cast<int>(out.size()) >= pageSize) break;
    if (visibleTo(row, m)) out.push_back(publicRow(row));
  }
  return DevResponse::data(out);
}

// POST /manager/codes {label, data_quota_gb, duration_days}: a new access code paid from the
// caller's balance. The code signs in a new user of its own until it is revoked.
DevResponse create(const DevRequest& request, DevState& state) {
  auto who = manager(request, state);
  if (auto* refused = std::get_if<DevResponse>(&who)) return *refused;
  const Manager m = std::get<Manager>(who);
  const json::Json body = bodyObject(request);
  json::Json complaints = json::Json::array();
  const auto label = requiredText(body, "label", complaints);
  const auto quota = positiveGb(body, "data_quota_gb", complaints);
  // The duration may be left out and is then 30 days, but an explicit 0 is still refused.
  const std::int64_t days = json::integer(body, "duration_days").value_or(30);
  if (days <= 0) complaints.push_back(validationEntry("duration_days", "INVALID_VALUE"));
  if (!complaints.empty()) return validationFailed(complaints);
  // A reference, so the subtraction below changes the stored balance. For a caller without an
  // entry operator[] adds one at 0, and since the quota is at least 1 the request is then refused.
  double& balance = state.managerBalances()[m.userId];
  // A quota equal to the balance is accepted: 10 from 10 leaves 0.
  if (static_cast<double>(*quota) > balance) {
    return DevResponse::error(422, QStringLiteral("INSUFFICIENT_BALANCE"),
                              QStringLiteral("No tienes saldo suficiente para ese código."),
                              json::Json{{"validation", json::Json::array({validationEntry("data_quota_gb", "INSUFFICIENT_BALANCE")})}});
  }
  // Taken after the last check. No later step returns an error, so a charge does not end without
  // its row.
  balance -= static_cast<double>(*quota);
  // The replacements leave no dash or underscore after the prefix: "aB_3-z" would become "ABX3YZ".
  const QString code = QStringLiteral("TK-") + DevState::randomId(6).toUpper().replace(u'_', u'X').replace(u'-', u'Y');
  const QString holder = state.addUser(code.toLower() + QStringLiteral("@codes.tarnek.test"), DevState::randomId(18));
  // Needs the holder that addUser returned, so the user has to be created first.
  state.addAccessCode(code, holder);
  json::Json row = json::Json::object();
  // The row's id is separate from the code itself; the routes that change a code look it up by
  // this id.
  row["id"] = (QStringLiteral("code-") + DevState::randomId(6)).toStdString();
  row["owner_id"] = m.userId.toStdString();
  row["code"] = code.toStdString();
  row["label"] = label->trimmed().toStdString();
  row["status"] = "active";
  row["redeemed"] = false;
  row["data_used_gb"] = 0;
  row["data_quota_gb"] = *quota;
  row["duration_days"] = days;
  row["plan"] = "Premium";
  // The term runs from creation, not from first use: 30 days add 2,592,000 seconds. The time is in
  // UTC.
  row["expires_at"] = QDateTime::fromSecsSinceEpoch(state.nowSeconds() + days * 86400, Qt::UTC)
                          .toString(Qt::ISODate)
                          .toStdString();
  state.managerCodes().push_back(row);
  return DevResponse::data(publicRow(row), 201);
}

// POST /manager/codes/:id/revoke: the code stops signing in.
DevResponse revoke(const DevRequest& request, DevState& state) {
  auto who = manager(request, state);
  if (auto* refused = std::get_if<DevResponse>(&who)) return *refused;
  json::Json* row = rowFor(request, state, std::get<Manager>(who));
  if (row == nullptr) return codeNotFound();
  (*row)["status"] = "revoked";
  // The state is kept in two places, and both must change: the row feeds the listing and the
  // counts, the access code decides about sign-in. Revoking twice writes the same values and
  // answers alike.
  if (const auto code = json::text(*row, "code")) state.setAccessCodeStatus(*code, QStringLiteral("revoked"));
  return DevResponse::data(publicRow(*row));
}

// PATCH /manager/codes/:id/allowance {data_quota_gb}.
DevResponse allowance(const DevRequest& request, DevState& state) {
  auto who = manager(request, state);
  if (auto* refused = std::get_if<DevResponse>(&who)) return *refused;
  // The row is looked up before the body is checked, so an unknown id answers 404 even when the
  // body is bad too.
  json::Json* row = rowFor(request, state, std::get<Manager>(who));
  if (row == nullptr) return codeNotFound();
  json::Json complaints = json::Json::array();
  // The number is the new total, not an addition: sending 20 for a code with 50 leaves 20.
  const auto quota = positiveGb(bodyObject(request), "data_quota_gb", complaints);
  if (!complaints.empty()) return validationFailed(complaints);
  (*row)["data_quota_gb"] = *quota;
  return DevResponse::data(publicRow(*row));
}

// PATCH /manager/codes/:id/label {label}.
DevResponse label(const DevRequest& request, DevState& state) {
  auto who = manager(request, state);
  if (auto* refused = std::get_if<DevResponse>(&who)) return *refused;
  json::Json* row = rowFor(request, state, std::get<Manager>(who));
  if (row == nullptr) return codeNotFound();
  json::Json complaints = json::Json::array();
  const auto text = requiredText(bodyObject(request), "label", complaints);
  // A bad label returns here, before the stored row is touched.
  if (!complaints.empty()) return validationFailed(complaints);
  (*row)["label"] = text->trimmed().toStdString();
  return DevResponse::data(publicRow(*row));
}

}  // namespace

// The ":id" segment arrives in request.params under "id", where rowFor reads it; renaming it here
// would leave rowFor with nothing to match.
void registerManagerRoutes(DevService& service) {
  service.addRoute("GET", QStringLiteral("/manager/summary"), &summary);
  service.addRoute("GET", QStringLiteral("/manager/codes"), &codes);
  service.addRoute("POST", QStringLiteral("/manager/codes"), &create);
  service.addRoute("POST", QStringLiteral("/manager/codes/:id/revoke"), &revoke);
  service.addRoute("PATCH", QStringLiteral("/manager/codes/:id/allowance"), &allowance);
  service.addRoute("PATCH", QStringLiteral("/manager/codes/:id/label"), &label);
}

}  // namespace tarnek::dev
