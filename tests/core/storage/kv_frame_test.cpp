/*
 * Checks the byte format of a single frame and the loading of a whole file of them. Writing is
 * compared with fixed hex strings; loading is fed frames that local helpers assemble byte by byte,
 * so that the loader is tested without relying on the writer. The loader has three outcomes: it
 * takes a frame, stops at damage and keeps what came before, or fails altogether.
 */
#include <gtest/gtest.h>

#include <QtEndian>

#include "core/storage/kv_frame.h"

using namespace tarnek;
using namespace tarnek::kvs;

namespace {

// A frame around `body` (key and value bytes) with its length and a correct check sum.
QByteArray rawFrame(const QByteArray& body) {
  // The length counts itself and the check sum, hence body + 8, and the check sum covers the
  // length as well as the body. An empty body gives a frame of 8 bytes, the shortest possible.
  QByteArray f(4, '\0');
  qToLittleEndian<std::uint32_t>(static_cast<std::uint32_t>(body.size() + 8), f.data());
  f += body;
  QByteArray crc(4, '\0');
  qToLittleEndian<std::uint32_t>(crc32Of(f), crc.data());
  return f + crc;
}

// A text key is the type byte 1, one length byte and the key, so a key passed here may have at
// most 255 bytes.
QByteArray textKey(const QByteArray& k) { return QByteArray(1, '\x01') + char(k.size()) + k; }

QByteArray le32(std::uint32_t v) {
  QByteArray b(4, '\0');
  qToLittleEndian(v, b.data());
  return b;
}

// Copies the bits of the double into an integer so that the byte order can be fixed independently
// of the machine.
QByteArray le64double(double d) {
  QByteArray b(8, '\0');
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  qToLittleEndian(bits, b.data());
  return b;
}

}  // namespace

TEST(KvFrame, GoldenFramesByteForByte) {
  struct Case {
    const char* what;
    QByteArray key;
    std::optional<StoredValue> value;
    const char* hex;
  };
  const Case cases[] = {
      {"bool flag", "embudo_app_instalada", StoredValue::ofBool(true),
       "200000000114656d6275646f5f6170705f696e7374616c6164610301e954b1ff"},
      {"text value", "locale", StoredValue::ofText("es"), "1700000001066c6f63616c6504020000006573c8008cb1"},
      {"deletion", "locale", std::nullopt, "1000000001066c6f63616c650c79f528"},
      // Empty views may carry no data pointer at all.
      {"empty key", QByteArray(), StoredValue::ofBool(false), "0c0000000100030080fe1ca1"},
      {"empty text", "t", StoredValue::ofText(QString()), "100000000101740400000000aec92378"},
  };
  for (const auto& c : cases) {
    QByteArray out;
    // Without a value a deletion frame is written, which ends after the key. For locale that is 16
    // bytes, against 23 with the text "es": 1 for the tag, 4 for the length and 2 for the text.
    const auto length = appendFrame(out, c.key, c.value ? &*c.value : nullptr);
    EXPECT_EQ(out.toHex(), QByteArray(c.hex)) << c.what;
    // The result is the size of the whole frame, which a caller can use to advance its write
    // position.
    EXPECT_EQ(length, static_cast<std::uint32_t>(out.size())) << c.what;
  }
  QByteArray flag;
  const StoredValue yes = StoredValue::ofBool(true);
  EXPECT_EQ(appendFrame(flag, "embudo_app_instalada", &yes), 32u);
}

