#include "DataFile.h"

#include <cstring>
#include <cwchar>

#include "OrvStrings.h"
#include "orvutil.h"

namespace {

bool IsBlankByte(unsigned char c) { return c >= 0x01 && c <= 0x20; }
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

const char kBom[] = "\xEF\xBB\xBF";

bool StripBom(std::string* line) {
    if (line->compare(0, 3, kBom) != 0) return false;
    line->erase(0, 3);
    return true;
}

}  // namespace

// ---- pure helpers ----

namespace datafile {

size_t CutPoint(const std::string& bytes, size_t maxBytes, uint32_t codePage) {
    if (bytes.size() <= maxBytes) return bytes.size();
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
        if (i + step > n) break;
        i += step;
    }
    return i;
}

char CsvDelimiterOf(const std::string& line) {
    size_t semicolons = 0, commas = 0;
    for (char c : line) {
        if (c == ';') ++semicolons;
        if (c == ',') ++commas;
    }
    return semicolons > commas ? ';' : ',';
}

bool CsvQuoteOpen(const std::string& text, char delimiter, bool inQuote) {
    // The states of SplitCsvLine: where a quote opens a value and where it
    // is only a character of one.
    enum { kFieldStart, kQuoted, kUnquoted, kAfterQuote } state = inQuote ? kQuoted : kFieldStart;
    const size_t n = text.size();
    for (size_t p = 0; p < n; ++p) {
        const char c = text[p];
        switch (state) {
            case kFieldStart:
            case kAfterQuote:
                if (IsBlankByte(static_cast<unsigned char>(c))) break;
                if (c == '"')
                    state = kQuoted;
                else if (c == delimiter)
                    state = kFieldStart;
                else
                    state = kUnquoted;
                break;
            case kQuoted:
                if (c != '"') break;
                if (p + 1 < n && text[p + 1] == '"')
                    ++p;
                else
                    state = kAfterQuote;
                break;
            case kUnquoted:
                if (c == delimiter) state = kFieldStart;
                break;
        }
    }
    return state == kQuoted;
}

bool SplitCsvLine(const std::string& line, char* delimiter, std::string fields[DATA_FIELDS], int* count,
                  bool* badQuote) {
    *count = 0;
    bool quoteTrouble = false;
    if (!*delimiter) *delimiter = CsvDelimiterOf(line);
    const char delim = *delimiter;
    const size_t n = line.size();
    size_t p = 0;
    while (p < n && IsBlankByte(line[p])) ++p;
    bool pendingEmpty = false;  // a delimiter announced a field
    while (p < n || pendingEmpty) {
        if (*count == DATA_FIELDS) {
            if (badQuote) *badQuote = quoteTrouble;
            return false;
        }
        std::string& field = fields[(*count)++];
        field.clear();
        if (p < n && line[p] == '"') {
            ++p;
            bool closed = false;
            while (p < n) {
                if (line[p] == '"') {
                    if (p + 1 < n && line[p + 1] == '"') {
                        field += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    closed = true;
                    break;
                }
                field += line[p++];
            }
            if (!closed) quoteTrouble = true;
        } else if (p < n && line[p] != delim) {
            while (p < n && line[p] != delim && line[p] != '\r' && line[p] != '\n') {
                if (line[p] == '"') quoteTrouble = true;
                field += line[p++];
            }
        }
        pendingEmpty = false;
        // Blanks and at most one delimiter; a second delimiter means an empty
        // field follows, a delimiter at the very end adds none.
        while (p < n && IsBlankByte(line[p]) && line[p] != '\r' && line[p] != '\n') ++p;
        if (p < n && line[p] == delim) {
            ++p;
            while (p < n && IsBlankByte(line[p]) && line[p] != '\r' && line[p] != '\n') ++p;
            if (p < n && line[p] == delim) pendingEmpty = true;
        }
        if (p < n && (line[p] == '\r' || line[p] == '\n')) break;
    }
    if (badQuote) *badQuote = quoteTrouble;
    return true;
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
            value = (value << 6) | (t & 0x3F);
        }
        if ((more == 2 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
            (more == 3 && (value < 0x10000 || value > 0x10FFFF)))
            return false;
        i += more + 1;
    }
    return true;
}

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

