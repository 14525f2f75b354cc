// The DDE command server in this process over a recording designer, driven
// by a second process (DDECLIENT) through real DDEML conversations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ContactRecord.h"
#include "DataRecorder.h"
#include "DdeServer.h"
#include "ImportRead.h"
#include "OrvBoxRecorder.h"
#include "OrvCap32.h"
#include "OrvTest.h"
#include "ParseCSV.h"
#include "UiInput.h"

namespace {

struct Client {
    PROCESS_INFORMATION pi = {};
    std::wstring results;
};

HDDEDATA CALLBACK QuietCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

// A client on a thread of its own, as another program's: it connects, sends
// its commands, each with its time-out, and ends the conversation. For each
// command the status word (0 when not answered in time) and when the
// answer came.
class ClientThread {
public:
    struct Answer {
        DWORD status;
        DWORD ms;     // from sending to the answer
        DWORD endAt;  // GetTickCount at the answer
        bool Acked() const { return (status & DDE_FACK) != 0; }
        bool Busy() const { return (status & DDE_FBUSY) != 0 && !(status & DDE_FACK); }
    };
    explicit ClientThread(std::vector<std::pair<std::wstring, DWORD>> commands)
        : commands_(std::move(commands)), thread_([this] { Run(); }) {}
    ~ClientThread() { thread_.join(); }
    bool Done() const { return done_; }
    bool connected = false;
    std::vector<Answer> answers;

private:
    void Run() {
        DWORD instance = 0;
        if (DdeInitializeW(&instance, QuietCallback, APPCMD_CLIENTONLY | CBF_SKIP_ALLNOTIFICATIONS, 0) ==
            DMLERR_NO_ERROR) {
            HSZ service = DdeCreateStringHandleW(instance, L"Kalto_ORV_Server", CP_WINUNICODE);
            HSZ topic = DdeCreateStringHandleW(instance, L"Label", CP_WINUNICODE);
            HCONV conv = DdeConnect(instance, service, topic, nullptr);
            connected = conv != nullptr;
            for (const auto& c : commands_) {
                if (!conv) break;
                const DWORD start = GetTickCount();
                DWORD status = 0;
                // Only the status word tells: a refusal as busy returns 0,
                // one as not processed (under Wine) a result.
                DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<wchar_t*>(c.first.c_str())),
                                     static_cast<DWORD>((c.first.size() + 1) * sizeof(wchar_t)), conv, nullptr, 0,
                                     XTYP_EXECUTE, c.second, &status);
                const DWORD end = GetTickCount();
                answers.push_back(Answer{status, end - start, end});
            }
            if (conv) DdeDisconnect(conv);
            DdeFreeStringHandle(instance, service);
            DdeFreeStringHandle(instance, topic);
            DdeUninitialize(instance);
        }
        done_ = true;
    }
    std::vector<std::pair<std::wstring, DWORD>> commands_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class DdeServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = orvtest::MakeTempDir(L"dde");
        library = dir + L"labels.ovl";
        {
            Library formats(library.c_str(), LIBRARY_FORMATS);
            ASSERT_TRUE(formats.Create());
            ASSERT_TRUE(formats.ReadIndex());
            auto big = FixtureLabel::Make(L"Big");
            big->Add(OBJECT_KIND_ADDRESS_TEXT, L"format");
            ASSERT_TRUE(formats.WriteLabel(big.get()));
            formats.Close();
        }
        wcscpy(designer.settings.szLibrary, library.c_str());
        CopyTextField(designer.label->Header().szName, LIBRARY_NAME_CHARS, L"Current");
        designer.label->Add(OBJECT_KIND_ADDRESS_TEXT, L"first");
        designer.label->Add(3, L"");
        designer.label->Add(OBJECT_KIND_ADDRESS_TEXT, L"old text");
        designer.label->SwapContact(std::make_unique<ContactRecord>());
        ASSERT_TRUE(server.Start());
    }

    // Starts a client on the commands; the server answers while this thread
    // pumps messages in Wait.
    Client Start(const std::vector<std::string>& commands, int holdMs = 0) {
        static int n = 0;
        std::wstring in = dir + L"cmd" + std::to_wstring(++n) + L".txt";
        Client c;
        c.results = dir + L"out" + std::to_wstring(n) + L".txt";
        std::string text;
        for (const auto& cmd : commands) text += cmd + "\n";
        EXPECT_TRUE(orvtest::WriteFileBytes(in, text.data(), text.size()));
        std::wstring cmdLine = L"\"" + orvtest::ProgramDir() + L"DDECLIENT.EXE\" \"" + in + L"\" \"" + c.results +
                               L"\" " + std::to_wstring(holdMs);
        DWORD error = 0;
        EXPECT_TRUE(orvtest::StartProcess(nullptr, cmdLine, nullptr, &c.pi, &error))
            << "DDECLIENT.EXE did not start, error " << error;
        return c;
    }

    // Serves the conversation (this thread's messages) until the process or
    // thread ends.
    static void ServeUntilEnded(HANDLE handle, DWORD ms) {
        ui::PumpUntil([&] { return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; }, ms);
    }

    // Serves until the client has ended and nothing it sent waits any more:
    // under Wine a client may take an earlier command's late answer for its
    // last one's and end while that command still waits behind a print.
    std::vector<std::string> Wait(Client& c) {
        if (!c.pi.hProcess) return {};
        ui::PumpUntil([&] { return WaitForSingleObject(c.pi.hProcess, 0) == WAIT_OBJECT_0 && !server.Holding(); },
                      60000);
        CloseHandle(c.pi.hProcess);
        CloseHandle(c.pi.hThread);
        std::vector<unsigned char> bytes = orvtest::ReadFileBytes(c.results);
        std::vector<std::string> lines;
        std::string line;
        for (unsigned char b : bytes) {
            if (b == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += static_cast<char>(b);
            }
        }
        return lines;
    }

    // One conversation: "connected" and one result per command.
    std::vector<std::string> Run(const std::vector<std::string>& commands) {
        Client c = Start(commands);
        std::vector<std::string> r = Wait(c);
        if (!r.empty() && r[0] == "connected") r.erase(r.begin());
        return r;
    }

    // Serves until the client thread is done and what it asked for is over.
    void Serve(const ClientThread& client, DWORD ms = 30000) {
        ui::PumpUntil([&] { return client.Done() && !server.Importing() && !server.Holding(); }, ms);
    }

    std::wstring TextOf(int slot) { return designer.label->At(slot)->Text(); }
    bool Logged(const std::wstring& line) {
        for (const auto& l : designer.shell.log)
            if (l.text == line) return true;
        return false;
    }

    std::wstring dir, library;
    RecorderDesigner designer;
    DdeServer server{designer};
    OrvBoxRecorder boxes;
};

