// The label printing API in process: loading against present, missing and
// short modules; then labels, drawing, bar codes and print records with the
// recording stand-in (RecPrint.h) in ORVPRINT's place, the real ORVLIB and
// ORVBC32 beside it. Bitmaps are checked against the test's own GDI
// measurements and geometry.
#include "ApiKit.h"
#include "ErrorLog.h"
#include "OrvTest.h"
#include "OrvMonoBitmap.h"
#include "RecPrint.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace apikit;

namespace {

// ---------------------------------------------------------------- loading

struct LoadCase {
    const char* what;
    const wchar_t* module;
    const wchar_t* replacement;  // null: the module is missing
    const char* logged;          // expected error-log text, or null (no log without ORVLIB)
};

// Each case installs a complete set of modules and then breaks one of them, so the cases do not
// depend on their order. The library has to refuse to load, and every module it had already
// brought in must be gone again.
TEST(ApiLoading, MissingModuleOrEntryRefusesTheLibrary) {
    Catalogue catalogue;
    const LoadCase cases[] = {
        {"ORVBC32 missing", L"ORVBC32.DLL", nullptr, "ORVBC32.DLL' did not load"},
        {"ORVPRINT missing", L"ORVPRINT.DLL", nullptr, "ORVPRINT.DLL' did not load"},
        {"ORVLIB missing", L"ORVLIB.DLL", nullptr, nullptr},
        {"PrintOneLabel missing", L"ORVPRINT.DLL", L"RECLACKTEST.DLL", "GetProcAddress failed for 'PrintOneLabel'"},
        {"bar-code entries missing", L"ORVBC32.DLL", L"RECLACKTEST.DLL",
         "GetProcAddress failed for 'GetBarCodeExtent'"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Installs the whole set again, which also repairs the module that the previous case took
        // away or replaced.
        ASSERT_TRUE(InstallModules(L"RECPRINTTEST.DLL"));
        ASSERT_TRUE(ReplaceModule(c.module, c.replacement));
        // The log may already hold these lines from earlier cases, so the test looks for an
        // increase of exactly one, not for mere presence.
        const size_t failedBefore = CountInErrorLog("Loading ORVAPI42.DLL... Failed");
        const size_t lineBefore = c.logged ? CountInErrorLog(c.logged) : 0;
        HMODULE m = LoadLibraryW((ProgramDir() + L"ORVAPI42.DLL").c_str());
        // Read straight after the load attempt, because the checks and FreeLibrary below may call
        // the system and overwrite the thread's last error.
        const DWORD error = GetLastError();
        EXPECT_EQ(nullptr, m);
        if (m) FreeLibrary(m);
        // Windows sets this code when a library's own entry point returns FALSE. A module missing
        // from an import table would give a different code, so this shows that ORVAPI42 started
        // and then refused by itself.
        EXPECT_EQ((DWORD)ERROR_DLL_INIT_FAILED, error);
        if (c.logged) {
            EXPECT_EQ(lineBefore + 1, CountInErrorLog(c.logged));
            EXPECT_EQ(failedBefore + 1, CountInErrorLog("Loading ORVAPI42.DLL... Failed"));
        }
        // What loaded before the failure was released again.
        EXPECT_EQ(nullptr, GetModuleHandleW(L"ORVLIB.DLL"));
        EXPECT_EQ(nullptr, GetModuleHandleW(L"ORVBC32.DLL"));
        EXPECT_EQ(nullptr, GetModuleHandleW(L"ORVPRINT.DLL"));
    }
    // The last case left a replaced ORVBC32 behind, so the normal set is put back for the tests
    // that follow.
    ASSERT_TRUE(InstallModules());
}

// Holds every entry of kExports to one address, whichever of its names it is asked for by, and
// checks that no upper-case name exists where the table does not list one.
TEST(ApiLoading, EveryExportUnderItsNames) {
    ASSERT_TRUE(InstallModules());
    Api api;
    ASSERT_TRUE(api.Load());
    for (const ExportName& e : kExports) {
        SCOPED_TRACE(e.name);
        char decorated[64], upper[64];
        // The stdcall form of a name is an underscore, the name, an at sign and the bytes of
        // arguments, so a function with three 4-byte arguments ends in @12.
        snprintf(decorated, sizeof decorated, "_%s@%d", e.name, e.argBytes);
        snprintf(upper, sizeof upper, "%s", e.name);
        CharUpperA(upper);
        FARPROC plain = GetProcAddress(api.module, e.name);
        ASSERT_NE(nullptr, plain);
        EXPECT_EQ(plain, GetProcAddress(api.module, decorated));
        // GetProcAddress is case-sensitive, so an upper-case name has to be exported in its own
        // right. For entries without the flag the lookup must fail.
        EXPECT_EQ(e.upper ? plain : nullptr, GetProcAddress(api.module, upper));
    }
    // OrvGetDC only under its decorated C++ name.
    EXPECT_NE(nullptr, api.GetDC);
    EXPECT_EQ(nullptr, GetProcAddress(api.module, "OrvGetDC"));
    EXPECT_EQ(nullptr, GetProcAddress(api.module, "_OrvGetDC@0"));
    EXPECT_EQ(nullptr, GetProcAddress(api.module, "ORVGETDC"));
    // Printer type 3 is not accepted, and this gives the test a known error code to read twice.
    EXPECT_EQ(0, api.SelectPrinter(3, "COM1"));
    EXPECT_EQ(ORVERR_PRINTER_TYPE, api.GetErrorCode());
    EXPECT_EQ(ORVERR_PRINTER_TYPE, api.GetErrorCode());  // reading it leaves it
    // With no label set there is no context to hand out. The null result does not count as an
    // error, and the call clears the code left by SelectPrinter.
    EXPECT_EQ(nullptr, api.GetDC());
    EXPECT_EQ(0, api.GetErrorCode());

    // The library's own version, 4.20.00.00.
    unsigned short v[4] = {};
    ASSERT_TRUE(orvtest::FileVersion(ProgramDir() + L"ORVAPI42.DLL", v));
    EXPECT_EQ(4, v[0]);
    EXPECT_EQ(20, v[1]);
    EXPECT_EQ(0, v[2] | v[3]);
}

// ---------------------------------------------------------------- helpers

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> dots;  // 1 = black, (w + 7) / 8 bytes a row
    // Points outside the image read as white, so the tests may probe past the edges without
    // checking bounds themselves.
    bool Dark(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return false;
        // The leftmost dot of a byte is its highest bit. For x = 10 this reads byte 1 of the row
        // and shifts by 7 - 2 = 5.
        return (dots[(size_t)y * ((w + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
    }
    int Count(int x0, int y0, int x1, int y1) const {  // dark dots in [x0, x1) x [y0, y1)
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += Dark(x, y);
        return n;
    }
    int Count() const { return Count(0, 0, w, h); }
    // First dark column in rows [y0, y1), or -1.
    int FirstColumn(int y0, int y1) const {
        for (int x = 0; x < w; ++x)
            if (Count(x, y0, x + 1, y1)) return x;
        return -1;
    }
    // The column returned is itself dark, so the printed width is LastColumn - FirstColumn + 1. A
    // blank range gives -1, as in FirstColumn.
    int LastColumn(int y0, int y1) const {
        for (int x = w - 1; x >= 0; --x)
            if (Count(x, y0, x + 1, y1)) return x;
        return -1;
    }
    // Compares whole bytes, padding bits at the row ends included. The images compared here are
    // 240 or 384 dots wide, both multiples of 8, so they have no padding.
    bool operator==(const Image& o) const { return w == o.w && h == o.h && dots == o.dots; }
    // Binary PBM, for the host's decoders.
    bool Save(const std::wstring& path) const {
        // Binary mode is needed because a text stream on Windows would turn every 0x0A among the
        // dots into two bytes.
        std::ofstream f(orvtest::Narrow(path), std::ios::binary);
        f << "P4\n" << w << " " << h << "\n";
        // The P4 format has the same layout as dots: 1 is black, the highest bit comes first and
        // each row is filled up to a whole byte. The data can therefore be written unchanged.
        f.write((const char*)dots.data(), (std::streamsize)dots.size());
        return (bool)f;
    }
};

// The test's own measurement of text, in a context of its own.
SIZE MeasureText(HFONT font, const char* text) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE s = {};
    GetTextExtentPoint32A(dc, text, (int)strlen(text), &s);
    // The font is taken out of the context first, because GDI does not properly delete a font that
    // is still selected, and the caller deletes it later.
    SelectObject(dc, old);
    DeleteDC(dc);
    return s;
}

// One loaded library and one recorder serve the whole suite. SetUp resets the recorder's counter
// and failure code, the printer and the bar code style before each test, but not the label. A test
// that draws or prints must therefore set its own label first.
class ApiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The order matters: the catalogue and the modules have to be in place before ORVAPI42
        // loads, since loading it is what brings the other modules in.
        catalogue_.reset(new Catalogue);
        ASSERT_TRUE(catalogue_->ok());
        ASSERT_TRUE(InstallModules(L"RECPRINTTEST.DLL"));
        ASSERT_TRUE(api_.Load());
        // GetModuleHandleW only finds a module that is already loaded, so this relies on the Load
        // above having brought in the recorder under the name ORVPRINT.DLL.
        auto state = (RECORDER_STATE_PROC)(void*)GetProcAddress(GetModuleHandleW(L"ORVPRINT.DLL"), "RecorderState");
        ASSERT_NE(nullptr, state);
        rec_ = state();
    }
    static void TearDownTestSuite() {
        // The library is unloaded first, so that the modules are no longer in use when the normal
        // set is installed again.
        api_.Unload();
        catalogue_.reset();
        InstallModules();
    }
    void SetUp() override {
        // If the suite's set-up failed, rec_ is still null. Stopping here keeps the lines below
        // from writing through it.
        ASSERT_NE(nullptr, rec_);
        rec_->calls = 0;
        rec_->failWith = 0;
        // Type 32 takes wide labels as well as narrow ones, so a test that does not care about
        // printers can print any label of the fixture.
        ASSERT_EQ(1, api_.SelectPrinter(32, "COM9"));
        ASSERT_EQ(1, api_.SetBarCodeStyle(1, 100));
    }
    // A new label of the fixture's wide type.
    void Label(int id = kWide4830, int orientation = 1) { ASSERT_EQ(1, api_.SetLabelType(id, orientation)); }
    // Prints the label and returns the bitmap the print module was handed.
    Image Printed(int copies = 1) {
        // The count taken before the call lets Handed detect that the print module was not called.
        // Without it, the bitmap of an earlier print could pass for the new one.
        const int before = rec_->calls;
        EXPECT_EQ(1, api_.PrintLabel(copies));
        return Handed(before);
    }
    // Takes a copy of the recorder's last bitmap, because the next print replaces it. The check is
    // EXPECT and not ASSERT, since the fatal macros can only be used in functions that return
    // void.
    Image Handed(int callsBefore) {
        Image img;
        EXPECT_EQ(callsBefore + 1, rec_->calls);
        img.w = rec_->width;
        img.h = rec_->height;
        // Row bytes times height: a label of 384 x 240 dots gives 48 * 240 = 11520 bytes.
        img.dots.assign(rec_->dots, rec_->dots + (size_t)((img.w + 7) / 8) * img.h);
        return img;
    }
    static std::unique_ptr<Catalogue> catalogue_;
    static Api api_;
    static RecorderState* rec_;
};
std::unique_ptr<Catalogue> ApiTest::catalogue_;
Api ApiTest::api_;
RecorderState* ApiTest::rec_ = nullptr;

// A font that deletes itself.
struct Font {
    explicit Font(HFONT f) : h(f) {}
    ~Font() { DeleteObject(h); }
    HFONT h;
};

// ---------------------------------------------------------------- labels

TEST_F(ApiTest, LabelSizeFollowsPrintAreaAndOrientation) {
    // The wide label prints 48 x 30 mm at 8 dots a millimetre, which makes 384 x 240 dots.
    // Orientation 0 gives it 240 x 384 and any other value swaps the sides, as the case with 7
    // shows. The rotated type starts out the other way round.
    const struct {
        int id, orientation, width, height;
    } cases[] = {
        {kWide4830, 0, 240, 384},    {kWide4830, 1, 384, 240},   {kWide4830Rot, 0, 384, 240},
        {kWide4830Rot, 1, 240, 384}, {kNarrow2432, 0, 256, 192}, {kWide4830, 7, 384, 240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " orientation " << c.orientation);
        ASSERT_EQ(1, api_.SetLabelType(c.id, c.orientation));
        EXPECT_EQ(c.width, api_.GetLabelWidth());
        EXPECT_EQ(c.height, api_.GetLabelHeight());
        Image img = Printed();
        EXPECT_EQ(c.width, img.w);
        EXPECT_EQ(c.height, img.h);
        // A label that was only just set must be blank, whatever the previous case printed.
        EXPECT_EQ(0, img.Count());
        EXPECT_EQ(c.orientation ? ORV_PRF_ORIENTATION : 0u, rec_->last.dwFlags);
    }
}

TEST_F(ApiTest, UnknownLabelTypeLeavesNoLabel) {
    // The last value has the low 16 bits of a valid type. It must be refused as a whole and not be
    // cut down to the valid number.
    for (int id : {99, 0, -1, kWide4830 + 0x10000}) {
        SCOPED_TRACE(id);
        // A valid label is set first, so that the checks below show the refused call taking it
        // away and not merely leaving none.
        Label();
        EXPECT_EQ(0, api_.SetLabelType(id, 0));
        EXPECT_EQ(ORVERR_UNKNOWN_LABEL, api_.GetErrorCode());  // the first of -3 and -2
        // A successful call after the failed one clears the code.
        EXPECT_EQ(0, api_.GetLabelWidth());
        EXPECT_EQ(0, api_.GetErrorCode());
    }
    // Without a label every drawing and printing call reports -1.
    Font font(api_.NewFont("Arial", 10, 0));
    // The missing label has to be noticed before the other arguments are looked at: DrawBitmap
    // gets a null bitmap here and still reports the missing label, not the missing bitmap.
    const std::pair<const char*, std::function<int()>> calls[] = {
        {"NewLabel", [&] { return api_.NewLabel(); }},
        {"DrawTextXY", [&] { return api_.DrawTextXY(0, 0, font.h, "x"); }},
        {"GetTextWidth", [&] { return api_.GetTextWidth(font.h, "x"); }},
        {"DrawRectangle", [&] { return api_.DrawRectangle(0, 0, 5, 5, 1); }},
        {"DrawLine", [&] { return api_.DrawLine(0, 0, 5, 5, 1); }},
        {"DrawBitmap", [&] { return api_.DrawBitmap(0, 0, nullptr); }},
        {"DrawBarCodeXY", [&] { return api_.DrawBarCodeXY(0, 0, "A"); }},
        {"PrintLabel", [&] { return api_.PrintLabel(1); }},
        {"PrintText", [&] { return api_.PrintText(font.h, "x", 0); }},
    };
    for (const auto& c : calls) {
        EXPECT_EQ(0, c.second()) << c.first;
        EXPECT_EQ(ORVERR_NO_LABEL, api_.GetErrorCode()) << c.first;
    }
    // None of the refused calls may have got as far as the print module.
    EXPECT_EQ(0, rec_->calls);
    Label();
    EXPECT_EQ(384, api_.GetLabelWidth());
}

TEST_F(ApiTest, PrinterTypeAndPortAreChecked) {
    // The prefix is 4 characters long and 27 more make 31, the longest port name accepted. One
    // character more is refused.
    const std::string long31 = "COM1" + std::string(27, 'x');
    const std::string long32 = long31 + "x";
    // USB goes with types 64 and 128 but not with 16 or 32. Upper and lower case are both
    // accepted, COM, LPT and PRN need a number behind them in these cases, and a network path
    // needs two leading backslashes, which the source has to write as four.
    const struct {
        int type;
        const char* port;
        int code;
    } cases[] = {
        {64, "USB", 0},
        {16, "USB", ORVERR_PORT},
        {128, "usb001", 0},
        {32, "USB", ORVERR_PORT},
        {8, "PRN7", 0},
        {8, "PORT5", ORVERR_PORT},
        {8, "com12", 0},
        {16, "LPT1", 0},
        {32, "\\\\host\\p", 0},
        {8, "\\host", ORVERR_PORT},
        {8, "", ORVERR_PORT},
        {8, "AB", ORVERR_PORT},
        {8, nullptr, ORVERR_PORT},
        {8, long31.c_str(), 0},
        {8, long32.c_str(), ORVERR_PORT},
        {9, "COM1", ORVERR_PRINTER_TYPE},
        {0, "COM1", ORVERR_PRINTER_TYPE},
        {256, "COM1", ORVERR_PRINTER_TYPE},
    };
    Label(kNarrow2432, 0);  // printable on every type
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << (c.port ? c.port : "(null)"));
        // Sets a known printer before each case. If the next call is refused, the printed record
        // must still show type 128 and COM5.
        ASSERT_EQ(1, api_.SelectPrinter(128, "COM5"));
        EXPECT_EQ(c.code == 0 ? 1 : 0, api_.SelectPrinter(c.type, c.port));
        EXPECT_EQ(c.code, api_.GetErrorCode());
        // A refused call keeps the printer that was set.
        Printed();
        EXPECT_EQ(c.code ? 128 : c.type, rec_->last.nPrinterType);
        // An accepted port arrives as the caller spelled it: "com12" stays in lower case.
        EXPECT_STREQ(c.code ? "COM5" : c.port, rec_->last.szPort);
    }
}

