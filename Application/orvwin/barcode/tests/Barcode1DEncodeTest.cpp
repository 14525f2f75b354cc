// Encoders of the linear engine: lengths, errors, check characters, nominal
// sizes, Code 128 codeword sequences, and a random run with a Code 128
// reader written from the symbol tables.
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "Barcode1D.h"
#include "Barcode1DEncode.h"

using namespace bc1d;

namespace {

// Turns a pattern into its run lengths, bars and spaces alike: "1101" becomes "211". Each run is
// one character, so the result reads as digits only for runs up to 9.
std::string Widths(const std::string& pattern) {
    std::string runs;
    for (size_t i = 0; i < pattern.size();) {
        size_t j = i;
        while (j < pattern.size() && pattern[j] == pattern[i]) ++j;
        runs += char('0' + (j - i));
        i = j;
    }
    return runs;
}

}  // namespace

// Runs Measure1DBarcode without a device context for each type. A valid type comes back as the
// result, and the record receives its name, flags and nominal size.
TEST(Barcode1DEncode, MeasureReportsTheTypeRowAndNominalSize) {
    struct Case {
        int type;
        const char* data;
        int addCheck;
        int result;
        const char* name;
        int digits;
        int check;
        // Compared with moduleCount, which after measuring is 1 for the types here that take
        // letters and 0 for the others. Drawing puts the real number of modules in the same field.
        int letters;
        // Nominal sizes. For EAN-128 a single A gives (11 x 1 + 24) x 50 = 1750, while 52 letters
        // would give 29800 and are held at 16500. RM4SCC takes 464 per character, check character
        // included and blanks left out, so "SN 34" without a check counts four.
        int width;
        int height;
    } cases[] = {
        {0, "590123412345", 1, 0, "EAN", 13, 1, 0, 3900, 2700},
        {4, "03600029145", 1, 4, "UPC-A", 12, 1, 0, 3900, 2700},
        {5, "123456", 1, 5, "UPC-E", 7, 1, 0, 2400, 2700},
        {8, "CODE 39", 0, 8, "Code-39", 0, 1, 1, 0, 0},
        {9, "Code 128", 0, 9, "Code-128", 0, 0, 1, 0, 0},
        {10, "A", 0, 10, "EAN-128", 0, 0, 1, 1750, 3180},
        // Start C and 16 digits, one more for GS1: (11 x 18 + 24) x 50.
        {10, "(01)12345678901231", 0, 10, "EAN-128", 0, 0, 1, 11100, 3180},
        {10, "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz", 0, 10, "EAN-128", 0, 0, 1, 16500, 3180},
        {12, "12345", 0, 12, "I-2/5", 0, 1, 0, 0, 0},
        {16, "1234", 0, 16, "Codabar", 0, 1, 0, 0, 0},
        {28, "12345", 1, 28, "PostNet-A", 5, 0, 0, 3714, 318},
        {30, "12345678901", 1, 30, "PostNet-Cp", 11, 0, 0, 7100, 318},
        {34, "SN34RD1A", 1, 34, "RM4SCC", 0, 1, 1, 9 * 464, 520},
        {34, "SN 34", 0, 34, "RM4SCC", 0, 1, 1, 4 * 464, 520},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        BARCODE1D_PARAMS p;
        std::memset(&p, 0, sizeof p);
        Init1DBarcodeParams(&p);
        std::strcpy(p.data, c.data);
        p.addCheckDigit = c.addCheck;
        // Seven bytes with the terminator. Measuring must clear just the first four, which the
        // comparison with "\0\0\0\0XX" checks: the last two X and the terminator stay.
        std::memcpy(p.text, "XXXXXX", 7);
        EXPECT_EQ(Measure1DBarcode(nullptr, c.type, &p), c.result);
        EXPECT_EQ(p.code, c.type);
        EXPECT_STREQ(p.name, c.name);
        EXPECT_EQ(p.digitCount, c.digits);
        EXPECT_EQ(p.hasCheckDigit, c.check);
        EXPECT_EQ(p.moduleCount, c.letters);
        EXPECT_EQ(p.addOnDigits, 0);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(std::memcmp(p.text, "\0\0\0\0XX", 7), 0);
    }
    // A negative type gives -1 and an unknown one -2. Neither may change a byte of the record.
    for (int bad : {-5, 3, 1, 35}) {
        BARCODE1D_PARAMS p, before;
        std::memset(&p, 0, sizeof p);
        Init1DBarcodeParams(&p);
        before = p;
        EXPECT_EQ(Measure1DBarcode(nullptr, bad, &p), bad < 0 ? -1 : -2);
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
    }
}

