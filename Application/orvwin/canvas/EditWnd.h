// The label edit window "ORVWIN_Edit": the canvas on which the current label
// is shown at screen scale with its objects, the hatched non-printable border
// and the tracking handles, and which turns mouse and keyboard input into the
// label's operations (select, edit, delete, insert with a rubber band).
#pragma once
#include <windows.h>

class Label;
struct LabelGeometry;
struct ContextMenuRow;

#define EDIT_WINDOW_CLASS L"ORVWIN_Edit"

// The label the canvas shows and edits (null: none). The designer hands its
// current label once it exists and null before destroying it.
void SetCanvasLabel(Label* label);
Label* CanvasLabel();

// Registers the class and creates the window as a child of main, with the
// insertion cursors of the language module resources; null (after the box
// "hwndEditor == NULL") when it cannot be made.
HWND CreateEditWindow(HWND main, HINSTANCE resources);
// Frees what the window keeps until exit (its memory device context).
void DestroyEditWindowResources();
HWND EditWindow();
// One logical unit is one printer dot, the origin the printable area's
// top-left corner (on the window's own device context).
void SetEditWindowMapping(HWND window);
// Places and sizes the edit window for a label geometry (the main window is
// sized by the designer).
void PlaceEditWindow(const LabelGeometry& geometry);
// The slot of the object under a point in dots, HIT_MARGIN (-2) in the
// non-printable border, else -1.
int HitTestObject(int x, int y);
// The canvas context menu at a screen point (main window's context menu).
void ShowObjectContextMenu(HWND main, HWND edit, int x, int y);
// The main window's context menu at a screen point: the canvas menu when
// there is a label and the point lies in the edit window; whether it showed.
bool ShowCanvasMenuAt(HWND main, POINT screen);
// The slot whose context menu was opened last (-1: none); the text objects'
// host windows set it when they show an object's menu.
int ContextMenuSlot();
void SetContextMenuSlot(int slot);
// The commands of an object's context menu (6301 delete, 6303 to the front,
// 6305 track, 6311 to 6318 to the object's handler) on the slot whose menu
// was opened last; other ids do nothing.
void OnContextMenuCommand(HWND main, int id);
// Cleared while a format is applied: the window paints nothing of the label.
void SetPaintingAllowed(bool allowed);
LRESULT CALLBACK EditWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The insertion tool: the object kind (1, 2, 3, 4, 6, 8) the next rubber band
// creates, 0 for none. The tools toolbar sets it; the next button release in
// the window clears it.
int InsertTool();
void SetInsertTool(int kind);
// When a tool is armed: the pointer button is checked again and the tool
// cleared.
void CancelInsertTool();
// What the canvas shows on the toolbars and the status bar, handed over by
// them when they are made (a null entry shows nothing): the down state of a
// tools-toolbar button, and the icon of an object kind in status part 0
// (0: none).
struct CanvasBars {
    void (*checkToolButton)(int command, bool down);
    void (*showObjectIcon)(int kind);
};
void SetCanvasBars(const CanvasBars& bars);
// Shows the icon of the object under a point of the label (dots; null: none)
// when it is not the one shown last.
void UpdateStatusObjectIcon(const POINT* dots);

// A popup menu of a table (texts by string id) tracked at a screen point,
// owned by owner; the edit window is repainted afterwards.
void TrackTablePopupMenu(const ContextMenuRow* table, HWND owner, int x, int y);
// The popup menu of a table, for the caller to destroy; null when none.
HMENU BuildTablePopupMenu(const ContextMenuRow* table);
// The table of the canvas's own context menu (a click beside the objects).
const ContextMenuRow* CanvasContextMenu();
