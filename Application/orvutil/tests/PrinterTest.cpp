// Printer setup records in the default configuration file.
#include "OrvTest.h"
#include "ErrorLog.h"
#include "orvutil.h"
#include "OrvBoxRecorder.h"
#include "SavedFile.h"

#include <string>
#include <vector>

namespace {

std::wstring ConfigValue(const std::wstring& key, const wchar_t* name) {
    wchar_t text[XMLCONFIG_TEXT_CCH] = L"";
    void* config = XmlConfigOpen(nullptr);
    XmlConfigRead(config, nullptr);
    int found = XmlConfigGetString(config, key.c_str(), name, text);
    XmlConfigClose(config);
    return found ? text : L"<none>";
}

// The same text as MakePrinterKey builds, which NamesOfModels checks. The name "Default" under
// this prefix is no printer: its PrinterName value holds the selected one.
std::wstring Key(const std::wstring& printer) { return L"InstalledPrinter\tname\t" + printer; }

// Gives each test a machine without stored printers: both files are set aside, so nothing
// installed by one test is seen by the next, and the developer's own configuration comes back
// afterwards.
class Printers : public ::testing::Test {
protected:
    void SetUp() override {
        // The default file is the private copy when there is one: keep both aside.
        GetPrivateDataPath(privatePath_, L"OrvConfig.xml");
        GetPublicDataPath(publicPath_, L"OrvConfig.xml");
        private_.Save(privatePath_);
        public_.Save(publicPath_);
        // Both must go. A private copy left in place would be the default file, and the tests that
        // look at publicPath_ would miss what an install writes.
        DeleteFileW(privatePath_);
        DeleteFileW(publicPath_);
        strings_ = LoadLibraryW((orvtest::ProgramDir() + L"TESTSTRINGS.DLL").c_str());
        previous_ = SetResourceModule(strings_);
    }
    void TearDown() override {
        // The earlier module goes back before this one is freed, so the library does not keep a
        // handle to an unloaded DLL.
        SetResourceModule(previous_);
        FreeLibrary(strings_);
        public_.Restore();
        private_.Restore();
    }
    wchar_t privatePath_[ORV_MAX_PATH], publicPath_[ORV_MAX_PATH];
    SavedFile private_, public_;
    HMODULE strings_ = nullptr;
    HINSTANCE previous_ = nullptr;
};

TEST_F(Printers, InstallWritesTheGoldenConfiguration) {
    ASSERT_EQ(InstallPrinter(ORV_MODEL_B1, L"COM1"), 1);
    std::vector<unsigned char> written = orvtest::ReadFileBytes(publicPath_);
    std::vector<unsigned char> golden = orvtest::ReadFileBytes(ORVUTIL_GOLDEN_DIR L"install_b1_com1.xml");
    // An empty golden file would equal an empty result, and the comparison below would then pass
    // without proving anything.
    ASSERT_FALSE(golden.empty());
    // The comparison is byte for byte. The failure text views the same bytes as UTF-16, hence two
    // bytes to a character.
    EXPECT_EQ(written, golden) << "written:\n"
                               << orvtest::Narrow(std::wstring((const wchar_t*)written.data(), written.size() / 2));
}

TEST_F(Printers, InstallKeepsStoredSettingsAndSelects) {
    const std::wstring b1 = Key(L"Orvane Printer B1, COM1");
    ASSERT_EQ(InstallPrinter(ORV_MODEL_B1, L"COM1"), 1);
    EXPECT_EQ(ConfigValue(b1, L"DPI"), L"203");
    EXPECT_EQ(ConfigValue(b1, L"Speed"), L"3");
    EXPECT_EQ(ConfigValue(b1, L"Darkness"), L"0");
    ASSERT_EQ(SetKdiConfigInt(nullptr, b1.c_str(), L"Darkness", 5), 1);
    ASSERT_EQ(SetKdiConfigInt(nullptr, b1.c_str(), L"Speed", 1), 1);
    // The second install moves the selection away from B1. Without it, the last check on Default
    // could not tell whether installing B1 again selects it.
    ASSERT_EQ(InstallPrinter(ORV_MODEL_C5, L"\\\\server\\labels"), 1);
    ASSERT_EQ(InstallPrinter(ORV_MODEL_B1, L"COM1"), 1);
    // The stored 5 and 1 must win over the model's defaults, 0 and 3.
    EXPECT_EQ(ConfigValue(b1, L"Darkness"), L"5");
    EXPECT_EQ(ConfigValue(b1, L"Speed"), L"1");
    EXPECT_EQ(ConfigValue(L"InstalledPrinter\tname\tDefault", L"PrinterName"), L"Orvane Printer B1, COM1");

    // A network port names the printer; 300 dpi for the 300-dpi models.
    const std::wstring net = Key(L"\\\\server\\labels");
    EXPECT_EQ(ConfigValue(net, L"Port"), L"\\\\server\\labels");
    // The type is stored in decimal: 32768 is model 0x8000.
    EXPECT_EQ(ConfigValue(net, L"PrinterType"), L"32768");
    EXPECT_EQ(ConfigValue(net, L"DPI"), L"300");
    EXPECT_EQ(ConfigValue(net, L"Speed"), L"2");
}

// A printer found answering at a speed is stored with that speed, over the
// one stored before too; without a speed found the model's default stays the
// rule. Other settings stored before are kept.
TEST_F(Printers, InstallRecordsTheSpeedThePrinterWasFoundAt) {
    const std::wstring c5 = Key(L"Orvane Printer C5, COM2");
    // The rows build on each other, because all install the same printer: -1 and 5 expect "4" only
    // since the 115200 row stored it just before. As the first row, -1 would give this model's
    // default, 2. The last row shows that 0 counts as a speed found and replaces the 4.
    const struct {
        int speed;  // given to the install
        const wchar_t* stored;
    } cases[] = {{PS_SPEED_19200, L"1"}, {PS_SPEED_115200, L"4"}, {-1, L"4"}, {5, L"4"}, {PS_SPEED_9600, L"0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        ASSERT_EQ(InstallPrinterAtSpeed(ORV_MODEL_C5, L"COM2", c.speed), 1);
        EXPECT_EQ(ConfigValue(c5, L"Speed"), c.stored);
    }
    ASSERT_EQ(SetKdiConfigInt(nullptr, c5.c_str(), L"Darkness", 7), 1);
    ASSERT_EQ(InstallPrinterAtSpeed(ORV_MODEL_C5, L"COM2", PS_SPEED_38400), 1);
    EXPECT_EQ(ConfigValue(c5, L"Speed"), L"2");
    EXPECT_EQ(ConfigValue(c5, L"Darkness"), L"7");
    // A new printer without a speed found gets its model's default.
    ASSERT_EQ(InstallPrinterAtSpeed(ORV_MODEL_A2, L"COM5", -1), 1);
    EXPECT_EQ(ConfigValue(Key(L"Orvane Printer A2, COM5"), L"Speed"), L"3");
}

// A configuration edited by hand may hold a value as long as the store takes
// (1,023 characters): installing over it reads it whole and keeps it.
TEST_F(Printers, InstallOverALongStoredValueKeepsIt) {
    const std::wstring b1 = Key(L"Orvane Printer B1, COM1");
    // As a number this would overflow an int, so it survives only if the install carries the value
    // over as text.
    const std::wstring text(1023, L'9');
    ASSERT_EQ(SetKdiConfigString(nullptr, b1.c_str(), L"Darkness", text.c_str()), 1);
    ASSERT_EQ(InstallPrinter(ORV_MODEL_B1, L"COM1"), 1);
    EXPECT_EQ(ConfigValue(b1, L"Darkness"), text);
    EXPECT_EQ(ConfigValue(b1, L"Port"), L"COM1");
    EXPECT_EQ(ConfigValue(L"InstalledPrinter\tname\tDefault", L"PrinterName"), L"Orvane Printer B1, COM1");
}

TEST_F(Printers, InvalidInstallsStoreNothing) {
    const std::string line = "Invalid InstallPrinter parameters: nModel=256, szPort=COM1";
    const std::string nullPort = "Invalid InstallPrinter parameters: nModel=128, szPort=(NULL)";
    // The log may hold such lines from earlier runs, so the counts are taken first and only the
    // growth by one is checked.
    size_t before = CountInErrorLog(line), beforeNull = CountInErrorLog(nullPort);
    // The cast gives the null port the same pair type as the other entries; with a bare nullptr
    // the list would have mixed types and not compile.
    for (auto c : {std::make_pair(256, L"COM1"), std::make_pair(0, L"COM1"), std::make_pair(ORV_MODEL_B1, L""),
                   std::make_pair(ORV_MODEL_B1, (const wchar_t*)nullptr)}) {
        EXPECT_EQ(InstallPrinter(c.first, c.second), 0);
    }
    // SetUp removed the file, so its absence shows that none of the four refused calls wrote a
    // configuration.
    EXPECT_EQ(GetFileAttributesW(publicPath_), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(CountInErrorLog(line), before + 1);
    EXPECT_EQ(CountInErrorLog(nullPort), beforeNull + 1);
    // The old serial models install, but have no defaults.
    ASSERT_EQ(InstallPrinter(ORV_MODEL_D2, L"COM2"), 1);
    EXPECT_EQ(ConfigValue(Key(L"Orvane Printer D2, COM2"), L"Speed"), L"0");
}

// The helper creates its window, sets the event and then waits for the message. Installing only
// after the event matters: a message sent before the window exists would be lost.
TEST_F(Printers, DesignerWindowInAnotherProcessIsTold) {
    // Must exist before the helper starts, which only opens it by name and exits with 3 if it
    // can't. The name is repeated in the command line below.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"OrvUtilTestDesignerReady");
    std::wstring cmd = L"\"" + orvtest::ProgramDir() + L"ORVUTILHELPER.exe\" window OrvUtilTestDesignerReady";
    PROCESS_INFORMATION pi = {};
    DWORD error = 0;
    ASSERT_TRUE(orvtest::StartProcess(nullptr, cmd, nullptr, &pi, &error)) << "error " << error;
    ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
    ASSERT_EQ(InstallPrinter(ORV_MODEL_A2, L"COM3"), 1);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    // Starts at a value other than 0, so a failed query can't pass for success.
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);  // 1236 arrived
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(ready);
}

TEST(PrinterModels, DefaultsPerModel) {
    struct Case {
        int model, ok, head, dpm, flags, speed, gamma;
    };
    const Case cases[] = {
        {8, 1, 384, 8000, 0x200, 2, 0},
        {16, 1, 192, 8000, 0, 3, 0},
        {32, 1, 384, 8000, 0x200, 3, 0},
        {64, 1, 192, 8000, 0, 3, 0},
        {128, 1, 384, 8000, 0x200, 3, 0},
        {1024, 1, 384, 8000, 0x200, 3, 0},
        {2048, 1, 192, 8000, 0, 3, 0},
        {4096, 1, 384, 8000, 0x200, 3, 0},
        {8192, 1, 384, 8000, 0x200, 3, 0},
        {0x4000, 1, 576, 11811, 0x300, 4, 22},
        {0x8000, 1, 576, 11811, 0x300, 2, 22},
        {1, 0, 0, 0, 0, 0, 0},
        {2, 0, 0, 0, 0, 0, 0},
        {4, 0, 0, 0, 0, 0, 0},
        {256, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        PRINTER_SETUP ps;
        // The fill makes an untouched field show as 0x11111111. The head, resolution, flags and
        // gamma must be overwritten even for an unknown model, where they become 0.
        memset(&ps, 0x11, sizeof ps);
        ps.nPrinterType = c.model;
        // 9 is no model's speed, so finding the expected one proves that the call wrote it. For
        // unknown models the field is left unchecked.
        ps.nDefaultBaudRate = 9;
        EXPECT_EQ(GetDefaultPrinterSetupByModel(&ps), c.ok);
        EXPECT_EQ(ps.nHeadWidth, c.head);
        EXPECT_EQ(ps.nDotsPerMetre, c.dpm);
        EXPECT_EQ(ps.dwFlags, c.flags);
        EXPECT_EQ(ps.nGamma, c.gamma);
        // The OR is 0 only if all five fields are 0. The model's speed goes to nDefaultBaudRate,
        // not to nBaudRate.
        EXPECT_EQ(ps.nBaudRate | ps.nDarkness | ps.nMargin | ps.nLeadMargin | ps.nHandshake, 0);
        if (c.ok) {
            EXPECT_EQ(ps.nDefaultBaudRate, c.speed);
        }
        EXPECT_EQ(GetDefaultPrinterSpeed(c.model), c.speed);
        EXPECT_EQ(ps.dwReserved1, 0x11111111);  // not touched
    }
}

TEST_F(Printers, NamesOfModels) {
    EXPECT_STREQ(GetPrinterNameString(128), L"Orvane Printer B1/C2");
    EXPECT_STREQ(GetPrinterNameString(64), L"Orvane Printer A1/C1");
    EXPECT_STREQ(GetPrinterNameString(0x8000), L"Orvane Printer C5");
    EXPECT_STREQ(GetPrinterNameString(1), L"Orvane Printer");
    EXPECT_STREQ(GetPrinterNameString(12345), L"Orvane Printer");
    wchar_t key[ORV_PRINTER_KEY_CCH];
    // The call returns the buffer it was given, so it can stand directly as an argument.
    EXPECT_EQ(MakePrinterKey(key, L"Orvane Printer B1, COM1"), key);
    EXPECT_STREQ(key, L"InstalledPrinter\tname\tOrvane Printer B1, COM1");
}

// The conversions take no printer: they use a resolution kept in the library, which a successful
// GetPrinterSetup changes. Here C4 counts although B1 was installed last.
TEST_F(Printers, ResolutionFollowsTheLastSetup) {
    ASSERT_EQ(InstallPrinter(ORV_MODEL_C4, L"COM4"), 1);
    ASSERT_EQ(InstallPrinter(ORV_MODEL_B1, L"COM1"), 1);
    PRINTER_SETUP ps = {};
    wcscpy(ps.szPrinterName, L"Orvane Printer C4, COM4");
    ASSERT_EQ(GetPrinterSetup(&ps), 1);
    EXPECT_EQ(ps.nGamma, 22);
    EXPECT_EQ(ConvertToPrinterDPI(203), 299);  // 299.9994 dpi, cut toward zero
    // 72 points are one inch, so 299.9994 pixels, cut to 299. The way back is cut too: 299 pixels
    // are 71.76 points and give 71.
    EXPECT_EQ(PointsToProPixels(72), 299);
    EXPECT_EQ(ProPixelsToPoints(300), 72);
    EXPECT_EQ(ProPixelsToPoints(299), 71);
    EXPECT_NEAR(GetDPIScaleFactor(), 299.9994f / 203.2f, 1e-5);

    wcscpy(ps.szPrinterName, L"Orvane Printer B1, COM1");
    ASSERT_EQ(GetPrinterSetup(&ps), 1);
    EXPECT_EQ(ConvertToPrinterDPI(203), 203);
    EXPECT_EQ(PointsToProPixels(72), 203);
    // Half an inch is 101.6 pixels; cutting toward zero gives -101, where rounding down would give
    // -102.
    EXPECT_EQ(PointsToProPixels(-36), -101);
    EXPECT_FLOAT_EQ(GetDPIScaleFactor(), 1.0f);

    // A printer whose key is gone: model 0, and the resolution stays.
    memset(&ps, 0, sizeof ps);
    wcscpy(ps.szPrinterName, L"Orvane Printer X, COM9");
    wcscpy(ps.szPort, L"COM9");
    EXPECT_EQ(GetPrinterSetup(&ps), 0);
    EXPECT_EQ(ps.nPrinterType, 0);
    EXPECT_EQ(PointsToProPixels(72), 203);
}

TEST_F(Printers, LoadDefaultAndUnknown) {
    PRINTER_SETUP ps = {};
    ASSERT_EQ(GetPrinterSetup(&ps), 1);  // nothing selected: model 0x8000 on NUL
    EXPECT_EQ(ps.nPrinterType, 0x8000);
    EXPECT_STREQ(ps.szPort, L"NUL");
    EXPECT_STREQ(ps.szPrinterName, L"<unknown>");
    EXPECT_EQ(ps.nHeadWidth, 576);

    ASSERT_EQ(InstallPrinter(ORV_MODEL_C5, L"COM2"), 1);
    const std::wstring c5 = Key(L"Orvane Printer C5, COM2");
    SetKdiConfigInt(nullptr, c5.c_str(), L"Gamma", 17);
    SetKdiConfigInt(nullptr, c5.c_str(), L"Margin", 3);
    // Neither the garbage nor the name "x" may matter: the selected printer's record replaces
    // everything, and the reserved fields become 0, whereas GetDefaultPrinterSetupByModel leaves
    // dwReserved1 alone.
    memset(&ps, 0x22, sizeof ps);
    ps.szPrinterName[0] = L'x';
    ps.szPrinterName[1] = 0;
    GetDefaultPrinterSetup(&ps);
    EXPECT_STREQ(ps.szPrinterName, L"Orvane Printer C5, COM2");
    EXPECT_STREQ(ps.szPort, L"COM2");
    EXPECT_EQ(ps.nPrinterType, 0x8000);
    // The stored 17 wins over the model's default of 22.
    EXPECT_EQ(ps.nGamma, 17);
    EXPECT_EQ(ps.nMargin, 3);
    EXPECT_EQ(ps.nBaudRate, 2);
    EXPECT_EQ(ps.dwReserved1, 0);
    EXPECT_EQ(ps.dwReserved2, 0);
}

// Gathers names in the vector behind user and asks to stop, by returning 0, once it holds two. It
// also checks that enumeration fills in the name alone: the record must equal a zeroed one with
// that name, byte for byte.
int CALLBACK CollectNames(PRINTER_SETUP* ps, LPARAM user) {
    auto* names = (std::vector<std::wstring>*)user;
    names->push_back(ps->szPrinterName);
    PRINTER_SETUP zero = {};
    memcpy(zero.szPrinterName, ps->szPrinterName, sizeof zero.szPrinterName);
    EXPECT_EQ(memcmp(&zero, ps, sizeof zero), 0);
    return names->size() < 2 ? 1 : 0;
}

TEST_F(Printers, EnumerationSkipsDefaultAndUnknownPorts) {
    ASSERT_EQ(InstallPrinter(ORV_MODEL_B1, L"COM1"), 1);
    ASSERT_EQ(InstallPrinter(ORV_MODEL_C5, L"<unknown>"), 1);
    ASSERT_EQ(InstallPrinter(ORV_MODEL_A2, L"USB001"), 1);
    std::vector<std::wstring> names;
    // The count includes the printer at which the callback stopped.
    EXPECT_EQ(EnumInstalledPrinters(CollectNames, (LPARAM)&names), 2);
    const std::vector<std::wstring> expected = {L"Orvane Printer B1, COM1", L"Orvane Printer A2, USB001"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(EnumInstalledPrinters(nullptr, 0), 0);
    ASSERT_EQ(InstallPrinter(ORV_MODEL_A1, L"COM5"), 1);
    // Needed because the callback goes by the vector's size: with two old names left in it, it
    // would stop at the first printer.
    names.clear();
    EXPECT_EQ(EnumInstalledPrinters(CollectNames, (LPARAM)&names), 2);  // stopped by the callback
}

// The port is stored on every successful save here, but the settings of a known printer only if
// PS_CHANGED is set. So the first save writes COM7 and leaves Darkness at 0, and the second writes
// the 9.
TEST_F(Printers, SaveStoresSettingsOnlyWhenChanged) {
    ASSERT_EQ(InstallPrinter(ORV_MODEL_B2, L"COM1"), 1);
    const std::wstring key = Key(L"Orvane Printer B2, COM1");
    PRINTER_SETUP ps = {};
    wcscpy(ps.szPrinterName, L"Orvane Printer B2, COM1");
    ASSERT_EQ(GetPrinterSetup(&ps), 1);
    ps.nDarkness = 9;
    wcscpy(ps.szPort, L"COM7");
    EXPECT_EQ(SavePrinterSetup(&ps), 1);
    EXPECT_EQ(ConfigValue(key, L"Port"), L"COM7");
    EXPECT_EQ(ConfigValue(key, L"Darkness"), L"0");
    ps.dwFlags |= PS_CHANGED;
    EXPECT_EQ(SavePrinterSetup(&ps), 1);
    EXPECT_EQ(ConfigValue(key, L"Darkness"), L"9");
    // The save clears the flag in the caller's record, so a further change has to set it again.
    EXPECT_EQ(ps.dwFlags & PS_CHANGED, 0);
    // A new printer has no settings yet: they are stored.
    PRINTER_SETUP fresh = {};
    fresh.nPrinterType = ORV_MODEL_A1;
    fresh.nLeadMargin = 4;
    wcscpy(fresh.szPort, L"COM8");
    wcscpy(fresh.szPrinterName, L"Shelf printer");
    // PS_CHANGED is not set here; being new is enough to get LeadMargin stored.
    EXPECT_EQ(SavePrinterSetup(&fresh), 1);
    EXPECT_EQ(ConfigValue(Key(L"Shelf printer"), L"LeadMargin"), L"4");
    fresh.szPort[0] = 0;
    EXPECT_EQ(SavePrinterSetup(&fresh), 0);
    fresh.nPrinterType = 0;
    // The port is valid again, so the refusal below can only come from type 0.
    wcscpy(fresh.szPort, L"COM8");
    EXPECT_EQ(SavePrinterSetup(&fresh), 0);
}

}  // namespace
