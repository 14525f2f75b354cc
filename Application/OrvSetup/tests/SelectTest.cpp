// The printer selection program's pure pieces and its own string tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"
#include "DefaultSpeed.h"
#include "Detect.h"
#include "OrvHandle.h"
#include "OrvTest.h"
#include "ResText.h"
#include "resource.h"

namespace {

// The rows pin the token rules: spaces, tabs, commas, semicolons and line breaks all separate,
// options ignore case, and /Debug counts only before /Default. A speed may be shortened to its
// leading digits: "57" gives index 4, while "1" is refused because both 19200 and 115200 begin
// with it. Index 0 means that no port or speed was given.
TEST(CommandLine, FormsOfTheTable) {
    const struct {
        const wchar_t* line;
        StartMode mode;
        bool debug;
        int port, speed;
        const wchar_t* error;
    } cases[] = {
        {L"", StartMode::MainDialog, false, 0, 0, nullptr},
        {L" \t,;\r\n", StartMode::MainDialog, false, 0, 0, nullptr},
        {L"/Default", StartMode::SetDefault, false, 0, 0, nullptr},
        {L"/default com3 57", StartMode::SetDefault, false, 3, 4, nullptr},
        {L"/DEFAULT,COM2;19200", StartMode::SetDefault, false, 2, 2, nullptr},
        {L"/Default COM4 115200 extra tokens", StartMode::SetDefault, false, 4, 5, nullptr},
        {L"/Default\tCOM1\r\n96", StartMode::SetDefault, false, 1, 1, nullptr},
        {L"/Default COM1 3", StartMode::SetDefault, false, 1, 3, nullptr},
        {L"/Debug /Default COM1", StartMode::SetDefault, true, 1, 0, nullptr},
        {L"/debug /default", StartMode::SetDefault, true, 0, 0, nullptr},
        {L"/Default COM1 1", StartMode::Invalid, false, 1, 0, L"Ambiguous baud rate specified in command line"},
        {L"/Default COM5", StartMode::Invalid, false, 0, 0, L"Invalid port specified in command line"},
        {L"/Default 9600", StartMode::Invalid, false, 0, 0, L"Invalid port specified in command line"},
        {L"/Default COM2 96000", StartMode::Invalid, false, 2, 0, L"Invalid baud rate specified in command line"},
        {L"/Default COM2 fast", StartMode::Invalid, false, 2, 0, L"Invalid baud rate specified in command line"},
        {L"/Debug", StartMode::Invalid, true, 0, 0, L"Invalid command line option"},
        {L"/Debug /Debug /Default", StartMode::Invalid, true, 0, 0, L"Invalid command line option"},
        {L"COM3 /Default", StartMode::Invalid, false, 0, 0, L"Invalid command line option"},
        {L"/Defaults", StartMode::Invalid, false, 0, 0, L"Invalid command line option"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(orvtest::Narrow(c.line));
        StartOptions o = ParseCommandLine(c.line);
        EXPECT_EQ(o.mode, c.mode);
        EXPECT_EQ(o.debug, c.debug);
        // In the Invalid rows the port and speed columns are not compared; a refused line is
        // judged by its mode, debug flag and message.
        if (c.mode != StartMode::Invalid) {
            EXPECT_EQ(o.portIndex, c.port);
            EXPECT_EQ(o.speedIndex, c.speed);
        }
        // EXPECT_STREQ takes two null pointers as equal and null as different from any string, so
        // the nullptr rows also prove that no message was set.
        EXPECT_STREQ(o.error, c.error);
    }
}

// "/Default" has 8 characters and "COM2" has 4, so the padding makes the text end with the port at
// exactly kMaxCommandLine - 1 characters, leaving one place for the terminator.
TEST(CommandLine, OnlyTheFirst255CharactersAreRead) {
    // The port falls just inside the buffer, the speed just outside.
    std::wstring line = L"/Default" + std::wstring(kMaxCommandLine - 1 - 8 - 4, L' ') + L"COM2 57600";
    StartOptions o = ParseCommandLine(line.c_str());
    EXPECT_EQ(o.mode, StartMode::SetDefault);
    EXPECT_EQ(o.portIndex, 2);
    // 57600 would give index 4. Getting 0 in a valid mode shows that the excess is dropped
    // silently and not refused.
    EXPECT_EQ(o.speedIndex, 0);
}

// The same byte means different speeds on different models: 0x80 gives index 4 for 0x8000 but 1
// for 2048, and 0x0D gives 0 for 0x8000 but 2 for 2048. So the model must always be passed with
// the byte.
TEST(DefaultSpeed, OptionByteReadsAsTheDefaultSpeed) {
    const struct {
        int model, optionByte, index;
    } cases[] = {
        {0x4000, 0x08, 5}, {0x4000, 0x03, 1}, {0x4000, 0x00, 0}, {0x8000, 0x80, 4}, {0x8000, 0x81, 2},
        {0x8000, 0x82, 3}, {0x8000, 0x8B, 0}, {0x8000, 0x0D, 0}, {4096, 0x02, 3},   {4096, 0x00, 0},
        {2048, 0x80, 1},   {8192, 0x83, 4},   {2048, 0x0D, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " byte " << c.optionByte);
        EXPECT_EQ(DecodeOptionByte(c.model, c.optionByte), c.index);
    }
}

// Only the return value is checked here, not the commands written to cmds. Index 5, the 115200 of
// the command line, is accepted for 0x4000 and 0x8000 and refused for 2048, 4096 and 8192.
TEST(DefaultSpeed, SpeedCommandsExistOnlyForWhatTheModelCanTake) {
    uint32_t cmds[2];
    for (int model : {2048, 4096, 8192}) {
        for (int speed = 1; speed <= 4; ++speed) EXPECT_TRUE(SpeedCommands(model, speed, cmds));
        EXPECT_FALSE(SpeedCommands(model, 5, cmds)) << model;
    }
    for (int model : {0x4000, 0x8000})
        for (int speed = 1; speed <= 5; ++speed) EXPECT_TRUE(SpeedCommands(model, speed, cmds));
    for (int model : {0, 1, 8, 16, 32, 64, 128, 0x400}) EXPECT_FALSE(SpeedCommands(model, 1, cmds)) << model;
    // The valid speeds start at 1, so index 0, "no speed given", must not produce commands even
    // for a model that takes all five.
    EXPECT_FALSE(SpeedCommands(0x8000, 0, cmds));
    EXPECT_FALSE(SpeedCommands(0x8000, 6, cmds));
}

// The model part may be in lower case ("c1" gives 0x800), but the words before it may not. A name
// that covers two models, such as "A1/C1", gives 0 like an unknown one.
TEST(NetworkChoice, DriverNameNamesTheModel) {
    const struct {
        const wchar_t* driver;
        int model;
    } cases[] = {
        {L"Orvane Printer C5", 0x8000}, {L"Orvane Printer c1", 0x800},
        {L"Orvane Printer X", 8},  // a one-letter model number
        {L"Orvane Printer A1/C1", 0},   {L"Orvane Printer", 0},
        {L"Orvane Printer Z9", 0},      {L"orvane printer C5", 0},  // the suite's drivers are matched with case
        {L"Wine PostScript Driver", 0}, {L"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ModelFromDriverName(c.driver), c.model) << orvtest::Narrow(c.driver);
    EXPECT_EQ(ModelFromDriverName(nullptr), 0);
}

TEST(NetworkChoice, InstallNameIsANetworkName) {
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1];
    // GetComputerNameW takes the buffer size in characters with the terminator, which
    // MAX_COMPUTERNAME_LENGTH leaves out.
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(computer, &size));
    std::wstring here = L"\\\\" + std::wstring(computer) + L"\\";
    // The order of choice: a name that already starts with two backslashes is kept, else a port
    // that does is used, else the name is put behind this computer's.
    EXPECT_EQ(NetworkPrinterName(L"Labels", L"/tmp/labels.prn"), here + L"Labels");
    EXPECT_EQ(NetworkPrinterName(L"Labels", L"\\\\server\\queue"), L"\\\\server\\queue");
    EXPECT_EQ(NetworkPrinterName(L"\\\\srv\\Labels", L"LPT1:"), L"\\\\srv\\Labels");
    // One leading backslash does not make a network path, so the port is ignored here.
    EXPECT_EQ(NetworkPrinterName(L"Labels", L"\\single"), here + L"Labels");
    // An empty name stays empty; otherwise the result would be a bare computer prefix with no
    // printer.
    EXPECT_EQ(NetworkPrinterName(L"", L"LPT1:"), L"");
}

// The program's string tables, read from the program file itself.
class StringTables : public testing::Test {
protected:
    // Loading as a data file maps the program for its resources without running its code. A failed
    // ASSERT in SetUp keeps the test body from running, so Text never works on an invalid module.
    void SetUp() override {
        exe_.reset(LoadLibraryExW((orvtest::ProgramDir() + L"ORVSELECT.EXE").c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
        ASSERT_TRUE(exe_.valid());
    }
    // The text of one id in one language's table; empty when it has none.
    std::wstring Text(int id, LANGID lang) {
        // LoadStringW has no language parameter, so the table is read by hand. Strings are stored
        // in blocks of 16 numbered from 1: id 109 is in block 109 / 16 + 1 = 7, at position 109 %
        // 16 = 13.
        HRSRC res = FindResourceExW(exe_.get(), RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), lang);
        if (!res) return L"";
        const WCHAR* p = static_cast<const WCHAR*>(LockResource(LoadResource(exe_.get(), res)));
        // Each entry is a length followed by that many characters with no terminator, so the
        // earlier entries must be stepped over one by one. An unused id in the block has length 0
        // and gives an empty text.
        for (int i = 0; i < id % 16; ++i) p += 1 + *p;
        return std::wstring(p + 1, *p);
    }
    orv::UniqueModule exe_;
};

// These repeat the IDS_ values of resource.h as numbers; an id added there is checked only once it
// is added here too.
const int kIds[] = {101, 102, 103, 104, 105, 106, 107, 109, 110, 111, 112, 114, 117, 118, 125, 126, 127, 128, 129, 130,
                    131, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 150, 151, 152, 153,
                    155, 156, 157};
// English must stay first: the tests take kLanguages[0] as the reference.
const LANGID kLanguages[] = {
    MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
    MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN),
    MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH_MODERN),
    MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH),
    MAKELANGID(LANG_ITALIAN, SUBLANG_ITALIAN),
    MAKELANGID(LANG_DUTCH, SUBLANG_DUTCH),
    MAKELANGID(LANG_POLISH, SUBLANG_DEFAULT),
    MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT),
    MAKELANGID(LANG_PORTUGUESE, SUBLANG_PORTUGUESE_BRAZILIAN),
    MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT),
    MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED),
};

