// A value of each thread that a library keeps for the thread's next call
// (reused buffers, a status), in a fiber-local slot of its own.
//
// A compiler thread_local is emulated under this compiler, through a runtime
// that takes a thread-local slot of the process once and never gives it
// back: a host that loads and frees the library loses a slot on every load.
// This slot, and every thread's value, go back when the object is destroyed
// (at unload for an object of a library), and a thread's value when the
// thread ends.
//
// Declare it at namespace scope. A function-local static object is set up
// through the same runtime's once-lock on its first use, with the same loss.
#pragma once
#include <windows.h>

#include <new>

namespace orv {

template <class T>
class ThreadValue {
public:
    ThreadValue() : index_(FlsAlloc(&Free)) {}
    ~ThreadValue() {
        // Frees the value of every thread that still holds one.
        if (index_ != FLS_OUT_OF_INDEXES) FlsFree(index_);
    }
    ThreadValue(const ThreadValue&) = delete;
    ThreadValue& operator=(const ThreadValue&) = delete;

    // The calling thread's value, made on its first call. Only when no slot
    // or no memory is left do threads share one spare value.
    T& Get() {
        if (index_ == FLS_OUT_OF_INDEXES) return spare_;
        const DWORD error = GetLastError();  // callers read the last error after us
        T* value = static_cast<T*>(FlsGetValue(index_));
        if (!value) {
            value = new (std::nothrow) T();
            if (value && !FlsSetValue(index_, value)) {
                delete value;
                value = nullptr;
            }
        }
        SetLastError(error);
        return value ? *value : spare_;
    }

private:
    static void WINAPI Free(void* value) { delete static_cast<T*>(value); }

    DWORD index_;
    T spare_{};
};

}  // namespace orv
