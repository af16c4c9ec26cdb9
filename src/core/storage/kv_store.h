#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/platform/platform_paths.h"
#include "core/storage/kv_box.h"

namespace tarnek {

// The boxes of the key-value store, by name, under one root folder. box(name) always answers a
// box object that lives as long as the store; it stays "not open" until openBox succeeds.
class KeyValueStore {
 public:
  // The store the application uses.
  static KeyValueStore& shared();

  void setRoot(QString root) { root_ = std::move(root); }
  const std::optional<QString>& root() const { return root_; }
  // Runs once before waiting for a box lock that another process holds (tests watch it).
  void setLockWaitHook(std::function<void()> hook) { onLockBusy_ = std::move(hook); }

  // Opens the box once; opening an open box answers it again.
  Result<KeyValueBox*> openBox(const QString& name, BoxValueType type);
  KeyValueBox& box(const QString& name);
  FileKeyValueBox& fileBox(const QString& name);
  bool isBoxOpen(const QString& name) const;
  void closeAll();

 private:
  std::optional<QString> root_;
  std::map<QString, std::unique_ptr<FileKeyValueBox>> boxes_;
  std::function<void()> onLockBusy_;
};

// The folder where the box files live: the application-support folder, followed by the data
// subfolder when there is one. When that folder cannot be had, a per-user owner-only folder
// inside the temporary folder; empty when not even that can be created.
QString keyValueStoreRoot(const PlatformPaths& paths, const QString& dataSubdirectory);

// Sets the store's root by the rule above (start-up step before initializeDependencies).
void initStore(KeyValueStore& store, const PlatformPaths& paths, const QString& dataSubdirectory);

// Opens the five boxes in order: config_cache, servers_cache, connection_profile_cache, settings
// (text) and settings_flags (bool). Stops at the first failure; boxes opened before it stay open.
Result<void> initializeDependencies(KeyValueStore& store);

}  // namespace tarnek
