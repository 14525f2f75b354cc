/*
 * Reads and writes records of text values, as CSV or one value to a line, in UTF-8 or the ANSI
 * code page, and tells the user what a reading met. Open for reading takes the whole file into
 * memory and decodes it; ReadRecord then draws records from that text and Fill copies them into
 * fixed-size buffers. Writing goes the other way: WriteRecord encodes the values and PutBytes
 * sends each record to the disk at once. A DataFileSlot owns at most one such file and passes
 * calls on to it, so it has to be opened before records are read or written.
 */
#include "DataFile.h"

#include <cstring>
#include <cwchar>

#include "OrvStrings.h"
#include "orvutil.h"

namespace datafile {

// Every value is quoted, so commas and line breaks inside it stay part of it, and a quote inside
// is doubled: the values a"b and an empty one give "a""b","". The line end is left to the caller.
std::string JoinCsvFields(const std::string* fields, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i) out += ',';
        out += '"';
        for (char c : fields[i]) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

}  // namespace datafile

// ---- DataFile ----

DataFile::~DataFile() {
    // Closes without a word. A writer that wants to hear of a failure at the last moment has to
    // call Close first.
    if (file) fclose(file);
}

// Shows no message on failure: error and osError hold the reason for the caller to tell.
BOOL DataFile::Open(const wchar_t* path, BOOL forReading) {
    if (file) {
        error = DFE_ALREADY_OPEN;
        return FALSE;
    }
    // Clears an older code, so that osError after a failed open does not carry the reason of some
    // earlier call.
    SetLastError(0);
    // Read as bytes, the whole file at once: the one reader takes its lines
    // (the run time's text mode would end the file at 0x1A).
    file = _wfopen(path, forReading ? L"rb" : L"wt");
    if (!file) {
        error = DFE_OPEN_FAILED;
        osError = GetLastError();
        return FALSE;
    }
    if (forReading) {
        std::string bytes;
        char buffer[65536];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
        // fread returns 0 at the end of the file and on an error alike; only ferror tells them
        // apart. Bytes read before an error are dropped, and the system's code is taken before
        // fclose can change it.
        if (ferror(file)) {
            error = DFE_READ_FAILED;
            osError = GetLastError();
            fclose(file);
            file = nullptr;
            return FALSE;
        }
        text_.FromBytes(bytes, codePage);
    }
    reading = forReading;
    writing = !forReading;
    Reset();
    return TRUE;
}

BOOL DataFile::Close() {
    if (!file) return TRUE;
    bool ok = fclose(file) == 0;
    file = nullptr;
    // Kept because the flags are cleared next. A failed close counts only for a file that was
    // written; for one that was read, Close still returns TRUE.
    bool wasWriting = writing;
    reading = writing = FALSE;
    // A write that failed was told with the system's reason when it failed.
    if (!ok && wasWriting && error == DFE_WRITE_FAILED) return FALSE;
    // Reached when the writes before went well and the close itself failed, so the user has not
    // been told yet.
    if (!ok && wasWriting) {
        error = DFE_WRITE_FAILED;
        osError = GetLastError();
        Shell().ShowMessage(ShellBox::IOError, IDS_CANNOT_WRITE_DATA, L"");
        return FALSE;
    }
    return TRUE;
}

void DataFile::Fill(const datafile::Record& from, DataRecord* record) {
    record->cchField = DATA_FIELD_CHARS;
    record->offset = from.offset;
    record->nFields = static_cast<uint32_t>(from.values.size());
    // Runs over all DATA_FIELDS slots, not just the values present, so a short record leaves
    // nothing of the one before it in the caller's buffer.
    for (size_t i = 0; i < DATA_FIELDS; ++i) {
        const wchar_t* value = i < from.values.size() ? from.values[i].c_str() : L"";
        wcsncpy(record->szField[i], value, DATA_FIELD_CHARS - 1);
        // wcsncpy writes no terminator when the value fills the space, so a longer value is cut to
        // DATA_FIELD_CHARS - 1 characters and ended here.
        record->szField[i][DATA_FIELD_CHARS - 1] = 0;
    }
}

