// The module's count of living objects and locks: the server may be unloaded
// (DllCanUnloadNow) only while no object of it, event sinks included, is
// held by a host.
#pragma once

void ModuleLock();
void ModuleUnlock();
bool ModuleLocked();
