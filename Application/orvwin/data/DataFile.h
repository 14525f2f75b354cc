// Data files: records read from and written to CSV files and line-oriented
// text data files, in the system code page or UTF-8 (read: UTF-16 too, by
// its byte-order mark). One small interface, DataFile, with a class per
// kind, reading through the one reader (DataReader.h); DataFileSlot keeps
// the one file that an import, export or merge print has open.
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

#include "DataReader.h"
#include "ShellServices.h"

// File types as the wizards and the settings keep them.
enum DataFileType {
    DATAFILE_CSV_UTF8 = 4,
    DATAFILE_CSV_ANSI = 5,
    DATAFILE_TEXT_UTF8 = 6,
    DATAFILE_TEXT_ANSI = 7,
};

#define DATA_OUT_FIELD_CHARS 256  // written field, NUL included
#define DATA_NAME_CHARS 53
#define DATA_OUT_FIELD_MAX_BYTES 255

// DataFile::error values.
enum DataFileError {
    DFE_NONE = 0,
    DFE_ALREADY_OPEN = 1,
    DFE_OPEN_FAILED = 2,
    DFE_BAD_READ = 4,  // an index other than -1, or not open for reading
    DFE_WRITE_FAILED = 6,
    DFE_READ_FAILED = 7,  // the file could not be read (Open fails)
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
    // Reading takes the whole file and reads it through the one reader
    // (DataReader.h): CR LF, LF and CR each end a line, 0x1A is data, a
    // byte-order mark decides the encoding. Writing is "wt" (LF becomes CR
    // LF; an existing file is replaced).
    virtual BOOL Open(const wchar_t* path, BOOL forReading);
    // FALSE when buffered output could not be written (error 6, reported).
    virtual BOOL Close();
    // index must be -1 (the next record that holds a value). CSV: 1, or 0 at
    // the end; text: the number of fields, 0 at the end. -1 with error 4 for
    // another index.
    virtual int ReadRecord(int index, DataRecord* record) = 0;
    virtual BOOL WriteRecord(const DataOutRecord* record) = 0;

    bool IsOpen() const { return file != nullptr; }
    // What the reading since Open met (DataReadNotes).
    DataReadNotes Notes() const { return reader_ ? reader_->Notes() : DataReadNotes(); }

    // The shell that shows the file's failures (null: the suite's own boxes).
    ShellServices* shell = nullptr;
    ShellServices& Shell() const { return shell ? *shell : suiteShell_; }

    FILE* file = nullptr;
    uint32_t error = DFE_NONE;
    uint32_t osError = 0;
    BOOL writing = FALSE;
    BOOL reading = FALSE;

protected:
    explicit DataFile(uint32_t cp) : codePage(cp) {}
    // A new reader over the text just read.
    virtual void Reset() = 0;
    // Writes bytes; on failure error 6 with the system error, IOErrorMessage
    // 107 and FALSE.
    BOOL PutBytes(const std::string& bytes);
    // Field text in the file's code page, at most maxBytes bytes, cut on a
    // character boundary.
    std::string Encode(const wchar_t* text, size_t maxBytes) const;
    // Fills a read record from the reader's.
    static void Fill(const datafile::Record& from, DataRecord* record);

    uint32_t codePage;
    datafile::DataText text_;
    std::unique_ptr<datafile::RecordReader> reader_;  // over text_, made by Reset

private:
    mutable SuiteMessageShell suiteShell_;
};

class CsvFile : public DataFile {
public:
    explicit CsvFile(uint32_t cp) : DataFile(cp) {}
    int ReadRecord(int index, DataRecord* record) override;
    BOOL WriteRecord(const DataOutRecord* record) override;

protected:
    void Reset() override { reader_ = std::make_unique<datafile::CsvReader>(text_); }
};

class TextDataFile : public DataFile {
public:
    explicit TextDataFile(uint32_t cp) : DataFile(cp) {}
    int ReadRecord(int index, DataRecord* record) override;
    BOOL WriteRecord(const DataOutRecord* record) override;

protected:
    void Reset() override { reader_ = std::make_unique<datafile::TextRecordReader>(text_); }
};

// Where records come from: a data file the user chose, or the CSV text
// another program sent (DDE), which names no file.
enum class RecordSource { File, SentText };
// How a road goes on after it was told what its reading met.
enum class ReadGoesOn { Yes, AsUtf8, No };
// Tells the user what the reading met, the one place every road that reads
// records calls before it shows them (the grid, a record list), in this
// order: a file that is not text (Exclamation; No); no value at all
// (Exclamation; No); UTF-8 text in a file chosen as ANSI (asked; Yes gives
// AsUtf8 at once: the caller reads it again and tells that reading); a problem with its line (asked; No); then, each once with its
// lines, records cut past DATA_FIELDS values, records joined over line ends,
// values cut at a field's size and values a character was left out of
// (Exclamations).
ReadGoesOn TellWhatReadingMet(ShellServices& shell, RecordSource source, const wchar_t* path,
                              const DataReadNotes& notes);
// The same for a data file just read, through its own shell.
ReadGoesOn TellWhatReadingMet(const DataFile& file, const wchar_t* path);
// A data file that did not open for reading: IOErrorMessage 2122 with the
// path and the system's reason.
void TellCannotOpen(ShellServices& shell, const wchar_t* path, uint32_t osError);

// The class for a file type (4 to 7), or null.
std::unique_ptr<DataFile> MakeDataFile(uint32_t type);

namespace datafile {
// One quoted CSV output line (without its line end) of already encoded fields.
std::string JoinCsvFields(const std::string* fields, int count);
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
    // The system error of the last open that failed.
    uint32_t OpenError() const { return openError_; }
    uint32_t Error() const { return file_ ? file_->error : 0; }
    void ClearError() {
        if (file_) file_->error = 0;
    }

private:
    bool OpenAs(const wchar_t* path, uint32_t type, BOOL forReading);
    ShellServices* shell_;
    SuiteMessageShell suiteShell_;
    std::unique_ptr<DataFile> file_;
    uint32_t openError_ = 0;
};
