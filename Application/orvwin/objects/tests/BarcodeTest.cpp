// The bar-code symbol class and the bar-code object: the text check of every
// kind, the engine records, the ratio list, field placeholders, serial
// numbers, rendering and rotation, the label-info values and the insert-field
// commands. Printed symbols are read back by decoders in
// barcode_print_check.py.
#include "OrvTest.h"

#include <algorithm>
#include <cstring>

#include "Barcode.h"
#include "Bitmap.h"
#include "ObjectTestKit.h"

namespace {

// One row of the text check: PrepareText must return result, and GetError must repeat it. A null
// normalised skips the comparison of the output, as in the MaxiCode row of 84 characters, which is
// valid all the same.
struct TextCase {
    int kind;
    const wchar_t* text;
    int result;
    const wchar_t* normalised;  // when valid
};

TEST(BarClassText, PrepareTextTable) {
    // These strings must outlive cases, whose rows keep only the c_str() pointers. Their lengths
    // sit at the limits: 84 and 85 characters on either side of MaxiCode's, 81 just over Code
    // 39's, and 4000 still accepted for Data Matrix.
    const std::wstring d4000(4000, L'7'), a84(84, L'A'), a85(85, L'A'), a81(81, L'A');
    // The rows also fix what is rewritten and what is refused. POSTNET drops the hyphen of
    // 12345-6789 but refuses a space in the same place; Code 39, Codabar and RM4SCC raise lower
    // case, while Code 128 keeps it.
    const TextCase cases[] = {
        {BCK_UPCA, L"123456789", BARCODE_VALID, L"00123456789"},  // padded to 11
        {BCK_UPCA, L"123456789012", BARCODE_TOO_LONG, nullptr},
        {BCK_UPCA, L"12345678A", BARCODE_BAD_CHARACTER, nullptr},
        {BCK_EAN13, L"590123412345", BARCODE_VALID, L"590123412345"},
        {BCK_UPCE, L"1234567", BARCODE_TOO_LONG, nullptr},
        {BCK_CODE39, L"abc-1", BARCODE_VALID, L"ABC-1"},  // upper case first
        {BCK_CODE39, L"A@B", BARCODE_VALID, L"A@B"},
        {BCK_CODE39, L"A~B", BARCODE_BAD_CHARACTER, nullptr},
        {BCK_CODE39, L"a{", BARCODE_BAD_CHARACTER, nullptr},  // '{' is not turned into anything
        {BCK_POSTNET, L"12345-6789", BARCODE_VALID, L"123456789"},
        {BCK_POSTNET, L"12345 6789", BARCODE_BAD_CHARACTER, nullptr},
        {BCK_POSTNET, L"1234567890123", BARCODE_VALID, L"1234567890123"},
        {BCK_CODABAR, L"a12$b", BARCODE_VALID, L"A12$B"},
        {BCK_CODABAR, L"E1", BARCODE_BAD_CHARACTER, nullptr},
        {BCK_I2OF5, L"12a4", BARCODE_BAD_CHARACTER, nullptr},
        {BCK_CODE128, L"Mixed case {}", BARCODE_VALID, L"Mixed case {}"},
        {BCK_CODE128, L"\x00E9t\x00E9", BARCODE_BAD_CHARACTER, nullptr},
        {BCK_RM4SCC, L"ab12", BARCODE_VALID, L"AB12"},
        {BCK_DATAMATRIX, d4000.c_str(), BARCODE_VALID, d4000.c_str()},
        {BCK_MAXICODE, a84.c_str(), BARCODE_VALID, nullptr},
        {BCK_MAXICODE, a85.c_str(), BARCODE_TOO_LONG, nullptr},
        {BCK_CODE39, a81.c_str(), BARCODE_TOO_LONG, nullptr},
        {BCK_CODE39, L"", BARCODE_VALID, L""},
    };
    for (const TextCase& c : cases) {
        BARCODE_PROPS props = {};
        props.kind = static_cast<uint32_t>(c.kind);
        // A fresh symbol for each row, so GetError cannot report what an earlier text left behind.
        BarClass symbol(&props, 8000);
        std::wstring out(BARCODE_TEXT_CHARS + 21, L'\0');
        EXPECT_EQ(symbol.PrepareText(&out[0], c.text), c.result) << c.kind << " " << orvtest::Narrow(c.text);
        EXPECT_EQ(symbol.GetError(), c.result);
        if (c.normalised) {
            // c_str() cuts the buffer at its terminator. Comparing out itself would take in the
            // zeros it was filled with, and its length would not match.
            EXPECT_EQ(std::wstring(out.c_str()), c.normalised);
        }
    }
    // The 2-D texts of 4001 characters are too long.
    BARCODE_PROPS pdf = {};
    pdf.kind = BCK_PDF417;
    BarClass symbol(&pdf, 8000);
    // A null output buffer is allowed here: the length is judged without anywhere to write the
    // normalised text.
    EXPECT_EQ(symbol.PrepareText(nullptr, std::wstring(4001, L'1').c_str()), BARCODE_TOO_LONG);
}

TEST(BarClassRecords, EngineRecordsFollowTheTable) {
    // The expected record of each linear kind. A ratio of 25 is ten times wide over narrow, 5 / 2
    // from the block below; kinds without a choice of ratio must get 0 although the block holds
    // the same 2 and 5.
    const struct {
        int kind;
        int code;
        int sizePercent, addCheck, showText, ratio;
        bool marks;
    } cases[] = {
        {BCK_CODE39, 8, 0, 0, 1, 25, false},  {BCK_I2OF5, 12, 0, 0, 1, 25, false},
        {BCK_CODE128, 9, 0, 0, 1, 0, false},  {BCK_UPCA, 4, 1, 1, 1, 0, true},
        {BCK_EAN13, 0, 1, 1, 1, 0, true},     {BCK_CODABAR, 16, 0, 0, 1, 25, false},
        {BCK_POSTNET, 30, 1, 1, 0, 0, false}, {BCK_RM4SCC, 34, 1, 1, 0, 0, false},
        {BCK_UPCE, 5, 1, 1, 1, 0, true},      {BCK_EAN128, 10, 1, 1, 1, 0, true},
    };
    for (const auto& c : cases) {
        BARCODE_PROPS props = {};
        props.kind = static_cast<uint32_t>(c.kind);
        // Text is asked for in every row, yet POSTNET and RM4SCC expect showText 0: the kind
        // overrules the flag.
        props.flags = BARCODE_SHOW_TEXT;
        props.narrow = 2;
        props.wide = 5;
        BarClass symbol(&props, 11811);
        ASSERT_NE(symbol.Linear(), nullptr) << c.kind;
        EXPECT_EQ(symbol.TwoD(), nullptr);
        const BARCODE1D_PARAMS* p = symbol.Linear();
        EXPECT_EQ(p->code, c.code) << c.kind;
        EXPECT_EQ(p->sizePercent, c.sizePercent) << c.kind;
        EXPECT_EQ(p->addCheckDigit, c.addCheck) << c.kind;
        EXPECT_EQ(p->showText, c.showText) << c.kind;
        EXPECT_EQ(p->ratio, c.ratio) << c.kind;
        EXPECT_EQ((p->options & BC1D_OPT_MARGIN_MARKS) != 0, c.marks) << c.kind;
        EXPECT_EQ(symbol.Dpi(), 299);
        EXPECT_FALSE(symbol.Is2D());
    }
    // The 2-D kinds fill the other record. Option 1 is given as 1 throughout, so MaxiCode must
    // correct it to 4, while option 2 passes unchanged as 3.
    for (int kind : {BCK_PDF417, BCK_MAXICODE, BCK_DATAMATRIX}) {
        BARCODE_PROPS props = {};
        props.kind = static_cast<uint32_t>(kind);
        // option1 and option2 hold one entry for each 2-D kind, found through Get2DIndex. It gives
        // -1 for a linear kind, so the index must not be used before the kind is known to be 2-D.
        props.option1[BarClass::Get2DIndex(kind)] = 1;
        props.option2[BarClass::Get2DIndex(kind)] = 3;
        BarClass symbol(&props, 8000);
        ASSERT_NE(symbol.TwoD(), nullptr);
        EXPECT_TRUE(symbol.Is2D());
        EXPECT_EQ(symbol.TwoD()->type, BarClass::GetSymbologyInfo(kind)->engineType);
        // MaxiCode takes modes 4 and 5 only.
        EXPECT_EQ(symbol.TwoD()->option1, kind == BCK_MAXICODE ? 4 : 1);
        EXPECT_EQ(symbol.TwoD()->option2, 3);
        // -1 means that the kind offers no choice about readable text, as opposed to 0 for off and
        // 1 for on.
        EXPECT_EQ(symbol.GetTextOption(), -1);
        EXPECT_EQ(symbol.Dpi(), 203);
    }
    EXPECT_EQ(BarClass::Get2DIndex(BCK_PDF417), 0);
    EXPECT_EQ(BarClass::Get2DIndex(BCK_MAXICODE), 1);
    EXPECT_EQ(BarClass::Get2DIndex(BCK_DATAMATRIX), 2);
    EXPECT_EQ(BarClass::Get2DIndex(BCK_CODE39), -1);
    // Dots a metre times 0.0254, cut and not rounded: 8000 gives 203.2 and so 203, and 11811 gives
    // 299.9994 and so 299, not 300.
    EXPECT_EQ(PrinterDpi(8000), 203);
    EXPECT_EQ(PrinterDpi(11811), 299);
}

TEST(BarClassRecords, UnknownKindHasNoRecordAndDrawsNothing) {
    ShellRecorder shell;
    BARCODE_PROPS props = {};
    props.kind = 14;
    BarClass symbol(&props, 8000, &shell);
    EXPECT_EQ(symbol.Linear(), nullptr);
    EXPECT_EQ(symbol.TwoD(), nullptr);
    // Asserted, not expected, because the next line reads the first entry and an empty log would
    // be read out of range.
    ASSERT_FALSE(shell.log.empty());
    EXPECT_EQ(shell.log[0].text, L"Invalid bar code type (14)\n");
    orv::MonoBitmap bm;
    ASSERT_TRUE(bm.Create(200, 100));
    symbol.Draw(bm.dc(), 0, 0, 200, 100, L"123");
    // GDI may hold drawing calls back in a batch. Without the flush the dots could be read before
    // the drawing has reached the bitmap, and this check for a blank one would pass for the wrong
    // reason.
    GdiFlush();
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) ASSERT_FALSE(bm.Dark(x, y));
    // Kind 0 is answered with the entry of kind 14, whose engine type is -1, and not with null, so
    // the result can be read without a test.
    EXPECT_EQ(BarClass::GetSymbologyInfo(0)->engineType, -1);
    EXPECT_EQ(BarClass::GetSymbologyInfo(0)->kind, 14u);
}

