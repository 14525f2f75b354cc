// Address-block finder: splits free text into lines, runs the postal-line
// recognisers of the country mask over each line from the third on, and
// copies the block of lines that ends with the nth postal line.
//
// Each recogniser is a small state machine over a work line (the first 79
// characters, upper-cased, one blank appended). Positions past the work
// line's end read as NUL.
#include "orvutil.h"

#include <cwctype>
#include <cstring>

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

bool IsAlnum(int k) { return k == DIGIT || k == LETTER; }

// Only characters up to U+0020 from p to the end, or ten of them from p on.
bool TailOk(const WorkLine& w, int p) {
    for (int k = 0; k < 10; ++k)
        if (w.At(p + k) > 0x20) return false;
    return true;
}

// Shared word-start logic. A machine that breaks at position i starts again
// there when i is a word start; otherwise it skips to the next separator.
struct Scanner {
    const WorkLine& w;
    int start;
    int (*cls)(wchar_t);

    bool WordStart(int i) const { return i == start || cls(w.At(i - 1)) == SEP; }
};

enum { ST_START = 0, ST_SKIP = 1 };

// Breaks the match at i. Returns true when i must be read again from START.
bool Break(const Scanner& s, int i, int& state) {
    if (s.WordStart(i) && s.cls(s.w.At(i)) != SEP) {
        state = ST_START;
        return true;
    }
    state = s.cls(s.w.At(i)) == SEP ? ST_START : ST_SKIP;
    return false;
}

bool RecogniseUS(const WorkLine& w, int start, Match& m) {
    enum { DIGITS = 2, PLUS = 3 };
    Scanner s{w, start, ClassWide};
    int state = ST_START, count = 0;
    for (int i = start; i < w.n;) {
        wchar_t ch = w.At(i);
        int k = ClassWide(ch);
        bool again = false;
        switch (state) {
            case ST_START:
                if (k == DIGIT) {
                    state = DIGITS;
                    count = 1;
                } else if (k != SEP)
                    state = ST_SKIP;
                break;
            case ST_SKIP:
                if (k == SEP) state = ST_START;
                break;
            case DIGITS:
                if (count < 5) {
                    if (k == DIGIT)
                        ++count;
                    else
                        again = Break(s, i, state);
                } else if (ch == L'-') {
                    state = PLUS;
                    count = 0;
                } else {
                    // Five-digit code; the character after it is passed over.
                    if (TailOk(w, i + 1)) {
                        m.end = i + 1;
                        return true;
                    }
                    state = (k == SEP) ? ST_START : ST_SKIP;
                }
                break;
            case PLUS:
                if (k == DIGIT) {
                    if (++count == 4) {
                        if (TailOk(w, i + 2)) {
                            m.end = i + 2;
                            return true;
                        }
                        state = ST_SKIP;
                    }
                } else {
                    again = Break(s, i, state);
                }
                break;
        }
        if (!again) ++i;
    }
    return false;
}

bool RecogniseCanada(const WorkLine& w, int start, Match& m) {
    enum { L1 = 2, L1D, L1DL, SEP1, SEP2, D2, D2L };
    Scanner s{w, start, ClassByte};
    int state = ST_START;
    for (int i = start; i < w.n + 3;) {
        int k = ClassByte(w.At(i));
        bool again = false;
        switch (state) {
            case ST_START:
                if (k == LETTER)
                    state = L1;
                else if (k != SEP)
                    state = ST_SKIP;
                break;
            case ST_SKIP:
                if (k == SEP) state = ST_START;
                break;
            case L1:
                if (k == DIGIT)
                    state = L1D;
                else
                    again = Break(s, i, state);
                break;
            case L1D:
                if (k == LETTER)
                    state = L1DL;
                else
                    again = Break(s, i, state);
                break;
            case L1DL:
                if (k == SEP)
                    state = SEP1;
                else
                    again = Break(s, i, state);
                break;
            case SEP1:
                if (k == SEP)
                    state = SEP2;
                else if (k == DIGIT)
                    state = D2;
                else
                    again = Break(s, i, state);
                break;
            case SEP2:
                if (k == DIGIT)
                    state = D2;
                else
                    again = Break(s, i, state);
                break;
            case D2:
                if (k == LETTER)
                    state = D2L;
                else
                    again = Break(s, i, state);
                break;
            case D2L:
                if (k == DIGIT) {
                    if (TailOk(w, i + 2)) {
                        m.end = i + 2;
                        return true;
                    }
                    state = ST_SKIP;
                } else {
                    again = Break(s, i, state);
                }
                break;
        }
        if (!again) ++i;
    }
    return false;
}

