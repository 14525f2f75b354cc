// The suite's libraries in a host that loads and frees them again and
// again, as an Office host does with the capture library or a program with
// the printing API: a host that links nothing of the suite loads each library
// 200 times with the diagnostic switch on, lets it write a log line and do its
// own work (a configuration read, a bar code, a print stream, an image, the
// grid), frees it, and keeps every thread-local slot it had.
#include <windows.h>
#include <oleauto.h>

#include <functional>
#include <string>
#include <vector>

#include "OrvTest.h"
#include "TestText.h"
#include "orvapi42.h"
#include "orvgrid.h"

namespace {

constexpr int kCycles = 200;

// Thread-local slots the process has left: taken until none is left, then
// given back.
int FreeTlsSlots() {
    std::vector<DWORD> taken;
    for (DWORD slot; (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;) taken.push_back(slot);
    for (DWORD slot : taken) TlsFree(slot);
    return (int)taken.size();
}

// The diagnostic switch on (every level to the debug log), as installed,
// for the time of a test; the value it had comes back.
class DiagnosticsOn {
public:
    DiagnosticsOn() {
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr) !=
            ERROR_SUCCESS)
            return;
        DWORD size = sizeof saved_;
        had_ = RegQueryValueExW(key_, L"Diagnostic", nullptr, nullptr, (BYTE*)&saved_, &size) == ERROR_SUCCESS;
        const DWORD on = 0x1000;
        set_ = RegSetValueExW(key_, L"Diagnostic", 0, REG_DWORD, (const BYTE*)&on, sizeof on) == ERROR_SUCCESS;
    }
    ~DiagnosticsOn() {
        if (!key_) return;
        if (had_)
            RegSetValueExW(key_, L"Diagnostic", 0, REG_DWORD, (const BYTE*)&saved_, sizeof saved_);
        else
            RegDeleteValueW(key_, L"Diagnostic");
        RegCloseKey(key_);
    }
    bool set() const { return set_; }

private:
    static constexpr const wchar_t* kKey = L"Software\\Kaltrix\\Orvane Printer\\ORV32";
    HKEY key_ = nullptr;
    DWORD saved_ = 0;
    bool had_ = false, set_ = false;
};

