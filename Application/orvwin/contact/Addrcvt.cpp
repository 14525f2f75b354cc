// Address text conversion: classifies the lines of an address text (name,
// occupation, company, street, city line, country), splits the name and the
// city line into fields and chooses the record's layout country. Postcodes
// it does not know itself are left to the support library's address finder.
#include "Addrcvt.h"

#include "orvutil.h"

#include <cstring>
#include <cwchar>
#include <string>

namespace {

const int kLines = ADDRESS_LINE_COUNT;
const size_t kFieldMax = CONTACT_FIELD_CHARS - 1;  // 79 characters
// Words after the tenth are dropped by SplitWords, so a very long name loses its end.
const int kMaxWords = 10;

// These tests know ASCII only; a line that starts with an accented letter does not count as
// starting with a letter.
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }
// Code 0 is left out on purpose of the loops that skip with this test: they stop at the
// terminator.
bool IsLow(wchar_t c) { return c >= 1 && c <= 32; }
wchar_t AsciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? c - 32 : c; }

// A string shorter than the prefix fails at its terminator, so nothing past its end is read.
bool StartsNoCase(const wchar_t* s, const wchar_t* prefix) {
    for (; *prefix; ++s, ++prefix)
        if (AsciiUpper(*s) != AsciiUpper(*prefix)) return false;
    return true;
}

bool EqualNoCase(const wchar_t* a, const wchar_t* b) { return StartsNoCase(a, b) && wcslen(a) == wcslen(b); }

const wchar_t* const kTitles[] = {L"Mr.", L"Mrs.", L"Miss", L"Ms.", L"Dr.", L"Mr. and Mrs.", L"Mr. & Mrs.", L"Rev."};
// Written in capitals because FindCompanyLine compares them with a capitalised copy of the line.
// Forms with and without the full stop are both needed, as the match must be followed by a blank
// or the end.
const wchar_t* const kCompanyWords[] = {L"CO.", L"INC.", L"CORP.", L"LTD.", L"CO", L"INC", L"CORP", L"LTD", L"C/O"};

// One conversion of an address text into a record: the lines' terminated
// copies and what has been found in them so far.
class Conversion {
public:
    // The caller's line texts need not be terminated, so whole arrays are copied and a terminator
    // added; the wide string functions can then be used on the copies. Tags are not copied but
    // stay in the caller's lines. The record may be NULL here.
    Conversion(ContactRecord* r, ADDRESS_LINE* l) : record(r), lines(l) {
        for (int i = 0; i < kLines; ++i) {
            std::memcpy(text[i], lines[i].text, sizeof lines[i].text);
            text[i][ADDRESS_LINE_CHARS] = 0;
        }
    }

    // Skips leading codes 1 to 32 of src and copies at most count characters
    // (never more than 79) into an address field.
    void CopyAddressField(int field, const wchar_t* src, size_t count = kFieldMax) {
        while (IsLow(*src)) ++src;
        // The limit counts from the first character kept, not from src, so a caller that measures
        // from the start of a line must take off its leading blanks.
        if (count > kFieldMax) count = kFieldMax;
        wchar_t* dst = record->address[field];
        size_t n = 0;
        while (n < count && src[n]) {
            dst[n] = src[n];
            ++n;
        }
        dst[n] = 0;
    }

    void SetField(int field, const std::wstring& s) { CopyAddressField(field, s.c_str(), s.size()); }

    // A reference into the caller's array: a tag set here outlives the conversion, and
    // SwapNameAndCompany depends on that.
    uint32_t& Tag(int i) { return lines[i].tag; }
    // Lines past the tenth count as tagged.
    bool Tagged(int i) { return i < 0 || i >= kLines || Tag(i) != 0; }
    int FirstTagged(uint32_t tag) {
        for (int i = 0; i < kLines; ++i)
            if (Tag(i) == tag) return i;
        return -1;
    }

    // Words of the first 80 characters, separated by blanks; at most 10, each
    // cut to 79 characters.
    int SplitWords(const wchar_t* text, std::wstring* words) {
        // The words array must have room for ten strings.
        size_t len = wcsnlen(text, 80);
        int count = 0;
        size_t i = 0;
        while (count < kMaxWords) {
            while (i < len && text[i] == L' ') ++i;
            if (i >= len) break;
            size_t s = i;
            while (i < len && text[i] != L' ') ++i;
            words[count++] = std::wstring(text + s, (i - s) > kFieldMax ? kFieldMax : i - s);
        }
        return count;
    }

