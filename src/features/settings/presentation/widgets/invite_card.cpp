/*
 * Builds the invitation card's texts and addresses from the caller's code, link, count and
 * language. The functions keep no state: the referral link goes into the share text, and that text
 * can then go into the click-to-chat address.
 */
#include "features/settings/presentation/widgets/invite_card.h"

#include "core/config/app_config.h"
#include "core/l10n/connection_texts.h"
#include "core/platform/url_launcher.h"
#include "core/router/location.h"

namespace tarnek {
namespace {
// Both versions end in a space because shareText appends the link directly.
constexpr TextPair kShare{
    "Here are 2 GB to browse without censorship on Tarnek VPN. Sign up here and they are already applied: ",
    "Te regalo 2 GB para navegar sin censura con Tarnek VPN. Entra por aquí y ya te llegan puestos: "};
constexpr TextPair kNonePaid{
    "None have paid yet. The GB arrive with their first payment, not when they sign up.",
    "Todavía no ha pagado ninguna. Los GB entran con el primer pago de quien invitas, no al registrarse."};
constexpr TextPair kOnePaid{"1 invite has already paid. That is 5 GB for you.",
                            "1 invitación ya ha pagado. Son 5 GB para ti."};
// The leading space separates the text from the number that conversionLine puts before it.
constexpr TextPair kManyPaid{" invites have already paid.", " invitaciones ya han pagado."};
}  // namespace

QString inviteLinkFor(const QString& code) {
  return QStringLiteral("https://") + siteDomain() + QStringLiteral("/auth/register?ref=") + encodeQueryValue(code);
}

// A referral link inside the text is encoded a second time here, which keeps its own "?" and "="
// from being read as part of this address.
QString whatsAppShareUrl(const QString& text) {
  return QStringLiteral("https://") + config::clickToChatHost() + QStringLiteral("/?text=") + encodeQueryValue(text);
}

QString InviteTexts::shareText(const QString& link, const AppLocalizations& l10n) { return kShare.in(l10n) + link; }

// Examples: 0 and -2 give kNonePaid, 1 gives kOnePaid, and 4 gives "4 invites have already paid."
QString InviteTexts::conversionLine(std::int64_t converted, const AppLocalizations& l10n) {
  if (converted < 1) return kNonePaid.in(l10n);
  if (converted == 1) return kOnePaid.in(l10n);
  return QString::number(converted) + kManyPaid.in(l10n);
}

}  // namespace tarnek
