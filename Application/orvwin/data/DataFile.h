// Data files: records read from and written to CSV files and line-oriented
// text data files, in the system code page or UTF-8. One small interface,
// DataFile, with a class per kind; DataFileSlot keeps the one file that an
// import, export or merge print has open.
//
// Messages go through the shell the file or slot was handed (the suite's own
// boxes without one) with an empty file name where the data file has none to
// give; tests answer the suite's boxes with an OrvBoxRecorder.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ShellServices.h"

// File types as the wizards and the settings keep them.
enum DataFileType {
    DATAFILE_CSV_UTF8 = 4,
    DATAFILE_CSV_ANSI = 5,
    DATAFILE_TEXT_UTF8 = 6,
    DATAFILE_TEXT_ANSI = 7,
};

#define DATA_FIELDS 22
#define DATA_FIELD_CHARS 80       // read field, NUL included
#define DATA_OUT_FIELD_CHARS 256  // written field, NUL included
#define DATA_NAME_CHARS 53
#define DATA_FIELD_MAX_BYTES 79  // longest field a reader takes, in file bytes
#define DATA_OUT_FIELD_MAX_BYTES 255

// DataFile::error values.
enum DataFileError {
    DFE_NONE = 0,
    DFE_ALREADY_OPEN = 1,
    DFE_OPEN_FAILED = 2,
    DFE_BAD_READ = 4,  // an index other than -1, or not open for reading
    DFE_WRITE_FAILED = 6,
    DFE_READ_FAILED = 7,  // a read error or a line too long (also shown as a message)
};

// The first thing a read met that the file's text does not say plainly;
// the readers go on as the format says, the callers ask the user.
enum DataFileProblem {
    DFP_NONE = 0,
    DFP_OPEN_QUOTE = 1,  // CSV: a quote not closed on its line, or one inside an unquoted field
    DFP_NOT_UTF8 = 2,    // bytes that are no UTF-8 in a file read as UTF-8
};

// Lines of a file, from 1: the first and the last line of a record.
struct LineSpan {
    uint32_t first;
    uint32_t last;
    bool operator==(const LineSpan& o) const { return first == o.first && last == o.last; }
};

// What a reading met that the text does not say plainly. The readers note it
// as they go on; every road that reads records tells the user of it once,
// before it shows them (TellWhatReadingMet).
struct DataReadNotes {
    uint32_t valued = 0;  // records that hold a value
    uint32_t problem = DFP_NONE;  // the first problem and its line
    uint32_t problemLine = 0;
    std::vector<uint32_t> longLines;  // records with more values than a record holds: their first lines
    std::vector<LineSpan> joinedLines;  // records a quoted value carried over line ends
    std::vector<uint32_t> cutLines;  // records with a value longer than a field holds: their first lines
    bool looksUtf8 = false;  // UTF-8 text in a file read as ANSI
};

// A record as read (little-endian, UTF-16).
struct DataRecord {
    uint32_t reserved;
    uint32_t cchField;  // 80 after every read
    uint32_t nFields;   // 0..22
    uint32_t offset;    // file position at which the read began
    wchar_t szName[DATA_NAME_CHARS];
    wchar_t szField[DATA_FIELDS][DATA_FIELD_CHARS];
};
static_assert(sizeof(wchar_t) == 2, "UTF-16 units");
static_assert(offsetof(DataRecord, offset) == 12, "DataRecord offset");
static_assert(offsetof(DataRecord, szName) == 16, "DataRecord name");
static_assert(offsetof(DataRecord, szField) == 122, "DataRecord fields");
static_assert(sizeof(DataRecord) == 3644, "DataRecord is 3644 bytes");

// A record to write.
struct DataOutRecord {
    uint32_t nFields;  // at most 22
    wchar_t reserved[DATA_NAME_CHARS];
    wchar_t szField[DATA_FIELDS][DATA_OUT_FIELD_CHARS];
};
static_assert(offsetof(DataOutRecord, szField) == 110, "DataOutRecord fields");
static_assert(sizeof(DataOutRecord) == 11376, "DataOutRecord is 11376 bytes");

