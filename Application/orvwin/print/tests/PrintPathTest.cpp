// The print path in process, on real labels and objects: the jobs of a print
// and their records, failures, fold-over labels, the run-on-print program
// and the spooler road of a network printer (a Wine printer writing to a
// file), found again under another name.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PrintStream.h"
#include "ObjectTestKit.h"
#include "OrvHandle.h"
#include "OrvTest.h"
#include "HandOver.h"
#include "PrintBitmap.h"
#include "PrintCore.h"
#include "PrintTestKit.h"
#include "SpoolerPrinter.h"
#include "Text.h"
#include "TextTestKit.h"

namespace {

std::vector<uint8_t> ReadFileBytes(const std::wstring& path) {
    std::vector<uint8_t> data;
    orv::UniqueFile f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    if (!f) return data;
    DWORD size = GetFileSize(f.get(), nullptr), got = 0;
    data.resize(size);
    if (size) ReadFile(f.get(), data.data(), size, &got, nullptr);
    data.resize(got);
    return data;
}

bool WriteFileBytes(const std::wstring& path, const void* data, size_t size) {
    orv::UniqueFile f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD put = 0;
    return f && WriteFile(f.get(), data, (DWORD)size, &put, nullptr) && put == size;
}

std::wstring TempFolder() {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return dir;
}

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p = path;
    return p.substr(0, p.find_last_of(L'\\') + 1);
}

// A file that is put back as it was (or removed) when the test ends.
class FileBackup {
public:
    explicit FileBackup(const std::wstring& path) : path_(path) {
        existed_ = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (existed_) bytes_ = ReadFileBytes(path);
    }
    ~FileBackup() {
        if (existed_)
            WriteFileBytes(path_, bytes_.data(), bytes_.size());
        else
            DeleteFileW(path_.c_str());
    }

private:
    std::wstring path_;
    bool existed_ = false;
    std::vector<uint8_t> bytes_;
};

std::wstring AdminPath() {
    wchar_t base[MAX_PATH];
    SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, base);
    std::wstring folder = std::wstring(base) + L"\\Orvane Printer";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" XMLCONFIG_ADMIN_FILE;
}

void WriteAdmin(int enable, const std::wstring& program, const std::wstring& folder, int wait) {
    void* admin = XmlConfigOpenRoot(AdminPath().c_str(), XMLCONFIG_ADMIN_ROOT);
    ASSERT_NE(nullptr, admin);
    XmlConfigSetInt(admin, L"RunOnPrint", L"Enable", enable);
    XmlConfigSetInt(admin, L"RunOnPrint", L"Wait", wait);
    XmlConfigSetString(admin, L"RunOnPrint", L"ExecuteProgram", program.c_str());
    if (!folder.empty()) XmlConfigSetString(admin, L"RunOnPrint", L"InfoFilePath", folder.c_str());
    ASSERT_TRUE(XmlConfigWrite(admin, nullptr));
    XmlConfigClose(admin);
}

class PrintPath : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadImagingForTests()); }
    void SetUp() override {
        SetTestPrinter(&shell, ORV_MODEL_B1, L"Orvane Printer B1, COM9", L"COM9");
        shell.strings[IDS_UNTITLED] = L"(untitled)";
    }
    TestCatalogue catalogue;
    DocumentShell shell;
    Printing printing;
};

