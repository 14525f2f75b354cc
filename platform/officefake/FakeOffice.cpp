#include "FakeOffice.h"
#include <algorithm>
#include <cwctype>

namespace fake {

// Puts the given number in front of the tail these interface ids share: 0x000C030E becomes
// {000C030E-0000-0000-C000-000000000046}.
IID OfficeIid(unsigned long first) { return {first, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}; }
const IID kIidButton = OfficeIid(0x000C030E), kIidButtonEvents = OfficeIid(0x000C0351),
          kIidWordApp = OfficeIid(0x00020970), kIidWordRange = OfficeIid(0x0002095E),
          kIidExcelApp = OfficeIid(0x000208D5), kIidExcelRange = OfficeIid(0x00020846),
          kIidAccessApp = {0x68CCE6C0, 0x6129, 0x101B, {0xAF, 0x4E, 0x00, 0xAA, 0x00, 0x3F, 0x0F, 0x07}},
          kIidDaoRecordset = {0x00000031, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}},
          kIidOutlookApp = OfficeIid(0x00063001), kIidExplorer = OfficeIid(0x00063003),
          kIidInspector = OfficeIid(0x00063005), kIidContact = OfficeIid(0x00063021),
          kIidInspectorsEvents = OfficeIid(0x00063079), kIidExplorersEvents = OfficeIid(0x00063078),
          kIidExplorerEvents = OfficeIid(0x0006304F), kIidInspectorEvents = OfficeIid(0x0006307D),
          kIidItemEvents = OfficeIid(0x0006303A);

// Compares whole strings, so "Word.Selection" counts invocations only; a failed name lookup is
// logged with a trailing "?" and a refused interface goes to the queries list instead.
int Host::Count(const std::wstring& call) const { return (int)std::count(calls.begin(), calls.end(), call); }

// ---- connection points -------------------------------------------------------------

class Object::Point : public IConnectionPoint {
public:
    // The reference count starts at zero; the ComPtr in Object::Events takes the first reference.
    Point(Object* owner, const IID& iid) : owner_(owner), iid_(iid) {}
    virtual ~Point() = default;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
            *out = static_cast<IConnectionPoint*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count is a plain integer without interlocked access, so a point has to be used from one
    // thread at a time.
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }
    STDMETHODIMP GetConnectionInterface(IID* iid) override {
        *iid = iid_;
        return S_OK;
    }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** out) override {
        // A client may hold the point longer than the object that made it. The object's destructor
        // clears owner_, and from then on this path answers with an error instead of following a
        // dead pointer.
        if (!owner_) return E_UNEXPECTED;
        return owner_->QueryInterface(IID_IConnectionPointContainer, (void**)out);
    }
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
        if (!sink || !cookie) return E_POINTER;
        ComPtr<IDispatch> d;
        // The sink is asked for the event interface itself, not for IDispatch, so a sink that does
        // not answer to that exact id is refused. The pointer it returns is then used as an
        // IDispatch, which fits event interfaces that are dispinterfaces.
        if (FAILED(sink->QueryInterface(iid_, (void**)d.ReleaseAndGetAddressOf())) || !d)
            return CONNECT_E_CANNOTCONNECT;
        // Cookies start at 1 and go up with each connection, so 0 is not handed out, and a cookie
        // given back through Unadvise is not taken by the next sink.
        sinks_[++next_] = d;
        *cookie = next_;
        return S_OK;
    }
    // Erasing the entry also releases the sink. A second call with the same cookie finds nothing
    // and reports that there is no connection.
    STDMETHODIMP Unadvise(DWORD cookie) override { return sinks_.erase(cookie) ? S_OK : CONNECT_E_NOCONNECTION; }
    STDMETHODIMP EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

    const IID& iid() const { return iid_; }
    // Ordered by cookie, so Fire reaches the sinks in the order in which they were advised.
    std::map<DWORD, ComPtr<IDispatch>> sinks_;
    // Not counted: the object owns its points, and a counted pointer back would keep both alive
    // forever.
    Object* owner_;

private:
    ULONG refs_ = 0;
    IID iid_;
    DWORD next_ = 0;
};

Object::Object(Host* host, std::wstring label, std::vector<IID> iids)
    : host_(host), label_(std::move(label)), iids_(std::move(iids)) {}

Object::~Object() {
    // Points still held by clients survive this object, so their back pointer has to be cleared
    // here.
    for (auto& p : points_) p->owner_ = nullptr;
}

ComPtr<Object> Make(Host* host, const std::wstring& label, std::vector<IID> iids) {
    // A ComPtr built from a raw pointer adds a reference, so the caller's pointer is what keeps
    // the new object alive.
    return ComPtr<Object>(new Object(host, label, std::move(iids)));
}

STDMETHODIMP_(ULONG) Object::Release() {
    ULONG left = --refs_;
    if (!left) delete this;
    return left;
}

