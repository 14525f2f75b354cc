// The format dialogs: Apply Format, Delete Format, the Save Format wizard and
// the Options sheet's Toolbar page.
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "FormatButtons.h"
#include "Formats.h"
#include "Label.h"
#include "Library.h"
#include "LibraryCommands.h"
#include "ShellCommon.h"
#include "ShellDialogs.h"
#include "orvutil.h"

namespace {

// Lets the user apply, delete and save named label formats and put them on the toolbar's format
// buttons. Apply and Delete share one procedure that reads the chosen name from an owner-drawn
// list and acts on the library passed in when the dialog opens. The wizard's four pages gather a
// name, an icon and a button in g_wizard; the library and the button table change only when the
// last page finishes, and ShowSaveFormatWizard must fill that state before the sheet opens. The
// Toolbar page instead edits the bound button table in place, saves it on PSN_APPLY and puts an
// earlier copy back on PSN_RESET. The lists draw from one icon strip kept with the format
// functions, which the dialogs free when they are destroyed.
const int kIconWidth = 22, kIconHeight = 20;
const int kButtonWidth = 36, kButtonHeight = 28;
// Room for two columns: 2 * 36 = 72 across, and seven buttons then wrap into four rows, 4 * 28 =
// 112, with 4 pixels to spare.
const int kButtonsWidth = 72, kButtonsHeight = 116;
// One character less than the name field, which leaves room for the terminating zero.
const int kNameChars = LIBRARY_NAME_CHARS - 1;

// No count goes along with these tables, so each ends in a {0, 0} row. Delete uses this one too
// and then replaces the caption.
const DIALOG_TEXT kApplyTexts[] = {{DT_CAPTION, IDS_APPLY_FORMAT_TITLE},
                                   {IDC_FORMAT_LIST_LABEL, IDS_APPLY_FORMAT_LIST},
                                   {IDC_OK_BUTTON, IDS_BUTTON_OK},
                                   {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},
                                   {0, 0}};
const DIALOG_TEXT kWelcomeTexts[] = {
    {DT_CAPTION, IDS_SAVE_FORMAT_TITLE}, {IDC_FORMAT_WELCOME_TEXT, IDS_SAVE_FORMAT_INTRO}, {0, 0}};
const DIALOG_TEXT kNameTexts[] = {{DT_CAPTION, IDS_FORMAT_NAME_TITLE},
                                  {IDC_FORMAT_NAME_LABEL, IDS_FORMAT_NAME_PROMPT},
                                  {IDC_FORMAT_NAMES_LABEL, IDS_FORMAT_NAME_LIST},
                                  {0, 0}};
const DIALOG_TEXT kIconTexts[] = {{DT_CAPTION, IDS_FORMAT_ICON_TITLE},
                                  {IDC_FORMAT_ICON_LABEL, IDS_FORMAT_ICON_PROMPT},
                                  {IDC_FORMAT_ICONS_LABEL, IDS_FORMAT_ICON_LIST},
                                  {0, 0}};
const DIALOG_TEXT kButtonTexts[] = {{DT_CAPTION, IDS_FORMAT_BUTTON_TITLE},
                                    {IDC_FORMAT_BUTTON_PROMPT, IDS_FORMAT_BUTTON_PROMPT},
                                    {IDC_FORMAT_BUTTONS_LABEL, IDS_FORMAT_BUTTON_LIST},
                                    {IDC_FORMAT_NO_BUTTON, IDS_FORMAT_BUTTON_NONE},
                                    {0, 0}};
const DIALOG_TEXT kToolbarPageTexts[] = {{DT_CAPTION, IDS_TOOLBAR_PAGE_TITLE},
                                         {IDC_FORMAT_LIST, IDS_TOOLBAR_PAGE_FORMATS},
                                         {IDC_TOOLBAR_FORMATS_LABEL, IDS_TOOLBAR_PAGE_STORED},
                                         {IDC_TOOLBAR_BUTTONS_LABEL, IDS_TOOLBAR_PAGE_ON_TOOLBAR},
                                         {0, 0}};

// An invalid index and a name too long for the library both give an empty string, which callers
// treat as no name. The length has to be asked first because LB_GETTEXT takes no buffer size and
// would write past text.
std::wstring ListText(HWND list, LRESULT index) {
    LRESULT n = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (n == LB_ERR || n > kNameChars) return std::wstring();
    wchar_t text[LIBRARY_NAME_CHARS] = {};
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

// The list's item whose text is name (letter case counts), or -1.
LRESULT FindListItem(HWND list, const wchar_t* name) {
    const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    // The name is tested in the loop condition, so a null or empty name falls straight through to
    // -1.
    for (LRESULT i = 0; name && name[0] && i < n; ++i)
        if (ListText(list, i) == name) return i;
    return -1;
}

// Callers try this before anything else. A list with fixed-height rows sends WM_MEASUREITEM while
// the dialog is still being created, before WM_INITDIALOG, so nothing here may rely on state that
// initialisation sets up.
bool OnListMessage(UINT message, LPARAM lParam) {
    switch (message) {
        case WM_MEASUREITEM: MeasureFormatItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)); return true;
        case WM_DRAWITEM: DrawFormatItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); return true;
    }
    return false;
}

