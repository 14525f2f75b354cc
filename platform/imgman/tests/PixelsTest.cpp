// Pixel core of the imaging library: formats survive copies and turns, DIBs
// are read safely whatever their bytes say.
#include "ImgPixels.h"
#include "imgman.h"
#include <gtest/gtest.h>
#include <random>

using img::Frame;

// Builds small pictures in memory, runs them through the img functions and checks sizes, palettes
// and pixels of the results. Seeded random frames from this helper serve where arbitrary content
// must survive turns, copies and DIB round trips. Hand-set frames serve where the exact answer can
// be worked out beforehand. The tests share no state, so they can run in any order, and the fixed
// seeds make a failing picture come back on the next run.
static Frame RandomFrame(int w, int h, int bpp, uint32_t seed) {
    Frame f;
    EXPECT_TRUE(img::Allocate(f, w, h, bpp));
    std::mt19937 rng(seed);
    if (bpp <= 8) {
        f.palette.resize(1u << bpp);
        // The braces fix the order of the three rng calls (blue, green, red), so a seed gives the
        // same colours with each compiler.
        for (auto& q : f.palette) q = RGBQUAD{(BYTE)rng(), (BYTE)rng(), (BYTE)rng(), 0};
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (bpp <= 8)
                f.SetIndex(x, y, (int)(rng() % (1u << bpp)));
            else
                f.SetPixel(x, y, RGBQUAD{(BYTE)rng(), (BYTE)rng(), (BYTE)rng(), (BYTE)rng()});
        }
    return f;
}

// Colours alone are not enough up to 8 bits: two palette entries may hold the same colour, so the
// indices must agree too. The four-byte compare includes alpha. Row padding, the alpha flag and
// the options are not compared.
static bool SamePixels(const Frame& a, const Frame& b) {
    if (a.width != b.width || a.height != b.height || a.bpp != b.bpp) return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            RGBQUAD p = a.Pixel(x, y), q = b.Pixel(x, y);
            if (memcmp(&p, &q, 4) != 0) return false;
            if (a.bpp <= 8 && a.Index(x, y) != b.Index(x, y)) return false;
        }
    return true;
}

TEST(ImgPixels, QuarterTurnsKeepFormatAndFourMakeIdentity) {
    for (int bpp : {1, 4, 8, 24, 32}) {
        SCOPED_TRACE(bpp);
        // Both sides are odd, so 1- and 4-bit rows end inside a byte before and after a turn: 13
        // pixels of 1 bit take 13 of a 32-bit row.
        Frame f = RandomFrame(13, 7, bpp, bpp), r = f, next;
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(img::Rotate(r, 1, next));
            EXPECT_EQ(next.bpp, bpp);
            EXPECT_EQ(next.palette.size(), f.palette.size());
            // The first and third turns swap the sides to 7 x 13; the second and fourth restore 13
            // x 7.
            EXPECT_EQ(next.width, i % 2 == 0 ? 7 : 13);
            r = next;
        }
        EXPECT_TRUE(SamePixels(f, r));
        Frame half1, half2;
        ASSERT_TRUE(img::Rotate(f, 2, half1));
        ASSERT_TRUE(img::Rotate(half1, 2, half2));
        EXPECT_TRUE(SamePixels(f, half2));
    }
}

TEST(ImgPixels, QuarterTurnIsCounterClockwise) {
    // A 3 x 2 picture with one black pixel at its top-right corner.
    Frame f;
    ASSERT_TRUE(img::Allocate(f, 3, 2, 1));
    img::GreyPalette(f, 2);
    // Allocate zeroes the bits, which is index 0, so the background must be set to 1 for the one
    // black pixel to stand out.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) f.SetIndex(x, y, 1);
    f.SetIndex(2, 0, 0);
    // Quarter turns, expected size, expected place of the black pixel. One turn takes (2, 0) to
    // the top-left corner (0, 0), two to the bottom-left (0, 1), three to the bottom-right (1, 2).
    // A clockwise turn would swap the first and last results.
    struct {
        int q, w, h, x, y;
    } cases[] = {{1, 2, 3, 0, 0}, {2, 3, 2, 0, 1}, {3, 2, 3, 1, 2}};
    for (auto& c : cases) {
        Frame r;
        ASSERT_TRUE(img::Rotate(f, c.q, r));
        ASSERT_EQ(r.width, c.w);
        ASSERT_EQ(r.height, c.h);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                EXPECT_EQ(r.Index(x, y), (x == c.x && y == c.y) ? 0 : 1) << c.q << " " << x << "," << y;
    }
}

