// Label catalogue: the label types the suite knows, one value "Type%04d" per
// id under the language's key of "OrvLabels.xml" in the public data folder.
#include "OrvUtilLocal.h"
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <memory>

namespace {

// The language starts at index 18: "LabelTypes" is 10 characters, "locale" 6, and there are two
// tabs. Code below writes and reads at that offset, so it must change with the prefix.
// OrvLibraryLock guards the text.
wchar_t g_catalogueKey[32] = L"LabelTypes\tlocale\tENU";

// Hands out a copy, so a scan keeps one key even if another thread changes the language meanwhile.
// out must hold 32 characters.
void CatalogueKey(wchar_t* out) {
    OrvLockGuard lock;
    wcscpy(out, g_catalogueKey);
}

// Opens and reads the catalogue; none when no store could be made. A missing
// file reads as empty.
UniqueConfig OpenCatalogue() {
    wchar_t path[ORV_MAX_PATH];
    GetPublicDataPath(path, ORV_LABEL_CATALOGUE);
    return OpenConfigRead(path);
}

// Id 7 gives "Type0007"; ids above 9999 simply get longer. out must hold 16 characters, and the
// last is set because _snwprintf adds no NUL when the text fills its count.
void ValueName(int id, wchar_t* out) {
    _snwprintf(out, 16, L"Type%04d", id);
    out[15] = 0;
}

bool ReadEntry(void* config, const wchar_t* key, int id, wchar_t* text, int cch) {
    wchar_t name[16];
    ValueName(id, name);
    text[0] = 0;
    return XmlConfigGetStringEx(config, key, name, text, cch) != 0;
}

// The flags number of an entry "code;flags;description"; -1 without one.
int EntryFlags(const wchar_t* entry) {
    // Both separators are required, so "code;5" gives -1 while "code;5;name" gives 5. An empty
    // number reads as 0.
    const wchar_t* semi = wcschr(entry, L';');
    if (!semi || !wcschr(semi + 1, L';')) return -1;
    return (int)wcstol(semi + 1, nullptr, 10);
}

// Parses with the debug log off (used inside the scans).
int ParseQuietly(wchar_t* entry, LABEL_DATA* ld) {
    DWORD saved = 0;
    // ParseLabelTypeString logs each entry it refuses, which would flood the log in a scan over
    // all ids. Both calls get the same saved variable, so no return may come between them.
    SuppressDiagnosticMessages(1, &saved);
    int ok = ParseLabelTypeString(entry, ld);
    SuppressDiagnosticMessages(0, &saved);
    return ok;
}

bool StoreEntry(void* config, const wchar_t* key, int id, const wchar_t* code, int flags, const wchar_t* name) {
    wchar_t value[16], text[XMLCONFIG_TEXT_CCH];
    ValueName(id, value);
    _snwprintf(text, XMLCONFIG_TEXT_CCH - 1, L"%s;%d;%s", code, flags, name);
    text[XMLCONFIG_TEXT_CCH - 1] = 0;
    // The value is set in the store first and then written out; success means both worked. The
    // code must not contain a semicolon, but the name may, since the readers split only at the
    // first two.
    return XmlConfigSetString(config, key, value, text) && XmlConfigWrite(config, nullptr);
}

// Asks the suite's printer drivers to rebuild their paper lists.
int SyncNtDriverLabelTypes() {
    DWORD needed = 0, count = 0;
    // This first call is expected to fail and only reports the size needed. With no printers
    // needed stays 0, the second call succeeds with a count of 0 and the function returns 1.
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    std::unique_ptr<BYTE, decltype(&free)> buf(needed ? (BYTE*)malloc(needed) : nullptr, &free);
    if (needed && !buf) {
        OrvLogFatal(L"SyncNtDriverLabelTypes(): out of memory!\n");
        return 0;
    }
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buf.get(), needed, &needed, &count)) {
        OrvLogFatal(L"SyncNtDriverLabelTypes(): EnumPrinters failed with %d\n", (int)GetLastError());
        return 0;
    }
    // The spooler's own array of records, aligned as it laid them out.
    const PRINTER_INFO_2W* printers = (const PRINTER_INFO_2W*)buf.get();
    for (DWORD i = 0; i < count; ++i) {
        const PRINTER_INFO_2W& p = printers[i];
        if (!p.pDriverName || lstrcmpW(p.pDriverName, L"Orvane Printer B2") != 0) continue;
        OrvLogDebug(L"Driver = %s, %s, %s\n", p.pPrinterName, p.pPortName, p.pDriverName);
        // The call is made for its effect on the driver, so its result is ignored. The strings in
        // p point into buf, which must live until the loop ends.
        DeviceCapabilitiesW(p.pPrinterName, p.pPortName, DC_PAPERNAMES, nullptr, nullptr);
    }
    return 1;
}

