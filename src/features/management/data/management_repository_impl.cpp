/*
 * Serves the management screen from the service's code rows. Replies arrive as raw JSON, and
 * tolerant readers (textForm, texto, decimal, entero) turn missing or odd values into absent, zero
 * or clamped ones, so one bad field does not fail a whole reply. Reads go through listCodes and
 * clienteDesdeCodigo, for the overview as well as for a single client. Changes to a limit or label
 * go through patchThenGet, which patches and then reads the client back from the list.
 */
#include "features/management/data/management_repository_impl.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/network/api_path.h"
#include "core/utils/rounding.h"

namespace tarnek {
namespace {

constexpr double kBytesPerGb = 1073741824.0;  // 2^30

// Passed where ApiClient wants a reader: the JSON comes through unchanged, and the lenient
// conversion happens here afterwards.
json::Json identity(const json::Json& j) { return j; }

// The readers below accept a null pointer, so a lookup can be handed to them without a check.
const json::Json* at(const json::Json& row, const char* key) { return json::member(row, key); }

// Shared by a refused id, an empty id and an id not in the list, so callers handle a single error
// for all three.
AppError notFound() {
  return AppError(QStringLiteral("NOT_FOUND"), QStringLiteral("No encontramos lo que buscabas. Puede que ya no exista."));
}

// The code's id as one path segment; a refused id counts as one that does not exist.
Result<QString> codePath(const QString& id, const QString& tail) {
  const Result<QString> segment = http::api_path::segment(id);
  if (segment.isFailure()) return Failure{notFound()};
  return Success{QStringLiteral("/manager/codes/") + segment.value() + tail};
}

// An "active" code counts as an active client only once redeemed is the boolean true; until then
// it is "pending". "redeemed" also maps to "active" and "revoked" stays. Anything else, a missing
// status included, becomes "expired". Case is ignored.
QString statusOf(const json::Json& row) {
  const std::optional<QString> raw = ManagementRepositoryImpl::textForm(at(row, "status"));
  const json::Json* redeemed = at(row, "redeemed");
  const bool isRedeemed = redeemed != nullptr && redeemed->is_boolean() && redeemed->get<bool>();
  const QString status = raw ? raw->toLower() : QString();
  if (raw && status == QLatin1String("active")) return isRedeemed ? QStringLiteral("active") : QStringLiteral("pending");
  if (raw && status == QLatin1String("redeemed")) return QStringLiteral("active");
  if (raw && status == QLatin1String("revoked")) return QStringLiteral("revoked");
  return QStringLiteral("expired");
}

// 5 GB used of 20 gives 5368709120 bytes, a cap of 20 and 25 percent; 30 of 20 is held at 100. A
// quota that is missing, zero or negative leaves the cap absent and the percentage at 0, which
// also avoids dividing by zero.
ClientUsageDto usageOf(const json::Json& row) {
  const double used = ManagementRepositoryImpl::decimal(at(row, "data_used_gb"));
  const double quota = ManagementRepositoryImpl::decimal(at(row, "data_quota_gb"));
  ClientUsageDto usage;
  usage.gbUsed = used;
  usage.bytesUsed = roundHalfAwayFromZero(used * kBytesPerGb);
  if (quota > 0) {
    usage.dataCapGb = roundHalfAwayFromZero(quota);
    usage.percentageUsed = std::clamp(used / quota * 100.0, 0.0, 100.0);
    if (!std::isfinite(usage.percentageUsed)) usage.percentageUsed = 0;
  }
  return usage;
}

}  // namespace

// Strings come back untrimmed and other values as their JSON text, so an id sent as the number 42
// reads "42". Missing and null both give nullopt.
std::optional<QString> ManagementRepositoryImpl::textForm(const json::Json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (value->is_string()) return QString::fromStdString(value->get<std::string>());
  return QString::fromStdString(json::dump(*value));
}

// Blank text counts as absent, which lets callers move on to their next choice.
std::optional<QString> ManagementRepositoryImpl::texto(const json::Json* value) {
  std::optional<QString> text = textForm(value);
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

// Accepts a number or numeric text, so 12.5 and " 12.5 " read the same; other kinds and unreadable
// text give 0.
double ManagementRepositoryImpl::decimal(const json::Json* value) {
  if (value == nullptr) return 0;
  double number = 0;
  if (json::isNumber(*value)) {
    number = json::asNumber(*value).value_or(0);
  } else if (value->is_string()) {
    bool ok = false;
    number = QString::fromStdString(value->get<std::string>()).trimmed().toDouble(&ok);
    if (!ok) number = 0;
  }
  return std::isfinite(number) ? number : 0;
}

// Reads a count and clamps to the 64-bit limits instead of wrapping.
std::int64_t ManagementRepositoryImpl::entero(const json::Json* value) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  if (value == nullptr) return 0;
  // Has to come before the signed test, which is also true for unsigned values: a count above the
  // signed maximum would otherwise be converted out of range.
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(u);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_float()) {
    const double d = value->get<double>();
    if (std::isnan(d)) return 0;
    if (const auto fits = json::toInt64(d)) return *fits;
    return d > 0 ? kMax : kMin;
  }
  if (!value->is_string()) return 0;
  const QString text = QString::fromStdString(value->get<std::string>()).trimmed();
  static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
  // After this check the text is only an optional sign and digits, so a failed parse below can
  // only mean out of range, and the sign picks the limit. "99999999999999999999" gives the
  // maximum, while "12.5" stops here with 0.
  if (!digits.match(text).hasMatch()) return 0;
  bool ok = false;
  const qlonglong parsed = text.toLongLong(&ok);
  if (ok) return parsed;
  return text.startsWith(QLatin1Char('-')) ? kMin : kMax;
}