TEST(KvFrame, CrcIsTheStandardOne) {
  // This is the usual check value for CRC-32 over the digits 1 to 9.
  EXPECT_EQ(crc32Of("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32Of(""), 0u);
}

TEST(KvFrame, LoadsEveryValueTagAndKeyKind) {
  // The length of the text "año" is 4 because it is counted in bytes. The frame goes on after it,
  // and the next frame must be found by the frame length, not by where the value ended.
  const QByteArray file = rawFrame(textKey("n") + '\x00') + rawFrame(textKey("i") + '\x01' + le64double(42)) +
                          rawFrame(textKey("d") + '\x02' + le64double(2.5)) +
                          rawFrame(textKey("b") + '\x03' + '\x07') +
                          rawFrame(textKey("t") + '\x04' + le32(4) + "año" + "extra") +  // bytes after a value are ignored
                          rawFrame(QByteArray(1, '\x00') + le32(7) + '\x04' + le32(1) + "x") +
                          rawFrame(textKey("list") + '\x09' + le32(2) + "ab");  // a list: not ours, kept opaque
  auto loaded = loadFrames(file);
  ASSERT_TRUE(loaded.isSuccess());
  const auto& box = loaded.value();
  EXPECT_EQ(box.validLength, file.size());
  EXPECT_EQ(box.textKeys.value("n").value.kind, StoredValue::Kind::Null);
  // Numbers of tag 1 are stored as eight-byte doubles just like those of tag 2.
  EXPECT_EQ(box.textKeys.value("i").value.number, 42);
  EXPECT_EQ(box.textKeys.value("d").value.number, 2.5);
  EXPECT_TRUE(box.textKeys.value("b").value.boolean);  // any non-zero byte is true
  EXPECT_EQ(box.textKeys.value("t").value.text, QString::fromUtf8("año"));
  EXPECT_EQ(box.textKeys.value("list").value.kind, StoredValue::Kind::Other);
  // Integer keys are held apart from text keys, so the key 7 cannot clash with a text "7".
  EXPECT_EQ(box.intKeys.value(7).value.text, "x");
  EXPECT_EQ(box.deletedEntries, 0u);
}

TEST(KvFrame, LaterFramesWinAndCountDeadEntries) {
  const QByteArray file = rawFrame(textKey("a") + '\x04' + le32(1) + "1") +
                          rawFrame(textKey("a") + '\x04' + le32(1) + "2") +  // replaces: 1 dead
                          rawFrame(textKey("b") + '\x03' + '\x01') + rawFrame(textKey("b")) +  // deletes live: 2
                          rawFrame(textKey("zz"));  // deleting an absent key: not counted
  auto loaded = loadFrames(file);
  ASSERT_TRUE(loaded.isSuccess());
  EXPECT_EQ(loaded.value().textKeys.size(), 1);
  EXPECT_EQ(loaded.value().textKeys.value("a").value.text, "2");
  // The offset is where the winning frame starts: 17, right after the first frame of a.
  EXPECT_EQ(loaded.value().textKeys.value("a").offset, rawFrame(textKey("a") + '\x04' + le32(1) + "1").size());
  EXPECT_EQ(loaded.value().deletedEntries, 2u);
}

// Every malformed frame is damage: the load keeps what came before and stops at its offset.
TEST(KvFrame, MalformedFramesStopTheLoadWithoutReadingPastThem) {
  // This frame has 14 bytes and stands before and after each damaged one.
  const QByteArray good = rawFrame(textKey("ok") + '\x03' + '\x01');
  // Works on a copy, so the good frame stays as it is.
  auto withLength = [](QByteArray f, std::uint32_t length) {
    qToLittleEndian(length, f.data());
    return f;
  };
  struct Case {
    const char* what;
    QByteArray damaged;
  };
  const Case cases[] = {
      {"three bytes left", QByteArray("\x20\x00\x00", 3)},
      {"length below 8", withLength(good, 7)},
      {"length past the end", withLength(good, 4096)},
      {"length 0xFFFFFFFF", withLength(good, 0xFFFFFFFFu)},
      {"wrong check sum", [&] { QByteArray f = good; f[f.size() - 1] = char(f[f.size() - 1] ^ 1); return f; }()},
      {"no room for a key", rawFrame(QByteArray())},
      {"text key length past the frame", rawFrame(QByteArray("\x01\x30" "abc", 5))},
      {"text key without its length byte", rawFrame(QByteArray(1, '\x01'))},
      {"integer key cut short", rawFrame(QByteArray("\x00\x01\x02", 3))},
      {"text value length past the frame", rawFrame(textKey("k") + '\x04' + le32(100) + "short")},
      {"text value length 0xFFFFFFFF", rawFrame(textKey("k") + '\x04' + le32(0xFFFFFFFFu))},
      {"text value without its length", rawFrame(textKey("k") + '\x04' + "ab")},
      {"bool without its byte", rawFrame(textKey("k") + '\x03')},
      {"double cut short", rawFrame(textKey("k") + '\x02' + "1234567")},
  };
  for (const auto& c : cases) {
    // The good frame behind the damage must not be picked up, so the valid length stays 14. Frames
    // from rawFrame have a correct check sum, so only the bounds checks on key and value can catch
    // them. The length 0xFFFFFFFF added to offset 14 would wrap round to 13 in 32 bits.
    auto loaded = loadFrames(good + c.damaged + good);
    ASSERT_TRUE(loaded.isSuccess()) << c.what;
    EXPECT_EQ(loaded.value().validLength, good.size()) << c.what;
    EXPECT_EQ(loaded.value().textKeys.keys(), QStringList{"ok"}) << c.what;
  }
}

// An intact frame with an unknown key type is no damage. The load fails as a whole, even though a
// good frame came first, so that the caller does not cut off data it cannot read.
TEST(KvFrame, UnknownKeyTypeWithSoundCheckSumFailsTheLoad) {
  auto loaded = loadFrames(rawFrame(textKey("a") + '\x03' + '\x01') + rawFrame(QByteArray("\x02xyz", 4)));
  ASSERT_TRUE(loaded.isFailure());
  EXPECT_EQ(loaded.error().code(), "BOX_CORRUPTED");
  EXPECT_EQ(loaded.error().message(), "Unsupported key type. Frame might be corrupted.");
}

// Keys are texts: a non-ASCII key loads under its decoded text, and two invalid byte sequences
// that decode to the same text are one key, the later frame winning.
TEST(KvFrame, LoadedKeysAreTheirDecodedTexts) {
  const QByteArray first = rawFrame(textKey("a\xC3\xB1o") + '\x03' + '\x01') + rawFrame(textKey("\xFF") + '\x03' + '\x00');
  // The byte FE decodes to the same replacement character as FF in the frames before, so it
  // replaces that entry: three keys remain, one entry is dead and the value turns from false to
  // true.
  const QByteArray file = first + rawFrame(textKey("\xFE") + '\x03' + '\x01') + rawFrame(textKey("plain") + '\x03' + '\x01');
  auto loaded = loadFrames(file);
  ASSERT_TRUE(loaded.isSuccess());
  const auto& box = loaded.value();
  EXPECT_EQ(box.textKeys.size(), 3);
  EXPECT_TRUE(box.textKeys.value(QString::fromUtf8("año")).value.boolean);
  const auto merged = box.textKeys.value(QString::fromUtf8("\xFF"));
  EXPECT_TRUE(merged.value.boolean);
  // The merged entry must point to the later frame, which begins where the first two end.
  EXPECT_EQ(merged.offset, first.size());
  EXPECT_EQ(box.deletedEntries, 1u);
}
