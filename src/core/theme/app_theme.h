#pragma once

#include <QColor>
#include <QString>

namespace tarnek {

enum class ThemeMode { system, light, dark };

// "light" → light, "dark" → dark, anything else → system.
ThemeMode themeModeFromString(const QString& text);
QString toString(ThemeMode mode);
// Whether the dark theme applies for a mode and the system's current appearance.
bool usesDarkTheme(ThemeMode mode, bool systemDark);

// One theme's colours. Meaningful colours are opaque RGB.
struct ThemeColors {
  bool dark = false;
  QColor accent;
  QColor pageBackground;
  QColor card;
  QColor appBarBackground;
  QColor appBarForeground;
  QColor fieldFill;
  QColor fieldBorder;
  QColor navigationBackground;
  QColor navigationSelected;
  QColor navigationUnselected;
  QColor focus;           // general focus colour (translucent)
  QColor textPrimary;       // body text
  QColor textSecondary;  // secondary text
  QColor outline;
  QColor defaultSnackBar;
  QColor defaultSnackBarText;
};

// The two themes and the values both share.
struct AppTheme {
  static const ThemeColors& light();
  static const ThemeColors& dark();

  static constexpr const char* kSeed = "#1A73E8";
  static constexpr const char* kFontFamily = "Inter";
  static constexpr const char* kError = "#E53935";
  static constexpr const char* kErrorSnackBar = "#D32F2F";    // Material red 700
  static constexpr const char* kSuccessSnackBar = "#388E3C";  // Material green 700
  static constexpr const char* kMutedGrey = "#757575";
  static constexpr const char* kFocusRing = "#4A9AF5";

  static constexpr int kCardRadius = 16;
  static constexpr int kButtonRadius = 12;
  static constexpr int kTextButtonRadius = 8;
  static constexpr int kFieldRadius = 12;
  static constexpr int kSnackBarRadius = 12;
  static constexpr int kButtonHeight = 52;
  static constexpr int kFocusBorder = 3;     // buttons with the focus
  static constexpr int kFieldFocusBorder = 2;
  static constexpr int kFieldErrorBorder = 1;
  static constexpr int kThemeChangeMs = 200;
  static constexpr double kFocusOverlayOpacity = 0.4;
};

}  // namespace tarnek
