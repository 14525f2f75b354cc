// The label's Properties sheet, Save As, Open, Find and Rename.
#include "LabelFileDialogs.h"
#include "LabelDialogs.h"

#include <commctrl.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

#include "Label.h"
#include "Library.h"
#include "LibraryFormat.h"
#include "Settings.h"
#include "ShellCommon.h"
#include "ShellDialogs.h"
#include "TextSearch.h"
#include "orvutil.h"

namespace {

// Runs the dialogs that store, load, find and rename labels of the library, and the sheet that
// edits the current label's layout, copies and darkness. The modal dialogs work on a
// LabelDialogContext, Rename on a bare name buffer; the sheet's two pages share g_props, which
// ShowLabelProperties sets up before the sheet opens and resets after it. Page edits gather there
// and reach the label at PSN_APPLY. Open and Find both load through LoadLabelFromLibrary, which
// empties the label first, so unsaved content must be asked about earlier. Swap, find and sheet
// states are globals, so two dialogs using the same one must not run together.
const int kNameChars = LIBRARY_NAME_CHARS - 1;  // 51

// Each row pairs a control id with a string id, DT_CAPTION standing for the window's caption. The
// tables are handed on as bare pointers without a length, so the closing {0, 0} row has to stay
// last.
const DIALOG_TEXT kConfigurationTexts[] = {{DT_CAPTION, IDS_CONFIG_PAGE_TITLE},
                                           {IDC_CONFIG_TYPE_LABEL, IDS_CONFIG_PAGE_TYPE},
                                           {IDC_CONFIG_ORIENTATION_GROUP, IDS_CONFIG_PAGE_ORIENTATION},
                                           {IDC_CONFIG_LAYOUT_GROUP, IDS_CONFIG_PAGE_CONFIGURATION},
                                           {IDC_CONFIG_LANDSCAPE, IDS_CONFIG_PAGE_LANDSCAPE},
                                           {IDC_CONFIG_PORTRAIT, IDS_CONFIG_PAGE_PORTRAIT},
                                           {IDC_CONFIG_NORMAL, IDS_CONFIG_PAGE_NORMAL},
                                           {IDC_CONFIG_FOLD_OVER, IDS_CONFIG_PAGE_FOLD_OVER},
                                           {0, 0}};
const DIALOG_TEXT kSettingsTexts[] = {{DT_CAPTION, IDS_SETTINGS_PAGE_TITLE},
                                      {IDC_SETTINGS_DARKNESS_GROUP, IDS_SETTINGS_PAGE_DARKNESS},
                                      {IDC_SETTINGS_OWN_DARKNESS, IDS_SETTINGS_PAGE_OVERRIDE},
                                      {IDC_SETTINGS_LIGHTER, IDS_SETTINGS_PAGE_LIGHTER},
                                      {IDC_SETTINGS_DARKER, IDS_SETTINGS_PAGE_DARKER},
                                      {IDC_SETTINGS_COPIES_LABEL, IDS_SETTINGS_PAGE_COPIES},
                                      {0, 0}};
// The swap button starts with its plain text here; ToggleSwap exchanges it for the swapped text
// and back, so a new text for the button has to be given in both places.
const DIALOG_TEXT kSaveAsTexts[] = {{DT_CAPTION, IDS_SAVE_AS_TITLE},
                                    {IDC_LABEL_LIST_LABEL, IDS_SAVE_AS_LABELS},
                                    {IDC_CATEGORY_LIST_LABEL, IDS_SAVE_AS_CATEGORIES},
                                    {IDC_LABEL_NAME_SWAP, IDS_SAVE_AS_SWAP},
                                    {IDC_LABEL_NAME_GROUP, IDS_SAVE_AS_NAME},
                                    {IDC_OK_BUTTON, IDS_BUTTON_OK},
                                    {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},
                                    {0, 0}};
const DIALOG_TEXT kOpenTexts[] = {{DT_CAPTION, IDS_OPEN_TITLE},
                                  {IDC_LABEL_LIST_LABEL, IDS_OPEN_LABELS},
                                  {IDC_CATEGORY_LIST_LABEL, IDS_OPEN_CATEGORIES},
                                  {IDC_OK_BUTTON, IDS_BUTTON_OK},
                                  {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},
                                  {0, 0}};
const DIALOG_TEXT kRenameTexts[] = {{DT_CAPTION, IDS_RENAME_TITLE},          {IDC_LABEL_NAME_SWAP, IDS_RENAME_SWAP},
                                    {IDC_LABEL_NAME_GROUP, IDS_RENAME_NAME}, {IDC_OK_BUTTON, IDS_BUTTON_OK},
                                    {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},  {0, 0}};
const DIALOG_TEXT kFindTexts[] = {{DT_CAPTION, IDS_FIND_TITLE},
                                  {IDC_FIND_NOW, IDS_FIND_NOW},
                                  {IDC_FIND_LABEL_LIST_LABEL, IDS_FIND_LABELS},
                                  {IDC_FIND_OPEN, IDS_FIND_OPEN_LABEL},
                                  {IDC_FIND_PRINT, IDS_FIND_PRINT_LABEL},
                                  {IDC_FIND_TEXT_GROUP, IDS_FIND_TEXT},
                                  {IDC_FIND_LOOK_AT_GROUP, IDS_FIND_LOOK_AT},
                                  {IDC_FIND_IN_NAME, IDS_FIND_LABEL_NAME},
                                  {IDC_FIND_IN_CONTACT, IDS_FIND_CONTACT},
                                  {IDC_FIND_COMPARISON_GROUP, IDS_FIND_COMPARISON},
                                  {IDC_FIND_WHOLE_WORDS, IDS_FIND_WHOLE_WORDS},
                                  {IDC_FIND_SOUNDS_LIKE, IDS_FIND_SOUNDS_LIKE},
                                  {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},
                                  {IDC_CLOSE_BUTTON, IDS_BUTTON_CLOSE},
                                  {0, 0}};

// Where to search. These bits share one options word with the MATCH_ bits, in the dialog and in
// dwFindOptions, so they must not overlap them; FindNow masks them out before it calls MatchText.
#define FIND_LABEL_NAME 0x100
#define FIND_CONTACT 0x200

// The category filter of the Open dialog, for the program's run.
uint32_t g_openFilter = 0;

// The shell may be missing even when there is a label; callers have to expect null in both cases.
ShellServices* ShellOf(Label* label) { return label ? label->Shell() : nullptr; }

// Without a shell nothing is shown and the answer is the consenting one: a question gives IDYES.
// Save As then replaces a label of the same name without asking.
int Ask(Label* label, ShellBox box, int id, const wchar_t* insert = nullptr) {
    ShellServices* shell = ShellOf(label);
    return shell ? shell->ShowMessage(box, id, insert) : (box == ShellBox::Question ? IDYES : IDOK);
}

// Every unit up to and including the blank counts as invisible, so a text of tabs and blanks gives
// false just as an empty one does.
bool HasVisibleText(const std::wstring& text) {
    for (wchar_t c : text)
        if (c > L' ') return true;
    return false;
}

// The button works only while the name field holds more than blanks.
void EnableForTypedName(HWND dialog, int field, int button, int maxChars) {
    EnableWindow(GetDlgItem(dialog, button), HasVisibleText(DialogItemText(dialog, field, maxChars)));
}

std::wstring ListText(HWND dialog, int list, LRESULT index) { return ListBoxText(GetDlgItem(dialog, list), index); }

// An empty string means that nothing is selected. The callers test for that instead of for an
// index, so an entry with an empty name would count as no selection.
std::wstring SelectedLabel(HWND dialog, int list) {
    LRESULT sel = SendDlgItemMessageW(dialog, list, LB_GETCURSEL, 0, 0);
    return sel == LB_ERR ? std::wstring() : ListText(dialog, list, sel);
}

// Swap Names of Save As and Rename: the kept text comes back on a second press.
struct SwapState {
    // Both dialogs assign a fresh SwapState when they open; without that a press left pending in
    // an earlier dialog would bring back that dialog's name.
    bool pending = false;
    wchar_t kept[LIBRARY_NAME_CHARS] = {};
} g_swap;

// The first press keeps the field's text and shows the swapped one, the second puts the kept text
// back. Swapping twice would not do: SwapNames makes "Anna Smith" into "Smith, Anna", but that
// into "Anna, Smith,".
void ToggleSwap(HWND dialog, int swapText, int plainText) {
    if (!g_swap.pending) {
        std::wstring text = DialogItemText(dialog, IDC_LABEL_NAME, kNameChars);
        CopyTextField(g_swap.kept, LIBRARY_NAME_CHARS, text.c_str());
        wchar_t swapped[LIBRARY_NAME_CHARS];
        CopyTextField(swapped, LIBRARY_NAME_CHARS, text.c_str());
        SwapNames(swapped);
        SetDlgItemTextW(dialog, IDC_LABEL_NAME, swapped);
        SetDlgItemTextW(dialog, IDC_LABEL_NAME_SWAP, GetResourceString(swapText));
        g_swap.pending = true;
    } else {
        SetDlgItemTextW(dialog, IDC_LABEL_NAME, g_swap.kept);
        SetDlgItemTextW(dialog, IDC_LABEL_NAME_SWAP, GetResourceString(plainText));
        g_swap.pending = false;
    }
}

// ---- Properties sheet ---------------------------------------------------------

struct PropertiesState {
    // What the sheet's two pages know of the label while it is open. The pages are created with
    // parameter 0 and find the label only through here. WM_INITDIALOG copies the header's values
    // in, PSN_KILLACTIVE collects the controls, and PSN_APPLY writes to the label, so Cancel has
    // nothing to undo.
    Label* label = nullptr;
    uint32_t orientation = 0, foldOver = 0;
    LABEL_DATA working = {};
    int shownType = 0, chosenType = 0;  // catalogue ids: the label's in the list, the one chosen
    uint32_t copies = 1;
    int32_t darkness = 0;
    uint32_t ownDensity = 0;
} g_props;

// The catalogue id of the type list's choice (its item data), 0 for none.
int ChosenType(HWND combo) {
    const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    const LRESULT id = at == CB_ERR ? 0 : SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
    // CB_ERR is -1 and would otherwise pass for an id. As 0 stands for no choice, no type in the
    // catalogue may use 0 as its id.
    return id == CB_ERR ? 0 : static_cast<int>(id);
}

// Selects the first entry that begins with the stored description. Only the stored length is
// compared, so a stored "Address" also accepts an entry "Address Large" if that comes first. An
// empty description skips the loop and leaves nothing selected, since a comparison over zero
// characters would match the first entry.
void SelectTypeByDescription(HWND page) {
    HWND combo = GetDlgItem(page, IDC_CONFIG_TYPE);
    const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    const size_t len = wcsnlen(g_props.working.szDesc, 84);
    for (LRESULT i = 0; i < n && len; ++i) {
        wchar_t text[128] = {};
        // CB_GETLBTEXT takes no buffer size, so the length is checked first: 127 characters and
        // the terminator just fit the 128 units, and anything longer is passed over.
        if (SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= 128) continue;
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        if (std::wcsncmp(text, g_props.working.szDesc, len) == 0) {
            SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            return;
        }
    }
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

// Chooses the label's type in the list, which speaks the designer's language:
// by the type's code, whatever language its stored description is in; a
// label without a code (from an earlier version) by its description.
void SelectLabelType(HWND page) {
    HWND combo = GetDlgItem(page, IDC_CONFIG_TYPE);
    LABEL_DATA byCode = {};
    CopyTextField(byCode.szLabelTypeCode, 20, g_props.working.szLabelTypeCode);
    // Only the code goes into the lookup; byCode starts zeroed, so the wIdent compared below is
    // the one the lookup filled in.
    if (byCode.szLabelTypeCode[0] && FindLabelType(&byCode)) {
        const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
        LRESULT at = -1;
        for (LRESULT i = 0; i < n && at < 0; ++i)
            if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == byCode.wIdent) at = i;
        // If the list for this printer lacks the type, at is still -1, which clears the selection;
        // shownType then becomes 0.
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    } else {
        SelectTypeByDescription(page);
        // A second pass can succeed only if the lookup put another description into working, which
        // is why working itself is handed over and not a copy.
        if (SendMessageW(combo, CB_GETCURSEL, 0, 0) == CB_ERR && FindLabelType(&g_props.working))
            SelectTypeByDescription(page);
    }
    // Read back from the list, not taken from the lookup, so it says what the user really sees.
    // PSN_APPLY compares the choice with it: with 0 shown, picking type 7 counts as a change,
    // while leaving the list empty keeps the label's type.
    g_props.shownType = ChosenType(combo);
}

int PrinterDarkness(Label* label) { return label ? label->Printer().nDarkness : 0; }

// Moves the slider even while it is disabled, so that it shows the printer's darkness when the
// label has none of its own. The slider and its two captions work only while the box is checked.
void ShowDarkness(HWND page) {
    const BOOL own = IsDlgButtonChecked(page, IDC_SETTINGS_OWN_DARKNESS) == BST_CHECKED;
    SendDlgItemMessageW(page, IDC_SETTINGS_DARKNESS, TBM_SETPOS, TRUE, g_props.darkness);
    for (int id : {IDC_SETTINGS_DARKNESS, IDC_SETTINGS_LIGHTER, IDC_SETTINGS_DARKER})
        EnableWindow(GetDlgItem(page, id), own);
}

// ---- Find -----------------------------------------------------------------------

struct FindState {
    // A label and a contact record that stored entries are read into, so that searching and
    // previewing leave the current label alone. Created when the dialog opens, reused for one
    // entry after another, and freed at WM_DESTROY.
    std::unique_ptr<Label> scratch;
    std::unique_ptr<ContactRecord> contact;
} g_find;

// The counterpart of ShowFindOptions: a box added to one must be added to the other, or its
// setting is lost between two runs of the dialog.
uint32_t FindOptionsOf(HWND dialog) {
    uint32_t options = 0;
    const struct {
        int box;
        uint32_t bit;
    } kBoxes[] = {{IDC_FIND_IN_NAME, FIND_LABEL_NAME},
                  {IDC_FIND_IN_CONTACT, FIND_CONTACT},
                  {IDC_FIND_WHOLE_WORDS, MATCH_WHOLE_WORDS},
                  {IDC_FIND_SOUNDS_LIKE, MATCH_SOUNDS_LIKE}};
    for (const auto& b : kBoxes)
        if (IsDlgButtonChecked(dialog, b.box) == BST_CHECKED) options |= b.bit;
    return options;
}

void ShowFindOptions(HWND dialog, uint32_t options) {
    CheckDlgButton(dialog, IDC_FIND_IN_NAME, (options & FIND_LABEL_NAME) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_FIND_IN_CONTACT, (options & FIND_CONTACT) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_FIND_WHOLE_WORDS, (options & MATCH_WHOLE_WORDS) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_FIND_SOUNDS_LIKE, (options & MATCH_SOUNDS_LIKE) ? BST_CHECKED : BST_UNCHECKED);
}

// Sounds like needs one word: blanks, letters, blanks. 0, or the message.
int SoundsLikeRefusal(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == L' ') ++i;
    while (i < text.size() && IsCharAlphaW(text[i])) ++i;
    while (i < text.size() && text[i] == L' ') ++i;
    if (i >= text.size()) return 0;
    return IsCharAlphaW(text[i]) ? IDS_SOUNDS_LIKE_ONE_WORD : IDS_SOUNDS_LIKE_LETTERS;
}

