// Layout, stored form and editing operations of the edit engine. Widths come
// from a measurer with fixed advance widths so every expected break and caret
// position can be worked out by hand; fonts are real GDI fonts so rendering
// works too.
#include "OrvTest.h"
#include "EditEngine.h"
#include "ShellRecorder.h"
#include <map>
#include <string>
#include <vector>
#include <random>

namespace {

// Every character is pointSize units wide except those in `wide`.
class FixedMeasurer : public EditMeasurer {
public:
    // Advance widths in absolute units that override the point size: an entry {W, 150} measures
    // 150 in a 10-point font and in a 30-point one alike.
    std::map<wchar_t, int> wide;
    std::vector<std::wstring> unknownFaces;  // faces the "system" replaces by "Subst"
    // Whatever face is asked for, the GDI font made is Liberation Sans at the asked size, and the
    // metrics come from pointSize alone by whole-number division. Size 10 gives ascent 10, descent
    // 2 and lineHeight 14; size 31 gives 31, 7 and 40. The caller owns the returned handle until
    // DestroyFont.
    HFONT CreateFontFor(const EDIT_FONT& f, EditFontMetrics* m) override {
        LOGFONTW lf = {};
        // A negative lfHeight asks for the em height. GetWidths later reads this value back out of
        // the handle, so the font object itself carries the advance width and the measurer needs
        // no table of its own.
        lf.lfHeight = -(int)f.pointSize;
        lf.lfWeight = (f.style & 1) ? 700 : 0;
        lf.lfItalic = (f.style & 2) ? 1 : 0;
        wcscpy(lf.lfFaceName, L"Liberation Sans");
        HFONT h = CreateFontIndirectW(&lf);
        m->firstChar = 0x20;
        m->lastChar = 0x24F;
        m->ascent = (int)f.pointSize;
        m->descent = (int)f.pointSize / 4;
        m->lineHeight = m->ascent + m->descent + 2;
        wcsncpy(m->face, f.face, 31);
        // The replacement is reported through m->face, which is how the engine can tell that it
        // did not get the face it asked for.
        for (auto& u : unknownFaces)
            if (u == f.face) wcscpy(m->face, L"Subst");
        return h;
    }
    void DestroyFont(HFONT font) override { DeleteObject(font); }
    void GetWidths(HFONT font, uint16_t first, uint16_t last, int32_t* widths) override {
        LOGFONTW lf;
        GetObjectW(font, sizeof lf, &lf);
        // The counter is wider than uint16_t on purpose: with last at 0xFFFF a 16-bit counter
        // would wrap to 0 and the loop would not end.
        for (unsigned c = first; c <= last; ++c) {
            auto it = wide.find((wchar_t)c);
            // Undoes the sign given in CreateFontFor: a font of size 12 has lfHeight -12 and
            // yields 12 for each character without an entry in wide.
            widths[c - first] = it != wide.end() ? it->second : -lf.lfHeight;
        }
    }
};

// The struct is zeroed first, so a face of 31 or more characters, cut at 31, still ends in a zero.
// An empty face or a size of 0 is used by the format tests for fields that their mask leaves out.
EDIT_FONT MakeFont(const wchar_t* face, int size, int style = 0) {
    EDIT_FONT f = {};
    wcsncpy(f.face, face, 31);
    f.pointSize = (uint32_t)size;
    f.style = (uint32_t)style;
    return f;
}

// Owns an EditEngine together with the shell and measurer it points to. The destructor body
// deletes the engine before the members are destroyed, so the engine can still release its fonts
// through the measurer. Tests reach the engine by e->, its raw pointer by e.e and the recorder by
// e.shell.
struct Engine {
    ShellRecorder shell;
    FixedMeasurer measurer;
    EDIT_CREATE create = {};
    EditEngine* e = nullptr;
    // A font's widths are fixed once it exists: wide characters are set first.
    explicit Engine(int width, int height = 1000, int fontSize = 10, std::map<wchar_t, int> wide = {}) {
        measurer.wide = std::move(wide);
        create.width = width;
        create.height = height;
        create.numerator = 1;
        create.denominator = 1;
        create.font = MakeFont(L"Arial", fontSize);
        e = new EditEngine(&create, &shell, &measurer);
    }
    ~Engine() { delete e; }
    EditEngine* operator->() { return e; }
};

// Lines as text; a continuation line is written with a leading '+'.
std::vector<std::wstring> Lines(EditEngine* e) {
    // Walks the next chain from the first line. Each text is built from chars plus GetLength, so
    // it does not depend on a terminator in the line's buffer.
    std::vector<std::wstring> out;
    for (EditLine* l = e->FirstLine(); l; l = l->next)
        out.push_back((l->continuation ? L"+" : L"") + std::wstring(l->chars, l->GetLength()));
    return out;
}

// The first call, with no buffer, only asks for the size; the second fills. The vector starts
// zeroed and has one element to spare, so the result is terminated. For "ab\r\nc" the size asked
// for is 9, while the text read back has 7 characters, the closing CR LF included.
std::wstring Text(EditEngine* e) {
    std::vector<wchar_t> buf(e->GetText(nullptr, 0) + 1);
    e->GetText(buf.data(), (int)buf.size());
    return buf.data();
}

}  // namespace

// Box width 100, every character 10 wide unless said otherwise.
TEST(EditWrap, BreaksAsTheLayoutRulesSay) {
    // A character fits while the line's total stays below 100. In "aaaa bbbb cccc" the second
    // blank brings the total to 100 but still stays; the first 'c' does not fit, so the line
    // breaks after that blank. W is 150 wide: at the start of a line it stays there, and the
    // letters after it in the same word stay with it.
    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"aaaa bbbb cccc", {L"aaaa bbbb ", L"+cccc"}},
        {L"abcdefghijklmno", {L"abcdefghi", L"+jklmno"}},  // inside the word
        {L"abcdefghij", {L"abcdefghi", L"+j"}},            // exact width does not fit
        {L"abcdefghi      ", {L"abcdefghi      "}},        // blanks never break
        {L"Wab", {L"Wab"}},                                // over-wide first character
        {L"ab Wcd", {L"ab ", L"+Wcd"}},
        {L"x\r\nabcdefghijk", {L"x", L"abcdefghi", L"+jk"}},
        {L"", {L""}},
    };
    for (auto& c : cases) {
        Engine e(100, 1000, 10, {{L'W', 150}});
        e->SetWordWrap(true);
        e->SetText(c.text);
        EXPECT_EQ(Lines(e.e), c.lines) << "text: " << orvtest::Narrow(c.text);
    }
}

