// Text search: keys checked against values worked out by hand from the letter
// classes, and MatchText's three ways of finding a pattern.
#include <gtest/gtest.h>

#include "OrvTest.h"
#include "ShellRecorder.h"
#include "TextSearch.h"

namespace {

using orvtest::Narrow;

TEST(PhoneticKey, KnownWords) {
    const struct {
        const wchar_t* word;
        uint32_t key;
    } cases[] = {
        {L"smith", 200},
        {L"smyth", 200},
        {L"meyer", 87},
        {L"maier", 87},
        {L"jon", 52},
        {L"john", 52},
        // The first letter never pairs with the next: ph stays p then h.
        {L"philips", 12805},
        {L"filips", 4819},
        // Silent and merged pairs after the first letter: "ts" drops t, "ck" is k, "ng" is n.
        {L"bats", 5 * 11 + 1},
        {L"back", 5 * 11 + 1},
        {L"bang", 5 * 11 + 8},
        // A repeated letter counts once; two letters of one class both count.
        {L"bell", 5 * 11 + 6},
        {L"ckx", (1u * 11 + 1) * 11 + 1},
        // Punctuation inside is skipped; a blank ends the word; no letter is 0.
        {L"o'neil", (0u * 11 + 8) * 11 + 6},
        {L"ab cd", 5},
        {L"1234", 0},
        {L"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(PhoneticKey(c.word), c.key) << Narrow(c.word);
}

TEST(PhoneticKey, OnlyNineLettersCountAndTheKeyWraps) {
    EXPECT_EQ(PhoneticKey(L"bdbdbdbdbx"), PhoneticKey(L"bdbdbdbdbz"));
    EXPECT_NE(PhoneticKey(L"bdbdbdbdb"), PhoneticKey(L"bdbdbdbdt"));
    uint32_t key = 5;
    for (int i = 0; i < 8; ++i) key = key * 11u + (i % 2 ? 5u : 2u);
    EXPECT_EQ(PhoneticKey(L"bdbdbdbdb"), key);
}

TEST(MatchText, Table) {
    const struct {
        const wchar_t* text;
        const wchar_t* pattern;
        uint32_t options;
        bool found;
    } cases[] = {
        {L"Stuart Smith", L"art", 0, true},
        {L"Stuart Smith", L"art", MATCH_WHOLE_WORDS, false},
        {L"Stuart Smith", L"stuart", MATCH_WHOLE_WORDS, true},
        {L"Stuart   Smith,\r\nLondon", L"stuart smith london", MATCH_WHOLE_WORDS, true},
        {L"Stuart Smith", L"smith stuart", MATCH_WHOLE_WORDS, false},
        {L"Stuart Smith", L"SMITH", MATCH_CASE, false},
        {L"Stuart Smith", L"Smith", MATCH_CASE, true},
        {L"O'Neil", L"neil", MATCH_WHOLE_WORDS, true},
        {L"Mr Smyth", L"Smith", MATCH_SOUNDS_LIKE, true},
        {L"Mr Smyth", L"Smith", 0, false},
        {L"Mr Smyth", L"SMITH", MATCH_CASE | MATCH_SOUNDS_LIKE, true},
        {L"Anna Maier", L"meyer", MATCH_SOUNDS_LIKE | MATCH_WHOLE_WORDS, true},
        {L"Philips", L"Filips", MATCH_SOUNDS_LIKE, false},
        {L"anything", L"!!", 0, true},
        {L"anything", L"!!", MATCH_WHOLE_WORDS, false},
        {L"Room 101", L"555", MATCH_SOUNDS_LIKE, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchText(c.text, c.pattern, c.options) != FALSE, c.found)
            << Narrow(c.text) << " / " << Narrow(c.pattern) << " / " << c.options;
}

TEST(MatchText, WordsFromTheHundredthOnAreNotSearched) {
    std::wstring text;
    for (int i = 1; i <= 120; ++i) text += L"w" + std::to_wstring(i) + L" ";
    EXPECT_TRUE(MatchText(text.c_str(), L"w99", MATCH_WHOLE_WORDS));
    EXPECT_FALSE(MatchText(text.c_str(), L"w100", MATCH_WHOLE_WORDS));
    EXPECT_FALSE(MatchText(text.c_str(), L"w120", 0));
}

TEST(MatchText, ASoundMatchIsLogged) {
    ShellRecorder shell;
    EXPECT_TRUE(MatchText(L"Jon Doe", L"John", MATCH_SOUNDS_LIKE, &shell));
    ASSERT_EQ(shell.log.size(), 1u);
    EXPECT_EQ(shell.log[0].text, L"john matches jon\n");
    EXPECT_EQ(shell.log[0].level, ShellLog::Debug);
}

}  // namespace