// The highest user id without an entry in the catalogue, 0 when all are taken.
int FreeUserId(void* config, const wchar_t* key) {
    wchar_t entry[XMLCONFIG_TEXT_CCH];
    // An entry counts as taken as soon as it has text, even if it would not parse, so a damaged
    // entry is not overwritten.
    for (int candidate = ORV_LAST_TYPE_ID; candidate >= ORV_FIRST_USER_TYPE_ID; --candidate)
        if (!ReadEntry(config, key, candidate, entry, XMLCONFIG_TEXT_CCH)) return candidate;
    return 0;
}

}  // namespace

void OrvCatalogueLanguage(wchar_t* out, size_t cch) {
    OrvLockGuard lock;
    OrvCopy(out, cch, g_catalogueKey + 18);
}

wchar_t* ORVAPI SetLabelTypesLanguage(wchar_t* lang) {
    wchar_t local[8] = L"";
    if (!lang) {
        OrvLocalLanguage(local, 8);
        lang = local;
    }
    static wchar_t result[32];
    {
        OrvLockGuard lock;
        // Only a three-letter code is accepted: "DEU" is stored, while "DE" or an empty local
        // language becomes "ENU". The check also keeps the copy within the key array.
        wcscpy(g_catalogueKey + 18, wcslen(lang) == 3 ? lang : L"ENU");
        wcscpy(result, g_catalogueKey);
    }
    OrvLogInfo(L"Label type registry key is: '%s'\n", result);
    return result;
}

// Reads "code;flags;name" from a local copy, so entry is not changed. On failure *ld is cleared,
// so a caller that needs its old contents must parse into another record.
int ORVAPI ParseLabelTypeString(wchar_t* entry, LABEL_DATA* ld) {
    if (!ld) return 0;
    wchar_t text[200] = L"";
    if (entry) {
        wcsncpy(text, entry, 199);
        text[199] = 0;
    }
    wchar_t* first = wcschr(text, L';');
    wchar_t* second = first ? wcschr(first + 1, L';') : nullptr;
    bool ok = second != nullptr && (size_t)(first - text) < 64;
    if (ok) {
        *first = 0;
        *second = 0;
        const wchar_t* flagsText = first + 1;
        while (*flagsText == L' ') ++flagsText;
        const wchar_t* name = second + 1;
        while (*name == L' ') ++name;
        int flags = (int)wcstol(flagsText, nullptr, 10);
        // Clearing first also supplies the NUL that wcsncpy omits when the source fills its count.
        memset(ld, 0, sizeof *ld);
        wcsncpy(ld->szLabelTypeCode, text, 19);
        wcsncpy(ld->szTypeName, name, 63);
        ok = DecodeLabelType(ld);
        // Of the stored number only these two bits are taken over; other flags come from
        // DecodeLabelType, whatever the entry says.
        if (ok) ld->wFlags |= (uint16_t)(flags & (LT_USER_DEFINED | LT_CATALOGUE_KEPT));
    }
    if (!ok) {
        OrvLogDebug(L"ParseLabelTypeString failed: pld = %08X,  str = '%s'\n", (unsigned)(UINT_PTR)ld,
                    entry ? entry : L"(null)");
        memset(ld, 0, sizeof *ld);
        return 0;
    }
    return 1;
}

