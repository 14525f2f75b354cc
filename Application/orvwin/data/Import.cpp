#include "Import.h"

#include <cwchar>
#include <memory>

#include "ContactRecord.h"
#include "DdeSentText.h"
#include "OrvStrings.h"
#include "orvutil.h"

namespace {

const int kGridTextIds[GT_COUNT] = {IDS_BUTTON_CANCEL,
                                    IDS_ROWS_PRINT,
                                    IDS_ROWS_IMPORT,
                                    IDS_ROWS_IMPORT_PRINT,
                                    IDS_ROWS_YOUR_DATA,
                                    IDS_ROWS_MAP_TO_LABEL,
                                    IDS_ROWS_TITLE,
                                    IDS_ROWS_SELECT_CATEGORIES,
                                    IDS_ROWS_CATEGORIES_TITLE,
                                    IDS_ROWS_CATEGORIES_PROMPT,
                                    IDS_BUTTON_OK};
const int kFieldNameIds[12] = {IDS_COLUMN_TITLE,     IDS_COLUMN_FIRST_NAME,  IDS_COLUMN_MIDDLE_NAME,
                               IDS_COLUMN_LAST_NAME, IDS_COLUMN_JOB_TITLE,   IDS_COLUMN_COMPANY,
                               IDS_COLUMN_ADDRESS_1, IDS_COLUMN_ADDRESS_2,   IDS_COLUMN_CITY,
                               IDS_COLUMN_STATE,     IDS_COLUMN_POSTAL_CODE, IDS_COLUMN_COUNTRY};

std::wstring Cut(const std::wstring& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

// The name of label field id (0..20), cut to 31 characters.
std::wstring FieldName(DataDesigner& designer, int id) {
    std::wstring name;
    if (id < 12)
        name = designer.Shell().String(kFieldNameIds[id]);
    else if (id < 16)
        name = designer.Settings().szPhoneLabel[id - 12];
    else
        name = designer.Settings().szOtherName[id - 16];
    return Cut(name, CONTACT_SHORT_CHARS - 1);
}

// Copies a cell into the contact field of label field id, cut to the
// field's stored width; false when it was cut.
[[nodiscard]] bool PutField(ContactRecord* record, int id, const std::wstring& cell) {
    if (id < 12) {
        record->SetField(id, cell.c_str());
        return cell.size() < CONTACT_FIELD_CHARS;
    }
    wchar_t* dest = id < 16 ? record->phone[id - 12][PHONE_NUMBER] : record->other[id - 16];
    const std::wstring kept = datafile::CutChars(cell, CONTACT_SHORT_CHARS - 1);
    wcsncpy(dest, kept.c_str(), CONTACT_SHORT_CHARS - 1);
    dest[CONTACT_SHORT_CHARS - 1] = 0;
    return kept.size() == cell.size();
}

void SetLabelName(LibraryLabel* label, const std::wstring& name) {
    CopyTextField(label->Header().szName, LIBRARY_NAME_CHARS, name.c_str());
}

}  // namespace

std::wstring FormatText(ShellServices& shell, int id, const std::wstring& value) {
    std::wstring text = shell.String(id);
    size_t at = text.find(L"%1");
    if (at == std::wstring::npos) return text;
    size_t len = text.compare(at, 5, L"%1!d!") == 0 ? 5 : 2;
    return text.replace(at, len, value);
}

std::wstring QuoteCsvValue(const std::wstring& value) {
    std::wstring out = L"\"";
    for (wchar_t c : value) {
        if (c == L'"') out += L'"';
        out += c;
    }
    return out + L"\"";
}

std::wstring BuildFieldList(DataDesigner& designer) {
    std::wstring list;
    for (int id = 0; id < IMPORT_LABEL_FIELDS; ++id)
        list += std::to_wstring(id) + L"," + QuoteCsvValue(FieldName(designer, id)) + L",";
    return list;
}

bool BuildCategoryList(ShellServices& shell, const wchar_t* libraryPath, std::wstring* out) {
    Library library(libraryPath, LIBRARY_LABELS, nullptr, &shell);
    if (!library.Open(true)) return false;
    out->clear();
    for (int n = 0; n < 12; ++n) {
        const wchar_t* name = library.GetCategoryName(n);
        *out += (name && *name ? QuoteCsvValue(name) : std::wstring()) + L",";
    }
    *out += L"\n";
    library.Close();
    return true;
}

bool ImportLabelToLibrary(Library* library, LibraryLabel* label, ShellServices* shell) {
    std::wstring name = label->Header().szName;
    size_t n = name.size();
    while (n + 6 > LIBRARY_NAME_CHARS) --n;
    std::wstring base = name.substr(0, n);
    for (int k = 0; k < IMPORT_NAME_VARIANTS; ++k) {
        std::wstring candidate = k == 0 ? name : base + L" (" + std::to_wstring(k) + L")";
        if (library->FindLabel(candidate.c_str()) >= 0) continue;
        SetLabelName(label, candidate);
        return library->WriteLabel(label);
    }
    // Every variant is taken: the stored labels stay as they are.
    if (shell) ShellLogf(shell, ShellLog::Warning, L"Import: no free name for '%s'\n", name.c_str());
    return false;
}

void UnstoredRows::Add(const std::wstring& name) {
    const int kNamed = 5;
    if (count_ < kNamed) names_ += (count_ ? L", \"" : L"\"") + name + L"\"";
    if (count_ == kNamed) names_ += L", ...";
    ++count_;
}

void UnstoredRows::Report(ShellServices& shell) const {
    if (!count_) return;
    shell.ShowMessage(ShellBox::Exclamation, textId_ ? textId_ : IDS_ROWS_NOT_STORED, Text().c_str());
}

void ReportImported(ShellServices& shell, int id, const wchar_t* library, int count) {
    shell.ShowMessageWith(ShellBox::Info, id, {library, count});
}

int EntriesHeld(const Library& library) { return library.IndexLoaded() ? LIBRARY_MAX_ENTRIES - library.Room() : 0; }

void ReportCancelledImport(ShellServices& shell, int id, const wchar_t* path, int kind, int held) {
    // What stays is read back: the checkpoints committed what came before them.
    Library library(path, kind, nullptr, &shell);
    const int kept = library.Open(true) ? EntriesHeld(library) - held : 0;
    library.Close();
    shell.ShowMessageWith(ShellBox::Exclamation, id, {path, kept > 0 ? kept : 0});
}

bool CheckpointLibrary(int count, Library* library) {
    if (count <= 0 || count % IMPORT_CHECKPOINT != 0) return true;
    bool committed = library->Commit();
    library->Close();
    return library->Open(false) && committed;
}

bool CheckLibraryRoom(ShellServices& shell, Library* library, int labels) {
    const int room = library->Room();
    if (labels <= room) return true;
    shell.ShowMessageWith(ShellBox::Exclamation, IDS_LIBRARY_NO_ROOM_FOR_IMPORT,
                          {library->Path(), room, labels, LIBRARY_MAX_ENTRIES});
    return false;
}

std::wstring GridTextOf(const std::vector<std::vector<std::wstring>>& rows) {
    bool used[DATA_FIELDS] = {};
    for (const auto& row : rows)
        for (size_t n = 0; n < row.size() && n < DATA_FIELDS; ++n) used[n] = used[n] || !row[n].empty();
    std::wstring text;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r) text += L'\n';
        bool first = true;
        for (size_t n = 0; n < DATA_FIELDS; ++n) {
            if (!used[n]) continue;
            if (!first) text += L',';
            first = false;
            // The grid reads "" alone as one quote: an empty value is nothing.
            if (n < rows[r].size() && !rows[r][n].empty()) text += QuoteCsvValue(rows[r][n]);
        }
    }
    return text;
}

