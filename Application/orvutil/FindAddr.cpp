// Address-block finder: splits free text into lines, runs the postal-line
// recognisers of the country mask over each line from the third on, and
// copies the block of lines that ends with the nth postal line.
//
// Each recogniser is a transition table over a work line (the first 79
// characters, upper-cased, one blank appended), run by one walker. Positions
// past the work line's end read as NUL.
#include "orvutil.h"

#include <cstdint>
#include <cstring>
#include <cwctype>
#include <iterator>

namespace {

const int kMaxLines = 75;
const int kWorkChars = 79;
const int kSlotChars = ORV_FINDADDR_SLOT_CHARS;
const int kMaxAbove = ORV_FINDADDR_MAX_LINES - 1;

enum CharClass { SEP = 0, DIGIT = 1, LETTER = 2, PUNCT = 3 };

struct LineRef {
    size_t start;
    size_t len;
};

struct WorkLine {
    wchar_t c[kWorkChars + 2];
    int n;       // length, the appended blank included
    bool blank;  // nothing but blanks

    wchar_t At(int i) const { return (i >= 0 && i < n) ? c[i] : 0; }
};

struct Match {
    int end;           // scan position after the match
    wchar_t code[16];  // extracted postcode (UK only)
};

// Latin-1 upper case of one byte.
unsigned Upper8(unsigned b) {
    if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7)) return b - 0x20;
    return b;
}

wchar_t UpperWide(wchar_t ch) {
    if (ch < 256) return static_cast<wchar_t>(Upper8(ch));
    return static_cast<wchar_t>(towupper(ch));
}

int Class8(unsigned b) {
    if (b >= '0' && b <= '9') return DIGIT;
    if (b == 0xB1 || b == 0xB2 || b == 0xB9 || b == 0xBC || b == 0xBD || b == 0xBE) return DIGIT;
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) return LETTER;
    if ((b >= 0xC0 && b <= 0xD6) || (b >= 0xD8 && b <= 0xDF) || (b >= 0xE0 && b <= 0xF6) || (b >= 0xF8 && b <= 0xFF))
        return LETTER;
    if (b > 0x20 && b < 0x7F) return PUNCT;
    if (b == 0x91 || b == 0x92 || (b >= 0xA1 && b <= 0xB0) || (b >= 0xB3 && b <= 0xB8) || b == 0xBA || b == 0xBB ||
        b == 0xBF || b == 0xD7 || b == 0xF7)
        return PUNCT;
    return SEP;
}

// The US recogniser classes the whole character; the others its low byte.
int ClassWide(wchar_t ch) { return ch < 256 ? Class8(ch) : SEP; }
int ClassByte(wchar_t ch) { return Class8(Upper8(ch & 0xFF)); }

// Only characters up to U+0020 from p to the end, or ten of them from p on.
bool TailOk(const WorkLine& w, int p) {
    for (int k = 0; k < 10; ++k)
        if (w.At(p + k) > 0x20) return false;
    return true;
}

// What a transition reads at the scan position.
enum class In : uint8_t {
    Sep,
    Digit,
    Letter,
    Alnum,
    NotSep,
    Any,
    Dash,          // the character '-' itself
    DigitNotZero,  // a digit whose low byte is not '0'
    WordLetter,    // a letter that begins one of the recogniser's words
};

// A condition on the run's counter.
enum class If : uint8_t { Always, CountBelow, CountAtLeast, CountIs, KeptIsWord };

enum class Do : uint8_t {
    Nothing,
    CountFirst,  // count = 1
    CountUp,
    CountZero,
    KeepFirst,    // the kept letters become this one (count = 1)
    Keep,         // one more kept letter (count = how many)
    Mark,         // the postcode starts here
    Note,         // one more character of a name, the last one so far
    Accept,       // a postal line ending at the scan position + end
    AcceptNoted,  // ... at the last noted position + end
};

// Every recogniser starts in Start and waits in Skip for the next word.
enum : uint8_t { Start = 0, Skip = 1 };

