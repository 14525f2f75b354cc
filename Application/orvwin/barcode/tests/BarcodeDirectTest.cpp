// Symbols drawn into a 1-bit DIB section (the print path), whose rows the
// engine fills itself, against the same symbols drawn into a monochrome
// bitmap of GDI's own, which takes the metafile: every kind, the options
// that move dots, 203 and 300 dpi, text where drawn, both row orders and
// clips. The dots must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Barcode1D.h"
#include "Barcode1DEncode.h"
#include "Barcode2D.h"
#include "OrvHandle.h"
#include "OrvMonoBitmap.h"

namespace {

// TopDown and BottomUp are DIB sections in the two row orders. Device is a bitmap made by
// CreateBitmap, against which the sections are compared.
enum class Store { TopDown, BottomUp, Device };
enum class Clip { None, Rectangle, Ellipse };

// Rows are padded to whole 32-bit words: (1400 + 31) / 32 = 44 words, so 176 bytes or 1408 bits,
// of which the last 8 are padding.
const int kPageWidth = 1400, kPageHeight = 800, kStride = (kPageWidth + 31) / 32 * 4;

// A white 1-bit page in a memory context.
class Page {
public:
    // Leaves the bitmap selected for the life of the page, so a caller draws through dc() at once.
    // The bitmap selected before it is kept in old_, since both the destructor and Dots need it to
    // take this one out again.
    Page(Store store, Clip clip) {
        dc_.reset(CreateCompatibleDC(nullptr));
        if (store == Store::Device) {
            bitmap_.reset(CreateBitmap(kPageWidth, kPageHeight, 1, 1, nullptr));
        } else {
            orv::MonoDibInfo info = orv::MonoDibHeader(
                kPageWidth, kPageHeight, store == Store::TopDown ? orv::RowOrder::TopDown : orv::RowOrder::BottomUp);
            // The address of the bits is not kept: the memory belongs to the section and goes with
            // the bitmap, and Dots reads through GetDIBits for every kind of store.
            void* bits = nullptr;
            bitmap_.reset(CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0));
        }
        old_ = SelectObject(dc_.get(), bitmap_.get());
        // Whitened before the clip is set, so the dots outside the clip are white too and a
        // drawing that strays there shows up as a difference.
        PatBlt(dc_.get(), 0, 0, kPageWidth, kPageHeight, WHITENESS);
        orv::UniqueRegion region;
        if (clip == Clip::Rectangle) region.reset(CreateRectRgn(40, 30, kPageWidth - 300, kPageHeight - 200));
        // The ellipse is centred on 500,300 with half axes of 700 and 400, so the page's corner at
        // 0,0 lies just outside it and a symbol placed there is cut along a curve.
        if (clip == Clip::Ellipse) region.reset(CreateEllipticRgn(-200, -100, kPageWidth - 200, kPageHeight - 100));
        // SelectClipRgn works with a copy of the region, so the region may be deleted when the
        // constructor ends.
        if (region) SelectClipRgn(dc_.get(), region.get());
    }
    // A bitmap cannot be deleted while a context holds it. Putting the old one back first lets the
    // members go in their reverse order, bitmap_ before dc_.
    ~Page() { SelectObject(dc_.get(), old_); }
    HDC dc() const { return dc_.get(); }
    // The rows from the top, a set bit for each dark dot (the padding
    // after a row's last dot clear).
    std::vector<uint8_t> Dots() const {
        // GDI may still hold batched calls of this thread; they must reach the bitmap before its
        // bits are read.
        GdiFlush();
        // GetDIBits requires that the bitmap is not selected into a context, so it is taken out
        // for the read and selected again afterwards.
        SelectObject(dc_.get(), old_);
        orv::MonoDibInfo info = orv::MonoDibHeader(kPageWidth, kPageHeight, orv::RowOrder::TopDown);
        std::vector<uint8_t> rows((size_t)kStride * kPageHeight);
        const int lines = GetDIBits(dc_.get(), bitmap_.get(), 0, kPageHeight, rows.data(), info.get(), DIB_RGB_COLORS);
        SelectObject(dc_.get(), bitmap_.get());
        // A failed read gives a page without dark dots. Where dots are expected and nothing is
        // clipped, ExpectSameDots's count of the device page fails on it.
        if (lines != kPageHeight) return std::vector<uint8_t>(rows.size());
        // Asked after GetDIBits, which fills in the colour table. Where a one stands for white the
        // rows are inverted, so pages with different tables compare alike.
        const uint8_t dark = info.OneIsWhite() ? 0xFF : 0x00;
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i] ^= dark;
            // Inverting would turn clear padding into dark dots, so it is masked off. In byte 175
            // of a row no dots are left, the shift is 8 and the byte becomes 0; byte 174 ends
            // exactly at dot 1400 and stays whole. A width of 1402 would shift by 6 and keep two
            // dots.
            if ((int)(i % kStride) * 8 + 8 > kPageWidth)
                rows[i] &= (uint8_t)(0xFF << (8 - std::max(0, kPageWidth - (int)(i % kStride) * 8)));
        }
        return rows;
    }

