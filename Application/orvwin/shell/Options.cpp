// The Options sheet and its General page.
#include "Options.h"

#include <commctrl.h>

#include "ObjectDialogs.h"
#include "Picture.h"
#include "Formats.h"
#include "LabelFileDialogs.h"
#include "Settings.h"
#include "Sheets.h"
#include "orvutil.h"

namespace {

const DIALOG_TEXT kGeneralTexts[] = {{DT_CAPTION, IDS_GENERAL_TITLE},
                                     {IDC_GENERAL_DEFAULT_FORMAT, IDS_GENERAL_DEFAULT_FORMAT},
                                     {IDC_GENERAL_SHRINK_NOTICE, IDS_GENERAL_SHRINK_MESSAGE},
                                     {IDC_GENERAL_SHRINK_BEEP, IDS_GENERAL_SHRINK_SOUND},
                                     {IDC_GENERAL_FOLDOVER_NOTICE, IDS_GENERAL_FOLDOVER_MESSAGE},
                                     {IDC_GENERAL_START_NEW, IDS_GENERAL_NEW_LABEL},
                                     {IDC_GENERAL_START_GROUP, IDS_GENERAL_AT_START},
                                     {IDC_GENERAL_START_PREVIOUS, IDS_GENERAL_PREVIOUS_LABEL},
                                     {IDC_GENERAL_POSTNET5_NOTICE, IDS_GENERAL_POSTNET5_MESSAGE},
                                     {IDC_GENERAL_POSTNET5_ALLOWED, IDS_GENERAL_POSTNET5_ALLOWED},
                                     {0, 0}};

// The boxes that stand for a flag of dwFlags: checked while the flag is set,
// or while it is clear for the notices that the flag switches off.
const struct {
    int control;
    uint32_t flag;
    // True for the GF_NO_ flags, whose boxes offer what the flag forbids; false where box and flag
    // mean the same.
    bool checkedWhenClear;
} kFlagBoxes[] = {{IDC_GENERAL_SHRINK_NOTICE, GF_NO_SHRINK_NOTICE, true},
                  {IDC_GENERAL_SHRINK_BEEP, GF_NO_SHRINK_BEEP, true},
                  {IDC_GENERAL_FOLDOVER_NOTICE, GF_NO_FOLDOVER_NOTICE, true},
                  {IDC_GENERAL_POSTNET5_NOTICE, GF_NO_POSTNET5_PROMPT, true},
                  {IDC_GENERAL_POSTNET5_ALLOWED, GF_POSTNET5_ALLOWED, false}};

// Relies on the six check boxes having consecutive ids from IDC_GENERAL_DEFAULT_FORMAT on. There
// is no range check, so a control outside them would reach past the array.
bool& Box(GeneralOptions& options, int control) { return options.boxes[control - IDC_GENERAL_DEFAULT_FORMAT]; }

// Null until WM_INITDIALOG has stored the pointer.
GENERAL* PageSettings(HWND page) { return reinterpret_cast<GENERAL*>(GetWindowLongPtrW(page, DWLP_USER)); }

}  // namespace

GeneralOptions GeneralOptionsFromSettings(const GENERAL& gen) {
    GeneralOptions options = {};
    // The radio buttons' ids follow the values of nStartup, 0 being the previous label, so
    // renumbering the controls changes what a stored setting means.
    options.startupRadio = IDC_GENERAL_START_PREVIOUS + static_cast<int>(gen.nStartup);
    Box(options, IDC_GENERAL_DEFAULT_FORMAT) = gen.bDefaultFormat != 0;
    // With GF_NO_SHRINK_BEEP clear this is true == true, so the box is checked; with it set, false
    // == true leaves it unchecked. For GF_POSTNET5_ALLOWED a set flag gives false == false, which
    // is checked.
    for (const auto& b : kFlagBoxes) Box(options, b.control) = ((gen.dwFlags & b.flag) == 0) == b.checkedWhenClear;
    return options;
}

