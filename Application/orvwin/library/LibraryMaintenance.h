// Maintenance of label library files that needs no window: the recently
// used list of library paths and compacting a library file.
#pragma once
#include <windows.h>
#include <string>

class Library;

#define LIBRARY_MRU_KEY L"LibraryMRU"
#define LIBRARY_TEMP_FILE L"[_temp_].OVL"
enum { LIBRARY_MRU_ENTRIES = 5 };

// The list, newest first (empty strings for unused places). Puts path first:
// the entries above its old place (all of them when it is not listed, the
// last then dropping out) move down by one. False, and the list unchanged,
// when path is first already (compared without regard to case).
[[nodiscard]] bool PromoteMruPath(std::wstring (&list)[LIBRARY_MRU_ENTRIES], const wchar_t* path);
// The same over the values "1" to "5" of "LibraryMRU" in the default
// configuration; they are written only when the list changed. False when
// the configuration could not be read or written.
[[nodiscard]] bool UpdateLibraryMruConfig(const wchar_t* path);

// The temporary file a reorganisation copies into: the library's folder
// (its path up to the last backslash) and "[_temp_].OVL".
std::wstring ReorganizeTempPath(const wchar_t* libraryPath);

enum class ReorganizeResult {
    Done,        // the file was replaced by its compacted copy
    TempExists,  // a temporary file of an earlier attempt was in the way (it is removed)
    Failed,      // the library did not open, or the copy or the replacement failed
};
// Compacts the library file of a closed Library: deleted entries of its
// collection are purged, the whole file is copied into the temporary file,
// which then replaces the original in one step. Whatever fails, the original
// file stays as it was, byte for byte, and no temporary file is left.
ReorganizeResult ReorganizeLibrary(Library& library);
