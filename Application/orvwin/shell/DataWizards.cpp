// The Import command and its wizard, the Export wizard and the Print from
// Data File wizard: Win32 frames over the data cores (Import, Export,
// MergePrint, ImportFilters). One wizard runs at a time; its state lives in
// g_wizard while the sheet is up.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <prsht.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "DataBridge.h"
#include "DataDialogs.h"
#include "Export.h"
#include "Import.h"
#include "Formats.h"
#include "ImportFilters.h"
#include "Label.h"
#include "LabelFileDialogs.h"
#include "LibraryCommands.h"
#include "MergePrint.h"
#include "Orvwin.h"
#include "WizardPage.h"
#include "Settings.h"
#include "ShellCommon.h"
#include "orvutil.h"

namespace {

// Each value is the page's dialog template id, so one number serves as the template in RunWizard,
// as the id the page window keeps in its user data, and as the target a PSN_SETACTIVE answer can
// jump to. ActivatePage returning PAGE_FILE relies on that.
enum Page {
    PAGE_INTRO = IDD_WIZ_INTRO,
    PAGE_TYPE = IDD_WIZ_TYPE,
    PAGE_FILE = IDD_WIZ_FILE,
    PAGE_RECORDS = IDD_WIZ_RECORDS,
    PAGE_CATEGORIES = IDD_WIZ_CATEGORIES,
    PAGE_FIELDS = IDD_WIZ_FIELDS,
    PAGE_OPTION = IDD_WIZ_OPTION,
    PAGE_FINISH = IDD_WIZ_FINISH,
};
// The mode chooses the texts in InitPage, the lists offered and the run in Finish. Import uses
// just the records, categories and finish pages, because its file is chosen before the wizard
// opens.
enum class Mode { Import, Export, Merge };

// ImportFormats stores the current label under this name and looks for the same name when it
// brings the label back, so both uses must stay the same constant.
const wchar_t kParkingName[] = L"~____temp____~";
// The data-file kinds of the Import command's list, in list order, and the
// packed strings ("description|pattern|") that name them.
const uint32_t kImportKinds[5] = {DATAFILE_CSV_ANSI, DATAFILE_CSV_UTF8, DATAFILE_TEXT_ANSI, DATAFILE_TEXT_UTF8,
                                  IMPORT_KIND_LIBRARY_FORMATS};
// Runs parallel to kImportKinds: entry i names kind i. FillTypeList also counts on the order, with
// the four data-file types first, the two text types at 2 and 3, and the formats library last, so
// a new kind has to go into both arrays at a place that keeps those ranges true.
const int kImportKindStrings[5] = {IDS_FILTER_CSV_ANSI, IDS_FILTER_CSV_UTF8, IDS_FILTER_TEXT_ANSI, IDS_FILTER_TEXT_UTF8,
                                   IDS_FILTER_LIBRARY_FORMATS};

// The Show commands assign a fresh Wizard before they start and again when they end, so nothing
// here outlives a command. What must be remembered goes into the settings or into g_importKind.
struct Wizard {
    Mode mode = Mode::Import;
    ImportFile file{std::wstring(), 0};
    uint32_t proposedType = 0;  // the type the file page last proposed a name for
    uint32_t option = 0;        // export: text option
    uint32_t fields = 0;        // export: field mask
    // A mask of category bits, where 0 lets every label through. It is loaded from the settings
    // when the export starts and written back by Finish.
    uint32_t categoryFilter = 0;
    uint32_t categories = 0;  // import: categories of the new labels
    // Zero means the category list has not been filled, or that there is nothing to choose from;
    // ActivatePage skips the categories page while it is zero.
    int categoryCount = 0;
    // Set when the records page is created or left backward. FillRecordList clears it on success
    // only, so a flag still set after a fill tells ActivatePage that the file could not be read.
    bool needFill = true;
    std::wstring listed;               // the data file whose records were listed last
    uint32_t listedType = 0;           // and its type
    std::vector<RecordItem> picks;     // records, or formats by index
    std::vector<std::wstring> labels;  // export: the chosen labels in list order
};
Wizard g_wizard;
// Kept outside g_wizard because that is reset around each command. Zero means no Import command
// has picked a kind yet in this process, and ChooseImportFile then starts from the stored one.
uint32_t g_importKind = 0;  // the Import command's current kind, kept between commands

std::wstring Str(int id) { return DesignerData().Shell().String(id); }
GENERAL& Gen() { return DesignerData().Settings(); }

void SetText(HWND dialog, int control, int id) { SetDlgItemTextW(dialog, control, Str(id).c_str()); }
void Hide(HWND dialog, int control) { ShowWindow(GetDlgItem(dialog, control), SW_HIDE); }

// The description and pattern of a data-file kind's packed string.
void KindFilter(int stringId, std::wstring* description, std::wstring* pattern) {
    SplitPackedFilter(Str(stringId), description, pattern);
}
// Gives 0 for a type that is not in kImportKinds, such as the ODBC kind; TypePattern takes that as
// having no pattern and returns an empty string.
int TypeString(uint32_t type) {
    for (int i = 0; i < 5; ++i)
        if (kImportKinds[i] == type) return kImportKindStrings[i];
    return 0;
}
std::wstring TypePattern(uint32_t type) {
    std::wstring description, pattern;
    if (int id = TypeString(type)) KindFilter(id, &description, &pattern);
    return pattern;
}

// The folder without its trailing backslash: "C:\Data\a.csv" gives "C:\Data". A bare name or a
// pattern such as "*.csv" has no backslash and gives an empty string, which OpenFileDialog turns
// into no initial folder at all.
std::wstring FolderOf(const std::wstring& path) {
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The common open-file dialog; false (logged with the dialog's error) when
// nothing was chosen.
bool OpenFileDialog(HWND owner, const std::wstring& filter, int index, std::wstring* path, int title, DWORD flags,
                    const wchar_t* defaultExtension, int* chosenIndex) {
    wchar_t file[MAX_PATH] = {};
    // wcsncpy writes no terminator when the source fills the count, so the copy stops one short of
    // the buffer and the zeroed last element ends the string. The dialog shows this text as the
    // proposed name and writes the chosen path over it.
    wcsncpy(file, path->c_str(), MAX_PATH - 1);
    std::wstring folder = FolderOf(*path);
    std::wstring caption = Str(title);
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = static_cast<DWORD>(index);
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrTitle = caption.c_str();
    ofn.Flags = flags;
    ofn.lpstrDefExt = defaultExtension;
    // The caller's path stays as it was on this way out. A plain cancel also lands here, and
    // CommDlgExtendedError then reports 0.
    if (!GetOpenFileNameW(&ofn)) {
        ORV_INFO(L"GetOpenFileName(%s) error = 0x%08X\n", file, static_cast<unsigned>(CommDlgExtendedError()));
        return false;
    }
    *path = file;
    // The dialog counts filters from 1 and returns the one in force when it closed, which is how
    // the Import command learns the kind the user picked.
    if (chosenIndex) *chosenIndex = static_cast<int>(ofn.nFilterIndex);
    return true;
}

// The Import command's file and kind; an ODBC driver's choice gives kind 11
// and the driver in *driver.
bool ChooseImportFile(HWND owner, int title, std::wstring* driver) {
    GENERAL& gen = Gen();
    // A reference, so the proposal made below and the path the dialog returns both go straight
    // into the wizard's state.
    std::wstring& path = g_wizard.file.path;
    if (path.empty()) {
        // The remembered file is proposed only if it is of the current kind. Otherwise the name
        // box starts with the kind's pattern, after a kind still at 0 has been taken from the
        // settings, or set to ANSI CSV when the settings hold none.
        if (gen.szImportFile[0] && gen.nImportType == g_importKind) {
            path = gen.szImportFile;
        } else {
            if (g_importKind == 0)
                g_importKind = gen.nImportType ? gen.nImportType : static_cast<uint32_t>(DATAFILE_CSV_ANSI);
            path = TypePattern(g_importKind);
        }
    }
    std::wstring packed[5];
    for (int i = 0; i < 5; ++i) packed[i] = Str(kImportKindStrings[i]);
    std::wstring drivers = OdbcDriverList();
    ImportFilters filters =
        BuildImportFilters(packed, g_importKind, drivers.empty() ? nullptr : drivers.c_str(), &DesignerData().Shell());
    int chosen = 0;
    if (!OpenFileDialog(owner, filters.text, filters.preselected, &path, title, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                        nullptr, &chosen))
        return false;
    // The kind is kept as soon as the file is chosen, so the next Import command starts from it
    // even if this import is cancelled later.
    g_importKind = ChosenImportKind(filters, chosen, driver);
    g_wizard.file.type = g_importKind;
    return true;
}

// ---- list pages -----------------------------------------------------------------------

// Fills the records list of the chosen data file or formats library: sorted
// when the sort box is ticked, else in file order; false when the file could
// not be read.
bool FillRecordList(HWND page) {
    HWND list = GetDlgItem(page, IDC_WIZ_LIST);
    HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    // Emptying the list also drops the selection, so ticking or clearing the sort box, which fills
    // it again, makes the user select anew.
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    std::vector<RecordItem> items;
    bool ok;
    if (g_wizard.file.type == IMPORT_KIND_LIBRARY_FORMATS) {
        Library formats(g_wizard.file.path.c_str(), LIBRARY_FORMATS, LibraryCommands().progress);
        ok = formats.Open(true);
        for (int i = 0; ok && i < formats.Count(); ++i) {
            const LibraryEntry* e = formats.Entry(i);
            // The name field need not hold a terminator when the name fills it, so its length is
            // bounded by LIBRARY_NAME_CHARS rather than taken with wcslen.
            std::wstring name(e->name, wcsnlen(e->name, LIBRARY_NAME_CHARS));
            // Both bits are masked and compared with the in-use bit alone, so an entry marked in
            // use and deleted at once is left out, as is one with neither bit. An entry named by a
            // single blank is not offered either.
            if ((e->flags & (LIBENTRY_INUSE | LIBENTRY_DELETED)) == LIBENTRY_INUSE && name != L" ")
                items.push_back(RecordItem{i, name});
        }
    } else {
        // What the reading met is told once a file, not at every fill.
        const bool tell = g_wizard.file.path != g_wizard.listed || g_wizard.file.type != g_wizard.listedType;
        ok = ListRecords(DesignerData(), g_wizard.file, &items, tell);
        // Recorded on success only: after a failed reading the next fill still counts the file as
        // new and reports its trouble again.
        if (ok) g_wizard.listed = g_wizard.file.path, g_wizard.listedType = g_wizard.file.type;
    }
    // The sort is stable and ignores case, so records whose texts compare equal keep their file
    // order among themselves.
    if (IsDlgButtonChecked(page, IDC_WIZ_CHECK) == BST_CHECKED)
        std::stable_sort(items.begin(), items.end(), [](const RecordItem& a, const RecordItem& b) {
            return lstrcmpiW(a.text.c_str(), b.text.c_str()) < 0;
        });
    for (const RecordItem& item : items) {
        LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text.c_str()));
        // The item carries the record's index in its file, which no longer matches its list
        // position once the list is sorted. LeavePage reads this number back to know which record
        // was picked.
        SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), item.index);
    }
    SetCursor(before);
    if (ok) g_wizard.needFill = false;
    return ok;
}