template <class F>
F Entry(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The prefix's device folder: a file named lpt<N> there is that parallel port.
// The \\?\\ form makes a file named like a device only a file; it takes the
// folder's path as it stands, so the folder is made whole first (a rig's
// prefix lies under "build/bin/..").
std::wstring DeviceFile(const wchar_t* name) {
    wchar_t prefix[MAX_PATH], folder[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::wstring();
    std::wstring dos = L"Z:" + std::wstring(prefix) + L"/dosdevices";
    for (wchar_t& c : dos)
        if (c == L'/') c = L'\\';
    n = GetFullPathNameW(dos.c_str(), MAX_PATH, folder, nullptr);
    if (n == 0 || n >= MAX_PATH) return std::wstring();
    return L"\\\\?\\" + std::wstring(folder) + L"\\" + name;
}

// The public data folder's files: logs and the label catalogue.
std::wstring PublicData() {
    wchar_t path[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"ProgramData", path, MAX_PATH);
    return (n && n < MAX_PATH ? std::wstring(path) : std::wstring(L"C:\\ProgramData")) + L"\\Orvane Printer\\";
}

LONGLONG FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return ((LONGLONG)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

// A 1-bit DIB section, white with a black band across, as the API's label and
// the print path draw into.
HBITMAP MonoSection(int w, int h) {
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[2];
    } info = {};
    info.h.biSize = sizeof info.h;
    info.h.biWidth = w;
    info.h.biHeight = -h;
    info.h.biPlanes = 1;
    info.h.biBitCount = 1;
    info.colours[1] = {255, 255, 255, 0};
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, (BITMAPINFO*)&info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const size_t stride = (size_t)((w + 31) / 32 * 4);
    if (bm) {
        memset(bits, 0xFF, stride * h);
        memset((uint8_t*)bits + stride * (h / 3), 0x00, stride * (h / 3));
    }
    return bm;
}

// One host for every library: the system libraries the suite's libraries
// use stay loaded, as they are in a real host, so that only the suite's
// own libraries come and go.
class HostedLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const wchar_t* name : {L"ole32.dll", L"oleaut32.dll", L"windowscodecs.dll", L"comctl32.dll",
                                    L"comdlg32.dll", L"winspool.drv", L"shell32.dll", L"shlwapi.dll", L"version.dll",
                                    L"odbc32.dll", L"setupapi.dll", L"hid.dll", L"msimg32.dll", L"uxtheme.dll"})
            LoadLibraryW(name);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    }

    // Loads the library, lets work() use it, frees it; false when the
    // library did not load, its work failed, or it stayed loaded.
    static bool Cycle(const std::wstring& path, const std::function<bool(HMODULE)>& work) {
        HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module) return false;
        const bool worked = work(module);
        FreeLibrary(module);
        const std::wstring file = path.substr(path.find_last_of(L'\\') + 1);
        return worked && !GetModuleHandleW(file.c_str());
    }

    // The first cycle brings what stays for good (a folder made, a class
    // of the system registered); every cycle after it leaves the host's
    // slots as they were.
    static void ExpectSlotsKept(const std::wstring& path, const std::function<bool(HMODULE)>& work) {
        DiagnosticsOn diagnostics;
        ASSERT_TRUE(diagnostics.set());
        ASSERT_TRUE(Cycle(path, work)) << orvtest::Narrow(path);
        const int before = FreeTlsSlots();
        for (int i = 1; i <= kCycles; ++i) {
            ASSERT_TRUE(Cycle(path, work)) << orvtest::Narrow(path) << ", cycle " << i;
            if (i % 50 == 0) {
                ASSERT_EQ(before, FreeTlsSlots()) << "after " << i << " cycles";
            }
        }
    }

    static std::wstring Program(const wchar_t* file) { return orvtest::ProgramDir() + file; }
};

}  // namespace

// The support library: a line in each log, a configuration value read, the
// per-thread result buffers used.
TEST_F(HostedLibrary, SupportLibraryKeepsTheHostsThreadSlots) {
    const std::wstring errors = PublicData() + L"OrvError.log", debug = PublicData() + L"OrvDebug.log";
    const LONGLONG errorsBefore = FileSize(errors), debugBefore = FileSize(debug);
    ExpectSlotsKept(Program(L"ORVUTIL.DLL"), [](HMODULE m) {
        using Diag = void(__cdecl*)(const wchar_t*, ...);
        using GetString = int(WINAPI*)(void*, const wchar_t*, const wchar_t*, wchar_t*);
        using NameOf = wchar_t*(WINAPI*)(int);
        auto error = Entry<Diag>(m, "_DiagError");
        auto debugLine = Entry<Diag>(m, "_DebugMessage");
        auto get = Entry<GetString>(m, "GetKdiConfigString");
        auto name = Entry<NameOf>(m, "GetPrinterNameString");
        if (!error || !debugLine || !get || !name) return false;
        error(L"Library host: an error line\n");
        debugLine(L"Library host: a debug line\n");
        wchar_t value[1024] = L"";
        get(nullptr, L"ORV32", L"ORVPM Idle Timeout", value);
        const wchar_t* printer = name(16);
        return printer && wcsstr(printer, L"A2") != nullptr;
    });
    EXPECT_GT(FileSize(errors), errorsBefore) << "no error line written";
    EXPECT_GT(FileSize(debug), debugBefore) << "no debug line written";
}

