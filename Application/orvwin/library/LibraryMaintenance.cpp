#include "LibraryMaintenance.h"

#include <cwchar>

#include "Library.h"
#include "OrvStorage.h"
#include "orvutil.h"

namespace stg = orv::stg;

bool PromoteMruPath(std::wstring (&list)[LIBRARY_MRU_ENTRIES], const wchar_t* path) {
    if (!path || !path[0]) return false;
    if (_wcsicmp(list[0].c_str(), path) == 0) return false;
    int at = LIBRARY_MRU_ENTRIES - 1;  // not listed: the last drops out
    for (int i = 1; i < LIBRARY_MRU_ENTRIES; ++i)
        if (_wcsicmp(list[i].c_str(), path) == 0) {
            at = i;
            break;
        }
    for (int i = at; i > 0; --i) list[i] = list[i - 1];
    list[0] = path;
    return true;
}

bool UpdateLibraryMruConfig(const wchar_t* path) {
    void* config = XmlConfigOpen(nullptr);
    if (!config) return false;
    bool ok = XmlConfigRead(config, nullptr) >= 0;  // a missing file starts empty
    std::wstring list[LIBRARY_MRU_ENTRIES];
    wchar_t key[4];
    for (int i = 0; ok && i < LIBRARY_MRU_ENTRIES; ++i) {
        wchar_t value[ORV_MAX_PATH] = {};
        _snwprintf(key, 4, L"%d", i + 1);
        GetKdiConfigStringEx(config, LIBRARY_MRU_KEY, key, value, ORV_MAX_PATH);
        list[i] = value;
    }
    if (ok && PromoteMruPath(list, path)) {
        for (int i = 0; ok && i < LIBRARY_MRU_ENTRIES; ++i) {
            _snwprintf(key, 4, L"%d", i + 1);
            ok = SetKdiConfigString(config, LIBRARY_MRU_KEY, key, list[i].c_str()) != 0;
        }
        ok = ok && XmlConfigWrite(config, nullptr) != 0;
    }
    XmlConfigClose(config);
    return ok;
}

std::wstring ReorganizeTempPath(const wchar_t* libraryPath) {
    std::wstring path = libraryPath ? libraryPath : L"";
    size_t slash = path.rfind(L'\\');
    path.resize(slash == std::wstring::npos ? 0 : slash);
    return path + L"\\" LIBRARY_TEMP_FILE;
}

namespace {

// Copies the open root into a new file; true only when every write, the
// flush and the final release went through.
HRESULT CopyRoot(IStorage* root, const wchar_t* target) {
    orv::ComPtr<IStorage> copy;
    HRESULT hr = stg::CreateRoot(target, stg::Create::NewExclusive, &copy);
    if (FAILED(hr)) return hr;
    hr = root->CopyTo(0, nullptr, nullptr, copy.Get());
    if (SUCCEEDED(hr)) hr = copy->Commit(STGC_DEFAULT);
    IStorage* raw = copy.Detach();
    ULONG left = raw->Release();
    if (SUCCEEDED(hr) && left != 0) hr = E_UNEXPECTED;
    return hr;
}

// The copy reads back as a compound file with the library's version stamp.
bool CopyReadsBack(const wchar_t* target) {
    orv::ComPtr<IStorage> root;
    if (FAILED(stg::OpenRoot(target, stg::Open::Read, &root))) return false;
    orv::ComPtr<IStream> version;
    return SUCCEEDED(stg::OpenStream(root.Get(), LIBRARY_VERSION_STREAM, false, &version));
}

}  // namespace

ReorganizeResult ReorganizeLibrary(Library& library) {
    if (!library.Open(false)) return ReorganizeResult::Failed;
    for (int i = 0; i < library.Count() && !library.HasFailed(); ++i) {
        const LibraryEntry* e = library.Entry(i);
        // A failure marks the library failed, which ends the loop.
        if (e && (e->flags & LIBENTRY_DELETED) && !library.DeleteLabel(nullptr, i, true)) break;
    }
    if (!library.HasFailed()) {
        library.SetIndexDirty();
        // Each marks the library failed, which the copy below checks.
        if (library.WriteIndex()) (void)library.WriteCategories();
    }
    ReorganizeResult result = ReorganizeResult::Failed;
    const std::wstring temp = ReorganizeTempPath(library.Path());
    bool made = false;
    if (!library.HasFailed()) {
        HRESULT hr = CopyRoot(library.Root(), temp.c_str());
        made = hr != STG_E_FILEALREADYEXISTS;
        if (hr == STG_E_FILEALREADYEXISTS)
            result = ReorganizeResult::TempExists;
        else if (SUCCEEDED(hr) && CopyReadsBack(temp.c_str()))
            result = ReorganizeResult::Done;
        else
            ORV_ERROR(L"IStream error 0x%08X in Library::%s\n", static_cast<unsigned>(hr), L"Reorganize");
    }
    // The purges live only in the copy: the original is never committed, so
    // it stays as it was until the copy replaces it.
    std::wstring path = library.Path();
    library.Abandon();
    library.Close();
    if (result == ReorganizeResult::Done &&
        !MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ORV_ERROR(L"Reorganize: the copy cannot replace %s (error %u)\n", path.c_str(),
                  static_cast<unsigned>(GetLastError()));
        result = ReorganizeResult::Failed;
    }
    if (result != ReorganizeResult::Done) {
        ORV_DEBUG(L"Reorganize failed\n");
        // A leftover of an earlier attempt goes too, so that the next one can work.
        if (made || result == ReorganizeResult::TempExists) DeleteFileW(temp.c_str());
    }
    return result;
}
