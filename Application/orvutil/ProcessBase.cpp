// Process-wide base of the library: load and unload, the library lock and
// per-thread buffers, standard folders, file builds, modules and programs.
#include "OrvUtilLocal.h"
#include "OrvThreadValue.h"
#include <shlobj.h>
#include <stdio.h>
#include <string>
#include <utility>
#include <vector>
#include <wchar.h>

namespace {

// Gives the other modules their common ground: it settles the start time and the standard folders
// while the library loads, and later builds paths, finds language files, checks builds, loads DLLs
// and starts programs. DllMain has to store the module handle first, because the library's own
// path is derived from it. Shared values are read and changed under the library lock, and slow
// work such as making folders is done on copies after the lock is released. The folders themselves
// are made only when a path in them is first asked for. Failures are reported by return value,
// with details in the diagnostic log.
HINSTANCE g_ownInstance;
// Stands in when CheckFileBuild is given -1; 0 until SetMinDllBuild is called.
DWORD g_minBuild;
wchar_t g_startTime[16];
// The code of the first language file found. Once it is not empty it stays for the life of the
// library.
wchar_t g_localLanguage[8];
// The folder GetExePath was last asked for, ending in a backslash, or empty. All threads share it.
wchar_t g_lastExePath[MAX_PATH];
bool g_loading;  // inside the library's load: no box may show

orv::CriticalSection g_lock;

// The four standard folders, in the order the administrator file is asked.
struct Folder {
    // Both the name of the administrator's value under Paths and the label in the log.
    const wchar_t* valueName;
    int csidl;
    wchar_t base[MAX_PATH];
    bool pending;  // base and base\Orvane Printer not made yet
};
Folder g_folders[4] = {
    {L"PrivateDocuments", CSIDL_PERSONAL, L"", false},
    {L"PublicDocuments", CSIDL_COMMON_DOCUMENTS, L"", false},
    {L"PublicData", CSIDL_COMMON_APPDATA, L"", false},
    {L"PrivateData", CSIDL_APPDATA, L"", false},
};
// These index g_folders, so their order must match the rows above.
enum { kPrivateDocuments, kPublicDocuments, kPublicData, kPrivateData };
const wchar_t kSuiteFolder[] = L"Orvane Printer";

// Joins a and b with one backslash into out (cut to cch).
void JoinPath(wchar_t* out, size_t cch, const wchar_t* a, const wchar_t* b) {
    std::wstring s = a ? a : L"";
    const wchar_t* tail = b ? b : L"";
    while (*tail == L'\\') tail++;
    // "C:\Data" and "\x" give "C:\Data\x". With b NULL or empty the result ends in a backslash,
    // which lets callers append a file name.
    if (s.empty() || s.back() != L'\\') s += L'\\';
    s += tail;
    OrvCopy(out, cch, s.c_str());
}

// On failure the reason is in the last error, which FolderPath reports. An empty path, left by a
// folder that could not be determined, is refused here.
bool MakeFolder(const wchar_t* path) {
    if (!path[0]) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    DWORD attr = GetFileAttributesW(path);
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) return true;
    // Returns its error instead of setting the last error, hence the SetLastError below.
    // ERROR_ALREADY_EXISTS is no failure: another program may have made the folder since the check
    // above.
    int r = SHCreateDirectoryExW(nullptr, path, nullptr);
    if (r == ERROR_SUCCESS || r == ERROR_ALREADY_EXISTS) return true;
    SetLastError(r);
    return false;
}

