/*
 * Declares the repository that the rest of the program uses, through the AuthRepository interface,
 * to sign in, restore and end a session. It keeps the current user and a signed-in flag in memory,
 * while tokens and settings live in the secure store behind TokenManager. The two getters answer
 * from memory alone, so after construction they report no session until a sign-in or
 * restoreSession has finished.
 */
#pragma once

#include "core/network/api_client.h"
#include "core/platform/install_identity.h"
#include "core/platform/secure_storage.h"
#include "core/storage/key_value_box.h"
#include "core/telemetry/atribucion.h"
#include "features/auth/data/install_session_flag.h"
#include "features/auth/data/token_manager.h"
#include "features/auth/domain/auth_repository.h"

namespace tarnek {

class AuthRepositoryImpl final : public AuthRepository {
 public:
  // The client, store and box are held by reference and must outlive this object. The clock serves
  // only the access token's expiry check.
  AuthRepositoryImpl(ApiClient& api, SecureStore& store, KeyValueBox& settingsFlags,
                     TokenManager::Clock nowUtc = [] { return QDateTime::currentDateTimeUtc(); });

  QCoro::Task<Result<AuthResponse>> login(QString email, QString password, bool rememberMe) override;
  QCoro::Task<Result<AuthResponse>> verify2fa(QString code, QString tempToken) override;
  QCoro::Task<Result<RegisterResponse>> registerAccount(QString email, QString password,
                                                        std::optional<QString> referralCode) override;
  QCoro::Task<Result<QString>> requestEmailCode(QString email) override;
  QCoro::Task<Result<AuthResponse>> loginWithEmailCode(QString code, QString email) override;
  QCoro::Task<Result<AuthResponse>> loginWithVoucherCode(QString code) override;
  QCoro::Task<Result<ForgotPasswordResponse>> forgotPassword(QString email) override;
  QCoro::Task<Result<AuthResponse>> refreshToken() override;
  QCoro::Task<Result<bool>> restoreSession() override;
  QCoro::Task<Result<void>> clearSession() override;
  QCoro::Task<Result<void>> logout() override;
  QCoro::Task<bool> isBiometricEnabled() override;
  QCoro::Task<Result<void>> setBiometricEnabled(bool on) override;
  bool isAuthenticated() const override { return signedIn_; }
  std::optional<UserDto> currentUser() const override { return currentUser_; }

  TokenManager& tokens() { return tokens_; }

 private:
  // Stores tokens, user and remember-me, marks the install proven when asked, signs in.
  QCoro::Task<Result<void>> storeSession(const AuthResponse& response, QString rememberMe, bool markProven);
  // Shared end of both code sign-ins; path selects the endpoint.
  QCoro::Task<Result<AuthResponse>> codeSignIn(QString path, json::Json body);
  QCoro::Task<std::optional<UserDto>> fetchUserFromServer();
  // Sets currentUser_ and signedIn_ together; the result says whether a user was found.
  QCoro::Task<Result<bool>> loadUser();
  static bool isCredentialRejection(const AppError& error);

  ApiClient& api_;
  SecureStore& store_;
  InstallSessionFlag sessionFlag_;
  Atribucion atribucion_;
  TokenManager tokens_;
  InstallIdentity installIdentity_;
  std::optional<UserDto> currentUser_;
  bool signedIn_ = false;
  // Holds the choice made in login() until verify2fa needs it.
  bool rememberMe_ = true;
};

}  // namespace tarnek
