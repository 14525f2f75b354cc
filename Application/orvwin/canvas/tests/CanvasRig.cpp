/*
 * Runs a label canvas in a real window on its own thread and drives it with system mouse and
 * keyboard input. The constructor starts the thread and waits for its start event; Run builds the
 * windows and the label, signals, then pumps messages until WM_QUIT. The test thread reaches
 * canvas and label through OnUi, which sends a function to the main window to run there. Shell
 * calls made by the label go through CanvasShell to the canvas found from its edit handle. The
 * free functions at the end read pixels from the screen and write them as a bitmap file.
 */
#include "CanvasRig.h"

#include <cstring>

#include "OrvTest.h"
#include "UiInput.h"

namespace {

const UINT kRunOnUi = WM_APP + 7;
const wchar_t kMainClass[] = L"CanvasRigMain";

}  // namespace

// The rig pointer arrives with WM_NCCREATE and is kept in the window's user data. Messages sent
// before that find a null rig, hence the checks below.
LRESULT CALLBACK CanvasRig::MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* rig = reinterpret_cast<CanvasRig*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case kRunOnUi: (*reinterpret_cast<const std::function<void()>*>(lParam))(); return 0;
        case WM_FOLDOVER_NOTICE:
            if (rig) ++rig->foldOverNotices_;
            return 0;
        case WM_CONTEXTMENU:
            // The position is a pair of signed 16-bit values: 0xFFEC must be read as -20, not
            // 65516, on a monitor left of or above the primary one.
            if (Canvas* canvas = rig ? rig->TheCanvas() : nullptr)
                canvas->ShowMenuAt(window,
                                   POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND CanvasShell::LabelEditWindow() { return TheCanvas() ? edit : nullptr; }

void CanvasShell::ResetWindowSize(const LabelGeometry& geometry) {
    ++windowResets;
    if (Canvas* canvas = TheCanvas()) canvas->Place(geometry);
}

void CanvasShell::InvalidateLabelWindow() {
    ++labelWindowRepaints;
    if (TheCanvas()) InvalidateRect(edit, nullptr, TRUE);
}

// The slot recorded is the one the tracker reports afterwards, not the argument. Without a canvas
// the result is -1 and trackedSlot keeps its value.
int CanvasShell::SetTrackedObject(int slot) {
    Canvas* canvas = TheCanvas();
    if (!canvas) return -1;
    const int before = canvas->Tracking().Track(slot);
    trackedSlot = canvas->Tracking().Slot();
    return before;
}

void CanvasShell::UpdateStatusObjectIcon(const POINT* dots) {
    ShellRecorder::UpdateStatusObjectIcon(dots);
    if (Canvas* canvas = TheCanvas()) canvas->UpdateStatusObjectIcon(dots);
}

void CanvasShell::FocusEditWindow() {
    ShellRecorder::FocusEditWindow();
    if (TheCanvas()) SetFocus(edit);
}

CanvasRig::CanvasRig(POINT origin)
    : catalogue_(LabelTypeGroup(54, 104) + L"-" + LabelTypeGroup(50, 100) + L"-" + LabelTypeGroup(2, 2),
                 L"Canvas label"),
      origin_(origin) {
    shell_.store.settings.gen.bPortrait = 1;  // the label as catalogued
    shell_.store.settings.gen.bShowOutlines = 0;
    // A manual-reset event, made before the thread because Run signals it.
    started_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(
        nullptr, 0,
        [](LPVOID self) -> DWORD {
            static_cast<CanvasRig*>(self)->Run();
            return 0;
        },
        this, 0, &threadId_);
    WaitForSingleObject(started_, 30000);
}

void CanvasRig::Run() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = MainProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = kMainClass;
    RegisterClassW(&wc);
    main_ = CreateWindowExW(WS_EX_TOPMOST, kMainClass, L"Canvas", WS_POPUP | WS_CLIPCHILDREN, origin_.x, origin_.y, 700,
                            700, nullptr, nullptr, wc.hInstance, this);
    // The shell gets its handles before the label is built, so that whatever the label asks of the
    // shell already finds the canvas.
    shell_.mainWindow = main_;
    edit_ = main_ ? Canvas::Create(main_, GetModuleHandleW(nullptr)) : nullptr;
    shell_.edit = edit_;
    if (Canvas* canvas = TheCanvas()) {
        label_.reset(new Label(&shell_, nullptr, true));
        canvas->SetLabel(label_.get());
        canvas->Place(label_->Geometry());
        canvas->SetPaintingAllowed(true);
        ShowWindow(main_, SW_SHOW);
        SetForegroundWindow(main_);
        UpdateWindow(main_);
        ready_ = label_->PrintWidth() == 400 && label_->PrintHeight() == 800;
    }
    // Signalled even when no window could be made, so the constructor need not sit out its 30
    // seconds; ready_ then stays false.
    SetEvent(started_);
    MSG msg;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; the comparison ends the loop on both.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Counted as the press leaves the queue, before the canvas handles it, so Key can see a
        // press that has no effect.
        if (msg.message == WM_KEYDOWN && msg.hwnd == edit_) ++keyDowns_;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The canvas lets go of the label before the label is freed. The window is destroyed here
    // because only the thread that created it may do so.
    if (Canvas* canvas = TheCanvas()) canvas->SetLabel(nullptr);
    label_.reset();
    if (main_) DestroyWindow(main_);
}

