/*
 * Checks how the sign-in records are read from JSON, written back and turned into text. Readers
 * give no value when a required field is missing or a field has the wrong type, while optional
 * fields may be absent. Writers are compared as exact text, which fixes the key order, and null is
 * written where a value is absent. The text forms must hide tokens and keep percent signs from the
 * service as they are.
 */
#include <gtest/gtest.h>

#include "core/json/json.h"
#include "features/auth/data/auth_dtos.h"

using namespace tarnek;
using J = nlohmann::ordered_json;

TEST(UserDto, ReaderTable) {
  // A null optional field counts as absent, but one of the wrong type fails the whole record.
  // 1e300 is a number, yet it fails because it does not fit the integer count.
  struct Case {
    const char* json;
    bool reads;
  } cases[] = {
      {R"({"id":"1","email":"a@b.c","role":"user"})", true},
      {R"({"id":"1","email":"a@b.c"})", false},  // role missing
      {R"({"id":1,"email":"a@b.c","role":"user"})", false},
      {R"({"id":"1","email":"a@b.c","role":"user","two_factor_enabled":"yes"})", false},
      {R"({"id":"1","email":"a@b.c","role":"user","referrals_converted":1e300})", false},
      {R"({"id":"1","email":"a@b.c","role":"user","referral_code":null,"two_factor_enabled":null})", true},
      {R"([])", false},
  };
  for (const auto& c : cases) EXPECT_EQ(UserDto::fromJson(J::parse(c.json)).has_value(), c.reads) << c.json;

  // The fraction is dropped, so 3.9 reads as 3. The role text is kept with its spaces and
  // capitals; userRole() ignores both when matching.
  auto u = UserDto::fromJson(J::parse(R"({"id":"1","email":"a@b.c","role":" Admin ","referrals_converted":3.9})"));
  ASSERT_TRUE(u);
  EXPECT_FALSE(u->twoFactorEnabled);
  EXPECT_FALSE(u->emailVerified);
  EXPECT_EQ(u->referralsConverted, 3);
  EXPECT_EQ(u->role, " Admin ") << "the text is kept";
  EXPECT_EQ(u->userRole(), UserRole::admin);
  EXPECT_EQ(userRoleFromString(QString("Seller")), UserRole::seller);
  // Unknown or absent role text falls back to the ordinary user, so a misspelt role cannot grant
  // admin or seller rights.
  EXPECT_EQ(userRoleFromString(QString("owner")), UserRole::user);
  EXPECT_EQ(userRoleFromString(std::nullopt), UserRole::user);
}

TEST(UserDto, WriterOrderAndRoundTrip) {
  // The values are given by position, so changing the order of the fields would silently swap the
  // two flags.
  UserDto u{"7", "x@y.z", "seller", true, false, std::nullopt, 2};
  EXPECT_EQ(json::dump(u.toJson()),
            R"({"id":"7","email":"x@y.z","role":"seller","two_factor_enabled":true,"email_verified":false,)"
            R"("referral_code":null,"referrals_converted":2})");
  // This trip goes through text and the parser; the later ones hand the JSON value straight to the
  // reader.
  auto back = UserDto::fromJson(*json::parse(json::dump(u.toJson())));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, u);
  u.referralCode = "REF1";
  EXPECT_EQ(*UserDto::fromJson(u.toJson()), u);
  // Equal records must have equal hashes, or lookups in Qt's hash containers would miss them.
  EXPECT_EQ(qHash(u), qHash(*UserDto::fromJson(u.toJson())));
}

TEST(AuthReplies, LoginAndAuthResponseReaders) {
  // While a second factor is pending there are no tokens or user yet, so this reader must accept a
  // reply without them.
  auto only2fa = LoginResponse::fromJson(J::parse(R"({"requires_2fa":true,"temp_token":"tmp"})"));
  ASSERT_TRUE(only2fa);
  EXPECT_TRUE(only2fa->requires2fa);
  EXPECT_EQ(only2fa->tempToken, QString("tmp"));
  EXPECT_FALSE(only2fa->accessToken);
  EXPECT_FALSE(only2fa->user);

  // LoginResponse accepts a null user, but AuthResponse stands for a completed sign-in and refuses
  // it.
  auto nullUser = LoginResponse::fromJson(J::parse(R"({"access_token":"a","user":null})"));
  ASSERT_TRUE(nullUser);
  EXPECT_FALSE(nullUser->user);
  EXPECT_FALSE(AuthResponse::fromJson(
      J::parse(R"({"access_token":"a","refresh_token":"r","token_type":"Bearer","expires_in":900,"user":null})")));

  auto full = AuthResponse::fromJson(J::parse(
      R"({"access_token":"secret-a","refresh_token":"secret-r","token_type":"Bearer","expires_in":899.7,)"
      R"("user":{"id":"1","email":"a@b.c","role":"user"}})"));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->expiresIn, 899);
  // Searching backwards from position 0 can match just there, so this is a starts-with test.
  EXPECT_EQ(json::dump(full->toJson()).rfind(R"({"access_token":"secret-a","refresh_token":"secret-r","token_type")", 0), 0u);
  // Each token here contains the word secret, so one search per text finds any that leaks. The
  // JSON form does carry the tokens, as the check above shows.
  for (const QString& text : {full->toString(), LoginResponse{true, "secret-t", "secret-a"}.toString()}) {
    EXPECT_FALSE(text.contains("secret")) << text.toStdString();
  }
  EXPECT_EQ(json::dump(LoginResponse{}.toJson()),
            R"({"requires_2fa":false,"temp_token":null,"access_token":null,"refresh_token":null,"token_type":null,"expires_in":null,"user":null})");
}

TEST(AuthReplies, RegisterAndForgotPassword) {
  auto r = RegisterResponse::fromJson(J::parse(R"({"user_id":"u","email":"e","email_verified":false,"message":"m"})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(json::dump(r->toJson()), R"({"user_id":"u","email":"e","email_verified":false,"message":"m"})");
  // Here a missing email_verified fails the read, while UserDto takes it as false.
  EXPECT_FALSE(RegisterResponse::fromJson(J::parse(R"({"user_id":"u","email":"e","message":"m"})")));
  EXPECT_EQ(ForgotPasswordResponse::fromJson(J::parse(R"({"message":"sent"})"))->message, "sent");
  EXPECT_FALSE(ForgotPasswordResponse::fromJson(J::parse(R"({"message":null})")));
}

TEST(AuthReplies, TextFormsKeepPlaceholdersInServiceText) {
  // Chained QString::arg calls would treat %7 or %1 inside a value as a place to fill, and later
  // values would land there. Such text must come out unchanged.
  const UserDto user{"%7", "%1@x.test", "user"};
  EXPECT_TRUE(user.toString().startsWith("UserDto(id: %7, email: %1@x.test, role: user, ")) << user.toString().toStdString();
  EXPECT_TRUE(user.toString().endsWith("referralsConverted: 0)")) << user.toString().toStdString();
  auto auth = AuthResponse::fromJson(J::parse(
      R"({"access_token":"a","refresh_token":"r","token_type":"%3 %4","expires_in":900,)"
      R"("user":{"id":"1","email":"a@b.c","role":"user"}})"));
  ASSERT_TRUE(auth);
  EXPECT_TRUE(auth->toString().contains("tokenType: %3 %4, expiresIn: 900, user: UserDto(id: 1,"))
      << auth->toString().toStdString();
}
