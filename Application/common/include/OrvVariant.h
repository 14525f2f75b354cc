// Automation values own what they hold: a Variant clears its VARIANT (string,
// object reference, array) exactly once, and copies deeply.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <cstring>
#include <string>

namespace orv {

class Variant : public VARIANT {
public:
    Variant() { VariantInit(this); }
    Variant(int value) : Variant() {
        vt = VT_I4;
        lVal = value;
    }
    Variant(bool value) : Variant() {
        vt = VT_BOOL;
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
    Variant(float value) : Variant() {
        vt = VT_R4;
        fltVal = value;
    }
    Variant(double value) : Variant() {
        vt = VT_R8;
        dblVal = value;
    }
    // A string (a null BSTR, which automation reads as empty, when out of memory).
    Variant(const wchar_t* text) : Variant() {
        vt = VT_BSTR;
        bstrVal = SysAllocString(text ? text : L"");
    }
    Variant(const std::wstring& text) : Variant() {
        vt = VT_BSTR;
        bstrVal = SysAllocStringLen(text.data(), (UINT)text.size());
    }
    // An object reference of its own (VT_DISPATCH; null stands for Nothing).
    Variant(IDispatch* object) : Variant() {
        vt = VT_DISPATCH;
        pdispVal = object;
        if (object) object->AddRef();
    }
    Variant(const Variant& o) : Variant() { VariantCopy(this, const_cast<Variant*>(&o)); }
    Variant(const VARIANT& o) : Variant() { VariantCopy(this, const_cast<VARIANT*>(&o)); }
    Variant(Variant&& o) noexcept {
        std::memcpy(static_cast<VARIANT*>(this), static_cast<VARIANT*>(&o), sizeof(VARIANT));
        VariantInit(&o);
    }
    Variant& operator=(const Variant& o) {
        if (this != &o) VariantCopy(this, const_cast<Variant*>(&o));
        return *this;
    }
    Variant& operator=(Variant&& o) noexcept {
        if (this != &o) {
            VariantClear(this);
            std::memcpy(static_cast<VARIANT*>(this), static_cast<VARIANT*>(&o), sizeof(VARIANT));
            VariantInit(&o);
        }
        return *this;
    }
    ~Variant() { VariantClear(this); }

    // An argument left out of a call (VT_ERROR, DISP_E_PARAMNOTFOUND).
    static Variant Missing() {
        Variant v;
        v.vt = VT_ERROR;
        v.scode = DISP_E_PARAMNOTFOUND;
        return v;
    }
    // An out-argument that the callee fills in place (VT_I4 | VT_BYREF).
    static Variant RefLong(LONG* place) {
        Variant v;
        v.vt = VT_I4 | VT_BYREF;
        v.plVal = place;
        return v;
    }

    void Clear() { VariantClear(this); }
    // For out-parameters: clears what is held first.
    VARIANT* put() {
        VariantClear(this);
        return this;
    }
    // Takes over a VARIANT that the caller owned; it is left empty.
    void Adopt(VARIANT* from) {
        VariantClear(this);
        std::memcpy(static_cast<VARIANT*>(this), from, sizeof(VARIANT));
        VariantInit(from);
    }
};

}  // namespace orv
