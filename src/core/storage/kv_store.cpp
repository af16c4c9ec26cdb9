/*
 * Keeps box objects in a map under their lower-cased names and opens them under one root folder.
 * At start-up initStore picks that folder, then initializeDependencies opens the boxes through
 * openBox, which gets each object from fileBox. The order matters because openBox reads the root
 * at the moment of opening, and a later setRoot leaves open boxes as they are.
 */
#include "core/storage/kv_store.h"

#include <QDir>
#include <exception>

#include "core/storage/atomic_file.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tarnek {

namespace {

BoxValueType knownType(const QString& name) {
  return name == boxes::kSettingsFlags ? BoxValueType::Bool : BoxValueType::Text;
}

QString fallbackRoot(const PlatformPaths& paths) {
  QString temp;
  try {
    temp = paths.temporary ? paths.temporary() : QString();
  } catch (const std::exception&) {
    return {};
  }
  if (temp.isEmpty()) return {};
#ifdef _WIN32
  const QString folder = QDir(temp).filePath(QStringLiteral("tarnekvpn-store"));
#else
  // The temporary folder can be shared by several users here, so the user id keeps their stores
  // apart: user 1000 gets "tarnekvpn-store-1000".
  const QString folder = QDir(temp).filePath(QStringLiteral("tarnekvpn-store-%1").arg(::getuid()));
#endif
  return ensurePrivateFolder(folder) ? QDir::cleanPath(folder) : QString();
}

}  // namespace

KeyValueStore& KeyValueStore::shared() {
  static KeyValueStore store;
  return store;
}

FileKeyValueBox& KeyValueStore::fileBox(const QString& name) {
  const QString key = name.toLower();
  auto it = boxes_.find(key);
  // The map holds pointers, so a reference given out earlier stays valid while more boxes are
  // added.
  if (it == boxes_.end()) it = boxes_.emplace(key, std::make_unique<FileKeyValueBox>(key, knownType(key))).first;
  return *it->second;
}

KeyValueBox& KeyValueStore::box(const QString& name) { return fileBox(name); }

Result<KeyValueBox*> KeyValueStore::openBox(const QString& name, BoxValueType type) {
  FileKeyValueBox& b = fileBox(name);
  if (b.isOpen()) return Success<KeyValueBox*>{&b};
  // Reached only while the box is closed: the caller's type replaces the one knownType chose from
  // the name. For an open box the type argument is ignored.
  b.setValueType(type);
  auto opened = b.open(root_.value_or(QString()), onLockBusy_);
  if (opened.isFailure()) return Failure{opened.error()};
  return Success<KeyValueBox*>{&b};
}

bool KeyValueStore::isBoxOpen(const QString& name) const {
  auto it = boxes_.find(name.toLower());
  return it != boxes_.end() && it->second->isOpen();
}

void KeyValueStore::closeAll() {
  // Closed boxes stay in the map, so references to them remain valid.
  for (auto& [name, b] : boxes_) b->close();
}

QString keyValueStoreRoot(const PlatformPaths& paths, const QString& dataSubdirectory) {
  QString folder;
  try {
    folder = paths.applicationSupport ? paths.applicationSupport() : QString();
  } catch (const std::exception&) {
    folder.clear();
  }
  if (!folder.isEmpty()) {
    if (!dataSubdirectory.isEmpty()) folder = QDir(folder).filePath(dataSubdirectory);
    folder = QDir::cleanPath(folder);
    // mkpath also succeeds when the folder already exists.
    if (QDir().mkpath(folder)) return folder;
  }
  return fallbackRoot(paths);
}

void initStore(KeyValueStore& store, const PlatformPaths& paths, const QString& dataSubdirectory) {
  // An empty root makes every open fail with "no folder".
  store.setRoot(keyValueStoreRoot(paths, dataSubdirectory));
}

Result<void> initializeDependencies(KeyValueStore& store) {
  const std::pair<const QString*, BoxValueType> order[] = {
      {&boxes::kConfigCache, BoxValueType::Text},
      {&boxes::kServersCache, BoxValueType::Text},
      {&boxes::kConnectionProfileCache, BoxValueType::Text},
      {&boxes::kSettings, BoxValueType::Text},
      {&boxes::kSettingsFlags, BoxValueType::Bool},
  };
  for (const auto& [name, type] : order) {
    auto opened = store.openBox(*name, type);
    if (opened.isFailure()) return Failure{opened.error()};
  }
  return Success{};
}

}  // namespace tarnek
