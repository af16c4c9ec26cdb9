/*
 * Checks that the libcrypto function table is loaded once, on first use, and that a failed load is
 * just as final. Most tests wrap the real library in an opener that counts openings, notes the
 * symbols asked for and can hide one of them. The failure cases then hand the broken library to
 * its users (key generation, random bytes, hashing and the data protector) and expect each to
 * report an error without leaving or changing a key file. Libraries are passed in explicitly, so
 * the default one keeps working beside a broken one.
 */
#include "core/platform/crypto_library.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "core/platform/data_protector.h"
#include "core/platform/x25519.h"

using namespace tarnek;

namespace {

// Counts the table's entries by size, which holds only while the struct consists of function
// pointers alone. Adding an entry raises the count by itself, and the resolving test then fails if
// the loader does not ask for it.
constexpr size_t kTableEntries = sizeof(CryptoFunctions) / sizeof(QFunctionPointer);

CryptoLibrary::Opener systemCrypto() { return CryptoLibrary::openShared(QStringLiteral("crypto"), 3); }

// The real libcrypto behind a resolver that records every name asked and can hide one.
struct RecordingOpener {
  std::atomic<int> opens{0};
  std::mutex mutex;
  QStringList asked;
  QByteArray hidden;

  CryptoLibrary::Opener opener() {
    // Both this lambda and the resolver it returns point back to the recorder, so the recorder
    // must outlive the library built from them.
    return [this]() -> Result<CryptoLibrary::Resolver> {
      ++opens;
      auto opened = systemCrypto()();
      if (opened.isFailure()) return Failure{opened.error()};
      CryptoLibrary::Resolver real = opened.value();
      return Success{CryptoLibrary::Resolver([this, real](const char* symbol) -> QFunctionPointer {
        {
          // The lock covers the list only; the real lookup runs outside it.
          std::lock_guard lock(mutex);
          asked << QLatin1String(symbol);
        }
        return hidden == symbol ? nullptr : real(symbol);
      })};
    };
  }
};

// Every user of the library fails as it does on a library error, and nothing is left behind.
void expectEveryUserFails(const CryptoLibrary& crypto) {
  // The scalar is well formed, so the missing public key below comes from the library and not from
  // bad input.
  const QByteArray scalar = clampX25519PrivateKey(QByteArray(kX25519KeySize, '\x11'));
  EXPECT_FALSE(x25519PublicKey(crypto, scalar).has_value());
  const auto pair = generateX25519KeyPair(crypto);
  ASSERT_TRUE(pair.isFailure());
  EXPECT_EQ(pair.error().code(), "KEYGEN_FAILED");
  EXPECT_FALSE(secureRandomBytes(crypto, 16).has_value());
  EXPECT_FALSE(sha256Hex(crypto, "abc").has_value());

  QTemporaryDir dir;
  const QString folder = dir.path() + "/keys";
  AesGcmDataProtector broken(folder, crypto);
  const auto sealed = broken.protect("hola");
  ASSERT_TRUE(sealed.isFailure());
  EXPECT_EQ(sealed.error().code(), "DATA_PROTECTION_FAILED");
  EXPECT_FALSE(QFile::exists(broken.keyFilePath())) << "no key is made without the library";

  // Bytes sealed while the library worked are refused, and their key is kept.
  AesGcmDataProtector working(folder);
  // This protector uses the default library on the same folder, so it creates the key file that
  // the broken one finds afterwards.
  const auto good = working.protect("hola");
  ASSERT_TRUE(good.isSuccess());
  QFile keyFile(working.keyFilePath());
  ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
  // Kept for comparison after the failed unprotect: a key replaced there would make everything
  // sealed earlier unreadable.
  const QByteArray key = keyFile.readAll();
  keyFile.close();
  const auto opened = broken.unprotect(good.value());
  ASSERT_TRUE(opened.isFailure());
  EXPECT_EQ(opened.error().code(), "DATA_PROTECTION_FAILED");
  ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(keyFile.readAll(), key);
  EXPECT_EQ(working.unprotect(good.value()).value(), "hola");
}

}  // namespace

