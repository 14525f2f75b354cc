// The contact sheet, Edit Phone Information and Data Preferences.
#include "ContactDlg.h"

#include <commctrl.h>
#include <richedit.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

#include "Addrcvt.h"
#include "ContactRecord.h"
#include "Label.h"
#include "LabelFileDialogs.h"
#include "LibraryFormat.h"
#include "Settings.h"
#include "ShellDialogs.h"
#include "orvutil.h"

// Rich edit 2.0, Unicode. The class exists only after riched20.dll is loaded, which
// CreateContactControls does before it creates the first field.
const wchar_t kContactFieldClass[] = L"RichEdit20W";

namespace {

// One number for three parallel sequences: the entries of ContactRecord's address array, the
// handles in g_sheet.fields and the control ids counted from IDC_CONTACT_FIELD_FIRST. Index i
// means the same field in all three.
const int kFields = 12;
// One less than the buffer size, which leaves room for the terminating zero.
const int kFieldChars = CONTACT_FIELD_CHARS - 1;  // 79
const int kShortChars = CONTACT_SHORT_CHARS - 1;  // 31

// Pairs of control id and string resource; like the tables below, it ends with a row of zeros.
const DIALOG_TEXT kContactTexts[] = {{DT_CAPTION, IDS_CONTACT_PAGE_TITLE},
                                     {IDC_CONTACT_TITLE_LABEL, IDS_CONTACT_TITLE},
                                     {IDC_CONTACT_FIRST_NAME_LABEL, IDS_CONTACT_FIRST_NAME},
                                     {IDC_CONTACT_MIDDLE_NAME_LABEL, IDS_CONTACT_MIDDLE_NAME},
                                     {IDC_CONTACT_LAST_NAME_LABEL, IDS_CONTACT_LAST_NAME},
                                     {IDC_CONTACT_OCCUPATION_LABEL, IDS_CONTACT_OCCUPATION},
                                     {IDC_CONTACT_COMPANY_LABEL, IDS_CONTACT_COMPANY},
                                     {IDC_CONTACT_ADDRESS_1_LABEL, IDS_CONTACT_ADDRESS_1},
                                     {IDC_CONTACT_ADDRESS_2_LABEL, IDS_CONTACT_ADDRESS_2},
                                     {IDC_CONTACT_CITY_LABEL, IDS_CONTACT_CITY},
                                     {IDC_CONTACT_STATE_LABEL, IDS_CONTACT_STATE},
                                     {IDC_CONTACT_ZIP_LABEL, IDS_CONTACT_ZIP},
                                     {IDC_CONTACT_COUNTRY_LABEL, IDS_CONTACT_COUNTRY},
                                     {IDC_CONTACT_UPDATE_LABEL, IDS_CONTACT_UPDATE_LABEL_TEXT},
                                     {IDC_CONTACT_LABEL_TEXT_LABEL, IDS_CONTACT_LABEL_TEXT},
                                     {IDC_CONTACT_SWAP, IDS_CONTACT_SWAP_NAME_COMPANY},
                                     {0, 0}};
const DIALOG_TEXT kPhoneTexts[] = {
    {DT_CAPTION, IDS_PHONE_PAGE_TITLE},    {IDC_PHONE_LIST_LABEL, IDS_PHONE_PAGE_NUMBERS},
    {IDC_MEMO_LABEL, IDS_PHONE_PAGE_MEMO}, {IDC_PHONE_DIAL, IDS_PHONE_PAGE_DIAL},
    {IDC_PHONE_EDIT, IDS_PHONE_PAGE_EDIT}, {0, 0}};
// The five data labels set from here are replaced by the user's own names from the settings when
// the page opens with a label.
const DIALOG_TEXT kOtherTexts[] = {{DT_CAPTION, IDS_OTHER_PAGE_TITLE},
                                   {IDC_OTHER_GROUP, IDS_OTHER_PAGE_GROUP},
                                   {IDC_OTHER_LABEL_1, IDS_OTHER_PAGE_1},
                                   {IDC_OTHER_LABEL_2, IDS_OTHER_PAGE_2},
                                   {IDC_OTHER_LABEL_3, IDS_OTHER_PAGE_3},
                                   {IDC_OTHER_LABEL_4, IDS_OTHER_PAGE_4},
                                   {IDC_OTHER_LABEL_5, IDS_OTHER_PAGE_5},
                                   {IDC_OTHER_SOURCE_GROUP, IDS_OTHER_PAGE_SOURCE},
                                   {IDC_OTHER_SOURCE_LABEL, IDS_OTHER_PAGE_TEXT},
                                   {IDC_OTHER_SOURCE_BOOK, IDS_OTHER_PAGE_NUMBER},
                                   {IDC_OTHER_SOURCE_FIELD, IDS_OTHER_PAGE_FIELD},
                                   {0, 0}};
const DIALOG_TEXT kEditPhoneTexts[] = {{DT_CAPTION, IDS_EDIT_PHONE_TITLE},
                                       {IDC_EDIT_PHONE_AREA_LABEL, IDS_EDIT_PHONE_AREA_CODE},
                                       {IDC_EDIT_PHONE_NUMBER_LABEL, IDS_EDIT_PHONE_NUMBER},
                                       {IDC_OK_BUTTON, IDS_BUTTON_OK},
                                       {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},
                                       {IDC_EDIT_PHONE_DESCRIPTION_LABEL, IDS_EDIT_PHONE_DESCRIPTION},
                                       {0, 0}};
const DIALOG_TEXT kPreferencesTexts[] = {{DT_CAPTION, IDS_DATA_PREFS_TITLE},
                                         {IDC_PREFS_PHONE_GROUP, IDS_DATA_PREFS_PHONE_NAMES},
                                         {IDC_PREFS_PHONE_LABEL_1, IDS_DATA_PREFS_PHONE_1},
                                         {IDC_PREFS_PHONE_LABEL_2, IDS_DATA_PREFS_PHONE_2},
                                         {IDC_PREFS_PHONE_LABEL_3, IDS_DATA_PREFS_PHONE_3},
                                         {IDC_PREFS_PHONE_LABEL_4, IDS_DATA_PREFS_PHONE_4},
                                         {IDC_PREFS_PHONE_LABEL_5, IDS_DATA_PREFS_PHONE_5},
                                         {IDC_PREFS_OTHER_GROUP, IDS_DATA_PREFS_OTHER_NAMES},
                                         {IDC_PREFS_OTHER_LABEL_1, IDS_DATA_PREFS_OTHER_1},
                                         {IDC_PREFS_OTHER_LABEL_2, IDS_DATA_PREFS_OTHER_2},
                                         {IDC_PREFS_OTHER_LABEL_3, IDS_DATA_PREFS_OTHER_3},
                                         {IDC_PREFS_OTHER_LABEL_4, IDS_DATA_PREFS_OTHER_4},
                                         {IDC_PREFS_OTHER_LABEL_5, IDS_DATA_PREFS_OTHER_5},
                                         {0, 0}};

// The open sheet's state; one sheet exists at a time.
struct ContactSheet {
    // Borrowed from the caller of ShowContactSheet; null while no sheet is open.
    Label* label = nullptr;
    // The copy that all pages edit, owned by ShowContactSheet. The label's own record takes over
    // its values in the pages' PSN_APPLY handlers, so Cancel needs no undo.
    ContactRecord* work = nullptr;
    // Set once a contact field has changed and kept until the sheet closes; it lets the contact
    // page tick the update box again when the user comes back to it.
    bool changed = false;
    bool filling = false;  // the page is showing the working copy
    // The phone dialog writes straight into the working copy, so this flag tells PSN_APPLY that
    // there are entries to copy.
    bool phonesEdited = false;
    // The label's address text split into lines, filled when the contact page is created and used
    // afterwards by the name and company swap.
    ADDRESS_LINE lines[ADDRESS_LINE_COUNT] = {};
    HWND fields[kFields] = {};
    int focus = 0;  // control id among the fields and the view, 0 none
    // Tells FieldChanged that a change or focus move comes from the keyboard and is not a drop. It
    // holds until a key without special handling is pressed or the page is activated again.
    bool keyBusy = false;
    // The field where Ctrl was pressed, -1 when no move is under way. The move ends when Ctrl is
    // released.
    int ctrlField = -1;
    // The text being carried, taken from the starting field when Ctrl goes down.
    wchar_t moving[CONTACT_FIELD_CHARS] = {};
    // The text of the field the carried one now covers; it is put back when the move goes on, or
    // sent to the starting field when Ctrl is released.
    wchar_t displaced[CONTACT_FIELD_CHARS] = {};
} g_sheet;

// Null when no sheet is open or the label has no record; the PSN_APPLY handlers then save nothing
// and still report success.
ContactRecord* LabelRecord() { return g_sheet.label ? g_sheet.label->Contact() : nullptr; }

void MarkModified() {
    if (g_sheet.label) g_sheet.label->MarkLabelModified();
}

std::wstring WindowString(HWND window, int maxChars) {
    // GetWindowText counts the terminating zero in its size, so the buffer has one character more
    // than the text may have: for 79 characters it holds 80. Longer text is cut, and an empty or
    // unreadable window gives an empty string.
    std::wstring text(static_cast<size_t>(maxChars) + 1, L'\0');
    int n = GetWindowTextW(window, &text[0], maxChars + 1);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

void SetUnmodifiedText(HWND control, const wchar_t* text) {
    SetWindowTextW(control, text ? text : L"");
    // Cleared after the text is set, so a later EM_GETMODIFY answers yes only for what the user
    // changed. PSN_KILLACTIVE relies on this to pick what to write back.
    SendMessageW(control, EM_SETMODIFY, FALSE, 0);
}

void ShowFields() {
    if (!g_sheet.work) return;
    // Setting a text raises EN_CHANGE, which FieldChanged would take for an edit and answer by
    // ticking the update box. The flag must therefore enclose the whole loop.
    g_sheet.filling = true;
    for (int i = 0; i < kFields; ++i) SetUnmodifiedText(g_sheet.fields[i], g_sheet.work->address[i]);
    g_sheet.filling = false;
}

// A text moved by the Ctrl key counts as the user's change.
void SetMovedText(HWND field, const wchar_t* text) {
    SetWindowTextW(field, text);
    // Without this flag PSN_KILLACTIVE would skip the field and the moved text would not reach the
    // working copy.
    SendMessageW(field, EM_SETMODIFY, TRUE, 0);
}

int FieldIndex(HWND field) {
    for (int i = 0; i < kFields; ++i)
        if (g_sheet.fields[i] == field) return i;
    return -1;
}

// The box follows the ZIP field at each change: filling in a ZIP code ticks it, emptying the field
// clears it, and an edit in another field sets it again by the same test.
void TickUpdateBox(HWND page) {
    HWND zip = g_sheet.fields[CF_ZIP];
    CheckDlgButton(page, IDC_CONTACT_UPDATE_LABEL, zip && GetWindowTextLengthW(zip) > 0 ? BST_CHECKED : BST_UNCHECKED);
}

// Keys of the twelve fields: moving between them and moving texts with Ctrl.
LRESULT CALLBACK FieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    const int index = FieldIndex(field);
    // Other messages, and windows that are not among the twelve fields, go straight to the
    // control.
    if (index < 0 || (message != WM_KEYDOWN && message != WM_KEYUP && message != WM_CHAR))
        return DefSubclassProc(field, message, wParam, lParam);
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    if (message == WM_CHAR) {
        // Enter and Tab are dealt with as key presses, but their characters still arrive
        // afterwards; they are dropped here so that none lands in the text.
        if (wParam == L'\r' || wParam == L'\n' || wParam == L'\t') return 0;
        return DefSubclassProc(field, message, wParam, lParam);
    }
    if (message == WM_KEYUP) {
        if (wParam != VK_CONTROL) return DefSubclassProc(field, message, wParam, lParam);
        g_sheet.keyBusy = true;
        // Completes the move as an exchange of the first and last field. With A, B, C in three
        // fields, Ctrl at A and Down twice leaves an empty field, B, A with C displaced; the
        // release puts C in the first field and gives C, B, A. If the user has come back to the
        // starting field, nothing is left to do.
        if (g_sheet.ctrlField >= 0 && g_sheet.ctrlField != index) {
            SetMovedText(g_sheet.fields[g_sheet.ctrlField], g_sheet.displaced);
            SetMovedText(field, g_sheet.moving);
        }
        g_sheet.ctrlField = -1;
        return DefSubclassProc(field, message, wParam, lParam);
    }
    switch (wParam) {
        case VK_TAB: {
            const int target = shift ? index - 1 : index + 1;
            // Tab on the last field gives 12 and Shift+Tab on the first gives -1; both leave the
            // switch and get the control's default handling.
            if (target < 0 || target >= kFields) break;
            g_sheet.keyBusy = true;
            SetFocus(g_sheet.fields[target]);
            return 0;
        }
        case VK_DOWN:
        case VK_UP: {
            g_sheet.keyBusy = true;
            const int target = wParam == VK_DOWN ? index + 1 : index - 1;
            // At either end the arrow key is swallowed, so the focus and a move under way stay
            // where they are.
            if (target < 0 || target >= kFields) return 0;
            if (g_sheet.ctrlField >= 0 && GetKeyState(VK_CONTROL) < 0) {
                // The order matters: the current field first gets back the text it had before the
                // carried one arrived, then the target's text is saved, and only then is the
                // target overwritten. At the first step the displaced text is still empty, so the
                // starting field is blank until Ctrl is released.
                SetMovedText(field, g_sheet.displaced);
                std::wstring text = WindowString(g_sheet.fields[target], kFieldChars);
                CopyTextField(g_sheet.displaced, CONTACT_FIELD_CHARS, text.c_str());
                SetMovedText(g_sheet.fields[target], g_sheet.moving);
            }
            SetFocus(g_sheet.fields[target]);
            return 0;
        }
        case VK_CONTROL:
            g_sheet.keyBusy = true;
            // Auto-repeat sends this message again and again while Ctrl is held. Taking a repeat
            // as a new press would restart the move from the current field and lose the displaced
            // text.
            if (!(lParam & 0x40000000)) {  // the first press, not a repeat
                std::wstring text = WindowString(field, kFieldChars);
                CopyTextField(g_sheet.moving, CONTACT_FIELD_CHARS, text.c_str());
                g_sheet.displaced[0] = 0;
                g_sheet.ctrlField = index;
            }
            return DefSubclassProc(field, message, wParam, lParam);
        case VK_RETURN: g_sheet.keyBusy = true; return 0;
    }
    // Ordinary typing ends the keyboard state, so a following change in a field without the focus
    // can be recognised as a drop.
    g_sheet.keyBusy = false;
    return DefSubclassProc(field, message, wParam, lParam);
}

// Creates a child of the page with the page's font and returns null if the window cannot be
// created. The rectangle is in the page's client coordinates, as AreaOf delivers it.
HWND CreateRichEdit(HWND page, int id, DWORD style, const RECT& r) {
    HWND edit = CreateWindowExW(0, kContactFieldClass, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, page,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (!edit) return nullptr;
    SendMessageW(edit, WM_SETFONT, SendMessageW(page, WM_GETFONT, 0, 0), FALSE);
    // A rich edit sends EN_CHANGE only when its event mask asks for it; without this line
    // FieldChanged would not be called.
    SendMessageW(edit, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_UPDATE | ENM_DROPFILES);
    return edit;
}

// Placeholder controls in the template mark where the created controls go. The rectangle is turned
// from screen into page coordinates, both corners in one call; a missing placeholder gives an
// empty rectangle.
RECT AreaOf(HWND page, int id) {
    RECT r = {};
    HWND area = GetDlgItem(page, id);
    if (!area) return r;
    GetWindowRect(area, &r);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Needs g_sheet.label and g_sheet.work to be set. The address text is converted into the working
// copy here, so ShowFields has to run afterwards for the fields to show the result.
void CreateContactControls(HWND page) {
    // Registers the rich edit class; stays loaded for the process, as its controls need.
    LoadLibraryW(L"riched20.dll");
    const RECT area = AreaOf(page, IDC_CONTACT_FIELDS_AREA);
    // Whole pixels only: an area 245 high gives rows of 20, and the 5 left over stay unused at the
    // bottom. Each field starts one pixel down and is 19 high, so field 1 covers 21 to 39 and
    // leaves pixel 20 free for the line PaintRowLines draws.
    const int row = (area.bottom - area.top) / kFields;
    for (int i = 0; i < kFields; ++i) {
        RECT r = {area.left, area.top + 1 + i * row, area.right, area.top + 1 + i * row + row - 1};
        g_sheet.fields[i] = CreateRichEdit(page, IDC_CONTACT_FIELD_FIRST + i, ES_AUTOHSCROLL, r);
        // Keeps a field within what its slot in the record and the buffers for moved texts can
        // hold.
        SendMessageW(g_sheet.fields[i], EM_EXLIMITTEXT, 0, kFieldChars);
        // WM_DESTROY removes the subclass with the same procedure and id 1; the two places must
        // agree.
        SetWindowSubclass(g_sheet.fields[i], FieldProc, 1, 0);
    }
    LabelObject* text = g_sheet.label ? g_sheet.label->FindAddressText() : nullptr;
    // A label without an address text has nothing to view or update, so both controls are hidden.
    // FieldChanged checks the box's visibility and leaves a hidden one alone.
    if (!text) {
        ShowWindow(GetDlgItem(page, IDC_CONTACT_LABEL_TEXT_LABEL), SW_HIDE);
        ShowWindow(GetDlgItem(page, IDC_CONTACT_UPDATE_LABEL), SW_HIDE);
        return;
    }
    HWND view = CreateRichEdit(page, IDC_LABEL_TEXT_VIEW, ES_MULTILINE | ES_READONLY | WS_BORDER | WS_VSCROLL,
                               AreaOf(page, IDC_CONTACT_LABEL_TEXT_AREA));
    SetUnmodifiedText(view, text->GetText(500).c_str());
    // Cleared first, so lines that GetLines does not fill are empty.
    std::memset(g_sheet.lines, 0, sizeof g_sheet.lines);
    text->GetLines(g_sheet.lines, ADDRESS_LINE_COUNT);
    ConvertAddressText(g_sheet.work, g_sheet.lines, g_sheet.label->Shell());
}

// Draws the 11 lines between the 12 rows. The row height is worked out as in CreateContactControls
// and has to stay the same there, or the fields would cover the lines.
void PaintRowLines(HWND page) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(page, &ps);
    const RECT area = AreaOf(page, IDC_CONTACT_FIELDS_AREA);
    const int row = (area.bottom - area.top) / kFields;
    for (int i = 1; i < kFields; ++i) {
        MoveToEx(dc, area.left, area.top + i * row, nullptr);
        LineTo(dc, area.right, area.top + i * row);
    }
    EndPaint(page, &ps);
}

// A field changed by a drop from another control: text dragged between
// fields moves, text dragged from the label text view is copied.
void FieldChanged(HWND page, int id) {
    if (g_sheet.filling) return;
    g_sheet.changed = true;
    if (IsWindowVisible(GetDlgItem(page, IDC_CONTACT_UPDATE_LABEL))) TickUpdateBox(page);
    // A change in the focused field is typing, one made while a key is handled is a Tab, arrow or
    // Ctrl action, and without a known focus there is no source to take text from. What remains is
    // a drop.
    if (id == g_sheet.focus || g_sheet.keyBusy || !g_sheet.focus) return;
    // The dragged text is still selected in its source, so replacing the selection with nothing
    // removes it. That raises another change, but for the focused field, and so it returns at the
    // test above. The view is read-only and keeps its text.
    if (g_sheet.focus != IDC_LABEL_TEXT_VIEW)
        SendDlgItemMessageW(page, g_sheet.focus, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L""));
    // Moving the focus to the receiving field also updates g_sheet.focus through EN_SETFOCUS,
    // ready for the next drop.
    SetFocus(GetDlgItem(page, id));
}

// One list row, with a tab between description and number. Home, 555 and 0100 give "Home", a tab
// and "(555) 0100"; without an area code the brackets are left out, and with neither part the
// number shows as dashes. An empty description is shown as dashes too.
std::wstring PhoneLine(wchar_t* const* entry) {
    const wchar_t* label = entry[PHONE_LABEL][0] ? entry[PHONE_LABEL] : L"- - -";
    // Parts of 31 characters need at most 97: 31 for the description, the tab, 34 for the
    // bracketed area code and 31 for the number. _snwprintf writes no terminating zero when it
    // cuts, hence the zeros set by hand in the last place.
    wchar_t line[160];
    if (!entry[PHONE_NUMBER][0] && !entry[PHONE_AREA_CODE][0]) {
        _snwprintf(line, 159, L"%s\t- - -", label);
    } else {
        wchar_t area[48] = L"";
        if (entry[PHONE_AREA_CODE][0]) _snwprintf(area, 47, L"(%s) ", entry[PHONE_AREA_CODE]);
        area[47] = 0;
        _snwprintf(line, 159, L"%s\t%s%s", label, area, entry[PHONE_NUMBER]);
    }
    line[159] = 0;
    return line;
}

// Rebuilds the list from the working copy, in entry order. PhoneMemoDlgProc uses the row number as
// the index of the entry, so the rows must not be sorted or filtered.
void FillPhoneList(HWND page, int select) {
    HWND list = GetDlgItem(page, IDC_PHONE_LIST);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < CONTACT_PHONE_ENTRIES; ++i)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PhoneLine(g_sheet.work->phone[i]).c_str()));
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(select), 0);
}

}  // namespace