// Where a symbol's ink lies when the engine draws it for a rectangle of
// w x h dots at the corner of a page large enough for any of them: its
// extent, and the dots outside the rectangle (what a print would cut off at
// the object's edge).
struct Ink {
    // Width and height run from the page's corner to one past the last dark dot, so white at the
    // left or top counts and white at the right or bottom does not: ink in columns 3 to 9 gives a
    // width of 10.
    int width = 0, height = 0, beyond = 0;
};
// Draws the symbol for a w x h rectangle on a page at least twice that size and no smaller than
// 800 dots each way, so ink that runs over the rectangle lands on the page and is counted. If the
// page cannot be made, the result is all zeros, which the callers' lower limits catch.
Ink InkFor(BarClass& bars, const wchar_t* text, int w, int h) {
    Ink ink;
    orv::MonoBitmap page;
    if (!page.Create(std::max(2 * w, 800), std::max(2 * h, 800))) return ink;
    bars.Draw(page.dc(), 0, 0, w, h, text);
    GdiFlush();
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.Dark(x, y)) {
                ink.width = std::max(ink.width, x + 1);
                ink.height = std::max(ink.height, y + 1);
                // The comparison adds 1 for a dot at or past the right or bottom edge; a dot past
                // both still counts once.
                ink.beyond += x >= w || y >= h;
            }
    return ink;
}