// Gives base, suite folder and more as one path; out must hold ORV_MAX_PATH characters. The first
// call for a folder makes it on disk. The path is returned even if that fails, so a result does
// not prove that the folder exists. With out NULL the call only makes the folder.
wchar_t* FolderPath(int index, wchar_t* out, const wchar_t* more) {
    Folder& f = g_folders[index];
    wchar_t base[MAX_PATH];
    bool pending;
    {
        // Works on copies so that the lock is not held while folders are made or a message box
        // waits for the user.
        OrvLockGuard lock;
        wcscpy(base, f.base);
        pending = f.pending;
    }
    wchar_t suite[MAX_PATH];
    JoinPath(suite, MAX_PATH, base, kSuiteFolder);
    if (pending) {
        const wchar_t* failed = nullptr;
        // The base is made first, so that the message names the folder that really failed.
        if (!MakeFolder(base))
            failed = base;
        else if (!MakeFolder(suite))
            failed = suite;
        if (!failed) {
            OrvLockGuard lock;
            // Cleared only on success, so after a failure the next call tries again.
            f.pending = false;
        } else {
            // Taken at once, before the log call can change it; it is put back for the message
            // below.
            DWORD error = GetLastError();
            OrvDiag(ORV_LEVEL_ERROR, L"The folder %s could not be made (error %u).", failed, (unsigned)error);
            // At load the loader's lock is held and the program has not said
            // whether it shows windows: the next call tries again and tells.
            if (!g_loading) {
                SetLastError(error);
                IOErrorMessage(IDS_CANNOT_CREATE_FOLDER, failed);  // reads the last error first
            }
        }
    }
    if (!out) return out;
    JoinPath(out, ORV_MAX_PATH, suite, more);
    return out;
}

// Writes 14 digits, two each for year, month, day, hour, minute, second and hundredths:
// 14:07:09.870 ends the text in 14070987. The caller holds the lock.
void SetStartTime() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    _snwprintf(g_startTime, 15, L"%02d%02d%02d%02d%02d%02d%02d", t.wYear - 2000, t.wMonth, t.wDay, t.wHour, t.wMinute,
               t.wSecond, t.wMilliseconds / 10);
    g_startTime[14] = 0;
}

// The administrator's paths come first, and the shell's folders fill whatever is left. order
// records the sequence in which they were settled, for the log lines at the end.
void SetStandardFolders() {
    bool set[4] = {};
    int order[4], count = 0;
    if (UniqueConfig admin{XmlConfigOpenAdmin()}) {
        for (int i = 0; i < 4; i++) {
            wchar_t text[XMLCONFIG_TEXT_CCH];
            if (!XmlConfigGetStringEx(admin.get(), L"Paths", g_folders[i].valueName, text, XMLCONFIG_TEXT_CCH))
                continue;
            // The length leaves out the terminator, so a text of MAX_PATH characters is already
            // one too long for base. The folder then falls back to the shell's answer below.
            if (wcslen(text) >= MAX_PATH) {
                OrvDiag(ORV_LEVEL_ERROR, L"%s path is too long; the override is ignored.", g_folders[i].valueName);
                continue;
            }
            OrvLockGuard lock;
            wcscpy(g_folders[i].base, text);
            set[i] = true;
            order[count++] = i;
        }
    }
    for (int i = 0; i < 4; i++) {
        if (set[i]) continue;
        wchar_t path[MAX_PATH] = L"";
        if (SHGetFolderPathW(nullptr, g_folders[i].csidl | CSIDL_FLAG_CREATE, nullptr, 0, path) != S_OK) {
            // The base stays empty, and MakeFolder turns that into an error when the folder is
            // first needed.
            path[0] = 0;
            OrvDiag(ORV_LEVEL_ERROR, L"SHGetFolderPath(csidl=%d) failed.", g_folders[i].csidl);
        }
        OrvLockGuard lock;
        wcscpy(g_folders[i].base, path);
        order[count++] = i;
    }
    {
        OrvLockGuard lock;
        // Set only once all four bases are settled: until then a call to FolderPath makes nothing
        // on disk.
        for (Folder& f : g_folders) f.pending = true;
    }
    GetDiagSettings();
    for (int k = 0; k < count; k++)
        OrvDiag(ORV_LEVEL_DEBUG, L"%s path == '%s'", g_folders[order[k]].valueName, g_folders[order[k]].base);
}