// Before the deletion "aaaaaaa " takes 80 and "bb" would bring it to 100, which does not fit. With
// one 'b' gone the word ends at 90, so it moves back up and its blank hangs at the end. Offset 9
// is index 1 of the second line because the first line holds 8 characters.
TEST(EditWrap, PullsTheFirstWordBackOntoThePreviousLine) {
    Engine e(100);
    e->SetWordWrap(true);
    e->SetText(L"aaaaaaa bb cc");
    ASSERT_EQ(Lines(e.e), (std::vector<std::wstring>{L"aaaaaaa ", L"+bb cc"}));
    e->SetCaretOffset(9);  // between the two 'b's, on the continuation line
    ASSERT_EQ(e->CaretLine()->number, 1);
    e->DeleteChar();
    EXPECT_EQ(Lines(e.e), (std::vector<std::wstring>{L"aaaaaaa b ", L"+cc"}));
}

TEST(EditWrap, WrapOffJoinsParagraphsAndRefusesLongOnes) {
    Engine e(100);
    e->SetWordWrap(true);
    e->SetText(L"aaaa bbbb cccc\r\nd");
    ASSERT_EQ(e->LineCount(), 3);
    EXPECT_EQ(e->SetWordWrap(false), 1);
    EXPECT_EQ(Lines(e.e), (std::vector<std::wstring>{L"aaaa bbbb cccc", L"d"}));
    EXPECT_EQ(e->SetWordWrap(true), 1);
    EXPECT_EQ(e->LineCount(), 3);

    // 127 characters is the longest paragraph that can be joined into one line; at 128 the switch
    // is refused and returns 0.
    for (int len : {127, 128}) {
        e->SetText(std::wstring(len, L'a').c_str());
        EXPECT_EQ(e->SetWordWrap(false), len == 127 ? 1 : 0) << len;
        // The round with 127 leaves wrap off, so it is switched on again to let the next length
        // start from wrapped lines too.
        e->SetWordWrap(true);
    }
}

// With a 20-point font the ascent is 20 and the descent 5, so the line is 26 high: one more than
// their sum, and not the 27 that the measurer reports as lineHeight.
TEST(EditModel, EmptyTextIsOneLineOfTheLineFontsHeight) {
    Engine e(100, 100, 20);
    const FontEntry& f = e->Font(e->FirstLine()->lineFont);
    EXPECT_EQ(e->LineCount(), 1);
    EXPECT_EQ(e->FirstLine()->height, f.ascent + f.descent + 1);
}

TEST(EditFonts, FullTableReleasesUnusedSlotsOrReportsFull) {
    Engine e(1000);
    // Fill 19 more slots, each used by one character.
    for (int i = 1; i < EDIT_MAX_FONTS; ++i) {
        e->SetCaretOffset(1000);
        // Without a selection the new size applies to the next typed character. The sizes run from
        // 11 to 29, all different from the default 10, so each pass takes a new slot and leaves
        // one character holding it.
        e->SetFontSize(10 + i);
        e->InsertChar(L'a');
    }
    EXPECT_EQ(e->FirstLine()->GetLength(), 19);
    // All 20 slots are occupied; slot 0 (the default font) is used by nothing.
    int before = e->CurrentFont();
    // Emptied here so that the check below covers this one call: reusing a slot must not log
    // anything.
    e.shell.log.clear();
    int slot = e->FindOrAddFont(MakeFont(L"Arial", 99), true);
    // Slot 0 (the default font) is used by no character: it is released and reused.
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(e->Font(0).font.pointSize, 99u);
    EXPECT_TRUE(e.shell.log.empty());
    // Now make every slot used: type one character in the new font too.
    e->SetCaretOffset(0);
    e->SelectFont(slot);
    e->InsertChar(L'b');
    // Goes back to the earlier font so that the current slot differs from slot 0, which was just
    // filled. The next check can then tell the fallback to the current font from a second reuse of
    // slot 0.
    e->SelectFont(before);
    slot = e->FindOrAddFont(MakeFont(L"Arial", 98), true);
    EXPECT_EQ(slot, e->CurrentFont());
    ASSERT_FALSE(e.shell.log.empty());
    EXPECT_EQ(e.shell.log.back().text, L"Font table is full!\n");
    EXPECT_EQ(e.shell.log.back().level, ShellLog::Info);
}

TEST(EditFonts, SubstitutedFaceIsStoredAndLogged) {
    Engine e(100);
    // Has to be set before SetFontFace, because the measurer consults the list when the font is
    // created.
    e.measurer.unknownFaces.push_back(L"Nowhere Sans");
    e.shell.log.clear();
    e->SetFontFace(MakeFont(L"Nowhere Sans", 10));
    e->InsertChar(L'x');
    ASSERT_FALSE(e.shell.log.empty());
    EXPECT_EQ(e.shell.log.back().text, L"Typeface 'Nowhere Sans' is not available, using 'Subst'\n");
    // GetBuffer hands over a global block that the caller must free. It begins with four 16-bit
    // values (version, code page, font count, line count), so p[4] is the low byte of the font
    // count and the first font record, which opens with its face, starts at byte 8.
    HGLOBAL h = e->GetBuffer();
    const uint8_t* p = (const uint8_t*)GlobalLock(h);
    ASSERT_EQ(p[4], 1);  // only the font in use
    EXPECT_EQ(std::wstring((const wchar_t*)(p + 8)), L"Subst");
    GlobalUnlock(h);
    GlobalFree(h);
}

// Two engines, two shells: each reports only to the one it was given, and the
// GDI measurer sizes fonts at its shell's printer resolution.
TEST(EditShell, EachEngineReportsToItsOwnShell) {
    Engine a(100), b(100);
    EXPECT_EQ(a.shell.status[SHELL_STATUS_MODE], L"S318");  // insert mode from the start
    EXPECT_EQ(b.shell.status[SHELL_STATUS_MODE], L"S318");
    // The Insert key switches engine a to overwriting. Only a's recorder may show the change; a
    // status kept in shared state would show up in b as well.
    a->HandleKeyDown(VK_INSERT, false, false);
    EXPECT_EQ(a.shell.status[SHELL_STATUS_MODE], L"S317");
    EXPECT_EQ(b.shell.status[SHELL_STATUS_MODE], L"S318");
    a.measurer.unknownFaces.push_back(L"Nowhere Sans");
    a->SetFontFace(MakeFont(L"Nowhere Sans", 10));
    a->InsertChar(L'x');
    EXPECT_FALSE(a.shell.log.empty());
    EXPECT_TRUE(b.shell.log.empty());

    int heights[2];
    const int dpis[2] = {203, 300};
    for (int i = 0; i < 2; ++i) {
        ShellRecorder shell;
        shell.dpi = dpis[i];
        EDIT_CREATE create = {};
        create.width = 1000;
        create.height = 1000;
        create.font = MakeFont(L"Arial", 72);
        // No measurer is passed, so the engine measures with real GDI fonts. The shell is declared
        // before the engine in this scope and is therefore destroyed after it.
        EditEngine e(&create, &shell);
        const FontEntry& f = e.Font(e.CurrentFont());
        heights[i] = f.ascent + f.descent;
    }
    // A 72-point font's em is one inch: its cell is a little more than the dpi.
    EXPECT_GE(heights[0], 203);
    // The upper bound is worked out in whole numbers: 203 * 13 / 10 is 263, about 30 percent above
    // the em.
    EXPECT_LT(heights[0], 203 * 13 / 10);
    // Scales the 300 dpi height down to 203 dpi. The tolerance of 3 leaves room for the rounding
    // of ascent and descent to whole pixels at each resolution.
    EXPECT_NEAR(heights[1] * 203.0 / 300, heights[0], 3);
}

