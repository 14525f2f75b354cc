// The label library on real compound files: element names and index bytes
// after scripted writes, deletes and renames (read with the core's storage
// helpers, not the Library), round trips of labels, formats and return
// addresses, transactions, and a second process that reads or holds the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <vector>

#include "LabelFixture.h"
#include "LibraryToolProcess.h"
#include "OrvBoxRecorder.h"
#include "OrvHandle.h"
#include "OrvRecord.h"
#include "OrvStorage.h"
#include "OrvStrings.h"
#include "OrvTest.h"

namespace stg = orv::stg;

namespace {

// ---- independent views of a file (core helpers only) ----

// The storages along a path, root first; empty when one cannot be opened.
// Parents stay open while their children are used. Opens beside a writer.
std::vector<orv::ComPtr<IStorage>> OpenPath(const std::wstring& file, const std::vector<std::wstring>& storages) {
    // Starts with one empty pointer, which OpenRoot fills; the later storages are appended behind
    // it.
    std::vector<orv::ComPtr<IStorage>> chain(1);
    if (FAILED(stg::OpenRoot(file.c_str(), stg::Open::TransactedReadShared, &chain[0]))) return {};
    for (const std::wstring& name : storages) {
        orv::ComPtr<IStorage> next;
        if (FAILED(stg::OpenStorage(chain.back().Get(), name.c_str(), false, &next))) return {};
        chain.push_back(next);
    }
    return chain;
}

// Sorted, so a test can compare with a literal list whatever order the storage enumerates in. A
// path that cannot be opened gives an empty list, just as an empty storage does.
std::vector<std::wstring> Elements(const std::wstring& file, const std::vector<std::wstring>& storages = {}) {
    std::vector<orv::ComPtr<IStorage>> chain = OpenPath(file, storages);
    std::vector<std::wstring> names;
    std::vector<stg::Element> list;
    if (!chain.empty() && SUCCEEDED(stg::List(chain.back().Get(), &list)))
        for (const auto& e : list) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> Bytes(const std::wstring& file, const std::vector<std::wstring>& storages, const wchar_t* stream) {
    std::vector<orv::ComPtr<IStorage>> chain = OpenPath(file, storages);
    std::vector<uint8_t> data;
    // A stream that cannot be read comes back as the single byte 0xEE, so it is never mistaken for
    // an empty one. The read is limited to 16 MiB.
    if (chain.empty() || FAILED(stg::ReadStream(chain.back().Get(), stream, 1 << 24, &data))) data.assign(1, 0xEE);
    return data;
}

// Entries follow the 4-byte count at 116 bytes each, so entry 1 starts at 120. An entry beyond the
// end comes back all zero.
LibraryEntry EntryAt(const std::vector<uint8_t>& index, int i) {
    LibraryEntry e = {};
    size_t at = 4 + static_cast<size_t>(i) * sizeof e;
    // Copied rather than cast, because the byte vector promises no alignment for the struct.
    if (at + sizeof e <= index.size()) std::memcpy(&e, index.data() + at, sizeof e);
    return e;
}

uint32_t IndexCount(const std::vector<uint8_t>& index) {
    // Returned for a stream shorter than its count, which includes the one-byte marker from Bytes.
    uint32_t n = 0xFFFFFFFF;
    if (index.size() >= 4) std::memcpy(&n, index.data(), 4);
    return n;
}

LabelHeader InfoOf(const std::wstring& file, const wchar_t* collection, const wchar_t* element) {
    LabelHeader h = {};
    std::vector<uint8_t> info = Bytes(file, {collection, element}, L"Info");
    // Another size leaves the header all zero, so the comparisons that follow fail instead of
    // reading a partial header.
    if (info.size() == sizeof h) std::memcpy(&h, info.data(), sizeof h);
    return h;
}

// An index stream as the file format lays it out, built byte by byte: the
// count, then per entry the name in 52 UTF-16 units, the storage number, the
// format icon (0 here), the flags and the category mask (0 here).
struct Row {
    const wchar_t* name;  // empty for a free entry
    uint16_t storage;
    uint32_t flags;
};
// Spells out the layout without using LibraryEntry, so a changed struct cannot change the
// expectation along with the code. One row is 104 + 2 + 2 + 4 + 4 = 116 bytes.
std::vector<uint8_t> IndexBytes(std::initializer_list<Row> rows) {
    std::vector<uint8_t> b;
    // Low byte first, as the file stores numbers.
    auto u16 = [&b](uint32_t v) {
        b.push_back(static_cast<uint8_t>(v & 0xFF));
        b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    };
    // Low half first: 0x00500000 becomes 00 00 50 00.
    auto u32 = [&u16](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u32(static_cast<uint32_t>(rows.size()));
    for (const Row& r : rows) {
        const size_t n = wcslen(r.name);
        // The rest of the name field is zero, so leftovers of a longer, older name in the index
        // would be noticed.
        for (size_t i = 0; i < 52; ++i) u16(i < n ? r.name[i] : 0);
        u16(r.storage);
        u16(0);
        u32(r.flags);
        u32(0);
    }
    return b;
}
// What Store leaves in the index: its one object is of kind 1, which sets no content flag, so only
// these two bits remain.
const uint32_t kStored = LIBENTRY_INUSE | LIBENTRY_UNICODE;
const uint32_t kDeleted = LIBENTRY_DELETED | LIBENTRY_UNICODE;

uint32_t Today() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return LibraryDate(t);
}

class LibraryTest : public ::testing::Test {
protected:
    // Gives each test its own folder, so Create does not meet a file from another test.
    void SetUp() override {
        dir_ = orvtest::MakeTempDir(L"library");
        ASSERT_FALSE(dir_.empty());
        path_ = dir_ + L"test.ovl";
    }
    // A new library with its index loaded, on the given collection.
    std::unique_ptr<Library> Fresh(int kind = LIBRARY_LABELS) {
        // Create refuses an existing file, so call this once per test and use Opened afterwards.
        // ReadIndex is a separate step because Create leaves the index unloaded.
        std::unique_ptr<Library> lib(new Library(path_.c_str(), kind));
        EXPECT_TRUE(lib->Create());
        EXPECT_TRUE(lib->ReadIndex());
        return lib;
    }
    std::unique_ptr<Library> Opened(int kind = LIBRARY_LABELS, bool readOnly = false) {
        std::unique_ptr<Library> lib(new Library(path_.c_str(), kind));
        EXPECT_TRUE(lib->Open(readOnly));
        return lib;
    }
    // Uses a kind-1 object on purpose: the entry's flags then stay exactly kStored, which the byte
    // comparisons with IndexBytes depend on.
    bool Store(Library* lib, const std::wstring& name, const std::wstring& text = L"text") {
        auto label = FixtureLabel::Make(name);
        label->Add(1, text);
        return lib->WriteLabel(label.get());
    }
    std::vector<std::wstring> LabelElements() { return Elements(path_, {L"Labels"}); }
    std::vector<uint8_t> Index() { return Bytes(path_, {}, L"Index"); }
    // The library as library_tool, a second process, reads it.
    std::string SecondProcessDump() {
        std::wstring out = dir_ + L"dump.txt";
        // Removes the previous dump, so an old result is not read as the new one.
        DeleteFileW(out.c_str());
        if (orvtest::RunAndWait(L"\"" + orvtest::ProgramDir() + L"library_tool.exe\" dump \"" + path_ + L"\" \"" + out +
                                L"\"") != 0)
            return "library_tool failed";
        std::vector<unsigned char> theirs = orvtest::ReadFileBytes(out);
        return std::string(theirs.begin(), theirs.end());
    }

    std::wstring dir_, path_;
    OrvBoxRecorder quiet_;  // no test waits on a box it did not expect
};

// ---- pure format functions ----

TEST(LibraryFormat, ElementNames) {
    struct Case {
        unsigned storage;
        const wchar_t* name;
        const wchar_t* element;
    } cases[] = {
        {0, L"A/B", L"00000 A B"},
        {1, L"A:B", L"00001 A B"},
        {3, L"Smith/Jones", L"00003 Smith Jones"},
        {12, L"x\\y!z", L"00012 x y z"},
        {7, L"abcdefghijklmnopqrstuvwxyz0123", L"00007 abcdefghijklmnopqrstuvwx"},
        {65535, L"", L"65535 "},
    };
    for (const Case& c : cases) EXPECT_EQ(MakeLabelStorageName(c.storage, c.name), c.element) << c.name;
    // Names alike in their first 24 characters stay apart by their numbers.
    EXPECT_NE(MakeLabelStorageName(4, L"abcdefghijklmnopqrstuvwxA"),
              MakeLabelStorageName(5, L"abcdefghijklmnopqrstuvwxB"));
    // Object streams are named by slot in four digits.
    EXPECT_EQ(MakeObjectStreamName(0), L"0000");
    EXPECT_EQ(MakeObjectStreamName(9), L"0009");
}

TEST(LibraryFormat, VersionStamp) {
    // SYSTEMTIME lists the weekday before the day, so this is Thursday, 13 December 2012, 21:07.
    SYSTEMTIME t = {2012, 12, 4, 13, 21, 7, 0, 0};
    std::wstring stamp = FormatVersionStamp(L'J', L"6.9.1.386", t);
    EXPECT_EQ(stamp, L"Revision J.  Created by ORVWIN version 6.9.1.386 on Thu Dec 13 21:07:00 2012\n");
    // Year, month and day are packed as 16, 8 and 8 bits: 0x07DC is 2012, 0x0C is 12 and 0x0D is
    // 13.
    EXPECT_EQ(LibraryDate(t), 0x07DC0C0Du);
    // A one-digit day is written with a leading zero, "Jun 03", which keeps the date at a fixed
    // length.
    SYSTEMTIME early = {2009, 6, 3, 3, 10, 50, 0, 0};
    EXPECT_NE(FormatVersionStamp(L'J', L"1", early).find(L"Wed Jun 03 10:50:00 2009\n"), std::wstring::npos);

    // Gives the raw UTF-16 bytes. The explicit length matters, as every second byte of this text
    // is zero.
    auto wide = [](const std::wstring& s) {
        return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
    };
    struct Case {
        std::string bytes;
        wchar_t letter;
    } cases[] = {
        {wide(stamp), L'J'},
        {wide(L"Revision H.  Created by ORVWIN"), L'H'},
        {"Revision G.  Created by ORVWIN version 4.0", L'G'},  // single-byte stamp
        {wide(L"Revision K.  x"), L'K'},
        {wide(L"Revision F."), L'F'},
        {wide(L"Revision J"), 0},
        {wide(L"Version J."), 0},
        {"Re", 0},
        {"", 0},
    };
    // The letter is returned only when "Revision ", the letter and a period are all there, in
    // either encoding. Letters such as K and F are passed on too, so judging whether a revision
    // can be handled is left to the caller.
    for (const Case& c : cases) EXPECT_EQ(ParseVersionStamp(c.bytes.data(), c.bytes.size()), c.letter) << c.bytes;
    // Only the first 240 bytes are looked at.
    std::string late = wide(std::wstring(120, L' ') + L"Revision J.");
    EXPECT_EQ(ParseVersionStamp(late.data(), late.size()), 0);
}

TEST(LibraryFormat, RevisionGRecordsWiden) {
    // Fills a single-byte header at fixed offsets and checks where each value arrives in the
    // current one. Bytes that are not set stay zero.
    uint8_t g[LIBRARY_G_HEADER_BYTES] = {};
    std::memcpy(g + 4, "G label", 7);
    std::memcpy(g + 56, "72MX-003", 8);
    // Covers bytes 120 to 191 without a NUL, right up to the numbers. The widened field holds 64
    // units, so 63 letters and the terminator remain.
    std::memset(g + 120, 'd', 72);  // longer than the field: cut
    // The values show which position feeds which field: the fifth, 2, is the number of copies, the
    // ninth, 7, the icon, and the tenth, 9, the type id.
    uint32_t values[10] = {0x801, 0x5, 0, 3, 2, 1, 0, 1, 7, 9};
    std::memcpy(g + 192, values, sizeof values);
    uint32_t handle = 0x12345678, contact = 1, kinds[10] = {2, 0, 4}, created = 0x07D00101, modified = 0x07D00202;
    std::memcpy(g + 256, &handle, 4);
    std::memcpy(g + 260, &contact, 4);
    std::memcpy(g + 264, kinds, sizeof kinds);
    std::memcpy(g + 304, &created, 4);
    std::memcpy(g + 308, &modified, 4);
    LabelHeader h;
    orv::RecordReader header(g, sizeof g);
    ASSERT_TRUE(WidenGHeader(header, &h));
    // The whole record must be consumed; bytes left over would shift whatever is read after it.
    EXPECT_EQ(header.Remaining(), 0u);
    // The size is that of the current header, not a number taken from the old record, where the
    // first four bytes are zero here.
    EXPECT_EQ(h.nSize, 500u);
    EXPECT_STREQ(h.szName, L"G label");
    EXPECT_STREQ(h.szTypeCode, L"72MX-003");
    EXPECT_EQ(std::wstring(h.szTypeName), std::wstring(63, L'd'));
    EXPECT_EQ(h.dwFlags, 0x801u);
    EXPECT_EQ(h.dwCategories, 5u);
    EXPECT_EQ(h.nCopies, 2u);
    EXPECT_EQ(h.nFormatIcon, 7u);
    EXPECT_EQ(h.nTypeId, 9u);
    // The stored handle is dropped, while the contact mark and the object kinds are carried over.
    EXPECT_EQ(h.hSavedText, 0u);
    EXPECT_EQ(h.pContact, 1u);
    EXPECT_EQ(h.pObjects[0], 2u);
    EXPECT_EQ(h.pObjects[2], 4u);
    EXPECT_EQ(h.dwCreated, created);
    EXPECT_EQ(h.dwModified, modified);

    // An old entry has 52 name bytes, two 16-bit numbers and two 32-bit ones, 64 bytes in all.
    uint8_t e[LIBRARY_G_ENTRY_BYTES] = {};
    std::memcpy(e, "Smith", 5);
    uint16_t storage = 4, icon = 2;
    uint32_t flags = LIBENTRY_INUSE | 1, mask = 0x80000;
    std::memcpy(e + 52, &storage, 2);
    std::memcpy(e + 54, &icon, 2);
    std::memcpy(e + 56, &flags, 4);
    std::memcpy(e + 60, &mask, 4);
    LibraryEntry entry;
    orv::RecordReader reader(e, sizeof e);
    ASSERT_TRUE(WidenGEntry(reader, &entry));
    EXPECT_STREQ(entry.name, L"Smith");
    EXPECT_EQ(entry.storage, 4);
    EXPECT_EQ(entry.icon, 2);
    EXPECT_EQ(entry.flags, flags);
    EXPECT_EQ(entry.categories, mask);
    // One byte short: the record is refused, not filled up with zeros.
    orv::RecordReader cut(e, sizeof e - 1);
    EXPECT_FALSE(WidenGEntry(cut, &entry));
}

// ---- creating, storing, loading ----

TEST_F(LibraryTest, NewFileHoldsTheEmptyCollections) {
    {
        Library lib(path_.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Create());
        EXPECT_FALSE(lib.IndexLoaded());
        // Creating never replaces a file.
        Library again(path_.c_str(), LIBRARY_LABELS);
        // Catches a message the refused Create may show; how many there are is not checked.
        OrvBoxRecorder boxes;
        EXPECT_FALSE(again.Create());
    }
    // There is no "Labels" or "Formats" storage yet. A collection's storage appears with its first
    // write.
    EXPECT_EQ(Elements(path_), (std::vector<std::wstring>{L"Categories", L"Format Index", L"Index",
                                                          L"Return Address Index", L"Version"}));
    for (const wchar_t* index : {L"Index", L"Format Index", L"Return Address Index"})
        EXPECT_EQ(Bytes(path_, {}, index), std::vector<uint8_t>(4, 0)) << index;
    // 20 categories of 52 UTF-16 units: 20 * 104 = 2080 bytes.
    EXPECT_EQ(Bytes(path_, {}, L"Categories"), std::vector<uint8_t>(2080, 0));
    std::vector<uint8_t> stamp = Bytes(path_, {}, L"Version");
    EXPECT_EQ(ParseVersionStamp(stamp.data(), stamp.size()), L'J');
    std::wstring text(reinterpret_cast<const wchar_t*>(stamp.data()), stamp.size() / 2);
    EXPECT_EQ(text.find(L"Revision J.  Created by ORVWIN version 6.9.1.386 on "), 0u);
    // The fixed part is 52 characters, the date 24 and the newline 1. No NUL is stored.
    EXPECT_EQ(text.size(), 52u + 24u + 1u);
    EXPECT_EQ(text.back(), L'\n');
}

// Follows one label through the file: the elements it creates, its Info stream, its index entry,
// and the way back into an empty label.
TEST_F(LibraryTest, LabelRoundTrip) {
    auto label = FixtureLabel::Make(L"Smith");
    label->Add(1, L"heading", 1);
    label->Add(2, L"Ann Smith\r\n12 Main St", 2);
    label->Add(3, L"", 3);
    label->Add(8, L"", 8);
    // Leaves a gap, to show that the slots are stored as they are and not closed up.
    label->Remove(2);  // slots 0, 1 and 3 used
    FillContact(label->MakeContact(), L"A");
    label->Header().dwFlags = LABEL_FLAG_MODIFIED | 0x800 | LIBENTRY_HASPHONE;  // stale content flag cleared
    label->Header().dwCategories = 0x10001;
    // Wider than 16 bits, because the index keeps only the low half; the entry below has icon 3.
    label->Header().nFormatIcon = 0x20003;
    label->Header().pContact = 0xDEADBEEF;  // in-memory slots are never stored
    label->Header().hSavedText = 0xFEEDFACE;
    {
        auto lib = Fresh();
        ASSERT_TRUE(lib->WriteLabel(label.get()));
        lib->Close();
        EXPECT_FALSE(lib->HasFailed());
    }
    const uint32_t today = Today();
    // WriteLabel puts the dates into the caller's header as well. The creation date was zero
    // before and is set to today.
    EXPECT_EQ(label->Header().dwModified, today);
    EXPECT_EQ(label->Header().dwCreated, today);

    EXPECT_EQ(LabelElements(), (std::vector<std::wstring>{L"00000 Smith"}));
    EXPECT_EQ(Elements(path_, {L"Labels", L"00000 Smith"}),
              (std::vector<std::wstring>{L"0000", L"0001", L"0003", L"Data", L"Info"}));
    LabelHeader info = InfoOf(path_, L"Labels", L"00000 Smith");
    // Stored as 1 to say that there is a contact record; the in-memory value does not reach the
    // file.
    EXPECT_EQ(info.pContact, 1u);
    EXPECT_EQ(info.hSavedText, 0u);
    // The stored slots hold the kind of each object, with 0 for the gap at slot 2 and for the
    // unused ones.
    const uint32_t kinds[10] = {1, 2, 0, 8};
    EXPECT_EQ(std::memcmp(info.pObjects, kinds, sizeof kinds), 0);
    // The content bits are worked out from the label: the address text, the filled contact fields
    // and the phone number each add one.
    const uint32_t flags = LABEL_FLAG_MODIFIED | 0x800 | LIBENTRY_HASTEXT | LIBENTRY_HASFIELDS | LIBENTRY_HASPHONE;
    EXPECT_EQ(info.dwFlags, flags);
    EXPECT_EQ(info.dwCreated, today);
    std::vector<uint8_t> object = Bytes(path_, {L"Labels", L"00000 Smith"}, L"0001");
    ASSERT_GE(object.size(), 60u);
    // An object stream starts with the 60-byte header as it is in memory, byte counts included.
    EXPECT_EQ(std::memcmp(object.data(), &label->At(1)->Header(), 60), 0);

    std::vector<uint8_t> index = Index();
    EXPECT_EQ(IndexCount(index), 1u);
    EXPECT_EQ(index.size(), 4u + 116u);
    LibraryEntry e = EntryAt(index, 0);
    EXPECT_STREQ(e.name, L"Smith");
    EXPECT_EQ(e.storage, 0);
    EXPECT_EQ(e.icon, 3);
    EXPECT_EQ(e.categories, 0x10001u);
    // The entry repeats the flags of Info and adds the two bits that belong to the index alone.
    EXPECT_EQ(e.flags, flags | LIBENTRY_INUSE | LIBENTRY_UNICODE);

    // Read back: the same label, objects in their stored slots, recomputed.
    auto lib = Opened(LIBRARY_LABELS, true);
    FixtureLabel back;
    // Names are looked up without regard to case.
    ASSERT_TRUE(lib->ReadLabel(L"SMITH", &back));
    // The dump covers texts, property hashes, rectangles and contact, so one comparison checks
    // them together.
    EXPECT_EQ(DumpLabel(back), DumpLabel(*label));
    EXPECT_EQ(back.At(2), nullptr);
    EXPECT_EQ(back.At(3)->Recomputed(), 1);
    // After loading, the mark in the header is cleared; Contact() tells whether there is a record.
    EXPECT_EQ(back.Header().pContact, 0u);
    EXPECT_FALSE(back.At(1)->StoredAsFormat());
    FixtureLabel none;
    // An unknown name is an ordinary answer and does not put the library into its failed state.
    EXPECT_FALSE(lib->ReadLabel(L"Jones", &none));
    EXPECT_FALSE(lib->HasFailed());

    // Only the contact record, only the address text.
    ContactRecord contact;
    ASSERT_TRUE(lib->ReadLabelData(L"smith", &contact));
    EXPECT_STREQ(contact.address[CF_CITY], L"Springfield");
    EXPECT_STREQ(contact.memo, L"Memo of A");
    // Its own slot number does not matter. The text comes from the object of kind 2, stored at
    // slot 1, and not from the heading in slot 0.
    FixtureObject text(2, 0);
    ASSERT_TRUE(lib->ReadLabelText(L"Smith", &text));
    EXPECT_EQ(text.Text(), L"Ann Smith\r\n12 Main St");
}

// Checks which contents set the text, fields and phone flags. White space alone is no text, but
// leading blanks before a letter are skipped.
TEST_F(LibraryTest, ContentFlagsFollowTheLabel) {
    struct Case {
        const wchar_t* address;  // kind-2 text, or null for none
        bool contact;
        const wchar_t* phone;
        uint32_t flags;
    } cases[] = {
        {nullptr, false, L"", 0},
        {L" \t\r\n", false, L"", 0},
        {L"   x", false, L"", LIBENTRY_HASTEXT},
        {L"", true, L"", LIBENTRY_HASFIELDS},
        {L"", true, L"555", LIBENTRY_HASFIELDS | LIBENTRY_HASPHONE},
    };
    // Only the first 100 characters of the address text count.
    std::wstring late = std::wstring(100, L' ') + L"x";
    auto lib = Fresh();
    int n = 0;
    for (const Case& c : cases) {
        // The numbered names are new each time, so label n also becomes entry n, which the check
        // below relies on.
        auto label = FixtureLabel::Make(L"L" + std::to_wstring(n));
        if (c.address) label->Add(2, c.address);
        if (c.contact) {
            ContactRecord* r = label->MakeContact();
            r->SetField(CF_COMPANY, L"Kaltrix");
            CopyTextField(r->phone[0][PHONE_NUMBER], CONTACT_SHORT_CHARS, c.phone);
        }
        ASSERT_TRUE(lib->WriteLabel(label.get()));
        EXPECT_EQ(lib->Entry(n)->flags & LIBENTRY_CONTENT_FLAGS, c.flags) << n;
        ++n;
    }
    auto label = FixtureLabel::Make(L"Late");
    label->Add(2, late);
    ASSERT_TRUE(lib->WriteLabel(label.get()));
    EXPECT_EQ(lib->Entry(n)->flags & LIBENTRY_CONTENT_FLAGS, 0u);
    // Other data alone counts as fields; a contact record of empty fields does not.
    auto other = FixtureLabel::Make(L"Other");
    CopyTextField(other->MakeContact()->other[4], CONTACT_SHORT_CHARS, L"x");
    auto empty = FixtureLabel::Make(L"Empty");
    empty->MakeContact();
    ASSERT_TRUE(lib->WriteLabel(other.get()));
    ASSERT_TRUE(lib->WriteLabel(empty.get()));
    EXPECT_EQ(lib->Entry(lib->FindLabel(L"Other"))->flags & LIBENTRY_CONTENT_FLAGS, LIBENTRY_HASFIELDS);
    EXPECT_EQ(lib->Entry(lib->FindLabel(L"Empty"))->flags & LIBENTRY_CONTENT_FLAGS, 0u);
}

// The same label written as a format loses its contact record: there is no "Data" stream and the
// mark in Info is 0. Formats have an index and a storage of their own beside the labels.
TEST_F(LibraryTest, FormatsHaveNoContactAndTheirOwnForm) {
    // Creates the file and closes it at once, so it can be opened again on the formats collection.
    Fresh()->Close();
    auto lib = Opened(LIBRARY_FORMATS);
    auto label = FixtureLabel::Make(L"Format");
    label->Add(2, L"address");
    FillContact(label->MakeContact(), L"F");
    ASSERT_TRUE(lib->WriteLabel(label.get()));
    lib->Close();
    EXPECT_EQ(Elements(path_), (std::vector<std::wstring>{L"Categories", L"Format Index", L"Formats", L"Index",
                                                          L"Return Address Index", L"Version"}));
    EXPECT_EQ(Elements(path_, {L"Formats", L"00000 Format"}), (std::vector<std::wstring>{L"0000", L"Info"}));
    EXPECT_EQ(InfoOf(path_, L"Formats", L"00000 Format").pContact, 0u);
    auto back = Opened(LIBRARY_FORMATS, true);
    FixtureLabel format;
    ASSERT_TRUE(back->ReadLabel(L"format", &format));
    // WriteLabel passed asFormat to the object for this collection, and the fixture's mark came
    // back through the stream.
    EXPECT_TRUE(format.At(0)->StoredAsFormat());
    EXPECT_EQ(format.Contact(), nullptr);
    // Labels-only operations refuse other collections.
    ContactRecord r;
    EXPECT_FALSE(back->ReadLabelData(L"Format", &r));
    EXPECT_FALSE(back->WriteRetAddr(L"x", L"y"));
}

TEST_F(LibraryTest, ReturnAddresses) {
    auto lib = Fresh(LIBRARY_RETURN_ADDRESSES);
    // The longest text that fits: 299 characters and the NUL make 300 units, or the 600 bytes
    // checked below.
    std::wstring longest(299, L'r');
    // A letter outside Latin-1, which would not survive a detour through such a single-byte text.
    longest[0] = L'\u0141';
    ASSERT_TRUE(lib->WriteRetAddr(L"Home", longest.c_str()));
    ASSERT_TRUE(lib->WriteRetAddr(L"Work", L"Kaltrix\r\nHarbour Road 1"));
    EXPECT_FALSE(lib->WriteRetAddr(L"", L"no name"));
    // Without a text the name is only deleted.
    ASSERT_TRUE(lib->WriteRetAddr(L"work", nullptr));
    EXPECT_EQ(lib->FindLabel(L"Work"), -1);
    lib->Close();

    EXPECT_EQ(Elements(path_, {L"Return Addresses"}), (std::vector<std::wstring>{L"00000 Home"}));
    EXPECT_EQ(Bytes(path_, {L"Return Addresses"}, L"00000 Home").size(), 600u);
    LibraryEntry e = EntryAt(Bytes(path_, {}, L"Return Address Index"), 0);
    EXPECT_EQ(e.flags, static_cast<uint32_t>(LIBENTRY_INUSE | LIBENTRY_UNICODE));
    EXPECT_EQ(e.icon, 0);
    EXPECT_EQ(e.categories, 0u);

    auto back = Opened(LIBRARY_RETURN_ADDRESSES, true);
    wchar_t text[LIBRARY_RETADDR_CHARS];
    ASSERT_TRUE(back->ReadRetAddr(L"HOME", text));
    EXPECT_EQ(text, longest);
    EXPECT_FALSE(back->ReadRetAddr(L"Work", text));
    FixtureLabel label;
    // The name exists in this collection, but a return address cannot be read as a label.
    EXPECT_FALSE(back->ReadLabel(L"Home", &label));
}

TEST_F(LibraryTest, ReturnAddressReadIsAlwaysTerminated) {
    // A stored text of 400 characters without its NUL (written by another
    // program) fills the buffer and ends within it.
    {
        auto lib = Fresh(LIBRARY_RETURN_ADDRESSES);
        // Creates the index entry and the stream, whose contents are then replaced without the
        // library noticing.
        ASSERT_TRUE(lib->WriteRetAddr(L"Long", L"x"));
        orv::ComPtr<IStorage> collection;
        // Writes below the library's own root, so the change belongs to its transaction and is
        // committed when the library closes at the end of the block.
        ASSERT_HRESULT_SUCCEEDED(stg::OpenStorage(lib->Root(), L"Return Addresses", true, &collection));
        std::wstring text(400, L'z');
        ASSERT_HRESULT_SUCCEEDED(stg::WriteStream(collection.Get(), L"00000 Long", text.data(), 800));
    }
    auto lib = Opened(LIBRARY_RETURN_ADDRESSES, true);
    // One unit more than the buffer the library is told of; the mark behind it shows a write past
    // the end.
    wchar_t text[LIBRARY_RETADDR_CHARS + 1];
    text[LIBRARY_RETADDR_CHARS] = L'#';
    ASSERT_TRUE(lib->ReadRetAddr(L"Long", text));
    // 300 units hold 299 characters and the terminator, so the other 101 are cut off.
    EXPECT_EQ(std::wstring(text), std::wstring(299, L'z'));
    EXPECT_EQ(text[LIBRARY_RETADDR_CHARS], L'#');
}

// A label without a kind-2 object is no error: the call returns true and the object keeps what it
// had.
TEST_F(LibraryTest, ReadLabelTextWithoutAddressTextLeavesTheObject) {
    auto lib = Fresh();
    ASSERT_TRUE(Store(lib.get(), L"Plain"));
    FixtureObject text(2, 0);
    text.SetText(L"untouched");
    EXPECT_TRUE(lib->ReadLabelText(L"Plain", &text));
    EXPECT_EQ(text.Text(), L"untouched");
    EXPECT_FALSE(lib->HasFailed());
}

// ---- scripted writes, deletes and renames ----

TEST_F(LibraryTest, SavingOverANameReplacesItsEntryAndElement) {
    auto lib = Fresh();
    ASSERT_TRUE(Store(lib.get(), L"Smith", L"first"));
    ASSERT_TRUE(Store(lib.get(), L"Jones"));
    // The save first removes the old "Smith", which frees slot 0, and then takes the first free
    // slot. That is why the number stays 0 though the case of the name changed.
    ASSERT_TRUE(Store(lib.get(), L"smith", L"second"));  // first free slot: the old one
    ASSERT_TRUE(Store(lib.get(), L"JONES"));
    lib->Close();
    EXPECT_EQ(LabelElements(), (std::vector<std::wstring>{L"00000 smith", L"00001 JONES"}));
    std::vector<uint8_t> index = Index();
    EXPECT_EQ(index.size(), 4u + 2 * 116u);
    EXPECT_STREQ(EntryAt(index, 0).name, L"smith");
    EXPECT_EQ(EntryAt(index, 1).storage, 1);
    // Compares the complete stream, so stray bytes behind a name would be found as well.
    EXPECT_EQ(index, IndexBytes({{L"smith", 0, kStored}, {L"JONES", 1, kStored}}));
    // Possible only after Close, since until then the writer keeps the file to itself.
    EXPECT_EQ(SecondProcessDump(), DumpLibrary(path_.c_str()));
    auto back = Opened(LIBRARY_LABELS, true);
    FixtureLabel label;
    ASSERT_TRUE(back->ReadLabel(L"Smith", &label));
    EXPECT_EQ(label.At(0)->Text(), L"second");
}

TEST_F(LibraryTest, ANewLabelTakesADeletedSlotAndPurgesItsElement) {
    auto lib = Fresh();
    ASSERT_TRUE(Store(lib.get(), L"Kept"));
    ASSERT_TRUE(Store(lib.get(), L"Old"));
    ASSERT_TRUE(Store(lib.get(), L"Last"));
    // With false the entry is only marked; the element is destroyed later, when a new label takes
    // the slot.
    ASSERT_TRUE(lib->DeleteLabel(L"old", 0, false));
    // Deleted without destroying: name and element kept, not found by name.
    EXPECT_EQ(lib->FindLabel(L"Old"), -1);
    EXPECT_STREQ(lib->Entry(1)->name, L"Old");
    EXPECT_EQ(lib->Entry(1)->flags & (LIBENTRY_DELETED | LIBENTRY_INUSE), static_cast<uint32_t>(LIBENTRY_DELETED));
    // Brings the half-way state to the file while the library stays open, so the independent
    // readers can see it.
    ASSERT_TRUE(lib->Commit());
    EXPECT_EQ(LabelElements(), (std::vector<std::wstring>{L"00000 Kept", L"00001 Old", L"00002 Last"}));
    EXPECT_EQ(Index(), IndexBytes({{L"Kept", 0, kStored}, {L"Old", 1, kDeleted}, {L"Last", 2, kStored}}));

    // Takes slot 1, the only deleted one, and destroys "00001 Old" first. The count stays 3.
    ASSERT_TRUE(Store(lib.get(), L"New"));
    lib->Close();
    EXPECT_EQ(LabelElements(), (std::vector<std::wstring>{L"00000 Kept", L"00001 New", L"00002 Last"}));
    std::vector<uint8_t> index = Index();
    EXPECT_EQ(IndexCount(index), 3u);
    EXPECT_STREQ(EntryAt(index, 1).name, L"New");
    EXPECT_EQ(EntryAt(index, 1).storage, 1);
    EXPECT_EQ(EntryAt(index, 1).flags & LIBENTRY_DELETED, 0u);
    EXPECT_EQ(index, IndexBytes({{L"Kept", 0, kStored}, {L"New", 1, kStored}, {L"Last", 2, kStored}}));
    EXPECT_EQ(SecondProcessDump(), DumpLibrary(path_.c_str()));
}

TEST_F(LibraryTest, DeleteWithDestroyFreesTheEntry) {
    auto lib = Fresh();
    ASSERT_TRUE(Store(lib.get(), L"A"));
    ASSERT_TRUE(Store(lib.get(), L"B"));
    // A null name selects the entry by index, here entry 0, "A".
    ASSERT_TRUE(lib->DeleteLabel(nullptr, 0, true));
    ASSERT_TRUE(lib->DeleteLabel(L"nobody", 0, true));  // no such entry: nothing changes
    // An index beyond the end is treated like an unknown name: success, and nothing is changed.
    ASSERT_TRUE(lib->DeleteLabel(nullptr, 7, true));
    lib->Close();
    // "B" keeps its number 1; later entries do not move up into the freed slot.
    EXPECT_EQ(LabelElements(), (std::vector<std::wstring>{L"00001 B"}));
    std::vector<uint8_t> index = Index();
    ASSERT_EQ(index.size(), 4u + 2 * 116u);
    // Entry 0 occupies bytes 4 to 119, and destroying it clears all 116 of them.
    EXPECT_EQ(std::vector<uint8_t>(index.begin() + 4, index.begin() + 120), std::vector<uint8_t>(116, 0));
    EXPECT_EQ(index, IndexBytes({{L"", 0, 0}, {L"B", 1, kStored}}));
    EXPECT_EQ(SecondProcessDump(), DumpLibrary(path_.c_str()));
}

TEST_F(LibraryTest, RenamesKeepTheSlot) {
    auto lib = Fresh();
    ASSERT_TRUE(Store(lib.get(), L"Label"));
    ASSERT_TRUE(Store(lib.get(), L"A/B"));
    ASSERT_TRUE(Store(lib.get(), L"Other"));
    ASSERT_TRUE(Store(lib.get(), L"abcdefghijklmnopqrstuvwx-1"));
    // Only the letter case changes: through the temporary name.
    ASSERT_TRUE(lib->RenameLabel(L"Label", L"LABEL"));
    // The element name stays the same: nothing to rename but the entry and "Info".
    ASSERT_TRUE(lib->RenameLabel(L"A/B", L"A:B"));
    // The names differ only at their end, behind the 24 characters that go into the element name.
    ASSERT_TRUE(lib->RenameLabel(L"abcdefghijklmnopqrstuvwx-1", L"abcdefghijklmnopqrstuvwx-2"));
    // Onto a name another entry holds, or to no name: refused, nothing changes.
    EXPECT_FALSE(lib->RenameLabel(L"Other", L"label"));
    EXPECT_FALSE(lib->RenameLabel(L"Other", L""));
    // Renaming a name that does not exist counts as success, as deleting one does.
    EXPECT_TRUE(lib->RenameLabel(L"Missing", L"Whatever"));
    ASSERT_TRUE(lib->RenameLabel(L"Other", L"Renamed!"));
    EXPECT_FALSE(lib->HasFailed());
    lib->Close();

    EXPECT_EQ(LabelElements(), (std::vector<std::wstring>{L"00000 LABEL", L"00001 A B", L"00002 Renamed ",
                                                          L"00003 abcdefghijklmnopqrstuvwx"}));
    std::vector<uint8_t> index = Index();
    const wchar_t* names[] = {L"LABEL", L"A:B", L"Renamed!", L"abcdefghijklmnopqrstuvwx-2"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(EntryAt(index, i).name, names[i]);
        EXPECT_EQ(EntryAt(index, i).storage, i);
    }
    // The name is stored three times, in the entry, the element name and Info, and a rename has to
    // keep them in step.
    EXPECT_STREQ(InfoOf(path_, L"Labels", L"00000 LABEL").szName, L"LABEL");
    EXPECT_STREQ(InfoOf(path_, L"Labels", L"00001 A B").szName, L"A:B");
    EXPECT_STREQ(InfoOf(path_, L"Labels", L"00002 Renamed ").szName, L"Renamed!");
    EXPECT_EQ(index, IndexBytes({{L"LABEL", 0, kStored},
                                 {L"A:B", 1, kStored},
                                 {L"Renamed!", 2, kStored},
                                 {L"abcdefghijklmnopqrstuvwx-2", 3, kStored}}));
    EXPECT_EQ(SecondProcessDump(), DumpLibrary(path_.c_str()));

    // Return addresses have only their stream to rename.
    auto ra = Opened(LIBRARY_RETURN_ADDRESSES);
    ASSERT_TRUE(ra->WriteRetAddr(L"home", L"text"));
    ASSERT_TRUE(ra->RenameLabel(L"home", L"Home"));
    ra->Close();
    EXPECT_EQ(Elements(path_, {L"Return Addresses"}), (std::vector<std::wstring>{L"00000 Home"}));
}

TEST_F(LibraryTest, ASecondProcessReadsTheSameLibrary) {
    auto lib = Fresh();
    ASSERT_TRUE(lib->SetCategoryName(1, L"Customers"));
    auto label = FixtureLabel::Make(L"Smith/Jones");
    label->Add(2, L"Ann Smith\r\n12 Main St");
    label->Add(4, L"4006381333931", 4);
    FillContact(label->MakeContact(), L"X");
    ASSERT_TRUE(lib->WriteLabel(label.get()));
    ASSERT_TRUE(Store(lib.get(), L"Gone"));
    ASSERT_TRUE(Store(lib.get(), L"Third"));
    // Leaves a deleted entry in the middle, so the dumps also cover an entry whose contents are
    // not read.
    ASSERT_TRUE(lib->DeleteLabel(L"Gone", 0, false));
    ASSERT_TRUE(lib->RenameLabel(L"Third", L"THIRD"));
    // Must come before the return address library opens the same file for writing.
    lib->Close();
    {
        auto ra = Opened(LIBRARY_RETURN_ADDRESSES);
        ASSERT_TRUE(ra->WriteRetAddr(L"Home", L"1 Harbour Road"));
    }

    std::string ours = DumpLibrary(path_.c_str());
    EXPECT_EQ(SecondProcessDump(), ours);
    // The two bits are those of kDeleted; the name and the storage number are still in the entry.
    EXPECT_NE(ours.find("entry 1 Gone storage=1 icon=0 flags=00500000"), std::string::npos) << ours;
    EXPECT_NE(ours.find("category 1 Customers"), std::string::npos);
    EXPECT_NE(ours.find("text 1 Harbour Road"), std::string::npos);
}

// ---- index, categories, lookups ----

TEST_F(LibraryTest, IndexGrowsFiftyAtATime) {
    auto lib = Fresh(LIBRARY_RETURN_ADDRESSES);
    for (int i = 0; i < 120; ++i) ASSERT_TRUE(lib->WriteRetAddr((L"R" + std::to_wstring(i)).c_str(), L"t")) << i;
    lib->Close();
    // The stored count is the number of entries in use, without any spare room.
    EXPECT_EQ(IndexCount(Bytes(path_, {}, L"Return Address Index")), 120u);
    auto back = Opened(LIBRARY_RETURN_ADDRESSES, true);
    EXPECT_EQ(back->Count(), 120);
    EXPECT_EQ(back->FindLabel(L"r119"), 119);
}

TEST_F(LibraryTest, KindsAndCategoryNames) {
    // A kind out of range is moved to the nearest valid one. No file is touched, as the library is
    // only constructed.
    EXPECT_EQ(Library(L"x", -3).Kind(), LIBRARY_LABELS);
    EXPECT_EQ(Library(L"x", 7).Kind(), LIBRARY_RETURN_ADDRESSES);
    auto lib = Fresh();
    // Valid indexes run from 0 to 19. Setting outside them is refused, and reading gives an empty
    // string, not null.
    EXPECT_FALSE(lib->SetCategoryName(20, L"x"));
    EXPECT_FALSE(lib->SetCategoryName(-1, L"x"));
    EXPECT_STREQ(lib->GetCategoryName(25), L"");
    EXPECT_STREQ(lib->GetCategoryName(-1), L"");
    ASSERT_TRUE(lib->SetCategoryName(19, std::wstring(60, L'c').c_str()));
    ASSERT_TRUE(lib->SetCategoryName(0, L"First"));
    lib->Close();
    std::vector<uint8_t> bytes = Bytes(path_, {}, L"Categories");
    ASSERT_EQ(bytes.size(), 2080u);
    // The last category starts at 19 * 104 = 1976. Of the 60 letters 50 are kept.
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 19 * 104)), std::wstring(50, L'c'));
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data())), L"First");
    auto back = Opened(LIBRARY_LABELS, true);
    EXPECT_STREQ(back->GetCategoryName(0), L"First");
}