TEST_F(ApiTest, FontCellHeightAndStyle) {
    // Heights follow points * 203 / 72, rounded: 12 points give 33.8 and so 34 dots, 10 points
    // give 28.2 and so 28, and 72 points give 203. They are positive, which GDI takes as the
    // height of the cell and not of the characters. Style 7 is bold, italic and underlined
    // together.
    const struct {
        int points, style, height, weight;
        bool italic, underline;
    } cases[] = {
        {12, 0, 34, FW_NORMAL, false, false},
        {12, ORV_FONT_BOLD, 34, FW_BOLD, false, false},
        {10, ORV_FONT_ITALIC | ORV_FONT_UNDERLINE, 28, FW_NORMAL, true, true},
        {72, 7, 203, FW_BOLD, true, true},
    };
    for (const auto& c : cases) {
        Font font(api_.NewFont("Arial", c.points, c.style));
        ASSERT_NE(nullptr, font.h);
        LOGFONTA lf = {};
        ASSERT_TRUE(GetObjectA(font.h, sizeof lf, &lf));
        EXPECT_EQ(c.height, lf.lfHeight);
        EXPECT_EQ(c.weight, lf.lfWeight);
        EXPECT_EQ(c.italic, lf.lfItalic != 0);
        EXPECT_EQ(c.underline, lf.lfUnderline != 0);
        EXPECT_STREQ("Arial", lf.lfFaceName);
    }
    // A LOGFONT has room for 32 characters of face name including the terminator, so 40 characters
    // are cut to 31.
    Font longFace(api_.NewFont(std::string(40, 'F').c_str(), 10, 0));
    LOGFONTA lf = {};
    ASSERT_TRUE(GetObjectA(longFace.h, sizeof lf, &lf));
    EXPECT_EQ(std::string(31, 'F'), lf.lfFaceName);
    // A null face name is no error and still yields a font, which the caller has to delete like
    // any other.
    HFONT spare = api_.NewFont(nullptr, 10, 0);
    EXPECT_NE(nullptr, spare);
    EXPECT_NE(0, api_.DeleteFont(spare));
    EXPECT_EQ(0, api_.DeleteFont(nullptr));
}