// Shows the selected hit's address and sets Open and Print to match the selection. Runs after each
// search and on each change of selection; without a selection it only disables the two buttons, as
// FindNow has already emptied the preview.
void ShowPreview(HWND dialog, LabelDialogContext* ctx) {
    std::wstring name = SelectedLabel(dialog, IDC_FIND_LABEL_LIST);
    const BOOL any = !name.empty();
    EnableWindow(GetDlgItem(dialog, IDC_FIND_OPEN), any);
    EnableWindow(GetDlgItem(dialog, IDC_FIND_PRINT), any);
    if (!any || !ctx || !ctx->library) return;
    std::wstring text;
    LabelObject* scratchText = g_find.scratch ? g_find.scratch->FindAddressText() : nullptr;
    if (scratchText && ctx->library->ReadLabelText(name.c_str(), scratchText)) text = scratchText->GetText(499);
    // The contact record is the fallback, for a label whose address text could not be read or is
    // empty.
    if (text.empty() && g_find.contact && ctx->library->ReadLabelData(name.c_str(), g_find.contact.get()))
        text = g_find.contact->FormatAddress();
    SetDlgItemTextW(dialog, IDC_FIND_PREVIEW, text.c_str());
}

// Searches the entries in use and lists the names of those that match by name or by contact
// address. The old hits are cleared before the checks, so a refused search does not leave results
// that belong to another text.
void FindNow(HWND dialog, LabelDialogContext* ctx) {
    std::wstring text = DialogItemText(dialog, IDC_FIND_TEXT, kNameChars);
    SendDlgItemMessageW(dialog, IDC_FIND_LABEL_LIST, LB_RESETCONTENT, 0, 0);
    SetDlgItemTextW(dialog, IDC_FIND_PREVIEW, L"");
    const uint32_t options = FindOptionsOf(dialog);
    Label* label = ctx ? ctx->label : nullptr;
    if (!(options & (FIND_LABEL_NAME | FIND_CONTACT))) {
        Ask(label, ShellBox::Error, IDS_CHOOSE_WHERE_TO_SEARCH);
        return;
    }
    if (options & MATCH_SOUNDS_LIKE) {
        if (int refusal = SoundsLikeRefusal(text)) {
            Ask(label, ShellBox::Error, refusal);
            return;
        }
    }
    Library* library = ctx ? ctx->library : nullptr;
    if (!library) return;
    int inUse = 0;
    // Counted beforehand because the progress needs its total. The test has to be the same as in
    // the search loop, where each such entry makes one step.
    for (int i = 0; i < library->Count(); ++i)
        if ((library->Entry(i)->flags & (LIBENTRY_INUSE | LIBENTRY_DELETED)) == LIBENTRY_INUSE) ++inUse;
    // 100 labels or fewer are searched under a wait cursor; from 101 on the progress window is
    // used, if the context has one.
    const bool progress = inUse >= 101 && ctx->progress;
    std::unique_ptr<WaitCursor> wait;
    if (progress) {
        // The progress dispatches messages between labels (painting, its
        // Cancel); this dialog takes no input until the search ends.
        EnableWindow(dialog, FALSE);
        ctx->progress->OpenProgress(IDS_SEARCHING, inUse);
    } else {
        wait.reset(new WaitCursor);
    }
    bool cancelled = false;
    const uint32_t matchOptions = options & (MATCH_CASE | MATCH_WHOLE_WORDS | MATCH_SOUNDS_LIKE);
    for (int i = 0; i < library->Count(); ++i) {
        const LibraryEntry* e = library->Entry(i);
        if ((e->flags & (LIBENTRY_INUSE | LIBENTRY_DELETED)) != LIBENTRY_INUSE) continue;
        // A name may fill its whole field without a terminator, so the length is bounded and a
        // terminated copy is used from here on.
        std::wstring name(e->name, wcsnlen(e->name, LIBRARY_NAME_CHARS));
        if (progress) {
            ctx->progress->StepProgress();
            ctx->progress->SetProgressText(name.c_str());
        }
        bool found = (options & FIND_LABEL_NAME) && MatchText(name.c_str(), text.c_str(), matchOptions, ShellOf(label));
        // The stored record is read only if the name has not matched already, which spares a
        // library read for each label found by name.
        if (!found && (options & FIND_CONTACT) && g_find.contact &&
            library->ReadLabelData(name.c_str(), g_find.contact.get()))
            found = MatchText(g_find.contact->FormatAddress().c_str(), text.c_str(), matchOptions, ShellOf(label));
        if (found)
            SendDlgItemMessageW(dialog, IDC_FIND_LABEL_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        // Asked after the entry has been handled, so a match found just before Cancel is still
        // listed, and the earlier hits stay as well.
        if (progress && (cancelled = ctx->progress->ProgressCancelled())) break;
    }
    if (progress) {
        ctx->progress->CloseProgress();
        EnableWindow(dialog, TRUE);
        // Windows does not activate a disabled window, so when the progress closes another window
        // may have come to the front. The dialog is therefore enabled first and then activated.
        SetActiveWindow(dialog);
    }
    // Ends the wait cursor before the message box below can open, not only when the function
    // returns.
    wait.reset();
    // On an empty list this fails and leaves no selection, which makes ShowPreview disable Open
    // and Print.
    SendDlgItemMessageW(dialog, IDC_FIND_LABEL_LIST, LB_SETCURSEL, 0, 0);
    ShowPreview(dialog, ctx);
    // A cancelled search has not looked at every label, so finding nothing then does not mean that
    // the text is absent.
    if (!cancelled && SendDlgItemMessageW(dialog, IDC_FIND_LABEL_LIST, LB_GETCOUNT, 0, 0) == 0)
        Ask(label, ShellBox::Error, IDS_NOT_FOUND, text.c_str());
}

}  // namespace

