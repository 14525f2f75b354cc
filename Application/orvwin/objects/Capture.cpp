// The screen snapshot and the camera capture.
#include "Capture.h"

#include <vfw.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "Bitmap.h"
#include "ObjectDialogs.h"
#include "OrvHandle.h"
#include "OrvMessagePump.h"
#include "orvutil.h"

namespace {

// Copies a dragged rectangle of the screen to the clipboard, and takes a picture from a Video for
// Windows camera as a DIB. The snapshot runs its own message loop over a full-screen window; the
// window procedure leaves its outcome in g_snap and clears g_captureBusy, which ends the loop. For
// the camera, VideoCapture wraps a capture window, whose callbacks find their object through the
// window's user data. Connect must succeed before a preview or a grab can work, and the dialog at
// the end runs connect, preview, grab and teardown in that order.
bool g_captureBusy = false;

// ---- screen snapshot --------------------------------------------------------

const wchar_t kSnapshotClass[] = L"ORV_Tuvelo_Class";

// Shared between ScreenSnapshot, which sets it up and empties it, and SnapshotWndProc, which fills
// it. The three points are in client coordinates of the snapshot window. The captured bitmap stays
// empty after a cancel or a drag without area, and ScreenSnapshot then leaves the clipboard alone.
struct SnapshotState {
    HWND window = nullptr;
    bool dragging = false;
    bool cancelled = false;
    POINT anchor = {}, previous = {}, current = {};
    orv::UniqueBitmap screen;  // the screen as it was before the window came
    orv::UniqueBitmap captured;
} g_snap;

// Inverts the pixels along the rectangle, so a second call with the same points restores them.
// Each call that shows a band must therefore be matched by one that removes it, with the points
// last drawn, which is why SnapshotState keeps the previous point.
void DrawRubberBand(HWND window, POINT a, POINT b) {
    HDC dc = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    if (!dc) return;
    ClientToScreen(window, &a);
    ClientToScreen(window, &b);
    const int old = SetROP2(dc, R2_NOT);
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, a.y);
    LineTo(dc, b.x, b.y);
    LineTo(dc, a.x, b.y);
    LineTo(dc, a.x, a.y);
    SetROP2(dc, old);
    DeleteDC(dc);
}

