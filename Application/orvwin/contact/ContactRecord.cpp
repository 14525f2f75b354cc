// Contact record: construction, clearing, copying, the stream "Data" and the
// address text by layout country.
#include "ContactRecord.h"
#include "OrvRecord.h"
#include "OrvStorage.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

namespace {

// Capacities in wchar_t units with the terminator counted, so an address field holds at most 79
// characters and a phone or other-data string 31. The constructor allocates by these values and
// CopyCut is given the same ones, so the two uses must stay in step.
const size_t kFieldChars = CONTACT_FIELD_CHARS;
const size_t kShortChars = CONTACT_SHORT_CHARS;

// The whole buffer is zeroed, so a new field already reads as an empty string.
wchar_t* NewZeroed(size_t units) {
    wchar_t* p = new wchar_t[units];
    std::memset(p, 0, units * sizeof(wchar_t));
    return p;
}

// Copies at most cap-1 characters and terminates.
void CopyCut(wchar_t* dst, size_t cap, const wchar_t* src) {
    size_t n = 0;
    if (src)
        while (n + 1 < cap && src[n]) {
            dst[n] = src[n];
            ++n;
        }
    dst[n] = 0;
}

// Zero is left out on purpose: the skipping loop in WriteString has no other bound and stops at
// the terminator.
bool IsControlOrBlank(wchar_t c) { return c >= 1 && c <= 32; }

// Counts the terminator too, so an empty string takes 2 bytes and "Ohio" takes 2 * (4 + 1) = 10.
uint32_t ByteLength(const wchar_t* s) { return static_cast<uint32_t>(2 * (wcslen(s) + 1)); }

// One stored string: its text without leading codes 1 to 32, then zero
// units, bytes in all.
HRESULT WriteString(IStream* stream, const wchar_t* s, uint32_t bytes) {
    while (IsControlOrBlank(*s)) ++s;
    size_t units = bytes / 2;
    std::vector<wchar_t> image(units, 0);
    // Stops at the terminator; the rest of image is already zero and serves as padding.
    for (size_t i = 0; i < units && s[i]; ++i) image[i] = s[i];
    return orv::stg::WriteExact(stream, image.data(), bytes);
}

// Reads bytes (even, already checked against what the stream holds) and
// returns the text trimmed of codes 1 to 32 at both ends, not yet cut.
// Result: 0 when all bytes arrived, the stream's failure code when it failed
// after delivering them, 1 on a short read, E_OUTOFMEMORY when no buffer
// could be had.
HRESULT ReadTrimmed(IStream* stream, uint32_t bytes, wchar_t*& text, size_t& len) {
    text = nullptr;
    len = 0;
    size_t units = bytes / 2;
    // One unit more than was stored, so the text can be terminated even if the stored bytes hold
    // no zero.
    wchar_t* buf = new (std::nothrow) wchar_t[units + 1];
    if (!buf) return E_OUTOFMEMORY;
    HRESULT hr = orv::stg::ReadExact(stream, buf, bytes);
    if (FAILED(hr)) {
        delete[] buf;
        return hr == orv::stg::E_SHORT_READ ? 1 : hr;
    }
    buf[units] = 0;
    // Text after the first stored zero is dropped, which also removes the padding written by
    // WriteString.
    size_t end = wcslen(buf);
    size_t begin = 0;
    while (begin < end && IsControlOrBlank(buf[begin])) ++begin;
    while (end > begin && IsControlOrBlank(buf[end - 1])) --end;
    // Source and destination overlap when leading blanks are removed, hence memmove.
    std::memmove(buf, buf + begin, (end - begin) * sizeof(wchar_t));
    buf[end - begin] = 0;
    text = buf;
    len = end - begin;
    return hr;
}

// A stored length of 0 consumes nothing and leaves the field as it was. Otherwise the text is
// trimmed first and cut to cap afterwards, so leading blanks don't use up room in the field.
HRESULT ReadField(IStream* stream, uint32_t bytes, wchar_t* field, size_t cap) {
    if (bytes == 0) return 0;
    wchar_t* text;
    size_t len;
    HRESULT hr = ReadTrimmed(stream, bytes, text, len);
    if (!text) return hr;
    CopyCut(field, cap, text);
    delete[] text;
    return hr;
}

// The stored header, field by field in its 32-bit layout.
bool ReadHeader(orv::RecordReader& r, CONTACT_HEADER* h) {
    bool ok = r.U32(&h->size) && r.U32(&h->addressCount) && r.U32(&h->phoneCount) && r.U32(&h->otherCount) &&
              r.U32(&h->flags) && r.Utf16(h->name, CONTACT_NAME_CHARS);
    for (uint32_t& b : h->addressBytes) ok = ok && r.U32(&b);
    for (auto& entry : h->phoneBytes)
        for (uint32_t& b : entry) ok = ok && r.U32(&b);
    ok = ok && r.U32(&h->memoBytes);
    for (uint32_t& b : h->otherBytes) ok = ok && r.U32(&b);
    return ok;
}

// The parts add up to the 260 bytes of the image: 20 for the five counters and flags, 104 for the
// name, 64 for address lengths, 48 for phone lengths, 4 for the memo and 20 for other data.
void WriteHeader(orv::RecordWriter& w, const CONTACT_HEADER& h) {
    w.U32(h.size);
    w.U32(h.addressCount);
    w.U32(h.phoneCount);
    w.U32(h.otherCount);
    w.U32(h.flags);
    w.Bytes(h.name, sizeof h.name);  // as held, all 52 units
    for (uint32_t b : h.addressBytes) w.U32(b);
    for (auto& entry : h.phoneBytes)
        for (uint32_t b : entry) w.U32(b);
    w.U32(h.memoBytes);
    for (uint32_t b : h.otherBytes) w.U32(b);
}

}  // namespace

