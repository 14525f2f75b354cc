// COM objects own themselves: ComPtr releases each reference exactly once,
// and ComInit pairs CoInitializeEx with CoUninitialize for a thread.
//
// ComPtr has the names and meaning of WRL's. The toolchain's <wrl/client.h>
// compiles but differs where it matters: its Attach adds a reference (a leak
// for every adopted pointer) and its move assignment copies. So it is ours.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <utility>

namespace orv {

template <class T>
class ComPtr {
public:
    using InterfaceType = T;

    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a reference of its own (as WRL's constructor from a pointer does).
    ComPtr(T* p) : p_(p) { AddRef(); }
    ComPtr(const ComPtr& o) : p_(o.p_) { AddRef(); }
    ComPtr(ComPtr&& o) noexcept : p_(o.Detach()) {}
    ~ComPtr() { Reset(); }
    ComPtr& operator=(const ComPtr& o) {
        ComPtr(o).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept {
        ComPtr(std::move(o)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(T* p) {
        ComPtr(p).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: releases what is held first.
    T** ReleaseAndGetAddressOf() {
        Reset();
        return &p_;
    }
    // Only when nothing is held (an out-parameter that must not be released).
    T** GetAddressOf() { return &p_; }
    // Adopts a reference the caller owned; no AddRef.
    void Attach(T* p) {
        if (p_ != p) {
            Reset();
            p_ = p;
        }
    }
    // Hands the reference to the caller; no Release.
    T* Detach() { return std::exchange(p_, nullptr); }
    // Releases; returns the count Release returned (0 when nothing was held).
    unsigned long Reset() {
        T* p = std::exchange(p_, nullptr);
        return p ? p->Release() : 0;
    }
    void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }
    // A new reference for the caller.
    HRESULT CopyTo(T** out) const {
        if (!out) return E_POINTER;
        AddRef();
        *out = p_;
        return S_OK;
    }
    // QueryInterface into another ComPtr.
    template <class U>
    HRESULT As(ComPtr<U>* out) const {
        if (!out) return E_POINTER;
        if (!p_) return E_POINTER;
        return p_->QueryInterface(__uuidof(U), reinterpret_cast<void**>(out->ReleaseAndGetAddressOf()));
    }

private:
    void AddRef() const {
        if (p_) p_->AddRef();
    }
    T* p_ = nullptr;
};

// COM for the calling thread while the object lives. Uninitialises only when
// its own call succeeded (S_OK or S_FALSE), never on RPC_E_CHANGED_MODE.
class ComInit {
public:
    explicit ComInit(DWORD model = COINIT_APARTMENTTHREADED) : hr_(CoInitializeEx(nullptr, model)) {}
    ~ComInit() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComInit(const ComInit&) = delete;
    ComInit& operator=(const ComInit&) = delete;
    HRESULT result() const { return hr_; }
    bool ok() const { return SUCCEEDED(hr_); }

private:
    HRESULT hr_;
};

}  // namespace orv
