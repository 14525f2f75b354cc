// The two-dimensional engine's entry points and drawing frame, drawn into
// real 1-bit bitmaps in a memory device context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "AllocationCount.h"
#include "Barcode2D.h"
#include "Barcode2DEncoders.h"
#include "OrvMonoBitmap.h"

namespace {

// The order matters: memset clears what new leaves undefined, Init2DBarcodeParams puts in the
// defaults, and the arguments then replace some of them. The data and a closing zero must fit
// p->data. option1 is the compaction for PDF417, the shape for Data Matrix and the mode for
// MaxiCode; option2 is the PDF417 level.
std::unique_ptr<BARCODE2D_PARAMS> Record(int type, const std::string& data, int option1 = 0, int option2 = 0) {
    std::unique_ptr<BARCODE2D_PARAMS> p(new BARCODE2D_PARAMS);
    std::memset(p.get(), 0, sizeof *p);
    Init2DBarcodeParams(p.get());
    p->type = type;
    p->option1 = option1;
    p->option2 = option2;
    std::memcpy(p->data, data.data(), data.size());
    p->data[data.size()] = 0;
    return p;
}

// A count of 0 with edges of -1 means that no dark pixel was found. As the edges are inclusive, a
// symbol of 40 dots from 0 ends at 39.
struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;  // dark pixels, inclusive
    int count = 0;
};

Box DarkBox(const orv::MonoBitmap& bm) {
    Box b;
    for (int y = 0; y < bm.height(); ++y)
        for (int x = 0; x < bm.width(); ++x)
            if (bm.Dark(x, y)) {
                // The first dark pixel sets all four edges, since the initial -1 would otherwise
                // win every std::min.
                if (!b.count++) b.left = b.right = x, b.top = b.bottom = y;
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

// Units are hundredths of a millimetre, 2540 to the inch, so this is a square of 50 mm at the
// origin.
const RECT kRect = {0, 0, 5000, 5000};

}  // namespace

TEST(Barcode2DFrame, InitialRecordAndTypeTable) {
    auto p = Record(0, "");
    // Record has just put in type 0 and empty data, so this second call shows that the defaults
    // replace what was there.
    Init2DBarcodeParams(p.get());
    EXPECT_EQ(3, p->type);
    EXPECT_EQ(16, p->moduleWidth);
    EXPECT_EQ(32, p->moduleHeight);
    EXPECT_EQ(0xFFFFFFu, p->backColor);
    EXPECT_EQ(0u, p->foreColor);
    EXPECT_STREQ("1234567890", p->data);

    // A known type is returned as the result and written to the record. The default type 3 is not
    // a known one, so a record needs a type of its own before it can be drawn.
    struct Case {
        int type, result;
        const char* name;
    } cases[] = {{2, 2, "PDF417"}, {4, 4, "DataMatrix"}, {5, 5, "Maxicode"},
                 {3, -2, nullptr}, {7, -2, nullptr},     {-1, -1, nullptr}};
    for (const Case& c : cases) {
        auto q = Record(0, "X");
        // A marker that would be lost if the query cleared the results of a drawing.
        q->width = 111;
        EXPECT_EQ(c.result, Get2DBarcodeInfo(0, c.type, q.get())) << c.type;
        if (c.name) {
            EXPECT_STREQ(c.name, q->name);
            EXPECT_EQ(c.type, q->type);
            EXPECT_EQ(0, q->capability);
        }
        EXPECT_EQ(111, q->width) << "the size of the last drawing stays";
    }
}

// The call returns 0 even for codes without a text of their own; those get the text of code 6.
TEST(Barcode2DFrame, ErrorTexts) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {{0, "OK"},
                 {1, "Invalid data length"},
                 {2, "Invalid parameters"},
                 {3, "Invalid parameters"},
                 {4, "Invalid character in data"},
                 {6, "Error creating barcode"},
                 {8, "Invalid device context"},
                 {9, "Invalid barcode type"},
                 {10, "barcode requires X unit"},
                 {5, "Error creating barcode"},
                 {-7, "Error creating barcode"},
                 {11, "Error creating barcode"}};
    for (const Case& c : cases) {
        char text[64];
        // Filled with x so that the comparison depends on the terminating zero the call writes.
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(0, Get2DBarcodeErrorText(&c.code, text));
        EXPECT_STREQ(c.text, text) << c.code;
        EXPECT_LE(std::strlen(text), 26u);
    }
}

