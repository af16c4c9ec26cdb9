#pragma once

#include "core/platform/tv_platform.h"

namespace tarnek::testing {

// Forces the television flag for a scope and puts the old value back. Set it before a QML
// engine loads: TvLayout's properties are constant for an engine's life.
class TvFlagScope {
 public:
  explicit TvFlagScope(bool on) : old_(TvPlatform::esTele) { TvPlatform::esTele = on; }
  ~TvFlagScope() { TvPlatform::esTele = old_; }
  TvFlagScope(const TvFlagScope&) = delete;
  TvFlagScope& operator=(const TvFlagScope&) = delete;

 private:
  bool old_;
};

}  // namespace tarnek::testing
