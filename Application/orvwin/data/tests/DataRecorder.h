// The designer as data exchange sees it, for tests and the benchmark: a label
// of real objects (the library fixture's, so it stores and loads for real)
// that records what is done to it, and a designer that records prints,
// formats and grid calls and answers the grid as the test says.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataDesigner.h"
#include "LabelFixture.h"
#include "ShellRecorder.h"

class RecorderLabel : public DataLabel {
public:
    explicit RecorderLabel(ShellServices* shell) : shell_(shell) {}
    // A label named name with objects of the given kinds and texts.
    FixtureObject* Add(uint32_t kind, const std::wstring& text) { return base_.Add(kind, text); }
    FixtureObject* At(int slot) { return base_.At(slot); }

    // Records.
    std::wstring clipboard;  // what PasteClipboardText pastes
    std::vector<std::wstring> events;
    int commits = 0;
    int formatsKept = 0;
    bool onScreen = true;

    // LibraryLabel: the fixture label's.
    LabelHeader& Header() override { return base_.Header(); }
    LibraryObject* Object(int slot) override { return base_.Object(slot); }
    ContactRecord* Contact() override { return base_.Contact(); }
    LibraryObject* AddObject(uint32_t kind) override { return base_.AddObject(kind); }
    std::unique_ptr<ContactRecord> NewContact() override { return std::make_unique<ContactRecord>(shell_); }
    void TakeStored(const LabelHeader& header, std::unique_ptr<ContactRecord> contact,
                    LibraryObject* const (&slots)[LIBRARY_OBJECT_SLOTS]) override {
        base_.TakeStored(header, std::move(contact), slots);
    }

    // DataLabel
    int AddressTextSlot(bool last) override;
    int PictureSlot() override;
    std::wstring Text(int slot) override;
    bool KeepParagraphFormats(int slot) override {
        ++formatsKept;
        return base_.At(slot) != nullptr;
    }
    bool SetText(int slot, const wchar_t* text, bool keepFormats) override;
    bool SaveText(int slot) override;
    void RestoreText(int slot) override;
    void TrimEmptyLines(int slot) override;
    bool PasteClipboardText(int slot) override;
    void CommitText(int slot) override;
    int AddressLayout(int slot) override { return layout_[slot]; }
    void SetAddressLayout(int slot, int layout) override { layout_[slot] = layout; }
    void DiscardPicture(int slot) override;
    void Clear() override;
    std::unique_ptr<ContactRecord> SwapContact(std::unique_ptr<ContactRecord> record) override {
        return base_.SwapContact(std::move(record));
    }
    void SetOnScreen(bool on) override { onScreen = on; }
    std::wstring Description() override;

private:
    ShellServices* shell_;
    FixtureLabel base_;
    std::wstring saved_[LIBRARY_OBJECT_SLOTS];
    int layout_[LIBRARY_OBJECT_SLOTS] = {};
};

class RecorderDesigner : public DataDesigner {
public:
    RecorderDesigner();

    struct Print {
        std::wstring name, text;
        std::wstring address[12];
        int layout;
        HWND owner;
        int command;  // the client's commands under way
    };
    struct Grid {
        DWORD flags;
        std::wstring fields, categories, source;
        int modal;  // the modal operations of data exchange's own under way
    };

    ShellRecorder shell;
    FixtureHost progress;
    GENERAL settings = {};
    std::unique_ptr<RecorderLabel> label;
    std::vector<Print> prints;
    std::vector<Grid> grids;
    std::vector<std::wstring> formatsApplied;
    int chooseLibraryCalls = 0;
    // Runs inside each print once it is recorded, as a print's waits do.
    std::function<void()> whilePrinting;
    // Answers the grid: the button and the result text (mapping row and
    // picked rows). Null answers Cancel.
    std::function<int(const Grid&, DWORD* mask, std::wstring* result)> gridAnswer;

    // What Busy() reports, the modal operations and the client's commands
    // begun and not ended; how many commands were begun, and how often the
    // texts were marked a client's.
    bool busy = false;
    int modal = 0;
    int command = 0;
    int commandsBegun = 0;
    int textsFromClient = 0;

    ShellServices& Shell() override { return shell; }
    LibraryHost& Progress() override { return progress; }
    GENERAL& Settings() override { return settings; }
    DataLabel* CurrentLabel() override { return label.get(); }
    bool ChooseLibraryFile() override {
        ++chooseLibraryCalls;
        return false;
    }
    bool PrintLabel(HWND owner, DataLabel* label, int copies) override;
    bool ApplyFormat(Library* formats, const wchar_t* name, DataLabel* label) override;
    int ShowGrid(DWORD flags, const GRID_TEXTS* texts, HWND parent, const wchar_t* fields, const wchar_t* categories,
                 DWORD* categoryMask, const wchar_t* source, std::wstring* result) override;
    bool Busy() override { return busy; }
    void BeginModal() override { ++modal; }
    void EndModal() override { --modal; }
    void BeginCommand() override {
        ++command;
        ++commandsBegun;
    }
    void EndCommand() override { --command; }
    void TextsFromClient() override { ++textsFromClient; }
};
