#pragma once

namespace tarnek::desktop {

// A width and height in logical pixels.
struct WindowSize {
  double width = 0;
  double height = 0;
  bool operator==(const WindowSize&) const = default;
};

// Content sizes the window opens with; `minimum` is what it may never shrink below.
struct WindowSizing {
  WindowSize minimum;
  WindowSize initial;
  bool operator==(const WindowSizing&) const = default;
};

namespace window_sizing {
inline constexpr double kPreferredWidth = 420;
inline constexpr double kPreferredHeight = 760;
inline constexpr double kSmallestWidth = 360;
inline constexpr double kSmallestHeight = 520;
inline constexpr double kScreenMarginWidth = 40;
inline constexpr double kScreenMarginHeight = 96;
}  // namespace window_sizing

// Sizing for the space available to the window; infinite, NaN or non-positive dimensions mean
// "unknown" and give the preferred length.
WindowSizing computeWindowSizing(double availableWidth, double availableHeight);
// Sizing for a screen of the given logical size (margins for the task bar and frame taken off).
WindowSizing computeWindowSizingForScreen(WindowSize screen);
// The outer window size that gives the content `target`, keeping the current frame (title bar,
// borders). Without a usable content size the target is answered unchanged.
WindowSize ventanaParaContenido(WindowSize target, WindowSize content, WindowSize window);

}  // namespace tarnek::desktop
