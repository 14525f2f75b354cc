#include "EditBar.h"

#include <commctrl.h>

#include <cwchar>
#include <memory>
#include <new>

#include "Label.h"
#include "LabelObject.h"
#include "LangResources.h"
#include "ShellServices.h"
#include "Text.h"
#include "TextEditor.h"
#include "Toolbars.h"
#include "orvutil.h"

namespace {

#define SEP \
    { 0, 0, TBSTATE_ENABLED, BTNS_SEP, {}, 0, 0 }
#define PUSH(image, id) \
    { image, id, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0 }

// Positions 0 to 28 are the room of the two boxes.
TBBUTTON g_buttons[] = {
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    SEP,
    PUSH(0, ID_EDITBAR_BOLD),
    PUSH(1, ID_EDITBAR_ITALIC),
    PUSH(2, ID_EDITBAR_UNDERLINE),
    SEP,
    PUSH(3, ID_EDITBAR_ALIGN_LEFT),
    PUSH(4, ID_EDITBAR_CENTRE),
    PUSH(5, ID_EDITBAR_ALIGN_RIGHT),
    PUSH(6, ID_EDITBAR_CENTRE_BLOCK),
};
static_assert(sizeof g_buttons / sizeof g_buttons[0] == 37, "text-edit table");
ToolbarDescriptor g_descriptor = ToolbarDescriptor(L"ORVWIN_tbpEdit", IDC_EDIT_BAR, g_buttons)
                                     .Bitmap(IDB_TEXT_EDIT, 22, 20)
                                     .ButtonSize(22, 20)
                                     .At(96, 34)
                                     .Height(32);

const int kStyleButtons[][2] = {{ID_EDITBAR_BOLD, 1}, {ID_EDITBAR_ITALIC, 2}, {ID_EDITBAR_UNDERLINE, 4}};
const int kAlignButtons[][2] = {{ID_EDITBAR_ALIGN_LEFT, EDIT_ALIGN_LEFT},
                                {ID_EDITBAR_ALIGN_RIGHT, EDIT_ALIGN_RIGHT},
                                {ID_EDITBAR_CENTRE, EDIT_ALIGN_CENTRE},
                                {ID_EDITBAR_CENTRE_BLOCK, EDIT_ALIGN_BLOCK}};
const int kSizes[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

struct EditBarState {
    bool enabled = false;
    wchar_t typeface[81] = {};
    wchar_t sizeText[41] = {};
    int rememberedSize = 0;
    int currentSize = 0;
    bool cancel = false;
    bool clickedIn = false;  // the field took the focus from a click
};

std::unique_ptr<ToolbarHolder> g_holder;
EditBarState g_state;
HWND g_typeface = nullptr, g_size = nullptr, g_sizeField = nullptr;
WNDPROC g_oldTypeface = nullptr, g_oldSize = nullptr, g_oldSizeField = nullptr;
std::vector<TypefaceFamily> g_families;

// The editor of the selected text object; null without one.
TextEditor* SelectedEditor() {
    ToolbarSite* site = GetToolbarSite();
    Label* label = site ? site->CurrentLabel() : nullptr;
    LabelObject* object = label ? label->SelectedObject() : nullptr;
    if (!object || (object->Kind() != OBJ_FORMAT_TEXT && object->Kind() != OBJ_BRISK_TEXT)) return nullptr;
    return static_cast<TextObject*>(object)->Editor();
}

void FocusEditor(TextEditor* editor) {
    if (HWND engine = editor->EngineWindow()) SetFocus(engine);
}

void RelayToTip(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_MOUSEMOVE && message != WM_LBUTTONDOWN && message != WM_LBUTTONUP) return;
    if (!g_holder || !g_holder->Tooltip()) return;
    MSG msg = {window, message, wParam, lParam, static_cast<DWORD>(GetMessageTime()), {}};
    SendMessageW(g_holder->Tooltip(), TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

bool ListOpen(HWND box) { return SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0) != 0; }

LRESULT CALLBACK TypefaceBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    RelayToTip(window, message, wParam, lParam);
    switch (message) {
        case WM_SETFOCUS: GetWindowTextW(window, g_state.typeface, 81); break;
        case WM_KEYDOWN:
            if (wParam == VK_RETURN && !ListOpen(window)) {
                EditBarApplyTypeface(ID_EDITBAR_TYPEFACE, window, CBN_CLOSEUP);
                return 0;
            }
            if (wParam == VK_ESCAPE) {
                SendMessageW(window, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(g_state.typeface));
                EditBarApplyTypeface(ID_EDITBAR_TYPEFACE, window, CBN_CLOSEUP);
                return 0;
            }
            break;
    }
    return CallWindowProcW(g_oldTypeface, window, message, wParam, lParam);
}

LRESULT CALLBACK SizeBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    RelayToTip(window, message, wParam, lParam);
    return CallWindowProcW(g_oldSize, window, message, wParam, lParam);
}

