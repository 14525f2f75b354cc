/*
 * Decides whether a text contains a pattern, first by its characters and then, when asked, by
 * sound. MatchText reduces both sides to words parted by single blanks, so punctuation and spacing
 * don't count, and looks for one in the other. If that fails under MATCH_SOUNDS_LIKE, it compares
 * the pattern's phonetic key with those of the words whose start offsets NormaliseText collected.
 * Lower-casing comes before the keys, because the letter codes cover lower case alone.
 */
#include "TextSearch.h"

#include <cwchar>

namespace {

bool IsWordChar(wchar_t c) { return c > L' ' && IsCharAlphaNumericW(c); }

void Lower(std::wstring& s) {
    if (!s.empty()) CharLowerBuffW(&s[0], static_cast<DWORD>(s.size()));
}

// Codes run from 1 to 10, so each fits one base 11 digit of the key; vowels, h, w, y and capitals
// give 0 and add no digit.
int LetterCode(wchar_t c) {
    switch (c) {
        case L'c':
        case L'k':
        case L'q':
        case L's':
        case L'x':
        case L'z': return 1;
        case L'd':
        case L't': return 2;
        case L'f':
        case L'v': return 3;
        case L'g':
        case L'j': return 4;
        case L'b': return 5;
        case L'l': return 6;
        case L'm': return 7;
        case L'n': return 8;
        case L'p': return 9;
        case L'r': return 10;
        default: return 0;
    }
}

bool SilentPair(wchar_t c, wchar_t n) {
    static const wchar_t* const kPairs[] = {L"ts", L"tz", L"gh", L"kn", L"pn", L"pt", L"pf"};
    for (const wchar_t* p : kPairs)
        if (c == p[0] && n == p[1]) return true;
    return false;
}

// The letter a merged pair stands for, or 0.
wchar_t MergedPair(wchar_t c, wchar_t n) {
    if (c == L'p' && n == L'h') return L'f';
    if (c == L'c' && n == L'k') return L'k';
    if (c == L'n' && n == L'g') return L'n';
    return 0;
}

}  // namespace

namespace search {

// "Re: Foo-bar" becomes " Re Foo bar " with starts 1, 4 and 8. The blanks at both ends let a
// whole-word search find the first and last word too.
std::wstring NormaliseText(const wchar_t* text, std::vector<size_t>* starts) {
    std::wstring out = L" ";
    starts->clear();
    const wchar_t* p = text ? text : L"";
    while (*p) {
        while (*p && !IsWordChar(*p)) ++p;
        if (!*p) break;
        if (starts->size() == SEARCH_MAX_WORDS - 1) {
            // The hundredth word is not taken: its start is the closing blank.
            break;
        }
        size_t start = out.size();
        std::wstring word;
        while (*p && IsWordChar(*p)) word += *p++;
        // Counts the word, its closing blank and a terminator; a word that doesn't fit ends the
        // text, and the words before it stay.
        if (start + word.size() + 2 > SEARCH_TEXT_CHARS) break;
        starts->push_back(start);
        out += word;
        out += L' ';
    }
    if (starts->size() == SEARCH_MAX_WORDS - 1) starts->push_back(out.size() - 1);
    return out;
}

std::wstring NormalisePattern(const wchar_t* pattern) {
    std::wstring out;
    const wchar_t* p = pattern ? pattern : L"";
    bool endsInSeparator = false;
    while (*p) {
        if (IsWordChar(*p)) {
            if (endsInSeparator && !out.empty()) out += L' ';
            endsInSeparator = false;
            out += *p;
        } else {
            endsInSeparator = true;
        }
        ++p;
    }
    // A closing separator stays as one blank, so "foo-" finds "foo" at the end of a word but not
    // inside "foobar".
    if (endsInSeparator && !out.empty()) out += L' ';
    if (out.size() > SEARCH_PATTERN_CHARS - 3) out.resize(SEARCH_PATTERN_CHARS - 3);
    return out;
}

}  // namespace search

// Reads up to the first blank, so it accepts a pointer into a longer text. "smith" gives 1 for s,
// 1 * 11 + 7 = 18 with m and 18 * 11 + 2 = 200 with t; "smyth" gives the same.
uint32_t PhoneticKey(const wchar_t* word) {
    std::wstring letters;
    for (const wchar_t* p = word ? word : L""; *p > L' '; ++p)
        if (IsCharAlphaW(*p)) letters += *p;
    if (letters.empty()) return 0;
    uint32_t key = static_cast<uint32_t>(LetterCode(letters[0]));
    wchar_t previous = letters[0];
    size_t i = 1;
    // The first digit and eight more stay below 11^9 = 2357947691, so the key fits 32 bits. Vowels
    // and silent letters use up steps too.
    for (int step = 0; step < 8 && i < letters.size(); ++step) {
        wchar_t c = letters[i];
        wchar_t n = i + 1 < letters.size() ? letters[i + 1] : 0;
        if (SilentPair(c, n)) {
            ++i;
            continue;
        }
        if (wchar_t merged = MergedPair(c, n)) {
            c = merged;
            i += 2;
        } else {
            ++i;
        }
        if (c >= L'a' && c <= L'z') {
            int code = LetterCode(c);
            // Compares letters, not codes: "ss" counts once, "sc" twice.
            if (code && c != previous) key = key * 11u + static_cast<uint32_t>(code);
            previous = c;
        }
    }
    return key;
}

bool MatchText(const wchar_t* text, const wchar_t* pattern, uint32_t options, ShellServices* shell) {
    std::vector<size_t> starts;
    std::wstring norm = search::NormaliseText(text, &starts);
    std::wstring pat = search::NormalisePattern(pattern);
    if (!(options & MATCH_CASE)) {
        Lower(norm);
        Lower(pat);
    }
    std::wstring needle = options & MATCH_WHOLE_WORDS ? L" " + pat + L" " : pat;
    if (norm.find(needle) != std::wstring::npos) return true;
    if (!(options & MATCH_SOUNDS_LIKE)) return false;
    if (options & MATCH_CASE) {
        Lower(norm);
        Lower(pat);
    }
    // The key stops at the first blank, so just the pattern's first word is compared by sound.
    uint32_t key = PhoneticKey(pat.c_str());
    // A pattern without letters sounds like nothing (every number would match it).
    if (key == 0) return false;
    for (size_t start : starts) {
        if (PhoneticKey(norm.c_str() + start) != key) continue;
        // Lower-casing kept the length, so the starts still fit, and a blank follows each word.
        size_t end = norm.find(L' ', start);
        ShellLogf(shell, ShellLog::Debug, L"%s matches %s\n", pat.c_str(), norm.substr(start, end - start).c_str());
        return true;
    }
    return false;
}