// The casts to short keep the sign. While the mouse is captured it may leave the client area to
// the left or above: a low word of 0xFFF6 must be read as -10, not 65526.
POINT MessagePoint(LPARAM lParam) {
    return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

void EndSnapshotLoop(bool cancelled) {
    g_snap.cancelled = cancelled;
    g_captureBusy = false;
    PostMessageW(g_snap.window, WM_NULL, 0, 0);  // wakes the waiting loop
}

// Cuts the dragged part out of the saved screen rather than the live one, so neither the snapshot
// window nor the rubber band can appear in it. On failure, g_snap.captured stays empty.
void CaptureDragged(HWND window) {
    RECT r = {g_snap.anchor.x, g_snap.anchor.y, g_snap.current.x, g_snap.current.y};
    // The drag may go in any direction. From (300,200) to (100,50) the swaps give left 100, top
    // 50, and so a width of 200 and a height of 150.
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // A click without movement ends here and yields no picture.
    if (w == 0 || h == 0 || !g_snap.screen) return;
    // The window lies one pixel left of and above the screen's origin.
    POINT origin = {r.left, r.top};
    // The saved screen was copied from (0,0), so screen coordinates serve directly as positions in
    // that bitmap.
    ClientToScreen(window, &origin);
    HDC screenDC = GetDC(nullptr);
    orv::UniqueBitmap bitmap(CreateCompatibleBitmap(screenDC, w, h));
    orv::UniqueDC from(CreateCompatibleDC(screenDC)), to(CreateCompatibleDC(screenDC));
    ReleaseDC(nullptr, screenDC);
    if (!bitmap || !from || !to) {
        MessageBeep(0);
        return;
    }
    {
        // The inner block ends both selections before the bitmap is moved into g_snap.
        orv::SelectGuard src(from.get(), g_snap.screen.get());
        orv::SelectGuard dst(to.get(), bitmap.get());
        StretchBlt(to.get(), 0, 0, w, h, from.get(), origin.x, origin.y, w, h, SRCCOPY);
    }
    g_snap.captured = std::move(bitmap);
}

LRESULT CALLBACK SnapshotWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN:
            g_snap.anchor = MessagePoint(lParam);
            if (!g_snap.dragging) {
                g_snap.dragging = true;
                // With the mouse captured, moves and the button release arrive here even when the
                // pointer is outside the window.
                SetCapture(window);
                g_snap.previous = g_snap.anchor;
                DrawRubberBand(window, g_snap.anchor, g_snap.previous);
            }
            return 0;
        case WM_MOUSEMOVE:
            if (g_snap.dragging) {
                g_snap.current = MessagePoint(lParam);
                // Removes the old band before the new one is drawn. The previous point must be
                // updated only after this, or the wrong lines would be inverted.
                DrawRubberBand(window, g_snap.anchor, g_snap.previous);
                DrawRubberBand(window, g_snap.anchor, g_snap.current);
                g_snap.previous = g_snap.current;
            }
            return 0;
        case WM_LBUTTONUP:
            if (g_snap.dragging) {
                g_snap.dragging = false;
                ReleaseCapture();
                g_snap.current = MessagePoint(lParam);
                DrawRubberBand(window, g_snap.anchor, g_snap.previous);
                CaptureDragged(window);
                EndSnapshotLoop(false);
            }
            return 0;
        case WM_RBUTTONDOWN:
        case WM_KEYDOWN:
            // Escape and the right button cancel, during a drag or before one. Other keys go on to
            // DefWindowProcW.
            if (message == WM_RBUTTONDOWN || wParam == VK_ESCAPE) {
                if (g_snap.dragging) {
                    g_snap.dragging = false;
                    ReleaseCapture();
                    DrawRubberBand(window, g_snap.anchor, g_snap.previous);
                }
                EndSnapshotLoop(true);
                return 0;
            }
            break;
        case WM_PAINT: {
            // The copy of the screen, so the screen looks unchanged under the window.
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            orv::UniqueDC mem(CreateCompatibleDC(dc));
            if (mem && g_snap.screen) {
                orv::SelectGuard select(mem.get(), g_snap.screen.get());
                RECT client;
                GetClientRect(window, &client);
                POINT origin = {0, 0};
                ClientToScreen(window, &origin);
                BitBlt(dc, 0, 0, client.right, client.bottom, mem.get(), origin.x, origin.y, SRCCOPY);
            }
            EndPaint(window, &ps);
            return 0;
        }
        // Nothing is erased, since WM_PAINT covers the client area with the saved screen; erasing
        // first would only flicker.
        case WM_ERASEBKGND: return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Does nothing if the window exists already. On failure g_snap.window stays null, which
// ScreenSnapshot takes as a reason not to enter its loop.
void CreateSnapshotWindow(HWND desktop, HWND owner) {
    if (g_snap.window) return;
    RECT r;
    GetWindowRect(desktop, &r);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = SnapshotWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_CROSS);
    wc.lpszClassName = kSnapshotClass;
    RegisterClassW(&wc);
    // The one-pixel border is pushed off the screen: for 1920 x 1080 the window starts at (-1,-1)
    // and measures 1922 x 1082, so its client area covers the screen exactly.
    g_snap.window =
        CreateWindowExW(WS_EX_TOPMOST | WS_EX_TRANSPARENT, kSnapshotClass, L"", WS_POPUP | WS_VISIBLE | WS_BORDER, -1,
                        -1, r.right + 2, r.bottom + 2, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (g_snap.window) {
        SetForegroundWindow(g_snap.window);
        SetFocus(g_snap.window);
    }
}

// The window must go first, because Windows refuses to unregister a class that still has windows.
void DestroySnapshotWindow() {
    if (g_snap.window) DestroyWindow(g_snap.window);
    UnregisterClassW(kSnapshotClass, GetModuleHandleW(nullptr));
    g_snap.window = nullptr;
}

// The whole screen as it is now.
HBITMAP GrabScreen() {
    // These metrics describe the primary monitor. The caller owns the bitmap returned, which is
    // null if it could not be created.
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    HDC screenDC = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screenDC, w, h);
    orv::UniqueDC mem(CreateCompatibleDC(screenDC));
    if (bitmap && mem) {
        orv::SelectGuard select(mem.get(), bitmap);
        BitBlt(mem.get(), 0, 0, w, h, screenDC, 0, 0, SRCCOPY);
    }
    ReleaseDC(nullptr, screenDC);
    return bitmap;
}

