/*
 * Turns the bytes of a data file, or text already in UTF-16, into lines, and the lines into
 * records, collecting on the way notes on whatever the text left unclear. DataText settles the
 * encoding, splits and decodes the text, and keeps each line with its byte offset and its line
 * end. The CSV and text readers then walk those lines with one shared position, next_, and add to
 * the notes taken over from the text. The text must therefore be filled before a reader is made
 * over it, and must outlive that reader. Odd input does not stop the readers: they keep what they
 * can and note the line.
 */
#include "DataReader.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

namespace datafile {

namespace {

// Kept in TextLine::end so that End can give back the exact characters when a quoted CSV value
// runs over a line end.
enum LineEnd : uint8_t { kNoEnd = 0, kCrLf = 1, kLf = 2, kCr = 3 };

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
bool IsWhite(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f'; }

// Characters no text holds: controls other than tabs, line and page ends and
// 0x1A (an end-of-file mark some programs leave, which is data here).
bool IsBinaryUnit(unsigned c) { return c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0B && c != 0x0C && c != 0x0D && c != 0x1A; }

const size_t kTextCheck = 65536;  // units looked at for data that is not text

// Works on bytes and on UTF-16 units alike. A byte from 0x80 up in a signed char becomes a huge
// unsigned number, so it does not count as a control.
template <class Unit>
bool LooksBinary(const Unit* units, size_t count) {
    const size_t n = count < kTextCheck ? count : kTextCheck;
    size_t binary = 0;
    for (size_t i = 0; i < n; ++i)
        if (IsBinaryUnit(static_cast<unsigned>(units[i]))) ++binary;
    // Both limits must be met. 16 controls in 100 units are binary (320 >= 100), 40 in 1000 are
    // not (800 < 1000), and fewer than 16 leave even a very short text readable.
    return binary >= 16 && binary * 20 >= n;
}

// The end of the line that begins at `begin`: where its text ends, how
// (CR LF, LF, CR or the end of the text) and where the next line begins.
template <class Text>
size_t LineEndOf(const Text& text, size_t begin, uint8_t* end, size_t* next) {
    const size_t n = text.size();
    size_t p = begin;
    while (p < n && text[p] != '\r' && text[p] != '\n') ++p;
    *end = kNoEnd;
    *next = p;
    // CR LF has to be tested as a pair, or it would give an extra empty line. For "a\r\nb" from 0
    // the text ends at 1 and the next line begins at 3; a CR that is the last unit counts as CR
    // alone.
    if (p < n && text[p] == '\r') {
        *end = p + 1 < n && text[p + 1] == '\n' ? kCrLf : kCr;
        *next = p + (*end == kCrLf ? 2 : 1);
    } else if (p < n) {
        *end = kLf;
        *next = p + 1;
    }
    return p;
}

std::wstring Decode(const std::string& bytes, uint32_t codePage) {
    // MultiByteToWideChar fails for a length of 0, so an empty line is answered here. With flags
    // 0, bytes that are invalid in the code page do not make the call fail; a failing call gives
    // an empty line.
    if (bytes.empty()) return std::wstring();
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring out(n > 0 ? static_cast<size_t>(n) : 0, L'\0');
    if (n > 0) MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), &out[0], n);
    return out;
}

// The states of a CSV value, as a line is read.
enum class CsvState { FieldStart, Unquoted, Quoted, AfterQuote };

// The state at the end of a line read from state (FieldStart at a line's
// start, Quoted inside a quote carried over from the line before).
CsvState StateAfter(const std::wstring& line, wchar_t delimiter, CsvState state) {
    // Follows the same transitions as the switch in CsvReader::Next, without building values. The
    // two must change together, or ClosingLine would name a line on which Next does not find the
    // quote closed.
    const size_t n = line.size();
    for (size_t p = 0; p < n; ++p) {
        const wchar_t c = line[p];
        switch (state) {
            case CsvState::FieldStart:
                // Only spaces are passed over before a value; a tab begins an unquoted one, so a
                // quote after a tab does not open a quoted value.
                if (c == L' ') break;
                if (c == L'"')
                    state = CsvState::Quoted;
                else if (c != delimiter)
                    state = CsvState::Unquoted;
                break;
            case CsvState::Unquoted:
                if (c == delimiter) state = CsvState::FieldStart;
                break;
            case CsvState::Quoted:
                if (c != L'"') break;
                if (p + 1 < n && line[p + 1] == L'"')
                    ++p;
                else
                    state = CsvState::AfterQuote;
                break;
            case CsvState::AfterQuote:
                if (c == delimiter)
                    state = CsvState::FieldStart;
                else if (!IsBlank(c))
                    state = CsvState::Unquoted;
                break;
        }
    }
    return state;
}

// Only spaces and tabs count as nothing. A line of bare delimiters such as ",," does hold a value
// by this test, though the record read from it does not.
bool HasValue(const std::wstring& line) {
    for (wchar_t c : line)
        if (!IsBlank(c)) return true;
    return false;
}

}  // namespace

