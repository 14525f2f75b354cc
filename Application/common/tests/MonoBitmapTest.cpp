// The 1-bit DIB header and stride, GDI drawing into both row orders, PBM
// output read back byte for byte, and the bitmap freed with its owner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvMonoBitmap.h"
#include "OrvTest.h"

using orv::MonoBitmap;
using orv::RowOrder;

namespace {

// The widths sit on both sides of the 32-bit word boundary: 31 and 32 pixels fit one word (4
// bytes), 33 needs two (8) and 65 needs three (12).
TEST(MonoDib, HeaderFieldsAndStride) {
    struct Case {
        int width, height;
        RowOrder order;
        int stride;  // bytes per row: whole 32-bit words
        // The sign carries the row order: negative for top-down, positive for bottom-up.
        LONG biHeight;
    };
    const Case cases[] = {
        {1, 1, RowOrder::TopDown, 4, -1},   {8, 3, RowOrder::BottomUp, 4, 3},
        {31, 2, RowOrder::TopDown, 4, -2},  {32, 2, RowOrder::TopDown, 4, -2},
        {33, 5, RowOrder::BottomUp, 8, 5},  {64, 1, RowOrder::TopDown, 8, -1},
        {65, 1, RowOrder::TopDown, 12, -1}, {832, 1200, RowOrder::BottomUp, 104, 1200},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.stride, orv::MonoStride(c.width)) << c.width;
        orv::MonoDibInfo info = orv::MonoDibHeader(c.width, c.height, c.order);
        const BITMAPINFOHEADER& h = info.header;
        EXPECT_EQ(40u, h.biSize);
        EXPECT_EQ(c.width, h.biWidth);
        EXPECT_EQ(c.biHeight, h.biHeight) << c.width;
        EXPECT_EQ(1, h.biPlanes);
        EXPECT_EQ(1, h.biBitCount);
        EXPECT_EQ(static_cast<DWORD>(BI_RGB), h.biCompression);
        EXPECT_EQ(static_cast<DWORD>(c.stride * c.height), h.biSizeImage);
        // RGBQUAD is four bytes without padding, so the memcmp below also covers the reserved
        // byte.
        const RGBQUAD black = {0, 0, 0, 0}, white = {255, 255, 255, 0};
        EXPECT_EQ(0, memcmp(&black, &info.colours[0], 4));
        EXPECT_EQ(0, memcmp(&white, &info.colours[1], 4));
        EXPECT_TRUE(info.OneIsWhite());
        // GDI takes the header through a BITMAPINFO pointer, so the colour table must follow the
        // 40 header bytes with no gap.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(&info) + 40, reinterpret_cast<uint8_t*>(info.get()->bmiColors));
    }
    EXPECT_EQ(0, orv::MonoStride(0));
}