// Returns a bit mask: 1 for %1, 2 for %2, so id 109 gives 3 and id 127 gives 1. Position does not
// count, which lets a translation change the word order.
int Inserts(const std::wstring& s) {
    return (s.find(L"%1") != std::wstring::npos ? 1 : 0) + (s.find(L"%2") != std::wstring::npos ? 2 : 0);
}

TEST_F(StringTables, EveryLanguageCarriesEveryIdWithItsInserts) {
    for (LANGID lang : kLanguages) {
        for (int id : kIds) {
            SCOPED_TRACE(testing::Message() << "language 0x" << std::hex << lang << std::dec << " id " << id);
            std::wstring text = Text(id, lang), english = Text(id, kLanguages[0]);
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(Inserts(text), Inserts(english));
        }
    }
    EXPECT_EQ(Text(109, kLanguages[0]), L"Orvane Printer %1 is detected on %2. ");
}

// The expected texts are literals beyond ASCII, so the compiler must read this source in the
// encoding it is saved in.
TEST_F(StringTables, TextsOutsideAsciiArriveWhole) {
    EXPECT_EQ(Text(133, MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN)), L"Über eine Netzwerkverbindung");
    EXPECT_EQ(Text(104, MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT)), L"Сеть");
    EXPECT_EQ(Text(141, MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)), L"プリンター");
    EXPECT_EQ(Text(117, MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED)), L"确定");
}

TEST_F(StringTables, LoaderFormatsOnlyItsInserts) {
    // The strings come from the loaded program, not from the test's own module. The expected texts
    // are English, so the test relies on ResText picking that table.
    ResText text(exe_.get());
    EXPECT_STREQ(text.Format(109, L"A1/C1", L"COM3"), L"Orvane Printer A1/C1 is detected on COM3. ");
    // An insert is never read as a format itself.
    EXPECT_STREQ(text.Format(153, L"\\\\PC\\100%2 %1"), L"Installed \\\\PC\\100%2 %1");
    // 108 is an id that no table defines. Load and Format must then give an empty string, not
    // null, which EXPECT_STREQ would tell apart.
    EXPECT_STREQ(text.Load(108), L"");
    EXPECT_STREQ(text.Format(108, L"x"), L"");
    std::wstring longName(800, L'n');
    // "Installed " and 800 letters make 810 characters, more than the buffer holds; the text is
    // cut to kChars - 1 and still terminated.
    EXPECT_EQ(wcslen(text.Format(153, longName.c_str())), (size_t)ResText::kChars - 1);
}

}  // namespace
