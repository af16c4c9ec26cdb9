/*
 * Turns client and summary records into the texts, colours and variant maps the screens show, and
 * turns such maps and typed text back into values. Nothing is kept between calls: translated words
 * come from the localizations passed in, so a caller has to ask again after a language change. A
 * client map draws its label from the status chip and its bar from the usage figures, whose colour
 * depends on the percentage alone. The reverse conversion reads part of that map by the same
 * string keys, so a key renamed on one side must be renamed on the other.
 */
#include "features/management/presentation/management_view_logic.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

#include "core/config/app_config.h"
#include "core/utils/format.h"
#include "core/utils/rounding.h"
#include "features/management/presentation/management_texts.h"

namespace tarnek::management_view {

namespace t = management_texts;

QString title(UserRole role, const AppLocalizations& l10n) {
  return (role == UserRole::admin ? t::titleAdmin : t::titleSeller).in(l10n);
}

QVector<ManagedClientDto> filter(const QVector<ManagedClientDto>& clients, const QString& search) {
  // Only the blank test trims. The match itself keeps typed blanks, so "blue " finds "Blue Team"
  // but not "Blue".
  if (search.trimmed().isEmpty()) return clients;
  const QString needle = search.toLower();
  QVector<ManagedClientDto> out;
  for (const auto& c : clients) {
    if (c.displayName.toLower().contains(needle)) out.append(c);
  }
  return out;
}

QString emptyText(const QString& search, const AppLocalizations& l10n) {
  // Uses the same blank test as `filter`, so a search made of spaces gives the "no clients" text
  // and not a quoted run of blanks.
  if (search.trimmed().isEmpty()) return t::noClients.in(l10n);
  return t::noResults.in(l10n) + QLatin1Char('"') + search + QStringLiteral("\".");
}

QString wholeGb(double gb) { return QString::number(roundHalfAwayFromZero(gb)) + QStringLiteral(" GB"); }

QVariantList summaryTiles(const ManagementSummaryDto& s, const AppLocalizations& l10n) {
  // Icon names are fixed ASCII identifiers and are not translated, unlike the labels. The three
  // keys are the ones listed in the header for the tiles.
  auto tile = [](const char* icon, const QString& label, const QString& value) {
    return QVariantMap{{QStringLiteral("icon"), QString::fromLatin1(icon)},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("value"), value}};
  };
  return {tile("people", t::tileClients.in(l10n), QString::number(s.totalClients)),
          tile("wallet", t::tileBalance.in(l10n), wholeGb(s.balanceGb)),
          tile("data_usage", t::tileUsage.in(l10n), wholeGb(s.totalGbUsed))};
}

// The comparison is exact and case-sensitive. A status outside this list still gets a chip: its
// raw text, untranslated, in the same grey as "expired".
Chip statusChip(const QString& status, const AppLocalizations& l10n) {
  if (status == QLatin1String("active")) return {t::statusActive.in(l10n), QStringLiteral("#00C853")};
  if (status == QLatin1String("expired")) return {t::statusExpired.in(l10n), QStringLiteral("#9E9E9E")};
  if (status == QLatin1String("suspended")) return {t::statusSuspended.in(l10n), QStringLiteral("#FF9800")};
  if (status == QLatin1String("pending")) return {t::statusPending.in(l10n), QStringLiteral("#FF9800")};
  if (status == QLatin1String("revoked")) return {t::statusRevoked.in(l10n), QStringLiteral("#E53935")};
  return {status, QStringLiteral("#9E9E9E")};
}

// The thresholds run from highest to lowest and the first match wins, so the order matters. Each
// bound belongs to the upper level: 80 gives #FF5722, 79.9 gives #FFC107.
QString levelColor(double p) {
  if (p >= 100) return QStringLiteral("#E53935");
  if (p >= 80) return QStringLiteral("#FF5722");
  if (p >= 50) return QStringLiteral("#FFC107");
  return QStringLiteral("#4CAF50");
}

