// A whole box file as found on disk after a crash or a disk fault: loaded frame by frame, the
// damaged tail cut, one change appended, compacted, and loaded again. What the box held before
// compaction must be exactly what it holds after, and a box file this client wrote must load
// whole.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

#include "core/storage/kv_box.h"
#include "core/storage/kv_frame.h"
#include "fuzz_support.h"

using namespace tarnek;

namespace {

struct Snapshot {
  QStringList keys;
  QList<std::optional<QString>> texts;
  QList<std::optional<bool>> flags;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshotOf(const FileKeyValueBox& box) {
  Snapshot s;
  s.keys = box.keys();
  s.keys.sort();
  for (const QString& k : s.keys) {
    FUZZ_CHECK(box.containsKey(k));
    s.texts << box.getText(k);
    s.flags << box.getBool(k);
  }
  return s;
}

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  FUZZ_CHECK(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  FUZZ_CHECK(f.write(bytes) == bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::initQt();
  const QString folder = fuzz::scratchFolder();
  const QByteArray file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

  // The frame reader alone: never past the file, frames only whole.
  auto loaded = kvs::loadFrames(file);
  if (loaded.isSuccess()) {
    FUZZ_CHECK(loaded.value().validLength >= 0 && loaded.value().validLength <= file.size());
  }

  const QString path = folder + QStringLiteral("/box.kvs");
  QFile::remove(folder + QStringLiteral("/box.kvsc"));
  writeFile(path, file);
  FileKeyValueBox box(QStringLiteral("box"), BoxValueType::Text);
  if (box.open(folder).isFailure()) {
    FUZZ_CHECK(loaded.isFailure());
    return 0;
  }
  FUZZ_CHECK(loaded.isSuccess());
  FUZZ_CHECK(box.writePosition() == loaded.value().validLength);
  FUZZ_CHECK(fileBytes(path) == file.left(loaded.value().validLength));

  // One deletion (so compaction has work) and one text put after the cut tail.
  const QStringList keys = box.keys();
  if (!keys.isEmpty()) FUZZ_CHECK(box.remove(keys.first()).isSuccess());
  FUZZ_CHECK(box.putText(QStringLiteral("fuzz.added"), QStringLiteral("value")).isSuccess());
  const Snapshot before = snapshotOf(box);
  FUZZ_CHECK(box.compact().isSuccess());
  FUZZ_CHECK(snapshotOf(box) == before);
  box.close();

  // What the client wrote loads whole and holds the same.
  const QByteArray written = fileBytes(path);
  auto reread = kvs::loadFrames(written);
  FUZZ_CHECK(reread.isSuccess());
  FUZZ_CHECK(reread.value().validLength == written.size());
  FileKeyValueBox again(QStringLiteral("box"), BoxValueType::Text);
  FUZZ_CHECK(again.open(folder).isSuccess());
  FUZZ_CHECK(snapshotOf(again) == before);
  again.close();
  return 0;
}
