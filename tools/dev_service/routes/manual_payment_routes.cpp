/*
 * Lets a signed-in user pay by hand, in steps that hang together through DevState. requestPayment
 * stores a pending request with a reference code, uploadProof keeps a file and answers its URL,
 * and submitProof joins the two and moves the request to review. The submission comes last, since
 * it checks the reference from the first step and the proof id from the second. paymentStatus and
 * proofBytes read the stored data back, and entries are matched against the user who made them.
 */
#include <QDateTime>

#include "dev_service/routes/route_helpers.h"
#include "dev_service/routes/routes.h"

namespace tarnek::dev {

namespace {

using json::Json;

// That is 20,971,520 bytes. A file of exactly this size passes, because the tests use "greater
// than".
constexpr qsizetype kMaxProofBytes = 20 * 1024 * 1024;

// Null means either that the account has no "plans" array or that no plan has this id; the caller
// treats both alike.
const Json* planById(DevState& state, const QString& id) {
  const Json* plans = json::array(state.account(), "plans");
  if (plans == nullptr) return nullptr;
  for (const auto& plan : *plans) {
    if (json::text(plan, "id") == id) return &plan;
  }
  return nullptr;
}

// The text is decoded as UTF-8, so messages may hold accented letters.
DevResponse notFound(const char* message) {
  return DevResponse::error(404, QStringLiteral("NOT_FOUND"), QString::fromUtf8(message));
}

// What to pay to, per method; every method carries the reference.
Json instructionsFor(const QString& method, double amount, const QString& reference) {
  // Cash and Other match no branch and get just the reference, amount and currency. The method has
  // already been checked against the accepted names by requestPayment.
  Json out = Json::object();
  if (method == QLatin1String("BankTransfer")) {
    out["bank_name"] = "Banco Demostración";
    out["account_number"] = "0102-0000-00-1234567890";
    out["routing_number"] = "000000000";
  } else if (method == QLatin1String("CryptoManual")) {
    out["bank_name"] = "USDT (TRC-20)";
    out["account_number"] = "TDEMOxWALLETxADDRESSxNOTxREAL00";
  } else if (method == QLatin1String("Check")) {
    out["bank_name"] = "Banco Demostración";
  }
  out["reference"] = reference.toStdString();
  out["amount"] = amount;
  out["currency"] = "USD";
  return out;
}

// POST /manual-payments/request {plan_id, billing_cycle, preferred_method}: a new pending
// request with its reference and instructions, valid for 72 h.
DevResponse requestPayment(const DevRequest& request, DevState& state) {
  // Both lists are matched exactly, so "monthly" is refused.
  static const QStringList kCycles = {QStringLiteral("Monthly"), QStringLiteral("Yearly"), QStringLiteral("Biennial")};
  static const QStringList kMethods = {QStringLiteral("BankTransfer"), QStringLiteral("CryptoManual"),
                                       QStringLiteral("Cash"), QStringLiteral("Check"), QStringLiteral("Other")};
  const auto userId = authenticatedUser(request, state);
  if (!userId) return unauthorized();
  const Json body = bodyObject(request);
  Json complaints = Json::array();
  const auto planId = requiredText(body, "plan_id", complaints);
  const auto cycle = requiredText(body, "billing_cycle", complaints);
  const auto method = requiredText(body, "preferred_method", complaints);
  // Looked up only when an id was given, so a missing plan_id is not also reported as invalid
  // below.
  const Json* plan = planId ? planById(state, *planId) : nullptr;
  // A price of 0 stands for "none": an unknown plan, a plan without a price and a free plan are
  // all refused.
  const double price = plan ? json::number(*plan, "price_monthly").value_or(0) : 0;
  if (planId && (!plan || price <= 0)) complaints.push_back(validationEntry("plan_id", "INVALID_VALUE"));
  if (cycle && !kCycles.contains(*cycle)) complaints.push_back(validationEntry("billing_cycle", "INVALID_VALUE"));
  if (method && !kMethods.contains(*method)) complaints.push_back(validationEntry("preferred_method", "INVALID_VALUE"));
  // Past this line plan cannot be null, because an unknown plan has added a complaint; the code
  // below dereferences it on that ground.
  if (!complaints.empty()) return validationFailed(complaints);

  const QString requestId = QStringLiteral("mp_") + DevState::randomId(6);
  // Dashes and underscores are dropped, not replaced, so the length can vary: "aB_3-z" would give
  // "TNK-AB3Z". submitProof compares the result exactly, case included.
  const QString reference = QStringLiteral("TNK-") + DevState::randomId(6).toUpper().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
  // 72 hours are 259,200 seconds from now, written in UTC.
  const QString expires = QDateTime::fromSecsSinceEpoch(state.nowSeconds() + 72 * 3600, Qt::UTC).toString(Qt::ISODate);
  Json stored = Json::object();
  stored["request_id"] = requestId.toStdString();
  stored["user_id"] = userId->toStdString();
  stored["status"] = "pending";
  stored["plan_id"] = planId->toStdString();
  stored["plan_name"] = plan->value("name", "");
  stored["amount"] = price;
  stored["currency"] = "USD";
  stored["preferred_method"] = method->toStdString();
  stored["reference_code"] = reference.toStdString();
  stored["expires_at"] = expires.toStdString();
  // The nested braces make an array holding one object, with the members "event" and "at".
  stored["timeline"] = Json::array({{{"event", "requested"}, {"at", state.nowIso().toStdString()}}});
  state.manualPayments().push_back(stored);

  Json reply = Json::object();
  // Copied from the stored request, so the reply cannot differ from what is kept. The user id is
  // left out.
  reply["request_id"] = stored["request_id"];
  reply["status"] = stored["status"];
  reply["reference_code"] = stored["reference_code"];
  reply["payment_instructions"] = instructionsFor(*method, price, reference);
  reply["expires_at"] = stored["expires_at"];
  return DevResponse::data(reply, 201);
}

// GET /manual-payments/status: the user's latest request with its timeline, or 404.
DevResponse paymentStatus(const DevRequest& request, DevState& state) {
  const auto userId = authenticatedUser(request, state);
  if (!userId) return unauthorized();
  const Json* latest = state.latestManualPayment(*userId);
  if (latest == nullptr) return notFound("No tienes pagos manuales.");
  Json reply = Json::object();
  // A list of what may leave: user_id and proof_url stay inside. A member that is absent is
  // skipped, not sent as null; submitted_at, for one, is not set until a proof has been submitted.
  for (const char* member : {"request_id", "status", "plan_name", "amount", "submitted_at", "timeline"}) {
    if (const Json* value = json::member(*latest, member)) reply[member] = *value;
  }
  return DevResponse::data(reply);
}

// One part of a multipart/form-data body.
struct FormPart {
  QByteArray name;
  // Tells a file from a plain field: no value means the part had no filename, while an empty one
  // means it was given as "".
  std::optional<QByteArray> fileName;
  QByteArray contentType;
  QByteArray data;
};

// The value of `key="…"` in a Content-Disposition line; quotes inside arrive escaped.
std::optional<QByteArray> dispositionValue(const QByteArray& line, const QByteArray& key) {
  // The leading "; " matters: without it a search for name=" would also hit the end of filename="
  // and return the file's name as the field's.
  const QByteArray marker = "; " + key + "=\"";
  const qsizetype start = line.indexOf(marker);
  if (start < 0) return std::nullopt;
  const qsizetype from = start + marker.size();
  const qsizetype end = line.indexOf('"', from);
  if (end < 0) return std::nullopt;
  return line.mid(from, end - from);
}

// Splits a multipart body on its boundary; nullopt when it is not well formed.
std::optional<std::vector<FormPart>> parseMultipart(const DevRequest& request) {
  const QByteArray type = request.header("Content-Type").value_or(QByteArray());
  const qsizetype at = type.indexOf("boundary=");
  if (!type.startsWith("multipart/form-data") || at < 0) return std::nullopt;
  // Skips the nine characters of "boundary=" and takes the rest of the header, so the boundary has
  // to be its last parameter.
  QByteArray boundary = type.mid(at + 9);
  // The size test keeps a lone quote, which both starts and ends the text, from being taken for a
  // pair.
  if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2) boundary = boundary.mid(1, boundary.size() - 2);
  // In the body a delimiter has two dashes more than the header's boundary: "x1" is looked for as
  // "--x1".
  const QByteArray delimiter = "--" + boundary;
  const QByteArray& body = request.body;
  std::vector<FormPart> parts;
  qsizetype pos = body.indexOf(delimiter);
  // The body must open with the delimiter; text before the first part is not accepted.
  if (pos != 0) return std::nullopt;
  // At the top of each pass pos stands on the first byte of a delimiter. A pass consumes one part
  // and moves pos forward, so the loop ends at the closing delimiter or with nullopt.
  for (;;) {
    pos += delimiter.size();
    if (body.mid(pos, 2) == "--") return parts;  // the closing delimiter
    if (body.mid(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
    if (headersEnd < 0) return std::nullopt;
    FormPart part;
    // Splitting on the line feed leaves a carriage return at the end of a line, which trimmed()
    // removes.
    for (const QByteArray& line : body.mid(pos, headersEnd - pos).split('\n')) {
      const QByteArray l = line.trimmed();
      // Header names are matched in any case, but on a lowercased copy; the values are cut from
      // the line itself and keep their case.
      if (l.toLower().startsWith("content-disposition:")) {
        part.name = dispositionValue(l, "name").value_or(QByteArray());
        part.fileName = dispositionValue(l, "filename");
      } else if (l.toLower().startsWith("content-type:")) {
        part.contentType = l.mid(13).trimmed();
      }
    }
    const qsizetype dataStart = headersEnd + 4;
    // The line break before a delimiter belongs to the delimiter, not to the data. With data "hi"
    // starting at 100 it is found at 102, so two bytes are kept; an empty file is found at
    // dataStart and gives none.
    const qsizetype next = body.indexOf("\r\n" + delimiter, dataStart);
    if (next < 0) return std::nullopt;
    part.data = body.mid(dataStart, next - dataStart);
    parts.push_back(std::move(part));
    // Steps over that line break, so pos is on a delimiter again for the next pass.
    pos = next + 2;
  }
}

// POST /manual-payments/upload-proof (multipart, part "file"): stores the file for its owner
// and answers its address at this stand-in.
DevResponse uploadProof(const DevRequest& request, DevState& state) {
  const auto userId = authenticatedUser(request, state);
  if (!userId) return unauthorized();
  // Room for the part headers around a file of the largest allowed size.
  if (request.body.size() > kMaxProofBytes + 64 * 1024) {
    return DevResponse::error(413, QStringLiteral("FILE_TOO_LARGE"), QStringLiteral("El archivo supera los 20 MB."));
  }
  const auto parts = parseMultipart(request);
  const FormPart* file = nullptr;
  if (parts) {
    for (const FormPart& part : *parts) {
      // A "file" part without a filename is passed over, and of several the last one counts. The
      // pointer leads into parts, which must outlive its use below.
      if (part.name == "file" && part.fileName) file = &part;
    }
  }
  // A body that could not be parsed ends here too, with the same complaint as a missing file.
  if (file == nullptr) return validationFailed(Json::array({validationEntry("file", "REQUIRED")}));
  // The first test allows for headers and so lets a slightly larger file through; this one
  // measures the file alone.
  if (file->data.size() > kMaxProofBytes) {
    return DevResponse::error(413, QStringLiteral("FILE_TOO_LARGE"), QStringLiteral("El archivo supera los 20 MB."));
  }
  const QString id = DevState::randomId(9);
  state.proofs().insert(id, DevState::Proof{*userId, QUrl::fromPercentEncoding(*file->fileName), file->contentType,
                                            file->data});
  const QByteArray host = request.header("Host").value_or(QByteArray("127.0.0.1"));
  // submitProof relies on this form: it looks for "/manual-payments/proofs/" and takes what
  // follows the last slash as the id. Change both together. The host repeats what the client sent,
  // so the URL leads back to the address it used.
  const QString url = QStringLiteral("https://%1/v1/manual-payments/proofs/%2").arg(QString::fromLatin1(host), id);
  return DevResponse::data({{"proof_url", url.toStdString()}}, 201);
}

// GET /manual-payments/proofs/:id: the stored bytes, to their owner only.
DevResponse proofBytes(const DevRequest& request, DevState& state) {
  const auto userId = authenticatedUser(request, state);
  if (!userId) return unauthorized();
  const auto it = state.proofs().constFind(request.params.value(QStringLiteral("id")));
  // The end test must come first, since the owner is read through the iterator. Someone else's
  // proof gets the same 404 as an unknown id.
  if (it == state.proofs().constEnd() || it->ownerId != *userId) return notFound("Comprobante no encontrado.");
  return DevResponse::raw(200, it->bytes, it->contentType.isEmpty() ? QByteArray("application/octet-stream") : it->contentType);
}

// POST /manual-payments/submit-proof {request_id, reference, proof_url}: the request goes to
// review.
DevResponse submitProof(const DevRequest& request, DevState& state) {
  const auto userId = authenticatedUser(request, state);
  if (!userId) return unauthorized();
  const Json body = bodyObject(request);
  Json complaints = Json::array();
  const auto requestId = requiredText(body, "request_id", complaints);
  const auto reference = requiredText(body, "reference", complaints);
  const auto proofUrl = requiredText(body, "proof_url", complaints);
  if (!complaints.empty()) return validationFailed(complaints);
  Json* stored = nullptr;
  for (Json& payment : state.manualPayments()) {
    // Both the id and the user must match, so another user's request is answered as not found.
    if (json::text(payment, "request_id") == *requestId && json::text(payment, "user_id") == *userId) stored = &payment;
  }
  if (stored == nullptr) return notFound("Solicitud de pago no encontrada.");
  // A stored request without a reference code never matches, because the comparison is with an
  // optional.
  if (json::text(*stored, "reference_code") != *reference) {
    return validationFailed(Json::array({validationEntry("reference", "INVALID_VALUE")}));
  }
  // Takes the text after the last slash: ".../proofs/abc" gives "abc".
  const QString proofId = proofUrl->section(QLatin1Char('/'), -1);
  const auto proof = state.proofs().constFind(proofId);
  // The order counts: the owner may be read only once the proof is known to exist.
  if (!proofUrl->contains(QLatin1String("/manual-payments/proofs/")) || proof == state.proofs().constEnd() ||
      proof->ownerId != *userId) {
    return validationFailed(Json::array({validationEntry("proof_url", "INVALID_VALUE")}));
  }
  (*stored)["proof_url"] = proofUrl->toStdString();
  (*stored)["submitted_at"] = state.nowIso().toStdString();
  // The status is set through the state, by id, once the proof and its time are on the request.
  // Nothing was written before the checks above had passed.
  state.setManualPaymentStatus(*requestId, QStringLiteral("in_review"));
  Json reply = Json::object();
  reply["request_id"] = requestId->toStdString();
  reply["status"] = "in_review";
  reply["proof_uploaded"] = true;
  reply["message"] = "Comprobante recibido. Un administrador revisará tu pago pronto.";
  return DevResponse::data(reply);
}

}  // namespace

// uploadProof's URL points at the GET route for proofs, so its path there and here must stay the
// same.
void registerManualPaymentRoutes(DevService& service) {
  service.addRoute("POST", QStringLiteral("/manual-payments/request"), &requestPayment);
  service.addRoute("GET", QStringLiteral("/manual-payments/status"), &paymentStatus);
  service.addRoute("POST", QStringLiteral("/manual-payments/upload-proof"), &uploadProof);
  service.addRoute("GET", QStringLiteral("/manual-payments/proofs/:id"), &proofBytes);
  service.addRoute("POST", QStringLiteral("/manual-payments/submit-proof"), &submitProof);
}

}  // namespace tarnek::dev