TEST_F(DdeServerTest, SetTextFromTheCaptureLibraryFillsTheLastTextObject) {
    ASSERT_EQ(
        Run({"[settext(\"Ann Smith\\r\\n12 Main St\\r\\nSpringfield, IL 62704\")]", "[SETTEXT (\"say \"\"hi\"\"\")]"}),
        (std::vector<std::string>{"ack", "ack"}));
    EXPECT_EQ(TextOf(2), L"say \"hi\"");
    EXPECT_EQ(TextOf(0), L"first");
    EXPECT_EQ(designer.label->commits, 2);
    EXPECT_EQ(designer.label->events[0], L"settext+formats Ann Smith\r\n12 Main St\r\nSpringfield, IL 62704");
    // The first commit rebuilt the contact record from the two lines' text.
    ASSERT_TRUE(designer.label->Contact());
    EXPECT_TRUE(Logged(L"DDE connected\n"));
    EXPECT_TRUE(Logged(L"DDE disconnected\n"));
    EXPECT_TRUE(Logged(L"  fProcessed = TRUE"));
}

TEST_F(DdeServerTest, CommandLanguageTable) {
    struct Case {
        std::string command;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"settext(\"x\")", "nack"},            // no leading bracket
        {"[Settext  (\"x\")]", "ack"},         // blanks before the bracket
        {"[SetText(\"unbalanced", "nack"},     // a string never closed is refused
        {"[SetText(\"unclosed)]", "nack"},     // what follows it is no text
        {"[text(\"say \"\"hi\"\")]", "nack"},  // a doubled quote closes nothing
        {"[ApplyFormat(\"Format A)]", "nack"},
        {"[text(\"a\"", "ack"},           // no closing brackets
        {"[]", "nack"},                   // the empty name is an entry without a handler
        {"[Frobnicate(\"x\")]", "nack"},  // not in the table
        {"[clipboardgraphic]", "nack"},   // in the table, no handler
        {"[Open(\"x\")]", "nack"},
        {"[SetFont(\"Arial\")]", "nack"},
        {"[SetLibrary(\"C:\\\\x.ovl\")]", "nack"},
        {"[text2(\"x\")]", "ack"},  // a digit ends the name: "text" with an empty argument
        {"[line(7)]", "ack"},       // unquoted: 0
        {"[line(\"19\")]", "ack"},
        {"[line(\"20\")]", "nack"},
        {"[line(\"-1\")]", "nack"},
        {"[cleargraphic]", "ack"},
        {"[clear]", "ack"},
        {"[New]", "ack"},
    };
    std::vector<std::string> commands;
    for (const auto& c : cases) commands.push_back(c.command);
    std::vector<std::string> results = Run(commands);
    ASSERT_EQ(results.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(results[i], cases[i].result) << cases[i].command;
    EXPECT_TRUE(Logged(L"Invalid DDE command 'settext(\"x\")'\n"));
    EXPECT_EQ(designer.label->events.back(), L"clear");
}

