// The test page's placement and paper-size rules.
#include <gtest/gtest.h>

#include "TestPage.h"
#include <climits>

namespace {

// One page size in dots and the placement expected for the 640 x 192 picture that the loop passes
// in.
struct FitCase {
    int pageWidth, pageHeight;
    testpage::Placement want;
};

TEST(TestPage, PictureIsFittedAndCentred) {
    // Placements read x, y, width, height. In the first row x is (4000 - 640) / 2 = 1680 and y is
    // (3000 - 192) / 2 = 1404.
    const FitCase cases[] = {
        {4000, 3000, {1680, 1404, 640, 192}},  // fits: never enlarged
        {320, 1000, {0, 452, 320, 96}},        // too wide: scaled by width
        {640, 192, {0, 0, 640, 192}},          // exactly the page
        {1280, 100, {474, 0, 333, 100}},       // too tall only: 640 * 100 / 192 = 333.3
        {320, 50, {77, 0, 167, 50}},           // too wide, then still too tall: 320 * 50 / 96 = 166.7
        {641, 193, {1, 1, 640, 192}},          // half dots round away from zero
        {0, 0, {0, 0, 0, 0}},                  // no printable area: nothing left to draw
    };
    for (const FitCase& c : cases) {
        testpage::Placement got = testpage::FitPicture(c.pageWidth, c.pageHeight, 640, 192);
        EXPECT_EQ(c.want.x, got.x) << c.pageWidth << " x " << c.pageHeight;
        EXPECT_EQ(c.want.y, got.y) << c.pageWidth << " x " << c.pageHeight;
        EXPECT_EQ(c.want.width, got.width) << c.pageWidth << " x " << c.pageHeight;
        EXPECT_EQ(c.want.height, got.height) << c.pageWidth << " x " << c.pageHeight;
    }
}

TEST(TestPage, PaperSizeMustBeAWholeNumber) {
    // The rows sit on both edges of int. -1 is accepted here because the parser only judges the
    // text; CheckPaperSize is what refuses it.
    struct Case {
        const wchar_t* arg;
        bool ok;
        int value;
    } cases[] = {
        {L"9", true, 9},           {L"+256", true, 256},       {L"-1", true, -1}, {L"2147483647", true, 2147483647},
        {L"2147483648", false, 0}, {L"-2147483649", false, 0}, {L"", false, 0},   {L"abc", false, 0},
        {L"9a", false, 0},         {L"1.5", false, 0},         {L"-", false, 0},  {L" 9", false, 0},
    };
    for (const Case& c : cases) {
        // A value that no row expects, so a write on a refused argument would show.
        int value = 12345;
        std::wstring error;
        EXPECT_EQ(c.ok, testpage::ParsePaperSize(c.arg, &value, &error)) << testing::PrintToString(c.arg);
        if (c.ok) {
            EXPECT_EQ(c.value, value);
            EXPECT_TRUE(error.empty());
        } else {
            EXPECT_EQ(12345, value) << "left as it was";
            EXPECT_EQ(L"'" + std::wstring(c.arg) + L"' is not a valid integer value", error);
        }
    }
    std::wstring error;
    int value = 0;
    // A null argument is treated as empty text, hence the message with nothing between the quotes.
    EXPECT_FALSE(testpage::ParsePaperSize(nullptr, &value, &error));
    EXPECT_EQ(L"'' is not a valid integer value", error);
}

TEST(TestPage, PaperSizeMustFitTheDeviceMode) {
    // 65545 is 65536 + 9: cut to 16 bits it would pass as paper 9, so the check has to see the
    // whole int.
    const struct {
        int value;
        bool ok;
    } cases[] = {{1, true}, {9, true}, {256, true}, {32767, true},
                 {0, false}, {-1, false}, {32768, false}, {65545, false}, {INT_MAX, false}, {INT_MIN, false}};
    for (const auto& c : cases) {
        // Fresh for each row, so text left by a refused value cannot hide that an accepted one
        // must leave it empty.
        std::wstring error;
        EXPECT_EQ(c.ok, testpage::CheckPaperSize(c.value, &error)) << c.value;
        EXPECT_EQ(c.ok ? L"" : L"'" + std::to_wstring(c.value) + L"' is not a paper size number (1 to 32767)", error);
    }
}

}  // namespace
