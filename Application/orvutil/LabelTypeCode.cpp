// Label-type codes: the short printed code on a label roll, decoded into
// the LABEL_DATA record.
#include "OrvUtilLocal.h"
#include <stdio.h>
#include <wchar.h>

namespace {

// A symbol's position is its value, so the order must not change: 32 symbols of five bits each, A
// being 10 and Z 31. E, I, O and U are left out.
const wchar_t kAlphabet[] = L"0123456789ABCDFGHJKLMNPQRSTVWXYZ";

int SymbolValue(wchar_t c) {
    // wcschr also finds the terminator, which would give a NUL the value 32.
    if (!c) return -1;
    const wchar_t* p = wcschr(kAlphabet, c);
    return p ? (int)(p - kAlphabet) : -1;
}

struct Group {
    unsigned first;   // bits 0..5
    unsigned second;  // bits 6..13
    bool option;      // bit 14
};

// Four symbols, the second one checking the other three.
bool DecodeGroup(const wchar_t* s, size_t len, Group* g) {
    if (len != 4) return false;
    int v[4];
    for (int i = 0; i < 4; ++i)
        if ((v[i] = SymbolValue(s[i])) < 0) return false;
    // The check symbol is a sum mod 10, so it is a decimal digit. In 57KR the values are 5, 7, 18
    // and 24; 5 + 18 + 24 = 47 gives 7. The value is 5120 + 576 + 24 = 5720, which splits into
    // first 24, second 89 and option off.
    if (v[1] != (v[0] + v[2] + v[3]) % 10) return false;
    unsigned value = (unsigned)(v[0] * 1024 + v[2] * 32 + v[3]);
    g->first = value & 63;
    g->second = (value >> 6) & 255;
    g->option = (value >> 14) & 1;
    return true;
}

// Two symbols and a decimal digit equal to id mod 9; -1 when invalid.
int DecodeIdGroup(const wchar_t* s, size_t len) {
    if (len != 3) return -1;
    int hi = SymbolValue(s[0]), lo = SymbolValue(s[1]);
    if (hi < 0 || lo < 0 || s[2] < L'0' || s[2] > L'9') return -1;
    // For 127, the id is 1 * 32 + 2 = 34, and 34 mod 9 is the final 7. The largest id is 1023.
    int id = hi * 32 + lo;
    return (s[2] - L'0') == id % 9 ? id : -1;
}

// Inches in hundredths, rounded to a multiple of 0.05 in.
void Inches(unsigned mm, wchar_t* out, size_t cch) {
    // Integer arithmetic throughout: 24 mm gives 94 hundredths, then 97 / 5 * 5 = 95, printed as
    // 0.95. Adding 3 rounds up from a remainder of 2.
    unsigned hundredths = ((mm * 1000) / 254 + 3) / 5 * 5;
    _snwprintf(out, cch, L"%0.2f", hundredths / 100.0);
    // _snwprintf writes no terminator when the text fills the buffer.
    out[cch - 1] = 0;
}

// Puts the size after the type name, in inches when measure is nonzero and in millimetres
// otherwise. Types with LT_PREFIX_C show the width only.
void BuildDescription(LABEL_DATA* ld, int measure) {
    wchar_t size[48];
    if (measure != 0) {
        wchar_t w[16], l[16];
        Inches(ld->wWidth, w, 16);
        Inches(ld->wLength, l, 16);
        if (ld->wFlags & LT_PREFIX_C)
            _snwprintf(size, 48, L" (%s in)", w);
        else
            _snwprintf(size, 48, L" (%s x %s in)", w, l);
    } else if (ld->wFlags & LT_PREFIX_C) {
        _snwprintf(size, 48, L" (%d mm)", ld->wWidth);
    } else {
        _snwprintf(size, 48, L" (%d x %d mm)", ld->wWidth, ld->wLength);
    }
    size[47] = 0;
    wchar_t name[64];
    wcsncpy(name, ld->szTypeName, 63);
    name[63] = 0;
    size_t nameLen = wcslen(name), sizeLen = wcslen(size);
    // The whole text is held to 63 characters by shortening the name, never the size. With a
    // 13-character size, a name of 55 is cut to 47, and the dots bring the total to 47 + 3 + 13 =
    // 63.
    if (nameLen + sizeLen > 63) {
        size_t keep = sizeLen < 60 ? 60 - sizeLen : 0;
        name[keep] = 0;
        wcscat(name, L"...");
    }
    _snwprintf(ld->szDesc, 84, L"%s%s", name, size);
    ld->szDesc[83] = 0;
}

// Carries the language sought into the enumeration callback and the measure found back out.
struct LanguageMeasure {
    const wchar_t* code;
    int measure;  // -1 while no locale of the language was found
};

// Returning TRUE goes on to the next locale and FALSE stops, so the first locale of the language
// that yields a measure decides.
BOOL CALLBACK FindLanguageMeasure(LPWSTR locale, DWORD, LPARAM param) {
    auto* search = reinterpret_cast<LanguageMeasure*>(param);
    wchar_t code[16] = L"", measure[4] = L"";
    if (!GetLocaleInfoEx(locale, LOCALE_SABBREVLANGNAME, code, 16) || _wcsicmp(code, search->code) != 0 ||
        !GetLocaleInfoEx(locale, LOCALE_IMEASURE, measure, 4))
        return TRUE;
    search->measure = measure[0] == L'0' ? 0 : 1;
    return FALSE;
}

// The unit the label types are described in. The user's measurement setting
// ("iMeasure", 1 when absent) is the user's own language's: while the
// catalogue lists the types in that language it decides. A catalogue in
// another language (the designer started in German on an English system)
// takes the unit of that language's own country, millimetres for German.
int CatalogueMeasure() {
    wchar_t code[8] = L"", own[16] = L"";
    OrvCatalogueLanguage(code, 8);
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME, own, 16);
    if (!code[0] || _wcsicmp(code, own) == 0) return (int)GetProfileIntW(L"intl", L"iMeasure", 1);
    static wchar_t cachedCode[8];
    static int cachedMeasure = -1;
    {
        // The lock is released before the locales are enumerated, so other threads do not wait for
        // the search. Two threads may then both search.
        OrvLockGuard lock;
        if (cachedMeasure >= 0 && _wcsicmp(cachedCode, code) == 0) return cachedMeasure;
    }
    LanguageMeasure search = {code, -1};
    EnumSystemLocalesEx(FindLanguageMeasure, LOCALE_WINDOWS, reinterpret_cast<LPARAM>(&search), nullptr);
    // This fallback is not cached, so the next call searches again.
    if (search.measure < 0) return (int)GetProfileIntW(L"intl", L"iMeasure", 1);
    OrvLockGuard lock;
    OrvCopy(cachedCode, 8, code);
    cachedMeasure = search.measure;
    return cachedMeasure;
}

}  // namespace

