// The tracking frame: state, drawing and the mouse state machine.
#include "Tracker.h"

#include <optional>

#include "EditWnd.h"
#include "Label.h"
#include "LabelObject.h"
#include "Picture.h"
#include "Settings.h"
#include "TrackRect.h"

namespace {

// Only the canvas's own messages (the text let go, its host window): a
// command, a close or a client's message waiting for the main window runs
// after the tracking has begun, not inside it, where it could end the
// window the tracker belongs to.
void PumpWaitingMessages(HWND canvas) {
    if (!canvas) return;
    MSG msg;
    while (PeekMessageW(&msg, canvas, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The edit window's own context (its class's: the mapping is in force),
// released on exit; none without a window.
class CanvasDc {
public:
    explicit CanvasDc(HWND edit) {
        if (edit) dc_.emplace(edit);
    }
    HDC get() const { return dc_ ? dc_->get() : nullptr; }

private:
    std::optional<orv::WindowDC> dc_;
};

}  // namespace

// The frame (and the eight outer handles) inverted; drawing twice erases.
void Tracker::DrawFrame(HDC dc, const RECT& r, bool handles) {
    if (dc) {
        HGDIOBJ oldPen = SelectObject(dc, pen_ ? pen_.get() : GetStockObject(BLACK_PEN));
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
            const TrackBands b = ComputeTrackBands(r, handleSize_);
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 3; ++col) {
                    if (row == 1 && col == 1) continue;
                    RECT square = {b.cols[col].left + 1, b.rows[row].top + 1, b.cols[col].left + handleSize_,
                                   b.rows[row].top + handleSize_};
                    InvertRect(dc, &square);
                }
        }
    }
    shown_ = !shown_;
}

// The pixel point of lParam in dots, clamped into the printable area.
POINT Tracker::PointDots(LPARAM lParam) const {
    POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    CanvasDc dc(canvas_.Window());
    if (dc.get()) DPtoLP(dc.get(), &p, 1);
    return ClampToPrintable(p, limits_.width, limits_.height);
}

void Tracker::Repaint() const {
    if (HWND edit = canvas_.Window()) {
        InvalidateRect(edit, nullptr, TRUE);
        UpdateWindow(edit);
    }
}

bool Tracker::OnCameraButton(POINT p) {
    if (!object_ || object_->Kind() != OBJ_PICTURE) return false;
    auto* picture = static_cast<PictureObject*>(object_);
    if (!picture->HitsCameraButton(p)) return false;
    Label* label = canvas_.GetLabel();
    picture->CaptureFromCamera(label ? label->Shell()->MainWindow() : nullptr);
    return true;
}

void Tracker::Finish() {
    CanvasDc dc(canvas_.Window());
    DrawFrame(dc.get(), r_, false);
    bands_ = ComputeTrackBands(r_, handleSize_);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    // The mouse is let go first: what the object says about its new shape
    // (a box) comes after the button is up, with the mouse free.
    dragging_ = false;
    ReleaseCapture();
    // A click that moved nothing changes nothing.
    if (!EqualRect(&r_, &start_)) {
        object_->device = r_;
        RECT relative;
        DeviceRectToLabel(&relative, r_, limits_.width, limits_.height);
        object_->SetLabelRect(relative);
        object_->Recompute();
        if (Label* label = canvas_.GetLabel()) label->MarkLabelModified();
        Repaint();
    }
    DrawFrame(dc.get(), r_, true);
}

int Tracker::Track(int slot) {
    const int before = slot_;
    Label* label = canvas_.GetLabel();
    if (object_) {
        if (shown_) DrawFrame(CanvasDc(canvas_.Window()).get(), r_, true);
        shown_ = false;
        // Cleared first: releasing the capture reports its loss.
        const bool dragging = dragging_;
        dragging_ = false;
        if (dragging) ReleaseCapture();
        grabbed_ = 0;
        object_ = nullptr;
        slot_ = -1;
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        pen_.reset();
        if (label) label->Shell()->InvalidateLabelWindow();
    }
    LabelObject* object = label ? label->At(slot) : nullptr;
    if (!object) return before;

    if (label->SelectedObject()) {
        // Typing in a text object and tracking exclude each other.
        label->SelectLabelObject(-1);
        PumpWaitingMessages(canvas_.Window());
        object = label->At(slot);
        if (!object) return before;
    }
    if (HWND edit = canvas_.Window()) SetFocus(edit);
    grabbed_ = -1;
    object_ = object;
    slot_ = slot;
    handleSize_ = GetSettingInt(L"ResizeHandle", 10);
    pen_.reset(CreatePen(PS_DOT, 1, RGB(0, 0, 0)));
    limits_ = TrackLimits{TrackMinimum(object->minWidth), TrackMinimum(object->minHeight), label->PrintWidth(),
                          label->PrintHeight()};
    LabelRectToDevice(object->LabelRect(), &r_, limits_.width, limits_.height);
    bands_ = ComputeTrackBands(r_, handleSize_);
    CanvasDc dc(canvas_.Window());
    shown_ = false;
    DrawFrame(dc.get(), r_, true);
    Repaint();
    return before;
}

bool Tracker::SetHandlesVisible(HDC dc, bool show) {
    const bool was = shown_;
    if (object_ && shown_ != show) DrawFrame(dc, r_, !dragging_);
    return was;
}

void Tracker::CaptureLost() {
    if (!object_ || !dragging_) return;
    dragging_ = false;
    grabbed_ = -1;
    CanvasDc dc(canvas_.Window());
    DrawFrame(dc.get(), r_, false);
    LabelRectToDevice(object_->LabelRect(), &r_, limits_.width, limits_.height);
    bands_ = ComputeTrackBands(r_, handleSize_);
    DrawFrame(dc.get(), r_, true);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

bool Tracker::MouseMessage(UINT message, LPARAM lParam) {
    if (!object_) return false;
    switch (message) {
        case WM_SETCURSOR: return true;
        case WM_MOUSEMOVE: {
            const POINT p = PointDots(lParam);
            if (!dragging_) {
                SetCursor(LoadCursorW(nullptr, HandleCursor(HitTestHandle(bands_, r_, p))));
                return true;
            }
            const RECT next = DragTrackRect(r_, grabbed_, p, &last_, limits_);
            CanvasDc dc(canvas_.Window());
            DrawFrame(dc.get(), r_, false);
            r_ = next;
            DrawFrame(dc.get(), r_, false);
            return true;
        }
        case WM_LBUTTONDOWN: {
            const POINT p = PointDots(lParam);
            if (OnCameraButton(p)) return true;
            const int hit = HitTestHandle(bands_, r_, p);
            if (hit == HANDLE_NONE) {
                grabbed_ = -1;
                return false;
            }
            grabbed_ = hit;
            dragging_ = true;
            last_ = p;
            start_ = r_;
            CanvasDc dc(canvas_.Window());
            if (shown_) DrawFrame(dc.get(), r_, true);
            DrawFrame(dc.get(), r_, false);
            SetCapture(canvas_.Window());
            return true;
        }
        case WM_LBUTTONUP:
            if (!dragging_) return false;
            Finish();
            return true;
    }
    return false;
}