TEST_F(LibraryTest, CategoryMaskComesFromTheIndexEntry) {
    auto lib = Fresh();
    auto label = FixtureLabel::Make(L"Tagged");
    label->Header().dwCategories = 0x1;
    ASSERT_TRUE(lib->WriteLabel(label.get()));
    // Changes the entry behind the library's back, so SetIndexDirty must follow for Close to write
    // the index.
    lib->Entry(0)->categories = 0x6;
    lib->SetIndexDirty();
    lib->Close();
    EXPECT_EQ(InfoOf(path_, L"Labels", L"00000 Tagged").dwCategories, 0x1u);
    auto back = Opened(LIBRARY_LABELS, true);
    FixtureLabel read;
    ASSERT_TRUE(back->ReadLabel(L"Tagged", &read));
    // Info still says 1, yet the label reports 6: on reading, the mask of the entry replaces the
    // one in the header.
    EXPECT_EQ(read.Header().dwCategories, 0x6u);
}

// ---- transactions ----

TEST_F(LibraryTest, AbandonAndFailuresLeaveTheFileAsItWas) {
    {
        auto lib = Fresh();
        // Committed when the library goes out of scope at the end of the block.
        ASSERT_TRUE(Store(lib.get(), L"Before"));
    }
    const std::vector<unsigned char> before = orvtest::ReadFileBytes(path_);
    {
        auto lib = Opened();
        ASSERT_TRUE(Store(lib.get(), L"After"));
        ASSERT_TRUE(lib->RenameLabel(L"Before", L"Renamed"));
        ASSERT_TRUE(lib->SetCategoryName(2, L"Changed"));
        // Drops the new label, the rename and the category together; a Commit after it has to
        // report failure.
        lib->Abandon();
        EXPECT_FALSE(lib->Commit());
    }
    EXPECT_EQ(orvtest::ReadFileBytes(path_), before);
    {
        // A failed read reverts the changes made before it.
        OrvBoxRecorder boxes;
        // Declared after the recorder, so the library is destroyed first and its closing messages
        // are still caught.
        auto lib = Opened();
        ASSERT_TRUE(Store(lib.get(), L"After"));
        orv::ComPtr<IStorage> labels;
        ASSERT_HRESULT_SUCCEEDED(stg::OpenStorage(lib->Root(), L"Labels", true, &labels));
        // The index still lists "Before", but its element is gone, which makes the read below fail
        // in earnest rather than find no such name.
        ASSERT_HRESULT_SUCCEEDED(stg::Destroy(labels.Get(), L"00000 Before"));
        // Releases the storage, so the library can open it for its own read.
        labels.Reset();
        FixtureLabel label;
        EXPECT_FALSE(lib->ReadLabel(L"Before", &label));
        EXPECT_TRUE(lib->HasFailed());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].id, IDS_CANNOT_READ_LABEL);
    }
    EXPECT_EQ(orvtest::ReadFileBytes(path_), before);
}