bool RecogniseAustralia(const WorkLine& w, int start, Match& m) {
    enum { ABBR = 2, GAP1, GAP2, DIGITS };
    static const char* const kStates[] = {"NSW", "ACT", "VIC", "QLD", "TAS", "SA", "WA", "NT"};
    Scanner s{w, start, ClassByte};
    int state = ST_START, count = 0;
    char abbr[4] = {0};
    for (int i = start; i < w.n + 3;) {
        wchar_t ch = w.At(i);
        int k = ClassByte(ch);
        char b = static_cast<char>(Upper8(ch & 0xFF));
        bool again = false;
        switch (state) {
            case ST_START:
                if (k == LETTER && b && std::strchr("ANVQSWT", b)) {
                    state = ABBR;
                    abbr[0] = b;
                    count = 1;
                } else if (k != SEP) {
                    state = ST_SKIP;
                }
                break;
            case ST_SKIP:
                if (k == SEP) state = ST_START;
                break;
            case ABBR:
                if (k == LETTER && count < 3) {
                    abbr[count++] = b;
                } else if (k == SEP && count >= 2) {
                    abbr[count] = 0;
                    bool known = false;
                    for (const char* st : kStates)
                        if (std::strcmp(st, abbr) == 0) known = true;
                    if (known)
                        state = GAP1;
                    else
                        again = Break(s, i, state);
                } else {
                    again = Break(s, i, state);
                }
                break;
            case GAP1:
                if (k == SEP)
                    state = GAP2;
                else if (k == DIGIT) {
                    state = DIGITS;
                    count = 1;
                } else
                    again = Break(s, i, state);
                break;
            case GAP2:
                if (k == DIGIT) {
                    state = DIGITS;
                    count = 1;
                } else
                    again = Break(s, i, state);
                break;
            case DIGITS:
                if (count < 4) {
                    if (k == DIGIT)
                        ++count;
                    else
                        again = Break(s, i, state);
                } else if (k == DIGIT) {
                    state = ST_SKIP;  // more than four digits
                } else {
                    if (TailOk(w, i + 1)) {
                        m.end = i + 1;
                        return true;
                    }
                    state = (k == SEP) ? ST_START : ST_SKIP;
                }
                break;
        }
        if (!again) ++i;
    }
    return false;
}

