#pragma once

#include <QCoro/QCoroTask>

namespace tarnek {

// Television detection: the desktop is never a television, so the flag stays false.
class TvPlatform {
 public:
  TvPlatform() = delete;
  static inline bool esTele = false;
  static QCoro::Task<void> detect() { co_return; }
};

}  // namespace tarnek
