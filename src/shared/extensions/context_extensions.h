#pragma once

#include <functional>

#include "core/l10n/app_error_l10n.h"
#include "core/l10n/generated/app_localizations.h"
#include "shared/extensions/snack_bar_controller.h"

namespace tarnek {

class AppRouter;

// Operations every screen has: its texts, error texts, snack bars and closing itself.
class ScreenContext {
 public:
  ScreenContext(std::function<const AppLocalizations&()> l10n, SnackBarController& snackBars, AppRouter* router)
      : l10n_(std::move(l10n)), snackBars_(snackBars), router_(router) {}

  const AppLocalizations& l10n() const { return l10n_(); }
  QString errorText(const AppError& error) const { return AppErrorL10n::localized(error, l10n()); }

  void showAppError(const AppError& error) { showErrorSnackBar(errorText(error)); }
  void showErrorSnackBar(const QString& text) { showSnackBar(text, true); }
  void showSnackBar(const QString& text, bool isError = false) {
    snackBars_.show(text, isError ? SnackBarController::Kind::error : SnackBarController::Kind::normal);
  }
  void showSuccessSnackBar(const QString& text) { snackBars_.show(text, SnackBarController::Kind::success); }

  // Back one screen, or to `fallback` when there is nothing to go back to.
  void cerrarPantalla(const QString& fallback);

 private:
  std::function<const AppLocalizations&()> l10n_;
  SnackBarController& snackBars_;
  AppRouter* router_;
};

}  // namespace tarnek
