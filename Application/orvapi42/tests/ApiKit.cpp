/*
 * Prepares a machine to run the label printing API and loads that API for its callers. Modules are
 * copied from the program folder into the Windows folder and stay there, while the USB hook and
 * the label catalogue are changed by objects that save the earlier state when constructed and put
 * it back when destroyed. Api fills its function pointers from the export table, whose order
 * therefore has to match the order of loading.
 */
#include "ApiKit.h"
#include "orvutil.h"
#include "S2Codes.h"

#include <cstdio>

namespace apikit {

// Load walks this table by position, so a new entry needs its take call at the same place. Each
// argument counts 4 bytes: the five ints of OrvDrawRectangle make 20.
const ExportName kExports[25] = {
    {"OrvSetPrinter", 8, true},       {"OrvSetLabelType", 8, true},    {"OrvNewLabel", 0, true},
    {"OrvGetLabelWidth", 0, true},    {"OrvGetLabelHeight", 0, true},  {"OrvCreateFont", 12, true},
    {"OrvDeleteFont", 4, true},       {"OrvDrawTextXY", 16, true},     {"OrvGetTextWidth", 8, true},
    {"OrvDrawRectangle", 20, true},   {"OrvDrawLine", 20, true},       {"OrvDrawBitmap", 12, true},
    {"OrvGetErrorCode", 0, true},     {"OrvSetBarCodeStyle", 8, true}, {"OrvGetBarCodeWidth", 4, true},
    {"OrvDrawBarCodeXY", 12, true},   {"OrvPrintLabel", 4, true},      {"OrvPrintText", 12, true},
    {"OrvSetPrinterW", 8, false},     {"OrvDrawTextXYW", 16, false},   {"OrvCreateFontW", 12, false},
    {"OrvPrintTextW", 12, false},     {"OrvGetTextWidthW", 8, false},  {"OrvGetBarCodeWidthW", 4, false},
    {"OrvDrawBarCodeXYW", 12, false},
};

std::wstring ProgramDir() {
    wchar_t path[MAX_PATH];
    // A null module means the running executable, so the result does not depend on the current
    // directory.
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L'\\') + 1);
}

