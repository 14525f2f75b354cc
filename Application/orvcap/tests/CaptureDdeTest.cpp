// The capture library against a recording DDE server in another process: the
// exact execute bytes of each capture, one conversation per capture, and the
// designer's refusal reported to the caller.
#include "CapRig.h"
#include "OrvCap32.h"

namespace {

using caprig::ExecuteBytes;
using caprig::OneConversation;
using caprig::Recorder;

// The name goes to the failure trace. The command is the whole string expected at the server,
// brackets and quotes included.
struct TextCase {
    const char* name;
    std::wstring text;
    std::wstring command;
};

// The capture's result is 1 and the recorder got exactly one more
// conversation, carrying the command; *at moves past it.
void ExpectDelivered(const Recorder& rec, size_t* at, int result, const std::wstring& command) {
    // A capture gives three entries: connected, executed, disconnected. With *at at 3, the wait is
    // for 6 entries and the execute is entry 4.
    EXPECT_EQ(1, result);
    auto e = rec.WaitEntries(*at + 3);
    EXPECT_TRUE(OneConversation(e, *at, command));
    // An exact count, so a second conversation or command for the same capture fails here. The
    // position then moves to the real count, so one surplus entry does not fail every later case
    // too.
    EXPECT_EQ(*at + 3, e.size());
    *at = e.size();
}

// Only quotes change on the way into the command: the lone quote becomes four in a row, the
// opening one, the doubled one and the closing one. Brackets, "\r\n" and a bare "\n" must pass
// through untouched.
std::vector<TextCase> TextCases() {
    std::wstring longText;
    // Comes to 26,390 characters: 7 for each line's fixed part, 17,500 in all, and 8,890 digits.
    for (int i = 0; i < 2500; ++i) longText += L"line " + std::to_wstring(i) + L"\r\n";
    return {
        {"plain", L"abc", L"[settext(\"abc\")]"},
        {"empty", L"", L"[settext(\"\")]"},
        {"quotes doubled", L"say \"hi\"", L"[settext(\"say \"\"hi\"\"\")]"},
        {"lone quote", L"\"", L"[settext(\"\"\"\")]"},
        {"brackets and commands", L"a)] [print] (\"b\")", L"[settext(\"a)] [print] (\"\"b\"\")\")]"},
        {"line breaks", L"Ann Lee\r\n9 Elm Rd\nDover", L"[settext(\"Ann Lee\r\n9 Elm Rd\nDover\")]"},
        {"latin-1", L"Gr\u00fc\u00dfe 25\u00b0 \u00e9t\u00e9",
         L"[settext(\"Gr\u00fc\u00dfe 25\u00b0 \u00e9t\u00e9\")]"},
        // Far beyond the 1,024 characters a formatted print would keep.
        {"long", longText, L"[settext(\"" + longText + L"\")]"},
    };
}

TEST(CaptureDde, EachTextArrivesAsOneSettextCommandInItsOwnConversation) {
    Recorder rec;
    ASSERT_TRUE(rec.ready());
    // One recorder serves all the cases and its entries add up, so the position is carried from
    // case to case: 0, 3, 6 and so on, up to 24 after the eighth.
    size_t at = 0;
    for (const TextCase& c : TextCases()) {
        SCOPED_TRACE(c.name);
        ExpectDelivered(rec, &at, CaptureText(c.text.c_str()), c.command);
    }
}

TEST(CaptureDde, CsvDataArrivesWithItsOptionsLineAndItsLastLineEnded) {
    Recorder rec;
    ASSERT_TRUE(rec.ready());
    // The quotes inside the CSV are expected as they stand, not doubled as in settext. This text
    // has no line break at its end and gets "\r\n" added; the next one has its own and gets none,
    // nor does the empty one.
    const std::wstring excel = L"\"Name\",\"City\"\r\n\"Ann \\\"A\\\" Lee\",\"Oslo\"";
    const std::wstring outlook = L"0,1,2\n\"Bo\",,\"Rome\"\r\n";
    struct {
        std::wstring csv;
        int options;
        std::wstring command;
    } cases[] = {
        {excel, 2, L"[ImportCSVData(\"Options=2\r\n" + excel + L"\r\n\")]"},
        {outlook, 4, L"[ImportCSVData(\"Options=4\r\n" + outlook + L"\")]"},
        {L"", 0, L"[ImportCSVData(\"Options=0\r\n\")]"},
    };
    size_t at = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.options);
        ExpectDelivered(rec, &at, CaptureData(c.csv.c_str(), c.options), c.command);
    }
}

