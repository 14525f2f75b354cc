// The label edit window "ORVWIN_Edit": the canvas on which the current label
// is shown at screen scale with its objects, the hatched non-printable border
// and the tracking handles, and which turns mouse and keyboard input into the
// label's operations (select, edit, delete, insert with a rubber band).
#pragma once
#include <windows.h>

#include <functional>

#include "OrvHandle.h"
#include "Tracker.h"

class Label;
struct LabelGeometry;
struct ContextMenuRow;

#define EDIT_WINDOW_CLASS L"ORVWIN_Edit"

// What the canvas shows on the toolbars and the status bar, handed over by
// them when they are made (an empty entry shows nothing): the down state of
// a tools-toolbar button, and the icon of an object kind in status part 0
// (0: none).
struct CanvasBars {
    std::function<void(int command, bool down)> checkToolButton;
    std::function<void(int kind)> showObjectIcon;
};

// The state of one edit window. The window owns it: it is made with the
// window and deleted when the window is destroyed.
class Canvas {
public:
    // Registers the class and creates the window as a child of main, with the
    // insertion cursors of the language module resources; null (after the
    // box "hwndEditor == NULL") when it cannot be made.
    static HWND Create(HWND main, HINSTANCE resources);
    // The canvas of an edit window; null for any other window, or once the
    // window is destroyed.
    static Canvas* Of(HWND window);

    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HWND Window() const { return window_; }
    // The label the canvas shows and edits (null: none). The designer hands
    // its current label once it exists and null before destroying it.
    void SetLabel(Label* label);
    Label* GetLabel() const { return label_; }
    Tracker& Tracking() { return tracker_; }

    // One logical unit is one printer dot, the origin the printable area's
    // top-left corner (on the window's own device context).
    void SetMapping();
    // Places and sizes the window for a label geometry (the main window is
    // sized by the designer).
    void Place(const LabelGeometry& geometry);
    // The slot of the object under a point in dots, HIT_MARGIN (-2) in the
    // non-printable border, else -1.
    int HitTestObject(int x, int y) const;
    // The canvas context menu at a screen point (main window's context menu).
    void ShowObjectContextMenu(HWND main, int x, int y);
    // The main window's context menu at a screen point: the canvas menu when
    // there is a label and the point lies in the window; whether it showed.
    bool ShowMenuAt(HWND main, POINT screen);
    // The slot whose context menu was opened last (-1: none); the text
    // objects' host windows set it when they show an object's menu.
    int ContextMenuSlot() const { return contextSlot_; }
    void SetContextMenuSlot(int slot) { contextSlot_ = slot; }
    // The commands of an object's context menu (ID_CONTEXT_DELETE,
    // ID_CONTEXT_TO_FRONT, ID_CONTEXT_MOVE_SIZE, and the object's own edit
    // commands after ID_CONTEXT_EDIT_KIND to its handler) on the slot whose
    // menu was opened last; other ids do nothing.
    void OnContextMenuCommand(HWND main, int id);
    // Cleared while a format is applied: the window paints nothing of the label.
    // Painting let go again draws what the label holds now, without
    // waiting for another change.
    void SetPaintingAllowed(bool allowed) {
        if (allowed && !painting_ && window_) InvalidateRect(window_, nullptr, TRUE);
        painting_ = allowed;
    }

    // The insertion tool: the object kind (1, 2, 3, 4, 6, 8) the next rubber
    // band creates, 0 for none. The tools toolbar sets it; the next button
    // release in the window clears it.
    int InsertTool() const { return tool_; }
    void SetInsertTool(int kind);
    // When a tool is armed: the pointer button is checked again and the tool
    // cleared.
    void CancelInsertTool();
    void SetBars(const CanvasBars& bars) { bars_ = bars; }
    // Shows the icon of the object under a point of the label (dots; null:
    // none) when it is not the one shown last.
    void UpdateStatusObjectIcon(const POINT* dots);
    // A popup menu of a table (texts by string id) tracked at a screen point,
    // owned by owner; the window is repainted afterwards.
    void TrackTablePopupMenu(const ContextMenuRow* table, HWND owner, int x, int y);

private:
    explicit Canvas(HINSTANCE resources);
    static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    POINT ToDots(POINT pixel) const;
    int Divisor() const;
    void CheckPointerButton();
    bool BandMessage(UINT message, LPARAM lParam);
    void BandCaptureLost();
    void Paint();
    void ClickIntoEditor(class TextObject* text, WPARAM keys, POINT pixel);
    void LeftClick(WPARAM keys, LPARAM lParam, bool twice);
    void DeleteKey();

    HWND window_ = nullptr;
    HINSTANCE resources_;
    Label* label_ = nullptr;
    int tool_ = 0;
    HCURSOR cursors_[9] = {};  // of the language module: not destroyed
    orv::UniqueBrush hatch_;
    bool capturing_ = false;
    POINT anchor_ = {}, previous_ = {};
    int contextSlot_ = -1;
    bool painting_ = false;
    int iconShown_ = -3;  // the slot whose icon the status bar shows
    CanvasBars bars_;
    Tracker tracker_;
};

// The popup menu of a table, for the caller to destroy; null when none.
HMENU BuildTablePopupMenu(const ContextMenuRow* table);
// The table of the canvas's own context menu (a click beside the objects).
const ContextMenuRow* CanvasContextMenu();