CanvasRig::~CanvasRig() {
    if (thread_) {
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        WaitForSingleObject(thread_, 30000);
        CloseHandle(thread_);
    }
    if (started_) CloseHandle(started_);
}

// The caller blocks while f runs, for up to 60 seconds, which is why f may write to the caller's
// locals by reference.
void CanvasRig::OnUi(const std::function<void()>& f) {
    DWORD_PTR r;
    SendMessageTimeoutW(main_, kRunOnUi, 0, reinterpret_cast<LPARAM>(&f), SMTO_NORMAL, 60000, &r);
}

// No mapping is set here: the conversion relies on the edit window's device context already
// carrying the one for label dots.
POINT CanvasRig::ScreenOf(POINT dots) {
    POINT p = dots;
    OnUi([&] {
        HDC dc = GetDC(edit_);
        LPtoDP(dc, &p, 1);
        ReleaseDC(edit_, dc);
        ClientToScreen(edit_, &p);
    });
    return p;
}

int CanvasRig::AddFrame(const RECT& dots) {
    int slot = -1;
    OnUi([&] {
        if (LabelObject* frame = label_->AddObjectToCurrentLabel(OBJ_FRAME, false, &dots)) slot = frame->Slot();
    });
    return slot;
}

void CanvasRig::ClearLabel() {
    OnUi([&] {
        // Tracking ends first, so the tracker is not left on an object that Clear removes.
        shell_.SetTrackedObject(-1);
        label_->Clear(false);
        if (Canvas* canvas = TheCanvas()) canvas->SetInsertTool(0);
    });
}

void MoveExactly(POINT screen) {
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    // Absolute input is scaled to the screen (x = dx * width / 65536, cut):
    // the smallest dx of the pixel, then the neighbouring steps should a
    // system round otherwise.
    static const int kNudge[] = {0, 16, -16, 32, -32};
    for (int nx : kNudge)
        for (int ny : kNudge) {
            INPUT in = {INPUT_MOUSE};
            // Rounded up, since the system cuts the fraction. With a width of 1920, pixel 100
            // gives dx 3414, which maps back to 100; 3413 would land on 99.
            in.mi.dx = (screen.x * 65536 + cx - 1) / cx + nx;
            in.mi.dy = (screen.y * 65536 + cy - 1) / cy + ny;
            in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
            SendInput(1, &in, sizeof in);
            Sleep(20);
            POINT at;
            GetCursorPos(&at);
            if (at.x == screen.x && at.y == screen.y) return;
        }
}