TEST_F(PrintPath, SerialCopiesAreOneJobEachAndNumberOn) {
    Label label(&shell, nullptr, false);
    BarcodeObject* code = AddTestBarcode(&label, true, 100);
    ASSERT_NE(nullptr, code);
    ASSERT_NE(nullptr, AddTestFrame(&label));
    RecordingSink sink;
    EXPECT_EQ(5, printing.PrintTo(nullptr, &label, 5, sink));
    ASSERT_EQ(5u, sink.jobs.size());
    for (size_t i = 0; i < sink.jobs.size(); ++i) {
        EXPECT_EQ(1, sink.jobs[i].info.nCopies) << i;
        // Each copy carries its own number: no two bitmaps alike.
        for (size_t k = 0; k < i; ++k) EXPECT_NE(sink.jobs[k].dots, sink.jobs[i].dots) << k << " and " << i;
    }
    EXPECT_EQ(105u, code->Block()->number);
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(PrintPath, PlainCopiesAreOneJob) {
    Label label(&shell, nullptr, false);
    ASSERT_NE(nullptr, AddTestBarcode(&label, false, 0));
    RecordingSink sink;
    EXPECT_EQ(1, printing.PrintTo(nullptr, &label, 5, sink));
    ASSERT_EQ(1u, sink.jobs.size());
    EXPECT_EQ(5, sink.jobs[0].info.nCopies);
}

// A bar code that does not fit its object: the print asks once however many
// there are (OK prints the label without them, Cancel prints nothing and
// stops a run of prints); a client's print asks nobody, prints nothing and
// logs why.
TEST_F(PrintPath, BarCodesThatDoNotFitAreAskedAboutOnceAPrint) {
    const struct {
        const char* what;
        PrintAnswers answers;
        int confirm, jobs;
        std::vector<int> said;
        BOOL cancelled;
    } cases[] = {
        {"OK", PrintAnswers::User, IDOK, 1, {IDS_BARCODE_NOT_PRINTED}, FALSE},
        {"Cancel", PrintAnswers::User, IDCANCEL, 0, {IDS_BARCODE_NOT_PRINTED}, TRUE},
        {"a client's print", PrintAnswers::Log, IDOK, 0, {}, FALSE},
    };
    for (const auto& c : cases) {
        Label label(&shell, nullptr, false);
        for (int i = 0; i < 2; ++i) {
            const RECT narrow = {10 + 60 * i, 10, 50 + 60 * i, 130};
            auto* code = static_cast<BarcodeObject*>(label.AddObject(OBJ_BARCODE, &narrow));
            ASSERT_NE(nullptr, code);
            code->SetDeviceRect(narrow);
            code->Block()->kind = BCK_CODE128;
            code->SetText(L"Far too long for 40 dots");
            code->Recompute();
        }
        ASSERT_NE(nullptr, AddTestFrame(&label));
        BOOL cancelled = FALSE;
        printing.SetCancelFlag(&cancelled);
        shell.confirm = c.confirm;
        shell.messages.clear();
        shell.log.clear();
        RecordingSink sink;
        EXPECT_EQ(c.jobs, printing.PrintTo(nullptr, &label, 1, sink, c.answers)) << c.what;
        EXPECT_EQ(c.said, shell.MessageIds()) << c.what;
        EXPECT_EQ(c.cancelled, cancelled) << c.what;
        bool logged = false;
        for (const auto& line : shell.log) logged |= line.text.find(L"print refused") != std::wstring::npos;
        EXPECT_EQ(c.answers == PrintAnswers::Log, logged) << c.what;
    }
    printing.SetCancelFlag(nullptr);
}

// A Code 128 that an address's lines print over may not read: the print
// asks once (OK prints it as it is, Cancel prints nothing); a client's print
// asks nobody and is refused with the reason in the log. Apart from the
// lines it prints without a word.
TEST_F(PrintPath, ABarCodeAnotherObjectPrintsOverIsAskedAboutOnceAPrint) {
    const struct {
        const char* what;
        bool over;
        PrintAnswers answers;
        int confirm, jobs;
        std::vector<int> said;
        BOOL cancelled;
    } cases[] = {
        {"OK", true, PrintAnswers::User, IDOK, 1, {IDS_BARCODE_COVERED}, FALSE},
        {"Cancel", true, PrintAnswers::User, IDCANCEL, 0, {IDS_BARCODE_COVERED}, TRUE},
        {"a client's print", true, PrintAnswers::Log, IDOK, 0, {}, FALSE},
        {"apart", false, PrintAnswers::User, IDOK, 1, {}, FALSE},
        {"apart, a client's print", false, PrintAnswers::Log, IDOK, 1, {}, FALSE},
    };
    for (const auto& c : cases) {
        Label label(&shell, nullptr, false);
        const int w = label.PrintWidth(), h = label.PrintHeight();
        ASSERT_NE(nullptr, AddTextObject(label, OBJ_ADDRESS_TEXT, RECT{0, 0, w, h}, L"Mrs Jane Example\r\n12 High St"))
            << c.what;
        // The lines stand in the middle, from the left: the code over them,
        // or above them.
        const RECT at = c.over ? RECT{0, h / 3, w * 3 / 4, h * 2 / 3} : RECT{0, 0, w * 3 / 4, h / 5};
        auto* code = static_cast<BarcodeObject*>(label.AddObject(OBJ_BARCODE, &at));
        ASSERT_NE(nullptr, code) << c.what;
        code->SetDeviceRect(at);
        code->Block()->kind = BCK_CODE128;
        code->SetText(L"A1");
        code->Recompute();
        ASSERT_EQ(BarcodeObject::PrintTrouble::None, code->Trouble()) << c.what;
        BOOL cancelled = FALSE;
        printing.SetCancelFlag(&cancelled);
        shell.confirm = c.confirm;
        shell.messages.clear();
        shell.log.clear();
        RecordingSink sink;
        EXPECT_EQ(c.jobs, printing.PrintTo(nullptr, &label, 1, sink, c.answers)) << c.what;
        EXPECT_EQ(c.said, shell.MessageIds()) << c.what;
        EXPECT_EQ(c.cancelled, cancelled) << c.what;
        bool logged = false;
        for (const auto& line : shell.log) logged |= line.text.find(L"print refused") != std::wstring::npos;
        EXPECT_EQ(c.over && c.answers == PrintAnswers::Log, logged) << c.what;
    }
    printing.SetCancelFlag(nullptr);
}

// The question goes by ink: a frame round the whole label holds the code
// inside its rectangle without a line over it and prints without a word;
// one whose left line runs through the code's bars is asked about.
TEST_F(PrintPath, ACoveredBarCodeIsToldByInkNotByRectangles) {
    const struct {
        const char* what;
        bool throughTheCode;
        std::vector<int> said;
    } cases[] = {
        {"a frame round the label", false, {}},
        {"a frame's line through the code", true, {IDS_BARCODE_COVERED}},
    };
    for (const auto& c : cases) {
        Label label(&shell, nullptr, false);
        const int w = label.PrintWidth(), h = label.PrintHeight();
        const RECT at = {w / 8, h / 3, w * 7 / 8, h * 2 / 3};
        auto* code = static_cast<BarcodeObject*>(label.AddObject(OBJ_BARCODE, &at));
        ASSERT_NE(nullptr, code) << c.what;
        code->SetDeviceRect(at);
        code->Block()->kind = BCK_CODE128;
        code->SetText(L"A1");
        code->Recompute();
        ASSERT_EQ(BarcodeObject::PrintTrouble::None, code->Trouble()) << c.what;
        const RECT frame = c.throughTheCode ? RECT{w / 2, 0, w - 1, h - 1} : RECT{0, 0, w - 1, h - 1};
        ASSERT_NE(nullptr, label.AddObject(OBJ_FRAME, &frame)) << c.what;
        shell.confirm = IDCANCEL;
        shell.messages.clear();
        RecordingSink sink;
        EXPECT_EQ(c.said.empty() ? 1 : 0, printing.PrintTo(nullptr, &label, 1, sink)) << c.what;
        EXPECT_EQ(c.said, shell.MessageIds()) << c.what;
    }
}

// A count the job cannot carry, as a label stored elsewhere may hold it, is
// refused with the copies message; nothing is cut to 999 and sent.
TEST_F(PrintPath, CopiesBeyondWhatALabelTakesAreRefused) {
    for (int copies : {0, 1000, 99999}) {
        Label label(&shell, nullptr, false);
        ASSERT_NE(nullptr, AddTestBarcode(&label, false, 0));
        shell.messages.clear();
        RecordingSink sink;
        EXPECT_EQ(0, printing.PrintTo(nullptr, &label, copies, sink)) << copies;
        EXPECT_TRUE(sink.jobs.empty()) << copies;
        EXPECT_EQ(std::vector<int>{IDS_COPIES_RANGE}, shell.MessageIds()) << copies;
    }
    Label label(&shell, nullptr, false);
    ASSERT_NE(nullptr, AddTestBarcode(&label, false, 0));
    RecordingSink sink;
    EXPECT_EQ(1, printing.PrintTo(nullptr, &label, 999, sink));
    ASSERT_EQ(1u, sink.jobs.size());
    EXPECT_EQ(999, sink.jobs[0].info.nCopies);
}

TEST_F(PrintPath, JobRecordCarriesTheLabelAndACopyOfTheSetup) {
    Label label(&shell, nullptr, false);
    ASSERT_NE(nullptr, AddTestBarcode(&label, false, 0));
    wcscpy(label.Header().szName, L"Shelf tag");
    label.Header().fOwnDensity = 1;
    label.Header().nDensity = -3;
    label.Header().nOrientation = 1;
    shell.store.settings.printer.nDarkness = 4;
    shell.store.settings.printer.nLeadMargin = 7;
    const PRINTER_SETUP before = shell.store.settings.printer;
    RecordingSink sink;
    ASSERT_EQ(1, printing.PrintTo(nullptr, &label, 2, sink));
    const PRINT_INFO& pi = sink.jobs[0].info;
    EXPECT_EQ((uint32_t)PRINT_INFO_SIZE, pi.nSize);
    EXPECT_STREQ(L"Shelf tag", pi.szName);
    EXPECT_EQ(-3, pi.ps.nDarkness);
    EXPECT_EQ(0, pi.ps.nLeadMargin);
    EXPECT_STREQ(L"COM9", pi.ps.szPort);
    EXPECT_EQ(ORV_MODEL_B1, pi.ps.nPrinterType);
    EXPECT_EQ((uint32_t)(PI_PORTRAIT | PI_FINE), pi.flags);
    EXPECT_EQ(0u, pi.pData);
    EXPECT_EQ(0, memcmp(&pi.ld, &label.Type(), sizeof pi.ld));
    EXPECT_EQ(label.PrintWidth(), sink.jobs[0].width);
    EXPECT_EQ(label.PrintHeight(), sink.jobs[0].height);
    // The print leaves the setup as it found it.
    EXPECT_EQ(0, memcmp(&before, &shell.store.settings.printer, sizeof before));

    // A label without a name, contact or text goes out under string 305.
    Label unnamed(&shell, nullptr, false);
    ASSERT_NE(nullptr, AddTestFrame(&unnamed));
    RecordingSink second;
    ASSERT_EQ(1, printing.PrintTo(nullptr, &unnamed, 1, second));
    EXPECT_STREQ(L"(untitled)", second.jobs[0].info.szName);
    EXPECT_EQ(0u, second.jobs[0].info.flags & PI_FINE);
}

TEST_F(PrintPath, AFailedJobIsReportedAndStopsThePrint) {
    Label label(&shell, nullptr, false);
    ASSERT_NE(nullptr, AddTestBarcode(&label, true, 1));
    RecordingSink sink;
    sink.failFrom = 2;
    sink.failCode = PRINTERR_REFUSED;
    EXPECT_EQ(1, printing.PrintTo(nullptr, &label, 5, sink));
    EXPECT_EQ(2u, sink.jobs.size());
    EXPECT_EQ(std::vector<int>({PRINTERR_REFUSED}), shell.MessageIds());
}

TEST_F(PrintPath, UnusablePrintersPrintNothing) {
    Label label(&shell, nullptr, false);
    ASSERT_NE(nullptr, AddTestFrame(&label));
    // A network port that neither opens nor has a stand-in: message 7602.
    SetTestPrinter(&shell, ORV_MODEL_B1, L"\\\\nowhere\\Gone", L"\\\\nowhere\\Gone");
    RecordingSink sink;
    EXPECT_EQ(0, printing.PrintTo(nullptr, &label, 1, sink));
    EXPECT_TRUE(sink.jobs.empty());
    EXPECT_EQ(std::vector<int>({IDS_NETWORK_PRINTER_NOT_FOUND}), shell.MessageIds());

    // No printer chosen yet, and a print nobody can be asked about (a
    // client's): refused with the reason in the log, nothing asked, no
    // selection program waited for.
    SetTestPrinter(&shell, ORV_MODEL_B1, L"Orvane Printer, <unknown>", L"<unknown>");
    shell.messages.clear();
    shell.log.clear();
    EXPECT_EQ(0, printing.PrintTo(nullptr, &label, 1, sink, PrintAnswers::Log));
    EXPECT_TRUE(sink.jobs.empty());
    EXPECT_TRUE(shell.MessageIds().empty());
    bool logged = false;
    for (const auto& line : shell.log) logged |= line.text.find(L"no usable printer") != std::wstring::npos;
    EXPECT_TRUE(logged) << "the refusal is not in the log";
}

// The test catalogue's type prints 48 mm across: a wide label. A narrow
// printer says so, takes catalogue type 1 and prints.
TEST_F(PrintPath, WideLabelOnANarrowPrinterIsNamedAndPrintsOnTypeOne) {
    SetTestPrinter(&shell, ORV_MODEL_A2, L"Orvane Printer A2, COM9", L"COM9");
    ASSERT_FALSE(IsWidePrinter(ORV_MODEL_A2));
    Label label(&shell, nullptr, false);
    ASSERT_TRUE(label.Type().wFlags & 0x200);
    const std::wstring desc = label.Type().szDesc;
    ASSERT_NE(nullptr, AddTestFrame(&label));
    RecordingSink sink;
    EXPECT_EQ(1, printing.PrintTo(nullptr, &label, 1, sink));
    ASSERT_EQ(1u, shell.messages.size());
    EXPECT_EQ(IDS_UNKNOWN_LABEL_TYPE, shell.messages[0].id);
    EXPECT_EQ(desc, shell.messages[0].insert);
    ASSERT_EQ(1u, sink.jobs.size());
    EXPECT_EQ(1, sink.jobs[0].info.ld.wIdent);
}

TEST_F(PrintPath, FoldOverLabelPrintsItsTopHalfTurned) {
    Label label(&shell, nullptr, false);
    label.Header().fFoldOver = 1;
    ASSERT_TRUE(label.SetLabelType(nullptr));
    ASSERT_NE(nullptr, AddTestBarcode(&label, false, 0));
    const int half = label.PrintHeight();
    RecordingSink sink;
    ASSERT_EQ(1, printing.PrintTo(nullptr, &label, 1, sink));
    const RecordedJob& job = sink.jobs[0];
    ASSERT_EQ(2 * half, job.height);
    int ink = 0;
    for (int y = 0; y < half; ++y)
        for (int x = 0; x < job.width; ++x) {
            ASSERT_EQ(job.Dark(x, half + y), job.Dark(job.width - 1 - x, half - 1 - y)) << x << "," << y;
            ink += job.Dark(x, half + y) ? 1 : 0;
        }
    EXPECT_GT(ink, 100);
}

// The administrator file is read when OrvUtil loads: the print runs in a
// process started after the file was written (the test tool PRINTJOB.EXE,
// whose jobs stop at a recorder).
TEST(RunOnPrint, ProgramGetsTheLabelInfoFileOfTheLabelsObjects) {
    FileBackup adminBackup(AdminPath());
    const std::wstring folder = TempFolder() + L"orv_labelinfo";
    CreateDirectoryW(folder.c_str(), nullptr);
    WIN32_FIND_DATAW found;
    {
        orv::UniqueFind old(FindFirstFileW((folder + L"\\Label_*").c_str(), &found));
        if (old.valid()) do {
                DeleteFileW((folder + L"\\" + found.cFileName).c_str());
            } while (FindNextFileW(old.get(), &found));
    }
    WriteAdmin(1, ProgramFolder() + L"RUNONPRINT_PROBE.EXE", folder, 1);
    std::wstring command = L"\"" + ProgramFolder() + L"PRINTJOB.EXE\" --record-only --text \"Aisle 7 <A&B>\"";
    PROCESS_INFORMATION pi = {};
    DWORD error = 0;
    ASSERT_TRUE(orvtest::StartProcess(nullptr, command, nullptr, &pi, &error)) << "error " << error;
    orv::UniqueKernel process(pi.hProcess), thread(pi.hThread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.get(), 60000));
    DWORD code = 1;
    GetExitCodeProcess(process.get(), &code);
    ASSERT_EQ(0u, code);

    // One label-info file, named by the tool's start time and count 1.
    std::vector<std::wstring> names;
    {
        orv::UniqueFind find(FindFirstFileW((folder + L"\\Label_*.xml").c_str(), &found));
        ASSERT_TRUE(find.valid()) << "no label-info file";
        do names.push_back(found.cFileName);
        while (FindNextFileW(find.get(), &found));
    }
    ASSERT_EQ(1u, names.size());
    const std::wstring& name = names[0];
    ASSERT_EQ(25u, name.size()) << name;
    EXPECT_EQ(L"_0001.xml", name.substr(16)) << name;
    for (int i = 6; i < 16; ++i) EXPECT_TRUE(iswdigit(name[i])) << name;
    const std::wstring path = folder + L"\\" + name;
    std::vector<uint8_t> seen = ReadFileBytes(path + L".seen");
    const std::wstring line((const wchar_t*)seen.data(), seen.size() / 2);
    EXPECT_EQ(L"AppName \"" + path + L"\"", line);

    void* info = XmlConfigOpenRoot(path.c_str(), L"ORV_LabelInfo version=\"1.0\"");
    ASSERT_EQ(1, XmlConfigRead(info, nullptr));
    wchar_t text[XMLCONFIG_TEXT_CCH] = {};
    EXPECT_TRUE(XmlConfigGetString(info, L"BarCode\tobject\t0", L"Text", text));
    EXPECT_STREQ(L"ITEM 42", text);
    EXPECT_TRUE(XmlConfigGetString(info, L"BarCode\tobject\t0", L"Symbology", text));
    EXPECT_STREQ(L"Code 128", text);
    XmlConfigClose(info);
    std::vector<uint8_t> raw = ReadFileBytes(path);
    const std::wstring xml((const wchar_t*)raw.data(), raw.size() / 2);
    EXPECT_NE(std::wstring::npos, xml.find(L"<ORV_LabelInfo version=\"1.0\">")) << xml.substr(0, 200);
    // The text as merged for the print (the frame writes nothing), as the
    // run-on-print program read it through the configuration functions.
    EXPECT_NE(std::wstring::npos, xml.find(L"<FormatText object=\"2\">")) << xml;
    std::vector<uint8_t> read = ReadFileBytes(path + L".text");
    EXPECT_EQ(L"Aisle 7 <A&B>\r\n", std::wstring((const wchar_t*)read.data(), read.size() / 2)) << xml;
}

