// The add-in's one way into an Office object model: members called by name
// through IDispatch. A call that fails (an unknown name, a failing member,
// a missing object, a value of a type that cannot be converted) raises an
// AutomationError carrying the failure code and the system's text for it.
// The plugins catch it at their guarded places; everything else is stopped
// at the add-in's COM entry points by Contain.
#pragma once
#include "OrvCom.h"
#include "OrvVariant.h"
#include <initializer_list>
#include <string>

namespace addin {

using orv::Variant;

class AutomationError {
public:
    explicit AutomationError(HRESULT code);
    HRESULT code() const { return code_; }
    // The system's text for the code (a fixed text when it has none).
    const std::wstring& text() const { return text_; }

private:
    HRESULT code_;
    std::wstring text_;
};

[[noreturn]] void Raise(HRESULT code);
std::wstring SystemText(HRESULT code);

// An automation object held by counted reference; empty stands for Nothing.
class Disp {
public:
    Disp() = default;
    // Takes a reference of its own.
    Disp(IDispatch* object) : p_(object) {}

    IDispatch* get() const { return p_.Get(); }
    explicit operator bool() const { return p_.Get() != nullptr; }
    // The pointer value, compared and printed as a key, never called through.
    uintptr_t key() const { return reinterpret_cast<uintptr_t>(p_.Get()); }
    void Reset() { p_.Reset(); }

    // A property read (DISPATCH_PROPERTYGET), with arguments where the
    // property takes some.
    Variant Get(const wchar_t* name, std::initializer_list<Variant> args = {}) const;
    // A method call (DISPATCH_METHOD, or a property read for members that
    // are both). Left-out arguments are Variant::Missing(); trailing ones
    // are not passed at all.
    Variant Call(const wchar_t* name, std::initializer_list<Variant> args = {}) const;
    // The same, reporting the call's own result instead of raising.
    [[nodiscard]] HRESULT TryCall(const wchar_t* name, std::initializer_list<Variant> args, Variant* result) const;
    void Put(const wchar_t* name, const Variant& value) const;

    // Typed property reads.
    Disp Object(const wchar_t* name) const;
    int Int(const wchar_t* name) const;
    bool Bool(const wchar_t* name) const;
    std::wstring Text(const wchar_t* name) const;

    // The object asked for another of its interfaces (a dual one, so it is
    // an IDispatch too); empty when it does not answer. Raises E_POINTER on
    // Nothing.
    Disp As(const IID& iid) const;
    bool Answers(const IID& iid) const { return p_ && As(iid); }

private:
    HRESULT Invoke(const wchar_t* name, WORD flags, std::initializer_list<Variant> args, Variant* result,
                   bool raise) const;
    orv::ComPtr<IDispatch> p_;
};

// Conversions of returned values; each raises DISP_E_TYPEMISMATCH (or the
// conversion's failure) when the value has no such form.
Disp ToDisp(const VARIANT& value);  // empty for Nothing, VT_EMPTY and VT_NULL
int ToInt(const VARIANT& value);
bool ToBool(const VARIANT& value);
// The automation conversion to a string, in the user's locale.
std::wstring ToText(const VARIANT& value);

// Runs f and stops every failure it raises; true when it ran to its end.
// The add-in's COM entry points run their work through it.
template <class F>
bool Contain(F&& f) noexcept {
    try {
        f();
        return true;
    } catch (...) {
        return false;
    }
}

std::wstring Widen(const char* ansi);
std::string Narrow(const std::wstring& wide);

}  // namespace addin
