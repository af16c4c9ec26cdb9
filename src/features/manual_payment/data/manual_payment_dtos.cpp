/*
 * Converts the manual payment records between JSON and typed values, and prints them as text.
 * Reading is all or nothing: fields are collected through a record reader, its verdict is checked
 * once, and only then are the required values dereferenced, so a caller gets a complete record or
 * none. Nested records are parsed by their own type, and a failure there fails the outer record
 * too. Writing uses the same key names as reading, so the two must be changed together.
 */
#include "features/manual_payment/data/manual_payment_dtos.h"

#include <QStringList>

#include "core/json/record_reader.h"

namespace tarnek {
namespace {

using json::Json;
using json::shown;

// Writes an explicit null for a missing value, so the key is present in the output either way.
void putOptional(Json& out, const char* key, const std::optional<QString>& value) {
  out[key] = value ? json::str(*value) : Json(nullptr);
}

}  // namespace

std::optional<PaymentInstructions> PaymentInstructions::fromJson(const Json& in) {
  json::RecordReader r(in);
  PaymentInstructions dto;
  dto.bankName = r.text("bank_name");
  dto.accountNumber = r.text("account_number");
  dto.routingNumber = r.text("routing_number");
  dto.reference = r.text("reference");
  // The `true` marks a field as required. The four texts above lack it and may stay empty, but
  // without an amount or a currency there is no record.
  const auto amount = r.number("amount", true);
  const auto currency = r.text("currency", true);
  // Must come before the dereferences below, since a required field that was not read leaves its
  // optional empty.
  if (!r.ok()) return std::nullopt;
  dto.amount = *amount;
  dto.currency = *currency;
  return dto;
}

Json PaymentInstructions::toJson() const {
  Json out = Json::object();
  putOptional(out, "bank_name", bankName);
  putOptional(out, "account_number", accountNumber);
  putOptional(out, "routing_number", routingNumber);
  putOptional(out, "reference", reference);
  out["amount"] = amount;
  out["currency"] = json::str(currency);
  return out;
}

QString PaymentInstructions::toString() const {
  // Passing all the values in one `arg` call replaces the markers in a single pass, so a bank name
  // containing "%2" is printed as it is. Chained calls would substitute into it.
  return QStringLiteral("PaymentInstructions(bankName: %1, accountNumber: %2, routingNumber: %3, reference: %4, "
                        "amount: %5, currency: %6)")
      .arg(shown(bankName), shown(accountNumber), shown(routingNumber), shown(reference), QString::number(amount),
           currency);
}

std::optional<PaymentRequestResponse> PaymentRequestResponse::fromJson(const Json& in) {
  json::RecordReader r(in);
  const auto requestId = r.text("request_id", true);
  const auto status = r.text("status", true);
  const auto reference = r.text("reference_code", true);
  // A pointer to the nested object, to be used only once `ok()` has confirmed that it was found.
  const Json* instructions = r.object("payment_instructions", true);
  const auto expiresAt = r.text("expires_at", true);
  if (!r.ok()) return std::nullopt;
  auto parsed = PaymentInstructions::fromJson(*instructions);
  if (!parsed) return std::nullopt;
  // The values are matched by position with the order in which the fields are declared. Four of
  // them are texts, so swapping two would still compile and quietly mix them up.
  return PaymentRequestResponse{*requestId, *status, *reference, std::move(*parsed), *expiresAt};
}

Json PaymentRequestResponse::toJson() const {
  Json out = Json::object();
  out["request_id"] = json::str(requestId);
  out["status"] = json::str(status);
  out["reference_code"] = json::str(referenceCode);
  out["payment_instructions"] = paymentInstructions.toJson();
  out["expires_at"] = json::str(expiresAt);
  return out;
}

QString PaymentRequestResponse::toString() const {
  return QStringLiteral(
             "PaymentRequestResponse(requestId: %1, status: %2, referenceCode: %3, paymentInstructions: %4, "
             "expiresAt: %5)")
      .arg(requestId, status, referenceCode, paymentInstructions.toString(), expiresAt);
}

std::optional<PaymentTimelineEvent> PaymentTimelineEvent::fromJson(const Json& in) {
  json::RecordReader r(in);
  const auto event = r.text("event", true);
  const auto at = r.text("at", true);
  if (!r.ok()) return std::nullopt;
  return PaymentTimelineEvent{*event, *at};
}

Json PaymentTimelineEvent::toJson() const {
  Json out = Json::object();
  out["event"] = json::str(event);
  out["at"] = json::str(at);
  return out;
}

QString PaymentTimelineEvent::toString() const {
  return QStringLiteral("PaymentTimelineEvent(event: %1, at: %2)").arg(event, at);
}

// Only the request id and the status are required. The plan name, amount and submission time may
// be missing, for which the record keeps empty optionals.
std::optional<PaymentStatusResponse> PaymentStatusResponse::fromJson(const Json& in) {
  json::RecordReader r(in);
  PaymentStatusResponse dto;
  const auto requestId = r.text("request_id", true);
  const auto status = r.text("status", true);
  dto.planName = r.text("plan_name");
  dto.amount = r.number("amount");
  dto.submittedAt = r.text("submitted_at");
  if (!r.ok()) return std::nullopt;
  dto.requestId = *requestId;
  dto.status = *status;
  // A missing or null timeline gives an empty list, but any other type that is not an array
  // rejects the whole response.
  if (const Json* timeline = json::member(in, "timeline"); timeline && !timeline->is_null()) {
    if (!timeline->is_array()) return std::nullopt;
    for (const Json& entry : *timeline) {
      auto event = PaymentTimelineEvent::fromJson(entry);
      // One malformed event rejects the response instead of being skipped, so a timeline that is
      // returned has no silent gaps. Events keep the order of the array.
      if (!event) return std::nullopt;
      dto.timeline.push_back(std::move(*event));
    }
  }
  return dto;
}

Json PaymentStatusResponse::toJson() const {
  Json out = Json::object();
  out["request_id"] = json::str(requestId);
  out["status"] = json::str(status);
  putOptional(out, "plan_name", planName);
  out["amount"] = amount ? Json(*amount) : Json(nullptr);
  putOptional(out, "submitted_at", submittedAt);
  // An empty timeline is written as [] and not as null; `fromJson` reads both as no events.
  Json events = Json::array();
  for (const auto& e : timeline) events.push_back(e.toJson());
  out["timeline"] = std::move(events);
  return out;
}

QString PaymentStatusResponse::toString() const {
  // The events are joined first and passed as one argument, so the pattern needs a single marker
  // for a timeline of any length.
  QStringList events;
  for (const auto& e : timeline) events << e.toString();
  return QStringLiteral("PaymentStatusResponse(requestId: %1, status: %2, planName: %3, amount: %4, submittedAt: %5, "
                        "timeline: [%6])")
      .arg(requestId, status, shown(planName), shown(amount), shown(submittedAt), events.join(QStringLiteral(", ")));
}

std::optional<SubmitProofResponse> SubmitProofResponse::fromJson(const Json& in) {
  json::RecordReader r(in);
  const auto requestId = r.text("request_id", true);
  const auto status = r.text("status", true);
  // Required like the texts: a missing flag fails the parse and is not taken as false.
  const auto uploaded = r.flag("proof_uploaded", true);
  const auto message = r.text("message", true);
  if (!r.ok()) return std::nullopt;
  return SubmitProofResponse{*requestId, *status, *uploaded, *message};
}

Json SubmitProofResponse::toJson() const {
  Json out = Json::object();
  out["request_id"] = json::str(requestId);
  out["status"] = json::str(status);
  out["proof_uploaded"] = proofUploaded;
  out["message"] = json::str(message);
  return out;
}

QString SubmitProofResponse::toString() const {
  return QStringLiteral("SubmitProofResponse(requestId: %1, status: %2, proofUploaded: %3, message: %4)")
      .arg(requestId, status, shown(proofUploaded), message);
}

}  // namespace tarnek