// A transition: in state `from`, reading `in` while `cond` holds, do `act`
// and go to `to`. The first matching row wins. A failed Accept (the line does
// not end there) goes on as a line without a match. Where no row matches,
// Start and Skip go to Start on a separator and to Skip on anything else;
// every other state breaks the match (Break).
struct Row {
    uint8_t from;
    In in;
    If cond;
    int8_t n;  // the number cond compares with
    Do act;
    int8_t end;  // Accept: the end of the match from its position
    uint8_t to;
};

struct Recogniser {
    int (*cls)(wchar_t);
    int pastEnd;  // positions read past the work line's end
    const Row* rows;
    size_t rowCount;
    const char* const* words;  // for WordLetter and KeptIsWord
    size_t wordCount;
};

// Shared word-start logic. A match that breaks at position i starts again
// there when i is a word start; otherwise it skips to the next separator.
struct Scanner {
    const WorkLine& w;
    int start;
    int (*cls)(wchar_t);

    bool WordStart(int i) const { return i == start || cls(w.At(i - 1)) == SEP; }
};

// Breaks the match at i. Returns true when i must be read again from Start.
bool Break(const Scanner& s, int i, uint8_t& state) {
    if (s.WordStart(i) && s.cls(s.w.At(i)) != SEP) {
        state = Start;
        return true;
    }
    state = s.cls(s.w.At(i)) == SEP ? Start : Skip;
    return false;
}

// The run of one recogniser over one line.
struct Run {
    uint8_t state = Start;
    int count = 0;
    int noted = 0;      // Note's last position
    int mark = -1;      // Mark's position
    char kept[4] = {};  // terminated
};

bool IsWord(const Recogniser& r, const char* text) {
    for (size_t i = 0; i < r.wordCount; ++i)
        if (std::strcmp(r.words[i], text) == 0) return true;
    return false;
}

bool BeginsWord(const Recogniser& r, char b) {
    for (size_t i = 0; i < r.wordCount; ++i)
        if (r.words[i][0] == b) return true;
    return false;
}

bool Reads(const Recogniser& r, In in, wchar_t ch, int k) {
    switch (in) {
        case In::Sep: return k == SEP;
        case In::Digit: return k == DIGIT;
        case In::Letter: return k == LETTER;
        case In::Alnum: return k == DIGIT || k == LETTER;
        case In::NotSep: return k != SEP;
        case In::Any: return true;
        case In::Dash: return ch == L'-';
        case In::DigitNotZero: return k == DIGIT && (ch & 0xFF) != L'0';
        case In::WordLetter: return k == LETTER && BeginsWord(r, static_cast<char>(Upper8(ch & 0xFF)));
    }
    return false;
}

bool Holds(const Recogniser& r, const Row& row, const Run& run) {
    switch (row.cond) {
        case If::Always: return true;
        case If::CountBelow: return run.count < row.n;
        case If::CountAtLeast: return run.count >= row.n;
        case If::CountIs: return run.count == row.n;
        case If::KeptIsWord: return IsWord(r, run.kept);
    }
    return false;
}

const Row* FindRow(const Recogniser& r, const Run& run, wchar_t ch, int k) {
    for (size_t i = 0; i < r.rowCount; ++i) {
        const Row& row = r.rows[i];
        if (row.from == run.state && Reads(r, row.in, ch, k) && Holds(r, row, run)) return &row;
    }
    return nullptr;
}

// A match ends at `end` when only blanks follow it; the UK code is the
// non-separators from the mark to the scan position.
bool Accept(const Recogniser& r, const WorkLine& w, const Run& run, int i, int end, Match& m) {
    if (!TailOk(w, end)) return false;
    if (run.mark >= 0) {
        int len = 0;
        for (int j = run.mark; j <= i; ++j)
            if (r.cls(w.At(j)) != SEP) m.code[len++] = w.At(j);
        m.code[len] = 0;
    }
    m.end = end;
    return true;
}

