// The printer command stream, byte for byte, through the core and through
// ConvertPrintBitmap with real GDI bitmaps.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "PrintStream.h"
#include "OrvMonoBitmap.h"
#include "PrintBitmap.h"

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes Hex(const char* s) {
    Bytes b;
    while (*s) {
        if (*s == ' ') {
            ++s;
            continue;
        }
        // The two-character copy stops strtoul from reading on into the next digits. Digits must
        // come in pairs, because s moves on by two without looking for the terminator.
        b.push_back((uint8_t)strtoul(std::string(s, 2).c_str(), nullptr, 16));
        s += 2;
    }
    return b;
}

std::string ToHex(const Bytes& b) {
    std::string s;
    char t[4];
    for (uint8_t v : b) {
        snprintf(t, sizeof t, "%02X ", v);
        s += t;
    }
    // Drops the space after the last byte, so the text can be compared directly with the expected
    // literals.
    if (!s.empty()) s.pop_back();
    return s;
}

Bytes Repeat(uint8_t v, int n) { return Bytes(n, v); }
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Dots (1 = dot), one byte string per row.
struct Pic {
    int w = 0, h = 0;
    std::vector<uint8_t> bits;
    int stride() const { return (w + 7) / 8; }
};

// Rows shorter than the stride are filled up with blank bytes and longer ones are cut, so {}
// stands for a blank row and {0x80} for a single dot at the left edge.
Pic RowsOf(int w, const std::vector<Bytes>& rows) {
    Pic p;
    p.w = w;
    p.h = (int)rows.size();
    p.bits.assign((size_t)p.stride() * p.h, 0);
    for (int y = 0; y < p.h; ++y)
        for (size_t i = 0; i < rows[y].size() && (int)i < p.stride(); ++i)
            p.bits[(size_t)y * p.stride() + i] = rows[y][i];
    return p;
}

Pic Blank(int w, int h) { return RowsOf(w, std::vector<Bytes>(h)); }

// Sets a bit, because a Pic holds 1 for a dot; MakeBitmap below clears one, because there a set
// bit is white.
void SetDot(Pic& p, int x, int y) { p.bits[(size_t)y * p.stride() + x / 8] |= (uint8_t)(0x80 >> (x % 8)); }

struct ModelDefaults {
    int model, head, dpm;
    uint32_t flags;
};
const ModelDefaults kModels[] = {
    {8, 384, 8000, 0x200},      {16, 192, 8000, 0},          {32, 384, 8000, 0x200},      {64, 192, 8000, 0},
    {128, 384, 8000, 0x200},    {0x400, 384, 8000, 0x200},   {0x800, 192, 8000, 0},       {0x1000, 384, 8000, 0x200},
    {0x2000, 384, 8000, 0x200}, {0x4000, 576, 11811, 0x300}, {0x8000, 576, 11811, 0x300},
};

// A model that is not in the table keeps the 384-dot, 8-dots-per-millimetre defaults. The failure
// tests rely on this: their bad models come with an otherwise usable job.
PrintStreamJob Job(int model) {
    PrintStreamJob j = {};
    j.model = model;
    j.headWidth = 384;
    j.dotsPerMetre = 8000;
    j.setupFlags = 0x200;
    for (const auto& m : kModels)
        if (m.model == model) {
            j.headWidth = m.head;
            j.dotsPerMetre = m.dpm;
            j.setupFlags = m.flags;
        }
    j.jobFlags = PJ_PORTRAIT;  // rows as drawn
    return j;
}

// Returns what the buffer holds even when the core reports an error, so a caller that expects a
// failure must pass rc and look at that.
Bytes Stream(const PrintStreamJob& job, const Pic& pic, int* rc = nullptr) {
    VectorStreamBuffer out;
    PrintDots d = {pic.bits.data(), pic.w, pic.h, pic.stride()};
    int r = EmitLabelCommands(job, d, out);
    if (rc) *rc = r;
    return Bytes(out.Data(), out.Data() + out.Size());
}

struct StreamCase {
    const char* name;
    PrintStreamJob job;
    Pic pic;
    Bytes expected;
};

// Works on a copy, so one case's change does not reach another. The parameter is a plain function
// pointer, which means the lambdas passed in cannot capture anything.
PrintStreamJob With(PrintStreamJob j, void (*f)(PrintStreamJob&)) {
    f(j);
    return j;
}