std::wstring TextFromDataFile(DataDesigner& designer, const ImportFile& chosen, int* lines, bool* header) {
    *lines = 0;
    *header = false;
    ImportFile file = chosen;
    DataFileSlot slot(&designer.Shell());
    auto record = std::make_unique<DataRecord>();
    std::vector<std::vector<std::wstring>> rows;
    for (int pass = 0; pass < 2; ++pass) {
        rows.clear();
        if (!slot.OpenImportSource(file.path.c_str(), file.type)) {
            TellCannotOpen(designer.Shell(), file.path.c_str(), slot.OpenError());
            return std::wstring();
        }
        while (slot.ReadDataRecord(-1, record.get()) > 0) rows.emplace_back(record->szField, record->szField + record->nFields);
        slot.Close();
        // What the reader could not take plainly is told before the rows are
        // shown; UTF-8 chosen as ANSI is read again as the UTF-8 it is, and
        // what that reading met is told.
        const ReadGoesOn goes = TellWhatReadingMet(*slot.Current(), file.path.c_str());
        if (goes == ReadGoesOn::No) return std::wstring();
        if (goes == ReadGoesOn::Yes) break;
        file.type = DATAFILE_CSV_UTF8;
    }
    // Every record is a row of the grid, the first one too: whether it names
    // the columns is the grid's header box, ticked when a name matches.
    if (!rows.empty())
        for (const std::wstring& value : rows[0])
            for (int f = 0; f < IMPORT_LABEL_FIELDS && !*header && !value.empty(); ++f)
                if (lstrcmpiW(value.c_str(), FieldName(designer, f).c_str()) == 0) *header = true;
    *lines = static_cast<int>(rows.size());
    return GridTextOf(rows);
}

