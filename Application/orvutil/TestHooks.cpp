// The test hooks of the process: set only by a test, in its own process.
#include "OrvInternal.h"

namespace {

// Boxes may be shown from any of the print manager's threads.
SRWLOCK g_hooksLock = SRWLOCK_INIT;
ORV_TEST_HOOKS g_hooks;

}  // namespace

void ORVAPI OrvGetTestHooks(ORV_TEST_HOOKS* hooks) {
    if (!hooks) return;
    AcquireSRWLockShared(&g_hooksLock);
    *hooks = g_hooks;
    ReleaseSRWLockShared(&g_hooksLock);
}

void ORVAPI OrvSetTestHooks(const ORV_TEST_HOOKS* hooks, ORV_TEST_HOOKS* previous) {
    ORV_TEST_HOOKS next = {};
    if (hooks) next = *hooks;
    if (!next.messageBox) next.messageBoxUser = nullptr;
    AcquireSRWLockExclusive(&g_hooksLock);
    if (previous) *previous = g_hooks;
    g_hooks = next;
    ReleaseSRWLockExclusive(&g_hooksLock);
}
