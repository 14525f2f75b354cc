// Diagnostic lines written through the capture library, as the Office add-in
// writes them: each level to its log with the text as it stands and the
// caller's place in the source.
#include "CapRig.h"
#include "OrvCap32.h"
#include "orvutil.h"
#include <string>

namespace {

// Cuts the log at each '\n' and keeps the lines holding the marker, in file order. A '\r' stays on
// its line, and a last piece without '\n' is dropped.
std::vector<std::string> LinesWith(const wchar_t* log, const std::string& marker) {
    wchar_t path[ORV_MAX_PATH];
    GetPublicDataPath(path, log);
    std::vector<unsigned char> bytes = orvtest::ReadFileBytes(path);
    std::string all(bytes.begin(), bytes.end()), line;
    std::vector<std::string> found;
    for (char c : all) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.find(marker) != std::string::npos) found.push_back(line);
        line.clear();
    }
    return found;
}

// The key is under HKEY_LOCAL_MACHINE, so the test needs the right to write there. A failed ASSERT
// leaves only this function; the calling test runs on.
void SetDiagSwitch(DWORD value) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, ORV_DIAG_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegSetValueExW(key, ORV_DIAG_VALUE, 0, REG_DWORD, (const BYTE*)&value, sizeof value);
    RegCloseKey(key);
}

TEST(CaptureDiagnostics, EachLevelWritesItsLineWithTheTextAsItStands) {
    SetDiagSwitch(ORV_DIAG_DEBUG);
    CapGetDiagSettings();
    // The tick count tells this run's lines from older ones in the log. The percent signs would
    // come out changed if the text were used as a format.
    const std::string marker = "m" + std::to_string(GetTickCount()) + " 100% %s %d";
    const std::wstring text = orvtest::Widen(marker);
    for (int level = 0; level <= 6; ++level) CapDiagMessage(".\\BasePlugin.cpp", 40 + level, level, text.c_str());
    // Switched off before the checks, since a failed ASSERT below would leave the test with the
    // switch still on.
    SetDiagSwitch(0);
    CapGetDiagSettings();

    auto debug = LinesWith(L"OrvDebug.log", marker);
    const char* levels[] = {"FATAL", "ERROR", " WARN", " INFO", "DEBUG"};
    ASSERT_EQ(5u, debug.size());
    for (int n = 0; n < 5; ++n) {
        std::string want =
            std::string("[") + levels[n] + "] " + marker + " (BasePlugin.cpp:" + std::to_string(41 + n) + ")";
        EXPECT_NE(std::string::npos, debug[n].find(want)) << debug[n] << "\nwant " << want;
    }
    auto errors = LinesWith(L"OrvError.log", marker);
    // Only levels 1 and 2 reach the error log as well.
    ASSERT_EQ(2u, errors.size());
    EXPECT_NE(std::string::npos, errors[0].find("[FATAL] " + marker));
    EXPECT_NE(std::string::npos, errors[1].find("[ERROR] " + marker));
}

}
