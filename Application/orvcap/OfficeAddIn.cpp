/*
 * Adds, removes and looks up an add-in's entry under an Office host's key in HKEY_LOCAL_MACHINE.
 * The functions build the path with the same two helpers, so they agree on where the entry is.
 * Nothing is remembered between calls: the queries open the key and judge by the error code.
 */
#include "OfficeAddIn.h"
#include "OrvHandle.h"
#include "OrvRegistry.h"
#include <string>

namespace {

std::wstring AddinsKey(const wchar_t* host) {
    return std::wstring(L"Software\\Microsoft\\Office\\") + host + L"\\Addins";
}

std::wstring AddInKey(const wchar_t* host, const wchar_t* progId) { return AddinsKey(host) + L"\\" + progId; }

// Opens the key only for its error code; the handle stays local to this call.
LONG OpenMachineKey(const std::wstring& path, REGSAM access) {
    orv::UniqueRegKey key;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, key.put());
}

LONG SetDword(HKEY key, const wchar_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, (const BYTE*)&value, sizeof value);
}

LONG SetText(HKEY key, const wchar_t* name, const wchar_t* text) {
    if (!text) text = L"";
    // The size is in bytes and includes the terminator: "abc" takes (3 + 1) * 2 = 8.
    return RegSetValueExW(key, name, 0, REG_SZ, (const BYTE*)text, (DWORD)((wcslen(text) + 1) * sizeof(wchar_t)));
}

}

HRESULT RegisterOfficeAddIn(const wchar_t* host, const wchar_t* progId, const wchar_t* friendlyName,
                            const wchar_t* description, DWORD loadBehavior) {
    orv::UniqueRegKey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, AddInKey(host, progId).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return E_ACCESSDENIED;
    SetDword(key.get(), L"LoadBehavior", loadBehavior);
    SetDword(key.get(), L"CommandLineSafe", 0);
    // Without a friendly name the description is ignored too, and texts already in an existing key
    // stay as they are.
    if (friendlyName) {
        SetText(key.get(), L"FriendlyName", friendlyName);
        SetText(key.get(), L"Description", description);
    }
    return S_OK;
}

int UnregisterOfficeAddIn(const wchar_t* host, const wchar_t* progId) {
    orv::DeleteRegKeyTree(HKEY_LOCAL_MACHINE, AddInKey(host, progId).c_str());
    return 0;
}

BOOL IsOfficeAddInRegistered(const wchar_t* host, const wchar_t* progId) {
    return OpenMachineKey(AddInKey(host, progId), KEY_READ) == ERROR_SUCCESS;
}

BOOL IsOfficeAppPresent(const wchar_t* host, const wchar_t* progId) {
    LONG r = OpenMachineKey(AddInKey(host, progId), KEY_ALL_ACCESS);
    if (r == ERROR_SUCCESS) return TRUE;
    // Only a missing key leads on to the host's "Addins" key. Another error, such as denied
    // access, means FALSE at once, so a user without full access gets FALSE even where the host is
    // installed.
    if (r != ERROR_FILE_NOT_FOUND) return FALSE;
    return OpenMachineKey(AddinsKey(host), KEY_ALL_ACCESS) == ERROR_SUCCESS;
}