// The record owns every buffer allocated here, and the destructor frees them. Field, phone and
// other-data buffers keep their size and are overwritten in place, while the memo buffer is
// replaced as its text changes.
ContactRecord::ContactRecord(ShellServices* shell) : size(CONTACT_RECORD_SIZE), counters{0, 0, 0}, flags(0), name{} {
    for (wchar_t*& f : address) f = NewZeroed(kFieldChars);
    for (wchar_t*& f : other) f = NewZeroed(kShortChars);
    for (auto& entry : phone)
        for (wchar_t*& f : entry) f = NewZeroed(kShortChars);
    memo = NewZeroed(CONTACT_MEMO_MIN_CHARS);
    memoChars = CONTACT_MEMO_MIN_CHARS;
    if (shell)
        for (int i = 0; i < CONTACT_PHONE_ENTRIES; ++i)
            CopyCut(phone[i][PHONE_LABEL], kShortChars, shell->PhoneLabel(i).c_str());
}

ContactRecord::~ContactRecord() {
    for (wchar_t* f : address) delete[] f;
    for (wchar_t* f : other) delete[] f;
    for (auto& entry : phone)
        for (wchar_t* f : entry) delete[] f;
    delete[] memo;
}

// Fields 12 to 15 stay, so the layout country and the packed postcode survive a clear.
void ContactRecord::ClearAddress() {
    for (int i = 0; i <= CF_COUNTRY; ++i) address[i][0] = 0;
}

void ContactRecord::ClearPhones() {
    for (auto& entry : phone) {
        entry[PHONE_NUMBER][0] = 0;
        entry[PHONE_AREA_CODE][0] = 0;
    }
}

void ContactRecord::ClearOtherData() {
    for (wchar_t* f : other) f[0] = 0;
}

// A null text gives an empty memo.
bool ContactRecord::SetMemo(const wchar_t* text) {
    size_t len = text ? wcslen(text) : 0;
    // Room for the text and its terminator, but at least 8 units: 3 characters get 8 units, 10
    // characters get 11.
    size_t units = len + 1 < CONTACT_MEMO_MIN_CHARS ? CONTACT_MEMO_MIN_CHARS : len + 1;
    wchar_t* buf = new (std::nothrow) wchar_t[units];
    if (!buf) return false;
    std::memset(buf, 0, units * sizeof(wchar_t));
    if (len) std::memcpy(buf, text, len * sizeof(wchar_t));
    // The old memo is freed after the copy, so a failed allocation leaves it intact and text may
    // even point into it.
    delete[] memo;
    memo = buf;
    memoChars = units;
    return true;
}