// ---------------------------------------------------------------- stored form

namespace {

// Builds the stored form by hand, so that expected bytes do not come from the engine under test.
// Values are written low byte first: u16(0x0102) appends 02 01. A buffer is four u16 values, then
// the font records, then the lines.
struct Bytes {
    std::vector<uint8_t> b;
    void u16(unsigned v) {
        b.push_back((uint8_t)v);
        b.push_back((uint8_t)(v >> 8));
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // One record is 84 bytes: 64 for the face, padded with zeros to 32 characters, 8 zero bytes,
    // then size, style and index. The index is a label that lines refer to, not the record's
    // position.
    void font(const wchar_t* face, uint32_t size, uint32_t style, uint32_t index) {
        for (int i = 0; i < 32; ++i) u16(i < (int)wcslen(face) ? face[i] : 0);
        u32(0);
        u32(0);
        u32(size);
        u32(style);
        u32(index);
    }
    // A line is a 10-byte head, the characters at two bytes each, then one font index byte per
    // character. "ab" takes 10 + 4 + 2 = 16 bytes. The first value is the text size in bytes, the
    // second the count, and a loader can check one against the other.
    void line(const std::wstring& text, const std::vector<uint8_t>& fonts, unsigned cont, unsigned lineFont,
              unsigned align) {
        u16(2 * text.size());
        u16(text.size());
        u16(cont);
        u16(lineFont);
        u16(align);
        for (wchar_t c : text) u16(c);
        for (uint8_t f : fonts) b.push_back(f);
    }
};

// Copies the whole block, which may be longer than its content, so callers cut the result before
// comparing it with hand-built bytes. The handle still belongs to the caller.
std::vector<uint8_t> BufferBytes(HGLOBAL h) {
    const uint8_t* p = (const uint8_t*)GlobalLock(h);
    std::vector<uint8_t> v(p, p + GlobalSize(h));
    GlobalUnlock(h);
    return v;
}

HGLOBAL ToGlobal(const std::vector<uint8_t>& bytes) {
    // A movable block of zero bytes is created discarded and cannot be locked to a usable pointer,
    // so an empty input still gets one byte. The caller frees the handle.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size() ? bytes.size() : 1);
    void* p = GlobalLock(h);
    if (!bytes.empty()) memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

}  // namespace

TEST(EditBuffer, EmptyTextBytes) {
    Engine e(100);
    HGLOBAL h = e->GetBuffer();
    std::vector<uint8_t> got = BufferBytes(h);
    GlobalFree(h);
    Bytes want;
    want.u16(2);
    // The code page is the running system's, so it is asked for and not written as a constant.
    want.u16(GetACP());
    want.u16(1);
    want.u16(1);
    want.font(L"Arial", 10, 0, 0);
    want.line(L"", {}, 0, 0, 1);
    // The content is 8 + 84 + 10 = 102 bytes and the block 112. The size is checked first, then
    // the extra 10 bytes are cut off before the comparison.
    ASSERT_EQ(got.size(), 18u + 84 + 10);  // the block is larger than its content
    got.resize(want.b.size());
    EXPECT_EQ(got, want.b);
}

TEST(EditBuffer, MultiFontTextBytesAndRoundTrip) {
    Engine e(1000);
    e->SetText(L"ab\r\ncd");
    e->SetSelection(1, 2);  // 'b'
    EDIT_FONT bold = MakeFont(L"", 0, 1);
    // The mask 1 limits the change to bold; the empty face and the size 0 in the argument are
    // ignored, so 'b' stays Arial 10.
    e->SetCharFormat(bold, 1);
    e->SetSelection(-1, 0);
    // Offsets count characters and leave out CR LF: "ab" ends at 2, so 3 lies after 'c' in the
    // second paragraph, and only that paragraph becomes right-aligned.
    e->SetCaretOffset(3);
    e->SetAlignment(EDIT_ALIGN_RIGHT);
    HGLOBAL h = e->GetBuffer();
    std::vector<uint8_t> got = BufferBytes(h);
    Bytes want;
    want.u16(2);
    want.u16(GetACP());
    want.u16(2);
    want.u16(2);
    want.font(L"Arial", 10, 0, 0);
    want.font(L"Arial", 10, 1, 1);
    want.line(L"ab", {0, 1}, 0, 0, 1);
    want.line(L"cd", {0, 0}, 0, 0, 4);
    ASSERT_GE(got.size(), want.b.size());
    got.resize(want.b.size());
    EXPECT_EQ(got, want.b);

    Engine other(1000);
    other->SetText(L"something else");
    ASSERT_TRUE(other->PutBuffer(h));
    HGLOBAL again = other->GetBuffer();
    // Compared over the full blocks, spare tail included, so saving what was just loaded has to
    // repeat each byte.
    EXPECT_EQ(BufferBytes(again), BufferBytes(h));
    EXPECT_EQ(Text(other.e), L"ab\r\ncd\r\n");
    GlobalFree(again);
    GlobalFree(h);
}

TEST(EditBuffer, LoadMapsFontIndexesAndMeasuresInNewSlots) {
    Engine e(1000);
    // Makes the engine's slots differ from both the record positions and the stored indexes, so a
    // loader that used either of them directly as a slot would give wrong sizes.
    e->SetFontSize(30);  // occupies a second slot
    Bytes b;
    b.u16(2);
    b.u16(GetACP());
    b.u16(2);
    b.u16(1);
    b.font(L"Arial", 12, 0, 3);
    b.font(L"Arial", 16, 2, 7);
    // The bytes 3 and 7 name the records by their index field. After the load, l->fonts holds
    // engine slots, and the widths are measured again in those fonts: 12 and 16.
    b.line(L"xy", {3, 7}, 0, 7, 1);
    HGLOBAL h = ToGlobal(b.b);
    ASSERT_TRUE(e->PutBuffer(h));
    GlobalFree(h);
    EditLine* l = e->FirstLine();
    ASSERT_EQ(l->GetLength(), 2);
    EXPECT_EQ(e->Font(l->fonts[0]).font.pointSize, 12u);
    EXPECT_EQ(e->Font(l->fonts[1]).font.pointSize, 16u);
    EXPECT_EQ(e->Font(l->fonts[1]).font.style, 2u);
    EXPECT_EQ(l->widths[0], 12);
    EXPECT_EQ(l->widths[1], 16);
}

// A header and one font record with no line is accepted and still replaces the old text. The
// engine keeps at least one line, here an empty one in slot 0.
TEST(EditBuffer, ZeroLinesLoadAsOneEmptyLine) {
    Engine e(100);
    e->SetText(L"text");
    Bytes b;
    b.u16(2);
    b.u16(GetACP());
    b.u16(1);
    b.u16(0);
    b.font(L"Arial", 10, 0, 0);
    HGLOBAL h = ToGlobal(b.b);
    ASSERT_TRUE(e->PutBuffer(h));
    GlobalFree(h);
    EXPECT_EQ(e->LineCount(), 1);
    EXPECT_EQ(e->FirstLine()->GetLength(), 0);
    EXPECT_EQ(e->FirstLine()->lineFont, 0);
}

TEST(EditBuffer, InconsistentBuffersAreRefusedAndChangeNothing) {
    // For "abc" this gives 8 + 84 + 10 + 6 + 3 = 111 bytes. The cases below spoil single places of
    // it: bytes 4 and 6 hold the low halves of the font and line counts, and byte 92 is where the
    // line head begins.
    auto oneLine = [](const std::wstring& text) {
        Bytes b;
        b.u16(2);
        b.u16(GetACP());
        b.u16(1);
        b.u16(1);
        b.font(L"Arial", 10, 0, 0);
        b.line(text, std::vector<uint8_t>(text.size(), 0), 0, 0, 1);
        return b.b;
    };
    auto valid = [&] { return oneLine(L"abc"); };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool loads;
    };
    std::vector<Case> cases;
    cases.push_back({"valid", valid(), true});
    {
        auto b = valid();
        b[8 + 84] = 5;  // text size not twice the count
        cases.push_back({"odd text size", b, false});
    }
    {
        auto b = valid();
        // Cuts two of the three font index bytes; the characters themselves are still complete.
        b.resize(b.size() - 2);
        cases.push_back({"truncated line", b, false});
    }
    {
        auto b = valid();
        b[4] = 21;
        cases.push_back({"too many fonts", b, false});
    }
    {
        auto b = valid();
        b[6] = 0xFF;
        b[7] = 0xFF;
        cases.push_back({"line count past the block", b, false});
    }
    {
        auto b = valid();
        b[0] = 3;
        cases.push_back({"other version", b, false});
    }
    {
        auto b = valid();
        // This one loads: a font index that matches no record does not make the buffer invalid,
        // unlike a wrong size or count.
        b[b.size() - 1] = 40;  // font index no record holds
        cases.push_back({"unknown font index", b, true});
    }
    // For 32767 characters the size in bytes is 65534, which still fits in 16 bits. The two
    // buffers are equally consistent, and the refusal comes from the length limit of 32766 alone.
    for (int n : {32766, 32767})
        cases.push_back(
            {n == 32766 ? "longest line" : "line past the longest", oneLine(std::wstring(n, L'a')), n == 32766});
    for (auto& c : cases) {
        // A new engine for each case, holding a known text, so that a refused buffer can be seen
        // to have left it untouched.
        Engine e(100);
        e->SetText(L"keep");
        HGLOBAL h = ToGlobal(c.bytes);
        EXPECT_EQ(e->PutBuffer(h), c.loads) << c.what;
        GlobalFree(h);
        std::wstring text = Text(e.e);
        if (!c.loads)
            EXPECT_EQ(text, L"keep\r\n") << c.what;
        else if (c.bytes.size() < 1000)
            EXPECT_EQ(text, L"abc\r\n") << c.what;
        else
            EXPECT_EQ(text, std::wstring(32766, L'a') + L"\r\n") << c.what;
    }
}

// The ANSI form has the same order of fields, but the face takes 32 bytes and a character one
// byte. A font record is therefore 52 bytes and this buffer 8 + 52 + 10 + 2 + 2 = 74.
TEST(EditBuffer, AnsiFormConvertsAndChecksSizes) {
    Bytes b;
    b.u16(2);
    b.u16(GetACP());
    b.u16(1);
    b.u16(1);
    const char face[32] = "Arial";
    b.b.insert(b.b.end(), face, face + 32);
    b.u32(0);
    b.u32(0);
    b.u32(10);
    b.u32(1);
    b.u32(4);
    b.u16(2);  // ANSI: size equals count
    b.u16(2);
    b.u16(0);
    b.u16(4);
    b.u16(2);
    b.b.push_back('h');
    b.b.push_back('i');
    b.b.push_back(4);
    b.b.push_back(4);
    Engine e(100);
    HGLOBAL h = ToGlobal(b.b);
    EXPECT_EQ(e->PutBufferAnsi(h, (DWORD)b.b.size()), 1);
    EXPECT_EQ(Text(e.e), L"hi\r\n");
    EXPECT_EQ(e->Font(e->FirstLine()->fonts[0]).font.style, 1u);
    EXPECT_EQ(e->FirstLine()->alignment, 2u);
    // A size that cuts the line short is refused.
    EXPECT_EQ(e->PutBufferAnsi(h, (DWORD)b.b.size() - 1), 0);
    GlobalFree(h);
    EXPECT_EQ(e->PutBufferAnsi(nullptr, 10), 0);
}

TEST(EditBuffer, FuzzedBuffersNeverCrash) {
    // The seed is made rich on purpose: the second paragraph needs 230 of the 200 units and wraps,
    // and "quick" has a font of its own, so it holds a continuation line and two font records.
    Engine src(200);
    src->SetWordWrap(true);
    src->SetText(L"The quick brown fox\r\njumps over the lazy dog");
    src->SetSelection(4, 9);
    src->SetCharFormat(MakeFont(L"Arial", 14, 3), EDIT_MASK_SIZE | 3);
    HGLOBAL h = src->GetBuffer();
    std::vector<uint8_t> seed = BufferBytes(h);
    GlobalFree(h);
    // A fixed seed repeats the same sequence of edits in each run, so a failing round can be
    // reproduced.
    std::mt19937 rng(1234);
    // One engine takes all 3000 buffers, so harm done by a badly accepted one can still show in a
    // later round.
    Engine e(200);
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> b = seed;
        int edits = 1 + rng() % 6;
        for (int k = 0; k < edits; ++k) {
            switch (rng() % 3) {
                // The three edits are: overwrite a byte, cut the buffer to a length from 0 up to
                // its present one, and insert a byte, the end included.
                case 0: b[rng() % b.size()] = (uint8_t)rng(); break;
                case 1: b.resize(rng() % (b.size() + 1)); break;
                default: b.insert(b.begin() + rng() % (b.size() + 1), (uint8_t)rng()); break;
            }
            // Leaves the edit loop, not just the switch: a further edit of an empty vector would
            // take a remainder by zero.
            if (b.empty()) break;
        }
        HGLOBAL g = ToGlobal(b);
        e->PutBuffer(g);
        // The same bytes also go to the ANSI loader, for which even an unedited seed has the wrong
        // layout.
        e->PutBufferAnsi(g, (DWORD)b.size());
        GlobalFree(g);
        ASSERT_GE(e->LineCount(), 1);
    }
}

