// Reads the shared error log of the test's Wine prefix.
#pragma once
#include "OrvTest.h"
#include "orvutil.h"
#include <string>
#include <vector>

// How often text occurs in "OrvError.log".
inline size_t CountInErrorLog(const std::string& text) {
    wchar_t path[ORV_MAX_PATH];
    GetLogFilePath(path, L"OrvError.log");
    std::vector<unsigned char> bytes = orvtest::ReadFileBytes(path);
    std::string log(bytes.begin(), bytes.end());
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}
