// Texts by string id from the program's own string tables. The platform's
// resource loader picks the table of the user's interface language. Every
// call reuses the one buffer: a text returned stays valid until the next call.
#pragma once
#include <windows.h>

class ResText {
public:
    explicit ResText(HINSTANCE module) : module_(module) {}

    // The text of a string id; empty when it does not load.
    const wchar_t* Load(int id);
    // The text of the string id with "%1" and "%2" replaced by the arguments
    // (at most kChars - 1 characters).
    const wchar_t* Format(int id, const wchar_t* arg1, const wchar_t* arg2 = nullptr);
    void SetItem(HWND dialog, int control, int id) { SetDlgItemTextW(dialog, control, Load(id)); }
    void SetCaption(HWND window, int id) { SetWindowTextW(window, Load(id)); }

    static constexpr int kChars = 500;

private:
    HINSTANCE module_;
    wchar_t buf_[kChars] = {};
};
