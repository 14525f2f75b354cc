// Owned handles close exactly once through every way ownership moves, treat
// the right value as invalid, and really close what the system handed out;
// lock guards leave what they entered, also for an abandoned mutex.
#include <gtest/gtest.h>

#include <vector>

#include "OrvCom.h"
#include "OrvHandle.h"
#include "OrvLock.h"

namespace {

// A handle type that records each close.
std::vector<int> g_closed;
struct CountingTraits {
    using Type = int;
    static int Invalid() { return -1; }
    static void Close(int h) { g_closed.push_back(h); }
};
using Counted = orv::UniqueHandle<CountingTraits>;

TEST(UniqueHandle, EveryHandleClosedExactlyOnce) {
    struct Case {
        const char* name;
        void (*run)();
        std::vector<int> closed;  // in order
    };
    const Case cases[] = {
        {"scope end", [] { Counted a(1); }, {1}},
        {"invalid never closed",
         [] {
             Counted a;
             Counted b(-1);
             b.reset();
         },
         {}},
        {"move construct",
         [] {
             Counted a(1);
             Counted b(std::move(a));
         },
         {1}},
        {"move assign closes the target's own",
         [] {
             Counted a(1), b(2);
             b = std::move(a);
         },
         {2, 1}},
        {"self move",
         [] {
             Counted a(1);
             Counted& r = a;
             a = std::move(r);
         },
         {1}},
        {"reset to another",
         [] {
             Counted a(1);
             a.reset(2);
         },
         {1, 2}},
        {"reset to the same is a caller's fault, not done here",
         [] {
             Counted a(1);
             a.reset();
             a.reset();
         },
         {1}},
        {"release hands it over",
         [] {
             Counted a(1);
             int h = a.release();
             (void)h;
         },
         {}},
        {"put closes first",
         [] {
             Counted a(1);
             *a.put() = 3;
         },
         {1, 3}},
    };
    for (const Case& c : cases) {
        g_closed.clear();
        c.run();
        EXPECT_EQ(c.closed, g_closed) << c.name;
    }
}

TEST(UniqueHandle, InvalidValuePerKind) {
    EXPECT_FALSE(orv::UniqueKernel(nullptr));
    EXPECT_FALSE(orv::UniqueFile(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(orv::UniqueFind(INVALID_HANDLE_VALUE));
    EXPECT_EQ(INVALID_HANDLE_VALUE, orv::UniqueFile().get());
    EXPECT_EQ(nullptr, orv::UniqueKernel().get());
    // Each sees the other's invalid value as a handle: the kinds are not interchangeable.
    orv::UniqueFile f(nullptr);
    EXPECT_TRUE(f);
    f.release();
}

// Real handles: closed when their owner goes, not before.
TEST(UniqueHandle, SystemHandlesClosed) {
    HANDLE raw = nullptr;
    {
        orv::UniqueKernel event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ASSERT_TRUE(event);
        raw = event.get();
        DWORD flags = 0;
        EXPECT_TRUE(GetHandleInformation(raw, &flags));
    }
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(raw, &flags));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());

    HBITMAP bm = nullptr;
    {
        orv::UniqueBitmap owned(CreateBitmap(8, 8, 1, 1, nullptr));
        ASSERT_TRUE(owned);
        bm = owned.get();
        EXPECT_EQ(static_cast<DWORD>(OBJ_BITMAP), GetObjectType(bm));
    }
    EXPECT_EQ(0u, GetObjectType(bm));

    // A file opened without sharing can be opened again once its owner closed it.
    wchar_t dir[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"orv", 0, path);
    {
        orv::UniqueFile file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(file);
        orv::UniqueFile second(CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_FALSE(second) << "the first owner still holds it";
    }
    orv::UniqueFile again(CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(again);
    again.reset();
    DeleteFileW(path);
}

// Scoped selections and locks undo themselves.
TEST(UniqueHandle, SelectAndLockGuards) {
    orv::UniqueDC dc(CreateCompatibleDC(nullptr));
    orv::UniquePen pen(CreatePen(PS_SOLID, 3, RGB(0, 0, 0)));
    ASSERT_TRUE(dc && pen);
    HGDIOBJ before = GetCurrentObject(dc.get(), OBJ_PEN);
    {
        orv::SelectGuard g(dc.get(), pen.get());
        EXPECT_TRUE(g.ok());
        EXPECT_EQ(pen.get(), GetCurrentObject(dc.get(), OBJ_PEN));
    }
    EXPECT_EQ(before, GetCurrentObject(dc.get(), OBJ_PEN));

    orv::UniqueGlobal mem(GlobalAlloc(GMEM_MOVEABLE, 16));
    ASSERT_TRUE(mem);
    {
        orv::GlobalLockGuard<uint8_t> lock(mem.get());
        ASSERT_TRUE(lock);
        EXPECT_GE(lock.size(), 16u);
        EXPECT_EQ(1u, GlobalFlags(mem.get()) & GMEM_LOCKCOUNT);
    }
    EXPECT_EQ(0u, GlobalFlags(mem.get()) & GMEM_LOCKCOUNT);
}

// Attach adopts, moves leave the source empty, copies and As add one reference
// each, and every one is released once.
TEST(UniqueHandle, ComPtrReleasesOnce) {
    orv::ComInit com;
    ASSERT_TRUE(com.ok());
    IStream* raw = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &raw));
    raw->AddRef();  // our own reference, to count the others by
    {
        orv::ComPtr<IStream> a;
        a.Attach(raw);  // takes the creation reference
        orv::ComPtr<IStream> b = a;
        orv::ComPtr<IStream> c = std::move(b);
        EXPECT_FALSE(b);
        orv::ComPtr<IStream> d;
        d = std::move(c);
        EXPECT_FALSE(c);
        orv::ComPtr<IUnknown> u;
        EXPECT_EQ(S_OK, a.As(&u));
        EXPECT_EQ(5u, raw->AddRef()) << "ours, a, d, u and this one";
        raw->Release();
        IStream* out = nullptr;
        ASSERT_EQ(S_OK, d.CopyTo(&out));
        orv::ComPtr<IStream> e;
        e.Attach(out);
        EXPECT_EQ(raw, e.Detach());
        raw->Release();  // what CopyTo gave
    }
    EXPECT_EQ(0u, raw->Release()) << "only our own reference was left";
}

DWORD WINAPI TakeAndQuit(void* mutex) {
    WaitForSingleObject(static_cast<HANDLE>(mutex), INFINITE);
    return 0;  // ends without releasing: the mutex is abandoned
}

DWORD WINAPI TryEnter(void* cs) {
    if (!TryEnterCriticalSection(static_cast<CRITICAL_SECTION*>(cs))) return 0;
    LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(cs));
    return 1;
}

