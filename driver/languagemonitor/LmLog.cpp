/*
 * Turns pieces of text and numbers into log lines and writes them to the attached sinks. A LogLine
 * gathers what is streamed into it until a newline ends it, then hands the text to
 * LogStream::emit, which filters by level, adds the UTC time and the prefix and calls each sink.
 * One lock for the whole library covers this, so lines from different threads and streams do not
 * mix. The rest names the log file after the module's version and sends plain debug messages past
 * the streams.
 */
#include "LmLog.h"

#include <OrvHandle.h>
#include <OrvLock.h>

#include <cstdio>
#include <vector>

namespace orvlm {

namespace {

// Created when the library is loaded, deleted when it is unloaded.
orv::CriticalSection g_logLock;
// Counts threads that hold g_logLock or wait for it.
std::atomic<int> g_logUsers{0};

class LogLockHold {
public:
    LogLockHold() {
        // Counted before Enter and uncounted after Leave, so LogLockInUse also sees a thread that
        // is still waiting or just leaving.
        ++g_logUsers;
        g_logLock.Enter();
    }
    ~LogLockHold() {
        g_logLock.Leave();
        --g_logUsers;
    }
    LogLockHold(const LogLockHold&) = delete;
    LogLockHold& operator=(const LogLockHold&) = delete;
};

}  // namespace

bool LogLockInUse() { return g_logUsers.load() > 0; }

void FileSink::write(const char* text, size_t len) {
    if (path_.empty()) return;
    // The file is opened for each line and closed again on return, so between lines it is not held
    // open. OPEN_ALWAYS creates it when absent and keeps what it holds, hence the move to the end
    // before writing.
    orv::UniqueFile file(CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;  // the line is lost
    SetFilePointer(file.get(), 0, nullptr, FILE_END);
    const std::string bytes = LogFileBytes(std::string(text, len));
    DWORD put = 0;
    WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    // Flushed so that the line is on disk even if the process dies right after.
    FlushFileBuffers(file.get());
}

// The text comes with a length; the copy gives it the terminator OutputDebugStringA needs.
void DebugSink::write(const char* text, size_t len) { OutputDebugStringA(std::string(text, len).c_str()); }

std::string FormatLogLine(const SYSTEMTIME& utc, const std::string& prefix, const std::string& text) {
    char stamp[32];
    snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", utc.wYear, utc.wMonth, utc.wDay, utc.wHour,
             utc.wMinute, utc.wSecond);
    return stamp + prefix + text;
}

// Gives each bare line feed a carriage return and leaves existing pairs alone: "a\nb\r\n" becomes
// "a\r\nb\r\n". The result stops at kLogFileCopyMax bytes, checked again between the two
// characters because the added one may use the last place.
std::string LogFileBytes(const std::string& line) {
    std::string out;
    out.reserve(line.size() + 8);
    bool afterCr = false;
    for (char c : line) {
        if (out.size() >= kLogFileCopyMax) break;
        if (c == '\r') {
            afterCr = true;
        } else if (c == '\n') {
            if (!afterCr) {
                out += '\r';
                if (out.size() >= kLogFileCopyMax) break;
            }
            afterCr = false;
        } else {
            afterCr = false;
        }
        out += c;
    }
    return out;
}

std::string ModuleVersion::text() const {
    if (!known) return "UNKNOWN";
    char buf[32];
    snprintf(buf, sizeof buf, "%u.%u.%u.%u", part[0], part[1], part[2], part[3]);
    return buf;
}

ModuleVersion ReadModuleVersion(HMODULE module) {
    ModuleVersion v;
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut. This and each later failure returns with known
    // unset, which text() shows as "UNKNOWN".
    if (n == 0 || n >= MAX_PATH) return v;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (!size) return v;
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(path, 0, size, data.data())) return v;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &len) || !info || len < sizeof *info)
        return v;
    v.known = true;
    // Each 32-bit half carries two numbers, the high word first: 0x00050002 gives 5 and 2.
    v.part[0] = HIWORD(info->dwFileVersionMS);
    v.part[1] = LOWORD(info->dwFileVersionMS);
    v.part[2] = HIWORD(info->dwFileVersionLS);
    v.part[3] = LOWORD(info->dwFileVersionLS);
    return v;
}