// An index outside 0 to 15 is ignored, and a null text empties the field.
void ContactRecord::SetField(int i, const wchar_t* text) {
    if (i >= 0 && i < CONTACT_ADDRESS_FIELDS) CopyCut(address[i], kFieldChars, text);
}

// Text that doesn't start with a number also gives 0, which LetterSequence handles as the default
// layout.
int ContactRecord::LayoutCountry() const { return _wtoi(address[CF_LAYOUT_COUNTRY]); }

// Writes the header with all string lengths, then the strings themselves. The strings go out as
// address, other data, phones, memo, which differs from the order of their lengths in the header;
// Read relies on the same sequence.
HRESULT ContactRecord::Write(IStream* stream, BOOL) const {
    if (!stream) return E_POINTER;
    CONTACT_HEADER h;
    std::memset(&h, 0, sizeof h);
    h.size = CONTACT_RECORD_SIZE;
    h.addressCount = CONTACT_ADDRESS_FIELDS;
    h.phoneCount = CONTACT_PHONE_ENTRIES;
    h.otherCount = CONTACT_OTHER_DATA;
    h.flags = flags;
    std::memcpy(h.name, name, sizeof h.name);
    for (int i = 0; i < CONTACT_ADDRESS_FIELDS; ++i) h.addressBytes[i] = ByteLength(address[i]);
    for (int i = 0; i < CONTACT_PHONE_ENTRIES; ++i)
        for (int j = 0; j < 3; ++j) h.phoneBytes[i][j] = ByteLength(phone[i][j]);
    h.memoBytes = ByteLength(memo);
    for (int i = 0; i < CONTACT_OTHER_DATA; ++i) h.otherBytes[i] = ByteLength(other[i]);

    uint8_t image[CONTACT_RECORD_SIZE];
    orv::RecordWriter w(image, sizeof image);
    WriteHeader(w, h);
    HRESULT hr = orv::stg::WriteExact(stream, image, sizeof image);
    if (FAILED(hr)) return hr;
    for (int i = 0; i < CONTACT_ADDRESS_FIELDS; ++i)
        if (FAILED(hr = WriteString(stream, address[i], h.addressBytes[i]))) return hr;
    for (int i = 0; i < CONTACT_OTHER_DATA; ++i)
        if (FAILED(hr = WriteString(stream, other[i], h.otherBytes[i]))) return hr;
    for (int i = 0; i < CONTACT_PHONE_ENTRIES; ++i)
        for (int j = 0; j < 3; ++j)
            if (FAILED(hr = WriteString(stream, phone[i][j], h.phoneBytes[i][j]))) return hr;
    return WriteString(stream, memo, h.memoBytes);
}