// ---- the text ----

void DataText::Clear() {
    lines_.clear();
    notText_ = looksUtf8_ = false;
    notUtf8Line_ = 0;
    utf8Marked_ = false;
}

void DataText::AddLine(std::wstring text, uint32_t offset, uint8_t end, bool changed) {
    // A NUL ends a field's text: it is left out, and the line noted.
    const size_t before = text.size();
    // FromBytes has already dropped the NULs of byte text and passes on what it found in changed;
    // this pass is what removes them from UTF-16 text.
    text.erase(std::remove(text.begin(), text.end(), L'\0'), text.end());
    changed = changed || text.size() != before;
    lines_.push_back(TextLine{std::move(text), offset, end, changed});
}

const wchar_t* DataText::End(size_t i) const {
    switch (lines_[i].end) {
        case kCrLf: return L"\r\n";
        case kLf: return L"\n";
        case kCr: return L"\r";
        default: return L"";
    }
}

void DataText::SplitWide(const std::wstring& text, uint32_t start, uint32_t unitBytes) {
    // A line end at the very end of the text adds no empty line after it, since begin then equals
    // the size. Offsets are bytes: in a UTF-16 file holding "ab\r\ncd" the second line begins at
    // unit 4, which is 2 + 4 * 2 = 10.
    for (size_t begin = 0, next = 0; begin < text.size(); begin = next) {
        uint8_t end;
        const size_t p = LineEndOf(text, begin, &end, &next);
        AddLine(text.substr(begin, p - begin), start + static_cast<uint32_t>(begin) * unitBytes, end, false);
    }
}

void DataText::FromText(const std::wstring& text) {
    Clear();
    SplitWide(text, 0, 2);
}

void DataText::FromBytes(const std::string& bytes, uint32_t codePage) {
    Clear();
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // The UTF-16 marks are tested first and overrule codePage. Each branch leaves its offsets
    // counting from the start of the file, mark included.
    if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        // UTF-16, as spreadsheets save "Unicode text": the mark says which
        // end of each unit comes first.
        const bool little = byte(0) == 0xFF;
        // An odd last byte is half a unit and is dropped by the division.
        std::wstring text((bytes.size() - 2) / 2, L'\0');
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned a = byte(2 + 2 * i), b = byte(3 + 2 * i);
            text[i] = static_cast<wchar_t>(little ? (a | b << 8) : (a << 8 | b));
        }
        // Data that is not text adds no lines, so a reader over it reports the end at once and
        // only its notes tell why.
        notText_ = LooksBinary(text.data(), text.size());
        if (!notText_) SplitWide(text, 2, 2);
        return;
    }
    size_t begin = 0;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        codePage = CP_UTF8;
        begin = 3;
        utf8Marked_ = true;
    }
    notText_ = LooksBinary(bytes.data() + begin, bytes.size() - begin);
    if (notText_) return;
    bool highBytes = false, allUtf8 = true;
    // Lines are split while still bytes, which keeps the offsets exact. This works because 0x0D
    // and 0x0A are never part of a longer character in UTF-8 or the Windows double-byte code
    // pages.
    for (size_t next = begin; begin < bytes.size(); begin = next) {
        uint8_t end;
        const size_t p = LineEndOf(bytes, begin, &end, &next);
        std::string line = bytes.substr(begin, p - begin);
        const size_t before = line.size();
        line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
        const bool changed = line.size() != before;
        if (codePage == CP_UTF8) {
            // The line is not added yet, so its number from 1 is the current count plus one. Once
            // a line is noted, the later ones are no longer tested.
            if (!notUtf8Line_ && !IsUtf8(line)) notUtf8Line_ = static_cast<uint32_t>(lines_.size() + 1);
        } else if (allUtf8) {
            for (char b : line) highBytes = highBytes || (static_cast<unsigned char>(b) & 0x80);
            allUtf8 = IsUtf8(line);
        }
        AddLine(Decode(line, codePage), static_cast<uint32_t>(begin), end, changed);
    }
    // Bytes beyond ASCII are required because plain ASCII is valid UTF-8 too and reads the same
    // either way. A single line that is not UTF-8 rules the guess out.
    looksUtf8_ = codePage != CP_UTF8 && highBytes && allUtf8;
}

