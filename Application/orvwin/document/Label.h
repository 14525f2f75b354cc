// The label document: its stored header, label type, up to ten objects in
// slots (the drawing order), contact record and geometry in printer dots and
// on screen. The designer keeps one label on screen, the current label; the
// operations it alone needs (selection, object menu, title, reordering) are
// members that tell the shell only for a label on screen. Off-screen labels
// (printing selected labels, export, library upgrade, Find) change nothing
// the user sees.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ContactRecord.h"
#include "LabelObject.h"
#include "Library.h"
#include "OrvHandle.h"
#include "Settings.h"
#include "ShellServices.h"
#include "orvutil.h"

// The most copies one print of a label takes (the print job's count).
constexpr int LABEL_MAX_COPIES = 999;

// Printer resolution in dots per metre across and along the print head.
struct PrintResolution {
    int horizontal;
    int vertical;
};
// Models 1, 2 and 4: 4250 x 6000; 0x4000 and 0x8000: 11811; others 8000.
PrintResolution ModelResolution(int model);

// A label's geometry block.
struct LabelGeometry {
    int32_t divisor;                       // printer dots per screen pixel, at least 1
    int32_t width, height;                 // label size in dots
    int32_t screenWidth, screenHeight;     // on screen: dots / divisor
    int32_t indent;                        // dots
    int32_t offsetY, offsetX;              // printable area's offsets in dots
    int32_t screenOffsetY, screenOffsetX;  // the same divided by the divisor
    int32_t originY, originX;              // printable origin in dots from the label's top left
    int32_t printWidth, printHeight;       // printable size in dots
    int32_t rotated;                       // the type has flag 0x2
    int32_t flag100;                       // the type has flag 0x100
    int32_t orientation;                   // nOrientation of the last computation
    // The edit geometry, computed for the label on screen only.
    int32_t mainWidth, mainHeight;  // main window in pixels
    RECT screenRect;                // the label inside the main window
    RECT editFrame;                 // screenRect enlarged by 4 on every side
    RECT printRect;                 // (0, 0, printWidth, printHeight) in dots
};

// The print geometry of a type at the model's resolution (see Label::
// ComputePrintGeometry); logs through shell (may be null). Returns whether the
// width or the height in dots changed from what g held.
bool ComputePrintGeometry(const LABEL_DATA& type, uint32_t orientation, uint32_t foldOver, int model, int headWidth,
                          LabelGeometry* g, ShellServices* shell);
// The screen divisor and on-screen sizes for a screen of that many pixels,
// and with onScreen the edit geometry.
void ComputeScreenScale(LabelGeometry* g, int model, int screenWidth, int screenHeight, bool onScreen,
                        ShellServices* shell);
// The label's area outside the printable area enlarged by 4 dots, relative to
// the printable origin.
HRGN MakeMarginRegion(const LabelGeometry& g);
// Maps dc as the label's canvas is mapped: logical units are dots of the
// printable area, device units the canvas's pixels less shift (where the
// DC's window lies inside the canvas).
void MapLabelToScreen(HDC dc, const LabelGeometry& g, POINT shift = {0, 0});

// Where an object of r's size goes so that it overlaps none of `taken`
// (rectangles in dots of an area of that size): r itself when it overlaps
// none, else the first free place scanning down from the top and across
// from the left in steps of a quarter of its size; with shrink, the same at
// half the size and so on down to 32 dots; r when none is free.
RECT PlaceApart(const RECT& r, const std::vector<RECT>& taken, SIZE area, bool shrink = false);

// Where an object of r's size goes so that it, with `gap` dots around it,
// covers no dot set in `ink` (area.cx x area.cy bytes, rows from the top):
// r itself when it covers none, else the clear place nearest to r; with
// shrink, the same at half the size and so on down to 32 dots. False when
// there is none.
bool PlaceClear(const RECT& r, const std::vector<uint8_t>& ink, SIZE area, int gap, bool shrink, RECT* out);

// The turn memory as the library stores it beside the label
// (LABEL_TURN_STREAM), little-endian: a head, then an entry for each object
// the last turn laid out, naming its slot, with its rectangle (label units)
// before and after that turn. A record of any other size, or one naming a
// slot twice, an empty slot or a rectangle outside the area, is not used.
struct TurnRecordHead {
    uint32_t nSize;                 // TURN_RECORD_HEAD_SIZE
    uint32_t nCount;                // entries, at most LABEL_OBJECT_SLOTS
    int32_t fromWidth, fromHeight;  // the printable size in dots the turn started from
};
struct TurnRecordEntry {
    uint32_t nSlot;
    int32_t before[4];  // left, top, right, bottom
    int32_t after[4];
};
#define TURN_RECORD_HEAD_SIZE 16
#define TURN_RECORD_ENTRY_SIZE 36
static_assert(sizeof(TurnRecordHead) == TURN_RECORD_HEAD_SIZE, "turn record head is 16 bytes");
static_assert(offsetof(TurnRecordHead, nCount) == 4 && offsetof(TurnRecordHead, fromWidth) == 8 &&
                  offsetof(TurnRecordHead, fromHeight) == 12,
              "turn record head layout");