// ---------------------------------------------------------------- drawing

TEST_F(ApiTest, RectangleBordersAndErrors) {
    const int x = 20, y = 30, w = 100, h = 50;
    // Thickness 0 and negative values draw a border of one dot, which the std::max below allows
    // for. 8 is the thickest border accepted.
    for (int t : {0, 1, 3, 8, -2}) {
        SCOPED_TRACE(t);
        Label();
        // A black band under the rectangle shows that its inside is filled white.
        ASSERT_EQ(1, api_.DrawLine(0, y + h / 2, 384, y + h / 2, 9));
        ASSERT_EQ(1, api_.DrawRectangle(x, y, w, h, t));
        Image img = Printed();
        const int border = std::max(1, t);
        // The scan goes two dots beyond the frame on each side, so that a border drawn too far out
        // is caught too.
        for (int py = y - 2; py < y + h + 2; ++py)
            for (int px = x - 2; px < x + w + 2; ++px) {
                const bool inside = px >= x && px < x + w && py >= y && py < y + h;
                // Distance to the nearest side, 0 on the outermost dots. With a border of 3 and x
                // = 20, column 22 has distance 2 and must be black, while column 23 has distance 3
                // and must be white.
                const int edge = std::min(std::min(px - x, x + w - 1 - px), std::min(py - y, y + h - 1 - py));
                const int fromBand = std::abs(py - (y + h / 2));
                // Outside the frame only the middle row of the band has to be black. Rows up to 5
                // away are skipped, because which of them a pen 9 dots wide covers is not what is
                // tested here.
                if (!inside && fromBand > 0 && fromBand <= 5) continue;  // the pen's own edge
                const bool want = inside ? edge < border : fromBand == 0;
                ASSERT_EQ(want, img.Dark(px, py)) << "at " << px << "," << py;
            }
    }
    Label();
    // In turn: a border above 8, a width and then a height smaller than the border, and negative
    // sides. None of these may leave a dot, as the last line of the test checks.
    const struct { int w, h, t; } refused[] = {{10, 10, 9}, {2, 10, 3}, {10, 2, 3}, {-5, 10, -1}, {10, -1, 0}};
    for (const auto& r : refused) {
        EXPECT_EQ(0, api_.DrawRectangle(5, 5, r.w, r.h, r.t));
        EXPECT_EQ(ORVERR_RECTANGLE, api_.GetErrorCode());
    }
    EXPECT_EQ(0, Printed().Count());
}