std::vector<int> SelectedItems(HWND page) {
    HWND list = GetDlgItem(page, IDC_WIZ_LIST);
    LRESULT n = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
    // LB_GETSELCOUNT answers a negative value on error; that and an empty selection both give an
    // empty vector.
    std::vector<int> at(n > 0 ? static_cast<size_t>(n) : 0);
    if (n > 0) SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(at.data()));
    return at;
}

// The buffer has room for the terminator LB_GETTEXT writes, and the final resize cuts it off
// again: "Anna" reports 4, gets 5 characters and ends as 4. The length a list box reports may
// exceed the real one, so the text is measured again instead of trusting n. A position that does
// not exist gives an empty string.
std::wstring ItemText(HWND list, int at) {
    LRESULT n = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0);
    std::wstring text(n > 0 ? static_cast<size_t>(n) + 1 : 1, L'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(wcslen(text.c_str()));
    return text;
}

// Export: the labels of the current library that the filters let through,
// by name.
void FillLabelsToExport(HWND page) {
    const uint32_t type = g_wizard.file.type;
    // The kind of content a label must have to be listed. CSV files and formatted addresses are
    // made from fields, plain address lines from the label's text. Finish chooses between its two
    // export calls by the same test, so the two have to change together. Zero would demand
    // nothing.
    uint32_t flags = 0;
    if (type == DATAFILE_CSV_UTF8 || type == DATAFILE_CSV_ANSI)
        flags = LIBENTRY_HASFIELDS;
    else if (type == DATAFILE_TEXT_UTF8 || type == DATAFILE_TEXT_ANSI)
        flags = g_wizard.option & EXPORT_OPTION_ADDRESS ? LIBENTRY_HASFIELDS : LIBENTRY_HASTEXT;
    Library library(Gen().szLibrary, LIBRARY_LABELS, LibraryCommands().progress);
    bool open = library.Open(true);
    std::wstring leading = Str(IDS_ALL_LABELS);
    FillCategoryList(page, IDC_WIZ_CATEGORIES, open ? &library : nullptr, leading.c_str(), 0);
    SendDlgItemMessageW(page, IDC_WIZ_CATEGORIES, LB_SETCARETINDEX, 0, FALSE);
    HWND list = GetDlgItem(page, IDC_WIZ_LIST);
    // Drawing is switched off while the names go in, so a large library does not repaint the list
    // for each one. The window does not catch up by itself afterwards, hence the InvalidateRect
    // once drawing is on again.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    std::vector<std::wstring> names;
    for (int i = 0; open && i < library.Count(); ++i) {
        const LibraryEntry* e = library.Entry(i);
        if ((e->flags & (LIBENTRY_INUSE | LIBENTRY_DELETED)) != LIBENTRY_INUSE) continue;
        // One shared category is enough: with a filter of 6 a label in category bit 2 passes,
        // while one that has only bit 1 is skipped.
        if (g_wizard.categoryFilter && !(e->categories & g_wizard.categoryFilter)) continue;
        if (flags && !(e->flags & flags)) continue;
        names.emplace_back(e->name, wcsnlen(e->name, LIBRARY_NAME_CHARS));
    }
    std::sort(names.begin(), names.end(),
              [](const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) < 0; });
    for (const std::wstring& name : names) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    // Unlike the records list this is cleared even when the library did not open; the page then
    // stays with an empty list.
    g_wizard.needFill = false;
}

