// The return address object's dialogs: Change Return Address with Edit and
// Rename, and its property page.
#include <windows.h>
#include <commctrl.h>

#include <cwchar>
#include <string>

#include "Label.h"
#include "ObjectDialogs.h"
#include "EditEngine.h"
#include "ObjectPage.h"
#include "RetAddr.h"
#include "orvutil.h"

namespace {

// Lets the user pick, create, edit, rename and delete stored addresses, and set the font and
// first-line style on a property page with a live sample. ChangeReturnAddress runs the list dialog
// on a ChangeContext whose working text follows the selection; library changes are written at
// once, but the object's block changes only in OnDone. The property page instead writes its
// controls straight into the page's block and relies on the reset notification to undo them.
// Libraries are opened for one operation at a time, read-only unless something is to be written,
// and closed again before the handler returns.
const DIALOG_TEXT kChangeTexts[] = {{DT_CAPTION, IDS_CHANGE_RETADDR_TITLE},
                                    {IDC_CHRET_LIST_LABEL, IDS_CHANGE_RETADDR_LIST},
                                    {IDC_CHRET_TEXT_LABEL, IDS_CHANGE_RETADDR_TEXT},
                                    {IDC_CHRET_PROMPT, IDS_CHANGE_RETADDR_PROMPT},
                                    {IDC_OK_BUTTON, IDS_BUTTON_OK},
                                    {IDC_CHRET_NEW, IDS_CHANGE_RETADDR_NEW},
                                    {IDC_CHRET_RENAME, IDS_CHANGE_RETADDR_RENAME},
                                    {IDC_CHRET_EDIT, IDS_CHANGE_RETADDR_EDIT},
                                    {IDC_CHRET_DELETE, IDS_CHANGE_RETADDR_DELETE},
                                    {0, 0}};
const DIALOG_TEXT kEditTexts[] = {{DT_CAPTION, IDS_EDIT_RETADDR_TITLE},
                                  {IDC_OK_BUTTON, IDS_BUTTON_OK},
                                  {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},
                                  {0, 0}};
const DIALOG_TEXT kRenameTexts[] = {{DT_CAPTION, IDS_RENAME_RETADDR_TITLE}, {IDC_OK_BUTTON, IDS_BUTTON_OK}, {0, 0}};
const DIALOG_TEXT kPageTexts[] = {{DT_CAPTION, IDS_RETADDR_PAGE_TITLE},
                                  {IDC_RETADDR_CHANGE, IDS_RETADDR_CHANGE},
                                  {IDC_RETADDR_FIRST_LARGER, IDS_RETADDR_FIRST_LARGER},
                                  {IDC_RETADDR_FIRST_BOLD, IDS_RETADDR_FIRST_BOLD},
                                  {IDC_RETADDR_CHANGE_FONT, IDS_RETADDR_CHANGE_FONT},
                                  {IDC_RETADDR_FONT_GROUP, IDS_RETADDR_FONT},
                                  {IDC_RETADDR_SAMPLE_LABEL, IDS_RETADDR_SAMPLE},
                                  {0, 0}};

const int kLibraryKindReturnAddresses = 2;

// Lives on the stack of ChangeReturnAddress for as long as the modal dialog runs. The shell is not
// null there, because a quiet one stands in; the label may be null.
struct ChangeContext {
    RETADDR_PROPS* block;
    Label* label;
    ShellServices* shell;
    wchar_t text[RETADDR_TEXT_CHARS];  // the working text
};

std::wstring SelectedName(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_CHRET_LIST);
    LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (sel == LB_ERR) return std::wstring();
    LRESULT n = SendMessageW(list, LB_GETTEXTLEN, sel, 0);
    if (n == LB_ERR) return std::wstring();
    // LB_GETTEXTLEN does not count the terminator that LB_GETTEXT writes, so the buffer gets one
    // unit more and is trimmed afterwards.
    std::wstring name(static_cast<size_t>(n) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, sel, reinterpret_cast<LPARAM>(&name[0]));
    name.resize(static_cast<size_t>(n));
    return name;
}

// LB_SELECTSTRING searches from the top for an entry that begins with the name, ignoring case. It
// sends no LBN_SELCHANGE, so callers must update the text and the buttons themselves.
void SelectName(HWND dialog, const wchar_t* name) {
    SendDlgItemMessageW(dialog, IDC_CHRET_LIST, LB_SELECTSTRING, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(name));
}

