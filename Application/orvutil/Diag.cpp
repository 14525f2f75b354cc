// Diagnostic log: one line per call, appended to the shared error and debug
// logs of the public data folder by every program of the suite.
#include "OrvInternal.h"
#include <stdio.h>
#include <string>
#include <wchar.h>

namespace {

const int kMessageChars = 799;     // formatted message
const int kErrorEntryChars = 257;  // error-log entry after the timestamp
const int kDebugEntryChars = 801;  // debug-log entry after the timestamp
const LONGLONG kRotateAbove = 1000000;
const LONGLONG kKeepOld = 500000;

DWORD g_switch;  // the registry value "Diagnostic"
wchar_t g_debugPath[MAX_PATH];
wchar_t g_errorPath[MAX_PATH];
wchar_t g_oldPath[MAX_PATH];
wchar_t g_tmpPath[MAX_PATH];
wchar_t g_diagInfoText[MAX_PATH];
int g_diagInfoValue;

// The locus belongs to the thread that set it, so a line of one thread never
// shows the position another thread named.
struct Locus {
    wchar_t file[MAX_PATH];
    int line;
    bool pending;
};
// Kept in the library's own thread slot, which goes back when the library is
// freed; a compiler thread_local would take a slot of the host for good on
// every load.
Locus& ThreadLocus() {
    static char key;
    static Locus spare;  // only when no memory is left for the thread's own
    Locus* locus = (Locus*)OrvThreadBuffer(&key, sizeof(Locus));
    return locus ? *locus : spare;
}

// Appends and rotation are serialised between processes, so a rotation never
// drops or cuts a line that another program is appending. The lock is what
// keeps lines whole: Wine does not make an append-only write atomic, so two
// unlocked appends can overwrite each other. Nothing is written without it;
// the wait is long (a busy machine can keep it taken for seconds) but ends,
// so a stuck holder costs lines, never a hung program.
const DWORD kLogLockWaitMs = 60000;

// Made when the library loads and closed when it is freed: a static inside
// the function would be set up through the runtime's once-lock, which takes
// a thread-local slot of the host for good on every load.
orv::UniqueKernel g_logMutex(CreateMutexW(nullptr, FALSE, L"OrvDiagnosticLogs"));
HANDLE LogMutex() { return g_logMutex.get(); }

struct LogMutexHold : orv::MutexGuard {
    LogMutexHold() : orv::MutexGuard(LogMutex(), kLogLockWaitMs) {}
};

// Writes all of data, going on after a short write.
bool WriteAll(HANDLE h, const char* data, DWORD size) {
    while (size > 0) {
        DWORD put = 0;
        if (!WriteFile(h, data, size, &put, nullptr) || put == 0) return false;
        data += put;
        size -= put;
    }
    return true;
}

// Base name of the running program up to its first dot.
void ProgramName(wchar_t* out, size_t cch) {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n >= MAX_PATH) n = MAX_PATH - 1;
    path[n] = 0;
    const wchar_t* base = wcsrchr(path, L'\\');
    base = base ? base + 1 : path;
    size_t len = 0;
    while (base[len] && base[len] != L'.') len++;
    if (len >= cch) len = cch - 1;
    wmemcpy(out, base, len);
    out[len] = 0;
}

const wchar_t* LevelText(OrvLevel level) {
    switch (level) {
        case ORV_LEVEL_FATAL: return L"FATAL";
        case ORV_LEVEL_ERROR: return L"ERROR";
        case ORV_LEVEL_WARN: return L"WARN";
        case ORV_LEVEL_INFO: return L"INFO";
        default: return L"DEBUG";
    }
}

// An entry longer than its limit is cut and still ends the line.
void CutEntry(std::wstring& entry, size_t limit) {
    if (entry.size() > limit) {
        entry.resize(limit - 1);
        entry += L'\n';
    }
}