// Works in two stages: the header and lengths are checked with the record untouched, then the
// strings are read straight into it. A failure in the second stage leaves the fields read so far
// with their new values.
HRESULT ContactRecord::Read(IStream* stream) {
    if (!stream) return E_POINTER;
    uint8_t image[CONTACT_RECORD_SIZE];
    HRESULT hr = orv::stg::ReadExact(stream, image, sizeof image);
    if (hr == orv::stg::E_SHORT_READ) return 1;
    CONTACT_HEADER h;
    orv::RecordReader r(image, sizeof image);
    // ReadHeader must come first in this condition, since h is filled only if it succeeds. Counts
    // below the maximum are accepted too; the loops further down still go through all 16, 5 and 4
    // entries by their stored lengths.
    if (!ReadHeader(r, &h) || h.size != CONTACT_RECORD_SIZE || h.addressCount > CONTACT_ADDRESS_FIELDS ||
        h.otherCount > CONTACT_OTHER_DATA || h.phoneCount > CONTACT_PHONE_ENTRIES)
        return 1;
    if (FAILED(hr)) return hr;

    // Every length must be a whole number of units and all of them together
    // must fit in what the stream still holds; nothing is allocated or
    // changed before that is known.
    uint64_t left = 0;
    hr = orv::stg::Remaining(stream, &left);
    if (FAILED(hr)) return hr;
    // 64 bits wide, so the sum of 34 lengths of 32 bits each cannot wrap round and pass the check
    // against left.
    uint64_t total = 0;
    bool odd = false;
    auto count = [&](uint32_t bytes) {
        total += bytes;
        odd = odd || (bytes & 1);
    };
    for (uint32_t b : h.addressBytes) count(b);
    for (auto& entry : h.phoneBytes)
        for (uint32_t b : entry) count(b);
    for (uint32_t b : h.otherBytes) count(b);
    count(h.memoBytes);
    if (odd || total > left) return 1;

    // Bit 0 comes from the stream and the layout bits keep their value in memory: flags 0x6 with a
    // stored 0x1 become 0x7.
    flags = (flags & ~static_cast<uint32_t>(CONTACT_FLAG_STORED)) | (h.flags & CONTACT_FLAG_STORED);
    size_t nameLen = 0;
    while (nameLen < CONTACT_NAME_CHARS - 1 && h.name[nameLen]) ++nameLen;
    std::memset(name, 0, sizeof name);
    std::memcpy(name, h.name, nameLen * sizeof(wchar_t));

    hr = 0;
    for (int i = 0; i < CONTACT_ADDRESS_FIELDS; ++i)
        if ((hr = ReadField(stream, h.addressBytes[i], address[i], kFieldChars)) != 0) return hr;
    for (int i = 0; i < CONTACT_OTHER_DATA; ++i)
        if ((hr = ReadField(stream, h.otherBytes[i], other[i], kShortChars)) != 0) return hr;
    for (int i = 0; i < CONTACT_PHONE_ENTRIES; ++i)
        for (int j = 0; j < 3; ++j)
            if ((hr = ReadField(stream, h.phoneBytes[i][j], phone[i][j], kShortChars)) != 0) return hr;

    wchar_t* text = nullptr;
    size_t len = 0;
    // Unlike the fields, a memo of length 0 replaces the old one: text stays null, len stays 0 and
    // an empty 8-unit buffer is installed below.
    if (h.memoBytes) {
        hr = ReadTrimmed(stream, h.memoBytes, text, len);
        if (!text) return hr;
    }
    size_t units = len + 1 < CONTACT_MEMO_MIN_CHARS ? CONTACT_MEMO_MIN_CHARS : len + 1;
    wchar_t* buf = new (std::nothrow) wchar_t[units];
    if (!buf) {
        delete[] text;
        return E_OUTOFMEMORY;
    }
    std::memset(buf, 0, units * sizeof(wchar_t));
    if (len) std::memcpy(buf, text, len * sizeof(wchar_t));
    delete[] text;
    // Freed only once the new buffer is complete, so the record keeps its old memo on the failing
    // paths above.
    delete[] memo;
    memo = buf;
    memoChars = units;
    return hr;
}

int AppendContactField(const ContactRecord* record, int field, std::wstring& text, const wchar_t* sep) {
    if (!record || field < 0 || field >= CONTACT_ADDRESS_FIELDS) return 0;
    const wchar_t* value = record->address[field];
    if (!value[0]) return 0;
    text += value;
    if (sep && sep[0]) text += sep;
    return 1;
}

