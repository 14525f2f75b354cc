// Encoders of the two-dimensional engine: compaction, encodation and
// layout choices, limits and errors, as tables of cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Barcode2DEncoders.h"
#include "Barcode2DTables.h"

using namespace bc2d;

namespace {

// Appends whole copies of s until at least n characters are there, then cuts to exactly n:
// Repeat("ABC DEF.", 10) gives "ABC DEF.AB". s must not be empty, because the loop would then
// never gain length.
std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    while (out.size() < n) out += s;
    return out.substr(0, n);
}

// Value of the codeword polynomial at x over GF(929), highest power first.
int Eval929(const std::vector<int>& cw, int x) {
    long long v = 0;
    // Horner's scheme: {1, 2, 3} at x = 3 runs through 1, 5 and 18. Reducing after every step
    // keeps v below 929, however long the symbol is.
    for (int c : cw) v = (v * x + c) % 929;
    return (int)v;
}

}  // namespace

// Compaction 0 packs text values in pairs as 30 * first + second, 4 packs bytes and 5 packs
// digits. For "ab" the latch 27 pairs with a = 0 to give 810, and b = 1 pairs with the filler 29
// to give 59. Digits get a leading 1 before the change to base 900: "123" becomes 1123 = 1 * 900 +
// 223, behind the latch 902.
TEST(Pdf417Compaction, CodewordsOfTheMode) {
    struct Case {
        const char* name;
        std::string data;
        int compaction;
        std::vector<int> expected;
    } cases[] = {
        // 6 bytes: latch 924 and five base-900 digits of the 48-bit number.
        {"six bytes", "\x01\x02\x03\x04\x05\x06", 4, {924, 1, 620, 89, 74, 846}},
        // 7 bytes: latch 901, the group of six, then the seventh byte as it is.
        {"seven bytes", "\x01\x02\x03\x04\x05\x06\xFF", 4, {901, 1, 620, 89, 74, 846, 255}},
        {"two upper-case letters start in alpha", "AB", 0, {1}},
        {"two lower-case letters latch to lower first", "ab", 0, {27 * 30 + 0, 1 * 30 + 29}},
        {"one digit starts in mixed", "1", 0, {28 * 30 + 1}},
        {"apostrophe is punctuation 28", "'", 0, {28 * 30 + 25, 28 * 30 + 29}},
        {"grave accent is punctuation 8", "`", 0, {28 * 30 + 25, 8 * 30 + 29}},
        {"lower then upper shifts when lower follows", "aBc", 0, {27 * 30 + 0, 27 * 30 + 1, 2 * 30 + 29}},
        {"numeric", "123", 5, {902, 1, 223}},
        // A byte outside the sub-modes after a digit: latch from mixed, then the filler.
        {"byte shift from mixed", "1\xE9", 0, {28 * 30 + 1, 28 * 30 + 29, 913, 0xE9}},
        {"escapes are encoded as typed", "<GS>", 0, {29 * 30 + 1, 6 * 30 + 18, 28 * 30 + 25, 2 * 30 + 29}},
    };
    for (const Case& c : cases) {
        std::vector<int> got;
        // A failed return ends the whole test, while a wrong codeword list is recorded and the
        // next case still runs.
        ASSERT_EQ(0, Pdf417Compact(c.data, c.compaction, &got)) << c.name;
        EXPECT_EQ(c.expected, got) << c.name;
    }
}