// Builds a client from one code row. The online flag, last activity and peak devices are not read
// from the row and keep their defaults.
ManagedClientDto ManagementRepositoryImpl::clienteDesdeCodigo(const json::Json& row) {
  ManagedClientDto client;
  client.id = textForm(at(row, "id")).value_or(QString());
  client.code = texto(at(row, "code"));
  client.displayName = QString();
  // The first non-blank text wins: a row with label "  " and a client_email shows the email. With
  // none of the four, the name stays empty.
  for (const auto& name : {texto(at(row, "label")), texto(at(row, "client_email")), texto(at(row, "redeemed_by_email")),
                           client.code}) {
    if (name) {
      client.displayName = *name;
      break;
    }
  }
  client.status = statusOf(row);
  client.usage = usageOf(row);
  client.planName = texto(at(row, "plan"));
  client.activeUntil = texto(at(row, "expires_at"));
  if (const json::Json* days = at(row, "duration_days"); days != nullptr && json::isIntegral(*days)) {
    client.durationDays = json::asInteger(*days);
  }
  return client;
}

// Combines two sources: the code counts and the balance come from the summary, while the used
// gigabytes are added up from the rows. onlineNow is set to 0. With 4 active and 7 redeemed codes,
// activeClients is 11.
ManagementOverviewDto ManagementRepositoryImpl::overviewFrom(const json::Json& summary, const std::vector<json::Json>& rows) {
  QVector<ManagedClientDto> clients;
  clients.reserve(static_cast<qsizetype>(rows.size()));
  for (const auto& row : rows) clients.append(clienteDesdeCodigo(row));
  double totalGb = 0.0;
  for (const auto& c : clients) totalGb += c.usage.gbUsed;
  ManagementSummaryDto totals;
  totals.totalClients = entero(at(summary, "total_codes"));
  // Saturating: two clamped counts must not overflow.
  const std::int64_t active = entero(at(summary, "active_codes"));
  const std::int64_t redeemed = entero(at(summary, "redeemed_codes"));
  std::int64_t sum = 0;
  // A sum can only overflow when both counts have the same sign, so the sign of one tells which
  // limit to take.
  if (__builtin_add_overflow(active, redeemed, &sum)) sum = active > 0 ? std::numeric_limits<std::int64_t>::max()
                                                                       : std::numeric_limits<std::int64_t>::min();
  totals.activeClients = sum;
  totals.onlineNow = 0;
  totals.totalGbUsed = totalGb;
  totals.balanceGb = decimal(at(summary, "balance_gb"));
  return ManagementOverviewDto(QString(), totals, std::move(clients));
}

// sentName stands in when the reply has no usable label. A missing or non-integral duration
// becomes 30, the value createClient sends.
CreateVoucherResultDto ManagementRepositoryImpl::createdFrom(const json::Json& reply, const QString& sentName) {
  CreateVoucherResultDto result;
  result.clientId = textForm(at(reply, "id")).value_or(QString());
  result.displayName = texto(at(reply, "label")).value_or(sentName);
  result.code = textForm(at(reply, "code")).value_or(QString());
  result.planName = texto(at(reply, "plan"));
  const json::Json* days = at(reply, "duration_days");
  result.durationDays = days != nullptr && json::isIntegral(*days) ? json::asInteger(*days).value_or(30) : 30;
  return result;
}

