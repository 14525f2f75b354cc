// Helpers of the capture scenarios: programs of the test's program folder
// started and ended by handle, and the recording DDE server.
#pragma once
#include "DdeRecord.h"
#include "OrvTest.h"
#include "UiInput.h"
#include <string>
#include <vector>

namespace caprig {

// A program of the test's folder, ended (by its handle) when this goes.
class Program {
public:
    Program() = default;
    ~Program() { Kill(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Start(const std::wstring& file, const std::wstring& args = L"") {
        Kill();
        std::wstring path = orvtest::ProgramDir() + file;
        std::wstring cmd = L"\"" + path + L"\" " + args;
        STARTUPINFOW si = {sizeof si};
        if (!CreateProcessW(path.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, orvtest::ProgramDir().c_str(),
                            &si, &pi_))
            return false;
        CloseHandle(pi_.hThread);
        pi_.hThread = nullptr;
        return true;
    }
    bool Running() const { return pi_.hProcess && WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT; }
    // Exit code once it ended within ms, else -1.
    int Wait(DWORD ms) {
        if (!pi_.hProcess || WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(pi_.hProcess, &code);
        return (int)code;
    }
    DWORD Pid() const { return pi_.dwProcessId; }
    void Kill() {
        if (!pi_.hProcess) return;
        if (Running()) {
            TerminateProcess(pi_.hProcess, 1);
            WaitForSingleObject(pi_.hProcess, 10000);
        }
        CloseHandle(pi_.hProcess);
        pi_ = {};
    }

private:
    PROCESS_INFORMATION pi_ = {};
};

// The recording DDE server (cap_test_recorder.exe), ready once its service
// is registered.
class Recorder {
public:
    explicit Recorder(const std::wstring& flags = L"") {
        static LONG counter;
        wchar_t name[64];
        _snwprintf(name, 63, L"caprec_%lu_%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
        name[63] = 0;
        out_ = orvtest::MakeTempDir(L"caprec") + L"record.bin";
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, name);
        if (program_.Start(L"cap_test_recorder.exe",
                           L"--out \"" + out_ + L"\" --ready " + name + (flags.empty() ? L"" : L" " + flags)))
            ready_ = WaitForSingleObject(ready, 30000) == WAIT_OBJECT_0;
        CloseHandle(ready);
    }
    bool ready() const { return ready_; }
    const std::wstring& path() const { return out_; }
    // What the conversations brought, without the server's own start entry.
    std::vector<caprec::Entry> Entries() const {
        std::vector<caprec::Entry> e = caprec::Read(out_);
        if (!e.empty() && e[0].kind == caprec::kStarted) e.erase(e.begin());
        return e;
    }
    // Waits until the file holds at least n entries; the entries then.
    std::vector<caprec::Entry> WaitEntries(size_t n, DWORD ms = 10000) const {
        std::vector<caprec::Entry> e;
        ui::WaitFor([&] { return (e = Entries()).size() >= n; }, ms);
        return e;
    }
    Program& program() { return program_; }

private:
    Program program_;
    std::wstring out_;
    bool ready_ = false;
};

// The bytes of an execute as the capture side sends it: UTF-16, terminator
// included.
inline std::vector<unsigned char> ExecuteBytes(const std::wstring& command) {
    const unsigned char* p = (const unsigned char*)command.c_str();
    return std::vector<unsigned char>(p, p + (command.size() + 1) * sizeof(wchar_t));
}

}
