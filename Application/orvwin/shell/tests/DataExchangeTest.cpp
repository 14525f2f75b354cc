// ORVWIN.EXE's DDE command server driven from this process through real
// DDEML conversations: the commands change the label on the designer's
// canvas (read back as a user copies it), refusals, damaged picture formats
// refused one after another, and ImportCSVData opening the grid dialog in the
// designer.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddeml.h>
#include <commctrl.h>
#include <prsht.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DataDialogs.h"
#include "DesignerProcess.h"
#include "GridCtrl.h"
#include "Imaging.h"
#include "Library.h"
#include "ObjectTestKit.h"
#include "OrvHandle.h"
#include "Picture.h"
#include "Text.h"
#include "OrvCap32.h"

namespace {

HDDEDATA CALLBACK ClientCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

// One client conversation with "Kalto_ORV_Server", topic "Label".
class Conversation {
public:
    Conversation() {
        if (DdeInitializeW(&instance_, ClientCallback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return;
        service_ = DdeCreateStringHandleW(instance_, L"Kalto_ORV_Server", CP_WINUNICODE);
        topic_ = DdeCreateStringHandleW(instance_, L"Label", CP_WINUNICODE);
        conv_ = DdeConnect(instance_, service_, topic_, nullptr);
    }
    ~Conversation() {
        if (conv_) DdeDisconnect(conv_);
        if (service_) DdeFreeStringHandle(instance_, service_);
        if (topic_) DdeFreeStringHandle(instance_, topic_);
        if (instance_) DdeUninitialize(instance_);
    }
    bool Connected() const { return conv_ != nullptr; }
    // Whether the server processed the command (Wine answers a refusal as a
    // completed transaction whose status word lacks DDE_FACK).
    bool Execute(const std::wstring& command, DWORD timeoutMs = 60000) {
        DWORD status = 0;
        HDDEDATA r = DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<wchar_t*>(command.c_str())),
                                          static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)), conv_, nullptr, 0,
                                          XTYP_EXECUTE, timeoutMs, &status);
        busy_ = (status & DDE_FBUSY) != 0 && (status & DDE_FACK) == 0;
        return r != nullptr && (status & DDE_FACK) != 0;
    }
    // Whether the last command was refused as busy.
    bool Busy() const { return busy_; }
    bool Poke(const std::wstring& text) {
        HSZ item = DdeCreateStringHandleW(instance_, L"Text", CP_WINUNICODE);
        DWORD status = 0;
        HDDEDATA r = DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<wchar_t*>(text.c_str())),
                                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)), conv_, item,
                                          CF_UNICODETEXT, XTYP_POKE, 10000, &status);
        DdeFreeStringHandle(instance_, item);
        return r != nullptr && (status & DDE_FACK) != 0;
    }

private:
    DWORD instance_ = 0;
    HSZ service_ = nullptr, topic_ = nullptr;
    HCONV conv_ = nullptr;
    bool busy_ = false;
};

class DesignerDde : public ::testing::Test {
protected:
    // The designer works on a library of its own (the import needs one).
    static void SetUpTestSuite() {
        ASSERT_TRUE(designer::PreparePrefix());
        const std::wstring library = orvtest::MakeTempDir(L"dde-designer") + L"labels.ovl";
        library_ = library;
        {
            Library lib(library.c_str(), LIBRARY_LABELS);
            ASSERT_TRUE(lib.Create());
            lib.Close();
        }
        app_ = new designer::Process();
        ASSERT_TRUE(app_->Start(L"\"" + library + L"\""));
        // The window shows before the server is registered.
        ASSERT_TRUE(ui::WaitFor([] { return Conversation().Connected(); }, 20000));
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(nullptr, app_->Main()); }
    static designer::Process* app_;
    static std::wstring library_;
};
designer::Process* DesignerDde::app_ = nullptr;
std::wstring DesignerDde::library_;

