/*
 * Deletes a registry key and its subkeys depth first, since RegDeleteKeyW refuses a key that still
 * has subkeys.
 */
#include "OrvRegistry.h"
#include "OrvHandle.h"

namespace orv {

LONG DeleteRegKeyTree(HKEY parent, const wchar_t* subKey) {
    UniqueRegKey key;
    LONG r = RegOpenKeyExW(parent, subKey, 0, KEY_ALL_ACCESS, key.put());
    if (r != ERROR_SUCCESS) return r;
    for (;;) {
        wchar_t name[257];
        DWORD cch = 257;
        // Index 0 each time, because deleting a subkey moves the next one there.
        r = RegEnumKeyExW(key.get(), 0, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r == ERROR_SUCCESS) r = DeleteRegKeyTree(key.get(), name);
        if (r != ERROR_SUCCESS) return r;
    }
    key.reset();
    return RegDeleteKeyW(parent, subKey);
}

}
