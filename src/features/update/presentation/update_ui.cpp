/*
 * Hands the update screens their dependencies from one process-wide factory and converts an
 * UpdateInfo to and from the map that QML holds. The factory runs again on each deps() call, and
 * three of its callbacks get a fallback when it leaves them empty. The two converters share their
 * key names, so a key renamed in one must be renamed in the other.
 */
#include "features/update/presentation/update_ui.h"

namespace tarnek {

namespace {
// The function-local static is built on first use, so install() works even when called during
// static initialisation.
std::function<UpdateUiDeps()>& source() {
  static std::function<UpdateUiDeps()> make;
  return make;
}
}  // namespace

void UpdateUi::install(std::function<UpdateUiDeps()> make) { source() = std::move(make); }

UpdateUiDeps UpdateUi::deps() {
  // Without a factory the set starts empty. Only the three callbacks below are filled in; the
  // others can stay empty, so a caller tests them before calling.
  UpdateUiDeps d = source() ? source()() : UpdateUiDeps{};
  if (!d.installSource) d.installSource = [] { return InstallSource::unknown; };
  if (!d.storeUpdateAvailable) d.storeUpdateAvailable = [] { return AndroidUpdater().isUpdateAvailable(); };
  if (!d.showSnackBar) {
    d.showSnackBar = [](const QString& text, SnackBarController::Kind kind) { SnackBarController::shared().show(text, kind); };
  }
  return d;
}

QVariantMap updateInfoToVariant(const UpdateInfo& info) {
  const AppVersionDto& m = info.manifest;
  return {{QStringLiteral("forced"), info.forced},
          {QStringLiteral("current"), info.current},
          {QStringLiteral("manifest"),
           QVariantMap{{QStringLiteral("latestVersion"), m.latestVersion},
                       {QStringLiteral("minSupported"), m.minSupported},
                       {QStringLiteral("mandatory"), m.mandatory},
                       {QStringLiteral("url"), m.url},
                       {QStringLiteral("notes"), m.notes},
                       {QStringLiteral("sha256"), m.sha256}}}};
}

UpdateInfo updateInfoFromVariant(const QVariantMap& map) {
  UpdateInfo info;
  info.forced = map.value(QStringLiteral("forced")).toBool();
  info.current = map.value(QStringLiteral("current")).toString();
  const QVariantMap m = map.value(QStringLiteral("manifest")).toMap();
  // A missing key keeps the manifest's own default, which value() would replace with an empty
  // string or false.
  if (m.contains(QStringLiteral("latestVersion"))) info.manifest.latestVersion = m.value(QStringLiteral("latestVersion")).toString();
  if (m.contains(QStringLiteral("minSupported"))) info.manifest.minSupported = m.value(QStringLiteral("minSupported")).toString();
  if (m.contains(QStringLiteral("mandatory"))) info.manifest.mandatory = m.value(QStringLiteral("mandatory")).toBool();
  info.manifest.url = m.value(QStringLiteral("url")).toString();
  info.manifest.notes = m.value(QStringLiteral("notes")).toString();
  // Normalised so that " AB12 " and "ab12" give the same digest text.
  info.manifest.sha256 = m.value(QStringLiteral("sha256")).toString().trimmed().toLower();
  return info;
}

}  // namespace tarnek
