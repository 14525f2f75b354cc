// Element names, the revision stamp, dates and the widening of revision-G
// records.
#include "LibraryFormat.h"

#include <cstring>
#include <cwchar>

#include "OrvRecord.h"

namespace {

// Turns the records of a label library into bytes and back, one field at a time through a
// RecordReader or RecordWriter. Readers chain their calls so that the first short read ends the
// record, and the matching writers put out the same fields in the same order. The Widen functions
// take the single-byte form of a record and fill the current structure, passing text through
// AnsiField, WidenAnsi and CopyTextField. Names, stamps and dates are built from their arguments
// alone, so the functions here share no changing state.
const wchar_t* const kStorages[] = {L"Labels", L"Formats", L"Return Addresses"};
const wchar_t* const kIndexes[] = {L"Index", L"Format Index", L"Return Address Index"};

// Keeps the table index in range: -1 picks the entry of kind 0 and 7 that of kind 2.
int ClampKind(int kind) { return kind < 0 ? 0 : kind > 2 ? 2 : kind; }

// The last unit is overwritten with NUL, so a stored field with no terminator loses its last
// character instead of running into the next member.
template <size_t N>
bool Utf16Field(orv::RecordReader& r, wchar_t (&field)[N]) {
    if (!r.Utf16(field, N)) return false;
    field[N - 1] = 0;
    return true;
}

// Stops at the first short read; the values after it keep what they held.
template <size_t N>
bool U32s(orv::RecordReader& r, uint32_t (&values)[N]) {
    for (uint32_t& v : values)
        if (!r.U32(&v)) return false;
    return true;
}

template <size_t N>
void U32s(orv::RecordWriter& w, const uint32_t (&values)[N]) {
    for (uint32_t v : values) w.U32(v);
}

// A single-byte text field of n bytes widened into a field of cap units.
bool AnsiField(orv::RecordReader& r, size_t n, wchar_t* field, size_t cap) {
    // The size is checked before the read, so a field over 240 bytes is refused with nothing
    // consumed. Where n exceeds cap, as with the 72-byte type name going into 64 units, the text
    // is cut to 63.
    char bytes[LIBRARY_STAMP_MAX_BYTES];
    if (n > sizeof bytes || !r.Bytes(bytes, n)) return false;
    WidenAnsiField(field, cap, bytes, n);
    return true;
}

}  // namespace

const wchar_t* LibraryStorageName(int kind) { return kStorages[ClampKind(kind)]; }
const wchar_t* LibraryIndexName(int kind) { return kIndexes[ClampKind(kind)]; }

// Storage 7 with the name "Smith/Home" gives "00007 Smith Home". Five digits, a blank and 24
// characters make 30, within the 31 characters a compound file allows an element name. A null name
// leaves the number and its blank.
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
    // _snwprintf writes no terminator when the output fills the buffer, so one is set by hand.
    name[15] = 0;
    return name;
}

std::wstring FormatVersionStamp(wchar_t letter, const wchar_t* version, const SYSTEMTIME& t) {
    static const wchar_t* const days[] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
    static const wchar_t* const months[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                            L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    wchar_t text[160];
    // The remainders keep both table lookups in range whatever the SYSTEMTIME holds: month 1 gives
    // 12 % 12 = 0, "Jan", and month 12 gives 23 % 12 = 11, "Dec".
    _snwprintf(text, 160, L"Revision %c.  Created by ORVWIN version %s on %s %s %02u %02u:%02u:%02u %04u\n", letter,
               version ? version : L"", days[t.wDayOfWeek % 7], months[(t.wMonth + 11) % 12], t.wDay, t.wHour,
               t.wMinute, t.wSecond, t.wYear);
    // A very long version text is cut at 159 units and then loses the closing line feed.
    text[159] = 0;
    return text;
}

wchar_t ParseVersionStamp(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p) return 0;
    if (size > LIBRARY_STAMP_MAX_BYTES) size = LIBRARY_STAMP_MAX_BYTES;
    std::wstring text;
    // In UTF-16 the byte after 'R' is zero, so 'R' followed by 'e' can only be single-byte text.
    if (size >= 2 && p[0] == 'R' && p[1] == 'e')
        text = WidenAnsi(reinterpret_cast<const char*>(p), size);
    else
        for (size_t i = 0; i + 1 < size; i += 2) {
            // Units are put together low byte first; an odd last byte is ignored.
            wchar_t c = static_cast<wchar_t>(p[i] | (p[i + 1] << 8));
            if (!c) break;
            text += c;
        }
    const wchar_t prefix[] = L"Revision";
    const size_t n = wcslen(prefix);
    if (text.compare(0, n, prefix) != 0) return 0;
    size_t i = n;
    while (i < text.size() && iswspace(text[i])) ++i;
    // For "Revision J." the prefix ends at 8, the blank moves i to 9, and text[10] must be the
    // full stop. The length test comes first, so a stamp cut off after its letter gives 0.
    if (i + 1 >= text.size() || text[i + 1] != L'.') return 0;
    return text[i];
}