// A thread's buffers by key. They go back when the thread ends, and every
// thread's when the library is freed (a host that loads and frees it many
// times would otherwise run out of slots).
struct ThreadBuffers {
    std::vector<std::pair<const void*, void*>> list;
    ThreadBuffers() = default;
    // The destructor frees the buffers, so a copy would free them a second time.
    ThreadBuffers(const ThreadBuffers&) = delete;
    ThreadBuffers& operator=(const ThreadBuffers&) = delete;
    ~ThreadBuffers() {
        for (auto& entry : list) free(entry.second);
    }
};
orv::ThreadValue<ThreadBuffers> g_threadBuffers;

// The count equals the buffer size when the path was cut, so it is brought back to the last place.
// A failed call gives 0 and so an empty text.
void OwnPath(wchar_t* out) {
    DWORD n = GetModuleFileNameW(g_ownInstance, out, MAX_PATH);
    if (n >= MAX_PATH) n = MAX_PATH - 1;
    out[n] = 0;
}

// Fills out with the language code of a locale (LOCALE_SABBREVLANGNAME).
bool LocaleAbbreviation(LCID lcid, wchar_t* out, int cch) {
    return GetLocaleInfoW(lcid, LOCALE_SABBREVLANGNAME, out, cch) > 0;
}

// Puts the code in by hand and not through printf, so that other percent signs in a folder's name
// stay as they are. out keeps the name tried even if no file is found.
bool TryLanguage(wchar_t* out, const wchar_t* pattern, const wchar_t* code) {
    std::wstring name;
    for (const wchar_t* p = pattern; *p; p++) {
        if (p[0] == L'%' && p[1] == L's') {
            name += code;
            p++;
        } else {
            name += *p;
        }
    }
    OrvCopy(out, ORV_MAX_PATH, name.c_str());
    // The file is closed again at once; found means that it could be opened for reading, not just
    // that it is there.
    bool found = orv::UniqueFile(CreateFileW(out, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)).valid();
    OrvDiag(ORV_LEVEL_DEBUG, L"GetLocalFileName('%s') = %d\n", out, found ? 1 : 0);
    return found;
}

// Starts the program in its own folder; it sees its quoted path as the first
// word of its command line. The process handle, or none (the last error says why).
orv::UniqueKernel Spawn(const wchar_t* path, const wchar_t* cmdLine, STARTUPINFOW* si) {
    // The quotes keep a path with spaces together as one word.
    std::wstring command = L"\"";
    command += path;
    command += L"\"";
    if (cmdLine && cmdLine[0]) {
        command += L' ';
        command += cmdLine;
    }
    std::wstring folder = path;
    size_t slash = folder.find_last_of(L"\\/");
    // Keeps the slash, so "C:\App\x.exe" starts in "C:\App\". A path without a folder passes NULL
    // below, and the program then inherits our current folder.
    folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write to the command line, so it gets the string's own buffer and not a
    // constant.
    if (!CreateProcessW(path, &command[0], nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), si, &pi))
        return orv::UniqueKernel();
    // Closes the thread handle on return; only the process handle goes to the caller.
    orv::UniqueKernel thread(pi.hThread);
    return orv::UniqueKernel(pi.hProcess);
}

}  // namespace

// ---- private helpers -------------------------------------------------------

orv::CriticalSection& OrvLibraryLock() { return g_lock; }

// One buffer for each key and thread, where the key is the address of a static in the caller. It
// is zeroed when made, and its size is that of the first request: later calls with the same key
// must not ask for more. The caller must not free it.
void* OrvThreadBuffer(const void* key, size_t bytes) {
    DWORD err = GetLastError();
    ThreadBuffers& buffers = g_threadBuffers.Get();
    void* found = nullptr;
    for (auto& entry : buffers.list)
        if (entry.first == key) found = entry.second;
    if (!found) {
        found = calloc(1, bytes);
        buffers.list.push_back(std::make_pair(key, found));
    }
    SetLastError(err);  // callers read the last error after us
    return found;
}

// Returns false if the text was cut: "abcdef" into 4 places leaves "abc". A NULL src counts as
// empty, and wmemmove lets the two overlap.
bool OrvCopy(wchar_t* dst, size_t cch, const wchar_t* src) {
    if (!dst || cch == 0) return false;
    size_t n = src ? wcslen(src) : 0;
    bool whole = n < cch;
    if (!whole) n = cch - 1;
    if (n) wmemmove(dst, src, n);
    dst[n] = 0;
    return whole;
}

