// Text objects: the pure helpers, both kinds through a real label library,
// the old single-byte form, formats, damaged streams, and printing into the
// label bitmap checked by independent means: the postal bar code decoded
// from its bars, serial numbers against plain texts printed the same way,
// the label-info XML read from the file, and line breaks of screen and
// printer bitmaps counted at both resolutions.
#include "OrvTest.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "ObjectTestKit.h"
#include "OrvStorage.h"
#include "Text.h"
#include "TextTestKit.h"
#include "orvutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Collects raw bytes for hand-made streams. Integers go in with the machine's own byte order and
// without alignment gaps, so the order of the calls in a test is exactly the layout the reader
// meets.
struct B {
    Bytes b;
    void u16(uint16_t v) { b.insert(b.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 2); }
    void u32(uint32_t v) { b.insert(b.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4); }
    // Writes a field of exactly n bytes: the text is cut at n or padded with zeros. A text of n or
    // more characters leaves no terminating zero in the field.
    void str(const char* s, size_t n) {
        size_t at = b.size();
        b.resize(at + n, 0);
        std::memcpy(&b[at], s, std::min(n, std::strlen(s)));
    }
};

// Compares dot by dot through Dark, after the sizes; bitmaps of different size count as different
// without a look at their dots.
bool Same(const orv::MonoBitmap& a, const orv::MonoBitmap& b) {
    // GDI may still hold drawing calls in its batch, so both bitmaps are brought up to date before
    // any dot is read.
    GdiFlush();
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.Dark(x, y) != b.Dark(x, y)) return false;
    return true;
}

std::wstring TextOf(TextObject* t) { return t->GetText(10000); }

// Plays the part of a loader for one object: the header is copied straight into the object and
// Read continues behind it. The bytes must hold at least OBJECT_HEADER_SIZE, because the copy does
// not check their length. The header is replaced even when Read then fails.
HRESULT ReadStream(LabelObject* object, const Bytes& bytes, BOOL currentForm) {
    orv::ComPtr<IStream> stream;
    CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf());
    orv::stg::WriteExact(stream.Get(), bytes.data(), static_cast<ULONG>(bytes.size()));
    orv::stg::Rewind(stream.Get());
    std::memcpy(&object->Header(), bytes.data(), OBJECT_HEADER_SIZE);
    // Read expects the stream to stand just behind the header, which has already been taken from
    // the bytes above.
    LARGE_INTEGER at = {};
    at.QuadPart = OBJECT_HEADER_SIZE;
    stream->Seek(at, STREAM_SEEK_SET, nullptr);
    return object->Read(stream.Get(), currentForm);
}

// The counterpart of ReadStream: header first, then whatever Write puts out, so the result can be
// patched and read back. asFormat is handed on to Write and selects between the full text and the
// format form.
Bytes StreamOf(LabelObject* object, BOOL asFormat) {
    orv::ComPtr<IStream> stream;
    CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf());
    orv::stg::WriteExact(stream.Get(), &object->Header(), OBJECT_HEADER_SIZE);
    // EXPECT, not ASSERT, because an ASSERT returns without a value and so does not compile in a
    // function that returns Bytes.
    EXPECT_EQ(object->Write(stream.Get(), asFormat), S_OK);
    orv::stg::Rewind(stream.Get());
    Bytes out;
    orv::stg::ReadAll(stream.Get(), 1 << 20, &out);
    return out;
}

// Removes a file left by an earlier run, so a test starts without one. GetTempPathW ends its
// result with a backslash, so the name can follow directly.
std::wstring TempPath(const wchar_t* name) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::wstring path = std::wstring(dir) + name;
    DeleteFileW(path.c_str());
    return path;
}

// The test framework builds a new fixture for each test, so changes to the shell, such as another
// printer or library path, do not reach the next test. The catalogue is declared before the shell
// and therefore outlives it.
class TextObjects : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadImagingForTests()); }
    void SetUp() override { LoadLanguageStrings(&shell, 7500, 7560); }
    TestCatalogue catalogue;
    DocumentShell shell;
};

// --- Pure helpers -------------------------------------------------------------

TEST(TextHelpers, SerialNumbersAndZipLengths) {
    // The digit count is a least width, not a limit: 123456 with 3 digits stays whole. The minus
    // sign counts as one of the places and the zeros go in front of it, so -5 in 4 places is 00-5.
    // A null text marks the row that is judged by its length alone.
    struct {
        int number, digits;
        bool zeros;
        const wchar_t* text;
    } serials[] = {{5, 4, true, L"0005"}, {5, 1, true, L"5"},           {-5, 4, true, L"00-5"},
                   {42, 4, false, L"42"}, {123456, 3, true, L"123456"}, {7, 200, true, nullptr}};
    for (const auto& c : serials) {
        std::wstring got = FormatTextSerialNumber(c.number, c.digits, c.zeros);
        if (c.text)
            EXPECT_EQ(got, c.text) << c.number << "/" << c.digits;
        else
            EXPECT_EQ(got.size(), 79u);  // the 80-character buffer holds the padding
    }
    // The lengths accepted here are 5, 10 and 13, and other texts give 0: nine digits without a
    // hyphen are refused, as is a part that runs on too long. The row 12-34 X expects 5, the
    // length of 12-34 before the blank.
    struct {
        const wchar_t* text;
        int length;
    } zips[] = {{L"12345-6789-01", 13}, {L"12345", 5}, {L"12345-6789", 10}, {L"123456789", 0},
                {L"12345-678901", 0},   {L"AB1", 0},   {L"12-34 X", 5},     {L"", 0}};
    for (const auto& c : zips) EXPECT_EQ(ZipCodeLength(c.text), c.length) << c.text;
}

TEST(TextHelpers, AddressLinesDropInnerBlanksAndCut) {
    ADDRESS_LINE lines[10];
    // Three texts separated by blank lines must land in slots 0 to 2 without gaps. The check of
    // slots 3 to 9 also holds the splitter to emptying the slots it has no line for.
    SplitAddressLines(L"Ann Lee\r\n\r\n1 Main St\r\n\r\n\r\nSpringfield", lines, 10);
    EXPECT_STREQ(lines[0].text, L"Ann Lee");
    EXPECT_STREQ(lines[1].text, L"1 Main St");
    EXPECT_STREQ(lines[2].text, L"Springfield");
    for (int i = 3; i < 10; ++i) EXPECT_STREQ(lines[i].text, L"") << i;
    // A line of 200 characters keeps its first 127, and the rest is dropped instead of running on
    // into the next slot, which must hold B.
    std::wstring longLine(200, L'x');
    SplitAddressLines((longLine + L"\r\nB").c_str(), lines, 2);
    EXPECT_EQ(std::wstring(lines[0].text), std::wstring(127, L'x'));
    EXPECT_STREQ(lines[1].text, L"B");
    SplitAddressLines(L"\r\nSecond", lines, 3);  // an empty first line stays
    EXPECT_STREQ(lines[0].text, L"");
    EXPECT_STREQ(lines[1].text, L"Second");
    // A bare line feed separates lines as well. With four lines and two slots, the third and
    // fourth are dropped and slot 1 keeps 2.
    SplitAddressLines(L"1\n2\n3\n4", lines, 2);
    EXPECT_STREQ(lines[1].text, L"2");
}

// --- Streams and the library -----------------------------------------------------