TEST_F(DdeServerTest, LineTable) {
    EXPECT_EQ(Run({"[text(\"a\")]", "[text(\"b\")]", "[line(\"0\")]", "[text(\"c\")]"}),
              (std::vector<std::string>{"ack", "ack", "ack", "ack"}));
    EXPECT_EQ(TextOf(2), L"c\r\nb\r\n");

    // Twenty lines fill the table; then text and SetText wait for cleartext or line.
    std::vector<std::string> cmds;
    for (int i = 0; i < 20; ++i) cmds.push_back("[AddText(\"l" + std::to_string(i) + "\")]");
    cmds.insert(cmds.end(), {"[text(\"x\")]", "[SetText(\"x\")]", "[cleartext]", "[text(\"y\")]"});
    std::vector<std::string> r = Run(cmds);
    ASSERT_EQ(r.size(), 24u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(r[i], "ack");
    EXPECT_EQ(r[20], "nack");
    EXPECT_EQ(r[21], "nack");
    EXPECT_EQ(r[22], "ack");
    EXPECT_EQ(r[23], "ack");
    EXPECT_EQ(TextOf(2), L"y\r\n");
}

TEST_F(DdeServerTest, OverlongArgumentsAreCut) {
    std::string longText(5000, 'q');
    EXPECT_EQ(Run({"[SetText(\"" + longText + "\")]", "[text(\"" + std::string(100, 'w') + "\")]"}),
              (std::vector<std::string>{"ack", "ack"}));
    // SetText keeps 3239 characters; a line of the table 78 and its CR LF.
    EXPECT_EQ(designer.label->events[0].size(), std::wstring(L"settext+formats ").size() + 3239);
    EXPECT_EQ(TextOf(2), std::wstring(78, L'w') + L"\r\n");
}

TEST_F(DdeServerTest, CloseDetachesUntilTheNextConversation) {
    EXPECT_EQ(Run({"[print]", "[Close]", "[Print]", "[text(\"x\")]"}),
              (std::vector<std::string>{"ack", "ack", "nack", "nack"}));
    ASSERT_EQ(designer.prints.size(), 1u);
    EXPECT_EQ(designer.prints[0].name, L"Current");
    EXPECT_EQ(designer.prints[0].owner, nullptr);
    EXPECT_EQ(Run({"[Print]"}), (std::vector<std::string>{"ack"}));
    EXPECT_EQ(designer.prints.size(), 2u);
}

TEST_F(DdeServerTest, ALabelWithoutAddressTextTakesNoText) {
    designer.label.reset(new RecorderLabel(&designer.shell));
    designer.label->Add(1, L"plain");
    EXPECT_EQ(Run({"[text(\"a\")]", "[SetText(\"a\")]", "[cleartext]", "[clipboardtext]", "[cleargraphic]", "[print]"}),
              (std::vector<std::string>{"nack", "nack", "nack", "nack", "nack", "ack"}));
}

TEST_F(DdeServerTest, ClipboardTextReplacesTheTextAndRebuildsTheContact) {
    designer.label->clipboard = L"Bob Jones\r\n1 High St\r\nBoston, MA 02101";
    designer.label->Contact()->SetField(CF_COMPANY, L"Old Co");
    EXPECT_EQ(Run({"[SetTextFromClipboard]"}), (std::vector<std::string>{"ack"}));
    EXPECT_EQ(TextOf(2), designer.label->clipboard);
    EXPECT_EQ(designer.label->commits, 1);
    EXPECT_STREQ(designer.label->Contact()->address[CF_COMPANY], L"");
}

// A print waits (here 1.5 s, pumping messages as the hand-over does) and
// its client gives up after 0.2 s and sends on: what it sends waits for the
// print and runs after it, in order. Each print has the text set before it.
// The designer stays busy a second after each print: the client, which
// under Wine takes an earlier command's late answer for its last one's, has
// ended by then, and what it sent last still runs.
TEST_F(DdeServerTest, CommandsSentDuringAPrintWaitForIt) {
    static RecorderDesigner* busyOne;
    busyOne = &designer;
    // The text of the object the commands fill, as each print began and ended.
    std::vector<std::wstring> printed, afterWaiting;
    designer.whilePrinting = [&] {
        printed.push_back(TextOf(2));
        ui::PumpFor(1500);  // the print's own length
        afterWaiting.push_back(TextOf(2));
        designer.busy = true;
        SetTimer(nullptr, 0, 1000, [](HWND, UINT, UINT_PTR timer, DWORD) {
            KillTimer(nullptr, timer);
            busyOne->busy = false;
        });
    };
    std::vector<std::string> r =
        Run({"[SetText(\"FIRST\")]", "!wait 200 [print]", "[SetText(\"SECOND\")]", "!wait 200 [print]", "[cleartext]"});
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0], "ack");
    EXPECT_EQ(r[1], "nack") << "the client gave up on the print";
    EXPECT_EQ(printed, (std::vector<std::wstring>{L"FIRST", L"SECOND"}));
    EXPECT_EQ(afterWaiting, (std::vector<std::wstring>{L"FIRST", L"SECOND"}));
    EXPECT_EQ(TextOf(2), L"");
}

