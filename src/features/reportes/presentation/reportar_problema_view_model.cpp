/*
 * Drives the report sheet: it holds the chosen kind and the draft, derives the counter, labels and
 * send permission on each read, and announces edits, language switches and sending progress
 * through one changed signal. Sending goes from send to enviar, which checks the draft, then to
 * run, which awaits the injected call, asks the sheet to close and shows a snack bar. The
 * dependencies come from a process-wide factory, which must be set before the object is created,
 * or straight from the second constructor.
 */
#include "features/reportes/presentation/reportar_problema_view_model.h"

#include "core/async/tasks.h"
#include "core/l10n/active_locale.h"
#include "core/l10n/connection_texts.h"
#include "features/reportes/domain/reporte_repository.h"

namespace tarnek {

namespace {

std::function<ReportarProblemaDeps()>& source() {
  static std::function<ReportarProblemaDeps()> make;
  return make;
}

const AppLocalizations& l10n() { return ActiveLocale::instance().localizations(); }

constexpr TextPair kTitle{"Report a problem", "Reportar un problema"};
constexpr TextPair kHint{"What happened? The more specific, the faster we fix it.",
                         "¿Qué ha pasado? Cuanto más concreto, antes lo arreglamos."};
constexpr TextPair kNote{"Your app version and system are attached so we can reproduce it. No IP address is sent.",
                         "Se adjuntan la versión de la app y tu sistema, para poder reproducirlo. No se envía ninguna "
                         "dirección IP."};
constexpr TextPair kSend{"Send", "Enviar"};
constexpr TextPair kThanks{"Thanks. We got it.", "Gracias. Lo hemos recibido."};
constexpr TextPair kFailed{"Could not send. Please try again.", "No se pudo enviar. Inténtalo de nuevo."};

}  // namespace

ReportarProblemaViewModel::ReportarProblemaViewModel(QObject* parent)
    : ReportarProblemaViewModel(source() ? source()() : ReportarProblemaDeps{}, parent) {}

// With no enviar in deps the sheet still works as a form, but sending returns at once. The snack
// bar gets a default here, so run can call it unchecked.
ReportarProblemaViewModel::ReportarProblemaViewModel(ReportarProblemaDeps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
  if (!deps_.showSnackBar) {
    deps_.showSnackBar = [](const QString& text, SnackBarController::Kind kind) { SnackBarController::shared().show(text, kind); };
  }
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &ReportarProblemaViewModel::changed);
}

void ReportarProblemaViewModel::setDependencies(std::function<ReportarProblemaDeps()> make) { source() = std::move(make); }

QVariantList ReportarProblemaViewModel::kinds() const {
  QVariantList out;
  for (const auto& kind : kReporteKinds) {
    const QString key = QString::fromLatin1(kind.key);
    out.append(QVariantMap{{QStringLiteral("key"), key},
                           {QStringLiteral("label"), kind.label.in(l10n())},
                           {QStringLiteral("selected"), key == kind_}});
  }
  return out;
}

// A key outside kReporteKinds is ignored, so kind_ always holds one of the listed keys.
void ReportarProblemaViewModel::setSelectedKind(const QString& key) {
  if (key == kind_) return;
  for (const auto& kind : kReporteKinds) {
    if (key == QLatin1String(kind.key)) {
      kind_ = key;
      emit changed();
      return;
    }
  }
}

// A surrogate pair counts once and a lone surrogate also counts as one, so "a😀" is three UTF-16
// units but two code points.
int ReportarProblemaViewModel::codePoints(const QString& text) {
  int n = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    ++n;
  }
  return n;
}

QString ReportarProblemaViewModel::limited(const QString& text, int max) {
  int n = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Tested before the next code point is consumed, so i sits on a boundary: "a😀b" with max 2
    // stops at i = 3 and keeps "a😀".
    if (n == max) return text.left(i);
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    ++n;
  }
  return text;
}

void ReportarProblemaViewModel::setText(const QString& text) {
  const QString next = limited(text);
  if (next == text_) {
    // The field may hold the uncut text: tell it the kept one.
    if (next != text) emit changed();
    return;
  }
  text_ = next;
  emit changed();
}

QString ReportarProblemaViewModel::counter() const {
  return QStringLiteral("%1/%2").arg(codePoints(text_)).arg(kMaxLength);
}

// Measures the trimmed text while the counter measures the raw one: "  hey  " shows 7/4000 but has
// only 3 code points to send, below the minimum of 5.
bool ReportarProblemaViewModel::canSend() const { return !sending_ && codePoints(text_.trimmed()) >= kMinLength; }

QVariantMap ReportarProblemaViewModel::texts() const {
  return {{QStringLiteral("title"), kTitle.in(l10n())},
          {QStringLiteral("hint"), kHint.in(l10n())},
          {QStringLiteral("note"), kNote.in(l10n())},
          {QStringLiteral("send"), kSend.in(l10n())}};
}

void ReportarProblemaViewModel::send() { fireAndForget(enviar()); }

QCoro::Task<void> ReportarProblemaViewModel::enviar() {
  const QString mensaje = text_.trimmed();
  // Repeats the canSend conditions because this can be called directly; sending_ stops a second
  // post while one is pending.
  if (codePoints(mensaje) < kMinLength || sending_ || !deps_.enviar) co_return;
  co_await run(QPointer<ReportarProblemaViewModel>(this), deps_, mensaje, kind_);
}

// Static, with its own copies of everything it uses, because the sheet can be destroyed during the
// await. The copy of deps also keeps the enviar closure alive until the call finishes.
QCoro::Task<void> ReportarProblemaViewModel::run(QPointer<ReportarProblemaViewModel> self, ReportarProblemaDeps deps,
                                                 QString mensaje, QString tipo) {
  self->sending_ = true;
  emit self->changed();
  const Result<void> result = co_await deps.enviar(std::move(mensaje), std::move(tipo));
  // A sheet destroyed while sending gets no signals, and no snack bar is shown either.
  if (!self) co_return;
  self->sending_ = false;
  emit self->changed();
  // A handler may dispose of the sheet, so the lines after this use only result and deps, not
  // self.
  emit self->closeRequested();
  if (result.isSuccess()) deps.showSnackBar(kThanks.in(l10n()), SnackBarController::Kind::normal);
  else deps.showSnackBar(kFailed.in(l10n()), SnackBarController::Kind::normal);
}

}  // namespace tarnek