private:
    orv::UniqueDC dc_;
    orv::UniqueBitmap bitmap_;
    HGDIOBJ old_ = nullptr;
};

int Count(const std::vector<uint8_t>& dots) {
    int n = 0;
    for (uint8_t d : dots) n += __builtin_popcount(d);
    return n;
}

// Where two pages differ: how many dots do, and the first of them.
std::string Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Both vectors must have the same length, as those from Dots do; only the length of the first
    // is looked at.
    int n = 0;
    // Holds the index plus one, so that 0 can mean none found yet even if the very first byte
    // differs.
    size_t first = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && (n += __builtin_popcount(a[i] ^ b[i])) && !first) first = i + 1;
    if (!n) return "";
    const size_t i = first - 1;
    // The highest bit is the leftmost dot, and clz counts over 32 bits, hence the 24. With i = 178
    // and a difference of 0x20, the byte is the third of row 1: 2 * 8 + 26 - 24 gives 18,1. The
    // difference is never zero here, which clz could not take.
    const int x = (int)(i % kStride) * 8 + __builtin_clz((unsigned)(uint8_t)(a[i] ^ b[i])) - 24;
    return std::to_string(n) + " dots differ, the first at " + std::to_string(x) + "," + std::to_string(i / kStride);
}

struct Variant {
    const char* name;
    Store store;
    Clip clip;
};
const Variant kVariants[] = {
    {"top-down section", Store::TopDown, Clip::None},
    {"bottom-up section", Store::BottomUp, Clip::None},
    {"clipped to a rectangle", Store::TopDown, Clip::Rectangle},
    {"clipped to an ellipse", Store::BottomUp, Clip::Ellipse},
};

// Draws with draw(dc) into a page of each variant and into a device bitmap
// under the same clip; prepare(dc) readies every page first.
template <typename Draw, typename Prepare>
void ExpectSameDots(Draw draw, Prepare prepare, bool expectDots = true) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        // Both pages get the same clip and the same preparation, so the store is all that sets
        // them apart.
        Page direct(v.store, v.clip), device(Store::Device, v.clip);
        prepare(direct.dc());
        prepare(device.dc());
        const int a = draw(direct.dc()), b = draw(device.dc());
        EXPECT_EQ(a, b);
        const std::vector<uint8_t> ours = direct.Dots(), theirs = device.Dots();
        // Two blank pages would also compare equal, so the reference must show some dots. Clipped
        // pages are exempt because the clip may hide the whole symbol: three rows at the page's
        // top lie above a rectangle that starts at row 30.
        if (expectDots && v.clip == Clip::None) {
            EXPECT_GT(Count(theirs), 0);
        }
        EXPECT_EQ(Difference(ours, theirs), "");
    }
}

