#pragma once

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "core/async/broadcast.h"
#include "core/l10n/connection_texts.h"
#include "core/utils/result.h"
#include "features/update/domain/desktop_updater.h"
#include "features/update/domain/install_source.h"
#include "features/update/domain/update_info.h"
#include "shared/extensions/snack_bar_controller.h"

namespace tarnek {

// What the update screens work with; the application fills it from the container.
struct UpdateUiDeps {
  // DesktopUpdater::downloadVerifyApply with the tunnel's disconnect as the before-start action.
  std::function<QCoro::Task<Result<void>>(QString current, AppVersionDto manifest, DesktopUpdater::Progress progress)>
      apply;
  // The latest check result (appUpdateProvider) and its changes.
  std::function<std::optional<UpdateInfo>()> latest;
  Broadcast<std::optional<UpdateInfo>>* changes = nullptr;
  // UrlLauncher::openExternalUrlIfSafe.
  std::function<bool(const QString& url)> openUrl;
  // Sets forcedUpdateBypassProvider.
  std::function<void()> bypassForcedUpdate;
  // Ends the process with exit code 0 (the desktop integration's quit).
  std::function<QCoro::Task<void>()> quit;
  std::function<InstallSource()> installSource;  // default: unknown
  std::function<bool()> storeUpdateAvailable;     // AndroidUpdater; default: false
  // Default: the window's snack bar.
  std::function<void(const QString& text, SnackBarController::Kind kind)> showSnackBar;
};

// The update screens' dependencies, installed once by the application (tools and tests set
// their own).
struct UpdateUi {
  static void install(std::function<UpdateUiDeps()> make);
  static UpdateUiDeps deps();
};

// An UpdateInfo for QML and back: {forced, current, manifest: {latestVersion, minSupported,
// mandatory, url, notes, sha256}}.
QVariantMap updateInfoToVariant(const UpdateInfo& info);
UpdateInfo updateInfoFromVariant(const QVariantMap& map);

namespace update_texts {
inline constexpr TextPair forcedTitle{"Update required", "Actualización requerida"};
inline constexpr TextPair forcedTextPrefix{"There's a new version of TarnekVPN (", "Hay una nueva versión de TarnekVPN ("};
inline constexpr TextPair forcedTextSuffix{"). You need to update to keep using the app.",
                                           "). Debes actualizar para seguir usando la app."};
inline constexpr TextPair installing{"Installing…", "Instalando…"};
inline constexpr TextPair downloading{"Downloading and verifying…", "Descargando y verificando…"};
inline constexpr TextPair updateNow{"Update now", "Actualizar ahora"};
inline constexpr TextPair downloadManually{"Download manually", "Descargar manualmente"};
inline constexpr TextPair continueWithout{"Continue without updating", "Continuar sin actualizar"};
inline constexpr TextPair currentVersion{"Current version: ", "Versión actual: "};
inline constexpr TextPair promptTitle{"Update available", "Nueva versión disponible"};
inline constexpr TextPair promptTextPrefix{"A new version of TarnekVPN (", "Hay una nueva versión de TarnekVPN ("};
inline constexpr TextPair promptTextSuffix{") is available. Update now?", "). ¿Quieres actualizar ahora?"};
inline constexpr TextPair later{"Later", "Después"};
inline constexpr TextPair noticeTitle{"Updating…", "Actualizando…"};
inline constexpr TextPair noticeText{
    "The app will close to install the update and reopen automatically. If it doesn't, open it again.",
    "La app se cerrará para instalar la actualización y se reabrirá sola. Si no se reabre, ábrela de nuevo."};
inline constexpr TextPair ok{"OK", "Aceptar"};
inline constexpr TextPair veil{"Downloading and verifying…", "Descargando y verificando…"};
}  // namespace update_texts

}  // namespace tarnek