// The error reaches the caller twice, as the result and in p->error. 3200 digits make 1600
// codewords against the 1558 of the largest Data Matrix, 120 digits make 60 against 49 for a
// rectangle, and 94 letters pass MaxiCode mode 4 by one.
TEST(Barcode2DFrame, ErrorsDrawNothing) {
    struct Case {
        const char* name;
        int type;
        std::string data;
        int option1, option2, error;
    } cases[] = {
        {"empty data", 2, "", 0, 0, 9},
        {"initial type 3", 3, "ABC", 0, 0, 9},
        {"type 7", 7, "ABC", 0, 0, 9},
        {"PDF417 level 9", 2, "ABC", 0, 9, 1},
        {"PDF417 level far beyond the table", 2, "ABC", 0, 0x7FFFFFFF, 1},
        {"PDF417 numeric with a letter", 2, "12A", 5, 0, 4},
        {"Data Matrix too long", 4, std::string(3200, '1'), 0, 0, 6},
        {"Data Matrix too long for rectangles", 4, std::string(120, '1'), 1, 0, 6},
        {"MaxiCode too long", 5, std::string(94, 'A'), 4, 0, 1},
    };
    // One bitmap serves all the cases without being cleared, so a stray dot also shows in the
    // checks that follow.
    orv::MonoBitmap bm;
    ASSERT_TRUE(bm.Create(600, 600));
    for (const Case& c : cases) {
        auto p = Record(c.type, c.data, c.option1, c.option2);
        EXPECT_EQ(c.error, Draw2DBarcode(bm.dc(), &kRect, p.get(), 1, 203, 203)) << c.name;
        EXPECT_EQ(c.error, p->error) << c.name;
        EXPECT_EQ(0, DarkBox(bm).count) << c.name;
    }
}

// A module of 16/1000 inch becomes 16 * 254 / 100 = 40 units, and 40 * 203 / 2540 = 3.2 dots is
// cut to 3. The width reported is that of the dots, 258 * 2540 / 203 = 3228, and not 86 * 40 =
// 3440.
TEST(Barcode2DFrame, ModulesSnapToWholeDots) {
    // 86 modules across at 203 dpi with 40/100 mm modules: 3 dots a module.
    auto p = Record(2, "HELLO WORLD");
    // Without a device context the call measures and fills in the record.
    EXPECT_EQ(0, Draw2DBarcode(nullptr, &kRect, p.get(), 1, 203, 203));
    EXPECT_EQ(3228, p->width);
    // Kept because the drawing below writes both fields again and must arrive at the same values.
    const int measuredW = p->width, measuredH = p->height;
    EXPECT_EQ(11, p->dataLength);
    EXPECT_EQ(2, p->type);
    EXPECT_EQ(16, p->moduleWidth) << "the caller's module size comes back";
    EXPECT_EQ(32, p->moduleHeight);

    orv::MonoBitmap bm;
    ASSERT_TRUE(bm.Create(400, 200));
    EXPECT_EQ(0, Draw2DBarcode(bm.dc(), &kRect, p.get(), 1, 203, 203));
    EXPECT_EQ(measuredW, p->width);
    EXPECT_EQ(measuredH, p->height);
    Box b = DarkBox(bm);
    EXPECT_EQ(0, b.left);
    EXPECT_EQ(257, b.right);  // 258 dots: 86 modules of 3
    EXPECT_EQ(0, b.top);
    // The start pattern: 8 modules bar, then a 1-module space.
    for (int x = 0; x < 24; ++x) EXPECT_TRUE(bm.Dark(x, 5)) << x;
    // Eight modules of 3 dots end at dot 23, so the space covers 24 to 26.
    for (int x = 24; x < 27; ++x) EXPECT_FALSE(bm.Dark(x, 5)) << x;

    // Data Matrix 10x10 at 300 dpi: 4 dots a module, 40 dots.
    auto d = Record(4, "123456");
    orv::MonoBitmap dm;
    ASSERT_TRUE(dm.Create(100, 100));
    EXPECT_EQ(0, Draw2DBarcode(dm.dc(), &kRect, d.get(), 1, 300, 300));
    // 40 * 300 / 2540 = 4.7 is cut to 4 dots a module, and the 40 dots of the symbol come to 338
    // units.
    EXPECT_EQ((int)(4 * 10 * 2540 / 300), d->width);
    Box db = DarkBox(dm);
    EXPECT_EQ(39, db.right);
    EXPECT_EQ(39, db.bottom);
    for (int y = 0; y < 40; ++y) EXPECT_TRUE(dm.Dark(0, y)) << "solid left column " << y;
    for (int x = 0; x < 40; ++x) EXPECT_EQ((x / 4) % 2 == 0, dm.Dark(x, 0)) << "clock on top " << x;
}

