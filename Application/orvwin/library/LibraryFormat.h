// The bytes of a label library file: the records stored in it, their
// revision-G forms, element names and the revision stamp. Pure functions
// only; Library.h opens and changes files.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orv {
class RecordReader;
class RecordWriter;
}

// Collections of a library.
enum LibraryKind { LIBRARY_LABELS = 0, LIBRARY_FORMATS = 1, LIBRARY_RETURN_ADDRESSES = 2 };

// Index entry flags.
#define LIBENTRY_HEADER_FLAGS 0x0001FFFF  // the label header's flags at saving
#define LIBENTRY_HASTEXT 0x00020000
#define LIBENTRY_HASFIELDS 0x00040000
#define LIBENTRY_HASPHONE 0x00080000
#define LIBENTRY_DELETED 0x00100000
#define LIBENTRY_INUSE 0x00200000
#define LIBENTRY_UNICODE 0x00400000
#define LIBENTRY_CONTENT_FLAGS (LIBENTRY_HASTEXT | LIBENTRY_HASFIELDS | LIBENTRY_HASPHONE)

// Storage numbers are 16 bits: a collection holds at most this many entries.
#define LIBRARY_MAX_ENTRIES 65536

#define LIBRARY_CATEGORIES 20
#define LIBRARY_NAME_CHARS 52          // entry and category names, NUL included
#define LIBRARY_CATEGORY_SET_CHARS 50  // longest category name the program sets
#define LIBRARY_ELEMENT_NAME_CHARS 24  // characters of a name kept in its element name
#define LIBRARY_OBJECT_SLOTS 10
#define LIBRARY_RETADDR_CHARS 300  // return-address buffer, NUL included
#define LIBRARY_STAMP_MAX_BYTES 240
#define LIBRARY_REVISION 'J'
#define LIBRARY_TEMP_ELEMENT L"$emanpmet$"

#define LIBRARY_CATEGORIES_BYTES (LIBRARY_CATEGORIES * LIBRARY_NAME_CHARS * 2)  // 2080
#define LIBRARY_TBFORMATS_RECORDS 7
#define LIBRARY_TBFORMAT_BYTES 108
#define LIBRARY_TBFORMATS_BYTES (LIBRARY_TBFORMATS_RECORDS * LIBRARY_TBFORMAT_BYTES)  // 756

// Revision G (single-byte text).
#define LIBRARY_G_CATEGORIES_BYTES (LIBRARY_CATEGORIES * LIBRARY_NAME_CHARS)  // 1040
#define LIBRARY_G_ENTRY_BYTES 64
#define LIBRARY_G_HEADER_BYTES 312
#define LIBRARY_G_CONTACT_BYTES 208
#define LIBRARY_G_TBFORMAT_BYTES 56
#define LIBRARY_G_TBFORMATS_BYTES (LIBRARY_TBFORMATS_RECORDS * LIBRARY_G_TBFORMAT_BYTES)  // 392

// Element names of the root storage.
#define LIBRARY_VERSION_STREAM L"Version"
#define LIBRARY_CATEGORIES_STREAM L"Categories"
#define LIBRARY_TBFORMATS_STREAM L"TBFormats"
// Streams of a label's sub-storage.
#define LABEL_INFO_STREAM L"Info"
#define LABEL_DATA_STREAM L"Data"
// Optional: the label's last turn, to be undone after a reopen (labels only;
// its record is the label document's). Files before it lack it, and their
// readers open only the streams they know.
#define LABEL_TURN_STREAM L"Turn"
#define LABEL_TURN_MAX_BYTES 4096  // a larger one is not read

// Collection storage and index stream of a kind (0..2).
const wchar_t* LibraryStorageName(int kind);
const wchar_t* LibraryIndexName(int kind);

// An index entry, as held in memory and on disk (little-endian).
struct LibraryEntry {
    wchar_t name[LIBRARY_NAME_CHARS];  // at most 51 characters
    uint16_t storage;                  // the entry's own position in the index
    uint16_t icon;                     // format icon (low 16 bits of the header's)
    uint32_t flags;                    // LIBENTRY_*
    uint32_t categories;               // bit n = category n
};
static_assert(sizeof(wchar_t) == 2, "UTF-16 units");
static_assert(sizeof(LibraryEntry) == 116, "index entry is 116 bytes");
static_assert(offsetof(LibraryEntry, storage) == 104, "storage number");
static_assert(offsetof(LibraryEntry, icon) == 106, "format icon");
static_assert(offsetof(LibraryEntry, flags) == 108, "flags");
static_assert(offsetof(LibraryEntry, categories) == 112, "category mask");

