// Small helpers shared by the suite's tests (run under Wine).
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "TestText.h"

namespace orvtest {

// The folder holding the test program and every module of the suite.
std::wstring ProgramDir();  // with a trailing backslash
// A new empty folder for one test, under the prefix's temporary folder.
std::wstring MakeTempDir(const wchar_t* tag);
// Reads a whole file; empty on failure.
std::vector<unsigned char> ReadFileBytes(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path, const void* data, size_t size);
// The file version of a module's VERSIONINFO resource ({major, minor, build,
// revision}); false when it has none.
bool FileVersion(const std::wstring& path, unsigned short version[4]);
// Starts a Windows program (path may be null: the command line's first word)
// in folder (null: this one). Wine's loader now and then gives up before a
// program starts, on a loaded machine: the start then fails with
// ERROR_INTERNAL_ERROR and is made once more; any other failure stays.
// *error: 0, or the last error of a failed start. startup: how its window
// shows (null: as the program asks).
bool StartProcess(const wchar_t* path, std::wstring cmdLine, const wchar_t* folder, PROCESS_INFORMATION* pi,
                  DWORD* error = nullptr, const STARTUPINFOW* startup = nullptr);
// Runs a Windows program and waits for it; returns its exit code, or -1.
int RunAndWait(const std::wstring& cmdLine, DWORD timeoutMs = 60000);
// Windows path to the Linux path of the same file (Z: drive). Host-side
// checks (Python readers, decoders) run as host checks (orv_test COMMAND)
// that start the Windows program through $ORV_WINE: Wine starts a Linux
// program given by its Z: path, but its exit code and output do not come back.
std::string ToUnixPath(const std::wstring& winPath);

}  // namespace orvtest