    // Gives the tag to the untagged line that contains the most of the texts, compared with case.
    // The upper line wins a tie, and no match tags nothing. With "Austin", "TX" and "78701", a
    // city line holding all three beats a street line that holds only "Austin".
    void TagGroup(uint32_t tag, const wchar_t* const* texts, int n) {
        int best = -1, bestCount = 0;
        for (int i = 0; i < kLines; ++i) {
            if (Tag(i)) continue;
            int c = 0;
            // Empty texts are passed over because wcsstr finds an empty string in every line.
            for (int k = 0; k < n; ++k)
                if (texts[k][0] && wcsstr(text[i], texts[k])) ++c;
            if (c > bestCount) {
                best = i;
                bestCount = c;
            }
        }
        if (best >= 0) {
            Tag(best) = tag;
            // Remembering the line here limits the ZIP search that follows to it.
            if (tag == ALT_CITY) city = best;
        }
    }

    void TagWordsOf(uint32_t tag, int field) {
        std::wstring words[kMaxWords];
        int n = SplitWords(record->address[field], words);
        // The pointers lead into the local words, which live until TagGroup has returned.
        const wchar_t* texts[kMaxWords];
        for (int k = 0; k < n; ++k) texts[k] = words[k].c_str();
        TagGroup(tag, texts, n);
    }

    // Finds again the lines that an existing record's fields came from. The order matters: a line
    // claimed by one group is closed to the groups after it. Needs a record.
    void TagLinesFromRecord() {
        ContactRecord* r = record;
        const wchar_t* names[] = {r->address[CF_TITLE], r->address[CF_FIRST_NAME], r->address[CF_MIDDLE_NAME],
                                  r->address[CF_LAST_NAME]};
        TagGroup(ALT_NAME, names, 4);
        TagWordsOf(ALT_OCCUPATION, CF_OCCUPATION);
        TagWordsOf(ALT_COMPANY, CF_COMPANY);
        TagWordsOf(ALT_ADDRESS1, CF_ADDRESS1);
        TagWordsOf(ALT_ADDRESS2, CF_ADDRESS2);
        const wchar_t* city[] = {r->address[CF_CITY], r->address[CF_STATE], r->address[CF_ZIP]};
        TagGroup(ALT_CITY, city, 3);
        const wchar_t* country[] = {r->address[CF_COUNTRY]};
        TagGroup(ALT_COUNTRY, country, 1);
    }

    // A line ending in a 5-digit or 5+4-digit ZIP code. The first line from the
    // bottom that ends in such digits decides.
    bool FindZipLine(int onlyLine) {
        // A negative onlyLine searches all lines. For "Austin, TX 78701-1234" the last run has
        // four digits after a hyphen and the run before it five, so the code starts at 11 and is
        // 10 long. Runs of other lengths send the search on to the line above.
        for (int i = kLines - 1; i >= 0; --i) {
            if (onlyLine >= 0 && i != onlyLine) continue;
            const wchar_t* t = text[i];
            size_t end = wcslen(t);
            while (end > 0 && t[end - 1] == L' ') --end;
            size_t d = end;
            while (d > 0 && IsDigit(t[d - 1])) --d;
            size_t start;
            if (end - d == 5) {
                start = d;
            } else if (end - d == 4 && d > 0 && t[d - 1] == L'-') {
                size_t e = d - 1, d2 = e;
                while (d2 > 0 && IsDigit(t[d2 - 1])) --d2;
                if (e - d2 != 5) continue;
                start = d2;
            } else {
                continue;
            }
            // Digits joined to other text, as in "TX78701", end the whole search; lines higher up
            // are not tried.
            if (start > 0 && t[start - 1] != L' ' && t[start - 1] != L'\t') return false;
            city = i;
            codeStart = start;
            codeLen = end - start;
            return true;
        }
        return false;
    }