// Error 1 covers both too much data and a level past the table, 4 a character the compaction
// cannot hold, 9 empty data. 1850 letters pair into 925 codewords; the length codeword and the two
// check words of level 0 bring that to 928, which is already refused. 2600 digits take 888 with
// the latch, at 15 for 44 digits and 2 for the last four, and so leave room.
TEST(Pdf417Encode, LimitsAndErrors) {
    struct Case {
        const char* name;
        std::string data;
        int compaction, level, error;
    } cases[] = {
        {"letter in numeric compaction", "12A4", 5, 0, 4},
        {"2725 digits need 929 codewords", std::string(2725, '7'), 5, 0, 1},
        {"2600 digits fit", std::string(2600, '7'), 5, 0, 0},
        {"2726 digits", std::string(2726, '7'), 5, 0, 1},
        {"1850 upper-case letters need 928 codewords", std::string(1850, 'A'), 0, 0, 1},
        {"1851 characters", std::string(1851, 'a'), 0, 0, 1},
        {"1851 bytes", std::string(1851, 'a'), 4, 0, 1},
        {"level 9 is beyond the table", "ABC", 0, 9, 1},
        {"huge level", "ABC", 0, 1000, 1},
        {"negative level counts as 0", "ABC", 0, -5, 0},
        {"level 8 with little data", "ABC", 0, 8, 0},
        {"empty data", "", 0, 0, 9},
    };
    for (const Case& c : cases) {
        Pdf417Options o;
        o.compaction = c.compaction;
        o.level = c.level;
        Pdf417Symbol s;
        EXPECT_EQ(c.error, Pdf417Encode(c.data, o, &s)) << c.name;
    }
}

// "HELLO WORLD" gives 11 text values and a filler, so 6 codewords, plus the length and 2 check
// words: 9 rows of one. 176 letters give 88 + 1 + 2 = 91, one more than a single column of 90 rows
// holds, and the second column leaves 180 - 91 = 89 cells for pads. 300 digits at level 3 take 104
// with the latch, 1 for the length and 16 check words, so 180 - 121 = 59.
TEST(Pdf417Encode, ShapePadsAndErrorCorrection) {
    struct Case {
        const char* name;
        std::string data;
        int compaction, level;
        int columns, rows, pads;
    } cases[] = {
        {"few codewords: one column, no pads", "HELLO WORLD", 0, 0, 1, 9, 0},
        {"90 codewords in one column", std::string(174, 'A'), 0, 0, 1, 90, 0},
        {"91 codewords: 90 rows, 2 columns, 89 pads", std::string(176, 'A'), 0, 0, 2, 90, 89},
        {"level 2 has 8 check words", "ABCD", 0, 2, 1, 11, 0},
        {"numeric pads with 902", std::string(300, '5'), 5, 3, 2, 90, 59},
    };
    for (const Case& c : cases) {
        Pdf417Options o;
        o.compaction = c.compaction;
        o.level = c.level;
        Pdf417Symbol s;
        ASSERT_EQ(0, Pdf417Encode(c.data, o, &s)) << c.name;
        EXPECT_EQ(c.columns, s.columns) << c.name;
        EXPECT_EQ(c.rows, s.rows) << c.name;
        EXPECT_EQ(c.pads, s.padCount) << c.name;
        // The checks below index into codewords, so a wrong size has to stop the test first.
        ASSERT_EQ((size_t)s.columns * s.rows, s.codewords.size()) << c.name;
        EXPECT_EQ(s.dataCount, s.codewords[0]) << c.name;
        // Pads stand between the length codeword and the data. They are latches to the mode that
        // follows, 902 before digits and 900 before text, so reading them changes nothing.
        int pad = c.compaction == 5 ? 902 : 900;
        for (int i = 1; i <= s.padCount; ++i) EXPECT_EQ(pad, s.codewords[i]) << c.name << " pad " << i;
        // The check words make every root 3^1..3^k of the generator a zero.
        int k = c.level == 0 ? 2 : 1 << (c.level + 1);
        int root = 1;
        for (int i = 1; i <= k; ++i) {
            root = root * 3 % 929;
            // The check words are the lowest powers of the polynomial, so the whole symbol, length
            // and pads included, must divide by the generator. A single changed codeword would
            // leave a nonzero value at every root.
            EXPECT_EQ(0, Eval929(s.codewords, root)) << c.name << " root " << i;
        }
        // Each row: start, left indicator, data, right indicator, stop; 17 (c + 4) + 1 modules.
        size_t p = 0;
        // The pattern holds one digit for each bar or space, its width in modules, and a newline
        // ends the row. With one column the digits of a row add up to 17 * 5 + 1 = 86.
        for (int r = 0; r < s.rows; ++r) {
            size_t e = s.pattern.find('\n', p);
            std::string row = s.pattern.substr(p, e - p);
            int modules = 0;
            for (char ch : row) modules += ch - '0';
            EXPECT_EQ(17 * (s.columns + 4) + 1, modules) << c.name << " row " << r;
            EXPECT_EQ(0u, row.find("81111113")) << c.name;
            // The stop pattern has 9 elements. The search runs from the end because the same
            // widths could also turn up earlier in the row.
            EXPECT_EQ(row.size() - 9, row.rfind("711311121")) << c.name;
            p = e + 1;
        }
    }
}