// The visible top-level windows of other threads that meet a rectangle of
// the screen.
std::vector<HWND> OtherWindowsUnder(const RECT& area) {
    struct Search {
        RECT area;
        std::vector<HWND> found;
    } search = {area, {}};
    // EnumWindows takes a plain function pointer, so the lambda captures nothing and gets its
    // state through the LPARAM. Windows of this thread are left out because a message sent to them
    // would call their procedure directly, without passing through a queue; WaitForRepaintUnder
    // serves them by dispatching. Returning TRUE keeps the enumeration going.
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            RECT r, meet;
            if (IsWindowVisible(w) && !IsIconic(w) && GetWindowThreadProcessId(w, nullptr) != GetCurrentThreadId() &&
                GetWindowRect(w, &r) && IntersectRect(&meet, &r, &s->area))
                s->found.push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Once the main window is minimised, what lay under it must be drawn again
// by each window's own thread before the screen is read; reading at once
// finds the main window's pixels still there. Waited for, never timed: the
// windows there are repainted now, and each thread (ours too) is taken
// twice through its message queue, where it puts what it drew on the screen.
// A thread that does not answer is waited for no longer than a second.
void WaitForRepaintUnder(const RECT& area) {
    orv::DispatchWaitingMessages();
    RedrawWindow(nullptr, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    for (int round = 0; round < 2; ++round) {
        // The list is made anew in each round, so windows that have opened or closed meanwhile are
        // taken into account.
        for (HWND w : OtherWindowsUnder(area)) {
            DWORD_PTR result;
            // WM_NULL asks for nothing. The call returns once the other thread has processed it,
            // or sooner than the limit if Windows considers that thread hung.
            SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result);
        }
        orv::DispatchWaitingMessages();
    }
    GdiFlush();
}

// ---- camera -------------------------------------------------------------------

HWND WINAPI VfwCreateWindow(LPCWSTR title, DWORD style, int x, int y, int w, int h, HWND parent, int id) {
    return capCreateCaptureWindowW(title, style, x, y, w, h, parent, id);
}

BOOL WINAPI VfwDescribe(UINT index, LPWSTR name, int nameChars, LPWSTR version, int versionChars) {
    return capGetDriverDescriptionW(index, name, nameChars, version, versionChars);
}

// The functions stand in the order of the members of CaptureDriverApi: window creation, then
// description.
const CaptureDriverApi kVideoForWindows = {VfwCreateWindow, VfwDescribe};
const CaptureDriverApi* g_driverApi = &kVideoForWindows;

// Maps a slot, as given to Connect and SelectDriver, to a Video for Windows driver index. All
// VideoCapture objects share it, and its ten places match the limit of the loop in Connect that
// fills it.
struct DriverTable {
    int index[10];
    uint16_t count;
} g_drivers = {{}, 0};

// Connect stores the object's address as user data of the capture window and Disconnect clears it,
// so a callback that comes outside that span gets null here.
VideoCapture* CaptureOf(HWND window) {
    return window && IsWindow(window)
               ? reinterpret_cast<VideoCapture*>(SendMessageW(window, WM_CAP_GET_USER_DATA, 0, 0))
               : nullptr;
}

LRESULT CALLBACK OnCaptureError(HWND window, int id, LPCWSTR text) {
    VideoCapture* capture = CaptureOf(window);
    if (!capture) return 1;
    capture->RecordError(id, text);
    // Id 0 means that there is no error: it resets the recorded one and shows no message.
    if (id) {
        ORV_ERROR(L"Image capture error %d: %s", id, text ? text : L"");
        wchar_t message[256];
        _snwprintf(message, 255, L"%s\n\n%s", GetResourceString(IDS_PICTURE_NOT_TAKEN), text ? text : L"");
        // _snwprintf writes no terminator when the text fills the buffer, so one is set by hand.
        message[255] = 0;
        ErrorMessage(IDS_CAMERA_ERROR, message);
    }
    return 1;
}

LRESULT CALLBACK OnCaptureStatus(HWND, int, LPCWSTR) { return 1; }

LRESULT CALLBACK OnCaptureFrame(HWND window, LPVIDEOHDR header) {
    VideoCapture* capture = CaptureOf(window);
    if (!capture || !capture->Window()) return 0;
    // Preview frames pass here too. FillPendingFrame ignores them unless GrabDIB has a buffer
    // waiting.
    if (header) capture->FillPendingFrame(header->lpData, header->dwBytesUsed);
    return 1;
}

// State of the camera dialog, held once for the program, so only one such dialog can be open at a
// time. The result pointer belongs to whoever opened the dialog.
struct CameraDialogState {
    VideoCapture* capture = nullptr;
    HGLOBAL* result = nullptr;
} g_camera;

}  // namespace

