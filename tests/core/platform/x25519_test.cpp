/*
 * Checks public key derivation against published vectors, then the clamping of private scalars,
 * the form of generated pairs and a SHA-256 helper. Known answers cover the fixed computations.
 * Generated keys are random, so they are checked by their length, their clamped bits and by
 * deriving the public key again from the private one.
 */
#include <gtest/gtest.h>

#include "core/platform/x25519.h"

using namespace tarnek;

namespace {
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }
}  // namespace

// RFC 7748 section 6.1: both parties' public keys from their private scalars.
TEST(X25519, MatchesRfc7748DiffieHellmanVector) {
  struct Case {
    const char* privateKey;
    const char* publicKey;
  } cases[] = {
      {"77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
       "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"},
      {"5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb",
       "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.privateKey);
    std::optional<QByteArray> publicKey = x25519PublicKey(hex(c.privateKey));
    ASSERT_TRUE(publicKey.has_value());
    EXPECT_EQ(publicKey->toHex(), QByteArray(c.publicKey));
    // The clamp does not change the product (X25519 clamps internally).
    EXPECT_EQ(x25519PublicKey(clampX25519PrivateKey(hex(c.privateKey))), publicKey);
  }
}

TEST(X25519, ClampSetsAndClearsTheRfcBits) {
  // Clamping touches the first and last byte. 0xff loses its low three bits and becomes f8, and
  // the last 0xff loses its top bit and becomes 7f; the 30 bytes between keep their 60 hex digits.
  EXPECT_EQ(clampX25519PrivateKey(QByteArray(32, '\xff')).toHex(),
            QByteArray("f8") + QByteArray(60, 'f') + QByteArray("7f"));
  EXPECT_EQ(clampX25519PrivateKey(QByteArray(32, '\0')).toHex(), QByteArray(62, '0') + QByteArray("40"));
}

TEST(X25519, GeneratedPairsAreClampedBase64OfThirtyTwoBytes) {
  Result<X25519KeyPair> first = generateX25519KeyPair();
  Result<X25519KeyPair> second = generateX25519KeyPair();
  ASSERT_TRUE(first.isSuccess());
  ASSERT_TRUE(second.isSuccess());
  for (const X25519KeyPair& pair : {first.value(), second.value()}) {
    ASSERT_EQ(pair.privateKeyBase64().size(), 44);
    ASSERT_EQ(pair.publicKeyBase64().size(), 44);
    EXPECT_TRUE(pair.privateKeyBase64().endsWith('='));
    const QByteArray privateKey = QByteArray::fromBase64(pair.privateKeyBase64().toLatin1());
    ASSERT_EQ(privateKey.size(), 32);
    // Inside the loop, first is the key's lowest byte and hides the outer result of that name. The
    // unsigned cast keeps the bit tests free of sign extension.
    const auto first = static_cast<unsigned char>(privateKey[0]);
    const auto last = static_cast<unsigned char>(privateKey[31]);
    // The low three bits are clear, so the scalar is a multiple of 8. Bit 7 of the last byte is
    // clear and bit 6 set, which puts that byte between 0x40 and 0x7f.
    EXPECT_EQ(first & 7u, 0u);
    EXPECT_EQ(last & 0x80u, 0u);
    EXPECT_EQ(last & 0x40u, 0x40u);
    // The public half must follow from the private half, or a peer would be given a key that does
    // not match.
    EXPECT_EQ(x25519PublicKey(privateKey), pair.publicKey);
  }
  // Equal keys from two calls would mean that the generator is not drawing fresh randomness.
  EXPECT_NE(first.value().privateKey, second.value().privateKey);
}

// A wrong length gives no value; the input is neither padded nor cut to 32 bytes.
TEST(X25519, RefusesScalarsOfTheWrongSize) {
  EXPECT_FALSE(x25519PublicKey(QByteArray(31, '\1')).has_value());
  EXPECT_FALSE(x25519PublicKey(QByteArray()).has_value());
}

TEST(Sha256Hex, AnswersLowerCaseDigestOfTheBytes) {
  EXPECT_EQ(sha256Hex("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  EXPECT_EQ(sha256Hex(QByteArray()), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}