    // Four digits, a blank, two letters and a blank at the start of a line.
    bool FindFourDigitPostcode() {
        // Searches from the top, whatever city line the record suggested. "1012 AB Amsterdam"
        // gives start 0 and length 7, the inner blank included. The && chain stops at the
        // terminator, so short lines are not read past their end.
        for (int i = 0; i < kLines; ++i) {
            const wchar_t* t = text[i];
            size_t p = 0;
            while (IsLow(t[p])) ++p;
            if (!(IsDigit(t[p]) && IsDigit(t[p + 1]) && IsDigit(t[p + 2]) && IsDigit(t[p + 3]) && t[p + 4] == L' '))
                continue;
            size_t q = p + 5;
            while (IsLow(t[q])) ++q;
            if (!(IsLetter(t[q]) && IsLetter(t[q + 1]) && t[q + 2] == L' ')) continue;
            city = i;
            codeStart = p;
            codeLen = q + 2 - p;
            return true;
        }
        return false;
    }

    // Takes the blanks out of the postcode, so "1012 AB" is stored as "1012AB". Needs a record and
    // the position left by FindFourDigitPostcode.
    void StorePackedPostcode() {
        std::wstring packed;
        for (size_t k = 0; k < codeLen; ++k) {
            wchar_t c = text[city][codeStart + k];
            if (c > 32) packed += c;
        }
        SetField(CF_PACKED_ZIP, packed);
    }

    // Needs city, codeStart and codeLen from one of the two postcode searches, and a record to
    // write to. Tagging the city line first keeps the later searches off it.
    void ParsePostcodeLine() {
        const wchar_t* t = text[city];
        Tag(city) = ALT_CITY;
        CopyAddressField(CF_ZIP, t + codeStart, codeLen);
        if (country == LAYOUT_COUNTRY_FOUR_DIGIT) {
            const wchar_t* rest = t + codeStart + codeLen;
            while (*rest == L' ') ++rest;
            CopyAddressField(CF_CITY, rest);
            return;
        }
        // US: the letters before the ZIP are the state, the text before them the city.
        long j = static_cast<long>(codeStart) - 1;
        while (j >= 0 && !IsLetter(t[j])) --j;
        // Without letters before the ZIP, state and city keep what the record held.
        if (j < 0) return;
        long stateEnd = j;
        while (j >= 0 && IsLetter(t[j])) --j;
        // The line is read backwards. In "Austin, TX 78701" the code starts at 11, stateEnd is 9
        // and j stops at 7, so two characters from 8 are the state. The next loop then passes the
        // blank and the comma and stops on the "n" at 5.
        CopyAddressField(CF_STATE, t + j + 1, static_cast<size_t>(stateEnd - j));
        while (j >= 0 && !IsLetter(t[j])) --j;
        if (j < 0) return;
        // The count runs from the first character after the leading blanks.
        long lead = 0;
        while (IsLow(t[lead])) ++lead;
        // CopyAddressField skips the leading blanks before it counts. In "  Austin, TX 78701" j is
        // 7 and lead is 2, which gives 6; a count of 8 would take the comma and blank along.
        CopyAddressField(CF_CITY, t + lead, static_cast<size_t>(j + 1 - lead));
    }

    bool StartsStreet(const wchar_t* t) {
        return IsDigit(t[0]) || StartsNoCase(t, L"PO") || StartsNoCase(t, L"P.O.") || StartsNoCase(t, L"P O ");
    }

    // Unless the record already showed the street, only the two lines above the city are looked
    // at, the nearer one first. With "12 Main St", "Suite 4" and the city line, the nearer line
    // fails the test, the upper one becomes the first address line and "Suite 4" the second.
    void FindStreetLines() {
        int a1 = FirstTagged(ALT_ADDRESS1);
        if (a1 < 0) {
            for (int k = city - 1; k >= 0 && k >= city - 2; --k) {
                if (StartsStreet(text[k])) {
                    a1 = k;
                    Tag(k) = ALT_ADDRESS1;
                    if (k == city - 2) Tag(city - 1) = ALT_ADDRESS2;
                    break;
                }
            }
        }
        if (a1 >= 0) CopyAddressField(CF_ADDRESS1, text[a1]);
        int a2 = FirstTagged(ALT_ADDRESS2);
        if (a2 >= 0) CopyAddressField(CF_ADDRESS2, text[a2]);
    }

    bool IsTitle(const std::wstring& w) {
        for (const wchar_t* t : kTitles)
            if (EqualNoCase(w.c_str(), t)) return true;
        return false;
    }