// TwoRowsApart(600) makes 602 rows with a dot in rows 0 and 601. Its stream needs three feeds, as
// one feed byte reaches 255 at most: 255 + 255 + 90 is FF, FF, 5A.
Pic TwoRowsApart(int gap) {
    std::vector<Bytes> rows(gap + 2);
    rows[0] = {0x80};
    rows[gap + 1] = {0x80};
    return RowsOf(8, rows);
}

// Reading the first case: 16 00 is the indent, 0E 00 the darkness, 0B 01 feeds one blank row, 04
// 02 sends a raw row of two bytes, and 0C ends the label. The blank third row is not sent, because
// the end command follows. On continuous media a feed takes the place of 0C: 40 blank rows + 64
// make 104, which is 68 in hex. Negative darkness is sent in two's complement, so -5 is FB.
TEST(PrintStream, WholeStreams) {
    const Pic middle = RowsOf(16, {{}, {0xFF, 0xFF}, {}});
    // Margin 21 on model 8 splits into 2 mm and 5 dots: 06 02 carries the millimetres, 09 05 the
    // dots for the raw row, and the compressed row starts with a run of five zeros (05) before its
    // 40 ones (68). At 300 dpi the margin is scaled by 11.811 / 8 and cut down, so 10 gives 14 and
    // 172 gives 253. A row that would pass the head's edge pulls the indent back: 46 bytes are 368
    // dots, leaving 383 - 368 = 15 of a margin of 40.
    const StreamCase cases[] = {
        {"middle row black, model 32", Job(32), middle, Hex("16 00 0E 00 0B 01 04 02 FF FF 0C")},
        {"no dots: prefix and end only", With(Job(32), [](PrintStreamJob& j) { j.offsetY = 2; }), Blank(16, 40),
         Hex("16 00 0B 10 0E 00 0C")},
        {"no dots, continuous: one feed of the blank rows + 64",
         With(Job(32), [](PrintStreamJob& j) { j.labelFlags = LF_CONTINUOUS; }), Blank(16, 40),
         Hex("16 00 0E 00 0B 68")},
        {"continuous tail: trailing blanks + 64",
         With(Job(32), [](PrintStreamJob& j) { j.labelFlags = LF_CONTINUOUS; }), RowsOf(16, {{0x01}, {}, {}, {}, {}}),
         Hex("16 00 0E 00 04 01 01 0B 44")},
        {"600 blank rows between two printed rows", Job(32), TwoRowsApart(600),
         Hex("16 00 0E 00 04 01 80 0B FF 0B FF 0B 5A 04 01 80 0C")},
        {"LPT port: ten zero bytes first", With(Job(32), [](PrintStreamJob& j) { j.lptPort = true; }), middle,
         Hex("00 00 00 00 00 00 00 00 00 00 16 00 0E 00 0B 01 04 02 FF FF 0C")},
        {"darkness -7 clamps to -5", With(Job(32), [](PrintStreamJob& j) { j.darkness = -7; }), Blank(8, 1),
         Hex("16 00 0E FB 0C")},
        {"darkness +9 clamps to +5", With(Job(32), [](PrintStreamJob& j) { j.darkness = 9; }), Blank(8, 1),
         Hex("16 00 0E 05 0C")},
        {"darkness -1", With(Job(0x2000), [](PrintStreamJob& j) { j.darkness = -1; }), Blank(8, 1),
         Hex("16 00 0E FF 0C")},
        {"model 0x400 gets no density", Job(0x400), Blank(8, 1), Hex("16 00 0C")},
        {"model 8, margin 21: mm indent and dot remainder", With(Job(8), [](PrintStreamJob& j) { j.margin = 21; }),
         RowsOf(40, {{0xFF, 0x00, 0x55}, {}, Repeat(0xFF, 5)}),
         Hex("06 02 0E 00 09 05 04 03 FF 00 55 0B 01 05 04 05 68 80 80 0C")},
        {"row FF FF 00 55 goes raw", Job(32), RowsOf(32, {{0xFF, 0xFF, 0x00, 0x55}}),
         Hex("16 00 0E 00 04 04 FF FF 00 55 0C")},
        {"sixteen FF then 01 compresses", Job(0x8000), RowsOf(17 * 8, {Cat(Repeat(0xFF, 16), {0x01})}),
         Hex("16 00 0E 00 05 06 78 78 50 80 C0 80 0C")},
        {"sixty FF then AA: the fix-up", Job(0x8000), RowsOf(61 * 8, {Cat(Repeat(0xFF, 60), {0xAA})}),
         Hex("16 00 0E 00 05 0C 78 78 78 78 78 78 78 78 60 D5 02 80 0C")},
        {"fine mode, model 32", With(Job(32), [](PrintStreamJob& j) { j.jobFlags |= PJ_FINE; }), Blank(8, 1),
         Hex("16 00 17 01 0E 00 17 00 0C")},
        {"fine mode, model 0x8000", With(Job(0x8000), [](PrintStreamJob& j) { j.jobFlags |= PJ_FINE; }), Blank(8, 1),
         Hex("16 00 0D 02 0E 00 0D 01 0C")},
        {"fine mode is not for model 8", With(Job(8), [](PrintStreamJob& j) { j.jobFlags |= PJ_FINE; }), Blank(8, 1),
         Hex("06 00 0E 00 0C")},
        {"300 dpi, margin 10", With(Job(0x4000), [](PrintStreamJob& j) { j.margin = 10; }), Blank(8, 1),
         Hex("16 0E 0E 00 0C")},
        {"300 dpi, margin 172", With(Job(0x8000), [](PrintStreamJob& j) { j.margin = 172; }), Blank(8, 1),
         Hex("16 FD 0E 00 0C")},
        {"300 dpi, margin 173", With(Job(0x8000), [](PrintStreamJob& j) { j.margin = 173; }), Blank(8, 1),
         Hex("16 FF 0E 00 0C")},
        {"indent in millimetres adds to the margin",
         With(Job(32),
              [](PrintStreamJob& j) {
                  // The margin counts dots and the indent millimetres: 3 + 2 * 8 = 19, hex 13.
                  j.margin = 3;
                  j.indent = 2;
              }),
         Blank(8, 1), Hex("16 13 0E 00 0C")},
        {"narrow head: 96 dots less", With(Job(16), [](PrintStreamJob& j) { j.margin = 100; }), Blank(8, 1),
         Hex("16 04 0E 00 0C")},
        {"narrow head: indent limited to 191", With(Job(64), [](PrintStreamJob& j) { j.margin = 300; }), Blank(4, 1),
         Hex("16 BF 0E 00 0C")},
        {"narrow head: margin given up to fit the row", With(Job(64), [](PrintStreamJob& j) { j.margin = 300; }),
         Blank(8, 1), Hex("16 B7 0E 00 0C")},
        {"wide head: indent limited to 255", With(Job(128), [](PrintStreamJob& j) { j.margin = 300; }), Blank(8, 1),
         Hex("16 FF 0E 00 0C")},
        {"margin given up for a wide row", With(Job(32), [](PrintStreamJob& j) { j.margin = 40; }),
         RowsOf(46 * 8, {{0x80}}), Hex("16 0F 0E 00 04 01 80 0C")},
        {"narrow head with a row wider than the head: indent 0", Job(16), RowsOf(40 * 8, {{0x80}}),
         Hex("16 00 0E 00 04 01 80 0C")},
        {"lead feed from offset and lead margin",
         With(Job(32),
              [](PrintStreamJob& j) {
                  // Both values are millimetres: (30 + 2) * 8 = 256 rows, one more than a single
                  // feed can hold, hence FF and then 01.
                  j.offsetY = 30;
                  j.leadMargin = 2;
              }),
         Blank(8, 1), Hex("16 00 0B FF 0B 01 0E 00 0C")},
        // Along the paper a 300-dpi model counts 11.811 rows a millimetre.
        {"300 dpi lead feed: 5 mm are 59 rows", With(Job(0x8000), [](PrintStreamJob& j) { j.offsetY = 5; }),
         Blank(8, 1), Hex("16 00 0B 3B 0E 00 0C")},
        {"300 dpi lead feed: 32 mm are 378 rows",
         With(Job(0x4000),
              [](PrintStreamJob& j) {
                  // 32 * 11.811 = 377.95, rounded to 378 rows and split into 255 + 123 (7B).
                  j.offsetY = 30;
                  j.leadMargin = 2;
              }),
         Blank(8, 1), Hex("16 00 0B FF 0B 7B 0E 00 0C")},
        {"300 dpi continuous tail: trailing blanks + 94",
         With(Job(0x8000), [](PrintStreamJob& j) { j.labelFlags = LF_CONTINUOUS; }), RowsOf(8, {{0x01}, {}, {}}),
         Hex("16 00 0E 00 04 01 01 0B 60")},
        {"no end command (0x800)", With(Job(32), [](PrintStreamJob& j) { j.labelFlags = LF_NO_END_B; }), middle,
         Hex("16 00 0E 00 0B 01 04 02 FF FF")},
        {"no end command (0x1000)", With(Job(32), [](PrintStreamJob& j) { j.labelFlags = LF_NO_END_X; }), middle,
         Hex("16 00 0E 00 0B 01 04 02 FF FF")},
    };
    for (const auto& c : cases) {
        int rc = -1;
        // The comparison is made on hex text, so a mismatch prints both streams in readable form,
        // next to the case name.
        Bytes got = Stream(c.job, c.pic, &rc);
        EXPECT_EQ(0, rc) << c.name;
        EXPECT_EQ(ToHex(c.expected), ToHex(got)) << c.name;
    }
}