std::vector<std::vector<std::wstring>> RowsOfSentText(ShellServices& shell, const std::wstring& text, bool keepFirst) {
    DataReadNotes notes;
    const std::vector<datafile::Record> records = datafile::ReadCsvText(text, 0, DATA_FIELD_MAX_CHARS, &notes);
    std::vector<std::vector<std::wstring>> rows;
    if (TellWhatReadingMet(shell, RecordSource::SentText, nullptr, notes) == ReadGoesOn::No) return rows;
    // A client's first row may name or map the columns even when it is
    // empty (the top cells of a selection): it stays where it stands.
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].Valued() || (keepFirst && i == 0)) rows.push_back(records[i].values);
    return rows;
}

int ImportRecords(DataDesigner& designer, HWND parent, std::wstring* text, uint32_t options, const ImportFile* file) {
    ShellServices& shell = designer.Shell();
    GENERAL& settings = designer.Settings();
    const bool odbc = (options & IMPORT_OPTION_ODBC) != 0;
    if (!settings.szLibrary[0] && (!designer.ChooseLibraryFile() || !settings.szLibrary[0])) return 0;

    std::wstring categories;
    if (!BuildCategoryList(shell, settings.szLibrary, &categories)) {
        ShellLogf(&shell, ShellLog::Debug, L"Failed to create category list.");
        return 0;
    }
    std::wstring fields = BuildFieldList(designer);

    std::wstring built;
    std::wstring* data = text;
    int lineCount = 0;
    if (!text) {
        bool header = false;
        if (file) built = TextFromDataFile(designer, *file, &lineCount, &header);
        options = header ? IMPORT_OPTION_HEADER : 0;
        data = &built;
    } else if (!odbc) {
        // Without the DDE argument's final line break and closing quote.
        const std::wstring sent = dde::CutEnding(*text);
        // Another program's rows are read and told of as a file's are,
        // before the grid shows them (its client has had its answer).
        const auto rows = RowsOfSentText(shell, sent, (options & (IMPORT_OPTION_HEADER | IMPORT_OPTION_MAPPING)) != 0);
        built = GridTextOf(rows);
        lineCount = static_cast<int>(rows.size());
        data = &built;
    }
    if (data->empty() || (!odbc && lineCount == 0)) return 1;

    std::wstring gridText[GT_COUNT];
    GRID_TEXTS texts = {};
    for (int i = 0; i < GT_COUNT; ++i) {
        gridText[i] = shell.String(kGridTextIds[i]);
        texts.text[i] = gridText[i].c_str();
    }
    DWORD mask = 0;
    std::wstring result;
    // A quoted value's line breaks stay in its cell and reach the label.
    int button = designer.ShowGrid((options + IMPORT_GRID_FLAGS_ADD) | SG_KEEPLINEBREAKS, &texts, parent, fields.c_str(), categories.c_str(),
                                   &mask, data->c_str(), &result);
    built.clear();
    // The rows come from the grid's answer: its mapping row, then the rows
    // chosen, each value quoted.
    const std::vector<datafile::Record> answer = datafile::ReadCsvText(result, L',', 0);
    lineCount = static_cast<int>(answer.size());
    if (button == SG_RESULT_CANCEL) return 1;
    const bool doImport = button == SG_RESULT_IMPORT || button == SG_RESULT_IMPORTPRINT;
    const bool doPrint = button == SG_RESULT_PRINT || button == SG_RESULT_IMPORTPRINT;

    DataLabel* label = designer.CurrentLabel();
    if (!label) return 1;
    LibraryHost& progress = designer.Progress();
    const int slot = label->AddressTextSlot(false);
    const bool saved = slot >= 0 && label->SaveText(slot);
    std::unique_ptr<ContactRecord> kept = label->SwapContact(std::make_unique<ContactRecord>(&shell));
    const std::wstring keptName = label->Header().szName;
    const uint32_t keptCategories = label->Header().dwCategories;
    label->SetOnScreen(false);

    UnstoredRows unstored;
    UnstoredRows cutRows(IDS_FIELD_VALUES_CUT);
    int stored = 0;
    bool finished = false;  // an import that ran to its end (not cancelled)
    // The rows after the mapping row, each of which may become a label.
    const int rows = lineCount > 0 ? lineCount - 1 : 0;
    Library library(settings.szLibrary, LIBRARY_LABELS, nullptr, &designer.Shell());
    library.SetBulkWrites(doImport);
    int held = 0;  // labels the library held before
    if ((doImport || doPrint) && library.Open(false) &&
        (!doImport || CheckLibraryRoom(designer.Shell(), &library, rows))) {
        held = EntriesHeld(library);
        label->Header().dwCategories = mask;
        // Every address takes the formats the label's own text had: a short
        // row before must not leave its few lines' formats to the rest.
        if (slot >= 0) label->KeepParagraphFormats(slot);
        progress.OpenProgress(IDS_PROGRESS_IMPORTING, 2 * lineCount);
        ClearMessageFlags();
        int destination[IMPORT_CELLS];
        for (int& d : destination) d = -1;
        bool cancelled = false;
        int taken = 0;
        while (!cancelled && taken < lineCount) {
            const std::vector<std::wstring>& cells = answer[static_cast<size_t>(taken)].values;
            const int count = static_cast<int>(cells.size() < IMPORT_CELLS ? cells.size() : IMPORT_CELLS);
            if (++taken == 1) {
                for (int c = 0; c < count; ++c) {
                    int id = static_cast<int>(wcstol(cells[c].c_str(), nullptr, 10));
                    if (id >= 0 && id < IMPORT_LABEL_FIELDS) {
                        destination[c] = id;
                    } else if (id != -1) {
                        ShellLogf(&shell, ShellLog::Debug, L"Import field %d index is out of range (index == %d)", c,
                                  id);
                    }
                }
                continue;
            }
            ContactRecord* contact = label->Contact();
            contact->ClearAddress();
            contact->ClearPhones();
            contact->ClearOtherData();
            bool whole = true;
            for (int c = 0; c < count; ++c)
                if (destination[c] >= 0 && !cells[c].empty() && !PutField(contact, destination[c], cells[c]))
                    whole = false;
            if (slot >= 0) {
                wchar_t address[1001] = {};
                contact->FormatAddress(address, _countof(address));
                label->SetText(slot, address, true);
            }
            // The description is of the row: a name left from the row before
            // would be listed instead.
            SetLabelName(label, L"");
            std::wstring name = Cut(label->Description(), LIBRARY_NAME_CHARS - 1);
            SetLabelName(label, name);
            if (!whole) cutRows.Add(name);
            if (doImport) {
                progress.SetProgressText(FormatText(shell, IDS_PROGRESS_IMPORTING_ITEM, name).c_str());
                if (ImportLabelToLibrary(&library, label, &shell))
                    ++stored;
                else
                    unstored.Add(name);
                if (!CheckpointLibrary(taken, &library)) cancelled = true;
                progress.StepProgress();
            }
            if (doPrint && !cancelled) {
                progress.SetProgressText(FormatText(shell, IDS_PROGRESS_PRINTING_ITEM, name).c_str());
                designer.PrintLabel(parent, label, 1);
                progress.StepProgress();
            }
            if (progress.ProgressCancelled() || CheckMessageFlags(ORV_MSGFLAG_ERROR | ORV_MSGFLAG_IOERROR))
                cancelled = true;
        }
        if (cancelled) library.Abandon();
        progress.CloseProgress();
        library.Close();
        finished = !cancelled && !library.HasFailed();
        // A run that only printed kept no label: it says the printing stopped.
        if (cancelled && doImport)
            ReportCancelledImport(shell, IDS_IMPORT_CANCELLED, settings.szLibrary, LIBRARY_LABELS, held);
        else if (cancelled)
            shell.ShowMessage(ShellBox::Exclamation, IDS_PRINT_CANCELLED, nullptr);
    }

    if (saved) label->RestoreText(slot);
    label->SwapContact(std::move(kept));
    SetLabelName(label, keptName);
    label->Header().dwCategories = keptCategories;
    label->SetOnScreen(true);
    unstored.Report(designer.Shell());
    cutRows.Report(designer.Shell());
    if (doImport && finished) ReportImported(designer.Shell(), IDS_IMPORT_DONE, settings.szLibrary, stored);
    return 1;
}