// The seven format buttons of a page (5061 to 5067, one group of check
// buttons) over the frame control, showing the table's icons.
HWND CreateFormatButtons(HWND page, int frameId, HBITMAP* strip) {
    RECT frame = {};
    HWND holder = GetDlgItem(page, frameId);
    GetWindowRect(holder, &frame);
    // A child window is placed in its parent's client coordinates, while GetWindowRect gives
    // screen ones. The rectangle is converted as two points.
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&frame), 2);
    HWND bar = CreateWindowExW(
        0, TOOLBARCLASSNAMEW, L"",
        WS_CHILD | WS_VISIBLE | TBSTYLE_WRAPABLE | TBSTYLE_TOOLTIPS | CCS_NORESIZE | CCS_NODIVIDER | CCS_NOPARENTALIGN,
        frame.left, frame.top, kButtonsWidth, kButtonsHeight, page, reinterpret_cast<HMENU>(static_cast<INT_PTR>(5040)),
        GetModuleHandleW(nullptr), nullptr);
    if (!bar) return nullptr;
    // Changes the stacking order only: the toolbar goes above the frame control it covers.
    SetWindowPos(bar, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // The toolbar must know the structure size before buttons are added, and the image size before
    // the bitmap is added.
    SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(bar, TB_SETBITMAPSIZE, 0, MAKELPARAM(kIconWidth, kIconHeight));
    SendMessageW(bar, TB_SETBUTTONSIZE, 0, MAKELPARAM(kButtonWidth, kButtonHeight));
    *strip = FormatIconStrip(GetSysColor(COLOR_BTNFACE));
    // The strip belongs to the caller, which has to keep it as long as the toolbar shows it.
    // Without a strip the buttons are still made, only without pictures.
    if (*strip) {
        BITMAP info = {};
        GetObjectW(*strip, sizeof info, &info);
        // With a null instance the second member is a bitmap handle, not a resource id. The image
        // count comes from the width: a strip of 220 pixels would count as 220 / 22 = 10 images.
        TBADDBITMAP add = {nullptr, reinterpret_cast<UINT_PTR>(*strip)};
        SendMessageW(bar, TB_ADDBITMAP, static_cast<WPARAM>(info.bmWidth / kIconWidth), reinterpret_cast<LPARAM>(&add));
    }
    TBBUTTON buttons[FORMAT_BUTTON_COUNT] = {};
    for (int i = 0; i < FORMAT_BUTTON_COUNT; ++i) {
        buttons[i].iBitmap = LOWORD(BoundFormatButtons().Table().entry[i].icon);
        // Command ids follow the table's order, so an id less FORMAT_BUTTON_FIRST is the table
        // index: 5063 - 5061 = 2. The other functions here count on that.
        buttons[i].idCommand = FORMAT_BUTTON_FIRST + i;
        buttons[i].fsState = TBSTATE_ENABLED;
        // Buttons of one check group release each other, so a click leaves a single one pressed.
        buttons[i].fsStyle = TBSTYLE_CHECKGROUP;
    }
    SendMessageW(bar, TB_ADDBUTTONSW, FORMAT_BUTTON_COUNT, reinterpret_cast<LPARAM>(buttons));
    return bar;
}

