#pragma once

#include <QString>
#include <cstdint>

#include "core/l10n/generated/app_localizations.h"

namespace tarnek {

// The referral link: https://<site host>/auth/register?ref=<code>, the code query-encoded
// ("+" too).
QString inviteLinkFor(const QString& code);

// The click-to-chat address that opens the messaging app with `text`:
// https://<click-to-chat host>/?text=<text>, the text query-encoded ("+" too).
QString whatsAppShareUrl(const QString& text);

// The invitation card's texts.
struct InviteTexts {
  // The message shared with the link at its end.
  static QString shareText(const QString& link, const AppLocalizations& l10n);
  // What the invitations have earned: below 1 (negative counts too), exactly 1, more.
  static QString conversionLine(std::int64_t converted, const AppLocalizations& l10n);
};

}  // namespace tarnek
