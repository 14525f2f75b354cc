// Normalised texts and patterns, and the phonetic key.
#include "TextSearch.h"

#include <cwchar>
#include <string>
#include <vector>

namespace {

const size_t kTextChars = 1000;
const size_t kPatternChars = 80;
const size_t kMaxWords = 100;

bool IsWordChar(wchar_t c) { return c > L' ' && IsCharAlphaNumericW(c); }

// A blank, the words joined by single blanks, a blank; the start of each
// recorded word. The hundredth word ends the text.
std::wstring NormaliseText(const wchar_t* text, std::vector<size_t>* starts) {
    std::wstring out = L" ";
    for (const wchar_t* p = text ? text : L""; *p;) {
        while (*p && !IsWordChar(*p)) ++p;
        if (!*p) break;
        if (starts->size() + 1 >= kMaxWords) break;
        std::wstring word;
        while (*p && IsWordChar(*p)) word += *p++;
        if (out.size() + word.size() + 1 >= kTextChars) break;
        starts->push_back(out.size());
        out += word;
        out += L' ';
    }
    starts->push_back(out.size() - 1);  // the closing blank: an empty word
    return out;
}

std::wstring NormalisePattern(const wchar_t* pattern) {
    std::wstring out;
    bool pendingBlank = false;
    for (const wchar_t* p = pattern ? pattern : L""; *p && out.size() + 1 < kPatternChars; ++p) {
        if (IsWordChar(*p)) {
            if (pendingBlank && !out.empty()) out += L' ';
            pendingBlank = false;
            out += *p;
        } else {
            pendingBlank = true;
        }
    }
    if (pendingBlank && !out.empty() && out.size() + 1 < kPatternChars) out += L' ';
    return out;
}

void Lower(std::wstring& s) {
    if (!s.empty()) CharLowerBuffW(&s[0], static_cast<DWORD>(s.size()));
}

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
    }
    return 0;
}

bool SilentPair(wchar_t c, wchar_t n) {
    static const wchar_t kPairs[][2] = {{L't', L's'}, {L't', L'z'}, {L'g', L'h'}, {L'k', L'n'},
                                        {L'p', L'n'}, {L'p', L't'}, {L'p', L'f'}};
    for (const auto& pair : kPairs)
        if (pair[0] == c && pair[1] == n) return true;
    return false;
}

wchar_t MergedPair(wchar_t c, wchar_t n) {
    if (c == L'p' && n == L'h') return L'f';
    if (c == L'c' && n == L'k') return L'k';
    if (c == L'n' && n == L'g') return L'n';
    return 0;
}

}  // namespace

uint32_t PhoneticKey(const wchar_t* word) {
    std::wstring letters;
    for (const wchar_t* p = word ? word : L""; *p > L' '; ++p)
        if (IsCharAlphaW(*p)) letters += *p;
    if (letters.empty()) return 0;
    uint32_t key = static_cast<uint32_t>(LetterCode(letters[0]));
    wchar_t previous = letters[0];
    size_t i = 1;
    for (int step = 0; step < 8 && i < letters.size(); ++step) {
        wchar_t c = letters[i];
        const wchar_t n = i + 1 < letters.size() ? letters[i + 1] : 0;
        if (SilentPair(c, n)) {
            ++i;  // n is the next step's letter
            continue;
        }
        ++i;
        if (wchar_t merged = MergedPair(c, n)) {
            c = merged;
            ++i;
        }
        if (c >= L'a' && c <= L'z') {
            const int code = LetterCode(c);
            if (code != 0 && c != previous) key = key * 11u + static_cast<uint32_t>(code);
            previous = c;
        }
    }
    return key;
}

BOOL MatchText(const wchar_t* text, const wchar_t* pattern, uint32_t options, ShellServices* shell) {
    std::vector<size_t> starts;
    std::wstring t = NormaliseText(text, &starts);
    std::wstring p = NormalisePattern(pattern);
    if (!(options & MATCH_CASE)) {
        Lower(t);
        Lower(p);
    }
    const std::wstring needle = (options & MATCH_WHOLE_WORDS) ? L" " + p + L" " : p;
    if (t.find(needle) != std::wstring::npos) return TRUE;
    if (!(options & MATCH_SOUNDS_LIKE)) return FALSE;
    if (options & MATCH_CASE) {
        Lower(t);
        Lower(p);
    }
    const uint32_t key = PhoneticKey(p.c_str());
    for (size_t start : starts) {
        if (PhoneticKey(t.c_str() + start) != key) continue;
        const size_t end = t.find(L' ', start);
        ShellLogf(shell, ShellLog::Debug, L"%s matches %s\n", pattern ? pattern : L"",
                  t.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start).c_str());
        return TRUE;
    }
    return FALSE;
}
