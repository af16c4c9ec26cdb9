/*
 * Turns the manual payment calls into requests on the shared ApiClient and hands each reply to a
 * parser that either yields a typed value or fails. Plan, cycle and method names are first mapped
 * to the spellings sent to the service. The proof travels in two steps: uploadProof answers a URL,
 * and submitProof then sends that URL with the request's id and reference. The class keeps nothing
 * between calls, so the caller carries these values from one step to the next.
 */
#include "features/manual_payment/data/manual_payment_repository_impl.h"

#include "features/manual_payment/data/proof_file.h"

namespace tarnek {
namespace {

// Makes the name lookups below tolerant of spelling: "bank_transfer", "BankTransfer" and
// "BANK_TRANSFER" all become "banktransfer".
QString normalised(const QString& value) { return value.toLower().remove(QLatin1Char('_')); }

// The upload reply's proof URL: a string whose trimmed text is not empty, passed on untouched.
Result<QString> proofUrlOf(const json::Json& payload) {
  const std::optional<QString> url = json::text(payload, "proof_url");
  // A missing or blank URL becomes a failure here, so a successful upload has something to pass to
  // submitProof.
  if (!url || url->trimmed().isEmpty()) return Failure{ApiClient::unreadableReplyError()};
  return Success{*url};
}

}  // namespace

// Unmatched input, including an empty string, becomes "Other". The view model's key
// "crypto_manual" turns into "cryptomanual" and so into "CryptoManual".
QString ManualPaymentRepositoryImpl::methodApiValue(const QString& method) {
  const QString m = normalised(method);
  if (m == QLatin1String("banktransfer")) return QStringLiteral("BankTransfer");
  if (m == QLatin1String("cash")) return QStringLiteral("Cash");
  if (m == QLatin1String("cryptomanual") || m == QLatin1String("crypto")) return QStringLiteral("CryptoManual");
  if (m == QLatin1String("check")) return QStringLiteral("Check");
  return QStringLiteral("Other");
}

// There is no test for "monthly": it reaches "Monthly" through the same fallback as unknown or
// empty input.
QString ManualPaymentRepositoryImpl::billingCycleApiValue(const QString& cycle) {
  const QString c = normalised(cycle);
  if (c == QLatin1String("yearly") || c == QLatin1String("annual")) return QStringLiteral("Yearly");
  if (c == QLatin1String("biennial")) return QStringLiteral("Biennial");
  return QStringLiteral("Monthly");
}

QCoro::Task<Result<PaymentRequestResponse>> ManualPaymentRepositoryImpl::requestPayment(QString planId,
                                                                                       QString billingCycle,
                                                                                       QString method) {
  json::Json body = json::Json::object();
  body["plan_id"] = json::str(planId);
  body["billing_cycle"] = json::str(billingCycleApiValue(billingCycle));
  body["preferred_method"] = json::str(methodApiValue(method));
  co_return co_await api_.post(QStringLiteral("/manual-payments/request"), &PaymentRequestResponse::fromJson,
                               std::move(body));
}

QCoro::Task<Result<PaymentStatusResponse>> ManualPaymentRepositoryImpl::getStatus() {
  co_return co_await api_.get(QStringLiteral("/manual-payments/status"), &PaymentStatusResponse::fromJson);
}

QCoro::Task<Result<QString>> ManualPaymentRepositoryImpl::uploadProof(QString filePath) {
  // A refused file ends the call before anything is sent, and its error keeps the ProofFile code
  // by which errorText picks the message.
  Result<ProofFile> proof = ProofFile::read(filePath);
  if (proof.isFailure()) co_return Failure{proof.error()};
  http::MultipartForm form;
  ProofFile file = std::move(proof).value();
  // Only the bytes are moved, which spares a second copy of up to 20 MB; the name and type are
  // still copied from the same object.
  form.parts.push_back({"file", file.fileName, file.contentType, std::move(file.bytes)});
  co_return co_await api_.postMultipart(QStringLiteral("/manual-payments/upload-proof"), std::move(form), &proofUrlOf);
}

QCoro::Task<Result<SubmitProofResponse>> ManualPaymentRepositoryImpl::submitProof(QString requestId, QString reference,
                                                                                 QString proofUrl) {
  json::Json body = json::Json::object();
  body["request_id"] = json::str(requestId);
  body["reference"] = json::str(reference);
  body["proof_url"] = json::str(proofUrl);
  co_return co_await api_.post(QStringLiteral("/manual-payments/submit-proof"), &SubmitProofResponse::fromJson,
                               std::move(body));
}

}  // namespace tarnek
