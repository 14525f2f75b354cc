// Pixel work of the imaging library: DIB parsing, resampling, rotation,
// colour reduction, dithering, gamma and merging.
#include "ImgPixels.h"
#include "imgman.h"
#include "OrvRecord.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace img {

// Pixels are packed with the leftmost one in the highest bits. At 1 bpp, x = 10 reads byte 1 and
// shifts it right by 5; at 4 bpp an even x is the high nibble. The result has meaning only up to 8
// bpp, and x and y are not checked here.
int Frame::Index(int x, int y) const {
    const uint8_t* r = Row(y);
    switch (bpp) {
        case 1: return (r[x >> 3] >> (7 - (x & 7))) & 1;
        case 4: return (x & 1) ? (r[x >> 1] & 0x0F) : (r[x >> 1] >> 4);
        default: return r[x];
    }
}

// Below 8 bpp a byte is shared by neighbouring pixels, so it is read, changed under a mask and
// written back. Bits of v that don't fit the depth are dropped.
void Frame::SetIndex(int x, int y, int v) {
    uint8_t* r = Row(y);
    switch (bpp) {
        case 1: {
            uint8_t m = (uint8_t)(0x80 >> (x & 7));
            r[x >> 3] = (uint8_t)(v & 1 ? (r[x >> 3] | m) : (r[x >> 3] & ~m));
            break;
        }
        case 4:
            if (x & 1)
                r[x >> 1] = (uint8_t)((r[x >> 1] & 0xF0) | (v & 0x0F));
            else
                r[x >> 1] = (uint8_t)((r[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
            break;
        default: r[x] = (uint8_t)v;
    }
}

RGBQUAD Frame::Pixel(int x, int y) const {
    RGBQUAD c = {0, 0, 0, 255};
    if (bpp <= 8) {
        int i = Index(x, y);
        // An index beyond a short palette yields black instead of reading past the table.
        if (i < (int)palette.size()) c = palette[i];
        c.rgbReserved = 255;
        return c;
    }
    const uint8_t* p = Row(y) + x * (bpp / 8);
    c.rgbBlue = p[0];
    c.rgbGreen = p[1];
    c.rgbRed = p[2];
    // The fourth byte counts only when the frame is flagged as having alpha; otherwise the pixel
    // is reported opaque whatever is stored there.
    c.rgbReserved = (bpp == 32 && alpha) ? p[3] : 255;
    return c;
}

// Only for 24 and 32 bpp; paletted frames go through SetIndex, as FillRect shows.
void Frame::SetPixel(int x, int y, RGBQUAD c) {
    uint8_t* p = Row(y) + x * (bpp / 8);
    p[0] = c.rgbBlue;
    p[1] = c.rgbGreen;
    p[2] = c.rgbRed;
    if (bpp == 32) p[3] = c.rgbReserved;
}

// Gives f a zeroed pixel buffer and an empty palette, so a palette has to be set after this call.
// Callers allocate into a local frame and move it to their output at the end, which keeps the
// output untouched when a later step fails.
bool Allocate(Frame& f, int width, int height, int bpp) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
    // The product is taken in 64 bits so that it can't overflow before the comparison.
    if ((int64_t)width * height > kMaxPixels) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
    f.width = width;
    f.height = height;
    f.bpp = bpp;
    f.alpha = false;
    f.palette.clear();
    try {
        f.bits.assign((size_t)f.Stride() * height, 0);
    } catch (...) {
        return false;
    }
    return true;
}

// Spreads the levels evenly from 0 to 255: 2 levels give 0 and 255, 256 levels give entry i the
// value i. Needs at least 2 levels, because the step divides by levels - 1.
void GreyPalette(Frame& f, int levels) {
    f.palette.resize(levels);
    for (int i = 0; i < levels; ++i) {
        uint8_t v = (uint8_t)(i * 255 / (levels - 1));
        f.palette[i] = RGBQUAD{v, v, v, 0};
    }
}

// Bits of a colour mask: shift and width, so a channel scales to 8 bits.
static void MaskShape(uint32_t m, int& shift, int& width) {
    shift = 0;
    width = 0;
    // An empty mask has no set bit to stop at, so the next loop would never end.
    if (!m) return;
    while (!(m & 1)) {
        m >>= 1;
        ++shift;
    }
    // Counts the run of ones from the lowest set bit: 0x03E0 gives shift 5 and width 5.
    while (m & 1) {
        m >>= 1;
        ++width;
    }
}
// Scales a field of the given width so that its maximum becomes 255: in 5 bits, 31 gives 255 and
// 16 gives 131. Width 0 returns early because max would be 0 and the division would fail.
static uint8_t Channel(uint32_t v, uint32_t mask, int shift, int width) {
    if (!width) return 0;
    uint32_t c = (v & mask) >> shift;
    // Shifting a 32-bit value by 32 is undefined, so a full-width mask gets its maximum directly.
    uint32_t max = (width >= 32) ? 0xFFFFFFFFu : ((1u << width) - 1);
    return (uint8_t)((uint64_t)c * 255 / max);
}

// Validates the header first, then locates the colour table and pixel rows, and only then
// allocates and converts. A false return leaves out as it was, since the result is built in a
// local frame.
bool ParseDib(const uint8_t* data, size_t size, Frame& out) {
    orv::RecordReader r(data, size);
    uint32_t hsize, comp, clrUsed;
    int32_t w, h;
    uint16_t planes, bpp;
    // The skipped 12 bytes are the image size and the two resolution fields; they are not relied
    // on, and the row size is computed from width and depth below.
    if (!r.U32(&hsize) || !r.I32(&w) || !r.I32(&h) || !r.U16(&planes) || !r.U16(&bpp) || !r.U32(&comp) || !r.Skip(12) ||
        !r.U32(&clrUsed))
        return false;
    if (hsize != 40 && hsize != 52 && hsize != 56 && hsize != 108 && hsize != 124) return false;
    if (planes != 1) return false;
    bool topDown = h < 0;
    // The most negative height has no positive counterpart, so it must be refused before the
    // negation.
    if (h == INT32_MIN) return false;
    if (topDown) h = -h;
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return false;
    if (comp != BI_RGB && !(comp == BI_BITFIELDS && (bpp == 16 || bpp == 32))) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    // Default layout for 16 bpp without masks is 5-5-5; BI_BITFIELDS overwrites these values
    // below.
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bpp == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
    }
    // The masks follow a 40-byte header, or sit in a larger one at 40.
    if (comp == BI_BITFIELDS && (!r.Seek(40) || !r.U32(&masks[0]) || !r.U32(&masks[1]) || !r.U32(&masks[2])))
        return false;
    // Moves to the end of the header, and past the three masks when they lie behind a 40-byte one,
    // so that the reader stands at the colour table.
    if (!r.Seek(hsize) || (comp == BI_BITFIELDS && hsize == 40 && !r.Skip(12))) return false;
    size_t entries = 0;
    if (bpp <= 8) {
        size_t full = (size_t)1 << bpp;
        // A count of 0 means a full table, for example 256 entries at 8 bpp. A larger count than
        // the depth can address is refused.
        entries = clrUsed == 0 ? full : clrUsed;
        if (entries > full) return false;
    } else if (comp == BI_RGB && clrUsed <= 256) {
        if (!r.Skip(clrUsed * 4)) return false;  // optional table of true-colour DIBs: skipped
    } else if (comp == BI_RGB) {
        return false;
    }
    const uint8_t* table = r.Here();
    // Skipping the table proves that it lies wholly inside the data before the loop below copies
    // from it.
    if (!r.Skip(entries * 4)) return false;
    // DIB rows are padded to 4 bytes: 5 pixels at 24 bpp need 15 bytes and take 16.
    size_t stride = (((size_t)w * bpp + 31) / 32) * 4;
    // Dividing the remaining bytes by the stride avoids the overflow that multiplying stride by
    // height could bring.
    if (r.Remaining() / stride < (size_t)h) return false;
    const uint8_t* bits = r.Here();

    // Paletted depths and 32 bpp are kept, while 16 bpp is widened to 24.
    int outBpp = bpp <= 8 ? bpp : (bpp == 32 ? 32 : 24);
    Frame f;
    if (!Allocate(f, w, h, outBpp)) return false;
    for (size_t i = 0; i < entries; ++i) {
        RGBQUAD q;
        memcpy(&q, table + 4 * i, 4);
        q.rgbReserved = 0;
        f.palette.push_back(q);
    }
    int sh[3], wd[3];
    for (int i = 0; i < 3; ++i) MaskShape(masks[i], sh[i], wd[i]);
    bool anyAlpha = false;
    for (int y = 0; y < h; ++y) {
        // Source row of the picture's row y counted from the top.
        const uint8_t* s = bits + (topDown ? (size_t)y : (size_t)(h - 1 - y)) * stride;
        uint8_t* d = f.Row(y);
        if (bpp <= 8 || bpp == 24) {
            // The shorter of the two row lengths bounds the copy, so neither row is overrun.
            memcpy(d, s, (size_t)f.Stride() < stride ? f.Stride() : stride);
        } else if (bpp == 32 && comp == BI_RGB) {
            memcpy(d, s, (size_t)w * 4);
            // One non-zero fourth byte anywhere settles that the image has alpha, so the scan
            // stops there.
            for (int x = 0; x < w && !anyAlpha; ++x) anyAlpha = s[4 * x + 3] != 0;
        } else {
            // A fresh reader per row confines reads to that row and leaves its padding unread.
            orv::RecordReader px(s, stride);
            for (int x = 0; x < w; ++x) {
                uint16_t v16 = 0;
                uint32_t v = 0;
                if (bpp == 16 ? !px.U16(&v16) : !px.U32(&v)) return false;
                if (bpp == 16) v = v16;
                uint8_t* p = d + x * (outBpp / 8);
                p[2] = Channel(v, masks[0], sh[0], wd[0]);
                p[1] = Channel(v, masks[1], sh[1], wd[1]);
                p[0] = Channel(v, masks[2], sh[2], wd[2]);
                if (outBpp == 32) p[3] = 255;
            }
        }
    }
    // A 32-bit DIB whose fourth bytes are all zero is opaque: the bytes are unused.
    if (outBpp == 32 && comp == BI_RGB) {
        if (anyAlpha) {
            f.alpha = true;
        } else {
            // Pixel reports 255 anyway while alpha is false, but BuildDib and CopyScaled take the
            // raw bytes, so the stored values are set too.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) f.Row(y)[4 * x + 3] = 255;
        }
    }
    out = std::move(f);
    return true;
}

// The positive height declares bottom-up rows, so f.bits must be in that order for the header to
// describe them. The palette size goes into biClrUsed, which DibHead uses to size the table.
BITMAPINFOHEADER DibHeader(const Frame& f) {
    BITMAPINFOHEADER bh = {};
    bh.biSize = sizeof bh;
    bh.biWidth = f.width;
    bh.biHeight = f.height;
    bh.biPlanes = 1;
    bh.biBitCount = (WORD)f.bpp;
    bh.biCompression = BI_RGB;
    bh.biSizeImage = (DWORD)f.bits.size();
    bh.biClrUsed = f.bpp <= 8 ? (DWORD)f.palette.size() : 0;
    return bh;
}

// Returns header and colour table without pixels; a two-entry palette gives 40 + 8 = 48 bytes.
std::vector<uint8_t> DibHead(const Frame& f) {
    const BITMAPINFOHEADER bh = DibHeader(f);
    std::vector<uint8_t> out(sizeof bh + 4 * bh.biClrUsed);
    memcpy(out.data(), &bh, sizeof bh);
    if (bh.biClrUsed) memcpy(out.data() + sizeof bh, f.palette.data(), 4 * bh.biClrUsed);
    return out;
}

std::vector<uint8_t> BuildDib(const Frame& f) {
    std::vector<uint8_t> out = DibHead(f);
    out.insert(out.end(), f.bits.begin(), f.bits.end());
    return out;
}

// Copies the part of src inside r to a new size. r includes its right and bottom edges, unlike the
// usual Windows RECT, hence the >= checks and the + 1 in the sizes. Because src is read completely
// before out is assigned, both may be the same frame.
bool CopyScaled(const Frame& src, const RECT& r, int width, int height, bool resample, Frame& out) {
    if (r.left < 0 || r.top < 0 || r.right >= src.width || r.bottom >= src.height) return false;
    if (r.left > r.right || r.top > r.bottom) return false;
    Frame f;
    if (!Allocate(f, width, height, src.bpp)) return false;
    f.palette = src.palette;
    f.alpha = src.alpha;
    const int sw = r.right - r.left + 1, sh = r.bottom - r.top + 1;
    // Averaging needs real colour values and at least one shrinking axis. Palette indexes can't be
    // averaged, so paletted images always take one source pixel.
    const bool average = resample && src.bpp >= 24 && (sw > width || sh > height);
    const int bytes = src.bpp / 8;
    for (int y = 0; y < height; ++y) {
        // Output row y covers source rows y0 up to but not including y1. Shrinking 10 rows to 4
        // gives 0-2, 2-5, 5-7 and 7-10, so no source row is lost or counted twice.
        int y0 = (int)((int64_t)y * sh / height), y1 = (int)((int64_t)(y + 1) * sh / height);
        // When enlarging, a range can be empty: 2 rows to 4 gives 0-0 for the first. One row is
        // the minimum, which also keeps n above zero when only the other axis shrinks.
        if (y1 <= y0) y1 = y0 + 1;
        for (int x = 0; x < width; ++x) {
            int x0 = (int)((int64_t)x * sw / width), x1 = (int)((int64_t)(x + 1) * sw / width);
            if (x1 <= x0) x1 = x0 + 1;
            if (src.bpp <= 8) {
                f.SetIndex(x, y, src.Index(r.left + x0, r.top + y0));
            } else if (!average) {
                memcpy(f.Row(y) + x * bytes, src.Row(r.top + y0) + (r.left + x0) * bytes, bytes);
            } else {
                uint64_t sum[4] = {0, 0, 0, 0};
                for (int yy = y0; yy < y1; ++yy) {
                    const uint8_t* p = src.Row(r.top + yy) + (r.left + x0) * bytes;
                    for (int xx = x0; xx < x1; ++xx, p += bytes)
                        for (int c = 0; c < bytes; ++c) sum[c] += p[c];
                }
                uint64_t n = (uint64_t)(y1 - y0) * (x1 - x0);
                uint8_t* d = f.Row(y) + x * bytes;
                // Adding n / 2 rounds to nearest: a sum of 7 over 4 pixels gives 2, not 1. At 32
                // bpp the fourth byte is averaged on its own in the same way.
                for (int c = 0; c < bytes; ++c) d[c] = (uint8_t)((sum[c] + n / 2) / n);
            }
        }
    }
    out = std::move(f);
    return true;
}

bool Rotate(const Frame& src, int q, Frame& out) {
    // Reduces any turn count to 0-3, negative ones included: -1 becomes 3, a clockwise quarter
    // turn.
    q &= 3;
    const int W = src.width, H = src.height;
    Frame f;
    if (!Allocate(f, q & 1 ? H : W, q & 1 ? W : H, src.bpp)) return false;
    f.palette = src.palette;
    f.alpha = src.alpha;
    const int bytes = src.bpp / 8;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            // Source pixel that lands on (x, y) after q counter-clockwise quarter turns.
            int sx, sy;
            switch (q) {
                case 0:
                    sx = x;
                    sy = y;
                    break;
                case 1:
                    // The top right source pixel (W - 1, 0) lands at (0, 0).
                    sx = W - 1 - y;
                    sy = x;
                    break;
                case 2:
                    sx = W - 1 - x;
                    sy = H - 1 - y;
                    break;
                default:
                    sx = y;
                    sy = H - 1 - x;
                    break;
            }
            if (src.bpp <= 8)
                f.SetIndex(x, y, src.Index(sx, sy));
            else
                memcpy(f.Row(y) + x * bytes, src.Row(sy) + sx * bytes, bytes);
        }
    }
    out = std::move(f);
    return true;
}