TEST_F(TextObjects, DefaultsCoverThePrintableAreaAndShrinkToFit) {
    Label label(&shell, nullptr, false);
    // Without a rectangle the object takes the whole area, which the relative coordinates express
    // as RELATIVE_UNITS on the right and at the bottom.
    auto* t = static_cast<TextObject*>(label.AddObject(OBJ_FORMAT_TEXT, nullptr));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->LabelRect().right, RELATIVE_UNITS);
    EXPECT_EQ(t->LabelRect().bottom, RELATIVE_UNITS);
    EXPECT_EQ(t->Block()->font.pointSize, 12u);
    EXPECT_EQ(t->Block()->wordWrap, 0u);
    EXPECT_EQ(t->Block()->shrink, 1u);
    EXPECT_EQ(TextOf(t), L"");  // no paragraph break of its own
    auto* a = static_cast<TextObject*>(label.AddObject(OBJ_ADDRESS_TEXT, nullptr));
    EXPECT_EQ(a->Block()->centre, 1u);
    EXPECT_EQ(a->Block()->reserved168, 0x7FFu);
    // Giving the new object its defaults must not count as an edit.
    EXPECT_FALSE(a->Editor()->IsModified());
}

TEST_F(TextObjects, BothKindsRoundTripThroughALibrary) {
    std::wstring path = TempPath(L"orv_text_roundtrip.ovl");
    shell.SetLibraryPath(path);
    {
        // The block ends the life of this Library before the next one opens the same path. The
        // writing and the reading below are separated in the same way, so the label really comes
        // back from the file.
        Library create(path.c_str(), 0);
        ASSERT_TRUE(create.Create());
    }
    Label source(&shell, nullptr, false);
    TextObject* free = AddTextObject(source, OBJ_FORMAT_TEXT, RECT{10, 10, 300, 120}, L"Big\r\nsmall line");
    // Style and size act on the selection, so selecting the first paragraph keeps the second one
    // plain. The checks after loading look at both, to catch a format that spreads.
    free->Editor()->SelectParagraph(0);
    free->Editor()->SetStyle(1, FALSE);
    free->Editor()->SetFontSize(20);
    // Rotation, replace string and number get values of their own so that the comparison of the
    // whole property block later has something to lose.
    free->Block()->rotation = 1;
    CopyTextField(free->Block()->replace, 16, L"#N#");
    free->Block()->number = 41;
    TextObject* address = AddTextObject(source, OBJ_ADDRESS_TEXT, RECT{10, 130, 380, 300},
                                        L"Ann Lee\r\n1200 Main St\r\nSpringfield IL 62704");
    address->Editor()->SelectParagraph(2);
    address->Editor()->SetAlignment(EDIT_ALIGN_RIGHT);
    address->Block()->barcodePosition = 2;
    // The name in the header is the key by which ReadLabel finds the label again.
    CopyTextField(source.Header().szName, LIBRARY_NAME_CHARS, L"Texts");
    {
        Library lib(path.c_str(), 0);
        ASSERT_TRUE(lib.Open(false));
        ASSERT_TRUE(lib.WriteLabel(&source));
    }
    Label back(&shell, nullptr, false);
    {
        Library lib(path.c_str(), 0);
        ASSERT_TRUE(lib.Open(true));
        ASSERT_TRUE(lib.ReadLabel(L"Texts", &back));
    }
    // Objects come back in the order in which they were added: the free text at 0, the address at
    // 1.
    auto* free2 = static_cast<TextObject*>(back.At(0));
    auto* address2 = static_cast<TextObject*>(back.At(1));
    ASSERT_TRUE(free2 && address2);
    EXPECT_EQ(free2->Kind(), OBJ_FORMAT_TEXT);
    EXPECT_EQ(address2->Kind(), OBJ_ADDRESS_TEXT);
    EXPECT_EQ(TextOf(free2), L"Big\r\nsmall line");
    EXPECT_EQ(TextOf(address2), TextOf(address));
    // Compares the block byte for byte, so a field that loading changes or leaves out fails here
    // even if no other check names it.
    EXPECT_EQ(std::memcmp(free2->Block(), free->Block(), TEXT_PROPS_SIZE), 0);
    EXPECT_FALSE(free2->Editor()->IsModified());
    // The formats came back: the first line bold and 20 points, the third right.
    free2->Editor()->SelectParagraph(0);
    EXPECT_EQ(free2->Editor()->GetFontSize(), 20);
    // GetStyleState returns 0 when the style is on over the whole selection, 1 when it is off and
    // 2 when it is mixed, so 0 here means bold.
    EXPECT_EQ(free2->Editor()->GetStyleState(1), 0);
    free2->Editor()->SelectParagraph(1);
    EXPECT_EQ(free2->Editor()->GetStyleState(1), 1);
    address2->Editor()->SelectParagraph(2);
    EXPECT_EQ(address2->Editor()->GetAlignment(), EDIT_ALIGN_RIGHT);
    // The neighbour of the right-aligned paragraph must still be left-aligned, which shows that
    // alignment is stored for each paragraph by itself.
    address2->Editor()->SelectParagraph(1);
    EXPECT_EQ(address2->Editor()->GetAlignment(), EDIT_ALIGN_LEFT);
    DeleteFileW(path.c_str());
}

// Written as a format, an address gives up its text and keeps one record per paragraph, so the
// layout can be laid over another address. The other kind of text has no such form and writes its
// text either way.
TEST_F(TextObjects, AddressFormatKeepsOnlyTheParagraphFormats) {
    Label label(&shell, nullptr, false);
    TextObject* address = AddTextObject(label, OBJ_ADDRESS_TEXT, RECT{0, 0, 300, 200}, L"Ann\r\nStreet");
    address->Editor()->SelectParagraph(0);
    address->Editor()->SetFontSize(18);
    Bytes format = StreamOf(address, TRUE);
    // Behind the property block stand two 32-bit values, the mode and the byte count of the data
    // after them. Mode 1 announces paragraph records, mode 0 an editor buffer.
    uint32_t mode, size;
    std::memcpy(&mode, &format[OBJECT_HEADER_SIZE + TEXT_PROPS_SIZE], 4);
    std::memcpy(&size, &format[OBJECT_HEADER_SIZE + TEXT_PROPS_SIZE + 4], 4);
    EXPECT_EQ(mode, 1u);
    EXPECT_EQ(size, 3 * sizeof(EDIT_PARAFORMAT));  // two paragraphs and the end record
    // The total leaves no room for stray bytes: header, properties, 8 bytes of mode and size, then
    // the records.
    EXPECT_EQ(format.size(), OBJECT_HEADER_SIZE + TEXT_PROPS_SIZE + 8 + size);
    // Kind 1 written as a format keeps its text.
    TextObject* free = AddTextObject(label, OBJ_FORMAT_TEXT, RECT{0, 0, 300, 200}, L"Keep");
    Bytes freeFormat = StreamOf(free, TRUE);
    std::memcpy(&mode, &freeFormat[OBJECT_HEADER_SIZE + TEXT_PROPS_SIZE], 4);
    EXPECT_EQ(mode, 0u);

    // Read into an address text: its own text stays, the formats wait.
    Label other(&shell, nullptr, false);
    TextObject* target = AddTextObject(other, OBJ_ADDRESS_TEXT, RECT{0, 0, 300, 200}, L"Bob\r\nRoad");
    // Reading merely stores the records beside the text. They take effect with
    // RestoreParagraphFormats below, which gives the first paragraph its 18 points while the
    // second stays at 12.
    ASSERT_EQ(ReadStream(target, format, TRUE), S_OK);
    EXPECT_EQ(TextOf(target), L"Bob\r\nRoad");
    ASSERT_NE(target->EditorImpl()->ParagraphFormats(), nullptr);
    target->Editor()->RestoreParagraphFormats();
    target->Editor()->SelectParagraph(0);
    EXPECT_EQ(target->Editor()->GetFontSize(), 18);
    target->Editor()->SelectParagraph(1);
    EXPECT_EQ(target->Editor()->GetFontSize(), 12);
}