// ---------------------------------------------------------------- editing

TEST(EditOps, TextInAndOut) {
    Engine e(1000);
    e->SetText(L"ab\r\nc");
    EXPECT_EQ(e->GetText(nullptr, 0), 9);
    EXPECT_EQ(Text(e.e), L"ab\r\nc\r\n");
    wchar_t small[4];
    // "ab" and its terminator need 3 places, and CR LF would need 2 more. The pair is left out as
    // a whole, so no lone CR is written; the returned count excludes the terminator.
    EXPECT_EQ(e->GetText(small, 4), 2);  // "ab" fits, its CR LF does not
    EXPECT_EQ(std::wstring(small), L"ab");
    EXPECT_EQ(e->GetText(small, 1), 0);
    EXPECT_EQ(e->GetParagraphLength(-1), 2);
    EXPECT_EQ(e->GetParagraphLength(1), 1);
    EXPECT_EQ(e->GetParagraphOffset(1), 2);
    EXPECT_EQ(e->GetParagraphOffset(2), -1);
    // A null text is refused with 0 and leaves the text as it was; it does not clear it.
    EXPECT_EQ(e->SetText(nullptr), 0);
    EXPECT_EQ(Text(e.e), L"ab\r\nc\r\n");

    Engine w(100);
    w->SetWordWrap(true);
    w->SetText(L"aaaa bbbb cccc");
    EXPECT_EQ(Text(w.e), L"aaaa bbbb cccc\r\n");  // no break inside a paragraph
}