// Sweeps the totals where the choice of shape is tight. Up to 900 codewords fit 90 rows of 10
// columns, but 901 would need 11 columns, 990 cells, and at level 0 all but 2 of them would count
// in the length: 988. Another shape has to be found instead of an error, so every total up to 927
// must return 0.
TEST(Pdf417Encode, NearTheLimitTheLengthDescriptorStaysValid) {
    // 90 full rows would pad the symbol length descriptor past 928 here.
    for (int level = 0; level <= 4; ++level) {
        int k = level == 0 ? 2 : 1 << (level + 1);
        for (int total = 895; total <= 927; ++total) {
            // What is left after the length codeword and the k check words. Two letters make one
            // codeword, hence the 2 * dataCws letters below.
            int dataCws = total - 1 - k;
            if (dataCws < 1) continue;
            Pdf417Options o;
            o.level = level;
            Pdf417Symbol s;
            ASSERT_EQ(0, Pdf417Encode(std::string(2 * dataCws, 'Q'), o, &s)) << level << " " << total;
            // The length is itself a codeword, and 928 is the largest value a codeword can have.
            EXPECT_LE(s.dataCount, 928) << level << " " << total;
            EXPECT_LE(s.rows, 90);
            EXPECT_LE(s.columns, 30);
            EXPECT_GE(s.rows, 3);
        }
    }
}

// A truncated row has no right indicator, and its stop pattern shrinks to a single bar. That
// leaves 17 modules each for the start, the left indicator and the data columns, plus 1.
TEST(Pdf417Encode, TruncatedRowsEndInOneModuleBar) {
    Pdf417Options o;
    o.truncated = true;
    Pdf417Symbol s;
    ASSERT_EQ(0, Pdf417Encode("TRUNCATED", o, &s));
    std::string row = s.pattern.substr(0, s.pattern.find('\n'));
    int modules = 0;
    for (char ch : row) modules += ch - '0';
    EXPECT_EQ(17 * (s.columns + 2) + 1, modules);
    EXPECT_EQ('1', row.back());
}