STDMETHODIMP Object::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Records a refused interface as label, "?", the id and " no". The three basic interfaces stay
    // out of the log, even when the connection point container is refused below.
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IConnectionPointContainer &&
        std::find(iids_.begin(), iids_.end(), iid) == iids_.end()) {
        wchar_t text[40] = {0};
        StringFromGUID2(iid, text, 40);
        host_->queries.push_back(label_ + L"?" + text + L" no");
    }
    // The ids in iids_ are answered with the plain IDispatch pointer. A caller can thus check what
    // kind of object it has, but may call only IDispatch methods on the result, as the typed
    // vtable is not there. The connection point container is offered only once Events has added a
    // point.
    if (iid == IID_IUnknown || iid == IID_IDispatch || std::find(iids_.begin(), iids_.end(), iid) != iids_.end()) {
        *out = static_cast<IDispatch*>(this);
    } else if (iid == IID_IConnectionPointContainer && !points_.empty()) {
        *out = static_cast<IConnectionPointContainer*>(this);
    } else {
        return E_NOINTERFACE;
    }
    // A granted interface is logged without the " no" ending, so the log tells both outcomes
    // apart.
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IConnectionPointContainer) {
        wchar_t text[40] = {0};
        StringFromGUID2(iid, text, 40);
        host_->queries.push_back(label_ + L"?" + text);
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP Object::GetTypeInfoCount(UINT* count) {
    // Zero tells clients that there is no type information, which matches GetTypeInfo below; they
    // have to bind by name.
    if (count) *count = 0;
    return S_OK;
}

STDMETHODIMP Object::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

namespace {
// Automation names ignore case, so "caption" and "Caption" have to find the same member.
bool SameName(const std::wstring& a, const wchar_t* b) {
    size_t n = wcslen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}
}  // namespace

STDMETHODIMP Object::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    // Only a single name is resolved. Names of arguments, which would come as further entries, are
    // refused.
    if (!names || !ids || count != 1 || !names[0]) return E_INVALIDARG;
    for (size_t i = 0; i < names_.size(); ++i) {
        if (SameName(names_[i], names[0])) {
            // The id is the index plus one, so the third member gets 3. This keeps ids clear of 0,
            // the default member, and of the negative reserved ids; Invoke subtracts the one
            // again.
            ids[0] = (DISPID)(i + 1);
            return S_OK;
        }
    }
    // A lookup that fails leaves a trace such as "Word.Foo?", so a test can see that a client
    // asked for a member which is not modelled.
    host_->calls.push_back(label_ + L"." + names[0] + L"?");
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP Object::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
                            UINT*) {
    // Refused before logging and counting, so an unknown id does not move the position of an
    // injected failure.
    if (id < 1 || (size_t)id > members_.size()) return DISP_E_MEMBERNOTFOUND;
    host_->calls.push_back(label_ + L"." + names_[id - 1]);
    // The handler may drop the last outside reference to this object; this one keeps its names and
    // handlers alive until the call returns.
    ComPtr<Object> keep(this);
    // The count runs over all objects of the host: with failAt at 3, the third invocation fails
    // whichever object it reaches. The call is already in the log, but its handler does not run.
    if (++host_->invokes == host_->failAt) {
        if (host_->fault == Host::kWrongType) {
            // This kind of failure reports success but gives a string, so a caller that expects a
            // number or an object has to check the type itself.
            if (result) {
                VariantInit(result);
                result->vt = VT_BSTR;
                result->bstrVal = SysAllocString(L"?");
            }
            return S_OK;
        }
        // The other kind is a regular automation exception. The caller owns the description string
        // and has to free it.
        if (info) {
            *info = EXCEPINFO();
            info->scode = E_FAIL;
            info->bstrDescription = SysAllocString(L"injected failure");
        }
        return DISP_E_EXCEPTION;
    }
    Args args;
    // Named arguments (a property write's value) come first in rgvarg; the
    // positional ones follow in reverse order.
    const UINT named = params ? params->cNamedArgs : 0;
    const UINT total = params ? params->cArgs : 0;
    // Restores the order in which the caller wrote the arguments. For f(a, b) rgvarg holds {b, a},
    // so the loop takes index 1 and then index 0. For a property write cArgs and cNamedArgs are
    // both 1, so this loop is skipped and the next one adds the value as the last argument.
    for (UINT i = total; i > named; --i) args.push_back(&params->rgvarg[i - 1]);
    for (UINT i = 0; i < named; ++i) args.push_back(&params->rgvarg[i]);
    HRESULT hr = members_[id - 1](flags, args, result);
    // As with real automation servers, a member's own error travels in EXCEPINFO while the call
    // returns DISP_E_EXCEPTION. The two argument errors are returned as they are, and so is any
    // code when the caller passed no EXCEPINFO.
    if (FAILED(hr) && hr != DISP_E_PARAMNOTFOUND && hr != DISP_E_BADPARAMCOUNT && info) {
        *info = EXCEPINFO();
        info->scode = hr;
        return DISP_E_EXCEPTION;
    }
    return hr;
}

// Registering a known name replaces its handler in place, so ids that clients have already looked
// up stay valid. Excel relies on this to swap what Selection gives. names_ and members_ must stay
// the same length, as one index serves both.
void Object::Member(const wchar_t* name, MemberFn fn) {
    for (size_t i = 0; i < names_.size(); ++i) {
        if (SameName(names_[i], name)) {
            members_[i] = std::move(fn);
            return;
        }
    }
    names_.push_back(name);
    members_.push_back(std::move(fn));
}

void Object::Prop(const wchar_t* name, const Variant& value) {
    values_[name] = value;
    // The handler needs its own copy, since the name may point into a temporary string, as it does
    // for the address parts in Outlook::Contact.
    std::wstring key = name;
    // The raw this is enough because the object owns the handler; a counted reference would form a
    // cycle. Any call without a put flag is treated as a read.
    Member(name, [this, key](WORD flags, const Args& args, VARIANT* result) {
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
            Variant v(*args[0]);
            // Office keeps a property's own type: a write must convert to it.
            const VARTYPE own = values_[key].vt;
            // For a number property, writing the string "2" stores the number 2, and text that is
            // not a number is refused with the old value kept. Properties that are empty or hold
            // an object have no type to keep and accept anything.
            if (own != VT_EMPTY && own != VT_DISPATCH && v.vt != own) {
                Variant converted;
                if (FAILED(VariantChangeType(&converted, &v, 0, own))) return DISP_E_TYPEMISMATCH;
                v = converted;
            }
            values_[key] = v;
            return S_OK;
        }
        // A plain property takes no index, so a read with arguments is an error.
        if (!args.empty()) return DISP_E_BADPARAMCOUNT;
        Return(result, values_[key]);
        return S_OK;
    });
}