TEST_F(DesignerDde, CommandsChangeTheLabelText) {
    const struct {
        const char* name;
        std::vector<std::wstring> commands;
        std::vector<bool> processed;
        std::wstring text;
    } cases[] = {
        {"settext with quotes, brackets and two lines",
         {L"[settext(\"Ann \"\"A\"\" Lee\r\n9 Elm Rd)] [print]\")]"},
         {true},
         L"Ann \"A\" Lee\r\n9 Elm Rd)] [print]"},
        {"lines of the line table",
         {L"[cleartext]", L"[text(\"a\")]", L"[text(\"b\")]", L"[line(\"0\")]", L"[text(\"c\")]"},
         {true, true, true, true, true},
         L"c\r\nb"},
        {"name in capitals with a blank", {L"[SETTEXT (\"Bo\")]"}, {true}, L"Bo"},
        {"no bracket: invalid, nothing changes", {L"settext(\"lost\")"}, {false}, L"Bo"},
        {"unknown and handler-less names", {L"[frobnicate(\"x\")]", L"[Open]"}, {false, false}, L"Bo"},
        {"line out of range", {L"[line(\"20\")]"}, {false}, L"Bo"},
        {"clear gives an empty label", {L"[clear]"}, {true}, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Conversation talk;
        ASSERT_TRUE(talk.Connected());
        for (size_t i = 0; i < c.commands.size(); ++i)
            EXPECT_EQ(c.processed[i], talk.Execute(c.commands[i])) << orvtest::Narrow(c.commands[i]);
        EXPECT_EQ(orvtest::Narrow(c.text), orvtest::Narrow(app_->LabelText()));
    }
}

// A second client while a conversation is open connects and is refused as
// busy, so that it can tell its user.
TEST_F(DesignerDde, OneConversationAtATimeAndNoPokes) {
    Conversation first;
    ASSERT_TRUE(first.Connected());
    {
        Conversation second;
        ASSERT_TRUE(second.Connected());
        EXPECT_FALSE(second.Execute(L"[SetText(\"second\")]"));
        EXPECT_TRUE(second.Busy());
    }
    EXPECT_FALSE(first.Poke(L"poked"));
    EXPECT_TRUE(first.Execute(L"[SetText(\"still here\")]"));
    EXPECT_EQ("still here", orvtest::Narrow(app_->LabelText()));
}

TEST_F(DesignerDde, CloseDetachesTheLabelUntilTheNextConversation) {
    {
        Conversation talk;
        ASSERT_TRUE(talk.Connected());
        EXPECT_TRUE(talk.Execute(L"[Close]"));
        EXPECT_FALSE(talk.Execute(L"[clear]"));
        EXPECT_FALSE(talk.Execute(L"[settext(\"after close\")]"));
    }
    Conversation again;
    ASSERT_TRUE(again.Connected());
    EXPECT_TRUE(again.Execute(L"[settext(\"again\")]"));
    EXPECT_EQ("again", orvtest::Narrow(app_->LabelText()));
}

// The data opens ORVGRID's dialog inside the designer; the user cancels it
// and the label stays as it was.
TEST_F(DesignerDde, ImportCsvDataShowsTheRowsInTheGrid) {
    Conversation talk;
    ASSERT_TRUE(talk.Connected());
    ASSERT_TRUE(talk.Execute(L"[settext(\"kept\")]"));
    std::wstring importButton;
    std::thread user([&] {
        HWND grid = nullptr;
        if (!ui::WaitFor([&] { return (grid = designer::Dialog(app_->Id())) != nullptr; }, 20000)) {
            ADD_FAILURE() << "no grid dialog in the designer";
            return;
        }
        ui::Settle(grid);
        importButton = ui::WindowText(GetDlgItem(grid, 1003));
        ui::ClickItem(grid, 1001);
        if (!ui::WaitFor([&] { return !IsWindow(grid); }, 10000)) PostMessageW(grid, WM_COMMAND, 1001, 0);
    });
    EXPECT_TRUE(talk.Execute(L"[ImportCSVData(\"Options=2\r\n\"Last name\",\"City\"\r\n\"Lee\",\"Oslo\"\r\n\")]"));
    user.join();
    EXPECT_FALSE(importButton.empty()) << "the grid's Import button has its text";
    EXPECT_EQ("kept", orvtest::Narrow(app_->LabelText()));
}

// A message box of the designer's whose text holds says.
HWND WaitBox(DWORD pid, const std::wstring& says, DWORD ms = 30000) {
    HWND box = nullptr;
    ui::WaitFor(
        [&] {
            for (HWND w : designer::Windows(pid))
                if (ui::ControlText(GetDlgItem(w, 0xFFFF)).find(says) != std::wstring::npos) box = w;
            return box != nullptr;
        },
        ms);
    if (box) ui::Settle(box);
    return box;
}

// The cells of the designer's grid dialog as a user sees them, row by row,
// without the row numbers: a GV_TEXTREQUEST and its buffer made in the
// designer's memory and read back.
std::vector<std::vector<std::wstring>> GridCells(designer::Process& app, HWND dialog) {
    HWND grid = GetDlgItem(dialog, 2001);
    const int rows = static_cast<int>(SendMessageW(grid, GVM_GETROWCOUNT, 0, 0));
    const int cols = static_cast<int>(SendMessageW(grid, GVM_GETCOLCOUNT, 0, 0));
    const int capacity = 1024;
    const SIZE_T size = sizeof(GV_TEXTREQUEST) + capacity * sizeof(wchar_t);
    std::vector<std::vector<std::wstring>> cells;
    char* remote = static_cast<char*>(VirtualAllocEx(app.Handle(), nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    if (!remote) return cells;
    for (int r = 0; r < rows; ++r) {
        cells.emplace_back();
        for (int c = 1; c < cols; ++c) {
            GV_TEXTREQUEST request = {r, c, reinterpret_cast<wchar_t*>(remote + sizeof request), capacity};
            std::vector<wchar_t> text(capacity, 0);
            WriteProcessMemory(app.Handle(), remote, &request, sizeof request, nullptr);
            WriteProcessMemory(app.Handle(), remote + sizeof request, text.data(), capacity * sizeof(wchar_t), nullptr);
            SendMessageW(grid, GVM_GETITEMTEXT, 0, reinterpret_cast<LPARAM>(remote));
            ReadProcessMemory(app.Handle(), remote + sizeof request, text.data(), capacity * sizeof(wchar_t), nullptr);
            text[capacity - 1] = 0;
            cells.back().push_back(text.data());
        }
    }
    VirtualFreeEx(app.Handle(), remote, 0, MEM_RELEASE);
    return cells;
}

// The rows of the data the grid shows, its header row first when its box
// is ticked (the mapping row left out).
std::vector<std::vector<std::wstring>> GridRows(designer::Process& app, HWND dialog) {
    std::vector<std::vector<std::wstring>> cells = GridCells(app, dialog);
    const bool header = IsDlgButtonChecked(dialog, 2010) == BST_CHECKED;
    const size_t mapping = header ? 1 : 0;
    if (cells.size() > mapping) cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(mapping));
    return cells;
}

// The grid dialog a client's import opened in the designer, once it shows
// its rows.
HWND WaitGrid(designer::Process& app) {
    HWND grid = nullptr;
    ui::WaitFor(
        [&] {
            grid = designer::Dialog(app.Id());
            return grid && GetDlgItem(grid, 1003);
        },
        20000);
    if (grid) ui::Settle(grid);
    return grid;
}

// Rows of unequal width that a client sends keep every value in its column:
// the grid shows them evened out, as the same rows read from a file are,
// and none is lost.
TEST_F(DesignerDde, UnevenSentRowsKeepEveryValueInItsColumn) {
    Conversation talk;
    ASSERT_TRUE(talk.Connected());
    EXPECT_TRUE(talk.Execute(
        L"[ImportCSVData(\"Options=2\r\nLast name,City\r\nAnn,Paris,extra\r\nBob,Rome\r\nCy,Oslo\r\nDee,Bern\r\n\")]"));
    HWND grid = WaitGrid(*app_);
    ASSERT_NE(nullptr, grid);
    using Rows = std::vector<std::vector<std::wstring>>;
    EXPECT_EQ(GridRows(*app_, grid), (Rows{{L"Last name", L"City", L""},
                                           {L"Ann", L"Paris", L"extra"},
                                           {L"Bob", L"Rome", L""},
                                           {L"Cy", L"Oslo", L""},
                                           {L"Dee", L"Bern", L""}}));
    ASSERT_TRUE(ui::ClickItemAndWait(grid, 1001, [&] { return !IsWindow(grid); }));
}

// Rows another program sent are told of as a file's are, but only once the
// client has its answer: the client is answered within its second, then the
// designer says which rows hold more values than it takes, then the grid
// shows them.
TEST_F(DesignerDde, SentRowsOfMoreValuesAreToldAfterTheAnswer) {
    Conversation talk;
    ASSERT_TRUE(talk.Connected());
    std::wstring many;
    for (int i = 0; i < 25; ++i) many += (i ? L"," : L"") + std::wstring(L"v") + std::to_wstring(i);
    // Answered while the box below is still up: nobody closes it before.
    EXPECT_TRUE(talk.Execute(L"[ImportCSVData(\"Options=2\r\nLast,City\r\nLee,Oslo\r\n" + many + L"\r\n\")]"));
    HWND box = WaitBox(app_->Id(), L"more than 22 values", 10000);
    EXPECT_NE(nullptr, box) << "no box about the row of 25 values";
    if (box) {
        EXPECT_NE(std::wstring::npos, ui::ControlText(GetDlgItem(box, 0xFFFF)).find(L"lines: 3"))
            << orvtest::Narrow(ui::ControlText(GetDlgItem(box, 0xFFFF)));
        EXPECT_EQ(nullptr, GetDlgItem(designer::Dialog(app_->Id(), box), 1003)) << "the grid came before the box";
        ASSERT_TRUE(ui::ClickItemAndWait(box, IDOK, [&] { return !IsWindow(box); }));
    }
    HWND grid = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] {
        grid = designer::Dialog(app_->Id());
        return grid && GetDlgItem(grid, 1003);
    }));
    ui::Settle(grid);
    ASSERT_TRUE(ui::ClickItemAndWait(grid, 1001, [&] { return !IsWindow(grid); }));
}

// ImportCSVData is answered once its data is taken, within the second a
// capture waits; the grid opens after the answer. While it is open another
// client is refused as busy (this conversation holds the server), and what
// this conversation sends next waits until the grid is closed. The label
// stays as it was meanwhile.
TEST_F(DesignerDde, CommandsWaitForTheGrid) {
    Conversation talk;
    ASSERT_TRUE(talk.Connected());
    ASSERT_TRUE(talk.Execute(L"[settext(\"before\")]"));
    // Answered while the grid is still to come: nobody closes it before.
    EXPECT_TRUE(talk.Execute(L"[ImportCSVData(\"Options=2\r\n\"City\"\r\n\"Oslo\"\r\n\")]"))
        << "not answered before the grid was closed";
    HWND grid = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return (grid = designer::Dialog(app_->Id())) != nullptr; }, 20000));
    {
        Conversation second;
        EXPECT_FALSE(second.Execute(L"[settext(\"second\")]"))
            << "a second conversation while this one holds the server";
        EXPECT_TRUE(second.Busy());
    }
    // While this thread waits for its next command, the user looks at the
    // label and closes the grid.
    std::string duringGrid;
    std::thread user([&] {
        ui::Settle(grid);
        Sleep(500);
        duringGrid = orvtest::Narrow(app_->LabelText());
        ui::ClickItem(grid, 1001);
        if (!ui::WaitFor([&] { return !IsWindow(grid); }, 10000)) PostMessageW(grid, WM_COMMAND, 1001, 0);
    });
    EXPECT_TRUE(talk.Execute(L"[settext(\"after\")]"));
    user.join();
    EXPECT_EQ("before", duringGrid) << "the next command ran while the grid was open";
    EXPECT_EQ("after", orvtest::Narrow(app_->LabelText()));
}