namespace {

int GetLabelTypeIn(void* config, const wchar_t* key, LABEL_DATA* ld) {
    wchar_t name[16], entry[XMLCONFIG_TEXT_CCH];
    ValueName(ld->wIdent, name);
    // Parsed into a separate record because a failed parse clears its target; *ld stays as it was
    // unless the type is found.
    LABEL_DATA found;
    if (config && ReadEntry(config, key, ld->wIdent, entry, XMLCONFIG_TEXT_CCH) &&
        ParseLabelTypeString(entry, &found)) {
        found.wIdent = ld->wIdent;
        *ld = found;
        OrvLogDebug(L"Label type is %s (%s)\n", name, ld->szDesc);
        return 1;
    }
    OrvLogDebug(L"Label type %s was not found\n", name);
    return 0;
}

}  // namespace

int ORVAPI GetLabelType(LABEL_DATA* ld) {
    if (!ld) return 0;
    wchar_t key[32];
    CatalogueKey(key);
    UniqueConfig config = OpenCatalogue();
    return GetLabelTypeIn(config.get(), key, ld);
}

// Tries the cheapest key first: the id, then the id that the code decodes to, then a scan of the
// catalogue. *ld changes only on success.
int ORVAPI FindLabelType(LABEL_DATA* ld) {
    if (!ld) return 0;
    LABEL_DATA work = *ld;
    if (work.wIdent != 0 && GetLabelType(&work)) {
        *ld = work;
        return 1;
    }
    if (ld->szLabelTypeCode[0]) {
        LABEL_DATA code = *ld;
        if (DecodeLabelType(&code) && code.wIdent != 0) {
            work = *ld;
            work.wIdent = code.wIdent;
            if (GetLabelType(&work)) {
                *ld = work;
                return 1;
            }
        }
    }
    bool byDesc = ld->szDesc[0] != 0;
    if (!byDesc && !ld->szLabelTypeCode[0]) return 0;

    wchar_t key[32];
    CatalogueKey(key);
    // Opened only now, since GetLabelType above opens and closes a store of its own and an open
    // store keeps the file's lock.
    UniqueConfig config = OpenCatalogue();
    if (!config) return 0;
    wchar_t desc[85], code[21];
    wcsncpy(desc, ld->szDesc, 84);
    desc[84] = 0;
    wcsncpy(code, ld->szLabelTypeCode, 20);
    code[20] = 0;
    int result = 0;
    for (int id = 1; id <= ORV_LAST_TYPE_ID && !result; ++id) {
        wchar_t entry[XMLCONFIG_TEXT_CCH];
        LABEL_DATA candidate;
        if (!ReadEntry(config.get(), key, id, entry, XMLCONFIG_TEXT_CCH)) continue;
        if (!ParseQuietly(entry, &candidate)) continue;
        // A description takes precedence, and the code is then not compared. Case is ignored, and
        // among equal entries the lowest id wins.
        bool equal = byDesc ? lstrcmpiW(candidate.szDesc, desc) == 0 : lstrcmpiW(candidate.szLabelTypeCode, code) == 0;
        if (equal) {
            candidate.wIdent = (uint16_t)id;
            *ld = candidate;
            result = 1;
        }
    }
    return result;
}

int ORVAPI EnumLabelTypes(LABELTYPE_ENUM_PROC callback, LPARAM user, int model) {
    wchar_t key[32];
    CatalogueKey(key);
    UniqueConfig config = OpenCatalogue();
    if (!config) return 0;
    int visited = 0;
    bool header = false;
    LABEL_DATA ld;
    for (int id = 1; id <= ORV_LAST_TYPE_ID; ++id) {
        wchar_t entry[XMLCONFIG_TEXT_CCH];
        if (!ReadEntry(config.get(), key, id, entry, XMLCONFIG_TEXT_CCH)) continue;
        if (!ParseQuietly(entry, &ld)) continue;
        if ((ld.wFlags & LT_WIDE) && !IsWidePrinter(model)) {
            // A wide type on a printer that is not wide is counted in the result but not passed to
            // the callback.
            ++visited;
            continue;
        }
        ld.wIdent = (uint16_t)id;
        if (!header) {
            OrvLogDebug(L"ID   Wid   Len  PWid  PLen  POx  POy  Ind  Flags  Name");
            header = true;
        }
        OrvLogDebug(L"%2d, %4d, %4d, %4d, %4d, %3d, %3d, %3d, %5d, %s", id, ld.wWidth * 8, ld.wLength * 8,
                    ld.wPrintWidth * 8, ld.wPrintLength * 8, ld.wOffsetX * 8, ld.wOffsetY * 8, ld.wIndent * 8,
                    ld.wFlags, ld.szTypeName);
        // The callback stops the scan by returning 0, and that entry is not counted. The record is
        // reused for the next id, so it must copy what it keeps. The store is still open here, so
        // a callback must not wait for another program.
        if (callback && !callback(&ld, user)) break;
        ++visited;
    }
    return visited;
}