// The capture library (and the support library with it), as the Office
// add-in uses it: a diagnostic line and a capture setting read.
TEST_F(HostedLibrary, CaptureLibraryKeepsTheHostsThreadSlots) {
    ExpectSlotsKept(Program(L"ORVCAP32.DLL"), [](HMODULE m) {
        using Diag = void(WINAPI*)(const char*, int, int, const wchar_t*);
        using GetLong = int(WINAPI*)(const wchar_t*, const wchar_t*, int);
        auto diag = Entry<Diag>(m, "CapDiagMessage");
        auto get = Entry<GetLong>(m, "CapGetLongEx");
        if (!diag || !get) return false;
        diag(__FILE__, __LINE__, 1, L"Library host: a capture line\n");
        return get(L"AddIn\tWord", L"NoSuchValue", 7) == 7;
    });
}

// The bar-code module: a linear and a two-dimensional symbol drawn into a
// 1-bit section (its rows written directly) and onto a screen context.
TEST_F(HostedLibrary, BarCodeModuleKeepsTheHostsThreadSlots) {
    ExpectSlotsKept(Program(L"ORVBC32.DLL"), [](HMODULE m) {
        auto create = Entry<ORVBC32_CREATE_PROC>(m, "CreateBarCode");
        auto extent = Entry<ORVBC32_EXTENT_PROC>(m, "GetBarCodeExtent");
        auto draw = Entry<ORVBC32_DRAW_PROC>(m, "DrawBarCode");
        auto destroy = Entry<ORVBC32_DESTROY_PROC>(m, "DestroyBarCode");
        if (!create || !extent || !draw || !destroy) return false;
        HBITMAP section = MonoSection(400, 200);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, section);
        bool ok = true;
        const struct {
            BarCodeDesc desc;
            const char* data;
        } codes[] = {{{ORVBC32_CODE128, 60, 2, 0}, "HOST 42"}, {{ORVBC32_DATAMATRIX, 80, 0, 0}, "Library host"}};
        for (const auto& c : codes) {
            const int h = create(&c.desc);
            ok = ok && h >= 0 && (extent(h, c.data) & 0xFFFF) > 0;
            if (h < 0) continue;
            draw(h, dc, 10, 10, c.data);
            HDC screen = GetDC(nullptr);
            draw(h, screen, 0, 0, c.data);
            ReleaseDC(nullptr, screen);
            destroy(h);
        }
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(section);
        return ok;
    });
}

// The print module: a label converted into the printer's command stream and
// written to a parallel port (a file), with the support library's log lines.
TEST_F(HostedLibrary, PrintModuleKeepsTheHostsThreadSlots) {
    const std::wstring device = DeviceFile(L"lpt9");
    ASSERT_TRUE(orvtest::WriteFileBytes(device, "", 0));
    HBITMAP bitmap = MonoSection(240, 384);
    ASSERT_TRUE(bitmap);
    ExpectSlotsKept(Program(L"ORVPRINT.DLL"), [&](HMODULE m) {
        auto print = Entry<ORVPRINT_PRINTONELABEL_PROC>(m, "PrintOneLabel");
        if (!print) return false;
        LabelPrintRecord record = {};
        record.nSize = sizeof record;
        strcpy(record.szJobName, "Library host");
        strcpy(record.szPort, "LPT9:");
        record.nPrinterType = 32;
        record.nCopies = 1;
        record.hBitmap = (uint32_t)(uintptr_t)bitmap;
        record.ld.wIdent = 60;
        record.ld.wPrintWidth = 48;
        record.ld.wPrintLength = 30;
        record.ld.wFlags = ORV_LT_WIDE;
        return print(&record) == 1;
    });
    DeleteObject(bitmap);
    EXPECT_GT(orvtest::ReadFileBytes(device).size(), 100u) << "no print stream reached the port";
    DeleteFileW(device.c_str());
}

