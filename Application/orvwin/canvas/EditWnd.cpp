// The label edit window: class, placement, painting, clicks, the Delete key,
// the context menu and the rubber band of the insertion tool.
#include "EditWnd.h"

#include "Capture.h"
#include "Label.h"
#include "LangResources.h"
#include "LabelObject.h"
#include "Picture.h"
#include "Text.h"
#include "TrackRect.h"
#include "Tracker.h"
#include "orvutil.h"

namespace {

// Bit of GENERAL.dwFlags and of the label header's flags: the fold-over
// notice was shown.
const DWORD kFoldOverShown = 0x800;
const int kTools[] = {1, 2, 3, 4, 6, 8};

struct EditState {
    HWND window = nullptr;
    HDC memory = nullptr;
    HINSTANCE resources = nullptr;
    Label* label = nullptr;
    int tool = 0;
    HCURSOR cursors[9] = {};
    HBRUSH hatch = nullptr;
    bool capturing = false;
    POINT anchor = {}, previous = {};
    int contextSlot = -1;
    bool painting = false;
    CanvasBars bars = {};
};

EditState s;

// A row of the canvas's own context menu.
const ContextMenuRow kCanvasMenu[] = {{ID_FILE_NEW, ID_FILE_NEW, 0},
                                      {ID_FILE_PRINT, ID_FILE_PRINT, 0},
                                      {0, 0, MF_SEPARATOR},
                                      {ID_FILE_PROPERTIES, ID_FILE_PROPERTIES, 0},
                                      {0, 0, CONTEXT_MENU_END}};

bool IsTool(int kind) {
    for (int t : kTools)
        if (t == kind) return true;
    return false;
}

POINT ToDots(HWND window, POINT p) {
    HDC dc = GetDC(window);
    DPtoLP(dc, &p, 1);
    ReleaseDC(window, dc);
    return p;
}

POINT LParamPoint(LPARAM lParam) {
    return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

int Divisor() { return s.label && s.label->Geometry().divisor > 0 ? s.label->Geometry().divisor : 1; }

// The band is inverted, so drawing it twice erases it.
void DrawBand(HWND window, POINT a, POINT b) {
    HDC dc = GetDC(window);
    int old = SetROP2(dc, R2_NOT);
    POINT outline[] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}, {a.x, a.y}};
    Polyline(dc, outline, 5);
    SetROP2(dc, old);
    ReleaseDC(window, dc);
}

void CheckPointerButton() {
    if (s.bars.checkToolButton) s.bars.checkToolButton(ID_TOOL_POINTER, true);
}

// The rubber band of the insertion tool; whether it consumed the message.
bool BandMessage(HWND window, UINT message, LPARAM lParam) {
    if (!s.label) return false;
    if (message != WM_LBUTTONDOWN && message != WM_MOUSEMOVE && message != WM_LBUTTONUP) return false;
    const POINT p =
        ClampToPrintable(ToDots(window, LParamPoint(lParam)), s.label->PrintWidth(), s.label->PrintHeight());
    switch (message) {
        case WM_LBUTTONDOWN:
            if (s.capturing) return true;
            SetCapture(window);
            s.capturing = true;
            s.anchor = s.previous = p;
            DrawBand(window, s.anchor, s.previous);
            return true;
        case WM_MOUSEMOVE:
            if (!s.capturing) return false;
            DrawBand(window, s.anchor, s.previous);
            DrawBand(window, s.anchor, p);
            s.previous = p;
            return true;
        case WM_LBUTTONUP: {
            if (!s.capturing) return false;
            s.capturing = false;
            SetCursor(LoadCursorW(nullptr, IDC_ARROW));
            ReleaseCapture();
            DrawBand(window, s.anchor, s.previous);
            RECT band = OrderedBand(s.anchor, s.previous);
            if (band.right > band.left && band.bottom > band.top) {
                if (LabelObject* object = s.label->AddObjectToCurrentLabel(s.tool, true, &band))
                    s.label->SendObjectToBack(object->Slot());
            }
            CheckPointerButton();
            s.tool = 0;
            return true;
        }
    }
    return false;
}

// The mouse went to another window before the button came up: the band is
// dropped, the tool stays armed.
void BandCaptureLost(HWND window) {
    if (!s.capturing) return;
    s.capturing = false;
    DrawBand(window, s.anchor, s.previous);
}

void Paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    const bool shown = TrackedObject() ? SetHandlesVisible(dc, false) : false;
    Label* label = s.label;
    if (s.painting && label) {
        const LabelGeometry& g = label->Geometry();
        RECT all = {0, 0, g.width, g.height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(192, 192, 192));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        const bool outlines = label->DesignerSettings().gen.bShowOutlines != 0;
        for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot) {
            LabelObject* object = label->At(slot);
            if (!object) continue;
            if (outlines) {
                const RECT& d = object->device;
                Rectangle(dc, d.left, d.top, d.right, d.bottom);
            }
            object->Draw(dc, FALSE);
        }
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
        if (HRGN margin = label->MarginRegion()) FillRgn(dc, margin, s.hatch);

        LabelHeader& header = label->Header();
        if (header.fFoldOver && !(label->DesignerSettings().gen.dwFlags & kFoldOverShown) &&
            !(header.dwFlags & kFoldOverShown)) {
            PostMessageW(GetParent(window), WM_FOLDOVER_NOTICE, 0, 0);
            header.dwFlags |= kFoldOverShown;
        }
    }
    if (shown) SetHandlesVisible(dc, true);
    EndPaint(window, &ps);
}

// The click forwarded to a text object's editor, so the caret lands there.
void ClickIntoEditor(TextObject* text, WPARAM keys, POINT pixel) {
    TextEditor* editor = text->Editor();
    HWND engine = editor ? editor->EngineWindow() : nullptr;
    if (!engine) return;
    if (HWND host = text->HostWindow()) {
        HDC dc = GetDC(host);
        DPtoLP(dc, &pixel, 1);
        ReleaseDC(host, dc);
    }
    const LabelGeometry& g = s.label->Geometry();
    pixel.x -= (g.originX + text->device.left) / Divisor();
    pixel.y -= (g.originY + text->device.top) / Divisor();
    const LPARAM at = MAKELPARAM(pixel.x, pixel.y);
    SendMessageW(engine, WM_LBUTTONDOWN, keys, at);
    SendMessageW(engine, WM_LBUTTONUP, keys, at);
}

void LeftClick(HWND window, WPARAM keys, LPARAM lParam, bool twice) {
    if (CaptureBusy()) return;  // a snapshot or capture is waiting for the user
    Label* label = s.label;
    if (!label) return;
    const POINT pixel = LParamPoint(lParam);
    const POINT p = ToDots(window, pixel);
    const int slot = HitTestObject(p.x, p.y);
    ShellServices* shell = label->Shell();
    if (slot < 0) {
        shell->SetTrackedObject(-1);
        label->SelectLabelObject(-1);
        return;
    }
    LabelObject* object = label->At(slot);
    if (twice) {
        shell->SetTrackedObject(-1);
        if (label->SelectedIndex() != slot) label->SelectLabelObject(slot);
        object->HandleMessage(reinterpret_cast<INT_PTR>(window), OBJMSG_EDIT);
        return;
    }
    switch (object->Kind()) {
        case OBJ_PICTURE: {
            auto* picture = static_cast<PictureObject*>(object);
            if (picture->HitsCameraButton(p))
                picture->CaptureFromCamera(shell->MainWindow());
            else
                shell->SetTrackedObject(slot);
            break;
        }
        case OBJ_FORMAT_TEXT:
        case OBJ_BRISK_TEXT:
            label->SelectLabelObject(slot);
            object->Recompute();
            ClickIntoEditor(static_cast<TextObject*>(object), keys, pixel);
            break;
        default: shell->SetTrackedObject(slot); break;
    }
}

void DeleteKey() {
    Label* label = s.label;
    if (!label) return;
    int slot = label->SelectedIndex() >= 0 ? label->SelectLabelObject(-1) : -1;
    if (slot < 0 && TrackedSlot() >= 0) slot = label->Shell()->SetTrackedObject(-1);
    if (slot >= 0) label->DeleteLabelObject(slot);
}

}  // namespace

void SetCanvasLabel(Label* label) {
    if (label != s.label && TrackedObject()) SetTrackedObject(-1);
    s.label = label;
}
Label* CanvasLabel() { return s.label; }
HWND EditWindow() { return s.window; }
int ContextMenuSlot() { return s.contextSlot; }
void SetContextMenuSlot(int slot) { s.contextSlot = slot; }
void SetPaintingAllowed(bool allowed) { s.painting = allowed; }
int InsertTool() { return s.tool; }
void SetInsertTool(int kind) { s.tool = IsTool(kind) ? kind : 0; }
void SetCanvasBars(const CanvasBars& bars) { s.bars = bars; }

