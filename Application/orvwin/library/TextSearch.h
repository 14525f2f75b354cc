// Text search of the Find dialog: a pattern found in a text as a substring,
// as whole words, or by how its first word sounds.
#pragma once
#include <windows.h>
#include <cstdint>

#include "ShellServices.h"

// Options: match case, whole words only, sounds like.
#define MATCH_CASE 0x1
#define MATCH_WHOLE_WORDS 0x2
#define MATCH_SOUNDS_LIKE 0x4

// TRUE when the pattern was found; a sounds-like match is logged through
// the shell (may be null).
BOOL MatchText(const wchar_t* text, const wchar_t* pattern, uint32_t options, ShellServices* shell = nullptr);
// A key of how a word sounds in English; 0 for a word without letters.
uint32_t PhoneticKey(const wchar_t* word);