// Changes the picture alone and leaves the table as it is, which lets the wizard preview a choice.
// button is a command id, not a table index; the low word of icon is the image's position in the
// strip.
void ShowButtonIcon(HWND bar, int button, uint32_t icon) {
    SendMessageW(bar, TB_CHANGEBITMAP, static_cast<WPARAM>(button), MAKELPARAM(LOWORD(icon), 0));
}

void ShowTableIcons(HWND bar) {
    for (int i = 0; i < FORMAT_BUTTON_COUNT; ++i)
        ShowButtonIcon(bar, FORMAT_BUTTON_FIRST + i, BoundFormatButtons().Table().entry[i].icon);
}

// Gives a command id, or 0 when no button is pressed; 0 is free for that because the ids start at
// 5061.
int CheckedButton(HWND bar) {
    for (int i = 0; i < FORMAT_BUTTON_COUNT; ++i)
        if (SendMessageW(bar, TB_ISBUTTONCHECKED, FORMAT_BUTTON_FIRST + i, 0)) return FORMAT_BUTTON_FIRST + i;
    return 0;
}

bool IsFormatButton(int id) { return id >= FORMAT_BUTTON_FIRST && id < FORMAT_BUTTON_FIRST + FORMAT_BUTTON_COUNT; }

// ---- Apply and Delete ---------------------------------------------------------

Library* LibraryOf(HWND dialog) { return reinterpret_cast<Library*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

// Ends with -1 if the list cannot be filled and 0 on cancel. OK gives ApplyFormat's result when
// applying (0 if nothing is selected), but 1 when deleting, whether or not a format was removed.
INT_PTR FormatListDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, bool deleting) {
    if (OnListMessage(message, lParam)) return TRUE;
    switch (message) {
        case WM_INITDIALOG:
            InitObjectDialog(dialog, lParam, kApplyTexts);
            if (deleting) SetWindowTextW(dialog, GetResourceString(IDS_DELETE_FORMAT_TITLE));
            // Ending the dialog during WM_INITDIALOG closes it before it is shown.
            if (!FillFormatList(dialog, IDC_FORMAT_LIST, reinterpret_cast<Library*>(lParam))) EndDialog(dialog, -1);
            return TRUE;
        case WM_DESTROY: FreeFormatIcons(); return FALSE;
        case WM_COMMAND: {
            int button = DialogButton(wParam);
            // A double click on a name counts as pressing OK.
            if (LOWORD(wParam) == IDC_FORMAT_LIST && HIWORD(wParam) == LBN_DBLCLK) button = IDOK;
            if (button == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            if (button != IDOK) return FALSE;
            HWND list = GetDlgItem(dialog, IDC_FORMAT_LIST);
            const LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
            // With nothing selected the name stays empty, and the code below then neither applies
            // nor deletes.
            const std::wstring name = sel == LB_ERR ? std::wstring() : ListText(list, sel);
            Library* library = LibraryOf(dialog);
            if (!deleting) {
                EndDialog(dialog, name.empty() ? 0 : ApplyFormat(CurrentDesignerLabel(), library, name.c_str()));
                return TRUE;
            }
            // The order of the tests matters: buttons lose the name only after the library has
            // deleted the format, and the table is saved only if a button carried it. A failed
            // delete leaves the toolbar as it was.
            if (!name.empty() && library && library->DeleteLabel(name.c_str(), 0, true) &&
                ClearFormatButtonsNamed(BoundFormatButtons().Table(), name.c_str()) > 0) {
                // The table goes into the library this dialog holds open; it reports a failed write.
                (void)BoundFormatButtons().Save(Shell(), library, false);
                BoundFormatButtons().Refresh();
            }
            EndDialog(dialog, 1);
            return TRUE;
        }
    }
    return FALSE;
}

// ---- Save Format wizard -----------------------------------------------------------

struct WizardState {
    wchar_t name[LIBRARY_NAME_CHARS] = {};
    uint32_t icon = FORMAT_DEFAULT_ICON;
    int button = 0;  // 0: none
    Library* library = nullptr;
    HWND buttons = nullptr;
    orv::UniqueBitmap buttonStrip;  // the buttons' images
} g_wizard;

// Every page sets its buttons when it becomes active; it then also takes the
// focus (FocusWizardPage) once the sheet shows it.
void SetWizardButtons(HWND page, DWORD flags) {
    PropSheet_SetWizButtons(GetParent(page), flags);
    // Posted rather than sent, so that PSN_SETACTIVE can return to the sheet before the focus
    // moves.
    PostMessageW(page, WM_WIZARD_FOCUS, 0, 0);
}

// The choices are reset when the page is created, not when it becomes active, so going back to
// this page does not lose what was entered later on.
INT_PTR CALLBACK WelcomePageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_WIZARD_FOCUS) {
        FocusWizardPage(page);
        return TRUE;
    }
    if (message == WM_INITDIALOG) {
        SetDialogText(page, kWelcomeTexts);
        g_wizard.name[0] = 0;
        g_wizard.icon = FORMAT_DEFAULT_ICON;
        g_wizard.button = 0;
        return TRUE;
    }
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == PSN_SETACTIVE) {
        SetWizardButtons(page, PSWIZB_NEXT);
        return SetPageResult(page, 0);
    }
    return FALSE;
}