// A symbol fits its object when every module prints: in whole dots at the
// printer's resolution, a symbol as large as the object fits, one a dot
// larger across or down does not, one a dot smaller does. Each 2-D symbol
// is drawn at the engine's module size, its size read from its ink; whether
// a symbol judged to fit prints whole is checked against the ink outside
// the object.
TEST(BarClassFit, ASymbolFitsItsObjectToTheDot) {
    const struct {
        int kind;
        const wchar_t* text;
    } cases[] = {{BCK_DATAMATRIX, L"ORV 4711 0815"},
                 {BCK_DATAMATRIX, L"Parcel 4711 for Mrs Jane Example"},
                 {BCK_PDF417, L"PDF417 0123"},
                 {BCK_CODE128, L"ORV-4711"}};
    // The whole table runs at both resolutions, because the module size in dots, and with it the
    // smallest fitting size, depends on the dots a metre.
    for (int dpm : {8000, 11811}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(orvtest::Narrow(c.text) + " at " + std::to_string(dpm) + " dots a metre");
            BARCODE_PROPS props = {};
            props.kind = static_cast<uint32_t>(c.kind);
            // One symbol object serves all the sizes below; each Draw replaces the verdict that
            // EngineError and Fits give, so they must be read straight after it.
            BarClass bars(&props, dpm);
            const bool twoD = bars.Is2D();
            // The smallest symbol: a 2-D one drawn for a rectangle of a dot
            // (its size is its ink's); a linear one, whose quiet zones have
            // no ink, as wide as the narrowest rectangle it is judged to fit.
            Ink least;
            if (twoD) {
                least = InkFor(bars, c.text, 1, 1);
            } else {
                // Tries widths upward from one dot at a fixed height of 400 and stops at the first
                // that fits, so w - 1 is known not to fit. With a null DC, Draw only judges and
                // leaves no ink.
                int w = 1;
                for (; w < 2000; ++w) {
                    bars.Draw(nullptr, 0, 0, w, 400, c.text);
                    // A symbol counts as fitting only when the engine reports no error and Fits
                    // agrees; neither is enough alone.
                    if (bars.EngineError() == 0 && bars.Fits()) break;
                }
                least.width = w;
                least.height = 400;
            }
            // Catches a symbol that was not drawn at all, whose size would be 0, and keeps the
            // sizes one dot smaller tried below positive.
            ASSERT_GT(least.width, 10);
            ASSERT_GT(least.height, 10);
            // Changes to the smallest size and the verdict each must give. One dot less in either
            // direction is enough to fail; a dot more in width, or in both, must not be.
            const struct {
                int dx, dy;
                bool fits;
            } sizes[] = {{0, 0, true}, {-1, 0, false}, {0, -1, false}, {1, 1, true}, {1, 0, true}};
            for (const auto& s : sizes) {
                // The smallest height was measured for 2-D symbols only. A linear one just has the
                // 400 dots of the search, so it skips the rows that change the height and keeps 0,
                // -1 and +1 in width.
                if (!twoD && s.dy) continue;
                const int w = least.width + s.dx, h = least.height + s.dy;
                bars.Draw(nullptr, 0, 0, w, h, c.text);
                const bool judged = bars.EngineError() == 0 && bars.Fits();
                EXPECT_EQ(s.fits, judged) << "object " << w << " x " << h << ", symbol " << least.width << " x "
                                          << least.height;
                if (judged) {
                    // The verdict is checked against real ink: the same text and size drawn again,
                    // this time on a page.
                    const Ink ink = InkFor(bars, c.text, w, h);
                    EXPECT_EQ(0, ink.beyond) << "object " << w << " x " << h;
                    // A blank page has no ink beyond the rectangle either, so the check above
                    // needs this one to mean anything.
                    EXPECT_GT(ink.width, 0);
                }
            }
        }
    }
}

