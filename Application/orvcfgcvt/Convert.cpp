/*
 * Copies legacy registry settings into an already open XML store, one value at a time, so that a
 * bad value costs only itself. Number and Text read through Value and check type and size; the
 * Convert functions build on these two and on Subkeys. A missing value is no failure, while a
 * rejected value or a refused store call goes to Log::Failure and the run carries on. The caller
 * opens the store beforehand and writes it out afterwards.
 */
#include "Convert.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <initializer_list>

#include "OrvHandle.h"
#include "orvutil.h"

namespace cfgcvt {

namespace {

// Used only in log text: the caller opens the base keys, and the paths below are relative to them.
const wchar_t kBaseName[] = L"Software\\Kaltrix";
const wchar_t kPrintersKey[] = L"Orvane Printer\\Installed Printers";
const wchar_t kDefaultKey[] = L"Orvane Printer\\Installed Printers\\Default";
const wchar_t kCaptureKey[] = L"Shared\\OrvCap";
const wchar_t kOtherKey[] = L"Orvane Printer\\ORV32";

std::wstring Format(const wchar_t* format, ...) {
    wchar_t buf[1024];
    va_list ap;
    va_start(ap, format);
    _vsnwprintf(buf, 1023, format, ap);
    va_end(ap);
    // _vsnwprintf adds no terminator when the text fills or exceeds its 1023 characters, so a long
    // message ends cut here.
    buf[1023] = 0;
    return buf;
}

// Ordinal comparison keeps the result independent of the user's locale.
bool SameNoCase(const std::wstring& a, const wchar_t* b) {
    int n = (int)wcslen(b);
    return (int)a.size() == n && CompareStringOrdinal(a.c_str(), n, b, n, TRUE) == CSTR_EQUAL;
}

// Numbers of one legacy key copied to one key of the store.
void CopyNumbers(Legacy& legacy, void* store, Log& log, const wchar_t* from, const wchar_t* to,
                 std::initializer_list<const wchar_t*> names) {
    for (const wchar_t* name : names) {
        int value = 0;
        // A missing or rejected number leaves no entry in the store; Number has already reported a
        // rejected one, so only a failed store is reported here.
        if (legacy.Number(from, name, &value) && !XmlConfigSetInt(store, to, name, value))
            log.Failure(Format(L"'%s' '%s' could not be stored.", to, name));
    }
}

}  // namespace

Legacy::Status Legacy::Value(const wchar_t* key, const wchar_t* name, void* data, DWORD cb, DWORD* type, DWORD* size) {
    log_.Line(Format(L"GetKdiRegValue('%s','%s')\n", key ? key : L"", name ? name : L""));
    *type = REG_NONE;
    *size = 0;
    bool opened = false;
    for (HKEY base : bases_) {
        orv::UniqueRegKey k;
        if (!base || RegOpenKeyExW(base, key ? key : L"", 0, KEY_QUERY_VALUE, k.put()) != ERROR_SUCCESS) continue;
        opened = true;
        DWORD t = REG_NONE, n = cb;
        LONG r = RegQueryValueExW(k.get(), name, nullptr, &t, (BYTE*)data, &n);
        // ERROR_MORE_DATA proves that this base holds the value, so the search ends here: an
        // oversized value hides a fitting one in a later base. Other errors move on to the next
        // base.
        if (r != ERROR_SUCCESS && r != ERROR_MORE_DATA) continue;
        *type = t;
        *size = n;
        return r == ERROR_SUCCESS ? kRead : kTooLarge;
    }
    if (!opened) log_.Line(Format(L"GetKdiRegValue: Could not open key:\n   '%s\\%s'\n", kBaseName, key ? key : L""));
    return kMissing;
}

void Legacy::Skipped(const wchar_t* key, const wchar_t* name, const std::wstring& why) {
    log_.Failure(Format(L"Legacy value '%s\\%s' skipped: %s.", key, name ? name : L"", why.c_str()));
}

// On false *out is untouched, so the caller's initial value stands.
bool Legacy::Number(const wchar_t* key, const wchar_t* name, int* out) {
    BYTE data[16];
    DWORD type, size;
    Status s = Value(key, name, data, sizeof data, &type, &size);
    if (s == kMissing) return false;
    // Type and size are set for kTooLarge too, so a 40-byte text is reported with its real type
    // and size.
    if (s != kRead || type != REG_DWORD || size != 4) {
        Skipped(key, name, Format(L"not a number (type %u, %u bytes)", (unsigned)type, (unsigned)size));
        return false;
    }
    DWORD value;
    // The bits are kept: 0xFFFFFFFF arrives as -1.
    memcpy(&value, data, 4);
    *out = (int)value;
    return true;
}

bool Legacy::Text(const wchar_t* key, const wchar_t* name, size_t maxChars, std::wstring* out) {
    // Room for the longest text with its terminator and one character more,
    // which tells a text just too long from one that fits.
    std::vector<wchar_t> data(maxChars + 2, 0);
    DWORD type, size;
    Status s = Value(key, name, data.data(), (DWORD)(data.size() * sizeof(wchar_t)), &type, &size);
    if (s == kMissing) return false;
    if (type != REG_SZ) {
        Skipped(key, name, Format(L"not a text (type %u)", (unsigned)type));
        return false;
    }
    // The division below would silently drop an odd last byte.
    if (size % sizeof(wchar_t)) {
        Skipped(key, name, Format(L"not a whole text (%u bytes)", (unsigned)size));
        return false;
    }
    // wcsnlen stops at a terminator or at the end of the data. With maxChars 123 the buffer holds
    // 125 characters: 123 plus terminator pass, 124 plus terminator give 124 and are refused, and
    // anything larger is kTooLarge, counts as 125 and is refused too.
    size_t chars = s == kRead ? wcsnlen(data.data(), size / sizeof(wchar_t)) : data.size();
    if (chars > maxChars) {
        Skipped(key, name, Format(L"longer than %u characters", (unsigned)maxChars));
        return false;
    }
    out->assign(data.data(), chars);
    return true;
}

bool Legacy::Subkeys(const wchar_t* key, std::vector<std::wstring>* names) {
    names->clear();
    bool any = false;
    for (HKEY base : bases_) {
        orv::UniqueRegKey opened;
        if (!base || RegOpenKeyExW(base, key, 0, KEY_ENUMERATE_SUB_KEYS, opened.put()) != ERROR_SUCCESS) continue;
        // Set even if the key has no subkeys, so true can come with an empty list.
        any = true;
        for (DWORD i = 0;; ++i) {
            wchar_t name[256];
            // In: room with terminator; out: length without it. It must be reset for each call.
            DWORD n = 256;
            LONG r = RegEnumKeyExW(opened.get(), i, name, &n, nullptr, nullptr, nullptr, nullptr);
            if (r == ERROR_NO_MORE_ITEMS) break;
            if (r == ERROR_MORE_DATA) continue;
            if (r != ERROR_SUCCESS) break;
            std::wstring found(name, n);
            bool known = false;
            // Registry key names ignore case, so a printer present in both views is listed once,
            // in the first base's spelling.
            for (const std::wstring& had : *names) known = known || SameNoCase(had, found.c_str());
            if (!known) names->push_back(found);
        }
    }
    return any;
}

std::wstring LegacyPrinterKey(const std::wstring& printerName) {
    wchar_t stored[257];
    ConvertPrinterNameForRegistry(printerName.c_str(), stored, 1);
    return std::wstring(kPrintersKey) + L"\\" + stored;
}

int ConvertPrinters(Legacy& legacy, void* store, Log& log) {
    std::wstring defaultName;
    // The null name reads the key's unnamed value; if that fails, defaultName stays empty.
    legacy.Text(kDefaultKey, nullptr, kNameChars, &defaultName);
    if (!XmlConfigSetString(store, ORV_DEFAULT_PRINTER_KEY, L"PrinterName", defaultName.c_str()))
        log.Failure(L"The default printer's name could not be stored.");

    std::vector<std::wstring> printers;
    if (!legacy.Subkeys(kPrintersKey, &printers)) {
        log.Line(L"could not open reg key\n");
        return 0;
    }
    int converted = 0;
    for (const std::wstring& name : printers) {
        // This subkey holds the default printer's name and is no printer itself.
        if (SameNoCase(name, L"Default")) continue;
        // Subkey names can reach 255 characters; this check keeps the wcscpy below within
        // szPrinterName.
        if (name.size() > kNameChars) {
            log.Failure(Format(L"Legacy printer '%s' skipped: its name is longer than %u characters.", name.c_str(),
                            (unsigned)kNameChars));
            continue;
        }
        // Zeroed for each printer, so a missing or rejected number is stored as 0 and nothing
        // carries over from the previous printer.
        PRINTER_SETUP setup = {};
        wcscpy(setup.szPrinterName, name.c_str());
        std::wstring key = LegacyPrinterKey(name);
        const wchar_t* k = key.c_str();
        legacy.Number(k, L"PrinterType", &setup.nPrinterType);
        legacy.Number(k, L"Speed", &setup.nBaudRate);
        legacy.Number(k, L"Darkness", &setup.nDarkness);
        legacy.Number(k, L"Margin", &setup.nMargin);
        legacy.Number(k, L"LeadMargin", &setup.nLeadMargin);
        legacy.Number(k, L"Handshake", &setup.nHandshake);
        legacy.Number(k, L"Gamma", &setup.nGamma);
        std::wstring port, labelType;
        if (legacy.Text(k, L"Port", kPortChars, &port)) ConvertPrinterNameForRegistry(port.c_str(), setup.szPort, 0);
        legacy.Text(k, L"Label Type", kLabelTypeChars, &labelType);
        if (XmlConfigWritePrinterSetup(store, &setup, labelType.c_str()))
            ++converted;
        else
            log.Failure(Format(L"Legacy printer '%s' could not be stored.", name.c_str()));
    }
    return converted;
}

void ConvertCaptureSettings(Legacy& legacy, void* store, Log& log) {
    CopyNumbers(legacy, store, log, kCaptureKey, L"OrvCap",
                {L"AddressCount", L"CountryMask", L"BriskCapture", L"BriskCopy", L"AutoPrint", L"AppSetupDlgHwnd",
                 L"AutoCapture", L"ConfirmCapture"});
    for (const wchar_t* name : {L"CurLinkName", L"CurLinkDesc"}) {
        std::wstring text;
        // An empty text is stored, but a missing one leaves no entry, unlike the default printer's
        // name.
        if (legacy.Text(kCaptureKey, name, kLinkChars, &text) &&
            !XmlConfigSetString(store, L"OrvCap", name, text.c_str()))
            log.Failure(Format(L"'OrvCap' '%s' could not be stored.", name));
    }
}

void ConvertOtherSettings(Legacy& legacy, void* store, Log& log) {
    CopyNumbers(legacy, store, log, kOtherKey, L"Orv32", {L"Diagnostic", L"DiagnosticApps", L"OrvApiDebug"});
}

}  // namespace cfgcvt
