// Text search: substring, whole words, phonetic keys and sounds-like matches.
#include "OrvTest.h"

#include "TextSearch.h"

namespace {

TEST(TextSearch, PhoneticKeys) {
    const struct {
        const wchar_t* word;
        uint32_t key;
    } cases[] = {{L"smith", 200}, {L"smyth", 200},     {L"meyer", 87},    {L"maier", 87}, {L"jon", 52},
                 {L"john", 52},   {L"philips", 12805}, {L"filips", 4819}, {L"42", 0},     {L"", 0}};
    for (const auto& c : cases) EXPECT_EQ(PhoneticKey(c.word), c.key) << orvtest::Narrow(c.word);
}

TEST(TextSearch, Matches) {
    const struct {
        const wchar_t *text, *pattern;
        uint32_t options;
        BOOL found;
    } cases[] = {
        {L"Stuart Smith", L"art", 0, TRUE},
        {L"Stuart Smith", L"art", MATCH_WHOLE_WORDS, FALSE},
        {L"Stuart Smith", L"smith", MATCH_WHOLE_WORDS, TRUE},
        {L"Stuart Smith", L"SMITH", MATCH_CASE, FALSE},
        {L"Anna  Maria, Berg", L"maria berg", MATCH_WHOLE_WORDS, TRUE},
        {L"O'Neil", L"Neil", MATCH_WHOLE_WORDS, TRUE},
        {L"Mrs Maier", L"Meyer", MATCH_SOUNDS_LIKE, TRUE},
        {L"Mrs Maier", L"MEYER", MATCH_CASE | MATCH_SOUNDS_LIKE, TRUE},
        {L"Mrs Maier", L"Meyer", 0, FALSE},
        {L"anything", L"--", 0, TRUE},  // an empty pattern is in every text
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchText(c.text, c.pattern, c.options), c.found)
            << orvtest::Narrow(c.text) << " / " << orvtest::Narrow(c.pattern) << " " << c.options;
    // Words from the hundredth on are not searched.
    std::wstring many;
    for (int i = 0; i < 99; ++i) many += L"w ";
    EXPECT_TRUE(MatchText((many + L"last").c_str(), L"w", MATCH_WHOLE_WORDS));
    EXPECT_FALSE(MatchText((many + L"last").c_str(), L"last", 0));
}

}  // namespace
