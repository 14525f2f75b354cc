// Printer command stream core: rows, compression, feeds and settings.
#include "PrintStream.h"
#include "OrvTypes.h"  // the model bits (ORV_MODEL_*)

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <new>
#include <vector>

namespace {

// Formats into a fixed buffer, so a line is cut at 255 characters; without a log function nothing
// is formatted.
void Log(const StreamBuffer& out, int level, const char* fmt, ...) {
    if (!out.log) return;
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    out.log(level, text);
}

// ORV_MODEL_B3 falls to the default: EmitLabelCommands accepts that model but sends it no density
// command.
bool HasDensity(int32_t model) {
    switch (model) {
        case ORV_MODEL_X:
        case ORV_MODEL_A2:
        case ORV_MODEL_B2:
        case ORV_MODEL_A1:
        case ORV_MODEL_B1:
        case ORV_MODEL_C1:
        case ORV_MODEL_C2:
        case ORV_MODEL_C3:
        case ORV_MODEL_C4:
        case ORV_MODEL_C5: return true;
        default: return false;  // 0x400 takes no density command
    }
}

// The operand is one byte, so a long feed is split: 600 rows go out as 255, 255 and 90. Zero or a
// negative count sends nothing, which lets callers pass a computed length unchecked.
void Feed(StreamBuffer& out, long rows) {
    while (rows > 255) {
        PrintCommand(out, PC_FEED, 255);
        rows -= 255;
    }
    if (rows > 0) PrintCommand(out, PC_FEED, (uint16_t)rows);
}

// Transposes an 8x8 bit block held in a 64-bit word, row 0 in the top byte.
inline uint64_t Transpose8(uint64_t x) {
    // Each step swaps the blocks on either side of the diagonal: single bits within 2x2 squares,
    // then 2x2 blocks within 4x4, then the 4x4 quarters. The masks and shifts belong together and
    // can't be changed singly.
    uint64_t t;
    t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
    x = x ^ t ^ (t << 28);
    return x;
}

// Swaps the nibbles, then the pairs, then the single bits: 0x16 becomes 0x61, 0x94 and at last
// 0x68.
uint8_t Reverse8(uint8_t b) {
    b = (uint8_t)((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = (uint8_t)((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = (uint8_t)((b & 0xAA) >> 1 | (b & 0x55) << 1);
    return b;
}

}  // namespace

VectorStreamBuffer::VectorStreamBuffer(size_t initial) {
    base_ = (uint8_t*)malloc(initial);
    capacity_ = base_ ? initial : 0;
    // A failed allocation, or a block under 2 bytes, marks the buffer as overflowed from the start
    // instead of throwing.
    if (!base_ || capacity_ < 2) overflow_ = true;
}

VectorStreamBuffer::~VectorStreamBuffer() { free(base_); }

bool VectorStreamBuffer::Grow() {
    size_t cap = capacity_ + 20000;
    // The result goes to a separate pointer because a failed realloc leaves the old block valid:
    // base_ keeps the bytes written so far and the destructor still frees them.
    uint8_t* p = (uint8_t*)realloc(base_, cap);
    if (!p) return false;
    base_ = p;
    capacity_ = cap;
    return true;
}

// The operand travels as one byte, so callers bring larger values into range first: Feed splits
// them, the indents are clamped and row lengths are tested. PC_NO_OPERAND sends the command byte
// alone.
void PrintCommand(StreamBuffer& out, uint8_t cmd, uint16_t operand) {
    out.Put(cmd);
    if (operand == PC_NO_OPERAND) return;
    if (operand > 255) Log(out, 1, "Invalid wParam (%d) in PrintCommand()\n", operand);
    out.Put((uint8_t)operand);
}

void SetDensity(StreamBuffer& out, int32_t model, int32_t darkness) {
    if (darkness < -5) darkness = -5;
    if (darkness > 5) darkness = 5;
    // The narrowing casts keep the sign in one byte: -5 is sent as 0xFB. Passed on directly it
    // would widen to 0xFFFB, which is no byte operand.
    if (HasDensity(model)) PrintCommand(out, PC_DENSITY, (uint8_t)(int8_t)darkness);
}

// Encodes count bytes as runs and literals. A run byte has the top bit clear, the bit value in
// 0x40 and the length in the low six bits; a literal has the top bit set and carries the next 7
// bits. FF FF FF 00 gives 58 80 80: 24 ones, then two literals of zeros. count must be at least 1,
// since a byte is read before the end is tested, and dst needs room for one byte per 7 bits plus
// the tail.
size_t CompressRasterRow(const uint8_t* src, uint8_t* dst, size_t count) {
    const size_t nbits = 8 * count;
    size_t p = 0, q = 0, e = 0;
    int run = -1;  // value of the pending run (0 or 1), -1 none
    unsigned runLen = 0;
    uint32_t acc = 0;  // bits q*8-? .. read so far, right-aligned
    auto bitsAt = [&](size_t pos, unsigned len) -> unsigned {
        // len (<= 8) bits starting at pos; all of them lie below 8q.
        unsigned avail = (unsigned)(8 * q - pos);
        return (acc >> (avail - len)) & ((1u << len) - 1);
    };
    bool lastWasLiteral = false;
    for (;;) {
        // p counts bits encoded and q bytes read. A literal takes 7 bits of the 8 looked at, so
        // unread bits pile up by one each time; once 8 are waiting, a window is full without a
        // read. At most 15 are ever pending, which acc holds easily.
        if (8 * q - p != 8) acc = (acc << 8) | src[q++];
        unsigned w = bitsAt(p, 8);
        if (run >= 0) {
            if (w == (run ? 0xFFu : 0u)) {
                runLen += 8;
                p += 8;
                // Runs grow by 8, and 64 would not fit the six length bits, so a run is closed at
                // 56 and a new one may follow.
                if (runLen == 56) {
                    dst[e++] = (uint8_t)((run ? 0x40 : 0) | runLen);
                    run = -1;
                }
            } else {
                dst[e++] = (uint8_t)((run ? 0x40 : 0) | runLen);
                run = -1;
                // The byte that breaks a run goes out as a literal at once; its eighth bit stays
                // unread and leads the next window.
                dst[e++] = (uint8_t)(0x80 | (w >> 1));
                p += 7;
            }
        } else if (w == 0 || w == 0xFF) {
            run = w ? 1 : 0;
            runLen = 8;
            p += 8;
        } else {
            dst[e++] = (uint8_t)(0x80 | (w >> 1));
            p += 7;
        }
        if (q == count) break;
    }
    if (run >= 0) dst[e++] = (uint8_t)((run ? 0x40 : 0) | runLen);
    // At most 8 bits are left here. They are left-aligned in a literal: three bits 101 become
    // 0xD0. With 8 left, the last one gets its own literal 0xC0 if set and is dropped if clear,
    // since a clear bit prints nothing.
    size_t k = nbits - p;
    if (k == 0) return e;
    unsigned rest = bitsAt(p, (unsigned)k);  // the last k bits
    unsigned take = k < 7 ? (unsigned)k : 7;
    unsigned lit = (rest >> (k - take)) << (7 - take);
    dst[e++] = (uint8_t)(0x80 | lit);
    if (k == 8 && (rest & 1)) dst[e++] = 0xC0;
    lastWasLiteral = true;

    // Fix-up: make the decoded length a whole number of bytes by moving the
    // tail literals c bits later and taking those bits from the last run.
    if (!lastWasLiteral || e >= count || e <= 6) return e;
    unsigned long total = 0;
    size_t lastRun = (size_t)-1;
    for (size_t i = 0; i < e; ++i) {
        if (dst[i] & 0x80)
            total += 7;
        else {
            total += dst[i] & 0x3F;
            lastRun = i;
        }
    }
    if (total <= 384 || lastRun == (size_t)-1) return e;
    // c is the excess over whole bytes: for 50 bytes with 4 bits left at the end, the last literal
    // adds 3 padding bits, so the total is 403 and c is 3.
    unsigned c = (unsigned)(total % 8);
    if (c == 0) return e;
    const unsigned runValue = (dst[lastRun] & 0x40) ? 1 : 0;
    size_t nlit = e - lastRun - 1;
    // Gather the literal bits, shift them c places later, refill.
    std::vector<uint8_t> bits;
    bits.reserve(nlit * 7 + c);
    // The c bits taken from the run are put back in front of the literals with the run's own
    // value, so the picture stays the same; the resize below then drops c bits at the very end.
    for (unsigned i = 0; i < c; ++i) bits.push_back((uint8_t)runValue);
    for (size_t i = lastRun + 1; i < e; ++i)
        for (int b = 6; b >= 0; --b) bits.push_back((dst[i] >> b) & 1);
    bits.resize(nlit * 7);
    for (size_t i = 0; i < nlit; ++i) {
        uint8_t v = 0x80;
        for (int b = 0; b < 7; ++b) v |= (uint8_t)(bits[i * 7 + b] << (6 - b));
        dst[lastRun + 1 + i] = v;
    }
    // Run lengths are multiples of 8 from 8 to 56 and c is at most 7, so the length stays above 0
    // and the subtraction never borrows from the value bit.
    dst[lastRun] = (uint8_t)(dst[lastRun] - c);
    (void)acc;
    return e;
}

// Turns white-is-1 pixels into ink-is-1 dots, so each byte is inverted. The padding bits of the
// last byte must be masked after that, or they would print as a dark edge: a width of 10 keeps
// only 0xC0 of byte 1. src and dst must not overlap.
void GdiBitsToDots(const uint8_t* src, int width, int height, int srcStride, bool turn, uint8_t* dst, int dstStride) {
    const int full = width / 8, part = width % 8;
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = src + (size_t)y * srcStride;
        uint8_t* d = dst + (size_t)(turn ? height - 1 - y : y) * dstStride;
        memset(d, 0, dstStride);
        if (!turn) {
            for (int i = 0; i < full; ++i) d[i] = (uint8_t)~s[i];
            if (part) d[full] = (uint8_t)(~s[full] & (0xFF << (8 - part)));
        } else {
            // Pixel x goes to width-1-x: reverse the bits, then shift the row
            // left by the padding of its last byte.
            const int nb = (width + 7) / 8, pad = nb * 8 - width;
            for (int i = 0; i < nb; ++i) {
                uint8_t v = (uint8_t)~s[i];
                if (i == nb - 1 && part) v &= (uint8_t)(0xFF << (8 - part));
                d[nb - 1 - i] = Reverse8(v);
            }
            if (pad) {
                // The loop must run upwards, as each byte takes bits from its right neighbour
                // before that one is shifted. For a width of 10, pixel 0 is at dot 15 after the
                // reversal and the shift by 6 brings it to dot 9.
                for (int i = 0; i < nb; ++i) d[i] = (uint8_t)((d[i] << pad) | (i + 1 < nb ? d[i + 1] >> (8 - pad) : 0));
            }
        }
    }
}

// Writes the whole label: indent, lead feed, fine mode and density first, as they apply to the
// rows after them, then the rows, then the closing feed or end command. Returns 0 or a PRINTERR
// code; on an error the commands written so far remain in out, and the caller must discard them.
// Buffer overflow is not reported here, so the caller has to ask out for it.
int EmitLabelCommands(const PrintStreamJob& job, const PrintDots& dots, StreamBuffer& out) {
    const bool portrait = (job.jobFlags & PJ_PORTRAIT) != 0;
    const bool rotate90 = (job.labelFlags & LF_ROTATE90) != 0;
    const int model = job.model;

    if (job.lptPort)
        for (int i = 0; i < 5; ++i) PrintCommand(out, 0x00, 0x00);

    // Row layout.
    Log(out, 3, "fPortrait=%d, fRotate90=%d\n", portrait ? 1 : 0, rotate90 ? 1 : 0);
    // The bitmap is turned when both flags are set or neither is. Only whole bytes are used: a 330
    // x 1050 bitmap gives 1050 rows of 41 bytes upright, or 328 rows of 131 bytes turned.
    const bool turned = portrait == rotate90;
    const int w = dots.width < 0 ? 0 : dots.width, h = dots.height < 0 ? 0 : dots.height;
    const int rowBytes = turned ? h / 8 : w / 8;  // n
    const int rowCount = turned ? 8 * (w / 8) : h;

    // Margin and indent in dots.
    long m = (long)job.margin + 8L * job.indent;
    if (m < 0) m = 0;
    Log(out, 3, "Unadjusted margin = %ld pixels\n", m);
    if (!(job.setupFlags & 0x200)) {
        if (job.setupFlags & 0x100) Log(out, 1, "Invalid DPI for printer type %d\n", model);
        m -= 96;
    }
    // Only a positive margin is given up for a wide row: a negative one would
    // never meet the test.
    while (m > 0 && m + 8L * rowBytes > job.headWidth - 1) {
        --m;
        Log(out, 3, "Adjusted margin = %ld pixels\n", m);
    }
    // Lengths along the paper in dot rows at the model's own resolution:
    // 8 rows a millimetre at 203 dpi, 11.81 on the 300-dpi models.
    const bool dpi300 = model == ORV_MODEL_C4 || model == ORV_MODEL_C5;
    const long dpm = dpi300 ? (job.dotsPerMetre > 0 ? job.dotsPerMetre : 11811) : 8000;
    // Adding 500 rounds to the nearest row: 8 mm is 64 rows at 8000 dots a metre and 94 at 11811.
    auto rowsOf = [dpm](long long mm) { return (long)((mm * dpm + 500) / 1000); };
    int dotRemainder = 0;
    switch (model) {
        case ORV_MODEL_X: {
            // This model takes its indent in whole millimetres, so the dots left over travel with
            // each row: a margin of 43 dots is sent as 5 mm and dotRemainder 3.
            long mm = m > 0 ? m / 8 : 0;
            dotRemainder = m > 0 ? (int)(m - 8 * mm) : 0;
            Log(out, 3, "Indent = %ld mm, %ld pixels\n", mm, m);
            PrintCommand(out, PC_INDENT_MM, (uint16_t)(mm > 255 ? 255 : mm));
            break;
        }
        case ORV_MODEL_A2:
        case ORV_MODEL_A1:
        case ORV_MODEL_C1:
            if (m < 0) m = 0;
            if (m > 191) m = 191;
            Log(out, 3, "Indent = %ld pixels\n", m);
            PrintCommand(out, PC_INDENT_DOTS, (uint16_t)m);
            break;
        case ORV_MODEL_B2:
        case ORV_MODEL_B1:
        case ORV_MODEL_B3:
        case ORV_MODEL_C2:
        case ORV_MODEL_C3:
            if (m < 0) m = 0;
            if (m > 255) m = 255;
            Log(out, 3, "Indent = %ld pixels\n", m);
            PrintCommand(out, PC_INDENT_DOTS, (uint16_t)m);
            break;
        case ORV_MODEL_C4:
        case ORV_MODEL_C5: {
            // The margin counts 8 dots a millimetre, so it is scaled to the real resolution: at
            // 11811 dots a metre the factor is about 1.476 and 100 dots become 147.
            const float scale = (float)dpm / 1000.0f * 25.4f / 203.2f;
            long v = m > 0 ? (long)((float)m * scale) : 0;
            if (v > 255) v = 255;
            Log(out, 3, "Indent = %ld pixels\n", v);
            PrintCommand(out, PC_INDENT_DOTS, (uint16_t)v);
            break;
        }
        default: Log(out, 1, "Invalid printer type %d\n", model); return PRINTERR_BAD_MODEL;
    }

    Feed(out, rowsOf((long)job.offsetY + job.leadMargin));

    const bool fine = (job.jobFlags & PJ_FINE) && model > ORV_MODEL_X;
    if (fine) {
        if (model == ORV_MODEL_C5)
            PrintCommand(out, PC_FINE_C5, 0x02);
        else
            PrintCommand(out, PC_FINE, 0x01);
    }
    SetDensity(out, model, job.darkness);

    // Work buffers: one printer row (plus the zero byte), its encoding, and
    // for a turned label the eight printer rows of one bitmap byte column
    // (gathered as they are needed: a whole turned copy of the label would
    // cost more in allocation than the conversion itself).
    std::vector<uint8_t> row, packed, gathered;
    try {
        row.assign((size_t)rowBytes + 1, 0);
        // Sized for the worst case of CompressRasterRow, a literal for every 7 bits, with spare
        // bytes for the tail.
        packed.assign(((size_t)rowBytes + 1) * 8 / 7 + 4, 0);
        if (turned) gathered.assign((size_t)8 * rowBytes, 0);
    } catch (const std::bad_alloc&) {
        return PRINTERR_NO_DATA;
    }

    long blank = 0;
    for (int r = 0; r < rowCount; ++r) {
        if (turned && r % 8 == 0) {
            // Printer row 8*bx+c, byte g holds column 8*bx+c of bitmap rows
            // H8-1-8g .. H8-8-8g (bottom up), most significant bit first.
            const int h8 = 8 * rowBytes, bx = r / 8;
            // Byte g = 0 comes from the lowest bitmap rows used, so the label's bottom edge
            // becomes the left end of the printer row, a quarter turn clockwise. One pass fills
            // eight printer rows, which is why it runs only when r is a multiple of 8.
            for (int g = 0; g < rowBytes; ++g) {
                uint64_t blk = 0;
                for (int k = 0; k < 8; ++k)
                    blk = (blk << 8) | dots.bits[(size_t)(h8 - 1 - 8 * g - k) * dots.stride + bx];
                blk = Transpose8(blk);
                for (int c = 0; c < 8; ++c) gathered[(size_t)c * rowBytes + g] = (uint8_t)(blk >> (56 - 8 * c));
            }
        }
        const uint8_t* src =
            turned ? gathered.data() + (size_t)(r % 8) * rowBytes : dots.bits + (size_t)r * dots.stride;
        int last = rowBytes;
        while (last > 0 && src[last - 1] == 0) --last;
        if (last == 0) {
            // Blank rows are only counted; the next row with dots sends them as one feed, so the
            // paper position is right before that row prints.
            ++blank;
            continue;
        }
        Feed(out, blank);
        blank = 0;
        memcpy(row.data(), src, last);
        // The encoder may drop or pad the last bits, so it is given a zero byte past the data; row
        // has one byte more than rowBytes for this.
        row[last] = 0;
        size_t e = CompressRasterRow(row.data(), packed.data(), (size_t)last + 1);
        if (e < (size_t)last) {
            // The leftover indent dots go in as the first byte of a packed row and count towards
            // its length; a raw row gets them in a command of its own.
            const size_t len = e + (dotRemainder ? 1 : 0);
            if (len > 255) {
                Log(out, 1, "Row %d too wide for the printer (%d bytes)\n", r, last);
                return PRINTERR_NO_DATA;
            }
            PrintCommand(out, PC_PACKED_ROW, (uint16_t)len);
            if (dotRemainder) out.Put((uint8_t)dotRemainder);
            for (size_t i = 0; i < e; ++i) out.Put(packed[i]);
        } else {
            if (last > 255) {
                Log(out, 1, "Row %d too wide for the printer (%d bytes)\n", r, last);
                return PRINTERR_NO_DATA;
            }
            if (dotRemainder) PrintCommand(out, PC_DOT_INDENT, (uint16_t)dotRemainder);
            PrintCommand(out, PC_RAW_ROW, (uint16_t)last);
            for (int i = 0; i < last; ++i) out.Put(row[i]);
        }
    }

    // Puts the fine setting back after the rows, with the same test as at the start so the two
    // commands stay paired.
    if (fine) {
        if (model == ORV_MODEL_C5)
            PrintCommand(out, PC_FINE_C5, 0x01);
        else
            PrintCommand(out, PC_FINE, 0x00);
    }
    if (job.labelFlags & LF_CONTINUOUS) {
        // Blank rows at the end have not been fed yet, so they are added to the closing 8 mm here:
        // 80 blank rows at 8000 dots a metre make a feed of 144. On other media they are not sent.
        const long tail = blank + rowsOf(8);
        Log(out, 2, "Continuous media -- feeding %ld millimeters.\n", tail * 1000 / dpm);
        Feed(out, tail);
    } else if (!(job.labelFlags & (LF_NO_END_B | LF_NO_END_X))) {
        PrintCommand(out, PC_END_LABEL, PC_NO_OPERAND);
    }
    return 0;
}
