#include "winapp/AccessibleName.h"

#include <commctrl.h>
#include <oleacc.h>
#include <oleauto.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace orvella {

namespace {

// The name as the window shows it now. The window holds one, and so does
// every accessible object handed out for it: an object can be kept by a
// screen reader after its window is gone, and it must never reach the
// window's control then; the name it reads goes on following the language
// for as long as the window lives.
class TNameHolder {
public:
    std::wstring Get() {
        std::lock_guard<std::mutex> guard(lock_);
        return name_;
    }
    // True when the name changed.
    bool Set(const std::wstring& name) {
        std::lock_guard<std::mutex> guard(lock_);
        if (name == name_) return false;
        name_ = name;
        return true;
    }

private:
    std::mutex lock_;  // a screen reader in another apartment may ask from its own thread
    std::wstring name_;
};

using TSharedName = std::shared_ptr<TNameHolder>;

bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// The system's accessible object for a window, with the window's own name.
// Every question but the name of the window itself goes to the system's
// object; so do its enumeration of children and its window, which a reader
// also asks for.
class TNamedAccessible final : public IAccessible, public IOleWindow, public IEnumVARIANT {
public:
    // Takes over the reference to standard.
    TNamedAccessible(HWND window, IAccessible* standard, TSharedName name)
        : window_(window), standard_(standard), name_(std::move(name)) {
        void* children = nullptr;
        if (SUCCEEDED(standard_->QueryInterface(__uuidof(IEnumVARIANT), &children)))
            children_ = static_cast<IEnumVARIANT*>(children);
    }
    TNamedAccessible(const TNamedAccessible&) = delete;
    TNamedAccessible& operator=(const TNamedAccessible&) = delete;

    // IUnknown: one identity for the three interfaces.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible))
            *object = static_cast<IAccessible*>(this);
        else if (iid == __uuidof(IOleWindow))
            *object = static_cast<IOleWindow*>(this);
        else if (iid == __uuidof(IEnumVARIANT) && children_ != nullptr)
            *object = static_cast<IEnumVARIANT*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    // IDispatch: a late-bound reader asks for the name through Invoke.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return standard_->GetTypeInfoCount(count); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return standard_->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return standard_->GetIDsOfNames(iid, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* badArgument) override {
        if (member == DISPID_ACC_NAME && (flags & DISPATCH_PROPERTYGET) != 0 && params != nullptr &&
            result != nullptr && (params->cArgs == 0 || (params->cArgs == 1 && IsSelf(params->rgvarg[0])))) {
            VARIANT self{};
            self.vt = VT_I4;
            self.lVal = CHILDID_SELF;
            BSTR name = nullptr;
            const HRESULT answer = get_accName(self, &name);
            if (answer == S_OK) {
                VariantInit(result);
                result->vt = VT_BSTR;
                result->bstrVal = name;
            }
            return answer;
        }
        return standard_->Invoke(member, iid, locale, flags, params, result, exception, badArgument);
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (name == nullptr) return E_INVALIDARG;
        if (IsSelf(child)) {
            const std::wstring own = name_->Get();
            if (!own.empty()) {
                *name = SysAllocStringLen(own.data(), static_cast<UINT>(own.size()));
                return *name != nullptr ? S_OK : E_OUTOFMEMORY;
            }
        }
        return standard_->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override { return standard_->get_accParent(parent); }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override { return standard_->get_accChildCount(count); }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        return standard_->get_accChild(child, object);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return standard_->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        return standard_->get_accDescription(child, description);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        return standard_->get_accRole(child, role);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return standard_->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override { return standard_->get_accHelp(child, help); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
        return standard_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return standard_->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override { return standard_->get_accFocus(child); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        return standard_->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return standard_->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override { return standard_->accSelect(flags, child); }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
        return standard_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        return standard_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
        return standard_->accHitTest(x, y, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override { return standard_->accDoDefaultAction(child); }
    // The name is the program's to give.
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return standard_->put_accValue(child, value);
    }

    // IOleWindow: how a reader finds the window an object stands for.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        if (window == nullptr) return E_INVALIDARG;
        *window = window_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IEnumVARIANT: the children, as the system's object lists them.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* children, ULONG* fetched) override {
        return children_->Next(count, children, fetched);
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override { return children_->Skip(count); }
    HRESULT STDMETHODCALLTYPE Reset() override { return children_->Reset(); }
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** copy) override { return children_->Clone(copy); }

private:
    ~TNamedAccessible() {
        if (children_ != nullptr) children_->Release();
        standard_->Release();
    }

    std::atomic<ULONG> references_{1};
    HWND window_;  // a handle only, never asked for more than itself
    IAccessible* standard_;
    IEnumVARIANT* children_ = nullptr;
    TSharedName name_;
};

constexpr UINT_PTR kSubclassId = 0x4E414D45;  // one subclass of ours per window
// Where a subclassed window keeps its name for the next change of it.
constexpr const wchar_t* kNameProperty = L"OrvellaAccessibleName";

// The accessible object with the name, or 0 to let the system answer.
LRESULT AnswerWithName(HWND window, WPARAM flags, const TSharedName& name) {
    if (name->Get().empty()) return 0;
    void* standard = nullptr;
    if (FAILED(CreateStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible), &standard)) || standard == nullptr)
        return 0;
    auto* named = new TNamedAccessible(window, static_cast<IAccessible*>(standard), name);
    // The result holds a reference of its own while it waits for the reader.
    const LRESULT answer = LresultFromObject(__uuidof(IAccessible), flags, static_cast<IAccessible*>(named));
    named->Release();
    return answer > 0 ? answer : 0;
}

LRESULT CALLBACK NamedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data) {
    auto* name = reinterpret_cast<TSharedName*>(data);
    // The object id travels in the low 32 bits.
    if (message == WM_GETOBJECT && static_cast<DWORD>(lParam) == static_cast<DWORD>(OBJID_CLIENT))
        if (const LRESULT answer = AnswerWithName(window, wParam, *name)) return answer;
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, NamedWindowProc, id);
        RemovePropW(window, kNameProperty);
        delete name;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

void SetAccessibleName(HWND window, const std::wstring& name) {
    if (window == nullptr) return;
    auto* held = static_cast<TSharedName*>(GetPropW(window, kNameProperty));
    if (held == nullptr) {
        if (name.empty()) return;  // the system's name stands
        held = new TSharedName(std::make_shared<TNameHolder>());
        if (!SetPropW(window, kNameProperty, held)) {
            delete held;
            return;
        }
        if (!SetWindowSubclass(window, NamedWindowProc, kSubclassId, reinterpret_cast<DWORD_PTR>(held))) {
            RemovePropW(window, kNameProperty);
            delete held;
            return;
        }
    }
    if ((*held)->Set(name)) NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace orvella
