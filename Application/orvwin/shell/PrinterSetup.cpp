// The printer setup sheet and the Printer Setup dialog that runs it.
#include "PrinterSetup.h"

#include <commctrl.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "Label.h"
#include "LabelDialogs.h"
#include "LabelFileDialogs.h"
#include "Library.h"
#include "ObjectDialogs.h"
#include "Settings.h"

namespace {

// A printer name that starts with exactly this text is shown with the product name in its place;
// the comparison is case-sensitive.
const wchar_t kPrinterPrefix[] = L"Orvane Printer";
const int kMaxPrinters = 30;  // further configured printers are left out of the list

// Each row pairs a control of the page with the string it shows; the {0, 0} row stays last.
const DIALOG_TEXT kPrinterTexts[] = {{DT_CAPTION, IDS_PRINTER_PAGE_TITLE},
                                     {IDC_PRINTER_CHOICE_LABEL, IDS_PRINTER_PAGE_PRINTER},
                                     {IDC_PRINTER_ADD, IDS_PRINTER_PAGE_ADD},
                                     {0, 0}};
const DIALOG_TEXT kAdvancedTexts[] = {{DT_CAPTION, IDS_ADV_PRINTER_TITLE},
                                      {IDC_ADVPRN_MARGIN_GROUP, IDS_ADV_PRINTER_MARGIN},
                                      {IDC_ADVPRN_DARKNESS_GROUP, IDS_ADV_PRINTER_DARKNESS},
                                      {IDC_ADVPRN_HANDSHAKE, IDS_ADV_PRINTER_HANDSHAKE},
                                      {IDC_ADVPRN_LEFT, IDS_ADV_PRINTER_LEFT},
                                      {IDC_ADVPRN_RIGHT, IDS_ADV_PRINTER_RIGHT},
                                      {IDC_ADVPRN_LIGHTER, IDS_ADV_PRINTER_LIGHTER},
                                      {IDC_ADVPRN_DARKER, IDS_ADV_PRINTER_DARKER},
                                      {IDC_ADVPRN_SERIAL_GROUP, IDS_ADV_PRINTER_SERIAL_PORT},
                                      {IDC_ADVPRN_SPEED_LABEL, IDS_ADV_PRINTER_SPEED},
                                      {0, 0}};

// The name is what goes into a printer setup, the text what the combo box shows. The two differ
// when the name has the product prefix.
struct ListedPrinter {
    std::wstring name, text;
};

// One sheet at a time: its working copy and the pages' state.
struct SheetState {
    // Set only while a sheet runs; the helpers below test it for null.
    Label* label = nullptr;
    PrinterSheetHost* host = nullptr;
    // The pages edit this copy, and it becomes the designer's setup only when the sheet ends with
    // a positive result.
    PRINTER_SETUP copy = {};
    std::vector<ListedPrinter> printers;
    bool speedChanged = false;
} g_sheet;

ShellServices* Shell() { return g_sheet.label ? g_sheet.label->Shell() : nullptr; }

// Returns a reference to the live settings, so writing through it changes the designer's setup at
// once.
PRINTER_SETUP& GlobalSetup(Label* label) { return label->DesignerSettings().printer; }

// Rebuilds the list and the combo box from the installed printers, then selects the working copy's
// printer. Combo items carry an index into g_sheet.printers, so the two must be refilled together.
void FillPrinterCombo(HWND page) {
    g_sheet.printers.clear();
    EnumInstalledPrinters(
        [](PRINTER_SETUP* setup, LPARAM) -> int {
            // The test comes before the insertion, so the list ends with at most 30 entries.
            if (static_cast<int>(g_sheet.printers.size()) >= kMaxPrinters) return 0;
            g_sheet.printers.push_back({setup->szPrinterName, PrinterDisplayText(setup->szPrinterName)});
            return 1;
        },
        0);
    HWND combo = GetDlgItem(page, IDC_PRINTER_CHOICE);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < g_sheet.printers.size(); ++i) {
        LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(g_sheet.printers[i].text.c_str()));
        // The index is kept as item data because a sorting combo box may put the text at another
        // position than its place in the list.
        SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    }
    // The combo box holds display texts, so the name must be converted the same way before the
    // search.
    const std::wstring shown = PrinterDisplayText(g_sheet.copy.szPrinterName);
    LRESULT at =
        SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(shown.c_str()));
    // Without a match, for example when the printer fell beyond the list's limit, -1 leaves
    // nothing selected.
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at == CB_ERR ? -1 : at), 0);
}

