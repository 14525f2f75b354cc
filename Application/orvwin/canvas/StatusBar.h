// The status bar along the bottom of the main window: the kind of the object
// under the pointer, the web button, the label-type box, the text editor's
// notice icon and its typing mode.
#pragma once
#include <windows.h>

#include "OrvHandle.h"

class ToolbarSite;

enum {
    STATUS_PART_OBJECT = 0,
    STATUS_PART_WEB = 1,
    STATUS_PART_LABEL_TYPE = 2,
    STATUS_PART_NOTICE = 3,
    STATUS_PART_MODE = 4,
    STATUS_BAR_ID = 22002,
    STATUS_LABEL_TYPE_ID = 22241,
};

// The right edges of the five parts for a client width (the last: -1).
void StatusPartEdges(int clientWidth, int edges[5]);

// The status bar of a main window.
class StatusBar {
public:
    explicit StatusBar(ToolbarSite& site) : site_(site) {}
    ~StatusBar() { Destroy(); }
    StatusBar(const StatusBar&) = delete;
    StatusBar& operator=(const StatusBar&) = delete;

    // 1 when the bar exists, 0 when it could not be made.
    int Create(HWND main);
    void Destroy();
    void Resize(int clientWidth, int clientHeight);
    // Parts 3 (the notice: icon while the text is not empty, the text as its
    // tip) and 4 (the text). Nothing for other parts, without the bar, or
    // when the text equals what the part shows.
    void SetPart(int part, const wchar_t* text);
    // Part 0: an icon (null: none).
    void SetObjectIcon(HICON icon);
    // Part 0: the icon of an object kind (0 or a kind without one: none);
    // the canvas calls it for the object under the pointer.
    void ShowObjectKind(int kind) { SetObjectIcon(ObjectKindIcon(kind)); }
    // The icon of an object kind (null for kinds without one).
    HICON ObjectKindIcon(int kind) const;
    // A name selects the type (when it differs from the one shown last);
    // null shows the remembered type again, falling back to catalogue type 1
    // with message IDS_UNKNOWN_LABEL_TYPE when the box has no such entry.
    void ShowLabelType(const wchar_t* name);
    void FillLabelTypes();
    // Applies a type chosen in the box; false when the catalogue has no such
    // type.
    [[nodiscard]] bool ChangeLabelType(const wchar_t* name);
    HWND Window() const { return bar_; }
    HWND LabelTypeBox() const { return types_; }

private:
    enum { kParts = 5, kTextChars = 40 };  // 39 and the terminator

    static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void FocusEditWindow();
    bool Changed(int part, const wchar_t* value);
    void SetPartTip(int part, const wchar_t* text);

    ToolbarSite& site_;
    HWND bar_ = nullptr;
    HWND web_ = nullptr;
    HWND types_ = nullptr;
    WNDPROC oldProc_ = nullptr;
    orv::UniqueIcon notice_;
    orv::UniqueIcon kinds_[10];
    wchar_t last_[kParts][kTextChars] = {};
    wchar_t labelType_[70] = {};
};