bool Walk(const Recogniser& r, const WorkLine& w, int start, Match& m) {
    Scanner s{w, start, r.cls};
    Run run;
    for (int i = start; i < w.n + r.pastEnd;) {
        const wchar_t ch = w.At(i);
        const int k = r.cls(ch);
        bool again = false;
        if (const Row* row = FindRow(r, run, ch, k)) {
            uint8_t next = row->to;
            switch (row->act) {
                case Do::Nothing: break;
                case Do::CountFirst: run.count = 1; break;
                case Do::CountUp: ++run.count; break;
                case Do::CountZero: run.count = 0; break;
                case Do::KeepFirst:
                case Do::Keep:
                    if (row->act == Do::KeepFirst) run.count = 0;
                    if (run.count < 3) run.kept[run.count++] = static_cast<char>(Upper8(ch & 0xFF));
                    run.kept[run.count] = 0;
                    break;
                case Do::Mark: run.mark = i; break;
                case Do::Note:
                    ++run.count;
                    run.noted = i;
                    break;
                case Do::Accept:
                case Do::AcceptNoted:
                    if (Accept(r, w, run, i, (row->act == Do::Accept ? i : run.noted) + row->end, m)) return true;
                    next = k == SEP ? Start : Skip;
                    break;
            }
            run.state = next;
        } else if (run.state == Start || run.state == Skip) {
            run.state = k == SEP ? Start : Skip;
        } else {
            again = Break(s, i, run.state);
        }
        if (!again) ++i;
    }
    return false;
}

// Row makers for the tables below.
constexpr Row Go(uint8_t from, In in, uint8_t to, Do act = Do::Nothing) {
    return {from, in, If::Always, 0, act, 0, to};
}
constexpr Row GoIf(uint8_t from, In in, If cond, int8_t n, uint8_t to, Do act = Do::Nothing) {
    return {from, in, cond, n, act, 0, to};
}
constexpr Row Ends(uint8_t from, In in, int8_t end, If cond = If::Always, int8_t n = 0, Do act = Do::Accept) {
    return {from, in, cond, n, act, end, Skip};
}

// ZIP code: five digits and the character after them, or ZIP+4.
namespace us {
enum : uint8_t { DIGITS = 2, PLUS };
const Row kRows[] = {
    Go(Start, In::Digit, DIGITS, Do::CountFirst),
    GoIf(DIGITS, In::Digit, If::CountBelow, 5, DIGITS, Do::CountUp),
    GoIf(DIGITS, In::Dash, If::CountAtLeast, 5, PLUS, Do::CountZero),
    Ends(DIGITS, In::Any, 1, If::CountAtLeast, 5),
    Ends(PLUS, In::Digit, 2, If::CountIs, 3),
    Go(PLUS, In::Digit, PLUS, Do::CountUp),
};
}  // namespace us

// A9A 9A9, one or two blanks between the halves.
namespace canada {
enum : uint8_t { L1 = 2, L1D, L1DL, SEP1, SEP2, D2, D2L };
const Row kRows[] = {
    Go(Start, In::Letter, L1), Go(L1, In::Digit, L1D),  Go(L1D, In::Letter, L1DL),
    Go(L1DL, In::Sep, SEP1),   Go(SEP1, In::Sep, SEP2), Go(SEP1, In::Digit, D2),
    Go(SEP2, In::Digit, D2),   Go(D2, In::Letter, D2L), Ends(D2L, In::Digit, 2),
};
}  // namespace canada

// A state's abbreviation, one or two blanks, four digits.
namespace australia {
enum : uint8_t { ABBR = 2, GAP1, GAP2, DIGITS };
const char* const kWords[] = {"NSW", "ACT", "VIC", "QLD", "TAS", "SA", "WA", "NT"};
const Row kRows[] = {
    Go(Start, In::WordLetter, ABBR, Do::KeepFirst),
    GoIf(ABBR, In::Letter, If::CountBelow, 3, ABBR, Do::Keep),
    GoIf(ABBR, In::Sep, If::KeptIsWord, 0, GAP1),
    Go(GAP1, In::Sep, GAP2),
    Go(GAP1, In::Digit, DIGITS, Do::CountFirst),
    Go(GAP2, In::Digit, DIGITS, Do::CountFirst),
    GoIf(DIGITS, In::Digit, If::CountBelow, 4, DIGITS, Do::CountUp),
    Go(DIGITS, In::Digit, Skip),  // more than four digits
    Ends(DIGITS, In::Any, 1, If::CountAtLeast, 4),
};
}  // namespace australia

