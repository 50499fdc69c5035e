#include "ui/accessibility.h"

#include <commctrl.h>
#include <oleacc.h>

#include <atomic>
#include <memory>

#include "platform/system_library_win.h"
#include "platform/wide_win.h"
#include "ui/com.h"
#include "ui/window.h"

namespace kestrin {
namespace {

// Not in every SDK's headers.
constexpr DWORD kLiveRegionChanged = 0x8019;  // EVENT_OBJECT_LIVEREGIONCHANGED
constexpr GUID kLiveSettingProperty = {
    0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr int kPolite = 1;
constexpr GUID kAccPropServices = {
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr GUID kAccPropServicesInterface = {
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
constexpr UINT_PTR kSubclassId = 0x4B41;  // "KA"

// oleacc.dll and oleaut32.dll are no known DLLs everywhere: imported, Windows might take a
// copy from the program's folder, so both come from System32 when first needed.
struct Libraries {
  decltype(&LresultFromObject) lresult_from_object = nullptr;
  decltype(&CreateStdAccessibleObject) create_std_object = nullptr;
  BSTR(WINAPI* alloc_string)(const OLECHAR*) = nullptr;
};

const Libraries& libraries() {
  static const Libraries found = [] {
    Libraries l;
    // LresultFromObject hands the object over through COM.
    if (!start_com()) return l;
    if (HMODULE oleacc = load_system_library(L"oleacc.dll")) {
      l.lresult_from_object =
          function_of<decltype(l.lresult_from_object)>(oleacc, "LresultFromObject");
      l.create_std_object =
          function_of<decltype(l.create_std_object)>(oleacc, "CreateStdAccessibleObject");
    }
    if (HMODULE oleaut = load_system_library(L"oleaut32.dll")) {
      l.alloc_string = function_of<decltype(l.alloc_string)>(oleaut, "SysAllocString");
    }
    return l;
  }();
  return found;
}

HRESULT give_text(const std::string& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (text.empty()) return S_FALSE;
  const auto alloc = libraries().alloc_string;
  if (!alloc) return E_OUTOFMEMORY;
  *out = alloc(to_wide(text).c_str());
  return *out ? S_OK : E_OUTOFMEMORY;
}

bool is_self(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// COM interfaces have no virtual destructor: the object deletes itself in Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// The control's IAccessible: what Windows' standard object for the control says, with the
// name, the value, the description and (for a chart) the role of our own. Every question the
// standard object answers better (parent, place, focus, navigation) goes to it.
class Accessible final : public IAccessible {
 public:
  Accessible(IAccessible* standard, AccessibleSource source, bool slider)
      : standard_(standard), source_(std::move(source)), slider_(slider) {}
  Accessible(const Accessible&) = delete;
  Accessible& operator=(const Accessible&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (!out) return E_POINTER;
    if (id == __uuidof(IUnknown) || id == __uuidof(IDispatch) || id == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // IDispatch: screen readers use the IAccessible methods themselves.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible: ours.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (!is_self(child)) return standard_->get_accName(child, name);
    return give_text(text().name, name);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (!is_self(child)) return standard_->get_accValue(child, value);
    return give_text(text().value, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
    if (!is_self(child)) return standard_->get_accDescription(child, out);
    const std::string description = text().description;
    if (description.empty()) return standard_->get_accDescription(child, out);
    return give_text(description, out);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!slider_ || !is_self(child)) return standard_->get_accRole(child, role);
    if (!role) return E_POINTER;
    role->vt = VT_I4;
    role->lVal = ROLE_SYSTEM_SLIDER;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

  // IAccessible: the standard object's.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return standard_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    return standard_->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    return standard_->get_accChild(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
    return standard_->get_accState(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override {
    return standard_->get_accHelp(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override {
    return standard_->get_accKeyboardShortcut(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
    return standard_->get_accFocus(out);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
    return standard_->get_accSelection(out);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
    return standard_->get_accDefaultAction(child, out);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    return standard_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* w, long* h,
                                        VARIANT child) override {
    return standard_->accLocation(x, y, w, h, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* out) override {
    return standard_->accNavigate(direction, start, out);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* out) override {
    return standard_->accHitTest(x, y, out);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return standard_->accDoDefaultAction(child);
  }

 private:
  ~Accessible() { standard_->Release(); }
  AccessibleText text() const {
    try {
      return source_ ? source_() : AccessibleText{};
    } catch (...) {
      return {};
    }
  }

  std::atomic<ULONG> references_{1};
  IAccessible* standard_;  // ours to release
  AccessibleSource source_;
  bool slider_;
};

#pragma GCC diagnostic pop

// What the control was given, kept with its subclass until the control goes.
struct Described {
  AccessibleSource source;
  bool slider;
};

LRESULT CALLBACK describe_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                               DWORD_PTR data) {
  auto* described = reinterpret_cast<Described*>(data);
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(hwnd, &describe_proc, id);
    delete described;
    return DefSubclassProc(hwnd, message, wparam, lparam);
  }
  // Only the client object is ours; the frame, caret and the rest stay Windows'.
  if (message == WM_GETOBJECT && static_cast<LONG>(lparam) == OBJID_CLIENT) {
    const Libraries& l = libraries();
    IAccessible* standard = nullptr;
    if (l.lresult_from_object && l.create_std_object &&
        SUCCEEDED(l.create_std_object(hwnd, OBJID_CLIENT, __uuidof(IAccessible),
                                      reinterpret_cast<void**>(&standard))) &&
        standard) {
      auto* object = new (std::nothrow) Accessible(standard, described->source, described->slider);
      if (!object) {
        standard->Release();
      } else {
        const LRESULT result = l.lresult_from_object(__uuidof(IAccessible), wparam, object);
        object->Release();  // LresultFromObject holds its own reference
        return result;
      }
    }
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

void describe(HWND control, AccessibleSource source, bool slider) {
  if (!control) return;
  auto* described = new (std::nothrow) Described{std::move(source), slider};
  if (!described) return;
  if (!SetWindowSubclass(control, &describe_proc, kSubclassId,
                         reinterpret_cast<DWORD_PTR>(described))) {
    delete described;
  }
}

}  // namespace

void make_chart_accessible(HWND chart, AccessibleSource source) {
  describe(chart, std::move(source), /*slider*/ true);
}

void name_control(HWND control, std::string name) {
  describe(
      control,
      [control, name = std::move(name)] {
        return AccessibleText{name, IsWindow(control) ? Window::window_text(control) : "", ""};
      },
      /*slider*/ false);
}

void announce_value_change(HWND control) {
  NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, control, OBJID_CLIENT, CHILDID_SELF);
}

void announce_live(HWND status_line) {
  if (!status_line) return;
  // The live setting tells a screen reader to read each new text when it is done speaking.
  // Where Windows has no such service (before Windows 8, Wine) the event alone goes out.
  // No screen reader reads a hidden window: while the program sits in the notification area
  // the service, and the libraries it would load into the program, are left alone.
  IAccPropServices* services = nullptr;
  if (IsWindowVisible(status_line) &&
      SUCCEEDED(create_com_object(kAccPropServices, kAccPropServicesInterface,
                                  reinterpret_cast<void**>(&services))) &&
      services) {
    VARIANT polite{};
    polite.vt = VT_I4;
    polite.lVal = kPolite;
    services->SetHwndProp(status_line, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                          kLiveSettingProperty, polite);
    services->Release();
  }
  NotifyWinEvent(kLiveRegionChanged, status_line, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace kestrin
