// Loading of ORVLIB, ORVBC32 and ORVPRINT when the library is loaded, the
// calls into them, and the error code every export reports through.
#include "ApiInternal.h"

#include <cstdio>
#include <type_traits>

namespace api {
namespace {

// Fills the shared table g_entries when DllMain is told of a process attach, and refuses the load
// if a module or an entry cannot be found. Until its row is resolved a slot keeps its default, so
// the diagnostic slots can be called even while loading is failing. The rest of the library
// reaches the other entries through the wrappers near the end, which turn an empty slot into an
// error code and a zero answer. That code is one value for the whole process: the first one set
// after a clear stays until the next clear.
void ORVAPI42_CAPI Silent(const char*, ...) {}

HMODULE g_libModule = nullptr;
HMODULE g_printModule = nullptr;
bool g_loaded = false;
int g_errorCode = 0;

// The values go by position: the three Silent ones must line up with the three diagnostic fields
// that open Entries.
const Entries kDefaults = {Silent,  Silent,  Silent,  nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr};

// The values index kModules and the tried array in LoadModules, so the order here must match
// kModules, and a new module needs a larger tried.
enum ModuleId { kLib, kPrint, kBarCode };

struct EntryRow {
    ModuleId module;
    const char* name;
    void (*set)(FARPROC);
};

// Each row stores the address into its own typed slot.
template <auto Member>
void SetEntry(FARPROC p) {
    using T = std::remove_reference_t<decltype(g_entries.*Member)>;
    // The cast accepts any signature, so the export named in a row must really have the type of
    // the field it is paired with.
    g_entries.*Member = reinterpret_cast<T>(reinterpret_cast<void*>(p));
}

struct ModuleFile {
    const wchar_t* file;
    HMODULE* handle;
};

const ModuleFile kModules[] = {
    {L"ORVLIB.DLL", &g_libModule}, {L"ORVPRINT.DLL", &g_printModule}, {L"ORVBC32.DLL", &g_barCodeModule}};

// The module path "<Windows>\Kalto\<file>"; false when it does not fit.
bool ModulePath(const wchar_t* file, wchar_t* out, size_t cch) {
    wchar_t windows[MAX_PATH];
    UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    // GetWindowsDirectoryW answers 0 on failure and the size it needs when the buffer is too
    // small; in both cases there is no path to build on.
    if (n == 0 || n >= MAX_PATH) return false;
    int len = _snwprintf(out, cch, L"%s\\%hs\\%s", windows, ORVAPI42_MODULE_FOLDER, file);
    // A path cut short gives a negative length, and one that leaves no room for the terminator
    // gives exactly cch; both are refused.
    return len > 0 && (size_t)len < cch;
}

std::string Narrow(const wchar_t* s) {
    char buf[2 * MAX_PATH];
    int n = WideCharToMultiByte(CP_ACP, 0, s, -1, buf, sizeof buf, nullptr, nullptr);
    return n > 0 ? std::string(buf) : std::string();
}

// Loads a module at its first entry; false (logged once) when it does not load.
bool EnsureModule(ModuleId id, bool* tried) {
    const ModuleFile& m = kModules[id];
    if (*m.handle) return true;
    if (tried[id]) return false;
    // Marked before the attempt, so the six rows of a missing ORVLIB cost one load attempt and not
    // six.
    tried[id] = true;
    wchar_t path[2 * MAX_PATH];
    bool fits = ModulePath(m.file, path, 2 * MAX_PATH);
    // The modules' own dependencies are looked for beside them first.
    if (fits) *m.handle = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!*m.handle) {
        // If ORVLIB itself is the missing module, diagFatal is still Silent here and the message
        // goes nowhere.
        g_entries.diagFatal("Library '%s' did not load\n", fits ? Narrow(path).c_str() : Narrow(m.file).c_str());
        return false;
    }
    return true;
}

void ReleaseModules() {
    // The table goes back to its defaults first, so no slot points into a module that is about to
    // be unloaded.
    g_entries = kDefaults;
    for (HMODULE* h : {&g_libModule, &g_barCodeModule, &g_printModule}) {
        if (*h) FreeLibrary(*h);
        *h = nullptr;
    }
}

// Resolution order: ORVLIB's six, ORVPRINT's one, ORVBC32's four.
bool LoadModules() {
    // The diagnostic rows come first so that failures in later rows can be logged through the real
    // functions.
    const EntryRow rows[] = {
        {kLib, "_DiagInfo", SetEntry<&Entries::diagInfo>},
        {kLib, "_DiagFatal", SetEntry<&Entries::diagFatal>},
        {kLib, "_DiagDebug", SetEntry<&Entries::diagDebug>},
        {kLib, "DiagShowModuleLoadPathEx", SetEntry<&Entries::showLoadPath>},
        {kLib, "FindLabelType", SetEntry<&Entries::findLabelType>},
        {kLib, "IsWidePrinter", SetEntry<&Entries::isWidePrinter>},
        {kPrint, "PrintOneLabel", SetEntry<&Entries::printOneLabel>},
        {kBarCode, "CreateBarCode", SetEntry<&Entries::createBarCode>},
        {kBarCode, "DestroyBarCode", SetEntry<&Entries::destroyBarCode>},
        {kBarCode, "GetBarCodeExtent", SetEntry<&Entries::getBarCodeExtent>},
        {kBarCode, "DrawBarCode", SetEntry<&Entries::drawBarCode>},
    };
    g_entries = kDefaults;
    bool failed = false;
    bool tried[3] = {};
    // A failed row does not end the loop: the remaining rows are still tried, so one run logs
    // every entry that is missing.
    for (const EntryRow& r : rows) {
        if (!EnsureModule(r.module, tried)) {
            failed = true;
            continue;
        }
        FARPROC p = GetProcAddress(*kModules[r.module].handle, r.name);
        if (!p) {
            g_entries.diagFatal("GetProcAddress failed for '%s'\n", r.name);
            failed = true;
            continue;
        }
        r.set(p);
    }
    return !failed;
}

}  // namespace

