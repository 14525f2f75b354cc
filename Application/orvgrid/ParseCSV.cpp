#include "ParseCSV.h"
#include <cwchar>

namespace {
bool IsRecordEnd(wchar_t ch) { return ch == L'\r' || ch == L'\n'; }

// Steps over one record end (CR or LF and at most one following CR or LF).
const wchar_t* SkipRecordEnd(const wchar_t* p) {
    ++p;
    if (IsRecordEnd(*p)) ++p;
    return p;
}
}  // namespace

void CParseCSV::Open(const wchar_t* text) {
    text_ = text;
    Reset();
    rows_ = 0;
    cols_ = 1;
    if (!text) {
        pos_ = nullptr;
        return;
    }
    bool quoted = false;
    int ends = 0, fields = 1;  // fields of the record being counted
    const wchar_t* p = text;
    // Where a field opens with three quotes, Next takes the first as the
    // opening one; the quoting state after the run is the same either way.
    while (*p) {
        if (*p == L'"') {
            if (p[1] == L'"')
                p += 2;
            else {
                quoted = !quoted;
                ++p;
            }
        } else if (!quoted && *p == L',') {
            ++fields;
            ++p;
        } else if (!quoted && IsRecordEnd(*p)) {
            if (fields > cols_) cols_ = fields;
            fields = 1;
            ++ends;
            p = SkipRecordEnd(p);
        } else {
            ++p;
        }
    }
    if (fields > cols_) cols_ = fields;
    rows_ = ends + 1;
}

void CParseCSV::Reset() {
    row_ = 0;
    col_ = -1;
    recordEnded_ = false;
    pos_ = text_;
}

int CParseCSV::Next(int* row, int* col, wchar_t* buf, int sizeBytes) {
    int capacity = sizeBytes > 0 ? sizeBytes / (int)sizeof(wchar_t) : 0;
    if (buf && capacity > 0) buf[0] = 0;
    if (!pos_) return -1;

    std::wstring field;
    bool quoted = false, last = false, ended = false;
    const wchar_t* p = pos_;
    // Three quotes at a field's start are an opening quote and a doubled one,
    // as standard CSV writes a value that begins with a quote ("""" is one
    // quote). Taking the first two as the doubled pair would leave """" as two
    // quotes; "" alone and ""x still read as one quote and "x.
    if (p[0] == L'"' && p[1] == L'"' && p[2] == L'"') {
        quoted = true;
        ++p;
    }
    for (;;) {
        const wchar_t* special = wcspbrk(p, kSpecials);
        if (!special) {
            // Nothing left that could end the field: the rest is the last field.
            field.append(p);
            last = true;
            break;
        }
        field.append(p, special);
        p = special;
        if (*p == L'"') {
            if (p[1] == L'"') {
                field += L'"';
                p += 2;
            } else {
                quoted = !quoted;
                ++p;
            }
        } else if (quoted) {
            field += *p++;
        } else if (*p == L',') {
            ++p;
            break;
        } else {
            p = SkipRecordEnd(p);
            ended = true;
            break;
        }
    }

    // Each record is a row: a field after a record end opens the next row.
    if (recordEnded_) {
        ++row_;
        col_ = 0;
    } else {
        ++col_;
    }
    recordEnded_ = ended;
    pos_ = last ? nullptr : p;
    *row = row_;
    *col = col_;
    int stored = 0;
    if (buf && capacity > 0) {
        stored = (int)field.size() < capacity - 1 ? (int)field.size() : capacity - 1;
        wmemcpy(buf, field.data(), stored);
        buf[stored] = 0;
    }
    return stored;
}