// ---- imports run by Finish --------------------------------------------------------------

// The chosen formats of another library into the current library's formats;
// the current label is parked in the library meanwhile and comes back whole.
void ImportFormats() {
    Label* label = App().label.get();
    if (!label) return;
    // A copy, because the header's own name is overwritten by the parking name just below and is
    // needed again there and at the end.
    const std::wstring ownName = label->Header().szName;
    {
        // The braces end this library object before the formats libraries are opened; the labels
        // are opened afresh at the end to fetch the parked copy.
        Library labels(Gen().szLibrary, LIBRARY_LABELS, LibraryCommands().progress);
        if (!labels.Open(false)) return;
        CopyTextField(label->Header().szName, LIBRARY_NAME_CHARS, kParkingName);
        bool parked = labels.WriteLabel(label);
        // Put back straight after the write, whether it worked or not, so that the early return
        // below leaves the label with its own name.
        CopyTextField(label->Header().szName, LIBRARY_NAME_CHARS, ownName.c_str());
        labels.Close();
        if (!parked) return;
    }
    DesignerDataLabel data(label);
    // From here on the function has no early return, and it must stay so: the parked label has to
    // be restored and the label put back on screen whatever happens to the import.
    data.SetOnScreen(false);
    Library source(g_wizard.file.path.c_str(), LIBRARY_FORMATS, LibraryCommands().progress);
    Library target(Gen().szLibrary, LIBRARY_FORMATS, LibraryCommands().progress);
    int copied = -1;  // -1: the import did not run to its end
    bool cancelled = false;
    int held = 0;  // formats the library held before
    if (source.Open(true) && target.Open(false) && !g_wizard.picks.empty()) {
        // Counted before the first copy, since a cancelled run reports how many formats the
        // library held to begin with.
        held = EntriesHeld(target);
        LibraryHost& progress = DesignerData().Progress();
        // Two steps for each format, one before its transfer and one after: 5 picks make a range
        // of 10.
        progress.OpenProgress(IDS_PROGRESS_IMPORTING, 2 * static_cast<int>(g_wizard.picks.size()),
                              g_wizard.file.path.c_str());
        // The loop stops on an error flag, so flags left by earlier work must go first or they
        // would cancel this import after its first format.
        ClearMessageFlags();
        std::vector<RecordItem> picks = g_wizard.picks;
        // The picks come in the order of the list, which may be sorted by name; ordering them by
        // index makes the run go through the source library from front to back.
        std::sort(picks.begin(), picks.end(),
                  [](const RecordItem& a, const RecordItem& b) { return a.index < b.index; });
        int done = 0;
        copied = 0;
        for (const RecordItem& pick : picks) {
            ORV_DEBUG(L"Importing record %d: %s\n", done, pick.text.c_str());
            progress.SetProgressText(
                FormatText(DesignerData().Shell(), IDS_PROGRESS_IMPORTING_ITEM, pick.text).c_str());
            progress.StepProgress();
            // A format that could not be transferred is merely not counted. The run ends early
            // through the checkpoint, the user's cancel or an error flag.
            if (TransferFormat(&source, &target, pick.text.c_str())) ++copied;
            if (!CheckpointLibrary(++done, &target)) cancelled = true;
            progress.StepProgress();
            if (progress.ProgressCancelled() || CheckMessageFlags(ORV_MSGFLAG_ERROR | ORV_MSGFLAG_IOERROR))
                cancelled = true;
            if (cancelled) break;
        }
        // Has to come while the target is still open, ahead of the Close below.
        if (cancelled) target.Abandon();
        progress.CloseProgress();
        if (cancelled) copied = -1;
    }
    target.Close();
    source.Close();
    if (cancelled)
        ReportCancelledImport(DesignerData().Shell(), IDS_FORMATS_IMPORT_CANCELLED, Gen().szLibrary, LIBRARY_FORMATS,
                              held);
    // Asked after Close, so that trouble met while closing counts too. With copied at -1 no
    // success message is shown.
    if (target.HasFailed()) copied = -1;
    Library labels(Gen().szLibrary, LIBRARY_LABELS, LibraryCommands().progress);
    // Nothing is deleted unless it was read back: else the label stays as
    // it is, and its parked copy in the library.
    if (labels.Open(false)) {
        RestoreParkedLabel(&labels, label, kParkingName, true);
        labels.Close();
    }
    // Comes after the restore because it renders each text as the label holds it at that moment;
    // earlier it would show whatever the import left there.
    data.SetOnScreen(true);
    // The parked copy was written under the parking name, so the label is given its own name
    // again.
    label->SetCurrentLabelName(ownName.c_str());
    label->RebuildObjectMenu();
    if (copied >= 0) ReportImported(DesignerData().Shell(), IDS_FORMATS_IMPORTED, Gen().szLibrary, copied);
}

// ---- the pages --------------------------------------------------------------------------

void SetResult(HWND page, LONG_PTR result) { SetWindowLongPtrW(page, DWLP_MSGRESULT, result); }
void SetButtons(HWND page, DWORD buttons) { PropSheet_SetWizButtons(GetParent(page), buttons); }