bool RecogniseUK(const WorkLine& w, int start, Match& m) {
    enum { O1 = 2, O1D, O2, O2D, OEND, S1, S2, I1, I2 };
    Scanner s{w, start, ClassByte};
    int state = ST_START, codeStart = 0;
    for (int i = start; i < w.n + 3;) {
        wchar_t ch = w.At(i);
        int k = ClassByte(ch);
        bool again = false;
        switch (state) {
            case ST_START:
                if (k == LETTER) {
                    state = O1;
                    codeStart = i;
                } else if (k != SEP)
                    state = ST_SKIP;
                break;
            case ST_SKIP:
                if (k == SEP) state = ST_START;
                break;
            case O1:
                if (k == DIGIT && (ch & 0xFF) != L'0')
                    state = O1D;
                else if (k == LETTER)
                    state = O2;
                else
                    again = Break(s, i, state);
                break;
            case O1D:
            case O2D:
                if (IsAlnum(k))
                    state = OEND;
                else if (k == SEP)
                    state = S1;
                else
                    again = Break(s, i, state);
                break;
            case O2:
                if (k == DIGIT)
                    state = O2D;
                else if (k == LETTER)
                    state = OEND;
                else
                    again = Break(s, i, state);
                break;
            case OEND:
                if (k == SEP)
                    state = S1;
                else
                    again = Break(s, i, state);
                break;
            case S1:
                if (k == SEP)
                    state = S2;
                else if (k == DIGIT)
                    state = I1;
                else
                    again = Break(s, i, state);
                break;
            case S2:
                if (k == DIGIT)
                    state = I1;
                else
                    again = Break(s, i, state);
                break;
            case I1:
                if (k == LETTER)
                    state = I2;
                else
                    again = Break(s, i, state);
                break;
            case I2:
                if (k == LETTER) {
                    if (TailOk(w, i + 1)) {
                        int len = 0;
                        for (int j = codeStart; j <= i; ++j)
                            if (ClassByte(w.At(j)) != SEP) m.code[len++] = w.At(j);
                        m.code[len] = 0;
                        m.end = i + 1;
                        return true;
                    }
                    state = ST_SKIP;
                } else {
                    again = Break(s, i, state);
                }
                break;
        }
        if (!again) ++i;
    }
    return false;
}

bool RecogniseOther(const WorkLine& w, int start, Match& m) {
    enum { PREFIX = 2, PREFIX_SEP, DIGITS, NAME };
    Scanner s{w, start, ClassByte};
    int state = ST_START, count = 0, nameLen = 0, run = 0, last = 0;
    for (int i = start; i < w.n + 3;) {
        int k = ClassByte(w.At(i));
        bool again = false;
        switch (state) {
            case ST_START:
                if (k == LETTER) {
                    state = PREFIX;
                    count = 1;
                } else if (k == DIGIT) {
                    state = DIGITS;
                    count = 1;
                } else if (k != SEP)
                    state = ST_SKIP;
                break;
            case ST_SKIP:
                if (k == SEP) state = ST_START;
                break;
            case PREFIX:
                if (k == LETTER && count < 3)
                    ++count;
                else if (k == SEP)
                    state = PREFIX_SEP;
                else if (k == DIGIT) {
                    state = DIGITS;
                    count = 1;
                } else
                    again = Break(s, i, state);
                break;
            case PREFIX_SEP:
                if (k == DIGIT) {
                    state = DIGITS;
                    count = 1;
                } else
                    again = Break(s, i, state);
                break;
            case DIGITS:
                if (k == DIGIT) {
                    ++count;
                } else if (k == SEP) {
                    if (count >= 4 && count <= 6) {
                        state = NAME;
                        nameLen = run = 0;
                    }
                    // fewer or more digits: separators between digits are passed over
                } else {
                    again = Break(s, i, state);
                }
                break;
            case NAME:
                if (k != SEP) {
                    ++nameLen;
                    last = i;
                    run = 0;
                } else if (++run == 3) {
                    if (nameLen >= 2 && TailOk(w, last + 2)) {
                        m.end = last + 2;
                        return true;
                    }
                    state = ST_START;
                }
                break;
        }
        if (!again) ++i;
    }
    return false;
}

bool Recognise(int bit, const WorkLine& w, int start, Match& m) {
    m.code[0] = 0;
    switch (bit) {
        case ORV_ADDR_US: return RecogniseUS(w, start, m);
        case ORV_ADDR_CANADA: return RecogniseCanada(w, start, m);
        case ORV_ADDR_AUSTRALIA: return RecogniseAustralia(w, start, m);
        case ORV_ADDR_UK: return RecogniseUK(w, start, m);
        case ORV_ADDR_OTHER: return RecogniseOther(w, start, m);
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
