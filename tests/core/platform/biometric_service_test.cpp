/*
 * Runs the biometric service over a fake verifier whose answers, thrown errors and call log the
 * tests control. A table checks how many questions the availability query asks before it settles.
 * The other tests check the options handed to the prompt, and which failures become a plain false
 * and which reach the caller as exceptions. The last one builds the service without a verifier and
 * expects false from both calls.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/platform/biometric_service.h"
#include "support/fake_user_verifier.h"
#include "support/task_probe.h"

using namespace tarnek;
using tarnek::testing::FakeUserVerifier;
namespace tt = tarnek::testing;

TEST(BiometricService, CanUseAsksInOrderAndStopsAtTheFirstNo) {
  const Result<bool> yes = Success{true};
  const Result<bool> no = Success{false};
  const Result<bool> broken = fail("PLATFORM_ERROR", "no service");
  const Result<QList<BiometricKind>> someKinds = Success{QList<BiometricKind>{BiometricKind::face}};
  const Result<QList<BiometricKind>> noKinds = Success{QList<BiometricKind>()};
  struct Case {
    const char* name;
    Result<bool> supported;
    Result<bool> canCheck;
    Result<QList<BiometricKind>> kinds;
    bool expected;
    // Length of the verifier's log afterwards: 1 when the first answer settles the query, 2 when
    // the second does, 3 when the kinds were read as well.
    int calls;
  } cases[] = {
      {"all yes", yes, yes, someKinds, true, 3},
      {"not supported", no, yes, someKinds, false, 1},
      {"cannot check", yes, no, someKinds, false, 2},
      {"no kinds", yes, yes, noKinds, false, 3},
      {"platform error", broken, yes, someKinds, false, 1},
      {"kinds error", yes, yes, Result<QList<BiometricKind>>(fail("PLATFORM_ERROR", "x")), false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake for each row, so the log starts empty and its size counts this row's calls alone.
    auto verifier = std::make_shared<FakeUserVerifier>();
    verifier->supported = c.supported;
    verifier->canCheck = c.canCheck;
    verifier->kinds = c.kinds;
    BiometricService service(verifier);
    EXPECT_EQ(tt::waitFor(service.canUseBiometrics()), c.expected);
    EXPECT_EQ(verifier->log.size(), c.calls);
  }
}

TEST(BiometricService, AuthenticateShowsTheReasonAcceptingPinAndMapsPlatformErrorsToFalse) {
  auto verifier = std::make_shared<FakeUserVerifier>();
  BiometricService service(verifier);
  EXPECT_TRUE(tt::waitFor(service.authenticate("Desbloquea TarnekVPN para continuar")));
  EXPECT_EQ(verifier->lastReason, "Desbloquea TarnekVPN para continuar");
  EXPECT_FALSE(verifier->lastOptions.useErrorDialogs);
  EXPECT_TRUE(verifier->lastOptions.stickyAuth);
  EXPECT_TRUE(verifier->lastOptions.sensitiveTransaction);
  EXPECT_FALSE(verifier->lastOptions.biometricOnly);

  verifier->verified = Success{false};
  EXPECT_FALSE(tt::waitFor(service.authenticate("r")));
  verifier->verified = fail("PLATFORM_ERROR", "prompt could not be shown");
  EXPECT_FALSE(tt::waitFor(service.authenticate("r")));
}

TEST(BiometricService, OtherErrorsPassOn) {
  auto verifier = std::make_shared<FakeUserVerifier>();
  BiometricService service(verifier);
  // A thrown exception is not handled like the Failure results above: it passes through the
  // service to the caller.
  verifier->throwOn = "authenticate";
  EXPECT_THROW(tt::waitFor(service.authenticate("r")), std::runtime_error);
  verifier->throwOn = "canCheckBiometrics";
  EXPECT_THROW(tt::waitFor(service.canUseBiometrics()), std::runtime_error);
}

TEST(BiometricService, ThisPlatformAnswersUnavailable) {
  BiometricService service;
  EXPECT_FALSE(tt::waitFor(service.canUseBiometrics()));
  EXPECT_FALSE(tt::waitFor(service.authenticate("r")));
}
