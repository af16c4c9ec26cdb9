/*
 * Works out the window's content size from the space available, and the outer size that yields a
 * given content size. It is plain arithmetic without Qt or stored state.
 */
#include "core/platform/desktop/window_sizing.h"

#include <algorithm>
#include <cmath>

namespace tarnek::desktop {

namespace {

double fit(double preferred, double available, double smallest) {
  if (!std::isfinite(available) || !(available > 0)) return preferred;
  // The smallest length wins over the available one: a screen 768 high leaves 672, which is used,
  // while one 600 high leaves 504 and gives 520.
  return std::max(smallest, std::min(preferred, available));
}

}  // namespace

WindowSizing computeWindowSizing(double availableWidth, double availableHeight) {
  using namespace window_sizing;
  const double width = fit(kPreferredWidth, availableWidth, kSmallestWidth);
  const double height = fit(kPreferredHeight, availableHeight, kSmallestHeight);
  return WindowSizing{
      .minimum = {std::min(width, kPreferredWidth), std::min(height, kPreferredHeight)},
      .initial = {width, height},
  };
}

WindowSizing computeWindowSizingForScreen(WindowSize screen) {
  return computeWindowSizing(screen.width - window_sizing::kScreenMarginWidth,
                             screen.height - window_sizing::kScreenMarginHeight);
}

WindowSize ventanaParaContenido(WindowSize target, WindowSize content, WindowSize window) {
  if (!(content.width > 0) || !(content.height > 0)) return target;
  // A window of 436 around a content of 420 has a frame of 16, so a target of 400 gives 416.
  const double frameWidth = std::max(0.0, window.width - content.width);
  const double frameHeight = std::max(0.0, window.height - content.height);
  return {target.width + frameWidth, target.height + frameHeight};
}

}  // namespace tarnek::desktop