DWORD RunThread(LPTHREAD_START_ROUTINE fn, void* arg) {
    orv::UniqueKernel t(CreateThread(nullptr, 0, fn, arg, 0, nullptr));
    if (!t) return 99;
    WaitForSingleObject(t.get(), 10000);
    DWORD code = 99;
    GetExitCodeThread(t.get(), &code);
    return code;
}

TEST(Locks, GuardsLeaveWhatTheyEntered) {
    orv::CriticalSection cs;
    {
        orv::LockGuard g(cs);
        EXPECT_EQ(0u, RunThread(TryEnter, cs.native())) << "held while the guard lives";
    }
    EXPECT_EQ(1u, RunThread(TryEnter, cs.native())) << "left when the guard went";

    orv::UniqueKernel mutex(CreateMutexW(nullptr, FALSE, nullptr));
    ASSERT_TRUE(mutex);
    ASSERT_EQ(0u, RunThread(TakeAndQuit, mutex.get()));
    {
        orv::MutexGuard g(mutex.get(), 1000);
        EXPECT_TRUE(g.held()) << "an abandoned mutex is taken over";
    }
    // Released again: another thread takes it (and abandons it once more).
    EXPECT_EQ(0u, RunThread(TakeAndQuit, mutex.get()));
    orv::MutexGuard again(mutex.get(), 1000);
    EXPECT_TRUE(again.held());
    EXPECT_FALSE(orv::MutexGuard(nullptr).held());
}

DWORD WINAPI HoldFor(void* mutex) {
    WaitForSingleObject(static_cast<HANDLE>(mutex), INFINITE);
    Sleep(1500);
    ReleaseMutex(static_cast<HANDLE>(mutex));
    return 0;
}

TEST(Locks, MutexGuardTimesOutWithoutReleasing) {
    orv::UniqueKernel mutex(CreateMutexW(nullptr, FALSE, nullptr));
    orv::UniqueKernel t(CreateThread(nullptr, 0, HoldFor, mutex.get(), 0, nullptr));
    ASSERT_TRUE(mutex && t);
    Sleep(200);
    {
        orv::MutexGuard g(mutex.get(), 100);
        EXPECT_FALSE(g.held());
    }  // must not release the other thread's ownership
    WaitForSingleObject(t.get(), 10000);
    DWORD code = 1;
    GetExitCodeThread(t.get(), &code);
    EXPECT_EQ(0u, code);
}

}  // namespace