// The label header: the first part of every label, stored as "Info". The
// three pointer-sized slots hold only their stored form here (the label
// keeps its contact record and objects apart): pContact is 1 when a "Data"
// stream follows, pObjects[i] the kind in slot i, hSavedText means nothing.
struct LabelHeader {
    uint32_t nSize;  // 500
    wchar_t szName[LIBRARY_NAME_CHARS];
    wchar_t szTypeCode[64];
    wchar_t szTypeName[64];
    uint8_t reserved1[16];
    uint32_t dwFlags;  // bit 0 modified; LIBENTRY_HASTEXT..HASPHONE set by the library
    uint32_t dwCategories;
    uint32_t reserved2;
    int32_t nDensity;
    uint32_t nCopies;
    uint32_t nOrientation;  // 1 portrait
    uint32_t fFoldOver;
    uint32_t fOwnDensity;
    uint32_t nFormatIcon;
    uint32_t nTypeId;
    uint8_t reserved3[24];
    uint32_t hSavedText;
    uint32_t pContact;
    uint32_t pObjects[LIBRARY_OBJECT_SLOTS];
    uint32_t dwCreated;   // (year << 16) + (month << 8) + day
    uint32_t dwModified;  // same form
};
#define LABEL_HEADER_SIZE 500
#define LABEL_FLAG_MODIFIED 0x1
static_assert(sizeof(LabelHeader) == LABEL_HEADER_SIZE, "label header is 500 bytes");
static_assert(offsetof(LabelHeader, szName) == 4, "name");
static_assert(offsetof(LabelHeader, szTypeCode) == 108, "type code");
static_assert(offsetof(LabelHeader, szTypeName) == 236, "type name");
static_assert(offsetof(LabelHeader, dwFlags) == 380, "flags");
static_assert(offsetof(LabelHeader, dwCategories) == 384, "categories");
static_assert(offsetof(LabelHeader, nDensity) == 392, "density");
static_assert(offsetof(LabelHeader, nCopies) == 396, "copies");
static_assert(offsetof(LabelHeader, nOrientation) == 400, "orientation");
static_assert(offsetof(LabelHeader, fFoldOver) == 404, "fold-over");
static_assert(offsetof(LabelHeader, fOwnDensity) == 408, "own density");
static_assert(offsetof(LabelHeader, nFormatIcon) == 412, "format icon");
static_assert(offsetof(LabelHeader, nTypeId) == 416, "type id");
static_assert(offsetof(LabelHeader, hSavedText) == 444, "saved text");
static_assert(offsetof(LabelHeader, pContact) == 448, "contact");
static_assert(offsetof(LabelHeader, pObjects) == 452, "object slots");
static_assert(offsetof(LabelHeader, dwCreated) == 492, "first saving");
static_assert(offsetof(LabelHeader, dwModified) == 496, "last saving");

// The head of every object stream "%04d".
struct ObjectHeader {
    uint32_t nSize;  // 60
    uint32_t nKind;
    uint32_t cbProps;
    uint32_t cbText;
    int32_t left, top, right, bottom;  // 1/100000 of the printable area
    uint32_t nSlot;
    uint8_t reserved1[12];
    uint32_t fValid;
    uint32_t fSelected;
    uint32_t reserved2;
};
#define OBJECT_HEADER_SIZE 60
static_assert(sizeof(ObjectHeader) == OBJECT_HEADER_SIZE, "object header is 60 bytes");
static_assert(offsetof(ObjectHeader, nKind) == 4, "kind");
static_assert(offsetof(ObjectHeader, cbProps) == 8, "property size");
static_assert(offsetof(ObjectHeader, cbText) == 12, "text size");
static_assert(offsetof(ObjectHeader, left) == 16, "rectangle");
static_assert(offsetof(ObjectHeader, nSlot) == 32, "slot");
static_assert(offsetof(ObjectHeader, fValid) == 48, "valid");
static_assert(offsetof(ObjectHeader, fSelected) == 52, "selected");