// A long text is taken: 30,000 characters, in one line or in short lines
// (SetText keeps the first 3,239 of them).
TEST_F(DesignerDde, LongTextsAreTaken) {
    std::wstring words, lines;
    while (words.size() < 30000) words += L"Lorem ipsum dolor sit amet ";
    for (int n = 0; lines.size() < 30000; ++n) lines += L"Line " + std::to_wstring(n) + L"\r\n";
    for (std::wstring text : {words.substr(0, 30000), lines.substr(0, 30000)}) {
        Conversation talk;
        ASSERT_TRUE(talk.Connected());
        EXPECT_TRUE(talk.Execute(L"[SetText(\"" + text + L"\")]"));
        std::wstring kept = text.substr(0, 3239);
        while (!kept.empty() && (kept.back() == L'\n' || kept.back() == L'\r')) kept.pop_back();
        EXPECT_TRUE(orvtest::Narrow(kept) == orvtest::Narrow(app_->LabelText())) << "the label holds the text";
        // A text that does not fit its box brings the Text Shrunk notice,
        // which keeps the next command out until the user has closed it.
        HWND notice = nullptr;
        if (ui::WaitFor([&] { return (notice = designer::Dialog(app_->Id())) != nullptr; }, 2000)) {
            PostMessageW(notice, WM_COMMAND, IDOK, 0);
            EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(notice); }, 10000));
        }
    }
}

// Picture formats applied in a row: a good one, damaged ones (the picture
// rectangle past the image, an image size of 0 before the image data, a
// damaged picture header), and the good one again. Each damaged one is
// refused without a box (the client waits for its answer; the read error
// goes to the log), and the designer goes on.
TEST_F(DesignerDde, DamagedPictureFormatsAreRefusedOneAfterAnother) {
    ASSERT_TRUE(LoadImagingForTests());
    const int w = 120, h = 80, stride = (w + 3) & ~3;
    std::vector<unsigned char> dib(40 + 1024 + static_cast<size_t>(stride) * h, 0xFF);
    BITMAPINFOHEADER bh = {sizeof bh, w, h, 1, 8};
    std::memcpy(dib.data(), &bh, sizeof bh);
    for (int i = 0; i < 256; ++i) std::memset(&dib[40 + 4 * i], i, 3);
    auto put32 = [](std::vector<unsigned char>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    const struct {
        const wchar_t* name;
        std::function<void(std::vector<unsigned char>&)> damage;  // of the object stream
    } formats[] = {
        {L"Picture", nullptr},
        {L"Rectangle past the image", [&](std::vector<unsigned char>& b) { put32(b, 60 + 548, 4000); }},
        {L"No size before the image", [&](std::vector<unsigned char>& b) { put32(b, 680, 0); }},
        {L"Damaged header", [&](std::vector<unsigned char>& b) { put32(b, 684, 12); }},
    };
    {
        TestCatalogue catalogue;
        DocumentShell shell;
        Library lib(library_.c_str(), LIBRARY_FORMATS);
        ASSERT_TRUE(lib.Open(false));
        for (const auto& f : formats) {
            Label label(&shell, nullptr, false);
            label.Clear(false);
            auto* picture = static_cast<PictureObject*>(label.AddObject(OBJ_PICTURE, nullptr));
            HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, dib.size());
            std::memcpy(GlobalLock(g), dib.data(), dib.size());
            GlobalUnlock(g);
            ASSERT_TRUE(picture->TakeImage(pfnImgFromDIB(g), FALSE));
            CopyTextField(label.Header().szName, LIBRARY_NAME_CHARS, f.name);
            ASSERT_TRUE(lib.WriteLabel(&label));
        }
    }
    for (const auto& f : formats) {
        if (f.damage) {
            ASSERT_TRUE(RewriteStoredObject(library_, f.name, 0, f.damage, LIBRARY_FORMATS));
        }
    }

    // The designer's boxes, read and answered by a user beside it.
    std::vector<std::wstring> boxes;
    std::atomic<bool> done(false);
    std::thread user([&] {
        while (!done) {
            if (HWND box = designer::Dialog(app_->Id())) {
                std::wstring text;
                EnumChildWindows(
                    box,
                    [](HWND child, LPARAM lp) -> BOOL {
                        wchar_t t[256] = {};
                        GetWindowTextW(child, t, 256);
                        *reinterpret_cast<std::wstring*>(lp) += t;
                        return TRUE;
                    },
                    reinterpret_cast<LPARAM>(&text));
                // The designer is shared with the tests before this one: a
                // text of theirs too long for its box (the long texts) brings
                // the Text Shrunk notice. It is answered but not counted:
                // these formats hold no text.
                if (text.find(L"did not fit") == std::wstring::npos) boxes.push_back(text);
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                // Until it is gone: a box still open when the wait ends
                // would be read again as a second one.
                ui::WaitFor([&] { return !IsWindow(box); }, 20000);
            }
            Sleep(20);
        }
    });
    std::vector<bool> applied;
    {
        Conversation talk;
        EXPECT_TRUE(talk.Connected());
        for (const wchar_t* name : {L"Picture", L"Rectangle past the image", L"No size before the image",
                                    L"Damaged header", L"Picture"})
            applied.push_back(talk.Execute(std::wstring(L"[ApplyFormat(\"") + name + L"\")]", 20000));
        // The label as the formats left it, painted by the designer itself,
        // shows no further box.
        EXPECT_TRUE(ui::Painted(app_->Main())) << "the designer did not finish painting";
        ui::Holds([&] { return designer::Dialog(app_->Id()) == nullptr; }, 1000);
    }
    done = true;
    user.join();
    EXPECT_EQ(applied, (std::vector<bool>{true, false, false, false, true}));
    EXPECT_TRUE(boxes.empty()) << orvtest::Narrow(boxes.empty() ? L"" : boxes[0]);
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutW(app_->Main(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer), 0u);
}

}  // namespace

namespace {

// ---- The Import and Export commands in the designer ---------------------------------

// A dialog of the designer's that appears (a new window of its process).
HWND WaitDesignerDialog(designer::Process& app, const wchar_t* title) {
    HWND dlg = nullptr;
    ui::WaitFor([&] { return (dlg = ui::FindProcessWindow(app.Id(), title)) != nullptr; }, 20000);
    if (dlg) ui::Settle(dlg);
    return dlg;
}

// Waits until the designer shows no dialog for a while (its work is done).
void WaitDesignerIdle(designer::Process& app) {
    int quiet = 0;
    ui::WaitFor([&] { return (quiet = designer::Dialog(app.Id()) ? 0 : quiet + 1) > 40; }, 60000);
}

// Chooses a file in the designer's open-file dialog: the filter at a
// position of its list, then the name.
void ChooseFile(HWND dlg, int filter, const std::wstring& path) {
    HWND types = GetDlgItem(dlg, 0x470);
    SendMessageW(types, CB_SETCURSEL, filter, 0);
    for (WORD note : {CBN_SELCHANGE, CBN_SELENDOK})
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(0x470, note), reinterpret_cast<LPARAM>(types));
    HWND name = ui::FileNameField(dlg);
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
}

HWND CurrentPage(HWND sheet) { return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }
// Whether the wizard's Finish button shows and takes a click: a press
// before then is lost, as a user cannot click it.
bool FinishReady(HWND sheet) {
    HWND finish = GetDlgItem(sheet, 0x3025);
    return finish && IsWindowVisible(finish) && IsWindowEnabled(finish);
}