TEST(CryptoLibrary, ResolvesEveryFunctionOnceOnFirstUse) {
  RecordingOpener recording;
  CryptoLibrary crypto(recording.opener());
  EXPECT_EQ(recording.opens, 0) << "nothing is opened before the first call";

  const auto first = crypto.functions();
  ASSERT_TRUE(first.isSuccess()) << first.error().toString().toStdString();
  // Each table entry asked for once: one left out would stay null.
  EXPECT_EQ(static_cast<size_t>(recording.asked.size()), kTableEntries);
  // Returns how many names it dropped. The count above would also pass if one name were asked for
  // twice and another left out.
  EXPECT_EQ(recording.asked.removeDuplicates(), 0);

  // Later calls, and the helpers over it, reuse the table.
  EXPECT_EQ(crypto.functions().value(), first.value());
  EXPECT_EQ(sha256Hex(crypto, "abc"),
            QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  EXPECT_TRUE(generateX25519KeyPair(crypto).isSuccess());
  QTemporaryDir dir;
  AesGcmDataProtector protector(dir.path() + "/keys", crypto);
  EXPECT_EQ(protector.unprotect(protector.protect("hola").value()).value(), "hola");
  EXPECT_EQ(recording.opens, 1);
  EXPECT_EQ(static_cast<size_t>(recording.asked.size()), kTableEntries);
}

TEST(CryptoLibrary, ConcurrentFirstCallsOpenItOnce) {
  std::atomic<int> opens{0};
  CryptoLibrary crypto([&opens]() -> Result<CryptoLibrary::Resolver> {
    ++opens;
    // Keep the others waiting at the door while the first one opens.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return systemCrypto()();
  });
  constexpr int kThreads = 8;
  // Releases the eight threads together, so their first calls overlap the 20 ms that the opening
  // takes.
  std::latch start(kThreads);
  // Sized before the threads start, and each thread writes only its own slot, so no lock is
  // needed; the results are read after the joins.
  std::vector<const CryptoFunctions*> seen(kThreads, nullptr);
  std::vector<std::optional<QString>> digests(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      const auto got = crypto.functions();
      if (got.isSuccess()) seen[i] = got.value();
      digests[i] = sha256Hex(crypto, "abc");
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(opens, 1);
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_NE(seen[i], nullptr) << "thread " << i;
    EXPECT_EQ(seen[i], seen[0]);
    EXPECT_EQ(digests[i], QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  }
}

TEST(CryptoLibrary, EachMissingFunctionFailsTheLoadAndNamesIt) {
  RecordingOpener names;
  // This run only collects the names the loader asks for. The loop below thus follows the table by
  // itself, with no second list to keep in step.
  ASSERT_TRUE(CryptoLibrary(names.opener()).functions().isSuccess());
  ASSERT_FALSE(names.asked.isEmpty());
  for (const QString& name : names.asked) {
    SCOPED_TRACE(name.toStdString());
    RecordingOpener hiding;
    hiding.hidden = name.toLatin1();
    CryptoLibrary crypto(hiding.opener());
    const auto got = crypto.functions();
    ASSERT_TRUE(got.isFailure());
    EXPECT_EQ(got.error().code(), "CRYPTO_UNAVAILABLE");
    EXPECT_TRUE(got.error().message().contains(name)) << got.error().message().toStdString();
  }
}

namespace {

struct UnavailableCase {
  const char* name;
  // A factory and not a ready opener, so that state such as the hiding recorder is made when the
  // test runs and not when the table is built.
  std::function<CryptoLibrary::Opener()> opener;
  const char* inMessage;  // what the failure must mention
};

void PrintTo(const UnavailableCase& c, std::ostream* os) { *os << c.name; }

class CryptoLibraryUnavailable : public ::testing::TestWithParam<UnavailableCase> {};

}  // namespace

TEST_P(CryptoLibraryUnavailable, FailsEveryUserCleanlyAndForGood) {
  const UnavailableCase& c = GetParam();
  std::atomic<int> opens{0};
  // The factory runs once, here; the counter goes up on each attempt to open, which is what the
  // check for a single opening relies on.
  CryptoLibrary crypto([&opens, open = c.opener()] {
    ++opens;
    return open();
  });
  const auto first = crypto.functions();
  ASSERT_TRUE(first.isFailure());
  EXPECT_EQ(first.error().code(), "CRYPTO_UNAVAILABLE");
  EXPECT_TRUE(first.error().message().contains(QLatin1String(c.inMessage))) << first.error().message().toStdString();

  expectEveryUserFails(crypto);
  // The outcome stands: no second attempt on every call.
  EXPECT_EQ(opens, 1);
  EXPECT_TRUE(crypto.functions().error().sameIdentity(first.error()));
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, CryptoLibraryUnavailable,
    ::testing::Values(
        UnavailableCase{"NoSuchLibrary",
                        [] { return CryptoLibrary::openShared(QStringLiteral("tarnek-absent-crypto"), 3); },
                        "tarnek-absent-crypto"},
        // A real library that is not libcrypto: opens, but holds none of the functions.
        UnavailableCase{"LibraryWithoutTheFunctions", [] { return CryptoLibrary::openShared(QStringLiteral("z"), 1); },
                        "OPENSSL_cleanse"},
        // The last function missing: the table resolved so far must not be handed out.
        UnavailableCase{"LastFunctionMissing",
                        [] {
                          // Held by the returned opener through a shared pointer, because the
                          // resolver still points into the recorder after this factory has
                          // returned.
                          auto hiding = std::make_shared<RecordingOpener>();
                          hiding->hidden = "EVP_DigestFinal_ex";
                          return CryptoLibrary::Opener([hiding] { return hiding->opener()(); });
                        },
                        "EVP_DigestFinal_ex"}),
    [](const ::testing::TestParamInfo<UnavailableCase>& info) { return std::string(info.param.name); });
