// The three modules on their own, loaded from the program folder: ORVLIB over
// the suite's catalogue and logs, ORVBC32's handles and drawing, ORVPRINT's
// record checks and its ports (USB through the support library's device
// seam, a parallel port and a spooler printer writing to files).
#include "ApiKit.h"
#include "ErrorLog.h"
#include "OrvHandle.h"
#include "OrvMonoBitmap.h"
#include "OrvTest.h"
#include "PrintBitmap.h"
#include "S2Codes.h"
#include "orvutil.h"

#include <cstring>
#include <string>
#include <vector>

using namespace apikit;

namespace {

// Gives null when the module lacks the export, so the tests check the pointers before calling
// through them. The step through void* keeps the compiler from warning about a cast between unlike
// function types.
template <class T>
T Entry(HMODULE m, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

// Loads by full path from the program folder, so the search path does not choose the file.
// Pointers taken with Entry hold only while this object lives.
struct Module {
    explicit Module(const wchar_t* file) : h(LoadLibraryW((ProgramDir() + file).c_str())) {}
    ~Module() {
        if (h) FreeLibrary(h);
    }
    HMODULE h;
};

// ---------------------------------------------------------------- ORVLIB

TEST(OrvLib, LabelTypesFromTheCatalogue) {
    Catalogue catalogue;
    ASSERT_TRUE(catalogue.ok());
    Module lib(L"ORVLIB.DLL");
    ASSERT_NE(nullptr, lib.h);
    auto find = Entry<ORVLIB_FINDLABELTYPE_PROC>(lib.h, "FindLabelType");
    auto wide = Entry<ORVLIB_ISWIDEPRINTER_PROC>(lib.h, "IsWidePrinter");
    ASSERT_TRUE(find && wide);

    LABEL_DATA_A ld;
    // Only wIdent goes in; with the rest zeroed, the values checked below must have come from the
    // lookup.
    memset(&ld, 0, sizeof ld);
    ld.wIdent = kWide4830Rot;
    ASSERT_NE(0, find(&ld));
    EXPECT_EQ(kWide4830Rot, ld.wIdent);
    EXPECT_EQ(50, ld.wWidth);
    EXPECT_EQ(38, ld.wLength);
    EXPECT_EQ(48, ld.wPrintWidth);
    EXPECT_EQ(30, ld.wPrintLength);
    // Masking with all three flags also proves that the continuous one is clear, while other bits
    // may be anything.
    EXPECT_EQ(ORV_LT_ROTATED | ORV_LT_WIDE, ld.wFlags & (ORV_LT_ROTATED | ORV_LT_WIDE | ORV_LT_CONTINUOUS));
    EXPECT_STREQ("Fixture wide rotated", ld.szTypeName);
    EXPECT_EQ(orvtest::Narrow(EncodeGroup(50, 38, true)), ld.szBriskCode);
    // Only the 22 characters up to and including the bracket are compared; what follows is left
    // open.
    EXPECT_EQ(0, strncmp(ld.szDesc, "Fixture wide rotated (", 22)) << ld.szDesc;

    memset(&ld, 0, sizeof ld);
    ld.wIdent = 99;
    EXPECT_EQ(0, find(&ld));
    EXPECT_EQ(0, find(nullptr));

    // Types 8, 32 and 128 are the wide ones here. The -1 has every bit set, so a plain bit test
    // would wrongly take it for wide.
    const struct { int type, wide; } printers[] = {{8, 1}, {16, 0}, {32, 1}, {64, 0}, {128, 1}, {0, 0}, {-1, 0}};
    for (const auto& p : printers) EXPECT_EQ(p.wide, wide(p.type) ? 1 : 0) << p.type;
}

TEST(OrvLib, DiagnosticsReachTheSuitesLog) {
    Module lib(L"ORVLIB.DLL");
    ASSERT_NE(nullptr, lib.h);
    auto fatal = Entry<ORVLIB_DIAG_PROC>(lib.h, "_DiagFatal");
    auto info = Entry<ORVLIB_DIAG_PROC>(lib.h, "_DiagInfo");
    auto debug = Entry<ORVLIB_DIAG_PROC>(lib.h, "_DiagDebug");
    auto show = Entry<ORVLIB_SHOWLOADPATH_PROC>(lib.h, "DiagShowModuleLoadPathEx");
    ASSERT_TRUE(fatal && info && debug && show);
    char tag[64];
    // The tick count sets this run's line apart from those of earlier runs. The lines are still
    // counted before and after, so a repeated tag does no harm.
    snprintf(tag, sizeof tag, "ORVLIB check %lu", GetTickCount());
    const size_t before = CountInErrorLog(std::string(tag) + " 42 \xE9t\xE9");
    fatal("%s %d %s\n", tag, 42, "\xE9t\xE9");
    EXPECT_EQ(before + 1, CountInErrorLog(std::string(tag) + " 42 \xE9t\xE9"));
    // Long lines are cut, a null format is ignored: neither may crash.
    const std::string longText(5000, 'L');
    fatal("%s\n", longText.c_str());
    info(nullptr);
    debug("%d\n", 1);
    // These two calls need only return; what they write is not looked at.
    show(lib.h, 1, ORVAPI42_VERSION_TEXT);
    show(lib.h, 0, nullptr);
}

// ---------------------------------------------------------------- ORVBC32

struct Bc32 {
    Bc32() : m(L"ORVBC32.DLL") {
        create = Entry<ORVBC32_CREATE_PROC>(m.h, "CreateBarCode");
        destroy = Entry<ORVBC32_DESTROY_PROC>(m.h, "DestroyBarCode");
        extent = Entry<ORVBC32_EXTENT_PROC>(m.h, "GetBarCodeExtent");
        draw = Entry<ORVBC32_DRAW_PROC>(m.h, "DrawBarCode");
    }
    // Declared before the pointers and so destroyed after them: the library stays loaded as long
    // as they can be used.
    Module m;
    ORVBC32_CREATE_PROC create;
    ORVBC32_DESTROY_PROC destroy;
    ORVBC32_EXTENT_PROC extent;
    ORVBC32_DRAW_PROC draw;
};

TEST(OrvBc32, DescriptionsAndHandles) {
    Bc32 bc;
    ASSERT_TRUE(bc.create && bc.destroy && bc.extent && bc.draw);
    // The columns are symbology, height and the two parameters, as the failure message prints
    // them. Height is at fault in the rows with 0, 10001 and -5, symbology in those with 0 and 10,
    // the parameters in the others.
    const BarCodeDesc refused[] = {
        {0, 100, 0, 0}, {10, 100, 0, 0},  {1, 0, 2, 4},    {1, 10001, 2, 4}, {1, 100, 0, 0}, {1, 100, 2, 3},
        {2, 100, 2, 7}, {6, 100, 17, 34}, {3, 100, 17, 0}, {3, 100, -1, 0},  {9, -5, 0, 0},
    };
    for (const BarCodeDesc& d : refused)
        EXPECT_EQ(-1, bc.create(&d)) << d.nSymbology << " " << d.nHeight << " " << d.nParam1 << " " << d.nParam2;
    EXPECT_EQ(-1, bc.create(nullptr));

    // A fixed number of handles; a destroyed one can be made again.
    const BarCodeDesc ok = {ORVBC32_CODE128, 50, 2, 0};
    std::vector<int> handles;
    // Takes handles until create refuses. The limit of 100 ends the loop should create never do
    // so.
    for (int h; (h = bc.create(&ok)) >= 0 && handles.size() < 100;) handles.push_back(h);
    // A full table answers -2, which tells it apart from the -1 of a bad description.
    EXPECT_EQ(-2, bc.create(&ok));
    EXPECT_GE(handles.size(), 4u);
    bc.destroy(handles[1]);
    // The table was full but for the one slot just freed, so the same number must come back.
    EXPECT_EQ(handles[1], bc.create(&ok));
    for (int h : handles) bc.destroy(h);
    bc.destroy(-1);
    bc.destroy(100000);

    const int h = bc.create(&ok);
    ASSERT_GE(h, 0);
    // Code 128 makes five symbols of 11 modules from "ABC" (start, three characters, checksum) and
    // a stop of 13. That is 68 modules, at 2 dots each 136.
    EXPECT_EQ(2 * (11 * 5 + 13), bc.extent(h, "ABC"));
    EXPECT_EQ(0, bc.extent(h, nullptr));
    EXPECT_EQ(0, bc.extent(h, ""));
    // All earlier handles were destroyed, so the number after h names nothing live.
    EXPECT_EQ(0, bc.extent(h + 1, "ABC"));
    EXPECT_EQ(0, bc.extent(-3, "ABC"));

    // Drawn over black: the symbol's box is white but for its bars, every
    // row alike, bars at both ends; nothing outside the box changes.
    orv::MonoBitmap bm;
    ASSERT_TRUE(bm.Create(200, 80));
    // A black ground shows whether the draw paints its own white between the bars, and whether it
    // strays outside its box.
    PatBlt(bm.dc(), 0, 0, 200, 80, BLACKNESS);
    bc.draw(h, bm.dc(), 10, 10, "ABC");
    bc.draw(h, bm.dc(), 10, 10, nullptr);  // nothing
    bc.draw(-1, bm.dc(), 0, 0, "ABC");     // nothing
    bc.draw(h, nullptr, 0, 0, "ABC");      // nothing
    const int w = bc.extent(h, "ABC");
    int white = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 200; ++x) {
            // With the extent of 136 and the height of 50, the box covers x 10 to 145 and y 10 to
            // 59.
            const bool box = x >= 10 && x < 10 + w && y >= 10 && y < 60;
            // Row 10 is the pattern that the other rows of the box must repeat. It can only agree
            // with itself, so its content is checked after the loop.
            const bool want = box ? bm.Dark(x, 10) : true;
            ASSERT_EQ(want, bm.Dark(x, y)) << x << "," << y;
            // Counts white dots in the box: had nothing been drawn, the bitmap would be black
            // throughout and pass the loop, and only this count would show it.
            white += box && !want;
        }
    EXPECT_TRUE(bm.Dark(10, 10) && bm.Dark(10 + w - 1, 10));
    EXPECT_GT(white, 0);
    bc.destroy(h);
}

// ---------------------------------------------------------------- ORVPRINT

// A 1-bit label bitmap no context holds, with a frame and a bar on it.
HBITMAP LabelBitmap(int w, int h) {
    orv::MonoDibInfo info = orv::MonoDibHeader(w, h, orv::RowOrder::TopDown);
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bm) return nullptr;
    orv::UniqueDC dc(CreateCompatibleDC(nullptr));
    orv::SelectGuard use(dc.get(), bm);
    PatBlt(dc.get(), 0, 0, w, h, WHITENESS);
    // For 240 by 384 the top line covers x 8 to 231, the left line y 8 to 375, and the bar x 120
    // to 136 and y 20 to 147. Nothing matches them on the right or at the bottom, so a picture
    // turned by 180 degrees would give other dots.
    PatBlt(dc.get(), 8, 8, w - 16, 3, BLACKNESS);
    PatBlt(dc.get(), 8, 8, 3, h - 16, BLACKNESS);
    PatBlt(dc.get(), w / 2, 20, 17, h / 3, BLACKNESS);
    return bm;
}

