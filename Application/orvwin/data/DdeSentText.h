// The CSV text of a client's import ("ImportCSVData", "SetData") as its DDE
// argument brings it. Pure and header-only.
#pragma once
#include <string>

namespace dde {

// The text without its final line break (CR LF, LF or CR) and the
// argument's closing quote after it, when the text has four characters or
// more. A last quote after no line break stays: it belongs to the last value.
inline std::wstring CutEnding(std::wstring text) {
    if (text.size() >= 4) {
        size_t n = text.size() - 1;
        if (text[n] == L'"') --n;
        if (text[n] == L'\n') {
            if (n > 0 && text[n - 1] == L'\r') --n;
            text.resize(n);
        } else if (text[n] == L'\r') {
            text.resize(n);
        }
    }
    return text;
}

}  // namespace dde