TEST_F(ApiTest, LinesAndBitmaps) {
    Label();
    ASSERT_EQ(1, api_.DrawLine(10, 20, 100, 20, 1));
    ASSERT_EQ(1, api_.DrawLine(200, 10, 200, 110, 5));
    // A 1-bit bitmap of its own (not held by any context): a 16 x 8 chequer of 4-dot squares.
    orv::MonoDibInfo info = orv::MonoDibHeader(16, 8, orv::RowOrder::TopDown);
    void* bits = nullptr;
    HBITMAP chequer = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(nullptr, chequer);
    for (int r = 0; r < 8; ++r) {
        // Rows of a DIB are padded to 4 bytes, so the 16 dots fill only the first two bytes and
        // the next row has to be found through the stride.
        uint8_t* row = (uint8_t*)bits + r * orv::MonoStride(16);
        // Rows 0 to 3 start with four black dots and rows 4 to 7 with four white ones, so the top
        // left square is black. The check below expects black where the sum of the square's column
        // and row is even.
        row[0] = row[1] = (r / 4) ? 0xF0 : 0x0F;  // set bits are white
    }
    ASSERT_EQ(1, api_.DrawBitmap(50, 60, chequer));
    Image img = Printed();
    EXPECT_EQ(90, img.Count(0, 20, 150, 21));  // 10..99: the end point is not drawn
    EXPECT_FALSE(img.Dark(100, 20));
    EXPECT_EQ(0, img.Count(0, 19, 150, 20) + img.Count(0, 21, 150, 22));
    // GDI may round a 5-dot pen by a dot either way, so 4 to 6 are accepted.
    const int thick = img.Count(190, 60, 210, 61);
    EXPECT_GE(thick, 4);
    EXPECT_LE(thick, 6);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 16; ++c) EXPECT_EQ(((c / 4) + (r / 4)) % 2 == 0, img.Dark(50 + c, 60 + r)) << c << "," << r;
    // Half of the 16 x 8 dots are black, which is 64. The window is larger than the bitmap, so
    // this also shows that nothing was drawn around it.
    EXPECT_EQ(32 * 2, img.Count(40, 50, 80, 80));

    // Not a bitmap, or none: -11. A bitmap another context holds cannot be
    // copied: 0 without a code.
    Font font(api_.NewFont("Arial", 10, 0));
    EXPECT_EQ(0, api_.DrawBitmap(0, 0, nullptr));
    EXPECT_EQ(ORVERR_NO_BITMAP, api_.GetErrorCode());
    // A font handle is a valid GDI object but no bitmap, so the kind of object has to be checked
    // and not just whether the handle is null.
    EXPECT_EQ(0, api_.DrawBitmap(0, 0, (HBITMAP)font.h));
    EXPECT_EQ(ORVERR_NO_BITMAP, api_.GetErrorCode());
    // GDI lets a bitmap be selected into only one context at a time. While this one holds the
    // chequer, the library cannot select it into a context of its own.
    HDC holder = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(holder, chequer);
    EXPECT_EQ(0, api_.DrawBitmap(0, 0, chequer));
    EXPECT_EQ(0, api_.GetErrorCode());
    // The bitmap has to leave the context before either of them is deleted.
    SelectObject(holder, old);
    DeleteDC(holder);
    DeleteObject(chequer);
}

TEST_F(ApiTest, TextIsPlacedCentredAndOpaque) {
    Font font(api_.NewFont("Arial", 12, 0));
    const char* text = "Centre";
    const SIZE size = MeasureText(font.h, text);
    ASSERT_GT(size.cx, 20);
    Label();  // 384 dots wide
    EXPECT_EQ(size.cx, api_.GetTextWidth(font.h, text));
    // A negative x asks for centring. The result must match, dot for dot, the same text drawn at
    // (384 - width) / 2 on a new label.
    ASSERT_EQ(1, api_.DrawTextXY(-1, 10, font.h, text));
    const Image centred = Printed();
    ASSERT_GT(centred.Count(), 50);
    ASSERT_EQ(1, api_.NewLabel());
    ASSERT_EQ(1, api_.DrawTextXY((384 - size.cx) / 2, 10, font.h, text));
    EXPECT_EQ(centred, Printed());

    // Wider than the label: at x 0; y below 0: at y 0.
    const std::string wide(60, 'W');
    ASSERT_GT(MeasureText(font.h, wide.c_str()).cx, 384);
    ASSERT_EQ(1, api_.NewLabel());
    // Centring text that is too wide would give a negative start, so it is held at 0, and a
    // negative y is raised to 0 as well.
    ASSERT_EQ(1, api_.DrawTextXY(-3, -9, font.h, wide.c_str()));
    const Image atOrigin = Printed();
    ASSERT_EQ(1, api_.NewLabel());
    ASSERT_EQ(1, api_.DrawTextXY(0, 0, font.h, wide.c_str()));
    EXPECT_EQ(atOrigin, Printed());

    // Black text on an opaque white cell: a black band under the text is
    // cut where the cell lies.
    ASSERT_EQ(1, api_.NewLabel());
    ASSERT_EQ(1, api_.DrawLine(0, 120, 384, 120, 20));
    const SIZE ii = MeasureText(font.h, "ii");
    ASSERT_EQ(1, api_.DrawTextXY(100, 100, font.h, "ii"));
    Image img = Printed();
    // The window covers 10 rows of the band over the full width of the text cell. If the cell were
    // transparent all of it would be black, but with a white cell less than half is.
    EXPECT_LT(img.Count(100, 115, 100 + ii.cx, 125), ii.cx * 10 / 2);
    // Left of the text the band must be untouched, so all 100 dots of this window are black.
    EXPECT_EQ(10 * 10, img.Count(80, 115, 90, 125));

    // No font: -4 and the text is still drawn in the context's own font.
    ASSERT_EQ(1, api_.NewLabel());
    // The call succeeds and sets an error code at the same time, so the return value alone does
    // not tell a caller that the font was missing.
    EXPECT_EQ(1, api_.DrawTextXY(5, 5, nullptr, "Text"));
    EXPECT_EQ(ORVERR_NO_FONT, api_.GetErrorCode());
    EXPECT_GT(Printed().Count(), 0);
    EXPECT_EQ(0, api_.GetTextWidth(nullptr, "Text"));
    EXPECT_EQ(ORVERR_NO_FONT, api_.GetErrorCode());
    EXPECT_EQ(1, api_.DrawTextXY(5, 5, font.h, nullptr));  // no text: nothing drawn
    EXPECT_EQ(0, api_.GetTextWidth(font.h, nullptr));
    EXPECT_EQ(0, api_.GetErrorCode());
}