void CancelInsertTool() {
    if (!s.tool) return;
    CheckPointerButton();
    s.tool = 0;
}

HWND CreateEditWindow(HWND main, HINSTANCE resources) {
    s.resources = resources;
    WNDCLASSW wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_OWNDC;
    wc.lpfnWndProc = EditWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = EDIT_WINDOW_CLASS;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        MessageBoxW(nullptr, L"hwndEditor == NULL", nullptr, MB_OK);
        return nullptr;
    }
    s.window = CreateWindowExW(WS_EX_TRANSPARENT, EDIT_WINDOW_CLASS, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                               0, 0, 0, 0, main, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!s.window) {
        MessageBoxW(nullptr, L"hwndEditor == NULL", nullptr, MB_OK);
        return nullptr;
    }
    HDC dc = GetDC(s.window);
    s.memory = CreateCompatibleDC(dc);
    ReleaseDC(s.window, dc);
    return s.window;
}

void DestroyEditWindowResources() {
    if (s.memory) DeleteDC(s.memory);
    s.memory = nullptr;
}

void SetEditWindowMapping(HWND window) {
    if (!window || !s.label) return;
    const LabelGeometry& g = s.label->Geometry();
    HDC dc = GetDC(window);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, g.width > 0 ? g.width : 1, g.height > 0 ? g.height : 1, nullptr);
    SetViewportExtEx(dc, g.screenWidth > 0 ? g.screenWidth : 1, g.screenHeight > 0 ? g.screenHeight : 1, nullptr);
    SetViewportOrgEx(dc, g.originX / Divisor(), g.originY / Divisor(), nullptr);
    ReleaseDC(window, dc);
}

