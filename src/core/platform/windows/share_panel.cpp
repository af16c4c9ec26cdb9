/*
 * Opens the Windows share panel for a window by calling Windows Runtime objects through
 * hand-declared vtables. showSharePanel() registers one Handler per window, stores the text in it
 * and shows the panel. Windows then calls Handler::invoke(), which fills the data package from
 * that stored text. The registrations live in a static map, so later shares from the same window
 * reuse the handler and only replace its text.
 */
#include "core/platform/windows/share_panel.h"

#include <windows.h>

#include <atomic>
#include <map>

namespace tarnek::win {

namespace {

// The Windows Runtime share pieces, declared from their documented ABI: every interface is
// IInspectable (six slots) followed by its own methods, called through the object's vtable.
using HString = void*;

struct UnknownSlots {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(void*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(void*);
  ULONG(STDMETHODCALLTYPE* Release)(void*);
};
// Unused slots are plain pointers: they are there to keep the later ones at the right offset, so
// none may be removed or reordered.
struct InspectableSlots {
  UnknownSlots unknown;
  void* GetIids;
  void* GetRuntimeClassName;
  void* GetTrustLevel;
};
struct InteropVtbl {  // IDataTransferManagerInterop (IUnknown based)
  UnknownSlots unknown;
  HRESULT(STDMETHODCALLTYPE* GetForWindow)(void*, HWND, REFIID, void**);
  HRESULT(STDMETHODCALLTYPE* ShowShareUIForWindow)(void*, HWND);
};
struct ManagerVtbl {  // IDataTransferManager
  InspectableSlots base;
  HRESULT(STDMETHODCALLTYPE* add_DataRequested)(void*, void* handler, INT64* token);
  HRESULT(STDMETHODCALLTYPE* remove_DataRequested)(void*, INT64 token);
};
struct RequestedArgsVtbl {  // IDataRequestedEventArgs
  InspectableSlots base;
  HRESULT(STDMETHODCALLTYPE* get_Request)(void*, void** request);
};
struct RequestVtbl {  // IDataRequest
  InspectableSlots base;
  HRESULT(STDMETHODCALLTYPE* get_Data)(void*, void** package);
};
struct PackageVtbl {  // IDataPackage
  InspectableSlots base;
  void* GetView;
  HRESULT(STDMETHODCALLTYPE* get_Properties)(void*, void** properties);
  void* get_RequestedOperation;
  void* put_RequestedOperation;
  void* add_OperationCompleted;
  void* remove_OperationCompleted;
  void* add_Destroyed;
  void* remove_Destroyed;
  void* SetData;
  void* SetDataProvider;
  // Slot 16 counted from 0: six inspectable slots (0 to 5), then ten package slots (6 to 15) come
  // before it.
  HRESULT(STDMETHODCALLTYPE* SetText)(void*, HString value);
};
struct PropertiesVtbl {  // IDataPackagePropertySet
  InspectableSlots base;
  void* get_Title;
  HRESULT(STDMETHODCALLTYPE* put_Title)(void*, HString value);
};

template <class Vtbl>
const Vtbl* vtableOf(void* object) {
  // A COM object begins with a pointer to its vtable, so reading the object's first pointer yields
  // the table.
  return *static_cast<const Vtbl* const*>(object);
}
void release(void* object) {
  if (object) vtableOf<UnknownSlots>(object)->Release(object);
}

constexpr GUID kIidInterop = {0x3a3dcd6c, 0x3eab, 0x43dc, {0xbc, 0xde, 0x45, 0x67, 0x1c, 0xe8, 0x00, 0xc8}};
constexpr GUID kIidManager = {0xa5caee9b, 0x8708, 0x49d1, {0x8d, 0x36, 0x67, 0xd2, 0x5a, 0x8d, 0xa0, 0x0c}};
constexpr GUID kIidMarshal = {0x00000003, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct Combase {
  HRESULT(WINAPI* roGetActivationFactory)(HString, REFIID, void**) = nullptr;
  HRESULT(WINAPI* createString)(const wchar_t*, UINT32, HString*) = nullptr;
  HRESULT(WINAPI* deleteString)(HString) = nullptr;
  bool ok = false;
};

const Combase& combase() {
  // Runs once, on the first call, and a failed load is remembered too. The module is not freed,
  // which keeps the function pointers valid.
  static const Combase loaded = [] {
    Combase c;
    HMODULE module = LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return c;
    c.roGetActivationFactory = reinterpret_cast<decltype(c.roGetActivationFactory)>(
        reinterpret_cast<void*>(GetProcAddress(module, "RoGetActivationFactory")));
    c.createString = reinterpret_cast<decltype(c.createString)>(
        reinterpret_cast<void*>(GetProcAddress(module, "WindowsCreateString")));
    c.deleteString = reinterpret_cast<decltype(c.deleteString)>(
        reinterpret_cast<void*>(GetProcAddress(module, "WindowsDeleteString")));
    c.ok = c.roGetActivationFactory && c.createString && c.deleteString;
    return c;
  }();
  return loaded;
}

HString makeString(const std::wstring& text) {
  HString value = nullptr;
  // Null means failure but is also how the runtime represents an empty string, so invoke() can
  // pass it on and deletes only non-null strings.
  if (FAILED(combase().createString(text.c_str(), static_cast<UINT32>(text.size()), &value))) return nullptr;
  return value;
}

// The DataRequested handler of one window: hands the latest text to the request. Windows asks
// a delegate only for its own parameterized interface, IUnknown and IAgileObject.
struct Handler {
  struct Vtbl {
    UnknownSlots unknown;
    HRESULT(STDMETHODCALLTYPE* Invoke)(void* self, void* sender, void* args);
  };
  // Must stay the first member, because Windows finds the methods through the object's first
  // pointer.
  const Vtbl* vtbl;
  // Starts at 1 for the creator's reference; releaseRef() deletes the object when the count
  // reaches 0, so it must be allocated with new.
  std::atomic<ULONG> refs{1};
  std::wstring text;

  static HRESULT STDMETHODCALLTYPE queryInterface(void* self, REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (IsEqualGUID(iid, kIidMarshal)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = self;
    addRef(self);
    return S_OK;
  }
  static ULONG STDMETHODCALLTYPE addRef(void* self) { return ++static_cast<Handler*>(self)->refs; }
  static ULONG STDMETHODCALLTYPE releaseRef(void* self) {
    auto* h = static_cast<Handler*>(self);
    const ULONG left = --h->refs;
    if (left == 0) delete h;
    return left;
  }
  static HRESULT STDMETHODCALLTYPE invoke(void* self, void*, void* args) {
    auto* h = static_cast<Handler*>(self);
    void* request = nullptr;
    void* package = nullptr;
    void* properties = nullptr;
    // Walks from the event arguments to the request, its package and the package's properties.
    // Each step needs the pointer from the one before, so the first failure stops the chain and
    // becomes the result.
    HRESULT hr = vtableOf<RequestedArgsVtbl>(args)->get_Request(args, &request);
    if (SUCCEEDED(hr)) hr = vtableOf<RequestVtbl>(request)->get_Data(request, &package);
    if (SUCCEEDED(hr)) hr = vtableOf<PackageVtbl>(package)->get_Properties(package, &properties);
    if (SUCCEEDED(hr)) {
      HString title = makeString(L"TarnekVPN");
      // The title's result is ignored; only SetText decides the outcome from here.
      vtableOf<PropertiesVtbl>(properties)->put_Title(properties, title);
      if (title) combase().deleteString(title);
      HString text = makeString(h->text);
      hr = vtableOf<PackageVtbl>(package)->SetText(package, text);
      if (text) combase().deleteString(text);
    }
    // Each getter handed over a reference. Pointers that were not reached are still null, which
    // release() skips.
    release(properties);
    release(package);
    release(request);
    return hr;
  }
  static const Vtbl* table() {
    static const Vtbl vtbl{{&queryInterface, &addRef, &releaseRef}, &invoke};
    return &vtbl;
  }
  Handler() : vtbl(table()) {}
};

// One registration per window for the life of the process; the text changes per share.
struct Registration {
  Handler* handler = nullptr;
};

}  // namespace

bool showSharePanel(void* window, const std::wstring& text) {
  const Combase& c = combase();
  HWND hwnd = static_cast<HWND>(window);
  if (!c.ok || hwnd == nullptr) return false;
  HString classId = makeString(L"Windows.ApplicationModel.DataTransfer.DataTransferManager");
  if (classId == nullptr) return false;
  void* interop = nullptr;
  const HRESULT factory = c.roGetActivationFactory(classId, kIidInterop, &interop);
  // The class name is needed only for the factory lookup, so it is freed before either outcome is
  // examined.
  c.deleteString(classId);
  if (FAILED(factory) || interop == nullptr) return false;

  static std::map<HWND, Registration> registrations;
  // Creates an empty entry on first use. If registration then fails, the handler stays null and
  // the next share for this window tries again.
  Registration& reg = registrations[hwnd];
  bool ok = true;
  if (reg.handler == nullptr) {
    void* manager = nullptr;
    ok = SUCCEEDED(vtableOf<InteropVtbl>(interop)->GetForWindow(interop, hwnd, kIidManager, &manager)) && manager;
    if (ok) {
      auto* handler = new Handler();
      INT64 token = 0;
      ok = SUCCEEDED(vtableOf<ManagerVtbl>(manager)->add_DataRequested(manager, handler, &token));
      if (ok) {
        reg.handler = handler;  // the manager holds its own reference; ours keeps the text
      } else {
        // Drops the creator's reference, the only one left if the manager took none, which deletes
        // the handler.
        Handler::releaseRef(handler);
      }
    }
    release(manager);
  }
  if (ok) {
    // Set before the panel is shown, because invoke() reads it when Windows asks for the data.
    reg.handler->text = text;
    ok = SUCCEEDED(vtableOf<InteropVtbl>(interop)->ShowShareUIForWindow(interop, hwnd));
  }
  release(interop);
  return ok;
}

}  // namespace tarnek::win