// Returns one grey value per pixel, row by row without padding. They are ints because ToMono adds
// diffusion errors that can push them below 0 or above 255. Paletted images convert each palette
// entry once and then look it up.
static std::vector<int> GreyLevels(const Frame& src) {
    std::vector<int> g((size_t)src.width * src.height);
    std::vector<int> pal(src.palette.size());
    for (size_t i = 0; i < pal.size(); ++i) pal[i] = Grey(src.palette[i]);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
            int v;
            if (src.bpp <= 8) {
                int i = src.Index(x, y);
                v = i < (int)pal.size() ? pal[i] : 0;
            } else {
                v = Grey(src.Pixel(x, y));
            }
            g[(size_t)y * src.width + x] = v;
        }
    return g;
}

void ToGrey8(const Frame& src, Frame& out) {
    Frame f;
    Allocate(f, src.width, src.height, 8);
    // With 256 levels each entry equals its index, so the grey value can be stored directly as the
    // pixel.
    GreyPalette(f, 256);
    std::vector<int> g = GreyLevels(src);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) f.Row(y)[x] = (uint8_t)g[(size_t)y * src.width + x];
    out = std::move(f);
}

static const uint8_t kBayer8[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                      {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                      {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                      {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

// One target of error diffusion: an offset from the current pixel and a weight. The offsets lead
// only to pixels not yet decided, to the right or in the next row, as the scan order in ToMono
// requires.
struct Tap {
    int dx, dy, w;
};
// The weights add up to the divisor used in ToMono, 16 here and 32 for the next table. A change to
// either table must be matched in ntaps and div there.
static const Tap kFloyd[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
static const Tap kBurkes[] = {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}};

bool ToMono(const Frame& src, int mode, Frame& out) {
    if (mode != IMG_DITHER_NONE && mode != IMG_DITHER_BAYER && mode != IMG_DITHER_BURKES && mode != IMG_DITHER_FLOYD)
        return false;
    const int W = src.width, H = src.height;
    Frame f;
    if (!Allocate(f, W, H, 1)) return false;
    GreyPalette(f, 2);  // 0 black, 1 white
    std::vector<int> g = GreyLevels(src);
    const Tap* taps = mode == IMG_DITHER_FLOYD ? kFloyd : kBurkes;
    const int ntaps = mode == IMG_DITHER_FLOYD ? 4 : 7, div = mode == IMG_DITHER_FLOYD ? 16 : 32;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            int v = g[(size_t)y * W + x];
            bool white;
            if (mode == IMG_DITHER_BAYER) {
                // Matrix entries run from 0 to 63, so thresholds run from 2 to 254: level 0 stays
                // black and 255 stays white at any position.
                white = v >= 4 * kBayer8[y & 7][x & 7] + 2;
            } else {
                white = v >= 128;
                if (mode != IMG_DITHER_NONE) {
                    // The error is what the choice of black or white got wrong. A level of 200
                    // turns white with error -55, and Floyd passes -55 * 7 / 16 = -24 to the right
                    // neighbour.
                    int err = v - (white ? 255 : 0);
                    for (int t = 0; t < ntaps; ++t) {
                        int nx = x + taps[t].dx, ny = y + taps[t].dy;
                        // Shares that fall outside the picture are dropped. No test for ny < 0 is
                        // needed, as no tap points upwards.
                        if (nx < 0 || nx >= W || ny >= H) continue;
                        g[(size_t)ny * W + nx] += err * taps[t].w / div;  // truncates towards zero
                    }
                }
            }
            // Black needs no write, because Allocate has zeroed the bits and entry 0 is black.
            if (white) f.SetIndex(x, y, 1);
        }
    }
    out = std::move(f);
    return true;
}

// tenths is the gamma times ten and must be above zero: 10 changes nothing, while 20 takes the
// square root and lifts level 64 to 128. The table spares a pow call per channel.
void Gamma(Frame& f, int tenths) {
    uint8_t lut[256];
    for (int v = 0; v < 256; ++v) lut[v] = (uint8_t)std::lround(255.0 * std::pow(v / 255.0, 10.0 / tenths));
    if (f.bpp <= 8) {
        // Changing the palette recolours the whole picture, so the indexes stay as they are.
        for (RGBQUAD& q : f.palette) {
            q.rgbRed = lut[q.rgbRed];
            q.rgbGreen = lut[q.rgbGreen];
            q.rgbBlue = lut[q.rgbBlue];
        }
        return;
    }
    const int bytes = f.bpp / 8;
    for (int y = 0; y < f.height; ++y) {
        uint8_t* p = f.Row(y);
        // Stops after three channels so that alpha is not altered.
        for (int x = 0; x < f.width; ++x, p += bytes)
            for (int c = 0; c < 3; ++c) p[c] = lut[p[c]];
    }
}

// Picks the smallest squared RGB distance. Ties go to the lower index, and an empty palette gives
// 0.
static int NearestIndex(const Frame& f, COLORREF c) {
    int best = 0;
    long bestD = -1;
    for (size_t i = 0; i < f.palette.size(); ++i) {
        long dr = f.palette[i].rgbRed - GetRValue(c), dg = f.palette[i].rgbGreen - GetGValue(c),
             db = f.palette[i].rgbBlue - GetBValue(c);
        long d = dr * dr + dg * dg + db * db;
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = (int)i;
        }
    }
    return best;
}

// Clips r, whose right and bottom edges are included, to the frame. A rectangle wholly outside
// leaves an empty range, so nothing is drawn. On a paletted frame the nearest existing entry is
// used and the palette is not extended.
void FillRect(Frame& f, const RECT& r, COLORREF color) {
    int l = std::max<long>(r.left, 0), t = std::max<long>(r.top, 0);
    int rr = std::min<long>(r.right, f.width - 1), b = std::min<long>(r.bottom, f.height - 1);
    RGBQUAD q = {GetBValue(color), GetGValue(color), GetRValue(color), 255};
    int idx = f.bpp <= 8 ? NearestIndex(f, color) : 0;
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= rr; ++x) {
            if (f.bpp <= 8)
                f.SetIndex(x, y, idx);
            else
                f.SetPixel(x, y, q);
        }
}

