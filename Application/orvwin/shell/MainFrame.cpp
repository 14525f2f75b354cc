// The main window "ORVWIN_Main": the frame's own messages, the private
// notices and the menu.
#include "Bars.h"
#include "Busy.h"
#include "Commands.h"
#include "EditWnd.h"
#include "LabelCommands.h"
#include "LabelDialogs.h"
#include "Label.h"
#include "LabelObject.h"
#include "Menu.h"
#include "Print.h"
#include "Settings.h"
#include "Text.h"
// After the editor's header: the shell names one of its notices alike.
#include "Orvwin.h"
#include "orvutil.h"

#include <algorithm>

namespace {

const DWORD kFrameStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

void PaintFrame(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT f = App().frame, meet;
    if (!IsRectEmpty(&f) && IntersectRect(&meet, &ps.rcPaint, &f)) {
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
        RoundRect(dc, f.left, f.top, f.right, f.bottom, 15, 15);
        MoveToEx(dc, f.left + 5, f.bottom - 2, nullptr);
        LineTo(dc, f.right - 5, f.bottom - 2);
        MoveToEx(dc, f.right - 2, f.bottom - 6, nullptr);
        LineTo(dc, f.right - 2, f.top + 5);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
    }
    EndPaint(window, &ps);
}

void RememberPlace(HWND window) {
    RECT r;
    if (IsIconic(window) || IsZoomed(window) || !GetWindowRect(window, &r)) return;
    App().restoredAt = POINT{r.left, r.top};
    App().placed = true;
}

// The notices: Text Shrunk, for a text the user made too long, and
// Fold-over, for a fold-over label the canvas showed. Each waits until the
// user's input in the designer has paused, and comes only while the
// designer is the active application with nothing else going on (no menu,
// no other modal window, no command, no drag); Text Shrunk only for a text
// still shrunk then, Fold-over only for a label still fold-over: a box that
// came while the user typed on, over a menu or over another program would
// take the keys meant for them. A client's text shows its shrink in the
// status bar only (its engine says so).
const UINT_PTR kNoticeTimer = 1;
const DWORD kTypingPause = 1500;
const DWORD kLookAgainMs = 250;  // while the designer is busy or away
DWORD g_noticeWaitFrom = 0;      // when it was last busy or away
bool g_foldOverDue = false;      // the canvas showed a fold-over label

bool FreeForNotice(HWND window) {
    return GetForegroundWindow() == window && IsWindowEnabled(window) && !IsIconic(window) && !DesignerBusy();
}

// Whether a text of the label is shrunk by the user's doing. Every engine
// is asked: one whose text is no longer shrunk may post the notice again.
bool UsersTextShrunk() {
    Label* label = App().label.get();
    bool due = false;
    for (int slot = 0; label && slot < LABEL_OBJECT_SLOTS; ++slot) {
        LabelObject* object = label->At(slot);
        if (!object || (object->Kind() != OBJ_ADDRESS_TEXT && object->Kind() != OBJ_FORMAT_TEXT)) continue;
        TextEditor* editor = static_cast<TextObject*>(object)->Editor();
        HWND engine = editor ? editor->EngineWindow() : nullptr;
        if (engine && SendMessageW(engine, WM_EDITOR_NOTICE_DUE, 0, 0)) due = true;
    }
    return due;
}

void NoticesWhenFree(HWND window) {
    const DWORD now = GetTickCount();
    if (!FreeForNotice(window)) {
        g_noticeWaitFrom = now;
        SetTimer(window, kNoticeTimer, kLookAgainMs, nullptr);
        return;
    }
    const DWORD idle = std::min(now - App().lastInputAt, now - g_noticeWaitFrom);
    if (idle < kTypingPause) {
        SetTimer(window, kNoticeTimer, kTypingPause - idle, nullptr);
        return;
    }
    KillTimer(window, kNoticeTimer);
    const DWORD flags = App().settings ? App().settings->settings.gen.dwFlags : 0;
    if (g_foldOverDue) {
        g_foldOverDue = false;
        Label* label = App().label.get();
        if (label && label->Header().fFoldOver && !(flags & GF_NO_FOLDOVER_NOTICE))
            ShowMainNotice(window, IDD_FOLDOVER_NOTICE);
    }
    if (!UsersTextShrunk()) return;
    if (!(flags & GF_NO_SHRINK_BEEP)) MessageBeep(MB_ICONASTERISK);
    if (!(flags & GF_NO_SHRINK_NOTICE)) ShowMainNotice(window, IDD_SHRINK_NOTICE);
}

void FocusEditWindow() {
    if (HWND edit = App().shell.LabelEditWindow()) SetFocus(edit);
}

// The selected object, or else the tracked one.
LabelObject* EditTarget() {
    Label* label = App().label.get();
    if (!label) return nullptr;
    if (LabelObject* selected = label->SelectedObject()) return selected;
    return label->At(App().trackedSlot);
}

// The phone submenu under More Fields of the Edit popup: the four phone
// slots, a separator and the five names of other data.
void RebuildPhoneMenu(HMENU edit) {
    HMENU fields = nullptr;
    for (int i = 0, n = GetMenuItemCount(edit); i < n && !fields; ++i) {
        HMENU sub = GetSubMenu(edit, i);
        if (sub && GetMenuState(sub, IDS_MENU_MORE_FIELDS, MF_BYCOMMAND) != static_cast<UINT>(-1)) fields = sub;
    }
    if (!fields) return;
    Label* label = App().label.get();
    orv::UniqueMenu phone(BuildPhoneMenu(label ? label->Contact() : nullptr, App().settings->settings.gen));
    // Handed over to the menu: ModifyMenu destroys the submenu it replaces and
    // the menu bar its submenus. (Destroying the old one here too freed it twice.)
    if (ModifyMenuW(fields, IDS_MENU_MORE_FIELDS, MF_BYCOMMAND | MF_POPUP | MF_STRING,
                    reinterpret_cast<UINT_PTR>(phone.get()), GetResourceString(IDS_MENU_MORE_FIELDS)))
        phone.release();
}

}  // namespace