int ORVAPI DecodeLabelID(wchar_t* idGroup) {
    if (!idGroup) return 0;
    // Counting up to 4 is enough to tell a longer string from the three characters required. Id 0
    // and an invalid group both come back as 0.
    int id = DecodeIdGroup(idGroup, wcsnlen(idGroup, 4));
    return id > 0 ? id : 0;
}

int ORVAPI IsWidePrinter(int model) {
    switch (model) {
        case ORV_MODEL_X:
        case ORV_MODEL_B2:
        case ORV_MODEL_B1:
        case ORV_MODEL_B3:
        case ORV_MODEL_C2:
        case ORV_MODEL_C3:
        case ORV_MODEL_C4:
        case ORV_MODEL_C5: return 1;
    }
    return 0;
}

// Decodes szLabelTypeCode into the other fields and returns 1, or 0 for an invalid code. On 0 the
// flags and some sizes may already have been overwritten, while the code itself is unchanged. A
// negative measure selects the catalogue's unit.
int ORVAPI DecodeLabelTypeEx(LABEL_DATA* ld, int measure) {
    if (!ld) return 0;
    if (measure < 0) measure = CatalogueMeasure();

    wchar_t code[20];
    size_t len = 0;
    while (len < 19 && ld->szLabelTypeCode[len]) {
        // CharUpperW converts a single character when the pointer's high part is zero, and returns
        // it the same way.
        code[len] = (wchar_t)(UINT_PTR)CharUpperW((LPWSTR)(UINT_PTR)ld->szLabelTypeCode[len]);
        ++len;
    }
    code[len] = 0;
    ld->wFlags = 0;

    const wchar_t* rest = code;
    // B, C and X are also symbols of the alphabet, so they count as a prefix only at length five,
    // where one letter precedes a lone size group. U is no symbol and can be recognised at any
    // length.
    if (len == 5) {
        switch (code[0]) {
            case L'B': ld->wFlags |= LT_PREFIX_B; break;
            case L'C': ld->wFlags |= LT_PREFIX_C; break;
            case L'U': ld->wFlags |= LT_PREFIX_U; break;
            case L'X': ld->wFlags |= LT_PREFIX_X; break;
            default: return 0;
        }
        ++rest;
    }
    if (*rest == L'U') {
        ld->wFlags |= LT_PREFIX_U;
        ++rest;
    }
    size_t restLen = wcslen(rest);
    // The lengths include the dashes: 4, 4+1+3, 4+1+4+1+4 and 4+1+4+1+4+1+3.
    if (restLen != 4 && restLen != 8 && restLen != 14 && restLen != 18) return 0;

    // Cut at '-' into up to four parts; each form has fixed part lengths.
    const wchar_t* part[4] = {};
    size_t partLen[4] = {};
    int parts = 0;
    const wchar_t* p = rest;
    while (true) {
        // A fourth dash would start a fifth part, beyond the arrays.
        if (parts == 4) return 0;
        part[parts] = p;
        const wchar_t* dash = wcschr(p, L'-');
        partLen[parts] = dash ? (size_t)(dash - p) : wcslen(p);
        ++parts;
        if (!dash) break;
        p = dash + 1;
    }
    static const size_t kForms[4][4] = {{4}, {4, 3}, {4, 4, 4}, {4, 4, 4, 3}};
    static const int kParts[4] = {1, 2, 3, 4};
    int form = restLen == 4 ? 0 : restLen == 8 ? 1 : restLen == 14 ? 2 : 3;
    if (parts != kParts[form]) return 0;
    for (int i = 0; i < parts; ++i)
        if (partLen[i] != kForms[form][i]) return 0;

    Group size;
    if (!DecodeGroup(part[0], partLen[0], &size)) return 0;
    ld->wWidth = (uint16_t)size.first;
    ld->wLength = (uint16_t)size.second;
    // With prefix B or X the option bit extends the length instead of meaning rotation: second 89
    // with the option gives 179 for B and 716 for X.
    if (ld->wFlags & LT_PREFIX_B)
        ld->wLength = (uint16_t)(2 * size.second + (size.option ? 1 : 0));
    else if (ld->wFlags & LT_PREFIX_X)
        ld->wLength = (uint16_t)(8 * size.second + (size.option ? 4 : 0));
    else if (size.option)
        ld->wFlags |= fRotate90;

    if (parts >= 3) {
        Group area, offset;
        if (!DecodeGroup(part[1], partLen[1], &area)) return 0;
        if (!DecodeGroup(part[2], partLen[2], &offset)) return 0;
        ld->wPrintWidth = (uint16_t)area.first;
        ld->wPrintLength = (uint16_t)area.second;
        if (area.option) ld->wFlags |= LT_PRINTAREA_OPTION;
        ld->wOffsetX = (uint16_t)offset.first;
        ld->wOffsetY = (uint16_t)offset.second;
        if (offset.option) ld->wFlags |= LT_OFFSET_OPTION;
        // A width above 48 adds no centring margin. Width 24 with offset 2 gives an indent of 2 +
        // 12 = 14.
        int width = ld->wWidth < 48 ? ld->wWidth : 48;
        ld->wIndent = (uint16_t)(ld->wOffsetX + (48 - width) / 2);
        ld->wFlags |= LT_HAS_PRINTAREA;
    } else {
        // Without an area group the print area is derived from the width. Width 24 gives print
        // width 22, offset 1 and indent 13; width 28 gives 24, 2 and 12; width 62 gives 48, 7 and
        // 0.
        uint16_t pw = (uint16_t)(ld->wWidth - 2);
        if (pw >= 48) pw = 48;  // a width below 2 wraps and lands here too
        if (pw > 24 && ld->wWidth <= 30) pw = 24;
        ld->wPrintWidth = pw;
        ld->wPrintLength = (uint16_t)(ld->wLength - 8);
        ld->wOffsetX = (uint16_t)(((int)ld->wWidth - (int)pw) / 2);
        ld->wOffsetY = 0;
        ld->wIndent = (uint16_t)((48 - (int)pw) / 2);
    }
    if (ld->wPrintWidth > 24) ld->wFlags |= LT_WIDE;

    const wchar_t* idPart = parts == 4 ? part[3] : parts == 2 ? part[1] : nullptr;
    // Stays 0 for a code without an id group. An id group that decodes to 0 is accepted here as
    // well.
    ld->wIdent = 0;
    if (idPart) {
        int id = DecodeIdGroup(idPart, 3);
        if (id < 0) return 0;
        ld->wIdent = (uint16_t)id;
    }

    // Canonical code: prefix, then the size group (with the area and offset
    // groups when present); the id group is not part of it.
    wchar_t canon[20];
    size_t n = 0;
    if (ld->wFlags & LT_PREFIX_U)
        canon[n++] = L'U';
    else if (ld->wFlags & LT_PREFIX_B)
        canon[n++] = L'B';
    else if (ld->wFlags & LT_PREFIX_X)
        canon[n++] = L'X';
    else if (ld->wFlags & LT_PREFIX_C)
        canon[n++] = L'C';
    // The count of 14 takes in the two dashes. 57KR-127 is stored as 57KR, so decoding the record
    // a second time gives wIdent 0.
    size_t body = parts >= 3 ? 14 : 4;
    memcpy(canon + n, rest, body * sizeof(wchar_t));
    n += body;
    canon[n] = 0;
    // Clearing the whole field leaves nothing of a longer code behind the new one.
    memset(ld->szLabelTypeCode, 0, sizeof ld->szLabelTypeCode);
    wcscpy(ld->szLabelTypeCode, canon);

    // Comes last because it reads the final flags, width and length; the caller must have filled
    // in szTypeName.
    BuildDescription(ld, measure);
    return 1;
}

int ORVAPI DecodeLabelType(LABEL_DATA* ld) { return DecodeLabelTypeEx(ld, -1); }