INT_PTR CALLBACK NamePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_WIZARD_FOCUS) {
        FocusWizardPage(page);
        return TRUE;
    }
    HWND combo = GetDlgItem(page, IDC_FORMAT_NAME);
    switch (message) {
        case WM_INITDIALOG: SetDialogText(page, kNameTexts); return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_FORMAT_NAME && HIWORD(wParam) == CBN_SELCHANGE) {
                LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
                // Picking an existing format proposes its stored icon on the next page. Typing a
                // name sends no CBN_SELCHANGE, so the icon then stays as it was.
                if (sel != CB_ERR)
                    g_wizard.icon =
                        static_cast<uint32_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
            }
            return FALSE;
        case WM_NOTIFY:
            switch (reinterpret_cast<NMHDR*>(lParam)->code) {
                // The combo box is refilled at each activation, so it is emptied first; otherwise
                // coming back to the page would list the names twice.
                case PSN_SETACTIVE: {
                    SetWizardButtons(page, PSWIZB_BACK | PSWIZB_NEXT);
                    SendMessageW(combo, CB_LIMITTEXT, kNameChars, 0);
                    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
                    Library* library = g_wizard.library;
                    for (int i = 0; library && i < library->Count(); ++i) {
                        const LibraryEntry* e = library->Entry(i);
                        // Entries not in use and those named by a single space are not offered,
                        // the same rule FillFormatList follows.
                        if (!(e->flags & LIBENTRY_INUSE) || std::wcscmp(e->name, L" ") == 0) continue;
                        std::wstring name(e->name, wcsnlen(e->name, LIBRARY_NAME_CHARS));
                        LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
                        // The icon is attached at the index the combo box returned, since a sorted
                        // list may insert the name anywhere. A negative index means the name was
                        // not added.
                        if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), e->icon);
                    }
                    // Emptying the combo box also cleared its edit field, so the name accepted
                    // earlier is put back last.
                    SetWindowTextW(combo, g_wizard.name);
                    return SetPageResult(page, 0);
                }
                case PSN_WIZNEXT: {
                    std::wstring name = DialogItemText(page, IDC_FORMAT_NAME, kNameChars);
                    // A result of -1 keeps the wizard on this page, so the later pages can count
                    // on a name that is not empty.
                    if (name.empty()) return SetPageResult(page, -1);
                    CopyTextField(g_wizard.name, LIBRARY_NAME_CHARS, name.c_str());
                    return SetPageResult(page, 0);
                }
            }
            return FALSE;
    }
    return FALSE;
}