// A print hands its job over through a DDE conversation of its own, whose
// connect asks every window, the waiting client's too: it is answered while
// the client still waits for the print's answer (held, the client would give
// up first and see no acknowledgement).
TEST_F(DdeServerTest, APrintThatConnectsElsewhereIsNotHeldByTheWaitingClient) {
    designer.whilePrinting = [&] {
        DWORD instance = 0;
        ASSERT_EQ(static_cast<UINT>(DMLERR_NO_ERROR),
                  DdeInitializeW(&instance, QuietCallback, APPCMD_CLIENTONLY | CBF_SKIP_ALLNOTIFICATIONS, 0));
        HSZ name = DdeCreateStringHandleW(instance, L"Orv_No_Such_Service", CP_WINUNICODE);
        HCONV conv = DdeConnect(instance, name, name, nullptr);
        if (conv) DdeDisconnect(conv);
        DdeFreeStringHandle(instance, name);
        DdeUninitialize(instance);
    };
    EXPECT_EQ(Run({"[print]"}), (std::vector<std::string>{"ack"}));
}

// A client whose process ends during a command never leaves the
// conversation: the next client is served all the same.
TEST_F(DdeServerTest, AClientThatDiesDuringACommandLeavesTheServerServing) {
    Client dying = Start({"!wait 300 [print]"}, 10000);
    designer.whilePrinting = [&] {
        ui::PumpFor(600);  // the print's own length, past the client's patience
        TerminateProcess(dying.pi.hProcess, 1);
        WaitForSingleObject(dying.pi.hProcess, 10000);
        ui::PumpFor(300);
    };
    Wait(dying);
    ASSERT_EQ(designer.prints.size(), 1u);
    EXPECT_EQ(Run({"[text(\"after\")]"}), (std::vector<std::string>{"ack"}));
    EXPECT_EQ(TextOf(2), L"after\r\n");
}