// Turned 90 degrees: printer rows are the columns, left to right, each read
// from the bottom up; the partial byte and partial row group are not sent.
TEST(PrintStream, TurnedLayout) {
    struct Case {
        const char* name;
        uint32_t jobFlags;
        uint16_t labelFlags;
        int w, h;
        std::vector<std::pair<int, int>> dots;
        const char* expected;
    };
    // The picture is turned when PJ_PORTRAIT and LF_ROTATE90 are both set or both clear; with just
    // one of them the rows go out as drawn. In the 8 x 12 case rows 8 to 11 fall away, so the dot
    // at (0, 11) is lost and column 0 is blank. The dot at (1, 7) is then the lowest one left in
    // column 1: one row of feed, then 80.
    const Case cases[] = {
        {"bottom-left dot starts the first row", 0, 0, 8, 8, {{0, 7}}, "16 00 0E 00 04 01 80 0C"},
        {"top-right dot ends the eighth row", 0, 0, 8, 8, {{7, 0}}, "16 00 0E 00 0B 07 04 01 01 0C"},
        {"portrait with rotate90 is turned too", PJ_PORTRAIT, LF_ROTATE90, 8, 8, {{0, 7}}, "16 00 0E 00 04 01 80 0C"},
        {"rows below the last group of eight are dropped",
         0,
         0,
         8,
         12,
         {{0, 11}, {1, 7}},
         "16 00 0E 00 0B 01 04 01 80 0C"},
        {"columns of the partial byte are dropped", 0, 0, 12, 8, {{9, 7}}, "16 00 0E 00 0C"},
        {"two row groups", 0, 0, 8, 16, {{0, 15}, {0, 0}}, "16 00 0E 00 04 02 80 01 0C"},
        {"rows as drawn when only rotate90 is set", 0, LF_ROTATE90, 8, 2, {{0, 1}}, "16 00 0E 00 0B 01 04 01 80 0C"},
    };
    for (const auto& c : cases) {
        PrintStreamJob j = Job(32);
        j.jobFlags = c.jobFlags;
        j.labelFlags = c.labelFlags;
        Pic p = Blank(c.w, c.h);
        // The dots are listed as x, y in the picture as drawn, before the turn.
        for (auto d : c.dots) SetDot(p, d.first, d.second);
        EXPECT_EQ(c.expected, ToHex(Stream(j, p))) << c.name;
    }
}

