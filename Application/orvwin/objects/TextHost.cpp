// The text object's host window.
#include "TextHost.h"

#include "Label.h"
#include "OrvHandle.h"
#include "Text.h"
#include "TrackRect.h"

namespace {

int g_registrations = 0;  // the class is the process's, registered once

Label* HostLabel(HWND window) { return reinterpret_cast<Label*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

// The text object whose editor the host window holds.
TextObject* HostedText(HWND host, Label* label) {
    for (int slot = 0; label && slot < LABEL_OBJECT_SLOTS; ++slot) {
        LabelObject* object = label->At(slot);
        if (object && (object->Kind() == OBJ_FORMAT_TEXT || object->Kind() == OBJ_ADDRESS_TEXT) &&
            static_cast<TextObject*>(object)->HostWindow() == host)
            return static_cast<TextObject*>(object);
    }
    return nullptr;
}

// Whether the mouse at a screen point goes to another object of the label
// than the text being edited, as a click on the canvas would: the editing
// surface lets it through to the canvas there.
bool PassesPoint(HWND host, LPARAM screen) {
    Label* label = HostLabel(host);
    TextObject* text = HostedText(host, label);
    HWND canvas = text ? label->Shell()->LabelEditWindow() : nullptr;
    if (!canvas) return false;
    POINT p = {static_cast<short>(LOWORD(screen)), static_cast<short>(HIWORD(screen))};
    ScreenToClient(canvas, &p);
    {
        orv::WindowDC dc(canvas);  // the canvas keeps its label mapping in its own DC
        DPtoLP(dc.get(), &p, 1);
    }
    const RECT* rects[LABEL_OBJECT_SLOTS] = {};
    for (int i = 0; i < LABEL_OBJECT_SLOTS; ++i)
        if (LabelObject* object = label->At(i)) rects[i] = &object->device;
    const int slot = HitTestSlots(rects, label->SelectedIndex(), p, false);
    return slot >= 0 && label->At(slot) != text;
}

// The label's other objects drawn over what a window of the host shows (its
// DC), where the canvas under it would show them: the editing surface hides
// none of them. Objects draw their ink only, so over or under the text
// looks alike.
void DrawOtherObjects(HWND host, HWND window, HDC dc) {
    Label* label = HostLabel(host);
    TextObject* text = HostedText(host, label);
    HWND canvas = text ? label->Shell()->LabelEditWindow() : nullptr;
    if (!canvas || !dc) return;
    POINT at = {0, 0};
    MapWindowPoints(window, canvas, &at, 1);
    const int saved = SaveDC(dc);
    MapLabelToScreen(dc, label->Geometry(), at);
    for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot) {
        LabelObject* object = label->At(slot);
        if (object && object != text) object->Draw(dc, FALSE);
    }
    RestoreDC(dc, saved);
}

bool RegisterHostClass() {
    if (g_registrations) return true;
    WNDCLASSW wc = {};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC;
    wc.lpfnWndProc = HostWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = TEXT_HOST_CLASS;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    ++g_registrations;
    return true;
}

}  // namespace

int HostWindowClassRegistrations() { return g_registrations; }

HWND CreateHostWindow(HWND parent, int width, int height, int, Label* label) {
    HWND window = nullptr;
    if (RegisterHostClass())
        window = CreateWindowExW(WS_EX_WINDOWEDGE, TEXT_HOST_CLASS, nullptr, WS_CHILD | WS_BORDER, 0, 0, width, height,
                                 parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window) {
        MessageBoxW(nullptr, L"hwndRedWin == NULL", nullptr, MB_OK);
        return nullptr;
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(label));
    return window;
}

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Label* label = HostLabel(window);
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            PaintPostalBand(nullptr, label, dc);
            DrawOtherObjects(window, window, dc);
            EndPaint(window, &ps);
            return 0;
        }
        case WM_EDITOR_PAINTED:
            // The engine window, the host's child, has drawn its text.
            if (HWND engine = GetWindow(window, GW_CHILD))
                DrawOtherObjects(window, engine, reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_NCHITTEST:
            if (PassesPoint(window, lParam)) return HTTRANSPARENT;
            break;
        case WM_EDITOR_PASSES_POINT: return PassesPoint(window, lParam) ? 1 : 0;
        case WM_SETFOCUS:
            if (label) label->Shell()->FocusEditWindow();
            return 0;
        case WM_CONTEXTMENU: {
            if (!label) return 0;
            const int index = label->SelectedIndex();
            label->SelectLabelObject(-1);
            LabelObject* object = label->At(index);
            if (!object) return 0;
            const ContextMenuRow* table = object->ContextMenu(reinterpret_cast<HWND>(wParam));
            POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            label->Shell()->TrackContextMenu(object, table, at);
            return 0;
        }
        case WM_TEXT_HOST_MOUSEMOVE: {
            LabelObject* object = label ? label->SelectedObject() : nullptr;
            if (object) {
                POINT dots = {object->device.left + 1, object->device.top + 1};
                label->Shell()->UpdateStatusObjectIcon(&dots);
            }
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
