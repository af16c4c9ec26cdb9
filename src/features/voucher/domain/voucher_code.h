#pragma once

#include <QString>
#include <optional>

#include "core/l10n/connection_texts.h"

namespace tarnek {

// The code field's text after an edit, with its collapsed cursor.
struct VoucherEdit {
  QString text;
  int cursor = 0;
  bool operator==(const VoucherEdit&) const = default;
};

class VoucherCodeFormatter {
 public:
  static constexpr int kMaxLength = 32;

  // Upper-cases `newText` and keeps A-Z, 0-9 and "-"; the cursor keeps its distance from the
  // end (`cursor` is the edit's cursor in `newText`). Then the text is cut to kMaxLength.
  static VoucherEdit formatEdit(const QString& newText, int cursor);
};

// The field's complaint: "Enter a code" for an empty text, "Incomplete code" when fewer than 8
// characters remain without the dashes; nullopt for a valid code.
std::optional<TextPair> validateVoucherCode(const QString& text);

// The codes for which redemption asks the user to sign in or create an account.
bool isVoucherAuthError(const QString& code);

}  // namespace tarnek
