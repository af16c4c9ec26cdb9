/*
 * Compares the computer name with the system's own answer and follows two asynchronous Windows
 * Hello requests to their end. Each request is polled on this thread, and its result is read only
 * once it has completed.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <thread>

#include "core/platform/windows/computer_name.h"
#include "core/platform/windows/windows_hello.h"

namespace tarnek::win {
namespace {

TEST(ComputerName, IsReadAndMatchesTheSystemsAnswer) {
  const std::optional<std::wstring> name = computerName();
  ASSERT_TRUE(name.has_value());
  EXPECT_FALSE(name->empty());
  wchar_t plain[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(plain, &size));
  // size went in as the buffer's capacity and came back as the length without the terminator.
  EXPECT_EQ(*name, std::wstring(plain, size));
}

// Polls every 20 ms for about 10 seconds at most and can still return Pending, so callers compare
// with Completed before they read a result. Polling comes first in the condition, so the state
// returned is from the latest poll.
HelloCall::State settle(HelloCall& call) {
  HelloCall::State state = HelloCall::State::Pending;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((state = call.poll()) == HelloCall::State::Pending && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return state;
}

// Without a Windows Hello provider (Wine has none) both requests answer "unavailable", fail or
// cannot start; neither crashes, and neither ever answers available or verified.
TEST(WindowsHello, AnswersUnavailableWhereNoProviderExists) {
  // A null pointer means the request could not start, which is an accepted outcome here.
  if (std::unique_ptr<HelloCall> check = helloCheckAvailability()) {
    if (settle(*check) == HelloCall::State::Completed) {
      EXPECT_NE(check->result(), kHelloAvailable);
    }
  }
  if (std::unique_ptr<HelloCall> prompt = helloRequestVerification(L"Confirma tu identidad", nullptr)) {
    if (settle(*prompt) == HelloCall::State::Completed) {
      EXPECT_NE(prompt->result(), kHelloVerified);
    }
  }
}

}  // namespace
}  // namespace tarnek::win