// The first four of eight digits must draw the same symbol as a record that holds just four.
// Taking all eight would show: they need 4 codewords, one more than the 10x10 symbol holds.
TEST(Barcode2DFrame, DataLengthTakesThatManyBytes) {
    auto a = Record(4, "12345678");
    a->dataLength = 4;
    auto b = Record(4, "1234");
    orv::MonoBitmap x, y;
    ASSERT_TRUE(x.Create(100, 100));
    ASSERT_TRUE(y.Create(100, 100));
    EXPECT_EQ(0, Draw2DBarcode(x.dc(), &kRect, a.get(), 1, 300, 300));
    EXPECT_EQ(0, Draw2DBarcode(y.dc(), &kRect, b.get(), 1, 300, 300));
    EXPECT_EQ(4, a->dataLength);
    EXPECT_EQ(0, std::memcmp(x.bits(), y.bits(), (size_t)x.stride() * x.height()));
}

// Two resolutions are at work: the rectangle is placed by the context's own dots per inch, while
// the module size follows from the 300 passed in.
TEST(Barcode2DFrame, OriginAndDeviceResolution) {
    orv::MonoBitmap bm;
    ASSERT_TRUE(bm.Create(400, 400));
    const int lx = GetDeviceCaps(bm.dc(), LOGPIXELSX), ly = GetDeviceCaps(bm.dc(), LOGPIXELSY);
    // The origin follows the context's own resolution: 1 inch from the corner.
    RECT r = {2540, 2540, 7540, 7540};
    auto p = Record(4, "123456");
    EXPECT_EQ(0, Draw2DBarcode(bm.dc(), &r, p.get(), 1, 300, 300));
    Box b = DarkBox(bm);
    EXPECT_EQ(lx, b.left);
    EXPECT_EQ(ly, b.top);
    // Ten modules of 4 dots, counted from the origin.
    EXPECT_EQ(lx + 39, b.right);
    // Not told that the dots are the context's: the extent is rescaled.
    std::memset(bm.bits(), 0xFF, (size_t)bm.stride() * bm.height());
    auto q = Record(4, "123456");
    EXPECT_EQ(0, Draw2DBarcode(bm.dc(), &kRect, q.get(), 0, 2 * lx, 2 * ly));
    // The bitmap was set back to 0xFF, which is light, so this box holds the second drawing alone.
    Box c = DarkBox(bm);
    int d = (int)(40.0 * 2 * lx / 2540);  // 16/1000 inch is 40/100 mm a module
    // The symbol is laid out at twice the context's resolution and then shrunk to half. At 96 dots
    // per inch d is 3, and 10 * 3 * 96 / 192 - 1 makes 14 the last dark column.
    EXPECT_EQ(10 * d * lx / (2 * lx) - 1, c.right);
}