// ---- records ----

bool Record::Valued() const {
    for (const std::wstring& v : values)
        if (HasValue(v)) return true;
    return false;
}

wchar_t CsvDelimiterOf(const std::wstring& line) {
    size_t semicolons = 0, commas = 0;
    for (wchar_t c : line) {
        if (c == L';') ++semicolons;
        if (c == L',') ++commas;
    }
    // A tie goes to the comma. Delimiters inside quotes are counted as well: a;b;"1,5" has two
    // semicolons against one comma and gives ';'.
    return semicolons > commas ? L';' : L',';
}

std::wstring CutChars(const std::wstring& text, size_t chars) {
    if (text.size() <= chars) return text;
    size_t n = chars;
    // With chars 79 and a high surrogate as the 79th unit the result is 78 units long, so it can
    // be shorter than asked but never ends in half of a pair that was cut.
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;  // a pair stays whole
    return text.substr(0, n);
}

// The text's own notes are copied here, once; filling the text again later would not reach them.
// NoteProblem keeps the lowest line, so an open quote found further up still replaces this one.
RecordReader::RecordReader(const DataText& text) : text_(text) {
    notes_.notText = text.NotText();
    if (text.NotUtf8Line())
        notes_.NoteProblem(text.Utf8Marked() ? DFP_MARKED_NOT_UTF8 : DFP_NOT_UTF8, text.NotUtf8Line());
    notes_.looksUtf8 = text.LooksUtf8();
}

CsvReader::CsvReader(const DataText& text, wchar_t delimiter, size_t valueChars)
    : RecordReader(text), delimiter_(delimiter), valueChars_(valueChars) {}

size_t CsvReader::ClosingLine(size_t from) {
    // Each line is read as if it began inside the quote. A line that closes the quote and opens
    // another that stays open does not count, so the answer is the first line that ends outside
    // quotes.
    for (size_t k = from; k < text_.Lines(); ++k)
        if (StateAfter(text_.Line(k), delimiter_, CsvState::Quoted) != CsvState::Quoted) return k;
    // Remembered for the whole text: without it each further unclosed quote would scan all
    // remaining lines again.
    openToEnd_ = true;
    return text_.Lines();
}