// The type list of the type page: merge printing offers the text types,
// export all four.
void FillTypeList(HWND page, uint32_t selected) {
    HWND list = GetDlgItem(page, IDC_WIZ_LIST);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    // Merging starts at entry 2, the first text type. The loop stops before entry 4, so the
    // formats library is not offered to either wizard.
    int first = g_wizard.mode == Mode::Merge ? 2 : 0;
    // The first entry stays selected when the stored type is not among those offered, for example
    // a CSV type when merging.
    LRESULT chosen = 0;
    for (int i = first; i < 4; ++i) {
        std::wstring description, pattern;
        KindFilter(kImportKindStrings[i], &description, &pattern);
        LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(description.c_str()));
        SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), kImportKinds[i]);
        if (kImportKinds[i] == selected) chosen = at;
    }
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
}

// Runs once for each page window, when the sheet creates it. Whatever depends on choices made on
// other pages belongs in ActivatePage, which runs at each visit.
void InitPage(HWND page, int id) {
    const bool exporting = g_wizard.mode == Mode::Export;
    const bool merging = g_wizard.mode == Mode::Merge;
    switch (id) {
        case PAGE_INTRO: SetText(page, IDC_WIZ_TEXT, exporting ? IDS_WIZ_EXPORT_INTRO : IDS_WIZ_MERGE_INTRO); break;
        case PAGE_TYPE:
            SetText(page, IDC_WIZ_TEXT, exporting ? IDS_WIZ_EXPORT_TYPE_PROMPT : IDS_WIZ_MERGE_TYPE_PROMPT);
            SetText(page, IDC_WIZ_LABEL, IDS_WIZ_TYPE_LIST);
            break;
        case PAGE_OPTION:
            SetText(page, IDC_WIZ_TEXT, IDS_WIZ_TEXT_PROMPT);
            SetText(page, IDC_WIZ_TEXT_LINES, IDS_WIZ_TEXT_ADDRESS_ONLY);
            SetText(page, IDC_WIZ_ADDRESSES, IDS_WIZ_TEXT_ALL);
            SetText(page, IDC_WIZ_CHECK, IDS_WIZ_TEXT_LINE_BREAKS);
            Hide(page, IDC_WIZ_CHECK);
            Hide(page, IDC_WIZ_LABEL);
            break;
        case PAGE_FILE:
            SetText(page, IDC_WIZ_TEXT, exporting ? IDS_WIZ_EXPORT_FILE_PROMPT : IDS_WIZ_MERGE_FILE_PROMPT);
            SetText(page, IDC_WIZ_BROWSE, IDS_WIZ_BROWSE);
            SetText(page, IDC_WIZ_LABEL, exporting ? IDS_WIZ_EXPORT_FILE_NAME : IDS_WIZ_MERGE_FILE_NAME);
            break;
        case PAGE_RECORDS:
            SetText(page, IDC_WIZ_TEXT,
                    exporting ? IDS_WIZ_EXPORT_RECORDS_PROMPT
                    : merging ? IDS_WIZ_MERGE_RECORDS_PROMPT
                              : IDS_WIZ_IMPORT_RECORDS_PROMPT);
            SetText(page, IDC_WIZ_CHECK, IDS_WIZ_SORT);
            SetText(page, IDC_WIZ_SELECT_ALL, IDS_WIZ_SELECT_ALL);
            SetText(page, IDC_WIZ_CLEAR_ALL, IDS_WIZ_CLEAR_ALL);
            SetText(page, IDC_WIZ_LABEL, IDS_WIZ_SELECTED);
            Hide(page, IDC_WIZ_CATEGORIES);
            Hide(page, IDC_WIZ_CLEAR_ALL);
            if (exporting) {
                Hide(page, IDC_WIZ_CHECK);
                ORV_DEBUG(L"hDlgSelectRecords set...\n");
            }
            // An import starts with its list sorted, a merge print in file order. For export the
            // box is hidden and its list is sorted anyway.
            CheckDlgButton(page, IDC_WIZ_CHECK, g_wizard.mode == Mode::Import ? BST_CHECKED : BST_UNCHECKED);
            g_wizard.needFill = true;
            break;
        case PAGE_CATEGORIES:
            SetText(page, IDC_WIZ_TEXT, IDS_WIZ_CATEGORIES_PROMPT);
            SetText(page, IDC_WIZ_LABEL, IDS_WIZ_CATEGORIES_LIST);
            SetText(page, IDC_WIZ_CHECK, IDS_WIZ_NEW_CATEGORIES);
            // Starts from the stored mask. If the page is then skipped, LeavePage does not replace
            // it and Finish writes the same value back to the settings.
            g_wizard.categories = Gen().dwImportCategories;
            g_wizard.categoryCount = 0;
            break;
        case PAGE_FIELDS: {
            SetText(page, IDC_WIZ_TEXT, IDS_WIZ_FIELDS_PROMPT);
            // Box, caption and mask bit share one number. Bits 0 to 12 take the field captions, 13
            // to 16 the phone captions and those from 17 on the other-data captions: bit 14 gets
            // IDS_PHONE_BUSINESS + 1, bit 17 gets IDS_OTHER_NAME_1. Each of the three groups of
            // string ids must therefore stay consecutive.
            for (int bit = 0; bit < EXPORT_FIELDS; ++bit)
                SetText(page, IDC_WIZ_CHECK + bit,
                        bit <= 12   ? IDS_WIZ_FIELD_LABEL_NAME + bit
                        : bit <= 16 ? IDS_PHONE_BUSINESS + bit - 13
                                    : IDS_OTHER_NAME_1 + bit - 17);
            break;
        }
        case PAGE_FINISH:
            SetText(page, IDC_WIZ_TEXT,
                    exporting ? IDS_WIZ_EXPORT_FINISH
                    : merging ? IDS_WIZ_MERGE_FINISH
                              : IDS_WIZ_IMPORT_FINISH);
            break;
    }
}