BOOL DataFile::PutBytes(const std::string& bytes) {
    // Flushed at once so that a failure is reported with the record that met it.
    if (file && writing && fputs(bytes.c_str(), file) >= 0 && fflush(file) == 0) return TRUE;
    // This error code also tells Close that the message has been shown, which keeps one failure
    // from being told twice.
    error = DFE_WRITE_FAILED;
    osError = GetLastError();
    Shell().ShowMessage(ShellBox::IOError, IDS_CANNOT_WRITE_DATA, L"");
    return FALSE;
}

// Reads at most DATA_OUT_FIELD_CHARS characters, so a field without a terminator is not overrun.
// An empty text returns early because WideCharToMultiByte fails on a length of 0.
std::string DataFile::Encode(const wchar_t* text, size_t maxBytes) const {
    std::string out;
    int len = static_cast<int>(wcsnlen(text, DATA_OUT_FIELD_CHARS));
    if (len == 0) return out;
    // The first call only measures. With an explicit length no terminator is counted: "Mü" is 2
    // characters and gives 3 bytes in UTF-8.
    int n = WideCharToMultiByte(codePage, 0, text, len, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return out;
    out.resize(n);
    WideCharToMultiByte(codePage, 0, text, len, &out[0], n, nullptr, nullptr);
    // The limit counts encoded bytes, not characters, so the cut is made after the conversion.
    out.resize(datafile::CutPoint(out, maxBytes, codePage));
    return out;
}

// ---- CSV ----

int CsvFile::ReadRecord(int index, DataRecord* record) {
    // Only -1, the next record, is accepted as index. Returns 1 for a record, 0 at the end and -1
    // when the call cannot be served.
    if (index != -1 || !file || !reading || !reader_) {
        error = DFE_BAD_READ;
        return -1;
    }
    // A record that holds no value (a blank line, only delimiters) is
    // passed over; the records after it are read.
    datafile::Record read;
    do {
        if (!reader_->Next(&read)) return 0;
    } while (!read.Valued());
    Fill(read, record);
    return 1;
}

BOOL CsvFile::WriteRecord(const DataOutRecord* record) {
    if (!file || !writing) {
        error = DFE_WRITE_FAILED;
        return FALSE;
    }
    int count = record->nFields < DATA_FIELDS ? static_cast<int>(record->nFields) : DATA_FIELDS;
    std::string fields[DATA_FIELDS];
    for (int i = 0; i < count; ++i) fields[i] = Encode(record->szField[i], DATA_OUT_FIELD_MAX_BYTES);
    return PutBytes(datafile::JoinCsvFields(fields, count) + "\n");
}

// ---- text data ----

int TextDataFile::ReadRecord(int index, DataRecord* record) {
    if (index != -1) {
        error = DFE_BAD_READ;
        return -1;
    }
    // Emptied before the file is checked, so the caller finds no old values when this returns 0 at
    // the end or -1 for a file that is not open for reading.
    record->nFields = 0;
    record->cchField = DATA_FIELD_CHARS;
    record->szName[0] = 0;
    for (auto& f : record->szField) f[0] = 0;
    if (!file || !reading || !reader_) {
        error = DFE_BAD_READ;
        return -1;
    }
    datafile::Record read;
    if (!reader_->Next(&read)) return 0;
    Fill(read, record);
    wcsncpy(record->szName, read.name.c_str(), DATA_NAME_CHARS - 1);
    record->szName[DATA_NAME_CHARS - 1] = 0;
    return static_cast<int>(record->nFields);
}

BOOL TextDataFile::WriteRecord(const DataOutRecord* record) {
    if (!file || !writing) {
        error = DFE_WRITE_FAILED;
        osError = GetLastError();
        Shell().ShowMessage(ShellBox::IOError, IDS_CANNOT_WRITE_DATA, L"");
        return FALSE;
    }
    int count = record->nFields < DATA_FIELDS ? static_cast<int>(record->nFields) : DATA_FIELDS;
    std::string out;
    // Each value takes a line and an empty line ends the record: the values A and B give A, B and
    // a blank line.
    for (int i = 0; i < count; ++i) out += Encode(record->szField[i], DATA_OUT_FIELD_MAX_BYTES) + "\n";
    return PutBytes(out + "\n");
}

std::unique_ptr<DataFile> MakeDataFile(uint32_t type) {
    switch (type) {
        case DATAFILE_CSV_UTF8: return std::make_unique<CsvFile>(CP_UTF8);
        case DATAFILE_CSV_ANSI: return std::make_unique<CsvFile>(CP_ACP);
        case DATAFILE_TEXT_UTF8: return std::make_unique<TextDataFile>(CP_UTF8);
        case DATAFILE_TEXT_ANSI: return std::make_unique<TextDataFile>(CP_ACP);
        default: return nullptr;
    }
}

namespace {

// "2, 4, 9" of the first lines, then how many there were.
const size_t kLinesNamed = 10;

// Adds the total only when the list was cut short: 12 lines show the first ten, then ", ... (12)";
// ten or fewer stay as they are.
std::wstring ListMore(std::wstring list, size_t count) {
    if (count > kLinesNamed) list += L", ... (" + std::to_wstring(count) + L")";
    return list;
}

std::wstring LineList(const std::vector<uint32_t>& lines) {
    std::wstring list;
    for (size_t i = 0; i < lines.size() && i < kLinesNamed; ++i) list += (i ? L", " : L"") + std::to_wstring(lines[i]);
    return ListMore(list, lines.size());
}

std::wstring SpanList(const std::vector<LineSpan>& spans) {
    std::wstring list;
    for (size_t i = 0; i < spans.size() && i < kLinesNamed; ++i)
        list += (i ? L", " : L"") + std::to_wstring(spans[i].first) + L"-" + std::to_wstring(spans[i].last);
    return ListMore(list, spans.size());
}

// The boxes of each source: a file's name the path, the sent text's none.
struct SourceTexts {
    // The tables below are filled by position, so the order here must match theirs. A 0 in
    // notText, cutValues or changedValues means that the source has no such box; longRecords and
    // joined are shown without that test and need a text.
    int notText, noValues, quote, longRecords, joined, cutValues, changedValues;
};
const SourceTexts kFileTexts = {IDS_DATA_NOT_TEXT,     IDS_DATA_NO_VALUES,    IDS_ASK_UNCLOSED_QUOTE,
                                IDS_DATA_LINES_CUT,    IDS_DATA_LINES_JOINED, IDS_DATA_VALUES_CUT,
                                IDS_DATA_VALUES_CHANGED};
const SourceTexts kSentTexts = {0, IDS_SENT_NO_VALUES, IDS_ASK_SENT_QUOTE, IDS_SENT_ROWS_CUT, IDS_SENT_ROWS_JOINED,
                                IDS_SENT_VALUES_CUT, 0};

}  // namespace

ReadGoesOn TellWhatReadingMet(ShellServices& shell, RecordSource source, const wchar_t* path,
                              const DataReadNotes& notes) {
    const SourceTexts& texts = source == RecordSource::File ? kFileTexts : kSentTexts;
    const wchar_t* name = path ? path : L"";
    if (notes.notText && texts.notText) {
        shell.ShowMessageWith(ShellBox::Exclamation, texts.notText, {name});
        return ReadGoesOn::No;
    }
    if (!notes.valued) {
        shell.ShowMessageWith(ShellBox::Exclamation, texts.noValues, {name});
        return ReadGoesOn::No;
    }
    // Read again as UTF-8, the text is told of as that reading finds it.
    if (notes.looksUtf8 && shell.ShowMessageWith(ShellBox::Question, IDS_ASK_READ_AS_UTF8, {name}) == IDYES)
        return ReadGoesOn::AsUtf8;
    const ReadGoesOn goes = ReadGoesOn::Yes;
    // One problem at most is asked about. The quote question has its own text for each source, the
    // other two share theirs, and 0 means there is nothing to ask.
    const int ask = notes.problem == DFP_OPEN_QUOTE ? texts.quote
                    : notes.problem == DFP_NOT_UTF8 ? IDS_ASK_NOT_UTF8
                    : notes.problem == DFP_MARKED_NOT_UTF8 ? IDS_ASK_MARKED_NOT_UTF8
                                                    : 0;
    if (ask && shell.ShowMessageWith(ShellBox::Question, ask, {name, static_cast<int>(notes.problemLine)}) != IDYES)
        return ReadGoesOn::No;
    // From here on the boxes only inform: the answer is already Yes, and several may follow one
    // another.
    if (!notes.longLines.empty())
        shell.ShowMessageWith(ShellBox::Exclamation, texts.longRecords,
                              {name, DATA_FIELDS, LineList(notes.longLines).c_str()});
    if (!notes.joinedLines.empty())
        shell.ShowMessageWith(ShellBox::Exclamation, texts.joined,
                              {name, static_cast<int>(notes.joinedLines.size()), SpanList(notes.joinedLines).c_str()});
    if (texts.cutValues && !notes.cutLines.empty())
        shell.ShowMessageWith(ShellBox::Exclamation, texts.cutValues,
                              {name, static_cast<int>(notes.cutLines.size()), LineList(notes.cutLines).c_str()});
    if (texts.changedValues && !notes.changedLines.empty())
        shell.ShowMessageWith(ShellBox::Exclamation, texts.changedValues,
                              {name, static_cast<int>(notes.changedLines.size()), LineList(notes.changedLines).c_str()});
    return goes;
}

ReadGoesOn TellWhatReadingMet(const DataFile& file, const wchar_t* path) {
    return TellWhatReadingMet(file.Shell(), RecordSource::File, path, file.Notes());
}

void TellCannotOpen(ShellServices& shell, const wchar_t* path, uint32_t osError) {
    // Puts back the code kept when the open failed, since calls made in between may have changed
    // the thread's last error.
    SetLastError(osError);
    shell.ShowMessage(ShellBox::IOError, IDS_CANNOT_OPEN_DATA_FILE, path);
}

// ---- the current data file ----

bool DataFileSlot::OpenAs(const wchar_t* path, uint32_t type, BOOL forReading) {
    // The file held before is closed first, even if the new one then cannot be opened; its path
    // can be opened again at once.
    file_.reset();
    openError_ = 0;
    file_ = MakeDataFile(type);
    if (!file_) {
        (shell_ ? *shell_ : suiteShell_).ShowMessage(ShellBox::Error, IDS_CANNOT_OPEN_FILE, path);
        return false;
    }
    file_->shell = shell_;
    if (!file_->Open(path, forReading)) {
        // Copied before the reset, which destroys the object that holds it. For an unknown type
        // openError_ stays 0, as that message has been shown here already.
        openError_ = file_->osError;
        file_.reset();
        return false;
    }
    return true;
}

bool DataFileSlot::OpenImportSource(const wchar_t* path, uint32_t type) { return OpenAs(path, type, TRUE); }
bool DataFileSlot::OpenExportTarget(const wchar_t* path, uint32_t type) { return OpenAs(path, type, FALSE); }
// The closed file stays in the slot until the next OpenAs, so a later read returns -1. With no
// file there is nothing to close, which counts as success.
BOOL DataFileSlot::Close() { return file_ ? file_->Close() : TRUE; }
int DataFileSlot::ReadDataRecord(int index, DataRecord* record) {
    return file_ ? file_->ReadRecord(index, record) : -1;
}
BOOL DataFileSlot::WriteDataRecord(const DataOutRecord* record) { return file_ ? file_->WriteRecord(record) : FALSE; }