static_assert(sizeof(TurnRecordEntry) == TURN_RECORD_ENTRY_SIZE, "turn record entry is 36 bytes");
static_assert(offsetof(TurnRecordEntry, before) == 4 && offsetof(TurnRecordEntry, after) == 20,
              "turn record entry layout");

class Label : public LibraryLabel {
public:
    // A label of the type given, or (null) of the type the settings name,
    // falling back to catalogue type 1. The shell must outlive the label;
    // null is a quiet shell.
    Label(ShellServices* shell, const LABEL_DATA* type, bool onScreen);
    ~Label() override;
    Label(const Label&) = delete;
    Label& operator=(const Label&) = delete;

    // The label library's view.
    LabelHeader& Header() override { return header_; }
    LibraryObject* Object(int slot) override { return At(slot); }
    ContactRecord* Contact() override { return contact_.get(); }
    LibraryObject* AddObject(uint32_t kind) override;
    std::unique_ptr<ContactRecord> NewContact() override;
    void TakeStored(const LabelHeader& header, std::unique_ptr<ContactRecord> contact,
                    LibraryObject* const (&slots)[LIBRARY_OBJECT_SLOTS]) override;
    // The last turn's memory is kept with the stored label, so a turn back
    // after a reopen undoes it as it would have before.
    std::vector<uint8_t> TurnRecord() override;
    void TakeTurnRecord(std::vector<uint8_t> record) override { storedTurn_ = std::move(record); }

    // Zeroes the header, then type, flags, copies 1 and the orientation and
    // fold-over options from the settings.
    void ResetHeader();
    // The type given, or (null) the one the header names, completed from the
    // catalogue; catalogue type 1 when that fails; 0 (nothing changed) when
    // that fails too. Then the geometry.
    bool SetLabelType(const LABEL_DATA* type);
    bool ComputePrintGeometry();
    void ComputeScreenScale();
    // Both, then on screen the window sizes and a repaint.
    void Recalculate();
    // Deletes the objects and the contact record and resets the header; with
    // addText one address text object is added. The type stays.
    int Clear(bool addText);
    // A new object of the kind in the first free slot at dots (printable-area
    // dots, widened to 32 x 32) or at its kind's default place; null when
    // every slot is taken (message 1000 on screen) or the kind has no class.
    LabelObject* AddObject(int kind, const RECT* dots);
    // The copies to print; 0 or more than a label takes (LABEL_MAX_COPIES)
    // is refused (false) and nothing is stored.
    bool SetCopies(uint32_t copies);
    // The first object of kind 2, or null.
    LabelObject* FindAddressText() const;
    // The text a label is listed under, cut to size - 1 characters.
    void GetDescription(wchar_t* out, int size) const;

    // --- Operations on the current label ---
    // AddObject, then (announce) OBJMSG_CREATED, the object menu and a
    // repaint; an announced object is then the only one selected (a text) or
    // tracked (any other kind). A bar code, picture or return address given
    // no place lands clear of the other objects (InkToPlaceBeside); where
    // the label has no room for it, apart from their rectangles as far as
    // it can, and message 1044 says that it covers another object.
    LabelObject* AddObjectToCurrentLabel(int kind, bool announce, const RECT* dots);
    // The dots of the printable area that the objects other than `except`
    // print on (rows from the top, 1 set): each one's ink as it prints (an
    // object that draws none of its own, its rectangle). False when it
    // cannot be drawn.
    bool InkOfOthers(const LabelObject* except, std::vector<uint8_t>* ink);
    // Whether another object's ink prints inside the object's rectangle: a
    // bar code covered so may not read.
    bool CoveredByOthers(const LabelObject* object);
    // Asks Question 2124; on Yes deletes the object and closes the gap.
    // Refused (nothing asked, a log line) while the objects are held.
    void DeleteLabelObject(int index);
    // A property sheet edits the objects' blocks in place while it is open:
    // it holds them, and no object is deleted meanwhile. Holds nest.
    void HoldObjects() { ++held_; }
    void ReleaseObjects() { held_ = held_ > 0 ? held_ - 1 : 0; }
    bool ObjectsHeld() const { return held_ > 0; }
    // Reorder the slots; the tracked object stays tracked in its new slot.
    void BringObjectToFront(int index);
    void SendObjectToBack(int index);
    // Selects the object of a slot (-1 none); returns the slot selected before.
    int SelectLabelObject(int index);
    void SelectAddressTextObject();
    void ChangeCurrentLabelType(const LABEL_DATA* type);
    // ChangeCurrentLabelType for a change of orientation: the objects are
    // laid out again in the turned area (TurnLayout), each keeping what it
    // needs to print what it holds, instead of their shares of the area. An
    // object that cannot keep its least size there keeps its rectangle (a
    // bar code then says that it does not fit). Turning back gives every
    // object the user did not resize between the turns the rectangle it had
    // before, whatever else changed; one the user moved keeps the move, as
    // a share of the area.
    void TurnCurrentLabel(const LABEL_DATA* type);
    void RebuildObjectMenu();
    // Stores a given name, then sets the main window's title.
    void SetCurrentLabelName(const wchar_t* name);
    void InvalidateLabelWindow();
    void MarkLabelModified();
    // OBJMSG_SAVED to every object, then the modified bit is cleared.
    void ClearLabelModified();
    int SelectedIndex() const;
    LabelObject* SelectedObject() const { return selected_; }