std::wstring TurnName(const std::wstring& name) {
    size_t end = name.size();
    while (end > 0 && iswspace(name[end - 1])) --end;
    size_t lastWord = end;
    while (lastWord > 0 && !iswspace(name[lastWord - 1])) --lastWord;
    if (lastWord == 0) return name;
    size_t restEnd = lastWord - 1;  // the white space before the last word
    size_t start = 0;
    while (start < restEnd && iswspace(name[start])) ++start;
    return name.substr(lastWord, end - lastWord) + L", " + name.substr(start, restEnd - start);
}

}  // namespace datafile

// ---- DataFile ----

DataFile::~DataFile() {
    if (file) fclose(file);
}

BOOL DataFile::Open(const wchar_t* path, BOOL forReading) {
    if (file) {
        error = DFE_ALREADY_OPEN;
        return FALSE;
    }
    SetLastError(0);
    // Read as bytes: the run time's text mode would end the file at 0x1A and
    // its positions assume CR LF, so lines are split here.
    file = _wfopen(path, forReading ? L"rb" : L"wt");
    if (!file) {
        error = DFE_OPEN_FAILED;
        osError = GetLastError();
        return FALSE;
    }
    reading = forReading;
    writing = !forReading;
    firstLine = true;
    lineNumber = 0;
    notes_ = DataReadNotes();
    highBytes = false;
    allUtf8 = true;
    codePage = typeCodePage;
    Reset();
    return TRUE;
}

BOOL DataFile::Close() {
    if (!file) return TRUE;
    bool ok = fclose(file) == 0;
    file = nullptr;
    bool wasWriting = writing;
    reading = writing = FALSE;
    if (!ok && wasWriting) {
        error = DFE_WRITE_FAILED;
        osError = GetLastError();
        Shell().ShowMessage(ShellBox::IOError, IDS_CANNOT_WRITE_DATA, L"");
        return FALSE;
    }
    return TRUE;
}

bool DataFile::ReadLine(std::string* line, bool* readFailed, std::string* end) {
    line->clear();
    *readFailed = false;
    if (end) end->clear();
    int c;
    bool any = false;
    while ((c = getc(file)) != EOF && c != '\n' && c != '\r') {
        *line += static_cast<char>(c);
        any = true;
    }
    // CR LF, LF and CR alone each end one line.
    if (c == '\r') {
        int next = getc(file);
        if (next != '\n' && next != EOF) ungetc(next, file);
        if (end) *end = next == '\n' ? "\r\n" : "\r";
    } else if (c == '\n' && end) {
        *end = "\n";
    }
    if (c == EOF && ferror(file)) {
        *readFailed = true;
        error = DFE_READ_FAILED;
        osError = GetLastError();
        Shell().ShowMessage(ShellBox::IOError, IDS_CANNOT_READ_LABEL, L"");
        return false;
    }
    if (c == EOF && !any) return false;
    ++lineNumber;
    // A byte-order mark announces UTF-8 and is not part of the first line.
    if (firstLine && StripBom(line)) codePage = CP_UTF8;
    firstLine = false;
    if (codePage == CP_UTF8) {
        if (!datafile::IsUtf8(*line)) NoteProblem(DFP_NOT_UTF8);
    } else if (allUtf8) {
        for (char b : *line) highBytes = highBytes || (static_cast<unsigned char>(b) & 0x80);
        allUtf8 = datafile::IsUtf8(*line);
    }
    return true;
}

void DataFile::NoteProblem(uint32_t what, uint32_t line) {
    if (notes_.problem != DFP_NONE) return;
    notes_.problem = what;
    notes_.problemLine = line ? line : lineNumber;
}

DataReadNotes DataFile::Notes() const {
    DataReadNotes notes = notes_;
    notes.looksUtf8 = LooksUtf8();
    return notes;
}