TEST(PrintStream, Failures) {
    // Models outside the indent table.
    for (int model : {0, 1, 2, 4, 0x100, 0x10000}) {
        int rc = 0;
        Stream(Job(model), RowsOf(8, {{0xFF}}), &rc);
        EXPECT_EQ(PRINTERR_BAD_MODEL, rc) << model;
    }
    // A row longer than 255 bytes that does not compress cannot be sent.
    Bytes noise;
    // The step of 37 makes neighbouring bytes differ, so there are no long runs to compress, and
    // bytes that carry seven dots would make the row longer still.
    for (int i = 0; i < 300; ++i) noise.push_back((uint8_t)(0x5A ^ (i * 37)));
    // Trailing blank bytes are not sent, so a dot in the last column holds the row at its full 300
    // bytes.
    noise.back() = 0x01;
    int rc = 0;
    Stream(Job(0x8000), RowsOf(300 * 8, {noise}), &rc);
    EXPECT_EQ(PRINTERR_NO_DATA, rc);
    // ...and the refusal is logged as an error to the buffer's own log.
    {
        VectorStreamBuffer out;
        std::vector<std::pair<int, std::string>> lines;
        // The log has to be in place before EmitLabelCommands runs. Only the last line is checked
        // below, which leaves room for other messages before it.
        out.log = [&](int level, const char* text) { lines.push_back({level, text}); };
        Pic p = RowsOf(300 * 8, {noise});
        PrintDots d = {p.bits.data(), p.w, p.h, p.stride()};
        EXPECT_EQ(PRINTERR_NO_DATA, EmitLabelCommands(Job(0x8000), d, out));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().first, 1);
        EXPECT_EQ(lines.back().second, "Row 0 too wide for the printer (300 bytes)\n");
    }
    // The same width all black compresses well below 255 bytes: it is sent.
    Bytes got = Stream(Job(0x8000), RowsOf(300 * 8, {Repeat(0xFF, 300)}), &rc);
    EXPECT_EQ(0, rc);
    // Guards the index below: bytes 0 to 3 are the indent and darkness commands, and byte 4 is the
    // row command, 05 for compressed.
    ASSERT_GE(got.size(), 6u);
    EXPECT_EQ(0x05, got[4]);
}

