// The canvas on the test display as the designer has it: a main window with
// the real edit window inside, over a real label document and real object
// kinds, run on a user-interface thread of its own so that the test thread
// can send real mouse input and wait for it to be taken.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DocumentShell.h"
#include "EditWnd.h"
#include "Label.h"
#include "ObjectTestKit.h"

// The designer's services that reach the canvas: its window, placement,
// repaints, tracking and status icon go to the canvas itself.
class CanvasShell : public DocumentShell {
public:
    // The canvas of the rig's edit window; null before it is made.
    Canvas* TheCanvas() const { return Canvas::Of(edit); }
    HWND edit = nullptr;

    HWND LabelEditWindow() override;
    void ResetWindowSize(const LabelGeometry& geometry) override;
    void InvalidateLabelWindow() override;
    int SetTrackedObject(int slot) override;
    void UpdateStatusObjectIcon(const POINT* dots) override;
    void FocusEditWindow() override;
};

class CanvasRig {
public:
    // The rig's main window is placed at origin on the screen.
    explicit CanvasRig(POINT origin = POINT{0, 0});
    ~CanvasRig();
    CanvasRig(const CanvasRig&) = delete;
    CanvasRig& operator=(const CanvasRig&) = delete;

    // Whether the window and the label stand.
    bool Ready() const { return ready_; }
    // Runs f on the user-interface thread and waits for it.
    void OnUi(const std::function<void()>& f);
    HWND Main() const { return main_; }
    HWND Edit() const { return edit_; }
    // The edit window's canvas (use it on the user-interface thread).
    Canvas* TheCanvas() const { return Canvas::Of(edit_); }
    Label* Doc() const { return label_.get(); }
    CanvasShell& Shell() { return shell_; }
    // The screen pixel of a point in label dots.
    POINT ScreenOf(POINT dots);
    // A frame placed at dots (no dialog); its slot.
    int AddFrame(const RECT& dots);
    // How often the main window got the fold-over notice.
    int FoldOverNotices() const { return foldOverNotices_; }
    // Removes every object and ends tracking and selection.
    void ClearLabel();

    // Real input: the pointer put exactly on a pixel, a click there, and a
    // drag through the middle.
    void MoveTo(POINT screen);
    void Click(POINT screen);
    void Drag(POINT from, POINT to);
    // A key pressed and released; whether its press reached the edit window
    // (a key that does nothing is seen to arrive).
    bool Key(WORD vk);
    // Waits until the window has taken the input sent so far.
    void Settle();
    // The edit window's pixels as 24-bit rows, top-down (width x height x 3,
    // blue-green-red), read from the screen.
    std::vector<unsigned char> Capture(int* width, int* height);

private:
    void Run();

    // One label type whose printable area is 400 x 800 dots at 8 dots per
    // millimetre: 54 x 104 mm, printable 50 x 100 mm.
    TestCatalogue catalogue_;
    CanvasShell shell_;
    std::unique_ptr<Label> label_;
    HWND main_ = nullptr;
    HWND edit_ = nullptr;
    HANDLE thread_ = nullptr;
    HANDLE started_ = nullptr;
    DWORD threadId_ = 0;
    bool ready_ = false;
    POINT origin_;
    int foldOverNotices_ = 0;
    std::atomic<int> keyDowns_{0};  // key presses the edit window took

    static LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// Real input on the display: the pointer put exactly on a screen pixel, and
// a left-button press or release (MOUSEEVENTF_LEFTDOWN, ...) where it stands.
void MoveExactly(POINT screen);
void PressButton(DWORD flags);
// A window's pixels as they stand on the screen: 24-bit rows, top-down
// (width x height x 3, blue-green-red).
std::vector<unsigned char> CaptureWindow(HWND window, int* width, int* height);
// Writes 24-bit top-down rows as a bottom-up BMP file.
bool WriteBmp(const std::wstring& path, const std::vector<unsigned char>& rows, int width, int height);