// The imaging library: a picture file opened, described and closed.
TEST_F(HostedLibrary, ImagingLibraryKeepsTheHostsThreadSlots) {
    const std::wstring file = orvtest::MakeTempDir(L"libhost") + L"picture.bmp";
    {
        // A 2 x 2 24-bit bitmap file.
        std::vector<unsigned char> bmp(54 + 16, 0);
        BITMAPFILEHEADER* fh = (BITMAPFILEHEADER*)bmp.data();
        BITMAPINFOHEADER* ih = (BITMAPINFOHEADER*)(bmp.data() + sizeof(BITMAPFILEHEADER));
        fh->bfType = 0x4D42;
        fh->bfSize = (DWORD)bmp.size();
        fh->bfOffBits = 54;
        ih->biSize = sizeof *ih;
        ih->biWidth = 2;
        ih->biHeight = 2;
        ih->biPlanes = 1;
        ih->biBitCount = 24;
        memset(bmp.data() + 54, 0x80, 16);
        ASSERT_TRUE(orvtest::WriteFileBytes(file, bmp.data(), bmp.size()));
    }
    ExpectSlotsKept(Program(L"IMGMAN81.DLL"), [&](HMODULE m) {
        using Init = int(WINAPI*)();
        using Open = uint32_t(WINAPI*)(const wchar_t*, const wchar_t*);
        using Info = const BITMAPINFOHEADER*(WINAPI*)(uint32_t, DWORD*);
        using Close = int(WINAPI*)(uint32_t);
        auto init = Entry<Init>(m, "ImgInit");
        auto shutdown = Entry<Init>(m, "ImgShutdown");
        auto status = Entry<Init>(m, "ImgGetStatus");
        auto open = Entry<Open>(m, "ImgOpenSolo");
        auto info = Entry<Info>(m, "ImgGetInfo");
        auto close = Entry<Close>(m, "ImgClose");
        if (!init || !shutdown || !status || !open || !info || !close) return false;
        init();
        const uint32_t image = open(file.c_str(), nullptr);
        DWORD flags = 0;
        const BITMAPINFOHEADER* h = image ? info(image, &flags) : nullptr;
        const bool ok = image && status() == 1 && h && h->biWidth == 2;
        if (image) close(image);
        open(L"C:\\no such picture.bmp", nullptr);
        const bool failed = status() != 1;
        shutdown();
        return ok && failed;
    });
}

namespace {

// Ends the grid dialog of this thread once it shows.
void CALLBACK CloseGrid(HWND, UINT, UINT_PTR, DWORD) {
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM) -> BOOL {
            wchar_t cls[16];
            if (IsWindowVisible(w) && GetClassNameW(w, cls, 16) && wcscmp(cls, L"#32770") == 0)
                PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
            return TRUE;
        },
        0);
}

}  // namespace

// The grid dialog: shown over CSV text and cancelled.
TEST_F(HostedLibrary, GridDialogKeepsTheHostsThreadSlots) {
    ExpectSlotsKept(Program(L"ORVGRID.DLL"), [](HMODULE m) {
        using Show = int(WINAPI*)(DWORD, const GRID_TEXTS*, HWND, const wchar_t*, const wchar_t*, DWORD*,
                                  const wchar_t*, BSTR*);
        auto show = Entry<Show>(m, "ShowGrid");
        if (!show) return false;
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, CloseGrid);
        BSTR out = nullptr;
        const int rc = show(SG_FIRSTROWHEADER, nullptr, nullptr, L"Name\tCity", L"", nullptr,
                            L"Name,City\r\nAnn,Oslo\r\nBo,Rome\r\n", &out);
        KillTimer(nullptr, timer);
        SysFreeString(out);
        return rc == SG_RESULT_CANCEL;
    });
}

