// The print path's rules without windows, printers or labels.
#include "PrintCore.h"

#include <wchar.h>

#include <algorithm>

#include "LabelObject.h"
#include "Text.h"

namespace {

bool Contains(const wchar_t* text, const wchar_t* part) { return text && wcsstr(text, part) != nullptr; }

// The base name as a string: the part between the last backslash and '#'.
std::wstring BaseName(const wchar_t* name, bool* hadHash) {
    // The search for '#' starts after the last backslash, so one in a server or share part doesn't
    // cut the name: "\\a#1\Front#2" gives "Front".
    const wchar_t* start = wcsrchr(name, L'\\');
    start = start ? start + 1 : name;
    const wchar_t* hash = wcschr(start, L'#');
    if (hadHash) *hadHash = hash != nullptr;
    return hash ? std::wstring(start, hash) : std::wstring(start);
}

}  // namespace

// The checks run in a fixed order: the two bounded counts come first, and a count equal to its
// bound means no terminator was found, so the setup is refused before the unbounded compares below
// could run past the array. The port "NUL" is matched without regard to case, the "<unknown>"
// texts exactly.
bool PrinterUsable(const PRINTER_SETUP& s) {
    const size_t nameLen = wcsnlen(s.szPrinterName, 124), portLen = wcsnlen(s.szPort, 128);
    if (s.nPrinterType == 0 || nameLen == 0 || portLen == 0 || nameLen == 124 || portLen == 128) return false;
    if (wcscmp(s.szPrinterName, L"<unknown>") == 0 || _wcsicmp(s.szPort, L"NUL") == 0) return false;
    // The placeholder printer the designer installs when none was chosen.
    return !Contains(s.szPrinterName, L", <unknown>") && wcscmp(s.szPort, L"<unknown>") != 0;
}

bool IsNetworkPort(const wchar_t* port) {
    return port && (port[0] == L'\\' || port[0] == L'/' || wcschr(port, L'#') != nullptr);
}

// With a buffer given, out is terminated on every path: empty for a null name, cut to cch - 1
// characters for a long one. The result tells only whether '#' was found, not whether the name was
// cut.
bool GetPrinterBaseName(const wchar_t* name, wchar_t* out, size_t cch) {
    if (!out || cch == 0) return false;
    out[0] = 0;
    if (!name) return false;
    bool hash = false;
    const std::wstring base = BaseName(name, &hash);
    const size_t n = std::min(base.size(), cch - 1);
    wmemcpy(out, base.c_str(), n);
    out[n] = 0;
    return hash;
}

// This is a prefix test, so "Front" matches "\\srv\front desk#2" as well as "Front#1". The size
// check refuses a printer whose base name is shorter than the requested one.
bool NetworkPrinterMatches(const wchar_t* requested, const wchar_t* printerName) {
    if (!requested || !requested[0] || !printerName || !wcschr(printerName, L'#')) return false;
    const std::wstring base = BaseName(printerName, nullptr);
    const size_t n = wcslen(requested);
    return base.size() >= n && _wcsnicmp(base.c_str(), requested, n) == 0;
}

// Every flag starts false, so a kind without a case needs no preparation. For a bar code,
// serialised and recompute exclude each other: it recomputes only while its serial numbering is
// off.
ObjectPreparation PrepareObject(int kind, bool serialOn, bool prompt) {
    ObjectPreparation p = {};
    switch (kind) {
        case OBJ_FORMAT_TEXT:
            p.serialised = serialOn;
            p.askStart = serialOn && prompt;
            break;
        case OBJ_ADDRESS_TEXT: p.prepareText = true; break;
        case OBJ_PICTURE: p.fine = true; break;
        case OBJ_BARCODE:
            p.fine = true;
            p.serialised = serialOn;
            p.askStart = serialOn && prompt;
            p.recompute = !serialOn;
            p.check = true;
            break;
        default: break;
    }
    return p;
}

// The count is clamped first, so 0 gives one copy and 2000 gives 999. Three copies become {3, 1}
// when serialised and {1, 3} otherwise; the product is the clamped count either way.
JobPlan PlanJobs(bool serialised, int copies) {
    copies = std::max(1, std::min(copies, 999));
    return serialised ? JobPlan{copies, 1} : JobPlan{1, copies};
}

std::wstring LabelInfoFileName(const wchar_t* startTime, int counter) {
    // The first four characters are skipped and the rest is cut or filled with '0' to ten:
    // "24051314253607" with counter 3 gives "Label_1314253607_0003.xml". A null or shorter start
    // time gives ten zeros.
    std::wstring digits = startTime && wcslen(startTime) >= 4 ? std::wstring(startTime + 4) : std::wstring();
    digits.resize(10, L'0');
    wchar_t name[64];
    _snwprintf(name, 63, L"Label_%s_%04d.xml", digits.c_str(), counter);
    name[63] = 0;
    return name;
}

std::wstring RunOnPrintCommandLine(const wchar_t* infoPath) {
    return std::wstring(L"AppName \"") + (infoPath ? infoPath : L"") + L"\"";
}

bool NeedsFullZip(bool postalOn, bool zip4Kind, const wchar_t* postcode) {
    if (!postalOn || !zip4Kind || !postcode) return false;
    // The bounded copy gives ZipCodeLength a terminated string even when the field holds 128
    // characters without a terminator.
    const std::wstring code(postcode, wcsnlen(postcode, 128));
    return !code.empty() && ZipCodeLength(code.c_str()) != 10;
}

// The result starts all zero, which the top half relies on, as only set dots are written there.
// Null rows or a width of 0 give a blank bitmap, and a half of 0 an empty vector.
std::vector<uint8_t> FoldOverRows(const uint8_t* rows, int width, int half, int stride) {
    std::vector<uint8_t> out((size_t)stride * half * 2, 0);
    if (!rows || width <= 0 || half <= 0) return out;
    // Bottom half: the drawn rows as they are.
    std::copy(rows, rows + (size_t)stride * half, out.begin() + (size_t)stride * half);
    // Top half: the same turned, dot (x, y) to (width-1-x, half-1-y).
    for (int y = 0; y < half; ++y) {
        const uint8_t* src = rows + (size_t)y * stride;
        // Drawn row 0 lands on row half - 1, right above its untouched copy on row half, so the
        // two label tops meet at the fold.
        uint8_t* dst = out.data() + (size_t)(half - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            if (!(src[x >> 3] & (0x80 >> (x & 7)))) continue;
            // For a width of 10, dot 0 goes to dot 9, which is mask 0x40 of byte 1.
            const int tx = width - 1 - x;
            dst[tx >> 3] |= (uint8_t)(0x80 >> (tx & 7));
        }
    }
    return out;
}
