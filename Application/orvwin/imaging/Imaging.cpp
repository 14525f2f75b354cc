// Binding of the imaging library: entry slots filled by name at start-up.
#include "Imaging.h"
#include "OrvStrings.h"
#include "orvutil.h"
#include <cstring>

#define IMG_SLOT_DEFINE(ret, name, args) PFN_##name pfn##name = nullptr;
IMG_ENTRIES(IMG_SLOT_DEFINE)
#undef IMG_SLOT_DEFINE

const IMAGING_ENTRY ImagingEntryTable[] = {
#define IMG_ROW(ret, name, args) {reinterpret_cast<FARPROC*>(&pfn##name), #name},
    IMG_ENTRIES(IMG_ROW)
#undef IMG_ROW
        {nullptr, nullptr}};

static orv::UniqueModule g_imaging;

namespace {

// A message box through the shell, or the suite's own without one.
void ShowError(ShellServices* shell, int id, std::initializer_list<ShellInsert> inserts) {
    SuiteMessageShell suite;
    (shell ? *shell : suite).ShowMessageWith(ShellBox::Error, id, inserts);
}

}  // namespace

BOOL ResolveProcTable(HMODULE module, const IMAGING_ENTRY* table, ShellServices* shell) {
    for (const IMAGING_ENTRY* row = table; row->slot; ++row) {
        FARPROC p = module ? GetProcAddress(module, row->name) : nullptr;
        if (!p) {
            wchar_t name[81] = L"";
            MultiByteToWideChar(CP_ACP, 0, row->name, -1, name, 80);
            name[80] = 0;
            ShowError(shell, IDS_IMAGING_FUNCTION_MISSING, {name});
            return FALSE;
        }
        *row->slot = p;
    }
    return TRUE;
}

BOOL LoadImagingLibrary(ShellServices* shell) {
    if (g_imaging) return TRUE;
    // From the program folder only: a library of that name elsewhere on the
    // search path is never picked up. A failed load shows the loader's message.
    HINSTANCE module = nullptr;
    if (!LoadDLL(&module, L"IMGMAN81.DLL", STD_PATH_PROGRAM, 1)) {
        g_imaging.reset(module);  // loaded, but of a wrong build: the exit path frees it
        return FALSE;
    }
    g_imaging.reset(module);
    if (!ResolveProcTable(module, ImagingEntryTable, shell)) return FALSE;
    return pfnImgInit() == 1;
}

void UnloadImagingLibrary(void) {
    if (!g_imaging) return;
    if (pfnImgShutdown) pfnImgShutdown();
    g_imaging.reset();
}

BOOL IsImagingLibraryLoaded(void) { return g_imaging && pfnImgInit != nullptr; }

HIMG OpenImageFile(const wchar_t* path, const wchar_t* options) {
    if (!pfnImgOpenSolo || !path) return 0;
    return pfnImgOpenSolo(path, options);
}

wchar_t* GetImageFileFilter(void) {
    if (!pfnImgGetExt) return nullptr;
    orv::UniqueGlobal list(pfnImgGetExt());
    if (!list) return nullptr;
    orv::GlobalLockGuard<const char> lock(list.get());
    const char* p = lock.get();
    SIZE_T size = lock.size();
    // n: characters before the final empty string, each string converted alone.
    size_t n = 0;
    size_t at = 0;
    while (p && at < size && p[at]) {
        size_t len = strnlen(p + at, size - at);
        if (at + len >= size) break;  // unterminated: stop before it
        n += (size_t)MultiByteToWideChar(CP_ACP, 0, p + at, (int)len + 1, nullptr, 0);
        at += len + 1;
    }
    orv::UniqueGlobal out(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (n + 1) * sizeof(wchar_t)));
    // Handed over locked: the caller unlocks and frees it.
    wchar_t* w = out ? (wchar_t*)GlobalLock(out.get()) : nullptr;
    if (!w) return nullptr;
    size_t pos = 0;
    at = 0;
    while (p && at < size && p[at]) {
        size_t len = strnlen(p + at, size - at);
        if (at + len >= size) break;
        pos += (size_t)MultiByteToWideChar(CP_ACP, 0, p + at, (int)len + 1, w + pos, (int)(n + 1 - pos));
        at += len + 1;
    }
    w[n] = 0;
    out.release();
    return w;
}

int CheckImagingStatus(const char* entryName, const char* sourceFile, int line, ShellServices* shell) {
    if (!pfnImgGetStatus) return 1;
    int status = pfnImgGetStatus();
    if (status == IMG_OK) return 0;
    int id = 0;
    switch (status) {
        case IMG_BAD_HANDLE: id = IDS_PICTURE_INVALID; break;
        case IMG_NO_MEMORY: id = IDS_PICTURE_NO_MEMORY; break;
        case IMG_FILE_ERROR: id = IDS_PICTURE_CANNOT_READ; break;
        case IMG_BAD_FORMAT: id = IDS_PICTURE_UNKNOWN_FORMAT; break;
        case IMG_BAD_DATA: id = IDS_PICTURE_DAMAGED; break;
        case IMG_NO_CLIPBOARD: id = IDS_PICTURE_NOT_TAKEN; break;
    }
    if (id) {
        wchar_t name[81] = L"";
        MultiByteToWideChar(CP_ACP, 0, entryName ? entryName : "", -1, name, 80);
        name[80] = 0;
        _DebugMessage(L"Imageman function %s() failed", name);
        SetDebugLocus(sourceFile, line);
        ShowError(shell, id, {});
    } else {
        SetDebugLocus(sourceFile, line);
        ShowError(shell, IDS_IMAGING_ERROR, {status});
    }
    return 1;
}