TEST(EditOps, InsertTextSplitsParagraphsInTheFontAtThePoint) {
    Engine e(1000);
    e->SetText(L"ab");
    e->SetSelection(1, 2);
    e->SetCharFormat(MakeFont(L"", 0, 2), 2);  // 'b' italic
    e->SetSelection(-1, 0);
    e->SetCaretOffset(2);
    // The caret stands behind the italic 'b', so 'x' and also 'y' in the new paragraph take that
    // italic font. The caret ends behind 'y' at offset 4, since the paragraph break has no offset
    // of its own.
    e->InsertText(L"x\r\ny", true);
    EXPECT_EQ(Lines(e.e), (std::vector<std::wstring>{L"abx", L"y"}));
    EXPECT_EQ(e->GetCaretOffset(), 4);
    EXPECT_EQ(e->CaretLine()->number, 1);
    EXPECT_EQ(e->Font(e->FirstLine()->fonts[2]).font.style, 2u);
    EXPECT_EQ(e->Font(e->FirstLine()->next->fonts[0]).font.style, 2u);
}

TEST(EditOps, TypingDeletingJoiningAndUndo) {
    Engine e(1000);
    e->SetText(L"ab\r\ncd");
    e->SetCaretOffset(2);
    e->HandleChar(L'x', 1);
    e->HandleChar(L'y', 1);
    e->HandleChar(L'z', 1);
    EXPECT_EQ(Text(e.e), L"abxyz\r\ncd\r\n");
    // There is one step of undo: of three typed characters only 'z' goes, and CanUndo is 0
    // afterwards.
    e->Undo();
    EXPECT_EQ(Text(e.e), L"abxy\r\ncd\r\n");
    EXPECT_EQ(e->CanUndo(), 0);

    e->SetCaretOffset(4);  // end of the first line: Delete joins
    e->DeleteChar();
    EXPECT_EQ(Lines(e.e), (std::vector<std::wstring>{L"abxycd"}));
    e->HandleChar(13, 1);
    EXPECT_EQ(Lines(e.e), (std::vector<std::wstring>{L"abxy", L"cd"}));
    e->HandleChar(8, 1);  // Backspace at the start joins again
    EXPECT_EQ(Lines(e.e), (std::vector<std::wstring>{L"abxycd"}));
    // The second argument is the repeat count. The join left the caret at offset 4, so the two
    // deletions take 'y' and then 'x'.
    e->HandleChar(8, 2);
    EXPECT_EQ(Text(e.e), L"abcd\r\n");

    e->HandleKeyDown(VK_INSERT, false, false);
    EXPECT_TRUE(e->Overwrite());
    e->SetCaretOffset(1);
    e->HandleChar(L'Q', 1);
    e->SetCaretOffset(4);
    e->HandleChar(L'E', 1);  // overwrite at the end appends
    EXPECT_EQ(Text(e.e), L"aQcdE\r\n");
    // FixedMeasurer reports the range 0x20 to 0x24F for its fonts, and this character lies above
    // it.
    e->HandleChar(0x7F00, 1);  // outside the font's range: beep, nothing typed
    EXPECT_EQ(Text(e.e), L"aQcdE\r\n");
}

TEST(EditOps, BackspaceAcrossAWrapDeletesTheCharacterBeforeTheBreak) {
    Engine e(100);
    e->SetWordWrap(true);
    e->SetText(L"aaaa bbbb cccc");
    // The first line is "aaaa bbbb " with 10 characters, and offset 10 means its end. One step
    // right puts the caret at index 0 of the continuation line. Backspace there deletes the blank
    // at index 9; at the start of a paragraph it would remove the break.
    e->SetCaretOffset(10);
    e->MoveCharRight(false);  // onto the start of the continuation line
    ASSERT_EQ(e->CaretLine()->number, 1);
    ASSERT_EQ(e->CaretIndex(), 0);
    e->HandleChar(8, 1);
    EXPECT_EQ(Text(e.e), L"aaaa bbbbcccc\r\n");
}

