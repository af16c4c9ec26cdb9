/*
 * Keeps a key-value box in memory and mirrors each change to an append-only file of frames. open
 * takes the lock, settles what an interrupted compaction left, loads the frames and cuts a damaged
 * tail. Puts and removes go through write, which updates the index, appends all frames at once and
 * rolls the index back if the append fails. The index offsets, writePos_ and deleted_ must agree
 * with the file at all times, because compact copies live frames by those offsets. Replaced and
 * deleted frames stay in the file until compact drops them.
 */
#include "core/storage/kv_box.h"

#include <QDir>
#include <algorithm>

#include "core/storage/atomic_file.h"
#include "core/utils/logger.h"

namespace tarnek {

namespace {

constexpr qsizetype kCopyBufferBytes = 64000;
constexpr qsizetype kWriteBufferStart = 4096;
constexpr std::uint64_t kCompactAboveDeleted = 60;
constexpr double kCompactAboveRatio = 0.15;

AppError storageError(const QString& what, const QString& why) {
  return AppError(QStringLiteral("STORAGE_ERROR"), QStringLiteral("%1: %2").arg(what, why));
}

AppError compactionEofError() {
  return AppError(QStringLiteral("BOX_COMPACTION_FAILED"), QStringLiteral("Could not compact box: Unexpected EOF."));
}

}  // namespace

// The name is lower-cased because it becomes the file name: names that differ only in case mean
// the same box.
FileKeyValueBox::FileKeyValueBox(QString name, BoxValueType type) : name_(name.toLower()), type_(type) {}

FileKeyValueBox::~FileKeyValueBox() { close(); }

QString FileKeyValueBox::path(const char* suffix) const {
  return root_ + QLatin1Char('/') + name_ + QLatin1String(suffix);
}

QString FileKeyValueBox::filePath() const { return path(".kvs"); }

Result<void> FileKeyValueBox::open(const QString& root, const std::function<void()>& onLockBusy) {
  if (isOpen()) return Success{};
  if (root.isEmpty()) {
    return fail(QStringLiteral("STORE_NO_FOLDER"), QStringLiteral("El almacén de datos no tiene carpeta."));
  }
  root_ = root;
  // The size test keeps a root of just "/" from becoming empty.
  if (root_.size() > 1 && (root_.endsWith(QLatin1Char('\\')) || root_.endsWith(QLatin1Char('/')))) root_.chop(1);
  if (!QDir().mkpath(root_)) {
    return Failure{storageError(QStringLiteral("No se pudo crear la carpeta"), root_)};
  }

  // open_ is still false here, so close() would do nothing; a failure after locking must close the
  // file and give up the lock itself.
  auto failOpen = [this](AppError error) -> Result<void> {
    file_.close();
    lock_.release(true);
    return Failure{std::move(error)};
  };

  // The lock comes first, so that a second process never touches a compaction still in progress.
  auto locked = lock_.acquire(path(".lock"), onLockBusy);
  if (locked.isFailure()) return locked;

  const QString kvs = path(".kvs");
  const QString kvsc = path(".kvsc");
  if (QFile::exists(kvs)) {
    if (QFile::exists(kvsc)) QFile::remove(kvsc);  // an interrupted compaction: the box file holds
  } else if (QFile::exists(kvsc)) {
    // The copy was complete but not yet renamed.
    auto renamed = replaceFile(kvsc, kvs);
    if (renamed.isFailure()) return failOpen(renamed.error());
  }

  file_.setFileName(kvs);
  // ReadWrite creates a missing file, which then loads as an empty box. Unbuffered hands each
  // write straight to the system, so write() sees its failure at once and needs no flush.
  if (!file_.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
    return failOpen(storageError(QStringLiteral("No se pudo abrir %1").arg(kvs), file_.errorString()));
  }
  const QByteArray bytes = file_.readAll();
  // readAll gives back what it got even after an error. Without this check a short read would pass
  // for a damaged tail, and the cut below would delete good frames.
  if (bytes.size() != file_.size()) {
    return failOpen(storageError(QStringLiteral("No se pudo leer %1").arg(kvs), file_.errorString()));
  }
  auto loaded = kvs::loadFrames(bytes);
  if (loaded.isFailure()) return failOpen(loaded.error());
  kvs::LoadedBox box = std::move(loaded).value();
  if (box.validLength < bytes.size()) {
    Logger::warning(QStringLiteral("box %1: damaged tail cut at %2 of %3 bytes")
                        .arg(name_)
                        .arg(box.validLength)
                        .arg(bytes.size()));
    // The next append must start right after the last good frame. Loading stops at the first
    // damaged one, so frames written behind the damage would be lost at the next open.
    if (!file_.resize(box.validLength)) {
      return failOpen(storageError(QStringLiteral("No se pudo recortar %1").arg(kvs), file_.errorString()));
    }
  }
  index_ = std::move(box.textKeys);
  intKeys_ = std::move(box.intKeys);
  deleted_ = box.deletedEntries;
  writePos_ = box.validLength;
  open_ = true;
  return Success{};
}

void FileKeyValueBox::close() {
  if (!isOpen()) return;
  file_.close();
  // The lock goes last, so a process waiting for it finds the box file already closed.
  lock_.release(true);
  dropState();
}

// Resets only the memory side; callers close the file and release the lock themselves.
void FileKeyValueBox::dropState() {
  open_ = false;
  index_.clear();
  intKeys_.clear();
  deleted_ = 0;
  writePos_ = 0;
}

// Answers null for an absent key. The pointer leads into the index and holds only until the index
// next changes.
const kvs::KeyIndex::Entry* FileKeyValueBox::liveEntry(const QString& key) const {
  if (!isOpen()) throw boxNotOpenError(name_);
  return index_.find(key);
}

std::optional<QString> FileKeyValueBox::getText(const QString& key) const {
  const auto* e = liveEntry(key);
  // A stored value of another kind reads as absent, not as an error.
  if (!e || e->value.kind != kvs::StoredValue::Kind::Text) return std::nullopt;
  return e->value.text;
}

std::optional<bool> FileKeyValueBox::getBool(const QString& key) const {
  const auto* e = liveEntry(key);
  if (!e || e->value.kind != kvs::StoredValue::Kind::Bool) return std::nullopt;
  return e->value.boolean;
}

// Unlike getText and getBool, this and keys() do not throw on a closed box: they answer false and
// an empty list.
bool FileKeyValueBox::containsKey(const QString& key) const { return isOpen() && index_.contains(key); }

QStringList FileKeyValueBox::keys() const { return isOpen() ? index_.keys() : QStringList(); }

// Checks the type the box was declared with, not what is stored in it. remove skips this check,
// since a deletion frame carries no value.
Result<void> FileKeyValueBox::typeIs(BoxValueType type) const {
  if (!isOpen()) return Failure{boxNotOpenError(name_)};
  if (type != type_) {
    return fail(QStringLiteral("BOX_TYPE_MISMATCH"),
                QStringLiteral("La caja %1 no guarda valores de ese tipo.").arg(name_));
  }
  return Success{};
}

Result<void> FileKeyValueBox::putText(const QString& key, const QString& value) {
  auto ok = typeIs(BoxValueType::Text);
  if (ok.isFailure()) return ok;
  return write({Change{key, kvs::StoredValue::ofText(value)}});
}

Result<void> FileKeyValueBox::putBool(const QString& key, bool value) {
  auto ok = typeIs(BoxValueType::Bool);
  if (ok.isFailure()) return ok;
  return write({Change{key, kvs::StoredValue::ofBool(value)}});
}

Result<void> FileKeyValueBox::putAllText(const std::vector<std::pair<QString, QString>>& entries) {
  auto ok = typeIs(BoxValueType::Text);
  if (ok.isFailure()) return ok;
  std::vector<Change> changes;
  changes.reserve(entries.size());
  for (const auto& [k, v] : entries) changes.push_back(Change{k, kvs::StoredValue::ofText(v)});
  return write(std::move(changes));
}

Result<void> FileKeyValueBox::remove(const QString& key) {
  if (!isOpen()) return Failure{boxNotOpenError(name_)};
  return write({Change{key, std::nullopt}});
}

// Applies a batch as a whole. Keys are encoded and measured first, so one that is too long refuses
// the batch before the index is touched. The index is then changed while the frames are built,
// with the old state noted in `undo`, and one append writes them all.
Result<void> FileKeyValueBox::write(std::vector<Change> changes) {
  if (!isOpen()) return Failure{boxNotOpenError(name_)};
  std::vector<QByteArray> keys;
  keys.reserve(changes.size());
  for (const auto& c : changes) {
    keys.push_back(c.key.toUtf8());
    if (keys.back().size() > kvs::kMaxTextKeyBytes) {
      return fail(QStringLiteral("BOX_KEY_TOO_LONG"),
                  QStringLiteral("La clave tiene más de %1 bytes.").arg(kvs::kMaxTextKeyBytes));
    }
  }

  struct Undo {
    QString key;
    std::optional<kvs::IndexEntry> previous;
  };
  std::vector<Undo> undo;
  undo.reserve(changes.size());
  const std::uint64_t deletedBefore = deleted_;
  QByteArray buffer;
  buffer.reserve(kWriteBufferStart);
  qint64 pos = writePos_;
  // Offsets are given out before the bytes exist: with writePos_ at 100, frames of 20 and 30 bytes
  // get offsets 100 and 120, and pos ends at 150.
  for (std::size_t i = 0; i < changes.size(); ++i) {
    Change& c = changes[i];
    if (!c.value) {
      auto taken = index_.take(c.key);
      if (!taken) continue;  // deleting an absent key writes nothing
      undo.push_back(Undo{c.key, std::move(taken)});
      // Counts the frame that just died, not the deletion frame itself; loadFrames counts the same
      // way.
      ++deleted_;
      pos += kvs::appendFrame(buffer, keys[i], nullptr);
      continue;
    }
    const std::uint32_t length = kvs::appendFrame(buffer, keys[i], &*c.value);
    auto [entry, added] = index_.findOrInsert(c.key);
    if (added) {
      undo.push_back(Undo{c.key, std::nullopt});
    } else {
      // The old entry must be saved before assign replaces it below.
      undo.push_back(Undo{c.key, entry->toIndexEntry()});
      ++deleted_;
    }
    entry->assign(kvs::IndexEntry{std::move(*c.value), pos, length});
    pos += length;
  }
  if (buffer.isEmpty()) return Success{};

  if (!file_.seek(writePos_) || file_.write(buffer) != buffer.size()) {
    // The message is read first because resize may replace it.
    const QString why = file_.errorString();
    file_.resize(writePos_);  // drop a partial append
    // Newest first, since a key may occur twice in a batch. Putting a=1 and then a=2 into an empty
    // box notes "absent" and then "a=1"; going backwards restores a=1 and then removes it, while
    // going forwards would leave a=1 behind.
    for (auto u = undo.rbegin(); u != undo.rend(); ++u) {
      if (u->previous) {
        index_.findOrInsert(u->key).first->assign(std::move(*u->previous));
      } else {
        index_.take(u->key);
      }
    }
    deleted_ = deletedBefore;
    return Failure{storageError(QStringLiteral("No se pudo escribir en la caja %1").arg(name_), why)};
  }
  writePos_ = pos;

  if (needsCompaction()) {
    // The write itself is on disk: a failed compaction keeps the longer file and is tried again later.
    auto compacted = compact();
    if (compacted.isFailure()) {
      Logger::warning(QStringLiteral("box %1: %2").arg(name_, compacted.error().message()));
    }
  }
  return Success{};
}

// Both limits must be passed. With 61 dead frames, 400 live ones give 0.1525 and compact, while
// 500 give 0.122 and do not. With nothing live, the first test avoids a division by zero.
bool FileKeyValueBox::needsCompaction() const {
  if (deleted_ <= kCompactAboveDeleted) return false;
  const auto live = static_cast<double>(index_.size() + intKeys_.size());
  return live == 0 || static_cast<double>(deleted_) / live > kCompactAboveRatio;
}

// Writes the live frames to a second file, swaps it in and only then moves the offsets. Until the
// swap, a failure leaves the box and its file as they were.
Result<void> FileKeyValueBox::compact() {
  if (!isOpen()) return Failure{boxNotOpenError(name_)};
  if (deleted_ == 0) return Success{};
  if (compacting_) {
    deleted_ = 0;
    return Success{};
  }
  compacting_ = true;
  // Clears the flag on every way out, including the early failures.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{compacting_};

  // Where each live frame lies; the index is not changed until the offsets are rewritten below.
  struct LiveFrame {
    // Points into the index or intKeys_, so neither may gain or lose entries until the offsets are
    // rewritten.
    qint64* offset;
    std::uint32_t length;
  };
  std::vector<LiveFrame> live;
  live.reserve(static_cast<std::size_t>(index_.size() + intKeys_.size()));
  for (auto& e : index_.entries()) live.push_back(LiveFrame{&e.offset, e.length});
  for (auto& e : intKeys_) live.push_back(LiveFrame{&e.offset, e.length});
  // Index order is not file order: KeyIndex::take moves its last entry into the gap, and an
  // overwritten key keeps its place but gets a later offset.
  std::sort(live.begin(), live.end(), [](const LiveFrame& a, const LiveFrame& b) { return *a.offset < *b.offset; });

  const QString kvs = path(".kvs");
  const QString kvsc = path(".kvsc");
  QFile copy(kvsc);
  if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    return Failure{storageError(QStringLiteral("No se pudo crear %1").arg(kvsc), copy.errorString())};
  }
  auto abandon = [&copy](AppError error) -> Result<void> {
    copy.close();
    copy.remove();
    return Failure{std::move(error)};
  };