// The sheet takes a pressed button later (it posts itself the click):
// Next is done when another page is current, Finish when the sheet is gone.
// Each is pressed once, Finish once it can be.
bool Press(HWND sheet, int button) {
    HWND before = CurrentPage(sheet);
    if (button == PSBTN_FINISH) {
        if (!ui::WaitFor([&] { return FinishReady(sheet); })) return false;
        SendMessageW(sheet, PSM_PRESSBUTTON, button, 0);
        return ui::WaitFor([&] { return !IsWindow(sheet); }, 30000);
    }
    SendMessageW(sheet, PSM_PRESSBUTTON, button, 0);
    bool moved = ui::WaitFor([&] { return CurrentPage(sheet) != before; }, 10000);
    ui::Settle(sheet);
    return moved;
}

std::string ReadText(const std::wstring& path) {
    std::vector<unsigned char> bytes = orvtest::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Answers Yes to the question about a quotation mark, once it shows; its
// text names the line ("Line 2 ...").
std::wstring AnswerQuoteQuestion(designer::Process& app) {
    HWND ask = WaitBox(app.Id(), L"has a quotation mark", 10000);
    if (!ask) return L"<no question>";
    const std::wstring text = ui::ControlText(GetDlgItem(ask, 0xFFFF));
    EXPECT_TRUE(ui::ClickItemAndWait(ask, IDYES, [&] { return !IsWindow(ask); }));
    return text;
}

// A quotation mark inside an unquoted value ("5 inch") is read the same by
// the Import command and by a client's import: the same rows, each value in
// its cell, and the same question about the line it stands on.
TEST_F(DesignerDde, AQuoteInsideAValueReadsTheSameOnEveryRoad) {
    const std::string csv = "Last name,City\r\nAnn 5\" disk,Paris\r\nBob,Rome\r\nCy,Oslo\r\n";
    using Rows = std::vector<std::vector<std::wstring>>;
    const Rows want = {{L"Last name", L"City"}, {L"Ann 5\" disk", L"Paris"}, {L"Bob", L"Rome"}, {L"Cy", L"Oslo"}};
    const std::wstring path = orvtest::MakeTempDir(L"inch") + L"inch.csv";
    ASSERT_TRUE(orvtest::WriteFileBytes(path, csv.data(), csv.size()));

    PostMessageW(app_->Main(), WM_COMMAND, ID_LIBRARY_IMPORT, 0);
    HWND open = WaitDesignerDialog(*app_, nullptr);
    ASSERT_NE(nullptr, open);
    ChooseFile(open, 0, path);  // CSV (ANSI)
    const std::wstring fileAsk = AnswerQuoteQuestion(*app_);
    EXPECT_EQ(L"Line 2 ", fileAsk.substr(0, 7)) << orvtest::Narrow(fileAsk);
    HWND grid = WaitGrid(*app_);
    ASSERT_NE(nullptr, grid);
    EXPECT_EQ(GridRows(*app_, grid), want);
    ASSERT_TRUE(ui::ClickItemAndWait(grid, 1001, [&] { return !IsWindow(grid); }));

    Conversation talk;
    ASSERT_TRUE(talk.Connected());
    EXPECT_TRUE(talk.Execute(L"[ImportCSVData(\"Options=2\r\n" + orvtest::Widen(csv) + L"\")]"));
    const std::wstring sentAsk = AnswerQuoteQuestion(*app_);
    EXPECT_EQ(L"Line 2 ", sentAsk.substr(0, 7)) << orvtest::Narrow(sentAsk);
    grid = WaitGrid(*app_);
    ASSERT_NE(nullptr, grid);
    EXPECT_EQ(GridRows(*app_, grid), want);
    ASSERT_TRUE(ui::ClickItemAndWait(grid, 1001, [&] { return !IsWindow(grid); }));
}

// A CSV file saved as UTF-16 with its byte-order mark (what spreadsheets
// save as Unicode text), little or big endian, imports as the text it is
// whichever CSV type the user chose: no question, every value in its cell.
TEST_F(DesignerDde, Utf16FilesWithTheirMarkImportRightAsEitherType) {
    const std::wstring text = L"Last name,City\r\nZo\u00EB M\u00FCller,K\u00F6ln\r\n\u0160koda,\"\u20AC 5, Praha\"\r\n";
    using Rows = std::vector<std::vector<std::wstring>>;
    const Rows want = {{L"Last name", L"City"}, {L"Zo\u00EB M\u00FCller", L"K\u00F6ln"}, {L"\u0160koda", L"\u20AC 5, Praha"}};
    const std::wstring dir = orvtest::MakeTempDir(L"utf16");
    for (bool little : {true, false}) {
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        for (wchar_t c : text) {
            const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
            bytes += little ? std::string{low, high} : std::string{high, low};
        }
        const std::wstring path = dir + (little ? L"le.csv" : L"be.csv");
        ASSERT_TRUE(orvtest::WriteFileBytes(path, bytes.data(), bytes.size()));
        for (int filter : {0, 1}) {  // CSV (ANSI), CSV (UTF-8)
            SCOPED_TRACE(orvtest::Narrow(path) + (filter ? " as UTF-8" : " as ANSI"));
            PostMessageW(app_->Main(), WM_COMMAND, ID_LIBRARY_IMPORT, 0);
            HWND open = WaitDesignerDialog(*app_, nullptr);
            ASSERT_NE(nullptr, open);
            ChooseFile(open, filter, path);
            HWND grid = nullptr;
            ASSERT_TRUE(ui::WaitFor([&] {
                grid = designer::Dialog(app_->Id());
                return grid && (GetDlgItem(grid, 1003) || GetDlgItem(grid, 0xFFFF));
            }));
            ASSERT_NE(nullptr, GetDlgItem(grid, 1003)) << orvtest::Narrow(ui::ControlText(GetDlgItem(grid, 0xFFFF)));
            ui::Settle(grid);
            EXPECT_EQ(GridRows(*app_, grid), want);
            ASSERT_TRUE(ui::ClickItemAndWait(grid, 1001, [&] { return !IsWindow(grid); }));
        }
    }
}

class DesignerWizards : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(designer::PreparePrefix());
        dir = orvtest::MakeTempDir(L"wizards");
        library = dir + L"labels.ovl";
        Library lib(library.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Create());
        lib.Close();
        ASSERT_TRUE(app.Start(L"\"" + library + L"\""));
    }
    std::string Dump() {
        const std::wstring out = dir + L"dump.txt";
        EXPECT_EQ(0, orvtest::RunAndWait(L"\"" + orvtest::ProgramDir() + L"library_tool.exe\" dump \"" + library +
                                         L"\" \"" + out + L"\""));
        return ReadText(out);
    }
    // Next on the Import wizard's list page with its records picked (no
    // categories: straight to the finish page), then Finish, pressed once
    // it can be: the import ends with one line of how many labels went,
    // whose OK closes the wizard. Posted: the sheet runs Finish inside the
    // press, and the line waits for its OK.
    void FinishImport(HWND sheet, int labels) {
        ASSERT_TRUE(Press(sheet, PSBTN_NEXT));
        ASSERT_TRUE(ui::WaitFor([&] { return FinishReady(sheet); })) << "Finish never came";
        HWND done = nullptr;
        ASSERT_TRUE(ui::Act([&] { PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0); },
                               [&] { return (done = designer::Dialog(app.Id(), sheet)) && GetDlgItem(done, 0xFFFF); }));
        EXPECT_EQ(orvtest::Narrow(L"Labels imported into " + library + L": " + std::to_wstring(labels)),
                  orvtest::Narrow(ui::ControlText(GetDlgItem(done, 0xFFFF))));
        PostMessageW(done, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(sheet); }, 30000));
        WaitDesignerIdle(app);
    }
    std::wstring dir, library;
    designer::Process app;
};

