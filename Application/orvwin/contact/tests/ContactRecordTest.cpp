// Contact record: the stream "Data" byte for byte (written into a real
// compound file), reading of valid, damaged and hostile streams, the address
// text of each layout, clearing and copying.
#include "OrvTest.h"
#include "ContactRecord.h"
#include "OrvStorage.h"
#include "ShellRecorder.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>

namespace {

// ---- An independent encoder of the stream form --------------------------

struct StoredString {
    std::wstring text;   // the units written (padded with zeros or cut)
    // The field is 64 bits wide so that a length such as 0xFFFFFFFE can be given and still differ
    // from the marker -1.
    int64_t bytes = -1;  // the recorded byte length; -1: 2 x (length + 1)
};

// The fixed part takes 260 bytes: five 32-bit words (20), the name (104) and 34 length slots of 4
// bytes each (136). The slots belong to 16 address fields, 12 phone strings, the memo and 5 other
// strings. The string data follows from byte 260 on.
struct StoredRecord {
    uint32_t size = 260, addressCount = 16, phoneCount = 4, otherCount = 5, flags = 0;
    std::wstring name;  // written into 52 units
    StoredString address[16], other[5], phone[4][3], memo;
    size_t keep = SIZE_MAX;  // cut the image to this many bytes
};

// The bytes go out lowest first whatever the machine's own order is. 260, which is 0x104, becomes
// 04 01 00 00.
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The recorded length counts bytes and includes the terminator: "Mr." gives 2 x (3 + 1) = 8. An
// explicit value wins even if it does not fit the text, which is how padded and damaged strings
// are made.
uint32_t Bytes(const StoredString& s) {
    return s.bytes >= 0 ? static_cast<uint32_t>(s.bytes) : static_cast<uint32_t>(2 * (s.text.size() + 1));
}

// The length slots and the string data stand in different orders. The slots run address, phone,
// memo, other, but the data runs address, other, phone, memo. A change to one of them must not be
// copied to the other.
std::vector<uint8_t> Encode(const StoredRecord& r) {
    std::vector<uint8_t> b;
    PutU32(b, r.size);
    PutU32(b, r.addressCount);
    PutU32(b, r.phoneCount);
    PutU32(b, r.otherCount);
    PutU32(b, r.flags);
    for (int i = 0; i < 52; ++i) {
        wchar_t c = i < static_cast<int>(r.name.size()) ? r.name[i] : 0;
        b.push_back(c & 0xFF);
        b.push_back(c >> 8);
    }
    for (auto& s : r.address) PutU32(b, Bytes(s));
    for (auto& e : r.phone)
        for (auto& s : e) PutU32(b, Bytes(s));
    PutU32(b, Bytes(r.memo));
    for (auto& s : r.other) PutU32(b, Bytes(s));
    auto body = [&](const StoredString& s) {
        uint32_t n = Bytes(s);
        if (n > 1000000) return;  // hostile lengths: the data is not there
        // The loop counts bytes, not units, so an odd length really yields an odd number of bytes:
        // 7 gives three units and half of a fourth. Units past the end of the text are written as
        // zero.
        for (uint32_t k = 0; k < n; ++k) {
            size_t unit = k / 2;
            wchar_t c = unit < s.text.size() ? s.text[unit] : 0;
            b.push_back((k & 1) ? (c >> 8) : (c & 0xFF));
        }
    };
    for (auto& s : r.address) body(s);
    for (auto& s : r.other) body(s);
    for (auto& e : r.phone)
        for (auto& s : e) body(s);
    body(r.memo);
    // The cut comes last, so the length slots still promise the strings that were cut off.
    if (b.size() > r.keep) b.resize(r.keep);
    return b;
}

// Every string holds a text of its own, so a read shows where each went.
StoredRecord DistinctImage() {
    StoredRecord r;
    r.name = L"Stored name";
    for (int i = 0; i < 16; ++i) r.address[i].text = L"A" + std::to_wstring(i);
    for (int i = 0; i < 5; ++i) r.other[i].text = L"O" + std::to_wstring(i);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) r.phone[i][j].text = L"P" + std::to_wstring(i * 3 + j);
    r.memo.text = L"Memo";
    return r;
}

// ---- Real compound-file streams --------------------------------------------

struct MemoryStorage {
    // Members are destroyed in reverse order, so the storage is released before the bytes it lies
    // on.
    orv::ComPtr<ILockBytes> bytes;
    orv::ComPtr<IStorage> storage;
    MemoryStorage() {
        // The null handle makes the call allocate a block of its own, and TRUE has the block freed
        // when the last reference to the byte array goes.
        CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.GetAddressOf());
        StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                     storage.GetAddressOf());
    }
    orv::ComPtr<IStream> Create() {
        orv::ComPtr<IStream> s;
        orv::stg::CreateStream(storage.Get(), L"Data", &s);
        return s;
    }
    orv::ComPtr<IStream> Open(bool write) {
        orv::ComPtr<IStream> s;
        orv::stg::OpenStream(storage.Get(), L"Data", write, &s);
        return s;
    }
};