// Moves the last word to the front, followed by a comma, and keeps a part in parentheses at the
// end: "Anna Maria Smith (home)" becomes "Smith, Anna Maria (home)". A single word, a blank name
// or one that starts with a parenthesis stays as it is. The buffer must hold LIBRARY_NAME_CHARS
// units whatever the name's length, because the result can be longer than the name.
void SwapNames(wchar_t* name) {
    if (!name) return;
    std::wstring rest(name, wcsnlen(name, LIBRARY_NAME_CHARS));
    std::wstring aside;
    const size_t paren = rest.find(L'(');
    if (paren != std::wstring::npos) {
        aside = rest.substr(paren);
        rest.resize(paren);
    }
    // Blanks at the end, such as the one left before a parenthesis, are ignored; otherwise the
    // search for the last blank would stop there and give an empty last word.
    size_t end = rest.find_last_not_of(L' ');
    if (end == std::wstring::npos) return;
    const size_t blank = rest.rfind(L' ', end);
    if (blank == std::wstring::npos) return;
    const size_t first = rest.find_first_not_of(L' ');
    if (first >= blank) return;  // a single word behind blanks
    std::wstring result = rest.substr(blank + 1, end - blank) + L", ";
    // Cuts blanks on both sides of the leading words, so several blanks before the last word do
    // not end up in the result.
    result += rest.substr(first, rest.find_last_not_of(L' ', blank) + 1 - first);
    if (!aside.empty()) result += L" " + aside;
    CopyTextField(name, LIBRARY_NAME_CHARS, result.c_str());
}

