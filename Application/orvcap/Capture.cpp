// The capture functions, the capture settings and the diagnostic helpers of
// the capture library.
#include "OrvCap32.h"
#include "CapCommands.h"
#include "CapDde.h"
#include "orvutil.h"
#include <new>
#include <string>

namespace {

const wchar_t kCapKey[] = L"OrvCap";
const int kStringCch = XMLCONFIG_TEXT_CCH;

// The text goes through "%s" as an argument, so percent signs in captured text are printed and not
// read as formats.
void DumpText(const wchar_t* text) {
    for (const std::wstring& line : orvcap::DumpLines(text)) ORV_DEBUG(L"%s\n", line.c_str());
}

// One conversation for one command: begin, execute, end.
int Deliver(const std::wstring& command) {
    // A conversation that did not begin is not ended. The result is that of the execute call, 0
    // also standing for a failed begin.
    if (!CapBeginDDE()) return 0;
    int done = CapExecuteDDE(command.c_str());
    CapEndDDE();
    return done;
}

// "OrvCap" TAB section. A key longer than the store takes is no key: reads
// give their default, sets fail.
struct SectionKey {
    explicit SectionKey(const wchar_t* section) {
        // _snwprintf returns a negative number when the text is longer than the buffer, and
        // exactly kKeyCch when it fits without its terminator; both make ok false. The prefix with
        // its tab takes 7 characters, so a section of 249 gives 256 and passes, one of 250 gives
        // 257 and fails. A null section counts as empty.
        int n = _snwprintf(text, kKeyCch, L"%s\t%s", kCapKey, section ? section : L"");
        ok = n >= 0 && n < kKeyCch;
        text[kKeyCch - 1] = 0;
    }
    // Points into the object itself. The Ex functions use a temporary SectionKey, which lives
    // until the end of the whole call expression, so the pointer must not be kept beyond it.
    const wchar_t* get() const { return ok ? text : nullptr; }
    static const int kKeyCch = 257;
    wchar_t text[kKeyCch];
    bool ok;
};

int GetLongAt(const wchar_t* key, const wchar_t* name, int defaultValue) {
    int value = 0;
    return key && GetKdiConfigInt(nullptr, key, name, &value) ? value : defaultValue;
}

int SetLongAt(const wchar_t* key, const wchar_t* name, int value) {
    return key ? SetKdiConfigInt(nullptr, key, name, value) : 0;
}

int SetStringAt(const wchar_t* key, const wchar_t* name, const wchar_t* text) {
    return key ? SetKdiConfigString(nullptr, key, name, text ? text : L"") : 0;
}

// Returns 1 when the value was found, even with a null buffer or a size of 0, and 0 with the
// buffer untouched when it was not.
int GetStringAt(const wchar_t* key, const wchar_t* name, wchar_t* buffer, int size) {
    wchar_t text[kStringCch];
    if (!key || !GetKdiConfigStringEx(nullptr, key, name, text, kStringCch)) return 0;
    if (buffer && size > 0) {
        // Always terminated: a value as long as the buffer loses its last
        // character rather than its end.
        int n = (int)wcsnlen(text, (size_t)size - 1);
        wmemcpy(buffer, text, n);
        // Everything after the text is zeroed up to size, so size must not exceed the buffer's
        // real length in characters. With size 4, "ABCDE" becomes "ABC" and one zero.
        wmemset(buffer + n, 0, (size_t)(size - n));
    }
    return 1;
}

}

