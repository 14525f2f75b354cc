// Locks held for a scope. Critical sections and named mutexes are entered and
// left in pairs on every path, early returns included, and a critical section
// lives exactly as long as its owner.
#pragma once
#include <windows.h>

namespace orv {

// A critical section owned by its object: initialised on construction,
// deleted on destruction.
class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&cs_); }
    ~CriticalSection() { DeleteCriticalSection(&cs_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    void Enter() { EnterCriticalSection(&cs_); }
    void Leave() { LeaveCriticalSection(&cs_); }
    CRITICAL_SECTION* native() { return &cs_; }

private:
    CRITICAL_SECTION cs_;
};

// Enters on construction, leaves on destruction.
class LockGuard {
public:
    explicit LockGuard(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
    explicit LockGuard(CriticalSection& cs) : LockGuard(cs.native()) {}
    ~LockGuard() { LeaveCriticalSection(cs_); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    CRITICAL_SECTION* cs_;
};

// Waits for a mutex handle (up to timeoutMs) and releases it on destruction
// when it was acquired. An abandoned mutex counts as acquired: its owner
// ended, and the state it guards is for the new owner to check.
class MutexGuard {
public:
    MutexGuard(HANDLE mutex, DWORD timeoutMs = INFINITE) : mutex_(mutex) {
        if (mutex_) {
            const DWORD r = WaitForSingleObject(mutex_, timeoutMs);
            held_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
        }
    }
    ~MutexGuard() {
        if (held_) ReleaseMutex(mutex_);
    }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;
    bool held() const { return held_; }

private:
    HANDLE mutex_;
    bool held_ = false;
};

}  // namespace orv