// Whether the file page may be left: a merge file must open for reading; an
// export file that exists may be replaced only when the user agrees.
bool CheckChosenFile(HWND page) {
    wchar_t path[MAX_PATH] = {};
    GetDlgItemTextW(page, IDC_WIZ_PATH, path, MAX_PATH);
    g_wizard.file.path = path;
    DWORD error = 0;
    if (g_wizard.mode == Mode::Merge) {
        if (!OpensExclusively(path, &error)) {
            Exclamation(IDS_CANNOT_OPEN_DATA_FILE, path);
            return false;
        }
        // Merge printing reads text data files: a CSV file would list as one
        // record of its lines, so it is turned away with where CSV rows print.
        const wchar_t* dot = wcsrchr(path, L'.');
        // The last dot belongs to an extension only if no backslash follows it: in "C:\a.csv\data"
        // it is part of a folder name and the file passes. The comparison ignores case, so
        // "LIST.CSV" is turned away as well.
        if (dot && !wcschr(dot, L'\\') && lstrcmpiW(dot, L".csv") == 0) {
            Exclamation(IDS_MERGE_PRINT_NEEDS_TEXT, path);
            return false;
        }
        return true;
    }
    // A pattern left as the name ("*.csv"), a folder or a name no file can
    // have is said to be no file name, not taken for a folder to create.
    if (!IsFileNameToWrite(path)) {
        Exclamation(IDS_BAD_FILE_NAME, path);
        return false;
    }
    // A name without its folder goes into the user's documents folder, not
    // wherever a file dialog left the current folder; the page and the
    // messages after it show the full path.
    wchar_t documents[MAX_PATH];
    const std::wstring named = FullPathIn(path, GetDocumentsPath(documents, L""));
    // The result goes into path, which is possible because named holds its own copy of the text.
    // The call returns 0 on failure and the size it needs when the buffer is too small; in both
    // cases the unresolved name is used, cut to the buffer.
    const DWORD length = GetFullPathNameW(named.c_str(), MAX_PATH, path, nullptr);
    if (length == 0 || length >= MAX_PATH) CopyTextField(path, MAX_PATH, named.c_str());
    SetDlgItemTextW(page, IDC_WIZ_PATH, path);
    g_wizard.file.path = path;
    const DWORD attributes = GetFileAttributesW(path);
    // The attributes of a missing file are INVALID_FILE_ATTRIBUTES, a value with every bit set, so
    // it must be ruled out first or each new file would look like a folder.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        Exclamation(IDS_BAD_FILE_NAME, path);
        return false;
    }
    // Opening succeeds only for a file that is already there, so success leads to the question
    // whether to replace it.
    if (OpensExclusively(path, &error)) return Question(IDS_ASK_REPLACE_FILE, path) == IDYES;
    ORV_DEBUG(L"OpenFile error %d\n", static_cast<int>(error));
    // The folder exists and the name is free, which is the ordinary case for a new export file.
    if (error == ERROR_FILE_NOT_FOUND) return true;
    // Only a missing folder is a folder that cannot be made; a file another
    // program holds, or a device, is named with the system's reason.
    SetLastError(error);
    IOErrorMessage(error == ERROR_PATH_NOT_FOUND ? IDS_CANNOT_CREATE_FOLDER : IDS_CANNOT_OPEN_EXPORT, path);
    return false;
}

void BrowseForFile(HWND page) {
    std::wstring description, pattern;
    KindFilter(TypeString(g_wizard.file.type), &description, &pattern);
    // The dialog expects description and pattern each ended by a null, then one more null to end
    // the list. They are added as single characters because a string literal would stop at its
    // first null.
    std::wstring filter = description + L'\0' + pattern + L'\0' + L'\0';
    wchar_t path[MAX_PATH] = {};
    GetDlgItemTextW(page, IDC_WIZ_PATH, path, MAX_PATH);
    std::wstring chosen = path;
    std::wstring extension;
    if (g_wizard.mode == Mode::Export) {
        // The default extension is cut from the description: in "Text (*.txt)" the bracket is at 5
        // and its end at 11, so 3 characters from position 8 give "txt". A description without
        // that form leaves it empty and the dialog adds no extension.
        size_t at = description.find(L"(*.");
        size_t end = at == std::wstring::npos ? at : description.find(L')', at);
        if (end != std::wstring::npos) extension = description.substr(at + 3, end - at - 3);
    }
    // An export may name a file that does not exist yet, so it does not ask for OFN_FILEMUSTEXIST;
    // CheckChosenFile looks at the name, and asks about replacing, when the page is left.
    const bool exporting = g_wizard.mode == Mode::Export;
    if (OpenFileDialog(page, filter, 1, &chosen, exporting ? IDS_EXPORT_TITLE : IDS_CHOOSE_DATA_FILE,
                       exporting ? OFN_HIDEREADONLY : OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                       extension.empty() ? nullptr : extension.c_str(), nullptr))
        SetDlgItemTextW(page, IDC_WIZ_PATH, chosen.c_str());
}

