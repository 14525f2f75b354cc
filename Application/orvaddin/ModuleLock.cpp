/*
 * Counts the module's locks with interlocked operations, so threads can share it.
 */
#include "ModuleLock.h"
#include <windows.h>

namespace {
LONG g_locks = 0;
}

void ModuleLock() { InterlockedIncrement(&g_locks); }
void ModuleUnlock() { InterlockedDecrement(&g_locks); }
bool ModuleLocked() { return InterlockedCompareExchange(&g_locks, 0, 0) != 0; }