// SetUp fills in a record that should print, and each test then changes what it is about.
// DesignerStream reads the same record, so call it after those changes.
class OrvPrint : public ::testing::Test {
protected:
    void SetUp() override {
        print = Entry<ORVPRINT_PRINTONELABEL_PROC>(module.h, "PrintOneLabel");
        ASSERT_NE(nullptr, print);
        // This is 8 dots for each unit of the label: 240 across for the print length of 30, 384
        // down for the print width of 48.
        bitmap.reset(LabelBitmap(240, 384));
        ASSERT_TRUE(bitmap);
        memset(&record, 0, sizeof record);
        record.nSize = sizeof record;
        strcpy(record.szJobName, "Modules test");
        strcpy(record.szPort, "USB");
        record.nPrinterType = 32;
        record.nCopies = 1;
        // Windows handles have only 32 significant bits, so the narrow field loses nothing in a
        // 64-bit build.
        record.hBitmap = (uint32_t)(uintptr_t)bitmap.get();
        record.ld.wIdent = kWide4830;
        record.ld.wPrintWidth = 48;
        record.ld.wPrintLength = 30;
        record.ld.wFlags = ORV_LT_WIDE;
    }
    // The stream the designer's converter makes of the same job.
    std::vector<uint8_t> DesignerStream() {
        PRINT_INFO pi;
        memset(&pi, 0, sizeof pi);
        pi.nSize = sizeof pi;
        // One copy only: the tests repeat the stream themselves with Times.
        pi.nCopies = 1;
        pi.flags = (record.dwFlags & ORV_PRF_ORIENTATION) ? PI_PORTRAIT : 0;
        SetPrintInfoBitmap(&pi, bitmap.get());
        pi.ld.wPrintWidth = record.ld.wPrintWidth;
        pi.ld.wPrintLength = record.ld.wPrintLength;
        pi.ld.wFlags = record.ld.wFlags;
        pi.ld.wIndent = record.ld.wIndent;
        pi.ps.nPrinterType = record.nPrinterType;
        // The printer type is all that the zeroed setup holds at this point, so it must be set
        // before this call. The port goes in afterwards so that the defaults cannot replace it.
        GetDefaultPrinterSetupByModel(&pi.ps);
        MultiByteToWideChar(CP_ACP, 0, record.szPort, -1, pi.ps.szPort, 128);
        orv::UniqueGlobal stream(ConvertPrintBitmap(&pi));
        orv::GlobalLockGuard<uint8_t> bytes(stream.get());
        // The length is read from pi after the conversion. A failed conversion gives an empty
        // vector.
        return bytes ? std::vector<uint8_t>(bytes.get(), bytes.get() + pi.cbData) : std::vector<uint8_t>();
    }
    static std::vector<uint8_t> Times(const std::vector<uint8_t>& one, int n) {
        std::vector<uint8_t> all;
        for (int i = 0; i < n; ++i) all.insert(all.end(), one.begin(), one.end());
        return all;
    }
    Module module{L"ORVPRINT.DLL"};
    ORVPRINT_PRINTONELABEL_PROC print = nullptr;
    orv::UniqueBitmap bitmap;
    LabelPrintRecord record;
};