// Builds a stream of the older layout by hand, with one byte per character and shorter records,
// and checks that Read turns it into the current block. FALSE as the last argument of ReadStream
// selects that layout.
TEST_F(TextObjects, OldSingleByteFormConverts) {
    Label label(&shell, nullptr, false);
    TextObject* t = AddTextObject(label, OBJ_FORMAT_TEXT, RECT{0, 0, 300, 200}, L"");
    // Taking the header from a live object keeps its other fields valid; the property size is the
    // one field that has to name the old layout.
    ObjectHeader h = t->Header();
    h.cbProps = TEXT_PROPS_ANSI;
    B b;
    b.b.assign(reinterpret_cast<uint8_t*>(&h), reinterpret_cast<uint8_t*>(&h) + OBJECT_HEADER_SIZE);
    // From here the calls follow the old property block field by field: 32 + 20 for the font, 24
    // for six settings, 16 for the replace string, 12 for the serial fields, 40 for ten zeros and
    // 16 for the last string make 160 bytes. The size check below catches a field too many or too
    // few.
    b.str("Arial", 32);
    for (uint32_t v : {0u, 0u, 14u, 2u, 0u}) b.u32(v);     // font
    // The second, third and sixth values are read back below as wordWrap 1, rotation 3 and digits
    // 5.
    for (uint32_t v : {0u, 1u, 3u, 1u, 0u, 5u}) b.u32(v);  // vertical .. digits
    // The byte E9 must come back as the character U+00E9, which holds where the system code page
    // maps it so, as Windows-1252 does.
    b.str("N\xe9#", 16);                                   // replace string, ANSI
    b.u32(17);                                             // number
    b.u32(2);                                              // increment
    b.u32(1);                                              // enabled
    for (int i = 0; i < 10; ++i) b.u32(0);
    b.str("", 16);
    ASSERT_EQ(b.b.size(), OBJECT_HEADER_SIZE + TEXT_PROPS_ANSI);
    // Mode 0: an ANSI editor buffer holding "hi" in bold Arial 10.
    B text;
    // The buffer begins with four 16-bit values. The second is the code page by which its bytes
    // become characters; the third and fourth are the counts of fonts and lines, one of each here.
    text.u16(2);
    text.u16(static_cast<uint16_t>(GetACP()));
    text.u16(1);
    text.u16(1);
    // One old font record: a face name of 32 bytes and five 32-bit values, the third being the
    // point size.
    text.str("Arial", 32);
    for (uint32_t v : {0u, 0u, 10u, 1u, 4u}) text.u32(v);
    for (uint16_t v : {2, 2, 0, 4, 1}) text.u16(v);
    text.b.insert(text.b.end(), {'h', 'i', 4, 4});
    // The mode and the size go in once the buffer is finished, because the size must match its
    // bytes exactly.
    b.u32(0);
    b.u32(static_cast<uint32_t>(text.b.size()));
    b.b.insert(b.b.end(), text.b.begin(), text.b.end());
    ASSERT_EQ(ReadStream(t, b.b, FALSE), S_OK);
    // The block in memory now has the current layout, so the header has to give the current size
    // and not the old one it was read with.
    EXPECT_EQ(t->Header().cbProps, static_cast<uint32_t>(TEXT_PROPS_SIZE));
    EXPECT_STREQ(t->Block()->font.face, L"Arial");
    EXPECT_EQ(t->Block()->font.pointSize, 14u);
    EXPECT_EQ(t->Block()->wordWrap, 1u);
    EXPECT_EQ(t->Block()->rotation, 3u);
    EXPECT_EQ(t->Block()->digits, 5u);
    EXPECT_STREQ(t->Block()->replace, L"N\x00e9#");
    EXPECT_EQ(t->Block()->number, 17);
    EXPECT_EQ(t->Block()->serialOn, 1u);
    EXPECT_EQ(TextOf(t), L"hi");

    // Mode 1: 56-byte paragraph records become the format snapshot.
    Bytes formats(b.b.begin(), b.b.begin() + OBJECT_HEADER_SIZE + TEXT_PROPS_ANSI);
    B records;
    // A face of 32 bytes and six 32-bit values make the 56 bytes of a record. The third value is
    // the point size and the sixth the alignment, where 4 comes back as EDIT_ALIGN_RIGHT. The zero
    // record after it closes the list, like the end record of the current form.
    records.str("Courier New", 32);
    for (uint32_t v : {0u, 0u, 16u, 1u, 0u, 4u}) records.u32(v);
    records.str("", 32);
    for (int i = 0; i < 6; ++i) records.u32(0);
    B tail;
    // The header and properties of the first stream serve again; only the part behind them is new.
    tail.b = formats;
    tail.u32(1);
    tail.u32(static_cast<uint32_t>(records.b.size()));
    tail.b.insert(tail.b.end(), records.b.begin(), records.b.end());
    TextObject* a = AddTextObject(label, OBJ_ADDRESS_TEXT, RECT{0, 0, 300, 200}, L"Line");
    a->Header();
    Bytes stream = tail.b;
    // The borrowed header still names the other kind, and ReadStream copies it into the object, so
    // the kind is changed first. Copying the header out and back avoids reading the byte array
    // through a struct pointer.
    ObjectHeader ah;
    std::memcpy(&ah, stream.data(), OBJECT_HEADER_SIZE);
    ah.nKind = OBJ_ADDRESS_TEXT;
    std::memcpy(stream.data(), &ah, OBJECT_HEADER_SIZE);
    ASSERT_EQ(ReadStream(a, stream, FALSE), S_OK);
    a->Editor()->RestoreParagraphFormats();
    a->Editor()->SelectAll(TRUE);
    EXPECT_EQ(a->Editor()->GetFontSize(), 16);
    EXPECT_EQ(a->Editor()->GetAlignment(), EDIT_ALIGN_RIGHT);
}