TEST(BarClassRecords, RatioListAndTextOption) {
    BARCODE_PROPS props = {};
    props.kind = BCK_CODE39;
    BarClass code39(&props, 8000);
    const RatioPair* table = code39.GetRatioTable();
    ASSERT_NE(table, nullptr);
    // The texts of the list for one narrow width, in list order, so that a whole list can be
    // compared at once.
    auto texts = [&](uint32_t narrow) {
        std::vector<std::wstring> out;
        for (const RatioItem& item : RatioListItems(table, narrow)) out.push_back(item.text);
        return out;
    };
    // The wide bar takes the whole numbers from twice to three times the narrow one. Narrow 2
    // allows 4, 5 and 6; narrow 3 allows 6, 7, 8 and 9, where 8 / 3 shows as 2.66 because the
    // digits are cut, not rounded.
    EXPECT_EQ(texts(2), (std::vector<std::wstring>{L"1:2", L"1:2.50", L"1:3"}));
    EXPECT_EQ(texts(3), (std::vector<std::wstring>{L"1:2", L"1:2.33", L"1:2.66", L"1:3"}));
    EXPECT_EQ(RatioListItems(table, 2)[1].wide, 5u);
    EXPECT_EQ(RatioText(2, 5), L"1:2.50");
    props.kind = BCK_EAN13;
    BarClass ean(&props, 8000);
    EXPECT_EQ(ean.GetRatioTable(), nullptr);
    EXPECT_EQ(ean.GetTextOption(), 0);
    props.flags = BARCODE_SHOW_TEXT;
    // Init takes the changed block into the existing object, so one BarClass can move on to other
    // flags or another kind.
    ean.Init(&props, 8000);
    EXPECT_EQ(ean.GetTextOption(), 1);
    props.kind = BCK_POSTNET;
    ean.Init(&props, 8000);
    // The text flag is still set from the step before, but POSTNET offers no such choice and
    // answers -1.
    EXPECT_EQ(ean.GetTextOption(), -1);
    EXPECT_EQ(ModeRange(BCK_MAXICODE).lo, 4);
    EXPECT_EQ(ModeRange(BCK_PDF417).hi, 4);
    // The second argument is the mode, and it changes the range: Data Matrix goes up to 24 in mode
    // 0 but only to 6 in mode 1.
    EXPECT_EQ(SecurityRange(BCK_DATAMATRIX, 0).hi, 24);
    EXPECT_EQ(SecurityRange(BCK_DATAMATRIX, 1).hi, 6);
    EXPECT_EQ(SecurityRange(BCK_PDF417, 2).hi, 8);
    // An upper end below the lower one is an empty range: MaxiCode has no security level to
    // choose.
    EXPECT_LT(SecurityRange(BCK_MAXICODE, 4).hi, SecurityRange(BCK_MAXICODE, 4).lo);
}

// --- Placeholders -------------------------------------------------------------

bool OnlyDigits(void*, const wchar_t* value) {
    // An empty value has no character to refuse and passes.
    for (const wchar_t* p = value; *p; ++p)
        if (*p < L'0' || *p > L'9') return false;
    return true;
}