void RecheckLabelType() {
    if (g_sheet.label) g_sheet.label->SetLabelType(nullptr);
}

// Waits for the host's printer selection, then refreshes the working copy and the designer's setup
// separately, since both may be out of date.
void AddPrinter(HWND page) {
    PrinterSheetHost* host = g_sheet.host;
    if (!host || !g_sheet.label) return;
    host->WaitForPrinterSelect();
    FillPrinterCombo(page);
    host->ReloadPrinterSetup(&g_sheet.copy);
    GetPrinterSetup(&GlobalSetup(g_sheet.label));
    RecheckLabelType();
    // The first fill chose its selection by the copy's name before the reload; this one selects by
    // the reloaded name.
    FillPrinterCombo(page);
}

void ChoosePrinter(HWND page) {
    HWND combo = GetDlgItem(page, IDC_PRINTER_CHOICE);
    LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (at == CB_ERR) return;
    // A failed request gives CB_ERR, which as size_t is a huge number, so the range check below
    // rejects it too.
    const size_t i = static_cast<size_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    if (i >= g_sheet.printers.size()) return;
    // Takes the real name rather than the combo text, whose prefix may have been replaced. The
    // name must be in the copy before GetPrinterSetup is called on it.
    CopyTextField(g_sheet.copy.szPrinterName, 124, g_sheet.printers[i].name.c_str());
    GetPrinterSetup(&g_sheet.copy);
    RecheckLabelType();
    ShellLogf(Shell(), ShellLog::Debug, L"Printer changed to %s\n", g_sheet.copy.szPrinterName);
}

// One trackbar step or the thumb's position, kept within the range.
int Scrolled(HWND trackbar, int code, int value, int low, int high) {
    // Line and page steps both change the value by one, counted from the stored value and not from
    // the thumb. At 5 in the range -5 to 5, a page down gives 6, which is cut back to 5.
    switch (code) {
        case TB_LINEUP:
        case TB_PAGEUP: --value; break;
        case TB_LINEDOWN:
        case TB_PAGEDOWN: ++value; break;
        case TB_THUMBTRACK:
        case TB_THUMBPOSITION:
        case TB_TOP:
        case TB_BOTTOM:
        case TB_ENDTRACK: value = static_cast<int>(SendMessageW(trackbar, TBM_GETPOS, 0, 0)); break;
        default: return value;
    }
    value = value < low ? low : value > high ? high : value;
    // The control has already moved its thumb by its own step, so it is set back to the value kept
    // here.
    SendMessageW(trackbar, TBM_SETPOS, TRUE, value);
    return value;
}

// Runs at each activation of the page, so it also shows what a printer chosen on the other page
// brought into the copy.
void ShowAdvanced(HWND page) {
    PRINTER_SETUP& c = g_sheet.copy;
    // The range goes first: a trackbar limits a position to its current range, and a new one
    // starts at 0, so a darkness of -3 would be lost.
    SendDlgItemMessageW(page, IDC_DARKNESS_TRACKBAR, TBM_SETRANGE, TRUE, MAKELPARAM(-5, 5));
    SendDlgItemMessageW(page, IDC_DARKNESS_TRACKBAR, TBM_SETPOS, TRUE, c.nDarkness);
    SendDlgItemMessageW(page, IDC_MARGIN_TRACKBAR, TBM_SETRANGE, TRUE, MAKELPARAM(-8, 8));
    SendDlgItemMessageW(page, IDC_MARGIN_TRACKBAR, TBM_SETPOS, TRUE, c.nMargin);
    CheckDlgButton(page, IDC_ADVPRN_HANDSHAKE, c.nHandshake ? BST_CHECKED : BST_UNCHECKED);
    FillSpeedList(page, IDC_SPEED_COMBO, &c);
}

