// Shell services for tests: records what an engine reports and answers with
// what the test sets.
//     ShellRecorder shell;             // 203 dpi, no main window
//     shell.dpi = 300; shell.mainWindow = parent; shell.phoneLabels[0] = L"Home";
//     ... hand &shell to the engine ...
//     shell.status[4], shell.log.back().text, shell.editBarUpdates
#pragma once
#include "ShellServices.h"
#include <map>
#include <string>
#include <vector>

class ShellRecorder : public ShellServices {
public:
    struct LogLine {
        ShellLog level;
        std::wstring text;
    };

    // Answers.
    HWND mainWindow = nullptr;
    int dpi = QuietShell::kDefaultDpi;
    std::map<int, std::wstring> strings;  // ids not here read "S<id>"
    std::wstring phoneLabels[4];

    // Records.
    std::wstring status[5];  // the last text of each part
    int statusWrites = 0;
    int editBarUpdates = 0;
    std::vector<LogLine> log;

    HWND MainWindow() override { return mainWindow; }
    void SetStatusPart(int part, const wchar_t* text) override {
        if (part >= 0 && part < 5) status[part] = text ? text : L"";
        ++statusWrites;
    }
    void UpdateEditBar() override { ++editBarUpdates; }
    std::wstring String(int id) override {
        auto it = strings.find(id);
        return it != strings.end() ? it->second : L"S" + std::to_wstring(id);
    }
    void Log(ShellLog level, const wchar_t* line) override { log.push_back(LogLine{level, line ? line : L""}); }
    int PointsToDots(int points) override { return points * dpi / 72; }
    std::wstring PhoneLabel(int entry) override {
        return entry >= 0 && entry < 4 ? phoneLabels[entry] : std::wstring();
    }
};
