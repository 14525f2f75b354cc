// The return address object (kind 6): up to six lines of one of the user's
// return addresses, kept by name in the label library's "Return Addresses"
// collection, in one font with the first line optionally bold or larger.
// The object stores the name and the look; the text comes from the library
// when the object has been created or read, so editing a return address in
// the library changes every label that uses it.
#pragma once
#include <windows.h>
#include <cstdint>

#include "LabelObject.h"

#define RETADDR_NAME_CHARS 52
#define RETADDR_TEXT_CHARS 300
#define RETADDR_LINES 6

struct RETADDR_PROPS {
    wchar_t name[RETADDR_NAME_CHARS];  // at most 51 characters
    // In memory the start of each line (units into text); stored as zeros.
    uint32_t lines[RETADDR_LINES];
    LOGFONTW font;  // its height is not used (pointSize is)
    uint32_t pointSize;
    uint32_t firstBold;
    uint32_t firstLarger;
    uint32_t loadText;  // the text is to be loaded from the library
    // Lines separated by CR LF; in memory each of the first six line breaks
    // is a NUL.
    wchar_t text[RETADDR_TEXT_CHARS];
};
#define RETADDR_PROPS_SIZE 836
#define RETADDR_PROPS_ANSI 452  // files older than the wide-character form
static_assert(sizeof(RETADDR_PROPS) == RETADDR_PROPS_SIZE, "RETADDR_PROPS is 836 bytes");
static_assert(offsetof(RETADDR_PROPS, lines) == 104, "line references");
static_assert(offsetof(RETADDR_PROPS, font) == 128, "font");
static_assert(offsetof(RETADDR_PROPS, font.lfFaceName) == 156, "typeface");
static_assert(offsetof(RETADDR_PROPS, pointSize) == 220, "point size");
static_assert(offsetof(RETADDR_PROPS, loadText) == 232, "load flag");
static_assert(offsetof(RETADDR_PROPS, text) == 236, "text");

// Empties the text and points every line at its end.
void ResetReturnAddressLines(RETADDR_PROPS* block);
// Cuts the text into lines at its first six CR LF pairs.
void SplitReturnAddressLines(RETADDR_PROPS* block);
const wchar_t* ReturnAddressLine(const RETADDR_PROPS* block, int line);
// Draws the lines at (x, y); printerScale sizes the font in printer dots
// (the shell's points to dots), else at the context's own resolution.
void DrawReturnAddress(HDC dc, bool printerScale, int x, int y, const RETADDR_PROPS* block, ShellServices* shell);

class ReturnAddressObject : public LabelObject {
public:
    ReturnAddressObject(int slot, const RECT* dots, Label* owner);

    void Draw(HDC dc, BOOL printing) override;
    void Recompute() override;
    HRESULT Write(IStream* stream, BOOL asFormat) override;
    HRESULT Read(IStream* stream, BOOL currentForm) override;
    INT_PTR HandleMessage(INT_PTR argument, int code) override;

    RETADDR_PROPS* Block() const { return reinterpret_cast<RETADDR_PROPS*>(Props()); }
    // Loads the text of the block's name from the current library when the
    // load flag is set and no other program writes the library.
    void LoadText();
};

// The shell of a block's label (a quiet one without).
// Change Return Address (11200) on a block, run by the object and its page.
int ChangeReturnAddress(HWND owner, RETADDR_PROPS* block, Label* label, ShellServices* shell);
// The system font dialog over the block's font; 1 when one was chosen.
BOOL ChooseReturnAddressFont(HWND owner, RETADDR_PROPS* block);
// "%s (%d)" with 2..99 until no entry of the collection has the name (cut
// so that it fits 51 characters); false when all 98 are taken.
bool MakeUniqueReturnAddressName(wchar_t* name, Library* library);
// The name a new return address is stored under: its first line that holds
// text, leading blanks and control characters dropped, at most 51 characters; empty for no text.
std::wstring ReturnAddressNameFromText(const wchar_t* text);

INT_PTR CALLBACK ReturnAddressPropertiesDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
extern const DLGPROC ChangeReturnAddressDlgProc;
INT_PTR CALLBACK EditReturnAddressTextDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK RenameReturnAddressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