// Must stay the exact inverse of GeneralOptionsFromSettings. The startupRadio passed in must not
// be below IDC_GENERAL_START_PREVIOUS, or the unsigned nStartup wraps to a huge value.
void GeneralOptionsToSettings(const GeneralOptions& options, GENERAL* gen) {
    gen->nStartup = static_cast<uint32_t>(options.startupRadio - IDC_GENERAL_START_PREVIOUS);
    gen->bDefaultFormat = options.boxes[0] ? 1 : 0;
    for (const auto& b : kFlagBoxes) {
        // An unchecked shrink notice gives false != true, so its GF_NO_ flag is set; an unchecked
        // POSTNET permission gives false != false, so its flag is cleared.
        const bool set = options.boxes[b.control - IDC_GENERAL_DEFAULT_FORMAT] != b.checkedWhenClear;
        // Changes one bit at a time, so flags that have no box on this page survive.
        gen->dwFlags = set ? gen->dwFlags | b.flag : gen->dwFlags & ~b.flag;
    }
}

INT_PTR CALLBACK GeneralOptionsDlgProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
            // Only WM_INITDIALOG brings the page's PROPSHEETPAGE, so the GENERAL pointer is kept
            // in the window for the notifications that follow.
            SetWindowLongPtrW(page, DWLP_USER, psp ? psp->lParam : 0);
            SetDialogText(page, kGeneralTexts);
            return TRUE;
        }
        case WM_NOTIFY: {
            const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
            GENERAL* gen = PageSettings(page);
            if (!nm || !gen) return FALSE;
            switch (nm->code) {
                case PSN_SETACTIVE: {
                    const GeneralOptions options = GeneralOptionsFromSettings(*gen);
                    CheckRadioButton(page, IDC_GENERAL_START_PREVIOUS, IDC_GENERAL_START_NEW, options.startupRadio);
                    for (int i = 0; i < 6; ++i)
                        CheckDlgButton(page, IDC_GENERAL_DEFAULT_FORMAT + i,
                                       options.boxes[i] ? BST_CHECKED : BST_UNCHECKED);
                    return SetPageResult(page, 0);
                }
                // The one place where the page writes to the settings, so a sheet that is
                // cancelled leaves them as they were.
                case PSN_APPLY: {
                    GeneralOptions options = {};
                    options.startupRadio = GetCheckedRadio(page, IDC_GENERAL_START_PREVIOUS, IDC_GENERAL_START_NEW);
                    for (int i = 0; i < 6; ++i)
                        options.boxes[i] = IsDlgButtonChecked(page, IDC_GENERAL_DEFAULT_FORMAT + i) == BST_CHECKED;
                    // Works on the existing GENERAL instead of a fresh one, which keeps the fields
                    // that have no control here.
                    GeneralOptionsToSettings(options, gen);
                    return SetPageResult(page, PSNRET_NOERROR);
                }
                // FALSE lets the page give up the focus; TRUE would hold the user on it. The sheet
                // also asks this before it applies.
                case PSN_KILLACTIVE: return SetPageResult(page, FALSE);
            }
            return FALSE;
        }
    }
    return FALSE;
}

// The General page edits gen in place through the pointer it is given, so gen must stay valid
// until the sheet has closed.
INT_PTR ShowOptionsSheet(HWND owner, GENERAL* gen) {
    if (!gen) return 0;
    const std::vector<SheetPage> pages = {
        {IDD_GENERAL_OPTIONS_PAGE, GeneralOptionsDlgProc, GetResourceString(IDS_PAGE_GENERAL),
         reinterpret_cast<LPARAM>(gen)},
        {IDD_TOOLBAR_PAGE, CustomizeFormatsDlgProc, GetResourceString(IDS_PAGE_TOOLBAR), 0}};
    return RunPropertySheet(owner, GetResourceString(IDS_OPTIONS_TITLE), pages, 0);
}