struct LinearCase {
    const char* name;
    int type;
    const char* data;
    int check, text, ratio;
    uint32_t options;
    RECT rect;
    int dpi;
    int font = 8;
    int givenDpi = 1;
    bool expectDots = true;
};

}  // namespace

TEST(BarcodeDirect, LinearSymbolsHaveTheMetafilesDots) {
    using namespace bc1d;
    const uint32_t marks = BC1D_OPT_MARGIN_MARKS;
    // The rectangles work out as hundredths of a millimetre: the height of 42 at 203 dpi is 42 *
    // 203 / 2540 = 3.3 dots, the three rows the RM4SCC case names. New cases should stay within
    // the 1400 by 800 dots of the page.
    const LinearCase cases[] = {
        {"EAN-13", kEan13, "590123412345", 1, 1, 0, marks, {0, 0, 3900, 2700}, 300},
        {"EAN-13 at 203 dpi, moved", kEan13, "590123412345", 1, 1, 0, marks, {1250, 730, 5150, 3430}, 203},
        {"UPC-A", kUpcA, "03600029145", 1, 1, 0, marks, {0, 0, 3900, 2700}, 300},
        {"UPC-A without marks", kUpcA, "03600029145", 1, 1, 0, 0, {0, 0, 3900, 2700}, 203},
        {"UPC-E", kUpcE, "123456", 1, 1, 0, marks, {0, 0, 2400, 2700}, 203},
        {"Code 39 at 2.5:1", kCode39, "CODE 39", 0, 1, 25, 0, {0, 0, 5000, 1500}, 203},
        {"Code 39 at 3:1", kCode39, "CODE-39 $/+%", 0, 1, 30, 0, {100, 100, 9100, 1600}, 300},
        {"Code 128", kCode128, "Code 128 a1234b", 0, 1, 0, 0, {300, 200, 5300, 1700}, 300},
        {"Code 128 without text", kCode128, "Code 128 a1234b", 0, 0, 0, 0, {0, 0, 5000, 1500}, 203},
        {"GS1-128", kGs1_128, "(01)12345678901231(10)AB", 0, 1, 0, marks, {0, 0, 11100, 3180}, 203},
        {"I-2/5 at 3:1", kItf, "1234567890", 0, 1, 30, 0, {0, 0, 4000, 1500}, 300},
        {"Codabar", kCodabar, "1234-5678", 0, 1, 0, 0, {0, 0, 4000, 1500}, 203},
        {"POSTNET 5", kPostnet5, "12345", 1, 0, 0, 0, {0, 0, 3714, 318}, 300},
        {"POSTNET 11", kPostnet11, "12345678901", 1, 0, 0, 0, {0, 0, 7100, 318}, 203},
        {"RM4SCC", kRm4scc, "SN34RD1A", 1, 0, 0, 0, {0, 0, 4176, 520}, 300},
        // Bars a dot wide on one row, where GDI's outline has no length.
        {"Codabar one row high", kCodabar, "4020:/5$685", 0, 0, 0, 0, {1435, 2517, 3681, 2529}, 300},
        {"RM4SCC three rows high", kRm4scc, "SWGJ", 1, 1, 0, 0, {0, 0, 720, 42}, 203},
        // A text taller than the symbol: the digit bars end above their top.
        {"EAN-13 under a tall text", kEan13, "724920868288", 1, 1, 0, 0, {2167, 635, 2835, 790}, 600},
        {"Code 128, the context's resolution", kCode128, "own dots", 0, 1, 0, 0, {500, 500, 9500, 3500}, 300, 8, 0},
        // Text placed beyond the metafile's 16-bit fields.
        {"Code 39 with an outsized font", kCode39, "AB", 0, 1, 0, 0, {0, 0, 2000, 40}, 300, -2000, 1, false},
    };
    for (const LinearCase& c : cases) {
        SCOPED_TRACE(c.name);
        BARCODE1D_PARAMS p;
        LOGFONTW lf = {};
        lf.lfHeight = c.font;
        lf.lfWeight = FW_NORMAL;
        lf.lfQuality = NONANTIALIASED_QUALITY;
        std::wcscpy(lf.lfFaceName, L"Arial");
        // Runs once for each page, and the engine writes its results into p, so the record is
        // built afresh every time and nothing carries over from the drawing before.
        auto draw = [&](HDC dc) {
            std::memset(&p, 0, sizeof p);
            Init1DBarcodeParams(&p);
            p.code = c.type;
            std::strcpy(p.data, c.data);
            p.addCheckDigit = c.check;
            p.showText = c.text;
            p.ratio = c.ratio;
            p.options = c.options;
            const int e = Draw1DBarcode(dc, &c.rect, &lf, &p, c.givenDpi, c.dpi, c.dpi);
            EXPECT_EQ(e, 0);
            // Packs error, width and height into one number for ExpectSameDots to compare: 400 by
            // 200 without an error gives 400200.
            return e * 100000 + p.width * 1000 + p.height;
        };
        auto nothing = [](HDC) {};
        ExpectSameDots(draw, nothing, c.expectDots);
    }
}

