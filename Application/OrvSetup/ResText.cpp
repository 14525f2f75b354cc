#include "ResText.h"

#include <string.h>
#include <wchar.h>

const wchar_t* ResText::Load(int id) {
    if (LoadStringW(module_, (UINT)id, buf_, kChars) <= 0) buf_[0] = 0;
    return buf_;
}

// Only "%1" and "%2" are inserts; every other character stays as it is, and
// inserted text is never read as a format.
const wchar_t* ResText::Format(int id, const wchar_t* arg1, const wchar_t* arg2) {
    wchar_t format[kChars];
    if (LoadStringW(module_, (UINT)id, format, kChars) <= 0) format[0] = 0;
    size_t out = 0;
    auto put = [&](const wchar_t* s) {
        for (; s && *s && out < kChars - 1; ++s) buf_[out++] = *s;
    };
    for (const wchar_t* p = format; *p && out < kChars - 1; ++p) {
        if (p[0] == L'%' && (p[1] == L'1' || p[1] == L'2')) {
            put(p[1] == L'1' ? arg1 : arg2);
            ++p;
        } else {
            buf_[out++] = *p;
        }
    }
    buf_[out] = 0;
    return buf_;
}