// Empty until GetLocalFileName has found a file.
void OrvLocalLanguage(wchar_t* out, size_t cch) {
    OrvLockGuard lock;
    OrvCopy(out, cch, g_localLanguage);
}

// ---- load and unload -------------------------------------------------------

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH: {
            g_ownInstance = instance;
            g_loading = true;
            // Called for its effect: it fixes the time at load and not at some later first
            // request.
            GetProgramStartTime();
            SetStandardFolders();  // reads the diagnostic settings as well
            g_loading = false;
            wchar_t path[MAX_PATH];
            OwnPath(path);
            OrvDiag(ORV_LEVEL_INFO, L"Loading %s (%s)...\n", path, ORVUTIL_VERSION_TEXT);
            break;
        }
        case DLL_PROCESS_DETACH: {
            wchar_t path[MAX_PATH];
            OwnPath(path);
            OrvDiag(ORV_LEVEL_INFO, L"Unloading %s (%s)...\n", path, ORVUTIL_VERSION_TEXT);
            break;
        }
    }
    return TRUE;
}

extern "C" {

wchar_t* ORVAPI GetProgramStartTime(void) {
    OrvLockGuard lock;
    if (!g_startTime[0]) SetStartTime();
    return g_startTime;
}

// ---- folders and files -----------------------------------------------------

wchar_t* ORVAPI GetDocumentsPath(wchar_t* out, const wchar_t* more) { return FolderPath(kPrivateDocuments, out, more); }
wchar_t* ORVAPI GetCommonDocumentsPath(wchar_t* out, const wchar_t* more) {
    return FolderPath(kPublicDocuments, out, more);
}
wchar_t* ORVAPI GetPublicDataPath(wchar_t* out, const wchar_t* more) { return FolderPath(kPublicData, out, more); }
wchar_t* ORVAPI GetPrivateDataPath(wchar_t* out, const wchar_t* more) { return FolderPath(kPrivateData, out, more); }
wchar_t* ORVAPI GetLogFilePath(wchar_t* out, const wchar_t* fileName) { return FolderPath(kPublicData, out, fileName); }

// With a module, returns its folder and remembers it for the whole process; with NULL, returns the
// folder remembered last. The text is in the thread's buffer and lasts until the next call on that
// thread.
wchar_t* ORVAPI GetExePath(HINSTANCE module) {
    static char key;
    wchar_t* buf = (wchar_t*)OrvThreadBuffer(&key, MAX_PATH * sizeof(wchar_t));
    if (module) {
        wchar_t path[MAX_PATH];
        DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
        // A path that does not fit is treated like a failure: the folder becomes empty rather than
        // cut.
        if (n == 0 || n >= MAX_PATH) n = 0;
        path[n] = 0;
        wchar_t* slash = wcsrchr(path, L'\\');
        if (slash)
            slash[1] = 0;
        else
            path[0] = 0;
        OrvLockGuard lock;
        wcscpy(g_lastExePath, path);
    }
    OrvLockGuard lock;
    wcscpy(buf, g_lastExePath);
    return buf;
}

// Uses the folder of this library, not that of the running program, and through GetExePath makes
// it the remembered folder.
wchar_t* ORVAPI GetProgramPath(wchar_t* out, const wchar_t* fileName) {
    const wchar_t* dir = GetExePath(g_ownInstance);
    std::wstring s = dir;
    s += fileName ? fileName : L"";
    OrvCopy(out, ORV_MAX_PATH, s.c_str());
    return out;
}

// Tests whether the file opens for reading, so one that exists but cannot be opened gives 0 as
// well.
int ORVAPI FileExists(const wchar_t* path) {
    orv::UniqueFile h(path ? CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                           : INVALID_HANDLE_VALUE);
    if (h) return 1;
    OrvDiag(ORV_LEVEL_DEBUG, L"File '%s' does not exist: %s\n", path ? path : L"", GetLastErrorDebugString(nullptr, 0));
    return 0;
}

// ---- builds ----------------------------------------------------------------

void ORVAPI SetMinDllBuild(DWORD build) {
    OrvLockGuard lock;
    g_minBuild = build;
}

DWORD ORVAPI GetFileBuild(const wchar_t* path) {
    if (!path) return 0;
    DWORD handle = 0, size = GetFileVersionInfoSizeW(path, &handle);
    if (!size) return 0;
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(path, 0, size, data.data())) return 0;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    // info points into data, so it is valid only as long as the vector lives.
    if (!VerQueryValueW(data.data(), L"\\", (void**)&info, &len) || !info || len < sizeof *info) return 0;
    return LOWORD(info->dwFileVersionLS);
}

