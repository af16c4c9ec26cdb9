#pragma once

#include <memory>
#include <string>

namespace tarnek::win {

// Values of the Windows user-consent enumerations that callers look at.
inline constexpr int kHelloAvailable = 0;  // UserConsentVerifierAvailability::Available
inline constexpr int kHelloVerified = 0;   // UserConsentVerificationResult::Verified

// One running Windows Hello request. Poll it from the UI thread until it is no longer pending.
class HelloCall {
 public:
  enum class State { Pending, Completed, Failed };

  HelloCall(void* operation, void* info) : operation_(operation), info_(info) {}
  HelloCall(const HelloCall&) = delete;
  HelloCall& operator=(const HelloCall&) = delete;
  ~HelloCall();

  State poll();
  // The enumeration value the request answered; meaningful once poll() gave Completed.
  int result() const { return result_; }

 private:
  void* operation_;  // IAsyncOperation<enum>
  void* info_;       // IAsyncInfo of the same operation
  State state_ = State::Pending;
  int result_ = -1;
};

// Asks whether Windows Hello can verify the user; nullptr when the request cannot be started.
std::unique_ptr<HelloCall> helloCheckAvailability();
// Shows the Windows Hello prompt with `message`, owned by `window` (an HWND, may be null);
// nullptr when the prompt cannot be requested.
std::unique_ptr<HelloCall> helloRequestVerification(const std::wstring& message, void* window);

}  // namespace tarnek::win
