/*
 * Checks the text, labels and rows of the on-screen keyboard model, and the television layout
 * rules, without loading any QML. The tables run every case on a fresh model: one feeds keys in
 * order and compares the final text, the other sets a keyboard type and compares the rows, wide
 * keys and first focus. The layout test reads static functions whose results depend on a
 * process-wide flag, so it holds that flag in scope objects.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "shared/widgets/tv_keyboard/tv_keyboard_model.h"
#include "shared/widgets/tv_keyboard/tv_layout.h"
#include "support/tv_flag.h"

namespace tarnek {
namespace {

using Type = TvKeyboardModel::KeyboardType;

// One typing session: start text, settings, then keys ("<del>", "<caps>", "<sym>", "<space>"
// or a key's text), and the text expected at the end.
struct TypingCase {
  const char* name;
  QString start;
  // Counted in code points, not UTF-16 units; 0 means no limit.
  int maxLength;
  TvKeyboardModel::Transform transform;
  QStringList keys;
  QString expected;
};
void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

class TvKeyboardTyping : public ::testing::TestWithParam<TypingCase> {};

TEST_P(TvKeyboardTyping, GivesTheExpectedText) {
  const auto& c = GetParam();
  TvKeyboardModel model;
  // The start text goes in before the limit, so what the cases test is how typed keys meet the
  // limit.
  model.setText(c.start);
  model.setMaxLength(c.maxLength);
  // An empty transform is not passed on, which leaves the model with its default behaviour.
  if (c.transform) model.setTransform(c.transform);
  for (const auto& k : c.keys) {
    if (k == "<del>") model.deleteLast();
    else if (k == "<caps>") model.toggleCaps();
    else if (k == "<sym>") model.toggleSymbols();
    else if (k == "<space>") model.space();
    else model.type(k);
  }
  EXPECT_EQ(model.text(), c.expected);
}

QString upper(const QString& s) { return s.toUpper(); }
QString doubled(const QString& s) { return s + s; }
// One code point stored as two UTF-16 units, so counting or cutting by QString size would give
// wrong results in the cases below.
const QString kEmoji = QString::fromUtf8("😀");

// Traces of the less obvious cases: "ab" doubled is "abab", and cutting it to 3 gives "aba", while
// cutting before the transform would leave "abab". Two emoji are four units but two code points,
// so a limit of 3 still takes "a" and then refuses "b". With a limit of 2, "a" plus one emoji fits
// although it is three units long; a cut by units would leave half a pair.
INSTANTIATE_TEST_SUITE_P(
    Table, TvKeyboardTyping,
    ::testing::Values(
        TypingCase{"full field ignores a key", "abcdef", 6, {}, {"g"}, "abcdef"},
        TypingCase{"full field then delete", "abcdef", 6, {}, {"g", "<del>"}, "abcde"},
        TypingCase{"transform upper-cases with caps off", "", 0, upper, {"a"}, "A"},
        TypingCase{"transform runs before the cut", "", 3, doubled, {"ab"}, "aba"},
        TypingCase{"caps types upper case", "x", 0, {}, {"<caps>", ".com"}, "x.COM"},
        TypingCase{"caps off again", "", 0, {}, {"<caps>", "a", "<caps>", "b"}, "Ab"},
        TypingCase{"space types one blank", "a", 0, {}, {"<space>"}, "a "},
        TypingCase{"delete on empty does nothing", "", 0, {}, {"<del>"}, ""},
        TypingCase{"delete removes a whole pair", "a" + kEmoji, 0, {}, {"<del>"}, "a"},
        TypingCase{"limit counts code points", kEmoji + kEmoji, 3, {}, {"a", "b"}, kEmoji + kEmoji + "a"},
        TypingCase{"cut never splits a pair", "a", 2, doubled, {kEmoji}, "a" + kEmoji}));

TEST(TvKeyboardModelTest, PreviewShowsOneDotPerCodePointUntilRevealed) {
  TvKeyboardModel model;
  // An empty field previews as one blank, never as an empty string; the last check shows that this
  // also holds once revealed.
  EXPECT_EQ(model.preview(), " ");
  model.setText("abc");
  EXPECT_EQ(model.preview(), "abc");
  model.setObscureText(true);
  EXPECT_EQ(model.preview(), QString::fromUtf8("•••"));
  model.setText("a" + kEmoji);
  EXPECT_EQ(model.preview(), QString::fromUtf8("••"));
  // The spy starts after the text changes above, so the count covers the reveal alone.
  QSignalSpy previews(&model, &TvKeyboardModel::previewChanged);
  model.toggleReveal();
  EXPECT_EQ(previews.count(), 1);
  EXPECT_EQ(model.preview(), "a" + kEmoji);
  model.setText("");
  EXPECT_EQ(model.preview(), " ");
}

TEST(TvKeyboardModelTest, KeyLabelsAreUpperCaseOnlyWithCapsOutsideSymbols) {
  TvKeyboardModel model;
  EXPECT_EQ(model.keyLabel("q"), "q");
  model.toggleCaps();
  EXPECT_EQ(model.keyLabel("q"), "Q");
  EXPECT_EQ(model.keyLabel(".com"), ".COM");
  // Caps is still on here: the symbols page overrides it for labels without switching it off.
  model.toggleSymbols();
  EXPECT_EQ(model.keyLabel("q"), "q");
}

// Rows flattened into one text per row.
QStringList rowTexts(const TvKeyboardModel& model) {
  QStringList out;
  for (const auto& row : model.rows()) out << row.toStringList().join(QLatin1Char(' '));
  return out;
}

struct RowsCase {
  const char* name;
  Type type;
  bool symbols;
  QStringList rows;
  // Function keys that are reported apart from the character rows.
  QStringList wide;
  QString first;
};
void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

class TvKeyboardRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(TvKeyboardRows, FollowTheKeyboardType) {
  const auto& c = GetParam();
  TvKeyboardModel model;
  model.setKeyboardType(c.type);
  if (c.symbols) model.toggleSymbols();
  EXPECT_EQ(rowTexts(model), c.rows);
  EXPECT_EQ(model.wideKeys(), c.wide);
  EXPECT_EQ(model.firstFocus(), c.first);
}

const QString kDigits = "1 2 3 4 5 6 7 8 9 0";
const QString kQ = "q w e r t y u i o p", kA = "a s d f g h j k l", kZ = "z x c v b n m";
const QStringList kAllWide{"shift", "symbols", "space", "backspace"};

// Email differs from text only in its last row, which starts with "@" and adds ".com". The phone
// case turns symbols on and still expects digits alone, so the numeric types have no symbols page.
INSTANTIATE_TEST_SUITE_P(
    Table, TvKeyboardRows,
    ::testing::Values(
        RowsCase{"text", Type::Text, false, {kDigits, kQ, kA, kZ, "- . _ @"}, kAllWide, "shift"},
        RowsCase{"email", Type::Email, false, {kDigits, kQ, kA, kZ, "@ . - _ .com"}, kAllWide, "shift"},
        RowsCase{"symbols", Type::Email, true,
                 {kDigits, "! # $ % & * + - / =", "? ^ _ { } | ~ ( ) [ ]", ", : ; < > ' \""}, kAllWide, "shift"},
        RowsCase{"number", Type::Number, false, {kDigits}, {"backspace"}, "backspace"},
        RowsCase{"phone", Type::Phone, true, {kDigits}, {"backspace"}, "backspace"}));

TEST(TvLayoutTest, FlagDecidesColumnsTextScaleAndRing) {
  {
    // The inner block ends this scope before the television one starts, so the two never overlap.
    testing::TvFlagScope desktop(false);
    // With the flag off, width and scale are ignored: 2000 is still one column and 14 at scale 3
    // stays 14.
    EXPECT_FALSE(TvLayout::dosColumnas(2000));
    EXPECT_EQ(TvLayout::conTextoDeTele(14, 3), 14);
    EXPECT_EQ(TvLayout::grosorDelCerco(), 3);
  }
  testing::TvFlagScope tele(true);
  EXPECT_FALSE(TvLayout::dosColumnas(799));
  // The two-column threshold includes 800 itself.
  EXPECT_TRUE(TvLayout::dosColumnas(800));
  EXPECT_EQ(TvLayout::grosorDelCerco(), 4);
  // The lower bound is 1.25, as 16 * 1.25 = 20.
  EXPECT_EQ(TvLayout::conTextoDeTele(16), 20);     // unset scale counts as 1, clamped up
  EXPECT_EQ(TvLayout::conTextoDeTele(16, 1.5), 24);
  EXPECT_EQ(TvLayout::conTextoDeTele(16, 3), 32);  // clamped down to 2
  // The margin is 5% of each dimension: 1920 gives 96 at the sides, 1080 gives 54 at top and
  // bottom.
  const auto m = TvLayout::margenSeguro(1920, 1080);
  EXPECT_EQ(m["left"].toDouble(), 96);
  EXPECT_EQ(m["right"].toDouble(), 96);
  EXPECT_EQ(m["top"].toDouble(), 54);
  EXPECT_EQ(m["bottom"].toDouble(), 54);
}

}  // namespace
}  // namespace tarnek
