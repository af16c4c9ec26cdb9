/*
 * Cleans up edits of the voucher field, judges the finished text and recognises the errors that
 * call for an account, without shared state.
 */
#include "features/voucher/domain/voucher_code.h"

#include <algorithm>

namespace tarnek {

VoucherEdit VoucherCodeFormatter::formatEdit(const QString& newText, int cursor) {
  QString kept;
  for (const QChar c : newText.toUpper()) {
    const char16_t u = c.unicode();
    if ((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-') kept.append(c);
  }
  const auto length = static_cast<int>(kept.size());
  // For "ab c" with the cursor at 2 the filtered "ABC" gives 3 + 2 - 4 = 1, still two characters
  // from the end. With the cursor at 0 the sum is -1, which the clamp lifts to 0.
  int at = std::clamp(length + cursor - static_cast<int>(newText.size()), 0, length);
  // The length limit runs after the filter: a longer paste keeps its first characters.
  if (kept.size() > kMaxLength) kept.truncate(kMaxLength);
  at = std::min(at, static_cast<int>(kept.size()));
  return {kept, at};
}

std::optional<TextPair> validateVoucherCode(const QString& text) {
  if (text.isEmpty()) return TextPair{"Enter a code", "Ingresa un código"};
  // Dashes don't count: "ABCD-123" has 8 characters but only 7 without the dash, so it is
  // incomplete.
  if (QString(text).remove(QLatin1Char('-')).size() < 8) return TextPair{"Incomplete code", "Código incompleto"};
  return std::nullopt;
}

bool isVoucherAuthError(const QString& code) {
  return code == QLatin1String("UNAUTHORIZED") || code == QLatin1String("SESSION_REVOKED") ||
         code == QLatin1String("FORBIDDEN") || code == QLatin1String("401");
}

}  // namespace tarnek