TEST(ImgPixels, CopyTakesInclusiveRectangleAndKeepsFormat) {
    for (int bpp : {1, 4, 8, 24}) {
        SCOPED_TRACE(bpp);
        Frame f = RandomFrame(20, 10, bpp, 7 + bpp), c;
        RECT r = {3, 2, 12, 6};  // 10 x 5 pixels
        // Source and target are both 10 x 5, so the pixels must come through exactly even with
        // resampling on. Starting at column 3 makes the 1- and 4-bit copies begin inside a byte.
        ASSERT_TRUE(img::CopyScaled(f, r, 10, 5, true, c));
        EXPECT_EQ(c.bpp, bpp);
        EXPECT_EQ(c.palette.size(), f.palette.size());
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 10; ++x) {
                RGBQUAD p = c.Pixel(x, y), q = f.Pixel(x + 3, y + 2);
                ASSERT_EQ(0, memcmp(&p, &q, 4));
            }
        Frame bad;
        EXPECT_FALSE(img::CopyScaled(f, RECT{0, 0, 20, 9}, 5, 5, false, bad));  // right beyond the image
        // With inclusive edges, left 5 and right 4 span 4 - 5 + 1 = 0 columns, an empty rectangle.
        EXPECT_FALSE(img::CopyScaled(f, RECT{5, 0, 4, 9}, 5, 5, false, bad));
        EXPECT_FALSE(img::CopyScaled(f, RECT{0, 0, 19, 9}, 0, 5, false, bad));
    }
}

TEST(ImgPixels, ResampleAveragesTrueColourWhenShrinking) {
    Frame f;
    ASSERT_TRUE(img::Allocate(f, 2, 2, 24));
    f.SetPixel(0, 0, RGBQUAD{0, 0, 0, 255});
    f.SetPixel(1, 0, RGBQUAD{255, 255, 255, 255});
    f.SetPixel(0, 1, RGBQUAD{255, 255, 255, 255});
    f.SetPixel(1, 1, RGBQUAD{100, 100, 100, 255});
    Frame avg, nearest;
    ASSERT_TRUE(img::CopyScaled(f, RECT{0, 0, 1, 1}, 1, 1, true, avg));
    ASSERT_TRUE(img::CopyScaled(f, RECT{0, 0, 1, 1}, 1, 1, false, nearest));
    // The 2 rounds to nearest: 610 / 4 is 152.5, and 612 / 4 gives 153.
    EXPECT_EQ(avg.Pixel(0, 0).rgbRed, (0 + 255 + 255 + 100 + 2) / 4);
    EXPECT_EQ(nearest.Pixel(0, 0).rgbRed, 0);
}

TEST(ImgPixels, DibRoundTripAndTopDownRows) {
    for (int bpp : {1, 4, 8, 24, 32}) {
        Frame f = RandomFrame(9, 5, bpp, 99 + bpp), g;
        // RandomFrame fills the fourth byte but leaves this flag false; SamePixels compares that
        // byte after the round trip.
        if (bpp == 32) f.alpha = true;
        std::vector<uint8_t> dib = img::BuildDib(f);
        ASSERT_TRUE(img::ParseDib(dib.data(), dib.size(), g)) << bpp;
        EXPECT_TRUE(SamePixels(f, g)) << bpp;
    }
    // The same picture stored top-down reads the same.
    Frame f = RandomFrame(6, 4, 8, 3), g;
    std::vector<uint8_t> dib = img::BuildDib(f);
    BITMAPINFOHEADER* bh = (BITMAPINFOHEADER*)dib.data();
    // A negative height marks the rows as top-down, so the rows themselves must be rewritten below
    // to keep the same picture.
    bh->biHeight = -bh->biHeight;
    uint8_t* bits = dib.data() + 40 + 4 * bh->biClrUsed;
    const int stride = f.Stride();
    // Row counts from the top, so this stores the top row first. Each row is 8 bytes: 6 pixels and
    // 2 of padding.
    for (int y = 0; y < 4; ++y) memcpy(bits + y * stride, f.Row(y), stride);
    ASSERT_TRUE(img::ParseDib(dib.data(), dib.size(), g));
    EXPECT_TRUE(SamePixels(f, g));
}

