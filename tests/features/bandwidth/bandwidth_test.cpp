/*
 * Checks how BandwidthUsageDto is read from JSON, written back and turned into text. Absent fields
 * get defaults, while a field of the wrong type makes the whole read fail with an empty result.
 */
#include <gtest/gtest.h>

#include "core/json/json.h"
#include "features/bandwidth/data/bandwidth_dtos.h"

using namespace tarnek;
using J = nlohmann::ordered_json;

TEST(BandwidthUsageDto, Reader) {
  // An empty object is valid input: the period becomes an em dash, counts become 0 and the
  // optional figures stay unset.
  auto empty = BandwidthUsageDto::fromJson(J::object());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->period, QString(QChar(0x2014)));
  EXPECT_EQ(empty->bytesUsed, 0);
  EXPECT_FALSE(empty->percentageUsed);
  EXPECT_FALSE(empty->currentBandwidthMbps);
  EXPECT_EQ(empty->daysRemaining, 0);

  // The byte count loses its fraction without rounding, so 1073741824.7 reads as 1073741824. A
  // percentage above 100 is kept at 120, and a null days_remaining is accepted.
  auto full = BandwidthUsageDto::fromJson(J::parse(R"({"period":"2025-03","bytes_used":1073741824.7,"gb_used":1,
    "data_cap_gb":1,"data_cap_mb":500,"percentage_used":120,"is_throttled":true,"current_bandwidth_mbps":2,
    "days_remaining":null,"projected_usage_gb":12.36,"will_hit_cap":true})"));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->bytesUsed, 1073741824);
  EXPECT_EQ(full->percentageUsed, 120.0);
  // Writing and reading again must give an equal object, so toJson may not lose a field that
  // equality compares.
  EXPECT_EQ(*BandwidthUsageDto::fromJson(full->toJson()), *full);
  EXPECT_TRUE(full->toString().startsWith("BandwidthUsageDto(period: 2025-03, "));

  for (const char* bad : {R"({"bytes_used":"5"})", R"({"is_throttled":1})", R"({"period":3})", "[]"}) {
    EXPECT_FALSE(BandwidthUsageDto::fromJson(J::parse(bad))) << bad;
  }
}

// Placeholders inside service text stay text: they never take another field's place.
TEST(BandwidthUsageDto, TextFormKeepsPlaceholdersInServiceText) {
  // The period holds %10 and %2, which chained QString::arg calls would replace with later values.
  auto usage = BandwidthUsageDto::fromJson(J::parse(R"({"period":"%10 %2","bytes_used":5,"gb_used":1,
    "days_remaining":3,"projected_usage_gb":12.5,"will_hit_cap":true})"));
  ASSERT_TRUE(usage);
  const QString text = usage->toString();
  EXPECT_TRUE(text.startsWith("BandwidthUsageDto(period: %10 %2, bytesUsed: 5, ")) << text.toStdString();
  EXPECT_TRUE(text.endsWith("daysRemaining: 3, projectedUsageGb: 12.5, willHitCap: true)")) << text.toStdString();
}
