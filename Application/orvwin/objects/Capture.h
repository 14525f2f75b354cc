// Two sources of pictures that need machinery of their own: the screen
// snapshot (a rectangle dragged anywhere on the screen, left on the
// clipboard) and the camera (a Video for Windows capture window previewing
// inside the Capture Picture dialog, one frozen frame taken as a packed DIB).
#pragma once
#include <windows.h>
#include <cstdint>

// Set while a camera capture or a screen snapshot runs.
bool CaptureBusy();
void SetCaptureBusy(bool busy);

// The camera button's face (26 x 21), pressed while a capture runs.
HBITMAP LoadCameraButtonFace(bool pressed);

// Minimises the main window, lets the user drag a rectangle over a copy of
// the screen taken first and puts the pixels on the clipboard as CF_BITMAP;
// restores the main window. Esc or the right button cancels. Returns true
// when a bitmap was placed; a cancelled or empty drag leaves the clipboard
// as it was.
bool ScreenSnapshot(HWND mainWindow);

// How capture windows are made and drivers described: Video for Windows
// (AVICAP32) unless a test puts another driver in its place. The window must
// answer the WM_CAP_ messages.
struct CaptureDriverApi {
    HWND(WINAPI* createWindow)(LPCWSTR title, DWORD style, int x, int y, int width, int height, HWND parent, int id);
    BOOL(WINAPI* describe)(UINT index, LPWSTR name, int nameChars, LPWSTR version, int versionChars);
};
// null puts Video for Windows back. The driver table is built once per process.
void SetCaptureDriverApi(const CaptureDriverApi* api);

class VideoCapture {
public:
    explicit VideoCapture(HWND parent);
    virtual ~VideoCapture();
    VideoCapture(const VideoCapture&) = delete;
    VideoCapture& operator=(const VideoCapture&) = delete;

    BOOL Connect(int slot);
    BOOL SelectDriver(int slot);
    void Disconnect();
    BOOL StartPreview(HWND parent, int x, int y, int width, int height, int msPerFrame);
    BOOL StopPreview();
    // The preview window's pixels as shown after one frame was grabbed: a
    // packed DIB the caller frees, or null.
    HGLOBAL GrabDIB(HWND preview, HDC previewDC);
    void ShowSourceDialog();
    void TakeError(int* code, wchar_t* text, BOOL clear);

    HWND Window() const { return window_; }
    const BITMAPINFOHEADER& Format() const { return format_; }

    // Callback state, reached from the capture window's callbacks.
    void RecordError(int id, const wchar_t* text);
    void FillPendingFrame(const uint8_t* data, DWORD bytes);

private:
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    HWND parent_;
    BITMAPINFOHEADER format_ = {};
    uint8_t* pending_ = nullptr;
    size_t pendingSize_ = 0;
    int slot_ = -1;
    int error_ = 0;
    wchar_t errorText_[100] = {};
};

// Header bytes of a DIB ((biSize or 40) + 4 x biClrUsed) and its image bytes
// (biSizeImage, or width x height x bits / 8 when that is 0).
size_t DibHeaderSize(const BITMAPINFOHEADER& h);
size_t DibImageSize(const BITMAPINFOHEADER& h);

// The Capture Picture dialog (17800); parameter: HGLOBAL* that receives the DIB.
INT_PTR CALLBACK CameraDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void ShowCameraSourceDialog(HWND page);