TEST(Barcode1DEncode, InitAndErrorTexts) {
    BARCODE1D_PARAMS p;
    std::memset(&p, 0, sizeof p);
    EXPECT_EQ(Init1DBarcodeParams(&p), 0);
    EXPECT_EQ(p.code, 8);
    EXPECT_EQ(p.showText, 1);
    EXPECT_EQ(p.showCheckInText, 1);
    EXPECT_EQ(p.backColor, 0xFFFFFFu);
    // Six bytes, so the terminator is compared as well.
    EXPECT_EQ(std::memcmp(p.data, "12345", 6), 0);
    EXPECT_EQ(std::memcmp(p.text, "12345", 6), 0);

    struct {
        int code;
        const char* text;
    } texts[] = {{0, "OK"},
                 {1, "Invalid data length"},
                 {2, "Invalid code type"},
                 {3, "Invalid parameters"},
                 {4, "Illegal character in data"},
                 {5, "Invalid embedded code"},
                 {6, "Line width too small"},
                 {7, "Font error"},
                 {8, "Error creating image"},
                 {9, "Invalid barcode data"},
                 {10, "Error writing file"},
                 {11, "Error creating barcode"},
                 {-1, "Error creating barcode"}};
    for (auto& t : texts) {
        // The longest text, "Illegal character in data", has 25 characters and needs all 26 bytes
        // with its terminator. A longer text would need a larger buffer here and in every caller
        // that sizes it this way.
        char buf[26];
        // Filled with 'x' so that leftovers of the buffer cannot pass for a terminated text.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(Get1DBarcodeErrorText(&t.code, buf), 0);
        EXPECT_STREQ(buf, t.text);
    }
}

TEST(Barcode1DEncode, CheckCharacters) {
    // Weights 1 and 3 alternate from the left: 17 + 3 x 22 = 83, and 7 more make 90.
    EXPECT_EQ(EanCheckDigit(kEan13, "590123412345"), 7);
    // With eleven digits the first one has weight 3: 3 x 14 + 16 = 58, so the check digit is 2.
    EXPECT_EQ(EanCheckDigit(kUpcA, "03600029145"), 2);
    EXPECT_EQ(UpcEExpand("123456"), "01234500006");
    // The check digit is that of the expanded number 01234500006: 3 x 12 + 9 = 45, which leaves 5.
    EXPECT_EQ(EanCheckDigit(kUpcE, "123456"), 5);
    // Every expansion rule of UPC-E by its last digit.
    EXPECT_EQ(UpcEExpand("123450"), "01200000345");
    EXPECT_EQ(UpcEExpand("123453"), "01230000045");
    EXPECT_EQ(UpcEExpand("123454"), "01234000005");
    // A letter gives -1, which no real check digit can be.
    EXPECT_EQ(EanCheckDigit(kEan13, "59012341234A"), -1);

    // Hyphens are skipped. The eleven digits sum to 46, so 4 is appended.
    EXPECT_EQ(EncodePostnet(kPostnet11, "12345-6789-01").text, "123456789014");
    EXPECT_EQ(EncodePostnet(kPostnet5, "12345").text, "123455");
    EXPECT_EQ(Rm4sccCheck("SN34RD1A"), 'K');
    EXPECT_EQ(EncodeRm4scc("SN34RD1A", true).text, "SN34RD1AK");

    Symbol ean = EncodeSymbol(kEan13, "590123412345", true, 0);
    EXPECT_EQ(ean.data, "5901234123457");
    // An EAN-13 symbol has 95 modules; the other 20 are light margin. UPC-E below has 51 and the
    // same 20.
    EXPECT_EQ(ean.pattern.size(), 115u);
    EXPECT_EQ(EncodeSymbol(kUpcE, "123456", true, 0).data, "1234565");
    EXPECT_EQ(EncodeSymbol(kUpcE, "123456", true, 0).pattern.size(), 71u);
    EXPECT_EQ(EncodeSymbol(kUpcA, "03600029145", true, 0).data, "036000291452");
    // Without addCheckDigit the data carry the check digit themselves.
    EXPECT_EQ(EncodeSymbol(kEan13, "5901234123457", false, 0).pattern, ean.pattern);
}