// The Unix name of a Windows path (Wine's own export).
std::string UnixPath(const std::wstring& path) {
    typedef char*(CDECL * ToUnix)(const wchar_t*);
    ToUnix toUnix = (ToUnix)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    if (!toUnix) return std::string();
    char* unix = toUnix(path.c_str());
    std::string out = unix ? unix : "";
    if (unix) HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

TEST_F(PrintPath, NetworkPrinterFoundAgainPrintsRawStreamTimesCopies) {
    wchar_t configPath[ORV_MAX_PATH];
    GetPublicDataPath(configPath, XMLCONFIG_FILE);
    FileBackup config(configPath);
    const std::wstring outFile = TempFolder() + L"orv_net_raw.bin";
    DeleteFileW(outFile.c_str());
    const std::string unix = UnixPath(outFile);
    ASSERT_FALSE(unix.empty());
    const std::wstring port(unix.begin(), unix.end());
    ASSERT_TRUE(orvtest::AddSpoolerPrinter(L"OrvRaw#7", L"Orv Raw Test Driver", port));
    struct Remove {
        ~Remove() { orvtest::DeleteSpoolerPrinter(L"OrvRaw#7"); }
    } remove;

    // The printer was installed under a share that is gone.
    const wchar_t* oldName = L"\\\\gone\\OrvRaw#2";
    ASSERT_EQ(1, InstallPrinter(ORV_MODEL_B1, oldName));
    SetTestPrinter(&shell, ORV_MODEL_B1, oldName, oldName);
    Label label(&shell, nullptr, false);
    ASSERT_NE(nullptr, AddTestBarcode(&label, false, 0));
    RecordingSink sink(true);
    ASSERT_EQ(1, printing.PrintTo(nullptr, &label, 3, sink)) << ::testing::PrintToString(shell.MessageIds());
    EXPECT_TRUE(shell.messages.empty());

    // The stream of the job's own bitmap, three times.
    const RecordedJob& job = sink.jobs[0];
    ASSERT_EQ(0, job.info.nErrorCode);
    const int stride = (job.width + 7) / 8;
    std::vector<uint8_t> bits((size_t)stride * (job.height + 1), 0);
    for (int y = 0; y < job.height; ++y)
        for (int x = 0; x < job.width; ++x)
            if (job.Dark(x, y)) bits[(size_t)y * stride + x / 8] |= (uint8_t)(0x80 >> (x % 8));
    PRINT_INFO pi = job.info;
    PrintDots dots = {bits.data(), job.width, job.height, stride};
    orv::UniqueGlobal stream(BuildPrintStream(&pi, dots));
    ASSERT_TRUE(stream.valid());
    const uint8_t* s = (const uint8_t*)GlobalLock(stream.get());
    std::vector<uint8_t> expected;
    for (int k = 0; k < 3; ++k) expected.insert(expected.end(), s, s + pi.cbData);
    GlobalUnlock(stream.get());
    EXPECT_EQ(expected, ReadFileBytes(outFile));

    // The configuration and the setup follow the printer's new name.
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(computer, &size));
    const std::wstring newName = std::wstring(L"\\\\") + computer + L"\\OrvRaw#7";
    EXPECT_STREQ(newName.c_str(), shell.store.settings.printer.szPort);
    EXPECT_STREQ(newName.c_str(), job.info.ps.szPort);
    wchar_t text[XMLCONFIG_TEXT_CCH] = {};
    ASSERT_TRUE(GetKdiConfigString(nullptr, ORV_DEFAULT_PRINTER_KEY, L"PrinterName", text));
    EXPECT_STREQ(newName.c_str(), text);
    PRINTER_SETUP reloaded = {};
    wcscpy(reloaded.szPrinterName, newName.c_str());
    EXPECT_TRUE(GetPrinterSetup(&reloaded));
    EXPECT_EQ(ORV_MODEL_B1, reloaded.nPrinterType);
    EXPECT_STREQ(newName.c_str(), reloaded.szPort);
    wchar_t key[ORV_PRINTER_KEY_CCH];
    EXPECT_FALSE(GetKdiConfigString(nullptr, MakePrinterKey(key, oldName), L"PrinterType", text));
}