// A UTF-8 text data file with a record of 25 values: the Import command's
// wizard asks whether to read it as UTF-8 (the kind chosen was ANSI) and says
// which record held more values than a label takes, before it lists them.
const std::string kWideUtf8Records = [] {
    std::string text = "Ann Smith\r\n1 Main St\r\n\r\nZo\xC3\xAB M\xC3\xBCller\r\n";
    for (int i = 1; i < 25; ++i) text += "v" + std::to_string(i) + "\r\n";
    return text + "\r\nCy Young\r\n";
}();

// Answers the two things the wizards tell of that file: Yes to UTF-8, OK to
// the record cut past 22 values.
void AnswerWhatTheFileHolds(designer::Process& app, const std::wstring& path) {
    HWND ask = WaitBox(app.Id(), L"Read it as UTF-8?");
    ASSERT_NE(nullptr, ask) << "no question about UTF-8";
    EXPECT_NE(std::wstring::npos, ui::ControlText(GetDlgItem(ask, 0xFFFF)).find(path));
    ASSERT_TRUE(ui::ClickItemAndWait(ask, IDYES, [&] { return !IsWindow(ask); }));
    HWND cut = WaitBox(app.Id(), L"more than 22 values");
    ASSERT_NE(nullptr, cut) << "no word of the record cut past 22 values";
    EXPECT_NE(std::wstring::npos, ui::ControlText(GetDlgItem(cut, 0xFFFF)).find(L"lines: 4"));
    ASSERT_TRUE(ui::ClickItemAndWait(cut, IDOK, [&] { return !IsWindow(cut); }));
}

std::vector<std::wstring> ListItems(HWND list) {
    std::vector<std::wstring> items;
    const int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        wchar_t text[256] = {};
        if (SendMessageW(list, LB_GETTEXTLEN, i, 0) < 255) SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

// The menus of the designer on the screen (an open submenu counts apart).
int MenusShown(DWORD pid) { return static_cast<int>(designer::Windows(pid, L"#32768").size()); }

// A menu command by its keys: Alt and the menu's key, then each submenu's
// and the item's, each once its menu opened (the item: then done).
bool MenuKeys(designer::Process& app, const std::vector<WORD>& keys, const std::function<bool()>& done) {
    ui::Foreground(app.Main());
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        const int menus = static_cast<int>(i) + 1;
        if (!ui::KeyAndWait(app.Main(), keys[i], i ? std::vector<WORD>{} : std::vector<WORD>{VK_MENU},
                          [&] { return MenusShown(app.Id()) == menus; }))
            return false;
    }
    return ui::KeyAndWait(app.Main(), keys.back(), {}, done);
}

TEST_F(DesignerWizards, TheTextImportTellsWhatItsFileHolds) {
    const std::wstring data = dir + L"wide.txt";
    ASSERT_TRUE(orvtest::WriteFileBytes(data, kWideUtf8Records.data(), kWideUtf8Records.size()));
    HWND open = nullptr;
    ASSERT_TRUE(MenuKeys(app, {'F', 'L', 'I'}, [&] { return (open = designer::Dialog(app.Id())) != nullptr; }))
        << "File, Library, Import";
    ui::Settle(open);
    ChooseFile(open, 2, data);  // text ANSI
    AnswerWhatTheFileHolds(app, data);
    HWND sheet = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return (sheet = designer::Dialog(app.Id())) != nullptr; }, 20000));
    ui::Settle(sheet);
    HWND list = GetDlgItem(CurrentPage(sheet), IDC_WIZ_LIST);
    EXPECT_EQ(ListItems(list), (std::vector<std::wstring>{L"Ann Smith", L"Cy Young", L"Zo\u00EB M\u00FCller"}));
    ASSERT_TRUE(ui::Act([&] { ui::ClickListItem(list, 2, sheet); },
                           [&] { return SendMessageW(list, LB_GETSEL, 2, 0) > 0; }));
    HWND before = CurrentPage(sheet);
    ASSERT_TRUE(ui::KeyAndWait(sheet, 'N', {VK_MENU}, [&] { return CurrentPage(sheet) != before; })) << "Next";
    HWND done = nullptr;
    ASSERT_TRUE(ui::KeyAndWait(sheet, VK_RETURN, {}, [&] {
        return (done = WaitBox(app.Id(), L"Labels imported into", 500)) != nullptr;
    })) << "Finish";
    ASSERT_TRUE(ui::ClickItemAndWait(done, IDOK, [&] { return !IsWindow(done); }));
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(sheet); }, 30000));
    WaitDesignerIdle(app);
    EXPECT_TRUE(app.Close());
    const std::string dump = Dump();
    EXPECT_NE(std::string::npos, dump.find("label Zo\xC3\xAB M\xC3\xBCller ")) << dump;
}

// The text of a stored label's address text, read by a label of this
// process as the designer reads it.
std::wstring StoredText(const std::wstring& library, const std::wstring& name) {
    TestCatalogue catalogue;
    DocumentShell shell;
    Library lib(library.c_str(), LIBRARY_LABELS);
    Label label(&shell, nullptr, false);
    if (!lib.Open(true) || !lib.ReadLabel(name.c_str(), &label)) return L"<not stored>";
    for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot)
        if (LabelObject* object = label.At(slot))
            if (object->Header().nKind == OBJ_ADDRESS_TEXT) {
                std::vector<wchar_t> text(8192, 0);
                static_cast<TextObject*>(object)->Editor()->GetText(text.data(), static_cast<int>(text.size()));
                std::wstring got = text.data();
                while (!got.empty() && (got.back() == L'\n' || got.back() == L'\r')) got.pop_back();
                return got;
            }
    return L"<no text>";
}

// A text record of 13 full lines becomes a label holding every line, and a
// line longer than a field keeps its beginning: the import tells of that cut
// once, when it lists the records, and reads the records after it.
TEST_F(DesignerWizards, LongTextRecordsAreImportedWholeAndACutIsTold) {
    std::string records;
    std::string full;  // the first record's text as the label holds it
    for (int i = 1; i <= 13; ++i) {
        const std::string line = "L" + std::to_string(100 + i) + " " + std::string(74, 'a' + i);
        records += line + "\r\n";
        full += (i > 1 ? "\r\n" : "") + line;
    }
    records += "\r\nBob Long\r\n" + std::string(90, 'z') + "\r\n\r\nCy Short\r\n";
    const std::wstring data = dir + L"long.txt";
    ASSERT_TRUE(orvtest::WriteFileBytes(data, records.data(), records.size()));
    HWND open = nullptr;
    ASSERT_TRUE(MenuKeys(app, {'F', 'L', 'I'}, [&] { return (open = designer::Dialog(app.Id())) != nullptr; }))
        << "File, Library, Import";
    ui::Settle(open);
    ChooseFile(open, 2, data);  // text ANSI
    HWND cut = WaitBox(app.Id(), L"longer than a field holds");
    ASSERT_NE(nullptr, cut) << "no word of the line cut";
    EXPECT_NE(std::wstring::npos, ui::ControlText(GetDlgItem(cut, 0xFFFF)).find(L"lines: 15"))
        << orvtest::Narrow(ui::ControlText(GetDlgItem(cut, 0xFFFF)));
    ASSERT_TRUE(ui::ClickItemAndWait(cut, IDOK, [&] { return !IsWindow(cut); }));
    HWND sheet = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return (sheet = designer::Dialog(app.Id())) != nullptr && CurrentPage(sheet); }, 20000));
    ui::Settle(sheet);
    HWND list = GetDlgItem(CurrentPage(sheet), IDC_WIZ_LIST);
    ASSERT_TRUE(ui::WaitFor([&] { return ListItems(list).size() == 3; })) << ListItems(list).size();
    SendMessageW(list, LB_SETSEL, TRUE, -1);
    ASSERT_NO_FATAL_FAILURE(FinishImport(sheet, 3));
    EXPECT_TRUE(app.Close());
    EXPECT_EQ(full, orvtest::Narrow(StoredText(library, L"L101 " + std::wstring(74, L'b'))));
    EXPECT_EQ("Bob Long\r\n" + std::string(79, 'z'), orvtest::Narrow(StoredText(library, L"Bob Long")));
    EXPECT_EQ("Cy Short", orvtest::Narrow(StoredText(library, L"Cy Short")));
}

