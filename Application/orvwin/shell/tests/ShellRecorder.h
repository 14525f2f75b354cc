// Shell services for tests: records what an engine or the label document
// reports and answers with what the test sets.
//     ShellRecorder shell;             // 203 dpi, no main window
//     shell.dpi = 300; shell.mainWindow = parent; shell.phoneLabels[0] = L"Home";
//     shell.answer = IDNO;             // the next questions
//     ... hand &shell to the engine ...
//     shell.status[4], shell.log.back().text, shell.editBarUpdates,
//     shell.messages.back().id, shell.objectMenu.size(), shell.title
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
    struct Message {
        ShellBox box;
        int id;
        std::wstring insert;                // the first
        std::vector<std::wstring> inserts;  // every one, numbers in decimal
    };

    // Answers.
    HWND mainWindow = nullptr;
    HWND editWindow = nullptr;
    int dpi = QuietShell::kDefaultDpi;
    std::map<int, std::wstring> strings;  // ids not here read "S<id>"
    std::wstring phoneLabels[4];
    SettingsStore* settings = nullptr;
    int answer = IDYES;  // to questions
    int confirm = IDOK;  // to OK-or-Cancel boxes
    // Messages are shown as the suite's own boxes too, as the designer's
    // shell shows them, and answered there (an OrvBoxRecorder sees them).
    bool suiteBoxes = false;
    std::wstring programTitle = L"Designer";

    // Records.
    std::wstring status[5];  // the last text of each part
    int statusWrites = 0;
    int editBarUpdates = 0;
    std::vector<LogLine> log;
    std::vector<Message> messages;
    int messageFlags = 0;
    std::wstring labelTypeShown;
    int windowResets = 0;
    int labelWindowRepaints = 0;
    int trackedSlot = -1;
    int statusIconClears = 0;
    bool addressButton = true;
    std::vector<ObjectMenuItem> objectMenu;
    int objectMenuUpdates = 0;
    std::wstring title;
    bool editBarEnabled = false;
    std::wstring editBarFace;
    int editBarSize = 0;
    int editWindowFocused = 0;
    struct ContextMenuShown {
        LabelObject* object;
        const ContextMenuRow* table;
        POINT at;
    };
    std::vector<ContextMenuShown> contextMenus;
    std::vector<POINT> statusIcons;  // the points of UpdateStatusObjectIcon

    HWND MainWindow() override { return mainWindow; }
    HWND LabelEditWindow() override { return editWindow; }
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
    int DotsToPoints(int dots) override { return dots * 72 / dpi; }
    std::wstring PhoneLabel(int entry) override {
        return entry >= 0 && entry < 4 ? phoneLabels[entry] : std::wstring();
    }

    SettingsStore* DesignerSettings() override { return settings; }
    LabelObject* NewLabelObject(int, int, const RECT*, Label*) override { return nullptr; }
    int ShowMessage(ShellBox box, int id, const wchar_t* insert) override { return ShowMessageWith(box, id, {insert}); }
    int ShowMessageWith(ShellBox box, int id, std::initializer_list<ShellInsert> inserts) override {
        const DWORD error = GetLastError();  // an I/O error box shows the system's text of it
        std::vector<std::wstring> texts;
        for (const ShellInsert& insert : inserts) texts.push_back(insert.Text());
        const int answered = Record(box, id, texts);
        SetLastError(error);
        return suiteBoxes ? ShowSuiteMessage(box, id, inserts) : answered;
    }
    void ClearMessageFlags() override { messageFlags = 0; }
    int CheckMessageFlags(int mask) override { return messageFlags & mask; }
    Library* OpenCurrentLibrary(int, bool) override { return nullptr; }
    void CloseLibrary(Library*) override {}
    void ShowLabelTypeInStatusBar(const wchar_t* description) override {
        labelTypeShown = description ? description : L"";
    }
    void ResetWindowSize(const LabelGeometry&) override { ++windowResets; }
    void InvalidateLabelWindow() override { ++labelWindowRepaints; }
    int SetTrackedObject(int slot) override {
        int previous = trackedSlot;
        trackedSlot = slot;
        return previous;
    }
    void UpdateStatusObjectIcon(const POINT* dots) override {
        if (!dots)
            ++statusIconClears;
        else
            statusIcons.push_back(*dots);
    }
    void EnableAddressToolButton(bool enable) override { addressButton = enable; }
    void SetObjectMenu(const std::vector<ObjectMenuItem>& items) override {
        objectMenu = items;
        ++objectMenuUpdates;
    }
    std::wstring ProgramTitle() override { return programTitle; }
    void SetMainWindowTitle(const wchar_t* text) override { title = text ? text : L""; }
    void EnableEditBar(bool enable) override { editBarEnabled = enable; }
    void SetEditBarFont(const wchar_t* face, int points) override {
        editBarFace = face ? face : L"";
        editBarSize = points;
    }
    void FocusEditWindow() override { ++editWindowFocused; }
    void TrackContextMenu(LabelObject* object, const ContextMenuRow* table, POINT at) override {
        contextMenus.push_back(ContextMenuShown{object, table, at});
    }

    // The ids of the messages shown, in order.
    std::vector<int> MessageIds() const {
        std::vector<int> ids;
        for (const Message& m : messages) ids.push_back(m.id);
        return ids;
    }

private:
    int Record(ShellBox box, int id, const std::vector<std::wstring>& inserts) {
        messages.push_back(Message{box, id, inserts.empty() ? L"" : inserts[0], inserts});
        static const int kFlags[] = {1, 2, 8, 4, 16, 4};  // by ShellBox, as OrvUtil's message flags
        messageFlags |= kFlags[static_cast<int>(box)];
        return box == ShellBox::Question ? answer : box == ShellBox::Confirm ? confirm : IDOK;
    }
};
