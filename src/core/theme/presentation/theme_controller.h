/*
 * Gives QML the colours, sizes and fonts of the active theme. ThemeState holds the chosen mode and
 * works out darkness from it and the system's appearance; ThemeSingleton keeps no mode of its own,
 * so mode() and dark() read that shared state on each call and setMode() writes through to it. The
 * colour properties all go through blend(), which takes a pointer to a ThemeColors member, so one
 * function and one signal, colorsChanged, serve them all. The other values are CONSTANT properties
 * backed by static functions and take no part in a fade.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

#include "core/theme/app_theme.h"
#include "core/theme/system_appearance.h"

class QQmlEngine;
class QJSEngine;

namespace tarnek {

// Process-wide appearance state: the user's mode and the system's appearance.
class ThemeState : public QObject {
  Q_OBJECT

 public:
  // The constructor is private, so callers share this one object instead of making their own.
  static ThemeState& instance();
  ThemeMode mode() const { return mode_; }
  void setMode(ThemeMode mode);
  // Worked out on each call and not stored, so it follows a change of either input without any
  // bookkeeping here.
  bool dark() const { return usesDarkTheme(mode_, system_.isDark()); }

 signals:
  // Carries no value: a listener has to read mode() and dark() again.
  void changed();

 private:
  ThemeState();
  SystemAppearance system_;
  // Until setMode() is called the theme follows the system.
  ThemeMode mode_ = ThemeMode::system;
};

// The QML singleton `Theme`: colours, radii, sizes and type styles of the active theme. A theme
// change fades every colour over 200 ms.
class ThemeSingleton : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Theme)
  QML_SINGLETON
  Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
  Q_PROPERTY(bool dark READ dark NOTIFY modeChanged)

#define TARNEK_THEME_COLOR(name) \
  Q_PROPERTY(QColor name READ name NOTIFY colorsChanged) \
 public: \
  QColor name() const { return blend(&ThemeColors::name); }
  TARNEK_THEME_COLOR(accent)
  TARNEK_THEME_COLOR(pageBackground)
  TARNEK_THEME_COLOR(card)
  TARNEK_THEME_COLOR(appBarBackground)
  TARNEK_THEME_COLOR(appBarForeground)
  TARNEK_THEME_COLOR(fieldFill)
  TARNEK_THEME_COLOR(fieldBorder)
  TARNEK_THEME_COLOR(navigationBackground)
  TARNEK_THEME_COLOR(navigationSelected)
  TARNEK_THEME_COLOR(navigationUnselected)
  TARNEK_THEME_COLOR(focus)
  TARNEK_THEME_COLOR(textPrimary)
  TARNEK_THEME_COLOR(textSecondary)
  TARNEK_THEME_COLOR(outline)
  TARNEK_THEME_COLOR(defaultSnackBar)
  TARNEK_THEME_COLOR(defaultSnackBarText)
#undef TARNEK_THEME_COLOR

#define TARNEK_THEME_CONSTANT(type, name, value) \
  Q_PROPERTY(type name READ name CONSTANT) \
 public: \
  static type name() { return value; }
  TARNEK_THEME_CONSTANT(QString, fontFamily, QString::fromLatin1(AppTheme::kFontFamily))
  TARNEK_THEME_CONSTANT(QColor, seed, QColor(AppTheme::kSeed))
  TARNEK_THEME_CONSTANT(QColor, filledButton, QColor(AppTheme::kSeed))
  TARNEK_THEME_CONSTANT(QColor, filledButtonText, QColor(Qt::white))
  TARNEK_THEME_CONSTANT(QColor, error, QColor(AppTheme::kError))
  TARNEK_THEME_CONSTANT(QColor, errorSnackBar, QColor(AppTheme::kErrorSnackBar))
  TARNEK_THEME_CONSTANT(QColor, successSnackBar, QColor(AppTheme::kSuccessSnackBar))
  TARNEK_THEME_CONSTANT(QColor, mutedGrey, QColor(AppTheme::kMutedGrey))
  TARNEK_THEME_CONSTANT(QColor, focusRing, QColor(AppTheme::kFocusRing))
  TARNEK_THEME_CONSTANT(QColor, scrim, QColor(0, 0, 0, 138))
  TARNEK_THEME_CONSTANT(int, cardRadius, AppTheme::kCardRadius)
  TARNEK_THEME_CONSTANT(int, buttonRadius, AppTheme::kButtonRadius)
  TARNEK_THEME_CONSTANT(int, textButtonRadius, AppTheme::kTextButtonRadius)
  TARNEK_THEME_CONSTANT(int, fieldRadius, AppTheme::kFieldRadius)
  TARNEK_THEME_CONSTANT(int, snackBarRadius, AppTheme::kSnackBarRadius)
  TARNEK_THEME_CONSTANT(int, buttonHeight, AppTheme::kButtonHeight)
  TARNEK_THEME_CONSTANT(int, focusBorder, AppTheme::kFocusBorder)
  TARNEK_THEME_CONSTANT(int, fieldFocusBorder, AppTheme::kFieldFocusBorder)
  TARNEK_THEME_CONSTANT(int, fieldErrorBorder, AppTheme::kFieldErrorBorder)
  TARNEK_THEME_CONSTANT(int, changeMs, AppTheme::kThemeChangeMs)
  TARNEK_THEME_CONSTANT(QFont, headlineMedium, font(28, QFont::Bold))
  TARNEK_THEME_CONSTANT(QFont, titleLarge, font(22, QFont::Medium))
  TARNEK_THEME_CONSTANT(QFont, titleMedium, font(16, QFont::Medium))
  TARNEK_THEME_CONSTANT(QFont, titleSmall, font(14, QFont::Medium))
  TARNEK_THEME_CONSTANT(QFont, bodyLarge, font(16, QFont::Normal))
  TARNEK_THEME_CONSTANT(QFont, bodyMedium, font(14, QFont::Normal))
  TARNEK_THEME_CONSTANT(QFont, bodySmall, font(12, QFont::Normal))
  TARNEK_THEME_CONSTANT(QFont, labelLarge, font(14, QFont::Medium))
  TARNEK_THEME_CONSTANT(QFont, labelMedium, font(12, QFont::Medium))
  TARNEK_THEME_CONSTANT(QFont, buttonLabel, font(16, QFont::DemiBold))
#undef TARNEK_THEME_CONSTANT

 public:
  explicit ThemeSingleton(QObject* parent = nullptr);
  // Ignores both engines and returns a new object on each call. Such objects share ThemeState, so
  // a mode set through one is what the others read.
  static ThemeSingleton* create(QQmlEngine*, QJSEngine*) { return new ThemeSingleton; }

  // The mode crosses into QML as text, so this conversion and themeModeFromString in the setter
  // have to agree on the spelling of each mode.
  QString mode() const { return toString(ThemeState::instance().mode()); }
  void setMode(const QString& mode) { ThemeState::instance().setMode(themeModeFromString(mode)); }
  // In system mode this can flip without a setMode() call, while the text of mode stays the same;
  // bindings on it refresh through modeChanged.
  bool dark() const { return ThemeState::instance().dark(); }

  // A button's border width: the focus border while focused, else `baseWidth`.
  Q_INVOKABLE static int cercoDeFoco(bool focused, int baseWidth = 0) {
    // Focus replaces the base width and does not add to it: with baseWidth 1, an unfocused button
    // gets 1 and a focused one kFocusBorder alone.
    return focused ? AppTheme::kFocusBorder : baseWidth;
  }
  // A tab's overlay: `colour` at 40 % while focused, else none.
  Q_INVOKABLE static QColor resalteDeFocoEnPestana(bool focused, const QColor& colour);

  // Static because the type-style accessors above, which call it, are static too.
  static QFont font(int pixelSize, QFont::Weight weight);

 signals:
  void modeChanged();
  // Separate from modeChanged, so colours can refresh many times during a fade without bindings on
  // mode or dark being evaluated again.
  void colorsChanged();

 private:
  // The member pointer, such as &ThemeColors::card, lets the same field be picked from any
  // ThemeColors object, the starting colours as well as the target's.
  QColor blend(QColor ThemeColors::*field) const;
  // Not stored: the target switches as soon as dark() does, so the colours a fade starts from need
  // their own copy in from_.
  const ThemeColors& target() const { return dark() ? AppTheme::dark() : AppTheme::light(); }
  void startFade();

  ThemeColors from_;
  double progress_ = 1.0;
  // Held by value, so the animation goes with the singleton and cannot tick on after it.
  QVariantAnimation fade_;
};

}  // namespace tarnek