// The same drawing in both row orders: Row(y) counts from the top either
// way, and the memory holds the rows in the order the header says.
TEST(MonoBitmap, DrawsInBothRowOrders) {
    for (RowOrder order : {RowOrder::TopDown, RowOrder::BottomUp}) {
        MonoBitmap bm;
        // 40 pixels fill 5 bytes, so a stride of 8 leaves 3 padding bytes in each row.
        ASSERT_TRUE(bm.Create(40, 10, order));
        EXPECT_EQ(8, bm.stride());
        EXPECT_FALSE(bm.Dark(0, 0)) << "starts white";
        // FillRect leaves out the right and bottom edges, hence column 34 and row 3 as the last
        // ones.
        RECT r = {3, 2, 35, 4};  // rows 2 and 3, columns 3 to 34
        FillRect(bm.dc(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // GDI may batch drawing calls; without the flush, the direct reads of the pixel memory
        // below could see the old pixels.
        GdiFlush();
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(y >= 2 && y < 4 && x >= 3 && x < 35, bm.Dark(x, y)) << x << "," << y;
        // Row 2 from the top in memory: byte 0 holds columns 0-7, bits 3-7 black (0).
        DIBSECTION ds = {};
        // GetObjectW fills a whole DIBSECTION only for a DIB section; for another bitmap it
        // returns the smaller size of a BITMAP.
        ASSERT_EQ(static_cast<int>(sizeof ds), GetObjectW(bm.bitmap(), sizeof ds, &ds));
        const uint8_t* bits = static_cast<const uint8_t*>(ds.dsBm.bmBits);
        // Row 2 is memory row 2 (byte 16) top-down, but memory row 7 (byte 56) bottom-up.
        const int memRow = order == RowOrder::TopDown ? 2 : 10 - 1 - 2;
        EXPECT_EQ(bits + memRow * 8, bm.Row(2));
        // The leftmost pixel is the highest bit: 0xE0 is 1110 0000, so columns 0 to 2 are white.
        EXPECT_EQ(0xE0, bits[memRow * 8]);
        EXPECT_EQ(0x1F, bits[memRow * 8 + 4]) << "columns 32-34 black, 35-39 white";
        EXPECT_EQ(nullptr, bm.Row(10));
        // Row 2 has black pixels, and column 40 would fall in its padding, so the limit must be
        // the width and not the stride.
        EXPECT_FALSE(bm.Dark(40, 2));
        EXPECT_FALSE(bm.Dark(-1, 2));
    }
    MonoBitmap none;
    EXPECT_FALSE(none.Create(0, 5));
    EXPECT_FALSE(none.Create(5, -1));
    EXPECT_EQ(nullptr, none.dc());
}

TEST(MonoBitmap, PbmReadsBack) {
    const std::wstring dir = orvtest::MakeTempDir(L"core_pbm");
    // Width 8 fills its byte, 13 leaves three padding bits, and 33 takes 5 bytes per row in the
    // file against 8 in memory.
    for (int width : {8, 13, 33}) {
        MonoBitmap bm;
        // PBM stores the top row first, so a bottom-up bitmap makes the writer reverse the rows.
        ASSERT_TRUE(bm.Create(width, 3, RowOrder::BottomUp));
        SetPixelV(bm.dc(), 0, 0, RGB(0, 0, 0));
        SetPixelV(bm.dc(), width - 1, 2, RGB(0, 0, 0));
        const std::wstring path = dir + L"b" + std::to_wstring(width) + L".pbm";
        ASSERT_TRUE(bm.WritePbm(path));
        const std::vector<unsigned char> f = orvtest::ReadFileBytes(path);
        const std::string head = "P4\n" + std::to_string(width) + " 3\n";
        ASSERT_GE(f.size(), head.size());
        EXPECT_EQ(head, std::string(f.begin(), f.begin() + head.size()));
        const size_t rowBytes = (width + 7) / 8;
        ASSERT_EQ(head.size() + 3 * rowBytes, f.size());
        std::vector<unsigned char> expected(3 * rowBytes, 0);  // 1 = black, padding bits 0
        expected[0] = 0x80;
        // For width 13 the last column is 12: byte 1 of the row, mask 0x80 >> 4 = 0x08.
        expected[2 * rowBytes + (width - 1) / 8] |= static_cast<unsigned char>(0x80 >> ((width - 1) % 8));
        EXPECT_EQ(expected, std::vector<unsigned char>(f.begin() + head.size(), f.end())) << width;
    }
}

// The bitmap and its DC go with their owner, and with Destroy.
TEST(MonoBitmap, FreesItsHandles) {
    // Plain copies of the handles, kept outside the block so that they can still be queried once
    // the owner is gone. GetObjectType returns 0 for a handle that is no longer valid.
    HBITMAP bitmap;
    HDC dc;
    {
        MonoBitmap bm;
        ASSERT_TRUE(bm.Create(16, 16));
        bitmap = bm.bitmap();
        dc = bm.dc();
        bm.Destroy();
        EXPECT_EQ(0u, GetObjectType(bitmap));
        EXPECT_EQ(0u, GetObjectType(dc));
        EXPECT_EQ(nullptr, bm.Row(0));
        // The same object can be created again after Destroy; this second pair is left for the
        // destructor to free.
        ASSERT_TRUE(bm.Create(8, 8));
        bitmap = bm.bitmap();
        dc = bm.dc();
        EXPECT_EQ(static_cast<DWORD>(OBJ_BITMAP), GetObjectType(bitmap));
        EXPECT_EQ(static_cast<DWORD>(OBJ_MEMDC), GetObjectType(dc));
    }
    EXPECT_EQ(0u, GetObjectType(bitmap));
    EXPECT_EQ(0u, GetObjectType(dc));
}

}  // namespace
