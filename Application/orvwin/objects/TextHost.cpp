// The text object's host window.
#include "TextHost.h"

#include "Label.h"
#include "Text.h"

namespace {

int g_registrations = 0;  // the class is the process's, registered once

Label* HostLabel(HWND window) { return reinterpret_cast<Label*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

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
            EndPaint(window, &ps);
            return 0;
        }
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
