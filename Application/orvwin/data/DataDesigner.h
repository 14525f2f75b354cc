// What data exchange needs of the designer: its current label and the
// shell's services (settings, progress dialog, printing, the grid dialog,
// named formats). The designer's document and shell implement these; tests
// hand recorders. Data exchange never reaches for a window or a global.
#pragma once
#include <windows.h>
#include <memory>
#include <string>

#include "Library.h"
#include "Settings.h"
#include "ShellServices.h"
#include "orvgrid.h"

class ContactRecord;

// The designer's label as data exchange borrows it: the library's view of a
// label and the edits the DDE commands, the import and merge printing make.
class DataLabel : public LibraryLabel {
public:
    // Slot of the first (or, with last, the last) address text object
    // (kind 2) in slot order; -1 when there is none.
    virtual int AddressTextSlot(bool last) = 0;
    // Slot of the first picture (kind 3); -1 when there is none.
    virtual int PictureSlot() = 0;
    // The object's plain text, lines joined by CR LF.
    virtual std::wstring Text(int slot) = 0;
    // Keeps the paragraph formats of the object's text (each paragraph's
    // font and alignment) for SetText to put back, until kept again.
    virtual bool KeepParagraphFormats(int slot) = 0;
    // Replaces the object's whole text (editor marks removed); with
    // keepFormats the paragraphs take the formats kept last.
    virtual bool SetText(int slot, const wchar_t* text, bool keepFormats) = 0;
    // Keeps a copy of the editor's buffer, formats included; RestoreText
    // puts it back.
    virtual bool SaveText(int slot) = 0;
    virtual void RestoreText(int slot) = 0;
    virtual void TrimEmptyLines(int slot) = 0;
    // The object pastes the clipboard's text (its Edit command).
    virtual bool PasteClipboardText(int slot) = 0;
    // The object takes its edits over; its label's contact record is rebuilt
    // from the text.
    virtual void CommitText(int slot) = 0;
    // The address layout property of a text object.
    virtual int AddressLayout(int slot) = 0;
    virtual void SetAddressLayout(int slot, int layout) = 0;
    // The picture discards its image.
    virtual void DiscardPicture(int slot) = 0;
    // Empties the label and gives it one new address text object.
    virtual void Clear() = 0;
    // Puts record in place of the label's contact record and hands back the
    // one it had (either may be null).
    virtual std::unique_ptr<ContactRecord> SwapContact(std::unique_ptr<ContactRecord> record) = 0;
    // Whether edits are drawn on the screen.
    virtual void SetOnScreen(bool onScreen) = 0;
    // First and last name with the company in parentheses, else the company,
    // else the first line of the text.
    virtual std::wstring Description() = 0;
};

class DataDesigner {
public:
    virtual ~DataDesigner() {}
    virtual ShellServices& Shell() = 0;
    // The progress dialog (Cancel button; ProgressCancelled dispatches
    // waiting messages first).
    virtual LibraryHost& Progress() = 0;
    virtual GENERAL& Settings() = 0;
    // The label on the canvas; null when there is none.
    virtual DataLabel* CurrentLabel() = 0;
    // Asks the user for a library file; true when szLibrary is set after it.
    virtual bool ChooseLibraryFile() = 0;
    // Prints copies of the label; false when the print failed (it shows its
    // own message).
    virtual bool PrintLabel(HWND owner, DataLabel* label, int copies) = 0;
    // Applies the named format of an open formats collection to the label.
    virtual bool ApplyFormat(Library* formats, const wchar_t* name, DataLabel* label) = 0;
    // The grid import dialog (ORVGRID's ShowGrid); result receives its text.
    virtual int ShowGrid(DWORD flags, const GRID_TEXTS* texts, HWND parent, const wchar_t* fields,
                         const wchar_t* categories, DWORD* categoryMask, const wchar_t* source,
                         std::wstring* result) = 0;
    // Whether a modal operation of the designer runs (a dialog, a loop that
    // borrows the label, the start-up): nothing else may change the label or
    // the library meanwhile.
    virtual bool Busy() { return false; }
    // An operation of data exchange's own that is modal for the designer
    // (the import a DDE client asked for, which runs after its answer): the
    // designer takes no other command until it ends. Pairs nest.
    virtual void BeginModal() {}
    virtual void EndModal() {}
    // A DDE client's command that changes something runs: the user's side is
    // kept out until it ends, as during a command of the designer's own.
    virtual void BeginCommand() {}
    virtual void EndCommand() {}
    // The label's texts are now a client's (a DDE command set them): their
    // shrink shows in the status bar only, with no notice.
    virtual void TextsFromClient() {}
};
