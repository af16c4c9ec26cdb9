/*
 * Records a funnel step by setting its flag and sending it, and stores it in a JSON list when the
 * send reports failure. apunta handles one new step, while vaciaPendientes resends the stored list
 * through reenvia; both send with manda. encola and reenvia run as tasks of pendientes_, since
 * each reads the list and later writes it back whole. Failures and exceptions in the two public
 * tasks become log warnings.
 */
#include "core/telemetry/embudo.h"

#include <exception>

#include "core/config/app_config.h"
#include "core/json/json.h"
#include "core/utils/logger.h"

namespace tarnek {

namespace {

// Call it only inside a catch block: the bare throw rethrows the exception being handled, and with
// none active it ends the program.
QString describeCurrentException() {
  try {
    throw;
  } catch (const AppError& e) {
    return e.toString();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("error desconocido");
  }
}

void warnApunta(PasoDelEmbudo paso, const QString& error) {
  Logger::warning(QStringLiteral("No se pudo apuntar el paso de embudo %1: %2").arg(textoDelPaso(paso), error));
}

void warnVaciado(const QString& error) {
  Logger::warning(QStringLiteral("No se pudieron vaciar los pasos de embudo pendientes: %1").arg(error));
}

}  // namespace

// The sender, identity and boxes are held by reference, so they must outlive this object.
Embudo::Embudo(FunnelSender& sender, InstallIdentity& installIdentity, KeyValueBox& settings, KeyValueBox& flags,
               VersionFn version)
    : sender_(sender),
      installIdentity_(installIdentity),
      settings_(settings),
      flags_(flags),
      version_(version ? std::move(version) : VersionFn(&Embudo::versionInstalada)) {}

QString Embudo::claveDelPaso(PasoDelEmbudo paso) { return QStringLiteral("embudo_") + textoDelPaso(paso); }

QCoro::Task<std::optional<QString>> Embudo::versionInstalada() {
  const QString version = config::appVersion();
  if (version.isEmpty()) co_return std::nullopt;
  co_return version;
}

// A closed box, a missing flag or an exception all read as "not recorded", so apunta goes on with
// the step.
bool Embudo::yaApuntado(PasoDelEmbudo paso) const {
  try {
    return flags_.isOpen() && flags_.getBool(claveDelPaso(paso)).value_or(false);
  } catch (...) {
    return false;
  }
}

QCoro::Task<void> Embudo::apunta(PasoDelEmbudo paso) {
  if (yaApuntado(paso)) co_return;
  try {
    // The flag goes first, synchronously: a second apunta started meanwhile stops above.
    if (flags_.isOpen()) {
      Result<void> flagged = flags_.putBool(claveDelPaso(paso), true);
      if (flagged.isFailure()) {
        // Without a stored flag the step is neither sent nor queued, so a later apunta can try it
        // again from the start.
        warnApunta(paso, flagged.error().toString());
        co_return;
      }
    }
    if (co_await manda(paso)) co_return;
    // The flag is already set here, so later apunta calls stop early and the stored list is what
    // carries the step to another attempt.
    Result<void> queued = co_await pendientes_.run([this, paso] { return encola(paso); });
    if (queued.isFailure()) warnApunta(paso, queued.error().toString());
  } catch (...) {
    warnApunta(paso, describeCurrentException());
  }
}

QCoro::Task<void> Embudo::vaciaPendientes() {
  try {
    Result<void> done = co_await pendientes_.run([this] { return reenvia(); });
    if (done.isFailure()) warnVaciado(done.error().toString());
  } catch (...) {
    warnVaciado(describeCurrentException());
  }
}

QCoro::Task<bool> Embudo::manda(PasoDelEmbudo paso) {
  const std::optional<QString> hash = co_await installIdentity_.hash();
  // Answering true keeps apunta from queueing the step and makes reenvia leave it out of the list
  // it writes back.
  if (!hash) co_return true;
  json::Json body = json::Json::object();
  body["step"] = json::str(textoDelPaso(paso));
  body["install_hash"] = json::str(*hash);
  body["platform"] = "windows";
  std::optional<QString> version;
  try {
    version = co_await version_();
  } catch (...) {
    version.reset();  // an unreadable version leaves the member out
  }
  if (version && !version->isEmpty()) body["app_version"] = json::str(*version);
  Result<void> sent = co_await sender_.send(std::move(body));
  co_return sent.isSuccess();
}

QList<PasoDelEmbudo> Embudo::leePendientes() const {
  QList<PasoDelEmbudo> pasos;
  if (!settings_.isOpen()) return pasos;
  const std::optional<QString> stored = settings_.getText(QLatin1String(kPendientesKey));
  if (!stored || stored->isEmpty()) return pasos;
  const std::optional<json::Json> parsed = json::parse(stored->toUtf8());
  if (!parsed || !parsed->is_array()) return pasos;
  for (const json::Json& element : *parsed) {
    const std::optional<QString> texto = json::asText(element);
    // An element that asText cannot read discards the whole list, including steps already
    // collected. A readable but unknown text is only skipped: ["otro","app_instalada"] gives just
    // appInstalada.
    if (!texto) return {};
    if (std::optional<PasoDelEmbudo> paso = pasoDesdeTexto(*texto)) pasos << *paso;
  }
  return pasos;
}

Result<void> Embudo::guardaPendientes(const QList<PasoDelEmbudo>& pasos) {
  // With the box closed nothing is stored, yet the caller sees success and logs no warning.
  if (!settings_.isOpen()) return Success{};
  if (pasos.isEmpty()) return settings_.remove(QLatin1String(kPendientesKey));
  json::Json array = json::Json::array();
  // The first kMaxPendientes steps are kept and later ones are cut. encola adds no repeats and
  // there are four steps, so the limit matters only when the stored text itself holds repeats.
  for (qsizetype i = 0; i < pasos.size() && i < kMaxPendientes; ++i) array.push_back(json::str(textoDelPaso(pasos[i])));
  return settings_.putText(QLatin1String(kPendientesKey), json::toQString(json::dump(array)));
}

QCoro::Task<Result<void>> Embudo::encola(PasoDelEmbudo paso) {
  QList<PasoDelEmbudo> pasos = leePendientes();
  if (pasos.contains(paso)) co_return Success{};
  pasos << paso;
  co_return guardaPendientes(pasos);
}

QCoro::Task<Result<void>> Embudo::reenvia() {
  const QList<PasoDelEmbudo> pasos = leePendientes();
  if (pasos.isEmpty()) co_return Success{};
  QList<PasoDelEmbudo> pendientes;
  // The stored list stays untouched until every send has been tried. If the second of three steps
  // fails, only that one is written back; if none fails, the empty list removes the key.
  for (PasoDelEmbudo paso : pasos) {
    if (!co_await manda(paso)) pendientes << paso;
  }
  co_return guardaPendientes(pendientes);
}

}  // namespace tarnek