// Runs the sheet modally on a copy of the label's contact record and returns the property sheet's
// result, or 0 if there is no label or record. The pages reach the copy through g_sheet, so that
// has to be filled before the sheet opens.
INT_PTR ShowContactSheet(HWND parent, Label* label, int startPage) {
    if (!label) return 0;
    ContactRecord* record = label->EnsureContact();
    if (!record) return 0;
    auto work = std::make_unique<ContactRecord>(label->Shell());
    CopyContactRecord(work.get(), record);
    g_sheet = ContactSheet();
    g_sheet.label = label;
    g_sheet.work = work.get();

    std::wstring caption = label->Header().szName[0]
                               ? GetFormattedResourceString(IDS_CONTACT_SHEET_TITLE, label->Header().szName)
                               : GetFormattedResourceString(IDS_CONTACT_SHEET_TITLE,
                                                            std::wstring(GetResourceString(IDS_UNTITLED)).c_str());
    const struct {
        int templateId, titleId;
        DLGPROC proc;
    } kPages[] = {{IDD_CONTACT_INFO_PAGE, IDS_PAGE_CONTACT, ContactInfoDlgProc},
                  {IDD_PHONE_MEMO_PAGE, IDS_PAGE_PHONE_MEMO, PhoneMemoDlgProc},
                  {IDD_OTHER_DATA_PAGE, IDS_PAGE_OTHER_DATA, OtherDataDlgProc}};
    // The page structures point into these strings, which therefore have to live until
    // PropertySheetW returns.
    std::wstring titles[3];
    PROPSHEETPAGEW pages[3] = {};
    for (int i = 0; i < 3; ++i) {
        titles[i] = GetResourceString(kPages[i].titleId);
        pages[i].dwSize = sizeof pages[i];
        pages[i].dwFlags = PSP_USETITLE;
        pages[i].hInstance = GetModuleHandleW(nullptr);
        pages[i].pszTemplate = MAKEINTRESOURCEW(kPages[i].templateId);
        pages[i].pfnDlgProc = kPages[i].proc;
        pages[i].pszTitle = titles[i].c_str();
        pages[i].lParam = reinterpret_cast<LPARAM>(work.get());
    }
    PROPSHEETHEADERW sheet = {};
    sheet.dwSize = sizeof sheet;
    sheet.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_USECALLBACK;
    sheet.pfnCallback = SheetButtonsCallback;
    sheet.hwndParent = parent;
    sheet.hInstance = GetModuleHandleW(nullptr);
    sheet.pszCaption = caption.c_str();
    sheet.nPages = 3;
    // Only the phone page can be asked for directly; other values open the contact page.
    sheet.nStartPage = startPage == 1 ? 1 : 0;
    sheet.ppsp = pages;
    const INT_PTR result = PropertySheetW(&sheet);

    // The shared state is cleared before the working copy is freed, so no pointer to it is left
    // behind.
    g_sheet = ContactSheet();
    work.reset();
    // Runs after OK and Cancel alike, once the label's record is final; empty slots are skipped.
    // The redraw comes last, so it shows what the objects have become.
    for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot)
        if (LabelObject* o = label->At(slot))
            if (o->Kind() == OBJ_FORMAT_TEXT) o->HandleMessage(0, OBJMSG_COMMIT);
    label->InvalidateLabelWindow();
    return result;
}