// A data file another program holds cannot be read: the import says so
// with the system's reason, instead of listing nothing.
TEST_F(DesignerWizards, AFileAnotherProgramHoldsIsSaid) {
    const std::wstring data = dir + L"held.txt";
    const std::string records = "Ann Smith\r\n1 Main St\r\n";
    ASSERT_TRUE(orvtest::WriteFileBytes(data, records.data(), records.size()));
    orv::UniqueFile held(CreateFileW(data.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.valid());
    PostMessageW(app.Main(), WM_COMMAND, ID_LIBRARY_IMPORT, 0);
    HWND open = WaitDesignerDialog(app, nullptr);
    ASSERT_NE(nullptr, open);
    ChooseFile(open, 2, data);  // text ANSI
    HWND box = WaitBox(app.Id(), L"cannot be opened");
    ASSERT_NE(nullptr, box) << "nothing said of the file";
    EXPECT_EQ(0u, ui::ControlText(GetDlgItem(box, 0xFFFF)).find(L"The file " + data + L" cannot be opened."));
    ASSERT_TRUE(ui::ClickItemAndWait(box, IDOK, [&] { return !IsWindow(box); }));
    HWND sheet = nullptr;
    if (ui::WaitFor([&] { return (sheet = designer::Dialog(app.Id())) != nullptr; }, 5000))
        PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
}

// Print from Data File lists the same file's records as the UTF-8 they are,
// the record of 25 values once, after telling of both.
TEST_F(DesignerWizards, MergePrintTellsWhatItsFileHolds) {
    const std::wstring data = dir + L"wide.txt";
    ASSERT_TRUE(orvtest::WriteFileBytes(data, kWideUtf8Records.data(), kWideUtf8Records.size()));
    HWND sheet = nullptr;
    ASSERT_TRUE(MenuKeys(app, {'F', 'G'}, [&] { return (sheet = designer::Dialog(app.Id())) != nullptr; }))
        << "File, Merge Print";
    ui::Settle(sheet);
    // Enter on a page, again while the page stays; true once another came.
    auto enter = [&] {
        HWND before = CurrentPage(sheet);
        return ui::KeyAndWait(sheet, VK_RETURN, {}, [&] { return CurrentPage(sheet) != before; });
    };
    ASSERT_TRUE(enter()) << "introduction";
    ASSERT_TRUE(enter()) << "file type: text ANSI, the first";
    ASSERT_TRUE(ui::TypeOver(GetDlgItem(CurrentPage(sheet), IDC_WIZ_PATH), data));
    ASSERT_TRUE(ui::KeyAndWait(sheet, VK_RETURN, {},
                             [&] { return WaitBox(app.Id(), L"Read it as UTF-8?", 500) != nullptr; }))
        << "file";
    AnswerWhatTheFileHolds(app, data);
    HWND list = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] {
        return (list = GetDlgItem(CurrentPage(sheet), IDC_WIZ_LIST)) && ListItems(list).size() == 3;
    }));
    EXPECT_EQ(ListItems(list), (std::vector<std::wstring>{L"Ann Smith", L"Zo\u00EB M\u00FCller", L"Cy Young"}));
    ASSERT_TRUE(ui::ClickItemAndWait(sheet, IDCANCEL, [&] { return !IsWindow(sheet); }));
}

// Import of a text data file: the kind chosen in the open-file dialog, two
// records picked on the wizard's first page, each a label of the library.
TEST_F(DesignerWizards, PickedTextRecordsBecomeLabels) {
    const std::wstring data = dir + L"people.txt";
    const std::string records =
        "Ann Smith\r\n1 Main St\r\nSpringfield, IL 62701\r\n\r\n"
        "Bob Jones\r\n9 Elm Rd\r\nDover, DE 19901\r\n\r\n"
        "Carl Kent\r\n5 Oak Ave\r\nAustin, TX 73301\r\n";
    ASSERT_TRUE(orvtest::WriteFileBytes(data, records.data(), records.size()));

    PostMessageW(app.Main(), WM_COMMAND, ID_LIBRARY_IMPORT, 0);
    HWND open = WaitDesignerDialog(app, nullptr);
    ASSERT_NE(nullptr, open);
    ChooseFile(open, 2, data);  // the kinds: CSV ANSI, CSV UTF-8, text ANSI, ...
    HWND sheet = nullptr;
    // The wizard, once the file dialog is gone.
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(open); }, 10000));
    ASSERT_TRUE(ui::WaitFor([&] { return (sheet = designer::Dialog(app.Id())) != nullptr; }, 20000));
    ui::Settle(sheet);
    HWND list = GetDlgItem(CurrentPage(sheet), IDC_WIZ_LIST);
    ASSERT_TRUE(ui::WaitFor([&] { return SendMessageW(list, LB_GETCOUNT, 0, 0) == 3; }));
    SendMessageW(list, LB_SETSEL, TRUE, 0);  // sorted: Ann Smith, Bob Jones, Carl Kent
    SendMessageW(list, LB_SETSEL, TRUE, 2);
    ASSERT_NO_FATAL_FAILURE(FinishImport(sheet, 2));
    EXPECT_TRUE(app.Close());

    const std::string dump = Dump();
    for (const char* expected : {"label Ann Smith ", "a8=Springfield", "label Carl Kent ", "a8=Austin"})
        EXPECT_NE(std::string::npos, dump.find(expected)) << expected << "\n" << dump;
    EXPECT_EQ(std::string::npos, dump.find("label Bob Jones")) << dump;
}

// ---- The corpus of data files through every road --------------------------------------

// One variant of the corpus (data/tests/corpus.py): the file, the text a
// client sends, and the rows the grid must show as Python's csv module reads
// the file, with what a road must tell of each.
struct CorpusRow {
    uint32_t first = 0, last = 0;
    std::string needs;  // c cut, l values past 22, n NUL left out
    std::vector<std::wstring> values;
};
struct CorpusVariant {
    std::string name;
    bool roads = false, sent = false, notText = false;
    bool text = false;  // a text data file: its rows are its records' names
    bool missing = false;  // the folder named holds no variant the roads read
    std::vector<CorpusRow> rows;
    std::vector<CorpusRow> utf8Rows;  // of the bytes read as UTF-8 when they are not
};
void PrintTo(const CorpusVariant& v, std::ostream* os) { *os << v.name; }

std::wstring CorpusFolder() {
    const char* dir = getenv("ORV_CORPUS");
    if (!dir || !*dir) return std::wstring();
    std::wstring path = L"Z:" + orvtest::Widen(dir);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path + L"\\";
}

std::wstring CorpusUnescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 >= field.size()) {
            out += field[i];
            continue;
        }
        const char c = field[++i];
        out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'x' ? '\x1F' : c;
    }
    return orvtest::Widen(out);
}

