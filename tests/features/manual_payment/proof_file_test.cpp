/*
 * Checks how a picked payment proof is vetted, read and uploaded. The parameterised tests build a
 * real file system entry in a temporary directory, hand its path to the repository over a scripted
 * transport, and then look either for an error code with nothing sent, or for the one request body
 * that went out. A separate test calls the reader directly and compares the name, type and bytes
 * it returns.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/network/api_client_fixture.h"
#include "features/manual_payment/data/manual_payment_repository_impl.h"
#include "features/manual_payment/data/proof_file.h"

using namespace tarnek;
namespace tt = tarnek::testing;

namespace {

struct ProofCase {
  const char* name;
  // Makes the file (or whatever stands at the path) in `dir`; answers the path to pick.
  std::function<QString(const QString& dir)> make;
  const char* refusal;            // nullptr: sent
  QByteArray contentType = {};    // when sent
};
void PrintTo(const ProofCase& c, std::ostream* os) { *os << c.name; }

// Writes at most 8 bytes and lets resize() extend the file, so the 20 MiB cases need no buffer of
// that size: size 10 gives eight 'p' bytes and two zero bytes. The path comes back even if the
// open fails.
QString fileOf(const QString& dir, const QString& name, qint64 size) {
  const QString path = dir + u'/' + name;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return path;
  f.write(QByteArray(std::min<qint64>(size, 8), 'p'));
  f.resize(size);
  return path;
}

class ProofFileTest : public tt::ApiClientTest, public ::testing::WithParamInterface<ProofCase> {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart and the counter keeps the cases of one run apart.
    dir = QDir::tempPath() + QStringLiteral("/tarnek-proof-%1-%2").arg(QCoreApplication::applicationPid()).arg(counter++);
    QDir(dir).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dir));
  }
  void TearDown() override { QDir(dir).removeRecursively(); }

  // Static because googletest builds a new fixture object for each case; a plain member would
  // restart at 0.
  static inline int counter = 0;
  QString dir;
  ManualPaymentRepositoryImpl repository{*client};
};

TEST_P(ProofFileTest, ChecksComeBeforeAnyByteIsSent) {
  const ProofCase& c = GetParam();
  const QString path = c.make(dir);
  // The 201 is scripted for refused cases too, so a file that slipped past the checks would upload
  // successfully and fail the test.
  transport->script("POST", "/manual-payments/upload-proof",
                    {tt::FakeAnswer::json(201, R"({"data":{"proof_url":"https://s/p/1"}})")});
  Result<QString> uploaded = run(repository.uploadProof(path));
  if (c.refusal) {
    ASSERT_TRUE(uploaded.isFailure());
    EXPECT_EQ(uploaded.error().code(), c.refusal);
    EXPECT_TRUE(transport->sent.empty());
    return;
  }
  ASSERT_TRUE(uploaded.isSuccess()) << uploaded.error().toString().toStdString();
  ASSERT_EQ(transport->sent.size(), 1u);
  const QByteArray& body = transport->sent[0].body;
  // The empty line right after the type pins the whole header value, not just its beginning.
  EXPECT_TRUE(body.contains("\r\nContent-Type: " + c.contentType + "\r\n\r\n"));
  // Only the base name travels.
  EXPECT_FALSE(body.contains(dir.toUtf8()));
}

// The size limit is inclusive: kMaxBytes is sent and kMaxBytes + 1 is refused. The accepted files
// hold filler bytes, so the type comes from the extension, whatever its case.
INSTANTIATE_TEST_SUITE_P(
    Files, ProofFileTest,
    ::testing::Values(
        ProofCase{"folder", [](const QString& d) { QDir().mkpath(d + "/album.png"); return d + "/album.png"; },
                  ProofFile::kUnreadable},
        ProofCase{"fifo",
                  [](const QString& d) {
                    // Nobody writes to this pipe, so a blocking open for reading would hang the
                    // test; it has to be refused before that.
                    const QString p = d + "/pipe.png";
                    ::mkfifo(QFile::encodeName(p).constData(), 0600);
                    return p;
                  },
                  ProofFile::kUnreadable},
        ProofCase{"one byte over 20 MiB", [](const QString& d) { return fileOf(d, "big.png", ProofFile::kMaxBytes + 1); },
                  ProofFile::kTooLarge},
        ProofCase{"text file", [](const QString& d) { return fileOf(d, "notes.txt", 10); }, ProofFile::kWrongType},
        ProofCase{"no extension", [](const QString& d) { return fileOf(d, "png", 10); }, ProofFile::kWrongType},
        ProofCase{"mode 000",
                  [](const QString& d) {
                    // The extension and size are acceptable here, which leaves the missing read
                    // permission as the reason for refusal.
                    const QString p = fileOf(d, "locked.png", 10);
                    ::chmod(QFile::encodeName(p).constData(), 0);
                    return p;
                  },
                  ProofFile::kUnreadable},
        ProofCase{"missing", [](const QString& d) { return d + "/gone.png"; }, ProofFile::kUnreadable},
        ProofCase{"empty path", [](const QString&) { return QString(); }, ProofFile::kUnreadable},
        ProofCase{"upper-case JPG", [](const QString& d) { return fileOf(d, "FOTO.JPG", 10); }, nullptr, "image/jpeg"},
        ProofCase{"exactly 20 MiB", [](const QString& d) { return fileOf(d, "max.pdf", ProofFile::kMaxBytes); }, nullptr,
                  "application/pdf"},
        ProofCase{"link to a PNG",
                  [](const QString& d) {
                    const QString target = fileOf(d, "real.png", 10);
                    // The link and its target have different extensions on purpose: the expected
                    // image/webp shows that the picked name decides, not the target's.
                    QFile::link(target, d + "/link.webp");
                    return d + "/link.webp";
                  },
                  nullptr, "image/webp"}));

TEST(ProofFile, ReadsTheBaseNameTypeAndBytes) {
  const QString dir = QDir::tempPath() + QStringLiteral("/tarnek-proof-read-%1").arg(QCoreApplication::applicationPid());
  QDir(dir).removeRecursively();
  QDir().mkpath(dir + "/nested/deeper");
  const QString path = dir + "/nested/deeper/comprobante \"final\".PNG";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The length is explicit because the data holds a zero byte: 8 signature bytes, the zero and 4
  // letters make 13, while a plain C string would stop after 8.
  f.write(QByteArray("\x89PNG\r\n\x1a\n\0data", 13));
  f.close();
  auto proof = ProofFile::read(path);
  ASSERT_TRUE(proof.isSuccess());
  // The directories are dropped, but the quotes and the upper-case extension stay as they are on
  // disk.
  EXPECT_EQ(proof.value().fileName, "comprobante \"final\".PNG");
  EXPECT_EQ(proof.value().contentType, "image/png");
  EXPECT_EQ(proof.value().bytes, QByteArray("\x89PNG\r\n\x1a\n\0data", 13));
  QDir(dir).removeRecursively();
}

}  // namespace