// Draws src over dst with its top left corner at (x0, y0), which may be negative; pixels outside
// dst are skipped. Arguments are checked before the first write, so a false return means dst is
// unchanged.
bool Merge(Frame& dst, const Frame& src, uint32_t mode, int opacity, int x0, int y0, uint32_t trans, const uint8_t* set,
           size_t setCount) {
    if (dst.bpp < 24) return false;
    // Only bits 8 to 15 of mode may vary; the others must match exactly.
    if ((mode & 0xFFFF00FFu) != 0x10007u) return false;
    if (opacity < 0 || opacity > 255) return false;
    const bool useAlpha = (mode & 0x1000) != 0;
    const bool tRgb = mode & IMG_MERGE_TRANS_RGB, tIdx = mode & IMG_MERGE_TRANS_IDX, tSet = mode & IMG_MERGE_TRANS_SET;
    // Transparency by index needs palette indexes, which only sources up to 8 bpp have.
    if ((tIdx || tSet) && src.bpp > 8) return false;
    for (int y = 0; y < src.height; ++y) {
        int dy = y0 + y;
        if (dy < 0 || dy >= dst.height) continue;
        for (int x = 0; x < src.width; ++x) {
            int dx = x0 + x;
            if (dx < 0 || dx >= dst.width) continue;
            if (tIdx || tSet) {
                int i = src.Index(x, y);
                if (tIdx && (uint32_t)i == trans) continue;
                if (tSet && std::find(set, set + setCount, (uint8_t)i) != set + setCount) continue;
            }
            RGBQUAD s = src.Pixel(x, y);
            // The key is compared by colour alone, ignoring alpha and the top byte of trans.
            if (tRgb && RGB(s.rgbRed, s.rgbGreen, s.rgbBlue) == (COLORREF)(trans & 0xFFFFFF)) continue;
            int a = opacity;
            // Pixel alpha and overall opacity multiply: 128 and 128 give 64.
            if (useAlpha) a = s.rgbReserved * opacity / 255;
            RGBQUAD d = dst.Pixel(x0 + x, y0 + y);
            if (a == 255) {
                d.rgbRed = s.rgbRed;
                d.rgbGreen = s.rgbGreen;
                d.rgbBlue = s.rgbBlue;
            } else if (a != 0) {
                // Adding 127 rounds the blend to nearest: 200 over 100 at a = 64 gives 125.
                d.rgbRed = (uint8_t)((s.rgbRed * a + d.rgbRed * (255 - a) + 127) / 255);
                d.rgbGreen = (uint8_t)((s.rgbGreen * a + d.rgbGreen * (255 - a) + 127) / 255);
                d.rgbBlue = (uint8_t)((s.rgbBlue * a + d.rgbBlue * (255 - a) + 127) / 255);
            }
            // Pixels reaching this point become opaque in a 32 bpp destination, even when a is 0
            // and the colour is kept; those skipped as transparent keep their fourth byte.
            d.rgbReserved = 255;
            dst.SetPixel(dx, dy, d);
        }
    }
    return true;
}

}  // namespace img
