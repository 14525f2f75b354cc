/*
 * Keeps one fixed-size table of format names and icons in memory and moves it whole to and from a
 * stream in a label library. Changes go through two free functions that edit a table; the class
 * then writes its table out and brings the toolbar icons into line with it. Where the caller names
 * no library, the current one is opened through the shell for that single transfer and closed
 * again.
 */
#include "FormatButtons.h"

#include <commctrl.h>

#include <cstring>
#include <cwchar>

#include "Library.h"
#include "ShellServices.h"

namespace {

const wchar_t kStreamName[] = L"TBFormats";

// Opens the current labels library through the shell unless one was given;
// closes only what it opened.
class LibraryUse {
public:
    // owned_ is set only when the open succeeded, so the destructor closes neither a library the
    // caller passed in nor a null one.
    LibraryUse(ShellServices& shell, Library* given, bool readOnly) : shell_(shell), library_(given), owned_(false) {
        if (!library_) {
            library_ = shell_.OpenCurrentLibrary(0, readOnly);
            owned_ = library_ != nullptr;
        }
    }
    ~LibraryUse() {
        if (owned_) shell_.CloseLibrary(library_);
    }
    LibraryUse(const LibraryUse&) = delete;
    LibraryUse& operator=(const LibraryUse&) = delete;
    Library* get() const { return library_; }

private:
    ShellServices& shell_;
    Library* library_;
    bool owned_;
};

}  // namespace

int ClearFormatButtonsNamed(FORMATBUTTONTABLE& table, const wchar_t* name) {
    if (!name || !name[0]) return 0;
    int cleared = 0;
    for (FORMATBUTTON& e : table.entry) {
        if (e.name[0] && _wcsicmp(e.name, name) == 0) {
            std::memset(&e, 0, sizeof e);
            ++cleared;
        }
    }
    return cleared;
}

bool SetFormatButton(FORMATBUTTONTABLE& table, int index, const wchar_t* name, uint32_t icon) {
    if (index < 0 || index >= FORMAT_BUTTON_COUNT) return false;
    FORMATBUTTON& e = table.entry[index];
    // Zeroing first clears the old name's tail and keeps the last character zero, so a name cut to
    // 51 characters stays terminated.
    std::memset(&e, 0, sizeof e);
    e.icon = icon;
    if (name) wcsncpy(e.name, name, FORMAT_BUTTON_NAME_CHARS - 1);
    return true;
}

bool FormatButtons::Load(ShellServices& shell, Library* library) {
    std::memset(&table_, 0, sizeof table_);
    LibraryUse use(shell, library, true);
    if (!use.get()) return false;
    // Read into a local, so that a failed read leaves table_ zero instead of half filled.
    FORMATBUTTONTABLE read;
    if (!use.get()->ReadStream(kStreamName, &read, sizeof read)) {
        // A missing stream is an empty table; a failed read was reported.
        return !use.get()->HasFailed();
    }
    // Names are NUL-terminated whatever the file holds.
    for (FORMATBUTTON& e : read.entry) e.name[FORMAT_BUTTON_NAME_CHARS - 1] = 0;
    table_ = read;
    return true;
}

bool FormatButtons::Save(ShellServices& shell, Library* library, bool clear) {
    // The table is emptied even if the library then cannot be opened.
    if (clear) std::memset(&table_, 0, sizeof table_);
    LibraryUse use(shell, library, false);
    if (!use.get()) return false;
    return use.get()->WriteStream(kStreamName, &table_, sizeof table_);
}

void FormatButtons::ShowIcons(HWND toolbar) const {
    if (!toolbar || !IsWindow(toolbar)) return;
    for (int i = 0; i < FORMAT_BUTTON_COUNT; ++i)
        SendMessageW(toolbar, TB_CHANGEBITMAP, FORMAT_BUTTON_FIRST + i, MAKELPARAM(LOWORD(table_.entry[i].icon), 0));
}

bool FormatButtons::Forget(ShellServices& shell, const wchar_t* name) {
    ClearFormatButtonsNamed(table_, name);
    bool saved = Save(shell, nullptr, false);
    // The icons are refreshed even when saving failed, because the table in memory has already
    // changed.
    Refresh();
    return saved;
}

bool FormatButtons::Put(ShellServices& shell, int index, const wchar_t* name, uint32_t icon) {
    if (!SetFormatButton(table_, index, name, icon)) return false;
    bool saved = Save(shell, nullptr, false);
    Refresh();
    return saved;
}