// A file this process cannot write. The read-only attribute does that for
// an ordinary account; Wine run as root writes such files, so there the file
// is made immutable (chattr +i), which root cannot write either. The file
// lives outside the prefix so that one left behind never blocks removing it.
class UnwritableFile {
public:
    // Z: is the drive under which Wine shows the Unix root. The process id keeps runs side by side
    // apart, and a leftover file is deleted because Create does not replace one.
    UnwritableFile() {
        const std::wstring dir = L"Z:\\tmp\\orvtest_unwritable_" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(dir.c_str(), nullptr);
        path_ = dir + L"\\test.ovl";
        DeleteFileW(path_.c_str());
    }
    ~UnwritableFile() {
        // Has to come first: while the file is immutable, neither its attributes can be changed
        // nor the file deleted.
        if (immutable_) {
            Chattr("-i");
            WaitFor(true);
        }
        SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path_.c_str());
        RemoveDirectoryW(path_.substr(0, path_.rfind(L'\\')).c_str());
    }
    const std::wstring& Path() const { return path_; }
    // After the file was made: true when this process can no longer write it.
    bool Lock() {
        SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_READONLY);
        // The attribute was enough; immutable_ stays false, so Unlock and the destructor do not
        // call chattr.
        if (!Writable()) return true;
        SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
        immutable_ = Chattr("+i");
        // Having started chattr proves nothing yet, so success is reported only once a write open
        // is really refused.
        return immutable_ && WaitFor(false);
    }
    void Unlock() {
        // If the file does not become writable in time, immutable_ stays true and the destructor
        // tries again.
        if (immutable_ && Chattr("-i")) immutable_ = !WaitFor(true);
        SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
    }