    // Draws every object in slot order into a context in printer dots whose
    // origin is the printable area's.
    void DrawObjects(HDC dc, BOOL printing);

    LabelObject* At(int slot) const { return slot >= 0 && slot < LABEL_OBJECT_SLOTS ? slots_[slot].get() : nullptr; }
    int ObjectCount() const;
    // The contact record, made when the label has none; null without memory.
    ContactRecord* EnsureContact();
    // The saved address text (an editor buffer), owned by the label.
    HGLOBAL SavedText() const { return savedText_.get(); }
    void SetSavedText(HGLOBAL text) { savedText_.reset(text); }
    // Printing stored labels through the current label takes its contact
    // record and saved text away, treats it as off screen meanwhile and puts
    // them back afterwards.
    std::unique_ptr<ContactRecord> TakeContact() { return std::move(contact_); }
    void PutContact(std::unique_ptr<ContactRecord> contact) { contact_ = std::move(contact); }
    HGLOBAL TakeSavedText() { return savedText_.release(); }
    void SetOnScreen(bool onScreen) { onScreen_ = onScreen; }

    ShellServices* Shell() const { return shell_; }
    // The shell's settings, or defaults of the label's own.
    SettingsStore& Store();
    Settings& DesignerSettings() { return Store().settings; }
    // The printer the label is laid out for: the settings' setup; its
    // resolution in dots per metre (the model's when the setup has none).
    const PRINTER_SETUP& Printer() { return DesignerSettings().printer; }
    int PrinterDotsPerMetre();
    const LABEL_DATA& Type() const { return type_; }
    const LabelGeometry& Geometry() const { return geometry_; }
    HRGN MarginRegion() const { return margin_.get(); }
    int PrintWidth() const { return geometry_.printWidth; }
    int PrintHeight() const { return geometry_.printHeight; }
    bool OnScreen() const { return onScreen_; }
    bool Modified() const { return (header_.dwFlags & LABEL_FLAG_MODIFIED) != 0; }
    // While the library reads a stored label into this one: its objects are
    // made and read before the label has its contact record, so they show
    // no messages until TakeStored (which recomputes them) or Clear.
    bool Loading() const { return loading_; }

private:
    // The dots an inserted object keeps clear of: the lines of the texts
    // and frames other than `except` as they print, the other objects'
    // rectangles, and of one over the whole area its ink. False when they
    // cannot be drawn.
    bool InkToPlaceBeside(const LabelObject* except, std::vector<uint8_t>* ink);
    void DeleteObjects();
    void RenumberSlots();
    // Tracks the object again in the slot it holds now (none: nothing).
    void KeepTracked(LabelObject* tracked);
    int FirstFreeSlot() const;
    int SlotOf(const LabelObject* object) const;
    std::wstring KindName(int kind) const;

    ShellServices* shell_;
    QuietShell quiet_;
    std::unique_ptr<SettingsStore> ownSettings_;
    LabelHeader header_;
    LABEL_DATA type_;
    LabelGeometry geometry_;
    orv::UniqueRegion margin_;
    bool onScreen_;
    std::unique_ptr<LabelObject> slots_[LABEL_OBJECT_SLOTS];
    std::unique_ptr<ContactRecord> contact_;
    orv::UniqueGlobal savedText_;
    LabelObject* selected_ = nullptr;  // follows the object when it changes slot
    bool loading_ = false;
    int held_ = 0;
    // The last turn, to be undone by turning back: the printable size it
    // started from and each object with its rectangle before and after
    // (kept over inserts; a deleted object's mark goes with it).
    struct TurnMark {
        LabelObject* object;
        RECT before, after;
    };
    SIZE turnedFrom_ = {};
    std::vector<TurnMark> turned_;
    // A stored turn record waiting for TakeStored, which maps its slots.
    std::vector<uint8_t> storedTurn_;
    void TakeTurnMemory(LibraryObject* const (&slots)[LIBRARY_OBJECT_SLOTS]);
};
