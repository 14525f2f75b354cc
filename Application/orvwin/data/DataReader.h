// The one reader of CSV and text data: the bytes of a file (or the text
// another program sent) in, records and what the reading met out. Every road
// that reads records reads through it: the Import command's grid, the text
// import and merge print, a client's ImportCSVData and SetData, and the grid's
// answer. So the same text gives the same records and the same notes
// everywhere.
//
// CSV is read as RFC 4180 with blanks before a value passed over: a value
// that begins with a quote is quoted ("" is one quote, line breaks inside
// belong to it); a quote inside an unquoted value, and text after a closing
// quote, are part of the value (noted as a problem). Pure: no file, window
// or message.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

#define DATA_FIELDS 22
#define DATA_FIELD_CHARS 80      // read field, NUL included
#define DATA_FIELD_MAX_CHARS 79  // longest value a record takes

// The first thing a reading met that the text does not say plainly; the
// readers go on as the format says, the roads ask the user.
enum DataFileProblem {
    DFP_NONE = 0,
    DFP_OPEN_QUOTE = 1,  // CSV: a quote never closed, or one inside a value that is not quoted
    DFP_NOT_UTF8 = 2,    // bytes that are no UTF-8 in a file read as UTF-8
    DFP_MARKED_NOT_UTF8 = 3,  // the same in a file whose UTF-8 mark decided, whatever type was chosen
};

// Lines of a text, from 1: the first and the last line of a record.
struct LineSpan {
    uint32_t first;
    uint32_t last;
    bool operator==(const LineSpan& o) const { return first == o.first && last == o.last; }
};

// What a reading met that the text does not say plainly. The readers note it
// as they go on; every road tells the user of it once, before it shows the
// records (TellWhatReadingMet, DataFile.h).
struct DataReadNotes {
    bool notText = false;  // the file holds data that is not text: nothing was read
    uint32_t valued = 0;   // records that hold a value
    uint32_t problem = DFP_NONE;  // the problem on the first line that has one
    uint32_t problemLine = 0;
    std::vector<uint32_t> longLines;    // records of more values than a record holds: their first lines
    std::vector<LineSpan> joinedLines;  // records a quoted value carried over line ends
    std::vector<uint32_t> cutLines;     // records with a value longer than a field holds: their first lines
    std::vector<uint32_t> changedLines; // records a character was left out of (NUL): their first lines
    bool looksUtf8 = false;  // UTF-8 text in a file read as ANSI

    // Keeps the problem of the lowest line.
    void NoteProblem(uint32_t what, uint32_t line) {
        if (problem == DFP_NONE || line < problemLine) problem = what, problemLine = line;
    }
};

namespace datafile {

// The lines of a text, decoded into UTF-16. A file's byte-order mark (UTF-8,
// UTF-16 little or big endian) decides how its bytes are read, whatever was
// chosen; otherwise the chosen code page. CR LF, LF and CR each end a line;
// 0x1A is data. A NUL cannot stand in a value: it is left out, and its line
// noted.
class DataText {
public:
    void FromBytes(const std::string& bytes, uint32_t codePage);
    // Text another program sent, UTF-16 already.
    void FromText(const std::wstring& text);

    size_t Lines() const { return lines_.size(); }
    const std::wstring& Line(size_t i) const { return lines_[i].text; }
    // The line's end as the text has it: L"\r\n", L"\n", L"\r", or empty for
    // the last line without one.
    const wchar_t* End(size_t i) const;
    // Where the line begins in the file, in bytes.
    uint32_t Offset(size_t i) const { return lines_[i].offset; }
    bool Changed(size_t i) const { return lines_[i].changed; }

    // Data that is not text: control characters other than tabs, line and
    // page ends and 0x1A in the file's first 64 KiB, at least 16 and one in
    // 20 of its characters (a binary file, or UTF-16 without its mark).
    bool NotText() const { return notText_; }
    // Every line UTF-8, some beyond ASCII, while read in the ANSI code page.
    bool LooksUtf8() const { return looksUtf8_; }
    // The first line (from 1) that is not UTF-8 in a text read as UTF-8; 0.
    uint32_t NotUtf8Line() const { return notUtf8Line_; }
    // Whether the text's UTF-8 mark decided how it was read.
    bool Utf8Marked() const { return utf8Marked_; }

private:
    struct TextLine {
        std::wstring text;
        uint32_t offset;
        uint8_t end;  // 0 none, 1 CR LF, 2 LF, 3 CR
        bool changed;
    };
    void Clear();
    void AddLine(std::wstring text, uint32_t offset, uint8_t end, bool changed);
    void SplitWide(const std::wstring& text, uint32_t start, uint32_t unitBytes);

