#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/platform/platform_paths.h"

namespace tarnek {

// Deletes the WireGuard configuration files (name containing "wg_" and ending in ".conf", any
// letter case) left in `<ProgramData>\TarnekVPN` and the temporary folder: they hold the
// private key. Only direct regular entries are touched; links and junctions are never followed.
class WgConfigSweep {
 public:
  // `separator` joins "TarnekVPN" to the program-data folder ("\" on Windows).
  explicit WgConfigSweep(PlatformPaths paths, QChar separator = nativeSeparator());

  // Folders to sweep: the program-data folder (when present and not blank) with "TarnekVPN",
  // then the temporary folder (when not blank); later duplicates, compared normalised, dropped.
  static QStringList wgConfigSweepDirs(const std::optional<QString>& programData, const QString& temporary,
                                       QChar separator = u'\\');
  // The paths, in order, whose file name matches the pattern and that are not `keep`
  // (compared normalised).
  static QStringList wgTempConfigsToSweep(const QStringList& paths, const std::optional<QString>& keep);
  // Sweeps `folders`; answers the deleted files. A folder that cannot be listed is skipped.
  static QStringList sweepFolders(const QStringList& folders, const std::optional<QString>& keep);

  // The sweep over the folders of the environment, sparing `keep`; answers the deleted files.
  QStringList cleanLeftoverConfigs(const std::optional<QString>& keep) const;
  QStringList sweepDirs() const { return dondeBuscarConfigs(); }

  static constexpr QChar nativeSeparator() {
#ifdef Q_OS_WIN
    return u'\\';
#else
    return u'/';
#endif
  }

 private:
  static QString normalizarRuta(const QString& path);
  // ProgramData; TEMP, else TMP, else the system temporary folder.
  QStringList dondeBuscarConfigs() const;

  PlatformPaths paths_;
  QChar separator_;
};

}  // namespace tarnek
