// Element names, the revision stamp, dates and the widening of revision-G
// records.
#include "LibraryFormat.h"

#include <cstring>
#include <cwchar>

namespace {

const wchar_t* const kStorages[] = {L"Labels", L"Formats", L"Return Addresses"};
const wchar_t* const kIndexes[] = {L"Index", L"Format Index", L"Return Address Index"};

int ClampKind(int kind) { return kind < 0 ? 0 : kind > 2 ? 2 : kind; }

uint32_t U32At(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

const wchar_t* LibraryStorageName(int kind) { return kStorages[ClampKind(kind)]; }
const wchar_t* LibraryIndexName(int kind) { return kIndexes[ClampKind(kind)]; }

std::wstring MakeLabelStorageName(unsigned storage, const wchar_t* name) {
    wchar_t number[16];
    _snwprintf(number, 16, L"%05u ", storage);
    number[15] = 0;
    std::wstring element = number;
    for (size_t i = 0; name && i < LIBRARY_ELEMENT_NAME_CHARS && name[i]; ++i) {
        wchar_t c = name[i];
        element += (c == L'\\' || c == L'/' || c == L':' || c == L'!') ? L' ' : c;
    }
    return element;
}

std::wstring MakeObjectStreamName(int slot) {
    wchar_t name[16];
    _snwprintf(name, 16, L"%04d", slot);
    name[15] = 0;
    return name;
}

std::wstring FormatVersionStamp(wchar_t letter, const wchar_t* version, const SYSTEMTIME& t) {
    static const wchar_t* const days[] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
    static const wchar_t* const months[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                            L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    wchar_t text[160];
    _snwprintf(text, 160, L"Revision %c.  Created by ORVWIN version %s on %s %s %02u %02u:%02u:%02u %04u\n", letter,
               version ? version : L"", days[t.wDayOfWeek % 7], months[(t.wMonth + 11) % 12], t.wDay, t.wHour,
               t.wMinute, t.wSecond, t.wYear);
    text[159] = 0;
    return text;
}

wchar_t ParseVersionStamp(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p) return 0;
    if (size > LIBRARY_STAMP_MAX_BYTES) size = LIBRARY_STAMP_MAX_BYTES;
    std::wstring text;
    if (size >= 2 && p[0] == 'R' && p[1] == 'e')
        text = WidenAnsi(reinterpret_cast<const char*>(p), size);
    else
        for (size_t i = 0; i + 1 < size; i += 2) {
            wchar_t c = static_cast<wchar_t>(p[i] | (p[i + 1] << 8));
            if (!c) break;
            text += c;
        }
    const wchar_t prefix[] = L"Revision";
    const size_t n = wcslen(prefix);
    if (text.compare(0, n, prefix) != 0) return 0;
    size_t i = n;
    while (i < text.size() && iswspace(text[i])) ++i;
    if (i + 1 >= text.size() || text[i + 1] != L'.') return 0;
    return text[i];
}

uint32_t LibraryDate(const SYSTEMTIME& t) {
    return (static_cast<uint32_t>(t.wYear) << 16) + (static_cast<uint32_t>(t.wMonth) << 8) + t.wDay;
}

void CopyTextField(wchar_t* field, size_t cap, const wchar_t* text) {
    if (!field || !cap) return;
    size_t n = 0;
    if (text)
        while (n + 1 < cap && text[n]) ++n;
    if (n) std::memmove(field, text, n * sizeof(wchar_t));
    std::memset(field + n, 0, (cap - n) * sizeof(wchar_t));
}

std::wstring WidenAnsi(const char* bytes, size_t n) {
    size_t len = 0;
    while (len < n && bytes[len]) ++len;
    if (!len) return std::wstring();
    int units = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(len), nullptr, 0);
    if (units <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(len), &out[0], units);
    return out;
}

void WidenAnsiField(wchar_t* field, size_t cap, const char* bytes, size_t n) {
    CopyTextField(field, cap, WidenAnsi(bytes, n).c_str());
}

void WidenGEntry(const uint8_t (&g)[LIBRARY_G_ENTRY_BYTES], LibraryEntry* out) {
    std::memset(out, 0, sizeof *out);
    WidenAnsiField(out->name, LIBRARY_NAME_CHARS, reinterpret_cast<const char*>(g), LIBRARY_NAME_CHARS);
    std::memcpy(&out->storage, g + 52, 2);
    std::memcpy(&out->icon, g + 54, 2);
    out->flags = U32At(g + 56);
    out->categories = U32At(g + 60);
}

void WidenGHeader(const uint8_t (&g)[LIBRARY_G_HEADER_BYTES], LabelHeader* h) {
    std::memset(h, 0, sizeof *h);
    h->nSize = LABEL_HEADER_SIZE;
    WidenAnsiField(h->szName, LIBRARY_NAME_CHARS, reinterpret_cast<const char*>(g + 4), 52);
    WidenAnsiField(h->szTypeCode, 64, reinterpret_cast<const char*>(g + 56), 64);
    WidenAnsiField(h->szTypeName, 64, reinterpret_cast<const char*>(g + 120), 72);
    // Flags, categories and the eight print options keep their order.
    std::memcpy(&h->dwFlags, g + 192, 40);
    h->hSavedText = 0;
    h->pContact = U32At(g + 260);
    std::memcpy(h->pObjects, g + 264, 40);
    h->dwCreated = U32At(g + 304);
    h->dwModified = U32At(g + 308);
}

void WidenGCategories(const uint8_t (&g)[LIBRARY_G_CATEGORIES_BYTES],
                      wchar_t (&out)[LIBRARY_CATEGORIES][LIBRARY_NAME_CHARS]) {
    for (int i = 0; i < LIBRARY_CATEGORIES; ++i)
        WidenAnsiField(out[i], LIBRARY_NAME_CHARS, reinterpret_cast<const char*>(g) + i * LIBRARY_NAME_CHARS,
                       LIBRARY_NAME_CHARS);
}

void WidenGTBFormats(const uint8_t (&g)[LIBRARY_G_TBFORMATS_BYTES], uint8_t (&out)[LIBRARY_TBFORMATS_BYTES]) {
    std::memset(out, 0, sizeof out);
    for (int i = 0; i < LIBRARY_TBFORMATS_RECORDS; ++i) {
        const uint8_t* from = g + i * LIBRARY_G_TBFORMAT_BYTES;
        uint8_t* to = out + i * LIBRARY_TBFORMAT_BYTES;
        std::memcpy(to, from, 4);
        wchar_t name[LIBRARY_NAME_CHARS];
        WidenAnsiField(name, LIBRARY_NAME_CHARS, reinterpret_cast<const char*>(from + 4), 52);
        std::memcpy(to + 4, name, sizeof name);
    }
}