// Offers the icons as a list without text, with the current choice preselected. That choice may be
// the default, the icon of a format picked on the name page, or one chosen here before.
INT_PTR CALLBACK IconPageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_WIZARD_FOCUS) {
        FocusWizardPage(page);
        return TRUE;
    }
    if (OnListMessage(message, lParam)) return TRUE;
    HWND list = GetDlgItem(page, IDC_FORMAT_ICONS);
    switch (message) {
        case WM_INITDIALOG: SetDialogText(page, kIconTexts); return TRUE;
        case WM_DESTROY: FreeFormatIcons(); return FALSE;
        case WM_NOTIFY:
            switch (reinterpret_cast<NMHDR*>(lParam)->code) {
                case PSN_SETACTIVE:
                    SetWizardButtons(page, PSWIZB_BACK | PSWIZB_NEXT);
                    SendMessageW(list, LB_RESETCONTENT, 0, 0);
                    // Without the icon strip the page still opens, with an empty list. Next then
                    // finds no selection and keeps the icon already in g_wizard.
                    if (!LoadFormatIcons()) return SetPageResult(page, 0);
                    // A column holds the 3 pixels left of the icon, its 22 pixels and 5 more: 30
                    // in all.
                    SendMessageW(list, LB_SETCOLUMNWIDTH, 30, 0);
                    for (int icon : kFormatIconChoices) {
                        // The number is passed in place of a string pointer. An owner-drawn list
                        // without LBS_HASSTRINGS keeps that value as the item's data, which is
                        // where drawing and PSN_WIZNEXT read it.
                        LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, static_cast<LPARAM>(icon));
                        if (static_cast<uint32_t>(icon) == g_wizard.icon)
                            SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
                    }
                    return SetPageResult(page, 0);
                case PSN_WIZNEXT: {
                    LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
                    if (sel != LB_ERR)
                        g_wizard.icon =
                            static_cast<uint32_t>(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
                    return SetPageResult(page, 0);
                }
            }
            return FALSE;
    }
    return FALSE;
}

// Undoes the preview on the chosen button: it is released and shows the table's icon again. The id
// is cleared last because both messages still need it.
void ReleaseChosenButton() {
    if (!g_wizard.button) return;
    SendMessageW(g_wizard.buttons, TB_CHECKBUTTON, static_cast<WPARAM>(g_wizard.button), FALSE);
    ShowButtonIcon(g_wizard.buttons, g_wizard.button,
                   BoundFormatButtons().Table().entry[g_wizard.button - FORMAT_BUTTON_FIRST].icon);
    g_wizard.button = 0;
}

// A format that could not be written goes on no button: the button would
// name a format the library does not hold.
void FinishWizard() {
    Label* label = CurrentDesignerLabel();
    Library* library = g_wizard.library;
    if (!label || !library) return;
    // A copy, because the header's name is about to be overwritten. WriteLabel is given no name of
    // its own, so the label carries the format's name during the write and gets its own back
    // whether or not the write succeeded.
    const std::wstring ownName = label->Header().szName;
    CopyTextField(label->Header().szName, LIBRARY_NAME_CHARS, g_wizard.name);
    label->Header().nFormatIcon = g_wizard.icon;
    const bool written = library->WriteLabel(label);
    label->SetCurrentLabelName(ownName.c_str());
    // The table is saved only when the format was written, a button was chosen and the table took
    // the entry.
    if (written && g_wizard.button &&
        SetFormatButton(BoundFormatButtons().Table(), g_wizard.button - FORMAT_BUTTON_FIRST, g_wizard.name,
                        g_wizard.icon)) {
        // The table goes into the library the wizard holds open; it reports a failed write.
        (void)BoundFormatButtons().Save(Shell(), library, false);
        BoundFormatButtons().Refresh();
    }
}