int ORVAPI FreeLabelTypeId(void) {
    wchar_t key[32];
    CatalogueKey(key);
    UniqueConfig config = OpenCatalogue();
    // The id is not reserved: the same one comes back until an entry is stored under it. 0 means
    // that none is free or no store could be made.
    return config ? FreeUserId(config.get(), key) : 0;
}

int ORVAPI AddLabelType(int id, LABEL_DATA* ld, int userDefined) {
    if (!ld || !DecodeLabelType(ld)) return 0;
    if (id < 0 || id > 0xFFFF) return 0;
    wchar_t key[32];
    CatalogueKey(key);
    UniqueConfig config = OpenCatalogue();
    if (!config) return 0;
    wchar_t entry[XMLCONFIG_TEXT_CCH];
    if (id == 0) {
        // The search and the write below use one store, whose file lock is held from the read on,
        // so another program cannot take the id in between.
        id = FreeUserId(config.get(), key);
        if (id == 0) {
            OrvLogError(L"AddLabelType: no free label type id\n");
            return 0;
        }
    }
    int flags = 0;
    if (ReadEntry(config.get(), key, id, entry, XMLCONFIG_TEXT_CCH)) {
        int old = EntryFlags(entry);
        // EntryFlags answers -1 for a malformed entry, and -1 has all bits set; without the test
        // the kept bit would appear from nowhere. The user-defined bit is not carried over but
        // follows the userDefined argument.
        if (old > 0) flags = old & LT_CATALOGUE_KEPT;
    }
    if (userDefined) flags |= LT_USER_DEFINED;
    bool stored = StoreEntry(config.get(), key, id, ld->szLabelTypeCode, flags, ld->szTypeName);
    config.reset();  // the drivers read the catalogue
    if (!stored) {
        OrvLogError(L"AddLabelType: the catalogue could not be written\n");
        return 0;
    }
    ld->wIdent = (uint16_t)id;
    ld->wFlags |= (uint16_t)flags;
    // The entry is stored; a driver that cannot be told is only logged.
    if (!SyncNtDriverLabelTypes()) OrvLogError(L"AddLabelType: printer paper lists not refreshed\n");
    return 1;
}

int ORVAPI FlagLabelType(int id, WORD clearBits, WORD setBits) {
    wchar_t key[32];
    CatalogueKey(key);
    UniqueConfig config = OpenCatalogue();
    if (!config) return 0;
    wchar_t entry[XMLCONFIG_TEXT_CCH];
    LABEL_DATA ld;
    int result = 0;
    if (ReadEntry(config.get(), key, id, entry, XMLCONFIG_TEXT_CCH)) {
        int flags = EntryFlags(entry);
        if (ParseLabelTypeString(entry, &ld) && flags >= 0) {
            // Clearing comes before setting, so a bit in both masks ends up set: 0x8000 with
            // clearBits 0xC000 and setBits 0x4000 becomes 0x4000. Bits outside 0xC000 are dropped.
            flags = ((flags & ~(int)clearBits) | setBits) & 0xC000;
            result = StoreEntry(config.get(), key, id, ld.szLabelTypeCode, flags, ld.szTypeName) ? 1 : 0;
        }
    }
    return result;
}