TEST(PrintStream, CompressorKeepsEveryRunLengthAndTail) {
    // Decoding the encoder's output gives back the row plus zero padding.
    auto decode = [](const uint8_t* p, size_t n) {
        std::string bits;
        for (size_t i = 0; i < n; ++i) {
            if (p[i] & 0x80)
                for (int b = 6; b >= 0; --b) bits += (p[i] >> b) & 1 ? '1' : '0';
            else
                bits.append(p[i] & 0x3F, p[i] & 0x40 ? '1' : '0');
        }
        return bits;
    };
    uint32_t seed = 12345;
    for (int iter = 0; iter < 3000; ++iter) {
        // Rows have 2 to 91 bytes. The seed runs on from the previous row's contents, so lengths
        // vary without a generator of their own.
        size_t count = 2 + (seed % 90);
        Bytes row(count, 0);
        // Stops one short of the end, so the last byte stays zero as the extra byte that
        // CompressRasterRow is given after the row's data.
        for (size_t i = 0; i + 1 < count; ++i) {
            seed = seed * 1103515245u + 12345u;
            // About half of the bytes are solid black or white and the others mixed, so runs begin
            // and end at varying places, also within a byte.
            int kind = (seed >> 16) % 4;
            row[i] = kind == 0 ? 0x00 : kind == 1 ? 0xFF : (uint8_t)(seed >> 8);
        }
        // Room for the worst case, where no run is found and each output byte carries seven bits:
        // 91 bytes need 104, and 3 are added for rounding and the tail.
        Bytes out(count * 8 / 7 + 3);
        size_t e = CompressRasterRow(row.data(), out.data(), count);
        std::string want;
        for (uint8_t v : row)
            for (int b = 7; b >= 0; --b) want += (v >> b) & 1 ? '1' : '0';
        std::string got = decode(out.data(), e);
        // The encoder may leave out up to eight closing bits, which is no loss because the extra
        // byte is zero.
        ASSERT_GE(got.size() + 8, want.size()) << iter;
        // Everything past the input is padding of zeros.
        for (size_t i = want.size(); i < got.size(); ++i) ASSERT_EQ('0', got[i]) << iter;
        // Fills up a short result or cuts the padding off a long one. It must come after the loop
        // above, which would otherwise have no padding left to check.
        got.resize(want.size(), '0');
        // The last byte is the always-zero extra byte.
        ASSERT_EQ(want, got) << "iteration " << iter << " count " << count;
    }
}

// ConvertPrintBitmap with real GDI bitmaps.
HBITMAP MakeBitmap(int w, int h, const std::vector<std::pair<int, int>>& black) {
    const int stride = ((w + 15) / 16) * 2;
    std::vector<uint8_t> bits((size_t)stride * h, 0xFF);
    for (auto d : black) bits[(size_t)d.second * stride + d.first / 8] &= (uint8_t) ~(0x80 >> (d.first % 8));
    return CreateBitmap(w, h, 1, 1, bits.data());
}