BOOL DataFile::PutBytes(const std::string& bytes) {
    // Flushed at once so that a failure is reported with the record that met it.
    if (file && writing && fputs(bytes.c_str(), file) >= 0 && fflush(file) == 0) return TRUE;
    error = DFE_WRITE_FAILED;
    osError = GetLastError();
    Shell().ShowMessage(ShellBox::IOError, IDS_CANNOT_WRITE_DATA, L"");
    return FALSE;
}

std::string DataFile::Encode(const wchar_t* text, size_t maxBytes) const {
    std::string out;
    int len = static_cast<int>(wcsnlen(text, DATA_OUT_FIELD_CHARS));
    if (len == 0) return out;
    int n = WideCharToMultiByte(codePage, 0, text, len, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return out;
    out.resize(n);
    WideCharToMultiByte(codePage, 0, text, len, &out[0], n, nullptr, nullptr);
    out.resize(datafile::CutPoint(out, maxBytes, codePage));
    return out;
}

void DataFile::Decode(const std::string& bytes, wchar_t* field) const {
    std::string cut = bytes.substr(0, datafile::CutPoint(bytes, DATA_FIELD_MAX_BYTES, codePage));
    int n = cut.empty() ? 0
                        : MultiByteToWideChar(codePage, 0, cut.data(), static_cast<int>(cut.size()), field,
                                              DATA_FIELD_CHARS - 1);
    field[n > 0 ? n : 0] = 0;
}

// ---- CSV ----

int CsvFile::ReadRecord(int index, DataRecord* record) {
    if (index != -1 || !file || !reading) {
        error = DFE_BAD_READ;
        return -1;
    }
    std::string line, end;
    bool failed = false;
    for (;;) {
        record->offset = static_cast<uint32_t>(ftell(file));
        if (!ReadLine(&line, &failed, &end)) return 0;
        size_t start = 0;
        while (start < line.size() && IsBlankByte(line[start])) ++start;
        if (start < line.size()) {
            line.erase(0, start);
            break;
        }
        // A blank line is passed over; the records after it are read too.
    }
    const uint32_t firstLine = lineNumber;
    if (!delimiter) delimiter = datafile::CsvDelimiterOf(line);
    // A quoted value may hold line breaks: the record goes on on the next
    // line while a quote is open, and the lines it joined are noted. A quote
    // that the file never closes keeps the line alone, as if the record had
    // ended there. Each line after such a one, read from inside a quote,
    // leaves it open too: later open quotes keep their lines alone without
    // looking to the end again, so the reading costs what the file holds.
    if (!openToEnd_ && datafile::CsvQuoteOpen(line, delimiter, false)) {
        const long afterFirst = ftell(file);
        std::string joined = line, next, nextEnd;
        bool closed = false;
        while (!closed && ReadLine(&next, &failed, &nextEnd)) {
            joined += end + next;
            end = nextEnd;
            closed = !datafile::CsvQuoteOpen(next, delimiter, true);
        }
        if (failed) return 0;
        if (closed) {
            line = joined;
            notes_.joinedLines.push_back(LineSpan{firstLine, lineNumber});
        } else {
            fseek(file, afterFirst, SEEK_SET);
            lineNumber = firstLine;
            openToEnd_ = true;
        }
    }
    std::string fields[DATA_FIELDS];
    int count = 0;
    bool badQuote = false;
    // A record with more values than a label takes keeps its first ones;
    // the caller tells the user once which lines they were, and so of
    // values longer than a field.
    if (!datafile::SplitCsvLine(line, &delimiter, fields, &count, &badQuote))
        notes_.longLines.push_back(firstLine);
    if (badQuote) NoteProblem(DFP_OPEN_QUOTE, firstLine);
    bool cut = false, valued = false;
    for (int i = 0; i < DATA_FIELDS; ++i) {
        if (i < count) {
            Decode(fields[i], record->szField[i]);
            cut = cut || fields[i].size() > DATA_FIELD_MAX_BYTES;
            valued = valued || !fields[i].empty();
        } else {
            record->szField[i][0] = 0;
        }
    }
    if (cut) notes_.cutLines.push_back(firstLine);
    if (valued) ++notes_.valued;
    record->nFields = static_cast<uint32_t>(count);
    record->cchField = DATA_FIELD_CHARS;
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

void TextDataFile::Reset() {
    breakLines = 1;
    fixedLines = 0;
    commentChar = 0;
    swapNames = FALSE;
    checkBom = TRUE;
}

bool TextDataFile::Directive(const std::string& line) {
    std::string tokens[2];
    int n = 0;
    size_t p = 1;
    while (n < 2 && p < line.size()) {
        while (p < line.size() && strchr("\t =]", line[p])) ++p;
        size_t start = p;
        while (p < line.size() && !strchr("\t =]", line[p])) ++p;
        if (p > start) tokens[n++] = line.substr(start, p - start);
    }
    if (n == 0) return false;
    const std::string& name = tokens[0];
    const std::string& value = tokens[1];
    bool has = n == 2;
    if (_stricmp(name.c_str(), "break") == 0) {
        if (has) breakLines = static_cast<uint32_t>(strtoul(value.c_str(), nullptr, 10)), fixedLines = 0;
    } else if (_stricmp(name.c_str(), "fixed") == 0) {
        if (has) fixedLines = static_cast<uint32_t>(strtoul(value.c_str(), nullptr, 10)), breakLines = 0;
    } else if (_stricmp(name.c_str(), "swap") == 0) {
        if (has && _stricmp(value.c_str(), "on") == 0) swapNames = TRUE;
        if (has && _stricmp(value.c_str(), "off") == 0) swapNames = FALSE;
    } else if (_stricmp(name.c_str(), "comment") == 0) {
        if (has) commentChar = _stricmp(value.c_str(), "off") == 0 ? 0 : value[0];
    } else {
        return false;
    }
    return true;
}

int TextDataFile::ReadRecord(int index, DataRecord* record) {
    if (index != -1) {
        error = DFE_BAD_READ;
        return -1;
    }
    record->nFields = 0;
    record->cchField = DATA_FIELD_CHARS;
    record->szName[0] = 0;
    for (auto& f : record->szField) f[0] = 0;
    if (!file || !reading) {
        error = DFE_BAD_READ;
        return -1;
    }
    record->offset = static_cast<uint32_t>(ftell(file));

    uint32_t stored = 0, counted = 0, blanks = 0;
    uint32_t firstLine = 0;  // of the record's first value
    bool named = false, over = false, valued = false;
    std::string line;
    for (;;) {
        long lineStart = ftell(file);
        bool failed = false;
        if (!ReadLine(&line, &failed)) {
            if (failed) return 0;
            break;
        }
        if (line.size() > DATA_FIELD_MAX_BYTES) {
            error = DFE_READ_FAILED;
            Shell().ShowMessage(ShellBox::IOError, IDS_DATA_LINE_TOO_LONG, L"");
            return 0;
        }
        if (commentChar && !line.empty() && line[0] == commentChar) continue;
        if (!line.empty() && line[0] == '[' && Directive(line)) continue;

        std::string text = line;
        bool nameLine = line.compare(0, 2, ">>") == 0;
        if (nameLine) {
            if (named) {
                fseek(file, lineStart, SEEK_SET);  // the next record begins here
                --lineNumber;
                break;
            }
            text = line.substr(2);
        }
        ++counted;
        size_t lead = 0;
        while (lead < text.size() && IsWhite(text[lead])) ++lead;
        text.erase(0, lead);

        wchar_t field[DATA_FIELD_CHARS];
        Decode(text, field);
        if (!named && !text.empty()) {
            named = true;
            std::wstring name = swapNames ? datafile::TurnName(field) : std::wstring(field);
            wcsncpy(record->szName, name.c_str(), DATA_NAME_CHARS - 1);
            record->szName[DATA_NAME_CHARS - 1] = 0;
            wcsncpy(field, name.c_str(), DATA_FIELD_CHARS - 1);
            field[DATA_FIELD_CHARS - 1] = 0;
        }
        if (text.empty()) {
            if (breakLines && stored == 0) continue;
            if (breakLines && ++blanks >= breakLines) break;
        } else {
            blanks = 0;
            valued = true;
        }
        if (!firstLine) firstLine = lineNumber;
        // A record with more values than a label takes keeps its first
        // ones; the rest of it is passed over (not read as a record of its
        // own), and the caller tells the user which records they were.
        if (stored == DATA_FIELDS) {
            if (!over) notes_.longLines.push_back(firstLine);
            over = true;
        } else {
            wcscpy(record->szField[stored++], field);
        }
        if (fixedLines && counted >= fixedLines) break;
    }
    if (valued) ++notes_.valued;
    record->nFields = stored;
    return static_cast<int>(stored);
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
    int noValues, longRecords, joined, cutValues;
};
const SourceTexts kFileTexts = {IDS_DATA_NO_VALUES, IDS_DATA_LINES_CUT, IDS_DATA_LINES_JOINED, IDS_DATA_VALUES_CUT};
const SourceTexts kSentTexts = {IDS_SENT_NO_VALUES, IDS_SENT_ROWS_CUT, IDS_SENT_ROWS_JOINED, 0};

}  // namespace

ReadGoesOn TellWhatReadingMet(ShellServices& shell, RecordSource source, const wchar_t* path,
                              const DataReadNotes& notes) {
    const SourceTexts& texts = source == RecordSource::File ? kFileTexts : kSentTexts;
    const wchar_t* name = path ? path : L"";
    if (!notes.valued) {
        shell.ShowMessageWith(ShellBox::Exclamation, texts.noValues, {name});
        return ReadGoesOn::No;
    }
    ReadGoesOn goes = ReadGoesOn::Yes;
    if (notes.looksUtf8 && shell.ShowMessageWith(ShellBox::Question, IDS_ASK_READ_AS_UTF8, {name}) == IDYES)
        goes = ReadGoesOn::AsUtf8;
    const int ask = notes.problem == DFP_OPEN_QUOTE ? IDS_ASK_UNCLOSED_QUOTE
                    : notes.problem == DFP_NOT_UTF8 ? IDS_ASK_NOT_UTF8
                                                    : 0;
    if (ask && shell.ShowMessageWith(ShellBox::Question, ask, {name, static_cast<int>(notes.problemLine)}) != IDYES)
        return ReadGoesOn::No;
    if (!notes.longLines.empty())
        shell.ShowMessageWith(ShellBox::Exclamation, texts.longRecords,
                              {name, DATA_FIELDS, LineList(notes.longLines).c_str()});
    if (!notes.joinedLines.empty())
        shell.ShowMessageWith(ShellBox::Exclamation, texts.joined,
                              {name, static_cast<int>(notes.joinedLines.size()), SpanList(notes.joinedLines).c_str()});
    if (texts.cutValues && !notes.cutLines.empty())
        shell.ShowMessageWith(ShellBox::Exclamation, texts.cutValues,
                              {name, static_cast<int>(notes.cutLines.size()), LineList(notes.cutLines).c_str()});
    return goes;
}

ReadGoesOn TellWhatReadingMet(const DataFile& file, const wchar_t* path) {
    return TellWhatReadingMet(file.Shell(), RecordSource::File, path, file.Notes());
}

// ---- the current data file ----

bool DataFileSlot::OpenAs(const wchar_t* path, uint32_t type, BOOL forReading) {
    file_.reset();
    file_ = MakeDataFile(type);
    if (!file_) {
        (shell_ ? *shell_ : suiteShell_).ShowMessage(ShellBox::Error, IDS_CANNOT_OPEN_FILE, path);
        return false;
    }
    file_->shell = shell_;
    if (!file_->Open(path, forReading)) {
        file_.reset();
        return false;
    }
    return true;
}

bool DataFileSlot::OpenImportSource(const wchar_t* path, uint32_t type) { return OpenAs(path, type, TRUE); }
bool DataFileSlot::OpenExportTarget(const wchar_t* path, uint32_t type) { return OpenAs(path, type, FALSE); }
BOOL DataFileSlot::Close() { return file_ ? file_->Close() : TRUE; }
int DataFileSlot::ReadDataRecord(int index, DataRecord* record) {
    return file_ ? file_->ReadRecord(index, record) : -1;
}
BOOL DataFileSlot::WriteDataRecord(const DataOutRecord* record) { return file_ ? file_->WriteRecord(record) : FALSE; }
