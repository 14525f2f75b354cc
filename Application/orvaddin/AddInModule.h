// The add-in's server module: the class object of Connect, the module's lock
// count, and what registering writes into the registry: the class, its
// ProgIDs and type library, and the add-in key each Office host reads at
// start.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include "ModuleLock.h"
HINSTANCE ModuleInstance();

// HKEY_LOCAL_MACHINE "Software\Microsoft\Office\<host>\Addins\<progId>" with
// LoadBehavior, CommandLineSafe 0 and, when a friendly name is given, the
// two texts. Takes the two strings and frees them. E_ACCESSDENIED when the
// key cannot be created or opened with full access.
[[nodiscard]] HRESULT WriteAddinKey(const wchar_t* host, const wchar_t* progId, BSTR friendlyName, BSTR description,
                      DWORD loadBehavior);
// Deletes the host's key with everything under it; a key that is not there
// counts as gone. The first failure is returned.
[[nodiscard]] LONG DeleteAddinKey(const wchar_t* host, const wchar_t* progId);
// Deletes sub and its whole tree under parent; the first failure is returned.
[[nodiscard]] LONG DeleteRegKeyTree(HKEY parent, const wchar_t* sub);