namespace {

struct TwoDCase {
    const char* name;
    int type;
    const char* data;
    int option1, columns, moduleHeight, reduction, border;
    uint32_t flags;
    int dpi;
    RECT rect = {0, 0, 5000, 5000};
    int givenDpi = 1;
    bool whitePen = false;
    bool expectDots = true;
};

}  // namespace

TEST(BarcodeDirect, TwoDimensionalSymbolsHaveTheMetafilesDots) {
    const uint32_t keep = BC2D_FLAG_NO_BACKGROUND;
    const TwoDCase cases[] = {
        {"PDF417", 2, "PDF417 bench: Lot 4711, Best before 2027-01-31", 0, 0, 32, 0, 0, 0, 300},
        {"PDF417 at 203 dpi, moved, three columns", 2, "PDF417 at 203", 0, 3, 32, 0, 0, 0, 203, {500, 300, 5500, 5300}},
        {"PDF417 rows of one or two dots", 2, "ONE DOT A MODULE, ROWS OF ONE OR TWO", 0, 0, 24, 0, 0, 0, 96},
        {"PDF417 bars narrowed, quiet zone", 2, "narrow bars", 0, 0, 32, 6, 80, 0, 300},
        {"Data Matrix", 4, "DATA MATRIX 0123456789 lot 4711", 0, 0, 0, 0, 0, 0, 300},
        {"Data Matrix rectangle, quiet zone", 4, "RECTANGLE 4711", 1, 0, 0, 0, 100, 0, 203},
        {"Data Matrix on what the page holds", 4, "KEEP THE PAGE", 0, 0, 0, 0, 0, keep, 300},
        {"MaxiCode", 5, "MAXICODE 123456789 SHIP TO: 1 MAIN STREET", 4, 0, 0, 0, 0, 0, 300},
        {"MaxiCode at 203 dpi, hexagons shrunk, wide quiet zone", 5, "SHRUNK", 4, 0, 0, 20, 100, 0, 203},
        {"MaxiCode mode 5 on what the page holds", 5, "MODE 5", 5, 0, 0, 0, 0, keep, 300, {700, 400, 5700, 5400}},
        {"MaxiCode in the context's own resolution", 5, "OWN DOTS", 4, 0, 0, 0, 0, 0, 300, {0, 0, 5000, 5000}, 0},
        // The context's pen outlines the hexagons when no background is painted.
        {"MaxiCode under a white pen", 5, "WHITE PEN", 4, 0, 0, 0, 0, keep, 203, {0, 0, 5000, 5000}, 1, true},
        // A quiet zone beyond the metafile's 16-bit fields.
        {"Data Matrix, quiet zone of 40 cm", 4, "FAR", 0, 0, 0, 0, 40000, 0, 300, {0, 0, 5000, 5000}, 1, false, false},
    };
    std::unique_ptr<BARCODE2D_PARAMS> p(new BARCODE2D_PARAMS);
    for (const TwoDCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto draw = [&](HDC dc) {
            std::memset(p.get(), 0, sizeof *p);
            Init2DBarcodeParams(p.get());
            p->type = c.type;
            p->option1 = c.option1;
            p->columns = c.columns;
            // A zero in the table keeps the height that Init2DBarcodeParams set.
            if (c.moduleHeight) p->moduleHeight = c.moduleHeight;
            p->moduleReduction = c.reduction;
            p->border = c.border;
            p->flags = c.flags;
            std::strcpy(p->data, c.data);
            const int e = Draw2DBarcode(dc, &c.rect, p.get(), c.givenDpi, c.dpi, c.dpi);
            EXPECT_EQ(e, 0);
            return e * 100000 + p->width * 10 + p->height;
        };
        // Runs on both pages after their clip is set, so the bands are clipped alike. Each covers
        // 13 rows of every 40, leaving white between them.
        auto prepare = [&](HDC dc) {
            // Dark bands the symbol must keep where it paints no background.
            if (c.flags & keep)
                for (int y = 0; y < kPageHeight; y += 40) PatBlt(dc, 0, y, kPageWidth, 13, BLACKNESS);
            // A stock pen is never deleted, so it may stay selected until the context goes.
            if (c.whitePen) SelectObject(dc, GetStockObject(WHITE_PEN));
        };
        ExpectSameDots(draw, prepare, c.expectDots);
    }
}