// Builds one record character by character. The line a, "b ""c"" d",e gives the values a, then b
// "c" d, then e: the space after the first comma is passed over and each doubled quote leaves one.
bool CsvReader::Next(Record* record) {
    if (next_ >= text_.Lines()) return false;
    const size_t first = next_;
    // Lines of blanks alone do not fix the delimiter; they are read with the comma for this record
    // and the next line is tried again.
    if (!delimiter_ && HasValue(text_.Line(first))) delimiter_ = CsvDelimiterOf(text_.Line(first));
    const wchar_t delimiter = delimiter_ ? delimiter_ : L',';

    std::vector<std::wstring> values;
    std::wstring value;
    CsvState state = CsvState::FieldStart;
    // any tells an empty line, which gives a record with no values, from a line with at least one
    // character, which gives at least one value.
    bool badQuote = false, any = false;
    size_t line = first, closing = first;  // a quote open at a line's end closes on line `closing`
    for (;;) {
        const std::wstring& s = text_.Line(line);
        for (size_t p = 0; p < s.size(); ++p) {
            const wchar_t c = s[p];
            any = true;
            switch (state) {
                case CsvState::FieldStart:
                    if (c == L' ') break;
                    if (c == L'"') {
                        state = CsvState::Quoted;
                    } else if (c == delimiter) {
                        values.push_back(std::wstring());
                    } else {
                        state = CsvState::Unquoted;
                        value += c;
                    }
                    break;
                case CsvState::Unquoted:
                    if (c == delimiter) {
                        values.push_back(std::move(value));
                        // A moved-from string has unspecified contents, so it must be cleared
                        // before the next value is gathered in it.
                        value.clear();
                        state = CsvState::FieldStart;
                    } else {
                        if (c == L'"') badQuote = true;
                        value += c;
                    }
                    break;
                case CsvState::Quoted:
                    if (c != L'"') {
                        value += c;
                    } else if (p + 1 < s.size() && s[p + 1] == L'"') {
                        value += L'"';
                        ++p;
                    } else {
                        state = CsvState::AfterQuote;
                    }
                    break;
                case CsvState::AfterQuote:
                    // Text after a closing quote belongs to the value; more
                    // than blanks there is a quote out of place.
                    if (c == delimiter) {
                        values.push_back(std::move(value));
                        value.clear();
                        state = CsvState::FieldStart;
                    } else {
                        // Blanks after the closing quote are added without a note; other text
                        // moves the value on to Unquoted, where a delimiter ends it as usual.
                        if (!IsBlank(c)) badQuote = true, state = CsvState::Unquoted;
                        value += c;
                    }
                    break;
            }
        }
        if (state != CsvState::Quoted) break;
        // A quoted value may hold line breaks: the record goes on when a
        // later line closes the quote. A quote the text never closes keeps
        // its line alone, as if the value ended there.
        if (line >= closing) closing = openToEnd_ ? text_.Lines() : ClosingLine(line + 1);
        if (closing >= text_.Lines()) {
            badQuote = true;
            break;
        }
        // The line end goes into the value as the text had it: 1,"a followed by CR LF and b",2
        // gives 1, then a CR LF b, then 2. The loop stops on the closing line, because the state
        // there is no longer Quoted.
        value += text_.End(line);
        ++line;
    }
    // The last value has no delimiter after it, so it is added here; "a," therefore gives two
    // values, the second empty.
    if (any) values.push_back(std::move(value));
    next_ = line + 1;

    record->values.clear();
    record->name.clear();
    record->firstLine = static_cast<uint32_t>(first + 1);
    record->lastLine = static_cast<uint32_t>(line + 1);
    record->offset = text_.Offset(first);
    bool cut = false, lost = false, changed = false;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i >= DATA_FIELDS) {
            // Values past the 22nd are dropped, but noted only when they hold more than blanks.
            // Rows padded with trailing delimiters are not reported.
            lost = lost || HasValue(values[i]);
            continue;
        }
        if (valueChars_ && values[i].size() > valueChars_) {
            values[i] = CutChars(values[i], valueChars_);
            cut = true;
        }
        record->values.push_back(std::move(values[i]));
    }
    for (size_t k = first; k <= line; ++k) changed = changed || text_.Changed(k);
    if (line > first) notes_.joinedLines.push_back(LineSpan{record->firstLine, record->lastLine});
    if (badQuote) notes_.NoteProblem(DFP_OPEN_QUOTE, record->firstLine);
    if (lost) notes_.longLines.push_back(record->firstLine);
    if (cut) notes_.cutLines.push_back(record->firstLine);
    if (changed) notes_.changedLines.push_back(record->firstLine);
    // Records without a value are returned too, so a caller looking for data has to test Valued
    // itself.
    if (record->Valued()) ++notes_.valued;
    return true;
}

std::vector<Record> ReadCsvText(const std::wstring& text, wchar_t delimiter, size_t valueChars, DataReadNotes* notes) {
    DataText lines;
    lines.FromText(text);
    CsvReader reader(lines, delimiter, valueChars);
    std::vector<Record> records;
    Record record;
    while (reader.Next(&record)) records.push_back(record);
    if (notes) *notes = reader.Notes();
    return records;
}

// ---- text data ----