// Insert Field of the Edit popup becomes the submenu of the twelve fields, a
// separator and More Fields.
void BuildInsertFieldMenus(HMENU bar) {
    HMENU edit = GetSubMenu(bar, 1);
    if (!edit) return;
    HMENU fields = CreatePopupMenu();
    for (int i = 0; i < 12; ++i)
        AppendMenuW(fields, MF_STRING, ID_INSERT_FIELD_FIRST + i, GetResourceString(IDS_FIELD_TITLE + i));
    AppendMenuW(fields, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(fields, MF_STRING, IDS_MENU_MORE_FIELDS, GetResourceString(IDS_MENU_MORE_FIELDS));
    // Handed over: the menu bar destroys its submenus.
    ModifyMenuW(edit, IDS_MENU_INSERT_FIELD, MF_BYCOMMAND | MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(fields),
                GetResourceString(IDS_MENU_INSERT_FIELD));
}

void OnInitMenuPopup(HWND, HMENU menu, int position, BOOL systemMenu) {
    if (systemMenu) return;
    if (Canvas* canvas = DesignerCanvas()) canvas->CancelInsertTool();
    Label* label = App().label.get();
    if (menu == App().objectMenu) {
        bool hasAddress = label && label->FindAddressText();
        EnableMenuItem(menu, ID_INSERT_ADDRESS, MF_BYCOMMAND | (hasAddress ? MF_GRAYED : MF_ENABLED));
        return;
    }
    if (position == 0) {
        bool pm = FindWindowW(ORVPM_CLASS, nullptr) != nullptr;
        EnableMenuItem(menu, ID_FILE_PRINT_MANAGER, MF_BYCOMMAND | (pm ? MF_ENABLED : MF_GRAYED));
    } else if (position == 1) {
        RebuildPhoneMenu(menu);
        LabelObject* target = EditTarget();
        UINT mask = target ? static_cast<UINT>(target->HandleMessage(0, OBJMSG_QUERY_EDIT)) : 0;
        static const struct {
            int id;
            UINT bit;
        } kEdit[] = {{ID_EDIT_UNDO, 0x10},   {ID_EDIT_CUT, 0x40},         {ID_EDIT_COPY, 0x80},
                     {ID_EDIT_PASTE, 0x100}, {ID_EDIT_SELECT_ALL, 0x200}, {ID_EDIT_DELETE, 0x400}};
        for (const auto& e : kEdit)
            EnableMenuItem(menu, e.id, MF_BYCOMMAND | ((mask & e.bit) ? MF_ENABLED : MF_GRAYED));
        int last = GetMenuItemCount(menu) - 1;
        if (last >= 0) EnableMenuItem(menu, last, MF_BYPOSITION | ((mask & 0x800) ? MF_ENABLED : MF_GRAYED));
    } else if (position == 3 && label) {
        CheckMenuItem(menu, ID_OBJECT_OUTLINES,
                      MF_BYCOMMAND | (App().settings->settings.gen.bShowOutlines > 0 ? MF_CHECKED : MF_UNCHECKED));
        int selected = label->SelectedIndex();
        for (int slot = 0; slot < 10; ++slot) {
            if (!label->At(slot)) continue;
            bool on = slot == selected || slot == App().trackedSlot;
            CheckMenuItem(menu, ID_SELECT_OBJECT_FIRST + slot, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
        }
    }
}

int QuerySaveLabel() { return AskSaveLabel() == IDCANCEL ? 0 : 1; }

int AskSaveLabel() {
    App().shell.SetTrackedObject(-1);
    Label* label = App().label.get();
    if (!label) return IDNO;
    label->SelectLabelObject(-1);
    if (!label->Modified()) return IDNO;
    const wchar_t* name = label->Header().szName;
    wchar_t text[ORV_STRING_BUFFER_CHARS];
    wchar_t untitled[ORV_STRING_BUFFER_CHARS];
    if (!name[0]) name = GetResourceStringEx(IDS_UNTITLED, untitled, ORV_STRING_BUFFER_CHARS);
    GetFormattedResourceStringEx(IDS_ASK_SAVE_CHANGES, text, ORV_STRING_BUFFER_CHARS, name);
    int answer = DoMessageBox(text, MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
    if (answer == IDYES) {
        SendMessageW(App().main, WM_COMMAND, ID_FILE_SAVE, 0);
        // A save the user cancelled (Save As, the library chooser) or that
        // failed leaves the changes unsaved: the command that asked stops,
        // so that nothing is thrown away.
        Label* saved = App().label.get();
        if (saved && saved->Modified()) return IDCANCEL;
    }
    return answer;
}

void SizeMainWindow(const LabelGeometry& g) {
    HWND main = App().main;
    App().frame = g.editFrame;
    if (!main) return;
    RECT r = {0, 0, g.mainWidth, g.mainHeight};
    AdjustWindowRect(&r, kFrameStyle, TRUE);
    App().mainSize = SIZE{r.right - r.left, r.bottom - r.top};
    // A dialog that changed the label stays in front of the main window.
    SetWindowPos(main, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(main, nullptr, TRUE);
    UpdateWindow(main);
}

DWORD MainFrameStyle() { return kFrameStyle; }

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Designer& app = App();
    switch (message) {
        case WM_CREATE:
            app.nextViewer = SetClipboardViewer(window);
            CreateMainBars(window);
            break;
        case WM_DESTROY: {
            // The place the window is restored to, also when it is closed
            // while minimised.
            RememberPlace(window);
            RECT r = {app.restoredAt.x, app.restoredAt.y, app.restoredAt.x, app.restoredAt.y};
            if (app.settings)
                app.settings->SaveSettingsFile(app.label ? &app.label->Header() : nullptr, app.placed ? &r : nullptr);
            RemovePropW(window, ORVWIN_DEFAULT_USER_PROP);
            ChangeClipboardChain(window, app.nextViewer);
            app.nextViewer = nullptr;
            DestroyMainBars();
            PostQuitMessage(0);
            return 0;
        }
        case WM_MOVE: RememberPlace(window); return 0;
        case WM_SIZE: LayoutMainBars(LOWORD(lParam), HIWORD(lParam)); return 0;
        case WM_SETFOCUS: FocusEditWindow(); return 0;
        case WM_KILLFOCUS: return 0;
        case WM_PAINT: PaintFrame(window); return 0;
        case WM_CLOSE: {
            // Asking is a modal operation on every road (Alt+F4, the title
            // bar, File > Exit): a Cancel gives the keys back where they were.
            bool close = false;
            {
                BusyScope busy;
                close = QuerySaveLabel() != 0;
            }
            if (close) DestroyWindow(window);
            return 0;
        }
        case WM_QUERYENDSESSION: {
            bool end = false;
            {
                BusyScope busy;
                end = QuerySaveLabel() != 0;
            }
            if (!end) return FALSE;
            DestroyWindow(window);
            return TRUE;
        }
        case WM_ACTIVATEAPP:
            if (wParam) {
                NoteDesignerActivated();
                // The keys go to the label only while no modal window is up:
                // focusing the label would activate the disabled main window
                // over the dialog (the grid a client opened) the user works in.
                if (IsWindowEnabled(window)) FocusEditWindow();
            }
            return 0;
        case WM_ENTERMENULOOP: NoteMenuMode(true); return 0;
        case WM_EXITMENULOOP:
            NoteMenuMode(false);
            g_noticeWaitFrom = GetTickCount();
            return 0;
        case WM_GETMINMAXINFO: {
            // The size computed for the label, not the window's present one:
            // a minimised window's would be kept on restoring it.
            if (!app.main || app.mainSize.cx <= 0) break;
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize.x = info->ptMaxTrackSize.x = app.mainSize.cx;
            info->ptMinTrackSize.y = info->ptMaxTrackSize.y = app.mainSize.cy;
            return 0;
        }
        case WM_NOTIFY:
            // The text objects' edit notices arrive with their rich-edit canvas.
            return 0;
        case WM_CONTEXTMENU:
            if (Canvas* canvas = DesignerCanvas())
                canvas->ShowMenuAt(window, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
            return 0;
        case WM_COMMAND: {
            // A command with its dialogs, loops and waits is one modal
            // operation: nothing else changes the label meanwhile.
            BusyScope busy;
            OnMainCommand(window, LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            return 0;
        }
        case WM_INITMENUPOPUP:
            OnInitMenuPopup(window, reinterpret_cast<HMENU>(wParam), LOWORD(lParam), HIWORD(lParam));
            return 0;
        case WM_CTLCOLORSCROLLBAR: ORV_DEBUG(L"WM_CTLCOLORSCROLLBAR\n"); return 0;
        case WM_MOUSEMOVE: app.shell.UpdateStatusObjectIcon(nullptr); return 0;
        case WM_LBUTTONDOWN:
            app.shell.SetTrackedObject(-1);
            if (app.label) app.label->SelectLabelObject(-1);
            return 0;
        case WM_DRAWCLIPBOARD:
            if (app.nextViewer) SendMessageW(app.nextViewer, message, wParam, lParam);
            return 0;
        case WM_CHANGECBCHAIN:
            if (reinterpret_cast<HWND>(wParam) == app.nextViewer)
                app.nextViewer = reinterpret_cast<HWND>(lParam);
            else if (app.nextViewer)
                SendMessageW(app.nextViewer, message, wParam, lParam);
            return 0;
        case WM_SHRINK_NOTICE: NoticesWhenFree(window); return 0;
        case WM_TIMER:
            if (wParam != kNoticeTimer) break;
            NoticesWhenFree(window);
            return 0;
        case WM_FOLDOVER_NOTICE:
            g_foldOverDue = true;
            NoticesWhenFree(window);
            return 0;
        case WM_PRINTER_CHANGED:
            app.printerChanged = true;
            app.printing.NotePrinterChanged();
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
