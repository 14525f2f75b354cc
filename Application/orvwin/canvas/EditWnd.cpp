// The label edit window: class, placement, painting, clicks, the Delete key,
// the context menu and the rubber band of the insertion tool.
#include "EditWnd.h"

#include <memory>

#include "Capture.h"
#include "Label.h"
#include "LangResources.h"
#include "LabelObject.h"
#include "Picture.h"
#include "Text.h"
#include "TrackRect.h"
#include "orvutil.h"

namespace {

// The object kinds the user can insert. Each value is also the offset of its cursor resource from
// IDCUR_INSERT_BASE and the index of that cursor in cursors_, so a new kind needs all three to
// agree.
const int kTools[] = {1, 2, 3, 4, 6, 8};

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

POINT LParamPoint(LPARAM lParam) {
    // The casts to short keep the sign. While the mouse is captured it can be left of or above the
    // window, and a low word of 0xFFFB must then give -5, not 65531.
    return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

// The band is inverted, so drawing it twice erases it.
void DrawBand(HWND window, POINT a, POINT b) {
    // The points are label dots. The window class has CS_OWNDC, so the mapping set by SetMapping
    // is still in force in this DC.
    orv::WindowDC dc(window);
    if (!dc) return;
    int old = SetROP2(dc.get(), R2_NOT);
    // Polyline does not close a figure by itself, so the first corner is repeated as the fifth
    // point.
    POINT outline[] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}, {a.x, a.y}};
    Polyline(dc.get(), outline, 5);
    SetROP2(dc.get(), old);
}

}  // namespace

Canvas::Canvas(HINSTANCE resources) : resources_(resources), tracker_(*this) {}

// Turns window pixels into label dots through the mapping that SetMapping left in the window's own
// DC. The result is right only while that mapping matches the label's current geometry.
POINT Canvas::ToDots(POINT p) const {
    orv::WindowDC dc(window_);
    DPtoLP(dc.get(), &p, 1);
    return p;
}

// Falls back to 1 without a label or with a divisor of zero or less, so ClickIntoEditor can divide
// by it unchecked.
int Canvas::Divisor() const { return label_ && label_->Geometry().divisor > 0 ? label_->Geometry().divisor : 1; }

void Canvas::CheckPointerButton() {
    if (bars_.checkToolButton) bars_.checkToolButton(ID_TOOL_POINTER, true);
}

// The rubber band of the insertion tool; whether it consumed the message.
bool Canvas::BandMessage(UINT message, LPARAM lParam) {
    if (!label_) return false;
    if (message != WM_LBUTTONDOWN && message != WM_MOUSEMOVE && message != WM_LBUTTONUP) return false;
    // The point is limited to the printable area before use, so a drag past the label's edge
    // leaves the band's corner at that edge.
    const POINT p = ClampToPrintable(ToDots(LParamPoint(lParam)), label_->PrintWidth(), label_->PrintHeight());
    switch (message) {
        case WM_LBUTTONDOWN:
            // A second press during a drag is swallowed; it would otherwise move the anchor and
            // leave the drawn band on the screen.
            if (capturing_) return true;
            SetCapture(window_);
            capturing_ = true;
            // Both corners start equal and are drawn at once. The first mouse move can then erase
            // the previous band like any later one.
            anchor_ = previous_ = p;
            DrawBand(window_, anchor_, previous_);
            return true;
        case WM_MOUSEMOVE:
            if (!capturing_) return false;
            // Erase, then draw, then remember: previous_ must name the band that is on the screen
            // now, because the next inversion has to hit exactly the same pixels.
            DrawBand(window_, anchor_, previous_);
            DrawBand(window_, anchor_, p);
            previous_ = p;
            return true;
        case WM_LBUTTONUP: {
            if (!capturing_) return false;
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once. With the flag
            // still set, BandCaptureLost would erase the band and the DrawBand below would bring
            // it back.
            capturing_ = false;
            SetCursor(LoadCursorW(nullptr, IDC_ARROW));
            ReleaseCapture();
            DrawBand(window_, anchor_, previous_);
            RECT band = OrderedBand(anchor_, previous_);
            // A click without a drag spans no area and adds no object, yet the tool is put away
            // below all the same.
            if (band.right > band.left && band.bottom > band.top) {
                if (LabelObject* object = label_->AddObjectToCurrentLabel(tool_, true, &band))
                    label_->SendObjectToBack(object->Slot());
            }
            CheckPointerButton();
            // Cleared last because AddObjectToCurrentLabel above still needs the kind. One arming
            // is good for one band.
            tool_ = 0;
            return true;
        }
    }
    return false;
}

