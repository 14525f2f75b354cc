// Single configuration values on a store or on the default file, the map of
// the earlier registry-style keys, and the registry reads that remain.
#include "OrvInternal.h"
#include <stdio.h>
#include <string>
#include <wchar.h>

namespace {

const int kKeyCch = 257;    // mapped key, terminator included
const int kShortCch = 257;  // numbers and printer names

struct LegacyRow {
    const wchar_t* prefix;
    const wchar_t* replacement;  // "%s": the rest of the key after the prefix
};
const LegacyRow kLegacyKeys[] = {
    {L"Orvane Printer\\Installed Printers\\", L"InstalledPrinter\tname\t%s"},
    {L"Orvane Printer\\Label Types\\", L"LabelTypes\tlocale\t%s"},
    {L"Orvane Printer\\ORV32", L"Orv32"},
    {L"Shared\\OrvCap", L"OrvCap"},
    {L"Orvane Printer\tInstalled Printers\t", L"InstalledPrinter\tname\t%s"},
    {L"Orvane Printer\tLabel Types\t", L"LabelTypes\tlocale\t%s"},
    {L"Orvane Printer\tORV32", L"Orv32"},
    {L"Shared\tOrvCap", L"OrvCap"},
};

bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix) {
    int n = (int)wcslen(prefix);
    if ((int)wcsnlen(text, n) < n) return false;
    return CompareStringOrdinal(text, n, prefix, n, TRUE) == CSTR_EQUAL;
}

}  // namespace

extern "C" {

int ORVAPI MapConfigKey(const wchar_t* key, wchar_t* out) {
    if (!key || !out) return 0;
    std::wstring mapped = key;
    for (const LegacyRow& row : kLegacyKeys) {
        if (!StartsWithNoCase(key, row.prefix)) continue;
        const wchar_t* rest = key + wcslen(row.prefix);
        mapped = row.replacement;
        size_t at = mapped.find(L"%s");
        if (at != std::wstring::npos) mapped.replace(at, 2, rest);
        break;
    }
    if (mapped.size() >= (size_t)kKeyCch) {
        OrvDiag(ORV_LEVEL_ERROR, L"Configuration key too long: '%.64s...'", key);
        out[0] = 0;
        return 0;
    }
    wcscpy(out, mapped.c_str());
    return 1;
}

int ORVAPI GetKdiConfigStringEx(void* config, const wchar_t* key, const wchar_t* name, wchar_t* out, int cch) {
    if (out && cch > 0) out[0] = 0;
    wchar_t mapped[kKeyCch];
    if (!MapConfigKey(key, mapped)) return 0;
    if (config) return XmlConfigGetStringEx(config, mapped, name, out, cch);
    UniqueConfig file = OpenConfigRead(nullptr);
    if (!file) return 0;
    return XmlConfigGetStringEx(file.get(), mapped, name, out, cch);
}

int ORVAPI GetKdiConfigString(void* config, const wchar_t* key, const wchar_t* name, wchar_t* out) {
    return GetKdiConfigStringEx(config, key, name, out, XMLCONFIG_TEXT_CCH);
}

int ORVAPI SetKdiConfigString(void* config, const wchar_t* key, const wchar_t* name, const wchar_t* value) {
    wchar_t mapped[kKeyCch];
    if (!MapConfigKey(key, mapped)) return 0;
    if (config) return XmlConfigSetString(config, mapped, name, value);
    // A whole read-change-write cycle on the default file: the store keeps the
    // file's lock from the read to the write, so other programs wait their turn.
    int read = 0;
    UniqueConfig file = OpenConfigRead(nullptr, &read);
    // A file that exists but was not read completely is never written over.
    if (!file || read < 0) return 0;
    // An unchanged value leaves the file alone: callers that store several
    // values one by one (a bar's position) would rewrite it for each.
    const wchar_t* text = value ? value : L"";
    wchar_t stored[XMLCONFIG_TEXT_CCH];
    if (wcslen(text) < XMLCONFIG_TEXT_CCH - 1 &&
        XmlConfigGetStringEx(file.get(), mapped, name, stored, XMLCONFIG_TEXT_CCH) && wcscmp(stored, text) == 0)
        return 1;
    if (!XmlConfigSetString(file.get(), mapped, name, value)) return 0;
    return XmlConfigWrite(file.get(), nullptr);
}

int ORVAPI GetKdiConfigInt(void* config, const wchar_t* key, const wchar_t* name, int* out) {
    wchar_t text[kShortCch];
    int found = GetKdiConfigStringEx(config, key, name, text, kShortCch);
    if (found && out) *out = (int)wcstol(text, nullptr, 10);
    return found;
}

int ORVAPI SetKdiConfigInt(void* config, const wchar_t* key, const wchar_t* name, int value) {
    wchar_t text[16];
    _snwprintf(text, 15, L"%d", value);
    text[15] = 0;
    return SetKdiConfigString(config, key, name, text);
}

int ORVAPI GetKdiConfigPrinterName(void* config, const wchar_t* key, const wchar_t* name, wchar_t* out) {
    wchar_t text[kShortCch];
    int found = GetKdiConfigStringEx(config, key, name, text, kShortCch);
    if (found) ConvertPrinterNameForRegistry(text, out, 0);
    return found;
}

int ORVAPI SetKdiConfigPrinterName(void* config, const wchar_t* key, const wchar_t* name, const wchar_t* printerName) {
    wchar_t text[kShortCch];
    OrvCopy(text, kShortCch, printerName);
    ConvertPrinterNameForRegistry(printerName, text, 1);
    return SetKdiConfigString(config, key, name, text);
}

wchar_t* ORVAPI ConvertPrinterNameForRegistry(const wchar_t* name, wchar_t* out, int) {
    // Both forms are the same text today; this stays the one place to change.
    if (name && out && name != out) OrvCopy(out, kShortCch, name);
    return out;
}

int ORVAPI GetKdiRegValue(const wchar_t* key, const wchar_t* name, void* out, DWORD cb, DWORD* type) {
    OrvDiag(ORV_LEVEL_DEBUG, L"Warning: GetKdiRegValue() is deprecated! (key='%s')", key ? key : L"");
    int result;
    if (cb == 4) {
        result = GetKdiConfigInt(nullptr, key, name, (int*)out);
        if (type) *type = REG_DWORD;
    } else {
        result = GetKdiConfigStringEx(nullptr, key, name, (wchar_t*)out, (int)(cb / sizeof(wchar_t)));
        if (type) *type = REG_SZ;
    }
    return result;
}

int ORVAPI SetKdiRegValue(const wchar_t* key, const wchar_t* name, const void* value, int isString) {
    OrvDiag(ORV_LEVEL_DEBUG, L"Warning: SetKdiRegValue() is deprecated! (key='%s')", key ? key : L"");
    if (!value) return 0;
    if (isString) return SetKdiConfigString(nullptr, key, name, (const wchar_t*)value);
    return SetKdiConfigInt(nullptr, key, name, *(const int*)value);
}

int ORVAPI GetRegValue(const wchar_t* subKey, const wchar_t* name, void* buf, DWORD cb, DWORD* type) {
    if (!subKey) return 0;
    std::wstring path = subKey;
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    HKEY opened = nullptr;
    // Opened for reading only: a missing key is never created.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return 0;
    orv::UniqueRegKey key(opened);
    DWORD t = 0, size = cb;
    if (RegQueryValueExW(key.get(), name, nullptr, &t, (BYTE*)buf, &size) != ERROR_SUCCESS) return 0;
    if (type) *type = t;
    return 1;
}

}  // extern "C"