using ComInit = orv::ComInit;

std::vector<uint8_t> ReadAll(IStream* s) {
    // After a write the stream stands at its end, so without the seek nothing would be read.
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    std::vector<uint8_t> out;
    uint8_t buf[4096];
    ULONG got = 0;
    while (SUCCEEDED(s->Read(buf, sizeof buf, &got)) && got) out.insert(out.end(), buf, buf + got);
    // The loop ends on a count of zero, since reading at the end of a stream may still report
    // success.
    return out;
}

std::vector<uint8_t> WriteToCompound(const ContactRecord& rec, HRESULT* hr) {
    // The storage is declared before the stream and so outlives it. A stream of a compound file
    // can no longer be used once its storage has been released.
    MemoryStorage st;
    orv::ComPtr<IStream> s = st.Create();
    // If there is no stream, *hr stays as the caller set it. The callers start with E_FAIL, so
    // this case cannot pass for a successful write.
    if (!s) return {};
    *hr = rec.Write(s.Get());
    return ReadAll(s.Get());
}

HRESULT ReadFromCompound(const std::vector<uint8_t>& image, ContactRecord& rec) {
    MemoryStorage st;
    orv::ComPtr<IStream> s = st.Create();
    if (!s) return E_FAIL;
    ULONG written = 0;
    // An empty image writes nothing and leaves a stream of length zero, which the "empty stream"
    // case relies on.
    if (!image.empty()) s->Write(image.data(), static_cast<ULONG>(image.size()), &written);
    // The record is read from the current position, so the stream must go back to its start after
    // the image has been written.
    orv::stg::Rewind(s.Get());
    return rec.Read(s.Get());
}

const wchar_t* PhoneLabel(int i) {
    static const wchar_t* const labels[] = {L"Home", L"Work", L"Fax", L"Mobile"};
    return i >= 0 && i < 4 ? labels[i] : L"";
}

// ---- Writing ----------------------------------------------------------------