// The mouse went to another window before the button came up: the band is
// dropped, the tool stays armed.
void Canvas::BandCaptureLost() {
    // Also reached through the ReleaseCapture of a normal button-up, where the band is already
    // finished and nothing may be drawn.
    if (!capturing_) return;
    capturing_ = false;
    DrawBand(window_, anchor_, previous_);
}

void Canvas::Paint() {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even when there is nothing to draw; they validate the window,
    // and without them WM_PAINT would keep coming.
    HDC dc = BeginPaint(window_, &ps);
    // The handles come off before the label is drawn over them. The result decides whether they
    // are put back at the end.
    const bool shown = tracker_.Object() ? tracker_.SetHandlesVisible(dc, false) : false;
    Label* label = label_;
    if (painting_ && label) {
        const LabelGeometry& g = label->Geometry();
        RECT all = {0, 0, g.width, g.height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        orv::UniquePen pen(CreatePen(PS_SOLID, 1, RGB(192, 192, 192)));
        {
            // This inner block ends before pen is destroyed, so the guards let go of the pen
            // first; GDI does not properly delete a pen that is still selected.
            orv::SelectGuard usePen(dc, pen.get());
            orv::SelectGuard noBrush(dc, GetStockObject(NULL_BRUSH));
            const bool outlines = label->DesignerSettings().gen.bShowOutlines != 0;
            // Slots are drawn in ascending order, so where objects overlap the higher slot ends up
            // on top. Each outline is drawn before its object and may be covered by it.
            for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot) {
                LabelObject* object = label->At(slot);
                if (!object) continue;
                if (outlines) {
                    const RECT& d = object->device;
                    Rectangle(dc, d.left, d.top, d.right, d.bottom);
                }
                object->Draw(dc, FALSE);
            }
        }
        // The margin is hatched after the objects, so it shows over the parts of them that reach
        // into it.
        if (HRGN margin = label->MarginRegion()) FillRgn(dc, margin, hatch_.get());

        LabelHeader& header = label->Header();
        // The label's header keeps the settings' bit once its notice was
        // posted: the notice comes once per label.
        if (header.fFoldOver && !(label->DesignerSettings().gen.dwFlags & GF_NO_FOLDOVER_NOTICE) &&
            !(header.dwFlags & GF_NO_FOLDOVER_NOTICE)) {
            // Posted, not sent, so the parent handles the notice after this paint instead of in
            // the middle of it.
            PostMessageW(GetParent(window_), WM_FOLDOVER_NOTICE, 0, 0);
            header.dwFlags |= GF_NO_FOLDOVER_NOTICE;
        }
    }
    if (shown) tracker_.SetHandlesVisible(dc, true);
    EndPaint(window_, &ps);
}

// The click forwarded to a text object's editor, so the caret lands there.
void Canvas::ClickIntoEditor(TextObject* text, WPARAM keys, POINT pixel) {
    // Works on the window pixel of the click: it is mapped through the host's DC if there is a
    // host, then made relative to the text object. Without an engine window nothing is sent.
    TextEditor* editor = text->Editor();
    HWND engine = editor ? editor->EngineWindow() : nullptr;
    if (!engine) return;
    if (HWND host = text->HostWindow()) {
        orv::WindowDC dc(host);
        DPtoLP(dc.get(), &pixel, 1);
    }
    const LabelGeometry& g = label_->Geometry();
    // Origin and object position are in dots, so they are divided before being subtracted. With
    // originX 10, device.left 290 and a divisor of 3, 100 is taken from pixel.x.
    pixel.x -= (g.originX + text->device.left) / Divisor();
    pixel.y -= (g.originY + text->device.top) / Divisor();
    const LPARAM at = MAKELPARAM(pixel.x, pixel.y);
    // The button-up follows at once, so the engine sees a whole click and is not left in the
    // middle of a drag selection.
    SendMessageW(engine, WM_LBUTTONDOWN, keys, at);
    SendMessageW(engine, WM_LBUTTONUP, keys, at);
}