TEST(CaptureDde, AddressBlockIsFoundBySettingsAndSentLineByLine) {
    Recorder rec;
    ASSERT_TRUE(rec.ready());
    // Two address blocks with a blank line between them; AddressCount 1 is to give the first and 2
    // the second.
    const std::wstring two =
        L"John Smith\r\n1 Main St\r\nSpringfield, IL 62701\r\n\r\n"
        L"Ann \"Annie\" Lee\r\n9 Elm Rd\r\nDover, DE 19901\r\n";
    struct {
        // Mask 31 has the five lowest bits set, among them bit 1, which finds the addresses in the
        // other text. So nothing found in that case comes from the text, not from the setting.
        const char* name;
        int count, mask;
        std::wstring text;
        std::wstring command;  // empty: nothing found, nothing sent
    } cases[] = {
        {"first", 1, 1, two, L"[settext(\"John Smith\r\n1 Main St\r\nSpringfield, IL 62701\r\n\")]"},
        {"second, quotes doubled", 2, 1, two,
         L"[settext(\"Ann \"\"Annie\"\" Lee\r\n9 Elm Rd\r\nDover, DE 19901\r\n\")]"},
        {"no postal line", 1, 31, L"Dear Ann,\r\nthanks for the\r\nlovely flowers.", L""},
        {"country not chosen", 1, 8, two, L""},
        {"no country at all", 1, 0, two, L""},
    };
    size_t at = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings are written for each case, so none depends on what the case before it
        // left.
        ASSERT_NE(0, CapSetLong(L"AddressCount", c.count));
        ASSERT_NE(0, CapSetLong(L"CountryMask", c.mask));
        int result = CaptureAddress(c.text.c_str());
        if (!c.command.empty()) {
            ExpectDelivered(rec, &at, result, c.command);
            continue;
        }
        EXPECT_EQ(0, result);
        // Nothing signals that a conversation did not come, so the count is watched for a while
        // and must stay where the last delivered capture left it.
        EXPECT_TRUE(ui::Holds([&] { return rec.Entries().size() == at; }, 300)) << "a conversation was opened";
    }
}

TEST(CaptureDde, RefusedCommandIsReportedToTheCaller) {
    Recorder rec(L"--refuse");
    ASSERT_TRUE(rec.ready());
    EXPECT_EQ(0, CaptureText(L"abc"));
    EXPECT_EQ(ORVCAP_RESULT_NOT_PROCESSED, CapLastResult());
    EXPECT_EQ(0, CaptureData(L"\"a\"", 2));
    // The same refusal through the separate calls: opening and ending succeed, and only the
    // execute returns 0.
    ASSERT_EQ(1, CapBeginDDE());
    EXPECT_EQ(0, CapExecuteDDE(L"[print]"));
    EXPECT_EQ(1, CapEndDDE());
    EXPECT_EQ(ORVCAP_RESULT_NOT_PROCESSED, CapLastResult()) << "ending the conversation keeps the last result";
    // Three conversations of three entries each: a refused command must still be followed by its
    // disconnect. The execute of the third is entry 2 * 3 + 1 = 7.
    auto e = rec.WaitEntries(9);
    ASSERT_EQ(9u, e.size());
    EXPECT_EQ(ExecuteBytes(L"[settext(\"abc\")]"), e[1].bytes) << "the refused command still arrived whole";
    EXPECT_EQ(ExecuteBytes(L"[print]"), e[7].bytes);
}