// Outward code (A9, A9A, A99, AA9, AA9A, AA99, AAA), one or two blanks,
// inward code 9AA; the code is handed back.
namespace uk {
enum : uint8_t { O1 = 2, O1D, O2, O2D, OEND, S1, S2, I1, I2 };
const Row kRows[] = {
    Go(Start, In::Letter, O1, Do::Mark),
    Go(O1, In::DigitNotZero, O1D),
    Go(O1, In::Letter, O2),
    Go(O1D, In::Alnum, OEND),
    Go(O1D, In::Sep, S1),
    Go(O2, In::Digit, O2D),
    Go(O2, In::Letter, OEND),
    Go(O2D, In::Alnum, OEND),
    Go(O2D, In::Sep, S1),
    Go(OEND, In::Sep, S1),
    Go(S1, In::Sep, S2),
    Go(S1, In::Digit, I1),
    Go(S2, In::Digit, I1),
    Go(I1, In::Letter, I2),
    Ends(I2, In::Letter, 1),
};
}  // namespace uk

// An optional prefix of up to three letters, four to six digits (blanks
// between digits passed over), then a place name of two characters or more
// that three separators end.
namespace other {
enum : uint8_t { PREFIX = 2, PREFIX_SEP, DIGITS, NAME, GAP1, GAP2 };
const Row kRows[] = {
    Go(Start, In::Letter, PREFIX, Do::CountFirst),
    Go(Start, In::Digit, DIGITS, Do::CountFirst),
    GoIf(PREFIX, In::Letter, If::CountBelow, 3, PREFIX, Do::CountUp),
    Go(PREFIX, In::Sep, PREFIX_SEP),
    Go(PREFIX, In::Digit, DIGITS, Do::CountFirst),
    Go(PREFIX_SEP, In::Digit, DIGITS, Do::CountFirst),
    Go(DIGITS, In::Digit, DIGITS, Do::CountUp),
    GoIf(DIGITS, In::Sep, If::CountBelow, 4, DIGITS),
    GoIf(DIGITS, In::Sep, If::CountBelow, 7, NAME, Do::CountZero),
    Go(DIGITS, In::Sep, DIGITS),
    Go(NAME, In::NotSep, NAME, Do::Note),
    Go(NAME, In::Sep, GAP1),
    Go(GAP1, In::NotSep, NAME, Do::Note),
    Go(GAP1, In::Sep, GAP2),
    Go(GAP2, In::NotSep, NAME, Do::Note),
    Ends(GAP2, In::Sep, 2, If::CountAtLeast, 2, Do::AcceptNoted),
    Go(GAP2, In::Sep, Start),
};
}  // namespace other

template <size_t N>
constexpr Recogniser Make(int (*cls)(wchar_t), int pastEnd, const Row (&rows)[N]) {
    return {cls, pastEnd, rows, N, nullptr, 0};
}

// The US recogniser reads the whole character and stops at the line's end;
// the others read its low byte and three positions past the end.
const Recogniser kUS = Make(ClassWide, 0, us::kRows);
const Recogniser kCanada = Make(ClassByte, 3, canada::kRows);
const Recogniser kAustralia = {
    ClassByte, 3, australia::kRows, std::size(australia::kRows), australia::kWords, std::size(australia::kWords)};
const Recogniser kUK = Make(ClassByte, 3, uk::kRows);
const Recogniser kOther = Make(ClassByte, 3, other::kRows);

bool Recognise(int bit, const WorkLine& w, int start, Match& m) {
    m.code[0] = 0;
    switch (bit) {
        case ORV_ADDR_US: return Walk(kUS, w, start, m);
        case ORV_ADDR_CANADA: return Walk(kCanada, w, start, m);
        case ORV_ADDR_AUSTRALIA: return Walk(kAustralia, w, start, m);
        case ORV_ADDR_UK: return Walk(kUK, w, start, m);
        case ORV_ADDR_OTHER: return Walk(kOther, w, start, m);
    }
    return false;
}