TEST_F(TextObjects, DamagedTextPartIsReportedAndNothingTaken) {
    Label label(&shell, nullptr, false);
    TextObject* source = AddTextObject(label, OBJ_FORMAT_TEXT, RECT{0, 0, 300, 200}, L"Stored text");
    // A copy of the bytes, not a view of the object: the cases below can change it freely, and it
    // outlives source, which leaves the label with the first Clear.
    const Bytes good = StreamOf(source, FALSE);
    // The offset of the size field: behind the header, the properties and the 4-byte mode.
    const size_t sizeAt = OBJECT_HEADER_SIZE + TEXT_PROPS_SIZE + 4;
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    Bytes longer = good;
    // This value is still positive as a signed 32-bit number, so a test for negative sizes does
    // not catch it; it has to be compared with what the stream really holds.
    uint32_t huge = 0x7FFFFFF0;
    std::memcpy(&longer[sizeAt], &huge, 4);
    cases.push_back({"size beyond the stream", longer});
    // The size field keeps its value while 7 of the promised bytes are gone.
    cases.push_back({"cut in the data", Bytes(good.begin(), good.end() - 7)});
    // Two bytes less than the offset of the size field leaves the properties whole and half of the
    // 4-byte mode.
    cases.push_back({"cut in the mode", Bytes(good.begin(), good.begin() + sizeAt - 2)});
    Bytes lines = good;
    // The size field is 4 bytes long and the line count sits 6 bytes into the buffer. Its low byte
    // becomes 255 for a text of one line, so the lengths agree and the contents do not.
    lines[sizeAt + 4 + 6] = 0xFF;  // the line count
    cases.push_back({"buffer the engine refuses", lines});
    for (const Case& c : cases) {
        TextObject* t = AddTextObject(label, OBJ_FORMAT_TEXT, RECT{0, 0, 300, 200}, L"Before");
        // Failure alone is not enough: the text from before must still be there, so Read may not
        // replace it until the new part has proved good.
        EXPECT_NE(ReadStream(t, c.bytes, TRUE), S_OK) << c.what;
        EXPECT_EQ(TextOf(t), L"Before") << c.what;
        // Empties the label for the next case; t must not be used after this.
        label.Clear(false);
    }

    // In a library the damaged label is refused as a whole.
    std::wstring path = TempPath(L"orv_text_damaged.ovl");
    {
        {
            Library create(path.c_str(), 0);
            ASSERT_TRUE(create.Create());
        }
        Library lib(path.c_str(), 0);
        ASSERT_TRUE(lib.Open(false));
        Label stored(&shell, nullptr, false);
        AddTextObject(stored, OBJ_FORMAT_TEXT, RECT{0, 0, 300, 200}, L"Stored text");
        CopyTextField(stored.Header().szName, LIBRARY_NAME_CHARS, L"Damaged");
        ASSERT_TRUE(lib.WriteLabel(&stored));
    }
    {
        // Raise the text size inside the stored object stream.
        orv::ComPtr<IStorage> root;
        ASSERT_EQ(orv::stg::OpenRoot(path.c_str(), orv::stg::Open::ReadWrite, &root), S_OK);
        orv::ComPtr<IEnumSTATSTG> e;
        root->EnumElements(0, nullptr, 0, e.ReleaseAndGetAddressOf());
        STATSTG st;
        bool patched = false;
        // The walk goes down two levels of storages without knowing their names and stops at the
        // first label with a stream 0000, its first object. The library was just made with a
        // single label, so that one is the right one.
        while (!patched && e->Next(1, &st, nullptr) == S_OK) {
            orv::ComPtr<IStorage> collection;
            if (st.type == STGTY_STORAGE &&
                root->OpenStorage(st.pwcsName, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                  collection.ReleaseAndGetAddressOf()) == S_OK) {
                orv::ComPtr<IEnumSTATSTG> labels;
                collection->EnumElements(0, nullptr, 0, labels.ReleaseAndGetAddressOf());
                STATSTG ls;
                while (!patched && labels->Next(1, &ls, nullptr) == S_OK) {
                    orv::ComPtr<IStorage> labelStorage;
                    orv::ComPtr<IStream> object;
                    if (ls.type == STGTY_STORAGE &&
                        collection->OpenStorage(ls.pwcsName, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                                labelStorage.ReleaseAndGetAddressOf()) == S_OK &&
                        labelStorage->OpenStream(L"0000", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                                 object.ReleaseAndGetAddressOf()) == S_OK) {
                        LARGE_INTEGER at = {};
                        // The stored stream has the same layout as the one made by StreamOf, so
                        // the same offset reaches the size field.
                        at.QuadPart = sizeAt;
                        object->Seek(at, STREAM_SEEK_SET, nullptr);
                        patched = orv::stg::WriteExact(object.Get(), &huge, 4) == S_OK;
                    }
                    // Next allocates the name and leaves it to the caller to free. This also runs
                    // in the pass that made the change, since the loop condition is tested
                    // afterwards.
                    CoTaskMemFree(ls.pwcsName);
                }
            }
            CoTaskMemFree(st.pwcsName);
        }
        ASSERT_TRUE(patched);
        // The inner storages write straight through to their parent, but a root opened in
        // transacted mode drops what is not committed before its release.
        root->Commit(STGC_DEFAULT);
    }
    Label back(&shell, nullptr, false);
    Library lib(path.c_str(), 0);
    ASSERT_TRUE(lib.Open(true));
    EXPECT_FALSE(lib.ReadLabel(L"Damaged", &back));
    // The file has to be closed first, because Windows does not delete a file that is held open
    // without delete sharing.
    lib.Close();
    DeleteFileW(path.c_str());
}

// --- Printing into the label bitmap -------------------------------------------------

// The bars of a postal band read column by column: each run of dark columns
// is one bar, tall when it reaches the band's top.
std::vector<int> ReadBars(const orv::MonoBitmap& page, int top, int bottom) {
    std::vector<int> bars;
    // The first pass finds the highest dark row of the whole band, which is the measure for a tall
    // bar. The second pass can then judge each bar as it ends.
    int tallTop = bottom;
    for (int x = 0; x < page.width(); ++x)
        for (int y = top; y < bottom; ++y)
            if (page.Dark(x, y)) tallTop = std::min(tallTop, y);
    bool inBar = false;
    int barTop = bottom;
    // Runs one column past the right edge, where nothing counts as dark, so that a bar touching
    // the last column is closed and counted too.
    for (int x = 0; x <= page.width(); ++x) {
        int first = bottom;
        for (int y = top; x < page.width() && y < bottom; ++y)
            if (page.Dark(x, y)) {
                first = y;
                break;
            }
        if (first < bottom) {
            // A bar is several columns wide and its top may be ragged, so the highest dark row of
            // the run counts.
            barTop = inBar ? std::min(barTop, first) : first;
            inBar = true;
        } else if (inBar) {
            // One row of tolerance: with the highest ink at row 100, a bar that starts at 100 or
            // 101 is tall and one that starts at 102 is short.
            bars.push_back(barTop <= tallTop + 1 ? 1 : 0);
            inBar = false;
        }
    }
    return bars;
}

// POSTNET digits from tall (1) and short (0) bars: frame, groups of five
// weighted 7 4 2 1 0 (11 is 0), frame.
std::wstring DecodePostnet(const std::vector<int>& bars) {
    // Two frame bars and at least one group of five make 7 bars, and both frame bars must be tall.
    // Anything else yields a question mark, which the callers' length check turns into a failure.
    if (bars.size() < 7 || (bars.size() - 2) % 5 != 0 || !bars.front() || !bars.back()) return L"?";
    std::wstring digits;
    static const int kWeights[5] = {7, 4, 2, 1, 0};
    // Starts behind the first frame bar and stops before the last. With 62 bars the groups begin
    // at 1, 6 and so on up to 56, which gives 12 digits, and bar 61 is left as the frame.
    for (size_t i = 1; i + 5 < bars.size(); i += 5) {
        int value = 0, tall = 0;
        for (int k = 0; k < 5; ++k) {
            // Bars 0 0 1 1 0 weigh 2 + 1 and give 3; bars 1 1 0 0 0 weigh 7 + 4 = 11, the code for
            // 0.
            value += bars[i + k] * kWeights[k];
            tall += bars[i + k];
        }
        // Each digit has exactly two tall bars, so a single misread bar spoils the group instead
        // of giving a wrong digit.
        if (tall != 2) return L"?";
        digits += static_cast<wchar_t>(L'0' + (value == 11 ? 0 : value));
    }
    return digits;
}