namespace {

// A label-type code group: four symbols of a 32-letter alphabet, the second
// checking the other three.
std::string LabelCode(int first, int second) {
    const char* alphabet = "0123456789ABCDFGHJKLMNPQRSTVWXYZ";
    const int v = first | (second << 6);
    const int s0 = (v >> 10) & 31, s2 = (v >> 5) & 31, s3 = v & 31;
    return {alphabet[s0], alphabet[(s0 + s2 + s3) % 10], alphabet[s2], alphabet[s3]};
}

// The printing API's module folder (C:\windows\Kalto) with its three modules
// and the support library, and a label type of its own in the catalogue.
bool SetUpApiFolder() {
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring kalto = std::wstring(windows) + L"\\Kalto\\";
    CreateDirectoryW(kalto.c_str(), nullptr);
    for (const wchar_t* name : {L"ORVLIB.DLL", L"ORVBC32.DLL", L"ORVPRINT.DLL", L"ORVUTIL.DLL"})
        if (!CopyFileW((orvtest::ProgramDir() + name).c_str(), (kalto + name).c_str(), FALSE)) return false;
    const std::wstring folder = PublicData();
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring text = L"\xFEFF<?xml version=\"1.0\"?>\r\n<ORV_Config version=\"1.0\">\r\n"
                              L"   <LabelTypes locale=\"ENU\">\r\n      <Type0060>" +
                              orvtest::Widen(LabelCode(50, 38)) +
                              L";0;Library host</Type0060>\r\n   </LabelTypes>\r\n</ORV_Config>\r\n";
    return orvtest::WriteFileBytes(folder + L"OrvLabels.xml", text.data(), text.size() * sizeof(wchar_t));
}

}  // namespace

// The printing API, which loads its three modules (and the support library
// with them) when it is loaded and frees them with it: a label with a text
// and a bar code, printed to a parallel port.
TEST_F(HostedLibrary, PrintingApiKeepsTheHostsThreadSlots) {
    ASSERT_TRUE(SetUpApiFolder());
    const std::wstring device = DeviceFile(L"lpt9");
    ASSERT_TRUE(orvtest::WriteFileBytes(device, "", 0));
    ExpectSlotsKept(Program(L"ORVAPI42.DLL"), [](HMODULE m) {
        using SetPrinter = int(WINAPI*)(int, const char*);
        using SetLabelType = int(WINAPI*)(int, int);
        using CreateFont = HFONT(WINAPI*)(const char*, int, int);
        using DeleteFont = int(WINAPI*)(HFONT);
        using DrawText = int(WINAPI*)(int, int, HFONT, const char*);
        using SetStyle = int(WINAPI*)(int, int);
        using DrawBarCode = int(WINAPI*)(int, int, const char*);
        using Print = int(WINAPI*)(int);
        auto setPrinter = Entry<SetPrinter>(m, "OrvSetPrinter");
        auto setLabelType = Entry<SetLabelType>(m, "OrvSetLabelType");
        auto createFont = Entry<CreateFont>(m, "OrvCreateFont");
        auto deleteFont = Entry<DeleteFont>(m, "OrvDeleteFont");
        auto drawText = Entry<DrawText>(m, "OrvDrawTextXY");
        auto setStyle = Entry<SetStyle>(m, "OrvSetBarCodeStyle");
        auto drawBarCode = Entry<DrawBarCode>(m, "OrvDrawBarCodeXY");
        auto print = Entry<Print>(m, "OrvPrintLabel");
        using Error = int(WINAPI*)();
        auto error = Entry<Error>(m, "OrvGetErrorCode");
        if (!setPrinter || !setLabelType || !createFont || !deleteFont || !drawText || !setStyle || !drawBarCode ||
            !print || !error) {
            ADD_FAILURE() << "an entry of the API is missing";
            return false;
        }
        if (!setPrinter(32, "LPT9:") || !setLabelType(60, 0)) {
            ADD_FAILURE() << "printer or label type refused: error " << error();
            return false;
        }
        HFONT font = createFont("Arial", 12, 0);
        const bool drawn = drawText(-1, 4, font, "Library host") && setStyle(15, 60) /* Data Matrix */ &&
                           drawBarCode(-1, 60, "HOST");
        deleteFont(font);
        if (!drawn || print(1) != 1) {
            ADD_FAILURE() << "the label was not drawn or printed: error " << error();
            return false;
        }
        return true;
    });
    EXPECT_GT(orvtest::ReadFileBytes(device).size(), 100u) << "no print stream reached the port";
    DeleteFileW(device.c_str());
}