bool TextRecordReader::Directive(const std::wstring& line) {
    std::wstring tokens[2];
    int n = 0;
    // Starts past the '['. Tabs, spaces, '=' and ']' separate the tokens, so "[break 2]" and
    // "[break=2]" are the same. wcschr would also match a NUL as its string's terminator, but
    // DataText leaves none in a line.
    size_t p = 1;
    while (n < 2 && p < line.size()) {
        while (p < line.size() && wcschr(L"\t =]", line[p])) ++p;
        const size_t start = p;
        while (p < line.size() && !wcschr(L"\t =]", line[p])) ++p;
        if (p > start) tokens[n++] = line.substr(start, p - start);
    }
    if (n == 0) return false;
    const wchar_t* name = tokens[0].c_str();
    const std::wstring& value = tokens[1];
    const bool has = n == 2;
    if (_wcsicmp(name, L"break") == 0) {
        // break and fixed exclude each other: setting one clears the other. wcstoul gives 0 for
        // text without digits, and break 0 means that blank lines no longer end a record.
        if (has) breakLines_ = static_cast<uint32_t>(wcstoul(value.c_str(), nullptr, 10)), fixedLines_ = 0;
    } else if (_wcsicmp(name, L"fixed") == 0) {
        if (has) fixedLines_ = static_cast<uint32_t>(wcstoul(value.c_str(), nullptr, 10)), breakLines_ = 0;
    } else if (_wcsicmp(name, L"swap") == 0) {
        if (has && _wcsicmp(value.c_str(), L"on") == 0) swapNames_ = true;
        if (has && _wcsicmp(value.c_str(), L"off") == 0) swapNames_ = false;
    } else if (_wcsicmp(name, L"comment") == 0) {
        // A token is never empty, so value[0] exists. The word off clears the comment character
        // instead of setting it to 'o'.
        if (has) commentChar_ = _wcsicmp(value.c_str(), L"off") == 0 ? 0 : value[0];
    } else {
        // An unknown name makes Next treat the line as data. A known name without a value still
        // returns true: the line is used up and changes nothing.
        return false;
    }
    return true;
}

// Gathers lines until a blank run, a line count, a ">>" line or the end of the text closes the
// record. Settings made by directives stay in force for later records.
bool TextRecordReader::Next(Record* record) {
    record->values.clear();
    record->name.clear();
    record->firstLine = record->lastLine = 0;
    // This is where the reading starts, which can be a blank, comment or directive line before
    // firstLine. At the end of the text the offset is left as it was.
    if (next_ < text_.Lines()) record->offset = text_.Offset(next_);
    uint32_t counted = 0, blanks = 0;
    bool named = false, over = false, valued = false, cut = false, changed = false;
    for (; next_ < text_.Lines(); ++next_) {
        const std::wstring& line = text_.Line(next_);
        const uint32_t number = static_cast<uint32_t>(next_ + 1);
        // Tested before directives, so with '[' as the comment character directive lines are
        // passed over too. Neither kind of line counts towards fixedLines_.
        if (commentChar_ && !line.empty() && line[0] == commentChar_) continue;
        if (!line.empty() && line[0] == L'[' && Directive(line)) continue;

        std::wstring text = line;
        if (line.compare(0, 2, L">>") == 0) {
            // next_ stays on this line, so the next call reads it again with named false and takes
            // it as that record's first line.
            if (named) break;  // the next record begins here
            text = line.substr(2);
        }
        ++counted;
        size_t lead = 0;
        while (lead < text.size() && IsWhite(text[lead])) ++lead;
        text.erase(0, lead);
        // A line longer than a field holds keeps its beginning; the road
        // tells which records were cut.
        if (text.size() > DATA_FIELD_MAX_CHARS) {
            text = CutChars(text, DATA_FIELD_MAX_CHARS);
            cut = true;
        }
        changed = changed || text_.Changed(next_);
        if (!named && !text.empty()) {
            named = true;
            // Turning can lengthen the text by the comma ("Ann Lee" becomes "Lee, Ann"), so it is
            // cut again. The turned text serves both as the name and as the first value.
            if (swapNames_) text = CutChars(TurnName(text), DATA_FIELD_MAX_CHARS);
            record->name = text;
        }
        if (text.empty()) {
            if (breakLines_ && record->values.empty()) continue;
            // Shorter blank runs are kept as empty values. With [break 2] the lines a, blank, b,
            // blank, blank give a, empty, b, empty; the blank that completes the run is not
            // stored.
            if (breakLines_ && ++blanks >= breakLines_) {
                // break skips the loop's own increment, so the line is consumed here; otherwise
                // the next call would start on it.
                ++next_;
                break;
            }
        } else {
            blanks = 0;
            valued = true;
        }
        if (!record->firstLine) record->firstLine = number;
        record->lastLine = number;
        // A record with more values than a label takes keeps its first
        // ones; the rest of it is passed over (not read as a record of its
        // own), and the road tells which records they were.
        if (record->values.size() == DATA_FIELDS) {
            if (!over) notes_.longLines.push_back(record->firstLine);
            over = true;
        } else {
            record->values.push_back(text);
        }
        // Blank lines count as well: [fixed 3] takes three lines for each record whatever they
        // hold, unless a ">>" line comes first.
        if (fixedLines_ && counted >= fixedLines_) {
            ++next_;
            break;
        }
    }
    // Each break above happens only after a value was stored, so an empty list means that the text
    // has ended.
    if (record->values.empty()) return false;
    if (cut) notes_.cutLines.push_back(record->firstLine);
    if (changed) notes_.changedLines.push_back(record->firstLine);
    if (valued) ++notes_.valued;
    return true;
}

