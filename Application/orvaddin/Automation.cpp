/*
 * Calls members of automation objects by name and turns failures into AutomationError. Get, Call,
 * TryCall and Put differ in the flags and the raise switch they hand to Disp::Invoke, which looks
 * up the DISPID, lays out the arguments and reduces a host exception to a single HRESULT. The
 * typed reads pass the Variant from Get through ToDisp, ToInt, ToBool or ToText, which convert it
 * or raise. Widen and Narrow translate between UTF-16 and the ANSI code page.
 */
#include "Automation.h"
#include "OrvHandle.h"
#include <vector>

namespace addin {

std::wstring SystemText(HRESULT code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
    // pointer, so the size argument is 0. The block must outlive the copy into s below.
    DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, (DWORD)code, 0, (LPWSTR)&text, 0, nullptr);
    const orv::UniqueLocal block(text);
    std::wstring s;
    if (n && text) {
        s.assign(text, n);
        while (!s.empty() && (s.back() == L'\n' || s.back() == L'\r' || s.back() == L' ')) s.pop_back();
    }
    if (s.empty()) {
        wchar_t buf[40];
        _snwprintf(buf, 39, L"Unknown error 0x%08lX", (unsigned long)code);
        // _snwprintf writes no terminator when the output fills the count, so the last slot is set
        // by hand.
        buf[39] = 0;
        s = buf;
    }
    return s;
}

AutomationError::AutomationError(HRESULT code) : code_(code), text_(SystemText(code)) {}

void Raise(HRESULT code) { throw AutomationError(code); }

HRESULT Disp::Invoke(const wchar_t* name, WORD flags, std::initializer_list<Variant> args, Variant* result,
                     bool raise) const {
    // This value stands when p_ is empty, so a call on Nothing fails like any other call.
    HRESULT hr = E_POINTER;
    if (p_) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
        hr = p_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (SUCCEEDED(hr)) {
            // Arguments go in reverse order; the VARIANTs stay owned by args.
            std::vector<VARIANTARG> reversed(args.size());
            // With three arguments i starts at 3: the first argument lands in slot 2 and the last
            // in slot 0.
            size_t i = args.size();
            for (const Variant& a : args) std::memcpy(&reversed[--i], static_cast<const VARIANT*>(&a), sizeof(VARIANT));
            DISPID putId = DISPID_PROPERTYPUT;
            DISPPARAMS params = {reversed.data(), nullptr, (UINT)reversed.size(), 0};
            // IDispatch expects the new value of a property put as a named argument with this
            // special DISPID; the other calls pass positional arguments only.
            if (flags == DISPATCH_PROPERTYPUT) {
                params.rgdispidNamedArgs = &putId;
                params.cNamedArgs = 1;
            }
            EXCEPINFO info = {};
            UINT badArg = 0;
            Variant out;
            hr = p_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result ? out.put() : nullptr, &info,
                            &badArg);
            if (hr == DISP_E_EXCEPTION) {
                // A server may postpone filling in the record, so this has to run before scode and
                // wCode are read.
                if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
                // scode wins over wCode. A wCode of 1004 (0x3EC) becomes 0x800A03EC; with neither
                // set, DISP_E_EXCEPTION itself is kept.
                HRESULT code =
                    info.scode ? info.scode : (info.wCode ? MAKE_HRESULT(1, FACILITY_DISPATCH, info.wCode) : hr);
                // The caller owns these three strings, and they must be freed before Raise can
                // leave the function.
                SysFreeString(info.bstrSource);
                SysFreeString(info.bstrDescription);
                SysFreeString(info.bstrHelpFile);
                // A server that reports an exception with a success code still counts as failed.
                hr = FAILED(code) ? code : E_FAIL;
            }
            // The caller's result is written on success only; after a failure it keeps its old
            // content.
            if (SUCCEEDED(hr) && result) *result = std::move(out);
        }
    }
    if (FAILED(hr) && raise) Raise(hr);
    return hr;
}

Variant Disp::Get(const wchar_t* name, std::initializer_list<Variant> args) const {
    Variant v;
    Invoke(name, DISPATCH_PROPERTYGET, args, &v, true);
    return v;
}