// Page procedure for the twelve fields. Text goes from the fields to the working copy when the
// page loses activation, and from there to the label's record on PSN_APPLY.
INT_PTR CALLBACK ContactInfoDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetDialogText(page, kContactTexts);
            g_sheet.filling = true;  // the controls' first texts are no change
            CreateContactControls(page);
            g_sheet.filling = false;
            // Called after the controls exist and the address text has been converted, so the
            // fields start with the finished working copy and clear modify flags.
            ShowFields();
            return TRUE;
        case WM_PAINT: PaintRowLines(page); return TRUE;
        case WM_COMMAND: {
            const int id = LOWORD(wParam), code = HIWORD(wParam);
            // One range test covers the twelve fields and the text view, so the view's id has to
            // lie after those of the fields.
            const bool ours = id >= IDC_CONTACT_FIELD_FIRST && id <= IDC_LABEL_TEXT_VIEW;
            if (ours && code == EN_CHANGE) FieldChanged(page, id);
            if (ours && code == EN_SETFOCUS) g_sheet.focus = id;
            // Cleared only if this control is still the recorded one, so a late loss of focus
            // cannot wipe out the id of the control that has just gained it.
            if (ours && code == EN_KILLFOCUS && g_sheet.focus == id) g_sheet.focus = 0;
            if (id == IDC_CONTACT_SWAP && code == BN_CLICKED && g_sheet.work) {
                // The exchange is made in the working copy and leaves the fields marked as
                // unmodified; PSN_APPLY finds it by comparing the copy with the label's record.
                SwapNameAndCompany(g_sheet.work, g_sheet.lines);
                ShowFields();
            }
            return TRUE;
        }
        case WM_NOTIFY: {
            const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
            if (!nm || !g_sheet.work) return FALSE;
            switch (nm->code) {
                case PSN_SETACTIVE:
                    // A focus, Ctrl move or key state from an earlier visit to the page no longer
                    // applies and would mislead FieldChanged.
                    g_sheet.focus = 0;
                    g_sheet.ctrlField = -1;
                    g_sheet.keyBusy = false;
                    ShowFields();
                    EnableSwapButton(g_sheet.work, g_sheet.lines, page, IDC_CONTACT_SWAP);
                    // ShowFields suppresses the change handling that would tick the box, so an
                    // earlier edit is accounted for here.
                    if (g_sheet.changed && GetWindowTextLengthW(g_sheet.fields[CF_ZIP]) > 0)
                        CheckDlgButton(page, IDC_CONTACT_UPDATE_LABEL, BST_CHECKED);
                    return SetPageResult(page, 0);
                case PSN_KILLACTIVE:
                    // The sheet sends this on a change of page and also on OK, before PSN_APPLY,
                    // so the working copy is up to date when it is applied. FALSE lets the page
                    // go.
                    for (int i = 0; i < kFields; ++i)
                        if (SendMessageW(g_sheet.fields[i], EM_GETMODIFY, 0, 0)) {
                            g_sheet.work->SetField(i, WindowString(g_sheet.fields[i], kFieldChars).c_str());
                            g_sheet.changed = true;
                        }
                    return SetPageResult(page, FALSE);
                case PSN_APPLY: {
                    ContactRecord* record = LabelRecord();
                    if (!record) return SetPageResult(page, PSNRET_NOERROR);
                    // Field by field comparison: a text changed and then changed back does not
                    // mark the label as modified.
                    for (int i = 0; i < kFields; ++i)
                        if (std::wcscmp(record->address[i], g_sheet.work->address[i]) != 0) {
                            record->SetField(i, g_sheet.work->address[i]);
                            MarkModified();
                        }
                    LabelObject* text = g_sheet.label->FindAddressText();
                    if (text && IsDlgButtonChecked(page, IDC_CONTACT_UPDATE_LABEL) == BST_CHECKED)
                        text->ReplaceText(g_sheet.work->FormatAddress().c_str());
                    // Comes after the record and the address text have been updated, so the
                    // barcodes are recomputed from the new state.
                    for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot)
                        if (LabelObject* o = g_sheet.label->At(slot))
                            if (o->Kind() == OBJ_BARCODE) o->Recompute();
                    return SetPageResult(page, PSNRET_NOERROR);
                }
            }
            return FALSE;
        }
        case WM_DESTROY:
            // A parent gets WM_DESTROY before its children are destroyed, so the handles are still
            // valid here and the subclass can be taken off properly.
            for (HWND& field : g_sheet.fields) {
                if (field) RemoveWindowSubclass(field, FieldProc, 1);
                field = nullptr;
            }
            break;
    }
    return FALSE;
}