// The print path's bitmaps are written without GDI drawing (the bounds GDI
// accumulates stay empty); a bitmap of GDI's own gets GDI's drawing.
TEST(BarcodeDirect, DibSectionsAreWrittenWithoutGdiDrawing) {
    // The device bitmap is the control: it shows that the bounds do fill when GDI draws, so empty
    // bounds on the section mean something.
    for (Store store : {Store::TopDown, Store::Device}) {
        Page page(store, Clip::None);
        auto drawnByGdi = [&](auto draw) {
            // Accumulation starts empty here, after the page's own whitening, so only what draw()
            // does can set the bounds.
            SetBoundsRect(page.dc(), nullptr, DCB_ENABLE | DCB_RESET);
            draw();
            RECT r;
            const UINT bounds = GetBoundsRect(page.dc(), &r, DCB_RESET);
            SetBoundsRect(page.dc(), nullptr, DCB_DISABLE);
            return bounds == DCB_SET;
        };
        BARCODE1D_PARAMS p;
        std::memset(&p, 0, sizeof p);
        Init1DBarcodeParams(&p);
        p.code = bc1d::kCode128;
        // Without text, the bars alone decide whether GDI drew.
        p.showText = 0;
        std::strcpy(p.data, "no text");
        const RECT r1 = {0, 0, 5000, 1500};
        // The inner check matters because a drawing that failed early would leave the bounds empty
        // as well, and would pass for a direct one on the section.
        EXPECT_EQ(drawnByGdi([&] { EXPECT_EQ(0, Draw1DBarcode(page.dc(), &r1, nullptr, &p, 1, 300, 300)); }),
                  store == Store::Device);
        std::unique_ptr<BARCODE2D_PARAMS> q(new BARCODE2D_PARAMS);
        for (int type : {2, 4, 5}) {
            SCOPED_TRACE(type);
            std::memset(q.get(), 0, sizeof *q);
            Init2DBarcodeParams(q.get());
            q->type = type;
            // MaxiCode takes its mode here, 4 as in most of the cases above; the other two kinds
            // get 0.
            q->option1 = type == 5 ? 4 : 0;
            std::strcpy(q->data, "DIRECT 4711");
            const RECT r2 = {0, 0, 5000, 5000};
            EXPECT_EQ(drawnByGdi([&] { EXPECT_EQ(0, Draw2DBarcode(page.dc(), &r2, q.get(), 1, 300, 300)); }),
                      store == Store::Device);
        }
    }
}