// 13 December 2012 gives 0x07DC0C0D. Month and day each fit in a byte, so comparing two such
// numbers compares the dates.
uint32_t LibraryDate(const SYSTEMTIME& t) {
    return (static_cast<uint32_t>(t.wYear) << 16) + (static_cast<uint32_t>(t.wMonth) << 8) + t.wDay;
}

// Null text empties the field. memmove allows text to lie inside the field itself, and clearing
// the rest leaves no remains of an earlier, longer value.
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
    // MultiByteToWideChar treats a length of zero as an error, so empty text returns before the
    // call.
    if (!len) return std::wstring();
    // The first call measures and the second converts. With an explicit length no terminator is
    // counted, so units is exactly the string's size.
    int units = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(len), nullptr, 0);
    if (units <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(len), &out[0], units);
    return out;
}

void WidenAnsiField(wchar_t* field, size_t cap, const char* bytes, size_t n) {
    CopyTextField(field, cap, WidenAnsi(bytes, n).c_str());
}

bool ReadLibraryEntry(orv::RecordReader& r, LibraryEntry* e) {
    return Utf16Field(r, e->name) && r.U16(&e->storage) && r.U16(&e->icon) && r.U32(&e->flags) && r.U32(&e->categories);
}

// Must keep the order and widths of ReadLibraryEntry: 104 + 2 + 2 + 4 + 4 = 116 bytes.
void WriteLibraryEntry(orv::RecordWriter& w, const LibraryEntry& e) {
    w.Utf16Field(e.name, LIBRARY_NAME_CHARS);
    w.U16(e.storage);
    w.U16(e.icon);
    w.U32(e.flags);
    w.U32(e.categories);
}

// Flags, categories and the eight print options (offsets 380 to 419), in
// the same order in both revisions.
bool ReadFlagsAndOptions(orv::RecordReader& r, LabelHeader* h) {
    // ReadLabelHeader and WidenGHeader both call this, so a change here alters the reading of both
    // forms; WriteLabelHeader lists the same ten fields itself and must follow.
    return r.U32(&h->dwFlags) && r.U32(&h->dwCategories) && r.U32(&h->reserved2) && r.I32(&h->nDensity) &&
           r.U32(&h->nCopies) && r.U32(&h->nOrientation) && r.U32(&h->fFoldOver) && r.U32(&h->fOwnDensity) &&
           r.U32(&h->nFormatIcon) && r.U32(&h->nTypeId);
}

// nSize is read but not compared with 500; a caller that depends on it has to check.
bool ReadLabelHeader(orv::RecordReader& r, LabelHeader* h) {
    return r.U32(&h->nSize) && Utf16Field(r, h->szName) && Utf16Field(r, h->szTypeCode) &&
           Utf16Field(r, h->szTypeName) && r.Bytes(h->reserved1, sizeof h->reserved1) && ReadFlagsAndOptions(r, h) &&
           r.Bytes(h->reserved3, sizeof h->reserved3) && r.U32(&h->hSavedText) && r.U32(&h->pContact) &&
           U32s(r, h->pObjects) && r.U32(&h->dwCreated) && r.U32(&h->dwModified);
}

void WriteLabelHeader(orv::RecordWriter& w, const LabelHeader& h) {
    w.U32(h.nSize);
    w.Utf16Field(h.szName, LIBRARY_NAME_CHARS);
    w.Utf16Field(h.szTypeCode, 64);
    w.Utf16Field(h.szTypeName, 64);
    w.Bytes(h.reserved1, sizeof h.reserved1);
    w.U32(h.dwFlags);
    w.U32(h.dwCategories);
    w.U32(h.reserved2);
    w.I32(h.nDensity);
    w.U32(h.nCopies);
    w.U32(h.nOrientation);
    w.U32(h.fFoldOver);
    w.U32(h.fOwnDensity);
    w.U32(h.nFormatIcon);
    w.U32(h.nTypeId);
    w.Bytes(h.reserved3, sizeof h.reserved3);
    w.U32(h.hSavedText);
    w.U32(h.pContact);
    U32s(w, h.pObjects);
    w.U32(h.dwCreated);
    w.U32(h.dwModified);
}