// A refusal as busy (a window of the designer's open) is told apart from one
// as not processed: the caller tells the user what to do.
TEST(CaptureDde, ARefusalAsBusyIsToldApart) {
    // Only the settext command meets the busy refusal; [print] is processed by the same recorder,
    // which shows that the result belongs to the command and not to the server.
    Recorder rec(L"--busy [settext");
    ASSERT_TRUE(rec.ready());
    EXPECT_EQ(0, CaptureText(L"abc"));
    EXPECT_EQ(ORVCAP_RESULT_BUSY, CapLastResult());
    ASSERT_EQ(1, CapBeginDDE());
    EXPECT_EQ(1, CapExecuteDDE(L"[print]"));
    EXPECT_EQ(ORVCAP_RESULT_PROCESSED, CapLastResult());
    CapEndDDE();
    // With no address found nothing is sent, and the last result must say so instead of keeping
    // the "processed" of the [print] before it.
    EXPECT_EQ(0, CaptureAddress(L"no address here"));
    EXPECT_EQ(ORVCAP_RESULT_NOT_SENT, CapLastResult());
}

// A designer that takes longer than the execute's time-out has the command:
// the capture counts it as sent, and the next command still reaches it.
TEST(CaptureDde, CommandOutlastingTheTimeOutCountsAsSent) {
    Recorder rec(L"--slow 2500");
    ASSERT_TRUE(rec.ready());
    // The return value alone does not tell this case from a processed command; CapLastResult does.
    EXPECT_EQ(1, CaptureText(L"abc"));
    EXPECT_EQ(ORVCAP_RESULT_NO_ANSWER, CapLastResult());
    ASSERT_EQ(1, CapBeginDDE());
    EXPECT_EQ(1, CapExecuteDDE(L"[print]"));
    EXPECT_EQ(1, CapEndDDE());
    // The longer limit leaves room for both slowed commands. Entries 0 to 2 are the first
    // conversation and 3 to 5 the second, so the executes are 1 and 4.
    auto e = rec.WaitEntries(6, 15000);
    ASSERT_EQ(6u, e.size());
    EXPECT_EQ(ExecuteBytes(L"[settext(\"abc\")]"), e[1].bytes);
    EXPECT_EQ(ExecuteBytes(L"[print]"), e[4].bytes);
}

TEST(CaptureDde, ConversationCallsKeepTheirOrderAndEndInAnyState) {
    // These calls come before the recorder exists. Ending with no conversation open returns 1,
    // even twice, so a caller may end without knowing whether one is open.
    EXPECT_EQ(0, CapExecuteDDE(L"[print]")) << "no conversation";
    EXPECT_EQ(1, CapEndDDE());
    EXPECT_EQ(1, CapEndDDE());
    Recorder rec;
    ASSERT_TRUE(rec.ready());
    ASSERT_EQ(1, CapBeginDDE());
    EXPECT_EQ(1, CapExecuteDDE(L"[settext(\"x\")]"));
    EXPECT_EQ(1, CapExecuteDDE(L"[print]"));
    EXPECT_EQ(1, CapEndDDE());
    EXPECT_EQ(0, CapExecuteDDE(L"[print]")) << "the conversation has ended";
    // Connected, two executes in the order of the calls, disconnected: the [print] calls made
    // outside the conversation must leave no entry.
    auto e = rec.WaitEntries(4);
    ASSERT_EQ(4u, e.size());
    EXPECT_EQ(ExecuteBytes(L"[settext(\"x\")]"), e[1].bytes);
    EXPECT_EQ(ExecuteBytes(L"[print]"), e[2].bytes);
    EXPECT_EQ(caprec::kDisconnected, e[3].kind);
}

}