TEST_F(DdeServerTest, ApplyFormatReadsTheLibraryOfTheConversation) {
    EXPECT_EQ(Run({"[ApplyFormat(\"Big\")]", "[ApplyFormat(\"Missing\")]"}), (std::vector<std::string>{"ack", "nack"}));
    EXPECT_EQ(designer.formatsApplied, (std::vector<std::wstring>{L"Big", L"Missing"}));
    EXPECT_TRUE(Logged(L"DDE applying format 'Big'\n"));
    wcscpy(designer.settings.szLibrary, (dir + L"none.ovl").c_str());
    EXPECT_EQ(Run({"[ApplyFormat(\"Big\")]"}), (std::vector<std::string>{"nack"}));
}

TEST_F(DdeServerTest, ImportCsvDataOpensTheGridOverTheRows) {
    designer.gridAnswer = [](const RecorderDesigner::Grid&, DWORD*, std::wstring*) { return SG_RESULT_CANCEL; };
    EXPECT_EQ(
        Run({"[ImportCSVData(\"Options=2\\r\\nName,City\\r\\nAnn,Rome\\r\\n\")]",
             "[SetData(\"Options=516\\r\\nDRIVER={x};DBQ=C:\\\\secret.db\\r\\n\")]", "[ImportCSVData(Ann,Rome)]"}),
        (std::vector<std::string>{"ack", "ack", "ack"}));
    // The last grid may open after the client has gone.
    ui::PumpUntil([&] { return !server.Importing(); }, 10000);
    ASSERT_EQ(designer.grids.size(), 3u);
    for (const auto& grid : designer.grids) EXPECT_EQ(grid.modal, 1) << "the designer takes nothing else meanwhile";
    EXPECT_EQ(designer.grids[0].flags, 0x11Au);
    EXPECT_EQ(designer.grids[0].source, L"\"Name\",\"City\"\n\"Ann\",\"Rome\"");
    // Options asking for an ODBC source keep only the row options: the text
    // goes to the grid as CSV (here of semicolons), never opened as a data
    // source.
    EXPECT_EQ(designer.grids[1].flags, 0x11Cu);
    EXPECT_EQ(designer.grids[1].source, L"\"DRIVER={x}\",\"DBQ=C:\\secret.db\"");
    EXPECT_EQ(designer.grids[2].flags, 0x118u);
    EXPECT_EQ(designer.grids[2].source, L"\"Ann\",\"Rome\"");
}