TEST_F(PrintPath, ZipPlusFourTestOfTheAddressText) {
    Label label(&shell, nullptr, false);
    TextObject* address = AddTextObject(label, OBJ_ADDRESS_TEXT, RECT{10, 10, 370, 300}, L"Jane Doe\r\n1 Main St");
    ASSERT_NE(nullptr, address);
    TEXT_PROPS* p = address->Block();
    p->country = 1;
    p->barcodeCountry = 0;
    p->barcodePosition = 2;
    address->SetupPostalBarcode();
    ASSERT_NE(0, p->barcodeHeight);
    ContactRecord* c = label.EnsureContact();
    struct Case {
        const wchar_t* zip;
        uint32_t country;
        bool needs;
    } cases[] = {{L"12345", 1, true}, {L"12345-6789", 1, false}, {L"", 1, false}, {L"12345", 8, false}};
    for (const Case& k : cases) {
        c->SetField(CF_ZIP, k.zip);
        p->country = k.country;
        EXPECT_EQ(k.needs, NeedsFullZipCode(&label, address)) << k.zip << " " << k.country;
    }
    p->country = 1;
    p->barcodePosition = 0;
    c->SetField(CF_ZIP, L"12345");
    EXPECT_FALSE(NeedsFullZipCode(&label, address));
}

}  // namespace