// PSN_SETACTIVE: 0 shows the page, -1 skips it, a page id goes there.
LONG_PTR ActivatePage(HWND page, int id) {
    // Message boxes raised from here on belong to the page being shown. RunWizard puts the former
    // window back when the sheet is gone.
    SetMessageWindow(page);
    GENERAL& gen = Gen();
    switch (id) {
        case PAGE_INTRO: SetButtons(page, PSWIZB_NEXT); return 0;
        case PAGE_TYPE:
            SetButtons(page, PSWIZB_BACK | PSWIZB_NEXT);
            FillTypeList(page, g_wizard.mode == Mode::Export ? gen.nExportType : gen.nMergeType);
            return 0;
        case PAGE_OPTION: {
            const uint32_t type = g_wizard.file.type;
            // The text option has no meaning for CSV. The sheet treats -1 as a skip in the
            // direction the user is going, so the page is passed over with Back as well as with
            // Next.
            if (type != DATAFILE_TEXT_UTF8 && type != DATAFILE_TEXT_ANSI) return -1;
            CheckRadioButton(page, IDC_WIZ_TEXT_LINES, IDC_WIZ_ADDRESSES,
                             g_wizard.option & EXPORT_OPTION_ADDRESS ? IDC_WIZ_ADDRESSES : IDC_WIZ_TEXT_LINES);
            SetButtons(page, PSWIZB_BACK | PSWIZB_NEXT);
            return 0;
        }
        case PAGE_FILE: {
            SetButtons(page, PSWIZB_BACK | PSWIZB_NEXT);
            const uint32_t type = g_wizard.file.type;
            // A new name is proposed if the box is empty or the type has changed since the last
            // proposal; a name the user typed survives leaving the page and coming back with the
            // same type. The remembered file is used only if it was of this type, else the type's
            // pattern stands in.
            if (GetWindowTextLengthW(GetDlgItem(page, IDC_WIZ_PATH)) == 0 || g_wizard.proposedType != type) {
                const bool exporting = g_wizard.mode == Mode::Export;
                const wchar_t* remembered = exporting ? gen.szExportFile : gen.szMergeFile;
                uint32_t rememberedType = exporting ? gen.nExportType : gen.nMergeType;
                std::wstring proposal =
                    remembered[0] && rememberedType == type ? std::wstring(remembered) : TypePattern(type);
                SetDlgItemTextW(page, IDC_WIZ_PATH, proposal.c_str());
                g_wizard.proposedType = type;
            }
            return 0;
        }
        case PAGE_RECORDS:
            // The import wizard opens on this page, so it has nothing to go back to.
            SetButtons(page, PSWIZB_NEXT | (g_wizard.mode == Mode::Import ? 0 : PSWIZB_BACK));
            if (g_wizard.mode == Mode::Export) {
                // The labels view (the categories view is never offered).
                SetText(page, IDC_WIZ_LABEL, IDS_WIZ_LABELS_VIEW);
                SetText(page, IDC_WIZ_CLEAR_ALL, IDS_WIZ_SHOW_CATEGORIES);
                // Coming back from a later page finds the flag clear and keeps the list with its
                // selection; filling it again would lose both.
                if (g_wizard.needFill) FillLabelsToExport(page);
                return 0;
            }
            if (g_wizard.needFill) FillRecordList(page);
            // A file that cannot be read: merge printing goes back to its file
            // page; the import, which has none, stays with an empty list.
            if (g_wizard.needFill && g_wizard.mode == Mode::Merge) return PAGE_FILE;
            return 0;
        case PAGE_CATEGORIES:
            SetButtons(page, PSWIZB_BACK | PSWIZB_NEXT);
            if (g_wizard.categoryCount == 0) {
                Library library(gen.szLibrary, LIBRARY_LABELS, LibraryCommands().progress);
                if (library.Open(true))
                    g_wizard.categoryCount = FillCategoryList(page, IDC_WIZ_CATEGORIES, &library, nullptr, 0);
            }
            Hide(page, IDC_WIZ_CHECK);
            CheckDlgButton(page, IDC_WIZ_CHECK, BST_UNCHECKED);
            // Formats have no categories to be given here, so the count is forced to zero and the
            // test below skips the page. A library without categories, or one that does not open,
            // ends the same way.
            if (g_wizard.file.type == IMPORT_KIND_LIBRARY_FORMATS) g_wizard.categoryCount = 0;
            if (g_wizard.categoryCount == 0) return -1;
            EnableWindow(GetDlgItem(page, IDC_WIZ_CATEGORIES), TRUE);
            EnableWindow(GetDlgItem(page, IDC_WIZ_LABEL), TRUE);
            return 0;
        case PAGE_FIELDS: {
            const uint32_t type = g_wizard.file.type;
            bool csv = type == DATAFILE_CSV_UTF8 || type == DATAFILE_CSV_ANSI;
            // The fields matter to CSV files and to formatted addresses; an export of the plain
            // address lines passes this page by.
            if (!csv && !(g_wizard.option & EXPORT_OPTION_ADDRESS)) return -1;
            for (int bit = 0; bit < EXPORT_FIELDS; ++bit)
                CheckDlgButton(page, IDC_WIZ_CHECK + bit, g_wizard.fields & (1u << bit) ? BST_CHECKED : BST_UNCHECKED);
            SetButtons(page, PSWIZB_BACK | PSWIZB_NEXT);
            return 0;
        }
        case PAGE_FINISH: SetButtons(page, PSWIZB_BACK | PSWIZB_FINISH); return 0;
    }
    return 0;
}

// The fields page's boxes into the mask, which the settings keep at once.
void ReadFieldBoxes(HWND page) {
    // Rebuilt from nothing at each call: with the first and fourth boxes ticked the mask is 1 + 8
    // = 9. GoBack calls this too, so ticks are kept when the user steps back, and the boxes are
    // set from the mask at the next visit.
    g_wizard.fields = 0;
    for (int bit = 0; bit < EXPORT_FIELDS; ++bit)
        if (IsDlgButtonChecked(page, IDC_WIZ_CHECK + bit) == BST_CHECKED) g_wizard.fields |= 1u << bit;
    Gen().dwExportFields = g_wizard.fields;
}

// Leaving a page forward: whether it may be left.
bool LeavePage(HWND page, int id) {
    switch (id) {
        case PAGE_TYPE: {
            LRESULT at = SendDlgItemMessageW(page, IDC_WIZ_LIST, LB_GETCURSEL, 0, 0);
            if (at == LB_ERR) {
                Exclamation(IDS_CHOOSE_FILE_TYPE);
                return false;
            }
            g_wizard.file.type = static_cast<uint32_t>(SendDlgItemMessageW(page, IDC_WIZ_LIST, LB_GETITEMDATA, at, 0));
            // Merge printing fills the address text of the current label, so a label without one
            // stops the wizard here. When there is no current label this test does not apply.
            if (g_wizard.mode == Mode::Merge && DesignerData().CurrentLabel() &&
                DesignerData().CurrentLabel()->AddressTextSlot(false) < 0) {
                ErrorMessage(IDS_NO_ADDRESS_TEXT);
                return false;
            }
            return true;
        }
        case PAGE_OPTION:
            g_wizard.option = IsDlgButtonChecked(page, IDC_WIZ_ADDRESSES) == BST_CHECKED ? EXPORT_OPTION_ADDRESS : 0;
            return true;
        case PAGE_FILE: return CheckChosenFile(page);
        case PAGE_RECORDS: {
            std::vector<int> selected = SelectedItems(page);
            if (g_wizard.mode == Mode::Export) ORV_DEBUG(L"%d item(s) selected\n", static_cast<int>(selected.size()));
            if (selected.empty()) {
                Exclamation(IDS_CHOOSE_ONE_LABEL);
                return false;
            }
            HWND list = GetDlgItem(page, IDC_WIZ_LIST);
            // The page can be left forward more than once, after stepping back, so the choices of
            // the earlier pass must go or they would be run as well.
            g_wizard.picks.clear();
            g_wizard.labels.clear();
            // An export needs just the names. The other modes also keep the index stored with each
            // item, since the position in the list says nothing about the place in the file.
            for (int at : selected) {
                std::wstring text = ItemText(list, at);
                if (g_wizard.mode == Mode::Export)
                    g_wizard.labels.push_back(text);
                else
                    g_wizard.picks.push_back(
                        RecordItem{static_cast<int>(SendMessageW(list, LB_GETITEMDATA, at, 0)), text});
            }
            return true;
        }
        case PAGE_CATEGORIES: g_wizard.categories = GetCategoryMask(page, IDC_WIZ_CATEGORIES); return true;
        case PAGE_FIELDS: {
            ReadFieldBoxes(page);
            // A CSV file is its fields (the formatted addresses are not): with
            // none it would be empty lines.
            const uint32_t type = g_wizard.file.type;
            if ((type == DATAFILE_CSV_UTF8 || type == DATAFILE_CSV_ANSI) && !g_wizard.fields) {
                Exclamation(IDS_CHOOSE_ONE_FIELD);
                return false;
            }
            return true;
        }
    }
    return true;
}