  // Frames are copied in file order, so the source is read front to back through one buffer.
  QByteArray in(kCopyBufferBytes, Qt::Uninitialized);
  qint64 inStart = 0;
  qint64 inLength = 0;
  QByteArray out;
  out.reserve(2 * kCopyBufferBytes);
  for (const auto& e : live) {
    qint64 at = *e.offset;
    qint64 left = e.length;
    while (left > 0) {
      // Refills only when `at` lies outside the buffered bytes. With bytes 0 to 63999 buffered, a
      // 100-byte frame at 63950 gives 50 bytes, then a read at 64000 supplies the other 50.
      if (at < inStart || at >= inStart + inLength) {
        if (!file_.seek(at)) return abandon(compactionEofError());
        inLength = file_.read(in.data(), kCopyBufferBytes);
        inStart = at;
        if (inLength <= 0) return abandon(compactionEofError());
      }
      const qint64 take = std::min(left, inStart + inLength - at);
      out.append(in.constData() + (at - inStart), static_cast<qsizetype>(take));
      at += take;
      left -= take;
    }
    if (out.size() >= kCopyBufferBytes) {
      if (copy.write(out) != out.size()) {
        return abandon(storageError(QStringLiteral("No se pudo escribir %1").arg(kvsc), copy.errorString()));
      }
      out.clear();
    }
  }
  // The copy must be complete before it is renamed, since open takes a .kvsc without a .kvs as
  // finished.
  if ((!out.isEmpty() && copy.write(out) != out.size()) || !syncToDisk(copy)) {
    return abandon(storageError(QStringLiteral("No se pudo escribir %1").arg(kvsc), copy.errorString()));
  }
  copy.close();