int ORVAPI CheckFileBuild(const wchar_t* path, int minBuild, int maxBuild, int showMessage, int allowNoVersion) {
    DWORD stored;
    {
        OrvLockGuard lock;
        stored = g_minBuild;
    }
    if (minBuild == -1) minBuild = (int)stored;
    // The upper limit is the end of the minimum's hundred: 1234 gives 1334 / 100 * 100 - 1 = 1299,
    // and 1200 gives 1299 too.
    if (maxBuild == -1) maxBuild = ((int)stored + 100) / 100 * 100 - 1;
    int build = (int)GetFileBuild(path);
    // Build 0 also stands for a file that could not be read, so allowNoVersion lets that pass too.
    if (build == 0 && allowNoVersion) return 1;
    if (build >= minBuild && build <= maxBuild) return 1;
    if (showMessage) {
        wchar_t text[ORV_STRING_BUFFER_CHARS] = L"";
        GetFormattedResourceStringEx(IDS_WRONG_BUILD, text, ORV_STRING_BUFFER_CHARS, path);
        // The resource may be missing, for instance before a language module is set, and the box
        // would be empty.
        if (!text[0]) {
            _snwprintf(text, ORV_STRING_BUFFER_CHARS - 1, L"%s\n\nThis file is not the correct version.", path);
            text[ORV_STRING_BUFFER_CHARS - 1] = 0;
        }
        DoMessageBox(text, MB_ICONWARNING);
        OrvDiag(ORV_LEVEL_ERROR, L"File %s (build %d) must be at least build %d.\n", path, build, minBuild);
    }
    return 0;
}

int ORVAPI CheckModuleBuild(const wchar_t* moduleName, int minBuild, int maxBuild, int showMessage) {
    // Finds only modules already loaded in this process and adds no reference. One that is not
    // loaded gives 0 without a message.
    HMODULE module = moduleName ? GetModuleHandleW(moduleName) : nullptr;
    if (!module) return 0;
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 0;
    return CheckFileBuild(path, minBuild, maxBuild, showMessage, 0);
}

// ---- modules ---------------------------------------------------------------