// Page procedure for the phone list and the memo. The memo is gathered when the page is left;
// phone entries change in the working copy as soon as their dialog is confirmed.
INT_PTR CALLBACK PhoneMemoDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: SetDialogText(page, kPhoneTexts); return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_PHONE_EDIT && HIWORD(wParam) == BN_CLICKED && g_sheet.work) {
                LRESULT sel = SendDlgItemMessageW(page, IDC_PHONE_LIST, LB_GETCURSEL, 0, 0);
                // Without a selected row there is no entry to edit, and a row beyond the entries
                // must not be used as an index.
                if (sel == LB_ERR || sel >= CONTACT_PHONE_ENTRIES) return TRUE;
                // The dialog receives the entry's array of text pointers and writes through them.
                // It returns 1 only if a text was taken over, so Cancel or an untouched OK leaves
                // the list and the flag as they are.
                if (DoDialogBox(page, EditPhoneDlgProc, IDD_EDIT_PHONE,
                                reinterpret_cast<LPARAM>(g_sheet.work->phone[sel])) == 1) {
                    g_sheet.phonesEdited = true;
                    FillPhoneList(page, static_cast<int>(sel));
                }
            }
            return TRUE;
        case WM_NOTIFY: {
            const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
            if (!nm || !g_sheet.work) return FALSE;
            switch (nm->code) {
                case PSN_SETACTIVE: {
                    HWND memo = GetDlgItem(page, IDC_MEMO);
                    // The same 30000 as in the read on PSN_KILLACTIVE, so whatever can be typed is
                    // read back whole; change the two together.
                    SendMessageW(memo, EM_LIMITTEXT, 30000, 0);
                    SetUnmodifiedText(memo, g_sheet.work->memo);
                    // The column for the tab in PhoneLine, in dialog units, so the numbers line up
                    // whatever the length of the description.
                    INT stop = 48;
                    SendDlgItemMessageW(page, IDC_PHONE_LIST, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
                    FillPhoneList(page, 0);
                    return SetPageResult(page, 0);
                }
                case PSN_KILLACTIVE: {
                    HWND memo = GetDlgItem(page, IDC_MEMO);
                    // An untouched memo is not read back, so the working copy keeps its exact
                    // text.
                    if (SendMessageW(memo, EM_GETMODIFY, 0, 0))
                        g_sheet.work->SetMemo(WindowString(memo, 30000).c_str());
                    return SetPageResult(page, FALSE);
                }
                case PSN_APPLY: {
                    ContactRecord* record = LabelRecord();
                    if (!record) return SetPageResult(page, PSNRET_NOERROR);
                    if (std::wcscmp(record->memo, g_sheet.work->memo) != 0) {
                        record->SetMemo(g_sheet.work->memo);
                        MarkModified();
                    }
                    // Copies all entries without comparing them, since the flag is set only after
                    // a confirmed edit.
                    if (g_sheet.phonesEdited) {
                        MarkModified();
                        for (int i = 0; i < CONTACT_PHONE_ENTRIES; ++i)
                            for (int part = 0; part < 3; ++part)
                                CopyTextField(record->phone[i][part], CONTACT_SHORT_CHARS,
                                              g_sheet.work->phone[i][part]);
                    }
                    return SetPageResult(page, PSNRET_NOERROR);
                }
            }
            return FALSE;
        }
    }
    return FALSE;
}