  // Closed before the swap: on POSIX an open descriptor would go on using the replaced file, and
  // on Windows it can block the replacement.
  file_.close();
  auto replaced = replaceFile(kvsc, kvs);
  // Reopened even if the swap failed, so that the box can go on with its old file.
  const bool reopened = file_.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
  if (!reopened) {
    // Without its file the box cannot go on: it behaves as a box that is not open.
    const QString why = file_.errorString();
    lock_.release(true);
    dropState();
    return Failure{storageError(QStringLiteral("No se pudo reabrir %1").arg(kvs), why)};
  }
  // The offsets still describe the old file, and deleted_ keeps its count, so a later write tries
  // again.
  if (replaced.isFailure()) {
    QFile::remove(kvsc);
    return replaced;
  }

  // Live frames of 20 and 30 bytes at offsets 40 and 100 move to 0 and 20, and writePos_ becomes
  // 50.
  qint64 offset = 0;
  for (auto& e : live) {
    *e.offset = offset;
    offset += e.length;
  }
  writePos_ = offset;
  deleted_ = 0;
  return Success{};
}

Result<void> FileKeyValueBox::clear() {
  if (!isOpen()) return Failure{boxNotOpenError(name_)};
  // The file is emptied first, so a failure leaves the memory state untouched.
  if (!file_.resize(0)) {
    return Failure{storageError(QStringLiteral("No se pudo vaciar la caja %1").arg(name_), file_.errorString())};
  }
  writePos_ = 0;
  index_.clear();
  intKeys_.clear();
  deleted_ = 0;
  return Success{};
}

}  // namespace tarnek