    // The longest title that begins t, or NULL.
    const wchar_t* TitleAtStart(const wchar_t* t) {
        // "Mr. and Mrs. Smith" begins with both "Mr." and "Mr. and Mrs."; taking the longer keeps
        // "and Mrs." out of the name.
        const wchar_t* best = nullptr;
        for (const wchar_t* title : kTitles)
            if (StartsNoCase(t, title) && (!best || wcslen(title) > wcslen(best))) best = title;
        return best;
    }

    // Shares the words from start on among the name fields by their number. Fields that get no
    // word keep their old contents, and so does the whole name if there are no words.
    void SplitName(const wchar_t* text, size_t start) {
        std::wstring words[kMaxWords];
        int n = SplitWords(text + start, words);
        int w = 0;
        if (n > 0 && IsTitle(words[0])) {
            SetField(CF_TITLE, words[0]);
            w = 1;
        }
        int left = n - w;
        const std::wstring* v = words + w;
        if (left == 1) {
            // A lone word after a title is a last name, otherwise a first name. The title may have
            // been stored by the caller, which is why FindNameLine writes it before calling here.
            SetField(record->address[CF_TITLE][0] ? CF_LAST_NAME : CF_FIRST_NAME, v[0]);
        } else if (left == 2) {
            SetField(CF_FIRST_NAME, v[0]);
            SetField(CF_LAST_NAME, v[1]);
        } else if (left == 3) {
            SetField(CF_FIRST_NAME, v[0]);
            SetField(CF_MIDDLE_NAME, v[1]);
            SetField(CF_LAST_NAME, v[2]);
        } else if (left >= 4) {
            int last;
            // "John & Mary Smith" gives the first name "John & Mary" and the last name "Smith".
            // Without the joining word, "Anna Maria van Dyke" gives "Anna", "Maria" and "van
            // Dyke".
            if (v[1][0] == L'&' || EqualNoCase(v[1].c_str(), L"and")) {
                SetField(CF_FIRST_NAME, v[0] + L" " + v[1] + L" " + v[2]);
                last = 3;
            } else {
                SetField(CF_FIRST_NAME, v[0]);
                SetField(CF_MIDDLE_NAME, v[1]);
                last = 2;
            }
            std::wstring lastName = v[last];
            for (int k = last + 1; k < left; ++k)
                if (!v[k].empty()) lastName += L" " + v[k];
            SetField(CF_LAST_NAME, lastName);
        }
    }

    size_t SkipBlanks(const wchar_t* t) {
        size_t p = 0;
        while (t[p] == L' ') ++p;
        return p;
    }

    // A line already tagged from the record is split as it stands. Otherwise a line above the city
    // must show itself by "Attn:" or a title; names without either wait for FindNameLineFallback.
    void FindNameLine() {
        int n = FirstTagged(ALT_NAME);
        if (n >= 0) {
            const wchar_t* t = text[n];
            size_t p = SkipBlanks(t);
            SplitName(t, StartsNoCase(t + p, L"Attn:") ? p + 5 : 0);
            return;
        }
        for (int i = 0; i < city; ++i) {
            // Only the untagged lines at the top are candidates; the first tagged one ends the
            // search.
            if (Tag(i)) break;
            const wchar_t* t = text[i];
            size_t p = SkipBlanks(t);
            if (StartsNoCase(t + p, L"Attn:")) {
                Tag(i) = ALT_NAME;
                SplitName(t, p + 5);
                return;
            }
            if (const wchar_t* title = TitleAtStart(t + p)) {
                Tag(i) = ALT_NAME;
                // The title is stored as the table spells it, so "mr. smith" gives "Mr.".
                CopyAddressField(CF_TITLE, title);
                SplitName(t, p + wcslen(title));
                return;
            }
        }
    }