// Shape 0 asks for a square and 1 for a rectangle; minSize is a size number within that shape. A
// digit pair is 130 plus its value, so 12, 34 and 56 give 142, 164 and 186. In C40 the letters A,
// B, C are 14, 15, 16: 14 * 1600 + 15 * 40 + 16 + 1 = 23017 = 89 * 256 + 233, behind the latch
// 230. Codewords 236 and 237 stand for the whole 05 or 06 envelope, head and tail.
TEST(DataMatrixEncode, SizesAndCodewords) {
    struct Case {
        const char* name;
        std::string data;
        int shape, minSize;
        int rows, columns;
        std::vector<uint8_t> encoded;  // empty: not checked
    } cases[] = {
        {"six digits: three pairs, 10x10", "123456", 0, 0, 10, 10, {142, 164, 186}},
        {"six capitals in C40: 14x14", "ABCDEF", 0, 0, 14, 14, {230, 89, 233, 109, 36, 254}},
        {"six capitals in C40: 8x32 rectangle", "ABCDEF", 1, 0, 8, 32, {230, 89, 233, 109, 36, 254}},
        {"05 envelope typed with escapes", "[)>{RS}05{GS}A(B)C{RS}{EOT}", 0, 0, 12, 12, {236, 66, 67, 68}},
        {"06 envelope keeps parentheses", "[)>{RS}06{GS}(A){RS}{EOT}", 0, 0, 12, 12, {237, 41, 66, 42}},
        {"GS1: FNC1, parentheses removed", "\xE8(01)12", 0, 0, 10, 10, {232, 131, 142}},
        {"rectangle size 6 asked for", "1", 1, 6, 16, 48, {}},
        {"square size 3 raises two codewords", "AB", 0, 3, 14, 14, {66, 67}},
        {"minimum size beyond the squares is ignored", "AB", 0, 25, 10, 10, {}},
        {"minimum size beyond the rectangles is ignored", "AB", 1, 7, 8, 18, {}},
        {"negative minimum size is ignored", "AB", 0, -4, 10, 10, {}},
        {"extended character with upper shift", "\xC0", 0, 0, 10, 10, {235, 0xC0 - 127}},
        // The look-ahead asks for X12 at a character X12 cannot hold: no latch
        // (this once latched and unlatched without end).
        {"no X12 latch before a full stop", ".*> 0AA*1\r>*\r>\r=a2@222*", 0, 0, 20, 20, {}},
    };
    for (const Case& c : cases) {
        DataMatrixSymbol s;
        ASSERT_EQ(0, DataMatrixEncode(c.data, c.shape, c.minSize, &s)) << c.name;
        EXPECT_EQ(c.rows, s.rows) << c.name;
        EXPECT_EQ(c.columns, s.columns) << c.name;
        if (!c.encoded.empty()) {
            // The vector goes on with pads and check words, so just its head is compared;
            // encodedCount must stop where the expected list does.
            ASSERT_GE(s.codewords.size(), c.encoded.size()) << c.name;
            EXPECT_EQ(c.encoded, std::vector<uint8_t>(s.codewords.begin(), s.codewords.begin() + c.encoded.size()))
                << c.name;
            EXPECT_EQ((int)c.encoded.size(), s.encodedCount) << c.name;
        }
    }
    // The size alone does not show which scheme was used, so the first codewords are read as well:
    // '.' is 46 + 1 in ASCII, and the latch waits until that character is out.
    DataMatrixSymbol x12;
    ASSERT_EQ(0, DataMatrixEncode(".*> 0AA*1\r>*\r>\r=a2@222*", 0, 0, &x12));
    EXPECT_EQ(47, x12.codewords[0]) << "the full stop in ASCII";
    EXPECT_EQ(238, x12.codewords[1]) << "then the latch to X12";
}

// The digit strings pass their limits by one codeword: 3118 digits pair into 1559, 100 digits into
// 50. Behind FNC1 the parentheses are dropped, so "()" leaves nothing to encode.
TEST(DataMatrixEncode, FailuresAreError6) {
    struct Case {
        const char* name;
        std::string data;
        int shape;
    } cases[] = {
        {"more than 1558 codewords", std::string(3118, '1'), 0},
        {"more than 49 codewords in a rectangle", std::string(100, '1'), 1},
        {"FNC1 data empty without parentheses", "\xE8()", 0},
    };
    for (const Case& c : cases) {
        DataMatrixSymbol s;
        EXPECT_EQ(6, DataMatrixEncode(c.data, c.shape, 0, &s)) << c.name;
    }
    DataMatrixSymbol s;
    // The other side of the limit: 3116 digits give exactly 1558 codewords, which fill the largest
    // square.
    EXPECT_EQ(0, DataMatrixEncode(std::string(3116, '1'), 0, 0, &s));
    EXPECT_EQ(144, s.rows);
}