void FillReturnAddressList(HWND dialog, int listId, Library* library) {
    HWND list = GetDlgItem(dialog, listId);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (int i = 0; library && i < library->Count(); ++i) {
        const LibraryEntry* e = library->Entry(i);
        // Entries not marked as in use are passed over, so a list index is not an index into the
        // library.
        if (e && (e->flags & LIBENTRY_INUSE)) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e->name));
    }
}

void UpdateReturnAddressButtons(HWND dialog) {
    const bool selected = SendDlgItemMessageW(dialog, IDC_CHRET_LIST, LB_GETCURSEL, 0, 0) != LB_ERR;
    for (int id : {IDC_CHRET_DELETE, IDC_CHRET_EDIT, IDC_CHRET_RENAME}) EnableWindow(GetDlgItem(dialog, id), selected);
}

// The text of a name from the collection, read-only; false when it cannot be read.
bool ReadText(ShellServices* shell, const wchar_t* name, wchar_t* text) {
    Library* library = shell->OpenCurrentLibrary(kLibraryKindReturnAddresses, true);
    // The caller's buffer is left untouched here, whereas a failed read further down has already
    // emptied it; callers therefore have to look at the result.
    if (!library) return false;
    text[0] = 0;
    bool ok = library->ReadRetAddr(name, text);
    text[RETADDR_TEXT_CHARS - 1] = 0;
    shell->CloseLibrary(library);
    return ok;
}

void ShowText(HWND dialog, const wchar_t* text) { SetDlgItemTextW(dialog, IDC_CHRET_TEXT, text); }