Entries g_entries = kDefaults;
HMODULE g_barCodeModule = nullptr;
LabelState g_label;

void ClearErrorCode() { g_errorCode = 0; }

void SetErrorCode(int code) {
    g_entries.diagDebug("SetErrorCode(%d)\n", code);
    // Later codes are usually consequences of the first, as when OrvSetLabelType adds
    // ORVERR_SET_LABEL_TYPE after ORVERR_UNKNOWN_LABEL; the caller sees the latter.
    if (g_errorCode == 0) g_errorCode = code;
}

namespace {
// Calls an entry when it is there; otherwise records ORVERR_NO_ENTRY.
template <class F, class... A>
auto Call(F entry, A... args) -> decltype(entry(args...)) {
    using R = decltype(entry(args...));
    if (!entry) {
        SetErrorCode(ORVERR_NO_ENTRY);
        if constexpr (!std::is_void_v<R>)
            return R();
        else
            return;
    }
    return entry(args...);
}
}  // namespace

int FindLabelType(LABEL_DATA_A* ld) { return Call(g_entries.findLabelType, ld); }
int IsWidePrinter(int printerType) { return Call(g_entries.isWidePrinter, printerType); }
int PrintOneLabel(LabelPrintRecord* record) { return Call(g_entries.printOneLabel, record); }
int CreateBarCode(const BarCodeDesc* desc) { return Call(g_entries.createBarCode, desc); }
void DestroyBarCode(int handle) { Call(g_entries.destroyBarCode, handle); }
int GetBarCodeExtent(int handle, const char* data) { return Call(g_entries.getBarCodeExtent, handle, data); }
void DrawBarCode(int handle, HDC dc, int x, int y, const char* data) {
    Call(g_entries.drawBarCode, handle, dc, x, y, data);
}

}  // namespace api

using namespace api;

extern "C" int ORVAPI42_API OrvGetErrorCode(void) { return g_errorCode; }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            DisableThreadLibraryCalls(instance);
            if (!LoadModules()) {
                g_entries.diagFatal("Loading ORVAPI42.DLL... Failed\n");
                ReleaseModules();
                return FALSE;
            }
            g_loaded = true;
            Call(g_entries.showLoadPath, instance, 1, ORVAPI42_VERSION_TEXT);
            break;
        case DLL_PROCESS_DETACH:
            // Windows also sends a detach after an attach that returned FALSE. By then
            // ReleaseModules has already run, and g_loaded is still false, so nothing is done
            // twice.
            if (!g_loaded) break;
            Call(g_entries.showLoadPath, instance, 0, ORVAPI42_VERSION_TEXT);
            // The label's GDI objects go before the modules that drew on them.
            if (g_label.dc && g_label.dcOriginal) SelectObject(g_label.dc.get(), g_label.dcOriginal);
            // GDI does not delete a bitmap that is selected into a device context, so this must
            // follow the select above.
            g_label.bitmap.reset();
            g_label.dc.reset();
            // At process exit the system unloads what is left.
            if (!reserved) ReleaseModules();
            g_loaded = false;
            break;
    }
    return TRUE;
}