TEST(BarcodeFields, PlaceholderTable) {
    // Last Name is a known field with an empty value, which must behave differently from a name
    // that is not in the list at all.
    const std::vector<MergeField> fields = {{L"First Name", L"Ann"}, {L"Last Name", L""}, {L"Zip", L"12345"}};
    // Literals are split after \x00AB because a hex escape takes in all the hex digits that follow
    // it: joined to "first name" it would swallow the f.
    const struct {
        const wchar_t* text;
        const wchar_t* expect;
        // Sends the value through OnlyDigits. 12345 goes in as it stands; Ann comes out as ? Ann ?
        // without the guillemets, while an unknown name keeps them around its question marks.
        bool digitsOnly;
    } cases[] = {
        {L"\x00AB"
         L"first name\x00BB!",
         L"Ann!", false},  // names without regard to case
        {L"\x00AB"
         L"Last Name\x00BB x",
         L"x", false},  // an empty value takes its blank
        {L"a\x00AB"
         L"Last Name\x00BB",
         L"a", false},
        {L"\x00AB"
         L"Nobody\x00BB",
         L"\x00AB? Nobody ?\x00BB", false},  // not a field
        {L"ab\x00AB"
         L"Zip",
         L"ab", false},                     // no closing mark: the rest goes
        {L"[\x00AB\x00BB]", L"[]", false},  // fewer than 3 characters
        {L"[\x00AB"
         L"x\x00BB]",
         L"[\x00AB? x ?\x00BB]", false},
        {L"\x00AB"
         L"First Name\x00BB",
         L"? Ann ?", true},  // the kind refuses the value
        {L"\x00AB"
         L"Zip\x00BB",
         L"12345", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandPlaceholders(c.text, fields, c.digitsOnly ? OnlyDigits : nullptr, nullptr), c.expect)
            << orvtest::Narrow(c.text);
    // A placeholder of 80 characters or more is dropped whole.
    std::wstring long79 = L"\x00AB" + std::wstring(77, L'n') + L"\x00BB";
    // The length counts both marks. 77 letters make 79 characters, which are still looked up and
    // shown as an unknown name; 78 letters make 80, and only the < and > around them remain.
    std::wstring long80 = L"\x00AB" + std::wstring(78, L'n') + L"\x00BB";
    EXPECT_EQ(ExpandPlaceholders(long79.c_str(), fields, nullptr, nullptr),
              L"\x00AB? " + std::wstring(77, L'n') + L" ?\x00BB");
    EXPECT_EQ(ExpandPlaceholders((L"<" + long80 + L">").c_str(), fields, nullptr, nullptr), L"<>");
    // The result never passes the text buffer.
    std::wstring many;
    // Each placeholder of 8 characters grows to the 12 of the marked unknown name, so the full
    // result would have 12000. It must stop one short of BARCODE_TEXT_CHARS, which leaves room for
    // the terminator.
    for (int i = 0; i < 1000; ++i)
        many +=
            L"\x00AB"
            L"Nobody\x00BB";
    EXPECT_EQ(ExpandPlaceholders(many.c_str(), fields, nullptr, nullptr).size(), size_t(BARCODE_TEXT_CHARS - 1));
}

// digits is a least width, used only with leading zeros: 7 with 3 digits gives 007, or plain 7
// without zeros, and 1234 is never cut. An empty replace text leaves the text alone, since it
// would otherwise match anywhere.
TEST(BarcodeFields, SerialNumberTable) {
    const struct {
        const wchar_t* text;
        const wchar_t* replace;
        uint32_t number;
        int digits;
        uint32_t zeros, on;
        const wchar_t* expect;
    } cases[] = {
        {L"Item ###", L"###", 7, 3, 1, 1, L"Item 007"},
        {L"Item ###", L"###", 7, 3, 0, 1, L"Item 7"},
        {L"Item ### ###", L"###", 1234, 3, 1, 1, L"Item 1234 ###"},  // the first occurrence only
        {L"Item", L"###", 7, 3, 1, 1, L"Item"},
        {L"Item ###", L"###", 7, 3, 1, 0, L"Item ###"},
        {L"Item ###", L"", 7, 3, 1, 1, L"Item ###"},
        {L"#", L"#", 5, 40, 1, 1, L"0000000000000000005"},  // at most 19 digits
    };
    for (const auto& c : cases) {
        BARCODE_PROPS b = {};
        wcscpy(b.replace, c.replace);
        b.number = c.number;
        b.digits = c.digits;
        b.leadingZeros = c.zeros;
        b.serialOn = c.on;
        // MergeText needs only the block and the text, so these rows run without a label or an
        // object.
        EXPECT_EQ(BarcodeObject::MergeText(&b, c.text, nullptr), c.expect) << orvtest::Narrow(c.text);
    }
}

// --- The object ----------------------------------------------------------------

// Nothing of the label's object in the print; its hatch on the screen.
void ExpectHatchedOnScreenOnly(Label* label, BarcodeObject* object) {
    // Compares the two ways out: PrintLabel for the page, the object's own Draw for the screen. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    orv::MonoBitmap page, screen;
    ASSERT_TRUE(PrintLabel(label, &page));
    ASSERT_TRUE(screen.Create(label->PrintWidth(), label->PrintHeight()));
    object->Draw(screen.dc(), FALSE);
    EXPECT_EQ(DarkDots(page), 0);
    EXPECT_GT(DarkDots(screen), 100);
}

// Gives each test its own shell with the field names that placeholders are matched against. The
// imaging library is loaded once for the whole suite.
class BarcodeOnLabel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadImagingForTests()); }
    void SetUp() override {
        shell.strings[IDS_FIELD_FIRST_NAME] = L"First Name";
        shell.strings[IDS_FIELD_LAST_NAME] = L"Last Name";
        shell.strings[IDS_FIELD_DATE] = L"Date";
    }
    // Without dots the object takes its default place and size; the result may be null and is cast
    // unchecked.
    BarcodeObject* Add(Label* label, const RECT* dots = nullptr) {
        return static_cast<BarcodeObject*>(label->AddObject(OBJ_BARCODE, dots));
    }
    // Declared first, so it is built before shell and destroyed after it. Labels are locals of the
    // test bodies and so are gone before the shell they were given.
    TestCatalogue catalogue;
    DocumentShell shell;
};

TEST_F(BarcodeOnLabel, DefaultPlacementFontAndRatio) {
    Label label(&shell, nullptr, false);
    BarcodeObject* object = Add(&label);
    ASSERT_NE(object, nullptr);
    const int pw = label.PrintWidth(), ph = label.PrintHeight();
    // The default place is the middle half of the width: 25000 relative units are a quarter of the
    // label, which device.left repeats as pw / 4 in dots.
    EXPECT_EQ(object->Header().left, 25000);
    EXPECT_EQ(object->Header().right, 75000);
    EXPECT_EQ(object->Header().top, 0);
    // The default bar height of 120 dots is kept in relative units, and the way there and back can
    // round. The expectation takes the same way instead of comparing with 120.
    EXPECT_EQ(object->device.bottom, FromRelativeUnits(ToRelativeUnits(120, ph), ph));
    EXPECT_EQ(object->device.left, pw / 4);
    EXPECT_STREQ(object->Block()->font.lfFaceName, L"Arial");
    EXPECT_EQ(object->Block()->font.lfHeight, -12);
    EXPECT_EQ(object->Header().cbProps, 280u);
    EXPECT_EQ(object->Header().cbText, 8000u);
    EXPECT_EQ(object->PageProc(), BarcodePropertiesDlgProc);

    // A default bar height above the printable height spans it; a ratio
    // outside 2:1..3:1 becomes 2:5.
    BARCODE_PROPS* defaults = reinterpret_cast<BARCODE_PROPS*>(shell.store.DefaultBlock(OBJ_BARCODE, nullptr));
    // Changes the stored defaults in place, so the objects added from here on start from them. 2:7
    // is 1:3.5 and thus out of range, which must give 2:5.
    defaults->barHeight = static_cast<uint32_t>(ph + 10);
    defaults->narrow = 2;
    defaults->wide = 7;
    BarcodeObject* tall = Add(&label);
    EXPECT_EQ(tall->Header().bottom, RELATIVE_UNITS);
    EXPECT_EQ(tall->Block()->narrow, 2u);
    EXPECT_EQ(tall->Block()->wide, 5u);
    // A narrow width of 0 has no ratio at all and must fall back to 2:5 too, without a division by
    // it.
    defaults->narrow = 0;
    defaults->wide = 3;
    EXPECT_EQ(Add(&label)->Block()->wide, 5u);
}