// CR (or CR LF) and then LF (or LF CR) are skipped at the start of each line.
int SplitLines(const wchar_t* text, LineRef* lines) {
    int count = 0;
    size_t p = 0;
    while (count < kMaxLines) {
        if (text[p] == L'\r') {
            ++p;
            if (text[p] == L'\n') ++p;
        }
        if (text[p] == L'\n') {
            ++p;
            if (text[p] == L'\r') ++p;
        }
        if (text[p] == 0) break;
        size_t s = p;
        while (text[p] && text[p] != L'\r' && text[p] != L'\n') ++p;
        lines[count].start = s;
        lines[count].len = p - s;
        ++count;
    }
    return count;
}

void MakeWorkLine(const wchar_t* text, const LineRef& line, WorkLine& w) {
    size_t len = line.len < static_cast<size_t>(kWorkChars) ? line.len : kWorkChars;
    int k = 0;
    bool blank = true;
    for (size_t i = 0; i < len; ++i) {
        wchar_t ch = text[line.start + i];
        if (ch == 0xB6) break;
        if (ch == 0xB7) ch = L' ';
        if (ch != L' ') blank = false;
        w.c[k++] = UpperWide(ch);
    }
    w.c[k++] = L' ';
    w.c[k] = 0;
    w.n = k;
    w.blank = blank;
}

bool IsBlankLine(const wchar_t* text, const LineRef& line) {
    WorkLine w;
    MakeWorkLine(text, line, w);
    return w.blank;
}

}  // namespace

int ORVAPI FindAddress(const wchar_t* text, int countryMask, int nth, wchar_t* out) {
    if (!text || !out || countryMask == 0 || nth <= 0) return 0;

    LineRef lines[kMaxLines];
    int lineCount = SplitLines(text, lines);

    static const int kBits[] = {ORV_ADDR_US, ORV_ADDR_CANADA, ORV_ADDR_AUSTRALIA, ORV_ADDR_UK, ORV_ADDR_OTHER};
    int remaining = nth;
    int found = -1, foundBit = 0;
    Match match;
    for (int li = 2; li < lineCount && found < 0; ++li) {
        WorkLine w;
        MakeWorkLine(text, lines[li], w);
        if (w.blank) continue;
        int pos = 0;
        while (pos < w.n && found < 0) {
            int bit = 0;
            for (int b : kBits) {
                if ((countryMask & b) && Recognise(b, w, pos, match)) {
                    bit = b;
                    break;
                }
            }
            if (!bit) break;
            if (--remaining == 0) {
                found = li;
                foundBit = bit;
            }
            pos = match.end > pos ? match.end : pos + 1;
        }
    }
    if (found < 0) return 0;

    int top = found;
    while (top > 0 && found - top < kMaxAbove && !IsBlankLine(text, lines[top - 1])) --top;

    int count = 0;
    for (int li = top; li <= found; ++li, ++count) {
        wchar_t* slot = out + count * kSlotChars;
        std::memset(slot, 0, kSlotChars * sizeof(wchar_t));
        // The line and the character that ends it in the text.
        size_t n = lines[li].len + 1;
        if (n > static_cast<size_t>(kSlotChars - 1)) n = kSlotChars - 1;
        std::memcpy(slot, text + lines[li].start, n * sizeof(wchar_t));
    }

    wchar_t* slot = out + count * kSlotChars;
    std::memset(slot, 0, kSlotChars * sizeof(wchar_t));
    wchar_t number[8];
    int nd = 0;
    for (int v = foundBit; v; v /= 10) number[nd++] = static_cast<wchar_t>(L'0' + v % 10);
    int k = 0;
    while (nd) slot[k++] = number[--nd];
    slot[k++] = L' ';
    for (int j = 0; match.code[j] && k < kSlotChars - 1; ++j) slot[k++] = match.code[j];
    return count;
}
