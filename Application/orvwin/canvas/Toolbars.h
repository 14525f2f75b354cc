// The main window's toolbars (tools, print, formats), the one class that
// builds every toolbar of the designer from a static descriptor, and the
// tooltips and commands of their buttons.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "OrvHandle.h"

class FormatButtons;
class Label;
class ShellServices;
struct Settings;
struct FORMATBUTTONTABLE;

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
    // 0 when the user cancels a save question or the save it asked for did
    // not happen, 1 otherwise.
    virtual int QuerySaveLabel() = 0;
    // The label's contact sheet (the Contact button).
    virtual void ShowContactSheet(Label* label) = 0;
    // Applies the current library's format of that name to the label;
    // whether it was applied.
    virtual bool ApplyFormat(Label* label, const wchar_t* name) = 0;
    // The More Formats dialog; whether a format was applied.
    virtual bool ChooseFormat() = 0;
    // Fills the combo box control of owner with the catalogue's label types
    // for a printer model; false when the catalogue could not be read.
    virtual bool FillLabelTypes(HWND owner, int control, int model) = 0;
    // Prints copies of the label (the Print button).
    virtual void PrintLabel(Label* label, int copies) = 0;
    // The format buttons' table and toolbar.
    virtual FormatButtons& Formats() = 0;
};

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
    ToolbarDescriptor(const wchar_t* className, int32_t controlId, const TBBUTTON (&buttons)[N])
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
    const TBBUTTON* buttons;
    const wchar_t* className;
};

// The bars of one main window are laid out when they are made: the first
// layout request that reaches any of them only clears this.
struct LayoutGate {
    bool first = true;
};

class ToolbarHolder {
public:
    // The site gives the language module and the background (null: the
    // program's module and the system's button face); the holders of one
    // main window share its gate (null: one of the holder's own).
    explicit ToolbarHolder(ToolbarDescriptor* descriptor, ToolbarSite* site = nullptr, LayoutGate* gate = nullptr)
        : descriptor_(descriptor), site_(site), gate_(gate ? gate : &ownGate_) {}
    ~ToolbarHolder();
    ToolbarHolder(const ToolbarHolder&) = delete;
    ToolbarHolder& operator=(const ToolbarHolder&) = delete;

    // 1 on success, 0 when the container or the toolbar could not be made.
    // The container's messages go to containerProc, which finds owner
    // through OwnerOf.
    int Create(HWND parent, WNDPROC containerProc, void* owner = nullptr);
    void Layout();
    // The owner handed to Create, for a container window; null for others.
    static void* OwnerOf(HWND container);

    HWND Parent() const { return parent_; }
    HWND Toolbar() const { return toolbar_; }
    HWND Tooltip() const { return tooltip_; }
    HWND Container() const { return container_; }
    const ToolbarDescriptor* Descriptor() const { return descriptor_; }
    // The buttons' images; deleted with the holder.
    HBITMAP ButtonBitmap() const { return bitmap_.get(); }

private:
    HINSTANCE LanguageModule() const;

    ToolbarDescriptor* descriptor_;
    ToolbarSite* site_;
    LayoutGate ownGate_;
    LayoutGate* gate_;
    HWND parent_ = nullptr;
    HWND toolbar_ = nullptr;
    HWND tooltip_ = nullptr;
    HWND container_ = nullptr;
    orv::UniqueBitmap bitmap_;  // the buttons' images
};

// The seven format buttons as a group of check buttons ("ORVWIN_tb2", at
// 0, 0 of a frame control): the Options sheet's Toolbar page and the Save
// Format wizard each make a holder of a copy.
const ToolbarDescriptor* FormatPickerDescriptor();

// The bitmap of a module's resource on a background of a system colour (its
// purple pixels take that colour); null when none could be made.
HBITMAP LoadButtonBitmap(HINSTANCE module, int bitmapId, int sysColour);

// The tooltip texts of a set of toolbars: a format button shows its entry's
// name in the table, any other button the language module's text of its id.
class ToolbarTips {
public:
    // TTN_GETDISPINFOW (formats: the table, null for none); other
    // notifications go to the default handling.
    LRESULT OnNotify(const FORMATBUTTONTABLE* formats, HWND window, WPARAM wParam, NMHDR* notification);

private:
    wchar_t text_[128] = {};  // what the tip shows, until the next one
};

// The tools button of an object kind's insertion tool (0: the pointer).
int ToolButtonOfKind(int kind);
// The insertion tool a tools button selects (0 the pointer); -1 for an id
// that selects none.
int ToolKindOfButton(int id);

// The main window's three toolbars.
class MainToolbars {
public:
    // The holders share gate (the main window's bars').
    MainToolbars(ToolbarSite& site, LayoutGate* gate);
    ~MainToolbars();
    MainToolbars(const MainToolbars&) = delete;
    MainToolbars& operator=(const MainToolbars&) = delete;

    // The tools, print and formats toolbars, in that order; one that cannot
    // be made is left out.
    void Create(HWND main);
    void Destroy();
    void LayoutTools();
    HWND ToolsWindow() const;
    HWND FormatsWindow() const;

    // Sets or clears the down state of a button of the tools toolbar.
    void CheckToolButton(int id, bool down);
    // The address text tool's button (ID_TOOL_ADDRESS_TEXT).
    void EnableAddressToolButton(bool enable);

    void OnToolsCommand(int id);
    // 1 when they handled the id, 0 otherwise.
    int OnPrintCommand(int id);
    int OnFormatsCommand(int id);
    // The button whose format was applied last (0: none).
    int ActiveFormatButton() const { return activeFormat_; }

private:
    static LRESULT CALLBACK ContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    std::unique_ptr<ToolbarHolder> Make(ToolbarDescriptor* descriptor, HWND main);

    ToolbarSite& site_;
    LayoutGate* gate_;
    TBBUTTON toolsButtons_[25];  // the tools table, less the buttons of disabled features
    ToolbarDescriptor tools_, print_, formats_;
    std::unique_ptr<ToolbarHolder> toolsBar_, printBar_, formatsBar_;
    int activeFormat_ = 0;
    ToolbarTips tips_;
};
