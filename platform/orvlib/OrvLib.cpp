// ORVLIB.DLL: the label printing API's single-byte door into the suite's
// support library: diagnostics in the suite's logs, and label types from the
// suite's label catalogue.
#include "orvapi42.h"
#include "orvutil.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Single-byte text into a wide field, cut to fit and terminated.
void ToWide(const char* in, size_t inSize, wchar_t* out, size_t outCount) {
    char text[128];
    // The field may fill its whole size without a terminator, so the scan stops at inSize, and at
    // 127 bytes to leave room for the zero in text.
    size_t n = strnlen(in, inSize < sizeof text - 1 ? inSize : sizeof text - 1);
    memcpy(text, in, n);
    text[n] = 0;
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, out, (int)outCount) == 0) out[0] = 0;
    out[outCount - 1] = 0;
}

// Takes a wide field that need not be terminated, reading at most 127 characters of it.
void ToAnsi(const wchar_t* in, size_t inCount, char* out, size_t outSize) {
    wchar_t text[128];
    size_t n = wcsnlen(in, inCount < 127 ? inCount : 127);
    memcpy(text, in, n * sizeof(wchar_t));
    text[n] = 0;
    // Clears the whole field so that no bytes of its former text stay behind a shorter new one.
    memset(out, 0, outSize);
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, out, (int)outSize, nullptr, nullptr) == 0) out[0] = 0;
    out[outSize - 1] = 0;
}

// The suite's logs take wide lines of at most 799 characters.
void Forward(void(ORVCAPI* log)(const wchar_t*, ...), const char* format, va_list args) {
    if (!format) return;
    char line[800];
    int n = _vsnprintf(line, sizeof line - 1, format, args);
    // _vsnprintf returns a negative value when the text does not fit: a message of 900 characters
    // keeps its first 799, and the zero goes to line[799].
    if (n < 0) n = sizeof line - 1;
    line[n] = 0;
    wchar_t wide[800];
    if (MultiByteToWideChar(CP_ACP, 0, line, -1, wide, 800) == 0) return;
    // The finished text goes in as an argument, not as the format, so a percent sign in it is not
    // expanded a second time.
    log(L"%s", wide);
}

}  // namespace

extern "C" {

void ORVAPI42_CAPI OrvLibDiagInfo(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Forward(_DiagInfo, format, args);
    va_end(args);
}

void ORVAPI42_CAPI OrvLibDiagFatal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Forward(_DiagFatal, format, args);
    va_end(args);
}

void ORVAPI42_CAPI OrvLibDiagDebug(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Forward(_DiagDebug, format, args);
    va_end(args);
}

void ORVAPI42_API OrvLibShowLoadPath(HINSTANCE module, int loading, const char* version) {
    wchar_t v[32] = L"";
    // Without a version, v stays an empty string.
    if (version) ToWide(version, strlen(version), v, 32);
    DiagShowModuleLoadPathEx(module, loading, v);
}

// The record is both query and answer: its ident, code and description go in, and a match
// overwrites them along with the type name and the measures.
int ORVAPI42_API OrvLibFindLabelType(LABEL_DATA_A* ld) {
    if (!ld) return 0;
    LABEL_DATA w;
    memset(&w, 0, sizeof w);
    w.wIdent = ld->wIdent;
    ToWide(ld->szBriskCode, sizeof ld->szBriskCode, w.szLabelTypeCode, 20);
    ToWide(ld->szDesc, sizeof ld->szDesc, w.szDesc, 84);
    // Leaves before anything is copied back, so a failed search keeps the caller's record
    // unchanged.
    if (!FindLabelType(&w)) return 0;
    ToAnsi(w.szLabelTypeCode, 20, ld->szBriskCode, sizeof ld->szBriskCode);
    ToAnsi(w.szTypeName, 64, ld->szTypeName, sizeof ld->szTypeName);
    ToAnsi(w.szDesc, 84, ld->szDesc, sizeof ld->szDesc);
    ld->wIdent = w.wIdent;
    ld->wWidth = w.wWidth;
    ld->wLength = w.wLength;
    ld->wPrintWidth = w.wPrintWidth;
    ld->wPrintLength = w.wPrintLength;
    ld->wOffsetX = w.wOffsetX;
    ld->wOffsetY = w.wOffsetY;
    ld->wIndent = w.wIndent;
    ld->wFlags = w.wFlags;
    return 1;
}

int ORVAPI42_API OrvLibIsWidePrinter(int printerType) { return IsWidePrinter(printerType); }

}  // extern "C"