INT_PTR CALLBACK EditPhoneDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The area code, the number and the description, in the entry's order.
    const struct {
        int control, part;
    } kEdits[] = {{IDC_EDIT_PHONE_AREA, PHONE_AREA_CODE},
                  {IDC_EDIT_PHONE_NUMBER, PHONE_NUMBER},
                  {IDC_EDIT_PHONE_DESCRIPTION, PHONE_LABEL}};
    wchar_t** entry = reinterpret_cast<wchar_t**>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            InitObjectDialog(dialog, lParam, kEditPhoneTexts);
            // The pointer was fetched from the window before the dialog had been set up, so for
            // this message it is taken from lParam. With a null entry the edits start empty and OK
            // copies nothing.
            entry = reinterpret_cast<wchar_t**>(lParam);
            for (const auto& e : kEdits) {
                InitTextField(dialog, e.control, entry ? entry[e.part] : L"", kShortChars);
                // Filling the edits must not count as a change, because OK copies just the edits
                // whose modify flag is set.
                SendDlgItemMessageW(dialog, e.control, EM_SETMODIFY, FALSE, 0);
            }
            return TRUE;
        case WM_COMMAND:
            switch (DialogButton(wParam)) {
                case IDOK: {
                    // Counts the texts taken over. If only the number was edited, read becomes 1
                    // and the dialog returns 1; OK without an edit returns 0, the same as Cancel.
                    int read = 0;
                    for (const auto& e : kEdits)
                        if (entry && SendDlgItemMessageW(dialog, e.control, EM_GETMODIFY, 0, 0)) {
                            CopyTextField(entry[e.part], CONTACT_SHORT_CHARS,
                                          DialogItemText(dialog, e.control, kShortChars).c_str());
                            ++read;
                        }
                    EndDialog(dialog, read ? 1 : 0);
                    return TRUE;
                }
                case IDCANCEL: EndDialog(dialog, 0); return TRUE;
            }
            break;
    }
    return FALSE;
}