TEST(EditOps, SelectionOffsetsAndDeletion) {
    Engine e(1000);
    e->SetText(L"abc\r\ndef");
    e->SetSelection(0, -1);
    EditSelection s;
    ASSERT_EQ(e->GetSelection(&s), 1);
    EXPECT_EQ(s.startChar, 0);
    EXPECT_EQ(s.startLine, 0);
    EXPECT_EQ(s.endChar, 3);
    EXPECT_EQ(s.endLine, 1);
    e->SetSelection(5, 2);  // reversed: normalised
    e->GetSelection(&s);
    EXPECT_EQ(s.startChar, 2);
    EXPECT_EQ(s.startLine, 0);
    EXPECT_EQ(s.endChar, 2);
    EXPECT_EQ(s.endLine, 1);
    e->DeleteSelection(true, true);
    EXPECT_EQ(Text(e.e), L"abf\r\n");
    EXPECT_EQ(e->GetCaretOffset(), 2);
    // Undo brings back the paragraph break together with the characters.
    e->Undo();
    EXPECT_EQ(Text(e.e), L"abc\r\ndef\r\n");
    e->SetSelection(-1, 0);
    EXPECT_EQ(e->GetSelection(&s), 0);
    // An offset at a line's end stays on that line.
    e->SetCaretOffset(3);
    EXPECT_EQ(e->CaretLine()->number, 0);
    EXPECT_EQ(e->CaretIndex(), 3);
}

TEST(EditOps, CharacterFormatsAndMasks) {
    Engine e(1000);
    e->SetText(L"abcd");
    e->SetSelection(0, 2);
    e->SetCharFormat(MakeFont(L"", 0, 1), 1);  // bold
    e->SetSelection(1, 2);
    e->SetCharFormat(MakeFont(L"", 0, 2), 2);  // b: bold italic
    e->SetSelection(0, 2);
    EDIT_FONT f;
    uint32_t mask = 0;
    // 'a' is bold and 'b' bold italic. The style reports both bits, and the mask shows which of
    // them hold for the whole selection: bit 1 for bold is set, bit 2 for italic is missing.
    e->GetCharFormat(&f, &mask);
    EXPECT_EQ(std::wstring(f.face), L"Arial");
    EXPECT_EQ(f.pointSize, 10u);
    EXPECT_EQ(f.style, 3u);
    EXPECT_EQ(mask, 5u);

    // Two sizes, one italic: size and bold set on both, italic kept per font.
    e->SetSelection(1, 3);
    e->SetCharFormat(MakeFont(L"", 30, 0), EDIT_MASK_SIZE);  // 'b' and 'c' at 30
    e->SetSelection(0, 4);
    // The four characters start from different fonts, 'a' and 'b' bold and only 'b' italic. Size
    // and bold are replaced in each font separately, so italic survives on 'b' alone, and the
    // widths are measured again as 12.
    e->SetCharFormat(MakeFont(L"", 12, 1), 0x201);
    EditLine* l = e->FirstLine();
    for (int i = 0; i < 4; ++i) {
        const EDIT_FONT& g = e->Font(l->fonts[i]).font;
        EXPECT_EQ(g.pointSize, 12u) << i;
        EXPECT_EQ(g.style & 1, 1u) << i;
        EXPECT_EQ(g.style & 2, i == 1 ? 2u : 0u) << i;
        EXPECT_EQ(l->widths[i], 12) << i;
    }
    e->GetCharFormat(&f, &mask);
    EXPECT_EQ(mask, 5u);

    // Without a selection the next typed character takes the change.
    e->SetSelection(-1, 0);
    e->SetCaretOffset(4);
    e->SetFontSize(20);
    e->InsertChar(L'e');
    EXPECT_EQ(e->Font(l->fonts[4]).font.pointSize, 20u);
    EXPECT_EQ(l->widths[4], 20);
}

TEST(EditOps, AlignmentCoversWholeParagraphs) {
    Engine e(100);
    e->SetWordWrap(true);
    e->SetText(L"aaaa bbbb cccc dddd eeee\r\nz");
    ASSERT_EQ(e->LineCount(), 4);
    // 3 is not an accepted alignment: the call returns 0 and changes nothing, as the 1 left on the
    // last paragraph below confirms.
    EXPECT_EQ(e->SetAlignment(3), 0);
    // The paragraph wraps to "aaaa bbbb ", "cccc dddd " and "eeee". Setting the alignment from its
    // middle line has to reach the line before and the line after, but not "z".
    e->SetCaretOffset(12);  // second display line of the paragraph
    ASSERT_EQ(e->CaretLine()->number, 1);
    EXPECT_EQ(e->SetAlignment(EDIT_ALIGN_RIGHT), 1);
    std::vector<uint32_t> aligns;
    for (EditLine* l = e->FirstLine(); l; l = l->next) aligns.push_back(l->alignment);
    EXPECT_EQ(aligns, (std::vector<uint32_t>{4, 4, 4, 1}));
    EXPECT_EQ(e->GetAlignment(), 4u);
}

TEST(EditOps, MergeFieldsAndReplaceAll) {
    // Names match without regard to case. An empty value takes one blank with it when blanks stand
    // on both sides, so "Dear" and "friend" end up one blank apart; before "!" the blank stays.
    // Unknown, empty and unclosed fields are left as written.
    struct Case {
        std::wstring text;
        std::wstring want;
    } cases[] = {
        {L"Dear \u00ABNAME\u00BB friend", L"Dear friend\r\n"},
        {L"\u00ABCity\u00BB, \u00ABName\u00BB!", L"Paris, !\r\n"},
        {L"Empty \u00AB\u00BB mark", L"Empty \u00AB\u00BB mark\r\n"},
        {L"open \u00ABName and no close", L"open \u00ABName and no close\r\n"},
        {L"\u00AB" + std::wstring(78, L'x') + L"\u00BB", L"\u00AB" + std::wstring(78, L'x') + L"\u00BB\r\n"},
        {L"\u00ABunknown\u00BB \u00ABcity\u00BB", L"\u00ABunknown\u00BB Paris\r\n"},
    };
    // A name of 78 characters is too long to count as a field, even though it is in the list:
    // "never" must not appear. The string has to outlive names, which holds its c_str pointer.
    std::wstring longName(78, L'x');
    const wchar_t* names[] = {L"Name", L"City", longName.c_str()};
    const wchar_t* values[] = {L"", L"Paris", L"never"};
    for (auto& c : cases) {
        Engine e(10000);
        e->SetText(c.text.c_str());
        e->ReplaceFields(names, values, 3);
        EXPECT_EQ(Text(e.e), c.want) << orvtest::Narrow(c.text);
    }

    Engine e(100);
    e->SetWordWrap(true);
    e->SetText(L"cat cat catcat cat");
    // The third argument limits the number of replacements, and the result is how many were made.
    // A limit of 0, used below, means no limit: "cccc" then gives two matches of "cc", which do
    // not overlap.
    EXPECT_EQ(e->ReplaceAll(L"cat", L"dog", 2), 2);
    EXPECT_EQ(Text(e.e), L"dog dog catcat cat\r\n");
    // "aaaa bbbb " | "cccc": "b c" crosses the wrap point and is not found.
    e->SetText(L"aaaa bbbb cccc");
    EXPECT_EQ(e->ReplaceAll(L"b c", L"-", 0), 0);
    EXPECT_EQ(e->ReplaceAll(L"cc", L"C", 0), 2);
}