// A speed above the model's default needs the user's word.
void ConfirmSpeed() {
    PRINTER_SETUP& c = g_sheet.copy;
    const int standard = GetDefaultPrinterSpeed(c.nPrinterType);
    // nBaudRate is an index into the speed list, not a rate, and so is the default. With a default
    // of 2, choosing index 4 asks and index 1 doesn't. A speed the user did not touch is never
    // questioned.
    if (!g_sheet.speedChanged || c.nBaudRate <= standard) return;
    ShellServices* shell = Shell();
    // Without a shell nobody can be asked, and the speed falls back to the default just as on No.
    if (shell && shell->ShowMessage(ShellBox::Question, IDS_ASK_SPEED_ABOVE_DEFAULT, nullptr) == IDYES) return;
    c.nBaudRate = standard;
    ShellLogf(shell, ShellLog::Debug, L"speed reset to %d\n", standard);
}

// The new model at the same resolution re-lays out the label; at another
// resolution the label is made again through the library.
void FollowModelChange(Label* label, int oldModel, int oldDotsPerMetre) {
    const PRINTER_SETUP& now = GlobalSetup(label);
    // The model alone decides: a changed resolution under the same model does nothing here.
    if (now.nPrinterType == oldModel) return;
    ShellLogf(label->Shell(), ShellLog::Debug, L"Printer model changed to %d\n", now.nPrinterType);
    if (g_sheet.host) g_sheet.host->RefillStatusLabelTypes();
    // At equal resolution the first test is true and the rebuild is not tried. Otherwise the
    // rebuild runs, and the plain type change is the fallback when it fails.
    if (now.nDotsPerMetre == oldDotsPerMetre || !RebuildLabelThroughLibrary(label))
        label->ChangeCurrentLabelType(nullptr);
    if (g_sheet.host) g_sheet.host->UpdateMessageTitle();
    label->SetCurrentLabelName(nullptr);
}

}  // namespace

// Null gives an empty string and a name without the prefix comes back unchanged. Otherwise only
// the prefix is replaced, so whatever follows it, including a space, is kept.
std::wstring PrinterDisplayText(const wchar_t* name) {
    if (!name) return std::wstring();
    const size_t n = wcslen(kPrinterPrefix);
    if (wcsncmp(name, kPrinterPrefix, n) != 0) return name;
    return std::wstring(GetResourceString(IDS_PRODUCT_NAME)) + (name + n);
}

// Later tests override earlier ones: model 4 gets one speed, model 6 three, and a model above 8
// four, unless it is one of the two that get five.
SpeedList SpeedChoices(PRINTER_SETUP* setup) {
    const int model = setup->nPrinterType;
    int count = 1;
    if (model > 4) count = 3;
    if (model > 8) count = 4;
    if (model == ORV_MODEL_C4 || model == ORV_MODEL_C5) count = 5;
    // This changes the caller's setup: index 3 or more becomes 2, which is 38,400 baud. It comes
    // before the result is built so that the list shows the lowered speed.
    if (model == ORV_MODEL_X && setup->nBaudRate >= 3) setup->nBaudRate = 2;
    const bool com = setup->szPort[0] == L'C';
    // Only a port whose name starts with a capital C has a speed to choose; for others -1 shows no
    // selection.
    return SpeedList{count, com, com ? setup->nBaudRate : -1};
}

void FillSpeedList(HWND dialog, int comboId, PRINTER_SETUP* setup) {
    // The position in this table is the value stored in nBaudRate, so the order must not change,
    // and SpeedChoices must not return a count above its five entries.
    static const wchar_t* const kSpeeds[] = {L"9600", L"19,200", L"38,400", L"57,600", L"115,200"};
    HWND combo = GetDlgItem(dialog, comboId);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    const SpeedList list = SpeedChoices(setup);
    for (int i = 0; i < list.count; ++i)
        SendMessageW(combo, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(GetFormattedResourceString(IDS_BAUD, kSpeeds[i])));
    EnableWindow(combo, list.enabled);
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(list.shown), 0);
}