// Going back is not refused, so nothing is checked here; the page merely saves or clears what the
// next visit depends on.
void GoBack(HWND page, int id) {
    switch (id) {
        case PAGE_RECORDS:
            SendDlgItemMessageW(page, IDC_WIZ_LIST, LB_RESETCONTENT, 0, 0);
            SendDlgItemMessageW(page, IDC_WIZ_CATEGORIES, LB_RESETCONTENT, 0, 0);
            // The file or its type may change on the earlier pages, so the next visit has to read
            // the list again.
            g_wizard.needFill = true;
            break;
        case PAGE_CATEGORIES: SendDlgItemMessageW(page, IDC_WIZ_CATEGORIES, LB_RESETCONTENT, 0, 0); break;
        case PAGE_FIELDS: ReadFieldBoxes(page); break;
        // For this page LeavePage only stores the chosen option and returns true, so it can serve
        // both directions.
        case PAGE_OPTION: LeavePage(page, id); break;
    }
}

void Finish(HWND page) {
    // The run dispatches messages while it polls its Cancel: a Finish that
    // reaches the wizard meanwhile starts no run inside it, nor does the
    // wizard take a click.
    static bool running = false;
    if (running) return;
    running = true;
    HWND sheet = GetParent(page);
    EnableWindow(sheet, FALSE);
    // The sheet is a top-level window, for which GetParent gives the owner passed to RunWizard.
    // The runs get that window because the sheet itself is disabled while they work.
    HWND owner = GetParent(sheet);
    GENERAL& gen = Gen();
    HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const uint32_t type = g_wizard.file.type;
    const bool csv = type == DATAFILE_CSV_UTF8 || type == DATAFILE_CSV_ANSI;
    // Each mode remembers its file, type and masks after its run, without regard to how the run
    // ended, so a cancelled run still sets the proposals for the next one.
    switch (g_wizard.mode) {
        case Mode::Import:
            if (type == IMPORT_KIND_LIBRARY_FORMATS)
                ImportFormats();
            else
                ImportTextRecords(DesignerData(), owner, g_wizard.file, g_wizard.picks, g_wizard.categories);
            CopyTextField(gen.szImportFile, MAX_PATH, g_wizard.file.path.c_str());
            gen.dwImportCategories = g_wizard.categories;
            gen.nImportType = type;
            break;
        case Mode::Merge:
            MergePrintRecords(DesignerData(), owner, g_wizard.file, g_wizard.picks);
            CopyTextField(gen.szMergeFile, MAX_PATH, g_wizard.file.path.c_str());
            gen.nMergeType = type;
            break;
        case Mode::Export:
            if (csv || (g_wizard.option & EXPORT_OPTION_ADDRESS))
                ExportLabelsToFile(DesignerData(), owner, g_wizard.file, g_wizard.fields, g_wizard.labels);
            else
                ExportLabelTexts(DesignerData(), owner, g_wizard.file, g_wizard.labels);
            gen.dwExportOptions = g_wizard.option;
            CopyTextField(gen.szExportFile, MAX_PATH, g_wizard.file.path.c_str());
            gen.dwExportCategories = g_wizard.categoryFilter;
            gen.nExportType = type;
            break;
    }
    // The sheet must take input again before the notification returns, and the guard is lifted
    // last, when nothing of the run is left.
    EnableWindow(sheet, TRUE);
    SetCursor(before);
    running = false;
}

INT_PTR CALLBACK WizardPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // Zero until WM_INITDIALOG has stored the page's id; messages that arrive before that match no
    // page.
    const int id = static_cast<int>(GetWindowLongPtrW(page, GWLP_USERDATA));
    switch (message) {
        case WM_INITDIALOG: {
            // WM_INITDIALOG brings the page's PROPSHEETPAGEW, whose lParam RunWizard set to the
            // page id.
            const int pageId = static_cast<int>(reinterpret_cast<PROPSHEETPAGEW*>(lParam)->lParam);
            SetWindowLongPtrW(page, GWLP_USERDATA, pageId);
            InitPage(page, pageId);
            return TRUE;
        }
        case WM_WIZARD_FOCUS: FocusWizardPage(page); return TRUE;
        case WM_COMMAND:
            // The id of the button must be read together with the page: Browse on the file page
            // and Select All on the records page share one control number.
            if (LOWORD(wParam) == IDC_WIZ_BROWSE && id == PAGE_FILE) {
                BrowseForFile(page);
            } else if (LOWORD(wParam) == IDC_WIZ_SELECT_ALL && id == PAGE_RECORDS) {
                // An index of -1 applies the selection to all items of a multiple-selection list.
                SendDlgItemMessageW(page, IDC_WIZ_LIST, LB_SETSEL, TRUE, -1);
            } else if (LOWORD(wParam) == IDC_WIZ_CHECK && id == PAGE_RECORDS && HIWORD(wParam) == BN_CLICKED) {
                FillRecordList(page);
            }
            return TRUE;
        case WM_NOTIFY: {
            const NMHDR* note = reinterpret_cast<const NMHDR*>(lParam);
            switch (note->code) {
                case PSN_SETACTIVE:
                    // A dialog procedure returns TRUE just to say the message was handled; the
                    // answer the sheet acts on goes through DWLP_MSGRESULT, which SetResult
                    // writes.
                    SetResult(page, ActivatePage(page, id));
                    // After the buttons, which the sheet sets from its queue.
                    PostMessageW(page, WM_WIZARD_FOCUS, 0, 0);
                    return TRUE;
                // An answer of 0 lets the sheet move on and -1 keeps it on this page, after
                // LeavePage has told the user why.
                case PSN_WIZNEXT: SetResult(page, LeavePage(page, id) ? 0 : -1); return TRUE;
                case PSN_WIZBACK:
                    GoBack(page, id);
                    SetResult(page, 0);
                    return TRUE;
                case PSN_WIZFINISH:
                    // The whole run happens inside this notification; the sheet closes once it has
                    // returned with 0.
                    Finish(page);
                    SetResult(page, 0);
                    return TRUE;
                case PSN_RESET:
                    if (id == PAGE_INTRO && g_wizard.mode == Mode::Export) ORV_DEBUG(L"Resetting Export Wizard\n");
                    SetResult(page, 0);
                    return TRUE;
                case PSN_APPLY: SetResult(page, 1); return TRUE;
                case PSN_KILLACTIVE: SetResult(page, 0); return TRUE;
            }
            return FALSE;
        }
    }
    return FALSE;
}