// The working text and the selection are cleared before the text dialog opens. After a cancel
// nothing is selected, and Done would then leave the object without an address.
void OnNew(HWND dialog, ChangeContext* ctx) {
    ctx->text[0] = 0;
    ShowText(dialog, L"");
    SendDlgItemMessageW(dialog, IDC_CHRET_LIST, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    if (DoDialogBox(dialog, EditReturnAddressTextDlgProc, IDD_EDIT_RETADDR_TEXT, reinterpret_cast<LPARAM>(ctx->text)) ==
        1) {
        ShowText(dialog, ctx->text);
        wchar_t name[RETADDR_NAME_CHARS];
        CopyTextField(name, RETADDR_NAME_CHARS, ReturnAddressNameFromText(ctx->text).c_str());
        // Text that holds nothing but blanks gives no name, so the library is not opened and
        // nothing is stored.
        Library* library = name[0] ? ctx->shell->OpenCurrentLibrary(kLibraryKindReturnAddresses, false) : nullptr;
        if (library) {
            // A name that cannot be made unique is not stored: the entry of
            // that name stays as it is.
            // Listed only once stored; the library reports a failed write.
            if (MakeUniqueReturnAddressName(name, library)) {
                if (library->WriteRetAddr(name, ctx->text)) {
                    SendDlgItemMessageW(dialog, IDC_CHRET_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
                    SelectName(dialog, name);
                }
            } else {
                ctx->shell->ShowMessage(ShellBox::Error, IDS_CANNOT_WRITE_DATA, nullptr);
            }
            ctx->shell->CloseLibrary(library);
        }
    }
    UpdateReturnAddressButtons(dialog);
}

// Edits the working text in place. That is the selected entry's text because Init and each
// selection change load it, and it is written back under the same name.
void OnEdit(HWND dialog, ChangeContext* ctx) {
    std::wstring name = SelectedName(dialog);
    if (name.empty()) return;
    if (DoDialogBox(dialog, EditReturnAddressTextDlgProc, IDD_EDIT_RETADDR_TEXT, reinterpret_cast<LPARAM>(ctx->text)) !=
        1)
        return;
    ShowText(dialog, ctx->text);
    if (Library* library = ctx->shell->OpenCurrentLibrary(kLibraryKindReturnAddresses, false)) {
        (void)library->WriteRetAddr(name.c_str(), ctx->text);  // the library reports a failure
        ctx->shell->CloseLibrary(library);
    }
}

void OnRename(HWND dialog, ChangeContext* ctx) {
    std::wstring old = SelectedName(dialog);
    if (old.empty()) return;
    wchar_t name[RETADDR_NAME_CHARS];
    CopyTextField(name, RETADDR_NAME_CHARS, old.c_str());
    if (DoDialogBox(dialog, RenameReturnAddressDlgProc, IDD_RENAME_RETADDR, reinterpret_cast<LPARAM>(name)) != 1)
        return;
    Library* library = ctx->shell->OpenCurrentLibrary(kLibraryKindReturnAddresses, false);
    if (!library) return;
    bool renamed = library->RenameLabel(old.c_str(), name);
    // The list is rebuilt whether or not the rename worked, and rebuilding drops the selection.
    // The entry is then selected again under the name it now has; the working text stays valid
    // because a rename does not alter it.
    FillReturnAddressList(dialog, IDC_CHRET_LIST, library);
    ctx->shell->CloseLibrary(library);
    SelectName(dialog, renamed ? name : old.c_str());
    UpdateReturnAddressButtons(dialog);
}

void OnDelete(HWND dialog, ChangeContext* ctx) {
    std::wstring name = SelectedName(dialog);
    if (name.empty()) return;
    HWND list = GetDlgItem(dialog, IDC_CHRET_LIST);
    // Unlisted only once it is gone from the library (which reports a failure).
    Library* library = ctx->shell->OpenCurrentLibrary(kLibraryKindReturnAddresses, false);
    if (!library) return;
    // A null text asks the library to remove the entry.
    const bool deleted = library->WriteRetAddr(name.c_str(), nullptr);
    ctx->shell->CloseLibrary(library);
    if (!deleted) return;
    SendMessageW(list, LB_DELETESTRING, SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    // Only the display is cleared here. The working text can keep the deleted address, because
    // OnDone empties it when nothing is selected and OnNew clears it first.
    ShowText(dialog, L"");
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    UpdateReturnAddressButtons(dialog);
}

// The one place where this dialog changes the object's block. With no selection both name and text
// become empty, which takes the address off the object.
void OnDone(HWND dialog, ChangeContext* ctx) {
    std::wstring name = SelectedName(dialog);
    if (name.empty()) ctx->text[0] = 0;
    CopyTextField(ctx->block->name, RETADDR_NAME_CHARS, name.c_str());
    CopyTextField(ctx->block->text, RETADDR_TEXT_CHARS, ctx->text);
    // The copied text has its CR LF pairs again, and the block's offsets still belong to the
    // previous text, so it must be split before the label is redrawn.
    SplitReturnAddressLines(ctx->block);
    if (ctx->label) ctx->label->InvalidateLabelWindow();
    EndDialog(dialog, 1);
}

// No background erase is asked for, since the WM_DRAWITEM handler fills the whole sample white
// itself; erasing first would only add flicker.
void RepaintSample(HWND page) { InvalidateRect(GetDlgItem(page, IDC_RETADDR_SAMPLE), nullptr, FALSE); }

void ShowFont(HWND page, const RETADDR_PROPS* block) {
    SetDlgItemTextW(
        page, IDC_RETADDR_FONT_NAME,
        GetFormattedResourceString(IDS_POINTS_AND_FACE, static_cast<int>(block->pointSize), block->font.lfFaceName));
}

void ShowFlags(HWND page, const RETADDR_PROPS* block) {
    CheckDlgButton(page, IDC_RETADDR_FIRST_LARGER, block->firstLarger ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_RETADDR_FIRST_BOLD, block->firstBold ? BST_CHECKED : BST_UNCHECKED);
}

}  // namespace

// A free name is kept as it is, also when there is no library. If "Home" is taken the result is
// "Home (2)", or "Home (3)" when that exists too. When it returns false the name is unchanged.
bool MakeUniqueReturnAddressName(wchar_t* name, Library* library) {
    if (!library || library->FindLabel(name) < 0) return true;
    const std::wstring base = name;
    for (int n = 2; n <= 99; ++n) {
        std::wstring suffix = L" (" + std::to_wstring(n) + L")";
        // The base is shortened, not the suffix: " (2)" takes 4 units, leaving 51 - 4 = 47 for the
        // base, and " (10)" leaves 46. Starting from the base each time keeps suffixes from piling
        // up.
        std::wstring candidate = base.substr(0, RETADDR_NAME_CHARS - 1 - suffix.size()) + suffix;
        if (library->FindLabel(candidate.c_str()) < 0) {
            CopyTextField(name, RETADDR_NAME_CHARS, candidate.c_str());
            return true;
        }
    }
    return false;
}

std::wstring ReturnAddressNameFromText(const wchar_t* text) {
    const std::wstring t = text ? text : L"";
    size_t start = 0;
    while (start < t.size()) {
        // Lines are split at CR alone, so the LF of a pair begins the next piece and is dropped
        // with the leading blanks. For "\r\n Home\r\nMain" the first piece is empty, the second is
        // "\n Home", and the result is "Home".
        size_t end = t.find(L'\r', start);
        std::wstring line = t.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        while (!line.empty() && line[0] <= L' ') line.erase(0, 1);
        if (!line.empty()) return line.substr(0, RETADDR_NAME_CHARS - 1);
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return std::wstring();
}

int ChangeReturnAddress(HWND owner, RETADDR_PROPS* block, Label* label, ShellServices* shell) {
    QuietShell quiet;
    // Both the context and the quiet shell are locals, which works because DoDialogBox returns
    // only when the dialog has ended. The result is 1 after Done.
    ChangeContext ctx = {block, label, shell ? shell : &quiet, {}};
    return DoDialogBox(owner, ChangeReturnAddressDlgProc, IDD_CHANGE_RETADDR, reinterpret_cast<LPARAM>(&ctx));
}

BOOL ChooseReturnAddressFont(HWND owner, RETADDR_PROPS* block) {
    // The font dialog works on a copy, so a cancel leaves the block as it was.
    LOGFONTW lf = block->font;
    CHOOSEFONTW cf = {sizeof cf};
    cf.hwndOwner = owner;
    cf.lpLogFont = &lf;
    // The sizes the text objects' size box takes: the dialog says so of any
    // other (below 1 point the size would be 0).
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_LIMITSIZE;
    cf.nSizeMin = EDIT_MIN_POINT_SIZE;
    cf.nSizeMax = EDIT_MAX_POINT_SIZE;
    cf.nFontType = SCREEN_FONTTYPE;
    if (!ChooseFontW(&cf)) return FALSE;
    block->font = lf;
    // The dialog reports tenths of a point and the division drops the fraction: 120 gives 12, and
    // 105 gives 10.
    block->pointSize = static_cast<uint32_t>(cf.iPointSize / 10);
    return TRUE;
}

namespace {

// Done takes the chosen address; New, Edit, Rename and Delete change the
// library at once.
class ChangeReturnAddressDialog : public ModalDialog<ChangeContext, kChangeTexts> {
    BOOL Init(HWND dialog, ChangeContext* ctx) const override {
        if (Library* library = ctx->shell->OpenCurrentLibrary(kLibraryKindReturnAddresses, true)) {
            FillReturnAddressList(dialog, IDC_CHRET_LIST, library);
            // The current address stays the working text, so Done
            // without another choice keeps it.
            if (ctx->block->name[0] && library->ReadRetAddr(ctx->block->name, ctx->text)) {
                ctx->text[RETADDR_TEXT_CHARS - 1] = 0;
                // When the stored name can no longer be read, nothing is selected and the working
                // text is empty, so Done would clear the address.
                SelectName(dialog, ctx->block->name);
                if (ctx->text[0]) ShowText(dialog, ctx->text);
            } else {
                ctx->text[0] = 0;
            }
            ctx->shell->CloseLibrary(library);
        }
        // Runs even when the library could not be opened, so that Delete, Edit and Rename are
        // disabled for an empty list.
        UpdateReturnAddressButtons(dialog);
        return TRUE;
    }
    bool Command(HWND dialog, ChangeContext* ctx, int id, int code) const override {
        if (!ctx) return true;  // nothing to work on
        switch (id) {
            case IDC_CHRET_LIST:
                if (code == LBN_SELCHANGE) {
                    std::wstring name = SelectedName(dialog);
                    // A failed read must not leave the previous entry's text behind: Edit would
                    // offer it, and could store it, under the newly selected name.
                    if (!ReadText(ctx->shell, name.c_str(), ctx->text)) ctx->text[0] = 0;
                    ShowText(dialog, ctx->text);
                    UpdateReturnAddressButtons(dialog);
                }
                return true;
            case IDC_CHRET_NEW: OnNew(dialog, ctx); return true;
            case IDC_CHRET_EDIT: OnEdit(dialog, ctx); return true;
            case IDC_CHRET_RENAME: OnRename(dialog, ctx); return true;
            case IDC_CHRET_DELETE: OnDelete(dialog, ctx); return true;
        }
        return false;
    }
    void Ok(HWND dialog, ChangeContext* ctx) const override { OnDone(dialog, ctx); }
};

}  // namespace

// A const at namespace scope is local to its source file unless it was declared extern before; the
// declaration in RetAddr.h is what lets other files link to it.
const DLGPROC ChangeReturnAddressDlgProc = DialogProcOf<ChangeReturnAddressDialog>;

// The caller passes a buffer of RETADDR_TEXT_CHARS units through lParam, here the working text of
// ChangeContext. The limit given here must match that buffer's size.
INT_PTR CALLBACK EditReturnAddressTextDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return TextFieldDialog(dialog, message, wParam, lParam, kEditTexts, RETADDR_TEXT_CHARS, true);
}

// Works on the buffer of RETADDR_NAME_CHARS units that OnRename fills with the old name, so the
// user starts from that name.
INT_PTR CALLBACK RenameReturnAddressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return TextFieldDialog(dialog, message, wParam, lParam, kRenameTexts, RETADDR_NAME_CHARS, false);
}

// Messages can arrive before WM_INITDIALOG has attached the page record. Record and block are null
// then, which is why the cases that use the block test it first.
INT_PTR CALLBACK ReturnAddressPropertiesDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    ObjectPageRecord* record = GetPropertyPageData(page);
    RETADDR_PROPS* block = record ? reinterpret_cast<RETADDR_PROPS*>(record->block) : nullptr;
    QuietShell quiet;
    ShellServices* shell = record && record->shell ? record->shell : &quiet;
    switch (message) {
        case WM_INITDIALOG:
            SetDialogText(page, kPageTexts);
            AttachPropertyPage(page, lParam);
            return TRUE;
        case WM_COMMAND:
            if (!block) return FALSE;
            switch (LOWORD(wParam)) {
                case IDC_RETADDR_FIRST_LARGER:
                    // Written to the block at once, as 0 or 1, so the sample shows it without
                    // waiting for Apply.
                    block->firstLarger = IsDlgButtonChecked(page, IDC_RETADDR_FIRST_LARGER) == BST_CHECKED;
                    RepaintSample(page);
                    return TRUE;
                case IDC_RETADDR_FIRST_BOLD:
                    block->firstBold = IsDlgButtonChecked(page, IDC_RETADDR_FIRST_BOLD) == BST_CHECKED;
                    RepaintSample(page);
                    return TRUE;
                case IDC_RETADDR_CHANGE_FONT:
                    if (ChooseReturnAddressFont(page, block)) {
                        ShowFont(page, block);
                        RepaintSample(page);
                    }
                    return TRUE;
                case IDC_RETADDR_CHANGE:
                    // Done in that dialog replaces the name and text in the page's block, so the
                    // sample has to be repainted even though no control on the page changed.
                    ChangeReturnAddress(page, block, record->label, shell);
                    RepaintSample(page);
                    return TRUE;
            }
            return FALSE;
        case WM_DRAWITEM: {
            const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (!item || item->CtlID != IDC_RETADDR_SAMPLE || !block) return FALSE;
            // Focus and selection changes also send WM_DRAWITEM, but they do not alter the sample,
            // so only a full redraw is handled.
            if (item->itemAction == ODA_DRAWENTIRE) {
                FillRect(item->hDC, &item->rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
                SetBkColor(item->hDC, RGB(255, 255, 255));
                // The sample is sized by the control's own device context, not in printer dots,
                // with a small margin from the corner.
                DrawReturnAddress(item->hDC, false, 4, 2, block, shell);
            }
            return TRUE;
        }
        case WM_NOTIFY: {
            const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
            if (!nm || !block) return FALSE;
            switch (nm->code) {
                case PSN_SETACTIVE:
                    ShowFlags(page, block);
                    ShowFont(page, block);
                    // The text is looked up again whenever the page becomes active, since the
                    // library entry may have changed in the meantime. A block without a name has
                    // nothing to look up.
                    if (block->name[0]) {
                        wchar_t text[RETADDR_TEXT_CHARS] = {};
                        if (ReadText(shell, block->name, text)) CopyTextField(block->text, RETADDR_TEXT_CHARS, text);
                        SplitReturnAddressLines(block);
                        RepaintSample(page);
                    }
                    break;
                case PSN_APPLY:
                    // The controls have already changed the block, so Apply has nothing to copy;
                    // it marks the label as modified only if the block really differs.
                    if (PageBlockChanged(*record)) MarkPageLabelModified(*record);
                    if (record->label) record->label->InvalidateLabelWindow();
                    break;
                case PSN_RESET:
                    RestorePageBlock(*record);
                    // The restored name may not match the text that was loaded last, and the
                    // library entry may have been edited meanwhile, so the next draw loads the
                    // text again.
                    block->loadText = 1;
                    break;
                default: return FALSE;
            }
            // A dialog procedure answers a notification through DWLP_MSGRESULT, which counts only
            // when it returns TRUE. Zero accepts the activation or the apply.
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        }
    }
    return FALSE;
}