int ORVAPI GetLocalFileName(wchar_t* out, const wchar_t* dir, const wchar_t* base, wchar_t* lang, const wchar_t* ext) {
    // "%s%s%%s.%s" filled with dir, base and ext; the code goes in last.
    std::wstring pattern = dir ? dir : L"";
    pattern += base ? base : L"";
    pattern += L"%s.";
    pattern += ext ? ext : L"";
    // Lets a caller pass NULL for out when only the language matters.
    wchar_t scratch[ORV_MAX_PATH];
    if (!out) out = scratch;
    out[0] = 0;

    // Four places are enough: the caller's code, the thread's locale, its main language and ENU,
    // tried in that order. A locale that gives no code takes no place.
    wchar_t codes[4][8] = {};
    int count = 0;
    if (lang) OrvCopy(codes[count++], 8, lang);  // "" tries the name without a code
    LCID lcid = GetThreadLocale();
    if (LocaleAbbreviation(lcid, codes[count], 8)) {
        // Both Chinese codes share one set of files under CNY, and JPY is looked for as JPN.
        if (!wcscmp(codes[count], L"CHS") || !wcscmp(codes[count], L"CHT"))
            wcscpy(codes[count], L"CNY");
        else if (!wcscmp(codes[count], L"JPY"))
            wcscpy(codes[count], L"JPN");
        count++;
    }
    // Drops the regional variant: Swiss German tries DES first and then DEU.
    LCID primary = MAKELCID(MAKELANGID(PRIMARYLANGID(LANGIDFROMLCID(lcid)), SUBLANG_DEFAULT), SORT_DEFAULT);
    if (LocaleAbbreviation(primary, codes[count], 8)) count++;
    wcscpy(codes[count++], L"ENU");

    int found = -1;
    for (int i = 0; i < count && found < 0; i++)
        if (TryLanguage(out, pattern.c_str(), codes[i])) found = i;
    wchar_t local[8];
    {
        OrvLockGuard lock;
        // Only the first file found sets the library's language; later searches may find another
        // code without changing it.
        if (found >= 0 && !g_localLanguage[0]) OrvCopy(g_localLanguage, 8, codes[found]);
        wcscpy(local, g_localLanguage);
    }
    // lang is both input and output and needs room for 8 characters. It stays as it was if nothing
    // is found.
    if (found >= 0 && lang) wcscpy(lang, codes[found]);
    OrvDiag(ORV_LEVEL_INFO, L"Local language is: %s\n", local);
    return found >= 0 ? 1 : 0;
}

// The folder and the last argument are ignored; the search uses the folder GetExePath remembers.
int ORVAPI GetLocalFileNameEx(wchar_t* out, const wchar_t*, const wchar_t* base, wchar_t* lang, const wchar_t* ext,
                              DWORD) {
    wchar_t dir[MAX_PATH];
    OrvCopy(dir, MAX_PATH, GetExePath(nullptr));
    // Nothing asked for a folder yet: the program's own, never the working folder.
    if (!dir[0]) OrvCopy(dir, MAX_PATH, GetExePath(GetModuleHandleW(nullptr)));
    return GetLocalFileName(out, dir, base, lang, ext);
}

HINSTANCE ORVAPI LoadLocalLibrary(wchar_t* lang, const wchar_t* base, const wchar_t* dir, HINSTANCE fallback) {
    wchar_t name[ORV_MAX_PATH];
    // Without a fallback the last name tried, the ENU one, still goes to LoadDLL, whose message
    // then names a file.
    if (!GetLocalFileName(name, dir, base, lang, L"DLL") && fallback) return fallback;
    // Lets Windows show its own error boxes during the load. The mode belongs to the process, so
    // the old one is put back right after.
    UINT oldMode = SetErrorMode(0);
    HINSTANCE module = nullptr;
    LoadDLL(&module, name, STD_PATH_NONE, 1);
    SetErrorMode(oldMode);
    return module;
}

int ORVAPI LoadDLL(HINSTANCE* out, const wchar_t* name, STD_PATH where, int showErrors) {
    wchar_t path[ORV_MAX_PATH];
    if (where == STD_PATH_PROGRAM)
        GetProgramPath(path, name);
    else
        OrvCopy(path, ORV_MAX_PATH, name);
    OrvDiag(ORV_LEVEL_DEBUG, L"Loading DLL '%s'...\n", path);
    HINSTANCE module = LoadLibraryW(path);
    if (out) *out = module;
    if (!module) {
        // Read before the log call can change it, and set again below because IOErrorMessage takes
        // its reason from there.
        DWORD err = GetLastError();
        OrvDiag(ORV_LEVEL_ERROR, L"LoadDLL '%s' failed (error = 0x%08x)\n", path, err);
        if (showErrors && OrvResourceModule() == OrvOwnInstance()) {
            // No language module yet: OrvUtil holds no texts of its own.
            wchar_t text[ORV_MAX_PATH + 32];
            _snwprintf(text, ORV_MAX_PATH + 31, L"Cannot load DLL '%s'", path);
            text[ORV_MAX_PATH + 31] = 0;
            DoMessageBox(text, MB_ICONEXCLAMATION);
        } else if (showErrors) {
            SetLastError(err);
            IOErrorMessage(IDS_LOAD_DLL_FAILED, path);
        }
        return 0;
    }
    // Only DLLs from the program folder are held to the build range; the stored minimum and its
    // hundred apply, and a file without a version passes.
    if (where == STD_PATH_PROGRAM && !CheckFileBuild(path, -1, -1, 1, 1)) return 0;
    return 1;
}

