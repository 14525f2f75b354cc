// Binding of the imaging library IMGMAN81.DLL: the entry slots, loading and
// unloading, the two calls that convert strings, and status reporting.
#pragma once
#include <windows.h>
#include "OrvHandle.h"
#include "ShellServices.h"
#include "imgman.h"

// One row per entry: the slot that receives the address and its 8-bit name.
// A row with a null slot ends the table.
struct IMAGING_ENTRY {
    FARPROC* slot;
    const char* name;
};

#define IMG_SLOT_DECLARE(ret, name, args) extern PFN_##name pfn##name;
IMG_ENTRIES(IMG_SLOT_DECLARE)
#undef IMG_SLOT_DECLARE

extern const IMAGING_ENTRY ImagingEntryTable[];

// An image of the library, closed with ImgClose.
struct ImageCloser {
    using Type = HIMG;
    static HIMG Invalid() { return 0; }
    static void Close(HIMG image) {
        if (pfnImgClose) pfnImgClose(image);
    }
};
using UniqueImage = orv::UniqueHandle<ImageCloser>;

// Loads IMGMAN81.DLL from the program folder (by its full path) once, fills
// the slots and starts the library. 0 when any step fails. Messages here and
// below go through the shell given (null: the suite's own boxes).
BOOL LoadImagingLibrary(ShellServices* shell = nullptr);
void UnloadImagingLibrary(void);
BOOL IsImagingLibraryLoaded(void);
// Fills each slot from the module; the first missing name is shown with
// message 1010 and ends the walk with 0.
BOOL ResolveProcTable(HMODULE module, const IMAGING_ENTRY* table, ShellServices* shell = nullptr);

// Opens an image file; the UTF-16 path reaches the library unchanged.
// 0 when not opened (CheckImagingStatus tells why).
HIMG OpenImageFile(const wchar_t* path, const wchar_t* options = nullptr);
// The open-file dialog's filter: UTF-16 strings in locked, movable global
// memory that the caller unlocks and frees; null on failure.
wchar_t* GetImageFileFilter(void);

// 0 when the last library call succeeded; else shows message 1020-1026 and
// returns 1. entryName is the entry just called, file and line the caller's.
int CheckImagingStatus(const char* entryName, const char* sourceFile, int line, ShellServices* shell = nullptr);
#define CHECK_IMAGING(entry) CheckImagingStatus(#entry, __FILE__, __LINE__)
