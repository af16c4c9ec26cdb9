/*
 * Checks how manual payment records are read from JSON and written back, and what the repository
 * sends and accepts over the API. The first tests call the static maps, the record readers and the
 * amount formatter directly, with no transport. The fixture tests then script an answer for a
 * path, run a repository call to its end, and compare the exact body recorded by the fake
 * transport or the value handed back. An answer has to be scripted before the call that consumes
 * it.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "core/network/api_client_fixture.h"
#include "core/utils/format.h"
#include "features/manual_payment/data/manual_payment_repository_impl.h"

using namespace tarnek;
namespace tt = tarnek::testing;

namespace {

// Dereferences the parse result unchecked, so pass well-formed JSON literals only.
json::Json parse(const char* text) { return *json::parse(std::string_view(text)); }

}  // namespace

TEST(ManualPaymentMaps, MethodsAndCyclesAreNormalisedFirst) {
  // Case and underscores do not matter: "bank_transfer" and "BankTransfer" give the same value.
  // Anything unknown, the empty string included, falls back to "Other" instead of failing.
  const std::pair<const char*, const char*> methods[] = {
      {"bank_transfer", "BankTransfer"}, {"BankTransfer", "BankTransfer"}, {"cash", "Cash"},
      {"crypto_manual", "CryptoManual"}, {"Crypto", "CryptoManual"},       {"check", "Check"},
      {"other", "Other"},                {"x", "Other"},                    {"", "Other"}};
  for (const auto& [in, out] : methods) EXPECT_EQ(ManualPaymentRepositoryImpl::methodApiValue(in), out) << in;
  // Unknown cycles fall back to "Monthly", so "weekly" is sent as a monthly request. "annual" is a
  // second word for "Yearly".
  const std::pair<const char*, const char*> cycles[] = {{"monthly", "Monthly"}, {"YEARLY", "Yearly"},
                                                        {"annual", "Yearly"},   {"bi_ennial", "Biennial"},
                                                        {"weekly", "Monthly"},  {"", "Monthly"}};
  for (const auto& [in, out] : cycles) EXPECT_EQ(ManualPaymentRepositoryImpl::billingCycleApiValue(in), out) << in;
}

TEST(ManualPaymentRecords, RequiredMembersAndDefaults) {
  struct Case {
    const char* name;
    const char* json;
    bool readable;
  };
  // One unreadable member inside the instructions refuses the whole record. An amount in quotes
  // counts as unreadable: "10" is not converted to 10.
  const Case requests[] = {
      {"complete", R"({"request_id":"r","status":"pending","reference_code":"TNK-1","expires_at":"2025-06-01T00:00:00Z",)"
                   R"("payment_instructions":{"amount":10,"currency":"USD","bank_name":"B"}})", true},
      {"instructions without amount", R"({"request_id":"r","status":"pending","reference_code":"TNK-1",)"
                                      R"("expires_at":"x","payment_instructions":{"currency":"USD"}})", false},
      {"instructions not an object", R"({"request_id":"r","status":"pending","reference_code":"TNK-1",)"
                                     R"("expires_at":"x","payment_instructions":"USD"})", false},
      {"amount as text", R"({"request_id":"r","status":"pending","reference_code":"TNK-1","expires_at":"x",)"
                         R"("payment_instructions":{"amount":"10","currency":"USD"}})", false},
  };
  for (const Case& c : requests) {
    SCOPED_TRACE(c.name);
    auto dto = PaymentRequestResponse::fromJson(parse(c.json));
    // A failed ASSERT leaves the whole test, so later rows do not run; the trace names the row
    // that stopped it.
    ASSERT_EQ(dto.has_value(), c.readable);
    if (dto) {
      // Writing and rereading must give an equal record. Both sides are optionals, so output that
      // cannot be read back fails here too.
      EXPECT_EQ(PaymentRequestResponse::fromJson(dto->toJson()), dto);
    }
  }

  // The timeline may be absent or null, but when present it must be a list, and a single event
  // without "at" refuses the entire status.
  const Case statuses[] = {
      {"no timeline", R"({"request_id":"r","status":"pending"})", true},
      {"null timeline", R"({"request_id":"r","status":"pending","timeline":null})", true},
      {"full", R"({"request_id":"r","status":"in_review","plan_name":"P","amount":9.99,"submitted_at":"s",)"
               R"("timeline":[{"event":"requested","at":"2025-06-01T12:00:00Z"}]})", true},
      {"event without at", R"({"request_id":"r","status":"pending","timeline":[{"event":"requested"}]})", false},
      {"timeline not a list", R"({"request_id":"r","status":"pending","timeline":{}})", false},
      {"numeric status", R"({"request_id":"r","status":3})", false},
  };
  for (const Case& c : statuses) {
    SCOPED_TRACE(c.name);
    auto dto = PaymentStatusResponse::fromJson(parse(c.json));
    ASSERT_EQ(dto.has_value(), c.readable);
    if (!dto) continue;
    EXPECT_EQ(PaymentStatusResponse::fromJson(dto->toJson()), dto);
  }
  // An absent timeline reads as an empty list, so callers can loop over it without a null check.
  EXPECT_TRUE(PaymentStatusResponse::fromJson(parse(R"({"request_id":"r","status":"pending"})"))->timeline.empty());

  // "proof_uploaded" is required: leaving it out refuses the answer instead of reading as false.
  EXPECT_FALSE(SubmitProofResponse::fromJson(parse(R"({"request_id":"r","status":"s","message":"m"})")));
  auto submitted = SubmitProofResponse::fromJson(
      parse(R"({"request_id":"r","status":"in_review","proof_uploaded":true,"message":"Recibido"})"));
  ASSERT_TRUE(submitted);
  EXPECT_EQ(submitted->toString(),
            "SubmitProofResponse(requestId: r, status: in_review, proofUploaded: true, message: Recibido)");
}

TEST(ManualPaymentRecords, PlainDecimalAmounts) {
  // Whole amounts keep one decimal (10 gives "10.0"), and large ones are written out in full: 1e21
  // becomes a 1 with 21 zeros, never an exponent.
  const std::pair<double, const char*> cases[] = {
      {10, "10.0"}, {9.99, "9.99"}, {0, "0.0"}, {0.1, "0.1"}, {1e21, "1000000000000000000000.0"}, {19.5, "19.5"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(AppFormat::plainDecimal(value), text) << value;
}

class ManualPaymentRepositoryTest : public tt::ApiClientTest {
 protected:
  // Initialised from *client while the fixture is being constructed, so the base class must have
  // created the client by then; creating it in SetUp would be too late.
  ManualPaymentRepositoryImpl repository{*client};
};

TEST_F(ManualPaymentRepositoryTest, RequestBodyMembersInOrder) {
  transport->script("POST", "/manual-payments/request",
                    {tt::FakeAnswer::json(201, R"({"data":{"request_id":"r1","status":"pending","reference_code":"TNK-1",)"
                                                   R"("expires_at":"2025-06-01T00:00:00Z","payment_instructions":)"
                                                   R"({"amount":9.99,"currency":"USD"}}})")});
  // Passes the app's own spellings; the repository turns "monthly" into "Monthly" and
  // "crypto_manual" into "CryptoManual" before sending, while the plan id goes out unchanged.
  auto reply = run(repository.requestPayment("plan_r36", "monthly", "crypto_manual"));
  ASSERT_TRUE(reply.isSuccess()) << reply.error().toString().toStdString();
  EXPECT_EQ(reply.value().paymentInstructions.amount, 9.99);
  // Compared as text, so the order of the members counts as well as their values.
  EXPECT_EQ(transport->sentTo("POST", "/manual-payments/request").at(0).body,
            R"({"plan_id":"plan_r36","billing_cycle":"Monthly","preferred_method":"CryptoManual"})");
}

TEST_F(ManualPaymentRepositoryTest, ProofUrlMustBeNonBlankAndIsPassedOnAsReceived) {
  // The process id keeps test processes running at the same time out of each other's directory.
  const QString dir = QDir::tempPath() + QStringLiteral("/tarnek-proof-url-%1").arg(QCoreApplication::applicationPid());
  QDir().mkpath(dir);
  const QString file = dir + QStringLiteral("/p.png");
  {
    // The inner scope closes the file, which flushes the bytes to disk before an upload reads it.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x89PNG");
  }
  struct Case {
    const char* name;
    QByteArray reply;
    std::optional<QString> url;  // nullopt: INTERNAL_ERROR
  } cases[] = {
      {"plain", R"({"data":{"proof_url":"https://s/p/1"}})", QStringLiteral("https://s/p/1")},
      {"surrounding blanks kept", R"({"data":{"proof_url":"  https://s/p/1 "}})", QStringLiteral("  https://s/p/1 ")},
      {"blank", R"({"data":{"proof_url":"   "}})", std::nullopt},
      {"missing", R"({"data":{}})", std::nullopt},
      {"not text", R"({"data":{"proof_url":7}})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transport->script("POST", "/manual-payments/upload-proof", {tt::FakeAnswer::json(201, c.reply)});
    auto url = run(repository.uploadProof(file));
    if (c.url) {
      ASSERT_TRUE(url.isSuccess());
      EXPECT_EQ(url.value(), *c.url);
    } else {
      // The service answered 201, yet without a usable URL the upload counts as failed, so no
      // caller goes on to submit an empty proof.
      ASSERT_TRUE(url.isFailure());
      EXPECT_EQ(url.error().code(), "INTERNAL_ERROR");
      EXPECT_EQ(url.error().message(), QStringLiteral("Error del servidor. Intenta más tarde."));
    }
  }
  // A failed upload passes through unchanged.
  transport->script("POST", "/manual-payments/upload-proof",
                    {tt::FakeAnswer::json(413, R"({"error":{"code":"FILE_TOO_LARGE","message":"grande"}})")});
  EXPECT_EQ(run(repository.uploadProof(file)).error().code(), "FILE_TOO_LARGE");
  // Comes after the last upload, since each of them reads the file.
  QDir(dir).removeRecursively();
}

TEST_F(ManualPaymentRepositoryTest, SubmitBodyAndStatusRead) {
  transport->script("POST", "/manual-payments/submit-proof",
                    {tt::FakeAnswer::json(200, R"({"data":{"request_id":"r1","status":"in_review",)"
                                                   R"("proof_uploaded":true,"message":"ok"}})")});
  transport->script("GET", "/manual-payments/status",
                    {tt::FakeAnswer::json(200, R"({"data":{"request_id":"r1","status":"in_review"}})")});
  ASSERT_TRUE(run(repository.submitProof("r1", "TNK-1", "https://s/p/1")).isSuccess());
  // The reference code travels as "reference" here, although the request answer calls it
  // "reference_code".
  EXPECT_EQ(transport->sentTo("POST", "/manual-payments/submit-proof").at(0).body,
            R"({"request_id":"r1","reference":"TNK-1","proof_url":"https://s/p/1"})");
  // Takes no request id: the path alone selects the status.
  auto status = run(repository.getStatus());
  ASSERT_TRUE(status.isSuccess());
  EXPECT_TRUE(status.value().timeline.empty());
}
