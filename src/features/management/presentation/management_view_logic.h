#pragma once

#include <QString>
#include <QVariantMap>
#include <QVector>
#include <cstdint>
#include <optional>

#include "core/l10n/generated/app_localizations.h"
#include "core/auth/user_role.h"
#include "features/management/data/management_dtos.h"

namespace tarnek::management_view {

// "Management" for an administrator, "My clients" for anyone else.
QString title(UserRole role, const AppLocalizations& l10n);

// All clients when the search is blank; otherwise those whose name, lower-cased, contains the
// search as typed (untrimmed), lower-cased.
QVector<ManagedClientDto> filter(const QVector<ManagedClientDto>& clients, const QString& search);
// The text shown when `filter` gives nothing.
QString emptyText(const QString& search, const AppLocalizations& l10n);

// The summary tiles: [{icon, label, value}] for clients, balance and usage.
QVariantList summaryTiles(const ManagementSummaryDto& summary, const AppLocalizations& l10n);
// A whole number of GB, halves away from zero: 12.5 → "13 GB".
QString wholeGb(double gb);

struct Chip {
  QString text;
  QString color;
};
Chip statusChip(const QString& status, const AppLocalizations& l10n);

// The usage bar: {fraction 0..1, color, line, warning, warningText}.
struct UsageBar {
  double fraction = 0;
  QString color;
  QString line;      // "1.2 GB / 10 GB" or "… / No limit"
  bool warning = false;  // ≥ 80 % with a cap
  QString warningText;
};
UsageBar usageBar(const ClientUsageDto& usage, const AppLocalizations& l10n);
QString levelColor(double percent);

// "—" when the client has no last-activity time.
QString formatLastActive(const ManagedClientDto& client);

// The data-limit prompt's answer: a whole number above 0 between optional blanks.
std::optional<std::int64_t> parseLimit(const QString& text);

// The client as the QML views and sheets read it: {id, displayName, status, chipText, chipColor,
// lastActive, peakDevices, usage: {fraction, color, line, warning, warningText}, hasDetail,
// code (absent: undefined), planName (absent: undefined), durationDays (absent: undefined),
// dataCapGb (-1 without a cap), limitSubtitle, accessibleName}.
QVariantMap clientMap(const ManagedClientDto& client, const AppLocalizations& l10n);
// The fields of a client map the sheets need, back as a record.
ManagedClientDto clientFromMap(const QVariantMap& map);

// The invitation sent with a code (see ShareAccessViewModel).
QString buildInvitation(const AppLocalizations& l10n, const std::optional<QString>& code,
                        const std::optional<QString>& planName, const std::optional<std::int64_t>& durationDays);
// https://<web-app host>/redeem?code=<code trimmed, query-encoded>
QString redeemUrl(const QString& code);

}  // namespace tarnek::management_view