TEST_F(OrvPrint, RecordsItRefuses) {
    EXPECT_EQ(0, print(nullptr));
    orv::UniqueFont font(CreateFontA(20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"));
    const std::string noEnd(32, '1');
    // Each case spoils one thing in a good record, so the code can be put down to that change. The
    // functions capture nothing, as plain function pointers require, and get the font handed in.
    const struct {
        const char* what;
        void (*change)(LabelPrintRecord&, HGDIOBJ);
        int code;
    } cases[] = {
        {"size 300", [](LabelPrintRecord& r, HGDIOBJ) { r.nSize = 300; }, ORVPRINT_ERR_RECORD},
        {"size 1044", [](LabelPrintRecord& r, HGDIOBJ) { r.nSize = 1044; }, ORVPRINT_ERR_RECORD},
        {"copies 0", [](LabelPrintRecord& r, HGDIOBJ) { r.nCopies = 0; }, ORVPRINT_ERR_COPIES},
        {"copies 10000", [](LabelPrintRecord& r, HGDIOBJ) { r.nCopies = 10000; }, ORVPRINT_ERR_COPIES},
        {"port PRN7", [](LabelPrintRecord& r, HGDIOBJ) { strcpy(r.szPort, "PRN7"); }, ORVPRINT_ERR_PORT},
        {"port COM", [](LabelPrintRecord& r, HGDIOBJ) { strcpy(r.szPort, "COM"); }, ORVPRINT_ERR_PORT},
        {"port COM0", [](LabelPrintRecord& r, HGDIOBJ) { strcpy(r.szPort, "COM0"); }, ORVPRINT_ERR_PORT},
        {"port LPT1x", [](LabelPrintRecord& r, HGDIOBJ) { strcpy(r.szPort, "LPT1x"); }, ORVPRINT_ERR_PORT},
        {"port unterminated", [](LabelPrintRecord& r, HGDIOBJ) { memset(r.szPort, '1', 32); }, ORVPRINT_ERR_PORT},
        {"no bitmap", [](LabelPrintRecord& r, HGDIOBJ) { r.hBitmap = 0; }, ORVPRINT_ERR_BITMAP},
        {"a font as bitmap", [](LabelPrintRecord& r, HGDIOBJ f) { r.hBitmap = (uint32_t)(uintptr_t)f; },
         ORVPRINT_ERR_BITMAP},
        {"printer type 4", [](LabelPrintRecord& r, HGDIOBJ) { r.nPrinterType = 4; }, ORVPRINT_ERR_PRINTER},
        {"no such serial port", [](LabelPrintRecord& r, HGDIOBJ) { strcpy(r.szPort, "COM199"); }, ORVPRINT_ERR_OPEN},
        {"no such parallel port", [](LabelPrintRecord& r, HGDIOBJ) { strcpy(r.szPort, "LPT97"); }, ORVPRINT_ERR_OPEN},
        {"no such spooler printer", [](LabelPrintRecord& r, HGDIOBJ) { strcpy(r.szPort, "\\\\nohost\\none"); },
         ORVPRINT_ERR_OPEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps one case's change and error code out of the next.
        LabelPrintRecord r = record;
        c.change(r, font.get());
        EXPECT_EQ(0, print(&r));
        EXPECT_EQ(c.code, r.nErrorCode);
    }
    // Too short to hold the error field: left alone.
    LabelPrintRecord r = record;
    r.nSize = 10;
    // A mark that must survive: the record claims only 10 bytes, so the module may not write the
    // error field.
    r.nErrorCode = 77;
    EXPECT_EQ(0, print(&r));
    EXPECT_EQ(77, r.nErrorCode);
}

// USB: the support library's device seam hands out a file for the output pipe.
std::wstring g_usbFile;
// Reports success with an empty list: the search worked and found no printer.
BOOL NoDevice(const GUID*, wchar_t* paths, DWORD, DWORD*) {
    paths[0] = 0;
    return TRUE;
}
// The device itself opens as NUL; its output pipe is the file.
HANDLE OpenFileForPipe(const wchar_t* path) {
    const size_t n = wcslen(path);
    // The backslash and "PIPE01" make 7 characters; the length test keeps the pointer from
    // starting before a shorter path.
    const bool pipe = n >= 7 && wcscmp(path + n - 7, L"\\PIPE01") == 0;
    // CREATE_ALWAYS empties the file at each open. All copies must therefore pass through one
    // open, or only the last part would be left to compare.
    return CreateFileW(pipe ? g_usbFile.c_str() : L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       pipe ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr);
}

TEST_F(OrvPrint, UsbGetsTheDesignersStreamOncePerCopy) {
    const std::wstring dir = orvtest::MakeTempDir(L"orvprint_usb");
    // The seam's functions take no context argument, so the file name reaches them through this
    // global, set before anything is printed.
    g_usbFile = dir + L"pipe01.bin";
    const USB_DEVICE_SEAM seam = {OneUsbPrinter, OpenFileForPipe};
    const USB_DEVICE_SEAM none = {NoDevice, OpenFileForPipe};
    {
        UsbDevices usb(&seam);
        for (int orientation : {0, 1}) {
            SCOPED_TRACE(orientation);
            record.dwFlags = orientation ? ORV_PRF_ORIENTATION : 0;
            record.nCopies = 3;
            ASSERT_EQ(1, print(&record));
            EXPECT_EQ(0, record.nErrorCode);
            const std::vector<uint8_t> one = DesignerStream();
            // Guards the comparison below: two empty streams would be equal too.
            ASSERT_GT(one.size(), 100u);
            EXPECT_EQ(Times(one, 3), orvtest::ReadFileBytes(g_usbFile));
        }
    }
    UsbDevices usb(&none);
    EXPECT_EQ(0, print(&record));
    EXPECT_EQ(ORVPRINT_ERR_OPEN, record.nErrorCode);
}

// The prefix's device folder, where a file named lpt<N> is that parallel port
// (Wine hands the host's environment, WINEPREFIX included, to its programs).
std::wstring DeviceFile(const wchar_t* name) {
    wchar_t prefix[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not a length written, so the buffer cannot
    // be used then.
    if (n == 0 || n >= MAX_PATH) return std::wstring();
    // The \\?\ form: a file named like a device is only a file.
    std::wstring path = L"\\\\?\\Z:" + std::wstring(prefix) + L"/dosdevices/" + name;
    // Windows takes a path of this form literally and does not turn slashes round itself. A prefix
    // of /p and the name lpt8 give \\?\Z:\p\dosdevices\lpt8.
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

TEST_F(OrvPrint, ParallelPortGetsTheStream) {
    const std::wstring device = DeviceFile(L"lpt8");
    // The file has to exist before the print, since it is what makes the port. Without WINEPREFIX
    // the path is empty and the test stops here.
    ASSERT_TRUE(orvtest::WriteFileBytes(device, "", 0));
    strcpy(record.szPort, "LPT8:");
    record.nCopies = 2;
    EXPECT_EQ(1, print(&record));
    const std::vector<uint8_t> got = orvtest::ReadFileBytes(device);
    DeleteFileW(device.c_str());
    const std::vector<uint8_t> one = DesignerStream();  // with the parallel port's leading zeros
    EXPECT_EQ(Times(one, 2), got);
}

TEST_F(OrvPrint, SpoolerPrinterGetsARawDocument) {
    const std::wstring dir = orvtest::MakeTempDir(L"orvprint_spool");
    const std::string out = orvtest::ToUnixPath(dir) + "/spooled.bin";
    const wchar_t* name = L"OrvApiRaw";
    HANDLE old = nullptr;
    // Removes a printer of this name left by a run that was cut short, since adding it again would
    // fail.
    if (OpenPrinterW((LPWSTR)name, &old, nullptr)) {
        DeletePrinter(old);
        ClosePrinter(old);
    }
    DRIVER_INFO_3W di = {};
    di.cVersion = 3;
    di.pName = (LPWSTR)L"Wine PostScript Driver";
    di.pDriverPath = di.pDataFile = di.pConfigFile = (LPWSTR)L"wineps.drv";
    AddPrinterDriverW(nullptr, 3, (LPBYTE)&di);  // already there after the first run
    const std::wstring port = orvtest::Widen(out);
    PRINTER_INFO_2W pi = {};
    pi.pPrinterName = (LPWSTR)name;
    pi.pPortName = (LPWSTR)port.c_str();
    pi.pDriverName = di.pName;
    pi.pPrintProcessor = (LPWSTR)L"WinPrint";
    pi.pDatatype = (LPWSTR)L"RAW";
    // The printer goes again on every way out: a printer left in the prefix
    // changes what other programs' tests see of the spooler.
    struct Installed {
        HANDLE h;
        ~Installed() {
            if (!h) return;
            DeletePrinter(h);
            ClosePrinter(h);
        }
    } printer = {AddPrinterW(nullptr, 2, (LPBYTE)&pi)};
    ASSERT_NE(nullptr, printer.h) << GetLastError();

    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
    GetComputerNameW(computer, &n);
    // The port takes the form \\computer\printer, with the local machine's own name.
    snprintf(record.szPort, sizeof record.szPort, "\\\\%ls\\OrvApiRaw", computer);
    record.nCopies = 2;
    EXPECT_EQ(1, print(&record)) << record.nErrorCode;
    // Wine's Z: drive is the Unix root, so this is the same file that the printer's port names.
    EXPECT_EQ(Times(DesignerStream(), 2), orvtest::ReadFileBytes(orvtest::Widen("Z:" + out)));
}

}  // namespace