bool CaptureBusy() { return g_captureBusy; }
// ScreenSnapshot's loop runs on this same flag, so clearing it during a snapshot ends the loop
// after the message being handled.
void SetCaptureBusy(bool busy) { g_captureBusy = busy; }

// The caller owns the bitmap and must delete it. It is null if the resource cannot be loaded.
HBITMAP LoadCameraButtonFace(bool pressed) {
    HBITMAP face = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr),
                                                   pressed ? L"BMP_CAMERA_BUTTON1" : L"BMP_CAMERA_BUTTON0",
                                                   IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    return face;
}

// Returns true only if a bitmap was placed on the clipboard. It blocks until the user has
// finished, but goes on dispatching messages for the other windows of this thread.
bool ScreenSnapshot(HWND mainWindow) {
    if (mainWindow) {
        RECT was;
        // The rectangle has to be read before minimising, since afterwards it no longer tells
        // where the window was.
        const bool shown = IsWindowVisible(mainWindow) && !IsIconic(mainWindow) && GetWindowRect(mainWindow, &was);
        ShowWindow(mainWindow, SW_MINIMIZE);
        if (shown) WaitForRepaintUnder(was);
    }
    // The screen must be copied before the snapshot window exists, as that window paints itself
    // from this copy.
    g_snap.screen.reset(GrabScreen());
    g_snap.captured.reset();
    g_snap.dragging = false;
    g_snap.cancelled = false;
    CreateSnapshotWindow(GetDesktopWindow(), mainWindow);
    g_captureBusy = g_snap.window != nullptr;
    // Waits for input instead of spinning; a quit message ends the loop and
    // is passed on.
    MSG msg;
    while (g_captureBusy) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // This loop has consumed the quit message, so it is posted again for the outer loop. A
            // result of -1 is an error and only ends the snapshot.
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            g_captureBusy = false;
            g_snap.cancelled = true;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    bool placed = false;
    if (!g_snap.cancelled && g_snap.captured) {
        // Another program may hold the clipboard for a moment, so opening it is tried up to 20
        // times, 10 ms apart, about 200 ms in all.
        for (int i = 0; i < 20 && !OpenClipboard(mainWindow); ++i) Sleep(10);
        EmptyClipboard();
        placed = SetClipboardData(CF_BITMAP, g_snap.captured.get()) != nullptr;
        if (placed) g_snap.captured.release();  // the clipboard owns it now
        CloseClipboard();
    }
    g_snap.captured.reset();
    g_snap.screen.reset();
    DestroySnapshotWindow();
    if (mainWindow) ShowWindow(mainWindow, SW_RESTORE);
    return placed;
}

// Null restores Video for Windows. The table is kept by pointer, not copied, so it must stay alive
// while in use.
void SetCaptureDriverApi(const CaptureDriverApi* api) { g_driverApi = api ? api : &kVideoForWindows; }

// Offset of the pixels in a packed DIB: the header plus four bytes for each colour. A biSize of 40
// with 256 colours gives 40 + 1024 = 1064; a biSize of zero counts as 40.
size_t DibHeaderSize(const BITMAPINFOHEADER& h) {
    return (h.biSize ? h.biSize : 40) + 4 * static_cast<size_t>(h.biClrUsed);
}

// Uses the stated size if there is one, otherwise works it out: 320 x 240 at 24 bits gives 230400
// bytes. A negative height marks a top-down image and counts by its absolute value. An empty
// format gives 0, which makes GrabDIB stop.
size_t DibImageSize(const BITMAPINFOHEADER& h) {
    if (h.biSizeImage) return h.biSizeImage;
    const long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    const long long n = static_cast<long long>(h.biWidth) * height * h.biBitCount / 8;
    return n > 0 ? static_cast<size_t>(n) : 0;
}

VideoCapture::VideoCapture(HWND parent) : parent_(parent) {}

