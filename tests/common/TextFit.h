// Whether a text the user reads fits its control: a button's, check box's,
// radio button's, group's or label's text measured in the dialog font
// against the control's room (less what the control draws beside it),
// broken into lines where the control breaks them. Shared by the checks of
// the designer's dialogs as they show and of their templates.
#pragma once
#include <windows.h>

#include <string>

#include "UiInput.h"

namespace textfit {

// What a control needs beside its text, in pixels: the frame of a push
// button, the box of a check box or radio button, the indent of a group's
// caption.
const int kButtonFrame = 6, kCheckBox = 17, kGroupIndent = 16;

// The fonts the texts are drawn in. A font handle does not cross processes
// (WM_GETFONT answers 0 to another process), so they are made here: every
// dialog template of the designer uses 8 point "MS Shell Dlg", and the
// status bar's controls take the bar's font, the system's status font.
class Fonts {
public:
    Fonts() {
        dc_ = CreateCompatibleDC(nullptr);
        LOGFONTW lf = {};
        lf.lfHeight = -MulDiv(8, GetDeviceCaps(dc_, LOGPIXELSY), 72);
        lf.lfCharSet = DEFAULT_CHARSET;
        wcscpy(lf.lfFaceName, L"MS Shell Dlg");
        dialog_ = CreateFontIndirectW(&lf);
        NONCLIENTMETRICSW metrics = {sizeof metrics};
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        status_ = CreateFontIndirectW(&metrics.lfStatusFont);
    }
    ~Fonts() {
        DeleteObject(dialog_);
        DeleteObject(status_);
        DeleteDC(dc_);
    }
    HFONT Dialog() const { return dialog_; }
    HFONT Status() const { return status_; }
    // The size the text takes, on one line or broken into lines of width.
    SIZE Measure(HFONT font, const std::wstring& text, UINT format, int width = 0) const {
        HGDIOBJ old = SelectObject(dc_, font);
        RECT r = {0, 0, width, 0};
        DrawTextW(dc_, text.c_str(), -1, &r, format | DT_CALCRECT);
        SelectObject(dc_, old);
        return {r.right, r.bottom};
    }

private:
    HDC dc_ = nullptr;
    HFONT dialog_ = nullptr, status_ = nullptr;
};

inline std::wstring ClassOf(HWND w) {
    wchar_t name[64] = {};
    GetClassNameW(w, name, 64);
    return name;
}

inline std::wstring WithoutMark(std::wstring text) {
    for (size_t at = text.find(L'&'); at != std::wstring::npos; at = text.find(L'&', at + 1)) text.erase(at, 1);
    return text;
}

// A text that does not fit its control, described; empty when it fits.
inline std::wstring Misfit(const Fonts& fonts, HFONT font, HWND control) {
    if (!IsWindowVisible(control)) return L"";
    const std::wstring text = ui::ControlText(control);
    if (text.empty()) return L"";
    const std::wstring cls = ClassOf(control);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    RECT client;
    GetClientRect(control, &client);
    int room = client.right, need = 0;
    if (_wcsicmp(cls.c_str(), L"Button") == 0) {
        const LONG type = style & BS_TYPEMASK;
        if (type == BS_OWNERDRAW || (style & (BS_BITMAP | BS_ICON))) return L"";
        if (type == BS_GROUPBOX) {
            room -= kGroupIndent;
        } else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
            room -= kButtonFrame;
        } else {
            room -= kCheckBox;
        }
        if (style & BS_MULTILINE) {
            SIZE s = fonts.Measure(font, text, DT_WORDBREAK, room);
            if (s.cx <= room && s.cy <= client.bottom) return L"";
            need = s.cx;
        } else {
            need = fonts.Measure(font, text, DT_SINGLELINE).cx;
            if (need <= room) return L"";
        }
    } else if (_wcsicmp(cls.c_str(), L"Static") == 0) {
        const LONG type = style & SS_TYPEMASK;
        const UINT prefix = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
        if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) {
            SIZE s = fonts.Measure(font, text, DT_WORDBREAK | DT_EXPANDTABS | prefix, room);
            if (s.cx <= room && s.cy <= client.bottom) return L"";
            need = s.cx;
            if (s.cx <= room)
                return L"\"" + text + L"\" needs " + std::to_wstring(s.cy) + L" pixels of height, has " +
                       std::to_wstring(client.bottom);
        } else if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE) {
            need = fonts.Measure(font, text, DT_SINGLELINE | prefix).cx;
            if (need <= room) return L"";
        } else {
            return L"";
        }
    } else {
        return L"";  // fields, lists and boxes show data, not labels
    }
    return L"\"" + text + L"\" needs " + std::to_wstring(need) + L" pixels, has " + std::to_wstring(room);
}

}  // namespace textfit