std::wstring KaltoDir() {
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    std::wstring dir = std::wstring(windows) + L"\\" + TEXT(ORVAPI42_MODULE_FOLDER) + L"\\";
    // The result is ignored because the folder may already exist; if it could not be created, the
    // copy into it fails instead.
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

bool ReplaceModule(const wchar_t* module, const wchar_t* file) {
    const std::wstring target = KaltoDir() + module;
    // A module that is already absent counts as removed, so removal can be repeated.
    if (!file) return DeleteFileW(target.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
    return CopyFileW((ProgramDir() + file).c_str(), target.c_str(), FALSE) != 0;
}

bool InstallModules(const wchar_t* printModule) {
    // Stops at the first failure, leaving the later modules as they were. A null printModule
    // removes ORVPRINT.DLL.
    return ReplaceModule(L"ORVLIB.DLL", L"ORVLIB.DLL") && ReplaceModule(L"ORVBC32.DLL", L"ORVBC32.DLL") &&
           ReplaceModule(L"ORVUTIL.DLL", L"ORVUTIL.DLL") && ReplaceModule(L"ORVPRINT.DLL", printModule);
}

BOOL OneUsbPrinter(const GUID*, wchar_t* paths, DWORD cchPaths, DWORD*) {
    const wchar_t dev[] = L"\\\\?\\usb#vid_f0a5&pid_0080#api#{00000000-0000-0000-0000-000000000000}";
    // Counts the terminating zero, so paths[n] is the slot just after it and the buffer needs n +
    // 1 characters.
    const size_t n = sizeof dev / sizeof dev[0];
    if (cchPaths < n + 1) return FALSE;
    wcscpy(paths, dev);
    paths[n] = 0;  // the list ends with an empty path
    return TRUE;
}

UsbDevices::UsbDevices(const USB_DEVICE_SEAM* seam) {
    OrvGetTestHooks(&previous_);
    // Starting from a copy of the current hooks keeps the other ones in force. Nested objects must
    // be destroyed in reverse order.
    ORV_TEST_HOOKS hooks = previous_;
    hooks.usbDevices = seam;
    OrvSetTestHooks(&hooks, nullptr);
}

UsbDevices::~UsbDevices() { OrvSetTestHooks(&previous_, nullptr); }

namespace {
// Appends the bytes to out. An empty file still gives true, which lets Catalogue tell it from one
// that is absent.
bool ReadAll(const std::wstring& path, std::vector<char>* out) {
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return false;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    fclose(f);
    return true;
}
}  // namespace

Catalogue::Catalogue() {
    wchar_t path[ORV_MAX_PATH];
    GetPublicDataPath(path, ORV_LABEL_CATALOGUE);
    path_ = path;
    existed_ = ReadAll(path_, &saved_);
    // The key numbers are the ids 60 to 62 of the enum in ApiKit.h; change both together.
    const std::wstring entries[][2] = {
        {L"Type0060", EncodeGroup(50, 38, false) + L";0;Fixture wide"},
        {L"Type0061", EncodeGroup(50, 38, true) + L";0;Fixture wide rotated"},
        {L"Type0062", EncodeGroup(26, 40, false) + L";0;Fixture narrow"},
    };
    void* config = XmlConfigOpen(path);
    // Leaves ok_ false, which callers must check before using the label types.
    if (!config) return;
    XmlConfigRead(config, nullptr);
    ok_ = true;
    for (const auto& e : entries)
        ok_ = XmlConfigSetString(config, L"LabelTypes\tlocale\tENU", e[0].c_str(), e[1].c_str()) && ok_;
    // The call stands before && so that it runs even after an entry has failed.
    ok_ = XmlConfigWrite(config, nullptr) && ok_;
    XmlConfigClose(config);
}

Catalogue::~Catalogue() {
    // With no earlier file, the one made by the constructor is deleted; otherwise the saved bytes
    // replace the whole content.
    if (!existed_) {
        DeleteFileW(path_.c_str());
        return;
    }
    FILE* f = _wfopen(path_.c_str(), L"wb");
    if (!f) return;
    fwrite(saved_.data(), 1, saved_.size(), f);
    fclose(f);
}

namespace {
template <class T>
bool Take(HMODULE m, const ExportName& e, T* out) {
    char name[64];
    // Builds the 32-bit __stdcall export name, such as _OrvSetPrinter@8.
    snprintf(name, sizeof name, "_%s@%d", e.name, e.argBytes);
    *out = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m, name)));
    return *out != nullptr;
}
}  // namespace

bool Api::Load() {
    Unload();
    module = LoadLibraryW((ProgramDir() + L"ORVAPI42.DLL").c_str());
    if (!module) return false;
    // In the order of kExports.
    size_t i = 0;
    bool ok = true;
    // Take runs first, so one missing export does not stop the rest from being looked up.
    auto take = [&](auto* out) { ok = Take(module, kExports[i++], out) && ok; };
    take(&SelectPrinter);
    take(&SetLabelType);
    take(&NewLabel);
    take(&GetLabelWidth);
    take(&GetLabelHeight);
    take(&NewFont);
    take(&DeleteFont);
    take(&DrawTextXY);
    take(&GetTextWidth);
    take(&DrawRectangle);
    take(&DrawLine);
    take(&DrawBitmap);
    take(&GetErrorCode);
    take(&SetBarCodeStyle);
    take(&GetBarCodeWidth);
    take(&DrawBarCodeXY);
    take(&PrintLabel);
    take(&PrintText);
    take(&SelectPrinterW);
    take(&DrawTextXYW);
    take(&NewFontW);
    take(&PrintTextW);
    take(&GetTextWidthW);
    take(&GetBarCodeWidthW);
    take(&DrawBarCodeXYW);
    GetDC =
        reinterpret_cast<ORVAPI42_GETDC_PROC>(reinterpret_cast<void*>(GetProcAddress(module, ORVAPI42_GETDC_EXPORT)));
    // On a missing export the library stays loaded until Unload or the destructor.
    return ok && GetDC;
}

// The function pointers keep their old values, so call none of them until Load has succeeded
// again.
void Api::Unload() {
    if (module) FreeLibrary(module);
    module = nullptr;
}

}  // namespace apikit