    std::vector<TextLine> lines_;
    bool notText_ = false;
    bool looksUtf8_ = false;
    uint32_t notUtf8Line_ = 0;
    bool utf8Marked_ = false;
};

// A record as read: its values (at most DATA_FIELDS), a text record's name,
// and the lines it was read from.
struct Record {
    std::vector<std::wstring> values;
    std::wstring name;
    uint32_t firstLine = 0, lastLine = 0;  // from 1
    uint32_t offset = 0;                   // of its first line, in bytes
    // Whether a value holds more than blanks.
    bool Valued() const;
};

// What both readers share: the text they read, where they are in it and
// what the reading met, the text's own notes (data that is not text, a
// line that is not UTF-8, UTF-8 read as ANSI) from the start.
class RecordReader {
public:
    virtual ~RecordReader() = default;
    // The next record; false at the end.
    virtual bool Next(Record* record) = 0;
    const DataReadNotes& Notes() const { return notes_; }

protected:
    explicit RecordReader(const DataText& text);

    const DataText& text_;
    size_t next_ = 0;
    DataReadNotes notes_;
};

// CSV records of a text, one after another, records without a value too.
class CsvReader : public RecordReader {
public:
    // delimiter 0: the first line with more than blanks fixes it (';' when
    // it holds more semicolons than commas, else ','); valueChars 0: values
    // are not cut.
    explicit CsvReader(const DataText& text, wchar_t delimiter = 0, size_t valueChars = DATA_FIELD_MAX_CHARS);
    bool Next(Record* record) override;
    wchar_t Delimiter() const { return delimiter_; }

private:
    // Whether the quote open at the end of line `from - 1` is closed on a
    // later line: the line that closes it, or the end (then every later
    // quote is taken as closed at its line's end, so that reading costs what
    // the text holds).
    size_t ClosingLine(size_t from);

    wchar_t delimiter_;
    size_t valueChars_;
    bool openToEnd_ = false;
};

// Records of a line-oriented text data file: a record's lines are its
// values; blank lines, "[break n]", "[fixed n]", ">>name" lines, "[swap
// on]" and "[comment c]" directives say where a record ends and what it is
// called.
class TextRecordReader : public RecordReader {
public:
    explicit TextRecordReader(const DataText& text) : RecordReader(text) {}
    // The next record with at least one value; false at the end.
    bool Next(Record* record) override;

private:
    // Applies a "[name value]" line; false when it names no directive.
    bool Directive(const std::wstring& line);

    uint32_t breakLines_ = 1;
    uint32_t fixedLines_ = 0;
    wchar_t commentChar_ = 0;
    bool swapNames_ = false;
};

// Every record of CSV text another program sent or the grid answered, and
// what the reading met.
std::vector<Record> ReadCsvText(const std::wstring& text, wchar_t delimiter = 0,
                                size_t valueChars = DATA_FIELD_MAX_CHARS, DataReadNotes* notes = nullptr);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// values beyond U+10FFFF).
bool IsUtf8(const std::string& bytes);
// The delimiter a first line fixes: ';' when it holds more semicolons than
// commas, else ','.
wchar_t CsvDelimiterOf(const std::wstring& line);
// The last word, ", " and the rest of a name (a single word is unchanged).
std::wstring TurnName(const std::wstring& name);
// Longest prefix of at most maxBytes bytes that does not split a character
// of the code page (UTF-8 sequences, DBCS lead bytes).
size_t CutPoint(const std::string& bytes, size_t maxBytes, uint32_t codePage);
// The text cut to at most chars UTF-16 units, a surrogate pair kept whole.
std::wstring CutChars(const std::wstring& text, size_t chars);

}  // namespace datafile
