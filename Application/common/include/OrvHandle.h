// Handles that close themselves. Every kernel, GDI, registry, module and
// memory handle that outlives one statement is held by one of these, so each
// is closed exactly once on every path, early returns included.
#pragma once
#include <windows.h>
#include <winspool.h>
#include <utility>

namespace orv {

// Traits: Type, Invalid() and Close(h). Close is never called with Invalid().
template <class Traits>
class UniqueHandle {
public:
    using Type = typename Traits::Type;

    UniqueHandle() = default;
    explicit UniqueHandle(Type h) : h_(h) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& o) noexcept : h_(o.release()) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }

    Type get() const { return h_; }
    bool valid() const { return h_ != Traits::Invalid(); }
    explicit operator bool() const { return valid(); }
    // Gives up ownership without closing.
    Type release() { return std::exchange(h_, Traits::Invalid()); }
    // Closes what is held and takes h.
    void reset(Type h = Traits::Invalid()) {
        Type old = std::exchange(h_, h);
        if (old != Traits::Invalid()) Traits::Close(old);
    }
    // For out-parameters: closes what is held and returns the slot.
    Type* put() {
        reset();
        return &h_;
    }

private:
    Type h_ = Traits::Invalid();
};

// Closes with CloseFn; invalid is NULL, or INVALID_HANDLE_VALUE for the
// functions that report failure that way.
template <class T, auto CloseFn, bool MinusOneInvalid = false>
struct CloseWith {
    using Type = T;
    static Type Invalid() {
        if constexpr (MinusOneInvalid)
            return reinterpret_cast<Type>(INVALID_HANDLE_VALUE);
        else
            return nullptr;
    }
    static void Close(Type h) { CloseFn(h); }
};

// CreateEvent, CreateMutex, CreateThread, OpenProcess, CreateFileMapping:
// NULL on failure.
using UniqueKernel = UniqueHandle<CloseWith<HANDLE, CloseHandle>>;
// CreateFile, CreateNamedPipe, CreateToolhelp32Snapshot: INVALID_HANDLE_VALUE on failure.
using UniqueFile = UniqueHandle<CloseWith<HANDLE, CloseHandle, true>>;
using UniqueFind = UniqueHandle<CloseWith<HANDLE, FindClose, true>>;  // FindFirstFile
using UniqueModule = UniqueHandle<CloseWith<HMODULE, FreeLibrary>>;   // LoadLibrary
using UniqueRegKey = UniqueHandle<CloseWith<HKEY, RegCloseKey>>;      // RegOpenKeyEx, RegCreateKeyEx
// GlobalAlloc. Free it unlocked: a GlobalLockGuard inside its scope unlocks first.
using UniqueGlobal = UniqueHandle<CloseWith<HGLOBAL, GlobalFree>>;
// LocalAlloc and FormatMessage(FORMAT_MESSAGE_ALLOCATE_BUFFER).
using UniqueLocal = UniqueHandle<CloseWith<HLOCAL, LocalFree>>;
// CreateCompatibleDC / CreateDC. Select objects back out before it closes.
using UniqueDC = UniqueHandle<CloseWith<HDC, DeleteDC>>;
using UniqueMetaFile = UniqueHandle<CloseWith<HMETAFILE, DeleteMetaFile>>;
using UniqueEnhMetaFile = UniqueHandle<CloseWith<HENHMETAFILE, DeleteEnhMetaFile>>;
using UniqueIcon = UniqueHandle<CloseWith<HICON, DestroyIcon>>;
using UniqueMenu = UniqueHandle<CloseWith<HMENU, DestroyMenu>>;
using UniquePrinter = UniqueHandle<CloseWith<HANDLE, ClosePrinter>>;  // OpenPrinter

// GDI objects (pens, brushes, fonts, bitmaps, regions): DeleteObject. Must
// not be selected into a DC when it closes.
template <class T>
using UniqueGdi = UniqueHandle<CloseWith<T, DeleteObject>>;
using UniqueBitmap = UniqueGdi<HBITMAP>;
using UniqueFont = UniqueGdi<HFONT>;
using UniquePen = UniqueGdi<HPEN>;
using UniqueBrush = UniqueGdi<HBRUSH>;
using UniqueRegion = UniqueGdi<HRGN>;

// A window's DC (GetDC / GetWindowDC): released to its window.
class WindowDC {
public:
    explicit WindowDC(HWND wnd) : wnd_(wnd), dc_(GetDC(wnd)) {}
    ~WindowDC() {
        if (dc_) ReleaseDC(wnd_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND wnd_;
    HDC dc_;
};

// Selects an object into a DC and selects the previous one back on exit.
class SelectGuard {
public:
    SelectGuard(HDC dc, HGDIOBJ obj) : dc_(dc), old_(dc && obj ? SelectObject(dc, obj) : nullptr) {}
    ~SelectGuard() {
        if (old_ && old_ != HGDI_ERROR) SelectObject(dc_, old_);
    }
    SelectGuard(const SelectGuard&) = delete;
    SelectGuard& operator=(const SelectGuard&) = delete;
    bool ok() const { return old_ && old_ != HGDI_ERROR; }

private:
    HDC dc_;
    HGDIOBJ old_;
};

// GlobalLock for one scope; the block stays owned by whoever holds it.
template <class T = void>
class GlobalLockGuard {
public:
    explicit GlobalLockGuard(HGLOBAL h) : h_(h), p_(h ? static_cast<T*>(GlobalLock(h)) : nullptr) {}
    ~GlobalLockGuard() {
        if (p_) GlobalUnlock(h_);
    }
    GlobalLockGuard(const GlobalLockGuard&) = delete;
    GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Bytes in the block (0 without a lock).
    size_t size() const { return p_ ? GlobalSize(h_) : 0; }

private:
    HGLOBAL h_;
    T* p_;
};

}  // namespace orv