// The variants of the folder ORV_CORPUS names (none without it). A folder
// named that holds none gives one variant that fails, not a run of none.
std::vector<CorpusVariant> CorpusVariants() {
    std::vector<CorpusVariant> variants;
    const std::wstring folder = CorpusFolder();
    if (folder.empty()) return variants;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*.expect").c_str(), &found);
    for (bool more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileW(find, &found)) {
        CorpusVariant v;
        std::wstring file = found.cFileName;
        v.name = orvtest::Narrow(file.substr(0, file.size() - 7));
        const std::vector<unsigned char> bytes = orvtest::ReadFileBytes(folder + file);
        std::string text(bytes.begin(), bytes.end());
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            if (line == "roads") v.roads = true;
            if (line == "sent") v.sent = true;
            if (line == "nottext") v.notText = true;
            if (line == "text") v.text = true;
            const size_t head = line.compare(0, 4, "row ") == 0 ? 4 : line.compare(0, 8, "utf8row ") == 0 ? 8 : 0;
            if (!head) continue;
            CorpusRow row;
            char needs[8] = {};
            int used = 0;
            sscanf(line.c_str() + head, "%u %u %7s %n", &row.first, &row.last, needs, &used);
            row.needs = needs;
            const std::string values = line.substr(head + static_cast<size_t>(used));
            for (size_t p = 0;;) {
                const size_t sep = values.find('\x1F', p);
                row.values.push_back(CorpusUnescape(values.substr(p, sep == std::string::npos ? std::string::npos : sep - p)));
                if (sep == std::string::npos) break;
                p = sep + 1;
            }
            (head == 4 ? v.rows : v.utf8Rows).push_back(row);
        }
        if (v.roads) variants.push_back(v);
    }
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    std::sort(variants.begin(), variants.end(), [](const CorpusVariant& a, const CorpusVariant& b) { return a.name < b.name; });
    if (variants.empty()) {
        CorpusVariant none;
        none.name = "no_variant";
        none.missing = true;
        variants.push_back(none);
    }
    return variants;
}

// What a road showed: the boxes' texts in order, and the grid's rows.
struct RoadSeen {
    std::vector<std::wstring> boxes;
    bool grid = false;
    std::vector<std::vector<std::wstring>> rows;
};

// The user of a road: answers each box of the designer (Yes where it asks,
// else OK) until the grid shows, reads the grid and cancels it. Without a
// grid to come, until the designer has been quiet a while after a box.
RoadSeen Watch(designer::Process& app, bool gridComes) {
    RoadSeen seen;
    int quiet = 0;
    for (const DWORD start = GetTickCount(); GetTickCount() - start < 30000;) {
        HWND dlg = designer::Dialog(app.Id());
        if (!dlg) {
            if (!gridComes && !seen.boxes.empty() && ++quiet > 40) break;
            ui::PumpFor(25);
            continue;
        }
        quiet = 0;
        if (GetDlgItem(dlg, 1003)) {
            ui::Settle(dlg);
            seen.grid = true;
            seen.rows = GridRows(app, dlg);
            EXPECT_TRUE(ui::ClickItemAndWait(dlg, 1001, [&] { return !IsWindow(dlg); }));
            break;
        }
        if (HWND text = GetDlgItem(dlg, 0xFFFF)) {
            ui::Settle(dlg);
            seen.boxes.push_back(ui::ControlText(text));
            const int answer = GetDlgItem(dlg, IDYES) ? IDYES : IDOK;
            EXPECT_TRUE(ui::ClickItemAndWait(dlg, answer, [&] { return !IsWindow(dlg); }));
            continue;
        }
        ui::PumpFor(25);
    }
    return seen;
}

// The user of a record list (the Import and Merge Print wizards): answers
// each box of the designer as Watch does until the wizard's list shows the
// records and stays so a while, reads the list as rows of one value and
// cancels the wizard.
RoadSeen WatchList(designer::Process& app) {
    RoadSeen seen;
    HWND sheet = nullptr;
    int quiet = 0;
    for (const DWORD start = GetTickCount(); GetTickCount() - start < 30000;) {
        HWND box = nullptr;
        for (HWND w : designer::Windows(app.Id()))
            if (GetDlgItem(w, 0xFFFF)) box = w;
        if (box) {
            quiet = 0;
            ui::Settle(box);
            seen.boxes.push_back(ui::ControlText(GetDlgItem(box, 0xFFFF)));
            const int answer = GetDlgItem(box, IDYES) ? IDYES : IDOK;
            EXPECT_TRUE(ui::ClickItemAndWait(box, answer, [&] { return !IsWindow(box); }));
            continue;
        }
        for (HWND w : designer::Windows(app.Id()))
            if (CurrentPage(w)) sheet = w;
        HWND list = sheet ? GetDlgItem(CurrentPage(sheet), IDC_WIZ_LIST) : nullptr;
        if (list && ++quiet > 20) {
            for (const std::wstring& item : ListItems(list)) seen.rows.push_back({item});
            seen.grid = !seen.rows.empty();
            break;
        }
        ui::PumpFor(25);
    }
    if (sheet) {
        PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(sheet); }, 10000));
    }
    return seen;
}

// What a box tells, by its English text; in the order the roads tell.
const char* const kToldOrder[] = {"nottext", "none", "utf8", "problem", "encoding", "long", "joined", "cut", "changed"};
std::string KindOf(const std::wstring& box) {
    const struct {
        const wchar_t* says;
        const char* kind;
    } kinds[] = {{L"is not a text file", "nottext"}, {L"no values", "none"},
                 {L"chosen as an ANSI file", "utf8"}, {L"has a quotation mark", "problem"},
                 {L"is not UTF-8 text", "encoding"},  {L"begins with the mark of UTF-8", "encoding"},
                 {L"more than 22 values", "long"},
                 {L"more than one line", "joined"},   {L"longer than a field holds", "cut"},
                 {L"NUL characters", "changed"}};
    for (const auto& k : kinds)
        if (box.find(k.says) != std::wstring::npos) return k.kind;
    return "other: " + orvtest::Narrow(box);
}

// Whether a box names the record that begins on line: in its list of lines
// ("lines: 2, 4-6"), or in a list cut short ("..., ... (n)") of all n
// records that need the telling.
bool Names(const std::wstring& box, uint32_t line, size_t needing) {
    const size_t at = box.rfind(L": ");
    if (at == std::wstring::npos) return false;
    const std::wstring list = box.substr(at + 2);
    if (list.find(L"... (" + std::to_wstring(needing) + L")") != std::wstring::npos) return true;
    for (size_t p = 0; p < list.size();) {
        if (wcstoul(list.c_str() + p, nullptr, 10) == line) return true;
        const size_t comma = list.find(L", ", p);
        if (comma == std::wstring::npos) break;
        p = comma + 2;
    }
    return false;
}

// What is wrong with what a road showed of a variant. A record list may be
// sorted: its rows are compared in the order of the variant's.
std::vector<std::string> Judge(const CorpusVariant& told, RoadSeen seen) {
    // Text asked about as no UTF-8 is compared with that reading of its bytes.
    CorpusVariant v = told;
    for (const std::wstring& box : seen.boxes)
        if (KindOf(box) == "encoding" && !v.utf8Rows.empty()) v.rows = v.utf8Rows;
    if (v.text) {
        std::vector<std::vector<std::wstring>> ordered;
        for (const CorpusRow& row : v.rows) {
            auto at = std::find(seen.rows.begin(), seen.rows.end(), row.values);
            if (at == seen.rows.end()) break;
            ordered.push_back(*at);
            seen.rows.erase(at);
        }
        ordered.insert(ordered.end(), seen.rows.begin(), seen.rows.end());
        seen.rows = ordered;
    }
    std::vector<std::string> faults;
    std::vector<std::string> kinds;
    size_t order = 0;
    for (const std::wstring& box : seen.boxes) {
        kinds.push_back(KindOf(box));
        const auto at = std::find(std::begin(kToldOrder), std::end(kToldOrder), kinds.back());
        if (at == std::end(kToldOrder) || static_cast<size_t>(at - std::begin(kToldOrder)) < order)
            faults.push_back("box out of the telling order: " + kinds.back());
        else
            order = static_cast<size_t>(at - std::begin(kToldOrder));
    }
    if (v.notText || v.rows.empty()) {
        const char* want = v.notText ? "nottext" : "none";
        if (seen.grid || kinds != std::vector<std::string>{want}) faults.push_back(std::string("not said: ") + want);
        return faults;
    }
    if (!seen.grid) return {"no grid"};
    // A box tells of a difference; it never lets a row go unread: every row
    // is compared with the reading the boxes describe.
    const size_t compared = v.rows.size();
    if (seen.rows.size() != v.rows.size())
        faults.push_back(std::to_string(seen.rows.size()) + " rows, Python reads " + std::to_string(v.rows.size()));
    for (size_t i = 0; i < compared; ++i)
        if (i >= seen.rows.size() || seen.rows[i] != v.rows[i].values) {
            faults.push_back("the row of line " + std::to_string(v.rows[i].first) + " differs: " +
                             orvtest::Narrow(i < seen.rows.size() && !seen.rows[i].empty() ? seen.rows[i][0] : L"?"));
            break;
        }
    const struct {
        char letter;
        const char* kind;
    } needs[] = {{'c', "cut"}, {'l', "long"}, {'n', "changed"}};
    for (const auto& need : needs) {
        size_t needing = 0;
        for (const CorpusRow& row : v.rows) needing += row.needs.find(need.letter) != std::string::npos;
        for (size_t i = 0; i < compared; ++i) {
            if (v.rows[i].needs.find(need.letter) == std::string::npos) continue;
            bool told = false;
            for (size_t b = 0; b < seen.boxes.size(); ++b)
                told = told || (kinds[b] == need.kind && Names(seen.boxes[b], v.rows[i].first, needing));
            if (!told) faults.push_back(std::string(need.kind) + " of line " + std::to_string(v.rows[i].first) + " untold");
        }
    }
    return faults;
}

