// The seven format buttons (commands 5061 to 5067) and their table, which
// every label library keeps as the root stream "TBFormats". The designer
// keeps one table, which always mirrors the current library's stream.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

class Library;
class ShellServices;

enum {
    FORMAT_BUTTON_COUNT = 7,
    FORMAT_BUTTON_FIRST = 5061,  // button 5061 + i shows entry i
    FORMAT_BUTTON_NAME_CHARS = 52,
};

// Stored as it stands: no header, count or trailer.
struct FORMATBUTTON {
    uint32_t icon;                           // image in the format icons; 0 when empty
    wchar_t name[FORMAT_BUTTON_NAME_CHARS];  // NUL-terminated, rest zero; empty: no format
};
struct FORMATBUTTONTABLE {
    FORMATBUTTON entry[FORMAT_BUTTON_COUNT];
};
static_assert(sizeof(wchar_t) == 2, "names are UTF-16");
static_assert(sizeof(FORMATBUTTON) == 108 && offsetof(FORMATBUTTON, name) == 4, "format-button entry layout");
static_assert(sizeof(FORMATBUTTONTABLE) == 756, "\"TBFormats\" is 756 bytes");

// Empties (name and icon zero) every entry holding that name, without regard
// to case; returns how many were emptied.
int ClearFormatButtonsNamed(FORMATBUTTONTABLE& table, const wchar_t* name);
// Sets entry index (0..6) to a name (cut to 51 characters) and icon; false
// for an index out of range.
[[nodiscard]] bool SetFormatButton(FORMATBUTTONTABLE& table, int index, const wchar_t* name, uint32_t icon);

// The table and the formats toolbar whose buttons show its icons.
class FormatButtons {
public:
    FORMATBUTTONTABLE& Table() { return table_; }
    const FORMATBUTTONTABLE& Table() const { return table_; }

    // Zeroes the table, then reads "TBFormats" of library, or with library
    // null of the current label library opened read-only through the shell.
    // A library without the stream leaves the table zero (true); false when
    // no library could be opened or the stream could not be read whole.
    [[nodiscard]] bool Load(ShellServices& shell, Library* library);
    // Writes the table (zeroed first when clear is set) as "TBFormats" into
    // library, or with library null into the current label library.
    [[nodiscard]] bool Save(ShellServices& shell, Library* library, bool clear);

    // The formats toolbar whose buttons show the table's icons (null: none).
    void SetToolbar(HWND toolbar) { toolbar_ = toolbar; }
    // Shows entry i's icon (its low 16 bits) on button FORMAT_BUTTON_FIRST + i.
    void Refresh() const { ShowIcons(toolbar_); }
    // The same on another toolbar with those buttons (the Toolbar page's,
    // the Save Format wizard's).
    void ShowIcons(HWND toolbar) const;

    // A format was deleted: empty its buttons, save the table into the
    // current library and refresh the buttons. False when the table could
    // not be saved.
    [[nodiscard]] bool Forget(ShellServices& shell, const wchar_t* name);
    // The Save Format wizard put a format on button index: store it, save
    // and refresh.
    [[nodiscard]] bool Put(ShellServices& shell, int index, const wchar_t* name, uint32_t icon);

private:
    FORMATBUTTONTABLE table_ = {};
    HWND toolbar_ = nullptr;
};