    void FindCompanyLine() {
        int c = FirstTagged(ALT_COMPANY);
        if (c >= 0) {
            CopyAddressField(CF_COMPANY, text[c]);
            return;
        }
        for (int i = 0; i < city; ++i) {
            if (Tag(i)) break;
            wchar_t up[ADDRESS_LINE_CHARS + 1];
            size_t len = wcslen(text[i]);
            // The copy includes the terminator, which wcsstr needs.
            for (size_t k = 0; k <= len; ++k) up[k] = AsciiUpper(text[i][k]);
            for (const wchar_t* word : kCompanyWords) {
                const wchar_t* at = wcsstr(up, word);
                // The word must stand alone: "Acme Co." matches, but in "Acme Company" the "CO" is
                // followed by a letter. Testing for the line's start first keeps at[-1] inside the
                // buffer.
                if (!at || at == up || at[-1] != L' ') continue;
                wchar_t after = at[wcslen(word)];
                if (after != 0 && after != L' ') continue;
                Tag(i) = ALT_COMPANY;
                CopyAddressField(CF_COMPANY, text[i]);
                return;
            }
        }
    }

    // Takes the first untagged line above the city that starts with a letter. It must run after
    // FindCompanyLine, or a company line at the top would be taken for the name.
    void FindNameLineFallback() {
        if (FirstTagged(ALT_NAME) >= 0) return;
        for (int i = 0; i < city; ++i) {
            if (!Tag(i) && IsLetter(text[i][0])) {
                Tag(i) = ALT_NAME;
                SplitName(text[i], 0);
                return;
            }
        }
    }

    void FindCompanyLineFallback() {
        if (FirstTagged(ALT_COMPANY) >= 0) return;
        int i = FirstTagged(ALT_NAME);
        if (i < 0) return;
        int c = -1;
        // The line above the name is preferred. Below it, two free lines give the second to the
        // company and leave the first for the occupation: "John Smith", "Manager", "Acme" makes
        // "Acme" the company. If only one is free, the company gets that one.
        if (i > 0 && !Tag(i - 1) && IsLetter(text[i - 1][0]))
            c = i - 1;
        else if (!Tagged(i + 1))
            c = Tagged(i + 2) ? i + 1 : i + 2;
        if (c < 0) return;
        Tag(c) = ALT_COMPANY;
        CopyAddressField(CF_COMPANY, text[c]);
    }

    // Runs last, as it takes a line that is left over: one directly below the name or directly
    // above the company. Tagged() counts an index past the end as taken, so text[i + 1] is not
    // reached there.
    void FindOccupationLine() {
        int o = FirstTagged(ALT_OCCUPATION);
        if (o >= 0) {
            CopyAddressField(CF_OCCUPATION, text[o]);
            return;
        }
        for (int i = 0; i < kLines; ++i) {
            int found = -1;
            if (Tag(i) == ALT_NAME && !Tagged(i + 1) && IsLetter(text[i + 1][0]))
                found = i + 1;
            else if (Tag(i) == ALT_COMPANY && i > 0 && !Tag(i - 1) && IsLetter(text[i - 1][0]))
                found = i - 1;
            if (found >= 0) {
                Tag(found) = ALT_OCCUPATION;
                CopyAddressField(CF_OCCUPATION, text[found]);
                return;
            }
        }
    }

    // No postcode line of our own: the finder may still know the postcode.
    void UseAddressFinder() {
        std::wstring joined;
        // Only the first six lines are passed on, without the empty ones.
        for (int i = 0; i < 6; ++i)
            if (text[i][0]) joined += std::wstring(text[i]) + L"\r\n";
        wchar_t slots[ORV_FINDADDR_SLOTS][ORV_FINDADDR_SLOT_CHARS] = {};
        int n = FindAddress(joined.c_str(), 255, 1, &slots[0][0]);
        SetDebugLocus("Addrcvt.cpp", __LINE__);
        _DebugMessage(L"FindAddress = %d\n", n);
        // This path creates no record, so a conversion that began without one returns NULL.
        if (!record) return;
        // No find clears both fields, so that a country and postcode from an earlier conversion
        // don't stay behind.
        if (n == 0) {
            record->address[CF_LAYOUT_COUNTRY][0] = 0;
            record->address[CF_PACKED_ZIP][0] = 0;
            return;
        }
        // The result of the finder is also the row of its answer. The row is cut at its first
        // blank: "7 1234 AB" would give country "7" and postcode "1234 AB". A row without a blank
        // changes nothing.
        const wchar_t* slot = slots[n];
        const wchar_t* blank = wcschr(slot, L' ');
        if (!blank) return;
        SetField(CF_LAYOUT_COUNTRY, std::wstring(slot, blank - slot));
        SetField(CF_PACKED_ZIP, std::wstring(blank + 1));
    }