// Runs the wizard of those pages (each with its title string) captioned
// by a string (0: none).
void RunWizard(HWND owner, int caption, const std::vector<std::pair<int, int>>& pages) {
    std::vector<std::wstring> titles;
    // The page structures point into these strings. Without the reservation a growing vector would
    // move them, and short strings keep their characters inside the object, so the earlier title
    // pointers would dangle.
    titles.reserve(pages.size());
    std::vector<PROPSHEETPAGEW> sheets;
    for (const auto& p : pages) {
        titles.push_back(Str(p.second));
        PROPSHEETPAGEW psp = {};
        psp.dwSize = sizeof psp;
        psp.dwFlags = PSP_USETITLE;
        psp.hInstance = GetModuleHandleW(nullptr);
        psp.pszTemplate = MAKEINTRESOURCEW(p.first);
        psp.pfnDlgProc = WizardPageProc;
        psp.pszTitle = titles.back().c_str();
        psp.lParam = p.first;
        sheets.push_back(psp);
    }
    std::wstring title = caption ? Str(caption) : std::wstring();
    PROPSHEETHEADERW psh = {};
    psh.dwSize = sizeof psh;
    psh.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD | PSH_NOAPPLYNOW;
    psh.hwndParent = owner;
    psh.hInstance = GetModuleHandleW(nullptr);
    psh.pszCaption = title.c_str();
    psh.nPages = static_cast<UINT>(sheets.size());
    psh.ppsp = sheets.data();
    HWND before = SetMessageWindow(owner);
    // Modal: it returns when the wizard has closed, so the titles, the page array and g_wizard
    // last as long as the pages use them.
    PropertySheetW(&psh);
    SetMessageWindow(before);
}

// Tests that a library is named, not that it can be opened; each step that uses it does that
// itself. The name is looked at again after the dialog, so a choice that leaves it empty counts as
// none.
bool HaveLibrary() {
    GENERAL& gen = Gen();
    return gen.szLibrary[0] || (DesignerData().ChooseLibraryFile() && gen.szLibrary[0]);
}

}  // namespace

void ShowImportWizard(HWND owner) {
    if (!HaveLibrary()) return;
    wchar_t folder[MAX_PATH] = {};
    // The open-file dialog may change the process's current folder, so it is saved here and put
    // back once the import is over, whether it ran or was cancelled.
    GetCurrentDirectoryW(MAX_PATH, folder);
    HWND before = SetMessageWindow(owner);
    g_wizard = Wizard();
    g_wizard.mode = Mode::Import;
    std::wstring driver;
    if (ChooseImportFile(owner, IDS_IMPORT_TITLE, &driver)) {
        // CSV files and ODBC sources go straight to ImportRecords without a wizard. Text files and
        // formats libraries get the pages, and their import is started by Finish.
        switch (g_importKind) {
            case DATAFILE_CSV_UTF8:
            case DATAFILE_CSV_ANSI:
                ImportRecords(DesignerData(), owner, nullptr, IMPORT_OPTION_MAPPING, &g_wizard.file);
                break;
            case DATAFILE_TEXT_UTF8:
            case DATAFILE_TEXT_ANSI:
            case IMPORT_KIND_LIBRARY_FORMATS:
                RunWizard(owner, IDS_IMPORT_TITLE,
                          {{PAGE_RECORDS, IDS_WIZ_IMPORT_RECORDS_TITLE},
                           {PAGE_CATEGORIES, IDS_WIZ_CATEGORIES_TITLE},
                           {PAGE_FINISH, IDS_WIZ_IMPORT_FINISH_TITLE}});
                break;
            case IMPORT_KIND_ODBC: {
                // The driver came from the filter chosen in the file dialog; together with the
                // path it makes the connection string that takes the place of the data file here.
                std::wstring source = OdbcFileConnectString(driver, g_wizard.file.path);
                ImportRecords(DesignerData(), owner, &source, IMPORT_OPTION_ODBC);
                break;
            }
            default: ORV_DEBUG(L"Invalid import file type (%d)", static_cast<int>(g_importKind)); break;
        }
    }
    SetCurrentDirectoryW(folder);
    SetMessageWindow(before);
    // Releases the lists of records and names and leaves no path behind for the next command.
    g_wizard = Wizard();
}

void ShowExportWizard(HWND owner) {
    if (!HaveLibrary()) return;
    GENERAL& gen = Gen();
    g_wizard = Wizard();
    g_wizard.mode = Mode::Export;
    // Option, fields and category filter are taken from the last export, while the type is set
    // when the type page is left. Two of the pages listed below may skip themselves: the text
    // option for CSV, the fields for plain address lines.
    g_wizard.file.path = gen.szExportFile;
    g_wizard.option = gen.dwExportOptions;
    g_wizard.fields = gen.dwExportFields;
    g_wizard.categoryFilter = gen.dwExportCategories;
    RunWizard(owner, IDS_EXPORT_TITLE,
              {{PAGE_INTRO, IDS_WIZ_EXPORT_INTRO_TITLE},
               {PAGE_TYPE, IDS_WIZ_EXPORT_TYPE_TITLE},
               {PAGE_OPTION, IDS_WIZ_TEXT_TITLE},
               {PAGE_FILE, IDS_WIZ_EXPORT_FILE_TITLE},
               {PAGE_RECORDS, IDS_WIZ_EXPORT_RECORDS_TITLE},
               {PAGE_FIELDS, IDS_WIZ_FIELDS_TITLE},
               {PAGE_FINISH, IDS_WIZ_EXPORT_FINISH_TITLE}});
    g_wizard = Wizard();
}

// Nothing is loaded from the settings here: the type and file pages read the remembered type and
// file themselves when they are shown, and the choices reach g_wizard as those pages are left.
void ShowMergePrintWizard(HWND owner) {
    if (!HaveLibrary()) return;
    g_wizard = Wizard();
    g_wizard.mode = Mode::Merge;
    RunWizard(owner, 0,
              {{PAGE_INTRO, IDS_WIZ_MERGE_INTRO_TITLE},
               {PAGE_TYPE, IDS_WIZ_MERGE_TYPE_TITLE},
               {PAGE_FILE, IDS_WIZ_MERGE_FILE_TITLE},
               {PAGE_RECORDS, IDS_WIZ_MERGE_RECORDS_TITLE},
               {PAGE_FINISH, IDS_WIZ_MERGE_FINISH_TITLE}});
    g_wizard = Wizard();
}