// A randomised pad depends on its position. At 5, 149 * 5 mod 253 is 239, plus 1 is 240; 129 + 240
// = 369 is above 254, so 254 comes off and 115 remains.
TEST(DataMatrixEncode, PadsAndEdifactEnd) {
    // The 253-state pad at 1-based position 5.
    EXPECT_EQ(115, DataMatrixPad253(5, false));
    // With true the pad keeps its plain value, as the first pad must so that a reader can tell
    // where the data end.
    EXPECT_EQ(129, DataMatrixPad253(5, true));
    // Pads after "1": 129 first, then randomised by position.
    DataMatrixSymbol s;
    ASSERT_EQ(0, DataMatrixEncode("1", 0, 0, &s));
    // The 10x10 symbol holds 3 data codewords: '1' as 49 + 1 = 50, then two pads. The outer
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<uint8_t>{50, 129, DataMatrixPad253(3, false)}),
              std::vector<uint8_t>(s.codewords.begin(), s.codewords.begin() + 3));
    // EDIFACT ending on a group boundary with one codeword of room: a pad,
    // not a lone unlatch (which readers take for an ASCII '{').
    std::string edi = Repeat(".:;<=>?@", 56);
    ASSERT_EQ(0, DataMatrixEncode(edi, 0, 0, &s));
    // The case depends on this size. 56 characters pack four to three codewords, 42, and the latch
    // makes 43, so exactly one of the 44 is free.
    ASSERT_EQ(44u, (size_t)kDmSizes[s.sizeIndex].dataCodewords);
    EXPECT_EQ(240, s.codewords[0]);
    EXPECT_EQ(129, s.codewords[43]);
}

TEST(DataMatrixEncode, FinderAndClockPatterns) {
    // Every size: solid left column and bottom row of each region, alternating
    // top row and right column.
    for (int k = 0; k < 30; ++k) {
        const DmSize& z = kDmSizes[k];
        DataMatrixSymbol s;
        // The data fit every size, so a size asked for as the minimum must come back as the size
        // chosen.
        ASSERT_EQ(0, DataMatrixEncode("1", z.rectangular, z.index, &s)) << k;
        ASSERT_EQ(k, s.sizeIndex);
        // A region is its data area with a border one module wide on either side. The remainders
        // below give the place within a region, so borders inside a larger symbol are checked like
        // the outer ones.
        const int rr = z.regionRows + 2, rc = z.regionColumns + 2;
        for (int y = 0; y < s.rows; ++y) {
            for (int x = 0; x < s.columns; ++x) {
                int ry = y % rr, rx = x % rc, v = s.modules[y * s.columns + x];
                int want = -1;
                // Regions have even sides, so the rules agree where edges meet: bottom right is
                // dark by the solid row and by the right column, top right is light by both
                // alternating edges. What no rule covers stays -1 and is not checked.
                if (rx == 0 || ry == rr - 1)
                    want = 1;
                else if (ry == 0)
                    want = rx % 2 == 0;
                else if (rx == rc - 1)
                    want = ry % 2 == 1;
                if (want >= 0) {
                    EXPECT_EQ(want, v) << k << " " << y << "," << x;
                }
            }
        }
    }
}