private:
    // Tries to open the file for writing without changing it. A handle that does not share writing
    // makes this fail too, so close the library before asking.
    bool Writable() const {
        orv::UniqueFile probe(CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
        return static_cast<bool>(probe);
    }
    bool WaitFor(bool writable) const {
        // Up to 100 tries 50 ms apart, about five seconds, and then false.
        for (int i = 0; i < 100; ++i) {
            if (Writable() == writable) return true;
            Sleep(50);
        }
        return false;
    }
    // Wine starts the Linux program; its exit code does not come back, so
    // callers wait for the effect.
    bool Chattr(const char* change) const {
        const std::string unixPath = orvtest::ToUnixPath(path_);
        if (unixPath.empty()) return false;
        std::wstring cmd = L"chattr " + orvtest::Widen(change) + L" \"" + orvtest::Widen(unixPath) + L"\"";
        PROCESS_INFORMATION pi;
        if (!orvtest::StartProcess(L"Z:\\usr\\bin\\chattr", cmd, nullptr, &pi)) return false;
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return true;
    }

    std::wstring path_;
    bool immutable_ = false;
};

// Opened for changes, a file that cannot be written opens for reading with
// message 116; what is changed then is refused at the commit, reported, and
// the file stays as it was.
TEST_F(LibraryTest, ReadOnlyFileOpensForReadingAndRefusesTheCommit) {
    UnwritableFile file;
    // Stays valid because file outlives its users and its path does not change after construction.
    const wchar_t* path = file.Path().c_str();
    {
        Library lib(path, LIBRARY_LABELS);
        ASSERT_TRUE(lib.Create());
        ASSERT_TRUE(lib.ReadIndex());
        ASSERT_TRUE(Store(&lib, L"Kept"));
    }
    // Taken after the library above has closed and committed, and before the file is locked.
    const std::vector<unsigned char> before = orvtest::ReadFileBytes(path);
    ASSERT_TRUE(file.Lock()) << "no way to make a file this account cannot write";
    OrvBoxRecorder boxes;
    {
        Library lib(path, LIBRARY_LABELS);
        // Opening succeeds although the file cannot be written; the message is the only sign of
        // it.
        ASSERT_TRUE(lib.Open(false));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].id, IDS_LIBRARY_READ_ONLY);
        // The flag reports how the library was asked to open, which was for changes.
        EXPECT_FALSE(lib.IsReadOnly());
        FixtureLabel kept;
        EXPECT_TRUE(lib.ReadLabel(L"Kept", &kept));
        // The result is ignored: changes collect in the transaction, and the refusal is certain
        // only when Close commits.
        Store(&lib, L"Refused");
        lib.Close();
        EXPECT_TRUE(lib.HasFailed());
    }
    // The message from opening and at least one more for the refused commit.
    EXPECT_GE(boxes.size(), 2u);
    file.Unlock();
    EXPECT_EQ(orvtest::ReadFileBytes(path), before);
    Library again(path, LIBRARY_LABELS);
    ASSERT_TRUE(again.Open(true));
    EXPECT_GE(again.FindLabel(L"Kept"), 0);
    EXPECT_LT(again.FindLabel(L"Refused"), 0);
}