INT_PTR CALLBACK ButtonPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_WIZARD_FOCUS) {
        FocusWizardPage(page);
        return TRUE;
    }
    switch (message) {
        case WM_INITDIALOG:
            SetDialogText(page, kButtonTexts);
            g_wizard.buttons = CreateFormatButtons(page, IDC_FORMAT_BUTTONS_AREA, g_wizard.buttonStrip.put());
            return TRUE;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (IsFormatButton(id)) {
                // Only one button may preview the new format, so the one chosen before gets the
                // table's icon back. Clicking 5062 after 5064 restores entry 3 and then puts the
                // new icon on 5062.
                if (g_wizard.button && g_wizard.button != id)
                    ShowButtonIcon(g_wizard.buttons, g_wizard.button,
                                   BoundFormatButtons().Table().entry[g_wizard.button - FORMAT_BUTTON_FIRST].icon);
                g_wizard.button = id;
                SendMessageW(g_wizard.buttons, TB_CHECKBUTTON, static_cast<WPARAM>(id), TRUE);
                // A preview only: the table stays unchanged until FinishWizard.
                ShowButtonIcon(g_wizard.buttons, id, g_wizard.icon);
                CheckDlgButton(page, IDC_FORMAT_NO_BUTTON, BST_UNCHECKED);
                return TRUE;
            }
            // The check box reports each click, so its state is tested and the button is released
            // only when the click checked it.
            if (id == IDC_FORMAT_NO_BUTTON && IsDlgButtonChecked(page, IDC_FORMAT_NO_BUTTON) == BST_CHECKED) {
                ReleaseChosenButton();
                return TRUE;
            }
            return FALSE;
        }
        case WM_NOTIFY:
            switch (reinterpret_cast<NMHDR*>(lParam)->code) {
                case PSN_SETACTIVE:
                    SetWizardButtons(page, PSWIZB_BACK | PSWIZB_FINISH);
                    // Each visit starts with no button chosen. The icon may have been changed on
                    // the page before, and an old preview would still show the former one.
                    CheckDlgButton(page, IDC_FORMAT_NO_BUTTON, BST_CHECKED);
                    ReleaseChosenButton();
                    for (int i = 0; i < FORMAT_BUTTON_COUNT; ++i)
                        SendMessageW(g_wizard.buttons, TB_CHECKBUTTON, FORMAT_BUTTON_FIRST + i, FALSE);
                    ShowTableIcons(g_wizard.buttons);
                    return SetPageResult(page, 0);
                case PSN_WIZFINISH: FinishWizard(); return SetPageResult(page, 0);
            }
            return FALSE;
        case WM_DESTROY:
            g_wizard.buttonStrip.reset();
            g_wizard.buttons = nullptr;
            return FALSE;
    }
    return FALSE;
}

// ---- Toolbar page -----------------------------------------------------------------

struct ToolbarPageState {
    HWND buttons = nullptr;
    orv::UniqueBitmap strip;        // the buttons' images
    FORMATBUTTONTABLE before = {};  // the table when the page was first shown
} g_page;

// Shows which format a button holds. An empty name, or one missing from the list, gives -1, which
// clears the selection. Selecting by message sends no LBN_SELCHANGE, so this does not write back
// into the table.
void SelectEntryName(HWND page, int index) {
    HWND list = GetDlgItem(page, IDC_FORMAT_LIST);
    const FORMATBUTTON& e = BoundFormatButtons().Table().entry[index];
    LRESULT at = e.name[0] ? FindListItem(list, e.name) : -1;
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

}  // namespace

INT_PTR CALLBACK ApplyFormatDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return FormatListDialog(dialog, message, wParam, lParam, false);
}

INT_PTR CALLBACK DeleteFormatDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return FormatListDialog(dialog, message, wParam, lParam, true);
}

// Runs the wizard modally and returns PropertySheetW's result. library must be open and stays the
// caller's; the pages reach it through g_wizard.
INT_PTR ShowSaveFormatWizard(HWND owner, Library* library) {
    g_wizard = WizardState();
    g_wizard.library = library;
    const int templates[4] = {IDD_FORMAT_WELCOME, IDD_FORMAT_NAME, IDD_FORMAT_ICON, IDD_FORMAT_BUTTON};
    const DLGPROC procs[4] = {WelcomePageProc, NamePageProc, IconPageProc, ButtonPageProc};
    std::wstring titles[4];
    PROPSHEETPAGEW pages[4] = {};
    for (int i = 0; i < 4; ++i) {
        // The pages keep pointers into these strings, so the array has to outlive the
        // PropertySheetW call. Each title's string id is the page's template id plus one.
        titles[i] = GetResourceString(templates[i] + 1);
        pages[i].dwSize = sizeof pages[i];
        pages[i].dwFlags = PSP_USETITLE;
        pages[i].hInstance = GetModuleHandleW(nullptr);
        pages[i].pszTemplate = MAKEINTRESOURCEW(templates[i]);
        pages[i].pfnDlgProc = procs[i];
        pages[i].pszTitle = titles[i].c_str();
        pages[i].lParam = reinterpret_cast<LPARAM>(library);
    }
    PROPSHEETHEADERW sheet = {};
    sheet.dwSize = sizeof sheet;
    // PSH_PROPSHEETPAGE says that ppsp points to an array of page structures rather than to page
    // handles.
    sheet.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD | PSH_NOAPPLYNOW;
    sheet.hwndParent = owner;
    sheet.hInstance = GetModuleHandleW(nullptr);
    sheet.nPages = 4;
    sheet.ppsp = pages;
    INT_PTR result = PropertySheetW(&sheet);
    // Drops the borrowed library pointer, as the caller may close the library after this.
    g_wizard = WizardState();
    return result;
}

