/*
 * Gives QML the texts of the active language as callable JavaScript values. The object stores no
 * language itself: reads and writes go to ActiveLocale, whose change signal is passed on as
 * `changed` so that bindings read the properties again. Plain texts are chosen by swapping one
 * JavaScript function for another, while error texts go through a cached function that calls back
 * into C++, where the script's maps become AppError or ValidationDetail values.
 */
#include "core/l10n/presentation/app_locale_singleton.h"

#include <QJSEngine>

#include "core/l10n/active_locale.h"
#include "core/l10n/app_error_l10n.h"

namespace tarnek {
namespace {

QMap<QString, double> numbers(const QVariant& value) {
  QMap<QString, double> out;
  const QVariantMap map = value.toMap();
  for (auto it = map.begin(); it != map.end(); ++it) {
    bool ok = false;
    const double d = it.value().toDouble(&ok);
    // QVariant converts a bool to 1 or 0 and reports success, so the type test is needed to keep
    // flags out. {"min": 8, "strict": true, "name": "abc"} leaves only min = 8, and a numeric
    // string such as "8" is accepted too.
    if (ok && it.value().typeId() != QMetaType::Bool) out.insert(it.key(), d);
  }
  return out;
}

}  // namespace

AppLocaleSingleton::AppLocaleSingleton(QJSEngine* engine, QObject* parent) : QObject(parent), engine_(engine) {
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &AppLocaleSingleton::changed);
  if (engine_ != nullptr) {
    // The outer parentheses make this an expression, so `evaluate` returns the function itself; a
    // nameless function standing as a statement would be a syntax error.
    pickEnglish_ = engine_->evaluate(QStringLiteral("(function (english, spanish) { return english })"));
    pickSpanish_ = engine_->evaluate(QStringLiteral("(function (english, spanish) { return spanish })"));
  }
}

// Returns a different function after a language change. Without an engine both members are still
// undefined, and so is the result.
QJSValue AppLocaleSingleton::t() const { return spanish() ? pickSpanish_ : pickEnglish_; }

QJSValue AppLocaleSingleton::errorTextFunction() const {
  if (engine_ == nullptr) return {};
  // A default-constructed QJSValue is undefined, which marks the function as not built yet. Later
  // reads reuse the cached one.
  if (errorText_.isUndefined()) {
    const QJSValue make = engine_->evaluate(
        QStringLiteral("(function (l10n) { return function (error) { return l10n.errorTextOf(error || {}) } })"));
    // The factory is called once so that the inner function captures this object as `l10n`. The
    // cast is needed because `newQObject` takes a non-const pointer and this getter is const.
    errorText_ = make.call({engine_->newQObject(const_cast<AppLocaleSingleton*>(this))});
  }
  return errorText_;
}

QString AppLocaleSingleton::language() const { return ActiveLocale::instance().language(); }
void AppLocaleSingleton::setLanguage(const QString& language) { ActiveLocale::instance().setLanguage(language); }
bool AppLocaleSingleton::spanish() const { return ActiveLocale::instance().localizations().isSpanish(); }

QString AppLocaleSingleton::errorTextOf(const QVariantMap& error) const {
  // Absent keys turn into an empty code, an empty message and no parameters, so the `{}` that the
  // script passes for a missing error is accepted.
  const AppError e(error.value(QStringLiteral("code")).toString(), error.value(QStringLiteral("message")).toString(),
                   std::nullopt, {}, numbers(error.value(QStringLiteral("params"))));
  // The language is looked up on each call, which lets the cached script function outlive a
  // language change.
  return AppErrorL10n::localized(e, ActiveLocale::instance().localizations());
}

QJSValue AppLocaleSingleton::fieldErrorsFunction() const {
  if (engine_ == nullptr) return {};
  if (fieldErrors_.isUndefined()) {
    const QJSValue make = engine_->evaluate(QStringLiteral(
        "(function (l10n) { return function (details, field) { return l10n.fieldErrorsOf(details || [], field) } })"));
    fieldErrors_ = make.call({engine_->newQObject(const_cast<AppLocaleSingleton*>(this))});
  }
  return fieldErrors_;
}

QString AppLocaleSingleton::fieldErrorsOf(const QVariantList& details, const QString& field) const {
  QVector<ValidationDetail> list;
  for (const auto& item : details) {
    const QVariantMap m = item.toMap();
    // Order is kept, since the joined text follows it. An item that is not a map is still added,
    // with an empty field and code.
    list.append({m.value(QStringLiteral("field")).toString(), m.value(QStringLiteral("code")).toString(),
                 numbers(m.value(QStringLiteral("params")))});
  }
  return ValidacionesPorCampo::paraCampo(list, field, ActiveLocale::instance().localizations()).value_or(QString());
}

}  // namespace tarnek