TEST_F(BarcodeOnLabel, SerialNumbersAdvanceOnlyWhenPrinted) {
    Label label(&shell, nullptr, false);
    BarcodeObject* object = Add(&label);
    // b points into the object's own block, so the numbers checked below are the ones that
    // printing advances.
    BARCODE_PROPS* b = object->Block();
    b->kind = BCK_CODE128;
    wcscpy(b->replace, L"###");
    b->number = 7;
    b->increment = 1;
    b->digits = 3;
    b->leadingZeros = 1;
    b->serialOn = 1;
    object->SetText(L"Item ###");
    // Changes to the block and the text show in ExpandedText only after Recompute.
    object->Recompute();
    EXPECT_EQ(object->ExpandedText(), L"Item 007");
    orv::MonoBitmap screen;
    ASSERT_TRUE(screen.Create(label.PrintWidth(), label.PrintHeight()));
    // Two screen drawings must neither use up a number nor mark the label as modified; otherwise a
    // mere repaint would skip serial numbers.
    object->Draw(screen.dc(), FALSE);
    object->Draw(screen.dc(), FALSE);
    EXPECT_EQ(b->number, 7u);
    EXPECT_FALSE(label.Modified());
    // Each print uses the current number and then adds the increment: the first prints 007 and
    // leaves 8, the third leaves 10.
    for (uint32_t n = 8; n <= 10; ++n) {
        orv::MonoBitmap page;
        ASSERT_TRUE(PrintLabel(&label, &page));
        EXPECT_EQ(b->number, n);
    }
    // The expanded text is renewed after the print, so it already shows the next number.
    EXPECT_EQ(object->ExpandedText(), L"Item 010");
    EXPECT_TRUE(label.Modified());
    // Without an increment nothing moves.
    b->increment = 0;
    orv::MonoBitmap page;
    PrintLabel(&label, &page);
    EXPECT_EQ(b->number, 10u);
}

TEST_F(BarcodeOnLabel, InvalidTextIsReportedHatchedOnScreenAndAbsentFromPrint) {
    // The last argument makes this a label on screen, which reports its troubles; the hidden label
    // further down passes false and stays silent.
    Label label(&shell, nullptr, true);
    BarcodeObject* object = Add(&label);
    object->Block()->kind = BCK_EAN13;
    object->SetText(L"12A");
    // Emptied right before Recompute, so that only its own messages are compared.
    shell.messages.clear();
    object->Recompute();
    EXPECT_EQ(shell.MessageIds(), std::vector<int>{IDS_BARCODE_BAD_CHARACTERS});
    EXPECT_FALSE(object->Valid());
    ExpectHatchedOnScreenOnly(&label, object);
    // 13 digits are one more than EAN-13 takes here, so the same object moves from one kind of
    // error to another and must report again.
    object->SetText(std::wstring(13, L'1').c_str());
    shell.messages.clear();
    object->Recompute();
    EXPECT_EQ(shell.MessageIds(), std::vector<int>{IDS_BARCODE_TOO_LONG});
    // Said once for it: a recompute that changed nothing says it no more.
    shell.messages.clear();
    object->Recompute();
    EXPECT_TRUE(shell.messages.empty());
    // A label read for a print or an export says nothing.
    Label hidden(&shell, nullptr, false);
    BarcodeObject* unseen = Add(&hidden);
    unseen->Block()->kind = BCK_EAN13;
    unseen->SetText(L"12A");
    shell.messages.clear();
    unseen->Recompute();
    EXPECT_TRUE(shell.messages.empty());
    // A silent label still records the reason, so whoever prints it can ask for it.
    EXPECT_EQ(unseen->Trouble(), BarcodeObject::PrintTrouble::Text);
}