bool ReadObjectHeader(orv::RecordReader& r, ObjectHeader* h) {
    return r.U32(&h->nSize) && r.U32(&h->nKind) && r.U32(&h->cbProps) && r.U32(&h->cbText) && r.I32(&h->left) &&
           r.I32(&h->top) && r.I32(&h->right) && r.I32(&h->bottom) && r.U32(&h->nSlot) &&
           r.Bytes(h->reserved1, sizeof h->reserved1) && r.U32(&h->fValid) && r.U32(&h->fSelected) &&
           r.U32(&h->reserved2);
}

void WriteObjectHeader(orv::RecordWriter& w, const ObjectHeader& h) {
    w.U32(h.nSize);
    w.U32(h.nKind);
    w.U32(h.cbProps);
    w.U32(h.cbText);
    w.I32(h.left);
    w.I32(h.top);
    w.I32(h.right);
    w.I32(h.bottom);
    w.U32(h.nSlot);
    w.Bytes(h.reserved1, sizeof h.reserved1);
    w.U32(h.fValid);
    w.U32(h.fSelected);
    w.U32(h.reserved2);
}

// The name stays raw and may fill its 52 bytes without a terminator, so it has to be widened with
// its size. Counts and lengths are not checked here but in G_ReadContactRecord.
bool ReadGContactImage(orv::RecordReader& r, GContactImage* g) {
    if (!r.U32(&g->size) || !r.U32(&g->addressCount) || !r.U32(&g->phoneCount) || !r.U32(&g->otherCount) ||
        !r.U32(&g->flags) || !r.Bytes(g->name, sizeof g->name) || !U32s(r, g->addressBytes))
        return false;
    for (auto& entry : g->phoneBytes)
        if (!U32s(r, entry)) return false;
    return r.U32(&g->memoBytes) && U32s(r, g->otherBytes);
}

bool WidenGEntry(orv::RecordReader& r, LibraryEntry* out) {
    std::memset(out, 0, sizeof *out);
    return AnsiField(r, LIBRARY_NAME_CHARS, out->name, LIBRARY_NAME_CHARS) && r.U16(&out->storage) &&
           r.U16(&out->icon) && r.U32(&out->flags) && r.U32(&out->categories);
}

// The stored size is read only to step over it, since nSize must give the current 500. The old
// form takes 4 + 52 + 64 + 72 + 40 + 24 + 4 + 4 + 40 + 8 = 312 bytes. Members without an old
// counterpart, such as reserved1, stay zero from the memset.
bool WidenGHeader(orv::RecordReader& r, LabelHeader* h) {
    std::memset(h, 0, sizeof *h);
    h->nSize = LABEL_HEADER_SIZE;
    uint32_t size, handle;
    // Flags, categories and the eight print options keep their order; 24
    // bytes after them are dropped, and the run-time handle means nothing.
    return r.U32(&size) && AnsiField(r, 52, h->szName, LIBRARY_NAME_CHARS) && AnsiField(r, 64, h->szTypeCode, 64) &&
           AnsiField(r, 72, h->szTypeName, 64) && ReadFlagsAndOptions(r, h) && r.Skip(24) && r.U32(&handle) &&
           r.U32(&h->pContact) && U32s(r, h->pObjects) && r.U32(&h->dwCreated) && r.U32(&h->dwModified);
}

bool WidenGCategories(orv::RecordReader& r, wchar_t (&out)[LIBRARY_CATEGORIES][LIBRARY_NAME_CHARS]) {
    for (auto& name : out)
        if (!AnsiField(r, LIBRARY_NAME_CHARS, name, LIBRARY_NAME_CHARS)) return false;
    return true;
}

// Each record grows from 4 + 52 = 56 bytes to 4 + 104 = 108, so seven go from 392 to 756. When it
// returns false, out may be partly written and must not be stored.
bool WidenGTBFormats(orv::RecordReader& r, uint8_t (&out)[LIBRARY_TBFORMATS_BYTES]) {
    orv::RecordWriter w(out, sizeof out);
    for (int i = 0; i < LIBRARY_TBFORMATS_RECORDS; ++i) {
        uint32_t value = 0;
        wchar_t name[LIBRARY_NAME_CHARS] = {};
        if (!r.U32(&value) || !AnsiField(r, 52, name, LIBRARY_NAME_CHARS)) return false;
        w.U32(value);
        w.Utf16Field(name, LIBRARY_NAME_CHARS);
    }
    return !w.Overflowed();
}