// CSV text from the capture library (on a thread of its own, as from another
// program), its last record with or without a line break as the Office
// plugins write it, reaches the grid as the cells hold it.
TEST_F(DdeServerTest, CapturedCsvReachesTheGridWhole) {
    designer.gridAnswer = [](const RecorderDesigner::Grid&, DWORD*, std::wstring*) { return SG_RESULT_CANCEL; };
    using Rows = std::vector<std::vector<std::wstring>>;
    const struct {
        const char* name;
        std::wstring csv;
        Rows rows;
    } cases[] = {
        {"no final line break", L"\"Name\",\"City\"\r\n\"Ann\",\"Oslo\"", {{L"Name", L"City"}, {L"Ann", L"Oslo"}}},
        {"final CR LF", L"\"Name\",\"City\"\r\n\"Ann\",\"Oslo\"\r\n", {{L"Name", L"City"}, {L"Ann", L"Oslo"}}},
        {"final LF", L"\"Name\",\"City\"\n\"Ann\",\"Oslo\"\n", {{L"Name", L"City"}, {L"Ann", L"Oslo"}}},
        {"last value empty", L"\"Name\",\"City\"\r\n\"Ann\",", {{L"Name", L"City"}, {L"Ann", L""}}},
        {"quotes in the last value", L"\"Name\"\r\n\"say \"\"hi\"\"\"", {{L"Name"}, {L"say \"hi\""}}},
        {"one record", L"\"Ann\",\"Oslo\"", {{L"Ann", L"Oslo"}}},
        {"an empty first record (the top cell empty)", L"\r\n\"B2\"\r\n\"B3\"\r\n", {{L""}, {L"B2"}, {L"B3"}}},
        {"two empty first records: the first stays, the header row", L"\r\n\r\nB3\r\n", {{L""}, {L"B3"}}},
        {"blanks before a value are passed over, as in a file", L"  Ann, Oslo\r\n", {{L"Ann", L"Oslo"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct Call {
            const wchar_t* csv;
            int result;
        } call{c.csv.c_str(), -1};
        HANDLE thread = CreateThread(
            nullptr, 0,
            [](void* p) -> DWORD {
                auto* call = static_cast<Call*>(p);
                call->result = CaptureData(call->csv, 2);
                return 0;
            },
            &call, 0, nullptr);
        ASSERT_TRUE(thread);
        const size_t before = designer.grids.size();
        ServeUntilEnded(thread, 30000);
        CloseHandle(thread);
        ui::PumpUntil([&] { return !server.Importing(); }, 10000);
        EXPECT_EQ(1, call.result);
        ASSERT_EQ(before + 1, designer.grids.size());
        EXPECT_EQ(c.rows, importread::Rows(designer.grids.back().source))
            << orvtest::Narrow(designer.grids.back().source);
    }
}

// One conversation at a time: a second client meanwhile connects and is
// refused as busy at once, so that it can tell its user (nobody answering
// would make the capture library start a designer and wait for it).
TEST_F(DdeServerTest, OneConversationAtATimeAndNoPokes) {
    // A new Wine process can take seconds to start: the first one holds long.
    Client first = Start({"[text(\"a\")]"}, 10000);
    // Wait until the first client holds its conversation.
    ui::PumpUntil([&] { return server.Conversation() != nullptr; });
    ASSERT_TRUE(server.Conversation());
    ClientThread second({{L"[text(\"b\")]", 5000}, {L"[line(\"3\")]", 5000}});
    Serve(second);
    EXPECT_TRUE(second.connected);
    ASSERT_EQ(second.answers.size(), 2u);
    // Refused while the first holds the server (waiting, they would run).
    for (const auto& answer : second.answers) EXPECT_TRUE(answer.Busy()) << "status " << answer.status;
    EXPECT_TRUE(Logged(L"DDE command refused: the designer is busy with another client\n"));
    EXPECT_EQ(Wait(first), (std::vector<std::string>{"connected", "ack"}));
    EXPECT_EQ(TextOf(2), L"a\r\n");

    std::vector<std::string> r = Run({"!poke", "!raw [text(\"odd", "[text(\"z\")]"});
    ASSERT_EQ(r.size(), 3u);
    EXPECT_NE(r[0], "ack");
    EXPECT_EQ(r[2], "ack");
    // A block of odd size without its terminator is taken up to its last
    // whole character (or refused by DDEML); the conversation goes on.
    std::wstring text = TextOf(2);
    EXPECT_TRUE(text == L"z\r\n" || text == L"od\r\nz\r\n") << orvtest::Narrow(text);
}

// ImportCSVData is answered once its data is taken, well within a second
// (the capture library's patience); the grid opens after the answer and may
// stay open as long as the user likes. What the same conversation sends
// next waits until the grid is closed and then runs, in order.
TEST_F(DdeServerTest, ImportCsvDataAnswersBeforeItsGridAndWhatFollowsWaitsForIt) {
    std::wstring duringGrid;
    DWORD gridClosedAt = 0;
    designer.gridAnswer = [&](const RecorderDesigner::Grid&, DWORD*, std::wstring*) {
        ui::PumpFor(1500);  // the user looks at the rows
        duringGrid = TextOf(2);
        gridClosedAt = GetTickCount();
        return SG_RESULT_CANCEL;
    };
    ClientThread client({{L"[settext(\"before\")]", 5000},
                         {L"[ImportCSVData(\"Options=2\r\nName,City\r\nAnn,Rome\r\n\")]", 10000},
                         {L"[settext(\"after\")]", 10000},
                         {L"[AddText(\"last\")]", 10000}});
    Serve(client);
    ASSERT_TRUE(client.connected);
    ASSERT_EQ(client.answers.size(), 4u);
    EXPECT_TRUE(client.answers[1].Acked()) << "status " << client.answers[1].status;
    EXPECT_LT(client.answers[1].endAt, gridClosedAt) << "the import was answered only once the grid closed";
    EXPECT_TRUE(client.answers[2].Acked());
    EXPECT_GE(client.answers[2].endAt, gridClosedAt) << "answered while the grid was open";
    ASSERT_EQ(designer.grids.size(), 1u);
    EXPECT_EQ(designer.grids[0].source, L"\"Name\",\"City\"\n\"Ann\",\"Rome\"");
    EXPECT_TRUE(client.answers[3].Acked());
    EXPECT_EQ(duringGrid, L"before");
    const auto& events = designer.label->events;
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(std::vector<std::wstring>(events.end() - 2, events.end()),
              (std::vector<std::wstring>{L"settext+formats after", L"settext last\r\n"}))
        << "in the order sent";
    EXPECT_EQ(TextOf(2), L"last\r\n");
    EXPECT_EQ(designer.modal, 0);
}

// While a grid a client opened is up, another client (the next click in
// Office) connects at once and is refused at once as busy: no second grid,
// and the label stays as it was until the grid is closed.
TEST_F(DdeServerTest, AnotherClientIsRefusedAsBusyWhileTheGridIsOpen) {
    std::unique_ptr<ClientThread> second;
    std::wstring textAfterSecond;
    designer.gridAnswer = [&](const RecorderDesigner::Grid&, DWORD*, std::wstring*) {
        if (!second) {
            second.reset(new ClientThread({{L"[settext(\"intruder\")]", 5000},
                                           {L"[ImportCSVData(\"Options=2\r\nName\r\nBob\r\n\")]", 5000},
                                           {L"[print]", 5000},
                                           {L"[line(\"3\")]", 5000}}));
            ui::PumpUntil([&] { return second->Done(); }, 30000);
            textAfterSecond = TextOf(2);
        }
        return SG_RESULT_CANCEL;
    };
    ClientThread first({{L"[ImportCSVData(\"Options=2\r\nName\r\nAnn\r\n\")]", 10000}});
    Serve(first);
    ASSERT_TRUE(second);
    ui::PumpUntil([&] { return second->Done(); }, 30000);
    EXPECT_TRUE(first.answers.size() == 1 && first.answers[0].Acked());
    EXPECT_TRUE(second->connected);
    ASSERT_EQ(second->answers.size(), 4u);
    // Answered while the grid is open: refused, not held until it closes.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(second->answers[i].Busy()) << "command " << i << ": status " << second->answers[i].status;
    EXPECT_TRUE(second->answers[3].Acked()) << "line changes nothing of the label";
    EXPECT_EQ(designer.grids.size(), 1u);
    EXPECT_TRUE(designer.prints.empty());
    EXPECT_EQ(textAfterSecond, L"old text");
    ClientThread after({{L"[settext(\"after\")]", 5000}});
    Serve(after);
    EXPECT_TRUE(after.answers.size() == 1 && after.answers[0].Acked());
    EXPECT_EQ(TextOf(2), L"after");
}

// While the designer is busy (a dialog, a loop that borrows the label),
// what would change the label, the library or the printer is refused at
// once as busy; "line" and "Close" still run. Once it is free, commands run again.
TEST_F(DdeServerTest, CommandsThatChangeSomethingAreRefusedAtOnceWhileTheDesignerIsBusy) {
    designer.busy = true;
    const struct {
        const wchar_t* command;
        bool runs;
    } cases[] = {
        {L"[settext(\"x\")]", false},
        {L"[text(\"x\")]", false},
        {L"[AddText(\"x\")]", false},
        {L"[cleartext]", false},
        {L"[clear]", false},
        {L"[New]", false},
        {L"[clipboardtext]", false},
        {L"[cleargraphic]", false},
        {L"[print]", false},
        {L"[Print]", false},
        {L"[ApplyFormat(\"Big\")]", false},
        {L"[ImportCSVData(\"Options=2\r\nName\r\nAnn\r\n\")]", false},
        {L"[SetData(Ann)]", false},
        {L"[line(\"2\")]", true},
        {L"[Close]", true},
    };
    std::vector<std::pair<std::wstring, DWORD>> commands;
    for (const auto& c : cases) commands.push_back({c.command, 5000});
    ClientThread client(commands);
    Serve(client);
    ASSERT_EQ(client.answers.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(orvtest::Narrow(cases[i].command));
        EXPECT_EQ(cases[i].runs, client.answers[i].Acked()) << "status " << client.answers[i].status;
        EXPECT_EQ(!cases[i].runs, client.answers[i].Busy()) << "status " << client.answers[i].status;
    }
    EXPECT_EQ(TextOf(2), L"old text");
    EXPECT_TRUE(designer.prints.empty());
    EXPECT_TRUE(designer.grids.empty());
    EXPECT_TRUE(designer.formatsApplied.empty());
    EXPECT_TRUE(Logged(L"DDE command refused: the designer is busy\n"));

    designer.busy = false;
    ClientThread later({{L"[settext(\"free\")]", 5000}});
    Serve(later);
    EXPECT_TRUE(later.answers.size() == 1 && later.answers[0].Acked());
    EXPECT_EQ(TextOf(2), L"free");
}

// A client that dies while its print runs: the next client connects then,
// but its commands are refused as busy until that print is over; they never
// run into the label being printed, and the conversation of the print lives
// until the print is done with it.
TEST_F(DdeServerTest, ANewClientDuringADeadClientsCommandIsRefusedAsBusy) {
    Client dying = Start({"[settext(\"printed\")]", "!wait 300 [print]"}, 10000);
    std::unique_ptr<ClientThread> next;
    std::wstring printedEnd;
    designer.whilePrinting = [&] {
        ui::PumpFor(600);  // past the client's patience
        TerminateProcess(dying.pi.hProcess, 1);
        WaitForSingleObject(dying.pi.hProcess, 10000);
        next.reset(new ClientThread({{L"[settext(\"intruder\")]", 5000}}));
        ui::PumpUntil([&] { return next->Done(); }, 20000);
        printedEnd = TextOf(2);
    };
    Wait(dying);
    ASSERT_TRUE(next);
    ui::PumpUntil([&] { return next->Done(); }, 20000);
    ASSERT_EQ(designer.prints.size(), 1u);
    EXPECT_TRUE(next->connected);
    ASSERT_EQ(next->answers.size(), 1u);
    EXPECT_TRUE(next->answers[0].Busy()) << "status " << next->answers[0].status;
    EXPECT_EQ(printedEnd, L"printed") << "the label changed under the print";
    EXPECT_EQ(Run({"[text(\"after\")]"}), (std::vector<std::string>{"ack"}));
}

// A command that changes something keeps the user's side out while it runs
// (a print included: no print of the user's inside it), and the texts a
// client set are marked so (their shrink brings no notice); "line" and what
// is never processed do neither.
TEST_F(DdeServerTest, CommandsThatChangeSomethingRunModalAndMarkTheTextsTheySet) {
    const struct {
        const wchar_t* command;
        bool modal, marks;
    } cases[] = {
        {L"[settext(\"x\")]", true, true}, {L"[text(\"x\")]", true, true},          {L"[cleartext]", true, true},
        {L"[clear]", true, true},          {L"[ApplyFormat(\"Big\")]", true, true}, {L"[print]", true, false},
        {L"[cleargraphic]", true, false},  {L"[line(\"2\")]", false, false},        {L"[Open]", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(orvtest::Narrow(c.command));
        const int commandsBefore = designer.commandsBegun, marksBefore = designer.textsFromClient;
        ClientThread client({{c.command, 5000}});
        Serve(client);
        ASSERT_EQ(client.answers.size(), 1u);
        EXPECT_EQ(c.modal, designer.commandsBegun > commandsBefore);
        EXPECT_EQ(c.marks, designer.textsFromClient > marksBefore);
        EXPECT_EQ(0, designer.command);
    }
    ASSERT_EQ(designer.prints.size(), 1u);
    EXPECT_EQ(1, designer.prints[0].command) << "the print ran with the user's side open";
}

// A format library that cannot be opened shows no box: the client waits for
// its answer, and nobody may be there to click. The command is not
// processed and the log says why.
TEST_F(DdeServerTest, AFormatLibraryThatCannotBeOpenedShowsNoBox) {
    const std::wstring missing = dir + L"none.ovl";
    wcscpy(designer.settings.szLibrary, missing.c_str());
    ClientThread client({{L"[ApplyFormat(\"Big\")]", 5000}});
    Serve(client);
    ASSERT_EQ(client.answers.size(), 1u);
    EXPECT_FALSE(client.answers[0].Acked());
    EXPECT_TRUE(designer.shell.messages.empty()) << "message " << designer.shell.messages[0].id;
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(Logged(L"DDE: format library '" + missing + L"' cannot be opened\n"));
    EXPECT_TRUE(designer.formatsApplied.empty());
}

}  // namespace
