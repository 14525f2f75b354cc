#include "FormatButtons.h"

#include <commctrl.h>

#include <cstring>
#include <cwchar>

#include "Library.h"
#include "ShellServices.h"

namespace {

FORMATBUTTONTABLE g_table;
HWND g_formatsToolbar = nullptr;

const wchar_t kStreamName[] = L"TBFormats";

// Opens the current labels library through the shell unless one was given;
// closes only what it opened.
class LibraryUse {
public:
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

FORMATBUTTONTABLE& ToolbarFormats() { return g_table; }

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
    std::memset(&e, 0, sizeof e);
    e.icon = icon;
    if (name) wcsncpy(e.name, name, FORMAT_BUTTON_NAME_CHARS - 1);
    return true;
}

bool LoadToolbarFormats(ShellServices& shell, Library* library) {
    std::memset(&g_table, 0, sizeof g_table);
    LibraryUse use(shell, library, true);
    if (!use.get()) return false;
    FORMATBUTTONTABLE read;
    if (!use.get()->ReadStream(kStreamName, &read, sizeof read)) {
        // A missing stream is an empty table; a failed read was reported.
        return !use.get()->HasFailed();
    }
    // Names are NUL-terminated whatever the file holds.
    for (FORMATBUTTON& e : read.entry) e.name[FORMAT_BUTTON_NAME_CHARS - 1] = 0;
    g_table = read;
    return true;
}

bool SaveToolbarFormats(ShellServices& shell, Library* library, bool clear) {
    if (clear) std::memset(&g_table, 0, sizeof g_table);
    LibraryUse use(shell, library, false);
    if (!use.get()) return false;
    return use.get()->WriteStream(kStreamName, &g_table, sizeof g_table);
}

void SetFormatsToolbarWindow(HWND toolbar) { g_formatsToolbar = toolbar; }

void ShowFormatButtonIcons(HWND toolbar) {
    if (!toolbar || !IsWindow(toolbar)) return;
    for (int i = 0; i < FORMAT_BUTTON_COUNT; ++i)
        SendMessageW(toolbar, TB_CHANGEBITMAP, FORMAT_BUTTON_FIRST + i, MAKELPARAM(LOWORD(g_table.entry[i].icon), 0));
}

void RefreshFormatButtons() { ShowFormatButtonIcons(g_formatsToolbar); }

bool ForgetFormatOnButtons(ShellServices& shell, const wchar_t* name) {
    ClearFormatButtonsNamed(g_table, name);
    bool saved = SaveToolbarFormats(shell, nullptr, false);
    RefreshFormatButtons();
    return saved;
}

bool PutFormatOnButton(ShellServices& shell, int index, const wchar_t* name, uint32_t icon) {
    if (!SetFormatButton(g_table, index, name, icon)) return false;
    bool saved = SaveToolbarFormats(shell, nullptr, false);
    RefreshFormatButtons();
    return saved;
}