TEST(ContactRecordStream, FreshRecordIsByteExact) {
    ComInit com;
    ShellRecorder shell;
    for (int i = 0; i < 4; ++i) shell.phoneLabels[i] = PhoneLabel(i);
    ContactRecord rec(&shell);

    StoredRecord want;  // every string empty but the phone labels
    for (int i = 0; i < 4; ++i) want.phone[i][0].text = PhoneLabel(i);
    HRESULT hr = E_FAIL;
    std::vector<uint8_t> got = WriteToCompound(rec, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(got, Encode(want));
    // Of the 34 strings 30 are empty and take one zero unit each, 60 bytes. The labels with their
    // terminators have 5, 5, 4 and 7 units, 42 bytes. Together with the fixed part that makes 362.
    EXPECT_EQ(got.size(), 260u + 30 * 2 + 2 * (5 + 5 + 4 + 7));
}

// A record with every kind of string set; leading blanks and controls are not
// stored, an emptied field is two zero bytes, the whole flags word is written.
void FillFull(ContactRecord& rec) {
    rec.flags = 0x7;
    wcscpy(rec.name, L"Full record");
    const wchar_t* fields[16] = {L"Mr.",     L"John",        L"Q",           L"Smith", L"Engineer",   L"Acme Inc.",
                                 L"  Hello", L"\t2nd floor", L"Springfield", L"IL",    L"62701-1234", L"USA",
                                 L"Extra",   L"1",           L"62701",       L"Word"};
    for (int i = 0; i < 16; ++i) rec.SetField(i, fields[i]);
    // The remaining letters of "Word" stay in the buffer behind the zero. The writer must stop at
    // the first unit and store an empty string.
    rec.address[15][0] = 0;  // emptied by its first unit only
    std::wstring long79(79, L'x');
    // This replaces the "USA" set above. With 79 characters and a terminator the country fills its
    // buffer of 80 units exactly.
    rec.SetField(CF_COUNTRY, long79.c_str());
    for (int i = 0; i < 5; ++i) wcscpy(rec.other[i], (L"other " + std::to_wstring(i)).c_str());
    for (int i = 0; i < 4; ++i) {
        wcscpy(rec.phone[i][0], PhoneLabel(i));
        wcscpy(rec.phone[i][1], (L"555-010" + std::to_wstring(i)).c_str());
        wcscpy(rec.phone[i][2], L"217");
    }
    rec.SetMemo(L" first line\r\nsecond line");
}

TEST(ContactRecordStream, FullRecordIsByteExact) {
    ComInit com;
    ContactRecord rec;
    FillFull(rec);

    StoredRecord want;
    want.flags = 0x7;
    want.name = L"Full record";
    const wchar_t* stored[16] = {L"Mr.",   L"John",      L"Q",           L"Smith", L"Engineer",   L"Acme Inc.",
                                 L"Hello", L"2nd floor", L"Springfield", L"IL",    L"62701-1234", nullptr,
                                 L"Extra", L"1",         L"62701",       L""};
    // The null entry stands for the country, whose long text is put in below.
    for (int i = 0; i < 16; ++i) want.address[i].text = stored[i] ? stored[i] : L"";
    // The length is taken from the text as it was before the leading blanks were dropped, 2 x (7 +
    // 1) = 16, although only "Hello" is stored. Zeros make up the difference.
    want.address[6].bytes = 16;  // "  Hello": 7 characters and NUL
    want.address[7].bytes = 22;  // "\t2nd floor"
    want.address[11].text = std::wstring(79, L'x');
    for (int i = 0; i < 5; ++i) want.other[i].text = L"other " + std::to_wstring(i);
    for (int i = 0; i < 4; ++i) {
        want.phone[i][0].text = PhoneLabel(i);
        want.phone[i][1].text = L"555-010" + std::to_wstring(i);
        want.phone[i][2].text = L"217";
    }
    want.memo.text = L"first line\r\nsecond line";
    // The memo follows the same rule. With its leading blank it has 11 + 2 + 11 = 24 characters,
    // so 50 bytes are recorded for the 23 that are stored.
    want.memo.bytes = 2 * (24 + 1);

    HRESULT hr = E_FAIL;
    std::vector<uint8_t> got = WriteToCompound(rec, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(got, Encode(want));
    // "  Hello" lies as the five letters and three zero units.
    size_t at = 260;
    // The data of field 6 starts behind the first six strings. These take 8 + 10 + 4 + 12 + 18 +
    // 20 = 72 bytes, so it lies at byte 332.
    for (int i = 0; i < 6; ++i) at += Bytes(want.address[i]);
    const uint8_t hello[16] = {'H', 0, 'e', 0, 'l', 0, 'l', 0, 'o', 0, 0, 0, 0, 0, 0, 0};
    // This has to hold before the comparison, which would otherwise read past the end of a short
    // result.
    ASSERT_GE(got.size(), at + 16);
    EXPECT_EQ(0, memcmp(got.data() + at, hello, 16));
}

TEST(ContactRecordStream, FullRecordReadsBack) {
    ComInit com;
    ContactRecord rec;
    FillFull(rec);
    HRESULT hr = E_FAIL;
    std::vector<uint8_t> image = WriteToCompound(rec, &hr);
    ASSERT_EQ(hr, S_OK);

    ContactRecord back;
    // The stream holds flags 0x7 and the record 0x4. A result of 5 shows that bit 0 came over, bit
    // 1 of the stream was ignored and bit 2 of the record survived.
    back.flags = 0x4;
    ASSERT_EQ(ReadFromCompound(image, back), 0);
    EXPECT_EQ(back.flags, 0x5u);  // bit 0 from the stream, the rest kept
    EXPECT_STREQ(back.name, L"Full record");
    for (int i = 0; i < 16; ++i) {
        // The expected text skips blanks and control characters at the front, because these are
        // not stored and so cannot come back.
        const wchar_t* want = rec.address[i];
        while (*want && *want <= 32) ++want;
        EXPECT_STREQ(back.address[i], want) << "field " << i;
    }
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(back.other[i], rec.other[i]);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_STREQ(back.phone[i][j], rec.phone[i][j]);
    EXPECT_STREQ(back.memo, L"first line\r\nsecond line");
}

TEST(ContactRecordStream, StreamErrorsPassUp) {
    ComInit com;
    ContactRecord rec;
    MemoryStorage st;
    // The stream is created and released again within this statement. That leaves it free to be
    // opened a second time below, now for reading only.
    ASSERT_TRUE(st.Create());
    orv::ComPtr<IStream> s = st.Open(false);
    ASSERT_TRUE(s);
    // The storage error must come back unchanged, and a missing stream must give E_POINTER for
    // writing and reading alike.
    EXPECT_EQ(rec.Write(s.Get()), STG_E_ACCESSDENIED);
    EXPECT_EQ(rec.Write(nullptr), E_POINTER);
    EXPECT_EQ(rec.Read(nullptr), E_POINTER);
}

// ---- Reading ------------------------------------------------------------------

// Field ids for the expectations: 0..15 address, 100+i other, 200+3i+j
// phone, 300 memo, 400 name.
const int kMemo = 300, kName = 400;
int Other(int i) { return 100 + i; }
int Phone(int i, int j) { return 200 + 3 * i + j; }

// The limits are tested in rising order, so each test relies on the ones above it. Id 204 reaches
// the phone line and gives 4 / 3 = 1 and 4 % 3 = 1, which is phone[1][1].
std::wstring FieldText(const ContactRecord& r, int id) {
    if (id < 16) return r.address[id];
    if (id < 200) return r.other[id - 100];
    if (id < 300) return r.phone[(id - 200) / 3][(id - 200) % 3];
    if (id == kMemo) return r.memo;
    return r.name;
}

std::vector<int> AllIds() {
    std::vector<int> ids;
    for (int i = 0; i < 16; ++i) ids.push_back(i);
    for (int i = 0; i < 5; ++i) ids.push_back(Other(i));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) ids.push_back(Phone(i, j));
    ids.push_back(kMemo);
    ids.push_back(kName);
    return ids;
}

// The record before the read: every string "old".
void FillOld(ContactRecord& r) {
    // Bit 0 is clear and two other bits are set. This shows both whether a read takes bit 0 from
    // the stream and whether it leaves the others alone.
    r.flags = 0x6;
    wcscpy(r.name, L"old");
    for (int i = 0; i < 16; ++i) r.SetField(i, L"old");
    for (auto* f : r.other) wcscpy(f, L"old");
    for (auto& e : r.phone)
        for (auto* f : e) wcscpy(f, L"old");
    r.SetMemo(L"old");
}

// What a successful read of DistinctImage() leaves.
std::wstring DistinctText(int id) {
    // The ranges match those in FieldText, and the numbers are the ones DistinctImage gives its
    // strings.
    if (id < 16) return L"A" + std::to_wstring(id);
    if (id < 200) return L"O" + std::to_wstring(id - 100);
    if (id < 300) return L"P" + std::to_wstring(id - 200);
    if (id == kMemo) return L"Memo";
    return L"Stored name";
}

// One damaged or unusual image and what the read must make of it. A result of 0 means the record
// was read, 1 that the image was refused. After a refusal the record must be exactly as it was
// before.
struct ReadCase {
    const char* name;
    StoredRecord image;
    HRESULT result;
    bool unchanged;                      // record exactly as before
    std::map<int, std::wstring> differ;  // else: these differ from DistinctText
    uint32_t flags;                      // expected flags after a successful read
};

std::vector<ReadCase> ReadCases() {
    std::vector<ReadCase> cases;
    auto add = [&](const char* name, std::function<void(StoredRecord&)> change, HRESULT result, bool unchanged,
                   std::map<int, std::wstring> differ = {}, uint32_t flags = 0x6) {
        // A row starts from a new image and changes only what it is about, so fields not listed in
        // differ must hold their distinct texts. The default flags of 0x6 are those of FillOld, as
        // the image has bit 0 clear.
        StoredRecord r = DistinctImage();
        change(r);
        cases.push_back({name, r, result, unchanged, differ, flags});
    };
    const std::wstring x90(90, L'x'), y40(40, L'y'), m5000(5000, L'm');
    add(
        "distinct texts", [](StoredRecord&) {}, 0, false);
    add(
        "flags bit 0 taken", [](StoredRecord& r) { r.flags = 0xFFFFFFFF; }, 0, false, {}, 0x7);
    add("zero length keeps field, clears memo",
        [](StoredRecord& r) {
            // A length of zero means that not even a terminator is stored, and the old field text
            // stays. An empty string has length 2 and does clear the field, as the next row shows.
            // The memo is the exception and is emptied by a zero length too.
            r.address[4].bytes = 0;
            r.other[2].bytes = 0;
            r.memo.bytes = 0;
            r.memo.text.clear();
        },
        0, false, {{4, L"old"}, {Other(2), L"old"}, {kMemo, L""}});
    add("empty string", [](StoredRecord& r) { r.address[5].text.clear(); }, 0, false, {{5, L""}});
    add("trimmed both ends",
        [](StoredRecord& r) {
            // Blanks and control characters go at both ends here, whereas the texts written above
            // lose them only at the front.
            r.address[1].text = L"\t  Hello \r\n";
            r.memo.text = L"\x01 memo\x1f";
        },
        0, false, {{1, L"Hello"}, {kMemo, L"memo"}});
    add("text ends at NUL", [](StoredRecord& r) { r.address[2].text = std::wstring(L"abc\0def", 7); }, 0, false,
        {{2, L"abc"}});
    add("address cut to 79", [&](StoredRecord& r) { r.address[3].text = x90; }, 0, false, {{3, x90.substr(0, 79)}});
    add("phone and other cut to 31",
        [&](StoredRecord& r) {
            r.phone[1][1].text = y40;
            r.other[4].text = y40;
        },
        0, false, {{Phone(1, 1), y40.substr(0, 31)}, {Other(4), y40.substr(0, 31)}});
    add("memo of 5000", [&](StoredRecord& r) { r.memo.text = m5000; }, 0, false, {{kMemo, m5000}});
    add("name without NUL", [](StoredRecord& r) { r.name = std::wstring(52, L'n'); }, 0, false,
        {{kName, std::wstring(51, L'n')}});
    add(
        "counters below the limits",
        [](StoredRecord& r) {
            // Only the counters are lowered; all the strings are still in the image. The row lists
            // no differences, so they must all be read whatever the smaller counters say.
            r.addressCount = 3;
            r.phoneCount = 0;
            r.otherCount = 1;
        },
        0, false);
    // Damaged headers.
    add(
        "17 address fields", [](StoredRecord& r) { r.addressCount = 17; }, 1, true);
    add(
        "6 other-data strings", [](StoredRecord& r) { r.otherCount = 6; }, 1, true);
    add(
        "5 phone entries", [](StoredRecord& r) { r.phoneCount = 5; }, 1, true);
    add(
        "size 259", [](StoredRecord& r) { r.size = 259; }, 1, true);
    // The fixed part is 260 bytes long, so this stream ends one byte too early.
    add(
        "short header", [](StoredRecord& r) { r.keep = 259; }, 1, true);
    add(
        "empty stream", [](StoredRecord& r) { r.keep = 0; }, 1, true);
    // Hostile lengths: refused before anything is allocated or changed.
    add(
        "odd length", [](StoredRecord& r) { r.address[9].bytes = 7; }, 1, true);
    add(
        "odd memo length", [](StoredRecord& r) { r.memo.bytes = 9; }, 1, true);
    // Strings "A0" to "A2" take 6 bytes each and end at 278. The cut at 280 leaves 2 of the 6
    // bytes of "A3".
    add(
        "string past the end", [](StoredRecord& r) { r.keep = 260 + 20; }, 1, true);
    // Encode runs before keep is assigned, so it gives the full size. The memo comes last in the
    // data, so the two missing bytes are its terminator.
    add(
        "last unit missing", [](StoredRecord& r) { r.keep = Encode(r).size() - 2; }, 1, true);
    // The value is even, so the test for odd lengths does not catch it. The length has to be
    // compared with what the stream still holds.
    add(
        "huge memo", [](StoredRecord& r) { r.memo.bytes = 0xFFFFFFFE; }, 1, true);
    add(
        "huge address field", [](StoredRecord& r) { r.address[0].bytes = 0x7FFFFFFE; }, 1, true);
    add(
        "lengths summing past 4 GB",
        [](StoredRecord& r) {
            // The 21 huge lengths come to 42 less than a multiple of 4 GB. Added to the 86 bytes
            // of phones and memo, a 32-bit sum would wrap to 44, and the stream does hold that
            // much. Only a wider sum sees the damage.
            for (auto& s : r.address) s.bytes = 0xFFFFFFFE;
            for (auto& s : r.other) s.bytes = 0xFFFFFFFE;
        },
        1, true);
    return cases;
}

TEST(ContactRecordStream, ReadCases) {
    ComInit com;
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        ContactRecord rec;
        // The old texts have to be in place before the read. They are what shows a field that was
        // kept and a refusal that changed nothing.
        FillOld(rec);
        HRESULT hr = ReadFromCompound(Encode(c.image), rec);
        EXPECT_EQ(hr, c.result);
        for (int id : AllIds()) {
            std::wstring want;
            if (c.unchanged)
                want = L"old";
            else if (c.differ.count(id))
                want = c.differ.at(id);
            else
                want = DistinctText(id);
            EXPECT_EQ(orvtest::Narrow(FieldText(rec, id)), orvtest::Narrow(want)) << "field id " << id;
        }
        EXPECT_EQ(rec.flags, c.unchanged ? 0x6u : c.flags);
        // The memo buffer must keep at least 8 units, even after an empty memo or a refused
        // stream.
        EXPECT_GE(rec.memoChars, 8u);
    }
}