// Takes head, resolution and setup flags from Job, so the GDI tests and the core tests describe
// the same printer. Portrait is set and the label flags are zero, which sends rows as drawn.
PRINT_INFO MakeInfo(int model, const wchar_t* port) {
    PRINT_INFO pi = {};
    pi.nSize = PRINT_INFO_SIZE;
    pi.nCopies = 1;
    pi.flags = PI_PORTRAIT;
    PrintStreamJob j = Job(model);
    pi.ps.nPrinterType = model;
    pi.ps.nHeadWidth = j.headWidth;
    pi.ps.nDotsPerMetre = j.dotsPerMetre;
    pi.ps.dwFlags = (int32_t)j.setupFlags;
    wcsncpy(pi.ps.szPort, port, 127);
    return pi;
}

// Takes over the handle and frees it, so anything else needed from the block must be read before.
// pi is a reference for a reason: with ConvertPrintBitmap called in the argument list, cbData is
// read here only after the conversion has set it. A null handle gives an empty stream.
Bytes TakeStream(PRINT_INFO& pi, HGLOBAL h) {
    Bytes b;
    if (!h) return b;
    const uint8_t* p = (const uint8_t*)GlobalLock(h);
    b.assign(p, p + pi.cbData);
    GlobalUnlock(h);
    GlobalFree(h);
    return b;
}

TEST(ConvertPrintBitmap, GdiBitmaps) {
    std::vector<std::pair<int, int>> middle;
    for (int x = 0; x < 16; ++x) middle.push_back({x, 1});
    struct Case {
        const char* name;
        int model;
        const wchar_t* port;
        uint16_t labelFlags;
        int w, h;
        std::vector<std::pair<int, int>> black;
        const char* expected;
    };
    // The turn maps (x, y) to (w - 1 - x, h - 1 - y). In the 10-dot bitmap x = 2 becomes 7, the
    // last dot of the first byte, which is sent as 01; x = 0 becomes 9, in the partial byte that
    // is not sent.
    const Case cases[] = {
        {"the middle-row example", 32, L"COM1", 0, 16, 3, middle, "16 00 0E 00 0B 01 04 02 FF FF 0C"},
        {"lower-case lpt1", 32, L"lpt1", 0, 16, 3, middle,
         "00 00 00 00 00 00 00 00 00 00 16 00 0E 00 0B 01 04 02 FF FF 0C"},
        {"USB port: no lead-in", 32, L"USB001", 0, 16, 3, middle, "16 00 0E 00 0B 01 04 02 FF FF 0C"},
        {"network printer: no lead-in", 32, L"\\\\srv\\LPT", 0, 16, 3, middle, "16 00 0E 00 0B 01 04 02 FF FF 0C"},
        {"180 degrees: top-left dot goes bottom-right",
         32,
         L"COM1",
         LF_TURN180,
         16,
         3,
         {{0, 0}},
         "16 00 0E 00 0B 02 04 02 00 01 0C"},
        {"180 degrees with a partial byte: x=2 of 10 goes to x=7",
         32,
         L"COM1",
         LF_TURN180,
         10,
         2,
         {{2, 0}},
         "16 00 0E 00 0B 01 04 01 01 0C"},
        {"180 degrees: x=0 of 10 lands in the unsent partial byte",
         32,
         L"COM1",
         LF_TURN180,
         10,
         2,
         {{0, 0}},
         "16 00 0E 00 0C"},
    };
    for (const auto& c : cases) {
        PRINT_INFO pi = MakeInfo(c.model, c.port);
        pi.ld.wFlags = c.labelFlags;
        HBITMAP bm = MakeBitmap(c.w, c.h, c.black);
        ASSERT_TRUE(bm);
        SetPrintInfoBitmap(&pi, bm);
        HGLOBAL h = ConvertPrintBitmap(&pi);
        EXPECT_EQ(0, pi.nErrorCode) << c.name;
        // The stream is handed back through the returned handle, and pData stays 0.
        EXPECT_EQ(0u, pi.pData) << c.name;
        EXPECT_EQ(c.expected, ToHex(TakeStream(pi, h))) << c.name;
        DeleteObject(bm);
    }
}