// An index the list does not know gives an empty string. LB_GETTEXT also writes a terminator, so
// the buffer is one unit longer than the text and is cut back afterwards.
std::wstring ListBoxText(HWND list, LRESULT index) {
    LRESULT n = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (n == LB_ERR) return std::wstring();
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(n));
    return text;
}

// The sheet's own buttons carry the system's texts: they take the language
// module's, like every button of the designer's dialogs.
int CALLBACK SheetButtonsCallback(HWND sheet, UINT message, LPARAM) {
    // Earlier calls such as PSCB_PRECREATE come before the sheet's window exists, so only at this
    // one are there buttons to set.
    if (message == PSCB_INITIALIZED) {
        SetDlgItemTextW(sheet, IDOK, GetResourceString(IDS_BUTTON_OK));
        SetDlgItemTextW(sheet, IDCANCEL, GetResourceString(IDS_BUTTON_CANCEL));
    }
    return 0;
}

// Runs a modal sheet and returns what PropertySheetW gives. The page structures point into the
// strings of pages and caption, which works because the call returns only after the sheet has
// closed; a modeless sheet would need copies that live longer.
INT_PTR RunPropertySheet(HWND owner, const std::wstring& caption, const std::vector<SheetPage>& pages, int start) {
    std::vector<PROPSHEETPAGEW> made(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        PROPSHEETPAGEW& p = made[i];
        p = PROPSHEETPAGEW();
        p.dwSize = sizeof p;
        p.dwFlags = PSP_USETITLE;
        p.hInstance = GetModuleHandleW(nullptr);
        p.pszTemplate = MAKEINTRESOURCEW(pages[i].templateId);
        p.pfnDlgProc = pages[i].proc;
        p.pszTitle = pages[i].title.c_str();
        // A page does not get this value directly: the lParam of its WM_INITDIALOG points to a
        // PROPSHEETPAGEW, whose lParam field holds it.
        p.lParam = pages[i].param;
    }
    PROPSHEETHEADERW sheet = {};
    sheet.dwSize = sizeof sheet;
    // Without an Apply button PSN_APPLY comes from OK alone, so pages need not cope with being
    // applied and then edited further.
    sheet.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_USECALLBACK;
    sheet.pfnCallback = SheetButtonsCallback;
    sheet.hwndParent = owner;
    sheet.hInstance = GetModuleHandleW(nullptr);
    sheet.pszCaption = caption.c_str();
    sheet.nPages = static_cast<UINT>(made.size());
    // A start page outside the list, negative or too large, falls back to the first page.
    sheet.nStartPage = start >= 0 && static_cast<size_t>(start) < made.size() ? static_cast<UINT>(start) : 0;
    sheet.ppsp = made.data();
    return PropertySheetW(&sheet);
}