// A stream read stops after the record: a second record behind it reads too.
TEST(ContactRecordStream, ReadsAtStreamPosition) {
    ComInit com;
    StoredRecord a = DistinctImage(), b = DistinctImage();
    b.address[0].text = L"second";
    std::vector<uint8_t> image = Encode(a), tail = Encode(b);
    // Both records lie directly behind each other. The second read succeeds only if the first one
    // stopped exactly after its last string, as a single byte too many would shift the next
    // header.
    image.insert(image.end(), tail.begin(), tail.end());
    MemoryStorage st;
    orv::ComPtr<IStream> s = st.Create();
    ASSERT_TRUE(s);
    ULONG written = 0;
    s->Write(image.data(), static_cast<ULONG>(image.size()), &written);
    orv::stg::Rewind(s.Get());
    ContactRecord r1, r2;
    EXPECT_EQ(r1.Read(s.Get()), 0);
    EXPECT_EQ(r2.Read(s.Get()), 0);
    EXPECT_STREQ(r1.address[0], L"A0");
    EXPECT_STREQ(r2.address[0], L"second");
}

// Random damage to a valid image: no crash, every string stays terminated
// within its buffer.
TEST(ContactRecordStream, RandomDamage) {
    ComInit com;
    double seconds = 2.0;
    // The variable sets the running time in seconds. A text that is not a number counts as 0, and
    // then no round may run at all.
    if (const char* env = std::getenv("ORV_FUZZ_SECONDS")) seconds = std::atof(env);
    // The fixed seed gives the same sequence of damage in each run. How far the test gets in it
    // depends on the time.
    std::mt19937 rng(4711);
    StoredRecord base = DistinctImage();
    base.memo.text = std::wstring(300, L'm');
    const std::vector<uint8_t> valid = Encode(base);
    // Zero and small odd and even lengths, values around 160 bytes, which is an address buffer of
    // 80 units, and the edges of the signed and unsigned 32-bit ranges.
    const uint32_t interesting[] = {0, 1, 2, 3, 158, 160, 162, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0;
    while (std::chrono::steady_clock::now() < until) {
        // The clock is read once for 20 rounds, so the last batch may run a little past the end
        // time.
        for (int batch = 0; batch < 20; ++batch, ++runs) {
            std::vector<uint8_t> img = valid;
            int edits = 1 + rng() % 6;
            for (int e = 0; e < edits; ++e) {
                switch (rng() % 4) {
                    case 0: img[rng() % img.size()] = static_cast<uint8_t>(rng()); break;
                    case 1: {  // a length slot or counter
                        size_t slot = (rng() % 2) ? 124 + 4 * (rng() % 34) : 4 * (rng() % 5);
                        uint32_t v = (rng() % 2) ? interesting[rng() % 11] : rng() % 400;
                        memcpy(img.data() + slot, &v, 4);
                        break;
                    }
                    case 2:
                        img.resize(rng() % (img.size() + 1));
                        // At least one byte must remain, because later edits take a remainder by
                        // the size, which must not be zero.
                        if (img.empty()) img.push_back(0);
                        break;
                    case 3: img.push_back(static_cast<uint8_t>(rng())); break;
                }
            }
            ContactRecord rec;
            FillOld(rec);
            HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, img.size());
            memcpy(GlobalLock(mem), img.data(), img.size());
            GlobalUnlock(mem);
            orv::ComPtr<IStream> s;  // owns the block
            ASSERT_EQ(CreateStreamOnHGlobal(mem, TRUE, s.GetAddressOf()), S_OK);
            HRESULT hr = rec.Read(s.Get());
            // Damaged content may only be accepted or refused. Any other code would mean that a
            // read or an allocation failed on the way.
            ASSERT_TRUE(hr == 0 || hr == 1) << std::hex << hr;
            // wcsnlen returns the limit if it finds no terminator, so a result below it proves
            // that the string ends inside its buffer.
            for (auto* f : rec.address) ASSERT_LT(wcsnlen(f, 80), 80u);
            for (auto* f : rec.other) ASSERT_LT(wcsnlen(f, 32), 32u);
            for (auto& e : rec.phone)
                for (auto* f : e) ASSERT_LT(wcsnlen(f, 32), 32u);
            ASSERT_LT(wcsnlen(rec.name, 52), 52u);
            ASSERT_GE(rec.memoChars, 8u);
            // memoChars is the size of the buffer with the terminator counted in, so the text
            // itself must be shorter.
            ASSERT_LT(wcsnlen(rec.memo, rec.memoChars), rec.memoChars);
        }
    }
    std::printf("contact record random reads: %ld\n", runs);
}