TEST_F(TextObjects, PrintedAddressCarriesItsPostnetBelow) {
    for (int dpi : {203, 300}) {
        UsePrinter(&shell, dpi);
        Label label(&shell, nullptr, false);
        const int w = label.PrintWidth();
        // The box is as wide as the label and one inch high at either resolution, which leaves
        // room for three lines and the band.
        TextObject* address = AddTextObject(label, OBJ_ADDRESS_TEXT, RECT{0, 0, w - 1, dpi},
                                            L"Ann Lee\r\n1234 Main St\r\nSpringfield IL 62704-1234");
        address->Block()->barcodePosition = 2;
        ASSERT_EQ(address->HandleMessage(0, OBJMSG_PREPARE_PRINT), 1);
        address->Recompute();
        ASSERT_GT(address->Block()->barcodeHeight, 0);
        wchar_t code[80];
        ASSERT_TRUE(GetPostalCodeString(&label, code, 80, address->Block()->country));
        // The expected code is put together from the street line by itself; when the line gives no
        // delivery point, 99 takes its place.
        const int point = DeliveryPointFromLine(L"1234 Main St");
        wchar_t expected[32];
        _snwprintf(expected, 31, L"62704-1234-%02d", point < 0 ? 99 : point);
        // _snwprintf writes no terminating zero when the text fills the count, so one is set by
        // hand.
        expected[31] = 0;
        EXPECT_STREQ(code, expected);

        orv::MonoBitmap page;
        ASSERT_TRUE(PrintLabel(&label, &page));
        EXPECT_EQ(address->PostalState(), 0);
        const RECT& d = address->device;
        // With position 2 the band takes the lowest rows of the box. The upper bound is exclusive,
        // so + 1 takes in the bottom row itself.
        std::vector<int> bars = ReadBars(page, d.bottom - address->Block()->barcodeHeight, d.bottom + 1);
        // 62 bars are two frame bars and 12 groups of five: 5 + 4 + 2 digits of the code and one
        // check digit.
        EXPECT_EQ(bars.size(), 62u) << dpi;
        std::wstring digits = DecodePostnet(bars);
        ASSERT_EQ(digits.size(), 12u) << dpi;
        std::wstring plain;
        for (const wchar_t* p = expected; *p; ++p)
            if (*p != L'-') plain += *p;
        EXPECT_EQ(digits.substr(0, 11), plain) << dpi;
        // The check digit fills the sum of all digits up to a multiple of 10, so the bars can be
        // verified without knowing which digit was expected.
        int sum = 0;
        for (wchar_t c : digits) sum += c - L'0';
        EXPECT_EQ(sum % 10, 0) << "check digit";
        // The text stays above the band.
        int textInk = 0;
        for (int y = d.top; y < d.bottom - address->Block()->barcodeHeight; ++y)
            for (int x = d.left; x < d.right; ++x) textInk += page.Dark(x, y) ? 1 : 0;
        EXPECT_GT(textInk, 100);
    }
}

TEST_F(TextObjects, PostalBandStatesFollowThePostcode) {
    Label label(&shell, nullptr, false);
    TextObject* address =
        AddTextObject(label, OBJ_ADDRESS_TEXT, RECT{0, 0, 380, 200}, L"Ann Lee\r\nSpringfield IL 62704");
    address->Block()->barcodePosition = 1;
    address->HandleMessage(0, OBJMSG_PREPARE_PRINT);
    address->Recompute();
    orv::MonoBitmap page;
    ASSERT_TRUE(PrintLabel(&label, &page));
    EXPECT_EQ(address->PostalState(), -2);  // five digits without the notice flag
    label.DesignerSettings().gen.dwFlags |= GF_POSTNET5_THIS_PRINT;
    ASSERT_TRUE(PrintLabel(&label, &page));
    EXPECT_EQ(address->PostalState(), 0);
    // The flag is cleared again so that it has no part in the results for the other country.
    label.DesignerSettings().gen.dwFlags &= ~static_cast<uint32_t>(GF_POSTNET5_THIS_PRINT);
    // UK postcodes (packed, without blanks): RM4SCC for 5 to 8 characters.
    address->Block()->barcodeCountry = 0;
    for (const auto& c : {std::make_pair(L"SW1A1AA", 0), std::make_pair(L"AB1", -2), std::make_pair(L"SW1A1AAXX", 1)}) {
        // The postcode has to be in the contact before SetupPostalBarcode runs for it. The three
        // texts have 7, 3 and 9 characters, which gives one accepted, one too short (-2) and one
        // too long (1).
        label.Contact()->SetField(CF_PACKED_ZIP, c.first);
        address->Block()->country = 8;
        address->SetupPostalBarcode();
        ASSERT_GT(address->Block()->barcodeHeight, 0);
        ASSERT_TRUE(PrintLabel(&label, &page));
        EXPECT_EQ(address->PostalState(), c.second) << orvtest::Narrow(c.first);
        // The symbology follows the country, not the postcode: it is expected for the refused
        // codes as well.
        EXPECT_EQ(address->PostalBarcode()->Kind(), static_cast<uint32_t>(BCK_RM4SCC));
    }
    // Without a contact record there is no postcode.
    Label bare(&shell, nullptr, false);
    TextObject* lone = AddTextObject(bare, OBJ_ADDRESS_TEXT, RECT{0, 0, 380, 200}, L"Nobody");
    lone->Block()->barcodePosition = 2;
    lone->Recompute();
    ASSERT_TRUE(PrintLabel(&bare, &page));
    EXPECT_EQ(lone->PostalState(), -1);
}

TEST_F(TextObjects, SerialNumbersAdvancePerPrintedCopy) {
    auto print = [&](const wchar_t* text, TextObject** made, Label& label) {
        *made = AddTextObject(label, OBJ_FORMAT_TEXT, RECT{10, 10, 370, 150}, text);
    };
    Label label(&shell, nullptr, false);
    TextObject* serial = nullptr;
    print(L"No. #N#", &serial, label);
    CopyTextField(serial->Block()->replace, 16, L"#N#");
    // Starting at 7 with a step of 3, three prints show 7, 10 and 13, and the block then holds 16,
    // the number for the next copy.
    serial->Block()->number = 7;
    serial->Block()->increment = 3;
    serial->Block()->serialOn = 1;
    serial->Recompute();
    for (const wchar_t* expected : {L"No. 7", L"No. 10", L"No. 13"}) {
        orv::MonoBitmap copy, reference;
        ASSERT_TRUE(PrintLabel(&label, &copy));
        // The reference is an ordinary text in the same rectangle of a label of its own, so any
        // difference in the dots comes from the replacement of the serial number.
        Label plain(&shell, nullptr, false);
        TextObject* ref = nullptr;
        print(expected, &ref, plain);
        ASSERT_TRUE(PrintLabel(&plain, &reference));
        // Two blank bitmaps would also be equal, so the copy must hold some ink before the
        // comparison means anything.
        EXPECT_GT(DarkDots(copy), 50);
        EXPECT_TRUE(Same(copy, reference)) << "a copy differs from its plain text";
        EXPECT_EQ(TextOf(serial), L"No. #N#");  // the text edited keeps the replace string
    }
    EXPECT_EQ(serial->Block()->number, 16);
    // Increment 0 or no replace string: the number stays.
    serial->Block()->increment = 0;
    orv::MonoBitmap copy;
    PrintLabel(&label, &copy);
    EXPECT_EQ(serial->Block()->number, 16);
}