// Page procedure for the five free data fields. It keeps no modify flags: each field is read back
// when the page is left, and PSN_APPLY finds the differences by comparison.
INT_PTR CALLBACK OtherDataDlgProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            SetDialogText(page, kOtherTexts);
            // Without a label the captions from kOtherTexts stay in place.
            SettingsStore* store = g_sheet.label ? &g_sheet.label->Store() : nullptr;
            for (int i = 0; store && i < CONTACT_OTHER_DATA; ++i) {
                // The settings keep the name in a fixed array of 32 characters. The bounded length
                // stops at the array's end, so a name that fills all 32 without a terminating zero
                // is still read correctly.
                const wchar_t* name = store->settings.gen.szOtherName[i];
                SetDlgItemTextW(page, IDC_OTHER_LABEL_1 + i, std::wstring(name, wcsnlen(name, 32)).c_str());
            }
            for (int i = 0; i < CONTACT_OTHER_DATA; ++i)
                SendDlgItemMessageW(page, IDC_OTHER_1 + i, EM_LIMITTEXT, 0, 0);  // read back cut to 31
            return TRUE;
        }
        case WM_NOTIFY: {
            const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
            if (!nm || !g_sheet.work) return FALSE;
            switch (nm->code) {
                case PSN_SETACTIVE:
                    for (int i = 0; i < CONTACT_OTHER_DATA; ++i)
                        SetDlgItemTextW(page, IDC_OTHER_1 + i, g_sheet.work->other[i]);
                    return SetPageResult(page, 0);
                case PSN_KILLACTIVE:
                    for (int i = 0; i < CONTACT_OTHER_DATA; ++i)
                        CopyTextField(g_sheet.work->other[i], CONTACT_SHORT_CHARS,
                                      DialogItemText(page, IDC_OTHER_1 + i, kShortChars).c_str());
                    return SetPageResult(page, FALSE);
                case PSN_APPLY: {
                    ContactRecord* record = LabelRecord();
                    // Only fields that differ are copied and mark the label as modified; without a
                    // record the loop does not run.
                    for (int i = 0; record && i < CONTACT_OTHER_DATA; ++i)
                        if (std::wcscmp(record->other[i], g_sheet.work->other[i]) != 0) {
                            CopyTextField(record->other[i], CONTACT_SHORT_CHARS, g_sheet.work->other[i]);
                            MarkModified();
                        }
                    return SetPageResult(page, PSNRET_NOERROR);
                }
            }
            return FALSE;
        }
    }
    return FALSE;
}

