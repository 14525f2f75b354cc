// What every object of a label shares: the kinds, the 60-byte header stored in
// front of each object stream, the rectangle units and their conversions, the
// object messages and the context-menu tables. The kinds themselves (frame,
// bar code, return address, text, picture) derive from LabelObject.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <cstdint>
#include <memory>
#include <string>

#include "CommandIds.h"
#include "Library.h"
#include "ShellServices.h"

class Label;

// Object kinds; string IDS_KIND_OBJECT + kind is a kind's display name.
enum ObjectKind {
    OBJ_UNDEFINED = 0,
    OBJ_FORMAT_TEXT = 1,
    OBJ_ADDRESS_TEXT = 2,  // the label's address text
    OBJ_PICTURE = 3,
    OBJ_BARCODE = 4,
    OBJ_POST_CODE = 5,  // a settings block only
    OBJ_RETURN_ADDRESS = 6,
    OBJ_ADDRESS_BLOCK = 7,  // a settings block only
    OBJ_FRAME = 8,
};
#define LABEL_OBJECT_SLOTS LIBRARY_OBJECT_SLOTS  // 10
// Rectangles are held in 1/100000 of the printable width and height.
#define RELATIVE_UNITS 100000

// The kind's name ("Format Text", ..., "Frame"), also the name of its default
// block in the settings file; "Undefined" for kinds outside 0..8.
const wchar_t* ObjectKindName(int kind);

// Object messages (the code of HandleMessage).
enum ObjectMessage {
    OBJMSG_QUERY_EDIT = 20020,                // -> mask of the Edit menu's commands that apply
    OBJMSG_COMMIT = 20021,                    // take over the edit in progress
    OBJMSG_EDIT = 20022,                      // open the kind's edit dialog (argument: parent window)
    OBJMSG_CREATED = 20023,                   // the user placed the object (argument: the edit window)
    OBJMSG_SAVED = 20025,                     // the label was stored
    OBJMSG_WRITE_INFO = 20027,                // write the label-info element (argument: an open XML store)
    OBJMSG_CONTEXT_MENU = 6300,               // -> the context-menu table (const ContextMenuRow*)
    OBJMSG_PREPARE_PRINT = ID_PREPARE_PRINT,  // before the label is rendered for print
};
// Edit-menu mask bits answered to OBJMSG_QUERY_EDIT.
enum { EDITMASK_INSERT_FIELD = 0x800 };
// The Insert Field commands (CommandIds.h) put a placeholder "«%s»" of the
// field's name.
#define FIELD_OPEN_MARK L'\x00AB'
#define FIELD_CLOSE_MARK L'\x00BB'

// One row of a context menu: the command, the string id of its text (0: a
// separator) and menu flags; a table ends with a row whose flags are all set.
struct ContextMenuRow {
    uint32_t command;
    uint32_t stringId;
    uint32_t flags;
};
#define CONTEXT_MENU_END 0xFFFFFFFFu

// dots x 100000 / total and units x total / 100000, signed 32-bit, truncated
// toward zero; a total of 0 gives 0.
int ToRelativeUnits(int dots, int total);
int FromRelativeUnits(int units, int total);
// Edge by edge: left and right with the width, top and bottom with the height.
void LabelRectToDevice(const RECT& label, RECT* device, int width, int height);
void DeviceRectToLabel(RECT* label, const RECT& device, int width, int height);

// An object's least width and height in dots (a smaller one is widened to it
// when placed, and the tracker stops there).
#define OBJECT_MIN_DOTS 32

class LabelObject : public LibraryObject {
public:
    ~LabelObject() override;
    LabelObject(const LabelObject&) = delete;
    LabelObject& operator=(const LabelObject&) = delete;

    // Draws at the device rectangle into a context whose unit is the printer
    // dot (the edit window's or the 1-bit print bitmap's).
    virtual void Draw(HDC dc, BOOL printing) = 0;
    // Device rectangle from the relative one, then what the kind caches.
    void Recompute() override = 0;
    // Marks the header; text objects also show or hide their editor.
    virtual void SetSelected(BOOL selected) { header.fSelected = selected ? 1 : 0; }
    // The kind's data after the header. Read answers 0, the stream's failure
    // code, or 1 for data it does not know (the stream is then untouched).
    HRESULT Write(IStream* stream, BOOL asFormat) override = 0;
    HRESULT Read(IStream* stream, BOOL currentForm) override = 0;
    // The object messages; codes a kind does not handle answer 0.
    virtual INT_PTR HandleMessage(INT_PTR argument, int code) = 0;

