/*
 * Lists the records of a data file and puts picked ones, one after another, into the designer's
 * current label, to print it or to store it in the library. A record is known by its index alone,
 * the count of successful reads before it, so a run must open the file with the type that
 * ListRecords left in it. Both runs borrow the one current label: they save its state, overwrite
 * it per record and give it back at the end, cancelled or not.
 */
#include "MergePrint.h"

#include <algorithm>
#include <memory>

#include "Addrcvt.h"
#include "ContactRecord.h"
#include "OrvStrings.h"
#include "orvutil.h"

namespace {

#define RECORD_LINES 20

// ForPicked goes through the file once and only forward, so picks out of order would be missed.
std::vector<RecordItem> SortedPicks(const std::vector<RecordItem>& picks) {
    std::vector<RecordItem> sorted = picks;
    std::sort(sorted.begin(), sorted.end(), [](const RecordItem& a, const RecordItem& b) { return a.index < b.index; });
    return sorted;
}

// The record's fields, each followed by a line feed: all of them, as a text
// object holds them (22 lines of a field's size at most).
std::wstring RecordText(const DataRecord& record) {
    std::wstring text;
    for (uint32_t i = 0; i < record.nFields && i < DATA_FIELDS; ++i) text += std::wstring(record.szField[i]) + L"\n";
    return text;
}

void SetName(LibraryLabel* label, const wchar_t* name) {
    CopyTextField(label->Header().szName, LIBRARY_NAME_CHARS, name);
}

// Walks the picked records of a file in file order; visit returns false to stop.
template <class Visit>
void ForPicked(DataFileSlot& slot, const std::vector<RecordItem>& sorted, Visit visit) {
    auto record = std::make_unique<DataRecord>();
    size_t next = 0;
    // Picks 2 and 5 read records 0 to 5 and stop before a seventh read. The indexes must differ:
    // after a first 2, a second one never matches again and holds up the picks behind it.
    for (int index = 0; next < sorted.size() && slot.ReadDataRecord(-1, record.get()) > 0; ++index) {
        if (sorted[next].index != index) continue;
        if (!visit(*record, sorted[next++])) break;
    }
}

}  // namespace

bool ListRecords(DataDesigner& designer, ImportFile& file, std::vector<RecordItem>* items, bool tell) {
    items->clear();
    DataFileSlot slot(&designer.Shell());
    if (!slot.OpenImportSource(file.path.c_str(), file.type)) {
        if (tell) TellCannotOpen(designer.Shell(), file.path.c_str(), slot.OpenError());
        return false;
    }
    auto record = std::make_unique<DataRecord>();
    for (int index = 0; slot.ReadDataRecord(-1, record.get()) > 0; ++index) {
        std::wstring text = record->szName;
        for (uint32_t i = 0; text.empty() && i < record->nFields; ++i) text = record->szField[i];
        text = text.substr(0, LIBRARY_NAME_CHARS - 1);
        if (text.empty()) text = FormatText(designer.Shell(), IDS_RECORD_NUMBER, std::to_wstring(index));
        items->push_back(RecordItem{index, text});
    }
    slot.Close();
    if (!tell) return true;
    switch (TellWhatReadingMet(*slot.Current(), file.path.c_str())) {
        case ReadGoesOn::No: items->clear(); return false;
        case ReadGoesOn::Yes: return true;
        case ReadGoesOn::AsUtf8: break;
    }
    // The records are listed, and later read, as the UTF-8 they are; what
    // that reading met is told (not the ANSI reading's).
    file.type = file.type == DATAFILE_CSV_ANSI ? DATAFILE_CSV_UTF8 : DATAFILE_TEXT_UTF8;
    items->clear();
    // file is the caller's own object, so a later run that gets it counts the records as this
    // second list does.
    return ListRecords(designer, file, items, true);
}

int MergePrintRecords(DataDesigner& designer, HWND owner, const ImportFile& file,
                      const std::vector<RecordItem>& picks) {
    ShellServices& shell = designer.Shell();
    DataLabel* label = designer.CurrentLabel();
    int slot = label ? label->AddressTextSlot(false) : -1;
    if (slot < 0 || !label->SaveText(slot)) return -1;
    // The formats of the label's own lines, for every record's lines.
    label->KeepParagraphFormats(slot);
    const int keptLayout = label->AddressLayout(slot);
    std::unique_ptr<ContactRecord> kept = label->SwapContact(std::make_unique<ContactRecord>(&shell));
    const std::wstring keptName = label->Header().szName;

    int printed = -1;
    DataFileSlot data(&shell);
    if (data.OpenImportSource(file.path.c_str(), file.type)) {
        printed = 0;
        if (!picks.empty()) {
            LibraryHost& progress = designer.Progress();
            // Two steps per pick, one before and one after the printing: 3 picks make 6.
            progress.OpenProgress(IDS_PROGRESS_PRINTING, 2 * static_cast<int>(picks.size()), file.path.c_str());
            bool cancelled = false;
            ForPicked(data, SortedPicks(picks), [&](const DataRecord& record, const RecordItem& item) {
                progress.SetProgressText(FormatText(shell, IDS_PROGRESS_PRINTING_ITEM, item.text).c_str());
                progress.StepProgress();
                SetName(label, record.szName);
                label->SetText(slot, RecordText(record).c_str(), true);
                label->TrimEmptyLines(slot);
                ContactRecord* contact = label->Contact();
                // One contact record serves the whole run, so what the last record left in these
                // fields is emptied first; a shorter address could otherwise keep a line of the
                // one before.
                for (int f = 0; f <= CF_LAYOUT_COUNTRY; ++f) contact->address[f][0] = 0;
                ADDRESS_LINE lines[ADDRESS_LINE_COUNT] = {};
                // The lines come from the text object, not from the record, so they are those left
                // after the trimming.
                if (LibraryObject* object = label->Object(slot)) object->GetLines(lines, ADDRESS_LINE_COUNT);
                ConvertAddressText(contact, lines, &shell);
                label->SetAddressLayout(slot, contact->LayoutCountry());
                designer.PrintLabel(owner, label, 1);
                ++printed;
                progress.StepProgress();
                // Asked after the printing: a cancel during the second of five records still gives
                // 2.
                cancelled = progress.ProgressCancelled();
                return !cancelled;
            });
            if (cancelled) shell.ShowMessage(ShellBox::Exclamation, IDS_MERGE_PRINT_CANCELLED, nullptr);
            progress.CloseProgress();
        }
        data.Close();
    }
    // Reached also when the file did not open, since the contact record was swapped before that.
    label->RestoreText(slot);
    label->SetAddressLayout(slot, keptLayout);
    label->SwapContact(std::move(kept));
    SetName(label, keptName.c_str());
    return printed;
}

