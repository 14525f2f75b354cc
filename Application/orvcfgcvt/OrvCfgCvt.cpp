// OrvCfgCvt: converts, once, the settings that earlier releases kept in the
// registry into the XML configuration of the public data folder. Shows no
// window; writes debug log lines only. Exit code 0, or 1 when the converted
// configuration could not be written.
#include <windows.h>

#include "Convert.h"
#include "OrvHandle.h"
#include "orvutil.h"

namespace {

class DebugLog : public cfgcvt::Log {
public:
    void Line(const std::wstring& text) override { _DebugMessage(L"%s", text.c_str()); }
};

void MakeStandardFolders() {
    typedef wchar_t*(ORVAPI * Getter)(wchar_t*, const wchar_t*);
    for (Getter get : {GetDocumentsPath, GetCommonDocumentsPath, GetPublicDataPath, GetPrivateDataPath}) {
        wchar_t path[ORV_MAX_PATH];
        get(path, L"");
        CreateDirectoryW(path, nullptr);
    }
}

int ConvertConfiguration() {
    GetDiagSettings();
    DebugLog log;
    log.Line(L"Starting OrvCfgCvt.exe...");
    MakeStandardFolders();
    int rc = 0;
    // The public file is both the sign of an earlier run and the file written:
    // a configuration there is never replaced, and the store keeps the file's
    // lock from this read to its write, so no program of the suite makes one
    // in between. A file that exists but cannot be read counts as there.
    wchar_t path[ORV_MAX_PATH];
    GetPublicDataPath(path, XMLCONFIG_FILE);
    void* store = XmlConfigOpen(path);
    int read = store ? XmlConfigRead(store, nullptr) : -1;
    if (!store) {
        rc = 1;
    } else if (read != 0) {
        log.Line(L"OrvCfgCvt has already been run.");
    } else {
        log.Line(L"Converting printers...");
        orv::UniqueRegKey base;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kaltrix", 0, KEY_READ, base.put()) != ERROR_SUCCESS)
            base.reset();
        cfgcvt::Legacy legacy(base.get(), log);
        cfgcvt::ConvertPrinters(legacy, store, log);
        log.Line(L"Converting BriskCapture settings...");
        cfgcvt::ConvertCaptureSettings(legacy, store, log);
        log.Line(L"Converting Other settings...");
        cfgcvt::ConvertOtherSettings(legacy, store, log);
        if (!XmlConfigWrite(store, nullptr)) {
            log.Line(std::wstring(L"The configuration could not be written: ") + path);
            rc = 1;
        }
    }
    XmlConfigClose(store);
    log.Line(L"Exiting OrvCfgCvt.exe...");
    return rc;
}

}  // namespace

// The legacy reads, exported by name as the support library exports its own.
extern "C" {

// One value below HKEY_LOCAL_MACHINE "Software\Kaltrix\" + key, read only (a
// missing key is not created): 1 when it was read into the buffer (its type
// to *type when asked), else 0.
int ORVAPI CfgGetKdiRegValue(const wchar_t* key, const wchar_t* name, void* data, DWORD cb, DWORD* type) {
    DebugLog log;
    orv::UniqueRegKey base;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kaltrix", 0, KEY_READ, base.put()) != ERROR_SUCCESS) base.reset();
    DWORD t, size;
    if (cfgcvt::Legacy(base.get(), log).Value(key, name, data, cb, &t, &size) != cfgcvt::Legacy::kRead) return 0;
    if (type) *type = t;
    return 1;
}

// The legacy key of a printer; out holds ORV_PRINTER_KEY_CCH characters.
wchar_t* ORVAPI CfgMakePrinterKey(wchar_t* out, const wchar_t* printerName) {
    std::wstring key = cfgcvt::LegacyPrinterKey(printerName ? printerName : L"");
    lstrcpynW(out, key.c_str(), ORV_PRINTER_KEY_CCH);
    return out;
}

}  // extern "C"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return ConvertConfiguration(); }