VideoCapture::~VideoCapture() { Disconnect(); }

// Gives 0 when there is no window or it has been destroyed, for instance along with its parent.
// Callers read that as failure and need no check of their own.
LRESULT VideoCapture::Send(UINT message, WPARAM wParam, LPARAM lParam) {
    return window_ && IsWindow(window_) ? SendMessageW(window_, message, wParam, lParam) : 0;
}

BOOL VideoCapture::Connect(int slot) {
    // Starting from a disconnected state sets slot_ to -1, so that SelectDriver really connects
    // instead of taking the slot as already selected.
    Disconnect();
    window_ = g_driverApi->createWindow(L"", WS_POPUP, 0, 0, 1, 1, parent_, 0);
    if (!window_) {
        Disconnect();
        return FALSE;
    }
    // The user data goes in before the callbacks, which depend on it to find this object.
    Send(WM_CAP_SET_USER_DATA, 0, reinterpret_cast<LPARAM>(this));
    Send(WM_CAP_SET_CALLBACK_ERRORW, 0, reinterpret_cast<LPARAM>(OnCaptureError));
    Send(WM_CAP_SET_CALLBACK_STATUSW, 0, reinterpret_cast<LPARAM>(OnCaptureStatus));
    Send(WM_CAP_SET_CALLBACK_FRAME, 0, reinterpret_cast<LPARAM>(OnCaptureFrame));
    // Listed while none was found: a camera plugged in later is found then.
    if (g_drivers.count == 0) {
        for (int i = 0; i < 10; ++i) {
            wchar_t name[160], version[160];
            if (!g_driverApi->describe(static_cast<UINT>(i), name, 160, version, 160)) break;
            // Each driver is connected as a test, and the first that fails ends the list. If 0 and
            // 1 connect and 2 does not exist, the count is 2 and slots 0 and 1 are valid.
            if (!Send(WM_CAP_DRIVER_CONNECT, static_cast<WPARAM>(i), 0)) break;
            g_drivers.index[g_drivers.count++] = i;
            Send(WM_CAP_DRIVER_DISCONNECT, 0, 0);
        }
    }
    error_ = 0;
    errorText_[0] = 0;
    BOOL ok = SelectDriver(slot);
    if (!ok) Disconnect();
    return ok;
}

// Selecting the current slot again succeeds without touching the driver. slot_ changes only once
// the new driver has connected.
BOOL VideoCapture::SelectDriver(int slot) {
    BOOL ok = TRUE;
    error_ = 0;
    errorText_[0] = 0;
    if (slot < 0 || slot >= g_drivers.count) {
        error_ = 20;
        ok = FALSE;
    }
    if (window_ && slot != slot_ && ok) {
        if (GetParent(window_)) Send(WM_CAP_SET_PREVIEW, FALSE, 0);
        StopPreview();
        Send(WM_CAP_ABORT, 0, 0);
        ok = Send(WM_CAP_DRIVER_CONNECT, static_cast<WPARAM>(g_drivers.index[slot]), 0) != 0;
        if (ok) {
            Send(WM_CAP_GET_VIDEOFORMAT, sizeof format_, reinterpret_cast<LPARAM>(&format_));
            // The current settings are read first so that only the five fields below change. A
            // drop limit of 100 percent keeps lost frames from counting as an error, and the mouse
            // buttons no longer abort a capture.
            CAPTUREPARMS parms = {};
            Send(WM_CAP_GET_SEQUENCE_SETUP, sizeof parms, reinterpret_cast<LPARAM>(&parms));
            parms.wPercentDropForError = 100;
            parms.fYield = TRUE;
            parms.fCaptureAudio = FALSE;
            parms.fAbortLeftMouse = FALSE;
            parms.fAbortRightMouse = FALSE;
            Send(WM_CAP_SET_SEQUENCE_SETUP, sizeof parms, reinterpret_cast<LPARAM>(&parms));
            slot_ = slot;
        }
    }
    // Supplies a general code when the error callback reported nothing more exact.
    if (!ok && !error_) error_ = 1;
    return ok;
}