// ---- programs --------------------------------------------------------------

int ORVAPI RunApp(const wchar_t* path, const wchar_t* cmdLine, int wait, DWORD* exitCode, HANDLE* process,
                  STARTUPINFOW* si) {
    if (!path) return 0;
    OrvDiag(ORV_LEVEL_DEBUG, L"Creating process: %s %s", path, cmdLine ? cmdLine : L"");
    STARTUPINFOW local = {};
    local.cb = sizeof local;
    local.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK;
    local.wShowWindow = SW_SHOWNORMAL;
    // A caller's own startup data replaces the defaults entirely. The handle closes itself on
    // return unless it is released to the caller.
    orv::UniqueKernel child = Spawn(path, cmdLine, si ? si : &local);
    if (!child) {
        OrvDiag(ORV_LEVEL_ERROR, L"CreateProcess error: %s\n", GetLastErrorDebugString(nullptr, 0));
        return 0;
    }
    // -1 first gives the program up to 10 seconds to become idle, then waits for its end; another
    // value but 0 waits for the end directly. Both waits have no time limit, and the calling
    // thread handles no messages meanwhile. Only with 0 is *process filled in, and the caller must
    // then close that handle.
    if (wait == -1) {
        OrvDiag(ORV_LEVEL_DEBUG, L"Waiting for idle...\n");
        WaitForInputIdle(child.get(), 10000);
        OrvDiag(ORV_LEVEL_DEBUG, L"Process is idle -- waiting for termination...\n");
        WaitForSingleObject(child.get(), INFINITE);
        if (exitCode) GetExitCodeProcess(child.get(), exitCode);
    } else if (wait != 0) {
        OrvDiag(ORV_LEVEL_DEBUG, L"Waiting for process to terminate...\n");
        WaitForSingleObject(child.get(), INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(child.get(), &code);
        if (exitCode) *exitCode = code;
        OrvDiag(ORV_LEVEL_DEBUG, L"Process Terminated with exit code %d.", (int)code);
    } else if (process) {
        *process = child.release();
    }
    return 1;
}

// The build argument is ignored, so the values the two deprecated functions below pass for it have
// no effect.
int ORVAPI RunKaltoApp(const wchar_t* fileName, DWORD, int wait, HANDLE* process) {
    wchar_t path[ORV_MAX_PATH];
    GetProgramPath(path, fileName);
    OrvDiag(ORV_LEVEL_DEBUG, L"Running Kalto app: %s\n", path);
    return RunApp(path, nullptr, wait, nullptr, process, nullptr);
}

int ORVAPI RunRegisteredApp(const wchar_t* fileName) {
    OrvDiag(ORV_LEVEL_DEBUG, L"WARNING: RunRegisteredApp() is deprecated -- using RunKaltoApp()");
    return RunKaltoApp(fileName, 206, 0, nullptr);
}

int ORVAPI RunRegisteredAppEx(const wchar_t* fileName, DWORD build, int wait, HANDLE* process) {
    OrvDiag(ORV_LEVEL_DEBUG, L"WARNING: RunRegisteredAppEx() is deprecated -- using RunKaltoApp()");
    return RunKaltoApp(fileName, build, wait, process);
}

// Does not wait: the process handle is closed at once, which leaves the program running.
// showWindow counts only if startupFlags contains STARTF_USESHOWWINDOW.
int ORVAPI StartProcess(const wchar_t* path, DWORD startupFlags, WORD showWindow) {
    if (!path) return 0;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = startupFlags;
    si.wShowWindow = showWindow;
    return Spawn(path, nullptr, &si) ? 1 : 0;
}

}  // extern "C"