TEST(ImgPixels, SixteenBitFieldsBecomeTrueColour) {
    // 2 x 1 picture, 5-6-5 masks: pure red and pure blue.
    std::vector<uint8_t> dib(40 + 12 + 4);
    BITMAPINFOHEADER bh = {40, 2, 1, 1, 16, BI_BITFIELDS};
    memcpy(dib.data(), &bh, 40);
    uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
    memcpy(dib.data() + 40, masks, 12);
    uint16_t px[2] = {0xF800, 0x001F};
    memcpy(dib.data() + 52, px, 4);
    Frame f;
    ASSERT_TRUE(img::ParseDib(dib.data(), dib.size(), f));
    EXPECT_EQ(f.bpp, 24);
    // Five full bits must widen to 255; a plain shift by three would give 248.
    EXPECT_EQ(f.Pixel(0, 0).rgbRed, 255);
    EXPECT_EQ(f.Pixel(0, 0).rgbBlue, 0);
    EXPECT_EQ(f.Pixel(1, 0).rgbBlue, 255);
}

TEST(ImgPixels, DibReaderRefusesBadBlocksAndSurvivesFuzz) {
    Frame f = RandomFrame(17, 11, 8, 5), out;
    std::vector<uint8_t> good = img::BuildDib(f);
    // Each cut of the block is refused.
    for (size_t n = 0; n < good.size(); n += 7) EXPECT_FALSE(img::ParseDib(good.data(), n, out)) << n;
    // Byte offsets into BITMAPINFOHEADER: 0 header size, 4 width, 8 height, 12 planes, 14 bit
    // count, 16 compression, 32 colours used. Height 0x80000000 has no positive counterpart in 32
    // bits, 257 colours exceed an 8-bit table, and 40000 is above kMaxSide.
    struct {
        size_t at;
        uint32_t value;
    } bad[] = {{0, 12}, {0, 0xFFFFFFFF}, {4, 0},        {4, 0x80000000u}, {8, 0x80000000u}, {8, 0},
               {12, 2}, {14, 3},         {16, BI_RLE8}, {32, 257},        {4, 40000}};
    for (auto& b : bad) {
        std::vector<uint8_t> d = good;
        // Planes and bit count are 16-bit fields; a four-byte write at 12 would change both.
        if (b.at == 12 || b.at == 14) {
            d[b.at] = (uint8_t)b.value;
            d[b.at + 1] = 0;
        } else
            memcpy(&d[b.at], &b.value, 4);
        EXPECT_FALSE(img::ParseDib(d.data(), d.size(), out)) << b.at << " " << b.value;
    }
    // Random damage to headers and tables: a clean refusal or a sound frame.
    std::mt19937 rng(1234);
    for (int i = 0; i < 20000; ++i) {
        std::vector<uint8_t> d = good;
        int hits = 1 + rng() % 4;
        // The first 60 bytes are the header and five colour entries.
        for (int k = 0; k < hits; ++k) d[rng() % 60] = (uint8_t)rng();
        d.resize(rng() % 2 ? d.size() : rng() % d.size());
        Frame g;
        // Damage may still leave a readable block, so acceptance is allowed and just the frame's
        // consistency is checked.
        if (img::ParseDib(d.data(), d.size(), g)) {
            ASSERT_EQ(g.bits.size(), (size_t)g.Stride() * g.height);
            ASSERT_LE(g.palette.size(), 256u);
        }
    }
}