int ImportTextRecords(DataDesigner& designer, HWND owner, const ImportFile& file, const std::vector<RecordItem>& picks,
                      uint32_t categories) {
    (void)owner;
    ShellServices& shell = designer.Shell();
    DataLabel* label = designer.CurrentLabel();
    int slot = label ? label->AddressTextSlot(false) : -1;
    if (slot < 0 || !label->SaveText(slot)) return -1;
    // The label's own contact record waits in kept; between records the label has none.
    std::unique_ptr<ContactRecord> kept = label->SwapContact(nullptr);
    label->SetOnScreen(false);
    const std::wstring keptName = label->Header().szName;
    const uint32_t keptCategories = label->Header().dwCategories;

    int written = -1;
    bool finished = false;  // the import ran to its end (not cancelled)
    bool cancelled = false;
    int held = 0;  // labels the library held before
    UnstoredRows unstored;
    DataFileSlot data(&shell);
    Library library(designer.Settings().szLibrary, LIBRARY_LABELS, nullptr, &shell);
    // Set before the library opens. Without bulk writes the labels go through the system's
    // compound file, where each new one costs more than the one before.
    library.SetBulkWrites(true);
    if (data.OpenImportSource(file.path.c_str(), file.type) && library.Open(false)) {
        written = 0;
        held = EntriesHeld(library);
        // With no picks or too little room, written stays 0 and finished false, so no closing line
        // is shown.
        if (!picks.empty() && CheckLibraryRoom(shell, &library, static_cast<int>(picks.size()))) {
            LibraryHost& progress = designer.Progress();
            progress.OpenProgress(IDS_PROGRESS_IMPORTING, 2 * static_cast<int>(picks.size()), file.path.c_str());
            // An error flag left from earlier would otherwise end this run after its first record.
            ClearMessageFlags();
            // The formats of the label's own lines, for every record's lines.
            label->KeepParagraphFormats(slot);
            int position = 0;
            ForPicked(data, SortedPicks(picks), [&](const DataRecord& record, const RecordItem& item) {
                ShellLogf(&shell, ShellLog::Debug, L"Importing record %d: %s\n", position++, item.text.c_str());
                progress.SetProgressText(FormatText(shell, IDS_PROGRESS_IMPORTING_ITEM, item.text).c_str());
                progress.StepProgress();
                SetName(label, record.szName);
                label->Header().dwCategories = categories;
                // Fields past RECORD_LINES reach the label's text but not its contact record.
                ADDRESS_LINE lines[RECORD_LINES] = {};
                for (uint32_t i = 0; i < record.nFields && i < RECORD_LINES; ++i)
                    CopyTextField(lines[i].text, ADDRESS_LINE_CHARS, record.szField[i]);
                // Loses the line feeds at its end: Ann, Main St and two empty fields become two
                // lines, while an empty field in between keeps its line.
                std::wstring text = RecordText(record);
                while (!text.empty() && text.back() == L'\n') text.pop_back();
                // A new record each time, owned by the label until the SwapContact(nullptr) below
                // frees it.
                label->SwapContact(std::unique_ptr<ContactRecord>(ConvertAddressText(nullptr, lines, &shell)));
                label->SetText(slot, text.c_str(), true);
                if (ImportLabelToLibrary(&library, label, &shell))
                    ++written;
                else
                    unstored.Add(label->Header().szName);
                label->SwapContact(nullptr);
                // position already counts this record, stored or not.
                if (!CheckpointLibrary(position, &library)) cancelled = true;
                progress.StepProgress();
                if (progress.ProgressCancelled() || CheckMessageFlags(ORV_MSGFLAG_ERROR | ORV_MSGFLAG_IOERROR))
                    cancelled = true;
                return !cancelled;
            });
            if (cancelled) library.Abandon();
            progress.CloseProgress();
            finished = !cancelled;
        }
    }
    library.Close();
    // Asked after Close, so a failure while closing also holds back the success line.
    finished = finished && !library.HasFailed();
    // The library must be closed by now, as the count is read back from the file: 40 held before
    // and 340 now report 300.
    if (cancelled)
        ReportCancelledImport(shell, IDS_IMPORT_CANCELLED, designer.Settings().szLibrary, LIBRARY_LABELS, held);
    data.Close();
    label->SwapContact(std::move(kept));
    label->RestoreText(slot);
    SetName(label, keptName.c_str());
    label->Header().dwCategories = keptCategories;
    label->SetOnScreen(true);
    // These reports come last, when the label has its own text, name and categories again.
    unstored.Report(shell);
    if (finished) ReportImported(shell, IDS_IMPORT_DONE, designer.Settings().szLibrary, written);
    return written;
}