TEST_F(ApiTest, JobNameComesFromTheFirstText) {
    Font font(api_.NewFont("Arial", 8, 0));
    const std::string sixty(60, 'A');
    // Control characters and bytes from 0x80 end the name. If nothing is left, the next text gets
    // its turn, and with no usable text the name stays ORVAPI42. A long text is cut to 51
    // characters, which with the terminator fill bytes 4 to 55 of the record.
    const struct {
        std::vector<const char*> texts;
        std::string job;
    } cases[] = {
        {{}, "ORVAPI42"},
        {{"Hello\x01World"}, "Hello"},
        {{"First", "Second"}, "First"},
        {{"", "Second"}, "Second"},
        {{"\xE9t\xE9", "Later"}, "Later"},  // the first byte ends it: still empty
        {{"\xE9t\xE9"}, "ORVAPI42"},
        {{sixty.c_str()}, std::string(51, 'A')},
    };
    for (const auto& c : cases) {
        // Setting the label type also starts a new job name. Without it the name from the previous
        // case would stay.
        Label();
        for (const char* t : c.texts) ASSERT_EQ(1, api_.DrawTextXY(0, 0, font.h, t));
        Printed();
        EXPECT_EQ(c.job, std::string(rec_->last.szJobName));
    }
}

TEST_F(ApiTest, ExtremeArgumentsDrawWhatIsOnTheLabel) {
    // At 203 dots for 72 points this size would be about 282,000 dots high, so it is held at the
    // limit checked below.
    Font huge(api_.NewFont("Arial", 100000, 7));
    LOGFONTA lf = {};
    ASSERT_TRUE(GetObjectA(huge.h, sizeof lf, &lf));
    EXPECT_EQ(4096, lf.lfHeight);  // larger than any label, no larger
    Label();
    EXPECT_EQ(1, api_.DrawTextXY(INT_MAX, INT_MAX, huge.h, "X"));
    EXPECT_EQ(1, api_.DrawLine(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 1));
    EXPECT_EQ(1, api_.DrawLine(-50, 120, 500, 120, INT_MAX));
    // Here x + width and y + height do not fit in an int. The calls must still succeed and simply
    // put nothing on the label.
    EXPECT_EQ(1, api_.DrawRectangle(INT_MAX - 5, INT_MAX - 5, 100, 100, 8));
    EXPECT_EQ(1, api_.DrawBarCodeXY(INT_MAX - 5, INT_MAX - 5, "A"));
    EXPECT_EQ(1, api_.DrawBarCodeXY(0, INT_MIN, "A"));
    const Image before = Printed();
    // A frame whose far edges lie beyond int range: its near edges are drawn.
    ASSERT_EQ(1, api_.NewLabel());
    EXPECT_EQ(1, api_.DrawRectangle(10, 20, INT_MAX, INT_MAX, 2));
    const Image frame = Printed();
    // The top edge is 2 rows of 374 dots and the left edge 2 columns of 220. The 4 dots in the
    // corner belong to both, so the sum is 748 + 440 - 4 = 1184.
    EXPECT_EQ(2 * (384 - 10) + 2 * (240 - 20) - 4, frame.Count());
    // The left edge reaches the bottom row, the top edge reaches the last column, and the first
    // dot inside the border is white.
    EXPECT_TRUE(frame.Dark(10, 239) && frame.Dark(383, 20) && !frame.Dark(12, 22));
    EXPECT_GT(before.Count(), 0);
    int calls = rec_->calls;
    EXPECT_EQ(1, api_.PrintText(huge.h, "Big", 0));
    EXPECT_EQ(calls + 1, rec_->calls);
}

// ---------------------------------------------------------------- printing

TEST_F(ApiTest, PrintRecordCarriesTheJob) {
    ASSERT_EQ(1, api_.SelectPrinter(128, "COM5"));
    Label(kWide4830Rot, 1);
    ASSERT_EQ(1, api_.DrawRectangle(10, 10, 50, 50, 2));
    const Image first = Printed(3);
    // This refers to the recorder's own record and is no copy, so the checks on it have to come
    // before the next print.
    const LabelPrintRecord& r = rec_->last;
    EXPECT_EQ(322u, r.nSize);
    EXPECT_EQ(3, r.nCopies);
    EXPECT_EQ(128, r.nPrinterType);
    EXPECT_STREQ("COM5", r.szPort);
    EXPECT_STREQ("ORVAPI42", r.szJobName);
    EXPECT_EQ(ORV_PRF_ORIENTATION, r.dwFlags);
    EXPECT_EQ(0, r.nErrorCode);
    EXPECT_NE(0u, r.hBitmap);
    EXPECT_TRUE(rec_->bitmapFree);  // taken out of the label's context for the call
    EXPECT_EQ(kWide4830Rot, r.ld.wIdent);
    EXPECT_EQ(48, r.ld.wPrintWidth);
    EXPECT_EQ(30, r.ld.wPrintLength);
    // Only these three flags are compared. The continuous flag has to be clear on a normal label,
    // and other bits do not matter.
    EXPECT_EQ(ORV_LT_ROTATED | ORV_LT_WIDE, r.ld.wFlags & (ORV_LT_ROTATED | ORV_LT_WIDE | ORV_LT_CONTINUOUS));
    EXPECT_NE(nullptr, strstr(r.ld.szDesc, "Fixture wide rotated"));
    const uint8_t* raw = (const uint8_t*)&r;
    // These fields are checked by their byte offsets in the record, and each has to be zero over
    // all four bytes.
    for (int off : {88, 92, 104, 112, 116, 124, 128})
        EXPECT_EQ(0u, raw[off] | raw[off + 1] | raw[off + 2] | raw[off + 3]) << "offset " << off;
    // The job name field must be zero behind the text up to its end. With the 8 letters of
    // ORVAPI42 these are bytes 12 to 55.
    for (size_t i = 4 + strlen(r.szJobName); i < 56; ++i) EXPECT_EQ(0, raw[i]);

    // Printing leaves the label as it was: drawn on further, it prints both.
    ASSERT_EQ(1, api_.DrawLine(0, 100, 240, 100, 1));
    const Image second = Printed();
    // The line adds 240 dots less those already black in its row. The rectangle ends at row 59, so
    // nothing is subtracted here.
    EXPECT_EQ(first.Count() + 240 - first.Count(0, 100, 240, 101), second.Count());
}

