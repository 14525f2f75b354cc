// Checks on received job blocks, queue keys and the serial speed rule.
#include "OrvTest.h"
#include "Orvpm.h"
#include <vector>

namespace {

// Builds a block that passes the intake check for a valid port, so each failing case below spoils
// one property of it. The copy into szPort is unchecked: a port must fit its 128 characters,
// terminator included.
std::vector<uint8_t> Block(const wchar_t* port, uint32_t dataBytes) {
    // The record copied in later overwrites only the front; the gap up to PM_DATA_OFFSET and the
    // data keep the 0x55 filler.
    std::vector<uint8_t> b(PM_DATA_OFFSET + dataBytes, 0x55);
    PRINT_INFO pi = {};
    pi.nSize = PRINT_INFO_SIZE;
    wcscpy(pi.szName, L"Job");
    wcscpy(pi.ps.szPort, port);
    pi.cbData = dataBytes;
    memcpy(b.data(), &pi, sizeof pi);
    return b;
}

// Points into the vector's own storage, so the pointer must be fetched again after anything that
// resizes the block.
PRINT_INFO* Info(std::vector<uint8_t>& b) { return (PRINT_INFO*)b.data(); }

}  // namespace

TEST(PmIntake, BlocksAreCheckedBeforeUse) {
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        int code;
    };
    std::vector<Case> cases;
    cases.push_back({"a job for COM1", Block(L"COM1", 10), 0});
    cases.push_back({"a network printer", Block(L"\\\\server\\labels", 10), 0});
    cases.push_back({"an ORVCOM port", Block(L"orvcom3", 10), 0});
    cases.push_back({"USB and LPT", Block(L"USB001", 1), 0});
    {
        auto b = Block(L"COM1", 10);
        // Length and cbData still agree here, so only the size field can cause the refusal, and it
        // has its own code.
        Info(b)->nSize = 576;
        cases.push_back({"record of another size", b, PM_BAD_SIZE});
    }
    {
        auto b = Block(L"COM1", 10);
        // One byte short: cbData says 10, but 9 bytes follow the offset.
        b.resize(PM_DATA_OFFSET + 9);
        cases.push_back({"data shorter than cbData", b, PM_BAD_BLOCK});
    }
    {
        auto b = Block(L"COM1", 10);
        // The three text arrays alone need more: 52 + 84 + 128 wide characters of two bytes make
        // 528.
        b.resize(500);
        cases.push_back({"block shorter than the record", b, PM_BAD_BLOCK});
    }
    {
        auto b = Block(L"COM1", 10);
        // Added to PM_DATA_OFFSET in 32 bits, this wraps round to 16 less than the offset, which
        // would seem to fit the block.
        Info(b)->cbData = 0xFFFFFFF0u;
        cases.push_back({"huge cbData", b, PM_BAD_BLOCK});
    }
    {
        // The block is well formed and ends exactly at PM_DATA_OFFSET, so it gets a code apart
        // from the malformed ones.
        auto b = Block(L"COM1", 0);
        cases.push_back({"no data", b, PM_NO_DATA});
    }
    {
        auto b = Block(L"COM1", 10);
        // Fills the whole array, leaving no terminator to stop a reader before the next field.
        for (int i = 0; i < 52; ++i) Info(b)->szName[i] = L'x';
        cases.push_back({"unterminated name", b, PM_BAD_BLOCK});
    }
    {
        auto b = Block(L"COM1", 10);
        for (int i = 0; i < 84; ++i) Info(b)->ld.szDesc[i] = L'x';
        cases.push_back({"unterminated description", b, PM_BAD_BLOCK});
    }
    {
        auto b = Block(L"COM1", 10);
        for (int i = 0; i < 128; ++i) Info(b)->ps.szPort[i] = L'1';
        cases.push_back({"unterminated port", b, PM_BAD_BLOCK});
    }
    // A port needs its number and nothing after it, and a bare double backslash names no printer.
    for (const wchar_t* bad : {L"C:\\temp\\out.prn", L"COM", L"COM1;", L"NUL", L"FILE:", L"\\\\", L"LPT1x", L""})
        cases.push_back({"not a port", Block(bad, 10), PM_BAD_BLOCK});
    for (auto& c : cases) EXPECT_EQ(ValidateJobBlock(c.block.data(), c.block.size()), c.code) << c.what;
    EXPECT_EQ(ValidateJobBlock(nullptr, 0), PM_BAD_BLOCK);
}

