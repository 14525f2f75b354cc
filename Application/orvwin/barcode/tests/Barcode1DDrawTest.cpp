// The drawing frame on 1-bit bitmaps: module snapping, placement, measuring
// without a device context, and the errors that stop a drawing.
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <string>
#include "AllocationCount.h"
#include "Barcode1D.h"
#include "Barcode1DEncode.h"
#include "OrvMonoBitmap.h"

using namespace bc1d;

namespace {

struct Drawn {
    int error = 0;
    int width = 0, height = 0;    // from the record after drawing
    int mwidth = 0, mheight = 0;  // from the measuring call
    BARCODE1D_PARAMS p;
    orv::MonoBitmap bm;
};

LOGFONTW TestFont(const wchar_t* face = L"Arial", int height = 8) {
    LOGFONTW lf = {};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfQuality = NONANTIALIASED_QUALITY;
    std::wcscpy(lf.lfFaceName, face);
    return lf;
}

void Prepare(BARCODE1D_PARAMS* p, int type, const char* data, int addCheck, int showText, int ratio = 0,
             uint32_t options = 0) {
    std::memset(p, 0, sizeof *p);
    Init1DBarcodeParams(p);
    p->code = type;
    std::strcpy(p->data, data);
    p->addCheckDigit = addCheck;
    p->showText = showText;
    p->ratio = ratio;
    p->options = options;
}

// Measures, then draws into a white bitmap of bw x bh dots.
void Draw(Drawn* d, const RECT& r, int dpi, int bw, int bh, LOGFONTW* font) {
    BARCODE1D_PARAMS m = d->p;
    Draw1DBarcode(nullptr, &r, font, &m, 1, dpi, dpi);
    d->mwidth = m.width;
    d->mheight = m.height;
    ASSERT_TRUE(d->bm.Create(bw, bh));
    d->error = Draw1DBarcode(d->bm.dc(), &r, font, &d->p, 1, dpi, dpi);
    d->width = d->p.width;
    d->height = d->p.height;
}

bool AllWhite(const orv::MonoBitmap& bm) {
    for (int y = 0; y < bm.height(); ++y)
        for (int x = 0; x < bm.width(); ++x)
            if (bm.Dark(x, y)) return false;
    return true;
}

std::string Row(const orv::MonoBitmap& bm, int x0, int y, int count) {
    std::string s;
    for (int x = x0; x < x0 + count; ++x) s += bm.Dark(x, y) ? '1' : '0';
    return s;
}

std::string WidenEach(const std::string& pattern, int dots) {
    std::string s;
    for (char c : pattern) s.append(dots, c);
    return s;
}

}  // namespace