TEST_F(TextObjects, MergedTextGoesToTheLabelInfoAndTheEditedTextStays) {
    Label label(&shell, nullptr, false);
    ContactRecord* c = label.EnsureContact();
    c->SetField(CF_LAST_NAME, L"Smith");
    c->SetField(CF_CITY, L"Springfield");
    // A phone number is found by the label stored with it, here Office, which the text below uses
    // as a field name.
    CopyTextField(c->phone[0][PHONE_LABEL], CONTACT_SHORT_CHARS, L"Office");
    CopyTextField(c->phone[0][PHONE_NUMBER], CONTACT_SHORT_CHARS, L"555 0100");
    // The literal is split before City because C is a hexadecimal digit: written in one piece, the
    // escape for the opening mark would take it in and give another character.
    TextObject* t = AddTextObject(label, OBJ_FORMAT_TEXT, RECT{10, 10, 370, 150},
                                  L"Dear \x00ABLast Name\x00BB of \x00AB"
                                  L"City\x00BB, \x00ABOffice\x00BB");
    // Never drawn through the merge path before: an empty value.
    Label fresh(&shell, nullptr, false);
    TextObject* never = AddTextObject(fresh, OBJ_FORMAT_TEXT, RECT{10, 10, 370, 150}, L"Plain");
    // Null tells a text without any merged rendering from one whose merged result is known.
    EXPECT_EQ(never->EditorImpl()->GetMergedText(), nullptr);

    // The flag is tried with both values, since a merge that simply set or cleared it would pass
    // one of the two checks.
    t->Editor()->SetModified(TRUE);
    orv::MonoBitmap page;
    ASSERT_TRUE(PrintLabel(&label, &page));
    EXPECT_TRUE(t->Editor()->IsModified());  // merging restores the flag
    t->Editor()->SetModified(FALSE);
    t->RenderText();
    EXPECT_FALSE(t->Editor()->IsModified());
    EXPECT_EQ(TextOf(t),
              L"Dear \x00ABLast Name\x00BB of \x00AB"
              L"City\x00BB, \x00ABOffice\x00BB");
    // A text a caller keeps (merge printing keeps the user's while it
    // prints records) outlives a merged print in between.
    ASSERT_TRUE(t->Editor()->SaveBuffer());
    t->Editor()->SetText(L"Record of \x00ABLast Name\x00BB");
    ASSERT_TRUE(PrintLabel(&label, &page));
    ASSERT_TRUE(t->Editor()->RestoreBuffer());
    EXPECT_EQ(TextOf(t),
              L"Dear \x00ABLast Name\x00BB of \x00AB"
              L"City\x00BB, \x00ABOffice\x00BB");
    // Prints once more with the restored text, so the merged text checked further down comes from
    // it and not from the record text.
    ASSERT_TRUE(PrintLabel(&label, &page));

    std::wstring path = TempPath(L"orv_text_info.xml");
    void* config = XmlConfigOpen(path.c_str());
    ASSERT_NE(config, nullptr);
    never->HandleMessage(reinterpret_cast<INT_PTR>(config), OBJMSG_WRITE_INFO);
    // The buffer starts with x, so the empty string expected below shows that the call wrote it.
    wchar_t value[200] = L"x";
    GetKdiConfigStringEx(config, L"FormatText\tobject\t0", L"Text", value, 200);
    EXPECT_STREQ(value, L"");
    t->HandleMessage(reinterpret_cast<INT_PTR>(config), OBJMSG_WRITE_INFO);  // the same slot: replaces it
    ASSERT_TRUE(XmlConfigWrite(config, nullptr));
    XmlConfigClose(config);
    // The file itself, read as text.
    std::ifstream in(path.c_str(), std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being read as the
    // declaration of a function.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Takes the file as 16-bit characters, two bytes each. A byte order mark would stay as the
    // first character and does not disturb the searches.
    std::wstring xml(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    // No area code: the number alone.
    const wchar_t* merged = t->EditorImpl()->GetMergedText();
    ASSERT_NE(merged, nullptr);
    // The merged text ends with a line break, which GetText does not show; the search in the file
    // therefore looks for the line without it.
    EXPECT_STREQ(merged, L"Dear Smith of Springfield, 555 0100\r\n");
    EXPECT_NE(xml.find(L"Dear Smith of Springfield, 555 0100"), std::wstring::npos);
    EXPECT_NE(xml.find(L"FormatText"), std::wstring::npos);
    in.close();
    DeleteFileW(path.c_str());

    // Undo after a merged rendering never brings merged values into the text.
    t->Editor()->SelectAll(FALSE);
    t->Editor()->InsertText(L"!");
    t->RenderText();
    t->Editor()->Undo();
    EXPECT_EQ(TextOf(t).find(L"Smith"), std::wstring::npos);
    EXPECT_NE(TextOf(t).find(L"\x00ABLast Name\x00BB"), std::wstring::npos);
}

// Rows of ink: the bands of consecutive rows that hold a dark dot.
std::vector<std::pair<int, int>> InkBands(HDC dc, int w, int h) {
    std::vector<std::pair<int, int>> bands;
    bool in = false;
    for (int y = 0; y < h; ++y) {
        bool ink = false;
        for (int x = 0; x < w && !ink; ++x) ink = GetPixel(dc, x, y) == RGB(0, 0, 0);
        if (ink && !in) bands.push_back({y, y});
        if (ink) bands.back().second = y;
        in = ink;
    }
    return bands;
}

TEST_F(TextObjects, ScreenAndPrintBreakLinesAlike) {
    for (int dpi : {203, 300}) {
        UsePrinter(&shell, dpi);
        Label label(&shell, nullptr, false);
        // One and a half inches by two at either resolution, so the text has the same width to
        // break in: 304 dots at 203 dpi, 450 at 300.
        const int w = dpi * 3 / 2, h = dpi * 2;
        TextObject* t = AddTextObject(label, OBJ_FORMAT_TEXT, RECT{0, 0, w, h},
                                      L"The quick brown fox jumps over the lazy dog and keeps running far away");
        // Wrapping is on and shrinking off, so a long text has to break into lines and cannot
        // escape by getting smaller.
        t->Block()->wordWrap = 1;
        t->Block()->shrink = 0;
        t->Recompute();
        orv::MonoBitmap page;
        ASSERT_TRUE(PrintLabel(&label, &page));
        std::vector<std::pair<int, int>> printed = InkBands(page.dc(), page.width(), page.height());
        HBITMAP screen = t->Editor()->ScreenBitmap();
        ASSERT_NE(screen, nullptr);
        BITMAP bm;
        GetObjectW(screen, sizeof bm, &bm);
        orv::UniqueDC memory(CreateCompatibleDC(nullptr));
        // Declared after the device context, the guard is destroyed before it.
        orv::SelectGuard select(memory.get(), screen);
        std::vector<std::pair<int, int>> shown = InkBands(memory.get(), bm.bmWidth, bm.bmHeight);
        // Printed rows are divided by this to get screen rows. If it were 3, a line printed at row
        // 100 would be expected near screen row 33, with 3 rows allowed either way for rounding.
        const int divisor = label.Geometry().divisor;
        // Fewer than three lines would say little about where the lines break.
        ASSERT_GE(printed.size(), 3u) << dpi;
        ASSERT_EQ(shown.size(), printed.size()) << dpi;
        for (size_t i = 0; i < printed.size(); ++i)
            EXPECT_NEAR(shown[i].first, printed[i].first / divisor, 3) << dpi << " line " << i;
    }
}

TEST_F(TextObjects, ShrinkToFitKeepsTheTextInsideItsBox) {
    for (int dpi : {203, 300}) {
        UsePrinter(&shell, dpi);
        Label label(&shell, nullptr, false);
        TextObject* t = AddTextObject(label, OBJ_FORMAT_TEXT, RECT{20, 20, 20 + dpi, 20 + dpi / 3},
                                      L"A line far too long to fit this little box unwrapped\r\nand a second");
        ASSERT_EQ(t->Block()->wordWrap, 0u);
        // A copy of the box from before the print, so the ink is measured against the rectangle
        // that was asked for.
        const RECT box = t->device;
        orv::MonoBitmap page;
        ASSERT_TRUE(PrintLabel(&label, &page));
        EXPECT_TRUE(t->EditorImpl()->Engine()->IsShrunk()) << dpi;
        // Starts inside out, so the first dark dot sets all four edges. On a blank page the right
        // edge stays below the left and the width check at the end fails.
        RECT ink = {LONG_MAX, LONG_MAX, -1, -1};
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (page.Dark(x, y)) {
                    ink.left = std::min<LONG>(ink.left, x);
                    ink.top = std::min<LONG>(ink.top, y);
                    ink.right = std::max<LONG>(ink.right, x);
                    ink.bottom = std::max<LONG>(ink.bottom, y);
                }
        EXPECT_GE(ink.left, box.left) << dpi;
        EXPECT_GE(ink.top, box.top) << dpi;
        EXPECT_LE(ink.right, box.right) << dpi;
        EXPECT_LE(ink.bottom, box.bottom) << dpi;
        // The opposite limit: shrinking may not go much further than the box demands, so the ink
        // has to span more than three quarters of its width.
        EXPECT_GT(ink.right - ink.left, (box.right - box.left) * 3 / 4) << "the width is used";
    }
}

// --- Cost of large and shrunk texts (run apart: they report their times) ------

// A stored font size no size box gives (a damaged library: 3,000 points)
// is read as the largest the box gives, 300 points: the label loads and
// prints, its text shrunk into its box. The time it took is reported, not
// judged: a text laid out at its stored size would take the entry's time-out.
TEST_F(TextObjects, TimedAHugeStoredFontSizeLoadsAsTheLargestTheBoxGives) {
    UsePrinter(&shell, 300);
    std::wstring path = TempPath(L"orv_text_huge.ovl");
    shell.SetLibraryPath(path);
    {
        Library create(path.c_str(), 0);
        ASSERT_TRUE(create.Create());
    }
    Label source(&shell, nullptr, false);
    AddTextObject(source, OBJ_FORMAT_TEXT, RECT{20, 20, 620, 220}, L"Damaged\r\nfont size");
    CopyTextField(source.Header().szName, LIBRARY_NAME_CHARS, L"Huge");
    {
        Library lib(path.c_str(), 0);
        ASSERT_TRUE(lib.Open(false));
        ASSERT_TRUE(lib.WriteLabel(&source));
    }
    // Every size the stream holds: the property block's and each font
    // record's of the editor buffer.
    ASSERT_TRUE(RewriteStoredObject(path, L"Huge", 0, [](Bytes& b) {
        const uint32_t huge = 3000;
        // The property block starts with its font: 32 wide characters for the face and two 32-bit
        // values take 72 bytes, and the point size follows.
        std::memcpy(&b[OBJECT_HEADER_SIZE + 72], &huge, 4);
        // The 8 bytes are the mode and the size in front of the editor buffer.
        const size_t buffer = OBJECT_HEADER_SIZE + TEXT_PROPS_SIZE + 8;
        uint16_t fonts = 0;
        std::memcpy(&fonts, &b[buffer + 4], 2);
        // The font records start 8 bytes into the buffer and take 84 bytes each: 64 for the face
        // and five 32-bit values. The point size lies at 72 within a record, as in the property
        // block.
        for (size_t i = 0; i < fonts; ++i) std::memcpy(&b[buffer + 8 + 84 * i + 72], &huge, 4);
    }));
    // The difference of two tick counts is taken unsigned, so it stays right when the counter
    // wraps in between.
    const DWORD start = GetTickCount();
    Label back(&shell, nullptr, false);
    {
        Library lib(path.c_str(), 0);
        ASSERT_TRUE(lib.Open(true));
        ASSERT_TRUE(lib.ReadLabel(L"Huge", &back));
    }
    orv::MonoBitmap page;
    ASSERT_TRUE(PrintLabel(&back, &page));
    RecordProperty("loaded_and_printed_ms", static_cast<int>(GetTickCount() - start));
    auto* t = static_cast<TextObject*>(back.At(0));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Block()->font.pointSize, 300u);
    t->Editor()->SelectParagraph(0);
    EXPECT_EQ(t->Editor()->GetFontSize(), 300);
    // At 300 dpi, 300 points are 1250 dots for one line, while the box is 200 dots high, so the
    // text cannot fit unshrunk.
    EXPECT_TRUE(t->EditorImpl()->Engine()->IsShrunk());
    EXPECT_GT(DarkDots(page), 1000);
    DeleteFileW(path.c_str());
}

// A text shrunk far (the largest size in a small box) is laid out and
// printed at the size it comes out, its ink inside its box; the time is
// reported beside the result.
TEST_F(TextObjects, TimedAShrunkTextCostsWhatItsPrintedSizeCosts) {
    UsePrinter(&shell, 300);
    Label label(&shell, nullptr, false);
    std::wstring text;
    for (int i = 0; i < 20; ++i) text += L"The largest size in a small box, line after line of words\r\n";
    TextObject* t = AddTextObject(label, OBJ_FORMAT_TEXT, RECT{20, 20, 620, 220}, text.c_str());
    // The size acts on the selection, so the whole text is selected first; otherwise part of it
    // would keep its old size.
    t->Editor()->SelectAll(TRUE);
    t->Editor()->SetFontSize(EDIT_MAX_POINT_SIZE);
    const DWORD start = GetTickCount();
    // Lies inside the timed stretch on purpose: the layout and the shrinking belong to the cost,
    // not just the print.
    t->Recompute();
    orv::MonoBitmap page;
    ASSERT_TRUE(PrintLabel(&label, &page));
    RecordProperty("drawn_ms", static_cast<int>(GetTickCount() - start));
    EXPECT_TRUE(t->EditorImpl()->Engine()->IsShrunk());
    EXPECT_LT(t->EditorImpl()->Engine()->ShrinkFactor(), 50);
    EXPECT_GT(DarkDots(page), 1000);
}

TEST_F(TextObjects, AddressBoxGrowsToHoldItsPostalBand) {
    Label label(&shell, nullptr, false);
    TextObject* address =
        AddTextObject(label, OBJ_ADDRESS_TEXT, RECT{300, 10, 340, 15}, L"Ann Lee\r\nSpringfield IL 62704");
    address->Block()->barcodePosition = 1;
    address->Recompute();
    const TEXT_PROPS* p = address->Block();
    ASSERT_GT(p->barcodeWidth, 100);
    // POSTNET of the sample ZIP+4 with delivery point: 62 bars at 22 bars an inch.
    EXPECT_NEAR(p->barcodeWidth, 62 * 203 / 22, 12);
    EXPECT_EQ(address->device.right - address->device.left, p->barcodeWidth);
    EXPECT_LE(address->device.right, label.PrintWidth());  // moved left to stay inside
    EXPECT_EQ(address->device.bottom - address->device.top, p->barcodeHeight);
    EXPECT_EQ(address->minWidth, p->barcodeWidth);
    // The least height for later sizing is 32 more than the band, although the box just computed
    // is exactly as high as the band.
    EXPECT_EQ(address->minHeight, p->barcodeHeight + 32);
    // Without a position the box keeps its size and tracks freely.
    address->Block()->barcodePosition = 0;
    // With the band switched off, the box from 10 to 60 must keep its width of 50, and the least
    // width left by the band must be gone.
    address->SetDeviceRect(RECT{10, 10, 60, 40});
    address->Recompute();
    EXPECT_EQ(address->device.right - address->device.left, 50);
    EXPECT_EQ(address->minWidth, 0);
}

TEST_F(TextObjects, EditQueryAndFieldInsertion) {
    Label label(&shell, nullptr, false);
    TextObject* t = AddTextObject(label, OBJ_FORMAT_TEXT, RECT{0, 0, 300, 100}, L"Hi ");
    EXPECT_EQ(t->HandleMessage(0, OBJMSG_QUERY_EDIT), 0);  // not selected
    t->header.fSelected = 1;
    // FALSE clears the selection; the bits in 0x4C0 are expected to be off without selected text
    // and on after select all.
    t->Editor()->SelectAll(FALSE);
    INT_PTR mask = t->HandleMessage(0, OBJMSG_QUERY_EDIT);
    EXPECT_EQ(mask & 0x200, 0x200);
    EXPECT_EQ(mask & EDITMASK_INSERT_FIELD, EDITMASK_INSERT_FIELD);
    EXPECT_EQ(mask & 0x4C0, 0);
    t->HandleMessage(0, 6045);  // select all
    EXPECT_EQ(t->HandleMessage(0, OBJMSG_QUERY_EDIT) & 0x4C0, 0x4C0);
    t->Editor()->SelectAll(FALSE);
    // Places the caret behind the blank of Hi. The second field is expected right after the first,
    // so each insertion must leave the caret behind what it put in.
    t->EditorImpl()->Engine()->SetCaretOffset(3);
    t->HandleMessage(0, ID_INSERT_FIELD_FIRST + 3);  // field 3: Last Name
    t->HandleMessage(0, ID_INSERT_PHONE_FIRST);      // the settings' phone label 0
    EXPECT_EQ(TextOf(t), L"Hi \x00ABLast Name\x00BB\x00AB" + label.Store().PhoneLabel(0) + L"\x00BB");
    // An address text does not offer field insertion, even when it is selected.
    TextObject* a = AddTextObject(label, OBJ_ADDRESS_TEXT, RECT{0, 100, 300, 200}, L"x");
    a->header.fSelected = 1;
    EXPECT_EQ(a->HandleMessage(0, OBJMSG_QUERY_EDIT) & EDITMASK_INSERT_FIELD, 0);
}

TEST_F(TextObjects, StyleToggleOverAMixedSelection) {
    Label label(&shell, nullptr, false);
    TextObject* t = AddTextObject(label, OBJ_FORMAT_TEXT, RECT{0, 0, 300, 100}, L"bold plain");
    TextEditor* e = t->Editor();
    e->SelectParagraph(0);
    EXPECT_EQ(e->GetStyleState(1), 1);  // off over all of it
    // Selects the four letters of bold, so the whole paragraph afterwards holds both states.
    t->EditorImpl()->Engine()->SetSelection(0, 4);
    // With TRUE the style is toggled; with FALSE, as further down, the given styles replace the
    // whole set, which is why bold goes off there.
    e->SetStyle(1, TRUE);
    e->SelectParagraph(0);
    EXPECT_EQ(e->GetStyleState(1), 2);  // partly bold
    e->SetStyle(1, TRUE);
    EXPECT_EQ(e->GetStyleState(1), 1);  // a mixed style goes off
    e->SetStyle(1, TRUE);
    EXPECT_EQ(e->GetStyleState(1), 0);
    e->SetStyle(2 | 4, FALSE);  // exactly italic and underline
    EXPECT_EQ(e->GetStyleState(1), 1);
    EXPECT_EQ(e->GetStyleState(2), 0);
    EXPECT_EQ(e->GetStyleState(4), 0);
    // Paragraph selection across an empty paragraph: each takes only its own.
    e->SetText(L"A\r\n\r\nB");
    // The last paragraph is set before the empty one, so a selection that reached into a neighbour
    // would show as a wrong entry in the list below.
    e->SelectParagraph(2);
    e->SetAlignment(EDIT_ALIGN_RIGHT);
    e->SelectParagraph(1);
    e->SetAlignment(EDIT_ALIGN_CENTRE);
    std::vector<uint32_t> aligns;
    // No paragraph is long enough to wrap, so the list has one line for each of the three, the
    // empty one included.
    for (EditLine* l = t->EditorImpl()->Engine()->FirstLine(); l; l = l->next) aligns.push_back(l->alignment);
    EXPECT_EQ(aligns, (std::vector<uint32_t>{EDIT_ALIGN_LEFT, EDIT_ALIGN_CENTRE, EDIT_ALIGN_RIGHT}));
    e->SelectParagraph(0);
    // 3 is not one of the alignments, and the call must refuse it.
    EXPECT_FALSE(e->SetAlignment(3));
    EXPECT_TRUE(e->SetAlignment(EDIT_ALIGN_CENTRE));
    EXPECT_EQ(e->GetAlignment(), EDIT_ALIGN_CENTRE);
}

TEST_F(TextObjects, FuzzedStreamsAreRefusedOrWhole) {
    Label label(&shell, nullptr, false);
    ContactRecord* c = label.EnsureContact();
    c->SetField(CF_LAST_NAME, L"Lee");
    TextObject* free =
        AddTextObject(label, OBJ_FORMAT_TEXT, RECT{0, 0, 300, 100}, L"Dear \x00ABLast Name\x00BB\r\n#N#");
    CopyTextField(free->Block()->replace, 16, L"#N#");
    free->Block()->serialOn = 1;
    TextObject* address =
        AddTextObject(label, OBJ_ADDRESS_TEXT, RECT{0, 120, 380, 300}, L"Ann Lee\r\nSpringfield IL 62704");
    address->Block()->barcodePosition = 2;
    // The order matters: the remainder of the round by 3 picks the seed here and the fitting kind
    // of object below, 0 for the free text and 1 and 2 for the address.
    const Bytes seeds[] = {StreamOf(free, FALSE), StreamOf(address, FALSE), StreamOf(address, TRUE)};
    // A fixed start value makes each run go through the same damage, so a failing round can be
    // repeated.
    std::mt19937 rng(1812);
    int accepted = 0;
    for (int round = 0; round < 450; ++round) {
        Bytes bytes = seeds[round % 3];
        switch (rng() % 4) {
            // Cuts anywhere from just behind the header to the full length. The header stays whole
            // because ReadStream copies it without checking the length.
            case 0: bytes.resize(OBJECT_HEADER_SIZE + rng() % (bytes.size() - OBJECT_HEADER_SIZE + 1)); break;
            case 1:  // the mode and size of the text part
                // Puts the round number, 0 to 449, into the low two bytes of the mode or the size.
                // The high bytes stay, so many of the values are wrong but plausible.
                std::memcpy(&bytes[OBJECT_HEADER_SIZE + TEXT_PROPS_SIZE + (rng() % 2) * 4], &round, 2);
                break;
            case 2:
                // May hit any byte, the header and its kind and sizes included.
                for (int n = 0; n < 30; ++n) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
                break;
            case 3:
                // Leaves the mode and the size correct and fills the data with noise, so the
                // damage gets past the outer checks to the code that reads the records.
                for (size_t i = OBJECT_HEADER_SIZE + TEXT_PROPS_SIZE + 8; i < bytes.size(); ++i)
                    bytes[i] = static_cast<uint8_t>(rng());
                break;
        }
        Label target(&shell, nullptr, false);
        // Gives the label a postcode, so an accepted address has something to make its postal band
        // from when it is printed.
        target.EnsureContact()->SetField(CF_ZIP, L"62704-1234");
        TextObject* t =
            AddTextObject(target, round % 3 ? OBJ_ADDRESS_TEXT : OBJ_FORMAT_TEXT, RECT{0, 0, 300, 200}, L"x");
        // A refusal is a correct outcome here; just the accepted streams have to prove themselves
        // further.
        if (ReadStream(t, bytes, TRUE) != S_OK) continue;
        ++accepted;
        // What was accepted draws and writes again.
        t->Recompute();
        orv::MonoBitmap page;
        ASSERT_TRUE(PrintLabel(&target, &page));
        StreamOf(t, FALSE);
    }
    // If all rounds were refused, the drawing and writing above would not have been tried at all.
    EXPECT_GT(accepted, 0);
}

}  // namespace
