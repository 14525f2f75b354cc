// The contact record behind a label's address: name parts, company, street,
// city line, phones, other data and memo, with its stored form (the stream
// "Data" of a stored label) and its address text.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include "ShellServices.h"

#define CONTACT_RECORD_SIZE 260
#define CONTACT_ADDRESS_FIELDS 16
#define CONTACT_PHONE_ENTRIES 4
#define CONTACT_OTHER_DATA 5
#define CONTACT_NAME_CHARS 52   // units, NUL included
#define CONTACT_FIELD_CHARS 80  // address field buffer, NUL included
#define CONTACT_SHORT_CHARS 32  // phone and other-data buffers, NUL included
#define CONTACT_MEMO_MIN_CHARS 8
// Longest address text FormatAddress can produce, NUL included.
#define CONTACT_ADDRESS_TEXT_MAX 1100

// Address field indexes.
enum ContactFieldIndex {
    CF_TITLE = 0,
    CF_FIRST_NAME = 1,
    CF_MIDDLE_NAME = 2,
    CF_LAST_NAME = 3,
    CF_OCCUPATION = 4,
    CF_COMPANY = 5,
    CF_ADDRESS1 = 6,
    CF_ADDRESS2 = 7,
    CF_CITY = 8,
    CF_STATE = 9,
    CF_ZIP = 10,
    CF_COUNTRY = 11,
    CF_EXTRA_LINE = 12,      // printed by layout letter H only
    CF_LAYOUT_COUNTRY = 13,  // decimal text
    CF_PACKED_ZIP = 14,      // postcode without blanks
    CF_UNUSED = 15,
};

// Layout countries (field CF_LAYOUT_COUNTRY): the country bits of the
// address finder and of the locale table.
enum LayoutCountry {
    LAYOUT_US = 0x1,
    LAYOUT_CANADA = 0x2,
    LAYOUT_AUSTRALIA = 0x4,
    LAYOUT_UK = 0x8,
    LAYOUT_EUROPE = 0x10,
    LAYOUT_NETHERLANDS = 0x40,
    LAYOUT_GERMANY = 0x80,
    LAYOUT_FRANCE = 0x100,
    LAYOUT_SPAIN = 0x10000,
    LAYOUT_ITALY = 0x20000,
};

// The three strings of a phone entry.
enum ContactPhonePart { PHONE_LABEL = 0, PHONE_NUMBER = 1, PHONE_AREA_CODE = 2 };

// Flags; only bit 0 is stored.
#define CONTACT_FLAG_STORED 0x1
#define CONTACT_FLAG_ZIP_FIRST 0x2      // default layout: postcode before city
#define CONTACT_FLAG_COMPANY_FIRST 0x4  // default layout: company before name

// Header image of the stream "Data" (little-endian, 32-bit layout).
struct CONTACT_HEADER {
    uint32_t size;          // 260
    uint32_t addressCount;  // 16
    uint32_t phoneCount;    // 4
    uint32_t otherCount;    // 5
    uint32_t flags;
    wchar_t name[CONTACT_NAME_CHARS];
    uint32_t addressBytes[CONTACT_ADDRESS_FIELDS];
    uint32_t phoneBytes[CONTACT_PHONE_ENTRIES][3];
    uint32_t memoBytes;
    uint32_t otherBytes[CONTACT_OTHER_DATA];
};
static_assert(sizeof(wchar_t) == 2, "UTF-16 units");
static_assert(sizeof(CONTACT_HEADER) == CONTACT_RECORD_SIZE, "stored header is 260 bytes");
static_assert(offsetof(CONTACT_HEADER, flags) == 16, "flags");
static_assert(offsetof(CONTACT_HEADER, name) == 20, "name");
static_assert(offsetof(CONTACT_HEADER, addressBytes) == 124, "address lengths");
static_assert(offsetof(CONTACT_HEADER, phoneBytes) == 188, "phone lengths");
static_assert(offsetof(CONTACT_HEADER, memoBytes) == 236, "memo length");
static_assert(offsetof(CONTACT_HEADER, otherBytes) == 240, "other-data lengths");

class ContactRecord {
public:
    // A new record takes its four phone labels from the shell (the settings'
    // general block); without a shell they start empty.
    explicit ContactRecord(ShellServices* shell = nullptr);
    ~ContactRecord();
    ContactRecord(const ContactRecord&) = delete;
    ContactRecord& operator=(const ContactRecord&) = delete;

    void ClearAddress();  // fields 0 to 11
    void ClearPhones();   // numbers and area codes; labels stay
    void ClearOtherData();

    // The stream form at the stream's position. Write returns the first
    // failing write's code, else the memo write's. Read returns 0, 1 (damaged
    // header or lengths the stream cannot hold: the record is unchanged) or
    // the stream's failure code. A record is stored the same way in a label
    // and in a format (asFormat).
    HRESULT Write(IStream* stream, BOOL asFormat = FALSE) const;
    HRESULT Read(IStream* stream);

    // Appends the address text to text (cch units in all, NUL included); the
    // text is cut to fit. Lines end with CR LF, the last one without.
    void FormatAddress(wchar_t* text, size_t cch) const;
    std::wstring FormatAddress() const;

    // Replaces the memo; false when no memory (the memo stays).
    bool SetMemo(const wchar_t* text);
    // Copies text into address field i, cut to 79 characters.
    void SetField(int i, const wchar_t* text);
    // The layout country: the decimal value of field 13 (empty is 0).
    int LayoutCountry() const;

    uint32_t size;         // 260
    uint32_t counters[3];  // zero in memory
    uint32_t flags;
    wchar_t name[CONTACT_NAME_CHARS];
    wchar_t* address[CONTACT_ADDRESS_FIELDS];  // 80 units each
    wchar_t* phone[CONTACT_PHONE_ENTRIES][3];  // 32 units each
    wchar_t* memo;                             // memoChars units
    wchar_t* other[CONTACT_OTHER_DATA];        // 32 units each
    size_t memoChars;
};

// Appends a non-empty field and then sep (when not empty). 1 when appended.
int AppendContactField(const ContactRecord* record, int field, std::wstring& text, const wchar_t* sep);
// Flags bit 0, name, memo, address fields, other data and phone entries.
void CopyContactRecord(ContactRecord* dest, const ContactRecord* src);