// A 1-bit DIB section whose colour table has white first: index 1 is black.
TEST(ConvertPrintBitmap, DibSectionWithWhiteFirst) {
    // Both colour tables must give the same stream, which shows that the conversion goes by the
    // table's colours and not by the bit values.
    for (bool whiteFirst : {true, false}) {
        orv::MonoDibInfo bmi = orv::MonoDibHeader(16, 3, orv::RowOrder::TopDown);
        RGBQUAD white = {255, 255, 255, 0}, black = {0, 0, 0, 0};
        bmi.colours[0] = whiteFirst ? white : black;
        bmi.colours[1] = whiteFirst ? black : white;
        // This memory belongs to the DIB section, so p below is valid until bm is deleted.
        void* bits = nullptr;
        HBITMAP bm = CreateDIBSection(nullptr, bmi.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_TRUE(bm);
        uint8_t* p = (uint8_t*)bits;  // rows of 4 bytes
        // Paper and ink are swapped along with the table. Bytes 2 and 3 of a row are padding and
        // get the paper value, also in the black row.
        const uint8_t paper = whiteFirst ? 0x00 : 0xFF, ink = (uint8_t)~paper;
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < 4; ++i) p[y * 4 + i] = (y == 1 && i < 2) ? ink : paper;
        GdiFlush();
        PRINT_INFO pi = MakeInfo(32, L"COM1");
        SetPrintInfoBitmap(&pi, bm);
        EXPECT_EQ("16 00 0E 00 0B 01 04 02 FF FF 0C", ToHex(TakeStream(pi, ConvertPrintBitmap(&pi))))
            << (whiteFirst ? "white first" : "black first");
        DeleteObject(bm);
    }
}

TEST(ConvertPrintBitmap, FailedConversionSendsNothing) {
    // Without a bitmap: nothing, and no error code.
    PRINT_INFO pi = MakeInfo(32, L"COM1");
    // The error code stays 0 here, so a caller has to look at the handle to learn that there is no
    // stream.
    EXPECT_EQ(nullptr, ConvertPrintBitmap(&pi));
    EXPECT_EQ(0, pi.nErrorCode);

    // An old model: 1103 and no partial stream, even on an LPT port.
    HBITMAP bm = MakeBitmap(16, 3, {{0, 0}});
    // LPT1 matters: its ten zero bytes come first in a stream, and cbData must be 0 even so.
    // Assigning a new record also clears the bitmap and results of the check before.
    pi = MakeInfo(4, L"LPT1");
    SetPrintInfoBitmap(&pi, bm);
    EXPECT_EQ(nullptr, ConvertPrintBitmap(&pi));
    EXPECT_EQ(PRINTERR_BAD_MODEL, pi.nErrorCode);
    EXPECT_EQ(0u, pi.cbData);
    DeleteObject(bm);

    // A row that the stream cannot express: 1102, nothing sent.
    std::vector<std::pair<int, int>> dots;
    // A dot in every third column leaves no run longer than two, so compression cannot bring the
    // 300-byte row under 255 bytes.
    for (int x = 0; x < 2400; x += 3) dots.push_back({x, 0});
    bm = MakeBitmap(2400, 1, dots);
    pi = MakeInfo(0x8000, L"COM1");
    SetPrintInfoBitmap(&pi, bm);
    EXPECT_EQ(nullptr, ConvertPrintBitmap(&pi));
    EXPECT_EQ(PRINTERR_NO_DATA, pi.nErrorCode);
    DeleteObject(bm);
}

TEST(ConvertPrintBitmap, LongStreamGrowsTheBuffer) {
    // 4000 rows of noise: far beyond the first 65,000 bytes.
    const int w = 384, h = 4000;
    std::vector<std::pair<int, int>> dots;
    uint32_t seed = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 2) {
            seed = seed * 1664525u + 1013904223u;
            // Bit 16 decides whether a pair of columns gets a dot and bit 20 which of the two, so
            // x stays below w.
            if (seed & 0x10000) dots.push_back({x + (int)((seed >> 20) & 1), y});
        }
    HBITMAP bm = MakeBitmap(w, h, dots);
    PRINT_INFO pi = MakeInfo(32, L"COM1");
    SetPrintInfoBitmap(&pi, bm);
    HGLOBAL hs = ConvertPrintBitmap(&pi);
    ASSERT_TRUE(hs);
    EXPECT_EQ(0, pi.nErrorCode);
    EXPECT_GT(pi.cbData, 65000u);
    // The block must have at least one byte beyond the stream. This has to be checked before
    // TakeStream, which frees it.
    EXPECT_GE(GlobalSize(hs), (SIZE_T)pi.cbData + 1);
    Bytes s = TakeStream(pi, hs);
    // The end command in last place shows that the tail survived the growth of the buffer.
    EXPECT_EQ(0x0C, s.back());
    DeleteObject(bm);
}

}  // namespace