// ---- Address text -------------------------------------------------------------

struct FormatCase {
    const char* name;
    std::map<int, std::wstring> fields;
    uint32_t flags;
    std::wstring text;
};

std::vector<FormatCase> FormatCases() {
    // Every field the letters print, each text naming its field.
    std::map<int, std::wstring> all = {{0, L"Mr."},         {1, L"John"}, {2, L"Q"},         {3, L"Smith"},
                                       {4, L"Engineer"},    {5, L"Acme"}, {6, L"1 Main St"}, {7, L"Suite 5"},
                                       {8, L"Springfield"}, {9, L"IL"},   {10, L"62701"},    {11, L"USA"},
                                       {12, L"Extra"}};
    // The lambda copies the full set of fields and sets field 13, which selects the layout. Rows
    // made with it differ only in layout and flags.
    auto with = [&](const wchar_t* country) {
        auto f = all;
        f[13] = country;
        return f;
    };
    // The five texts hold the same data and differ in two ways: whether the name or the company
    // comes first, and how the city line is built. That line is "Springfield, IL  62701", "62701
    // Springfield" or "Springfield 62701". The last two leave the state out.
    const std::wstring abchdef =
        L"Mr. John Q Smith\r\nEngineer\r\nAcme\r\nExtra\r\n1 Main St\r\nSuite 5\r\n"
        L"Springfield, IL  62701\r\nUSA";
    const std::wstring chabdef =
        L"Acme\r\nExtra\r\nMr. John Q Smith\r\nEngineer\r\n1 Main St\r\nSuite 5\r\n"
        L"Springfield, IL  62701\r\nUSA";
    const std::wstring chabdgf =
        L"Acme\r\nExtra\r\nMr. John Q Smith\r\nEngineer\r\n1 Main St\r\nSuite 5\r\n"
        L"62701 Springfield\r\nUSA";
    const std::wstring abchdgf =
        L"Mr. John Q Smith\r\nEngineer\r\nAcme\r\nExtra\r\n1 Main St\r\nSuite 5\r\n"
        L"62701 Springfield\r\nUSA";
    const std::wstring chabdif =
        L"Acme\r\nExtra\r\nMr. John Q Smith\r\nEngineer\r\n1 Main St\r\nSuite 5\r\n"
        L"Springfield 62701\r\nUSA";
    // In the default layout flag 4 puts the company first and flag 2 the zip before the city, so 6
    // gives both. Empty, "0", "2", "4" and "32" lead to this layout. With "1" the flags have no
    // effect, and "8", "16", "64" and "65536" start with the company without a flag.
    return {
        {"us four lines",
         {{0, L"Mr."},
          {1, L"John"},
          {3, L"Smith"},
          {5, L"Acme Inc."},
          {6, L"1 Main St"},
          {8, L"Springfield"},
          {9, L"IL"},
          {10, L"62701"},
          {13, L"1"}},
         0,
         L"Mr. John Smith\r\nAcme Inc.\r\n1 Main St\r\nSpringfield, IL  62701"},
        {"us ignores flags", with(L"1"), 6, abchdef},
        {"default", with(L""), 0, abchdef},
        {"default company first", with(L""), 4, chabdef},
        {"default both", with(L""), 6, chabdgf},
        {"default zip first", with(L"0"), 2, abchdgf},
        {"canada is default", with(L"2"), 4, chabdef},
        {"australia is default", with(L"4"), 0, abchdef},
        {"united kingdom", with(L"8"), 0, chabdif},
        {"continental", with(L"16"), 0, chabdgf},
        {"four-digit postcode", with(L"64"), 0, chabdgf},
        {"no producer 65536", with(L"65536"), 0, chabdgf},
        {"unknown 32 is default", with(L"32"), 4, chabdef},
        {"only a last name", {{3, L"Smith"}, {13, L"1"}}, 0, L"Smith"},
        // A separator stands only between two fields shown.
        {"name without last name", {{0, L"Mr."}, {1, L"John"}, {13, L"1"}}, 0, L"Mr. John"},
        {"state alone", {{9, L"IL"}, {13, L"1"}}, 0, L"IL"},
        {"city alone", {{8, L"80331 M\u00FCnchen"}, {13, L"1"}}, 0, L"80331 M\u00FCnchen"},
        {"city alone, default layout", {{5, L"Acme"}, {8, L"Springfield"}}, 0, L"Acme\r\nSpringfield"},
        {"city and state", {{8, L"Springfield"}, {9, L"IL"}, {13, L"1"}}, 0, L"Springfield, IL"},
        {"city and zip", {{8, L"Springfield"}, {10, L"62701"}, {13, L"1"}}, 0, L"Springfield, 62701"},
        {"state and zip", {{9, L"IL"}, {10, L"62701"}, {13, L"1"}}, 0, L"IL  62701"},
        {"postcode first, zip alone", {{10, L"80331"}, {13, L"16"}}, 0, L"80331"},
        {"united kingdom, city alone", {{8, L"Leeds"}, {13, L"8"}}, 0, L"Leeds"},
        {"fields 14 and 15 never print", {{14, L"X"}, {15, L"Y"}}, 0, L""},
        {"empty record", {}, 0, L""},
    };
}

