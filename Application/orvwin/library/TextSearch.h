// Text search of the Find dialog: a pattern found in a text as a substring,
// as whole words, or by how its first word sounds.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>
#include "ShellServices.h"

// Options (the low bits of the Find dialog's options).
#define MATCH_CASE 1
#define MATCH_WHOLE_WORDS 2
#define MATCH_SOUNDS_LIKE 4

#define SEARCH_MAX_WORDS 100    // word starts recorded; the hundredth is empty
#define SEARCH_TEXT_CHARS 1000  // normalised text, NUL included
#define SEARCH_PATTERN_CHARS 80

// TRUE when the pattern occurs in the text. A sound match is logged (debug)
// through the shell when one is given.
bool MatchText(const wchar_t* text, const wchar_t* pattern, uint32_t options, ShellServices* shell = nullptr);
// A number for how an English word sounds; 0 for a word without letters.
uint32_t PhoneticKey(const wchar_t* word);

namespace search {
// " word word ... " with at most 99 words; starts receives each word's
// position (the last one at the closing blank when the text was cut).
std::wstring NormaliseText(const wchar_t* text, std::vector<size_t>* starts);
// "word word" (a blank after the last word when the pattern ends in a
// separator).
std::wstring NormalisePattern(const wchar_t* pattern);
}