TEST(EditOps, ParagraphFormatsSaveAndRestore) {
    Engine e(1000);
    e->SetText(L"one\r\ntwo\r\nthree");
    e->SetSelection(0, 3);
    e->SetCharFormat(MakeFont(L"", 16, 1), EDIT_MASK_SIZE | 1);
    e->SetSelection(-1, 0);
    // "one" covers offsets 0 to 3, so 4 lies inside "two" and only the second paragraph is
    // centred.
    e->SetCaretOffset(4);
    e->SetAlignment(EDIT_ALIGN_CENTRE);
    HGLOBAL formats = e->SaveParagraphFormats();
    // Three paragraphs give four entries, one more than there are paragraphs. The block belongs to
    // the caller and is still valid after the restore, which is why it is freed here.
    ASSERT_EQ(GlobalSize(formats), 4 * sizeof(EDIT_PARAFORMAT));
    e->SetText(L"a\r\nb\r\nc\r\nd");
    e->RestoreParagraphFormats(formats);
    GlobalFree(formats);
    std::vector<uint32_t> sizes, aligns;
    for (EditLine* l = e->FirstLine(); l; l = l->next) {
        sizes.push_back(e->Font(l->fonts[0]).font.pointSize);
        aligns.push_back(l->alignment);
    }
    EXPECT_EQ(sizes, (std::vector<uint32_t>{16, 10, 10, 10}));  // the last entry serves the rest
    EXPECT_EQ(aligns, (std::vector<uint32_t>{1, 2, 1, 1}));
}

TEST(EditOps, TrimTrailingEmptyLinesKeepsTheFirst) {
    Engine e(1000);
    // Each CR LF starts a new paragraph, so three of them after 'a' give four lines, the last
    // three empty.
    e->SetText(L"a\r\n\r\n\r\n");
    ASSERT_EQ(e->LineCount(), 4);
    e->TrimTrailingEmptyLines();
    EXPECT_EQ(e->LineCount(), 1);
    // Two empty lines: the second is trimmed, the first stays although it is empty too.
    e->SetText(L"\r\n");
    e->TrimTrailingEmptyLines();
    EXPECT_EQ(e->LineCount(), 1);
}

TEST(EditOps, StripEditorMarks) {
    wchar_t* out = nullptr;
    wchar_t* r = StripEditorMarks(L"a\u00B7b\u00B6\r\nc\u001F\u00A0d\u00B0\u00ACe", &out);
    EXPECT_EQ(r, out);
    EXPECT_EQ(std::wstring(r), L"a b\r\nc d e");
    // r and out are the same malloc block, so it is freed once.
    free(r);
}

// ---------------------------------------------------------------- caret

TEST(EditCaret, PlacementAndMoves) {
    Engine e(1000);
    e->SetText(L"abcdefgh\r\nab\r\nabcdefgh");
    HDC screen = GetDC(nullptr);
    e->Render(screen, false, false);  // sets line offsets
    ReleaseDC(nullptr, screen);
    struct Click {
        int x;
        int index;
    } clicks[] = {{0, 0}, {4, 0}, {5, 1}, {14, 1}, {16, 2}, {500, 8}};
    // A click goes to the nearer edge of the character under it. With 10-unit characters x 4 stays
    // at 0 and x 5 already goes to 1; a click far to the right gives the end of the line, 8.
    for (auto& c : clicks) {
        e->HitTest(c.x, 1);
        EXPECT_EQ(e->CaretIndex(), c.index) << "x " << c.x;
    }
    // Down through a short line and back keeps the column.
    e->HitTest(37, 1);
    ASSERT_EQ(e->CaretIndex(), 4);
    e->MoveLineDown();
    EXPECT_EQ(e->CaretIndex(), 2);
    e->MoveLineDown();
    EXPECT_EQ(e->CaretIndex(), 4);
    e->MoveLineUp();
    e->MoveLineUp();
    EXPECT_EQ(e->CaretIndex(), 4);

    Engine w(1000);
    w->SetText(L"abc  def,, ghi");
    // Blanks belong to the word before them, and punctuation is a stop of its own. "abc  " covers
    // 0 to 4, "def" 5 to 7, ",, " 8 to 10 and "ghi" 11 to 13, so the stops are 0, 5, 8, 11 and 14
    // in both directions.
    struct Word {
        int from;
        bool right;
        int to;
    } words[] = {{0, true, 5},   {5, true, 8},  {8, true, 11}, {11, true, 14}, {14, false, 11},
                 {11, false, 8}, {8, false, 5}, {5, false, 0}, {2, false, 0}};
    for (auto& c : words) {
        w->SetCaretOffset(c.from);
        if (c.right)
            w->MoveWordRight();
        else
            w->MoveWordLeft();
        EXPECT_EQ(w->CaretIndex(), c.to) << c.from << (c.right ? " right" : " left");
    }
}

TEST(EditCaret, WrappedTextKeepsTheCaretOutOfHiddenLines) {
    // Lines 13 high; in a box of 29 the third line's upper third lies below the box.
    Engine e(100, 29);
    e->SetWordWrap(true);
    e->SetText(L"aaaa bbbb cccc dddd eeee ffff");
    ASSERT_GE(e->LineCount(), 3);
    // The text wraps to three lines, and the third would take rows 26 to 38 while the box ends
    // after row 28. The caret therefore stops at the end of the second line, not at the end of the
    // text.
    e->MoveTextEnd();
    EXPECT_EQ(e->CaretLine()->number, 1);
    EXPECT_EQ(e->CaretIndex(), e->CaretLine()->GetLength());
}