    // The library's view: the header, and the text of text objects.
    ObjectHeader& Header() override { return header; }
    std::wstring GetText(size_t maxChars) override;
    int GetLines(ADDRESS_LINE* lines, int n) override;
    // Text objects: the text replaced by plain text (lines split at CR LF)
    // keeping the paragraph formats, as the contact sheet updates the
    // address. Other kinds: false, nothing changes.
    virtual bool ReplaceText(const wchar_t*) { return false; }

    // Zeroes the header and sets size, kind, slot and property size; clears
    // the second rectangle; allocates the property block zero-filled. Returns
    // fValid (0 when the block could not be allocated).
    bool Init(uint32_t kind, int slot, uint32_t propsSize);
    void FreeProps();

    int Kind() const { return static_cast<int>(kind_); }
    int Slot() const { return static_cast<int>(header.nSlot); }
    bool Selected() const { return header.fSelected != 0; }
    Label* Owner() const { return owner_; }
    ShellServices* Shell() const;
    // The property block (cbProps bytes) and its page procedure.
    uint8_t* Props() const { return props_.get(); }
    uint32_t PropsSize() const { return header.cbProps; }
    DLGPROC PageProc() const { return pageProc_; }
    // The relative rectangle in the header, and the device rectangle.
    RECT LabelRect() const { return RECT{header.left, header.top, header.right, header.bottom}; }
    void SetLabelRect(const RECT& r);
    // Device rectangle from the relative one with the owner's printable size.
    void ComputeDeviceRect();
    // Relative rectangle from a device rectangle with the owner's printable size.
    void SetDeviceRect(const RECT& dots);
    // A context menu's table, by asking the object.
    const ContextMenuRow* ContextMenu(HWND parent);
    // What a turn of the label may make of the object, in dots: *least the
    // smallest size at which it still prints what it holds (each side with
    // the other as it is now), *keeps the smallest at which that keeps its
    // scale. Here both are the minimum tracking size, as far as the object
    // is that large.
    virtual void TurnNeeds(SIZE* least, SIZE* keeps);
    // Whether the object's ink is only what it draws (a text's lines, a
    // frame's lines, a code's symbol, a picture's dots), not its whole
    // rectangle; DrawInk then draws it as it prints, into a context in
    // printer dots, advancing no serial number.
    virtual bool InkIsDrawn() const { return false; }
    virtual void DrawInk(HDC) {}
    // Whether a turn keeps the object's shape when it makes it smaller.
    virtual bool TurnKeepsShape() const { return false; }

    ObjectHeader header;
    RECT device = {};  // printer dots, relative to the printable area's origin
    RECT second = {};  // zero; kept for the kinds that use one
    // Minimum tracking size in dots (0: the tracker's 32).
    int minWidth = 0, minHeight = 0;

protected:
    explicit LabelObject(Label* owner);
    // For Read: whether the header read over this object names its kind,
    // and the property block size now held.
    bool StoredKindMatches() const;
    // Replaces the property block by one of size bytes (zero-filled).
    bool ResizeProps(uint32_t size);
    void SetPageProc(DLGPROC proc) { pageProc_ = proc; }

private:
    Label* owner_;
    uint32_t kind_ = 0;  // the class's kind, whatever a stored header says
    std::unique_ptr<uint8_t[]> props_;
    DLGPROC pageProc_ = nullptr;
};

// Reads exactly n bytes from the current position only when the stream has
// them: S_OK; 1 when fewer remain (nothing is consumed); else the stream's
// failure code.
HRESULT ReadObjectBytes(IStream* stream, void* out, ULONG n);
// Whether at least n bytes remain from the current position (false when the
// stream cannot tell).
bool StreamHolds(IStream* stream, uint64_t n);