// Stores the label under a temporary entry name, checks that it can be read back, and loads it
// again from there. False means the label was not remade, and the caller must adapt it another
// way.
bool RebuildLabelThroughLibrary(Label* label) {
    ShellServices* shell = label ? label->Shell() : nullptr;
    Library* library = shell ? shell->OpenCurrentLibrary(LIBRARY_LABELS, false) : nullptr;
    if (!library) return false;
    LabelHeader& header = label->Header();
    wchar_t name[LIBRARY_NAME_CHARS];
    // The name and flags are put aside because the header is about to carry the temporary entry's
    // name, and loading replaces the label's contents.
    std::memcpy(name, header.szName, sizeof name);
    const uint32_t flags = header.dwFlags;
    CopyTextField(header.szName, LIBRARY_NAME_CHARS, PRINTER_REBUILD_ENTRY);
    // Loading clears the label first: it is loaded only once the stored
    // entry has been read back whole into a scratch label.
    bool rebuilt = false, keepEntry = false;
    if (library->WriteLabel(label)) {
        Label scratch(shell, nullptr, false);
        if (library->ReadLabel(PRINTER_REBUILD_ENTRY, &scratch)) {
            rebuilt = LoadLabelFromLibrary(library, label, PRINTER_REBUILD_ENTRY);
            // The entry is then all that is left of the label.
            keepEntry = !rebuilt;
        }
    }
    // Deletes the entry after success and also after a failed write or read-back, when the label
    // itself is still intact. The search avoids deleting an entry that was never stored.
    if (!keepEntry && library->FindLabel(PRINTER_REBUILD_ENTRY) >= 0)
        (void)library->DeleteLabel(PRINTER_REBUILD_ENTRY, -1, true);  // the library reports a failure
    shell->CloseLibrary(library);
    // Restored on success and failure alike, so the temporary name does not stay on the user's
    // label.
    std::memcpy(label->Header().szName, name, sizeof name);
    label->Header().dwFlags = flags;
    return rebuilt;
}

// Runs the sheet on a working copy, stores and adopts the copy if it was accepted and differs,
// then fits the label to the resulting printer. A first page other than 1 opens the printer page.
void PrintSettingsPropertySheet(HWND owner, int firstPage, Label* label, PrinterSheetHost* host) {
    if (!label) return;
    PRINTER_SETUP& global = GlobalSetup(label);
    g_sheet = SheetState();
    g_sheet.label = label;
    g_sheet.host = host;
    g_sheet.copy = global;
    // Taken by value, because global refers to the live settings, which change below and may
    // change while the sheet is open.
    const int oldModel = global.nPrinterType, oldDotsPerMetre = global.nDotsPerMetre;
    const std::wstring oldPrinter = global.szPrinterName;

    const INT_PTR result =
        RunPropertySheet(owner, GetResourceString(IDS_PRINTER_SETUP_TITLE),
                         {{IDD_PRINTER_PAGE, PrinterPropertiesDlgProc, GetResourceString(IDS_PAGE_PRINTER), 0},
                          {IDD_ADVANCED_PRINTER_PAGE, AdvancedPrinterPropertiesDlgProc,
                           GetResourceString(IDS_PAGE_ADVANCED_PRINTER), 0}},
                         firstPage == 1 ? 1 : 0);
    ShellServices* shell = label->Shell();
    ShellLogf(shell, ShellLog::Debug, L"PrintSettingsPropertySheet returns %d\n", static_cast<int>(result));
    // Compares the structures byte for byte, so accepting an unchanged sheet stores nothing.
    // PS_CHANGED is set only afterwards, or it would itself count as a difference.
    if (result > 0 && std::memcmp(&g_sheet.copy, &global, sizeof global) != 0) {
        ShellLogf(shell, ShellLog::Debug, L"saving printer setup\n");
        g_sheet.copy.dwFlags |= PS_CHANGED;
        // A failed store is only logged; the copy is still taken over below.
        if (!SavePrinterSetup(&g_sheet.copy))
            ShellLogf(shell, ShellLog::Error, L"The printer setup of %s was not stored\n", g_sheet.copy.szPrinterName);
        // The printer chosen stays the designer's printer at the next start,
        // which loads the default printer.
        if (oldPrinter != g_sheet.copy.szPrinterName)
            SetKdiConfigString(nullptr, ORV_DEFAULT_PRINTER_KEY, L"PrinterName", g_sheet.copy.szPrinterName);
        global = g_sheet.copy;
    }
    // This and the steps after it run after a cancel too, since adding a printer can alter the
    // designer's setup without the sheet being accepted.
    GetPrinterSetup(&global);
    label->InvalidateLabelWindow();
    FollowModelChange(label, oldModel, oldDotsPerMetre);
    g_sheet.printers.clear();
    // The state outlives the call, so the pointers are cleared to keep later code from reaching a
    // label or host that may be gone.
    g_sheet.label = nullptr;
    g_sheet.host = nullptr;
}

