/*
 * Runs the text-edit toolbar: a typeface box, a size box and buttons for style and alignment, all
 * acting on the editor of the selected text object. Create builds the windows and subclasses the
 * boxes, and Update copies the editor's current format to the controls. User actions arrive in
 * ContainerProc or the box procedures and meet in ApplyTypeface. A box does not change the text
 * when its list closes: closing gives the focus to the editor, and the loss of focus that follows
 * applies the choice. Enter and Escape take that same path.
 */
#include "EditBar.h"

#include <commctrl.h>

#include <cwchar>
#include <memory>
#include <new>

#include "FormatButtons.h"
#include "Label.h"
#include "LabelObject.h"
#include "LangResources.h"
#include "OrvHandle.h"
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
const TBBUTTON kButtons[] = {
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
// 29 separators, 3 style buttons, a gap and 4 alignment buttons make 37. Create places the boxes
// by position, so entries added or removed among the first 29 move them.
static_assert(sizeof kButtons / sizeof kButtons[0] == 37, "text-edit table");
const ToolbarDescriptor kDescriptor = ToolbarDescriptor(L"ORVWIN_tbpEdit", IDC_EDIT_BAR, kButtons)
                                          .Bitmap(IDB_TEXT_EDIT, 22, 20)
                                          .ButtonSize(22, 20)
                                          .At(96, 34)
                                          .Height(32);
// The boxes' property naming the toolbar they belong to.
const wchar_t kOwnerProperty[] = L"OrvEditBar";

// Command and style bit. ApplyTypeface indexes this table with id - ID_EDITBAR_BOLD, so the three
// ids must be consecutive and in this order.
const int kStyleButtons[][2] = {{ID_EDITBAR_BOLD, 1}, {ID_EDITBAR_ITALIC, 2}, {ID_EDITBAR_UNDERLINE, 4}};
// Command and alignment value; the table is searched, so its order does not matter.
const int kAlignButtons[][2] = {{ID_EDITBAR_ALIGN_LEFT, EDIT_ALIGN_LEFT},
                                {ID_EDITBAR_ALIGN_RIGHT, EDIT_ALIGN_RIGHT},
                                {ID_EDITBAR_CENTRE, EDIT_ALIGN_CENTRE},
                                {ID_EDITBAR_CENTRE_BLOCK, EDIT_ALIGN_BLOCK}};
const int kSizes[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// Without an engine window the focus stays where it is, and then no loss of focus applies a
// pending choice.
void FocusEditor(TextEditor* editor) {
    if (HWND engine = editor->EngineWindow()) SetFocus(engine);
}

bool ListOpen(HWND box) { return SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0) != 0; }

// A box over the room of button positions first to last of the toolbar.
HWND MakeBox(HWND toolbar, int first, int last, int id, DWORD style) {
    RECT a = {}, b = {};
    SendMessageW(toolbar, TB_GETITEMRECT, first, reinterpret_cast<LPARAM>(&a));
    SendMessageW(toolbar, TB_GETITEMRECT, last, reinterpret_cast<LPARAM>(&b));
    // For a combo box the height of 250 includes the dropped-down list.
    return CreateWindowExW(0, WC_COMBOBOXW, L"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | style, a.left, a.top,
                           b.right - a.left + 1, 250, toolbar, reinterpret_cast<HMENU>(INT_PTR(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

// Registers a box as a tool by its window handle. The tool does not ask the tooltip to subclass
// the box, so the box procedures must pass mouse messages on through RelayToTip.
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

// Counts TrueType entries, repeated families included, so the result is an upper bound for the
// table's size.
int CALLBACK CountFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD type, LPARAM user) {
    if (type & TRUETYPE_FONTTYPE) ++*reinterpret_cast<size_t*>(user);
    return 1;
}

// Adds one face to the current family. Returning 0 ends the enumeration; 1 goes on, also past
// fonts that are not TrueType.
int CALLBACK AddFace(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM user) {
    auto* e = reinterpret_cast<FaceEnum*>(user);
    if (!(type & TRUETYPE_FONTTYPE)) return 1;
    EDIT_FONT f = {};
    wcsncpy(f.face, lf->lfFaceName, 31);
    f.charSet = lf->lfCharSet;
    f.pitchFamily = lf->lfPitchAndFamily;
    // An exception must not pass through GDI's enumeration, so lack of memory becomes a flag and
    // an early stop.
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

// Takes one family and runs a second enumeration, by its name, to collect its faces. The pointer
// to the new entry stays good meanwhile, because AddFace only grows that family's own list of
// faces.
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
    // A family without faces is dropped, so every family in the finished table has a first face.
    // FillBoxes and ApplyTypeface call front() without checking.
    if (faces.family->faces.empty()) e->families->pop_back();
    return 1;
}

// Sets a button's state but keeps its pressed bit, so that an update while the mouse button is
// down does not release the button. An id the toolbar lacks gives -1 and is ignored.
void SetButtonState(HWND bar, int id, LRESULT state) {
    LRESULT old = SendMessageW(bar, TB_GETSTATE, id, 0);
    if (old == -1) return;
    state |= old & TBSTATE_PRESSED;
    SendMessageW(bar, TB_SETSTATE, id, MAKELPARAM(state, 0));
}

}  // namespace

// Reads the leading number: "12pt" gives 12; null, empty or other text gives 0.
int ReadSizeText(const wchar_t* text) {
    if (!text) return 0;
    return static_cast<int>(wcstol(text, nullptr, 10));
}

// Brings a typed size into the allowed range. 0 stands for no usable number and returns the
// remembered size. The beep is asked for whenever the result differs from what was typed: typed 0
// with 12 remembered gives 12 and a beep. The beep pointer may be null.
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

// Rebuilds the table in two passes, one to count and reserve, one to collect. Boxes filled from
// the old table hold pointers into it, so they must be filled again afterwards. On failure the
// families collected so far stay in the table.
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

// Makes no windows; that is left to Create. The site is held by reference and must outlive the
// bar.
EditBar::EditBar(ToolbarSite& site, LayoutGate* gate) : site_(site), gate_(gate), descriptor_(kDescriptor) {}

EditBar::~EditBar() { Destroy(); }

// The editor of the selected text object; null without one.
TextEditor* EditBar::SelectedEditor() {
    Label* label = site_.CurrentLabel();
    LabelObject* object = label ? label->SelectedObject() : nullptr;
    // Only these two kinds may reach the cast below, which does not check the type.
    if (!object || (object->Kind() != OBJ_FORMAT_TEXT && object->Kind() != OBJ_ADDRESS_TEXT)) return nullptr;
    return static_cast<TextObject*>(object)->Editor();
}

void EditBar::RelayToTip(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_MOUSEMOVE && message != WM_LBUTTONDOWN && message != WM_LBUTTONUP) return;
    if (!holder_ || !holder_->Tooltip()) return;
    MSG msg = {window, message, wParam, lParam, static_cast<DWORD>(GetMessageTime()), {}};
    SendMessageW(holder_->Tooltip(), TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

// The toolbar of a box; the box forgets it as it goes.
EditBar* EditBar::OwnerOf(HWND window, UINT message) {
    auto* bar = static_cast<EditBar*>(GetPropW(window, kOwnerProperty));
    // WM_NCDESTROY is the last message a window gets, so the property goes here, while the pointer
    // just read still serves this message.
    if (message == WM_NCDESTROY) RemovePropW(window, kOwnerProperty);
    return bar;
}

LRESULT CALLBACK EditBar::TypefaceBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    EditBar* bar = OwnerOf(window, message);
    return bar ? bar->TypefaceBox(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

// Handles the keys of the typeface list before the combo box sees them.
LRESULT EditBar::TypefaceBox(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    RelayToTip(window, message, wParam, lParam);
    switch (message) {
        // Remembers the typeface shown on entry, for Escape to return to.
        case WM_SETFOCUS: GetWindowTextW(window, state_.typeface, 81); break;
        case WM_KEYDOWN:
            // With the list open, Enter is left to the combo box, which picks the entry and closes
            // the list.
            if (wParam == VK_RETURN && !ListOpen(window)) {
                // Acts as if the list had closed: the editor gets the focus, and the CBN_KILLFOCUS
                // this causes applies the selected face.
                ApplyTypeface(ID_EDITBAR_TYPEFACE, window, CBN_CLOSEUP);
                return 0;
            }
            if (wParam == VK_ESCAPE) {
                // The old face is selected first, because leaving the box applies whatever is
                // selected.
                SendMessageW(window, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(state_.typeface));
                ApplyTypeface(ID_EDITBAR_TYPEFACE, window, CBN_CLOSEUP);
                return 0;
            }
            break;
    }
    return CallWindowProcW(oldTypeface_, window, message, wParam, lParam);
}

// Only passes mouse messages to the tooltip; typing goes to the edit field inside the box, which
// has its own procedure.
LRESULT CALLBACK EditBar::SizeBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    EditBar* bar = OwnerOf(window, message);
    if (!bar) return DefWindowProcW(window, message, wParam, lParam);
    bar->RelayToTip(window, message, wParam, lParam);
    return CallWindowProcW(bar->oldSize_, window, message, wParam, lParam);
}

LRESULT CALLBACK EditBar::SizeFieldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    EditBar* bar = OwnerOf(window, message);
    return bar ? bar->SizeField(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

namespace {

// The control characters of the field's own editing keys: copy, paste, cut
// and undo pass to the field; Ctrl+A (1) is taken on its key press.
bool IsEditingChar(WPARAM ch) { return ch == 0x03 || ch == 0x16 || ch == 0x18 || ch == 0x1A; }

bool IsEditingKey(WPARAM vk) { return vk == 'A' || vk == 'C' || vk == 'V' || vk == 'X' || vk == 'Z'; }

// Alt must be up because AltGr arrives as Ctrl and Alt together.
bool ControlOnly() { return GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0; }

}  // namespace

// Tells whether a message is Ctrl with A, C, V, X or Z pressed in the size field. The test of
// sizeField_ keeps messages without a window from matching while there is no field.
bool EditBar::KeepsKey(const MSG& msg) const {
    return sizeField_ && msg.hwnd == sizeField_ && msg.message == WM_KEYDOWN && IsEditingKey(msg.wParam) &&
           ControlOnly();
}

// Procedure of the size box's edit field. It lets through digits and editing keys only, remembers
// the size on entry, and turns Enter and Escape into a close of the list.
LRESULT EditBar::SizeField(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    RelayToTip(window, message, wParam, lParam);
    switch (message) {
        case WM_CHAR:
            if (wParam == VK_BACK || (wParam >= L'0' && wParam <= L'9') || IsEditingChar(wParam)) break;
            // Enter and Ctrl+A were dealt with on the key press; their characters are swallowed
            // without a beep.
            if (wParam != VK_RETURN && wParam != 0x01) MessageBeep(0);
            return 0;
        case WM_SETFOCUS: {
            // Both sizes start out equal. ApplySize changes the text only when they differ, so
            // merely passing through the field leaves the font alone.
            GetWindowTextW(window, state_.sizeText, 41);
            state_.rememberedSize = ReadSizeText(state_.sizeText);
            state_.currentSize = state_.rememberedSize;
            // A size typed into the box replaces the one it shows.
            LRESULT r = CallWindowProcW(oldSizeField_, window, message, wParam, lParam);
            SendMessageW(window, EM_SETSEL, 0, -1);
            return r;
        }
        case WM_LBUTTONDOWN:
            // The click that brings the focus places the caret; the text is
            // selected again once the button is up, unless it was dragged.
            state_.clickedIn = GetFocus() != window;
            break;
        case WM_LBUTTONUP: {
            LRESULT r = CallWindowProcW(oldSizeField_, window, message, wParam, lParam);
            DWORD from = 0, to = 0;
            SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
            // Equal ends mean that nothing was dragged out, so the whole text may be selected.
            if (state_.clickedIn && from == to) SendMessageW(window, EM_SETSEL, 0, -1);
            state_.clickedIn = false;
            return r;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // Without a text object there is nothing to set a size on, and key presses are
            // dropped.
            if (!SelectedEditor()) return 0;
            if (message == WM_KEYDOWN && wParam == 'A' && ControlOnly()) {
                SendMessageW(window, EM_SETSEL, 0, -1);
                return 0;
            }
            if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
                // Moving the focus sends CBN_KILLFOCUS from within ApplyTypeface, so the flag is
                // set around that call to keep ApplySize from changing the font.
                state_.cancel = true;
                SetWindowTextW(window, state_.sizeText);
                state_.currentSize = state_.rememberedSize;
                ApplyTypeface(ID_EDITBAR_SIZE, size_, CBN_CLOSEUP);
                state_.cancel = false;
                return 0;
            }
            if (message == WM_KEYDOWN && wParam == VK_RETURN && !ListOpen(size_)) {
                wchar_t text[41] = {};
                GetWindowTextW(window, text, 41);
                const int typed = ReadSizeText(text);
                bool beep = false;
                // Only stored here; the font changes when the call below moves the focus away and
                // ApplySize compares this size with the remembered one.
                state_.currentSize = LimitTypedSize(typed, state_.rememberedSize, &beep);
                if (beep) MessageBeep(MB_ICONASTERISK);
                ApplyTypeface(ID_EDITBAR_SIZE, size_, CBN_CLOSEUP);
                return 0;
            }
            break;
    }
    return CallWindowProcW(oldSizeField_, window, message, wParam, lParam);
}

// Window procedure of the toolbar's container. Tooltip requests go to the tip handler, commands
// from buttons and boxes to ApplyTypeface; without an owner the default handling applies.
LRESULT CALLBACK EditBar::ContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* bar = static_cast<EditBar*>(ToolbarHolder::OwnerOf(window));
    if (bar) {
        switch (message) {
            case WM_NOTIFY:
                return bar->tips_.OnNotify(&bar->site_.Formats().Table(), window, wParam,
                                           reinterpret_cast<NMHDR*>(lParam));
            case WM_COMMAND:
                // Any command from this bar ends a pending insert tool first.
                bar->site_.CancelInsertTool();
                bar->ApplyTypeface(LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
                return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void EditBar::FillBoxes() {
    SendMessageW(typeface_, CB_RESETCONTENT, 0, 0);
    SendMessageW(size_, CB_RESETCONTENT, 0, 0);
    for (TypefaceFamily& family : families_) {
        LRESULT at = SendMessageW(typeface_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(family.faces.front().face));
        // The list is sorted, so the index the box returned must be used and not the loop's
        // position. The item data points into families_, which must not change while the box holds
        // it.
        if (at >= 0) SendMessageW(typeface_, CB_SETITEMDATA, at, reinterpret_cast<LPARAM>(&family));
    }
    for (int size : kSizes) {
        wchar_t text[8];
        _snwprintf(text, 8, L"%d", size);
        SendMessageW(size_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
}

// Handles the size box's notifications in the order they come: focus stores the shown text, a pick
// from the list stores its size, closing moves the focus to the editor, and the loss of focus
// applies the result.
void EditBar::ApplySize(TextEditor* editor, int notification) {
    if (notification == CBN_SETFOCUS) {
        GetWindowTextW(size_, state_.sizeText, 41);
        return;
    }
    if (notification == CBN_SELENDOK) {
        // An entry picked from the list. The field shows it only after the
        // list has closed, when the focus has already gone to the editor.
        LRESULT sel = SendMessageW(size_, CB_GETCURSEL, 0, 0);
        wchar_t entry[41] = {};
        // CB_GETLBTEXT takes no buffer size, so the length is checked first.
        if (sel != CB_ERR && SendMessageW(size_, CB_GETLBTEXTLEN, sel, 0) < 41 &&
            SendMessageW(size_, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(entry)) > 0)
            state_.currentSize = ReadSizeText(entry);
        return;
    }
    if (notification == CBN_CLOSEUP) {
        FocusEditor(editor);
        return;
    }
    if (notification != CBN_KILLFOCUS) return;
    wchar_t shown[41] = {};
    GetWindowTextW(size_, shown, 41);
    // A list entry counts while the field still shows it: a typed value
    // leaves the old entry selected.
    LRESULT sel = SendMessageW(size_, CB_GETCURSEL, 0, 0);
    // With 12 selected and 15 typed, the texts differ and the entry is ignored, which keeps the 15
    // that Enter stored.
    if (sel != CB_ERR && !state_.cancel) {
        wchar_t entry[41] = {};
        if (SendMessageW(size_, CB_GETLBTEXTLEN, sel, 0) < 41)
            SendMessageW(size_, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(entry));
        if (wcscmp(entry, shown) == 0) state_.currentSize = ReadSizeText(entry);
    }
    // Without a change the field goes back to the text it had on entry. A number typed but not
    // confirmed with Enter is therefore undone when the focus leaves.
    const wchar_t* text = state_.sizeText;
    wchar_t applied[16];
    if (state_.currentSize != state_.rememberedSize && !state_.cancel) {
        _snwprintf(applied, 16, L"%d", state_.currentSize);
        applied[15] = 0;
        text = applied;
        editor->SetFontSize(state_.currentSize);
    }
    if (wcscmp(shown, text) != 0) SetWindowTextW(size_, text);
}

// Builds the toolbar, puts the boxes on it, hooks their procedures and fills them. If the toolbar
// cannot be made, holder_ is empty again, which the other methods check for.
void EditBar::Create(HWND main) {
    holder_.reset(new ToolbarHolder(&descriptor_, &site_, gate_));
    if (!holder_->Create(main, ContainerProc, this)) {
        holder_.reset();
        return;
    }
    HWND bar = holder_->Toolbar();
    // The boxes cover positions 0 to 18 and 20 to 27; 19 and 28 remain as gaps.
    typeface_ = MakeBox(bar, 0, 18, ID_EDITBAR_TYPEFACE, CBS_DROPDOWNLIST | CBS_SORT | CBS_HASSTRINGS);
    size_ = MakeBox(bar, 20, 27, ID_EDITBAR_SIZE, CBS_DROPDOWN | CBS_HASSTRINGS);
    // The boxes find this toolbar through their property.
    if (typeface_) {
        // The property must be there before the procedure is replaced, since without it messages
        // fall through to DefWindowProcW instead of the combo box's own procedure.
        SetPropW(typeface_, kOwnerProperty, this);
        oldTypeface_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(typeface_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TypefaceBoxProc)));
    }
    if (size_) {
        SetPropW(size_, kOwnerProperty, this);
        oldSize_ =
            reinterpret_cast<WNDPROC>(SetWindowLongPtrW(size_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SizeBoxProc)));
        // The size box can be typed into, so it has an edit child that receives the keys and needs
        // a procedure of its own.
        COMBOBOXINFO info = {sizeof info};
        if (GetComboBoxInfo(size_, &info)) sizeField_ = info.hwndItem;
        if (sizeField_) {
            SetPropW(sizeField_, kOwnerProperty, this);
            oldSizeField_ = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(sizeField_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SizeFieldProc)));
        }
    }
    if (HWND tip = holder_->Tooltip()) {
        AddTip(tip, bar, typeface_, ID_EDITBAR_TYPEFACE);
        AddTip(tip, bar, size_, ID_EDITBAR_SIZE);
    } else {
        MessageBoxW(nullptr, L"Could not get ToolTip window handle.", nullptr, MB_OK);
    }
    // The edit window does not exist yet: the screen's fonts.
    {
        orv::WindowDC screen(nullptr);
        if (!BuildTypefaceTable(screen.get(), &families_)) ErrorMessage(IDS_OUT_OF_MEMORY);
    }
    FillBoxes();
    LPARAM font = SendMessageW(bar, WM_GETFONT, 0, 0);
    for (HWND box : {typeface_, size_}) {
        SendMessageW(box, WM_SETFONT, font, TRUE);
        // In the extended interface the Down arrow opens the list instead of changing the
        // selection.
        SendMessageW(box, CB_SETEXTENDEDUI, TRUE, 0);
    }
    // The controls stay grey, and Update does nothing, until Enable(true) is called.
    Enable(false);
}

void EditBar::Destroy() {
    holder_.reset();  // the boxes are the toolbar's children
    typeface_ = size_ = sizeField_ = nullptr;
    // Cleared after the boxes are gone, because their item data points into this table.
    families_.clear();
    state_ = State();
}

void EditBar::Layout() {
    if (holder_) holder_->Layout();
}

void EditBar::Enable(bool enable) {
    // Recorded even without a toolbar, since Update looks at it first.
    state_.enabled = enable;
    if (!holder_) return;
    HWND bar = holder_->Toolbar();
    for (int id : {ID_EDITBAR_ALIGN_LEFT, ID_EDITBAR_ALIGN_RIGHT, ID_EDITBAR_CENTRE, ID_EDITBAR_CENTRE_BLOCK,
                   ID_EDITBAR_BOLD, ID_EDITBAR_ITALIC, ID_EDITBAR_UNDERLINE})
        SendMessageW(bar, TB_ENABLEBUTTON, id, MAKELPARAM(enable ? TRUE : FALSE, 0));
    if (typeface_) EnableWindow(typeface_, enable);
    if (size_) EnableWindow(size_, enable);
}

// Shows the format of the given editor, or of the selected text object's editor when null is
// passed. Does nothing while the bar is disabled or no editor is found.
void EditBar::Update(TextEditor* editor) {
    if (!state_.enabled || !holder_) return;
    if (!editor) editor = SelectedEditor();
    if (!editor) return;
    EDIT_FONT font = {};
    editor->GetCharFormat(&font);
    SetFont(font.face, editor->GetFontSize());
    HWND bar = holder_->Toolbar();
    const int alignment = editor->GetAlignment();
    for (const auto& a : kAlignButtons)
        SetButtonState(bar, a[0], TBSTATE_ENABLED | (alignment == a[1] ? TBSTATE_CHECKED : 0));
    for (const auto& s : kStyleButtons) {
        // 0 shows the button checked, 1 unchecked and 2 indeterminate; another value leaves it as
        // it is.
        switch (editor->GetStyleState(s[1])) {
            case 0: SetButtonState(bar, s[0], TBSTATE_ENABLED | TBSTATE_CHECKED); break;
            case 1: SetButtonState(bar, s[0], TBSTATE_ENABLED); break;
            case 2: SetButtonState(bar, s[0], TBSTATE_ENABLED | TBSTATE_INDETERMINATE); break;
        }
    }
}

// Shows a face and size in the boxes without touching the text. An empty face or a size of 0
// clears its box, and a box that already shows the right text is not set again.
void EditBar::SetFont(const wchar_t* face, int points) {
    if (!typeface_ || !size_) return;
    if (!face || !face[0]) {
        SendMessageW(typeface_, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    } else {
        wchar_t shown[161] = {};
        GetWindowTextW(typeface_, shown, 161);
        if (wcscmp(shown, face) != 0)
            SendMessageW(typeface_, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(face));
    }
    if (points == 0) {
        SendMessageW(size_, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        return;
    }
    wchar_t text[16], shown[41] = {};
    _snwprintf(text, 16, L"%d", points);
    text[15] = 0;
    GetWindowTextW(size_, shown, 41);
    if (wcscmp(shown, text) != 0) SetWindowTextW(size_, text);
}

// Carries out one command of the bar on the selected text. Returns 1 when the command was taken, 0
// for a foreign id or without a text object. The range test relies on the bar's ids lying together
// from ID_EDITBAR_TYPEFACE to ID_EDITBAR_CENTRE_BLOCK.
int EditBar::ApplyTypeface(int id, HWND control, int notification) {
    if (id < ID_EDITBAR_TYPEFACE || id > ID_EDITBAR_CENTRE_BLOCK) return 0;
    TextEditor* editor = SelectedEditor();
    if (!editor) return 0;
    HWND bar = holder_ ? holder_->Toolbar() : nullptr;
    switch (id) {
        case ID_EDITBAR_TYPEFACE:
            // A command that does not come from the box itself, such as an accelerator with its
            // null control, only puts the focus into the box.
            if (!typeface_ || control != typeface_) {
                if (typeface_) SetFocus(typeface_);
            } else if (notification == CBN_KILLFOCUS) {
                LRESULT sel = SendMessageW(typeface_, CB_GETCURSEL, 0, 0);
                // CB_ERR can come from either call: no selection, or no data for the entry.
                LRESULT data = sel == CB_ERR ? CB_ERR : SendMessageW(typeface_, CB_GETITEMDATA, sel, 0);
                if (data != CB_ERR && data) {
                    const EDIT_FONT& face = reinterpret_cast<TypefaceFamily*>(data)->faces.front();
                    editor->SetFontFace(&face);
                    ORV_DEBUG(L"Typeface changed to: %s\n", face.face);
                }
            } else if (notification == CBN_CLOSEUP) {
                // The focus change applies the selected face before it returns, so Update already
                // reads the new format.
                FocusEditor(editor);
                Update(editor);
            }
            return 1;
        case ID_EDITBAR_SIZE:
            if (!size_ || control != size_) {
                if (size_) SetFocus(size_);
            } else {
                ApplySize(editor, notification);
            }
            return 1;
        case ID_EDITBAR_BOLD:
        case ID_EDITBAR_ITALIC:
        case ID_EDITBAR_UNDERLINE:
            editor->SetStyle(kStyleButtons[id - ID_EDITBAR_BOLD][1], TRUE);
            // The buttons are set from what the editor now reports, not from the click.
            Update(editor);
            return 1;
        default:
            // The alignments exclude each other: the chosen button is checked and the other three
            // are released.
            for (const auto& a : kAlignButtons) {
                if (bar) SendMessageW(bar, TB_CHECKBUTTON, a[0], MAKELPARAM(a[0] == id ? TRUE : FALSE, 0));
                if (a[0] == id) editor->SetAlignment(a[1]);
            }
            editor->SetModified(TRUE);
            return 1;
    }
}

// Null before Create has succeeded and after Destroy.
HWND EditBar::Window() const { return holder_ ? holder_->Toolbar() : nullptr; }