// The width reported does not follow the border; what changes is how much of the inch the hexagons
// fill.
TEST(Barcode2DFrame, MaxiCodeFillsOneInch) {
    orv::MonoBitmap a, b, c;
    ASSERT_TRUE(a.Create(300, 300));
    ASSERT_TRUE(b.Create(300, 300));
    ASSERT_TRUE(c.Create(300, 300));
    auto p = Record(5, "MAXICODE 4711", 4);
    EXPECT_EQ(0, Draw2DBarcode(a.dc(), &kRect, p.get(), 1, 300, 300));
    EXPECT_EQ(2550, p->width);
    EXPECT_EQ(2436, p->height);
    // Reduction 8 is the smallest shrink: 0 draws the same hexagons.
    p->moduleReduction = 8;
    EXPECT_EQ(0, Draw2DBarcode(b.dc(), &kRect, p.get(), 1, 300, 300));
    EXPECT_EQ(0, std::memcmp(a.bits(), b.bits(), (size_t)a.stride() * a.height()));
    // A wider quiet zone draws the symbol smaller within the same inch.
    p->moduleReduction = 0;
    p->border = 100;
    EXPECT_EQ(0, Draw2DBarcode(c.dc(), &kRect, p.get(), 1, 300, 300));
    EXPECT_EQ(2550, p->width);
    Box ba = DarkBox(a), bc = DarkBox(c);
    EXPECT_LT(bc.right - bc.left, ba.right - ba.left);
    // The border widens the space laid over the inch from 2650 to 2750 units, so the symbol
    // shrinks by that ratio. Two dots allow for rounding at the edges.
    EXPECT_NEAR((ba.right - ba.left) * 2650.0 / 2750, bc.right - bc.left, 2.0);
    EXPECT_LT(ba.right, 300);
    EXPECT_LT(ba.bottom, 300);
    // The bullseye: light centre, then a dark ring.
    EXPECT_FALSE(a.Dark((1325 - 44) * 300 / 2650, 1268 * 300 / 2536));
    EXPECT_TRUE(a.Dark((1325 - 44 + 85) * 300 / 2650, 1268 * 300 / 2536));
}

// Flag 4 leaves out the background fill. That drawing has to come first, since the one with flags
// 0 paints the light modules and the bitmap would no longer be dark there.
TEST(Barcode2DFrame, BackgroundFlagLeavesTheBitmap) {
    orv::MonoBitmap bm;
    ASSERT_TRUE(bm.Create(100, 100));
    std::memset(bm.bits(), 0x00, (size_t)bm.stride() * bm.height());  // all dark
    auto p = Record(4, "123456");
    p->flags = 4;
    EXPECT_EQ(0, Draw2DBarcode(bm.dc(), &kRect, p.get(), 1, 300, 300));
    // At 4 dots a module, (6, 2) lies in the second module of the top row, which is light in the
    // alternating edge.
    EXPECT_TRUE(bm.Dark(6, 2)) << "a light module stays as it was";
    p->flags = 0;
    EXPECT_EQ(0, Draw2DBarcode(bm.dc(), &kRect, p.get(), 1, 300, 300));
    EXPECT_FALSE(bm.Dark(6, 2)) << "the background is painted";
}