std::wstring LogFileName(const std::wstring& folder, const ModuleVersion& version) {
    wchar_t name[64];
    if (version.known) {
        _snwprintf(name, 64, L"orvdriver_%u_%u_%u_%u.log", version.part[0], version.part[1], version.part[2],
                   version.part[3]);
        name[63] = 0;
    } else {
        wcscpy(name, L"orvdriver_unk.log");
    }
    // The folder is joined as it stands, so it has to bring its own trailing backslash. Too long a
    // path loses characters from its end, that is, from the file name.
    std::wstring path = folder + name;
    if (path.size() > kLogPathMax) path.resize(kLogPathMax);
    return path;
}

void DebugMessage(const wchar_t* text) {
    KeepLastError keep;
    OutputDebugStringW((std::wstring(text) + L"\r").c_str());
}

LogLine::LogLine(LogLine&& other) noexcept
    : stream_(other.stream_), level_(other.level_), hex_(other.hex_), text_(std::move(other.text_)) {
    // Without a stream the moved-from line can emit nothing, so the text is logged once.
    other.stream_ = nullptr;
    other.text_.clear();
}

// Since nothing else adds to text_, its size never exceeds kLogLineMax and the subtraction cannot
// wrap.
void LogLine::append(const char* text, size_t len) {
    if (!stream_) return;
    // A line holds at most kLogLineMax characters; the excess is dropped.
    const size_t room = kLogLineMax - text_.size();
    text_.append(text, len < room ? len : room);
}

// An empty line is not emitted. The stream stays set, so the same object can go on to gather
// another line.
void LogLine::end() {
    if (stream_ && !text_.empty()) stream_->emit(level_, text_);
    text_.clear();
}

LogLine& LogLine::operator<<(const char* text) {
    if (!stream_ || !text) return *this;
    const size_t len = strlen(text);
    append(text, len);
    // Only a newline at the very end finishes the line; one in the middle stays in the text. The
    // argument is tested, not text_, so a line whose newline was dropped for length still ends.
    if (len && text[len - 1] == '\n') end();
    return *this;
}

LogLine& LogLine::operator<<(char c) {
    append(&c, 1);
    if (c == '\n') end();
    return *this;
}

LogLine& LogLine::operator<<(const wchar_t* text) {
    if (!stream_ || !text) return *this;
    std::string narrow;
    // Keeps the low byte of each character: U+00E9 becomes 0xE9, while U+20AC is reduced to 0xAC.
    for (const wchar_t* p = text; *p; ++p) narrow += static_cast<char>(*p & 0xFF);
    return *this << narrow.c_str();
}

LogLine& LogLine::operator<<(const void* address) {
    char buf[32];
    snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
    return *this << buf;
}

LogLine& LogLine::number_(long long value, bool isSigned) {
    char buf[32];
    // Hex ignores the sign and shows all 64 bits, so -1 prints as sixteen f's.
    if (hex_)
        snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(value));
    else if (isSigned)
        snprintf(buf, sizeof buf, "%lld", value);
    else
        snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(value));
    append(buf, strlen(buf));
    return *this;
}

void LogStream::setPrefix(const wchar_t* text, const wchar_t* suffix) {
    prefix_.clear();
    for (const wchar_t* part : {text, suffix}) {
        // The limit covers both parts together, and a null part adds nothing.
        for (const wchar_t* p = part; p && *p && prefix_.size() < kLogPrefixMax; ++p)
            prefix_ += static_cast<char>(*p & 0xFF);
    }
}

void LogStream::emit(DWORD level, const std::string& text) const {
    KeepLastError keep;  // logging never changes the error its caller is about to report
    LogLockHold hold;
    // Without a mask every level passes; otherwise one shared bit is enough.
    if (mask_ && !(*mask_ & level)) return;
    SYSTEMTIME now;
    GetSystemTime(&now);
    const std::string line = FormatLogLine(now, prefix_, text);
    for (LogSink* sink : sinks_)
        if (sink) sink->write(line.c_str(), line.size());
}

}  // namespace orvlm
