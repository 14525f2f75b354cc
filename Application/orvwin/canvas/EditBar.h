// The text-edit toolbar: typeface and size boxes, three style buttons and
// four alignment buttons over the text editor of the selected text object.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "EditEngine.h"
#include "Toolbars.h"

class TextEditor;

enum {
    EDITBAR_MIN_SIZE = EDIT_MIN_POINT_SIZE,
    EDITBAR_MAX_SIZE = EDIT_MAX_POINT_SIZE,
};

// The size a typed value gives (n: the value read, 0 when the field held no
// number): n limited to 2..300, or the remembered size for 0. *beep tells
// whether the result differs from what was typed.
int LimitTypedSize(int typed, int remembered, bool* beep);
// The leading decimal value of a text (blanks and a sign allowed); 0 when it
// has none.
int ReadSizeText(const wchar_t* text);

// One TrueType family: its faces as the text editor's font records.
struct TypefaceFamily {
    std::vector<EDIT_FONT> faces;
};
// The TrueType families of a device context (faces of other font types are
// left out); false when memory ran out (the families so far stay).
[[nodiscard]] bool BuildTypefaceTable(HDC dc, std::vector<TypefaceFamily>* families);

// The text-edit toolbar of a main window.
class EditBar {
public:
    // Its holder shares gate (the main window's bars').
    EditBar(ToolbarSite& site, LayoutGate* gate);
    ~EditBar();
    EditBar(const EditBar&) = delete;
    EditBar& operator=(const EditBar&) = delete;

    void Create(HWND main);
    void Destroy();
    void Layout();
    void Enable(bool enable);
    bool Enabled() const { return state_.enabled; }
    // Shows editor's format (null: the selected text object's editor);
    // nothing while the toolbar is disabled or without an editor.
    void Update(TextEditor* editor);
    // An empty name or a size of 0 clears the box's selection.
    void SetFont(const wchar_t* face, int points);
    // 1 when the command was the toolbar's and a text object is selected.
    int ApplyTypeface(int id, HWND control, int notification);
    // Whether a key message is one the size field edits itself with (select
    // all, copy, cut, paste, undo): the main window's accelerators must not
    // take it from the field.
    bool KeepsKey(const MSG& msg) const;
    HWND Window() const;

private:
    struct State {
        bool enabled = false;
        wchar_t typeface[81] = {};
        wchar_t sizeText[41] = {};
        int rememberedSize = 0;
        int currentSize = 0;
        bool cancel = false;
        bool clickedIn = false;  // the field took the focus from a click
    };

    static EditBar* OwnerOf(HWND window, UINT message);
    static LRESULT CALLBACK ContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK TypefaceBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK SizeBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK SizeFieldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT TypefaceBox(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT SizeField(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    TextEditor* SelectedEditor();
    void RelayToTip(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void FillBoxes();
    void ApplySize(TextEditor* editor, int notification);

    ToolbarSite& site_;
    LayoutGate* gate_;
    ToolbarDescriptor descriptor_;
    std::unique_ptr<ToolbarHolder> holder_;
    State state_;
    HWND typeface_ = nullptr, size_ = nullptr, sizeField_ = nullptr;
    WNDPROC oldTypeface_ = nullptr, oldSize_ = nullptr, oldSizeField_ = nullptr;
    std::vector<TypefaceFamily> families_;
    ToolbarTips tips_;
};