// ---------------------------------------------------------------- rendering

namespace {

// A one-bit memory bitmap, filled white, on which anything drawn shows as black. Pixels are read
// in the DC's logical coordinates, so the positions hold only if Render leaves the DC's mapping as
// it found it.
struct MonoTarget {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    int w, h;
    MonoTarget(int width, int height) : w(width), h(height) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateBitmap(w, h, 1, 1, nullptr);
        old = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, w, h, WHITENESS);
    }
    ~MonoTarget() {
        // The first bitmap has to be selected back before the deletion, because GDI does not
        // delete a bitmap that is still selected into a DC.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    bool Black(int x, int y) { return GetPixel(dc, x, y) == RGB(0, 0, 0); }
    int FirstInkRow() {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (Black(x, y)) return y;
        return -1;
    }
};

}  // namespace

TEST(EditRender, ShrinkToFit) {
    {
        Engine e(100, 100);
        e->SetText(std::wstring(20, L'x').c_str());  // 200 wide, 13 high
        MonoTarget t(100, 100);
        DWORD r = e->Render(t.dc, false, false);
        // The width comes back as the box's 100, the height as the text's own 13 and not as half
        // of it. The factor counts in thousandths: 100 of 200 is 500.
        EXPECT_EQ(LOWORD(r), 100);
        EXPECT_EQ(HIWORD(r), 13);
        EXPECT_EQ(e->ShrinkFactor(), 500);
        EXPECT_TRUE(e->IsShrunk());
    }
    {
        // Three times as high as the box but narrower: right-aligned lines end at 3W.
        Engine e(100, 13);
        e->SetText(L"ab\r\nabcd\r\nabc");
        e->SetSelection(0, -1);
        e->SetAlignment(EDIT_ALIGN_RIGHT);
        e->SetSelection(-1, 0);
        MonoTarget t(100, 13);
        DWORD r = e->Render(t.dc, false, false);
        EXPECT_EQ(HIWORD(r), 13);
        // Here the height decides: 39 in a box of 13 gives a third, 333 in whole thousandths. The
        // layout is then 300 wide before shrinking, so the lines start at 280, 260 and 270 and all
        // end at 300.
        EXPECT_EQ(e->ShrinkFactor(), 1000 * 100 / 300);
        for (EditLine* l = e->FirstLine(); l; l = l->next) EXPECT_EQ(l->xOffset + l->GetTrimmedWidth(), 300);
    }
    {
        // Word wrap never shrinks.
        Engine e(100, 13);
        e->SetWordWrap(true);
        // Two wrapped lines are 26 high, twice the box, so without wrap the height would call for
        // shrinking.
        e->SetText(L"aaaa bbbb cccc dddd");
        MonoTarget t(100, 13);
        e->Render(t.dc, false, false);
        EXPECT_FALSE(e->IsShrunk());
    }
}

// A text shrunk far is drawn whole: 30,000 characters in one line, or in
// 3,000 short lines, with ink where the text stands and none outside the
// box. The time each took is reported, not judged.
TEST(EditRender, FarShrunkTextsKeepTheirInkQuickly) {
    std::wstring lines;
    for (int i = 0; i < 3000; ++i) lines += L"xyz\r\n";
    const struct {
        const char* name;
        std::wstring text;
        bool widthBinds;
    } cases[] = {{"one line", std::wstring(30000, L'x'), true}, {"short lines", lines, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e(200, 100);
        e->SetText(c.text.c_str());
        // The bitmap reaches 40 pixels past the box on the right and below, so ink drawn outside
        // the box is caught and not lost at the bitmap's edge.
        MonoTarget t(240, 140);
        const DWORD start = GetTickCount();
        e->Render(t.dc, false, false);
        RecordProperty(std::string(c.name == std::string("one line") ? "one_line" : "short_lines") + "_ms",
                       static_cast<int>(GetTickCount() - start));
        EXPECT_TRUE(e->IsShrunk());
        int inside = 0, outside = 0;
        for (int y = 0; y < t.h; ++y)
            for (int x = 0; x < t.w; ++x)
                if (t.Black(x, y)) ++(x < 200 && y < 100 ? inside : outside);
        EXPECT_EQ(outside, 0);
        // The line runs along the top; the lines down the left side.
        int along = 0;
        // Looks along row 0 for the single line and down column 0 for the short lines. More than
        // three quarters of those pixels must be black, so a text drawn only in part fails.
        for (int i = 0; i < (c.widthBinds ? 200 : 100); ++i) along += t.Black(c.widthBinds ? i : 0, c.widthBinds ? 0 : i);
        EXPECT_GT(along, c.widthBinds ? 150 : 75) << inside << " dots inside";
    }
}

TEST(EditRender, BlockAlignmentAndVerticalCentring) {
    {
        Engine e(250, 1000);
        e->SetText(L"aaaaaa\r\naaaaaaaaa\r\nx");  // 60 and 90 wide
        // Offset 0 is in the first paragraph and 7 in the second, which starts after 6 characters.
        // The third keeps its left alignment.
        for (int off : {0, 7}) {
            e->SetCaretOffset(off);
            e->SetAlignment(EDIT_ALIGN_BLOCK);
        }
        MonoTarget t(250, 100);
        e->Render(t.dc, false, false);
        // Neighbouring block lines move together as one group, centred by the widest: (250 - 90) /
        // 2 = 80. The 60-wide line starts at 80 too, not at its own centre of 95.
        EXPECT_EQ(e->FirstLine()->xOffset, 80);
        EXPECT_EQ(e->FirstLine()->next->xOffset, 80);
        EXPECT_EQ(e->FirstLine()->next->next->xOffset, 0);
    }
    {
        // One line 39 high in a box 130 high starts 45 below the top.
        Engine e(200, 130, 31);  // ascent 31, descent 7
        e->SetVerticalCentring(true);
        e->SetText(L"ab");
        ASSERT_EQ(e->FirstLine()->height, 39);
        e->SetSelection(0, -1);
        MonoTarget t(200, 130);
        e->Render(t.dc, false, true);  // the selection inverts exactly the line's rows
        // (130 - 39) / 2 is 45 in whole numbers. The line is selected because inversion blackens
        // it from its top row, while the letters' own ink would begin lower.
        EXPECT_EQ(t.FirstInkRow(), 45);
        e->SetVerticalCentring(false);
        // Needs a fresh bitmap: the first still carries the centred drawing.
        MonoTarget u(200, 130);
        e->Render(u.dc, false, true);
        EXPECT_EQ(u.FirstInkRow(), 0);
    }
}