// Every scanline of the bars equals the pattern with each module D dots
// wide, wherever the rectangle lies; nothing lands outside the symbol.
TEST(Barcode1DDraw, Ean13ScanlinesAreThePatternInWholeDots) {
    const std::string pattern = EncodeSymbol(kEan13, "590123412345", true, 0).pattern;
    struct Case {
        int dpi;
        RECT rect;
        int showText;
        int dots;  // D
    } cases[] = {
        {300, {0, 0, 3900, 2700}, 1, 4},
        {203, {0, 0, 3900, 2700}, 1, 2},
        {203, {1250, 730, 1250 + 3900, 730 + 2700}, 1, 2},
        {300, {517, 1999, 517 + 5200, 1999 + 1500}, 0, 5},
        {600, {100, 100, 100 + 3900, 100 + 2700}, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        SCOPED_TRACE(c.rect.left);
        Drawn d;
        Prepare(&d.p, kEan13, "590123412345", 1, c.showText, 0, BC1D_OPT_MARGIN_MARKS);
        LOGFONTW font = TestFont();
        int ox = c.dpi * c.rect.left / 2540, oy = c.dpi * c.rect.top / 2540;
        Draw(&d, c.rect, c.dpi, ox + 1200, oy + 800, &font);
        ASSERT_EQ(d.error, 0);
        EXPECT_EQ(d.width, c.dots * 115);
        EXPECT_EQ(d.height, int(double(c.rect.bottom - c.rect.top) * c.dpi / 2540));
        EXPECT_EQ(d.p.moduleCount, 115);
        EXPECT_STREQ(d.p.text, "5901234123457");
        const std::string expect = WidenEach(pattern, c.dots);
        // Text band: the font is 40 x 8 hundredths of a millimetre high.
        int textDots = c.showText ? (320 * c.dpi + 2539) / 2540 + 1 : 0;
        int barRows = d.height - textDots;
        for (int y = 0; y < barRows; ++y) {
            ASSERT_EQ(Row(d.bm, ox, y + oy, d.width), expect) << "row " << y;
        }
        // Nothing above or left of the rectangle, nor right of the symbol.
        for (int y = 0; y < d.bm.height(); ++y)
            for (int x = 0; x < d.bm.width(); ++x)
                if (x < ox || y < oy || x >= ox + d.width || y >= oy + d.height) {
                    ASSERT_FALSE(d.bm.Dark(x, y)) << x << "," << y;
                }
        if (!c.showText) {
            // Without text every bar reaches the bottom.
            EXPECT_EQ(Row(d.bm, ox, oy + d.height - 1, d.width), expect);
        } else {
            // Guard bars reach deeper than digit bars: on a row in the text
            // band just below the digit bars the start guard is still there.
            int y = oy + d.height - textDots / 2 - 1;
            EXPECT_TRUE(d.bm.Dark(ox + 10 * c.dots, y));
        }
    }
}

TEST(Barcode1DDraw, MeasuringWithoutContextGivesTheDrawnSize) {
    struct Case {
        int type;
        const char* data;
        int addCheck;
        int ratio;
        RECT rect;
        int dpi;
    } cases[] = {
        {kEan13, "590123412345", 1, 0, {0, 0, 3900, 2700}, 300},
        {kUpcA, "03600029145", 1, 0, {200, 300, 200 + 3900, 300 + 2700}, 203},
        {kUpcE, "123456", 1, 0, {0, 0, 2400, 2700}, 300},
        {kCode39, "CODE 39", 0, 25, {0, 0, 5000, 1500}, 203},
        {kCode128, "a1234b", 0, 0, {0, 0, 4000, 1500}, 300},
        {kGs1_128, "(01)12345678901231", 0, 0, {0, 0, 11100, 3180}, 203},
        {kItf, "12345", 0, 30, {0, 0, 3000, 1500}, 300},
        {kCodabar, "1234", 0, 0, {0, 0, 3000, 1500}, 300},
        {kPostnet5, "12345", 1, 0, {0, 0, 3714, 318}, 300},
        {kPostnet11, "12345678901", 1, 0, {0, 0, 7100, 318}, 203},
        {kRm4scc, "SN34RD1A", 1, 0, {0, 0, 4176, 520}, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        Drawn d;
        Prepare(&d.p, c.type, c.data, c.addCheck, 1, c.ratio);
        LOGFONTW font = TestFont();
        Draw(&d, c.rect, c.dpi, 1500, 500, &font);
        ASSERT_EQ(d.error, 0);
        EXPECT_GT(d.width, 0);
        EXPECT_EQ(d.width, d.mwidth);
        EXPECT_EQ(d.height, d.mheight);
        EXPECT_EQ(d.width % d.p.moduleCount, 0);
        EXPECT_FALSE(AllWhite(d.bm));
    }
}

TEST(Barcode1DDraw, ErrorsDrawNothing) {
    struct Case {
        const char* what;
        int type;
        std::string data;
        int addCheck;
        RECT rect;
        int dpi;
        int error;
        const char* text = nullptr;  // the human-readable text afterwards, when checked
    } cases[] = {
        {"81 characters", kCode128, std::string(81, 'A'), 0, {0, 0, 9000, 1500}, 300, kErrLength},
        {"empty EAN", kEan13, "", 1, {0, 0, 3900, 2700}, 300, kErrData},
        {"type 1", 1, "12345", 0, {0, 0, 3900, 2700}, 300, kErrType},
        {"1 unit high", kEan13, "590123412345", 1, {0, 0, 3900, 1}, 300, kErrLineWidth},
        {"letter in EAN", kEan13, "59012341234X", 1, {0, 0, 3900, 2700}, 300, kErrChar},
        // Less than one dot a module: an error, never a blank success.
        {"EAN 9.7 mm at 300 dpi", kEan13, "590123412345", 1, {0, 0, 970, 2700}, 300, kErrLineWidth},
        {"POSTNET below 5 units a bar", kPostnet11, "12345678901", 1, {0, 0, 300, 5000}, 300, kErrLineWidth},
        {"RM4SCC below 3 units a bar", kRm4scc, "SN34RD1A", 1, {0, 0, 100, 5000}, 300, kErrLineWidth},
        {"Code 39 asterisk", kCode39, "A*B", 0, {0, 0, 5000, 1500}, 300, kErrChar},
        // Far taller than wide: fewer logical units across than modules. The
        // bars fail; the human-readable text is still reported.
        {"Code 128 modules narrower than a unit", kCode128, "ABC", 0, {0, 0, 10, 2000}, 300, kErrLineWidth, "ABC"},
        {"EAN, the same", kEan13, "590123412345", 1, {0, 0, 20, 2700}, 300, kErrLineWidth, "5901234123457"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drawn d;
        Prepare(&d.p, c.type, "", c.addCheck, 1);
        std::memset(d.p.data, 0, sizeof d.p.data);
        std::memcpy(d.p.data, c.data.data(), c.data.size() < 83 ? c.data.size() : 83);
        LOGFONTW font = TestFont();
        Draw(&d, c.rect, c.dpi, 800, 800, &font);
        EXPECT_EQ(d.error, c.error);
        EXPECT_EQ(d.p.error, c.error);
        EXPECT_TRUE(AllWhite(d.bm));
        if (c.text) {
            EXPECT_STREQ(d.p.text, c.text);
        }
    }
    // Exactly 80 characters are fine.
    Drawn d;
    Prepare(&d.p, kCode128, "", 0, 0);
    std::memset(d.p.data, '1', 80);
    LOGFONTW font = TestFont();
    Draw(&d, RECT{0, 0, 16000, 1000}, 300, 2000, 200, &font);
    EXPECT_EQ(d.error, 0);
}

TEST(Barcode1DDraw, RectangleFontAndRatioRules) {
    LOGFONTW font = TestFont(L"Courier New", -9);
    const LOGFONTW fontBefore = font;
    {
        // A rectangle 0 wide is drawn 10 mm wide; rectangle and font stay.
        Drawn d;
        Prepare(&d.p, kCode39, "AB", 0, 1);
        RECT r = {0, 0, 0, 1500};
        const RECT before = r;
        Draw(&d, r, 300, 400, 200, &font);
        EXPECT_EQ(d.error, 0);
        int n = d.p.moduleCount;
        EXPECT_EQ(d.width, int(1000.0 / n * 300 / 2540) * n);
        EXPECT_TRUE(EqualRect(&r, &before));
        EXPECT_EQ(std::memcmp(&font, &fontBefore, sizeof font), 0);
    }
    {
        // At 2.5:1 a module is at least 2 dots even where 1 would fit.
        Drawn d;
        Prepare(&d.p, kCode39, "AB", 0, 1, 25);
        int n = int(EncodeSymbol(kCode39, "AB", false, 25).pattern.size());
        RECT r = {0, 0, n * 10, 1500};  // 0.1 mm a module: 1 dot at 300 dpi
        Draw(&d, r, 300, 1000, 200, &font);
        EXPECT_EQ(d.error, 0);
        EXPECT_EQ(d.width, 2 * n);
        RECT narrow = {0, 0, n * 2, 1500};  // 0 dots a module
        Drawn e;
        Prepare(&e.p, kCode39, "AB", 0, 1, 25);
        Draw(&e, narrow, 300, 1000, 200, &font);
        EXPECT_EQ(e.error, 0);
        EXPECT_EQ(e.width, n);
    }
    {
        // Without text no font is needed; with text a missing one is error 7.
        Drawn a, b;
        Prepare(&a.p, kCode128, "abc", 0, 0);
        Draw(&a, RECT{0, 0, 3000, 1500}, 300, 500, 200, nullptr);
        EXPECT_EQ(a.error, 0);
        Prepare(&b.p, kCode128, "abc", 0, 1);
        Draw(&b, RECT{0, 0, 3000, 1500}, 300, 500, 200, nullptr);
        EXPECT_EQ(b.error, kErrFont);
    }
}

TEST(Barcode1DDraw, TextOptions) {
    LOGFONTW font = TestFont();
    // Postal symbols draw no text, even when asked to.
    for (int type : {kPostnet11, kRm4scc}) {
        Drawn a, b;
        const char* data = type == kRm4scc ? "SN34RD1A" : "12345678901";
        Prepare(&a.p, type, data, 1, 1);
        Prepare(&b.p, type, data, 1, 0);
        Draw(&a, RECT{0, 0, 7100, 520}, 300, 900, 100, &font);
        Draw(&b, RECT{0, 0, 7100, 520}, 300, 900, 100, &font);
        ASSERT_EQ(a.error, 0);
        EXPECT_EQ(std::memcmp(a.bm.bits(), b.bm.bits(), size_t(a.bm.stride()) * a.bm.height()), 0);
    }
    // UPC-A shows its first and last digit only with the margin marks.
    Drawn with, without;
    Prepare(&with.p, kUpcA, "03600029145", 1, 1, 0, BC1D_OPT_MARGIN_MARKS);
    Prepare(&without.p, kUpcA, "03600029145", 1, 1, 0, 0);
    Draw(&with, RECT{0, 0, 3900, 2700}, 300, 600, 400, &font);
    Draw(&without, RECT{0, 0, 3900, 2700}, 300, 600, 400, &font);
    ASSERT_EQ(with.error, 0);
    auto darkInMargin = [](const Drawn& d) {
        int D = d.width / 115;
        for (int y = d.height / 2; y < d.height; ++y)
            for (int x = 0; x < 9 * D; ++x)
                if (d.bm.Dark(x, y)) return true;
        return false;
    };
    EXPECT_TRUE(darkInMargin(with));
    EXPECT_FALSE(darkInMargin(without));
    EXPECT_STREQ(without.p.text, "036000291452");
}

TEST(Barcode1DDraw, SizePercentScalesTheNominalSize) {
    LOGFONTW font = TestFont();
    Drawn half, whole;
    Prepare(&half.p, kEan13, "590123412345", 1, 1);
    half.p.sizePercent = 50;
    Prepare(&whole.p, kEan13, "590123412345", 1, 1);
    whole.p.sizePercent = 1;
    Draw(&half, RECT{0, 0, 9000, 9000}, 300, 1200, 1200, &font);
    Draw(&whole, RECT{0, 0, 3900, 2700}, 300, 1200, 1200, &font);
    EXPECT_EQ(half.width, 2 * 115);
    EXPECT_EQ(half.height, int(1350.0 * 300 / 2540));
    EXPECT_EQ(whole.width, 4 * 115);
}

// Random records through the frame without a device context: no crash,
// errors from the table only, and a drawn width of whole dots per module.
TEST(Barcode1DDraw, RandomRecords) {
    std::mt19937 rng(77);
    const int types[] = {0, 4, 5, 8, 9, 10, 12, 16, 28, 30, 34, 2, 40};
    LOGFONTW font = TestFont();
    for (int iter = 0; iter < 3000; ++iter) {
        BARCODE1D_PARAMS p;
        std::memset(&p, 0, sizeof p);
        Init1DBarcodeParams(&p);
        p.code = types[rng() % (sizeof types / sizeof types[0])];
        int len = int(rng() % 84);
        for (int k = 0; k < len; ++k) p.data[k] = char(rng() % 2 ? '0' + rng() % 10 : 1 + rng() % 255);
        p.data[len < 84 ? len : 83] = 0;
        p.addCheckDigit = rng() % 2;
        p.showText = rng() % 2;
        p.ratio = int(rng() % 40);
        p.options = rng() % 2;
        RECT r;
        r.left = int(rng() % 3000) - 500;
        r.top = int(rng() % 3000) - 500;
        r.right = r.left + int(rng() % 20000) - 1000;
        r.bottom = r.top + int(rng() % 6000) - 1000;
        int dpi = rng() % 2 ? 203 : 300;
        int e = Draw1DBarcode(nullptr, &r, rng() % 8 ? &font : nullptr, &p, 1, dpi, dpi);
        ASSERT_EQ(e, p.error);
        ASSERT_GE(e, 0);
        ASSERT_LE(e, 9);
        if (e == 0) {
            ASSERT_GT(p.moduleCount, 0);
            ASSERT_EQ(p.width % p.moduleCount, 0);
            ASSERT_GT(p.width, 0);
        }
    }
}

// Once the engine's buffers have grown to a symbol, encoding, measuring and
// drawing it again allocate nothing.
TEST(Barcode1DDraw, SteadyStateAllocatesNothing) {
    struct Case {
        int type;
        const char* data;
        int addCheck, ratio;
    } cases[] = {
        {kEan13, "590123412345", 1, 0}, {kUpcA, "03600029145", 1, 0},        {kUpcE, "123456", 1, 0},
        {kCode39, "CODE 39", 0, 25},    {kCode128, "Code 128 a1234b", 0, 0}, {kGs1_128, "(10)AB(21)12", 0, 0},
        {kItf, "1234567890", 0, 30},    {kCodabar, "1234-5678", 0, 0},       {kPostnet11, "12345678901", 1, 0},
        {kRm4scc, "SN34RD1A", 1, 0},
    };
    orv::MonoBitmap bm;
    ASSERT_TRUE(bm.Create(1600, 400));
    LOGFONTW lf = TestFont();
    const RECT r = {0, 0, 10000, 2000};
    Symbol symbol;
    BARCODE1D_PARAMS p;
    for (int pass = 0; pass < 2; ++pass) {
        allocations::Scope scope;
        for (const Case& c : cases) {
            EncodeSymbol(c.type, c.data, c.addCheck != 0, c.ratio, &symbol);
            ASSERT_EQ(kOk, symbol.error) << c.data;
            Prepare(&p, c.type, c.data, c.addCheck, 1, c.ratio);
            Measure1DBarcode(nullptr, c.type, &p);
            EXPECT_EQ(kOk, Draw1DBarcode(nullptr, &r, &lf, &p, 1, 300, 300)) << c.data;
            EXPECT_EQ(kOk, Draw1DBarcode(bm.dc(), &r, &lf, &p, 1, 300, 300)) << c.data;
        }
        // The first pass grows the buffers (and shows that the count works).
        if (pass == 0)
            EXPECT_GT(scope.count(), 0);
        else
            EXPECT_EQ(0, scope.count());
    }
}
