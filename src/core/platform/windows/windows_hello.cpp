/*
 * Runs Windows Hello requests by calling the Windows Runtime through hand-declared vtables and
 * entry points looked up in combase.dll at run time. A request starts at an activation factory,
 * which hands out an asynchronous operation; wrap pairs that with its IAsyncInfo in a HelloCall.
 * The caller then repeats poll until the state leaves Pending, and reads the result after that. A
 * failure before the HelloCall exists gives nullptr, a later one gives State::Failed. References
 * are counted by hand: a factory is released right after its one call, while the operation and its
 * info belong to the HelloCall.
 */
#include "core/platform/windows/windows_hello.h"

#include <windows.h>

namespace tarnek::win {

namespace {

// The Windows Runtime pieces used here, declared from their documented ABI: every interface is
// IInspectable (six slots) followed by its own methods, called through the object's vtable.
using HString = void*;

// Calls go by position in the table, so the order and number of slots must match the ABI. Slots
// that are not called here stay plain pointers, just to keep the later ones at their offset.
struct InspectableSlots {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(void*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(void*);
  ULONG(STDMETHODCALLTYPE* Release)(void*);
  void* GetIids;
  void* GetRuntimeClassName;
  void* GetTrustLevel;
};

struct VerifierStaticsVtbl {
  InspectableSlots base;
  HRESULT(STDMETHODCALLTYPE* CheckAvailabilityAsync)(void*, void** operation);
  HRESULT(STDMETHODCALLTYPE* RequestVerificationAsync)(void*, HString message, void** operation);
};

struct VerifierInteropVtbl {
  InspectableSlots base;
  HRESULT(STDMETHODCALLTYPE* RequestVerificationForWindowAsync)(void*, HWND window, HString message, REFIID riid,
                                                                 void** operation);
};

struct AsyncOperationVtbl {
  InspectableSlots base;
  void* put_Completed;
  void* get_Completed;
  HRESULT(STDMETHODCALLTYPE* GetResults)(void*, int* result);
};

struct AsyncInfoVtbl {
  InspectableSlots base;
  void* get_Id;
  HRESULT(STDMETHODCALLTYPE* get_Status)(void*, int* status);
  void* get_ErrorCode;
  void* Cancel;
  void* Close;
};

// A COM object begins with a pointer to its vtable, so the object pointer is read as a pointer to
// that pointer. The object must be non-null and must have been obtained for the interface that
// Vtbl describes.
template <class Vtbl>
const Vtbl* vtableOf(void* object) {
  return *static_cast<const Vtbl* const*>(object);
}

// Release sits in the same slot of every interface, so this works for factories, operations and
// infos alike.
void release(void* object) {
  if (object) vtableOf<InspectableSlots>(object)->Release(object);
}

constexpr GUID kIidVerifierStatics = {0xaf4f3f91, 0x564c, 0x4ddc, {0xb8, 0xb5, 0x97, 0x34, 0x47, 0x62, 0x7c, 0x65}};
constexpr GUID kIidVerifierInterop = {0x39e050c3, 0x4e74, 0x441a, {0x8d, 0xc0, 0xb8, 0x11, 0x04, 0xdf, 0x94, 0x9c}};
// IAsyncOperation<UserConsentVerificationResult>.
constexpr GUID kIidAsyncVerificationResult = {
    0xfd596ffd, 0x2318, 0x558f, {0x9d, 0xbe, 0xd2, 0x1d, 0xf4, 0x37, 0x64, 0xa5}};
constexpr GUID kIidAsyncInfo = {0x00000036, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// poll treats any status other than these two as the end of a failed request.
constexpr int kAsyncStarted = 0;
constexpr int kAsyncCompleted = 1;

// combase.dll entry points, loaded once.
struct Combase {
  HRESULT(WINAPI* roInitialize)(int) = nullptr;
  HRESULT(WINAPI* roGetActivationFactory)(HString, REFIID, void**) = nullptr;
  HRESULT(WINAPI* createString)(const wchar_t*, UINT32, HString*) = nullptr;
  HRESULT(WINAPI* deleteString)(HString) = nullptr;
  // Set when all four entry points were found; the pointers may be called only then.
  bool ok = false;
};

template <class Fn>
void load(HMODULE module, const char* name, Fn& out) {
  out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The static is filled once, even when threads race for it, and a failed load is remembered too
// rather than tried again. The module is not freed, because the pointers are used for as long as
// the process runs.
const Combase& combase() {
  static const Combase loaded = [] {
    Combase c;
    HMODULE module = LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return c;
    load(module, "RoInitialize", c.roInitialize);
    load(module, "RoGetActivationFactory", c.roGetActivationFactory);
    load(module, "WindowsCreateString", c.createString);
    load(module, "WindowsDeleteString", c.deleteString);
    c.ok = c.roInitialize && c.roGetActivationFactory && c.createString && c.deleteString;
    return c;
  }();
  return loaded;
}

class ScopedHString {
 public:
  explicit ScopedHString(const std::wstring& text) {
    const Combase& c = combase();
    if (!c.ok || FAILED(c.createString(text.c_str(), static_cast<UINT32>(text.size()), &value_))) value_ = nullptr;
    // The Windows Runtime represents an empty string as a null HSTRING, so null is an error only
    // when there was text to convert. With combase missing an empty text passes here as well, and
    // verifierFactory then stops the request.
    ok_ = value_ != nullptr || text.empty();
  }
  ~ScopedHString() {
    // A non-null value can only come from createString, so deleteString is loaded here.
    if (value_) combase().deleteString(value_);
  }
  ScopedHString(const ScopedHString&) = delete;
  ScopedHString& operator=(const ScopedHString&) = delete;
  HString get() const { return value_; }
  bool ok() const { return ok_; }

 private:
  HString value_ = nullptr;
  bool ok_ = false;
};

// The activation factory of UserConsentVerifier as `iid` (caller releases), or nullptr.
void* verifierFactory(const GUID& iid) {
  const Combase& c = combase();
  if (!c.ok) return nullptr;
  c.roInitialize(0);  // single-threaded; S_FALSE or RPC_E_CHANGED_MODE mean it is already set up
  ScopedHString className(L"Windows.Security.Credentials.UI.UserConsentVerifier");
  if (!className.ok()) return nullptr;
  void* factory = nullptr;
  if (FAILED(c.roGetActivationFactory(className.get(), iid, &factory))) return nullptr;
  return factory;
}

// Takes over the caller's reference to `operation`: it is released when the info cannot be had,
// and otherwise both references pass to the HelloCall.
std::unique_ptr<HelloCall> wrap(void* operation) {
  if (!operation) return nullptr;
  void* info = nullptr;
  if (FAILED(vtableOf<InspectableSlots>(operation)->QueryInterface(operation, kIidAsyncInfo, &info)) || !info) {
    release(operation);
    return nullptr;
  }
  return std::make_unique<HelloCall>(operation, info);
}

}  // namespace

// The operation and the info each hold their own reference, even though they are the same request.
// Cancel is not called, so dropping a pending call only lets go of it.
HelloCall::~HelloCall() {
  release(info_);
  release(operation_);
}

// Completed and Failed are final: once reached they are returned without asking Windows again, so
// callers may poll repeatedly and the result stays the same.
HelloCall::State HelloCall::poll() {
  if (state_ != State::Pending) return state_;
  int status = kAsyncStarted;
  if (FAILED(vtableOf<AsyncInfoVtbl>(info_)->get_Status(info_, &status))) {
    state_ = State::Failed;
  } else if (status == kAsyncCompleted) {
    // Results may be fetched only after completion. The starting value -1 differs from
    // kHelloAvailable and kHelloVerified, which are both 0.
    int value = -1;
    state_ = SUCCEEDED(vtableOf<AsyncOperationVtbl>(operation_)->GetResults(operation_, &value)) ? State::Completed
                                                                                                 : State::Failed;
    result_ = value;
  } else if (status != kAsyncStarted) {
    state_ = State::Failed;  // cancelled or failed
  }
  return state_;
}

std::unique_ptr<HelloCall> helloCheckAvailability() {
  void* statics = verifierFactory(kIidVerifierStatics);
  if (!statics) return nullptr;
  void* operation = nullptr;
  const HRESULT hr = vtableOf<VerifierStaticsVtbl>(statics)->CheckAvailabilityAsync(statics, &operation);
  // Released before hr is looked at, so success and failure both let the factory go.
  release(statics);
  return SUCCEEDED(hr) ? wrap(operation) : nullptr;
}

std::unique_ptr<HelloCall> helloRequestVerification(const std::wstring& message, void* window) {
  ScopedHString text(message);
  if (!text.ok()) return nullptr;
  void* operation = nullptr;
  // With a window the prompt is owned by it and comes to the front; without one, the plain call.
  if (window) {
    // When the interop factory is missing or its call fails, control falls through to the plain
    // request below.
    if (void* interop = verifierFactory(kIidVerifierInterop)) {
      const HRESULT hr = vtableOf<VerifierInteropVtbl>(interop)->RequestVerificationForWindowAsync(
          interop, static_cast<HWND>(window), text.get(), kIidAsyncVerificationResult, &operation);
      release(interop);
      // An accepted request is final even if wrap returns nullptr; going on would ask for a second
      // prompt.
      if (SUCCEEDED(hr)) return wrap(operation);
      // Drops whatever the failed call left, so wrap sees only the pointer from the plain call.
      operation = nullptr;
    }
  }
  void* statics = verifierFactory(kIidVerifierStatics);
  if (!statics) return nullptr;
  const HRESULT hr = vtableOf<VerifierStaticsVtbl>(statics)->RequestVerificationAsync(statics, text.get(), &operation);
  release(statics);
  return SUCCEEDED(hr) ? wrap(operation) : nullptr;
}

}  // namespace tarnek::win
