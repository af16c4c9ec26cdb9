#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace tarnek {

// What a phone's block-store backup would keep across reinstalls. Holds a secret: no text form.
struct BlockStoreBackup {
  QString refreshToken;
  std::optional<QString> biometricEnabled;
};

// The platform block-store backup. The desktop has none: reads give nothing, writes and clears
// do nothing.
class BlockStore {
 public:
  explicit BlockStore(bool enabled = false) : enabled_(enabled) {}

  QCoro::Task<std::optional<BlockStoreBackup>> read() { co_return std::nullopt; }
  QCoro::Task<void> write(BlockStoreBackup) { co_return; }
  QCoro::Task<void> clear() { co_return; }
  bool enabled() const { return enabled_; }

 private:
  bool enabled_;
};

}  // namespace tarnek