// Object kinds a label stores.
#define OBJECT_KIND_MIN 1
#define OBJECT_KIND_MAX 8
#define OBJECT_KIND_ADDRESS_TEXT 2

// "%05d %s": the storage number and the first 24 characters of the name,
// with \ / : ! turned into blanks.
std::wstring MakeLabelStorageName(unsigned storage, const wchar_t* name);
// "%04d" of an object slot.
std::wstring MakeObjectStreamName(int slot);

// The text of the stream "Version" (no terminator): "Revision J.  Created
// by ORVWIN version 6.9.1.386 on Thu Dec 13 21:07:00 2012\n".
std::wstring FormatVersionStamp(wchar_t letter, const wchar_t* version, const SYSTEMTIME& when);
// The revision letter of a stamp's bytes (at most the first 240 are
// looked at; a stamp beginning with the bytes "Re" is single-byte text),
// or 0 when the text does not begin "Revision %c.".
wchar_t ParseVersionStamp(const void* data, size_t size);

// A date as the library stores it: year x 65536 + month x 256 + day.
uint32_t LibraryDate(const SYSTEMTIME& t);

// Copies at most cap - 1 units of text (up to its NUL) and zero-fills the
// field.
void CopyTextField(wchar_t* field, size_t cap, const wchar_t* text);
// Single-byte text of a field (up to its first zero byte) widened with the
// ANSI code page into a field of cap units, cut to cap - 1.
void WidenAnsiField(wchar_t* field, size_t cap, const char* bytes, size_t n);
std::wstring WidenAnsi(const char* bytes, size_t n);

// The revision-G contact record image in front of its texts ("Data").
struct GContactImage {
    uint32_t size;  // 208
    uint32_t addressCount, phoneCount, otherCount;
    uint32_t flags;  // only bit 0 is taken over
    char name[LIBRARY_NAME_CHARS];
    uint32_t addressBytes[16];
    uint32_t phoneBytes[4][3];  // label, number, extra
    uint32_t memoBytes;
    uint32_t otherBytes[5];
};
static_assert(sizeof(GContactImage) == LIBRARY_G_CONTACT_BYTES, "revision-G contact image is 208 bytes");
static_assert(offsetof(GContactImage, name) == 20, "name");
static_assert(offsetof(GContactImage, addressBytes) == 72, "address lengths");
static_assert(offsetof(GContactImage, phoneBytes) == 136, "phone lengths");
static_assert(offsetof(GContactImage, memoBytes) == 184, "memo length");
static_assert(offsetof(GContactImage, otherBytes) == 188, "other-data lengths");

// The records field by field in their stored layout (little-endian). A read
// fails when the bytes run out; texts read end within their fields.
[[nodiscard]] bool ReadLibraryEntry(orv::RecordReader& r, LibraryEntry* e);
void WriteLibraryEntry(orv::RecordWriter& w, const LibraryEntry& e);
[[nodiscard]] bool ReadLabelHeader(orv::RecordReader& r, LabelHeader* h);
void WriteLabelHeader(orv::RecordWriter& w, const LabelHeader& h);
[[nodiscard]] bool ReadObjectHeader(orv::RecordReader& r, ObjectHeader* h);
void WriteObjectHeader(orv::RecordWriter& w, const ObjectHeader& h);
[[nodiscard]] bool ReadGContactImage(orv::RecordReader& r, GContactImage* g);

// Revision-G records read in their single-byte form and widened into their
// current form; false when the bytes of the old form run out.
[[nodiscard]] bool WidenGEntry(orv::RecordReader& r, LibraryEntry* out);
[[nodiscard]] bool WidenGHeader(orv::RecordReader& r, LabelHeader* out);
[[nodiscard]] bool WidenGCategories(orv::RecordReader& r, wchar_t (&out)[LIBRARY_CATEGORIES][LIBRARY_NAME_CHARS]);
[[nodiscard]] bool WidenGTBFormats(orv::RecordReader& r, uint8_t (&out)[LIBRARY_TBFORMATS_BYTES]);
