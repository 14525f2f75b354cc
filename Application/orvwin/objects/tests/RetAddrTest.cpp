// The return address object: its lines, drawing, unique names, and loading
// its text by name from a real label library: while another reader (this
// process printing selected labels) holds the library, while a writer holds
// it, and after the name was deleted.
#include "OrvTest.h"

#include <cstring>

#include "ObjectTestKit.h"
#include "RetAddr.h"

namespace {

// Fills a block as an object would hold it, splits it and copies out all RETADDR_LINES lines.
// Lines the text does not have come back as empty strings, so each expected list has six entries.
// The copies are needed because the block is local.
std::vector<std::wstring> Lines(const wchar_t* text) {
    RETADDR_PROPS b = {};
    CopyTextField(b.text, RETADDR_TEXT_CHARS, text);
    SplitReturnAddressLines(&b);
    std::vector<std::wstring> lines;
    for (int i = 0; i < RETADDR_LINES; ++i) lines.push_back(ReturnAddressLine(&b, i));
    return lines;
}

TEST(ReturnAddressLines, SplitTable) {
    using L = std::vector<std::wstring>;
    // Only the pair CR LF ends a line. Lines past the sixth are dropped, an empty line in the
    // middle keeps its place, and a final CR LF adds nothing that can be seen.
    EXPECT_EQ(Lines(L"A\r\nB\r\nC"), (L{L"A", L"B", L"C", L"", L"", L""}));
    EXPECT_EQ(Lines(L"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8"), (L{L"1", L"2", L"3", L"4", L"5", L"6"}));
    EXPECT_EQ(Lines(L"A\r\n\r\nC\r\n"), (L{L"A", L"", L"C", L"", L"", L""}));
    EXPECT_EQ(Lines(L"A\rB\nC"), (L{L"A\rB\nC", L"", L"", L"", L"", L""}));  // lone breaks stay
    EXPECT_EQ(Lines(L""), (L{L"", L"", L"", L"", L"", L""}));
    RETADDR_PROPS b = {};
    // Fills the whole array and leaves no terminator. The split must put one in the last unit, so
    // one character fewer than the array holds is left.
    std::wmemset(b.text, L'x', RETADDR_TEXT_CHARS);  // unterminated: cut at the last unit
    SplitReturnAddressLines(&b);
    EXPECT_EQ(std::wstring(ReturnAddressLine(&b, 0)).size(), size_t(RETADDR_TEXT_CHARS - 1));
    ResetReturnAddressLines(&b);
    EXPECT_EQ(b.text[0], 0);
    for (uint32_t line : b.lines) EXPECT_EQ(line, 0u);
}

// The name is the first line that is not blank, without its leading white space. In the second
// case line one is empty, line two holds two spaces, and line three gives the name once its
// leading space is gone. Text with no such line, or a null pointer, gives an empty name.
TEST(ReturnAddressLines, NameOfANewAddressTable) {
    const struct {
        const wchar_t* text;
        std::wstring name;
    } cases[] = {
        {L"Anna Berg\r\nMain Street 1", L"Anna Berg"},
        {L"\r\n  \r\n Anna Berg\r\nMain Street 1", L"Anna Berg"},  // never an empty name
        {L"\tKaltrix Ltd", L"Kaltrix Ltd"},
        {L"\r\n \r\n", L""},
        {L"", L""},
        {nullptr, L""},
    };
    for (const auto& c : cases) EXPECT_EQ(ReturnAddressNameFromText(c.text), c.name) << orvtest::Narrow(c.name);
    // A name holds at most 51 characters, so 60 are cut to 51.
    EXPECT_EQ(ReturnAddressNameFromText(std::wstring(60, L'n').c_str()), std::wstring(51, L'n'));
}

// Dark dots of a block drawn at printer scale (203 dpi).
struct Ink {
    int count = 0;
    // Starts inside out so that the first dark dot sets all four edges. Right and bottom are
    // exclusive. If nothing was drawn the values stay as they are here and must not be used for
    // sizes.
    RECT box = {INT_MAX, INT_MAX, -1, -1};
    std::vector<int> rows;  // dark dots per row
};

// Draws the block at the origin of a 400 x 300 page and measures it dot by dot. Ink beyond the
// page is not counted, so the texts must be short.
Ink Draw(const RETADDR_PROPS& b) {
    ShellRecorder shell;
    orv::MonoBitmap bm;
    // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(bm.Create(400, 300));
    DrawReturnAddress(bm.dc(), true, 0, 0, &b, &shell);
    // GDI may still hold drawing calls in its batch. They must be carried out before the bits are
    // read.
    GdiFlush();
    Ink ink;
    ink.rows.assign(300, 0);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            if (bm.Dark(x, y)) {
                ++ink.count;
                ++ink.rows[y];
                ink.box.left = std::min<LONG>(ink.box.left, x);
                ink.box.top = std::min<LONG>(ink.box.top, y);
                ink.box.right = std::max<LONG>(ink.box.right, x + 1);
                ink.box.bottom = std::max<LONG>(ink.box.bottom, y + 1);
            }
    return ink;
}

// A 10-point Arial block with its lines already split. The two switches apply to the first line
// only.
RETADDR_PROPS Block(const wchar_t* text, bool bold = false, bool larger = false) {
    RETADDR_PROPS b = {};
    wcscpy(b.font.lfFaceName, L"Arial");
    b.font.lfWeight = FW_NORMAL;
    b.pointSize = 10;
    b.firstBold = bold;
    b.firstLarger = larger;
    CopyTextField(b.text, RETADDR_TEXT_CHARS, text);
    SplitReturnAddressLines(&b);
    return b;
}

TEST(ReturnAddressDrawing, LinesFontAndSpacing) {
    // Blank lines take no space; a text of eight lines prints six.
    EXPECT_EQ(Draw(Block(L"Anna\r\n\r\nBerg")).rows, Draw(Block(L"Anna\r\nBerg")).rows);
    EXPECT_EQ(Draw(Block(L"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8")).rows,
              Draw(Block(L"1\r\n2\r\n3\r\n4\r\n5\r\n6")).rows);
    // Drawn one dot right and below the origin.
    Ink plain = Draw(Block(L"HH\r\nHH"));
    EXPECT_GE(plain.box.left, 1);
    EXPECT_GE(plain.box.top, 1);
    // First line bold and 2 points larger: more ink in line 1, the second
    // line in the plain font and lower down.
    Ink both = Draw(Block(L"HH\r\nHH", true, true));
    Ink lineTwoOnly = Draw(Block(L"\r\nHH", true, true));  // an empty first line takes no space
    EXPECT_GT(both.count, plain.count);
    EXPECT_GT(both.box.bottom, plain.box.bottom);
    Ink bold = Draw(Block(L"HH", true, false)), larger = Draw(Block(L"HH", false, true)), one = Draw(Block(L"HH"));
    EXPECT_GT(bold.count, one.count);
    EXPECT_GT(larger.box.bottom - larger.box.top, one.box.bottom - one.box.top);
    // Proves two things at once: the empty first line takes no height, and its bold and larger
    // font is not passed on to the second line.
    EXPECT_EQ(lineTwoOnly.rows, one.rows);
}

// Each test gets a library with the names "Home" and "Home (2)", and a shell that knows its path,
// through which the objects find their text.
class ReturnAddressLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = orvtest::MakeTempDir(L"retaddr") + L"Labels.ovl";
        shell.SetLibraryPath(path_);
        Library lib(path_.c_str(), 2);
        ASSERT_TRUE(lib.Create());
        ASSERT_TRUE(lib.ReadIndex());
        ASSERT_TRUE(lib.WriteRetAddr(L"Home", L"Anna Berg\r\nMain Street 1\r\n12345 Town"));
        ASSERT_TRUE(lib.WriteRetAddr(L"Home (2)", L"Second"));
        // Closed before the test body starts: a library still open for writing would keep the
        // objects from loading, as a test below shows.
        lib.Close();
    }
    // Sets only the name. The text is not read here but at the first print, while loadText is 1.
    ReturnAddressObject* Add(Label* label, const wchar_t* name) {
        auto* object = static_cast<ReturnAddressObject*>(label->AddObject(OBJ_RETURN_ADDRESS, nullptr));
        CopyTextField(object->Block()->name, RETADDR_NAME_CHARS, name);
        return object;
    }
    // Printing is also what triggers the load, so a count of 0 means that no text could be drawn.
    int Printed(Label* label) {
        orv::MonoBitmap page;
        EXPECT_TRUE(PrintLabel(label, &page));
        return DarkDots(page);
    }
    TestCatalogue catalogue;
    DocumentShell shell;
    std::wstring path_;
};

