/*
 * Takes manual payments and the device list through their repositories to a local service over
 * TLS. The payment path is a chain: the request yields an id and a reference code, the upload
 * yields an address, and the submission needs all three before the status moves to review. Proof
 * files are real files in a folder of this process, and the uploaded bytes are fetched back for
 * comparison. Several tests also read or change the service's state directly, to see the effect of
 * a call or to set up a case the client can't create.
 */
#include <QDir>
#include <QFile>

#include "features/devices/data/device_repository_impl.h"
#include "features/manual_payment/data/manual_payment_repository_impl.h"
#include "integration/stand_in_fixture.h"

namespace tarnek::testing {
namespace {

// Manual payments and the device list against the stand-in, over real TLS.
class PaymentsDevicesStandInTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    payments = std::make_unique<ManualPaymentRepositoryImpl>(*api);
    devices = std::make_unique<DeviceRepositoryImpl>(*api);
    // The process id keeps test processes running at the same time apart. Ids are reused, so the
    // folder is removed first in case an earlier run left one.
    dir = QDir::tempPath() + QStringLiteral("/tarnek-payments-it-%1").arg(QCoreApplication::applicationPid());
    QDir(dir).removeRecursively();
    // Creates the nested folders up front, because `writeFile` opens the file without creating its
    // parents.
    QDir().mkpath(dir + "/fotos/junio");
  }
  void TearDown() override { QDir(dir).removeRecursively(); }

