#include <gtest/gtest.h>

#include <string>

#include "core/platform/windows/dpapi.h"

namespace tarnek::win {
namespace {

const std::string kToken = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI0MiIsImV4cCI6MTk5OTk5OTk5OX0.c2lnbmF0dXJl";

const std::uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

TEST(Dpapi, RoundTripsATokenWithoutCarryingItInTheClear) {
  const DpapiOutcome sealed = protectForCurrentUser(bytesOf(kToken), kToken.size());
  ASSERT_TRUE(sealed.ok) << "error " << sealed.errorCode;
  const std::string sealedText(sealed.bytes.begin(), sealed.bytes.end());
  EXPECT_EQ(sealedText.find(kToken), std::string::npos);
  EXPECT_EQ(sealedText.find("eyJzdWIi"), std::string::npos);

  const DpapiOutcome opened = unprotectForCurrentUser(sealed.bytes.data(), sealed.bytes.size());
  ASSERT_TRUE(opened.ok) << "error " << opened.errorCode;
  EXPECT_EQ(std::string(opened.bytes.begin(), opened.bytes.end()), kToken);
}

TEST(Dpapi, DamagedBytesFailWithTheSystemErrorCode) {
  DpapiOutcome sealed = protectForCurrentUser(bytesOf(kToken), kToken.size());
  ASSERT_TRUE(sealed.ok);
  struct Damage {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  ASSERT_GT(sealed.bytes.size(), 16u);
  std::vector<std::uint8_t> flipped = sealed.bytes;
  flipped.at(flipped.size() - 5) ^= 0x5a;
  std::vector<std::uint8_t> cut(sealed.bytes.begin(), sealed.bytes.begin() + sealed.bytes.size() / 2);
  const std::vector<Damage> cases = {
      {"a flipped byte", flipped}, {"cut in half", cut}, {"arbitrary bytes", {1, 2, 3, 4, 5, 6, 7, 8}}};
  for (const Damage& d : cases) {
    const DpapiOutcome opened = unprotectForCurrentUser(d.bytes.data(), d.bytes.size());
    EXPECT_FALSE(opened.ok) << d.name;
    EXPECT_NE(opened.errorCode, 0u) << d.name;
    EXPECT_TRUE(opened.bytes.empty()) << d.name;
  }
}

}  // namespace
}  // namespace tarnek::win