// 59 borrows one character from the other of sets A and B, 63 changes over to it, and 60 borrows
// from set C. Nine digits go as one number in base 64 behind 31: 123456789 = 7 * 64^4 + 22 * 64^3
// + 60 * 64^2 + 52 * 64 + 21. Locking set C costs 2 + 4 + 1 = 7 codewords for four characters,
// where shifts would cost 8.
TEST(MaxiCodeEncode, CodeSetsAndShifts) {
    struct Case {
        const char* name;
        std::string data;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"nine digits: numeric shift", "123456789", {31, 7, 22, 60, 52, 21}},
        {"eight digits: set A values", "12345678", {49, 50, 51, 52, 53, 54, 55, 56}},
        {"three lower-case after capitals latch B", "ABCdef", {1, 2, 3, 63, 4, 5, 6}},
        {"one lower-case between capitals shifts", "ABcDE", {1, 2, 59, 3, 4, 5}},
        {"four set-A characters in B latch back", "abcDEFGh", {63, 1, 2, 3, 63, 4, 5, 6, 7, 59, 8}},
        {"three set-A characters in B: 57", "abcDEFg", {63, 1, 2, 3, 57, 4, 5, 6, 7}},
        {"two set-A characters in B: 56", "abcDEf", {63, 1, 2, 3, 56, 4, 5, 6}},
        {"escapes are not expanded", "A<GS>", {1, 59, 38, 7, 19, 59, 40}},
        {"three set-C characters shift each", "\xC0\xC1\xC2", {60, 0, 60, 1, 60, 2}},
        // Four lock the set in; the locked set is left before the pads.
        {"four set-C characters lock C", "\xC0\xC1\xC2\xC3", {60, 60, 0, 1, 2, 3, 58}},
        {"comma is taken from set A", "a,", {59, 1, 44}},
        {"CR is set A value 0", "a\r", {59, 1, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> got;
        MaxiCodeEncodeText(c.data, &got);
        EXPECT_EQ(c.expected, got) << c.name;
    }
}

// Every character of the repeated text is in set A and costs one codeword, so its length is the
// codeword count. Mode 4 holds 9 in the primary part and 84 in the secondary, 93 in all; mode 5
// gives 16 of those to error correction and holds 77.
TEST(MaxiCodeEncode, CapacityAndLayout) {
    struct Case {
        const char* name;
        std::string data;
        int mode, error;
    } cases[] = {
        {"93 codewords fill mode 4", Repeat("ABC DEF.", 93), 4, 0},
        {"94 codewords in mode 4", Repeat("ABC DEF.", 94), 4, 1},
        {"77 codewords fill mode 5", Repeat("ABC DEF.", 77), 5, 0},
        {"78 codewords in mode 5", Repeat("ABC DEF.", 78), 5, 1},
        {"other modes are drawn as mode 4", "HELLO", 2, 0},
    };
    for (const Case& c : cases) {
        MaxiCodeSymbol s;
        EXPECT_EQ(c.error, MaxiCodeEncode(c.data, c.mode, &s)) << c.name;
        if (c.error) continue;
        ASSERT_EQ(144u, s.codewords.size()) << c.name;
        // The first codeword carries the mode in use, so the request for mode 2 shows 4 here.
        EXPECT_EQ(c.mode == 5 ? 5 : 4, s.codewords[0]) << c.name;
    }
    MaxiCodeSymbol full;
    ASSERT_EQ(0, MaxiCodeEncode(Repeat("ABC DEF.", 93), 4, &full));
    EXPECT_EQ(93, full.textCount);
    // Primary: mode then the first nine; secondary data follow the 20 primary codewords in order.
    EXPECT_EQ(1, full.codewords[1]);
    EXPECT_EQ(2, full.codewords[2]);
    std::vector<uint8_t> text;
    MaxiCodeEncodeText(Repeat("ABC DEF.", 93), &text);
    // Indexes 10 to 19 are the primary check words, so text[9] lands at 20 and text[92] at 103.
    for (int i = 9; i < 93; ++i) EXPECT_EQ(text[i], full.codewords[20 + i - 9]) << i;
    // Fixed dark modules of the orientation pattern.
    const int dark[][2] = {{0, 28},  {0, 29},  {9, 10},  {9, 11},  {10, 11}, {15, 7}, {16, 8},
                           {16, 20}, {17, 20}, {22, 10}, {22, 17}, {23, 10}, {23, 17}};
    for (const auto& d : dark) EXPECT_EQ(1, full.grid[d[0]][d[1]]) << d[0] << "," << d[1];
}

// Known codes in matching brackets turn into their control characters. The expected strings are
// written in pieces because a hex escape swallows the hex digits behind it: "\x1D" directly before
// a B would read as one number.
TEST(Escapes, Table) {
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"<GS>", "<GS>"},  // fewer than 6 characters
        {"A<GS>B<RS>CD",
         "A\x1D"
         "B\x1E"
         "CD"},
        {"a<gs>b{rs}cd",
         "a\x1D"
         "b\x1E"
         "cd"},  // lower case is recognised
        {"A<GS>B<RS>C",
         "A\x1D"
         "B"},                           // RS second to last: cut there
        {"a<GS}b<RS}c", "a<GS}b<RS}c"},  // mixed brackets are not
        {"x{FS}<US>{ET}y", "x\x1C\x1F\x04y"},
        {"[)>{RS}06{GS}AB{RS}{EOT}",
         "[)>\x1E"
         "06\x1D"
         "AB"},  // closing RS EOT cut
        {"abc<EOTxdef",
         "abc\x04"
         "def"},  // <EOT takes the next character
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, ExpandEscapes(c.in)) << c.in;
}

