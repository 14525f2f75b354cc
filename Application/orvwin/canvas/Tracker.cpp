// The tracking frame: state, drawing and the mouse state machine.
#include "Tracker.h"

#include "EditWnd.h"
#include "Label.h"
#include "LabelObject.h"
#include "Picture.h"
#include "Settings.h"
#include "TrackRect.h"

namespace {

struct TrackState {
    LabelObject* object = nullptr;
    int slot = -1;
    int grabbed = 0;  // 0 nothing tracked, -1 none held, 1..9
    bool dragging = false;
    RECT r = {};
    POINT last = {};
    bool shown = false;
    int handleSize = 10;
    TrackLimits limits = {};
    HPEN pen = nullptr;
    TrackBands bands = {};
};

TrackState g;

// The frame (and the eight outer handles) inverted; drawing twice erases.
void DrawTrackFrame(HDC dc, const RECT& r, bool handles) {
    if (dc) {
        HGDIOBJ oldPen = SelectObject(dc, g.pen ? g.pen : GetStockObject(BLACK_PEN));
        // A black pen shows only with NOT-XOR: XOR with black changes no pixel.
        int oldRop = SetROP2(dc, R2_NOTXORPEN);
        int oldMode = SetBkMode(dc, TRANSPARENT);
        POINT outline[] = {{r.left, r.top},
                           {r.right - 1, r.top},
                           {r.right - 1, r.bottom - 1},
                           {r.left, r.bottom - 1},
                           {r.left, r.top}};
        Polyline(dc, outline, 5);
        SetBkMode(dc, oldMode);
        SetROP2(dc, oldRop);
        SelectObject(dc, oldPen);
        if (handles) {
            const TrackBands b = ComputeTrackBands(r, g.handleSize);
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 3; ++col) {
                    if (row == 1 && col == 1) continue;
                    RECT square = {b.cols[col].left + 1, b.rows[row].top + 1, b.cols[col].left + g.handleSize,
                                   b.rows[row].top + g.handleSize};
                    InvertRect(dc, &square);
                }
        }
    }
    g.shown = !g.shown;
}

HDC CanvasDC() {
    HWND edit = EditWindow();
    return edit ? GetDC(edit) : nullptr;  // the class's own context, mapping in force
}

void DoneDC(HDC dc) {
    if (dc) ReleaseDC(EditWindow(), dc);
}

// The pixel point of lParam in dots, clamped into the printable area.
POINT PointDots(LPARAM lParam) {
    POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    if (HDC dc = CanvasDC()) {
        DPtoLP(dc, &p, 1);
        DoneDC(dc);
    }
    return ClampToPrintable(p, g.limits.width, g.limits.height);
}

void Repaint() {
    if (HWND edit = EditWindow()) {
        InvalidateRect(edit, nullptr, TRUE);
        UpdateWindow(edit);
    }
}

bool OnCameraButton(POINT p) {
    if (!g.object || g.object->Kind() != OBJ_PICTURE) return false;
    auto* picture = static_cast<PictureObject*>(g.object);
    if (!picture->HitsCameraButton(p)) return false;
    Label* label = CanvasLabel();
    picture->CaptureFromCamera(label ? label->Shell()->MainWindow() : nullptr);
    return true;
}

void Finish() {
    HDC dc = CanvasDC();
    DrawTrackFrame(dc, g.r, false);
    g.bands = ComputeTrackBands(g.r, g.handleSize);
    g.object->device = g.r;
    RECT relative;
    DeviceRectToLabel(&relative, g.r, g.limits.width, g.limits.height);
    g.object->SetLabelRect(relative);
    g.object->Recompute();
    if (Label* label = CanvasLabel()) label->MarkLabelModified();
    Repaint();
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    g.dragging = false;
    ReleaseCapture();
    DrawTrackFrame(dc, g.r, true);
    DoneDC(dc);
}

void PumpWaitingMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

int TrackedSlot() { return g.slot; }
LabelObject* TrackedObject() { return g.object; }
RECT TrackingRect() { return g.r; }
int GrabbedHandle() { return g.grabbed; }