void Canvas::LeftClick(WPARAM keys, LPARAM lParam, bool twice) {
    if (CaptureBusy()) return;  // a snapshot or capture is waiting for the user
    Label* label = label_;
    if (!label) return;
    const POINT pixel = LParamPoint(lParam);
    const POINT p = ToDots(pixel);
    const int slot = HitTestObject(p.x, p.y);
    ShellServices* shell = label->Shell();
    // A click on no object ends both states an object can be in: tracked with handles, and
    // selected for editing.
    if (slot < 0) {
        shell->SetTrackedObject(-1);
        label->SelectLabelObject(-1);
        return;
    }
    LabelObject* object = label->At(slot);
    if (twice) {
        // Tracking ends before editing starts. The object is then selected, unless it already is,
        // before it receives OBJMSG_EDIT.
        shell->SetTrackedObject(-1);
        if (label->SelectedIndex() != slot) label->SelectLabelObject(slot);
        object->HandleMessage(reinterpret_cast<INT_PTR>(window_), OBJMSG_EDIT);
        return;
    }
    switch (object->Kind()) {
        case OBJ_PICTURE: {
            auto* picture = static_cast<PictureObject*>(object);
            // The camera button lies within the picture, so it is tested first; a click elsewhere
            // on the picture puts the handles on it.
            if (picture->HitsCameraButton(p))
                picture->CaptureFromCamera(shell->MainWindow());
            else
                shell->SetTrackedObject(slot);
            break;
        }
        case OBJ_FORMAT_TEXT:
        case OBJ_ADDRESS_TEXT:
            // The text object is selected and recomputed before the click is passed on, as
            // ClickIntoEditor needs its editor's engine window and its current position.
            label->SelectLabelObject(slot);
            object->Recompute();
            ClickIntoEditor(static_cast<TextObject*>(object), keys, pixel);
            break;
        default: shell->SetTrackedObject(slot); break;
    }
}

void Canvas::DeleteKey() {
    Label* label = label_;
    if (!label) return;
    // The selection is ended before the deletion, and the slot to delete is the one
    // SelectLabelObject returns, not the index read before. A negative result deletes nothing
    // here.
    int slot = label->SelectedIndex() >= 0 ? label->SelectLabelObject(-1) : -1;
    // The tracked object is the second choice, used when ending the selection gave no slot.
    if (slot < 0 && tracker_.Slot() >= 0) slot = label->Shell()->SetTrackedObject(-1);
    if (slot >= 0) label->DeleteLabelObject(slot);
}

void Canvas::SetLabel(Label* label) {
    // Tracking stops while label_ still points to the old label, since the tracked object belongs
    // to it. Setting the same label again keeps the handles.
    if (label != label_ && tracker_.Object()) tracker_.Track(-1);
    label_ = label;
}

// A kind missing from kTools, such as 5, disarms the tool. A nonzero tool_ is therefore a valid
// index into cursors_.
void Canvas::SetInsertTool(int kind) { tool_ = IsTool(kind) ? kind : 0; }

void Canvas::CancelInsertTool() {
    if (!tool_) return;
    CheckPointerButton();
    tool_ = 0;
}

HWND Canvas::Create(HWND main, HINSTANCE resources) {
    WNDCLASSW wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_OWNDC;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = EDIT_WINDOW_CLASS;
    // A class left registered by an earlier call is no failure, so Create can run more than once.
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        MessageBoxW(nullptr, L"hwndEditor == NULL", nullptr, MB_OK);
        return nullptr;
    }
    // The window takes the canvas over at WM_NCCREATE and deletes it at
    // WM_NCDESTROY; one that never got it leaves it here to be freed.
    std::unique_ptr<Canvas> made(new Canvas(resources));
    // Not transparent: the main window, which clips its children, then
    // never paints its frame over the label after the canvas drew it (a
    // text let go in a command paints the canvas at once, the main window
    // later).
    HWND window = CreateWindowExW(0, EDIT_WINDOW_CLASS, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                                  main, nullptr, GetModuleHandleW(nullptr), &made);
    if (!window) {
        MessageBoxW(nullptr, L"hwndEditor == NULL", nullptr, MB_OK);
        return nullptr;
    }
    return window;
}