// ---- two processes ----

// Another process holding the library open for reading or writing.
class HeldLibrary : public LibraryToolProcess {
public:
    HeldLibrary(const std::wstring& path, bool readOnly) : LibraryToolProcess(L"hold", path, readOnly ? L"ro " : L"rw ") {}
};

// Covers both directions with a real second process: a writer shuts out writers and readers, while
// a reader shuts out only writers.
TEST_F(LibraryTest, OneWriterExcludesOthersWhileReadersShare) {
    {
        auto lib = Fresh();
        ASSERT_TRUE(Store(lib.get(), L"Shared"));
    }
    {
        HeldLibrary writer(path_, false);
        // The conflict exists only once the other process has the file open, so nothing may be
        // tried before this.
        ASSERT_TRUE(writer.Ready());
        const std::vector<unsigned char> before = orvtest::ReadFileBytes(path_);
        OrvBoxRecorder boxes;
        Library second(path_.c_str(), LIBRARY_LABELS);
        EXPECT_FALSE(second.Open(false));
        EXPECT_FALSE(second.IsOpen());
        // Checked before the reader below makes its own attempt, which could add a message.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].id, IDS_FILE_IN_USE);
        Library reader(path_.c_str(), LIBRARY_LABELS);
        EXPECT_FALSE(reader.Open(true));
        EXPECT_EQ(orvtest::ReadFileBytes(path_), before);
        EXPECT_EQ(writer.Release(), 0u);
    }
    // Read anew, as the other process had the file open for writing until just now.
    const std::vector<unsigned char> before = orvtest::ReadFileBytes(path_);
    {
        HeldLibrary reader(path_, true);
        ASSERT_TRUE(reader.Ready());
        OrvBoxRecorder boxes;
        Library second(path_.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(second.Open(true));
        FixtureLabel label;
        EXPECT_TRUE(second.ReadLabel(L"Shared", &label));
        // Closed first, so the reader in the other process is the only thing in the new writer's
        // way.
        second.Close();
        Library writer(path_.c_str(), LIBRARY_LABELS);
        EXPECT_FALSE(writer.Open(false));
        EXPECT_EQ(reader.Release(), 0u);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].id, IDS_FILE_IN_USE);
    }
    EXPECT_EQ(orvtest::ReadFileBytes(path_), before);
}

