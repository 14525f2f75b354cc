// OrvCfgCvt: converts, once, the settings that earlier releases kept in the
// registry into the XML configuration of the public data folder. Shows no
// window, also when something fails: an installer runs it unattended, so
// failures go to the error log and the exit code:
//   0 converted, or converted before;
//   1 the converted configuration could not be written;
//   2 legacy settings were skipped (wrong type or size, a name too long)
//     or could not all be stored (the store is full);
//   3 a standard folder could not be made.
#include <windows.h>

#include "Convert.h"
#include "OrvHandle.h"
#include "orvutil.h"

namespace {

enum ExitCode { kDone = 0, kNotWritten = 1, kNotAllStored = 2, kNoFolder = 3 };

class ProgramLog : public cfgcvt::Log {
public:
    void Line(const std::wstring& text) override { _DebugMessage(L"%s", text.c_str()); }
    void Failure(const std::wstring& text) override {
        _DiagError(L"%s", text.c_str());
        ++failures;
    }
    int failures = 0;
};

// "Software\Kaltrix" of HKEY_LOCAL_MACHINE in the 32-bit registry view, where
// the earlier releases (32-bit programs) kept their settings, then in the
// 64-bit view: a value of the 32-bit view wins over the same value in the
// 64-bit view. Both are the same key where there is only one view.
class LegacyBases {
public:
    LegacyBases() {
        const REGSAM views[2] = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
        for (int i = 0; i < 2; ++i)
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kaltrix", 0, KEY_READ | views[i], keys_[i].put()) !=
                ERROR_SUCCESS)
                keys_[i].reset();
    }
    std::vector<HKEY> Keys() const { return {keys_[0].get(), keys_[1].get()}; }

private:
    orv::UniqueRegKey keys_[2];
};

// The suite's four folders; false when one of them is not there afterwards.
bool MakeStandardFolders() {
    typedef wchar_t*(ORVAPI * Getter)(wchar_t*, const wchar_t*);
    bool all = true;
    for (Getter get : {GetDocumentsPath, GetCommonDocumentsPath, GetPublicDataPath, GetPrivateDataPath}) {
        wchar_t path[ORV_MAX_PATH];
        get(path, L"");
        if (CreateDirectoryW(path, nullptr)) continue;
        DWORD error = GetLastError();
        DWORD attr = GetFileAttributesW(path);
        if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) continue;
        _DiagError(L"OrvCfgCvt: the folder %s could not be made (error %u).", path, (unsigned)error);
        all = false;
    }
    return all;
}

int ConvertConfiguration() {
    GetDiagSettings();
    ProgramLog log;
    log.Line(L"Starting OrvCfgCvt.exe...");
    int rc = MakeStandardFolders() ? kDone : kNoFolder;
    // The public file is both the sign of an earlier run and the file written:
    // a configuration there is never replaced, and the store keeps the file's
    // lock from this read to its write, so no program of the suite makes one
    // in between. A file that exists but cannot be read counts as there.
    wchar_t path[ORV_MAX_PATH];
    GetPublicDataPath(path, XMLCONFIG_FILE);
    void* store = XmlConfigOpen(path);
    int read = store ? XmlConfigRead(store, nullptr) : -1;
    if (!store) {
        _DiagError(L"OrvCfgCvt: the configuration %s could not be opened.", path);
        rc = kNotWritten;
    } else if (read != 0) {
        log.Line(L"OrvCfgCvt has already been run.");
    } else {
        log.Line(L"Converting printers...");
        LegacyBases bases;
        cfgcvt::Legacy legacy(bases.Keys(), log);
        cfgcvt::ConvertPrinters(legacy, store, log);
        log.Line(L"Converting BriskCapture settings...");
        cfgcvt::ConvertCaptureSettings(legacy, store, log);
        log.Line(L"Converting Other settings...");
        cfgcvt::ConvertOtherSettings(legacy, store, log);
        if (!XmlConfigWrite(store, nullptr)) {
            _DiagError(L"OrvCfgCvt: the configuration %s could not be written.", path);
            rc = kNotWritten;
        } else if (log.failures) {
            _DiagError(L"OrvCfgCvt: %d legacy settings were skipped or could not be stored; the others were "
                       L"converted.",
                       log.failures);
            rc = kNotAllStored;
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
    ProgramLog log;
    LegacyBases bases;
    DWORD t, size;
    if (cfgcvt::Legacy(bases.Keys(), log).Value(key, name, data, cb, &t, &size) != cfgcvt::Legacy::kRead) return 0;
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

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    SetUnattended(1);
    return ConvertConfiguration();
}