// Has to run before a client asks for the connection point container, since QueryInterface refuses
// it while there are no points.
void Object::Events(const IID& iid) { points_.push_back(ComPtr<Point>(new Point(this, iid))); }

HRESULT Object::Fire(const IID& iid, DISPID id, std::vector<Variant> args) {
    // Stays S_FALSE when nobody is connected; otherwise the caller gets the result of the last
    // sink invoked, and results of earlier sinks are dropped.
    HRESULT hr = S_FALSE;
    for (auto& p : points_) {
        if (p->iid() != iid) continue;
        // The copy keeps the iteration valid and also holds a reference to each sink. A sink
        // removed by an earlier handler therefore still gets this event.
        auto sinks = p->sinks_;  // a handler may unadvise
        std::vector<VARIANTARG> reversed(args.size());
        // Sinks expect rgvarg back to front, so {a, b} is sent as {b, a}. These are shallow copies
        // that own nothing: args keeps the strings and objects alive until the sinks return, and a
        // by-reference argument still points at the caller's variable.
        for (size_t i = 0; i < args.size(); ++i) reversed[args.size() - 1 - i] = args[i];
        for (auto& s : sinks) {
            DISPPARAMS params = {reversed.data(), nullptr, (UINT)reversed.size(), 0};
            // No result, exception or argument error storage is passed, so a sink has to accept
            // null for all three.
            hr = s.second->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        }
    }
    return hr;
}

int Object::Sinks(const IID& iid) const {
    for (auto& p : points_)
        if (p->iid() == iid) return (int)p->sinks_.size();
    return 0;
}

// The returned pointers hold their own references, so a test can still call a sink after it was
// unadvised, as a late event would.
std::vector<ComPtr<IDispatch>> Object::SinkObjects(const IID& iid) const {
    std::vector<ComPtr<IDispatch>> out;
    for (auto& p : points_)
        if (p->iid() == iid)
            for (auto& s : p->sinks_) out.push_back(s.second);
    return out;
}

STDMETHODIMP Object::EnumConnectionPoints(IEnumConnectionPoints**) { return E_NOTIMPL; }