// The seed is fixed, so the iteration number in a failure leads back to the same input.
TEST(Encoders, RandomInputsAndOptionsStayWithinTheTables) {
    // Random bytes, scheme-heavy alphabets and out-of-range options: every
    // encoder ends, and what it gives back is within its symbology's range.
    uint32_t seed = 20261214;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly, so the lowest 8 are dropped. The 24
        // kept are never negative as an int, which keeps the remainders below in range.
        return (int)((seed >> 8) & 0xFFFFFF);
    };
    // The alphabets steer towards particular schemes; nullptr stands for arbitrary bytes from 1 to
    // 255.
    const char* alphabets[] = {".:;<=>?@ABC abc*>\r0123\xE8()", "0123456789", "ABCDEF abc", nullptr};
    for (int it = 0; it < 3000; ++it) {
        std::string s;
        const char* a = alphabets[it % 4];
        int n = 1 + next() % 100;
        for (int i = 0; i < n; ++i) s += a ? a[next() % (int)strlen(a)] : (char)(1 + next() % 255);
        if (it % 17 == 0) s = "[)>{RS}0" + std::to_string(5 + it % 2) + "{GS}" + s + "{RS}{EOT}";
        // Comes after the envelope is built, so at multiples of 221 the FNC1 byte stands in front
        // of a whole envelope.
        if (it % 13 == 0) s = "\xE8" + s;

        Pdf417Options o;
        // Compaction runs from -1 to 6, level from -2 to 9 and columns from -35 to 34, past the
        // valid values on both sides.
        o.compaction = next() % 8 - 1;
        o.level = next() % 12 - 2;
        o.columns = next() % 70 - 35;
        o.aspectRatio = it % 5 ? 0.0f : (next() % 5000) / 1000.0f;
        Pdf417Symbol p;
        // An error is a fair outcome for such input; what is checked is that a success is
        // consistent.
        if (Pdf417Encode(s, o, &p) == 0) {
            EXPECT_EQ((size_t)p.rows * p.columns, p.codewords.size()) << it;
            EXPECT_LE(p.dataCount, 928) << it;
            for (int v : p.codewords) ASSERT_TRUE(v >= 0 && v <= 928) << it;
        }
        DataMatrixSymbol d;
        if (DataMatrixEncode(s, next() % 3, next() % 40 - 5, &d) == 0) {
            EXPECT_EQ((size_t)d.rows * d.columns, d.modules.size()) << it;
            EXPECT_EQ((size_t)kDmSizes[d.sizeIndex].dataCodewords +
                          kDmSizes[d.sizeIndex].blocks * kDmSizes[d.sizeIndex].errorPerBlock,
                      d.codewords.size())
                << it;
        }
        MaxiCodeSymbol m;
        if (MaxiCodeEncode(s, next() % 9 - 1, &m) == 0) {
            ASSERT_EQ(144u, m.codewords.size());
            // A MaxiCode codeword has six bits.
            for (uint8_t v : m.codewords) ASSERT_LT(v, 64) << it;
        }
    }
}