TEST(ImgPixels, MergeHonoursAlphaAndTransparentIndex) {
    Frame canvas;
    ASSERT_TRUE(img::Allocate(canvas, 3, 1, 24));
    img::FillRect(canvas, RECT{0, 0, 2, 0}, RGB(255, 255, 255));
    Frame src;
    ASSERT_TRUE(img::Allocate(src, 2, 1, 32));
    src.alpha = true;
    src.SetPixel(0, 0, RGBQUAD{0, 0, 200, 128});  // half-transparent red 200
    src.SetPixel(1, 0, RGBQUAD{0, 0, 0, 0});
    ASSERT_TRUE(img::Merge(canvas, src, IMG_MERGE_ALPHA, 255, 1, 0, 0, nullptr, 0));
    EXPECT_EQ(canvas.Pixel(0, 0).rgbRed, 255);
    // (25600 + 32385 + 127) / 255 = 227; the extra 127 rounds to nearest.
    EXPECT_EQ(canvas.Pixel(1, 0).rgbRed, (200 * 128 + 255 * 127 + 127) / 255);
    EXPECT_EQ(canvas.Pixel(1, 0).rgbGreen, (255 * 127 + 127) / 255);
    EXPECT_EQ(canvas.Pixel(2, 0).rgbBlue, 255);

    Frame ix;
    ASSERT_TRUE(img::Allocate(ix, 2, 1, 8));
    ix.palette = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{0, 255, 0, 0}};
    ix.SetIndex(0, 0, 0);
    ix.SetIndex(1, 0, 1);
    // At x = -1 source pixel 1 lands on canvas pixel 0.
    ASSERT_TRUE(img::Merge(canvas, ix, IMG_MERGE_COPY | IMG_MERGE_TRANS_IDX, 255, -1, 0, 1, nullptr, 0));
    EXPECT_EQ(canvas.Pixel(0, 0).rgbRed, 255);  // index 1 is transparent, index 0 fell outside
    ASSERT_TRUE(img::Merge(canvas, ix, IMG_MERGE_COPY, 255, 1, 0, 0, nullptr, 0));
    EXPECT_EQ(canvas.Pixel(1, 0).rgbRed, 0);
    EXPECT_EQ(canvas.Pixel(2, 0).rgbGreen, 255);
    EXPECT_FALSE(img::Merge(ix, canvas, IMG_MERGE_COPY, 255, 0, 0, 0, nullptr, 0));  // needs a true-colour destination
}

TEST(ImgPixels, GreyAndGammaWorkOnTheColourTable) {
    // Grey = (30 red + 59 green + 11 blue) / 100, worked by hand for each colour.
    const struct {
        RGBQUAD colour;  // blue, green, red
        int grey;
    } greys[] = {
        {{0, 0, 255, 0}, 76}, {{0, 255, 0, 0}, 150},  {{255, 0, 0, 0}, 28},     {{255, 255, 255, 0}, 255},
        {{0, 0, 0, 0}, 0},    {{32, 64, 128, 0}, 79}, {{50, 100, 200, 0}, 124}, {{240, 250, 10, 0}, 176},
    };
    for (int bpp : {4, 24}) {  // through the colour table, and pixel by pixel
        Frame src, g;
        ASSERT_TRUE(img::Allocate(src, 8, 2, bpp));
        if (bpp == 4) src.palette.resize(16);
        for (int i = 0; i < 8; ++i) {
            if (bpp == 4) {
                src.palette[i] = greys[i].colour;
                src.SetIndex(i, 0, i);
                // The second row is mirrored, so mixed-up rows or columns show.
                src.SetIndex(7 - i, 1, i);
            } else {
                src.SetPixel(i, 0, greys[i].colour);
                src.SetPixel(7 - i, 1, greys[i].colour);
            }
        }
        img::ToGrey8(src, g);
        ASSERT_EQ(g.bpp, 8);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(g.Index(i, 0), greys[i].grey) << bpp << " " << i;
            EXPECT_EQ(g.Index(7 - i, 1), greys[i].grey) << bpp << " " << i;
        }
    }
    Frame f = RandomFrame(4, 4, 4, 77);
    Frame h = f;
    // 20 tenths is gamma 2.0, hence the square root below: 64 becomes 128.
    img::Gamma(h, 20);
    EXPECT_EQ(h.bits, f.bits);  // pixels untouched: only the table changes
    for (size_t i = 0; i < f.palette.size(); ++i) {
        int v = f.palette[i].rgbRed;
        EXPECT_EQ(h.palette[i].rgbRed, (int)std::lround(255.0 * std::sqrt(v / 255.0)));
    }
    Frame id = f;
    // 10 tenths is gamma 1.0, which must leave the table unchanged byte for byte.
    img::Gamma(id, 10);
    EXPECT_EQ(0, memcmp(id.palette.data(), f.palette.data(), 4 * f.palette.size()));
}