// The spare bytes behind the printer data name the language of the program
// that printed; a block without them, or with something else there, names
// none.
TEST(PmIntake, TheSenderNamesItsLanguageBehindTheData) {
    struct Case {
        const char* what;
        std::vector<uint8_t> spare;
        const wchar_t* language;
    } cases[] = {
        {"German", {'D', 'E', 'U', 0}, L"DEU"},
        {"no spare bytes", {}, L""},
        {"zero spare bytes", {0, 0, 0, 0}, L""},
        {"three spare bytes", {'D', 'E', 'U'}, L""},
        {"not terminated", {'D', 'E', 'U', 'X'}, L""},
        {"lower case", {'d', 'e', 'u', 0}, L""},
        {"more bytes behind", {'E', 'N', 'U', 0, 7, 7}, L"ENU"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = Block(L"COM1", 10);
        // cbData stays 10, so these bytes start at PM_DATA_OFFSET + 10, outside the printer data.
        b.insert(b.end(), c.spare.begin(), c.spare.end());
        // Preset to other text, so an empty result proves that the call cleared the buffer.
        wchar_t language[4] = L"xyz";
        JobBlockLanguage(b.data(), b.size(), language);
        EXPECT_EQ(std::wstring(language), c.language) << c.what;
    }
    wchar_t language[4] = L"xyz";
    JobBlockLanguage(nullptr, 0, language);
    EXPECT_EQ(std::wstring(language), L"");
}

TEST(PmIntake, PortsKeyTheirQueue) {
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {{L"com1", L"COM1"},
                 {L"ORVCOM1", L"COM1"},
                 {L"OrvCom12", L"COM12"},
                 {L"lpt2", L"LPT2"},
                 {L"\\\\srv\\Labels", L"\\\\SRV\\LABELS"}};
    for (auto& c : cases) {
        wchar_t out[128];
        NormalisePort(c.in, out, 128);
        EXPECT_EQ(std::wstring(out), c.out);
    }
    // The port type of a queue; a port of another form is a network printer
    // that the log names as unknown.
    struct Type {
        const wchar_t* port;
        PortType type;
        bool known;
    } types[] = {{L"COM1", PORT_COM, true},
                 {L"lpt2", PORT_LPT, true},
                 {L"USB001", PORT_USB, true},
                 {L"\\\\SRV\\LABELS", PORT_NETWORK, true},
                 {L"FILE:", PORT_NETWORK, false}};
    for (auto& t : types) {
        // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
        // fails.
        bool known = !t.known;
        EXPECT_EQ(PortTypeOf(t.port, &known), t.type);
        EXPECT_EQ(known, t.known);
    }
}

TEST(PmIntake, SerialSpeedRule) {
    struct Case {
        int index, model, port;
    } cases[] = {
        {0, 16, 9600},  {1, 4, 9600},       {1, 8, 19200},      {2, 0x4000, 38400}, {3, 4, 9600},
        {3, 8, 38400},  {3, 16, 57600},     {3, 0x2000, 57600}, {3, 0x4000, 38400}, {4, 8, 38400},
        {4, 16, 57600}, {4, 0x1000, 57600}, {4, 0x4000, 38400}, {4, 0x8000, 38400}, {4, 0x400, 9600},
        {4, 2, 9600},   {7, 16, 57600},
    };
    // The index first becomes a baud rate, which the model then adjusts: index 3 ends at 9600 for
    // model 4, 38400 for 8 and 57600 for 16.
    for (auto& c : cases)
        EXPECT_EQ(PortSpeedForJob(BaudFromSpeedIndex(c.index), c.model), c.port)
            << "index " << c.index << " model " << c.model;
    // An index outside the table comes back unchanged, yet the row with index 7 and model 16 still
    // expects 57600.
    EXPECT_EQ(BaudFromSpeedIndex(7), 7);
}