// Joins the item data of the selected lines: categories 0 and 3 give 0x1 | 0x8 = 0x9. The leading
// line of FillCategoryList carries 0, so on its own it gives 0, which FillLabelList takes as no
// filter. LB_GETSEL answers -1 on an error, hence the test for more than 0.
uint32_t GetCategoryMask(HWND dialog, int list) {
    HWND control = GetDlgItem(dialog, list);
    uint32_t mask = 0;
    const LRESULT n = SendMessageW(control, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i)
        if (SendMessageW(control, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0)
            mask |= static_cast<uint32_t>(SendMessageW(control, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    return mask;
}

// Refills the list and returns the number of named categories, not counting the leading line.
// Without a library at most that line is left.
int FillCategoryList(HWND dialog, int list, Library* library, const wchar_t* leading, uint32_t selected) {
    HWND control = GetDlgItem(dialog, list);
    SendMessageW(control, LB_RESETCONTENT, 0, 0);
    if (leading) {
        LRESULT at = SendMessageW(control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(leading));
        SendMessageW(control, LB_SETITEMDATA, static_cast<WPARAM>(at), 0);
    }
    int added = 0;
    for (int n = 0; library && n < 20; ++n) {
        const wchar_t* name = library->GetCategoryName(n);
        if (!name || !name[0]) continue;
        LRESULT at = SendMessageW(control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        // The bit belongs to the category's slot, not to its place in the list: with only slots 0
        // and 2 named, the lines carry 1 and 4. The data goes to the index LB_ADDSTRING returned,
        // as a sorted list may insert anywhere.
        SendMessageW(control, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(1u << n));
        if (selected & (1u << n)) SendMessageW(control, LB_SETSEL, TRUE, at);
        ++added;
    }
    return added;
}

// Lists the entries that are in use and not deleted. With a filter an entry needs just one of its
// bits: filter 0x9 takes labels of category 0 or 3. Refilling also drops the selection.
void FillLabelList(HWND dialog, int list, Library* library, uint32_t filter) {
    HWND control = GetDlgItem(dialog, list);
    SendMessageW(control, LB_RESETCONTENT, 0, 0);
    for (int i = 0; library && i < library->Count(); ++i) {
        const LibraryEntry* e = library->Entry(i);
        if ((e->flags & (LIBENTRY_INUSE | LIBENTRY_DELETED)) != LIBENTRY_INUSE) continue;
        if (filter && !(e->categories & filter)) continue;
        std::wstring name(e->name, wcsnlen(e->name, LIBRARY_NAME_CHARS));
        SendMessageW(control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
}

bool FillLabelTypeList(HWND dialog, int control, bool isCombo, int model) {
    struct Fill {
        HWND control;
        bool combo;
    } fill = {GetDlgItem(dialog, control), isCombo};
    SendMessageW(fill.control, isCombo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
    ORV_DEBUG(L"Getting label types for printer type %d\n", model);
    // The callback captures nothing, so that it converts to a plain function pointer; the control
    // and its kind reach it through the user value. Each line carries the type's wIdent, which
    // ChosenType reads back.
    return EnumLabelTypes(
               [](LABEL_DATA* ld, LPARAM user) -> int {
                   auto* f = reinterpret_cast<Fill*>(user);
                   LRESULT at = SendMessageW(f->control, f->combo ? CB_ADDSTRING : LB_ADDSTRING, 0,
                                             reinterpret_cast<LPARAM>(ld->szDesc));
                   // Covers both the error and the out-of-space result, which are negative; item
                   // data must not be set for a line that was not added.
                   if (at < 0) return 0;
                   SendMessageW(f->control, f->combo ? CB_SETITEMDATA : LB_SETITEMDATA, static_cast<WPARAM>(at),
                                ld->wIdent);
                   return 1;
               },
               reinterpret_cast<LPARAM>(&fill), model) != 0;
}

// Replaces the label's content with the stored label. The old content is gone whether the read
// succeeds or not, so a caller that wants it saved must see to that first. Returns false without
// touching the label when an argument is null.
bool LoadLabelFromLibrary(Library* library, Label* label, const wchar_t* name) {
    if (!library || !label || !name) return false;
    WaitCursor wait;
    // Tracking and selection refer to objects by slot, so both are dropped before Clear removes
    // the objects.
    if (ShellServices* shell = label->Shell()) shell->SetTrackedObject(-1);
    label->SelectLabelObject(-1);
    label->Clear(false);
    if (!library->ReadLabel(name, label)) {
        // A failed read may have filled part of the label; clearing again leaves an empty label
        // rather than a mixture.
        label->Clear(false);
        return false;
    }
    label->SetLabelType(nullptr);
    label->SetCurrentLabelName(nullptr);
    for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot)
        if (LabelObject* o = label->At(slot)) {
            o->Recompute();
            o->HandleMessage(0, OBJMSG_SAVED);
        }
    // Comes after the steps that work on the objects, so that nothing they mark leaves a freshly
    // loaded label counted as modified.
    label->ClearLabelModified();
    label->RebuildObjectMenu();
    return true;
}

// Opens the two-page sheet over g_props and returns its result. The state is reset at the end so
// that no pointer to the label outlives the sheet.
INT_PTR ShowLabelProperties(HWND parent, Label* label) {
    if (!label) return 0;
    label->SelectLabelObject(-1);
    const LabelHeader before = label->Header();
    g_props = PropertiesState();
    g_props.label = label;
    const wchar_t* name = label->Header().szName[0] ? label->Header().szName : GetResourceString(IDS_UNTITLED);
    std::wstring caption = GetFormattedResourceString(IDS_LABEL_PROPERTIES_TITLE, std::wstring(name).c_str());
    const INT_PTR result = RunPropertySheet(
        parent, caption,
        {{IDD_LABEL_CONFIGURATION_PAGE, LabelConfigurationDlgProc, GetResourceString(IDS_PAGE_CONFIGURATION), 0},
         {IDD_LABEL_SETTINGS_PAGE, LabelSettingsDlgProc, GetResourceString(IDS_PAGE_SETTINGS), 0}},
        0);
    // Compares the header itself and ignores the sheet's result: the configuration page may have
    // stored its values before the settings page refused the copies, and the user may then have
    // pressed Cancel.
    if (std::memcmp(&before, &label->Header(), sizeof before) != 0) label->MarkLabelModified();
    g_props = PropertiesState();
    return result;
}

INT_PTR CALLBACK LabelConfigurationDlgProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    Label* label = g_props.label;
    switch (message) {
        case WM_INITDIALOG:
            SetDialogText(page, kConfigurationTexts);
            for (const auto& icon : {std::make_pair(IDC_CONFIG_NORMAL_ICON, L"ICON_NORMAL"),
                                     std::make_pair(IDC_CONFIG_FOLD_OVER_ICON, L"ICON_FOLDOVER")})
                if (HICON h = LoadIconW(GetModuleHandleW(nullptr), icon.second))
                    SendDlgItemMessageW(page, icon.first, STM_SETICON, reinterpret_cast<WPARAM>(h), 0);
            if (label) {
                g_props.orientation = label->Header().nOrientation;
                g_props.foldOver = label->Header().fFoldOver;
                // The type the label is laid out in; a new label's header
                // holds the settings' code, which the catalogue may lack.
                const wchar_t* code = label->Type().szLabelTypeCode;
                CopyTextField(g_props.working.szLabelTypeCode, 20, code[0] ? code : label->Header().szTypeCode);
                CopyTextField(g_props.working.szDesc, 84, label->Header().szTypeName);
            }
            return TRUE;
        case WM_NOTIFY: {
            const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
            if (!nm || !label) return FALSE;
            switch (nm->code) {
                // Comes each time the page is shown. The type list is refilled for the current
                // printer's model before the label's type is looked up in it; the other order
                // would search a list about to be emptied.
                case PSN_SETACTIVE:
                    CheckRadioButton(page, IDC_CONFIG_LANDSCAPE, IDC_CONFIG_PORTRAIT,
                                     g_props.orientation ? IDC_CONFIG_PORTRAIT : IDC_CONFIG_LANDSCAPE);
                    CheckRadioButton(page, IDC_CONFIG_NORMAL, IDC_CONFIG_FOLD_OVER,
                                     g_props.foldOver ? IDC_CONFIG_FOLD_OVER : IDC_CONFIG_NORMAL);
                    FillLabelTypeList(page, IDC_CONFIG_TYPE, true, label->Printer().nPrinterType);
                    SelectLabelType(page);
                    return SetPageResult(page, 0);
                case PSN_KILLACTIVE: {
                    // The sheet sends this when the page is left and also before OK applies it, so
                    // PSN_APPLY can rely on g_props. The FALSE result lets the page go.
                    g_props.orientation = IsDlgButtonChecked(page, IDC_CONFIG_PORTRAIT) == BST_CHECKED ? 1 : 0;
                    g_props.foldOver = IsDlgButtonChecked(page, IDC_CONFIG_FOLD_OVER) == BST_CHECKED ? 1 : 0;
                    g_props.chosenType = ChosenType(GetDlgItem(page, IDC_CONFIG_TYPE));
                    return SetPageResult(page, FALSE);
                }
                case PSN_APPLY: {
                    LabelHeader& h = label->Header();
                    // Has to be noted before the header is overwritten below. The header gets its
                    // new values first, so the calls that lay out the label find them in place.
                    const bool turned = h.nOrientation != g_props.orientation;
                    bool changed = turned || h.fFoldOver != g_props.foldOver;
                    h.nOrientation = g_props.orientation;
                    h.fFoldOver = g_props.foldOver;
                    // Another type chosen than the label's: the catalogue's entry.
                    bool found = false;
                    if (g_props.chosenType > 0 && g_props.chosenType != g_props.shownType) {
                        LABEL_DATA chosen = {};
                        chosen.wIdent = static_cast<uint16_t>(g_props.chosenType);
                        // If the catalogue no longer knows the id, found stays false and the label
                        // keeps its type, while a new orientation or fold is still applied.
                        found = GetLabelType(&chosen) != 0;
                        if (found) g_props.working = chosen;
                    }
                    // Turning takes the new type along, so only one of the two calls is made even
                    // if both changed. With nothing changed neither runs and the layout stays as
                    // it is.
                    if (turned)
                        label->TurnCurrentLabel(found ? &g_props.working : nullptr);
                    else if (changed || found)
                        label->ChangeCurrentLabelType(found ? &g_props.working : nullptr);
                    return SetPageResult(page, PSNRET_NOERROR);
                }
            }
            return FALSE;
        }
    }
    return FALSE;
}

INT_PTR CALLBACK LabelSettingsDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    Label* label = g_props.label;
    switch (message) {
        case WM_INITDIALOG:
            SetDialogText(page, kSettingsTexts);
            if (label) {
                g_props.copies = label->Header().nCopies;
                g_props.ownDensity = label->Header().fOwnDensity;
                // A label without its own darkness starts from the printer's, so checking the box
                // later begins at the value that was shown.
                g_props.darkness = g_props.ownDensity ? label->Header().nDensity : PrinterDarkness(label);
            }
            // The range is packed as two signed 16-bit halves: -5 is 0xFFFB in the low word and 5
            // is 0x0005 in the high one.
            SendDlgItemMessageW(page, IDC_SETTINGS_DARKNESS, TBM_SETRANGE, TRUE, MAKELPARAM(-5, 5));
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_SETTINGS_OWN_DARKNESS && HIWORD(wParam) == BN_CLICKED) {
                g_props.ownDensity = IsDlgButtonChecked(page, IDC_SETTINGS_OWN_DARKNESS) == BST_CHECKED;
                // Giving up the label's own darkness discards the value set so far; checking the
                // box again starts from the printer's.
                if (!g_props.ownDensity) g_props.darkness = PrinterDarkness(label);
                ShowDarkness(page);
            }
            return TRUE;
        case WM_HSCROLL:
            switch (LOWORD(wParam)) {
                case TB_LINEUP:
                case TB_PAGEUP: g_props.darkness = g_props.darkness > -5 ? g_props.darkness - 1 : -5; break;
                case TB_LINEDOWN:
                case TB_PAGEDOWN: g_props.darkness = g_props.darkness < 5 ? g_props.darkness + 1 : 5; break;
                case TB_THUMBTRACK:
                case TB_THUMBPOSITION:
                    g_props.darkness =
                        static_cast<int32_t>(SendDlgItemMessageW(page, IDC_SETTINGS_DARKNESS, TBM_GETPOS, 0, 0));
                    break;
            }
            return TRUE;
        case WM_NOTIFY: {
            const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
            if (!nm || !label) return FALSE;
            switch (nm->code) {
                case PSN_SETACTIVE:
                    CheckDlgButton(page, IDC_SETTINGS_OWN_DARKNESS, g_props.ownDensity ? BST_CHECKED : BST_UNCHECKED);
                    ShowDarkness(page);
                    SetDlgItemInt(page, IDC_SETTINGS_COPIES, g_props.copies, FALSE);
                    return SetPageResult(page, 0);
                case PSN_KILLACTIVE: {
                    std::wstring text = DialogItemText(page, IDC_SETTINGS_COPIES, 10);
                    // Nothing is refused here: "12x" gives 12, an empty or non-numeric text gives
                    // 0. PSN_APPLY does the check, so the user can change pages with a bad number
                    // in the field.
                    g_props.copies = static_cast<uint32_t>(std::wcstoul(text.c_str(), nullptr, 10));
                    return SetPageResult(page, FALSE);
                }
                case PSN_APPLY: {
                    // Copies 0 are refused before anything of this page is stored.
                    if (!label->SetCopies(g_props.copies)) {
                        Ask(label, ShellBox::Error, IDS_COPIES_RANGE);
                        // OK may have been pressed on the configuration page, so this page is
                        // brought to the front to show the field the message is about; the result
                        // below keeps the sheet open.
                        PropSheet_SetCurSel(GetParent(page), page, 1);
                        return SetPageResult(page, PSNRET_INVALID_NOCHANGEPAGE);
                    }
                    // Stored even when the box is off, and then holds the printer's darkness;
                    // fOwnDensity decides which of the two is used when the sheet opens next.
                    label->Header().nDensity = g_props.darkness;
                    label->Header().fOwnDensity =
                        IsDlgButtonChecked(page, IDC_SETTINGS_OWN_DARKNESS) == BST_CHECKED ? 1 : 0;
                    return SetPageResult(page, PSNRET_NOERROR);
                }
            }
            return FALSE;
        }
    }
    return FALSE;
}

// ---- Save As, Open, Find and Rename ----------------------------------------------

namespace {

// Each dialog names its text table as a template argument. That takes the address of an object
// with static storage, so the tables have to be namespace-scope arrays.
template <const DIALOG_TEXT* Texts>
using LabelDialog = ModalDialog<LabelDialogContext, Texts>;

// Offers the label's description as a name. The category list serves two purposes: a change of
// selection filters the labels shown, and on OK the selection becomes the label's own categories.
class SaveAsDialog : public LabelDialog<kSaveAsTexts> {
    BOOL Init(HWND dialog, LabelDialogContext* ctx) const override {
        g_swap = SwapState();
        Library* library = ctx ? ctx->library : nullptr;
        Label* label = ctx ? ctx->label : nullptr;
        FillCategoryList(dialog, IDC_CATEGORY_LIST, library, nullptr, label ? label->Header().dwCategories : 0);
        // Starts with all labels although the label's categories are already selected; the filter
        // takes effect with the first change in the category list.
        FillLabelList(dialog, IDC_LABEL_LIST, library, 0);
        EnableWindow(GetDlgItem(dialog, IDC_OK_BUTTON), FALSE);
        wchar_t description[256] = {};
        if (label) label->GetDescription(description, 256);
        InitTextField(dialog, IDC_LABEL_NAME, description, LIBRARY_NAME_CHARS);
        EnableWindow(GetDlgItem(dialog, IDC_OK_BUTTON), HasVisibleText(description));
        return TRUE;
    }
    bool Command(HWND dialog, LabelDialogContext* ctx, int id, int code) const override {
        if (id == IDC_LABEL_NAME && code == EN_CHANGE) {
            EnableForTypedName(dialog, IDC_LABEL_NAME, IDC_OK_BUTTON, LIBRARY_NAME_CHARS);
            return true;
        }
        if (id == IDC_LABEL_LIST && code == LBN_SELCHANGE) {
            SetDlgItemTextW(dialog, IDC_LABEL_NAME, SelectedLabel(dialog, IDC_LABEL_LIST).c_str());
            return true;
        }
        if (id == IDC_CATEGORY_LIST && code == LBN_SELCHANGE) {
            FillLabelList(dialog, IDC_LABEL_LIST, ctx ? ctx->library : nullptr,
                          GetCategoryMask(dialog, IDC_CATEGORY_LIST));
            return true;
        }
        if (id != IDC_LABEL_NAME_SWAP || code != BN_CLICKED) return false;
        ToggleSwap(dialog, IDS_SAVE_AS_SWAPPED, IDS_SAVE_AS_SWAP);
        return true;
    }
    // A name another label holds is replaced only when the user agrees.
    void Ok(HWND dialog, LabelDialogContext* ctx) const override {
        Label* label = ctx ? ctx->label : nullptr;
        Library* library = ctx ? ctx->library : nullptr;
        if (!label || !library) {
            EndDialog(dialog, 0);
            return;
        }
        const uint32_t categories = GetCategoryMask(dialog, IDC_CATEGORY_LIST);
        std::wstring name = DialogItemText(dialog, IDC_LABEL_NAME, kNameChars);
        if (!name.empty()) {
            // Any answer but yes returns with the dialog still open and the label untouched, so
            // another name can be typed.
            if (library->FindLabel(name.c_str()) >= 0 && Ask(label, ShellBox::Question, IDS_ASK_REPLACE_LABEL) != IDYES)
                return;
            label->Header().dwCategories = categories;
            WaitCursor wait;
            label->SetCurrentLabelName(name.c_str());
            LabelObject* selected = label->SelectedObject();
            // Must come before WriteLabel, which stores the label as it stands at that moment.
            if (selected && selected->Kind() == OBJ_ADDRESS_TEXT) selected->HandleMessage(0, OBJMSG_COMMIT);
            // Only a successful write clears the mark; after a failed one the label still counts
            // as modified.
            if (library->WriteLabel(label)) label->ClearLabelModified();
        }
        EndDialog(dialog, 1);
    }
};

// The focus goes to the label list, on the current label's name.
class OpenLabelDialog : public LabelDialog<kOpenTexts> {
    BOOL Init(HWND dialog, LabelDialogContext* ctx) const override {
        Library* library = ctx ? ctx->library : nullptr;
        FillCategoryList(dialog, IDC_CATEGORY_LIST, library, GetResourceString(IDS_ALL_LABELS), g_openFilter);
        if (!g_openFilter) SendDlgItemMessageW(dialog, IDC_CATEGORY_LIST, LB_SETSEL, TRUE, 0);
        FillLabelList(dialog, IDC_LABEL_LIST, library, g_openFilter);
        HWND list = GetDlgItem(dialog, IDC_LABEL_LIST);
        LRESULT select = 0;
        const wchar_t* current = ctx && ctx->label ? ctx->label->Header().szName : L"";
        const size_t len = std::wcslen(current);
        const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; len && i < n; ++i)
            if (_wcsnicmp(ListText(dialog, IDC_LABEL_LIST, i).c_str(), current, len) == 0) {
                select = i;
                break;
            }
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(select), 0);
        SetFocus(list);
        // FALSE tells the dialog manager that the focus has been set here; with TRUE it would move
        // it to the first control.
        return FALSE;
    }
    bool Command(HWND dialog, LabelDialogContext* ctx, int id, int code) const override {
        if (id == IDC_CATEGORY_LIST && code == LBN_SELCHANGE) {
            // Kept in the global at once, not on OK, so the next Open starts with this filter even
            // after a Cancel.
            g_openFilter = GetCategoryMask(dialog, IDC_CATEGORY_LIST);
            FillLabelList(dialog, IDC_LABEL_LIST, ctx ? ctx->library : nullptr, g_openFilter);
            return true;
        }
        if (id != IDC_LABEL_LIST || code != LBN_DBLCLK) return false;
        Ok(dialog, ctx);
        return true;
    }
    void Ok(HWND dialog, LabelDialogContext* ctx) const override {
        Label* label = ctx ? ctx->label : nullptr;
        Library* library = ctx ? ctx->library : nullptr;
        std::wstring name = SelectedLabel(dialog, IDC_LABEL_LIST);
        if (label && library && !name.empty()) {
            if (library->FindLabel(name.c_str()) < 0) {
                // Gone meanwhile: a new label under that name, so a
                // later Save never stores the old content as it.
                if (Ask(label, ShellBox::Question, IDS_ASK_CREATE_MISSING_LABEL, name.c_str()) == IDYES &&
                    DoDialogBox(dialog, NewLabelDlgProc, IDD_NEW_LABEL, reinterpret_cast<LPARAM>(ctx)) == 1)
                    label->SetCurrentLabelName(name.c_str());
            } else if (LoadLabelFromLibrary(library, label, name.c_str())) {
                label->SelectAddressTextObject();
            }
        }
        // Also needed when loading failed, since the label has been emptied by then and the window
        // would still show the old one.
        if (label) label->InvalidateLabelWindow();
        EndDialog(dialog, 1);
    }
};

// Close keeps the search options and ends with 1, Cancel with 0; there is
// no OK.
class FindLabelDialog : public LabelDialog<kFindTexts> {
    BOOL Init(HWND dialog, LabelDialogContext* ctx) const override {
        ShellServices* shell = ctx ? ShellOf(ctx->label) : nullptr;
        g_find.scratch.reset(new Label(shell, nullptr, false));
        g_find.scratch->Clear(true);
        g_find.contact.reset(new ContactRecord(shell));
        for (int id : {IDC_FIND_OPEN, IDC_FIND_PRINT, IDC_FIND_NOW}) EnableWindow(GetDlgItem(dialog, id), FALSE);
        // The options last kept by Close. If neither search place is among them the name is added,
        // because FindNow refuses to search without one.
        uint32_t options = ctx && ctx->label ? ctx->label->DesignerSettings().gen.dwFindOptions : FIND_LABEL_NAME;
        if (!(options & (FIND_LABEL_NAME | FIND_CONTACT))) options |= FIND_LABEL_NAME;
        ShowFindOptions(dialog, options);
        SendDlgItemMessageW(dialog, IDC_FIND_TEXT, EM_LIMITTEXT, kNameChars, 0);
        return TRUE;
    }
    bool Command(HWND dialog, LabelDialogContext* ctx, int id, int code) const override {
        if (id == IDC_FIND_TEXT && code == EN_CHANGE) {
            EnableForTypedName(dialog, IDC_FIND_TEXT, IDC_FIND_NOW, kNameChars);
            return true;
        }
        if (id == IDC_FIND_NOW && code == BN_CLICKED) {
            FindNow(dialog, ctx);
            return true;
        }
        if (id == IDC_FIND_LABEL_LIST && code == LBN_SELCHANGE) {
            ShowPreview(dialog, ctx);
            return true;
        }
        if ((id == IDC_FIND_OPEN && code == BN_CLICKED) || (id == IDC_FIND_LABEL_LIST && code == LBN_DBLCLK)) {
            std::wstring name = SelectedLabel(dialog, IDC_FIND_LABEL_LIST);
            // The question about unsaved changes comes before loading, which would destroy them.
            // If it is declined the dialog stays open; a context without the callback loads
            // straight away.
            if (ctx && !name.empty() && (!ctx->querySave || ctx->querySave()) &&
                LoadLabelFromLibrary(ctx->library, ctx->label, name.c_str())) {
                ctx->label->SelectAddressTextObject();
                // Goes through the Close branch below instead of ending the dialog here, so the
                // search options are kept after an Open too. The message is posted and so handled
                // only after this command has returned.
                PostMessageW(dialog, WM_COMMAND, IDC_CLOSE_BUTTON, 0);
            }
            return true;
        }
        if (id == IDC_FIND_PRINT) return true;  // printing belongs to the shell
        if (id != IDC_CLOSE_BUTTON) return false;
        if (ctx && ctx->label) ctx->label->DesignerSettings().gen.dwFindOptions = FindOptionsOf(dialog);
        EndDialog(dialog, 1);
        return true;
    }
    void Ok(HWND, LabelDialogContext*) const override {}
    INT_PTR Other(HWND, LabelDialogContext*, UINT message, WPARAM, LPARAM) const override {
        // Every way of closing ends here, so the scratch label and contact are freed after Close
        // and Cancel alike, and before the shell they were given can go away with the caller.
        if (message == WM_DESTROY) {
            g_find.contact.reset();
            g_find.scratch.reset();
        }
        return FALSE;
    }
};

// Over a buffer of 52 units holding the name: OK puts a name typed there.
class RenameLabelDialog : public ModalDialog<wchar_t, kRenameTexts> {
    BOOL Init(HWND dialog, wchar_t* name) const override {
        g_swap = SwapState();
        InitTextField(dialog, IDC_LABEL_NAME, name, kNameChars);
        return TRUE;
    }
    bool Command(HWND dialog, wchar_t*, int id, int code) const override {
        if (id != IDC_LABEL_NAME_SWAP || code != BN_CLICKED) return false;
        ToggleSwap(dialog, IDS_RENAME_SWAPPED, IDS_RENAME_SWAP);
        return true;
    }
    void Ok(HWND dialog, wchar_t* name) const override {
        std::wstring text = DialogItemText(dialog, IDC_LABEL_NAME, kNameChars);
        // An empty field leaves the caller's buffer as it was, yet the dialog still ends with 1; a
        // caller has to compare the names to learn whether there is a new one.
        if (name && !text.empty()) CopyTextField(name, LIBRARY_NAME_CHARS, text.c_str());
        EndDialog(dialog, 1);
    }
};

}  // namespace

const DLGPROC SaveAsDlgProc = DialogProcOf<SaveAsDialog>;
const DLGPROC OpenLabelDlgProc = DialogProcOf<OpenLabelDialog>;
const DLGPROC FindLabelDlgProc = DialogProcOf<FindLabelDialog>;
const DLGPROC RenameLabelDlgProc = DialogProcOf<RenameLabelDialog>;
