// library_tool in a second process: "hold" keeps a library open ("ro " or
// "rw " as extra), "grab" tries to open the file for writing until released
// and exits with how often it got it. Ready() once it holds; Release() lets
// it end and gives its exit code.
#pragma once

#include <windows.h>

#include <string>

#include "OrvHandle.h"
#include "OrvTest.h"

class LibraryToolProcess {
public:
    LibraryToolProcess(const std::wstring& verb, const std::wstring& path, const std::wstring& extra = L"") {
        static int n = 0;
        event_ = L"orv_library_" + verb + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++n);
        ready_.reset(CreateEventW(nullptr, TRUE, FALSE, (event_ + L"_ready").c_str()));
        done_.reset(CreateEventW(nullptr, TRUE, FALSE, (event_ + L"_done").c_str()));
        std::wstring cmd =
            L"\"" + orvtest::ProgramDir() + L"library_tool.exe\" " + verb + L" \"" + path + L"\" " + extra + event_;
        PROCESS_INFORMATION pi;
        if (orvtest::StartProcess(nullptr, cmd, nullptr, &pi)) {
            process_.reset(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
    bool Ready() {
        HANDLE both[2] = {ready_.get(), process_.get()};
        return process_ && WaitForMultipleObjects(2, both, FALSE, 30000) == WAIT_OBJECT_0;
    }
    DWORD Release() {
        SetEvent(done_.get());
        DWORD code = 999;
        if (WaitForSingleObject(process_.get(), 30000) == WAIT_OBJECT_0) GetExitCodeProcess(process_.get(), &code);
        return code;
    }

private:
    std::wstring event_;
    orv::UniqueKernel ready_, done_, process_;
};
