/*
 * Builds the state holder behind the auto-connect switch: the box is read once for the starting
 * value, and later changes are written back to it.
 */
#include "features/settings/domain/auto_connect.h"

#include "core/utils/logger.h"

namespace tarnek {
namespace {
const QString kKey = QStringLiteral("autoConnect");

bool storedOn(const KeyValueBox& settings) {
  if (!settings.isOpen()) return false;
  return settings.getText(kKey) == QStringLiteral("true");
}
}  // namespace

std::unique_ptr<ControladorPersistente<bool>> autoConnectProvider(KeyValueBox& settings) {
  // The action holds a reference, so the box must outlive the holder.
  return std::make_unique<ControladorPersistente<bool>>(storedOn(settings), [&settings](const bool& on) {
    const auto written = settings.putText(kKey, on ? QStringLiteral("true") : QStringLiteral("false"));
    if (written.isFailure()) Logger::warning(QStringLiteral("autoConnect write failed: ") + written.error().toString());
  });
}

}  // namespace tarnek