TEST(ContactRecordFormat, LayoutsTable) {
    for (const FormatCase& c : FormatCases()) {
        SCOPED_TRACE(c.name);
        ContactRecord rec;
        rec.flags = c.flags;
        for (auto& f : c.fields) rec.SetField(f.first, f.second.c_str());
        EXPECT_EQ(orvtest::Narrow(rec.FormatAddress()), orvtest::Narrow(c.text));
        // The buffer has to start as an empty string, because this form of FormatAddress appends
        // to the text already in it.
        wchar_t buf[CONTACT_ADDRESS_TEXT_MAX] = L"";
        rec.FormatAddress(buf, CONTACT_ADDRESS_TEXT_MAX);
        EXPECT_EQ(orvtest::Narrow(buf), orvtest::Narrow(c.text));
    }
}

TEST(ContactRecordFormat, BoundedAppend) {
    ContactRecord rec;
    rec.SetField(CF_LAST_NAME, L"Smith");
    rec.SetField(CF_COMPANY, L"Acme");
    // "> Smith" has 7 characters and with its terminator fills the 8 units. The line break and
    // "Acme" no longer fit and are dropped.
    wchar_t buf[8] = L"> ";
    rec.FormatAddress(buf, 8);
    EXPECT_STREQ(buf, L"> Smith");  // appended and cut to the buffer
    // The longest text fits the documented maximum.
    ContactRecord full;
    std::wstring f79(79, L'w');
    // Fields 0 to 12 are the ones that print. Being strictly below the maximum leaves room for the
    // terminator in a buffer of that size.
    for (int i = 0; i < 13; ++i) full.SetField(i, f79.c_str());
    EXPECT_LT(full.FormatAddress().size(), static_cast<size_t>(CONTACT_ADDRESS_TEXT_MAX));
}