// May be called repeatedly: without a window it only resets the fields. The dialog and the
// destructor rely on this.
void VideoCapture::Disconnect() {
    error_ = 0;
    errorText_[0] = 0;
    if (window_) {
        StopPreview();
        Send(WM_CAP_ABORT, 0, 0);
        // The callbacks are removed before the driver is disconnected, so an error in that step
        // brings up no message box and cannot reach this object.
        Send(WM_CAP_SET_CALLBACK_ERRORW, 0, 0);
        Send(WM_CAP_SET_CALLBACK_STATUSW, 0, 0);
        Send(WM_CAP_SET_CALLBACK_FRAME, 0, 0);
        Send(WM_CAP_SET_USER_DATA, 0, 0);
        Send(WM_CAP_DRIVER_DISCONNECT, 0, 0);
        if (IsWindow(window_)) DestroyWindow(window_);
        window_ = nullptr;
    }
    pending_ = nullptr;
    pendingSize_ = 0;
    slot_ = -1;
    // With a zeroed format, DibImageSize gives 0 and GrabDIB returns null until a driver is
    // connected again.
    std::memset(&format_, 0, sizeof format_);
}

// Turns the hidden popup made by Connect into a visible child of the given window. Scaling makes
// the picture fill that child whatever the camera's own frame size.
BOOL VideoCapture::StartPreview(HWND parent, int x, int y, int width, int height, int msPerFrame) {
    error_ = 0;
    if (!window_) return FALSE;
    SetParent(window_, parent);
    SetWindowLongPtrW(window_, GWL_STYLE, (GetWindowLongPtrW(window_, GWL_STYLE) & ~WS_POPUP) | WS_CHILD);
    SetWindowPos(window_, nullptr, x, y, width, height, SWP_NOZORDER);
    ShowWindow(window_, SW_SHOW);
    Send(WM_CAP_SET_PREVIEWRATE, static_cast<WPARAM>(msPerFrame), 0);
    Send(WM_CAP_SET_SCALE, TRUE, 0);
    return Send(WM_CAP_SET_PREVIEW, TRUE, 0) != 0;
}

BOOL VideoCapture::StopPreview() {
    error_ = 0;
    if (!window_) return FALSE;
    BOOL result = Send(WM_CAP_SET_PREVIEW, FALSE, 0) != 0;
    // Undoes StartPreview: the window becomes a parentless popup again, so it no longer depends on
    // the life of the dialog control.
    if (IsWindow(window_)) {
        SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_NOZORDER);
        SetParent(window_, nullptr);
        SetWindowLongPtrW(window_, GWL_STYLE, (GetWindowLongPtrW(window_, GWL_STYLE) & ~WS_CHILD) | WS_POPUP);
    }
    return result;
}

// Has the camera grab a frame, then builds the DIB from what the preview DC shows, so its size is
// that of the preview window, not of the camera format. The caller owns the returned memory; null
// means failure.
HGLOBAL VideoCapture::GrabDIB(HWND preview, HDC previewDC) {
    error_ = 0;
    const size_t image = DibImageSize(format_);
    if (!image) return nullptr;
    const size_t size = DibHeaderSize(format_) + image;
    orv::UniqueGlobal buffer(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size));
    if (!buffer) return nullptr;
    BOOL grabbed;
    {
        orv::GlobalLockGuard<uint8_t> bytes(buffer.get());
        if (!bytes) return nullptr;
        ORV_DEBUG(L"Capturing DIB  image: size = %d (%d x %d)", static_cast<int>(size),
                  static_cast<int>(format_.biWidth), static_cast<int>(format_.biHeight));
        std::memcpy(bytes.get(), &format_, sizeof format_);
        // The frame callback runs while the grab message is being sent, so the buffer is offered
        // just for that call. Clearing the pointer before the lock ends keeps later frames from
        // writing to memory that is gone.
        pending_ = bytes.get();
        pendingSize_ = size;
        grabbed = Send(WM_CAP_GRAB_FRAME, 0, 0) != 0;
        pending_ = nullptr;
        pendingSize_ = 0;
    }
    buffer.reset();
    if (!grabbed && !error_) {
        error_ = 1;
        return nullptr;
    }
    RECT r;
    GetWindowRect(preview, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    orv::UniqueDC mem(CreateCompatibleDC(previewDC));
    orv::UniqueBitmap bitmap(CreateCompatibleBitmap(previewDC, w, h));
    if (!mem || !bitmap) {
        ORV_ERROR(L"Failed to create bitmap: %u", static_cast<unsigned>(GetLastError()));
        return nullptr;
    }
    {
        orv::SelectGuard select(mem.get(), bitmap.get());
        // The inner block ends the selection before DDBToDIB reads the bitmap.
        BitBlt(mem.get(), 0, 0, w, h, previewDC, 0, 0, SRCCOPY);
    }
    HGLOBAL dib = DDBToDIB(bitmap.get(), BI_RGB, nullptr);
    if (!dib) ORV_ERROR(L"Failed to create hDIB from captured bitmap");
    return dib;
}