// Opened only for reading, a library of an older revision is still brought
// up to date first, and then read as asked.
TEST_F(LibraryTest, AnOlderRevisionOpenedForReadingIsUpgradedFirst) {
    {
        auto lib = Fresh();
        ASSERT_TRUE(Store(lib.get(), L"Kept", L"Ann Smith"));
    }
    const SYSTEMTIME when = {2004, 1, 1, 5, 10};
    // Only the stamp is turned back to H; the contents stay in the current form, so the label must
    // come through the upgrade unchanged.
    const std::wstring stamp = FormatVersionStamp(L'H', L"5.0.0.1", when);
    {
        orv::ComPtr<IStorage> root;
        ASSERT_HRESULT_SUCCEEDED(stg::OpenRoot(path_.c_str(), stg::Open::TransactedReadWrite, &root));
        ASSERT_HRESULT_SUCCEEDED(stg::WriteStream(root.Get(), LIBRARY_VERSION_STREAM, stamp.data(),
                                                  static_cast<ULONG>(stamp.size() * sizeof(wchar_t))));
        // The root is transacted, so without this the new stamp would be lost when it is released.
        ASSERT_HRESULT_SUCCEEDED(stg::Commit(root.Get()));
    }
    // Reads the stamp from the file itself, not from the library, to show that the upgrade was
    // really written.
    const auto letter = [&] {
        std::vector<uint8_t> v = Bytes(path_, {}, LIBRARY_VERSION_STREAM);
        return ParseVersionStamp(v.data(), v.size());
    };
    OrvBoxRecorder boxes;
    // Declared before the library, which keeps using it, so that it is destroyed after it.
    FixtureHost host;
    Library lib(path_.c_str(), LIBRARY_LABELS, &host);
    ASSERT_TRUE(lib.Open(true));
    // The upgrade needs write access, but the library must end up in the mode that was asked for.
    EXPECT_TRUE(lib.IsReadOnly());
    EXPECT_EQ(letter(), L'J');
    FixtureLabel label;
    ASSERT_TRUE(lib.ReadLabel(L"Kept", &label));
    EXPECT_EQ(label.At(0)->Text(), L"Ann Smith");
    EXPECT_EQ(boxes.size(), 0u);
    EXPECT_EQ(host.titles.size(), 1u);  // the revision-I pass showed its progress
}

}  // namespace