INT_PTR CALLBACK PrinterPropertiesDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetDialogText(page, kPrinterTexts);
            g_sheet.printers.clear();
            return TRUE;
        case WM_MOUSEACTIVATE:
        case WM_ACTIVATE:
        case WM_SETFOCUS:
            // While the host's selection window is open, activating this page brings that window
            // to the front instead.
            if (HWND selection = g_sheet.host ? g_sheet.host->SelectionWindow() : nullptr) {
                ShellLogf(Shell(), ShellLog::Debug, L"Setting focus to 0x%08X\n",
                          static_cast<unsigned>(reinterpret_cast<UINT_PTR>(selection)));
                SetForegroundWindow(selection);
            }
            return FALSE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_PRINTER_ADD && HIWORD(wParam) == BN_CLICKED) {
                AddPrinter(page);
                return TRUE;
            }
            // CBN_SELENDOK comes from the user's choice and not from CB_SETCURSEL, so refilling
            // the combo box does not choose a printer again.
            if (LOWORD(wParam) == IDC_PRINTER_CHOICE && HIWORD(wParam) == CBN_SELENDOK) {
                ChoosePrinter(page);
                return TRUE;
            }
            return FALSE;
        case WM_NOTIFY: {
            const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
            // The list is filled here and not at WM_INITDIALOG, so it is renewed whenever the user
            // returns to the page.
            if (nm && nm->code == PSN_SETACTIVE) {
                FillPrinterCombo(page);
                return SetPageResult(page, 0);
            }
            return FALSE;
        }
        case WM_DESTROY: g_sheet.printers.clear(); return FALSE;
    }
    return FALSE;
}

INT_PTR CALLBACK AdvancedPrinterPropertiesDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    PRINTER_SETUP& c = g_sheet.copy;
    switch (message) {
        case WM_INITDIALOG:
            SetDialogText(page, kAdvancedTexts);
            g_sheet.speedChanged = false;
            return TRUE;
        case WM_HSCROLL: {
            // Both trackbars report through the same message; the window handle in lParam tells
            // them apart.
            HWND bar = reinterpret_cast<HWND>(lParam);
            if (bar == GetDlgItem(page, IDC_DARKNESS_TRACKBAR))
                c.nDarkness = Scrolled(bar, LOWORD(wParam), c.nDarkness, -5, 5);
            else if (bar == GetDlgItem(page, IDC_MARGIN_TRACKBAR))
                c.nMargin = Scrolled(bar, LOWORD(wParam), c.nMargin, -8, 8);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_ADVPRN_HANDSHAKE && HIWORD(wParam) == BN_CLICKED) {
                c.nHandshake = IsDlgButtonChecked(page, IDC_ADVPRN_HANDSHAKE) == BST_CHECKED ? 1 : 0;
                return TRUE;
            }
            if (LOWORD(wParam) == IDC_SPEED_COMBO && HIWORD(wParam) == CBN_SELCHANGE) {
                LRESULT at = SendDlgItemMessageW(page, IDC_SPEED_COMBO, CB_GETCURSEL, 0, 0);
                if (at != CB_ERR) {
                    // The combo position is stored directly as the speed index, so selecting the
                    // third entry stores 2 for 38,400 baud.
                    c.nBaudRate = static_cast<int32_t>(at);
                    g_sheet.speedChanged = true;
                }
                return TRUE;
            }
            return FALSE;
        case WM_NOTIFY: {
            const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
            if (!nm) return FALSE;
            if (nm->code == PSN_SETACTIVE) {
                ShowAdvanced(page);
                return SetPageResult(page, 0);
            }
            // Sent when the sheet is accepted, before it returns its result, so a speed reset here
            // is already in the copy that gets compared and stored. Refusing the higher speed does
            // not keep the sheet open.
            if (nm->code == PSN_APPLY) {
                ConfirmSpeed();
                return SetPageResult(page, PSNRET_NOERROR);
            }
            return FALSE;
        }
    }
    return FALSE;
}

// Serves only as the sheet's owner: the whole sheet runs inside WM_INITDIALOG, then the dialog
// ends with 1 whether the sheet was accepted or cancelled.
INT_PTR CALLBACK PrinterSetupDlgProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE;
    const PrinterSheetRun* run = reinterpret_cast<const PrinterSheetRun*>(lParam);
    if (run) PrintSettingsPropertySheet(dialog, 0, run->label, run->host);
    EndDialog(dialog, 1);
    return TRUE;
}