TEST_F(BarcodeOnLabel, ASymbolTooWideForItsRectangleIsNoSilentBlank) {
    Label label(&shell, nullptr, true);
    RECT narrow = {10, 10, 50, 130};
    BarcodeObject* object = Add(&label, &narrow);
    object->SetDeviceRect(narrow);
    object->Block()->kind = BCK_CODE128;
    object->SetText(L"Far too long for 40 dots");
    shell.messages.clear();
    object->Recompute();
    EXPECT_FALSE(object->Valid());
    // The text itself is valid Code 128; it is the engine that refuses, with error 6, because the
    // 40 dots are too few. Trouble therefore says Fit and not Text.
    EXPECT_EQ(object->Symbol()->EngineError(), 6);
    EXPECT_EQ(shell.MessageIds(), std::vector<int>{IDS_BARCODE_TOO_SMALL});
    EXPECT_EQ(object->Trouble(), BarcodeObject::PrintTrouble::Fit);
    ExpectHatchedOnScreenOnly(&label, object);
    // Once for each change that leaves it so: a move is none, another size is.
    const struct {
        RECT at;
        bool said;
    } changes[] = {{{10, 10, 50, 130}, false}, {{60, 20, 100, 140}, false}, {{60, 20, 90, 140}, true}};
    // The rows build on each other. The first two keep the width of 40 dots, so nothing is said;
    // the third narrows it to 30 and the message comes again.
    for (const auto& c : changes) {
        object->SetDeviceRect(c.at);
        shell.messages.clear();
        object->Recompute();
        EXPECT_EQ(c.said, !shell.messages.empty()) << c.at.left << "," << c.at.right;
    }
    // Wide enough, the same text draws, and nothing is said.
    RECT wide = {10, 10, 700, 130};
    // Widening to 690 dots must clear the earlier failure, not just silence it.
    object->SetDeviceRect(wide);
    shell.messages.clear();
    object->Recompute();
    EXPECT_TRUE(object->Valid());
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(BarcodeOnLabel, RotationSwapsTheBitmapAndTheBarHeightIsTheObjectsWidth) {
    Label label(&shell, nullptr, false);
    RECT dots = {10, 10, 110, 310};
    BarcodeObject* object = Add(&label, &dots);
    object->SetDeviceRect(dots);
    object->SetText(L"ROTATE");
    // The bitmap covers the object's rectangle and stays 100 x 300 in every rotation. What swaps
    // is the symbol before it is turned: in a quarter turn, rotations 1 and 3, its bars run along
    // the width and are 100 dots high instead of 300.
    for (uint32_t rotation = 0; rotation < 4; ++rotation) {
        object->Block()->rotation = rotation;
        object->Recompute();
        BITMAP bm = {};
        ASSERT_TRUE(GetObjectW(object->Bitmap(), sizeof bm, &bm));
        EXPECT_EQ(bm.bmWidth, 100) << rotation;
        EXPECT_EQ(bm.bmHeight, 300) << rotation;
        EXPECT_EQ(object->Block()->barHeight, rotation & 1 ? 100u : 300u);
    }
}

// The printed symbol of every kind, at 203 and 300 dpi in each rotation, has
// the dots of the same symbol drawn through the metafile into a monochrome
// bitmap and turned by the imaging library, as the object rendered it
// before it drew into a DIB section.
TEST_F(BarcodeOnLabel, PrintedSymbolsHaveTheMetafilesDotsInEveryRotation) {
    const struct {
        int kind;
        const wchar_t* text;
    } cases[] = {
        {BCK_CODE39, L"CODE 39 TEST"},
        {BCK_I2OF5, L"12345678"},
        {BCK_CODE128, L"Code 128 ok!"},
        {BCK_UPCA, L"01234567890"},
        {BCK_EAN13, L"590123412345"},
        {BCK_CODABAR, L"A40156B"},
        {BCK_POSTNET, L"12345-6789-01"},
        {BCK_RM4SCC, L"SN34RD1A"},
        {BCK_UPCE, L"123456"},
        {BCK_MAXICODE, L"MAXICODE 42"},
        {BCK_PDF417, L"PDF417 0123"},
        {BCK_DATAMATRIX, L"DataMatrix 2024"},
        {BCK_EAN128, L"(01)12345678901231(10)AB12"},
    };
    for (int dpi : {203, 300}) {
        // Set before the label is made, so that its dots and its dots a metre come from this
        // printer.
        UsePrinter(&shell, dpi);
        for (const auto& c : cases) {
            for (uint32_t rotation = 0; rotation < 4; ++rotation) {
                SCOPED_TRACE(orvtest::Narrow(c.text) + " at " + std::to_string(dpi) + ", turned " +
                             std::to_string(rotation));
                Label label(&shell, nullptr, false);
                const bool twoD = c.kind == BCK_PDF417 || c.kind == BCK_DATAMATRIX || c.kind == BCK_MAXICODE;
                // Enlarges the rectangle with the resolution so that the symbols still fit: a
                // linear one gets 360 x 120 dots at 203 dpi and 540 x 180 at 300.
                const int scale = dpi >= 300 ? 3 : 2;
                int w = twoD ? 150 * scale : 180 * scale, h = twoD ? 150 * scale : 60 * scale;
                // Odd rotations are quarter turns; swapping the sides leaves the symbol as much
                // room along its bars as when it is not turned.
                if (rotation & 1) std::swap(w, h);
                RECT dots = {20, 20, 20 + w, 20 + h};
                BarcodeObject* object = Add(&label, &dots);
                ASSERT_NE(object, nullptr);
                object->SetDeviceRect(dots);
                object->Block()->kind = static_cast<uint32_t>(c.kind);
                object->Block()->rotation = rotation;
                object->SetText(c.text);
                object->Recompute();
                ASSERT_TRUE(object->Valid());
                orv::MonoBitmap page;
                ASSERT_TRUE(PrintLabel(&label, &page));

                // Where the label put the object, in dots.
                const RECT at = object->device;
                // Measured again from the object, since placing it on the label may round the
                // rectangle that was asked for.
                w = at.right - at.left;
                h = at.bottom - at.top;
                // The symbol is drawn unturned first, so a quarter turn needs a bitmap with the
                // sides exchanged.
                const int bw = rotation & 1 ? h : w, bh = rotation & 1 ? w : h;
                BarClass bars(object->Block(), label.PrinterDotsPerMetre());
                bars.noticeFlags = label.DesignerSettings().gen.dwFlags;
                orv::UniqueBitmap drawn(CreateBitmap(bw, bh, 1, 1, nullptr));
                {
                    orv::UniqueDC memory(CreateCompatibleDC(nullptr));
                    orv::SelectGuard select(memory.get(), drawn.get());
                    // CreateBitmap without data leaves the dots undefined, and the engine draws
                    // ink only, so the bitmap must be made white first.
                    PatBlt(memory.get(), 0, 0, bw, bh, WHITENESS);
                    bars.Draw(memory.get(), 0, 0, bw, bh, object->ExpandedText().c_str());
                    ASSERT_EQ(bars.EngineError(), 0);
                }
                // This must come after the block above, whose guard takes the bitmap out of its
                // DC. The argument is worked out before reset lets go of the old bitmap, so the
                // turn reads a live one.
                if (rotation) drawn.reset(RotateBitmap(drawn.get(), static_cast<int>(rotation)));
                ASSERT_TRUE(drawn);
                orv::MonoBitmap expected;
                ASSERT_TRUE(expected.Create(page.width(), page.height()));
                {
                    orv::UniqueDC memory(CreateCompatibleDC(expected.dc()));
                    orv::SelectGuard select(memory.get(), drawn.get());
                    // SRCAND lets white leave the page as it is and black darken it, so only the
                    // ink is carried over.
                    BitBlt(expected.dc(), at.left, at.top, w, h, memory.get(), 0, 0, SRCAND);
                }
                GdiFlush();
                const size_t bytes = static_cast<size_t>(page.stride()) * page.height();
                // A byte of 0xFF is eight white dots. If the page were white throughout, two blank
                // pages would compare equal and prove nothing.
                EXPECT_NE(std::count(page.bits(), page.bits() + bytes, 0xFF), static_cast<ptrdiff_t>(bytes));
                // Compares the whole page, so ink outside the object's rectangle fails as well.
                EXPECT_EQ(0, std::memcmp(page.bits(), expected.bits(), bytes));
            }
        }
    }
}

TEST_F(BarcodeOnLabel, FieldsFromTheContactRecordAndInsertCommands) {
    Label label(&shell, nullptr, false);
    BarcodeObject* object = Add(&label);
    object->Block()->kind = BCK_CODE128;
    ContactRecord* contact = label.EnsureContact();
    contact->SetField(CF_FIRST_NAME, L"Ann");
    // The number is found by the label the contact gives it, Cell, not by its position in the
    // record.
    CopyTextField(contact->phone[1][PHONE_LABEL], 32, L"Cell");
    CopyTextField(contact->phone[1][PHONE_NUMBER], 32, L"555");
    CopyTextField(contact->phone[1][PHONE_AREA_CODE], 32, L"089");
    CopyTextField(contact->other[2], 32, L"X9");
    // The name of an extra field comes from the settings, its value from the contact, both at
    // index 2: Ref stands for X9.
    CopyTextField(shell.store.settings.gen.szOtherName[2], 32, L"Ref");
    object->SetText(
        L"\x00AB"
        L"First Name\x00BB \x00AB"
        L"Last Name\x00BB \x00AB"
        L"Cell\x00BB \x00ABRef\x00BB");
    object->Recompute();
    // The empty Last Name takes the blank after it along, so just one space is left before the
    // number; the area code is put in brackets in front of it.
    EXPECT_EQ(object->ExpandedText(), L"Ann (089) 555 X9");
    EXPECT_EQ(object->HandleMessage(0, OBJMSG_QUERY_EDIT), 0x800);
    const struct {
        int code;
        const wchar_t* placeholder;
    } inserts[] = {{20342,
                    L"\x00AB"
                    L"First Name\x00BB"},
                   {20362,
                    L"\x00AB"
                    L"Cell\x00BB"},
                   {20361,
                    L"\x00AB"
                    L"Business\x00BB"},
                   {20370,
                    L"\x00AB"
                    L"Date\x00BB"},
                   {20373, L"\x00ABRef\x00BB"}};
    // The contact has no label for its first number, so command 20361 must take Business from the
    // settings, while 20362 uses the contact's own Cell.
    CopyTextField(shell.store.settings.gen.szPhoneLabel[0], 32, L"Business");
    for (const auto& c : inserts) {
        // Each command replaces the whole text, so the rows do not add up.
        object->HandleMessage(0, c.code);
        EXPECT_STREQ(object->Text(), c.placeholder) << c.code;
    }
    // The last command left Ref in the text. Its value shows without a Recompute here, so the
    // command has already renewed the expansion.
    EXPECT_EQ(object->ExpandedText(), L"X9");
}

TEST_F(BarcodeOnLabel, LabelInfoValues) {
    Label label(&shell, nullptr, false);
    // A first object whose values are not read. It makes the one under test the second, which is
    // entry 1 because the entries count from 0.
    Add(&label);
    BarcodeObject* object = Add(&label);
    object->Block()->kind = BCK_EAN13;
    object->SetText(L"590123412345");
    object->Recompute();
    std::wstring path = orvtest::MakeTempDir(L"barcode-info") + L"info.xml";
    void* config = XmlConfigOpen(path.c_str());
    ASSERT_NE(config, nullptr);
    object->HandleMessage(reinterpret_cast<INT_PTR>(config), OBJMSG_WRITE_INFO);
    // Written, closed, opened again and read back, so the values checked have been through the
    // file and are not just those still held in memory.
    XmlConfigWrite(config, nullptr);
    XmlConfigClose(config);
    config = XmlConfigOpen(path.c_str());
    XmlConfigRead(config, nullptr);
    wchar_t value[XMLCONFIG_TEXT_CCH] = L"";
    GetKdiConfigString(config, L"BarCode\tobject\t1", L"Symbology", value);
    EXPECT_STREQ(value, L"EAN13");
    GetKdiConfigString(config, L"BarCode\tobject\t1", L"Text", value);
    EXPECT_STREQ(value, L"590123412345");
    XmlConfigClose(config);
}

}  // namespace