extern "C" {

int ORVCAP32API CaptureText(const wchar_t* text) {
    if (!text) text = L"";  // an empty automation string comes as null
    try {
        ORV_DEBUG(L"CaptureText(): nTextLen=%d\n", (int)wcslen(text));
        DumpText(text);
        return Deliver(orvcap::SetTextCommand(text));
    } catch (const std::bad_alloc&) {
        // The exception ends here, as callers of the C interface get 0 instead.
        ORV_ERROR(L"CaptureText(): out of memory\n");
        CapNoteNothingSent();
        return 0;
    }
}

int ORVCAP32API CaptureAddress(const wchar_t* text) {
    if (!text) text = L"";
    // Both settings are read anew for each capture, so a change counts from the next one on.
    int count = CapGetLong(L"AddressCount", 1);
    int mask = CapGetLong(L"CountryMask", 1);
    try {
        ORV_DEBUG(L"CaptureAddress(): nCapAddressCount=%d, nCapCountryMask=%d, nTextLen=%d\n", count, mask,
                  (int)wcslen(text));
        DumpText(text);
        // One contiguous, zeroed block: FindAddress gets its first character, and AddressCommand
        // is given the slot length, by which slot 2 starts at 2 * ORV_FINDADDR_SLOT_CHARS.
        wchar_t slots[ORV_FINDADDR_SLOTS][ORV_FINDADDR_SLOT_CHARS] = {};
        int lines = FindAddress(text, mask, count, &slots[0][0]);
        ORV_DEBUG(L"FindAddress() returned %s\n", lines > 0 ? L"TRUE" : L"FALSE");
        if (lines <= 0) {
            CapNoteNothingSent();
            return 0;
        }
        return Deliver(orvcap::AddressCommand(&slots[0][0], lines, ORV_FINDADDR_SLOT_CHARS));
    } catch (const std::bad_alloc&) {
        ORV_ERROR(L"CaptureAddress(): out of memory\n");
        CapNoteNothingSent();
        return 0;
    }
}

// A null csv is passed on to ImportCsvCommand as it came. The log shows the finished command, not
// the caller's text, and only once a conversation has begun.
int ORVCAP32API CaptureData(const wchar_t* csv, int options) {
    try {
        std::wstring command = orvcap::ImportCsvCommand(csv, options);
        if (!CapBeginDDE()) return 0;
        ORV_DEBUG(L"CaptureData(): Before DDE, nTextLen=%d\n", (int)command.size());
        DumpText(command.c_str());
        int done = CapExecuteDDE(command.c_str());
        CapEndDDE();
        return done;
    } catch (const std::bad_alloc&) {
        ORV_ERROR(L"CaptureData(): out of memory\n");
        CapNoteNothingSent();
        return 0;
    }
}

int ORVCAP32API CapGetLong(const wchar_t* name, int defaultValue) { return GetLongAt(kCapKey, name, defaultValue); }

int ORVCAP32API CapSetLong(const wchar_t* name, int value) { return SetLongAt(kCapKey, name, value); }

int ORVCAP32API CapGetString(const wchar_t* name, wchar_t* buffer, int size) {
    return GetStringAt(kCapKey, name, buffer, size);
}

int ORVCAP32API CapSetString(const wchar_t* name, const wchar_t* text) { return SetStringAt(kCapKey, name, text); }

// A null or empty section gives "OrvCap" with a trailing tab, which is not the key text that
// CapGetLong uses.
int ORVCAP32API CapGetLongEx(const wchar_t* section, const wchar_t* name, int defaultValue) {
    return GetLongAt(SectionKey(section).get(), name, defaultValue);
}

int ORVCAP32API CapSetLongEx(const wchar_t* section, const wchar_t* name, int value) {
    return SetLongAt(SectionKey(section).get(), name, value);
}

int ORVCAP32API CapGetStringEx(const wchar_t* section, const wchar_t* name, wchar_t* buffer, int size) {
    return GetStringAt(SectionKey(section).get(), name, buffer, size);
}

int ORVCAP32API CapSetStringEx(const wchar_t* section, const wchar_t* name, const wchar_t* text) {
    return SetStringAt(SectionKey(section).get(), name, text);
}

void ORVCAP32API CapGetDiagSettings(void) { GetDiagSettings(); }

void ORVCAP32API CapDiagMessage(const char* sourceFile, int line, int level, const wchar_t* text) {
    // A level outside 1 to 5 is dropped before the source position is set, so it leaves no trace.
    if (level < 1 || level > 5) return;
    if (!text) text = L"";
    SetDebugLocus(sourceFile, line);
    switch (level) {
        case 1: _DiagFatal(L"%s", text); break;
        case 2: _DiagError(L"%s", text); break;
        case 3: _DiagWarning(L"%s", text); break;
        case 4: _DiagInfo(L"%s", text); break;
        default: _DebugMessage(L"%s", text); break;
    }
}
}