// PDF417 bars that repeat in the next row are filled once over all their
// rows: the dots must be those of one fill per bar and row, as the rows are
// specified, drawn here through a metafile played at the frame's extent.
TEST(Barcode2DFrame, Pdf417RowsGiveTheDotsOfOneFillPerRow) {
    struct Case {
        const char* data;
        int columns, dpi, moduleHeight;  // thousandths of an inch
    } cases[] = {
        {"PDF417 ROWS", 0, 300, 32},
        {"PDF417 ROWS", 0, 203, 32},
        {"pdf417 rows 0123456789", 5, 600, 32},
        {"PDF417 ROWS", 0, 150, 32},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz", 0, 300, 32},
        // A dot a module and rows of one or two dots: one fill per row leaves
        // dots out that a fill over all rows would not.
        {"one dot a module, rows of two", 3, 96, 32},
        {"ONE DOT A MODULE, ROWS OF ONE OR TWO", 0, 96, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.data) + " at " + std::to_string(c.dpi));
        auto p = Record(2, c.data);
        p->columns = c.columns;
        p->moduleHeight = c.moduleHeight;
        orv::MonoBitmap ours, theirs;
        ASSERT_TRUE(ours.Create(700, 1400));
        ASSERT_TRUE(theirs.Create(700, 1400));
        ASSERT_EQ(0, Draw2DBarcode(ours.dc(), &kRect, p.get(), 1, c.dpi, c.dpi));

        // The same text and columns give the pattern the frame has drawn, so the two bitmaps can
        // differ just in how the bars are filled.
        bc2d::Pdf417Options opt;
        opt.columns = c.columns;
        bc2d::Pdf417Symbol sym;
        ASSERT_EQ(0, bc2d::Pdf417Encode(c.data, opt, &sym));
        // Thousandths of an inch become hundredths of a millimetre, cut to whole units: 40 for the
        // width, 81 for a height of 32 and 60 for 24.
        const int w = 16 * 254 / 100, h = c.moduleHeight * 254 / 100;
        int across = 0;
        for (size_t i = 0; sym.pattern[i] != '\n'; ++i) across += sym.pattern[i] - '0';
        // down is the height counted in module widths, so the vertical dots are worked out from
        // nearly the same unit as those across.
        const int width = w * across, height = h * sym.rows, down = height / w;
        // Whole dots a module, cut but at least 1: 96 dpi gives 40 * 96 / 2540 = 1.5 and so 1, 600
        // dpi gives 9.
        const int dx = std::max(1, (int)((double)width / across * c.dpi / 2540));
        const int dy = std::max(1, (int)((double)height / down * c.dpi / 2540));
        HDC mf = CreateMetaFileW(nullptr);
        SetMapMode(mf, MM_ANISOTROPIC);
        // The metafile records the window in layout units. The viewport is set when it is played,
        // and that decides how many dots the units become.
        SetWindowExtEx(mf, width, height, nullptr);
        SetWindowOrgEx(mf, 0, 0, nullptr);
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255)), black = CreateSolidBrush(0);
        HPEN pen = CreatePen(PS_INSIDEFRAME, 0, 0);
        SelectObject(mf, GetStockObject(NULL_PEN));
        SelectObject(mf, white);
        // With the null pen a rectangle ends one short at the right and the bottom, hence the + 1.
        Rectangle(mf, 0, 0, width + 1, height + 1);
        SelectObject(mf, pen);
        SelectObject(mf, black);
        int y = 0, m = 0;
        // Every row starts with a bar, so the colour is reset at each newline along with m.
        bool bar = true;
        for (char ch : sym.pattern) {
            if (ch == '\n') {
                y += h;
                m = 0;
                bar = true;
                continue;
            }
            // m counts modules from the left edge. The bar reaches 2 units into the next row, so
            // the fills of neighbouring rows overlap before they are rounded to dots.
            if (bar) Rectangle(mf, m * w, y, (m + ch - '0') * w, y + h + 2);
            m += ch - '0';
            bar = !bar;
        }
        HMETAFILE meta = CloseMetaFile(mf);
        // Playing the metafile changes the mapping and the selected objects, so the context's
        // state is saved and put back.
        int saved = SaveDC(theirs.dc());
        // Has to come before the extent, because SetViewportExtEx has no effect in a fixed mode
        // such as MM_TEXT.
        SetMapMode(theirs.dc(), MM_ANISOTROPIC);
        SetViewportExtEx(theirs.dc(), across * dx, down * dy, nullptr);
        PlayMetaFile(theirs.dc(), meta);
        RestoreDC(theirs.dc(), saved);
        DeleteMetaFile(meta);
        DeleteObject(white);
        DeleteObject(black);
        DeleteObject(pen);
        // GDI may hold drawing calls back in a batch, and the bits are read directly below, so the
        // batch must be carried out first.
        GdiFlush();
        // Two blank bitmaps would also compare equal.
        EXPECT_GT(DarkBox(ours).count, 0);
        EXPECT_EQ(0, std::memcmp(ours.bits(), theirs.bits(), (size_t)ours.stride() * ours.height()));
    }
}