// Shows the order of the checks too: type 1 with empty data reports the data, not the type, so
// emptiness is tested first. RM4SCC is the exception, where empty data is a length error.
TEST(Barcode1DEncode, LengthAndCharacterErrors) {
    // One string at the limit of 80 characters and one just past it.
    const std::string s80(80, '1'), s81(81, '1');
    struct Case {
        int type;
        // The control character case is split into "AB\x01" and "C" because a hex escape takes in
        // every hex digit after it, and "\x01C" would be a single character.
        std::string data;
        bool addCheck;
        int error;
    } cases[] = {
        {kCode128, s80, false, kOk},
        {kCode128, s81, false, kErrLength},
        {kEan13, "", true, kErrData},
        {1, "12345", false, kErrType},
        {1, "", false, kErrData},
        {kEan13, "59012341234", true, kErrLength},
        {kEan13, "5901234123457", true, kErrLength},
        {kEan13, "590123412345", true, kOk},
        {kEan13, "59012341234X", true, kErrChar},
        {kEan13, "59012341234X5", false, kErrChar},
        // A control character is no digit either (it would shift the halves).
        {kEan13, "590123412345\x01", false, kErrChar},
        {kUpcA, "0360002914", true, kErrLength},
        {kUpcE, "1234567", true, kErrLength},
        {kCode39, "CODE 39", false, kOk},
        {kCode39, "code", false, kErrChar},
        {kCode39, "A*B", false, kErrChar},  // would read as the stop character
        {kCode39, "+-./$% ", false, kOk},
        {kItf, "12345", false, kOk},
        {kItf, "12A4", false, kErrChar},
        {kCodabar, "1234", false, kOk},
        {kCodabar, "12#4", false, kErrChar},
        {kCodabar, "B1234D", false, kOk},      // typed start and stop
        {kCodabar, "12A34", false, kErrChar},  // a start letter inside the data
        {kCodabar, "A1234", false, kErrChar},
        {kCode128, std::string("a\xC8", 2), false, kErrChar},
        {kGs1_128, "(01)12345678901231", false, kOk},
        {kPostnet11, "12345-6789-01", true, kOk},
        {kPostnet11, "12345-6789", true, kErrLength},
        {kPostnet5, "12345", true, kOk},
        {kPostnet5, "123456", true, kErrLength},
        {kPostnet5, "", true, kErrData},
        {kRm4scc, "AB", true, kErrLength},
        {kRm4scc, "", true, kErrLength},
        {kRm4scc,
         "AB\x01"
         "C",
         true, kErrChar},
        {kRm4scc, "A B", true, kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        Symbol s = EncodeSymbol(c.type, c.data, c.addCheck, 0);
        EXPECT_EQ(s.error, c.error);
        // A failed symbol must have no pattern, so a caller cannot draw half of one.
        if (c.error)
            EXPECT_TRUE(s.pattern.empty());
        else
            EXPECT_FALSE(s.pattern.empty());
    }
}

// Each list is the start codeword (103, 104 or 105 for set A, B or C), the data and the check; the
// stop is not in it. For 12345678 the check is 105 + 12 x 1 + 34 x 2 + 56 x 3 + 78 x 4 = 665, and
// 665 mod 103 is 47.
TEST(Barcode1DEncode, Code128CodewordSequences) {
    struct Case {
        const char* data;
        bool gs1;
        // In A12345 the odd digit is sent in set A before 99 switches to C for 23 and 45. In a\tbc
        // the tab takes a one-character shift (98), whereas 1234\t leaves C for set A (101).
        std::vector<int> codewords;
    } cases[] = {
        {"12345678", false, {105, 12, 34, 56, 78, 47}},
        {"1234A", false, {105, 12, 34, 100, 33, 102}},
        {"ABC", false, {103, 33, 34, 35, 0}},
        {"abc", false, {104, 65, 66, 67, 90}},
        {"a1234b", false, {104, 65, 99, 12, 34, 100, 66, 96}},
        {"A12345", false, {103, 33, 17, 99, 23, 45, 63}},
        {"a\tbc", false, {104, 65, 98, 73, 66, 67, 50}},
        {"1234\t", false, {105, 12, 34, 101, 73, 59}},
        {"(01)12345678901231", true, {105, 102, 1, 12, 34, 56, 78, 90, 12, 31, 74}},
        // A variable-length element is ended by FNC1 before the next one.
        {"(10)ABC(21)XYZ", true, {103, 102, 17, 16, 33, 34, 35, 102, 18, 17, 56, 57, 58, 88}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        Code128Result r = Code128Codewords(c.data, c.gs1);
        EXPECT_EQ(r.error, kOk);
        EXPECT_EQ(r.codewords, c.codewords);
    }
    Encoded e = EncodeCode128("(01)12345678901231", true);
    EXPECT_EQ(e.text, "(01)12345678901231");
    // One light module, then 11 modules each for start C and FNC1.
    EXPECT_EQ(e.pattern.substr(0, 1 + 22),
              "0"
              "11010011100"
              "11110101110");
    // The 13 modules of the stop pattern and one light module after it.
    EXPECT_EQ(e.pattern.substr(e.pattern.size() - 14), "11000111010110");
}

TEST(Barcode1DEncode, Gs1ElementStrings) {
    auto str = [](const std::vector<int>& v) {
        std::string s;
        // kFnc1 is compared as an int before the value is narrowed to char, and shown as '|' to
        // make the separators visible.
        for (int c : v) s += c == kFnc1 ? '|' : char(c);
        return s;
    };
    EXPECT_EQ(str(Gs1Elements("(01)12345678901231(10)ABC")),
              "0112345678901231"
              "10ABC");
    // 10 and 21 vary in length, so each is closed by FNC1 when another element follows. 01 has a
    // fixed length and comes last, so nothing follows it.
    EXPECT_EQ(str(Gs1Elements("(10)ABC(21)XYZ(01)12345678901231")), "10ABC|21XYZ|0112345678901231");
    EXPECT_EQ(str(Gs1Elements("(3103)000123(400)PO1")),
              "3103000123"
              "400PO1");
    // Data without parentheses pass through unchanged.
    EXPECT_EQ(str(Gs1Elements("0112345678901231")), "0112345678901231");
}

TEST(Barcode1DEncode, RatioWidensWideAndNarrowElements) {
    const std::string a = EncodeCode39("A").pattern;
    // Start asterisk, A and stop asterisk with nine elements each, 2 marking a wide one. The
    // single 1s are the gaps between characters and a light module at either end.
    EXPECT_EQ(Widths(a),
              "1"
              "121121211"
              "1"
              "211112112"
              "1"
              "121121211"
              "1");
    struct {
        int ratio;
        char narrow;
        char wide;
        // Set when the ratio rounds to 2.5. Half a module cannot be written in the pattern, so
        // narrow elements become 2 and wide ones 5.
        bool twoHalf;
    } cases[] = {{21, '1', '2', false}, {23, '1', '2', false}, {24, '2', '5', true},
                 {26, '2', '5', true},  {27, '1', '3', false}, {30, '1', '3', false}};
    for (auto& c : cases) {
        bool twoHalf = false;
        // Widening changes only the lengths of the runs, so element k here is still element k of
        // the plain pattern.
        std::string w = Widths(WidenPattern(a, c.ratio, &twoHalf));
        for (size_t k = 0; k < w.size(); ++k) {
            char expect = Widths(a)[k] == '2' ? c.wide : c.narrow;
            EXPECT_EQ(w[k], expect) << "ratio " << c.ratio << " element " << k;
        }
        EXPECT_EQ(twoHalf, c.twoHalf);
    }
    // Ratios are tenths, held to the range 20 to 30.
    EXPECT_EQ(NormaliseRatio(0), 20);
    EXPECT_EQ(NormaliseRatio(15), 20);
    EXPECT_EQ(NormaliseRatio(35), 30);
    // At 20 the pattern is drawn as written; the ratio does not touch EAN.
    EXPECT_EQ(EncodeSymbol(kCode39, "A", false, 0).pattern, a);
    EXPECT_EQ(EncodeSymbol(kEan13, "590123412345", true, 30).pattern,
              EncodeSymbol(kEan13, "590123412345", true, 0).pattern);
    Symbol s = EncodeSymbol(kItf, "12", false, 25);
    EXPECT_TRUE(s.twoHalf);
}

// Code 39 comes at the ratio's widths in one pass: the same modules as its
// pattern widened afterwards, for every character and ratio.
TEST(Barcode1DEncode, Code39AtTheRatioIsItsPatternWidened) {
    // Covers the whole character set, then empty data, a lower case letter and an asterisk, the
    // last two being errors.
    const char* const data[] = {"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", "A", "CODE 39 BENCH", "", "a", "A*B"};
    for (const char* d : data) {
        for (int ratio : {0, 20, 21, 23, 24, 25, 26, 27, 29, 30, 35}) {
            SCOPED_TRACE(std::string(d) + " at " + std::to_string(ratio));
            const Encoded plain = EncodeCode39(d);
            bool twoHalf = false;
            // At 20 the plain pattern is already right, and after an error it is expected as it
            // is, so WidenPattern runs only for the other ratios.
            const std::string expect = plain.error || NormaliseRatio(ratio) == 20
                                           ? plain.pattern
                                           : WidenPattern(plain.pattern, ratio, &twoHalf);
            Symbol s;
            // Old content must be replaced even when encoding fails; an append or an early return
            // would leave it in place.
            s.pattern = "left over";
            EncodeSymbol(kCode39, d, false, ratio, &s);
            // EncodeSymbol turns empty data away with kErrData itself, whatever EncodeCode39 makes
            // of it.
            EXPECT_EQ(s.error, *d ? plain.error : kErrData);
            EXPECT_EQ(s.pattern, *d ? expect : "");
            EXPECT_EQ(s.twoHalf, *d && !plain.error && twoHalf);
        }
    }
}

TEST(Barcode1DEncode, LeadingZerosBlanksAndCase) {
    Encoded itf = EncodeItf("12345");
    EXPECT_EQ(itf.text, "12345");
    // Digits are drawn in pairs, so an odd count gets a leading zero in the bars but not in the
    // text.
    EXPECT_EQ(itf.pattern, EncodeItf("012345").pattern);
    // A blank is left out; it never swallows the digit it is paired with.
    EXPECT_EQ(EncodeItf("12 34 5").pattern, itf.pattern);
    EXPECT_EQ(EncodeItf("12 34 5").text, "12345");

    Encoded cb = EncodeCodabar("12 34");
    EXPECT_EQ(cb.text, "12 34");
    // Without typed letters the symbol starts with A and stops with C. The text shows neither, and
    // the blank stays in the text without bars.
    EXPECT_EQ(cb.pattern, EncodeCodabar("A1234C").pattern);
    EXPECT_EQ(cb.pattern, EncodeCodabar("1234").pattern);
    EXPECT_EQ(cb.pattern.substr(0, 11), "10110010010");  // A, no light module before it

    EXPECT_EQ(EncodeRm4scc("sn34rd1a", true).pattern, EncodeRm4scc("SN34RD1A", true).pattern);
    // Nine characters of four bars plus start and stop: 9 x 4 + 2 = 38.
    EXPECT_EQ(EncodeRm4scc("SN34RD1A", true).pattern.size(), 38u);
    // A character outside the set, such as the hyphen, is drawn as X.
    EXPECT_EQ(EncodeRm4scc("AB-12", false).pattern, EncodeRm4scc("ABX12", false).pattern);
    EXPECT_EQ(EncodeRm4scc("AB 12", false).pattern, EncodeRm4scc("AB12", false).pattern);
    EXPECT_EQ(Rm4sccCheck("AB 12"), Rm4sccCheck("AB12"));

    // Twelve digits of five bars plus two frame bars make 62; six digits make 32.
    EXPECT_EQ(EncodePostnet(kPostnet11, "12345-6789-01").pattern.size(), 62u);
    EXPECT_EQ(EncodePostnet(kPostnet5, "12345").pattern.size(), 32u);
    // A frame bar, the digits 1 to 5, the check digit 5 and the closing frame bar.
    EXPECT_EQ(EncodePostnet(kPostnet5, "12345").pattern,
              "1"
              "00011"
              "00101"
              "00110"
              "01001"
              "01010"
              "01010"
              "1");
}

namespace {

// Reads a Code 128 codeword sequence back into bytes (FNC1 as GS).
bool ReadCode128(const std::vector<int>& cw, bool gs1, std::string* out) {
    // A start and a check codeword are the least there can be.
    if (cw.size() < 2) return false;
    // The start counts once and codeword k counts k times; the last one is the check and stays out
    // of the sum.
    long sum = cw[0];
    for (size_t k = 1; k + 1 < cw.size(); ++k) sum += long(cw[k]) * long(k);
    if (sum % 103 != cw.back()) return false;
    char set = cw[0] == 103 ? 'A' : cw[0] == 104 ? 'B' : cw[0] == 105 ? 'C' : 0;
    if (!set) return false;
    size_t k = 1;
    if (gs1) {
        if (cw.size() < 3 || cw[1] != 102) return false;
        // The FNC1 that marks GS1 data is passed over, so it does not come out as a GS.
        k = 2;
    }
    bool shift = false;
    for (; k + 1 < cw.size(); ++k) {
        int v = cw[k];
        // A shift swaps A and B for one codeword only, which is why it is cleared before the
        // codeword is looked at. set itself stays as it was.
        char now = shift ? (set == 'A' ? 'B' : 'A') : set;
        shift = false;
        if (v == 102) {
            *out += '\x1D';
            continue;
        }
        // Set C has to come before the tests for 98 and 99, since there these are the digit pairs
        // "98" and "99" and not a shift or a switch.
        if (now == 'C') {
            if (v < 100) {
                *out += char('0' + v / 10);
                *out += char('0' + v % 10);
            } else if (v == 100)
                set = 'B';
            else if (v == 101)
                set = 'A';
            else
                return false;
            continue;
        }
        if (v == 98) {
            shift = true;
            continue;
        }
        if (v == 99) {
            set = 'C';
            continue;
        }
        if (v == 100 && now == 'A') {
            set = 'B';
            continue;
        }
        if (v == 101 && now == 'B') {
            set = 'A';
            continue;
        }
        // What is left from 96 up is a function code this reader does not accept, so the test
        // fails rather than inventing a character.
        if (v >= 96) return false;
        // Set A has 32 to 95 first and the control characters after them: 73 is 73 - 64 = 9, the
        // tab. Set B runs from 32 to 127 without a break.
        if (now == 'A')
            *out += char(v < 64 ? v + 32 : v - 64);
        else
            *out += char(v + 32);
    }
    return true;
}

}  // namespace

// A long random run over every type: no crash, errors from the table only,
// and every Code 128 symbol of 7-bit data reads back as its data.
TEST(Barcode1DEncode, RandomRun) {
    // The fixed seed gives the same data on each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    const int types[] = {0, 4, 5, 8, 9, 10, 12, 16, 28, 30, 34, 1, 31, 99};
    const char* const alphabets[] = {"0123456789", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ -.$/+%*",
                                     "0123456789-$:/.+ABCD ", "abcXYZ019 \t()"};
    for (int iter = 0; iter < 200000; ++iter) {
        int type = types[rng() % (sizeof types / sizeof types[0])];
        // Up to 89 characters, so some strings pass the limit of 80 and must end in an error.
        int len = int(rng() % 90);
        std::string data;
        int mode = rng() % 5;
        for (int k = 0; k < len; ++k) {
            if (mode == 4)
                data += char(rng() % 256);
            else if (mode == 3)
                data += char(rng() % 128);
            else
                data += alphabets[mode][rng() % std::strlen(alphabets[mode])];
        }
        bool addCheck = rng() % 2;
        int ratio = int(rng() % 40);
        Symbol s = EncodeSymbol(type, data, addCheck, ratio);
        ASSERT_GE(s.error, 0);
        ASSERT_LE(s.error, 9);
        if (s.error) continue;
        ASSERT_FALSE(s.pattern.empty());
        // RM4SCC bars have four states; the other types use only dark and light modules.
        const char* allowed = type == kRm4scc ? "0123" : "01";
        ASSERT_EQ(s.pattern.find_first_not_of(allowed), std::string::npos);
        int w = 0, h = 0;
        NominalSize(type, data, addCheck, &w, &h);
        if (type == kCode128 || type == kGs1_128) {
            ASSERT_LE(w, 16500);
        }
    }
    for (int iter = 0; iter < 100000; ++iter) {
        // From 1 to 80 characters of 7-bit data, all of which Code 128 can hold, so any error here
        // is a failure. Mode 1 gives long digit runs for set C, mode 2 short runs broken by
        // letters and tabs, which force many changes of set.
        int len = 1 + int(rng() % 80);
        std::string data;
        int mode = rng() % 3;
        for (int k = 0; k < len; ++k) {
            if (mode == 0)
                data += char(rng() % 128);
            else if (mode == 1)
                data += char('0' + rng() % 10);
            else
                data += "0123456789aA\t"[rng() % 13];
        }
        Code128Result r = Code128Codewords(data, false);
        ASSERT_EQ(r.error, kOk) << data;
        std::string back;
        ASSERT_TRUE(ReadCode128(r.codewords, false, &back)) << data;
        ASSERT_EQ(back, data);
    }
    // GS1 element strings: a GS (FNC1) after every variable-length element
    // that another one follows, none after fixed-length ones.
    const char* const fixedAis[] = {"01", "11", "3103", "00"};
    // Value lengths in the order of fixedAis; the two arrays must be changed together.
    const int fixedLen[] = {14, 6, 6, 18};
    const char* const varAis[] = {"10", "21", "400", "90"};
    for (int iter = 0; iter < 20000; ++iter) {
        std::string text, content;
        int count = 1 + int(rng() % 4);
        for (int k = 0; k < count; ++k) {
            bool fixed = rng() % 2;
            int a = int(rng() % 4);
            std::string ai = fixed ? fixedAis[a] : varAis[a];
            int n = fixed ? fixedLen[a] : 1 + int(rng() % 12);
            std::string value;
            for (int j = 0; j < n; ++j) value += fixed ? char('0' + rng() % 10) : "0123456789AZ-/"[rng() % 14];
            text += "(" + ai + ")" + value;
            content += ai + value;
            // A GS is expected only between elements: not after the last one, nor after one of
            // fixed length.
            if (!fixed && k + 1 < count) content += '\x1D';
        }
        // Calls the codeword step directly, since four elements can make 88 characters, more than
        // EncodeSymbol takes.
        Code128Result r = Code128Codewords(text, true);
        ASSERT_EQ(r.error, kOk) << text;
        std::string back;
        ASSERT_TRUE(ReadCode128(r.codewords, true, &back)) << text;
        ASSERT_EQ(back, content) << text;
    }
}
