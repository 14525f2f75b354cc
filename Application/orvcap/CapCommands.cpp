/*
 * Builds the designer's commands, and the dump of a text, as plain strings without keeping any
 * state. Both settext builders pass their text through one quoting helper, which the CSV builder
 * leaves out. Length and characters are not limited here; CapExecuteDDE checks both before it
 * sends.
 */
#include "CapCommands.h"
#include <stdio.h>
#include <wchar.h>

namespace orvcap {

const wchar_t kPrintCommand[] = L"[print]";

namespace {

void AppendQuoted(std::wstring& out, const wchar_t* text) {
    for (const wchar_t* p = text; p && *p; ++p) {
        out += *p;
        if (*p == L'"') out += L'"';
    }
}

}

std::wstring SetTextCommand(const wchar_t* text) {
    std::wstring cmd = L"[settext(\"";
    AppendQuoted(cmd, text);
    cmd += L"\")]";
    return cmd;
}

std::wstring AddressCommand(const wchar_t* slots, int lines, int slotChars) {
    std::wstring cmd = L"[settext(\"";
    for (int i = 0; slots && i < lines; ++i) {
        const wchar_t* line = slots + (size_t)i * slotChars;
        // A full slot has no terminator, so the length is bounded by the slot and the piece copied
        // before quoting.
        AppendQuoted(cmd, std::wstring(line, wcsnlen(line, slotChars)).c_str());
        cmd += L'\n';
    }
    cmd += L"\")]";
    return cmd;
}

std::wstring ImportCsvCommand(const wchar_t* csv, int options) {
    wchar_t head[48];
    _snwprintf(head, 47, L"[ImportCSVData(\"Options=%d\r\n", options);
    // _snwprintf writes no terminator when the text fills the buffer.
    head[47] = 0;
    std::wstring cmd = head;
    if (csv) cmd += csv;
    // The designer's import takes the argument's closing quote off after the
    // last line break: a text whose last record has none would keep that
    // quote in its last value.
    if (csv && *csv && cmd.back() != L'\n' && cmd.back() != L'\r') cmd += L"\r\n";
    cmd += L"\")]";
    return cmd;
}

std::vector<std::wstring> DumpLines(const wchar_t* text) {
    std::vector<std::wstring> lines;
    size_t len = text ? wcslen(text) : 0;
    // Twenty characters give two lines, the second filled up with 12 zeros; an empty or null text
    // gives none.
    for (size_t at = 0; at < len; at += 16) {
        std::wstring codes, chars;
        for (size_t i = at; i < at + 16; ++i) {
            wchar_t c = i < len ? text[i] : 0;
            wchar_t hex[8];
            _snwprintf(hex, 7, L"%02X ", (unsigned)c);
            hex[7] = 0;
            codes += hex;
            chars += (c <= 32 || c >= 128) ? L'.' : c;
        }
        lines.push_back(codes + L" " + chars);
    }
    return lines;
}

}