STDMETHODIMP Object::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    for (auto& p : points_) {
        // QueryInterface adds the reference that the caller has to release.
        if (p->iid() == iid) return p->QueryInterface(IID_IConnectionPoint, (void**)out);
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT Fail(HRESULT code, VARIANT*) { return code; }

void Return(VARIANT* result, const Variant& value) {
    // A null result means that the caller does not want the value. VariantCopy clears the target
    // first, so it must be an initialised VARIANT; strings are duplicated and objects get a
    // reference.
    if (result) VariantCopy(result, const_cast<Variant*>(&value));
}

bool Given(const Args& args, size_t i) {
    // Automation passes an omitted optional argument as this error value, so it counts as missing
    // although its slot is there.
    return i < args.size() && !(args[i]->vt == VT_ERROR && args[i]->scode == DISP_E_PARAMNOTFOUND);
}

int ArgInt(const Args& args, size_t i, int fallback) {
    // The fallback stands for an omitted argument as well as for one that cannot be turned into an
    // integer.
    if (!Given(args, i)) return fallback;
    Variant v;
    if (FAILED(VariantChangeType(&v, args[i], 0, VT_I4))) return fallback;
    return v.lVal;
}

std::wstring ArgText(const Args& args, size_t i) {
    if (!Given(args, i)) return std::wstring();
    Variant v;
    if (FAILED(VariantChangeType(&v, args[i], 0, VT_BSTR)) || !v.bstrVal) return std::wstring();
    // The length comes from the BSTR, so text with embedded nulls is kept whole.
    return std::wstring(v.bstrVal, SysStringLen(v.bstrVal));
}

namespace {
Variant Obj(const ComPtr<Object>& o) { return Variant(o ? o->disp() : static_cast<IDispatch*>(nullptr)); }
}  // namespace

// A member that gives an object (Nothing when the getter gives none).
MemberFn Gives(std::function<ComPtr<Object>()> get) {
    // The getter runs on each call, so replacing the object held in a model field shows up at the
    // next read.
    return [get](WORD, const Args&, VARIANT* result) {
        Return(result, Obj(get()));
        return S_OK;
    };
}

// ---- command bars --------------------------------------------------------------------

HRESULT Button::Click(bool bothArguments) {
    // The handler writes its answer through a pointer to this local, so it has to live until Fire
    // has returned.
    VARIANT_BOOL cancel = VARIANT_FALSE;
    Variant cancelArg;
    cancelArg.vt = VT_BOOL | VT_BYREF;
    cancelArg.pboolVal = &cancel;
    // Sends the button alone, so a sink can be tried with fewer arguments than the full event
    // carries.
    if (!bothArguments) return object->Fire(kIidButtonEvents, 1, {Obj(object)});
    return object->Fire(kIidButtonEvents, 1, {Obj(object), cancelArg});
}

int Button::Sinks() const { return object->Sinks(kIidButtonEvents); }

Bars::Bars(Host* h, const std::wstring& label) : host(h), object(Make(h, label + L".CommandBars")) {
    Object* self = object.Get();
    (void)self;
    object->Member(L"Item", [this](WORD, const Args& args, VARIANT* result) {
        // Lookup is by name only. A numeric index is turned into text first, so 1 looks for a bar
        // called "1".
        auto bar = Find(ArgText(args, 0));
        if (!bar) return E_INVALIDARG;  // Office: "the index into the collection is out of bounds"
        Return(result, Obj(bar->object));
        return S_OK;
    });
    object->Member(L"Add", [this](WORD, const Args& args, VARIANT* result) {
        const std::wstring name = ArgText(args, 0);
        // Deleted bars do not count in Find, so a name is free again after Delete.
        if (Find(name)) return E_INVALIDARG;  // a bar of that name is there
        Variant temp;
        // The fourth argument, index 3, says whether the bar is temporary; when it is omitted or
        // not convertible the bar is permanent.
        bool temporary =
            Given(args, 3) && SUCCEEDED(VariantChangeType(&temp, args[3], 0, VT_BOOL)) && temp.boolVal != VARIANT_FALSE;
        // The hook belongs to the owner and may be unset. It runs only for bars added through
        // automation; bars added from C++ do not count as a change.
        if (changed) changed();
        Return(result, Obj(Add(name, temporary)->object));
        return S_OK;
    });
    // Gives clients an existing bar to align with. Its Left of 7 and RowIndex of 2 differ from the
    // 0 and 1 of a new bar, so values copied from it can be recognised.
    auto standard = Add(L"Standard", false);
    standard->object->Value(L"Position") = Variant(1);
    standard->object->Value(L"Left") = Variant(7);
    standard->object->Value(L"RowIndex") = Variant(2);
}

// Does not check for a bar of the same name; the automation Add does that before it calls here.
std::shared_ptr<Bar> Bars::Add(const std::wstring& name, bool temporary) {
    auto bar = std::make_shared<Bar>();
    bar->temporary = temporary;
    bar->object = Make(host, object->label() + L"[" + name + L"]");
    bar->controls = Make(host, bar->object->label() + L".Controls");
    // The handlers use this raw pointer because the bar owns the objects that hold them, and a
    // shared pointer would form a cycle. It stays good after Delete, which only marks the bar and
    // leaves it in the list.
    Bar* b = bar.get();
    bar->object->Prop(L"Name", Variant(name));
    const struct {
        const wchar_t* name;
        int value;
    } ints[] = {{L"Height", 26}, {L"Width", 120}, {L"Position", 1}, {L"Top", 30}, {L"Left", 0}, {L"RowIndex", 1}};
    for (auto& v : ints) bar->object->Prop(v.name, Variant(v.value));
    bar->object->Prop(L"Visible", Variant(false));
    bar->object->Member(L"Controls", Gives([b] { return b->controls; }));
    bar->object->Member(L"Delete", [b](WORD, const Args&, VARIANT*) {
        b->deleted = true;
        return S_OK;
    });
    Host* h = host;
    bar->controls->Member(L"Item", [b](WORD, const Args& args, VARIANT* result) {
        const std::wstring caption = ArgText(args, 0);
        for (auto& button : b->buttons) {
            Variant& c = button->object->Value(L"Caption");
            // The match is exact and case-sensitive and the first one wins, so of two buttons with
            // one caption only the earlier is found.
            if (c.vt == VT_BSTR && caption == c.bstrVal) {
                Return(result, Obj(button->object));
                return S_OK;
            }
        }
        return E_INVALIDARG;
    });
    bar->controls->Member(L"Count", [b](WORD, const Args&, VARIANT* result) {
        Return(result, Variant((int)b->buttons.size()));
        return S_OK;
    });
    bar->controls->Member(L"Add", [this, b, h](WORD, const Args& args, VARIANT* result) {
        // Only control type 1, a button, can be made; an omitted type counts as 1.
        if (ArgInt(args, 0, 1) != 1) return E_INVALIDARG;
        if (changed) changed();
        auto button = std::make_shared<Button>();
        button->object = Make(h, b->object->label() + L".Button", {kIidButton});
        button->object->Events(kIidButtonEvents);
        // The initial values also fix each property's type, so later writes to Caption and Tag are
        // converted to text.
        for (const wchar_t* p : {L"Caption", L"Tag"}) button->object->Prop(p, Variant(L""));
        button->object->Prop(L"Style", Variant(0));
        button->object->Prop(L"Visible", Variant(false));
        // Raw for the same reason as the bar pointer above: the button owns the object that holds
        // this handler.
        Button* raw = button.get();
        button->object->Member(L"PasteFace", [raw](WORD, const Args&, VARIANT*) {
            // Office reads the picture from the clipboard.
            if (!OpenClipboard(nullptr)) return E_FAIL;
            // The clipboard owns this bitmap, so it is read but not deleted.
            HBITMAP bmp = (HBITMAP)GetClipboardData(CF_BITMAP);
            HRESULT hr = E_FAIL;
            if (bmp) {
                BITMAPINFO bi = {};
                bi.bmiHeader.biSize = sizeof bi.bmiHeader;
                bi.bmiHeader.biWidth = 16;
                bi.bmiHeader.biHeight = 16;
                bi.bmiHeader.biPlanes = 1;
                bi.bmiHeader.biBitCount = 24;
                // A row of 16 pixels at 3 bytes each takes 48 bytes, already a multiple of four,
                // so no padding is needed and 16 rows fill the buffer exactly. With a positive
                // height the bottom row comes first.
                raw->pixels.assign(16 * 48, 0);
                HDC dc = GetDC(nullptr);
                // GetDIBits returns the number of lines it read; anything other than 16 leaves the
                // result at E_FAIL.
                if (GetDIBits(dc, bmp, 0, 16, raw->pixels.data(), &bi, DIB_RGB_COLORS) == 16) hr = S_OK;
                ReleaseDC(nullptr, dc);
                raw->face = bmp;
            }
            // Reached with and without a bitmap, since an open clipboard would block other
            // programs.
            CloseClipboard();
            return hr;
        });
        b->buttons.push_back(button);
        Return(result, Obj(button->object));
        return S_OK;
    });
    bars.push_back(bar);
    return bar;
}

std::shared_ptr<Bar> Bars::Find(const std::wstring& name) const {
    for (auto& bar : bars) {
        // The name is read from the property, so a bar renamed by a client is found under its new
        // name.
        Variant& n = bar->object->Value(L"Name");
        if (!bar->deleted && n.vt == VT_BSTR && name == n.bstrVal) return bar;
    }
    return nullptr;
}

// ---- Word -------------------------------------------------------------------------------

Word::Word(Host* h) : host(h), bars(std::make_shared<Bars>(h, L"Word")) {
    app = Make(h, L"Word", {kIidWordApp});
    selection = Make(h, L"Word.Selection");
    document = Make(h, L"Word.ActiveDocument");
    window = Make(h, L"Word.ActiveWindow");
    normalTemplate = Make(h, L"Word.NormalTemplate");
    // Starts as saved, so a client that changes the bars can be checked for restoring this state.
    normalTemplate->Prop(L"Saved", Variant(true));
    app->Prop(L"Version", Variant(L"12.0"));
    app->Member(L"CommandBars", Gives([this] { return bars->object; }));
    // The bar set lives in the Normal template: changing it marks it.
    bars->changed = [this] { normalTemplate->Value(L"Saved") = Variant(false); };
    app->Member(L"NormalTemplate", Gives([this] { return normalTemplate; }));
    app->Member(L"Selection", Gives([this] { return selection; }));
    app->Member(L"ActiveDocument", Gives([this] { return document; }));
    app->Member(L"ActiveWindow", Gives([this] { return window; }));
    app->Member(L"PointsToPixels", [](WORD, const Args& args, VARIANT* r) {
        // Insists on a single-precision argument and does not convert, so a client that passes
        // another number type gets an error.
        if (args.empty() || args[0]->vt != VT_R4) return DISP_E_TYPEMISMATCH;
        // Assumes 96 pixels and 72 points to the inch: 12 points become 16 pixels.
        Return(r, Variant(args[0]->fltVal * 96.0f / 72.0f));
        return S_OK;
    });
    selection->Member(L"Text", [this](WORD, const Args&, VARIANT* r) {
        // Computed from the current text and selection on each read. selStart must not lie beyond
        // the end of text, or substr throws.
        Return(r, Variant(text.substr(selStart, selEnd - selStart)));
        return S_OK;
    });
    auto bookmarks = Make(h, L"Word.Bookmarks");
    document->Member(L"Bookmarks", Gives([bookmarks] { return bookmarks; }));
    bookmarks->Member(L"Item", [this](WORD, const Args& args, VARIANT* r) {
        if (ArgText(args, 0) != L"\\Line") return E_INVALIDARG;
        // Finds the start of the paragraph that holds the cursor. In "ab\rcd" with selStart 4 the
        // search goes back from 3, finds the mark at 2 and gives 3. It begins one before the
        // cursor because a mark right at the cursor ends the current line: with selStart 2 nothing
        // is found and the start is 0. A cursor at 0 is handled apart, as a mark at position 0
        // would otherwise match.
        size_t start = text.rfind(L'\r', selStart > 0 ? selStart - 1 : 0);
        start = (start == std::wstring::npos || selStart == 0) ? 0 : start + 1;
        auto line = Make(host, L"Word.Bookmark");
        line->Prop(L"Start", Variant((int)start));
        Return(r, Obj(line));
        return S_OK;
    });
    document->Member(L"Range", [this](WORD, const Args& args, VARIANT* r) {
        Return(r, Obj(Range(ArgInt(args, 0), ArgInt(args, 1))));
        return S_OK;
    });
    window->Member(L"GetPoint", [this](WORD, const Args& args, VARIANT*) {
        if (args.size() != 5) return DISP_E_BADPARAMCOUNT;
        for (int i = 0; i < 4; ++i) {
            // The first four arguments must be references to integers, because the results are
            // written straight through them. The fifth, the object to locate, is required but not
            // looked at.
            if (args[i]->vt != (VT_I4 | VT_BYREF)) return DISP_E_TYPEMISMATCH;
            *args[i]->plVal = point[i];
        }
        return S_OK;
    });
    window->Member(L"UsableWidth", [this](WORD, const Args&, VARIANT* r) {
        Return(r, Variant(usableWidth));
        return S_OK;
    });
    window->Member(L"UsableHeight", [this](WORD, const Args&, VARIANT* r) {
        Return(r, Variant(usableHeight));
        return S_OK;
    });
    window->Member(L"RangeFromPoint", [this](WORD, const Args& args, VARIANT* r) {
        const int x = ArgInt(args, 0), y = ArgInt(args, 1);
        // Recorded before the hook is asked, so points that hit nothing are listed too.
        pointsAsked.push_back({x, y});
        ComPtr<Object> range = rangeFromPoint ? rangeFromPoint(x, y) : ComPtr<Object>();
        // A missing hook and a hook that finds nothing both give an error, not a null object.
        if (!range) return E_FAIL;
        Return(r, Obj(range));
        return S_OK;
    });
}

ComPtr<Object> Word::Range(int start, int end) {
    auto range = Make(host, L"Word.Range", {kIidWordRange});
    // Start and End report what was asked for, while only the text is limited to the document.
    // With five characters, Range(3, 99) has End 99 and the last two characters as Text.
    range->Prop(L"Start", Variant(start));
    range->Prop(L"End", Variant(end));
    const int n = (int)text.size();
    start = std::max(0, std::min(start, n));
    // Uses the start already limited above, so an end before the start gives empty text.
    end = std::max(start, std::min(end, n));
    range->Prop(L"Text", Variant(text.substr(start, end - start)));
    return range;
}

// ---- Excel ------------------------------------------------------------------------------

namespace {
ComPtr<Object> Counted(Host* h, const std::wstring& label, int count) {
    auto o = Make(h, label);
    o->Prop(L"Count", Variant(count));
    return o;
}
}  // namespace

Excel::Excel(Host* h) : host(h), bars(std::make_shared<Bars>(h, L"Excel")) {
    app = Make(h, L"Excel", {kIidExcelApp});
    sheet = Make(h, L"Excel.Worksheet");
    app->Member(L"CommandBars", Gives([this] { return bars->object; }));
    auto all = Make(h, L"Excel.Cells");
    sheet->Member(L"Cells", Gives([all] { return all; }));
    all->Member(L"Find", [this](WORD, const Args& args, VARIANT* r) {
        // Only a search for any content running backwards is modelled: "*" as the first argument
        // and direction 2 as the sixth. Clients use it to find the last used row or column.
        if (ArgText(args, 0) != L"*" || ArgInt(args, 5) != 2) return E_INVALIDARG;
        const int order = ArgInt(args, 4);
        int best = 0;
        std::pair<int, int> at{0, 0};
        for (auto& c : cells) {
            if (c.second.vt == VT_EMPTY) continue;
            // Order 1 looks for the greatest row, other values for the greatest column. With
            // content in (2,7) and (5,1), order 1 gives the cell in row 5 and order 2 the one in
            // column 7.
            const int key = order == 1 ? c.first.first : c.first.second;
            if (key > best) {
                best = key;
                at = c.first;
            }
        }
        // Rows and columns count from 1, so a best of 0 means that no cell has content, and the
        // caller gets a null object.
        Return(r, best ? Obj(Cell(at.first, at.second)) : Variant(static_cast<IDispatch*>(nullptr)));
        return S_OK;
    });
    // Before Select is called, Selection gives an object that is no range.
    SelectNonRange();
}

ComPtr<Object> Excel::Cell(int row, int column) {
    auto cell = Make(host, L"Excel.Cell", {kIidExcelRange});
    cell->Prop(L"Row", Variant(row));
    cell->Prop(L"Column", Variant(column));
    cell->Member(L"Value", [this, row, column](WORD, const Args&, VARIANT* r) {
        // Looked up on each read, so a cell object follows later changes to cells; a cell without
        // an entry reads as empty.
        auto it = cells.find({row, column});
        Return(r, it == cells.end() ? Variant() : it->second);
        return S_OK;
    });
    return cell;
}

void Excel::SelectNonRange() {
    // The chart does not list the range interface, so a client that queries for it is refused.
    auto chart = Make(host, L"Excel.Chart");
    app->Member(L"Selection", Gives([chart] { return chart; }));
}

// Each entry holds first row, first column, number of rows and number of columns: {2, 3, 4, 1}
// covers rows 2 to 5 of column 3. All four must be present, and the list needs at least one entry
// because the first gives the selection its position.
void Excel::Select(const std::vector<std::vector<int>>& list) {
    std::vector<ComPtr<Object>> made;
    for (auto& a : list) {
        auto area = Make(host, L"Excel.Area", {kIidExcelRange});
        area->Prop(L"Row", Variant(a[0]));
        area->Prop(L"Column", Variant(a[1]));
        auto rows = Counted(host, L"Excel.Rows", a[2]);
        auto cols = Counted(host, L"Excel.Columns", a[3]);
        area->Member(L"Rows", Gives([rows] { return rows; }));
        area->Member(L"Columns", Gives([cols] { return cols; }));
        made.push_back(area);
    }
    auto selection = Make(host, L"Excel.Selection", {kIidExcelRange});
    const int top = list[0][0], left = list[0][1];
    selection->Prop(L"Row", Variant(top));
    selection->Prop(L"Column", Variant(left));
    auto areas = Counted(host, L"Excel.Areas", (int)made.size());
    // The captured copy of the list keeps the area objects alive as long as the collection.
    // Indexes start at 1.
    areas->Member(L"Item", [made](WORD, const Args& args, VARIANT* r) {
        const int i = ArgInt(args, 0);
        if (i < 1 || i > (int)made.size()) return E_INVALIDARG;
        Return(r, Obj(made[i - 1]));
        return S_OK;
    });
    selection->Member(L"Areas", Gives([areas] { return areas; }));
    selection->Member(L"Worksheet", Gives([this] { return sheet; }));
    // Item counts from the selection's first cell, also outside it.
    selection->Member(L"Item", [this, top, left](WORD, const Args& args, VARIANT* r) {
        if (args.size() != 2) return DISP_E_BADPARAMCOUNT;
        // Indexes start at 1, hence the minus one: with a selection starting in row 2, Item(3, 1)
        // is in row 4.
        Return(r, Obj(Cell(top + ArgInt(args, 0) - 1, left + ArgInt(args, 1) - 1)));
        return S_OK;
    });
    app->Member(L"Selection", Gives([selection] { return selection; }));
}

// ---- Access -----------------------------------------------------------------------------

Access::Access(Host* h, bool withBars) : host(h), bars(std::make_shared<Bars>(h, L"Access")) {
    // The datasheet bars are optional, so a client can be tried with and without them.
    if (withBars) {
        bars->Add(L"Query Datasheet", false);
        bars->Add(L"Table Datasheet", false);
    }
    app = Make(h, L"Access", {kIidAccessApp});
    screen = Make(h, L"Access.Screen");
    datasheet = Make(h, L"Access.Datasheet");
    app->Member(L"CommandBars", Gives([this] { return bars->object; }));
    app->Member(L"Screen", Gives([this] { return screen; }));
    screen->Member(L"ActiveDatasheet", [this](WORD, const Args&, VARIANT* r) {
        // The cast gives both returns of the lambda the same type, as the bare literal is
        // unsigned. The top bit makes it a failure code, which Invoke passes on as an exception.
        if (!hasDatasheet) return HRESULT(0x800A09AF);  // no datasheet is active
        Return(r, Obj(datasheet));
        return S_OK;
    });
    datasheet->Prop(L"Name", Variant(L"Customers"));
    const struct {
        const wchar_t* name;
        int Access::*field;
    } sel[] = {{L"SelLeft", &Access::selLeft},
               {L"SelTop", &Access::selTop},
               {L"SelWidth", &Access::selWidth},
               {L"SelHeight", &Access::selHeight}};
    for (auto& s : sel) {
        // Captures which field to read and not its value, so tests can move the selection after
        // the datasheet is built.
        int Access::*field = s.field;
        datasheet->Member(s.name, [this, field](WORD, const Args&, VARIANT* r) {
            Return(r, Variant(this->*field));
            return S_OK;
        });
    }
    // Each read makes a new recordset with its own position, so moving in one does not disturb
    // another.
    datasheet->Member(L"RecordsetClone", [this](WORD, const Args&, VARIANT* r) {
        auto rs = Make(host, L"Access.Recordset", {kIidDaoRecordset});
        // The position is shared by the handlers below and has to outlive this call, so it lives
        // on the heap and not in a local.
        auto at = std::make_shared<int>(0);
        auto fieldsObj = Make(host, L"Access.Fields");
        auto eof = [this, at] { return *at < 0 || *at >= (int)rows.size(); };
        rs->Member(L"MoveFirst", [at](WORD, const Args&, VARIANT*) {
            *at = 0;
            return S_OK;
        });
        rs->Member(L"Move", [this, at](WORD, const Args& args, VARIANT*) {
            const int to = *at + ArgInt(args, 0);
            // The place just after the last row is allowed and means EOF. With three rows, moving
            // 3 from the start reaches it, while moving 4 fails and leaves the position unchanged.
            if (to < 0 || to > (int)rows.size()) return HRESULT(0x800A0BCD);  // no current record
            *at = to;
            return S_OK;
        });
        rs->Member(L"MoveNext", [this, at](WORD, const Args&, VARIANT*) {
            // At EOF a further step is an error, so a loop has to test EOF before it moves on.
            if (*at >= (int)rows.size()) return HRESULT(0x800A0BCD);
            ++*at;
            return S_OK;
        });
        rs->Member(L"EOF", [eof](WORD, const Args&, VARIANT* r) {
            Return(r, Variant(eof()));
            return S_OK;
        });
        rs->Member(L"Fields", Gives([fieldsObj] { return fieldsObj; }));
        fieldsObj->Member(L"Item", [this, at, eof](WORD, const Args& args, VARIANT* r) {
            // Field indexes start at 0. The fallback of -1 turns a missing or non-numeric index,
            // such as a field name, into "item not found" instead of the first field.
            const int i = ArgInt(args, 0, -1);
            if (i < 0 || i >= (int)fields.size()) return HRESULT(0x800A0CC1);  // item not found
            auto field = Make(host, L"Access.Field");
            field->Prop(L"Name", Variant(fields[i]));
            field->Member(L"Value", [this, at, eof, i](WORD, const Args&, VARIANT* r2) {
                // Checked at the time of the read, because a field object follows the recordset:
                // after MoveNext the same object gives the value of the next row.
                if (eof()) return HRESULT(0x800A0BCD);
                const auto& row = rows[*at];
                // A row may have fewer values than there are fields; the rest read as empty.
                Return(r2, i < (int)row.size() ? row[i] : Variant());
                return S_OK;
            });
            Return(r, Obj(field));
            return S_OK;
        });
        Return(r, Obj(rs));
        return S_OK;
    });
}

// ---- Outlook ----------------------------------------------------------------------------

Outlook::Outlook(Host* h, const std::wstring& version) : host(h) {
    app = Make(h, L"Outlook", {kIidOutlookApp});
    explorers = Make(h, L"Outlook.Explorers");
    inspectors = Make(h, L"Outlook.Inspectors");
    explorers->Events(kIidExplorersEvents);
    inspectors->Events(kIidInspectorsEvents);
    app->Prop(L"Version", Variant(version));
    app->Member(L"Explorers", Gives([this] { return explorers; }));
    app->Member(L"Inspectors", Gives([this] { return inspectors; }));
    // Takes the address of the member, not its value, so the getters follow the active window as
    // it changes. A null pointer there is returned as a null object.
    auto active = [](std::shared_ptr<Window>* w) {
        return [w](WORD, const Args&, VARIANT* r) {
            Return(r, *w ? Obj((*w)->object) : Variant(static_cast<IDispatch*>(nullptr)));
            return S_OK;
        };
    };
    app->Member(L"ActiveExplorer", active(&activeExplorer));
    app->Member(L"ActiveInspector", active(&activeInspector));
    app->Member(L"ActiveWindow", active(&activeWindow));
}

std::shared_ptr<Outlook::Window> Outlook::NewExplorer(bool contacts, bool fire) {
    auto w = std::make_shared<Window>();
    // Explorers and inspectors share one numbering, so an explorer followed by an inspector gives
    // "Explorer1" and "Inspector2".
    const std::wstring label = L"Explorer" + std::to_wstring(windows.size() + 1);
    w->object = Make(host, label, {kIidExplorer});
    w->object->Events(kIidExplorerEvents);
    w->bars = std::make_shared<Bars>(host, label);
    w->folder = Make(host, label + L".Folder");
    // Outlook uses 2 for contact items and 0 for mail items.
    w->folder->Prop(L"DefaultItemType", Variant(contacts ? 2 : 0));
    Window* raw = w.get();
    w->object->Member(L"CommandBars", Gives([raw] { return raw->bars->object; }));
    w->object->Member(L"CurrentFolder", Gives([raw] { return raw->folder; }));
    w->object->Member(L"Selection", [this, raw, label](WORD, const Args&, VARIANT* r) {
        auto sel = Make(host, label + L".Selection");
        // Copied when Selection is read, so the returned collection is a snapshot that later
        // changes to the window's selection do not touch.
        auto items = raw->selection;
        sel->Prop(L"Count", Variant((int)items.size()));
        sel->Member(L"Item", [items](WORD, const Args& args, VARIANT* r2) {
            const int i = ArgInt(args, 0);
            if (i < 1 || i > (int)items.size()) return E_INVALIDARG;
            Return(r2, Obj(items[i - 1]));
            return S_OK;
        });
        Return(r, Obj(sel));
        return S_OK;
    });
    // The window is listed and made active before the event is fired, so a handler that asks for
    // the active window already gets this one. Without fire it appears silently, like one that was
    // open before the client connected.
    windows.push_back(w);
    activeExplorer = w;
    activeWindow = w;
    if (fire) explorers->Fire(kIidExplorersEvents, kEvNewWindow, {Obj(w->object)});
    return w;
}

std::shared_ptr<Outlook::Window> Outlook::NewInspector(const ComPtr<Object>& item, bool fire) {
    auto w = std::make_shared<Window>();
    const std::wstring label = L"Inspector" + std::to_wstring(windows.size() + 1);
    w->object = Make(host, label, {kIidInspector});
    w->object->Events(kIidInspectorEvents);
    w->bars = std::make_shared<Bars>(host, label);
    // An inspector has an item and no folder; Close tells the two kinds of window apart by that.
    w->item = item;
    Window* raw = w.get();
    w->object->Member(L"CommandBars", Gives([raw] { return raw->bars->object; }));
    w->object->Member(L"CurrentItem", Gives([raw] { return raw->item; }));
    windows.push_back(w);
    activeInspector = w;
    activeWindow = w;
    if (fire) inspectors->Fire(kIidInspectorsEvents, kEvNewWindow, {Obj(w->object)});
    return w;
}

void Outlook::SwitchFolder(Window& explorer, bool contacts) {
    // The order matters: handlers of the first event still see the old item type, handlers of the
    // second see the new one. The switch goes ahead whatever the first handler returns.
    explorer.object->Fire(kIidExplorerEvents, kEvBeforeFolderSwitch, {Obj(explorer.folder), Variant(false)});
    explorer.folder->Value(L"DefaultItemType") = Variant(contacts ? 2 : 0);
    explorer.object->Fire(kIidExplorerEvents, kEvFolderSwitch, {});
}

void Outlook::Close(Window& window) {
    // The item reports its closing before the window does, so a client sees both events in that
    // order. Explorers have no item and skip this step.
    if (window.item) window.item->Fire(kIidItemEvents, kEvItemClose, {Variant(false)});
    window.object->Fire(window.folder ? kIidExplorerEvents : kIidInspectorEvents, kEvClose, {});
    // Cleared after the events, so handlers can still reach the closing window through the
    // application.
    if (activeExplorer.get() == &window) activeExplorer.reset();
    if (activeInspector.get() == &window) activeInspector.reset();
    // Has to come after activeExplorer is cleared. Closing an inspector then falls back to the
    // explorer, while closing the active explorer leaves no active window instead of the one just
    // closed.
    if (activeWindow.get() == &window) activeWindow = activeExplorer;
}

ComPtr<Object> Outlook::Contact(const std::map<std::wstring, std::wstring>& props, int mailing) {
    auto c = Make(host, L"Contact", {kIidContact});
    c->Events(kIidItemEvents);
    c->Prop(L"Class", Variant(40));
    c->Prop(L"SelectedMailingAddress", Variant(mailing));
    static const wchar_t* const kNames[] = {L"Title",
                                            L"FirstName",
                                            L"MiddleName",
                                            L"LastName",
                                            L"JobTitle",
                                            L"CompanyName",
                                            L"BusinessAddress",
                                            L"HomeAddress",
                                            L"OtherAddress",
                                            L"HomeTelephoneNumber",
                                            L"BusinessTelephoneNumber",
                                            L"HomeFaxNumber",
                                            L"OtherFaxNumber",
                                            L"BusinessFaxNumber",
                                            L"MobileTelephoneNumber",
                                            L"Email1Address"};
    // Every name starts as empty text, so a client reading a detail that was not supplied gets an
    // empty string and not an unknown name.
    for (const wchar_t* n : kNames) c->Prop(n, Variant(L""));
    // Adds the 18 separate address parts, such as "HomeAddressCity", next to the three whole
    // addresses above.
    for (const wchar_t* kind : {L"Business", L"Home", L"Other"})
        for (const wchar_t* part : {L"Street", L"PostOfficeBox", L"City", L"State", L"PostalCode", L"Country"})
            c->Prop((std::wstring(kind) + L"Address" + part).c_str(), Variant(L""));
    // Runs last so that the supplied values replace the empty defaults.
    for (auto& p : props) c->Value(p.first.c_str()) = Variant(p.second);
    return c;
}

ComPtr<Object> Outlook::Mail(const std::wstring& subject) {
    // Lists no contact interface, so a client that queries a mail for it is refused, while its
    // close event works as for a contact.
    auto m = Make(host, L"Mail");
    m->Events(kIidItemEvents);
    m->Prop(L"Class", Variant(43));
    m->Prop(L"Subject", Variant(subject));
    return m;
}

}  // namespace fake
