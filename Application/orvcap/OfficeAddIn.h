// The Office add-in's key of one host application, as the capture program's
// settings dialog adds and removes it: HKEY_LOCAL_MACHINE
// "Software\Microsoft\Office\<host>\Addins\<ProgID>".
#pragma once
#include <windows.h>

#define ORV_ADDIN_PROGID L"OrvAddIn.Connect"
#define ORV_ADDIN_LOAD_BEHAVIOR 3

// Creates or opens the key and writes LoadBehavior and CommandLineSafe 0
// (DWORDs), and FriendlyName and Description when a friendly name is given.
// E_ACCESSDENIED when the key cannot be created or opened with full access.
HRESULT RegisterOfficeAddIn(const wchar_t* host, const wchar_t* progId, const wchar_t* friendlyName,
                            const wchar_t* description, DWORD loadBehavior);
// Deletes the key with everything below it. Always 0.
int UnregisterOfficeAddIn(const wchar_t* host, const wchar_t* progId);
// The key opens for reading.
BOOL IsOfficeAddInRegistered(const wchar_t* host, const wchar_t* progId);
// The key opens with full access, or, when it does not exist, the host's
// "Addins" key does.
BOOL IsOfficeAppPresent(const wchar_t* host, const wchar_t* progId);