TEST(ContactRecordFields, AppendClearAndCopy) {
    ContactRecord a;
    std::wstring t = L">";
    // An empty field returns 0 and adds nothing, not even the separator, so t is still ">".
    EXPECT_EQ(AppendContactField(&a, CF_CITY, t, L", "), 0);
    a.SetField(CF_CITY, L"Town");
    EXPECT_EQ(AppendContactField(&a, CF_CITY, t, L", "), 1);
    EXPECT_EQ(AppendContactField(&a, CF_CITY, t, L""), 1);
    // The separator goes behind the field's text. The first call turns ">" into ">Town, " and the
    // second, with an empty separator, adds "Town".
    EXPECT_EQ(orvtest::Narrow(t), ">Town, Town");

    FillFull(a);
    a.ClearAddress();
    // Clearing the address covers fields 0 to 11 only. Field 12 and the layout number in 13 must
    // stay.
    for (int i = 0; i <= 11; ++i) EXPECT_STREQ(a.address[i], L"") << i;
    EXPECT_STREQ(a.address[12], L"Extra");
    EXPECT_STREQ(a.address[13], L"1");
    a.ClearPhones();
    for (auto& e : a.phone) {
        // The label is kept, and only the number and the area code are emptied.
        EXPECT_STRNE(e[PHONE_LABEL], L"");
        EXPECT_STREQ(e[PHONE_NUMBER], L"");
        EXPECT_STREQ(e[PHONE_AREA_CODE], L"");
    }
    a.ClearOtherData();
    for (auto* f : a.other) EXPECT_STREQ(f, L"");

    ContactRecord src, dst;
    FillFull(src);
    std::wstring longMemo(3000, L'q');
    src.SetMemo(longMemo.c_str());
    // FillFull has set the flags to 0x7, which would also be the right result if the whole word
    // were copied. With 1 here and 6 in the target, 7 comes out only if bit 0 is taken and the
    // other bits are kept.
    src.flags = 0x1;
    dst.flags = 0x6;
    CopyContactRecord(&dst, &src);
    EXPECT_EQ(dst.flags, 0x7u);
    EXPECT_STREQ(dst.name, src.name);
    // The memo of 3000 characters has to arrive complete, although the target held no memo before
    // the copy.
    EXPECT_EQ(std::wstring(dst.memo), longMemo);
    for (int i = 0; i < 16; ++i) EXPECT_STREQ(dst.address[i], src.address[i]);
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(dst.other[i], src.other[i]);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_STREQ(dst.phone[i][j], src.phone[i][j]);
}

}  // namespace