void PlaceEditWindow(const LabelGeometry& g) {
    if (!s.window) return;
    SetWindowPos(s.window, nullptr, g.screenRect.left, g.screenRect.top, g.screenWidth, g.screenHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetEditWindowMapping(s.window);
}

int HitTestObject(int x, int y) {
    Label* label = s.label;
    if (!label) return HIT_NOTHING;
    const RECT* rects[LABEL_OBJECT_SLOTS] = {};
    for (int i = 0; i < LABEL_OBJECT_SLOTS; ++i)
        if (LabelObject* object = label->At(i)) rects[i] = &object->device;
    HRGN margin = label->MarginRegion();
    return HitTestSlots(rects, label->SelectedIndex(), POINT{x, y}, margin && PtInRegion(margin, x, y));
}

HMENU BuildTablePopupMenu(const ContextMenuRow* table) {
    if (!table) return nullptr;
    HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    for (const ContextMenuRow* row = table; row->flags != CONTEXT_MENU_END; ++row) {
        if (!row->stringId)
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuW(menu, MF_STRING | row->flags, row->command, GetResourceString(static_cast<int>(row->stringId)));
    }
    return menu;
}

const ContextMenuRow* CanvasContextMenu() { return kCanvasMenu; }

void TrackTablePopupMenu(const ContextMenuRow* table, HWND owner, int x, int y) {
    HMENU menu = BuildTablePopupMenu(table);
    if (!menu) return;
    TrackPopupMenu(menu, TPM_RIGHTBUTTON, x, y, 0, owner, nullptr);
    DestroyMenu(menu);
    if (s.window) InvalidateRect(s.window, nullptr, TRUE);
    if (owner) UpdateWindow(owner);
}

void ShowObjectContextMenu(HWND main, HWND edit, int x, int y) {
    Label* label = s.label;
    if (!label || !edit) return;
    POINT p = {x, y};
    ScreenToClient(edit, &p);
    p = ToDots(edit, p);
    const int slot = HitTestObject(p.x, p.y);
    if (LabelObject* object = slot >= 0 ? label->At(slot) : nullptr) {
        label->SelectLabelObject(-1);
        s.contextSlot = slot;
        TrackTablePopupMenu(object->ContextMenu(edit), main, x, y);
    } else {
        TrackTablePopupMenu(kCanvasMenu, main, x, y);
    }
}

bool ShowCanvasMenuAt(HWND main, POINT screen) {
    RECT edit;
    if (!s.label || !s.window || !GetWindowRect(s.window, &edit) || !PtInRect(&edit, screen)) return false;
    ShowObjectContextMenu(main, s.window, screen.x, screen.y);
    return true;
}

LRESULT CALLBACK EditWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CAPTURECHANGED) {
        if (reinterpret_cast<HWND>(lParam) != window) {
            BandCaptureLost(window);
            TrackerCaptureLost();
        }
        return 0;
    }
    if (s.tool && BandMessage(window, message, lParam)) return 0;
    if (TrackerMouseMessage(message, lParam)) return 0;
    switch (message) {
        case WM_CREATE:
            for (int tool : kTools)
                s.cursors[tool] =
                    s.resources ? LoadCursorW(s.resources, MAKEINTRESOURCEW(IDCUR_INSERT_BASE + tool)) : nullptr;
            s.hatch = CreateHatchBrush(HS_FDIAGONAL, RGB(192, 192, 192));
            return 0;
        case WM_DESTROY:
            if (s.hatch) DeleteObject(s.hatch);
            s.hatch = nullptr;
            if (window == s.window) s.window = nullptr;
            return 0;
        case WM_SIZE:
        case WM_KILLFOCUS:
        case WM_COMMAND:
        case WM_LBUTTONUP: return 0;
        case WM_SETFOCUS: {
            LabelObject* selected = s.label ? s.label->SelectedObject() : nullptr;
            if (selected && selected->Selected() &&
                (selected->Kind() == OBJ_FORMAT_TEXT || selected->Kind() == OBJ_BRISK_TEXT)) {
                TextEditor* editor = static_cast<TextObject*>(selected)->Editor();
                if (editor && editor->EngineWindow()) SetFocus(editor->EngineWindow());
            }
            return 0;
        }
        case WM_PAINT: Paint(window); return 0;
        case WM_MOUSEMOVE: {
            POINT p = ToDots(window, LParamPoint(lParam));
            if (s.label) s.label->Shell()->UpdateStatusObjectIcon(&p);
            HCURSOR cursor = IsTool(s.tool) ? s.cursors[s.tool] : nullptr;
            SetCursor(cursor ? cursor : LoadCursorW(nullptr, IDC_ARROW));
            return 0;
        }
        case WM_NOTIFY:
            // The text objects' engines report to their host windows.
            return 0;
        case WM_CONTEXTMENU: return SendMessageW(GetParent(window), WM_CONTEXTMENU, wParam, lParam);
        case WM_KEYDOWN:
            if (wParam == VK_DELETE) DeleteKey();
            return 0;
        case WM_LBUTTONDOWN: LeftClick(window, wParam, lParam, false); return 0;
        case WM_LBUTTONDBLCLK: LeftClick(window, wParam, lParam, true); return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void OnContextMenuCommand(HWND main, int id) {
    Label* label = s.label;
    const int slot = s.contextSlot;
    LabelObject* object = label ? label->At(slot) : nullptr;
    if (!object) return;
    if (id == ID_CONTEXT_DELETE || id == ID_CONTEXT_TO_FRONT) {
        if (label->SelectedIndex() == slot) label->SelectLabelObject(-1);
        if (TrackedSlot() == slot) label->Shell()->SetTrackedObject(-1);
        if (id == ID_CONTEXT_DELETE)
            label->DeleteLabelObject(slot);
        else
            label->BringObjectToFront(slot);
        s.contextSlot = -1;
    } else if (id == ID_CONTEXT_MOVE_SIZE) {
        label->Shell()->SetTrackedObject(slot);
    } else if (id > ID_CONTEXT_EDIT_KIND && id <= ID_CONTEXT_EDIT_KIND + OBJ_FRAME) {
        object->HandleMessage(reinterpret_cast<INT_PTR>(main), id);
    }
}

// The object icon of the status bar follows the object under the pointer.
void UpdateStatusObjectIcon(const POINT* dots) {
    static int shown = -3;
    const int slot = dots ? HitTestObject(dots->x, dots->y) : -3;
    if (slot == shown) return;
    shown = slot;
    LabelObject* object = slot >= 0 && s.label ? s.label->At(slot) : nullptr;
    if (s.bars.showObjectIcon) s.bars.showObjectIcon(object ? object->Kind() : 0);
}