// Without a cap the fraction stays 0 and the warning stays off whatever the percentage says, while
// the colour still follows the percentage. With a cap of 10 and 120 % used, the bar is full (1.0),
// the colour is #E53935 and the warning is on.
UsageBar usageBar(const ClientUsageDto& usage, const AppLocalizations& l10n) {
  const double p = usage.percentageUsed;
  UsageBar bar;
  bar.color = levelColor(p);
  // The clamp comes before the division so that a percentage above 100 or below 0 cannot push the
  // fraction outside 0..1. The colour and the warning use the unclamped value.
  bar.fraction = usage.dataCapGb ? std::clamp(p, 0.0, 100.0) / 100.0 : 0.0;
  bar.line = AppFormat::bytes(usage.bytesUsed) + QStringLiteral(" / ") +
             (usage.dataCapGb ? QString::number(*usage.dataCapGb) + QStringLiteral(" GB") : t::noLimit.in(l10n));
  bar.warning = usage.dataCapGb.has_value() && p >= 80;
  bar.warningText = bar.warning ? t::overEighty.in(l10n) : QString();
  return bar;
}

QString formatLastActive(const ManagedClientDto& client) {
  if (!client.lastActiveAt) return AppFormat::missingDate();
  return AppFormat::dateTimeFromIso(client.lastActiveAt);
}

// Takes an optional sign and ASCII digits only: " 25 " and "+25" give 25, while "1.5", "1e3" and
// an empty text give nothing.
std::optional<std::int64_t> parseLimit(const QString& text) {
  static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
  const QString trimmed = text.trimmed();
  if (!whole.match(trimmed).hasMatch()) return std::nullopt;
  bool ok = false;
  const qlonglong value = trimmed.toLongLong(&ok);
  // The pattern lets through numbers that are too long for 64 bits, such as 9223372036854775808;
  // `ok` is false for those. Zero and negative numbers also match the pattern and are turned away
  // here.
  if (!ok || value <= 0) return std::nullopt;
  return value;
}

// Holds both display texts and raw values. `planText` has a placeholder when there is no plan,
// while `planName` is then left out, so the placeholder is not read back as a plan name by
// `clientFromMap`.
QVariantMap clientMap(const ManagedClientDto& c, const AppLocalizations& l10n) {
  const Chip chip = statusChip(c.status, l10n);
  const UsageBar bar = usageBar(c.usage, l10n);
  QVariantMap m{
      {QStringLiteral("id"), c.id},
      {QStringLiteral("displayName"), c.displayName},
      {QStringLiteral("status"), c.status},
      {QStringLiteral("chipText"), chip.text},
      {QStringLiteral("chipColor"), chip.color},
      {QStringLiteral("lastActive"), formatLastActive(c)},
      {QStringLiteral("peakDevices"), c.peakDevices ? QString::number(*c.peakDevices) : AppFormat::missingDate()},
      {QStringLiteral("usage"), QVariantMap{{QStringLiteral("fraction"), bar.fraction},
                                            {QStringLiteral("color"), bar.color},
                                            {QStringLiteral("line"), bar.line},
                                            {QStringLiteral("warning"), bar.warning},
                                            {QStringLiteral("warningText"), bar.warningText}}},
      {QStringLiteral("hasDetail"), !c.id.isEmpty()},
      {QStringLiteral("dataCapGb"), c.usage.dataCapGb ? QVariant::fromValue<qint64>(*c.usage.dataCapGb) : QVariant(-1)},
      {QStringLiteral("limitSubtitle"), c.usage.dataCapGb ? QString::number(*c.usage.dataCapGb) + t::perMonth.in(l10n)
                                                          : t::noLimit.in(l10n)},
      {QStringLiteral("accessibleName"), c.displayName + QStringLiteral(". ") + chip.text + QStringLiteral(". ") + bar.line},
      {QStringLiteral("planText"), c.planName.value_or(AppFormat::missingDate())},
      {QStringLiteral("activeUntilText"), AppFormat::dateFromIso(c.activeUntil)},
  };
  // These keys are inserted only when there is a value. An empty string or a 0 put in their place
  // would read back as a real code, plan or duration.
  if (c.code) m.insert(QStringLiteral("code"), *c.code);
  if (c.planName) m.insert(QStringLiteral("planName"), *c.planName);
  if (c.durationDays) m.insert(QStringLiteral("durationDays"), QVariant::fromValue<qint64>(*c.durationDays));
  return m;
}