Variant Disp::Call(const wchar_t* name, std::initializer_list<Variant> args) const {
    Variant v;
    Invoke(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &v, true);
    return v;
}

HRESULT Disp::TryCall(const wchar_t* name, std::initializer_list<Variant> args, Variant* result) const {
    return Invoke(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, result, false);
}

void Disp::Put(const wchar_t* name, const Variant& value) const {
    Invoke(name, DISPATCH_PROPERTYPUT, {value}, nullptr, true);
}

Disp Disp::Object(const wchar_t* name) const { return ToDisp(Get(name)); }
int Disp::Int(const wchar_t* name) const { return ToInt(Get(name)); }
bool Disp::Bool(const wchar_t* name) const { return ToBool(Get(name)); }
std::wstring Disp::Text(const wchar_t* name) const { return ToText(Get(name)); }

Disp Disp::As(const IID& iid) const {
    if (!p_) Raise(E_POINTER);
    void* other = nullptr;
    if (FAILED(p_->QueryInterface(iid, &other)) || !other) return Disp();
    // The interfaces asked for are dual: the pointer is an IDispatch.
    Disp d;
    // QueryInterface has already added a reference, so Attach takes it over without counting
    // again.
    d.p_.Attach(static_cast<IDispatch*>(other));
    return d;
}

Disp ToDisp(const VARIANT& value) {
    switch (value.vt) {
        case VT_EMPTY:
        case VT_NULL: return Disp();
        // Disp adds its own reference, so the result stays valid after the Variant it came from is
        // cleared.
        case VT_DISPATCH: return Disp(value.pdispVal);
        case VT_DISPATCH | VT_BYREF: return Disp(value.ppdispVal ? *value.ppdispVal : nullptr);
        case VT_UNKNOWN: {
            if (!value.punkVal) return Disp();
            orv::ComPtr<IDispatch> d;
            if (FAILED(value.punkVal->QueryInterface(IID_IDispatch, (void**)d.ReleaseAndGetAddressOf())))
                Raise(DISP_E_TYPEMISMATCH);
            return Disp(d.Get());
        }
        default: Raise(DISP_E_TYPEMISMATCH);
    }
}

namespace {
Variant Converted(const VARIANT& value, VARTYPE to) {
    Variant v;
    // The source is only read, because the destination is a different VARIANT; that is why the
    // const_cast is harmless here.
    HRESULT hr = VariantChangeType(&v, const_cast<VARIANT*>(&value), 0, to);
    if (FAILED(hr)) Raise(hr);
    return v;
}
}  // namespace

int ToInt(const VARIANT& value) { return value.vt == VT_I4 ? value.lVal : Converted(value, VT_I4).lVal; }

bool ToBool(const VARIANT& value) {
    // VARIANT_TRUE is -1, so the test is against VARIANT_FALSE and not against 1.
    return (value.vt == VT_BOOL ? value.boolVal : Converted(value, VT_BOOL).boolVal) != VARIANT_FALSE;
}

std::wstring ToText(const VARIANT& value) {
    // A null BSTR is a valid empty string with length 0. Using the stored length keeps embedded
    // nulls.
    if (value.vt == VT_BSTR) return std::wstring(value.bstrVal ? value.bstrVal : L"", SysStringLen(value.bstrVal));
    Variant v = Converted(value, VT_BSTR);
    return std::wstring(v.bstrVal ? v.bstrVal : L"", SysStringLen(v.bstrVal));
}

std::wstring Widen(const char* ansi) {
    if (!ansi || !*ansi) return std::wstring();
    // The length -1 makes the count include the terminator: "abc" gives 4, and pop_back leaves 3
    // characters. A failed conversion gives an empty string.
    int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    std::wstring s(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, ansi, -1, &s[0], n);
    if (!s.empty()) s.pop_back();
    return s;
}

std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    // Conversion stops at the first embedded null, and characters the ANSI code page lacks are
    // replaced by a default one.
    int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &s[0], n, nullptr, nullptr);
    if (!s.empty()) s.pop_back();
    return s;
}

}  // namespace addin
