/*
 * Holds the application's theme mode and gives each ThemeSingleton animated colours. A new mode or
 * a system appearance change raises ThemeState::changed, and each ThemeSingleton answers it with
 * startFade. The animation then moves progress_ from 0 to 1, and blend uses it to mix from_ with
 * target().
 */
#include "core/theme/presentation/theme_controller.h"

namespace tarnek {

ThemeState::ThemeState() { connect(&system_, &SystemAppearance::changed, this, &ThemeState::changed); }

ThemeState& ThemeState::instance() {
  static ThemeState state;
  return state;
}

void ThemeState::setMode(ThemeMode mode) {
  if (mode == mode_) return;
  // Stored before the signal, so listeners that read the mode get the new one.
  mode_ = mode;
  emit changed();
}

ThemeSingleton::ThemeSingleton(QObject* parent) : QObject(parent), from_(target()) {
  fade_.setStartValue(0.0);
  fade_.setEndValue(1.0);
  fade_.setDuration(AppTheme::kThemeChangeMs);
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    progress_ = v.toDouble();
    emit colorsChanged();
  });
  connect(&ThemeState::instance(), &ThemeState::changed, this, [this] {
    emit modeChanged();
    startFade();
  });
}

void ThemeSingleton::startFade() {
  // Start from what shows now, so a change during a fade does not jump.
  ThemeColors now = target();
  // A colour field missing from this list would keep its target value in from_ and so would not
  // fade. The dark flag is not blended.
  for (auto field : {&ThemeColors::accent, &ThemeColors::pageBackground, &ThemeColors::card,
                     &ThemeColors::appBarBackground, &ThemeColors::appBarForeground, &ThemeColors::fieldFill,
                     &ThemeColors::fieldBorder, &ThemeColors::navigationBackground, &ThemeColors::navigationSelected,
                     &ThemeColors::navigationUnselected, &ThemeColors::focus, &ThemeColors::textPrimary,
                     &ThemeColors::textSecondary, &ThemeColors::outline, &ThemeColors::defaultSnackBar,
                     &ThemeColors::defaultSnackBarText}) {
    now.*field = blend(field);
  }
  from_ = now;
  // Reset only after the loop, because blend reads progress_ there.
  progress_ = 0.0;
  // Starting a running animation does nothing, so it must be stopped first to begin again at 0.
  fade_.stop();
  fade_.start();
  emit colorsChanged();
}

QColor ThemeSingleton::blend(QColor ThemeColors::*field) const {
  const QColor& a = from_.*field;
  const QColor& b = target().*field;
  if (progress_ >= 1.0) return b;
  // Halfway, a red of 26 going to 74 gives 26 + 48 * 0.5 = 50.
  auto mix = [&](float x, float y) { return x + (y - x) * static_cast<float>(progress_); };
  return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                          mix(a.alphaF(), b.alphaF()));
}

QColor ThemeSingleton::resalteDeFocoEnPestana(bool focused, const QColor& colour) {
  if (!focused) return QColor(Qt::transparent);
  QColor c = colour;
  // This replaces the colour's own alpha instead of multiplying it.
  c.setAlphaF(AppTheme::kFocusOverlayOpacity);
  return c;
}

QFont ThemeSingleton::font(int pixelSize, QFont::Weight weight) {
  QFont f(QString::fromLatin1(AppTheme::kFontFamily));
  // The size must be above zero, as QFont ignores other values with a warning.
  f.setPixelSize(pixelSize);
  f.setWeight(weight);
  return f;
}

}  // namespace tarnek