  QString writeFile(const QString& relative, const QByteArray& bytes) {
    const QString path = dir + u'/' + relative;
    // The file is closed when this object goes out of scope, so its bytes are written out before
    // the caller uploads it.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // GET of a stored proof with the current session: status and bytes.
  std::pair<int, QByteArray> fetchProof(const QString& url) {
    http::RequestOptions options;
    options.method = "GET";
    options.path = QUrl(url).path().mid(3);  // below /v1
    http::FetchResult reply = tarnek::testing::waitFor(api->httpClient().fetch(std::move(options)));
    // The reply holds either an error or a response. An error status comes back with empty bytes,
    // so callers can compare the number without handling exceptions.
    if (const auto* error = std::get_if<http::ClientError>(&reply)) return {error->status(), {}};
    const auto& response = std::get<http::HttpResponse>(reply);
    return {response.statusCode, response.body};
  }

  std::unique_ptr<ManualPaymentRepositoryImpl> payments;
  std::unique_ptr<DeviceRepositoryImpl> devices;
  QString dir;
};

TEST_F(PaymentsDevicesStandInTest, RequestUploadSubmitAndStatus) {
  signInAs("usr_demo");
  // The user starts without a payment, so the later statuses can only come from this test's own
  // request.
  EXPECT_EQ(tarnek::testing::waitFor(payments->getStatus()).error().code(), "NOT_FOUND");

  auto request = tarnek::testing::waitFor(payments->requestPayment("plan_r36", "monthly", "crypto_manual"));
  ASSERT_TRUE(request.isSuccess()) << request.error().toString().toStdString();
  // The wire form differs from the arguments: "monthly" goes out as "Monthly" and "crypto_manual"
  // as "CryptoManual".
  EXPECT_EQ(onlyBody("POST", "/manual-payments/request"),
            R"({"plan_id":"plan_r36","billing_cycle":"Monthly","preferred_method":"CryptoManual"})");
  EXPECT_EQ(request.value().paymentInstructions.amount, 9.99);
  EXPECT_TRUE(request.value().paymentInstructions.accountNumber.has_value());

  // A file name with quotes, in a nested folder: only the escaped base name goes out.
  const QByteArray png("\x89PNG\r\n\x1a\n\0\r\n--not-a-boundary\r\n", 30);
  const QString path = writeFile("fotos/junio/comprobante \"final\".PNG", png);
  auto url = tarnek::testing::waitFor(payments->uploadProof(path));
  ASSERT_TRUE(url.isSuccess()) << url.error().toString().toStdString();
  const QByteArray body = onlyBody("POST", "/manual-payments/upload-proof");
  // Quotes become %22 so that they can't end the quoted file name early. The upper-case ".PNG" is
  // still recognised as image/png.
  EXPECT_TRUE(body.contains("Content-Disposition: form-data; name=\"file\"; filename=\"comprobante %22final%22.PNG\"\r\n"
                            "Content-Type: image/png\r\n\r\n"));
  EXPECT_FALSE(body.contains("fotos"));
  EXPECT_TRUE(url.value().startsWith(QStringLiteral("https://127.0.0.1:%1/v1/manual-payments/proofs/").arg(service.port())));
  EXPECT_EQ(fetchProof(url.value()), std::make_pair(200, png)) << "the stored bytes equal the file";
  const auto stored = service.state().proofs().first();
  // The service undoes the escaping, so the stored name has its quotes again.
  EXPECT_EQ(stored.fileName, "comprobante \"final\".PNG");

  signInAs("usr_lapsed");
  EXPECT_EQ(fetchProof(url.value()).first, 404) << "proofs are their owner's only";
  // Back to the owner of the request and the proof; the submission below runs in whichever session
  // is current.
  signInAs("usr_demo");

  auto submitted = tarnek::testing::waitFor(payments->submitProof(request.value().requestId, request.value().referenceCode, url.value()));
  ASSERT_TRUE(submitted.isSuccess()) << submitted.error().toString().toStdString();
  EXPECT_EQ(submitted.value().status, "in_review");
  EXPECT_FALSE(submitted.value().message.isEmpty());
  auto status = tarnek::testing::waitFor(payments->getStatus());
  ASSERT_TRUE(status.isSuccess());
  EXPECT_EQ(status.value().status, "in_review");
  EXPECT_EQ(status.value().planName, "Recarga 36 GB");
  ASSERT_EQ(status.value().timeline.size(), 2u);

  // Changes the status at the service behind the client's back, so the next read must fetch it
  // instead of repeating "in_review".
  ASSERT_TRUE(service.state().setManualPaymentStatus(request.value().requestId, "verified"));
  EXPECT_EQ(tarnek::testing::waitFor(payments->getStatus()).value().status, "verified");
}

TEST_F(PaymentsDevicesStandInTest, RequestAndUploadRefusals) {
  signInAs("usr_demo");
  for (const char* plan : {"plan_free", "plan_nope"}) {
    auto refused = tarnek::testing::waitFor(payments->requestPayment(plan, "monthly", "cash"));
    ASSERT_TRUE(refused.isFailure()) << plan;
    EXPECT_EQ(refused.error().code(), "VALIDATION_ERROR");
  }

  // No "file" part: 422.
  http::MultipartForm other;
  // The part is valid apart from its name, so the refusal is about the missing "file" part. The
  // form is sent through `api` because `uploadProof` picks the part name itself.
  other.parts.push_back({"picture", QStringLiteral("a.png"), "image/png", "x"});
  auto missing = tarnek::testing::waitFor(api->postMultipart(QStringLiteral("/manual-payments/upload-proof"), other,
                                            [](const json::Json& j) { return j; }));
  ASSERT_TRUE(missing.isFailure());
  EXPECT_EQ(missing.error().code(), "VALIDATION_ERROR");

  // Above 20 MiB at the service: 413.
  http::MultipartForm big;
  // 20 × 1024 × 1024 + 1 = 20971521 bytes, one more than the limit.
  big.parts.push_back({"file", QStringLiteral("a.png"), "image/png", QByteArray(20 * 1024 * 1024 + 1, 'x')});
  auto tooLarge = tarnek::testing::waitFor(api->postMultipart(QStringLiteral("/manual-payments/upload-proof"), big,
                                             [](const json::Json& j) { return j; }));
  ASSERT_TRUE(tooLarge.isFailure());
  EXPECT_EQ(tooLarge.error().code(), "FILE_TOO_LARGE") << tooLarge.error().toString().toStdString();
}

TEST_F(PaymentsDevicesStandInTest, SeededStatuses) {
  const struct {
    const char* user;
    // The status is passed on as the service wrote it: "IN_REVIEW" stays in upper case here,
    // although a submission above gives "in_review".
    const char* status;
  } cases[] = {{"usr_expiring", "IN_REVIEW"}, {"usr_lapsed", "rejected"}, {"usr_nosub", "verified"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    signInAs(c.user);
    auto status = tarnek::testing::waitFor(payments->getStatus());
    ASSERT_TRUE(status.isSuccess());
    EXPECT_EQ(status.value().status, c.status);
    EXPECT_FALSE(status.value().timeline.empty());
  }
}

TEST_F(PaymentsDevicesStandInTest, DeviceListWithLiveConnectionsAndRemoval) {
  signInAs("usr_expiring");
  auto office = tarnek::testing::waitFor(devices->getDevices());
  ASSERT_TRUE(office.isSuccess()) << office.error().toString().toStdString();
  ASSERT_EQ(office.value().size(), 1u);
  // An assertion, since the next line reads through `connection`, which needs to be present.
  ASSERT_TRUE(office.value()[0].isConnected());
  EXPECT_EQ(office.value()[0].connection->serverName, "Madrid 1");

  signInAs("usr_demo");
  auto demo = tarnek::testing::waitFor(devices->getDevices());
  ASSERT_TRUE(demo.isSuccess());
  QStringList ids;
  for (const auto& d : demo.value()) ids << d.id;
  // Inactive devices stay in the list; the last of these three is one.
  EXPECT_EQ(ids, (QStringList{"dev_seed_laptop", "dev_seed_phone", "dev_seed_mac"}));
  EXPECT_FALSE(demo.value()[2].isActive);

  // Another user's device reads as missing, and stays.
  auto foreign = tarnek::testing::waitFor(devices->removeDevice("dev_seed_office"));
  ASSERT_TRUE(foreign.isFailure());
  EXPECT_EQ(foreign.error().code(), "DEVICE_NOT_FOUND");
  EXPECT_TRUE(service.state().deviceOwnedBy("dev_seed_office", "usr_expiring"));

  ASSERT_TRUE(tarnek::testing::waitFor(devices->removeDevice("dev_seed_phone")).isSuccess());
  EXPECT_EQ(tarnek::testing::waitFor(devices->getDevices()).value().size(), 2u);

  // The id travels as one encoded segment and is decoded at the service.
  const QString odd = QStringLiteral("dev 1/ü");
  // Added directly to the service's state, which lets the test choose the id.
  service.state().devices().push_back({{"id", odd.toStdString()}, {"user_id", "usr_demo"}, {"name", "Raro"},
                                       {"platform", "linux"}, {"public_key", "k"}, {"is_active", true}});
  ASSERT_TRUE(tarnek::testing::waitFor(devices->removeDevice(odd)).isSuccess());
  EXPECT_EQ(service.requestsTo("DELETE", "/devices/dev%201%2F%C3%BC").size(), 1u);
  EXPECT_FALSE(service.state().device(odd));
}

TEST_F(PaymentsDevicesStandInTest, RemovingAConnectedDeviceEndsItsConnection) {
  signInAs("usr_expiring");
  ASSERT_TRUE(service.state().connection("dev_seed_office"));
  ASSERT_TRUE(tarnek::testing::waitFor(devices->removeDevice("dev_seed_office")).isSuccess());
  const json::Json* ended = service.state().connection("dev_seed_office");
  ASSERT_TRUE(ended);
  // The connection record remains after the removal and is only marked as ended. `value_or(true)`
  // makes a missing field fail the check instead of passing as disconnected.
  EXPECT_FALSE(json::boolean(*ended, "connected").value_or(true));
  EXPECT_TRUE(tarnek::testing::waitFor(devices->getDevices()).value().empty());
}

}  // namespace
}  // namespace tarnek::testing
