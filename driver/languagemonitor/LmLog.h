// The monitor's diagnostics: lines built from pieces and written, with a UTC
// time stamp and a prefix, to two sinks (a log file and the debugger output).
// Each line is built on the caller's stack, so two spooler threads using one
// stream at once never mix their pieces; only writing a finished line takes
// the process-wide log lock.
#pragma once
#include <windows.h>
#include <atomic>
#include <string>
#include <type_traits>

namespace orvlm {

enum LogLevel : DWORD {
    kLogError = 0x4,
    kLogEnterExit = 0x20,
    kLogContext = 0x4000000,
    kLogPoll = 0x8000000,
    kLogAll = 0xFFFFFFFF,
};

constexpr size_t kLogLineMax = 8192;      // characters of one line's text
constexpr size_t kLogFileCopyMax = 8190;  // bytes of one line in the file
constexpr size_t kLogPrefixMax = 200;
constexpr size_t kLogPathMax = 1023;

// Keeps the caller's last error across calls made on the way out.
class KeepLastError {
public:
    KeepLastError() : error_(GetLastError()) {}
    ~KeepLastError() { SetLastError(error_); }
    KeepLastError(const KeepLastError&) = delete;
    KeepLastError& operator=(const KeepLastError&) = delete;

private:
    DWORD error_;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const char* text, size_t len) = 0;
};

// Appends each line to a file that is opened for that line only.
class FileSink : public LogSink {
public:
    void setPath(const std::wstring& path) { path_ = path; }
    const std::wstring& path() const { return path_; }
    void write(const char* text, size_t len) override;

private:
    std::wstring path_;
};

// The system's debug-string output.
class DebugSink : public LogSink {
public:
    void write(const char* text, size_t len) override;
};

// "yyyy/mm/dd hh:mm:ss " + prefix + text.
std::string FormatLogLine(const SYSTEMTIME& utc, const std::string& prefix, const std::string& text);
// The bytes a line becomes in the file: a carriage return before every line
// feed that lacks one, cut at kLogFileCopyMax bytes.
std::string LogFileBytes(const std::string& line);

// The library's own file version.
struct ModuleVersion {
    bool known = false;
    WORD part[4] = {};
    std::string text() const;  // "a.b.c.d" or "UNKNOWN"
};
ModuleVersion ReadModuleVersion(HMODULE module);
// folder + "orvdriver_a_b_c_d.log" (or "orvdriver_unk.log"), at most kLogPathMax characters.
std::wstring LogFileName(const std::wstring& folder, const ModuleVersion& version);

// Fixed messages that reach the debugger output whether or not the log is on:
// wide text with a carriage return appended.
void DebugMessage(const wchar_t* text);

// The process-wide log lock counts the threads inside it; unloading the
// library waits for them (see OrvLm.cpp).
bool LogLockInUse();

class LogStream;

// One line being built. A text or character ending in a line feed ends the
// line; a line left unfinished is ended when the builder goes away.
class LogLine {
public:
    LogLine(const LogStream* stream, DWORD level) : stream_(stream), level_(level) {}
    LogLine(LogLine&& other) noexcept;
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;
    LogLine& operator=(LogLine&&) = delete;
    ~LogLine() { end(); }

    LogLine& operator<<(const char* text);
    LogLine& operator<<(const std::string& text) { return *this << text.c_str(); }
    LogLine& operator<<(char c);
    LogLine& operator<<(const wchar_t* text);  // each character cut to its low byte
    LogLine& operator<<(const std::wstring& text) { return *this << text.c_str(); }
    LogLine& operator<<(const void* address);  // "0x" and the address in hexadecimal
    template <class T, class = std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, char> &&
                                                !std::is_same_v<T, wchar_t>>>
    LogLine& operator<<(T number) {
        if constexpr (std::is_signed_v<T>)
            return number_(static_cast<long long>(number), true);
        else
            return number_(static_cast<long long>(static_cast<unsigned long long>(number)), false);
    }
    LogLine& hex() {
        hex_ = true;
        return *this;
    }
    LogLine& dec() {
        hex_ = false;
        return *this;
    }

private:
    LogLine& number_(long long value, bool isSigned);
    void append(const char* text, size_t len);
    void end();

    const LogStream* stream_;
    DWORD level_;
    bool hex_ = false;
    std::string text_;
};

class LogStream {
public:
    void attach(LogSink* first, LogSink* second, const DWORD* levelMask) {
        sinks_[0] = first;
        sinks_[1] = second;
        mask_ = levelMask;
    }
    void setOn(bool on) { on_ = on; }
    bool on() const { return on_; }
    // Narrow copy of text + suffix, at most kLogPrefixMax characters.
    void setPrefix(const wchar_t* text, const wchar_t* suffix);
    const std::string& prefix() const { return prefix_; }

    // A line of the given level; an off stream gives a line that drops its pieces.
    LogLine line(DWORD level = kLogAll) const { return LogLine(on_ ? this : nullptr, level); }
    // Writes one finished line to both sinks under the log lock.
    void emit(DWORD level, const std::string& text) const;

private:
    LogSink* sinks_[2] = {};
    const DWORD* mask_ = nullptr;
    std::atomic<bool> on_{false};
    std::string prefix_;
};

}  // namespace orvlm
