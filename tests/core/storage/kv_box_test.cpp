/*
 * Tests the file-backed key-value box against real files in a temporary folder. Most tests write
 * through one box, let it go, and then read the raw bytes or open a second box on the same file to
 * see what survived. Every change is appended as a frame, so the tests follow three things
 * together: the visible contents, the file length and the count of dead entries that decides when
 * the file is compacted. Damaged files, failed writes and closed boxes are covered as well.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <csignal>
#include <map>
#include <sys/resource.h>

#include "core/storage/kv_box.h"
#include "support/file_bytes.h"

using namespace tarnek;
using tarnek::testing::readBytes;
using tarnek::testing::writeBytes;

namespace {

// Each test gets its own fixture object and with it an empty folder, which is deleted at the end.
// Boxes with the same name in one test share a file.
class KvBoxTest : public ::testing::Test {
 protected:
  QString root() const { return dir_.path(); }
  QString file(const QString& name = "b", const char* suffix = ".kvs") const {
    return root() + "/" + name + QLatin1String(suffix);
  }
  // A failed open is reported, but the box is still returned, so the test goes on with a closed
  // box.
  std::unique_ptr<FileKeyValueBox> open(const QString& name = "b", BoxValueType type = BoxValueType::Text) {
    auto box = std::make_unique<FileKeyValueBox>(name, type);
    auto opened = box->open(root());
    EXPECT_TRUE(opened.isSuccess()) << (opened.isFailure() ? opened.error().toString().toStdString() : "");
    return box;
  }
  // Copies everything out, so it can be used on a temporary box, as in contents(*open()). A key
  // whose value is not a text shows up as "<not text>" and does not vanish from the comparison.
  static std::map<QString, QString> contents(const FileKeyValueBox& box) {
    std::map<QString, QString> out;
    for (const auto& k : box.keys()) out[k] = box.getText(k).value_or("<not text>");
    return out;
  }

  QTemporaryDir dir_;
};

// The sample history written one frame at a time (the last two in one append).
struct FrameOp {
  QString key;
  std::optional<QString> value;
};
// Covers a replaced value, a deleted key and a text whose byte length (9) differs from its
// character count (8). The frames take 17, 17, 21, 11, 25, 17 and 17 bytes, 125 in all.
const std::vector<FrameOp> kHistory = {
    {"a", "1"}, {"b", "2"}, {"a", "three"}, {"b", std::nullopt}, {"c", "cuatro ñ"}, {"d", "5"}, {"e", "6"},
};

// Replays the first frames of the history in memory, as the reference for what a box may contain.
// After four frames only a = "three" is left, because the fourth deletes b.
std::map<QString, QString> stateAfter(std::size_t frames) {
  std::map<QString, QString> m;
  for (std::size_t i = 0; i < frames; ++i) {
    if (kHistory[i].value) {
      m[kHistory[i].key] = *kHistory[i].value;
    } else {
      m.erase(kHistory[i].key);
    }
  }
  return m;
}

// Walks the file by the little-endian length at the start of each frame, which counts the whole
// frame. The list begins with 0, so n frames give n + 1 entries, and ends[n] is the file length
// after n frames. The bytes must consist of whole frames with correct lengths, as nothing is
// checked here.
std::vector<qint64> frameEnds(const QByteArray& bytes) {
  std::vector<qint64> ends{0};
  while (ends.back() < bytes.size()) ends.push_back(ends.back() + qFromLittleEndian<std::uint32_t>(bytes.constData() + ends.back()));
  return ends;
}

}  // namespace

TEST_F(KvBoxTest, WritesTheGoldenFlagFrameAndReadsItBack) {
  {
    auto box = open("settings_flags", BoxValueType::Bool);
    ASSERT_TRUE(box->putBool("embudo_app_instalada", true).isSuccess());
    EXPECT_EQ(box->getBool("embudo_app_instalada"), true);  // readable at once
  }
  // The frame is 32 bytes long: 4 for the length, 1 for the key type, 1 for the key length, 20 for
  // the key, 2 for the value and 4 for the check sum.
  EXPECT_EQ(readBytes(file("settings_flags")).toHex(),
            "200000000114656d6275646f5f6170705f696e7374616c6164610301e954b1ff");
  EXPECT_EQ(open("settings_flags", BoxValueType::Bool)->getBool("embudo_app_instalada"), true);
}

TEST_F(KvBoxTest, HistorySurvivesReopenWithFramesBackToBack) {
  QByteArray bytes;
  {
    auto box = open();
    ASSERT_TRUE(box->putText("a", "1").isSuccess());
    ASSERT_TRUE(box->putText("b", "2").isSuccess());
    ASSERT_TRUE(box->putText("a", "three").isSuccess());
    ASSERT_TRUE(box->remove("b").isSuccess());
    ASSERT_TRUE(box->putText("c", "cuatro ñ").isSuccess());
    ASSERT_TRUE(box->putAllText({{"d", "5"}, {"e", "6"}}).isSuccess());
    // Nothing may be left over behind the last frame, since the next append starts at the write
    // position.
    EXPECT_EQ(box->writePosition(), QFileInfo(file()).size());
    // The two dead entries are the first value of a and the deleted value of b. The deletion frame
    // itself is not counted.
    EXPECT_EQ(box->deletedEntries(), 2u);
  }
  bytes = readBytes(file());
  EXPECT_EQ(frameEnds(bytes).size(), kHistory.size() + 1);
  auto box = open();
  EXPECT_EQ(contents(*box), stateAfter(kHistory.size()));
  // The count is not carried over by the first box; loading the file has to arrive at the same
  // number.
  EXPECT_EQ(box->deletedEntries(), 2u);
}

// For every length the file could have been cut to, and for every flipped byte, the box keeps
// exactly the whole frames before the damage, cuts the file there and appends after the cut.
TEST_F(KvBoxTest, CrashConsistencyForEveryCutAndFlippedByte) {
  {
    auto box = open("src");
    // Five operations one by one and then a batch of two leave seven frames, the same as in the
    // history.
    for (std::size_t i = 0; i < 5; ++i) {
      auto& op = kHistory[i];
      ASSERT_TRUE((op.value ? box->putText(op.key, *op.value) : box->remove(op.key)).isSuccess());
    }
    ASSERT_TRUE(box->putAllText({{"d", "5"}, {"e", "6"}}).isSuccess());
  }
  const QByteArray sound = readBytes(file("src"));
  const std::vector<qint64> ends = frameEnds(sound);
  ASSERT_EQ(ends.size(), kHistory.size() + 1);

  // Puts a damaged file in place, opens it and expects exactly the frames before the damage. It
  // then appends one key and opens the file again: this fails if the append did not begin right at
  // the cut or if a kept byte changed.
  auto check = [&](const QByteArray& damaged, std::size_t keptFrames, const std::string& what) {
    QDir(root()).remove("b.kvs");
    writeBytes(file(), damaged);
    {
      auto box = open();
      ASSERT_TRUE(box->isOpen()) << what;
      EXPECT_EQ(contents(*box), stateAfter(keptFrames)) << what;
      EXPECT_EQ(QFileInfo(file()).size(), ends[keptFrames]) << what;
      ASSERT_TRUE(box->putText("z", "after").isSuccess()) << what;
    }
    const QByteArray after = readBytes(file());
    EXPECT_EQ(after.left(ends[keptFrames]), sound.left(ends[keptFrames])) << what;
    auto expected = stateAfter(keptFrames);
    expected["z"] = "after";
    EXPECT_EQ(contents(*open()), expected) << what;
  };

  for (qint64 cut = 0; cut < sound.size(); ++cut) {
    // Counts the frames that end at or before the cut. For a cut at 40 the ends 17 and 34 fit and
    // 55 does not, so two frames stay and the file shrinks to 34 bytes. The loop ends because the
    // cut is always below the last end.
    std::size_t kept = 0;
    while (ends[kept + 1] <= cut) ++kept;
    check(sound.left(cut), kept, "cut at " + std::to_string(cut));
  }
  for (std::size_t frame = 0; frame + 1 < ends.size(); ++frame) {
    // A flip in any byte of a frame, be it length, key, value or check sum, costs that frame and
    // all behind it. A flip in the frame of d also loses e, although e is intact and came in the
    // same batch.
    for (qint64 at = ends[frame]; at < ends[frame + 1]; ++at) {
      QByteArray flipped = sound;
      flipped[at] = char(flipped[at] ^ 0x10);
      check(flipped, frame, "flip at " + std::to_string(at));
    }
  }
}

TEST_F(KvBoxTest, LeftoverCompactionCopy) {
  const QByteArray frame = QByteArray::fromHex("1700000001066c6f63616c6504020000006573c8008cb1");  // locale = es
  struct Case {
    const char* what;
    // No value means that the box file does not exist, which differs from an empty box file: only
    // without a box file is the copy taken over.
    std::optional<QByteArray> kvs;
    QByteArray kvsc;
    std::map<QString, QString> expected;
  };
  const Case cases[] = {
      {"empty box file beside a copy: the copy is deleted", QByteArray(), frame, {}},
      {"box file with data beside a half copy", frame, frame.left(9), {{"locale", "es"}}},
      {"only the copy: it becomes the box file", std::nullopt, frame, {{"locale", "es"}}},
  };
  for (const auto& c : cases) {
    // Removes the box file of the case before; otherwise the case without one would find old data.
    QFile::remove(file());
    if (c.kvs) writeBytes(file(), *c.kvs);
    writeBytes(file("b", ".kvsc"), c.kvsc);
    {
      auto box = open();
      EXPECT_EQ(contents(*box), c.expected) << c.what;
      // Whichever file wins, the copy is gone once the box is open.
      EXPECT_FALSE(QFile::exists(file("b", ".kvsc"))) << c.what;
      EXPECT_TRUE(QFile::exists(file())) << c.what;
    }
  }
}

// Compaction happens inside the put that crosses the limit, without a call from outside. The first
// put kills nothing, so 61 puts leave 60 dead entries and the 62nd makes it 61.
TEST_F(KvBoxTest, SixtyTwoPutsOfOneKeyCompactToOneFrame) {
  auto box = open();
  for (int i = 1; i <= 61; ++i) ASSERT_TRUE(box->putText("k", QString::number(i)).isSuccess());
  EXPECT_EQ(box->deletedEntries(), 60u);  // 60 is not above 60
  // 61 frames give 62 boundaries.
  EXPECT_EQ(frameEnds(readBytes(file())).size(), 62u);
  ASSERT_TRUE(box->putText("k", "62").isSuccess());
  EXPECT_EQ(box->deletedEntries(), 0u);
  const QByteArray bytes = readBytes(file());
  EXPECT_EQ(frameEnds(bytes).size(), 2u);
  EXPECT_EQ(box->writePosition(), bytes.size());
  EXPECT_FALSE(QFile::exists(file("b", ".kvsc")));
  ASSERT_TRUE(box->putText("k", "63").isSuccess());  // appended after the compacted frame
  box.reset();
  EXPECT_EQ(contents(*open()), (std::map<QString, QString>{{"k", "63"}}));
}

// Tries both limits from either side. With 406 live keys 15 % is 60.9, so 61 dead entries are
// enough; with 407 it is 61.05 and they are not. With 1000 keys 150 is exactly the limit and does
// not count as above it.
TEST_F(KvBoxTest, CompactionRule) {
  struct Case {
    int live;
    int replaced;
    bool compacts;
  };
  // Above 60 dead frames and above 15 % of the live keys.
  const Case cases[] = {{1, 61, true}, {1, 60, false}, {400, 61, true}, {406, 61, true}, {407, 61, false},
                        {1000, 150, false}, {1000, 151, true}};
  for (const auto& c : cases) {
    const QString name = QStringLiteral("r%1_%2").arg(c.live).arg(c.replaced);
    auto box = open(name);
    // All keys are distinct and written in one batch, so no entry is dead before the replacing
    // starts.
    std::vector<std::pair<QString, QString>> all;
    for (int i = 0; i < c.live; ++i) all.emplace_back(QString::number(i), "v");
    ASSERT_TRUE(box->putAllText(all).isSuccess());
    // The modulo lets one live key be replaced 61 times. Where a case compacts, its last put is
    // the one that crosses the limit, so no new dead entry follows and the count reads 0.
    for (int i = 0; i < c.replaced; ++i) ASSERT_TRUE(box->putText(QString::number(i % c.live), "w").isSuccess());
    EXPECT_EQ(box->deletedEntries() == 0, c.compacts) << c.live << "/" << c.replaced;
    EXPECT_EQ(QFileInfo(file(name)).size(), box->writePosition());
    const std::size_t frames = frameEnds(readBytes(file(name))).size() - 1;
    EXPECT_EQ(frames, c.compacts ? std::size_t(c.live) : std::size_t(c.live + c.replaced)) << c.live;
  }
}

TEST_F(KvBoxTest, CompactionKeepsFramesInFileOrderAndOffsetsRight) {
  auto box = open();
  ASSERT_TRUE(box->putText("keep1", "a").isSuccess());
  // Each run of 30 puts leaves 29 dead entries. With the removed y that makes 59, the new keep1 is
  // the 60th and the last x the 61st.
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(box->putText("x", QString::number(i)).isSuccess());
  ASSERT_TRUE(box->putText("keep2", "b").isSuccess());
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(box->putText("y", QString::number(i)).isSuccess());
  ASSERT_TRUE(box->remove("y").isSuccess());  // 30 + 29 + 1 dead, live 3: not yet
  ASSERT_EQ(box->deletedEntries(), 59u);
  ASSERT_TRUE(box->putText("keep1", "a2").isSuccess());
  ASSERT_TRUE(box->putText("x", "last").isSuccess());  // 61 dead: compacts
  EXPECT_EQ(box->deletedEntries(), 0u);
  QByteArray expected;
  // The live frames keep the order they had in the file, which is not the order in which the keys
  // first appeared: keep1 was rewritten after keep2, so it comes second.
  for (auto [k, v] : {std::pair{"keep2", "b"}, {"keep1", "a2"}, {"x", "last"}}) {
    const auto value = kvs::StoredValue::ofText(v);
    kvs::appendFrame(expected, k, &value);
  }
  EXPECT_EQ(readBytes(file()), expected);
  ASSERT_TRUE(box->remove("keep2").isSuccess());  // a deletion after compaction lands at the end
  box.reset();
  EXPECT_EQ(contents(*open()), (std::map<QString, QString>{{"keep1", "a2"}, {"x", "last"}}));
}

TEST_F(KvBoxTest, DeletingEveryKeyCompactsToAnEmptyFile) {
  auto box = open();
  std::vector<std::pair<QString, QString>> all;
  for (int i = 0; i < 61; ++i) all.emplace_back(QString::number(i), "v");
  ASSERT_TRUE(box->putAllText(all).isSuccess());
  // The last removal brings the dead entries to 61 with no live key left, so the compacted file
  // has no frames at all, not even deletions.
  for (int i = 0; i < 61; ++i) ASSERT_TRUE(box->remove(QString::number(i)).isSuccess());
  EXPECT_EQ(QFileInfo(file()).size(), 0);
  EXPECT_TRUE(box->keys().isEmpty());
}

TEST_F(KvBoxTest, CompactionOfATruncatedFileFailsAndKeepsTheBox) {
  auto box = open();
  ASSERT_TRUE(box->putText("a", "1").isSuccess());
  ASSERT_TRUE(box->putText("a", "2").isSuccess());
  ASSERT_TRUE(box->putText("b", "long value").isSuccess());
  // Three bytes are missing from the frame of b, so copying the live frames cannot finish.
  QFile(file()).resize(QFileInfo(file()).size() - 3);  // the file lost its end behind our back
  // Called directly because a single dead entry is far below the limit.
  auto compacted = box->compact();
  ASSERT_TRUE(compacted.isFailure());
  EXPECT_EQ(compacted.error().message(), "Could not compact box: Unexpected EOF.");
  EXPECT_FALSE(QFile::exists(file("b", ".kvsc")));
  // A failed compaction must not cost the user the box: the half-made copy is removed and the
  // values stay readable.
  EXPECT_TRUE(box->isOpen());
  EXPECT_EQ(box->getText("a"), "2");
}

TEST_F(KvBoxTest, DeletingAnAbsentKeyWritesNothing) {
  auto box = open();
  ASSERT_TRUE(box->putText("a", "1").isSuccess());
  const QByteArray before = readBytes(file());
  // Removing a missing key succeeds, but adds no deletion frame and no dead entry.
  ASSERT_TRUE(box->remove("missing").isSuccess());
  EXPECT_EQ(readBytes(file()), before);
  EXPECT_EQ(box->deletedEntries(), 0u);
}

TEST_F(KvBoxTest, KeyLengthLimit) {
  auto box = open();
  // The length of a key is stored in one byte, so 255 bytes is the most that fits.
  const QString longest(255, QLatin1Char('k'));
  ASSERT_TRUE(box->putText(longest, "ok").isSuccess());
  const QByteArray before = readBytes(file());
  // The limit applies to the encoded bytes: 128 characters of two bytes each are one byte too
  // many.
  for (const QString& tooLong : {QString(256, QLatin1Char('k')), QString(128, QChar(0x00F1))}) {  // 256 bytes each
    auto put = box->putText(tooLong, "no");
    ASSERT_TRUE(put.isFailure());
    EXPECT_EQ(put.error().code(), "BOX_KEY_TOO_LONG");
  }
  // The first pair is valid on its own. It must not be written before the second has been checked.
  auto batch = box->putAllText({{"fine", "1"}, {QString(300, QLatin1Char('x')), "2"}});
  EXPECT_TRUE(batch.isFailure());
  EXPECT_FALSE(box->containsKey("fine"));  // nothing of a refused batch is applied
  EXPECT_EQ(readBytes(file()), before);
  box.reset();
  EXPECT_EQ(open()->getText(longest), "ok");
}

TEST_F(KvBoxTest, FailedWriteLeavesFileAndIndexAsTheyWere) {
  auto box = open();
  ASSERT_TRUE(box->putText("a", "1").isSuccess());
  const QByteArray before = readBytes(file());
  const qint64 position = box->writePosition();

  // A file-size limit just past the current end makes the append fail part-way.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write returns an error that the box can handle.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tight = saved;
  // Ten bytes of room are less than the 24 of the first frame, so the append breaks off inside it.
  // Only the soft limit is lowered, so that it can be raised again afterwards.
  tight.rlim_cur = static_cast<rlim_t>(before.size() + 10);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  auto put = box->putAllText({{"a", "replaced"}, {"b", QString(100, QLatin1Char('v'))}});
  // The limit holds for the whole process, so it is restored before the assertions, which could
  // leave the test early.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  ASSERT_TRUE(put.isFailure());
  EXPECT_EQ(put.error().code(), "STORAGE_ERROR");
  EXPECT_EQ(box->getText("a"), "1");
  EXPECT_FALSE(box->containsKey("b"));
  EXPECT_EQ(box->writePosition(), position);
  EXPECT_EQ(box->deletedEntries(), 0u);
  // Bytes that did reach the file have to be cut off again; otherwise the next append would follow
  // a broken frame and be lost on reopening.
  EXPECT_EQ(readBytes(file()), before);
  ASSERT_TRUE(box->putText("c", "3").isSuccess());
  box.reset();
  EXPECT_EQ(contents(*open()), (std::map<QString, QString>{{"a", "1"}, {"c", "3"}}));
}

TEST_F(KvBoxTest, ClearEmptiesBoxAndFile) {
  auto box = open();
  ASSERT_TRUE(box->putAllText({{"a", "1"}, {"b", "2"}}).isSuccess());
  ASSERT_TRUE(box->clear().isSuccess());
  EXPECT_EQ(QFileInfo(file()).size(), 0);
  EXPECT_TRUE(box->keys().isEmpty());
  EXPECT_EQ(box->writePosition(), 0);
  // This append has to start at offset 0 of the emptied file, which the reopening below confirms.
  ASSERT_TRUE(box->putText("c", "3").isSuccess());
  box.reset();
  EXPECT_EQ(contents(*open()), (std::map<QString, QString>{{"c", "3"}}));
}

// Writing the wrong type is refused with an error, while reading the wrong type returns nothing,
// the same as for an absent key.
TEST_F(KvBoxTest, ValueTypesAreKeptApart) {
  auto flags = open("settings_flags", BoxValueType::Bool);
  EXPECT_EQ(flags->putText("a", "x").error().code(), "BOX_TYPE_MISMATCH");
  ASSERT_TRUE(flags->putBool("a", false).isSuccess());
  EXPECT_EQ(flags->getBool("a"), false);
  EXPECT_EQ(flags->getText("a"), std::nullopt);
  EXPECT_EQ(flags->getBool("absent"), std::nullopt);
}

// On a closed box reading a value throws, writing returns a failure, and asking for keys gives an
// empty answer.
TEST_F(KvBoxTest, ClosedBoxRaisesDefinedErrors) {
  FileKeyValueBox box("settings", BoxValueType::Text);
  EXPECT_FALSE(box.isOpen());
  // Written as try and catch because EXPECT_THROW checks only the type of the exception, not its
  // code.
  try {
    (void)box.getText("locale");
    FAIL() << "no error";
  } catch (const AppError& e) {
    EXPECT_EQ(e.code(), "BOX_NOT_OPEN");
  }
  EXPECT_THROW((void)box.getBool("x"), AppError);
  EXPECT_FALSE(box.containsKey("locale"));
  EXPECT_TRUE(box.keys().isEmpty());
  EXPECT_EQ(box.putText("a", "b").error().code(), "BOX_NOT_OPEN");
  EXPECT_EQ(box.putAllText({{"a", "b"}}).error().code(), "BOX_NOT_OPEN");
  EXPECT_EQ(box.remove("a").error().code(), "BOX_NOT_OPEN");
  EXPECT_EQ(box.clear().error().code(), "BOX_NOT_OPEN");
  EXPECT_EQ(box.compact().error().code(), "BOX_NOT_OPEN");
}

TEST_F(KvBoxTest, OpenFailuresLeaveTheBoxClosed) {
  FileKeyValueBox noRoot("b", BoxValueType::Text);
  EXPECT_EQ(noRoot.open(QString()).error().code(), "STORE_NO_FOLDER");

  // A frame with a sound check sum but an unknown key type.
  QByteArray frame = QByteArray::fromHex("0900000002");
  QByteArray crc(4, '\0');
  // The check sum covers the length field and the key type, the first five of nine bytes. It has
  // to be correct, or the frame would count as damage and be cut off and the open would succeed.
  qToLittleEndian<std::uint32_t>(kvs::crc32Of(frame.left(5)), crc.data());
  writeBytes(file(), frame.left(5) + crc);
  FileKeyValueBox corrupt("b", BoxValueType::Text);
  EXPECT_EQ(corrupt.open(root()).error().code(), "BOX_CORRUPTED");
  EXPECT_FALSE(corrupt.isOpen());
  EXPECT_FALSE(QFile::exists(file("b", ".lock")));
  EXPECT_EQ(readBytes(file()).size(), 9);  // not cut: the box file is left for a later build
}

TEST_F(KvBoxTest, LockFileExistsWhileOpenAndTrailingSeparatorIsDropped) {
  FileKeyValueBox box("Mixed_Case", BoxValueType::Text);
  // The folder does not exist yet, so opening has to create it.
  ASSERT_TRUE(box.open(root() + "/nested/").isSuccess());
  // The name is lowered, and the files on disk use the lowered name.
  EXPECT_EQ(box.name(), "mixed_case");
  EXPECT_TRUE(QFile::exists(root() + "/nested/mixed_case.lock"));
  EXPECT_TRUE(QFile::exists(root() + "/nested/mixed_case.kvs"));
  box.close();
  EXPECT_FALSE(QFile::exists(root() + "/nested/mixed_case.lock"));
}

// Frames this client never writes (an integer key, a list value) stay live and survive
// compaction byte for byte.
TEST_F(KvBoxTest, CompactionKeepsForeignFrames) {
  // Builds a frame by hand, since the box has no call that writes these kinds. The 8 extra bytes
  // are the length field and the check sum.
  auto frame = [](const QByteArray& body) {
    QByteArray f(4, '\0');
    qToLittleEndian<std::uint32_t>(static_cast<std::uint32_t>(body.size() + 8), f.data());
    f += body;
    QByteArray crc(4, '\0');
    qToLittleEndian<std::uint32_t>(kvs::crc32Of(f), crc.data());
    return f + crc;
  };
  // The sizes 11 and 13 are given because the data contains zero bytes, at which a plain string
  // would end. In the list frame "ab" is a separate literal, or its letters would be read as part
  // of the hex escape before it.
  const QByteArray intKey = frame(QByteArray("\x00\x07\x00\x00\x00\x04\x01\x00\x00\x00x", 11));
  const QByteArray list = frame(QByteArray("\x01\x04list\x09\x02\x00\x00\x00" "ab", 13));
  writeBytes(file(), intKey + list);
  auto box = open();
  // An unreadable value is not an absent one: the key is there, but has no text.
  EXPECT_EQ(box->getText("list"), std::nullopt);
  EXPECT_TRUE(box->containsKey("list"));
  // The 62nd put makes 61 dead entries and starts the compaction, which has to copy both foreign
  // frames unchanged ahead of k.
  for (int i = 0; i < 62; ++i) ASSERT_TRUE(box->putText("k", QString::number(i)).isSuccess());
  EXPECT_EQ(box->deletedEntries(), 0u);
  QByteArray expected = intKey + list;
  const auto last = kvs::StoredValue::ofText("61");
  kvs::appendFrame(expected, "k", &last);
  EXPECT_EQ(readBytes(file()), expected);
}