TEST_F(ReturnAddressLibrary, NewObjectAndItsText) {
    Label label(&shell, nullptr, false);
    // Asked for as "home" but stored as "Home": the lookup ignores case.
    ReturnAddressObject* object = Add(&label, L"home");
    RECT rel = object->LabelRect(), expect = {0, 0, 50000, 40000};
    EXPECT_TRUE(EqualRect(&rel, &expect));
    EXPECT_EQ(object->Block()->pointSize, 10u);
    // The flag marks a load still to be done. The print below performs it and clears the flag.
    EXPECT_EQ(object->Block()->loadText, 1u);
    EXPECT_GT(Printed(&label), 50);
    EXPECT_EQ(object->Block()->loadText, 0u);
    EXPECT_STREQ(ReturnAddressLine(object->Block(), 1), L"Main Street 1");
    EXPECT_TRUE(shell.messages.empty());
    // Loaded once: later draws do not open the library again.
    int opens = shell.libraryOpens;
    Printed(&label);
    EXPECT_EQ(shell.libraryOpens, opens);
}

TEST_F(ReturnAddressLibrary, PrintsWhileThisProcessReadsTheLibrary) {
    // Printing selected labels holds the library open for reading.
    Library reader(path_.c_str(), 0);
    ASSERT_TRUE(reader.Open(true));
    Label label(&shell, nullptr, false);
    ReturnAddressObject* object = Add(&label, L"Home");
    EXPECT_GT(Printed(&label), 50);
    EXPECT_STREQ(ReturnAddressLine(object->Block(), 0), L"Anna Berg");
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(ReturnAddressLibrary, AWriterDelaysTheLoadWithoutAMessage) {
    Label label(&shell, nullptr, false);
    ReturnAddressObject* object = Add(&label, L"Home");
    {
        Library writer(path_.c_str(), 2);
        ASSERT_TRUE(writer.Open(false));
        // While the library is held for writing, the print leaves the flag set and reports
        // nothing. The next print after the writer has gone then tries again and finds the text.
        EXPECT_EQ(Printed(&label), 0);
        EXPECT_EQ(object->Block()->loadText, 1u);
        EXPECT_TRUE(shell.messages.empty());
    }
    EXPECT_GT(Printed(&label), 50);
}

TEST_F(ReturnAddressLibrary, ADeletedNameIsReportedOnceAndPrintsNothing) {
    {
        Library lib(path_.c_str(), 2);
        ASSERT_TRUE(lib.Open(false));
        // A null text deletes the entry.
        ASSERT_TRUE(lib.WriteRetAddr(L"Home", nullptr));
    }
    Label label(&shell, nullptr, false);
    Add(&label, L"Home");
    EXPECT_EQ(Printed(&label), 0);
    // The second print must stay silent. In contrast to a busy library, a missing name is final
    // and does not lead to a new message at each draw.
    EXPECT_EQ(Printed(&label), 0);
    ASSERT_EQ(shell.MessageIds(), std::vector<int>{IDS_CANNOT_STORE_LABEL});
    EXPECT_EQ(shell.messages[0].insert, L"Home");
}

TEST_F(ReturnAddressLibrary, UniqueNames) {
    // Stays open for the whole test, because the same library is both filled and searched for
    // taken names.
    Library lib(path_.c_str(), 2);
    ASSERT_TRUE(lib.Open(false));
    wchar_t name[RETADDR_NAME_CHARS] = L"home";
    EXPECT_TRUE(MakeUniqueReturnAddressName(name, &lib));
    EXPECT_STREQ(name, L"home (3)");  // "Home" and "Home (2)" are taken
    wcscpy(name, L"Office");
    EXPECT_TRUE(MakeUniqueReturnAddressName(name, &lib));
    EXPECT_STREQ(name, L"Office");
    // A long name is cut so that its suffix fits.
    std::wstring longName(51, L'L');
    // The full 51-character name is now taken. The suffix " (2)" needs 4 characters, so 47 of the
    // name remain.
    ASSERT_TRUE(lib.WriteRetAddr(longName.c_str(), L"x"));
    CopyTextField(name, RETADDR_NAME_CHARS, longName.c_str());
    EXPECT_TRUE(MakeUniqueReturnAddressName(name, &lib));
    EXPECT_EQ(std::wstring(name), std::wstring(47, L'L') + L" (2)");
    // All 98 numbered names taken: no name can be made.
    for (int n = 3; n <= 99; ++n) ASSERT_TRUE(lib.WriteRetAddr((L"Home (" + std::to_wstring(n) + L")").c_str(), L"x"));
    // When no number up to 99 is free, the call fails and leaves the name as it was.
    wcscpy(name, L"Home");
    EXPECT_FALSE(MakeUniqueReturnAddressName(name, &lib));
    EXPECT_STREQ(name, L"Home");
}

TEST_F(ReturnAddressLibrary, CreatedObjectTakesTheDefaultName) {
    // The default block must be changed before the object is made, since a new object takes its
    // starting values from it.
    CopyTextField(reinterpret_cast<RETADDR_PROPS*>(shell.store.DefaultBlock(OBJ_RETURN_ADDRESS, nullptr))->name,
                  RETADDR_NAME_CHARS, L"Home");
    Label label(&shell, nullptr, true);
    LabelObject* object = label.AddObjectToCurrentLabel(OBJ_RETURN_ADDRESS, true, nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(static_cast<ReturnAddressObject*>(object)->Block()->name, L"Home");
    const ContextMenuRow* menu = object->ContextMenu(nullptr);
    EXPECT_EQ(menu[0].command, 6316u);
    // The fifth row is the end mark, so the menu has four rows before it. Code that walks the
    // table stops at this mark.
    EXPECT_EQ(menu[4].flags, CONTEXT_MENU_END);
    EXPECT_EQ(object->HandleMessage(0, OBJMSG_QUERY_EDIT), 0);
}

}  // namespace