// ---- helpers ----

size_t CutPoint(const std::string& bytes, size_t maxBytes, uint32_t codePage) {
    if (bytes.size() <= maxBytes) return bytes.size();
    // bytes[n] is the first byte left out, and it exists because the text is longer than maxBytes.
    // For 61 C3 A9 cut to 2, A9 is a continuation byte, so n moves back to 1 and C3 is left out as
    // well.
    size_t n = maxBytes;
    if (codePage == CP_UTF8) {
        // Back off over continuation bytes to the start of the cut character.
        while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80) --n;
        return n;
    }
    // Double-byte code pages: walk from the start so a trail byte that looks
    // like a lead byte is not mistaken for one.
    size_t i = 0;
    while (i < n) {
        size_t step = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[i])) ? 2 : 1;
        // A character that would pass the limit is left out whole: two double-byte characters cut
        // to 3 bytes give 2.
        if (i + step > n) break;
        i += step;
    }
    return i;
}

bool IsUtf8(const std::string& bytes) {
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t more;
        uint32_t value;
        // C0 and C1 could only begin overlong forms, and F5 and up only values beyond U+10FFFF, so
        // they fail here. With C2 as the lowest lead, two-byte forms need no range check later.
        if (c >= 0xC2 && c <= 0xDF)
            more = 1, value = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF)
            more = 2, value = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4)
            more = 3, value = c & 0x07;
        else
            return false;
        if (i + more >= n) return false;  // cut short
        for (size_t k = 1; k <= more; ++k) {
            unsigned char t = static_cast<unsigned char>(bytes[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            value = (value << 6) | (t & 0x3F);
        }
        // Lead bytes alone do not rule these out: E0 80 80 is overlong, ED A0 80 is the surrogate
        // 0xD800 and F4 90 80 80 is 0x110000.
        if ((more == 2 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
            (more == 3 && (value < 0x10000 || value > 0x10FFFF)))
            return false;
        i += more + 1;
    }
    return true;
}

std::wstring TurnName(const std::wstring& name) {
    size_t end = name.size();
    while (end > 0 && iswspace(name[end - 1])) --end;
    size_t lastWord = end;
    while (lastWord > 0 && !iswspace(name[lastWord - 1])) --lastWord;
    // No white space before the last word, or nothing but white space: the name is returned as it
    // came, trailing blanks included.
    if (lastWord == 0) return name;
    size_t restEnd = lastWord - 1;  // the white space before the last word
    size_t start = 0;
    while (start < restEnd && iswspace(name[start])) ++start;
    // " Mary Ann Smith " becomes "Smith, Mary Ann": the outer white space goes, and that inside
    // the rest is kept.
    return name.substr(lastWord, end - lastWord) + L", " + name.substr(start, restEnd - start);
}

}  // namespace datafile