// Timestamp + entry, in the system code page, with CR LF line ends.
std::string LineBytes(const SYSTEMTIME& t, const std::wstring& entry) {
    wchar_t stamp[64];
    _snwprintf(stamp, 63, L"%d-%02d-%02d %02d:%02d:%02d.%03d ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
               t.wSecond, t.wMilliseconds);
    stamp[63] = 0;
    std::wstring w = stamp + entry;
    std::string narrow;
    int n = WideCharToMultiByte(CP_ACP, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    if (n > 0) {
        narrow.resize(n);
        WideCharToMultiByte(CP_ACP, 0, w.data(), (int)w.size(), &narrow[0], n, nullptr, nullptr);
    }
    std::string out;
    out.reserve(narrow.size() + 4);
    for (char c : narrow) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

void Append(const wchar_t* path, const std::string& bytes) {
    if (!path[0] || bytes.empty()) return;
    // Append-only access: the system puts every write at the end of the file.
    orv::UniqueFile h(CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return;
    WriteAll(h.get(), bytes.data(), (DWORD)bytes.size());
}

void WriteLine(OrvLevel level, const wchar_t* message) {
    wchar_t name[MAX_PATH];
    ProgramName(name, MAX_PATH);
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t errorPath[MAX_PATH], debugPath[MAX_PATH];
    bool debugOn;
    {
        OrvLockGuard lock;
        wcscpy(errorPath, g_errorPath);
        wcscpy(debugPath, g_debugPath);
        debugOn = (g_switch & ORV_DIAG_DEBUG) != 0;
    }
    wchar_t buf[2048];
    if (level <= ORV_LEVEL_ERROR) {
        _snwprintf(buf, 2047, L"%-8s [%s] %s\n", name, LevelText(level), message);
        buf[2047] = 0;
        std::wstring entry = buf;
        CutEntry(entry, kErrorEntryChars);
        LogMutexHold hold;
        if (hold.held()) Append(errorPath, LineBytes(now, entry));
    }
    if (debugOn) {
        std::wstring msg = message;
        while (!msg.empty() && msg.back() < 32) msg.pop_back();
        CharUpperW(name);
        Locus& locus = ThreadLocus();
        if (locus.pending) {
            _snwprintf(buf, 2047, L"%-8s [%5s] %s (%s:%d)\n", name, LevelText(level), msg.c_str(), locus.file,
                       locus.line);
        } else {
            _snwprintf(buf, 2047, L"%-8s [%5s] %s\n", name, LevelText(level), msg.c_str());
        }
        buf[2047] = 0;
        std::wstring entry = buf;
        CutEntry(entry, kDebugEntryChars);
        if (debugPath[0]) {
            locus.pending = false;
            LogMutexHold hold;
            if (hold.held()) Append(debugPath, LineBytes(now, entry));
        }
    }
}

LONGLONG FileSize(HANDLE h) {
    LARGE_INTEGER size;
    return GetFileSizeEx(h, &size) ? size.QuadPart : -1;
}

bool ReadAt(HANDLE h, char* buf, DWORD want, DWORD* got) {
    *got = 0;
    return ReadFile(h, buf, want, got, nullptr) != 0;
}

// Keeps the newest part of a debug log above 1,000,000 bytes; the 500,000
// bytes before it go to "OrvDebug.old". Cuts fall between lines only.
void RotateDebugLog(const wchar_t* logPath, const wchar_t* oldPath, const wchar_t* tmpPath) {
    LogMutexHold hold;
    if (!hold.held()) return;
    orv::UniqueFile log(CreateFileW(logPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
    if (!log) return;
    LONGLONG size = FileSize(log.get());
    if (size <= kRotateAbove) return;
    orv::UniqueFile old(CreateFileW(oldPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!old) return;
    // Skip the rest of the line at the cut (at most 255 characters).
    LARGE_INTEGER pos;
    pos.QuadPart = size - kRotateAbove;
    SetFilePointerEx(log.get(), pos, nullptr, FILE_BEGIN);
    char buf[4096];
    DWORD got = 0;
    ReadAt(log.get(), buf, 255, &got);
    DWORD skip = got;
    for (DWORD i = 0; i < got; i++) {
        if (buf[i] == '\n') {
            skip = i + 1;
            break;
        }
    }
    pos.QuadPart += skip;
    SetFilePointerEx(log.get(), pos, nullptr, FILE_BEGIN);
    // Copy at least 500,000 bytes, then up to the end of that line.
    LONGLONG copied = 0;
    bool atEnd = false, ok = true;
    while (copied < kKeepOld) {
        if (!ReadAt(log.get(), buf, sizeof buf, &got) || got == 0) {
            atEnd = true;
            break;
        }
        ok = ok && WriteAll(old.get(), buf, got);
        copied += got;
    }
    // The last block may end inside a line: the rest of that line goes too.
    std::string tail;
    if (!atEnd) {
        for (;;) {
            if (!ReadAt(log.get(), buf, 1, &got) || got == 0) break;
            tail += buf[0];
            if (buf[0] == '\n') break;
        }
        ok = ok && WriteAll(old.get(), tail.data(), (DWORD)tail.size());
    }
    old.reset();
    {
        orv::UniqueFile tmp(CreateFileW(tmpPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        if (!tmp) return;
        for (;;) {
            if (!ReadAt(log.get(), buf, sizeof buf, &got) || got == 0) break;
            ok = ok && WriteAll(tmp.get(), buf, got);
        }
    }
    log.reset();
    // The newest part replaces the log in one step; on any failure the log
    // stays as it was.
    if (!ok || !MoveFileExW(tmpPath, logPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) DeleteFileW(tmpPath);
}

void FormatMessageText(wchar_t* out, const wchar_t* format, va_list args) {
    out[0] = 0;
    if (!format) return;
    _vsnwprintf(out, kMessageChars, format, args);
    out[kMessageChars] = 0;
}

}  // namespace

bool OrvDebugOn() {
    OrvLockGuard lock;
    return (g_switch & ORV_DIAG_DEBUG) != 0;
}

void OrvDiagV(OrvLevel level, const wchar_t* format, va_list args) {
    if (level > ORV_LEVEL_ERROR && !OrvDebugOn()) return;
    wchar_t message[kMessageChars + 1];
    FormatMessageText(message, format, args);
    WriteLine(level, message);
}

void OrvDiag(OrvLevel level, const wchar_t* format, ...) {
    va_list ap;
    va_start(ap, format);
    OrvDiagV(level, format, ap);
    va_end(ap);
}

extern "C" {

#define ORV_DIAG_FN(fn, level)                    \
    void ORVCAPI fn(const wchar_t* format, ...) { \
        va_list ap;                               \
        va_start(ap, format);                     \
        OrvDiagV(level, format, ap);              \
        va_end(ap);                               \
    }
ORV_DIAG_FN(_DiagFatal, ORV_LEVEL_FATAL)
ORV_DIAG_FN(_DiagError, ORV_LEVEL_ERROR)
ORV_DIAG_FN(_DiagWarning, ORV_LEVEL_WARN)
ORV_DIAG_FN(_DiagInfo, ORV_LEVEL_INFO)
ORV_DIAG_FN(_DiagDebug, ORV_LEVEL_DEBUG)
ORV_DIAG_FN(_DebugMessage, ORV_LEVEL_DEBUG)
#undef ORV_DIAG_FN

void ORVAPI SetDebugLocus(const char* sourceFile, int line) {
    Locus& locus = ThreadLocus();
    if (locus.pending) return;  // the first locus wins
    const char* base = sourceFile ? sourceFile : "";
    for (const char* p = base; *p; p++)
        if (*p == '\\' || *p == '/') base = p + 1;
    int n = MultiByteToWideChar(CP_ACP, 0, base, -1, locus.file, MAX_PATH);
    if (n <= 0) locus.file[0] = 0;
    locus.file[MAX_PATH - 1] = 0;
    locus.line = line;
    locus.pending = true;
}

void ORVAPI GetDiagSettings(void) {
    DWORD value = 0;
    if (!GetRegValue(ORV_DIAG_KEY, ORV_DIAG_VALUE, &value, sizeof value, nullptr)) value = 0;
    // The folder getters may show a box: no lock while they run.
    wchar_t debugPath[MAX_PATH], errorPath[MAX_PATH], oldPath[MAX_PATH], tmpPath[MAX_PATH];
    GetPublicDataPath(debugPath, L"OrvDebug.log");
    GetPublicDataPath(errorPath, L"OrvError.log");
    GetPublicDataPath(oldPath, L"OrvDebug.old");
    GetPublicDataPath(tmpPath, L"OrvDebug.tmp");
    {
        OrvLockGuard lock;
        g_switch = value;
        wcscpy(g_debugPath, debugPath);
        wcscpy(g_errorPath, errorPath);
        wcscpy(g_oldPath, oldPath);
        wcscpy(g_tmpPath, tmpPath);
    }
    if (value & ORV_DIAG_DEBUG) RotateDebugLog(debugPath, oldPath, tmpPath);
}

void ORVAPI SuppressDiagnosticMessages(int suppress, DWORD* saved) {
    OrvLockGuard lock;
    if (suppress) {
        if (saved) *saved = g_switch;
        g_switch &= ~(DWORD)ORV_DIAG_DEBUG;
    } else if (saved) {
        g_switch = *saved;
    }
}

void ORVAPI SetDiagInfo(const wchar_t* text, int value) {
    OrvLockGuard lock;
    OrvCopy(g_diagInfoText, MAX_PATH, text);
    g_diagInfoValue = value;
}

void ORVAPI DiagShowModuleLoadPathEx(HINSTANCE module, int loading, const wchar_t* version) {
    if (!OrvDebugOn()) return;
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    if (n >= MAX_PATH) n = MAX_PATH - 1;
    path[n] = 0;
    OrvDiag(ORV_LEVEL_INFO, loading ? L"Loading %s (%s)...\n" : L"Unloading %s (%s)...\n", path,
            version ? version : L"");
}

void ORVAPI DiagShowModuleLoadPath(HINSTANCE module, int loading) {
    if (!OrvDebugOn()) return;
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    if (n >= MAX_PATH) n = MAX_PATH - 1;
    path[n] = 0;
    OrvDiag(ORV_LEVEL_INFO, loading ? L"Loading %s...\n" : L"Unloading %s...\n", path);
}

wchar_t* ORVAPI GetLastErrorDebugString(wchar_t* buf, DWORD cch) {
    DWORD code = GetLastError();
    static char key;
    if (!buf || cch == 0) {
        buf = (wchar_t*)OrvThreadBuffer(&key, 400 * sizeof(wchar_t));
        cch = 400;
    }
    DWORD pos = 0;
    buf[0] = 0;
    if (cch > 10) {
        int n = _snwprintf(buf, cch - 1, L"[%d] ", (int)code);
        pos = n > 0 ? (DWORD)n : 0;
        buf[pos] = 0;
    }
    DWORD room = cch - pos;
    DWORD got = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 1033,
                               buf + pos, room, nullptr);
    if (got && got < room) {
        // The system text ends in a line break; log lines must not.
        while (got > 0 && (buf[pos + got - 1] == L'\n' || buf[pos + got - 1] == L'\r' || buf[pos + got - 1] == L' '))
            got--;
        buf[pos + got] = 0;
    } else if (room >= 19) {
        _snwprintf(buf + pos, room - 1, L"Error %d", (int)code);
        buf[cch - 1] = 0;
    } else {
        buf[pos] = 0;
    }
    SetLastError(code);
    return buf;
}

}  // extern "C"
