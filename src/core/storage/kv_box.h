#pragma once

#include <QFile>
#include <QHash>
#include <functional>
#include <memory>

#include "core/storage/file_lock.h"
#include "core/storage/key_value_box.h"
#include "core/storage/kv_frame.h"

namespace tarnek {

// A box of the key-value store backed by its append-only file `<root>/<name>.kvs`: loaded whole
// when it opens, reads served from memory, every write one append. Damage at the tail is cut
// off when the box opens; dead frames are dropped by compaction into `<name>.kvsc`.
class FileKeyValueBox final : public KeyValueBox {
 public:
  FileKeyValueBox(QString name, BoxValueType type);
  ~FileKeyValueBox() override;
  FileKeyValueBox(const FileKeyValueBox&) = delete;
  FileKeyValueBox& operator=(const FileKeyValueBox&) = delete;

  // Opens the box in `root`, waiting for the lock on `<name>.lock` (`onLockBusy` runs once before
  // that wait when another process holds it). Opening an open box does nothing.
  Result<void> open(const QString& root, const std::function<void()>& onLockBusy = {});
  // Closes the files and deletes the lock file.
  void close();
  void setValueType(BoxValueType type) { type_ = type; }

  QString name() const override { return name_; }
  BoxValueType valueType() const override { return type_; }
  bool isOpen() const override { return open_; }

  std::optional<QString> getText(const QString& key) const override;
  std::optional<bool> getBool(const QString& key) const override;
  bool containsKey(const QString& key) const override;
  QStringList keys() const override;

  Result<void> putText(const QString& key, const QString& value) override;
  Result<void> putBool(const QString& key, bool value) override;
  Result<void> putAllText(const std::vector<std::pair<QString, QString>>& entries) override;
  Result<void> remove(const QString& key) override;
  Result<void> clear() override;

  // Copies the live frames into `<name>.kvsc` and puts it in place of the box file.
  Result<void> compact();

  // For tests and diagnostics.
  QString filePath() const;
  qint64 writePosition() const { return writePos_; }
  std::uint64_t deletedEntries() const { return deleted_; }

 private:
  struct Change {
    QString key;
    std::optional<kvs::StoredValue> value;  // absent: delete
  };
  Result<void> write(std::vector<Change> changes);
  const kvs::KeyIndex::Entry* liveEntry(const QString& key) const;
  void dropState();
  bool needsCompaction() const;
  Result<void> typeIs(BoxValueType type) const;
  QString path(const char* suffix) const;

  QString name_;
  BoxValueType type_;
  QString root_;
  QFile file_;
  FileLock lock_;
  kvs::KeyIndex index_;
  QHash<std::uint32_t, kvs::IndexEntry> intKeys_;
  std::uint64_t deleted_ = 0;
  qint64 writePos_ = 0;
  bool compacting_ = false;
  bool open_ = false;  // the box file is open (kept apart so reads need no call into QFile)
};

}  // namespace tarnek
