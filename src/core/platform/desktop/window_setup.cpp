/*
 * Opens the window at a size fitted to its screen and later brings it back to the front, working
 * through WindowService alone. Sizing yields content sizes, which setUpWindow turns into outer
 * ones.
 */
#include "core/platform/desktop/window_setup.h"

#include <limits>

namespace tarnek::desktop {

void setUpWindow(WindowService& window, const QString& title, const std::function<void()>& startIntegration) {
  window.ensureInitialized();
  window.setTitle(title);

  // Infinity counts as unknown in the sizing, which then gives the preferred 420 by 760.
  constexpr double unknown = std::numeric_limits<double>::infinity();
  const std::optional<WindowSize> screen = window.screenSize();
  const WindowSizing sizing = screen ? computeWindowSizingForScreen(*screen) : computeWindowSizing(unknown, unknown);

  // Both sizes are read before any resize, so their difference is the current frame.
  const std::optional<WindowSize> content = window.contentSize();
  const WindowSize outer = window.size();
  const auto toOuter = [&](WindowSize target) {
    return content ? ventanaParaContenido(target, *content, outer) : target;
  };
  window.setMinimumSize(toOuter(sizing.minimum));
  window.setSize(toOuter(sizing.initial));
  window.center();
  window.show();
  window.focus();
  if (startIntegration) startIntegration();
}

void bringToFront(WindowService& window) {
  const auto ignoringErrors = [](auto&& call) {
    try {
      call();
    } catch (...) {
    }
  };
  ignoringErrors([&] { window.show(); });
  ignoringErrors([&] { window.restore(); });
  ignoringErrors([&] { window.focus(); });
}

}  // namespace tarnek::desktop
