// The whole clipboard, saved and put back around what uses it for a moment
// (the add-in's pasting of the button face, the capture program's copy):
// every format it offers, with registered formats found again by name.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

// Opens the clipboard (for owner, which may be null), waiting a little
// while another program holds it (the system's own clipboard sync opens it
// for short moments).
[[nodiscard]] bool OpenClipboardPatiently(HWND owner = nullptr);

class CClipboardBackup {
public:
    // Saves the clipboard (Backup); owner, when given, owns what is put back.
    explicit CClipboardBackup(HWND owner = nullptr);
    // Puts back what Restore has not put back yet, so that a failure between
    // the two leaves the user's clipboard as it was.
    virtual ~CClipboardBackup();
    CClipboardBackup(const CClipboardBackup&) = delete;
    CClipboardBackup& operator=(const CClipboardBackup&) = delete;

    // Empties the clipboard and puts the saved entries back, in their order.
    void Restore();
    // What the clipboard holds now stays: nothing is put back.
    void Forget();
    // The clipboard could be opened and read; without that, nothing may
    // change it, or the user's clipboard would be lost.
    bool Saved() const { return saved_; }

private:
    struct Entry {
        UINT format;
        std::string name;  // registered formats only, at most 99 characters
        DWORD size;
        HANDLE data;       // bitmap, palette, metafile picture or memory block
        HENHMETAFILE emf;  // the enhanced metafile kinds
    };
    void Backup();
    static void Free(Entry& e);

    std::vector<Entry> entries_;
    HWND owner_;
    bool saved_ = false;  // the clipboard was opened and read
};