// Once the engine's buffers have grown to a symbol, encoding, measuring and
// drawing it again allocate nothing.
TEST(Barcode2DFrame, SteadyStateAllocatesNothing) {
    struct Case {
        int type;
        std::string data;
        int option1;
        uint32_t flags;
    } cases[] = {
        {2, "PDF417 text: Lot 4711, best before 2027-01-31", 0, 0},
        {2, "12345678901234567890123456789012345678901234567890", 5, 0},
        {2, "bytes \x01\x02\xFF", 4, 0},
        {2, "[)>{RS}06{GS}ESCAPES{RS}{EOT}", 0, 16},
        {4, "DATA MATRIX 0123456789 lot 4711", 0, 0},
        {4, "[)>{RS}05{GS}(01)12345678901231{RS}{EOT}", 0, 0},
        {4, "\xE8(01)12345678901231(10)AB", 0, 0},
        {5, "MAXICODE 123456789 SHIP TO", 4, 0},
        {5, "MAXICODE mode 5", 5, 0},
    };
    orv::MonoBitmap bm;
    ASSERT_TRUE(bm.Create(600, 600));
    // The symbols live outside the passes so that their buffers keep the room gained in the first
    // one.
    bc2d::Pdf417Symbol pdf;
    bc2d::DataMatrixSymbol dm;
    bc2d::MaxiCodeSymbol maxi;
    // Made before the count starts, because Record itself allocates. The loop refills this one
    // record with the same steps: clear, defaults, then the values of the case.
    auto p = Record(0, "");
    for (int pass = 0; pass < 2; ++pass) {
        // A new scope in each pass counts from zero again, so the growth of the first pass does
        // not weigh on the second.
        allocations::Scope scope;
        for (const Case& c : cases) {
            if (c.type == 2)
                EXPECT_EQ(0, bc2d::Pdf417Encode(c.data, bc2d::Pdf417Options{c.option1}, &pdf)) << c.data;
            else if (c.type == 4)
                EXPECT_EQ(0, bc2d::DataMatrixEncode(c.data, 0, 0, &dm)) << c.data;
            else
                EXPECT_EQ(0, bc2d::MaxiCodeEncode(c.data, c.option1, &maxi)) << c.data;
            std::memset(p.get(), 0, sizeof *p);
            Init2DBarcodeParams(p.get());
            p->type = c.type;
            p->option1 = c.option1;
            p->flags = c.flags;
            // The extra byte is the string's terminating zero.
            std::memcpy(p->data, c.data.data(), c.data.size() + 1);
            EXPECT_EQ(0, Draw2DBarcode(nullptr, &kRect, p.get(), 1, 300, 300)) << c.data;
            EXPECT_EQ(0, Draw2DBarcode(bm.dc(), &kRect, p.get(), 1, 300, 300)) << c.data;
        }
        // The first pass grows the buffers (and shows that the count works).
        if (pass == 0)
            EXPECT_GT(scope.count(), 0);
        else
            EXPECT_EQ(0, scope.count());
    }
}