    // May be NULL until ConvertAddressText creates one; nothing here deletes it.
    ContactRecord* record;
    ADDRESS_LINE* lines;
    wchar_t text[kLines][ADDRESS_LINE_CHARS + 1];  // terminated copies
    int city = -1;                                 // city-line index
    int country = 0;                               // layout country chosen
    size_t codeStart = 0, codeLen = 0;             // postcode in the city line
};

}  // namespace

// Fills the record from the lines and leaves each line's tag in the caller's array. Without a
// record a new one is made once a postcode line is found, and the caller gets its pointer. Without
// lines the record comes back unchanged.
ContactRecord* ConvertAddressText(ContactRecord* record, ADDRESS_LINE* lines, ShellServices* shell) {
    if (!lines) return record;
    Conversion c(record, lines);
    // Old tags must go first, since every search treats a tagged line as taken.
    for (int i = 0; i < kLines; ++i) lines[i].tag = ALT_NONE;
    if (record) c.TagLinesFromRecord();

    // city is still -1 here unless the record's own city, state or ZIP picked a line.
    if (c.FindZipLine(c.city)) {
        c.country = LAYOUT_COUNTRY_US;
    } else if (c.FindFourDigitPostcode()) {
        c.country = LAYOUT_COUNTRY_FOUR_DIGIT;
        // Created early because the packed postcode is written into it at once.
        if (!c.record) c.record = new ContactRecord(shell);
        c.StorePackedPostcode();
    } else {
        c.UseAddressFinder();
        return c.record;
    }
    if (!c.record) c.record = new ContactRecord(shell);
    // From the surest sign to the weakest: each step tags its line and so narrows the choice for
    // the next. The fallbacks would take wrong lines if they ran before the searches for titles
    // and company words.
    c.ParsePostcodeLine();
    c.FindStreetLines();
    c.FindNameLine();
    c.FindCompanyLine();
    c.FindNameLineFallback();
    c.FindCompanyLineFallback();
    c.FindOccupationLine();
    c.SetField(CF_LAYOUT_COUNTRY, std::to_wstring(c.country));
    return c.record;
}

// Exchanges the two tags and reads both lines again in their new roles. Works for US records only
// and does nothing for others.
void SwapNameAndCompany(ContactRecord* record, ADDRESS_LINE* lines) {
    if (!record || !lines || record->LayoutCountry() != LAYOUT_COUNTRY_US) return;
    // The lines keep the tags of the record's last conversion.
    Conversion c(record, lines);
    c.country = LAYOUT_COUNTRY_US;
    for (int i = 0; i < kLines; ++i) {
        if (c.Tag(i) == ALT_COMPANY)
            c.Tag(i) = ALT_NAME;
        else if (c.Tag(i) == ALT_NAME)
            c.Tag(i) = ALT_COMPANY;
    }
    // SplitName writes only the fields it has words for, and an old title would turn a single word
    // into a last name; so all five are emptied first.
    for (int f : {CF_TITLE, CF_FIRST_NAME, CF_MIDDLE_NAME, CF_LAST_NAME, CF_COMPANY}) record->address[f][0] = 0;
    // Only the branches for tagged lines can work here, because city is still -1 and leaves their
    // searches no lines.
    if (c.FirstTagged(ALT_NAME) >= 0) c.FindNameLine();
    if (c.FirstTagged(ALT_COMPANY) >= 0) c.FindCompanyLine();
}

// The result tells whether the button is shown at all, *enable whether it can be pressed, which
// takes both a name and a company line. Either of lines and enable may be NULL.
bool SwapButtonState(const ContactRecord* record, const ADDRESS_LINE* lines, bool* enable) {
    if (enable) *enable = false;
    if (!record || record->LayoutCountry() != LAYOUT_COUNTRY_US) return false;
    bool name = false, company = false;
    for (int i = 0; lines && i < kLines; ++i) {
        name = name || lines[i].tag == ALT_NAME;
        company = company || lines[i].tag == ALT_COMPANY;
    }
    if (enable) *enable = name && company;
    return true;
}

int EnableSwapButton(const ContactRecord* record, const ADDRESS_LINE* lines, HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    bool enable = false;
    if (SwapButtonState(record, lines, &enable)) {
        EnableWindow(control, enable);
    } else {
        ShowWindow(control, SW_HIDE);
    }
    return 1;
}

