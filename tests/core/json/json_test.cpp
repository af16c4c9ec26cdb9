/*
 * Checks JSON reading and writing at its edges: reads that answer absent for a wrong kind or a
 * missing member, exact output text, number conversions at the ends of their ranges, and the bound
 * on nesting.
 */
#include <gtest/gtest.h>

#include "core/json/json.h"
#include "core/json/json_limits.h"

using namespace tarnek::json;

TEST(Json, TypedReadsNeverThrowAndKeepKindsApart) {
  const auto doc = parse(std::string_view(R"({"s":"x","b":true,"i":30,"f":30.0,"g":3.9,"n":null,"big":1e300,"o":{},"a":[]})"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(text(*doc, "s").value(), "x");
  EXPECT_FALSE(text(*doc, "i"));
  EXPECT_FALSE(number(*doc, "b")) << "booleans are not numbers";
  EXPECT_FALSE(boolean(*doc, "i"));
  EXPECT_EQ(integer(*doc, "i").value(), 30);
  EXPECT_FALSE(integer(*doc, "f")) << "30.0 is not written as an integer";
  // The truncating read accepts a fraction, 3.9 giving 3, where the strict integer read refuses
  // even 30.0.
  EXPECT_EQ(truncatedInteger(*doc, "g").value(), 3);
  EXPECT_FALSE(truncatedInteger(*doc, "big")) << "out of range is refused, not undefined";
  EXPECT_FALSE(text(*doc, "n"));
  EXPECT_FALSE(text(*doc, "missing"));
  EXPECT_TRUE(object(*doc, "o"));
  EXPECT_FALSE(object(*doc, "a"));
  EXPECT_TRUE(array(*doc, "a"));
  EXPECT_FALSE(text(Json::array(), "s")) << "member reads of a non-object answer absent";
  EXPECT_FALSE(parse(std::string_view("{\"a\":")));
  EXPECT_FALSE(parse(std::string_view("")));
}

TEST(Json, OrderedDumpsAndRangeChecks) {
  Json o = Json::object();
  o["zeta"] = 1;
  o["alpha"] = 30.0;
  o["mid"] = "ü";
  // Members keep the order in which they were added, not alphabetical order, and 30.0 keeps its
  // fraction so that it does not read back as an integer.
  EXPECT_EQ(dump(o), R"({"zeta":1,"alpha":30.0,"mid":"ü"})");
  EXPECT_EQ(dumpIndented(Json{{"a", 1}}), "{\n  \"a\": 1\n}");
  EXPECT_EQ(toInt64(-3.9).value(), -3);
  // 2^63 is one more than the largest 64-bit integer and is refused, while -2^63 is exactly the
  // smallest and is accepted.
  EXPECT_FALSE(toInt64(9223372036854775808.0));
  EXPECT_TRUE(toInt64(-9223372036854775808.0));
  EXPECT_FALSE(toInt64(std::nan("")));
  // 3000000000 is above 2147483647, the largest 32-bit integer.
  EXPECT_FALSE(toInt32(3e9));
}

// Nesting is bounded while parsing: depth kMaxDepth is read, one more level refuses the whole
// text (never a truncated value), however the levels are made.
TEST(Json, NestingBeyondTheLimitIsRefused) {
  // Two levels give "[[]]" here and {"k":{"k":1}} below. The innermost 1 is not a level of its
  // own, so both builders reach the limit at the same count.
  auto arrays = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  auto objects = [](int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += R"({"k":)";
    s += "1";
    return s + std::string(levels, '}');
  };
  const auto atLimit = parse(std::string_view(arrays(kMaxDepth)));
  ASSERT_TRUE(atLimit);
  EXPECT_EQ(dump(*atLimit), arrays(kMaxDepth));
  EXPECT_TRUE(parse(std::string_view(objects(kMaxDepth))));
  EXPECT_FALSE(parse(std::string_view(arrays(kMaxDepth + 1))));
  EXPECT_FALSE(parse(std::string_view(objects(kMaxDepth + 1))));
  // The outer object is itself one level, so the arrays inside it end at kMaxDepth + 1.
  EXPECT_FALSE(parse(std::string_view(R"({"ok":1,"deep":)" + arrays(kMaxDepth) + "}")))
      << "a deep member refuses the whole text";
  EXPECT_FALSE(parse(QByteArray::fromStdString(arrays(200000))));
  EXPECT_TRUE(parse(std::string_view(R"({"a":[1,{"b":[2]}],"c":{"d":null}})"))) << "ordinary records read";
}