namespace {

const wchar_t kCrLf[] = L"\r\n";

struct Part {
    int field;
    const wchar_t* sep;  // between this field and the next one shown
};

// One line of several fields: a separator stands only between two fields
// shown, so a line never ends in ", " before an empty state or postcode.
void AppendLine(const ContactRecord* r, std::initializer_list<Part> parts, std::wstring& t) {
    // The separator of the last field shown, held back until another field follows. With no state,
    // city and postcode give "Akron, 44301"; with no city, state and postcode give "OH  44301". A
    // line without any field adds nothing, not even a line break.
    const wchar_t* pending = nullptr;
    bool any = false;
    for (const Part& p : parts) {
        if (!r->address[p.field][0]) continue;
        if (pending) t += pending;
        AppendContactField(r, p.field, t, L"");
        pending = p.sep;
        any = true;
    }
    if (any) t += kCrLf;
}

void AppendLetter(const ContactRecord* r, wchar_t letter, std::wstring& t) {
    switch (letter) {
        case L'A':
            AppendLine(r, {{CF_TITLE, L" "}, {CF_FIRST_NAME, L" "}, {CF_MIDDLE_NAME, L" "}, {CF_LAST_NAME, L""}}, t);
            break;
        case L'B': AppendContactField(r, CF_OCCUPATION, t, kCrLf); break;
        case L'C': AppendContactField(r, CF_COMPANY, t, kCrLf); break;
        case L'D':
            AppendContactField(r, CF_ADDRESS1, t, kCrLf);
            AppendContactField(r, CF_ADDRESS2, t, kCrLf);
            break;
        case L'E': AppendLine(r, {{CF_CITY, L", "}, {CF_STATE, L"  "}, {CF_ZIP, L""}}, t); break;
        case L'F': AppendContactField(r, CF_COUNTRY, t, kCrLf); break;
        case L'G': AppendLine(r, {{CF_ZIP, L" "}, {CF_CITY, L""}}, t); break;
        case L'H': AppendContactField(r, CF_EXTRA_LINE, t, kCrLf); break;
        case L'I': AppendLine(r, {{CF_CITY, L" "}, {CF_ZIP, L""}}, t); break;
    }
}

// The listed countries have a fixed order and ignore flags. Any other value, 0 included, is built
// from the two layout bits: none set gives ABCHDEF, both set give CHABDGF.
std::wstring LetterSequence(int country, uint32_t flags) {
    switch (country) {
        case LAYOUT_US: return L"ABCHDEF";
        case LAYOUT_UK: return L"CHABDIF";
        case LAYOUT_EUROPE:
        case LAYOUT_NETHERLANDS:
        case LAYOUT_GERMANY:
        case LAYOUT_FRANCE:
        case LAYOUT_SPAIN:
        case LAYOUT_ITALY: return L"CHABDGF";
    }
    std::wstring s = (flags & CONTACT_FLAG_COMPANY_FIRST) ? L"CHABD" : L"ABCHD";
    s += (flags & CONTACT_FLAG_ZIP_FIRST) ? L"GF" : L"EF";
    return s;
}

}  // namespace

std::wstring ContactRecord::FormatAddress() const {
    std::wstring t;
    for (wchar_t letter : LetterSequence(LayoutCountry(), flags)) AppendLetter(this, letter, t);
    // Drops the one line break left at the end by the last block; an empty record gives an empty
    // string.
    if (t.size() >= 2 && t.compare(t.size() - 2, 2, kCrLf) == 0) t.resize(t.size() - 2);
    return t;
}

void ContactRecord::FormatAddress(wchar_t* text, size_t cch) const {
    if (!text || cch == 0) return;
    // text must hold a terminated string on entry, since the address goes after it. If no
    // terminator lies within cch units, the buffer is left unchanged.
    size_t have = wcsnlen(text, cch);
    if (have >= cch) return;
    std::wstring add = FormatAddress();
    size_t n = add.size();
    // Keeps one unit for the terminator: with cch 10 and 4 units in use, at most 5 are added.
    if (n > cch - 1 - have) n = cch - 1 - have;
    std::memcpy(text + have, add.data(), n * sizeof(wchar_t));
    text[have + n] = 0;
}

// Copies contents into the buffers dest already owns, so the two records share no memory
// afterwards. The layout bits of dest stay as they are.
void CopyContactRecord(ContactRecord* dest, const ContactRecord* src) {
    if (!dest || !src || dest == src) return;
    dest->flags = (dest->flags & ~static_cast<uint32_t>(CONTACT_FLAG_STORED)) | (src->flags & CONTACT_FLAG_STORED);
    std::memcpy(dest->name, src->name, sizeof dest->name);
    dest->SetMemo(src->memo);
    // Both records use the same buffer sizes, so these copies cut nothing.
    for (int i = 0; i < CONTACT_ADDRESS_FIELDS; ++i) CopyCut(dest->address[i], kFieldChars, src->address[i]);
    for (int i = 0; i < CONTACT_OTHER_DATA; ++i) CopyCut(dest->other[i], kShortChars, src->other[i]);
    for (int i = 0; i < CONTACT_PHONE_ENTRIES; ++i)
        for (int j = 0; j < 3; ++j) CopyCut(dest->phone[i][j], kShortChars, src->phone[i][j]);
}