void CanvasRig::MoveTo(POINT screen) { MoveExactly(screen); }

void CanvasRig::Settle() {
    ui::Settle(main_, 80, 5000);
    ui::Painted(main_);
}

void PressButton(DWORD flags) {
    INPUT in = {INPUT_MOUSE};
    in.mi.dwFlags = flags;
    SendInput(1, &in, sizeof in);
    Sleep(20);
}

void CanvasRig::Click(POINT screen) {
    MoveTo(screen);
    PressButton(MOUSEEVENTF_LEFTDOWN);
    PressButton(MOUSEEVENTF_LEFTUP);
    Settle();
}

// Settling after each step lets the canvas handle the press, the midway move and the last move
// separately, before the release.
void CanvasRig::Drag(POINT from, POINT to) {
    MoveTo(from);
    Settle();
    PressButton(MOUSEEVENTF_LEFTDOWN);
    Settle();
    MoveTo(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
    Settle();
    MoveTo(to);
    Settle();
    PressButton(MOUSEEVENTF_LEFTUP);
    Settle();
}

bool CanvasRig::Key(WORD vk) {
    // Keys go to the focus: a window another test showed on the display may
    // have taken it since the last click.
    OnUi([&] {
        SetForegroundWindow(main_);
        SetFocus(edit_);
    });
    // Waits at most about two seconds for the foreground, then sends the key regardless.
    for (int i = 0; i < 100 && GetForegroundWindow() != main_; ++i) Sleep(20);
    INPUT in[2] = {{INPUT_KEYBOARD}, {INPUT_KEYBOARD}};
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    // Read before sending, or a quickly handled press would be missed.
    const int before = keyDowns_;
    SendInput(2, in, sizeof(INPUT));
    const bool arrived = ui::WaitFor([&] { return keyDowns_ > before; }, 5000);
    Settle();
    return arrived;
}

std::vector<unsigned char> CanvasRig::Capture(int* width, int* height) { return CaptureWindow(edit_, width, height); }

// Copies from the screen, not from the window's own context, so anything lying over the window is
// captured too.
std::vector<unsigned char> CaptureWindow(HWND window, int* width, int* height) {
    RECT r;
    GetWindowRect(window, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<unsigned char> rows(static_cast<size_t>(w) * h * 3);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // A negative height makes the rows run top-down.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits rows need no padding, so pixel i starts at byte i * 4; the loop below keeps its
    // first three bytes.
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // GDI may batch drawing calls; the copy must be finished before the bits are read directly.
    GdiFlush();
    const unsigned char* p = static_cast<const unsigned char*>(bits);
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) std::memcpy(&rows[i * 3], p + i * 4, 3);
    // A bitmap cannot be deleted while selected, so the old one goes back first.
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    *width = w;
    *height = h;
    return rows;
}

bool WriteBmp(const std::wstring& path, const std::vector<unsigned char>& rows, int width, int height) {
    // BMP rows are padded to a multiple of four bytes: width 5 has 15 bytes of pixels and a stride
    // of 16.
    const int stride = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biSizeImage = static_cast<DWORD>(stride * height);
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + info.biSizeImage;
    // The vector starts zeroed, which also fills the row padding.
    std::vector<unsigned char> out(file.bfSize);
    std::memcpy(&out[0], &file, sizeof file);
    std::memcpy(&out[sizeof file], &info, sizeof info);
    // A positive biHeight means bottom-up, so source row 0 is written last, at row height - 1.
    for (int y = 0; y < height; ++y)
        std::memcpy(&out[file.bfOffBits + static_cast<size_t>(height - 1 - y) * stride],
                    &rows[static_cast<size_t>(y) * width * 3], static_cast<size_t>(width) * 3);
    return orvtest::WriteFileBytes(path, out.data(), out.size());
}
