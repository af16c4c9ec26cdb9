/*
 * Converts theme modes to and from text, decides whether dark applies, and holds the light and
 * dark colour tables. The tables are built on first use and then handed out by reference. The
 * texts written by toString are read back by themeModeFromString as the same mode.
 */
#include "core/theme/app_theme.h"

namespace tarnek {

ThemeMode themeModeFromString(const QString& text) {
  if (text == QLatin1String("light")) return ThemeMode::light;
  if (text == QLatin1String("dark")) return ThemeMode::dark;
  // Matching is case-sensitive, so "Dark" and an empty text also give system.
  return ThemeMode::system;
}

QString toString(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light: return QStringLiteral("light");
    case ThemeMode::dark: return QStringLiteral("dark");
    case ThemeMode::system: break;
  }
  return QStringLiteral("system");
}

bool usesDarkTheme(ThemeMode mode, bool systemDark) {
  // The system's appearance counts only in system mode: light with a dark system stays light.
  return mode == ThemeMode::dark || (mode == ThemeMode::system && systemDark);
}

// The static is built once and lives until the program ends, so callers may keep the reference.
// The initialisers must follow the order of the fields in ThemeColors.
const ThemeColors& AppTheme::light() {
  static const ThemeColors colors{
      .dark = false,
      .accent = QColor(0x1A73E8),
      .pageBackground = QColor(0xF8F9FA),
      .card = QColor(Qt::white),
      .appBarBackground = QColor(Qt::white),
      .appBarForeground = QColor(0x212121),
      .fieldFill = QColor(0xF8F9FA),
      .fieldBorder = QColor(0xE0E0E0),
      .navigationBackground = QColor(Qt::white),
      .navigationSelected = QColor(0x1A73E8),
      .navigationUnselected = QColor(0x757575),
      .focus = QColor(0, 0, 0, 31),  // the toolkit's default focus overlay (12 % of the text colour)
      .textPrimary = QColor(0x212121),
      .textSecondary = QColor(0x5F6368),
      .outline = QColor(0xE0E0E0),
      .defaultSnackBar = QColor(0x323232),
      .defaultSnackBarText = QColor(Qt::white),
  };
  return colors;
}

const ThemeColors& AppTheme::dark() {
  // The focus alpha of 102 out of 255 is 0.4, equal to kFocusOverlayOpacity.
  static const ThemeColors colors{
      .dark = true,
      .accent = QColor(0x4A9AF5),
      .pageBackground = QColor(0x121212),
      .card = QColor(0x2C2C2C),
      .appBarBackground = QColor(0x1E1E1E),
      .appBarForeground = QColor(0xE0E0E0),
      .fieldFill = QColor(0x1E1E1E),
      .fieldBorder = QColor(0x424242),
      .navigationBackground = QColor(0x1E1E1E),
      .navigationSelected = QColor(0x4A9AF5),
      .navigationUnselected = QColor(0x9E9E9E),
      .focus = QColor(0x1A, 0x73, 0xE8, 102),  // #1A73E8 at 40 %
      .textPrimary = QColor(0xE0E0E0),
      .textSecondary = QColor(0xB0B0B0),
      .outline = QColor(0x424242),
      .defaultSnackBar = QColor(0xE0E0E0),
      .defaultSnackBarText = QColor(0x212121),
  };
  return colors;
}

}  // namespace tarnek