class DataFile {
public:
    virtual ~DataFile();
    // Reading takes the file as bytes (CR LF, LF and CR each end a line;
    // 0x1A is data); writing is "wt" (LF becomes CR LF; an existing file is
    // replaced).
    virtual BOOL Open(const wchar_t* path, BOOL forReading);
    // FALSE when buffered output could not be written (error 6, reported).
    virtual BOOL Close();
    // index must be -1 (the next record). CSV: 1 or 0 at the end of the
    // file or on a line it cannot take; text: the number of fields, 0 at the
    // end or on an error. -1 with error 4 for another index.
    virtual int ReadRecord(int index, DataRecord* record) = 0;
    virtual BOOL WriteRecord(const DataOutRecord* record) = 0;

    bool IsOpen() const { return file != nullptr; }
    uint32_t CodePage() const { return codePage; }
    // What the reading since Open met (DataReadNotes).
    DataReadNotes Notes() const;
    // The first problem since Open and the number (from 1) of its line.
    uint32_t Problem() const { return notes_.problem; }
    uint32_t ProblemLine() const { return notes_.problemLine; }
    // The lines (from 1) on which records with more values than a record
    // holds began; their first DATA_FIELDS values were read.
    const std::vector<uint32_t>& LongLines() const { return notes_.longLines; }
    // Whether every line read since Open is UTF-8 and some of them hold
    // bytes beyond ASCII, while the file is read in the ANSI code page: UTF-8
    // text chosen as ANSI.
    bool LooksUtf8() const { return codePage != CP_UTF8 && highBytes && allUtf8; }

    // The shell that shows the file's failures (null: the suite's own boxes).
    ShellServices* shell = nullptr;
    ShellServices& Shell() const { return shell ? *shell : suiteShell_; }

    FILE* file = nullptr;
    uint32_t error = DFE_NONE;
    uint32_t osError = 0;
    BOOL writing = FALSE;
    BOOL reading = FALSE;

protected:
    explicit DataFile(uint32_t cp) : codePage(cp), typeCodePage(cp) {}
    virtual void Reset() {}
    // Reads one line into line, without its end (CR LF, LF or CR, given in
    // *end when asked; empty at the end of the file); a byte-order mark at
    // the start of the file switches to UTF-8 and is dropped. False at the
    // end of the file, and on a read error (then readFailed is set, error 7
    // and IOErrorMessage 104).
    bool ReadLine(std::string* line, bool* readFailed, std::string* end = nullptr);
    // Writes bytes; on failure error 6 with the system error, IOErrorMessage
    // 107 and FALSE.
    BOOL PutBytes(const std::string& bytes);
    // Field text in the file's code page, at most maxBytes bytes, cut on a
    // character boundary.
    std::string Encode(const wchar_t* text, size_t maxBytes) const;
    // Bytes of the file's code page into a field of DATA_FIELD_CHARS units.
    void Decode(const std::string& bytes, wchar_t* field) const;

    // Keeps the first problem, at the line read last (or the given line).
    void NoteProblem(uint32_t what, uint32_t line = 0);

    uint32_t codePage;        // a byte-order mark at the start switches it to UTF-8
    uint32_t typeCodePage;    // the file type's
    bool firstLine = true;    // no line read since Open
    uint32_t lineNumber = 0;  // lines read since Open
    DataReadNotes notes_;
    bool highBytes = false;  // a byte beyond ASCII was read
    bool allUtf8 = true;     // every line read was UTF-8

private:
    mutable SuiteMessageShell suiteShell_;
};

class CsvFile : public DataFile {
public:
    explicit CsvFile(uint32_t cp) : DataFile(cp) {}
    int ReadRecord(int index, DataRecord* record) override;
    BOOL WriteRecord(const DataOutRecord* record) override;
    char delimiter = 0;  // fixed by the first non-empty line: ',' or ';'

protected:
    void Reset() override {
        delimiter = 0;
        openToEnd_ = false;
    }

private:
    // A look-ahead met the end of the file with a quote open: every later
    // line read from inside a quote stays inside it too.
    bool openToEnd_ = false;
};

class TextDataFile : public DataFile {
public:
    explicit TextDataFile(uint32_t cp) : DataFile(cp) {}
    int ReadRecord(int index, DataRecord* record) override;
    BOOL WriteRecord(const DataOutRecord* record) override;