void VideoCapture::ShowSourceDialog() {
    // Zeroed first: if nothing is connected the message fills in nothing, and no dialog is opened.
    CAPDRIVERCAPS caps = {};
    Send(WM_CAP_DRIVER_GET_CAPS, sizeof caps, reinterpret_cast<LPARAM>(&caps));
    if (caps.fHasDlgVideoSource) Send(WM_CAP_DLG_VIDEOSOURCE, 0, 0);
}

void VideoCapture::TakeError(int* code, wchar_t* text, BOOL clear) {
    if (code) *code = error_;
    if (text) {
        // The text buffer must hold at least 100 characters, because wcsncpy pads a shorter text
        // with zeros up to that count.
        std::wcsncpy(text, errorText_, 100);
        text[99] = 0;
    }
    if (clear) {
        error_ = 0;
        errorText_[0] = 0;
    }
}

void VideoCapture::RecordError(int id, const wchar_t* text) {
    error_ = id;
    std::wcsncpy(errorText_, text ? text : L"", 100);
    errorText_[99] = 0;
}

void VideoCapture::FillPendingFrame(const uint8_t* data, DWORD bytes) {
    if (!pending_) return;
    std::memcpy(pending_, &format_, sizeof format_);
    const size_t header = DibHeaderSize(format_);
    if (header >= pendingSize_ || !data) return;
    size_t n = bytes;
    // Never writes past the buffer. With 230440 bytes and a 40-byte header, at most 230400 are
    // copied; after a shorter frame the rest stays zero, as it was allocated.
    if (n > pendingSize_ - header) n = pendingSize_ - header;
    std::memcpy(pending_ + header, data, n);
}

INT_PTR CALLBACK CameraDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            InitDialogBox(dialog);
            g_camera.result = reinterpret_cast<HGLOBAL*>(lParam);
            HWND area = GetDlgItem(dialog, IDC_CAPTURE_VIEW);
            g_camera.capture = new VideoCapture(area);
            g_camera.capture->Connect(0);
            ORV_DEBUG(L"Enabling preview...");
            RECT r;
            GetWindowRect(area, &r);
            // Two pixels less than the control each way: a control of 322 x 242 gets a 320 x 240
            // preview. If Connect failed there is no window, and this call just returns FALSE.
            g_camera.capture->StartPreview(area, 0, 0, r.right - r.left - 2, r.bottom - r.top - 2, 10);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK: {
                    HWND area = GetDlgItem(dialog, IDC_CAPTURE_VIEW);
                    HDC dc = GetDC(area);
                    HGLOBAL dib = g_camera.capture ? g_camera.capture->GrabDIB(area, dc) : nullptr;
                    ReleaseDC(area, dc);
                    // The dialog ends with 1 even when the grab failed, so the opener must also
                    // check the handle for null. Cancelling leaves the handle as it was.
                    if (g_camera.result) *g_camera.result = dib;
                    EndDialog(dialog, 1);
                    return TRUE;
                }
                case IDCANCEL:
                case IDC_CANCEL_BUTTON: EndDialog(dialog, 0); return TRUE;
            }
            break;
        // The dialog's child windows still exist at this point, so the capture window can be
        // detached and closed in order before the object is deleted.
        case WM_DESTROY:
            ORV_DEBUG(L"Disabling preview...");
            if (g_camera.capture) {
                g_camera.capture->StopPreview();
                g_camera.capture->Disconnect();
                delete g_camera.capture;
            }
            g_camera = CameraDialogState();
            break;
    }
    return FALSE;
}

// Connects just long enough to show the driver's source settings. If no camera connects, there is
// no capture window and nothing is shown.
void ShowCameraSourceDialog(HWND page) {
    VideoCapture capture(page);
    capture.Connect(0);
    capture.ShowSourceDialog();
    capture.Disconnect();
}