INT_PTR CALLBACK CustomizeFormatsDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (OnListMessage(message, lParam)) return TRUE;
    HWND list = GetDlgItem(page, IDC_FORMAT_LIST);
    switch (message) {
        case WM_INITDIALOG: {
            SetDialogText(page, kToolbarPageTexts);
            SetDlgItemTextW(page, IDC_TOOLBAR_EXPLANATION, GetResourceString(IDS_CHOOSE_TOOLBAR_FORMATS));
            // The reset comes first, since it would otherwise discard the copy of the table and
            // the new toolbar's strip. The copy has to be taken before a pick can alter the table.
            g_page = ToolbarPageState();
            g_page.before = BoundFormatButtons().Table();
            g_page.buttons = CreateFormatButtons(page, IDC_TOOLBAR_BUTTONS_AREA, g_page.strip.put());
            // The library is open only while the list is filled; the names and icons needed later
            // stay in the list's items.
            Library* library = Shell().OpenCurrentLibrary(LIBRARY_FORMATS, true);
            BOOL filled = library && FillFormatList(page, IDC_FORMAT_LIST, library);
            if (library) Shell().CloseLibrary(library);
            // A page cannot end: without formats its list stays empty and off.
            if (!filled) EnableWindow(list, FALSE);
            return TRUE;
        }
        case WM_DESTROY:
            FreeFormatIcons();
            g_page = ToolbarPageState();
            return FALSE;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (IsFormatButton(id)) {
                SelectEntryName(page, id - FORMAT_BUTTON_FIRST);
                return TRUE;
            }
            if (id == IDC_FORMAT_LIST && HIWORD(wParam) == LBN_SELCHANGE) {
                const int button = CheckedButton(g_page.buttons);
                const LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
                // A pick needs a pressed button to go to; without one the table is left alone.
                if (!button || sel == LB_ERR) return TRUE;
                const uint32_t icon =
                    static_cast<uint32_t>(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
                // Changes the table in memory at once, while the write to the library waits for
                // PSN_APPLY. The button's picture follows only if the table took the entry.
                if (SetFormatButton(BoundFormatButtons().Table(), button - FORMAT_BUTTON_FIRST,
                                    ListText(list, sel).c_str(), icon))
                    ShowButtonIcon(g_page.buttons, button, icon);
                return TRUE;
            }
            return FALSE;
        }
        case WM_NOTIFY:
            switch (reinterpret_cast<NMHDR*>(lParam)->code) {
                case PSN_SETACTIVE:
                    // The first button is pressed on activation, so that a pick in the list has a
                    // target straight away; the list then shows entry 0 to match.
                    SendMessageW(g_page.buttons, TB_CHECKBUTTON, FORMAT_BUTTON_FIRST, TRUE);
                    SelectEntryName(page, 0);
                    ShowTableIcons(g_page.buttons);
                    return SetPageResult(page, 0);
                // FALSE lets the sheet leave the page; there is nothing to check first.
                case PSN_KILLACTIVE: return SetPageResult(page, FALSE);
                case PSN_APPLY:
                    (void)BoundFormatButtons().Save(Shell(), nullptr, false);  // the library reports a failed write
                    BoundFormatButtons().Refresh();
                    return SetPageResult(page, PSNRET_NOERROR);
                case PSN_RESET: BoundFormatButtons().Table() = g_page.before; return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}