// Page for the names of phone entries and data fields. It belongs to another sheet than the
// contact pages, so it uses the settings store handed over in the page's lParam and not g_sheet.
INT_PTR CALLBACK DataPreferencesDlgProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    auto* store = reinterpret_cast<SettingsStore*>(GetWindowLongPtrW(page, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
            // A property page receives its PROPSHEETPAGE here, not the bare parameter. The store
            // is kept in the window for the later notifications; until then it reads as null and
            // they are ignored.
            SetWindowLongPtrW(page, DWLP_USER, psp ? psp->lParam : 0);
            SetDialogText(page, kPreferencesTexts);
            // Four phone entries only: the fifth row has no use.
            ShowWindow(GetDlgItem(page, IDC_PREFS_PHONE_LABEL_5), SW_HIDE);
            ShowWindow(GetDlgItem(page, IDC_PREFS_PHONE_5), SW_HIDE);
            return TRUE;
        }
        case WM_NOTIFY: {
            const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
            if (!nm || !store) return FALSE;
            // A reference to the settings themselves, with no working copy between. Just PSN_APPLY
            // writes through it, so Cancel leaves the names as they were.
            GENERAL& gen = store->settings.gen;
            switch (nm->code) {
                case PSN_SETACTIVE:
                    for (int i = 0; i < 4; ++i)
                        SetDlgItemTextW(page, IDC_PREFS_PHONE_1 + i,
                                        std::wstring(gen.szPhoneLabel[i], wcsnlen(gen.szPhoneLabel[i], 32)).c_str());
                    for (int i = 0; i < 5; ++i)
                        SetDlgItemTextW(page, IDC_PREFS_OTHER_1 + i,
                                        std::wstring(gen.szOtherName[i], wcsnlen(gen.szOtherName[i], 32)).c_str());
                    return SetPageResult(page, 0);
                // Nothing has to be gathered: the controls keep their texts while another page is
                // shown, and PSN_APPLY reads them from there.
                case PSN_KILLACTIVE: return SetPageResult(page, FALSE);
                case PSN_APPLY:
                    // Four phone names, in line with the row hidden at start, and then five data
                    // names. At most 31 characters are read, which with the terminating zero fill
                    // the 32 of the array.
                    for (int i = 0; i < 4; ++i)
                        CopyTextField(gen.szPhoneLabel[i], 32,
                                      DialogItemText(page, IDC_PREFS_PHONE_1 + i, kShortChars).c_str());
                    for (int i = 0; i < 5; ++i)
                        CopyTextField(gen.szOtherName[i], 32,
                                      DialogItemText(page, IDC_PREFS_OTHER_1 + i, kShortChars).c_str());
                    return SetPageResult(page, PSNRET_NOERROR);
            }
            return FALSE;
        }
    }
    return FALSE;
}