// The designer over a library of its own, fed the corpus through each road:
// the Import command with the file chosen as CSV (ANSI) and as CSV (UTF-8),
// a DDE client's ImportCSVData, and the capture library's CaptureData.
class CorpusRoads : public ::testing::TestWithParam<CorpusVariant> {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(designer::PreparePrefix());
        const std::wstring library = orvtest::MakeTempDir(L"corpus-designer") + L"labels.ovl";
        {
            Library lib(library.c_str(), LIBRARY_LABELS);
            ASSERT_TRUE(lib.Create());
            lib.Close();
        }
        app_ = new designer::Process();
        ASSERT_TRUE(app_->Start(L"\"" + library + L"\""));
        ASSERT_TRUE(app_->WaitAnswering());
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }
    static designer::Process* app_;
};
designer::Process* CorpusRoads::app_ = nullptr;

TEST_P(CorpusRoads, EveryRoadShowsWhatPythonReadsOrTells) {
    const CorpusVariant& v = GetParam();
    ASSERT_FALSE(v.missing) << "no variant for the roads in " << orvtest::Narrow(CorpusFolder());
    ASSERT_NE(nullptr, app_);
    const std::wstring folder = CorpusFolder();
    const std::wstring file = folder + orvtest::Widen(v.name) + (v.text ? L".txt" : L".csv");
    const bool gridComes = !v.notText && !v.rows.empty();
    std::vector<std::pair<std::string, RoadSeen>> roads;
    if (v.text) {
        for (int filter : {2, 3}) {  // text (ANSI), text (UTF-8)
            PostMessageW(app_->Main(), WM_COMMAND, ID_LIBRARY_IMPORT, 0);
            HWND open = WaitDesignerDialog(*app_, nullptr);
            ASSERT_NE(nullptr, open);
            ChooseFile(open, filter, file);
            ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(open); }, 10000));
            roads.emplace_back(filter == 2 ? "Import as text (ANSI)" : "Import as text (UTF-8)", WatchList(*app_));
        }
        // Merge Print: its introduction, the type (text ANSI, the first),
        // then the file.
        PostMessageW(app_->Main(), WM_COMMAND, ID_FILE_MERGE_PRINT, 0);
        HWND sheet = nullptr;
        ASSERT_TRUE(ui::WaitFor([&] { return (sheet = designer::Dialog(app_->Id())) != nullptr && CurrentPage(sheet); }));
        ui::Settle(sheet);
        for (int page = 0; page < 2; ++page) {
            HWND before = CurrentPage(sheet);
            ASSERT_TRUE(ui::KeyAndWait(sheet, VK_RETURN, {}, [&] { return CurrentPage(sheet) != before; }));
        }
        ASSERT_TRUE(ui::TypeOver(GetDlgItem(CurrentPage(sheet), IDC_WIZ_PATH), file));
        HWND filePage = CurrentPage(sheet);
        ui::KeyAndWait(sheet, VK_RETURN, {},
                     [&] { return CurrentPage(sheet) != filePage || designer::Dialog(app_->Id(), sheet); });
        roads.emplace_back("Merge Print", WatchList(*app_));
    }
    for (int filter : {0, 1}) {  // CSV (ANSI), CSV (UTF-8)
        if (v.text) break;
        PostMessageW(app_->Main(), WM_COMMAND, ID_LIBRARY_IMPORT, 0);
        HWND open = WaitDesignerDialog(*app_, nullptr);
        ASSERT_NE(nullptr, open);
        ChooseFile(open, filter, file);
        ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(open); }, 10000));
        roads.emplace_back(filter ? "Import as UTF-8" : "Import as ANSI", Watch(*app_, gridComes));
    }
    std::wstring text;
    if (v.sent) {
        const std::vector<unsigned char> bytes = orvtest::ReadFileBytes(folder + orvtest::Widen(v.name) + L".sent");
        text.assign(bytes.size() / 2, L'\0');
        if (!text.empty()) memcpy(&text[0], bytes.data(), text.size() * 2);
    }
    // Wine delivers a DDE execute unchanged only while every character is
    // U+00FF or below (a limit of Wine's, not of the roads): texts beyond it
    // go by file only.
    const bool latin1 = std::all_of(text.begin(), text.end(), [](wchar_t c) { return c <= 0xFF; });
    if (v.sent && latin1) {
        // A client ends its last line, as the capture library does.
        std::wstring ended = text;
        if (!ended.empty() && ended.back() != L'\n' && ended.back() != L'\r') ended += L"\r\n";
        {
            Conversation talk;
            ASSERT_TRUE(talk.Connected());
            ASSERT_TRUE(ui::WaitFor([&] { return talk.Execute(L"[ImportCSVData(\"Options=0\r\n" + ended + L"\")]", 5000); },
                                    10000));
            roads.emplace_back("a client's ImportCSVData", Watch(*app_, gridComes));
        }
        int captured = -1;
        std::thread capture([&] { captured = CaptureData(text.c_str(), 0); });
        roads.emplace_back("the capture library", Watch(*app_, gridComes));
        capture.join();
        EXPECT_EQ(1, captured);
    }
    for (const auto& road : roads) EXPECT_EQ(Judge(v, road.second), std::vector<std::string>{}) << road.first;
    // The roads that read the text as what it is show the same rows and tell
    // the same (only a file is asked about its encoding).
    const RoadSeen* first = nullptr;
    std::vector<std::string> firstKinds;
    for (const auto& road : roads) {
        std::vector<std::string> kinds;
        for (const std::wstring& box : road.second.boxes)
            if (KindOf(box) != "utf8") kinds.push_back(KindOf(box));
        if (std::find(kinds.begin(), kinds.end(), "encoding") != kinds.end()) continue;
        if (!first) {
            first = &road.second;
            firstKinds = kinds;
            continue;
        }
        auto firstRows = first->rows, rows = road.second.rows;
        if (v.text) {  // a record list may be sorted
            std::sort(firstRows.begin(), firstRows.end());
            std::sort(rows.begin(), rows.end());
        }
        EXPECT_EQ(firstRows, rows) << road.first;
        EXPECT_EQ(firstKinds, kinds) << road.first;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusRoads, ::testing::ValuesIn(CorpusVariants()),
                         [](const ::testing::TestParamInfo<CorpusVariant>& info) {
                             std::string name;
                             for (char c : info.param.name) name += isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusRoads);

}  // namespace
