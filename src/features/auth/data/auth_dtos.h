#pragma once

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/auth/user_role.h"

namespace tarnek {

// Records of the sign-in replies. Readers answer nullopt when a required key is missing or of
// another kind; whole numbers accept any JSON number and keep the part toward zero (a value out
// of the 64-bit range fails the read).
struct UserDto {
  QString id;
  QString email;
  QString role;
  bool twoFactorEnabled = false;
  bool emailVerified = false;
  std::optional<QString> referralCode;
  std::int64_t referralsConverted = 0;

  UserRole userRole() const { return userRoleFromString(role); }

  static std::optional<UserDto> fromJson(const nlohmann::ordered_json& j);
  nlohmann::ordered_json toJson() const;
  QString toString() const;
  bool operator==(const UserDto&) const = default;
};

struct AuthResponse {
  QString accessToken;
  QString refreshToken;
  QString tokenType;
  std::int64_t expiresIn = 0;
  UserDto user;

  static std::optional<AuthResponse> fromJson(const nlohmann::ordered_json& j);
  nlohmann::ordered_json toJson() const;
  QString toString() const;  // tokens redacted
  bool operator==(const AuthResponse&) const = default;
};

struct LoginResponse {
  bool requires2fa = false;
  std::optional<QString> tempToken;
  std::optional<QString> accessToken;
  std::optional<QString> refreshToken;
  std::optional<QString> tokenType;
  std::optional<std::int64_t> expiresIn;
  std::optional<UserDto> user;

  static std::optional<LoginResponse> fromJson(const nlohmann::ordered_json& j);
  nlohmann::ordered_json toJson() const;
  QString toString() const;  // tokens redacted
  bool operator==(const LoginResponse&) const = default;
};

struct RegisterResponse {
  QString userId;
  QString email;
  bool emailVerified = false;
  QString message;

  static std::optional<RegisterResponse> fromJson(const nlohmann::ordered_json& j);
  nlohmann::ordered_json toJson() const;
  QString toString() const;
  bool operator==(const RegisterResponse&) const = default;
};

struct ForgotPasswordResponse {
  QString message;

  static std::optional<ForgotPasswordResponse> fromJson(const nlohmann::ordered_json& j);
  nlohmann::ordered_json toJson() const;
  QString toString() const;
  bool operator==(const ForgotPasswordResponse&) const = default;
};

std::size_t qHash(const UserDto& u, std::size_t seed = 0);

}  // namespace tarnek