namespace {

// The codes from "!" to ".", hyphen and comma included. The slash is the next code and stays out,
// as DeliveryPointFromLine treats it separately.
bool IsPunct(wchar_t c) { return c >= 33 && c <= 46; }

// Value of the last two digits of the digit run [a, b).
int LastTwo(const wchar_t* t, size_t a, size_t b) {
    // The run must have at least one digit: "1234" gives 34 and "7" gives 7.
    int v = t[b - 1] - L'0';
    if (b - a >= 2) v += 10 * (t[b - 2] - L'0');
    return v;
}

}  // namespace

// Works out a number from 0 to 99 from a street or box line, or -1 if the line has no form known
// here.
int DeliveryPointFromLine(const wchar_t* line) {
    if (!line) return -1;
    // At most 398 characters are copied into the zeroed buffer, so at least four zeros follow and
    // looking up to three characters past a digit run stays inside it.
    wchar_t t[402] = {};
    size_t len = 0;
    for (; len < 398 && line[len]; ++len) {
        wchar_t c = line[len];
        t[len] = (c >= L'A' && c <= L'Z') ? c + 32 : c;
    }
    if (StartsNoCase(t, L"apo ") || StartsNoCase(t, L"fpo ")) return -1;
    if (!IsDigit(t[0]) && !IsLetter(t[0])) return -1;

    // A line starting with a letter counts only with the separate word "box" and a number: "PO Box
    // 1234" gives 34.
    if (IsLetter(t[0])) {
        for (size_t p = 0; p + 3 <= len; ++p) {
            if (std::wcsncmp(t + p, L"box", 3) != 0) continue;
            if ((p > 0 && t[p - 1] != L' ') || t[p + 3] != L' ' || len - p < 6) continue;
            size_t q = p + 3;
            while (t[q] == L' ' || IsPunct(t[q])) ++q;
            if (!IsDigit(t[q])) continue;
            size_t r = q;
            while (IsDigit(t[r]) || IsPunct(t[r])) ++r;
            if (!IsDigit(t[r - 1])) continue;
            int v = t[r - 1] - L'0';
            // Punctuation may stand inside the number but is not a digit: "Box 12-3" gives 3.
            if (IsDigit(t[r - 2])) v += 10 * (t[r - 2] - L'0');
            return v;
        }
        return -1;
    }

    size_t n = 0;
    while (IsDigit(t[n])) ++n;
    wchar_t c = t[n];
    if (c == L'/') return -1;
    if (IsLetter(c)) {
        wchar_t c1 = t[n + 1];
        // A single digit after the letter counts alone: "12B5 Main" gives 5, while "123A Main"
        // gives 23.
        if (IsDigit(c1) && t[n + 2] == L' ') return c1 - L'0';
        if (c1 == L' ' || IsLetter(c1) || IsDigit(c1)) return LastTwo(t, 0, n);
        return -1;
    }
    if (c == L' ') {
        wchar_t c1 = t[n + 1];
        // A fraction is tested before a second number, so "123 1/2 Main" gives 23.
        if (IsDigit(c1) && t[n + 2] == L'/' && IsDigit(t[n + 3])) return LastTwo(t, 0, n);
        if (IsDigit(c1)) {
            size_t m = n + 1;
            while (IsDigit(t[m])) ++m;
            // Letters after the second number make it a street name: "123 45th St" gives 23, but
            // "123 456 Main" gives 56.
            if (IsLetter(t[m]) && IsLetter(t[m + 1])) return LastTwo(t, 0, n);
            if (t[m] == L' ') return LastTwo(t, n + 1, m);
            return -1;
        }
        if (IsLetter(c1)) return LastTwo(t, 0, n);
        return -1;
    }
    if (IsPunct(c)) {
        size_t q = n;
        while (IsPunct(t[q])) ++q;
        if (!IsDigit(t[q])) return -1;
        size_t m = q;
        while (IsDigit(t[m])) ++m;
        // The number after the punctuation counts if a blank follows: "123-45 Main" gives 45. With
        // one letter behind it the first number counts: "123-4B Main" gives 23.
        if (t[m] == L' ') return LastTwo(t, q, m);
        if (IsLetter(t[m]) && t[m + 1] == L' ') return LastTwo(t, 0, n);
        return -1;
    }
    return -1;
}
