// The main window's toolbars (tools, print, formats), the one class that
// builds every toolbar of the designer from a static descriptor, and the
// tooltips and commands of their buttons.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <cstdint>

class Label;
class ShellServices;
struct Settings;

// What the toolbars, the text-edit toolbar and the status bar need of the
// designer around them. The shell fills it; tests fill one of their own.
class ToolbarSite {
public:
    virtual ~ToolbarSite() {}
    virtual ShellServices& Shell() = 0;
    // The current label; null when there is none.
    virtual Label* CurrentLabel() = 0;
    // The language module (bitmaps, tip texts).
    virtual HINSTANCE LanguageModule() = 0;
    // The brush of the containers' background.
    virtual HBRUSH ButtonFaceBrush() = 0;
    // The edit window's insertion tool: 0 the pointer, else an object kind.
    virtual int InsertTool() = 0;
    virtual void SetInsertTool(int kind) = 0;
    virtual void CancelInsertTool() = 0;
    // 0 when the user cancels a save question, 1 otherwise.
    virtual int QuerySaveLabel() = 0;
};
void SetToolbarSite(ToolbarSite* site);
ToolbarSite* GetToolbarSite();

// The toolbars' control ids in their containers: the tools, formats and
// format-picker bars share one.
enum { IDC_EDIT_BAR = 5000, IDC_PRINT_BAR = 5020, IDC_TOOLS_BAR = 5040 };

// A toolbar's static description, built from named parts:
//   ToolbarDescriptor(L"ORVWIN_tbpTools", IDC_TOOLS_BAR, buttons)
//       .Bitmap(IDB_TOOLS, 22, 20).ButtonSize(36, 28).At(0, 0).Height(42)
// The button table holds the platform's button records; it is built into
// the program and never stored.
struct ToolbarDescriptor {
    template <size_t N>
    ToolbarDescriptor(const wchar_t* className, int32_t controlId, TBBUTTON (&buttons)[N])
        : controlId(controlId), buttonCount(static_cast<int32_t>(N)), buttons(buttons), className(className) {}
    // The language module's bitmap and the size of one image in it.
    ToolbarDescriptor& Bitmap(int32_t id, int32_t cellWidth, int32_t cellHeight) {
        bitmapId = id;
        imageWidth = cellWidth;
        imageHeight = cellHeight;
        return *this;
    }
    ToolbarDescriptor& ButtonSize(int32_t width, int32_t height) {
        buttonWidth = width;
        buttonHeight = height;
        return *this;
    }
    // The container's place in its parent's client area.
    ToolbarDescriptor& At(int32_t left, int32_t top) {
        x = left;
        y = top;
        return *this;
    }
    // Without a fixed width the bar reaches from x to the parent's right edge.
    ToolbarDescriptor& FixedWidth(int32_t width) {
        fixedWidth = width;
        return *this;
    }
    ToolbarDescriptor& Height(int32_t containerHeight) {
        height = containerHeight;
        return *this;
    }

    int32_t controlId;
    int32_t imageCount = 0;  // 0: bitmap width / image width, computed once
    int32_t imageWidth = 0, imageHeight = 0;
    int32_t bitmapId = 0;  // in the language module
    int32_t buttonCount;
    int32_t buttonWidth = 0, buttonHeight = 0;
    int32_t x = 0, y = 0;    // of the container in its parent's client area
    int32_t fixedWidth = 0;  // 0: from x to the parent's right edge
    int32_t height = 0;      // of the container and the toolbar
    TBBUTTON* buttons;
    const wchar_t* className;
};

class ToolbarHolder {
public:
    explicit ToolbarHolder(ToolbarDescriptor* descriptor) : descriptor_(descriptor) {}
    ~ToolbarHolder();
    ToolbarHolder(const ToolbarHolder&) = delete;
    ToolbarHolder& operator=(const ToolbarHolder&) = delete;

    // 1 on success, 0 when the container or the toolbar could not be made.
    int Create(HWND parent, WNDPROC containerProc);
    void Layout();

    HWND Parent() const { return parent_; }
    HWND Toolbar() const { return toolbar_; }
    HWND Tooltip() const { return tooltip_; }
    HWND Container() const { return container_; }
    const ToolbarDescriptor* Descriptor() const { return descriptor_; }
    // The buttons' images; deleted with the holder.
    HBITMAP ButtonBitmap() const { return bitmap_; }

private:
    ToolbarDescriptor* descriptor_;
    HWND parent_ = nullptr;
    HWND toolbar_ = nullptr;
    HWND tooltip_ = nullptr;
    HWND container_ = nullptr;
    HBITMAP bitmap_ = nullptr;  // the buttons' images, the holder's to delete
};

// The seven format buttons as a group of check buttons ("ORVWIN_tb2", at
// 0, 0 of a frame control): the Options sheet's Toolbar page and the Save
// Format wizard each make a holder of it; one shows at a time.
ToolbarDescriptor* FormatPickerDescriptor();

// The first layout request of the program only clears this one-shot flag.
void ResetFirstLayout();

// The bitmap of a language-module resource on a background of a system
// colour (its purple pixels take that colour); null when none could be made.
HBITMAP LoadButtonBitmap(int bitmapId, int sysColour);

// The tooltip text of every toolbar's container (TTN_GETDISPINFOW); other
// notifications go to the default handling.
LRESULT OnToolbarNotify(ToolbarHolder* holder, HWND window, WPARAM wParam, NMHDR* notification);

// The main window's three toolbars.
void CreateToolsToolbar(HWND main);
void CreatePrintToolbar(HWND main);
void CreateFormatsToolbar(HWND main);
void DestroyToolsToolbar();
void DestroyPrintToolbar();
void DestroyFormatsToolbar();
void LayoutToolsToolbar();
HWND ToolsToolbarWindow();
HWND FormatsToolbarWindow();

// Sets or clears the down state of a button of the tools toolbar.
void CheckToolButton(int id, bool down);
// Enables the address text tool's button.
void EnableAddressToolButton(bool enable);

// The tools button of an object kind's insertion tool (0: the pointer).
int ToolButtonOfKind(int kind);
// The insertion tool a tools button selects (0 the pointer); -1 for an id
// that selects none.
int ToolKindOfButton(int id);

void OnToolsCommand(HWND window, int id, HWND control, int notification);
// 1 when they handled the id, 0 otherwise.
int OnPrintCommand(HWND window, int id, HWND control, int notification);
int OnFormatsCommand(HWND window, int id, HWND control, int notification);
// The button whose format was applied last (0: none).
int ActiveFormatButton();