Canvas* Canvas::Of(HWND window) {
    // The window procedure is compared first because another class may keep something quite
    // different in GWLP_USERDATA, which must not be read as a Canvas.
    if (!window || GetWindowLongPtrW(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&Canvas::WndProc))
        return nullptr;
    return reinterpret_cast<Canvas*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Stores the label's mapping in the window's own DC, where it stays for painting, hit tests and
// the band. It must run again when the label or its geometry changes.
void Canvas::SetMapping() {
    if (!window_ || !label_) return;
    orv::WindowDC dc(window_);
    if (!dc) return;
    MapLabelToScreen(dc.get(), label_->Geometry());
}

void Canvas::Place(const LabelGeometry& g) {
    if (!window_) return;
    SetWindowPos(window_, nullptr, g.screenRect.left, g.screenRect.top, g.screenWidth, g.screenHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetMapping();
}

int Canvas::HitTestObject(int x, int y) const {
    Label* label = label_;
    if (!label) return HIT_NOTHING;
    // Empty slots keep a null rectangle, so an index in this array is still the slot number.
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
    // The table carries no length: it must end with a row whose flags are CONTEXT_MENU_END. A row
    // without a string id becomes a separator.
    for (const ContextMenuRow* row = table; row->flags != CONTEXT_MENU_END; ++row) {
        if (!row->stringId)
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuW(menu, MF_STRING | row->flags, row->command, GetResourceString(static_cast<int>(row->stringId)));
    }
    return menu;
}

const ContextMenuRow* CanvasContextMenu() { return kCanvasMenu; }

void Canvas::TrackTablePopupMenu(const ContextMenuRow* table, HWND owner, int x, int y) {
    orv::UniqueMenu menu(BuildTablePopupMenu(table));
    if (!menu) return;
    // Without TPM_RETURNCMD the choice reaches owner as a posted WM_COMMAND after this call
    // returns. That is why contextSlot_ has to outlive the menu.
    TrackPopupMenu(menu.get(), TPM_RIGHTBUTTON, x, y, 0, owner, nullptr);
    menu.reset();
    if (window_) InvalidateRect(window_, nullptr, TRUE);
    if (owner) UpdateWindow(owner);
}

void Canvas::ShowObjectContextMenu(HWND main, int x, int y) {
    Label* label = label_;
    if (!label || !window_) return;
    POINT p = {x, y};
    // The menu position comes in screen pixels: first to the window's pixels, then to dots for the
    // hit test. The menu itself still opens at the original x and y.
    ScreenToClient(window_, &p);
    p = ToDots(p);
    const int slot = HitTestObject(p.x, p.y);
    if (LabelObject* object = slot >= 0 ? label->At(slot) : nullptr) {
        label->SelectLabelObject(-1);
        // Remembered for OnContextMenuCommand, which gets only the command id and not the object
        // it was meant for.
        contextSlot_ = slot;
        TrackTablePopupMenu(object->ContextMenu(window_), main, x, y);
    } else {
        TrackTablePopupMenu(kCanvasMenu, main, x, y);
    }
}

bool Canvas::ShowMenuAt(HWND main, POINT screen) {
    RECT edit;
    if (!label_ || !window_ || !GetWindowRect(window_, &edit) || !PtInRect(&edit, screen)) return false;
    ShowObjectContextMenu(main, screen.x, screen.y);
    return true;
}

LRESULT CALLBACK Canvas::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* made = static_cast<std::unique_ptr<Canvas>*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        if (made && *made) {
            // From here the window owns the canvas. Create's pointer is now empty, so it will not
            // free the canvas a second time.
            Canvas* canvas = made->release();
            // Set here because WM_CREATE is handled before CreateWindowExW returns the handle to
            // Create.
            canvas->window_ = window;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(canvas));
        }
    }
    Canvas* canvas = reinterpret_cast<Canvas*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!canvas) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // Cleared before the deletion, so a later message or a call of Of finds null instead of a
        // freed canvas.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete canvas;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return canvas->Handle(message, wParam, lParam);
}