LRESULT CALLBACK SizeFieldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    RelayToTip(window, message, wParam, lParam);
    switch (message) {
        case WM_CHAR:
            if (wParam == VK_BACK || (wParam >= L'0' && wParam <= L'9')) break;
            if (wParam != VK_RETURN) MessageBeep(0);
            return 0;
        case WM_SETFOCUS: {
            GetWindowTextW(window, g_state.sizeText, 41);
            g_state.rememberedSize = ReadSizeText(g_state.sizeText);
            g_state.currentSize = g_state.rememberedSize;
            // A size typed into the box replaces the one it shows.
            LRESULT r = CallWindowProcW(g_oldSizeField, window, message, wParam, lParam);
            SendMessageW(window, EM_SETSEL, 0, -1);
            return r;
        }
        case WM_LBUTTONDOWN:
            // The click that brings the focus places the caret; the text is
            // selected again once the button is up, unless it was dragged.
            g_state.clickedIn = GetFocus() != window;
            break;
        case WM_LBUTTONUP: {
            LRESULT r = CallWindowProcW(g_oldSizeField, window, message, wParam, lParam);
            DWORD from = 0, to = 0;
            SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
            if (g_state.clickedIn && from == to) SendMessageW(window, EM_SETSEL, 0, -1);
            g_state.clickedIn = false;
            return r;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (!SelectedEditor()) return 0;
            if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
                g_state.cancel = true;
                SetWindowTextW(window, g_state.sizeText);
                g_state.currentSize = g_state.rememberedSize;
                EditBarApplyTypeface(ID_EDITBAR_SIZE, g_size, CBN_CLOSEUP);
                g_state.cancel = false;
                return 0;
            }
            if (message == WM_KEYDOWN && wParam == VK_RETURN && !ListOpen(g_size)) {
                wchar_t text[41] = {};
                GetWindowTextW(window, text, 41);
                const int typed = ReadSizeText(text);
                bool beep = false;
                g_state.currentSize = LimitTypedSize(typed, g_state.rememberedSize, &beep);
                if (beep) MessageBeep(MB_ICONASTERISK);
                EditBarApplyTypeface(ID_EDITBAR_SIZE, g_size, CBN_CLOSEUP);
                return 0;
            }
            break;
    }
    return CallWindowProcW(g_oldSizeField, window, message, wParam, lParam);
}

