// Address-block finder: one table of postal lines, line ends and limits, each
// run into a slot area between guard bytes.
#include "OrvTest.h"
#include "orvutil.h"

#include <chrono>
#include <cstdlib>
#include <random>

namespace {

// Runs FindAddress over fixed and random texts and judges it by what it leaves in the caller's
// memory. A SlotArea starts out filled with one mark, so after a call its checks can tell guards,
// written slots and untouched slots apart. The table test walks the rows of Cases and compares the
// written slots through SlotIs: the address lines first, then one trailer slot. The random test
// has no expected result and checks only the rules that hold for every text. A result of 0 must
// leave the area as it was.
const int kSlot = ORV_FINDADDR_SLOT_CHARS;
const int kSlots = ORV_FINDADDR_SLOTS;
// Not zero, so a slot that the finder only cleared still counts as written.
const wchar_t kFill = 0xA5A5;

// The caller's slot area with one guard slot on each side.
struct SlotArea {
    // Parentheses give a count and a fill value; braces would build a vector of two elements.
    // Buffer slot 0 is the front guard and slot kSlots + 1 the rear guard, so the finder's slot k
    // starts at (k + 1) * kSlot.
    std::vector<wchar_t> buf = std::vector<wchar_t>((kSlots + 2) * kSlot, kFill);
    wchar_t* out() { return buf.data() + kSlot; }
    const wchar_t* slot(int k) const { return buf.data() + (k + 1) * kSlot; }
    bool GuardsIntact() const {
        // One index serves both guards: i runs through the front one while (kSlots + 1) * kSlot +
        // i runs through the rear one.
        for (int i = 0; i < kSlot; ++i)
            if (buf[i] != kFill || buf[(kSlots + 1) * kSlot + i] != kFill) return false;
        return true;
    }
    // Slots from k on were never written.
    bool UntouchedFrom(int k) const {
        // The range ends before the rear guard. With k equal to kSlots it is empty and the answer
        // is true, which is what a result that fills all the slots needs.
        for (int i = (k + 1) * kSlot; i < (kSlots + 1) * kSlot; ++i)
            if (buf[i] != kFill) return false;
        return true;
    }
};

// A slot holds exactly the text and zeros up to its end.
::testing::AssertionResult SlotIs(const wchar_t* slot, const std::wstring& want) {
    // Reading stops at the first zero or at the end of the slot, so a slot without a terminator
    // gives a failed comparison and no read into the next slot.
    std::wstring got;
    int i = 0;
    while (i < kSlot && slot[i]) got += slot[i++];
    if (got != want)
        return ::testing::AssertionFailure()
               << "slot holds \"" << orvtest::Narrow(got) << "\", want \"" << orvtest::Narrow(want) << "\"";
    // Continues where the text ended. Fill marks left behind the terminator fail here, so the
    // finder has to clear the rest of a slot and not just end the string.
    for (; i < kSlot; ++i)
        if (slot[i] != 0) return ::testing::AssertionFailure() << "slot not cleared at " << i;
    return ::testing::AssertionSuccess();
}

// One row of the table. Empty lines mean that no address is expected; the trailer is then not
// looked at, because the whole area has to be untouched.
struct FindCase {
    const char* name;
    std::wstring text;
    int mask;
    int nth;
    std::vector<std::wstring> lines;  // expected slots (line plus the character after it)
    // The bit of the recogniser that matched, in decimal, and a blank. For the United Kingdom the
    // postcode follows in upper case without its blanks, so "london sw1a 1aa" gives "8 SW1A1AA".
    std::wstring trailer;             // expected slot after the lines
};

std::wstring Repeat(const std::wstring& s, int n) {
    std::wstring r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// The letters run from a to z and start again, so a line cut at the wrong place or copied from a
// wrong offset differs from the expected text. A run of one letter would show only a wrong length.
std::wstring Line100() {
    std::wstring s;
    for (int i = 0; i < 100; ++i) s += static_cast<wchar_t>(L'a' + i % 26);
    return s;
}

// 72 filler lines, then a three-line address at lines 73 to 75, or at 74 to 76.
std::wstring Filler(int n) { return Repeat(L"x\r\n", n); }

std::vector<FindCase> Cases() {
    const std::wstring us = L"John Smith\r\n1 Main St\r\nSpringfield, IL 62701";
    // Holds two addresses, so nth 2 selects the second and nth 3 finds nothing. Matches are
    // counted and not blocks: in the row with two codes on one line, nth 2 returns the same block.
    const std::wstring two =
        L"John Smith\r\n1 Main St\r\nSpringfield, IL 62701\r\n\r\n"
        L"Ann Lee\r\n9 Elm Rd\r\nDover, DE 19901\r\n";
    std::wstring seven;
    for (int i = 1; i <= 8; ++i) seven += L"Line " + std::to_wstring(i) + L"\r\n";
    seven += L"Town 12345";
    return {
        // United States
        {"us three lines", us, 1, 1, {L"John Smith\r", L"1 Main St\r", L"Springfield, IL 62701"}, L"1 "},
        {"zip on second line", L"John Smith\r\nSpringfield, IL 62701\r\n", 1, 1, {}, L""},
        {"zip plus four",
         L"A\r\nB\r\nTown, ST 12345-6789\r\n",
         1,
         1,
         {L"A\r", L"B\r", L"Town, ST 12345-6789\r"},
         L"1 "},
        {"zip plus four and one char",
         L"A\r\nB\r\nTown 12345-67890",
         1,
         1,
         {L"A\r", L"B\r", L"Town 12345-67890"},
         L"1 "},
        {"six digits", L"A\r\nB\r\nTown 123456", 1, 1, {L"A\r", L"B\r", L"Town 123456"}, L"1 "},
        {"nine digits", L"A\r\nB\r\nTown 123456789", 1, 1, {}, L""},
        {"short plus four", L"A\r\nB\r\nTown 12345-678", 1, 1, {}, L""},
        {"zip then word", L"A\r\nB\r\nTown 12345 USA", 1, 1, {}, L""},
        {"zip then wide gap",
         L"A\r\nB\r\nTown 12345           Tel",
         1,
         1,
         {L"A\r", L"B\r", L"Town 12345           Tel"},
         L"1 "},
        {"zip then gap of nine", L"A\r\nB\r\nTown 12345          Tel", 1, 1, {}, L""},
        {"zip inside word", L"A\r\nB\r\nTownX12345", 1, 1, {}, L""},
        {"four digits", L"A\r\nB\r\nTown 1234", 1, 1, {}, L""},
        // Canada
        {"canada", L"A\r\nB\r\nToronto ON M5V 3L9", 2, 1, {L"A\r", L"B\r", L"Toronto ON M5V 3L9"}, L"2 "},
        {"canada two blanks", L"A\r\nB\r\nToronto M5V  3L9", 2, 1, {L"A\r", L"B\r", L"Toronto M5V  3L9"}, L"2 "},
        {"canada three blanks", L"A\r\nB\r\nToronto M5V   3L9", 2, 1, {}, L""},
        {"canada after a false start", L"A\r\nB\r\nX1Y M5V 3L9", 2, 1, {L"A\r", L"B\r", L"X1Y M5V 3L9"}, L"2 "},
        {"canada not us", L"A\r\nB\r\nToronto ON M5V 3L9", 1, 1, {}, L""},
        {"canada lower case", L"A\r\nB\r\nm5v 3l9", 2, 1, {L"A\r", L"B\r", L"m5v 3l9"}, L"2 "},
        // Australia
        {"australia nsw", L"A\r\nB\r\nSydney NSW 2000", 4, 1, {L"A\r", L"B\r", L"Sydney NSW 2000"}, L"4 "},
        {"australia wa two blanks", L"A\r\nB\r\nPerth WA  6000", 4, 1, {L"A\r", L"B\r", L"Perth WA  6000"}, L"4 "},
        {"australia joined", L"A\r\nB\r\nSydney NSW2000", 4, 1, {}, L""},
        {"australia five digits", L"A\r\nB\r\nSydney NSW 20000", 4, 1, {}, L""},
        {"australia unknown state", L"A\r\nB\r\nSydney NSX 2000", 4, 1, {}, L""},
        // United Kingdom
        {"uk sw1a", L"A\r\nB\r\nLondon SW1A 1AA", 8, 1, {L"A\r", L"B\r", L"London SW1A 1AA"}, L"8 SW1A1AA"},
        {"uk lower case", L"A\r\nB\r\nlondon sw1a 1aa", 8, 1, {L"A\r", L"B\r", L"london sw1a 1aa"}, L"8 SW1A1AA"},
        {"uk a9 form", L"A\r\nB\r\nLondon N1  9GU", 8, 1, {L"A\r", L"B\r", L"London N1  9GU"}, L"8 N19GU"},
        {"uk after a false start",
         L"A\r\nB\r\nLondon W1 SW1A 1AA",
         8,
         1,
         {L"A\r", L"B\r", L"London W1 SW1A 1AA"},
         L"8 SW1A1AA"},
        {"uk a0 refused", L"A\r\nB\r\nLondon N0 9GU", 8, 1, {}, L""},
        {"uk three letters", L"A\r\nB\r\nGIR 0AA", 8, 1, {L"A\r", L"B\r", L"GIR 0AA"}, L"8 GIR0AA"},
        {"uk aa9a form", L"A\r\nB\r\nEC1A 1BB", 8, 1, {L"A\r", L"B\r", L"EC1A 1BB"}, L"8 EC1A1BB"},
        {"uk a9a form", L"A\r\nB\r\nLondon W1A 1AA", 8, 1, {L"A\r", L"B\r", L"London W1A 1AA"}, L"8 W1A1AA"},
        {"uk aa9 form", L"A\r\nB\r\nLondon SW1 1AA", 8, 1, {L"A\r", L"B\r", L"London SW1 1AA"}, L"8 SW11AA"},
        // Other (continental)
        {"other code and place", L"A\r\nB\r\n75001 Paris", 16, 1, {L"A\r", L"B\r", L"75001 Paris"}, L"16 "},
        {"other not us", L"A\r\nB\r\n75001 Paris", 1, 1, {}, L""},
        {"other after us fails", L"A\r\nB\r\n75001 Paris", 17, 1, {L"A\r", L"B\r", L"75001 Paris"}, L"16 "},
        {"other prefix", L"A\r\nB\r\nNL 1015 CJ Amsterdam", 16, 1, {L"A\r", L"B\r", L"NL 1015 CJ Amsterdam"}, L"16 "},
        {"other prefix joined", L"A\r\nB\r\nNL1015 Amsterdam", 16, 1, {L"A\r", L"B\r", L"NL1015 Amsterdam"}, L"16 "},
        {"other name with two blanks", L"A\r\nB\r\n75001 Le  Mans", 16, 1, {L"A\r", L"B\r", L"75001 Le  Mans"}, L"16 "},
        {"other digits with blanks", L"A\r\nB\r\n12 345 Town", 16, 1, {L"A\r", L"B\r", L"12 345 Town"}, L"16 "},
        {"other seven digits", L"A\r\nB\r\n1234567 Town", 16, 1, {}, L""},
        {"other letter after digits", L"A\r\nB\r\n12345A Town", 16, 1, {}, L""},
        {"other three digits", L"A\r\nB\r\n123 Main", 16, 1, {}, L""},
        {"other name too short", L"A\r\nB\r\n75001 P", 16, 1, {}, L""},
        // Line ends: CR, LF, LF CR, CR LF LF (one break), CR LF CR LF (an empty line)
        {"cr", L"A\rB\rTown 12345", 1, 1, {L"A\r", L"B\r", L"Town 12345"}, L"1 "},
        {"lf", L"A\nB\nTown 12345\n", 1, 1, {L"A\n", L"B\n", L"Town 12345\n"}, L"1 "},
        {"lf cr", L"A\n\rB\n\rTown 12345", 1, 1, {L"A\n", L"B\n", L"Town 12345"}, L"1 "},
        {"cr lf lf", L"A\r\n\nB\r\n\nTown 12345", 1, 1, {L"A\r", L"B\r", L"Town 12345"}, L"1 "},
        {"cr lf cr lf", L"A\r\nB\r\n\r\nC\r\nTown 12345", 1, 1, {L"C\r", L"Town 12345"}, L"1 "},
        {"leading break", L"\r\nA\r\nB\r\nTown 12345", 1, 1, {L"A\r", L"B\r", L"Town 12345"}, L"1 "},
        // Blocks
        {"blank line ends block",
         L"Name\r\n  \xB7 \r\nStreet\r\nTown 12345",
         1,
         1,
         {L"Street\r", L"Town 12345"},
         L"1 "},
        {"two matches on one line",
         L"A\r\nB\r\nX 12345           Y 67890",
         1,
         2,
         {L"A\r", L"B\r", L"X 12345           Y 67890"},
         L"1 "},
        {"second address", two, 1, 2, {L"Ann Lee\r", L"9 Elm Rd\r", L"Dover, DE 19901\r"}, L"1 "},
        {"no third address", two, 1, 3, {}, L""},
        {"seven lines",
         seven,
         1,
         1,
         {L"Line 3\r", L"Line 4\r", L"Line 5\r", L"Line 6\r", L"Line 7\r", L"Line 8\r", L"Town 12345"},
         L"1 "},
        {"long line",
         L"A\r\n" + Line100() + L"\r\nTown 12345",
         1,
         1,
         {L"A\r", Line100().substr(0, 79), L"Town 12345"},
         L"1 "},
        {"long postal line cut", L"A\r\nB\r\n" + Repeat(L"x", 80) + L" 12345", 1, 1, {}, L""},
        {"pilcrow cuts work line",
         L"A\r\nB\r\nTown 12345\xB6 more",
         1,
         1,
         {L"A\r", L"B\r", L"Town 12345\xB6 more"},
         L"1 "},
        {"middle dot is blank",
         L"A\r\nB\r\nTown\xB7"
         L"12345",
         1,
         1,
         {L"A\r", L"B\r",
          L"Town\xB7"
          L"12345"},
         L"1 "},
        // The line limit: lines past the 75th are ignored
        {"lines 73 to 75", Filler(72) + L"\r\nB\r\nTown 12345\r\n", 1, 1, {L"B\r", L"Town 12345\r"}, L"1 "},
        {"line 76", Filler(73) + L"\r\nB\r\nTown 12345\r\n", 1, 1, {}, L""},
        // Arguments
        {"mask 0", us, 0, 1, {}, L""},
        {"nth 0", us, 1, 0, {}, L""},
        {"mask without recognisers", us, 32, 1, {}, L""},
    };
}

TEST(FindAddress, CasesTable) {
    for (const FindCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        SlotArea area;
        int n = FindAddress(c.text.c_str(), c.mask, c.nth, area.out());
        // Has to stop the test, because the loop below indexes c.lines up to n and a larger result
        // would read past its end. The rows after a failing one are then not run.
        ASSERT_EQ(n, static_cast<int>(c.lines.size()));
        EXPECT_TRUE(area.GuardsIntact());
        if (n == 0) {
            EXPECT_TRUE(area.UntouchedFrom(0)) << "out changed without a match";
            continue;
        }
        for (int k = 0; k < n; ++k) EXPECT_TRUE(SlotIs(area.slot(k), c.lines[k])) << "slot " << k;
        EXPECT_TRUE(SlotIs(area.slot(n), c.trailer)) << "trailer";
        // Slot n is the trailer, so the first slot that must still hold the mark is n + 1.
        EXPECT_TRUE(area.UntouchedFrom(n + 1));
    }
}

TEST(FindAddress, NullArguments) {
    SlotArea area;
    EXPECT_EQ(FindAddress(nullptr, 1, 1, area.out()), 0);
    // This text would match with mask 1, so the 0 comes from the missing output area and not from
    // the text.
    EXPECT_EQ(FindAddress(L"A\r\nB\r\nTown 12345", 1, 1, nullptr), 0);
    EXPECT_TRUE(area.UntouchedFrom(0));
}

// Random texts built from the characters the recognisers care about: no
// crash, no write outside the eight slots, and every written slot terminated.
TEST(FindAddress, RandomTexts) {
    // Digits, a few letters, blanks, punctuation and line breaks make near misses of postal codes
    // frequent. The characters above ASCII and the tab test how blanks and letters are classified.
    const wchar_t alphabet[] = L"0123456789AZaz  -.,\r\n\xB7\xB6\xB1\xE9\xFF\x0161\x2028\t";
    // wcslen leaves out the terminator, so no zero is drawn that would end a text early.
    const int alphabetLen = static_cast<int>(wcslen(alphabet));
    double seconds = 2.0;
    // Lengthens or shortens the run. A value that atof reads as 0 gives no runs at all, and the
    // count printed at the end shows it.
    if (const char* env = std::getenv("ORV_FUZZ_SECONDS")) seconds = std::atof(env);
    // The fixed seed makes each run draw the same sequence of texts, masks and counts, so a
    // failure comes back as long as the time suffices to reach it. Adding or moving a draw changes
    // all the cases after it.
    std::mt19937 rng(12345);
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0;
    while (std::chrono::steady_clock::now() < until) {
        // The clock is read once per 200 texts, so the run may go on past the limit until its
        // batch is done.
        for (int batch = 0; batch < 200; ++batch, ++runs) {
            std::wstring text;
            int len = static_cast<int>(rng() % 400);
            for (int i = 0; i < len; ++i) {
                unsigned r = rng() % 100;
                // Nine characters in ten come from the alphabet. The rest are 1 to 0xFFFE, which
                // leaves out the terminator and includes single surrogates.
                if (r < 90)
                    text += alphabet[rng() % alphabetLen];
                else
                    text += static_cast<wchar_t>(1 + rng() % 0xFFFE);
            }
            // Masks 0 to 63 include 0 and the bit 32, which no recogniser has; nth 0 to 3 includes
            // the invalid 0.
            int mask = static_cast<int>(rng() % 64), nth = static_cast<int>(rng() % 4);
            SlotArea area;
            int n = FindAddress(text.c_str(), mask, nth, area.out());
            ASSERT_GE(n, 0);
            ASSERT_LE(n, ORV_FINDADDR_MAX_LINES);
            ASSERT_TRUE(area.GuardsIntact()) << orvtest::Narrow(text);
            if (n == 0) {
                ASSERT_TRUE(area.UntouchedFrom(0));
                continue;
            }
            // Includes slot n, the trailer. A zero in the last character proves that a string read
            // from the slot ends inside it, whatever the text was.
            for (int k = 0; k <= n; ++k) ASSERT_EQ(area.slot(k)[kSlot - 1], 0);
            ASSERT_TRUE(area.UntouchedFrom(n + 1));
            // _wtoi stops at the blank after the number, so "8 SW1A1AA" gives 8 and the postcode
            // does not disturb it.
            int bit = _wtoi(area.slot(n));
            ASSERT_TRUE(bit == 1 || bit == 2 || bit == 4 || bit == 8 || bit == 16);
            // A recogniser that the caller did not ask for must not report a match.
            ASSERT_TRUE(mask & bit);
        }
    }
    std::printf("finder random runs: %ld\n", runs);
}

}  // namespace