LRESULT Canvas::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND window = window_;
    if (message == WM_CAPTURECHANGED) {
        // lParam is the window gaining the capture. When it is this one, a drag is just starting
        // and must not be cancelled.
        if (reinterpret_cast<HWND>(lParam) != window) {
            BandCaptureLost();
            tracker_.CaptureLost();
        }
        return 0;
    }
    // The order sets who gets the mouse: an armed tool first, then the tracker with its handles,
    // and the cases below for what both let pass. A click while a tool is armed thus draws a band
    // and selects nothing.
    if (tool_ && BandMessage(message, lParam)) return 0;
    if (tracker_.MouseMessage(message, lParam)) return 0;
    switch (message) {
        case WM_CREATE:
            // Without a resource module the cursors stay null, and WM_MOUSEMOVE shows the arrow
            // instead.
            for (int tool : kTools)
                cursors_[tool] =
                    resources_ ? LoadCursorW(resources_, MAKEINTRESOURCEW(IDCUR_INSERT_BASE + tool)) : nullptr;
            hatch_.reset(CreateHatchBrush(HS_FDIAGONAL, RGB(192, 192, 192)));
            return 0;
        case WM_DESTROY: hatch_.reset(); return 0;
        case WM_SIZE:
        case WM_KILLFOCUS:
        case WM_COMMAND:
        case WM_LBUTTONUP: return 0;
        case WM_SETFOCUS: {
            LabelObject* selected = label_ ? label_->SelectedObject() : nullptr;
            // The focus moves on to the engine of a selected text object so that typing goes
            // there. Otherwise the canvas keeps it and receives the Delete key itself.
            if (selected && selected->Selected() &&
                (selected->Kind() == OBJ_FORMAT_TEXT || selected->Kind() == OBJ_ADDRESS_TEXT)) {
                TextEditor* editor = static_cast<TextObject*>(selected)->Editor();
                if (editor && editor->EngineWindow()) SetFocus(editor->EngineWindow());
            }
            return 0;
        }
        case WM_PAINT: Paint(); return 0;
        case WM_MOUSEMOVE: {
            POINT p = ToDots(LParamPoint(lParam));
            if (label_) label_->Shell()->UpdateStatusObjectIcon(&p);
            HCURSOR cursor = IsTool(tool_) ? cursors_[tool_] : nullptr;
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
        case WM_LBUTTONDOWN: LeftClick(wParam, lParam, false); return 0;
        case WM_LBUTTONDBLCLK: LeftClick(wParam, lParam, true); return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Canvas::OnContextMenuCommand(HWND main, int id) {
    Label* label = label_;
    const int slot = contextSlot_;
    LabelObject* object = label ? label->At(slot) : nullptr;
    if (!object) return;
    if (id == ID_CONTEXT_DELETE || id == ID_CONTEXT_TO_FRONT) {
        // Selection and tracking both refer to the object by slot, so they end before the slots
        // change.
        if (label->SelectedIndex() == slot) label->SelectLabelObject(-1);
        if (tracker_.Slot() == slot) label->Shell()->SetTrackedObject(-1);
        if (id == ID_CONTEXT_DELETE)
            label->DeleteLabelObject(slot);
        else
            label->BringObjectToFront(slot);
        // The slot may now be empty or hold another object, so the remembered number is dropped.
        contextSlot_ = -1;
    } else if (id == ID_CONTEXT_MOVE_SIZE) {
        label->Shell()->SetTrackedObject(slot);
    } else if (id > ID_CONTEXT_EDIT_KIND && id <= ID_CONTEXT_EDIT_KIND + OBJ_FRAME) {
        object->HandleMessage(reinterpret_cast<INT_PTR>(main), id);
    }
}

// The object icon of the status bar follows the object under the pointer.
void Canvas::UpdateStatusObjectIcon(const POINT* dots) {
    // Without a point the slot is -3, which shows kind 0 as a miss does.
    const int slot = dots ? HitTestObject(dots->x, dots->y) : -3;
    // Mouse moves within one object give the same slot, so the status bar is left alone until the
    // slot changes.
    if (slot == iconShown_) return;
    iconShown_ = slot;
    LabelObject* object = slot >= 0 && label_ ? label_->At(slot) : nullptr;
    if (bars_.showObjectIcon) bars_.showObjectIcon(object ? object->Kind() : 0);
}