TEST_F(ApiTest, WideLabelNeedsAWidePrinter) {
    const struct {
        int printer, label;
        bool printed;
    } cases[] = {
        {16, kWide4830, false}, {64, kWide4830, false}, {16, kNarrow2432, true},
        {8, kWide4830, true},   {32, kWide4830, true},  {128, kWide4830, true},
    };
    // The label type is accepted on any printer. Its width is only compared with the printer when
    // it is printed, and a refused label must not reach the print module.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.printer << " " << c.label);
        ASSERT_EQ(1, api_.SelectPrinter(c.printer, "COM1"));
        Label(c.label, 0);
        rec_->calls = 0;
        EXPECT_EQ(c.printed ? 1 : 0, api_.PrintLabel(1));
        EXPECT_EQ(c.printed ? 0 : ORVERR_WIDE_LABEL, api_.GetErrorCode());
        EXPECT_EQ(c.printed ? 1 : 0, rec_->calls);
    }
}

TEST_F(ApiTest, PrintModuleCodeReachesTheCaller) {
    Font font(api_.NewFont("Arial", 10, 0));
    Label();
    // From here on the recorder fails with this code. PrintLabel and PrintText both have to hand
    // it on unchanged.
    rec_->failWith = ORVPRINT_ERR_NO_ANSWER;
    EXPECT_EQ(0, api_.PrintLabel(1));
    EXPECT_EQ(ORVPRINT_ERR_NO_ANSWER, api_.GetErrorCode());
    EXPECT_EQ(0, api_.PrintText(font.h, "x", 0));
    EXPECT_EQ(ORVPRINT_ERR_NO_ANSWER, api_.GetErrorCode());
    rec_->failWith = 0;
    // The label survives the failed attempts, so the same one prints as soon as the module answers
    // again.
    EXPECT_EQ(1, api_.PrintLabel(1));
    EXPECT_EQ(0, api_.GetErrorCode());
}

TEST_F(ApiTest, PrintTextOnContinuousMedia) {
    Font font(api_.NewFont("Arial", 12, 0));
    // Height of text wrapped in a box, as the test's own context measures it.
    auto measure = [&](const char* text, int across, int other) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font.h);
        RECT r = {0, 0, across - 1, other - 1};
        DrawTextA(dc, text, -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
        DeleteDC(dc);
        return (int)r.bottom;
    };
    Label(kWide4830, 0);  // 240 x 384: the text runs across the 384 dots
    ASSERT_EQ(1, api_.DrawRectangle(5, 5, 100, 100, 4));
    const Image label = Printed();

    const int line = measure("H", 384, 240);
    std::string words;
    for (int i = 0; i < 40; ++i) words += "word ";
    // An empty text still takes the height of one line. Alignment 7 is none of the three known
    // values and is expected to print from the left.
    const struct {
        const char* text;
        int alignment;
        int height;
    } cases[] = {
        {"Hi", ORV_ALIGN_LEFT, line},
        {"Hi", ORV_ALIGN_CENTRE, line},
        {"Hi", ORV_ALIGN_RIGHT, line},
        {"", ORV_ALIGN_LEFT, line},
        {words.c_str(), 7, measure(words.c_str(), 384, 240)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const int before = rec_->calls;
        ASSERT_EQ(1, api_.PrintText(font.h, c.text, c.alignment));
        const Image img = Handed(before);
        EXPECT_EQ(384, img.w);
        EXPECT_EQ(c.height, img.h);
        EXPECT_EQ(1, rec_->last.nCopies);
        // The label was set with orientation 0, yet the text goes out with the orientation flag,
        // because it runs across the 384 dots.
        EXPECT_EQ(ORV_PRF_ORIENTATION, rec_->last.dwFlags);
        EXPECT_EQ(ORV_LT_CONTINUOUS, rec_->last.ld.wFlags & ORV_LT_CONTINUOUS);
        EXPECT_EQ(kWide4830, rec_->last.ld.wIdent);
        if (!c.text[0]) {
            EXPECT_EQ(0, img.Count());
            continue;
        }
        const int first = img.FirstColumn(0, img.h), last = img.LastColumn(0, img.h);
        // The letters do not fill their cells exactly, so all three alignments allow for a few
        // dots.
        if (c.alignment == ORV_ALIGN_CENTRE) {
            EXPECT_NEAR(384 / 2, (first + last) / 2, 6);
        } else if (c.alignment == ORV_ALIGN_RIGHT) {
            EXPECT_GT(last, 384 - 12);
        } else {
            EXPECT_LT(first, 8);
        }
    }
    // Makes sure that the long text really was wrapped. Were it a single line, its case above
    // would prove nothing about line breaks.
    EXPECT_GT(measure(words.c_str(), 384, 240), 2 * line);
    // "&" is printed, not taken as a mark for underlining the next letter.
    ASSERT_GT(MeasureText(font.h, "&").cx, 6);
    int before = rec_->calls;
    ASSERT_EQ(1, api_.PrintText(font.h, "A & B", ORV_ALIGN_LEFT));
    // The last dark column plus one is roughly the width of the text. If "&" were swallowed the
    // line would be shorter by more than 6 dots, as asserted above, which is well over the
    // tolerance of 3.
    EXPECT_NEAR(MeasureText(font.h, "A & B").cx, Handed(before).LastColumn(0, rec_->height) + 1, 3);

    // The label, its type and orientation are as they were.
    EXPECT_EQ(240, api_.GetLabelWidth());
    EXPECT_EQ(label, Printed());
    EXPECT_EQ(0u, rec_->last.dwFlags);
    EXPECT_EQ(0, rec_->last.ld.wFlags & ORV_LT_CONTINUOUS);
    EXPECT_STREQ("Hi", rec_->last.szJobName);  // the first text printed named the job

    // A label set with orientation 1 gives the text its width.
    Label(kWide4830, 1);
    before = rec_->calls;
    ASSERT_EQ(1, api_.PrintText(font.h, "Hi", 0));
    EXPECT_EQ(384, Handed(before).w);
    Label(kWide4830Rot, 0);  // 384 x 240: the text runs across the 240 dots
    ASSERT_EQ(1, api_.PrintText(font.h, "Hi", 0));
    EXPECT_EQ(240, rec_->width);
    // No font: -4, and the text is printed in the context's own font.
    EXPECT_EQ(1, api_.PrintText(nullptr, "Hi", 0));
    EXPECT_EQ(ORVERR_NO_FONT, api_.GetErrorCode());
}

// ---------------------------------------------------------------- bar codes