// Restores the id, name, status, cap, code, plan name and duration. Usage figures and dates exist
// in the map only as formatted text, so those fields keep their defaults, and the result should
// not be used to draw a usage bar.
ManagedClientDto clientFromMap(const QVariantMap& map) {
  ManagedClientDto c;
  c.id = map.value(QStringLiteral("id")).toString();
  c.displayName = map.value(QStringLiteral("displayName")).toString();
  c.status = map.value(QStringLiteral("status")).toString();
  // A missing key defaults to -1, the same mark `clientMap` writes for "no cap", and only a value
  // above 0 becomes a cap.
  const qint64 cap = map.value(QStringLiteral("dataCapGb"), -1).toLongLong();
  if (cap > 0) c.usage.dataCapGb = cap;
  // Both checks are needed: a missing key gives an invalid variant, while a null set from QML
  // gives a valid variant that is null. Either one means "no value".
  const auto text = [&](const char* key) -> std::optional<QString> {
    const QVariant v = map.value(QString::fromLatin1(key));
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toString();
  };
  c.code = text("code");
  c.planName = text("planName");
  const QVariant days = map.value(QStringLiteral("durationDays"));
  if (days.isValid() && !days.isNull()) c.durationDays = days.toLongLong();
  return c;
}

// Percent-encoding keeps the code a single query value: "AB+1" becomes "AB%2B1", and an "&" cannot
// start another parameter. The encoded result is plain ASCII, which is why Latin-1 is enough to
// read it.
QString redeemUrl(const QString& code) {
  return QStringLiteral("https://") + config::webAppHost() + QStringLiteral("/redeem?code=") +
         QString::fromLatin1(QUrl::toPercentEncoding(code.trimmed()));
}

// Step 2 depends on the code. Without one the reader is told to sign in, and the plan and duration
// are not mentioned; with one the message gives the code to type and a link that carries it.
QString buildInvitation(const AppLocalizations& l10n, const std::optional<QString>& code,
                        const std::optional<QString>& planName, const std::optional<std::int64_t>& durationDays) {
  // Both languages are read as UTF-8 because the Spanish texts contain accents and inverted marks.
  const auto pick = [&l10n](const char* en, const char* es) { return l10n.pick(QString::fromUtf8(en), QString::fromUtf8(es)); };
  const QString indent = QStringLiteral("   ");
  QString out;
  const auto line = [&out](const QString& text) { out += text + QLatin1Char('\n'); };
  // The shield lies outside the 16-bit range, so it is given as UTF-32. The U+FE0F after it asks
  // for the colour emoji form.
  const QString shield = QString::fromUcs4(U"\U0001F6E1\uFE0F");
  line(pick("Hi! You now have access to TarnekVPN. ", "¡Hola! Ya tienes acceso a TarnekVPN. ") + shield);
  line({});
  line(pick("1) Install the app:", "1) Instala la app:"));
  line(indent + QStringLiteral("Android: ") + config::storeListingUrl());
  line(indent + pick("Windows or another device", "Windows u otro equipo") + QStringLiteral(": ") + config::siteBaseUrl() +
       QStringLiteral("/download"));
  line({});
  if (!code) {
    line(pick("2) Sign in with the details we shared with you.", "2) Inicia sesión con los datos que te compartimos."));
  } else {
    line(pick("2) Open it and redeem your code:", "2) Ábrela y canjea tu código:"));
    line(indent + *code);
    // The duration appears only as part of the plan line, for example "Plan: Basic · 30 days".
    // With no plan name, or an empty one, the line is dropped together with the duration.
    if (planName && !planName->isEmpty()) {
      QString plan = indent + QStringLiteral("Plan: ") + *planName;
      if (durationDays) plan += QString::fromUtf8(" · ") + QString::number(*durationDays) + pick(" days", " días");
      line(plan);
    }
    line({});
    line(indent + pick("Or tap this link and it does both steps:", "O toca este enlace y hace los dos pasos:"));
    line(indent + redeemUrl(*code));
  }
  line({});
  line(pick("Any questions, message us on WhatsApp.", "Cualquier duda, escríbenos por WhatsApp."));
  return out;
}

}  // namespace tarnek::management_view