int SetTrackedObject(int slot) {
    const int before = g.slot;
    Label* label = CanvasLabel();
    if (g.object) {
        HDC dc = CanvasDC();
        if (g.shown) DrawTrackFrame(dc, g.r, true);
        DoneDC(dc);
        g.shown = false;
        // Cleared first: releasing the capture reports its loss.
        const bool dragging = g.dragging;
        g.dragging = false;
        if (dragging) ReleaseCapture();
        g.grabbed = 0;
        g.object = nullptr;
        g.slot = -1;
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        if (g.pen) DeleteObject(g.pen);
        g.pen = nullptr;
        if (label) label->Shell()->InvalidateLabelWindow();
    }
    LabelObject* object = label ? label->At(slot) : nullptr;
    if (!object) return before;

    if (label->SelectedObject()) {
        // Typing in a text object and tracking exclude each other.
        label->SelectLabelObject(-1);
        PumpWaitingMessages();
        object = label->At(slot);
        if (!object) return before;
    }
    if (HWND edit = EditWindow()) SetFocus(edit);
    g.grabbed = -1;
    g.object = object;
    g.slot = slot;
    g.handleSize = GetSettingInt(L"ResizeHandle", 10);
    g.pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    g.limits = TrackLimits{TrackMinimum(object->minWidth), TrackMinimum(object->minHeight), label->PrintWidth(),
                           label->PrintHeight()};
    LabelRectToDevice(object->LabelRect(), &g.r, g.limits.width, g.limits.height);
    g.bands = ComputeTrackBands(g.r, g.handleSize);
    HDC dc = CanvasDC();
    g.shown = false;
    DrawTrackFrame(dc, g.r, true);
    DoneDC(dc);
    Repaint();
    return before;
}

bool SetHandlesVisible(HDC dc, bool show) {
    const bool was = g.shown;
    if (g.object && g.shown != show) DrawTrackFrame(dc, g.r, !g.dragging);
    return was;
}

void TrackerCaptureLost() {
    if (!g.object || !g.dragging) return;
    g.dragging = false;
    g.grabbed = -1;
    HDC dc = CanvasDC();
    DrawTrackFrame(dc, g.r, false);
    LabelRectToDevice(g.object->LabelRect(), &g.r, g.limits.width, g.limits.height);
    g.bands = ComputeTrackBands(g.r, g.handleSize);
    DrawTrackFrame(dc, g.r, true);
    DoneDC(dc);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

bool TrackerMouseMessage(UINT message, LPARAM lParam) {
    if (!g.object) return false;
    switch (message) {
        case WM_SETCURSOR: return true;
        case WM_MOUSEMOVE: {
            const POINT p = PointDots(lParam);
            if (!g.dragging) {
                SetCursor(LoadCursorW(nullptr, HandleCursor(HitTestHandle(g.bands, g.r, p))));
                return true;
            }
            const RECT next = DragTrackRect(g.r, g.grabbed, p, &g.last, g.limits);
            HDC dc = CanvasDC();
            DrawTrackFrame(dc, g.r, false);
            g.r = next;
            DrawTrackFrame(dc, g.r, false);
            DoneDC(dc);
            return true;
        }
        case WM_LBUTTONDOWN: {
            const POINT p = PointDots(lParam);
            if (OnCameraButton(p)) return true;
            const int hit = HitTestHandle(g.bands, g.r, p);
            if (hit == HANDLE_NONE) {
                g.grabbed = -1;
                return false;
            }
            g.grabbed = hit;
            g.dragging = true;
            g.last = p;
            HDC dc = CanvasDC();
            if (g.shown) DrawTrackFrame(dc, g.r, true);
            DrawTrackFrame(dc, g.r, false);
            DoneDC(dc);
            SetCapture(EditWindow());
            return true;
        }
        case WM_LBUTTONUP:
            if (!g.dragging) return false;
            Finish();
            return true;
    }
    return false;
}