// The width of data in a style, from the symbologies' definitions.
int ExpectedWidth(int id, int p1, int p2, const std::string& data) {
    // For the symbologies with two widths these are the narrow and the wide element. Code 128 uses
    // only p1, as the width of its module.
    const int n = p1, w = p2;
    switch (id) {
        // Each character has 3 wide and 6 narrow elements, start and stop are two more characters,
        // and a narrow gap separates neighbours. "AB" at 3 and 6 gives 4 * 36 + 3 * 3 = 153 dots.
        case 1: return (int)(data.size() + 2) * (3 * w + 6 * n) + (int)(data.size() + 1) * n;  // Code 39
        // The start is 4 narrow elements, each digit has 2 wide and 3 narrow, and the stop is one
        // wide and 2 narrow. "123456" at 2 and 4 gives 8 + 84 + 8 = 100 dots.
        case 2: return 4 * n + (int)data.size() / 2 * 2 * (2 * w + 3 * n) + w + 2 * n;         // I-2/5, even digits
        // Holds for digits, which have 2 wide elements. Some Codabar punctuation has 3 and would
        // come out wider. "1234" at 2 and 4 gives 72 + 40 + 10 = 122 dots.
        case 6: return (int)data.size() * (2 * w + 5 * n) + 2 * (3 * w + 4 * n) + (int)(data.size() + 1) * n;
        // Start, check and each data character take 11 modules and the stop takes 13. "Abc" with
        // 2-dot modules gives 2 * (55 + 13) = 136 dots.
        case 3: return p1 * (11 * ((int)data.size() + 2) + 13);  // Code 128 set B
        case 4:
        case 5: return 95 * 2;
        case 8: return 51 * 2;
        // A fixed result that fits only data of 16 digits, such as the sample for this symbology:
        // 11 characters of 11 modules and the stop make 134 modules, or 268 dots.
        case 7: return 2 * (11 * 11 + 13);  // start C, FNC1, 8 digit pairs, check; stop
        case 9: return 80;                  // 10 x 10 modules of 8 dots in 80 dots of height
    }
    return -1;
}

// Data that each symbology accepts and that fits the assumptions in ExpectedWidth, such as an even
// number of digits for id 2. For ids 4 and 5 it leaves out the check digit.
std::string SampleData(int id) {
    switch (id) {
        case 1: return "CODE39";
        case 2: return "123456";
        case 3: return "Abc";
        case 4: return "590123412345";
        case 5: return "01234567890";
        case 6: return "1234";
        case 7: return "(01)09501101530003";
        case 8: return "123456";
        case 9: return "ABC";
    }
    return "";
}

// The Part's style table: {style, symbology, parameter 1, parameter 2}.
struct StyleRow {
    // The id is the number that ExpectedWidth, SampleData and the name lists of the decoder test
    // go by. Parameters a symbology does not use are 0.
    int style, id, p1, p2;
};
const StyleRow kStyleRows[] = {
    {1, 1, 2, 4},  {2, 1, 2, 5},  {3, 1, 2, 6},  {4, 1, 3, 6},  {5, 1, 3, 7},  {6, 1, 3, 8},  {7, 1, 3, 9},
    {10, 3, 2, 0}, {11, 3, 3, 0}, {12, 3, 4, 0}, {13, 7, 0, 0}, {14, 4, 0, 0}, {15, 9, 0, 0}, {16, 5, 0, 0},
    {17, 8, 0, 0}, {20, 2, 2, 4}, {21, 2, 2, 4}, {22, 2, 2, 5}, {23, 2, 2, 6}, {24, 2, 3, 6}, {25, 2, 3, 7},
    {26, 2, 3, 8}, {27, 2, 3, 9}, {30, 6, 2, 4}, {31, 6, 2, 4}, {32, 6, 2, 5}, {33, 6, 2, 6}, {34, 6, 3, 6},
    {35, 6, 3, 7}, {36, 6, 3, 8}, {37, 6, 3, 9},
};

TEST_F(ApiTest, BarCodeStylesFollowTheTable) {
    // Runs past both ends of the table and through its gaps, such as 8, 9, 18 and 19, so that
    // unlisted numbers are shown to be refused.
    for (int style = -1; style <= 40; ++style) {
        SCOPED_TRACE(style);
        const StyleRow* row = nullptr;
        for (const StyleRow& r : kStyleRows)
            if (r.style == style) row = &r;
        // Starts each round from a style with a known width. After a refused number, "AB" must
        // still measure 153 dots.
        ASSERT_EQ(1, api_.SetBarCodeStyle(4, 80));  // Code 39 3/6 before each
        if (!row) {
            EXPECT_EQ(0, api_.SetBarCodeStyle(style, 80));
            EXPECT_EQ(ORVERR_BARCODE_STYLE, api_.GetErrorCode());
            // The style in use stays.
            EXPECT_EQ(ExpectedWidth(1, 3, 6, "AB"), api_.GetBarCodeWidth("AB"));
            continue;
        }
        EXPECT_EQ(1, api_.SetBarCodeStyle(style, 80));
        const std::string data = SampleData(row->id);
        EXPECT_EQ(ExpectedWidth(row->id, row->p1, row->p2, data), api_.GetBarCodeWidth(data.c_str()));
        EXPECT_EQ(0, api_.GetErrorCode());
    }
}

TEST_F(ApiTest, BarCodesArePlacedAndChecked) {
    Label();                                     // 384 dots wide
    ASSERT_EQ(1, api_.SetBarCodeStyle(10, 40));  // Code 128, 2-dot modules
    const int narrow = api_.GetBarCodeWidth("ORV42");
    ASSERT_EQ(1, api_.DrawBarCodeXY(-1, 10, "ORV42"));
    const std::string wide(30, 'Q');
    // Without this the next call would only test centring again, not what happens to a symbol
    // wider than the label.
    ASSERT_GT(api_.GetBarCodeWidth(wide.c_str()), 384);
    ASSERT_EQ(1, api_.DrawBarCodeXY(-5, 100, wide.c_str()));
    // Over black, the symbol's spaces are white.
    ASSERT_EQ(1, api_.DrawLine(0, 200, 384, 200, 30));
    ASSERT_EQ(1, api_.DrawBarCodeXY(20, 190, "ORV42"));
    Image img = Printed();
    EXPECT_EQ((384 - narrow) / 2, img.FirstColumn(10, 50));
    // The symbol ends with a bar, so its last dark column is also the last column of its width.
    EXPECT_EQ((384 - narrow) / 2 + narrow - 1, img.LastColumn(10, 50));
    // The first column is all bar. Counted over 90 rows, it therefore gives the height of 40 set
    // with the style.
    EXPECT_EQ(40, img.Count((384 - narrow) / 2, 0, (384 - narrow) / 2 + 1, 90));  // bar height
    // A symbol too wide for the label starts at column 1, whereas text in the same position starts
    // at column 0.
    EXPECT_EQ(1, img.FirstColumn(100, 140));
    // The band crosses about 25 of the symbol's 40 rows. If it showed through the spaces, some 80
    // percent of the area would be black, but with white spaces it is about half.
    EXPECT_LT(img.Count(20, 190, 20 + narrow, 230), narrow * 40 * 3 / 4);
    EXPECT_EQ(10 * 20, img.Count(5, 190, 15, 210));
    EXPECT_STREQ("ORV42", rec_->last.szJobName);

    // Data the symbology cannot encode: -10, nothing drawn.
    Label();
    // Lower-case letters in Code 39, an EAN-13 number with its check digit already included, one
    // that is too short, a letter in a UPC-A number, and no data at all.
    const struct {
        int style;
        const char* data;
    } refused[] = {{1, "abc"}, {14, "5901234123458"}, {14, "59012"}, {16, "0123456789A"}, {1, nullptr}, {1, ""}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.data ? r.data : "(null)");
        ASSERT_EQ(1, api_.SetBarCodeStyle(r.style, 40));
        EXPECT_EQ(0, api_.DrawBarCodeXY(0, 0, r.data));
        EXPECT_EQ(ORVERR_BARCODE_CREATE, api_.GetErrorCode());
        EXPECT_EQ(0, api_.GetBarCodeWidth(r.data));
        EXPECT_EQ(ORVERR_BARCODE_CREATE, api_.GetErrorCode());
    }
    // A height ORVBC32 refuses: the style is taken, the bar code cannot be made.
    EXPECT_EQ(1, api_.SetBarCodeStyle(14, 0));
    EXPECT_EQ(0, api_.DrawBarCodeXY(0, 0, "590123412345"));
    EXPECT_EQ(ORVERR_BARCODE_CREATE, api_.GetErrorCode());
    EXPECT_EQ(0, api_.GetBarCodeWidth("590123412345"));
    EXPECT_EQ(ORVERR_BARCODE_CREATE, api_.GetErrorCode());
    EXPECT_EQ(0, Printed().Count());
    // Bar code data names the job just as text does, but only if the symbol was drawn. After the
    // refusals the default name is still in place.
    EXPECT_STREQ("ORVAPI42", rec_->last.szJobName);
}