// Makes one request for kPageSize rows; getOverview and getClient both work on what it returns.
QCoro::Task<Result<std::vector<json::Json>>> ManagementRepositoryImpl::listCodes() {
  http::QueryParameters query;
  query.push_back({QStringLiteral("page_size"), QString::number(kPageSize)});
  co_return co_await api_.getList(QStringLiteral("/manager/codes"), &identity, std::move(query));
}

// The requests run one after the other: if the summary fails, the list is not asked for, and no
// partial overview is returned.
QCoro::Task<Result<ManagementOverviewDto>> ManagementRepositoryImpl::getOverview() {
  Result<json::Json> summary = co_await api_.get(QStringLiteral("/manager/summary"), &identity);
  if (summary.isFailure()) co_return Failure{summary.error()};
  Result<std::vector<json::Json>> rows = co_await listCodes();
  if (rows.isFailure()) co_return Failure{rows.error()};
  co_return Success{overviewFrom(summary.value(), rows.value())};
}

QCoro::Task<Result<ManagedClientDto>> ManagementRepositoryImpl::getClient(QString id) {
  if (id.isEmpty()) co_return Failure{notFound()};  // a client without an id has no page
  Result<std::vector<json::Json>> rows = co_await listCodes();
  if (rows.isFailure()) co_return Failure{rows.error()};
  for (const auto& row : rows.value()) {
    // Compares the same text form that clienteDesdeCodigo stores as id, so an id taken from the
    // overview matches even when the service sends numbers.
    if (textForm(at(row, "id")).value_or(QString()) == id) co_return Success{clienteDesdeCodigo(row)};
  }
  co_return Failure{notFound()};
}

QCoro::Task<Result<CreateVoucherResultDto>> ManagementRepositoryImpl::createClient(QString name, std::int64_t gb) {
  // The trimmed name is both sent and used as the fallback display name, so the two cannot differ.
  const QString label = name.trimmed();
  json::Json body = json::Json::object();
  body["label"] = json::str(label);
  body["data_quota_gb"] = gb;
  body["duration_days"] = 30;
  Result<json::Json> reply = co_await api_.post(QStringLiteral("/manager/codes"), &identity, std::move(body));
  if (reply.isFailure()) co_return Failure{reply.error()};
  co_return Success{createdFrom(reply.value(), label)};
}

// Only success or failure matters; the reply's content is dropped. An id refused as a path segment
// ends as NOT_FOUND with no request sent.
QCoro::Task<Result<void>> ManagementRepositoryImpl::revokeClient(QString id) {
  const Result<QString> path = codePath(id, QStringLiteral("/revoke"));
  if (path.isFailure()) co_return Failure{path.error()};
  Result<json::Json> reply = co_await api_.post(path.value(), &identity);
  if (reply.isFailure()) co_return Failure{reply.error()};
  co_return Success{};
}

// `what` is the last path segment: id 42 with "label" patches /manager/codes/42/label. The result
// comes from a fresh list, not from the patch reply. A failure can stem from either step, so it
// does not prove that the change was refused.
QCoro::Task<Result<ManagedClientDto>> ManagementRepositoryImpl::patchThenGet(QString id, QString what, json::Json body) {
  const Result<QString> path = codePath(id, QLatin1Char('/') + what);
  if (path.isFailure()) co_return Failure{path.error()};
  Result<json::Json> reply = co_await api_.patch(path.value(), std::move(body), &identity);
  if (reply.isFailure()) co_return Failure{reply.error()};
  co_return co_await getClient(id);
}

QCoro::Task<Result<ManagedClientDto>> ManagementRepositoryImpl::setDataLimit(QString id, std::int64_t gb) {
  json::Json body = json::Json::object();
  body["data_quota_gb"] = gb;
  co_return co_await patchThenGet(std::move(id), QStringLiteral("allowance"), std::move(body));
}

QCoro::Task<Result<ManagedClientDto>> ManagementRepositoryImpl::renameClient(QString id, QString label) {
  json::Json body = json::Json::object();
  // Trimmed like the name in createClient, so surrounding spaces are not sent.
  body["label"] = json::str(label.trimmed());
  co_return co_await patchThenGet(std::move(id), QStringLiteral("label"), std::move(body));
}

}  // namespace tarnek