    uint32_t breakLines = 1;
    uint32_t fixedLines = 0;
    char commentChar = 0;
    BOOL swapNames = FALSE;
    BOOL checkBom = FALSE;

protected:
    void Reset() override;
    // Applies a "[name value]" line; false when it names no directive.
    bool Directive(const std::string& line);
};

// Where records come from: a data file the user chose, or the CSV text
// another program sent (DDE), which names no file.
enum class RecordSource { File, SentText };
// How a road goes on after it was told what its reading met.
enum class ReadGoesOn { Yes, AsUtf8, No };
// Tells the user what the reading met, the one place every road that reads
// records calls before it shows them (the grid, a record list): no value at
// all (Exclamation; No); UTF-8 text in a file chosen as ANSI (asked; Yes
// gives AsUtf8); a problem with its line (asked; No); then, each once with
// its lines, records cut past DATA_FIELDS values (2135), records joined over
// line ends and values cut at a field's size (Exclamations).
ReadGoesOn TellWhatReadingMet(ShellServices& shell, RecordSource source, const wchar_t* path,
                              const DataReadNotes& notes);
// The same for a data file just read, through its own shell.
ReadGoesOn TellWhatReadingMet(const DataFile& file, const wchar_t* path);

// The class for a file type (4 to 7), or null.
std::unique_ptr<DataFile> MakeDataFile(uint32_t type);

// Pure helpers of the two formats, shared by the readers, writers and tests.
namespace datafile {
// The fields of one CSV record (bytes, without its line end; line breaks
// inside quoted values belong to them): false when it has more than 22, of
// which the first 22 are given. *delimiter is fixed from the line when it
// is 0. *badQuote (when given) tells whether a quote was left open at the
// end or stood inside an unquoted field.
bool SplitCsvLine(const std::string& line, char* delimiter, std::string fields[DATA_FIELDS], int* count,
                  bool* badQuote = nullptr);
// Whether a CSV record is inside a quoted value after text, read from the
// start of a line (or, with inQuote, from inside a quoted value): the
// record then goes on on the next line.
bool CsvQuoteOpen(const std::string& text, char delimiter, bool inQuote);
// The delimiter a first line fixes: ';' when it holds more semicolons than
// commas, else ','.
char CsvDelimiterOf(const std::string& line);
// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// values beyond U+10FFFF).
bool IsUtf8(const std::string& bytes);
// One quoted CSV output line (without its line end) of already encoded fields.
std::string JoinCsvFields(const std::string* fields, int count);
// The last word, ", " and the rest of a name (a single word is unchanged).
std::wstring TurnName(const std::wstring& name);
// Longest prefix of at most maxBytes bytes that does not split a character
// of the code page (UTF-8 sequences, DBCS lead bytes).
size_t CutPoint(const std::string& bytes, size_t maxBytes, uint32_t codePage);
}

// The data file an import, export or merge print has open (one at a time).
class DataFileSlot {
public:
    // The shell shows the files' failures (null: the suite's own boxes).
    explicit DataFileSlot(ShellServices* shell = nullptr) : shell_(shell) {}
    // Replaces the current file with a new one of the type opened on path.
    // A type other than 4 to 7 shows ErrorMessage 103 with the path. False
    // (and no current file) when it does not open.
    bool OpenImportSource(const wchar_t* path, uint32_t type);
    bool OpenExportTarget(const wchar_t* path, uint32_t type);
    // Closes the current file (it stays current until the next open). FALSE
    // when the last buffered writes failed.
    BOOL Close();
    int ReadDataRecord(int index, DataRecord* record);
    BOOL WriteDataRecord(const DataOutRecord* record);
    DataFile* Current() { return file_.get(); }
    uint32_t Error() const { return file_ ? file_->error : 0; }
    void ClearError() {
        if (file_) file_->error = 0;
    }

private:
    bool OpenAs(const wchar_t* path, uint32_t type, BOOL forReading);
    ShellServices* shell_;
    SuiteMessageShell suiteShell_;
    std::unique_ptr<DataFile> file_;
};