// One label per style for the host's decoders (orvapi42_barcodes_decode):
// style_NN.pbm and a line "file<TAB>symbology<TAB>data" in expected.txt.
TEST_F(ApiTest, BarCodeStylesForTheDecoders) {
    const std::wstring dir = ProgramDir() + L"orvapi42-barcodes\\";
    // The result is not checked because the folder exists already on a second run. If it really
    // could not be made, Save below would fail.
    CreateDirectoryW(dir.c_str(), nullptr);
    std::ofstream list(orvtest::Narrow(dir + L"expected.txt"));
    // Both lists are indexed by the symbology number in kStyleRows, so their order must match it.
    // Entry 0 is not used by any style.
    const char* names[] = {"", "Code39", "ITF", "Code128", "EAN13", "UPCA", "Codabar", "GS1-128", "UPCE", "DataMatrix"};
    // Short enough for the widest parameters on a 384-dot label.
    const char* data[] = {
        "",       "ORV42",          "12345678", "API42", "590123412345", "03600029145", "A40156B", "(01)09501101530003",
        "042100", "Orvane API 4.20"};
    for (const StyleRow& r : kStyleRows) {
        SCOPED_TRACE(r.style);
        Label(kWide4830, 1);
        ASSERT_EQ(1, api_.SetBarCodeStyle(r.style, 100));
        // Centring leaves white space on both sides of the symbol, which decoders need to find its
        // ends.
        ASSERT_EQ(1, api_.DrawBarCodeXY(-1, 60, data[r.id]));
        char file[32];
        snprintf(file, sizeof file, "style_%02d.pbm", r.style);
        ASSERT_TRUE(Printed().Save(dir + orvtest::Widen(file)));
        list << file << "\t" << names[r.id] << "\t" << data[r.id] << "\n";
    }
}

// ---------------------------------------------------------------- wide forms

TEST_F(ApiTest, WideFormsConvertToAnsi) {
    Font font(api_.NewFont("Arial", 12, 0));
    // The text as the system's ANSI code page has it, and one without an
    // ANSI form (the default character takes its place).
    const wchar_t* wide = L"Gr\u00FC\u00DFe \u4E2D";
    char ansi[64];
    BOOL usedDefault = FALSE;
    // The length of -1 makes the conversion include the terminator, so ansi can be passed on as a
    // string.
    ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, sizeof ansi, nullptr, &usedDefault), 0);
    // The test needs a character that the code page lacks. On a system whose ANSI code page does
    // have it, the test stops here.
    ASSERT_TRUE(usedDefault);

    Label();
    ASSERT_EQ(1, api_.DrawTextXYW(-1, 10, font.h, wide));
    EXPECT_EQ(api_.GetTextWidth(font.h, ansi), api_.GetTextWidthW(font.h, wide));
    ASSERT_EQ(1, api_.SetBarCodeStyle(10, 30));
    ASSERT_EQ(1, api_.DrawBarCodeXYW(-1, 60, L"API 42"));
    EXPECT_EQ(api_.GetBarCodeWidth("API 42"), api_.GetBarCodeWidthW(L"API 42"));
    const Image viaWide = Printed();
    ASSERT_EQ(1, api_.NewLabel());
    ASSERT_EQ(1, api_.DrawTextXY(-1, 10, font.h, ansi));
    ASSERT_EQ(1, api_.DrawBarCodeXY(-1, 60, "API 42"));
    // The wide calls and the ANSI calls must produce the same label, dot for dot, including the
    // replaced character.
    EXPECT_EQ(viaWide, Printed());
    EXPECT_STREQ("Gr", rec_->last.szJobName);  // up to the first byte from 0x80

    int before = rec_->calls;
    ASSERT_EQ(1, api_.PrintTextW(font.h, wide, ORV_ALIGN_CENTRE));
    const Image textWide = Handed(before);
    before = rec_->calls;
    ASSERT_EQ(1, api_.PrintText(font.h, ansi, ORV_ALIGN_CENTRE));
    EXPECT_EQ(textWide, Handed(before));

    EXPECT_EQ(1, api_.SelectPrinterW(64, L"USB"));
    EXPECT_EQ(0, api_.SelectPrinterW(16, L"USB"));
    EXPECT_EQ(ORVERR_PORT, api_.GetErrorCode());
    EXPECT_EQ(0, api_.SelectPrinterW(8, nullptr));
    EXPECT_EQ(ORVERR_PORT, api_.GetErrorCode());
    Font wideFace(api_.NewFontW(L"Arial", 12, ORV_FONT_BOLD));
    LOGFONTA lf = {};
    ASSERT_TRUE(GetObjectA(wideFace.h, sizeof lf, &lf));
    EXPECT_STREQ("Arial", lf.lfFaceName);
    EXPECT_EQ(FW_BOLD, lf.lfWeight);
    // Null is treated as in the ANSI forms: missing text is no error and draws nothing, while
    // missing bar code data is refused with a code.
    EXPECT_EQ(1, api_.DrawTextXYW(0, 0, font.h, nullptr));
    EXPECT_EQ(0, api_.DrawBarCodeXYW(0, 0, nullptr));
    EXPECT_EQ(ORVERR_BARCODE_CREATE, api_.GetErrorCode());
}

}  // namespace