LRESULT CALLBACK EditContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NOTIFY: return OnToolbarNotify(g_holder.get(), window, wParam, reinterpret_cast<NMHDR*>(lParam));
        case WM_COMMAND:
            if (ToolbarSite* site = GetToolbarSite()) site->CancelInsertTool();
            EditBarApplyTypeface(LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A box over the room of button positions first to last of the toolbar.
HWND MakeBox(HWND toolbar, int first, int last, int id, DWORD style) {
    RECT a = {}, b = {};
    SendMessageW(toolbar, TB_GETITEMRECT, first, reinterpret_cast<LPARAM>(&a));
    SendMessageW(toolbar, TB_GETITEMRECT, last, reinterpret_cast<LPARAM>(&b));
    return CreateWindowExW(0, WC_COMBOBOXW, L"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | style, a.left, a.top,
                           b.right - a.left + 1, 250, toolbar, reinterpret_cast<HMENU>(INT_PTR(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

void AddTip(HWND tooltip, HWND toolbar, HWND box, int textId) {
    TTTOOLINFOW tool = {};
    tool.cbSize = TTTOOLINFOW_V1_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_CENTERTIP;
    tool.hwnd = toolbar;
    tool.uId = reinterpret_cast<UINT_PTR>(box);
    tool.lpszText = GetResourceString(textId);
    SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

struct FaceEnum {
    TypefaceFamily* family;
    std::vector<TypefaceFamily>* families;
    bool failed;
};

int CALLBACK CountFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD type, LPARAM user) {
    if (type & TRUETYPE_FONTTYPE) ++*reinterpret_cast<size_t*>(user);
    return 1;
}

int CALLBACK AddFace(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM user) {
    auto* e = reinterpret_cast<FaceEnum*>(user);
    if (!(type & TRUETYPE_FONTTYPE)) return 1;
    EDIT_FONT f = {};
    wcsncpy(f.face, lf->lfFaceName, 31);
    f.charSet = lf->lfCharSet;
    f.pitchFamily = lf->lfPitchAndFamily;
    try {
        e->family->faces.push_back(f);
    } catch (const std::bad_alloc&) {
        e->failed = true;
        return 0;
    }
    return 1;
}

struct FamilyEnum {
    HDC dc;
    std::vector<TypefaceFamily>* families;
    bool failed;
    std::vector<std::wstring> names;  // families taken so far
};

int CALLBACK AddFamily(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM user) {
    auto* e = reinterpret_cast<FamilyEnum*>(user);
    if (!(type & TRUETYPE_FONTTYPE)) return 1;
    // Wine lists a family once per character set; the box shows it once.
    for (const std::wstring& name : e->names)
        if (_wcsicmp(name.c_str(), lf->lfFaceName) == 0) return 1;
    try {
        e->names.push_back(lf->lfFaceName);
        e->families->emplace_back();
    } catch (const std::bad_alloc&) {
        e->failed = true;
        return 0;
    }
    FaceEnum faces = {&e->families->back(), e->families, false};
    EnumFontFamiliesW(e->dc, lf->lfFaceName, AddFace, reinterpret_cast<LPARAM>(&faces));
    if (faces.failed) {
        e->failed = true;
        return 0;
    }
    if (faces.family->faces.empty()) e->families->pop_back();
    return 1;
}

void FillBoxes() {
    SendMessageW(g_typeface, CB_RESETCONTENT, 0, 0);
    SendMessageW(g_size, CB_RESETCONTENT, 0, 0);
    for (TypefaceFamily& family : g_families) {
        LRESULT at = SendMessageW(g_typeface, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(family.faces.front().face));
        if (at >= 0) SendMessageW(g_typeface, CB_SETITEMDATA, at, reinterpret_cast<LPARAM>(&family));
    }
    for (int size : kSizes) {
        wchar_t text[8];
        _snwprintf(text, 8, L"%d", size);
        SendMessageW(g_size, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
}

void SetButtonState(HWND bar, int id, LRESULT state) {
    LRESULT old = SendMessageW(bar, TB_GETSTATE, id, 0);
    if (old == -1) return;
    state |= old & TBSTATE_PRESSED;
    SendMessageW(bar, TB_SETSTATE, id, MAKELPARAM(state, 0));
}

void ApplySize(TextEditor* editor, int notification) {
    if (notification == CBN_SETFOCUS) {
        GetWindowTextW(g_size, g_state.sizeText, 41);
        return;
    }
    if (notification == CBN_SELENDOK) {
        // An entry picked from the list. The field shows it only after the
        // list has closed, when the focus has already gone to the editor.
        LRESULT sel = SendMessageW(g_size, CB_GETCURSEL, 0, 0);
        wchar_t entry[41] = {};
        if (sel != CB_ERR && SendMessageW(g_size, CB_GETLBTEXTLEN, sel, 0) < 41 &&
            SendMessageW(g_size, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(entry)) > 0)
            g_state.currentSize = ReadSizeText(entry);
        return;
    }
    if (notification == CBN_CLOSEUP) {
        FocusEditor(editor);
        return;
    }
    if (notification != CBN_KILLFOCUS) return;
    wchar_t shown[41] = {};
    GetWindowTextW(g_size, shown, 41);
    // A list entry counts while the field still shows it: a typed value
    // leaves the old entry selected.
    LRESULT sel = SendMessageW(g_size, CB_GETCURSEL, 0, 0);
    if (sel != CB_ERR && !g_state.cancel) {
        wchar_t entry[41] = {};
        if (SendMessageW(g_size, CB_GETLBTEXTLEN, sel, 0) < 41)
            SendMessageW(g_size, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(entry));
        if (wcscmp(entry, shown) == 0) g_state.currentSize = ReadSizeText(entry);
    }
    const wchar_t* text = g_state.sizeText;
    wchar_t applied[16];
    if (g_state.currentSize != g_state.rememberedSize && !g_state.cancel) {
        _snwprintf(applied, 16, L"%d", g_state.currentSize);
        applied[15] = 0;
        text = applied;
        editor->SetFontSize(g_state.currentSize);
    }
    if (wcscmp(shown, text) != 0) SetWindowTextW(g_size, text);
}

}  // namespace

int ReadSizeText(const wchar_t* text) {
    if (!text) return 0;
    return static_cast<int>(wcstol(text, nullptr, 10));
}

int LimitTypedSize(int typed, int remembered, bool* beep) {
    int size = typed;
    if (typed == 0)
        size = remembered;
    else if (typed > EDITBAR_MAX_SIZE)
        size = EDITBAR_MAX_SIZE;
    else if (typed < EDITBAR_MIN_SIZE)
        size = EDITBAR_MIN_SIZE;
    if (beep) *beep = size != typed;
    return size;
}

bool BuildTypefaceTable(HDC dc, std::vector<TypefaceFamily>* families) {
    families->clear();
    size_t count = 0;
    EnumFontFamiliesW(dc, nullptr, CountFamily, reinterpret_cast<LPARAM>(&count));
    try {
        families->reserve(count + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    FamilyEnum e = {dc, families, false, {}};
    EnumFontFamiliesW(dc, nullptr, AddFamily, reinterpret_cast<LPARAM>(&e));
    return !e.failed;
}

void CreateEditBar(HWND main) {
    g_holder.reset(new ToolbarHolder(&g_descriptor));
    if (!g_holder->Create(main, EditContainerProc)) {
        g_holder.reset();
        return;
    }
    HWND bar = g_holder->Toolbar();
    g_typeface = MakeBox(bar, 0, 18, ID_EDITBAR_TYPEFACE, CBS_DROPDOWNLIST | CBS_SORT | CBS_HASSTRINGS);
    g_size = MakeBox(bar, 20, 27, ID_EDITBAR_SIZE, CBS_DROPDOWN | CBS_HASSTRINGS);
    if (g_typeface)
        g_oldTypeface = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(g_typeface, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TypefaceBoxProc)));
    if (g_size) {
        g_oldSize =
            reinterpret_cast<WNDPROC>(SetWindowLongPtrW(g_size, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SizeBoxProc)));
        COMBOBOXINFO info = {sizeof info};
        if (GetComboBoxInfo(g_size, &info)) g_sizeField = info.hwndItem;
        if (g_sizeField)
            g_oldSizeField = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(g_sizeField, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SizeFieldProc)));
    }
    if (HWND tip = g_holder->Tooltip()) {
        AddTip(tip, bar, g_typeface, ID_EDITBAR_TYPEFACE);
        AddTip(tip, bar, g_size, ID_EDITBAR_SIZE);
    } else {
        MessageBoxW(nullptr, L"Could not get ToolTip window handle.", nullptr, MB_OK);
    }
    // The edit window does not exist yet: the screen's fonts.
    HDC screen = GetDC(nullptr);
    if (!BuildTypefaceTable(screen, &g_families)) ErrorMessage(IDS_OUT_OF_MEMORY);
    ReleaseDC(nullptr, screen);
    FillBoxes();
    LPARAM font = SendMessageW(bar, WM_GETFONT, 0, 0);
    for (HWND box : {g_typeface, g_size}) {
        SendMessageW(box, WM_SETFONT, font, TRUE);
        SendMessageW(box, CB_SETEXTENDEDUI, TRUE, 0);
    }
    EnableEditBar(false);
}

void DestroyEditBar() {
    g_holder.reset();  // the boxes are the toolbar's children
    g_typeface = g_size = g_sizeField = nullptr;
    g_families.clear();
    g_state = EditBarState();
}

void LayoutEditBar() {
    if (g_holder) g_holder->Layout();
}

void EnableEditBar(bool enable) {
    g_state.enabled = enable;
    if (!g_holder) return;
    HWND bar = g_holder->Toolbar();
    for (int id : {ID_EDITBAR_ALIGN_LEFT, ID_EDITBAR_ALIGN_RIGHT, ID_EDITBAR_CENTRE, ID_EDITBAR_CENTRE_BLOCK,
                   ID_EDITBAR_BOLD, ID_EDITBAR_ITALIC, ID_EDITBAR_UNDERLINE})
        SendMessageW(bar, TB_ENABLEBUTTON, id, MAKELPARAM(enable ? TRUE : FALSE, 0));
    if (g_typeface) EnableWindow(g_typeface, enable);
    if (g_size) EnableWindow(g_size, enable);
}

bool EditBarEnabled() { return g_state.enabled; }

void UpdateEditBar(TextEditor* editor) {
    if (!g_state.enabled || !g_holder) return;
    if (!editor) editor = SelectedEditor();
    if (!editor) return;
    EDIT_FONT font = {};
    editor->GetCharFormat(&font);
    SetEditBarFont(font.face, editor->GetFontSize());
    HWND bar = g_holder->Toolbar();
    const int alignment = editor->GetAlignment();
    for (const auto& a : kAlignButtons)
        SetButtonState(bar, a[0], TBSTATE_ENABLED | (alignment == a[1] ? TBSTATE_CHECKED : 0));
    for (const auto& s : kStyleButtons) {
        switch (editor->GetStyleState(s[1])) {
            case 0: SetButtonState(bar, s[0], TBSTATE_ENABLED | TBSTATE_CHECKED); break;
            case 1: SetButtonState(bar, s[0], TBSTATE_ENABLED); break;
            case 2: SetButtonState(bar, s[0], TBSTATE_ENABLED | TBSTATE_INDETERMINATE); break;
        }
    }
}

void SetEditBarFont(const wchar_t* face, int points) {
    if (!g_typeface || !g_size) return;
    if (!face || !face[0]) {
        SendMessageW(g_typeface, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    } else {
        wchar_t shown[161] = {};
        GetWindowTextW(g_typeface, shown, 161);
        if (wcscmp(shown, face) != 0)
            SendMessageW(g_typeface, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(face));
    }
    if (points == 0) {
        SendMessageW(g_size, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        return;
    }
    wchar_t text[16], shown[41] = {};
    _snwprintf(text, 16, L"%d", points);
    text[15] = 0;
    GetWindowTextW(g_size, shown, 41);
    if (wcscmp(shown, text) != 0) SetWindowTextW(g_size, text);
}

int EditBarApplyTypeface(int id, HWND control, int notification) {
    if (id < ID_EDITBAR_TYPEFACE || id > ID_EDITBAR_CENTRE_BLOCK) return 0;
    TextEditor* editor = SelectedEditor();
    if (!editor) return 0;
    HWND bar = g_holder ? g_holder->Toolbar() : nullptr;
    switch (id) {
        case ID_EDITBAR_TYPEFACE:
            if (!g_typeface || control != g_typeface) {
                if (g_typeface) SetFocus(g_typeface);
            } else if (notification == CBN_KILLFOCUS) {
                LRESULT sel = SendMessageW(g_typeface, CB_GETCURSEL, 0, 0);
                LRESULT data = sel == CB_ERR ? CB_ERR : SendMessageW(g_typeface, CB_GETITEMDATA, sel, 0);
                if (data != CB_ERR && data) {
                    const EDIT_FONT& face = reinterpret_cast<TypefaceFamily*>(data)->faces.front();
                    editor->SetFontFace(&face);
                    ORV_DEBUG(L"Typeface changed to: %s\n", face.face);
                }
            } else if (notification == CBN_CLOSEUP) {
                FocusEditor(editor);
                UpdateEditBar(editor);
            }
            return 1;
        case ID_EDITBAR_SIZE:
            if (!g_size || control != g_size) {
                if (g_size) SetFocus(g_size);
            } else {
                ApplySize(editor, notification);
            }
            return 1;
        case ID_EDITBAR_BOLD:
        case ID_EDITBAR_ITALIC:
        case ID_EDITBAR_UNDERLINE:
            editor->SetStyle(kStyleButtons[id - ID_EDITBAR_BOLD][1], TRUE);
            UpdateEditBar(editor);
            return 1;
        default:
            for (const auto& a : kAlignButtons) {
                if (bar) SendMessageW(bar, TB_CHECKBUTTON, a[0], MAKELPARAM(a[0] == id ? TRUE : FALSE, 0));
                if (a[0] == id) editor->SetAlignment(a[1]);
            }
            editor->SetModified(TRUE);
            return 1;
    }
}

HWND EditBarWindow() { return g_holder ? g_holder->Toolbar() : nullptr; }
