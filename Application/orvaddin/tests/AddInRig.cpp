/*
 * Lets the tests register the add-in, drive it as a COM host would and see what it did. The
 * evidence comes from outside the add-in: the recorder's log and settings files in the add-in's
 * folder, the registry, the clipboard and dialogs on the screen. The log is reread at each call,
 * so a test clears it before the step it wants to count. Boxes answers dialogs from a thread of
 * its own while the test's thread is blocked in them. COM must be initialised on the calling
 * thread before an AddIn is made.
 */
#include "AddInRig.h"
#include "OrvHandle.h"
#include "ImportRead.h"
#include "ClipboardBackup.h"
#include <fstream>
#include <sstream>

namespace rig {

std::wstring AddinDir() { return orvtest::ProgramDir() + L"addin\\"; }
std::wstring AddinDll() { return AddinDir() + L"ORVADDIN.DLL"; }

// The silent switch keeps regsvr32 from putting up a box that nobody would answer; the tests take
// 0 as success. The path is quoted because it may hold spaces.
int Regsvr32(bool unregister) {
    std::wstring cmd = L"regsvr32.exe /s ";
    if (unregister) cmd += L"/u ";
    return orvtest::RunAndWait(cmd + L"\"" + AddinDll() + L"\"");
}

std::vector<std::wstring> CaptureLog() {
    std::vector<unsigned char> bytes = orvtest::ReadFileBytes(AddinDir() + L"capture-log.txt");
    std::wstring all = orvtest::Widen(std::string(bytes.begin(), bytes.end()));
    std::vector<std::wstring> lines;
    std::wstringstream in(all);
    for (std::wstring line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void ClearCapture() {
    DeleteFileW((AddinDir() + L"capture-log.txt").c_str());
    DeleteFileW((AddinDir() + L"capture-settings.ini").c_str());
}

std::vector<std::wstring> Lines(const std::wstring& prefix) {
    std::vector<std::wstring> out;
    for (auto& l : CaptureLog())
        if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
}

int CountLines(const std::wstring& exact) {
    int n = 0;
    for (auto& l : CaptureLog()) n += l == exact;
    return n;
}

void StoreSetting(const wchar_t* section, const wchar_t* name, int value) {
    WritePrivateProfileStringW(section, name, std::to_wstring(value).c_str(),
                               (AddinDir() + L"capture-settings.ini").c_str());
}

// The API returns an unsigned number; the cast turns a stored -1 (a visible bar) back from
// 4294967295 into -1.
int StoredSetting(const wchar_t* section, const wchar_t* name, int fallback) {
    return (int)GetPrivateProfileIntW(section, name, fallback, (AddinDir() + L"capture-settings.ini").c_str());
}

void SetDiagnosticPlugin(long value) {
    orv::UniqueRegKey key;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kaltrix\\Orvane Printer\\ORV32", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, key.put(), nullptr);
    // A negative value removes the switch, so the add-in sees it as absent, not as 0. The key
    // itself stays, and a value already gone is no error here.
    if (value < 0) {
        RegDeleteValueW(key.get(), L"DiagnosticPlugin");
    } else {
        DWORD v = (DWORD)value;
        RegSetValueExW(key.get(), L"DiagnosticPlugin", 0, REG_DWORD, (const BYTE*)&v, sizeof v);
    }
}

// When the ProgID is not registered, ext_ stays null and made() is false; the registration tests
// rely on this. The other calls go straight through ext_, so made() has to be true before them.
AddIn::AddIn() {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(L"OrvAddIn.Connect", &clsid))) return;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(_IDTExtensibility2),
                     (void**)ext_.ReleaseAndGetAddressOf());
    instance_ = fake::Make(&instanceHost_, L"AddInInstance");
}

AddIn::~AddIn() { ext_.Reset(); }

HRESULT AddIn::Connect(IDispatch* app, int mode) {
    SAFEARRAY* custom = nullptr;
    return ext_->OnConnection(app, (ext_ConnectMode)mode, instance_->disp(), &custom);
}
HRESULT AddIn::Startup() {
    SAFEARRAY* custom = nullptr;
    return ext_->OnStartupComplete(&custom);
}
HRESULT AddIn::BeginShutdown() {
    SAFEARRAY* custom = nullptr;
    return ext_->OnBeginShutdown(&custom);
}
HRESULT AddIn::Disconnect(int mode) {
    SAFEARRAY* custom = nullptr;
    return ext_->OnDisconnection((ext_DisconnectMode)mode, &custom);
}
void AddIn::Close() {
    BeginShutdown();
    Disconnect();
}

// thread_ is the last member of the class, so the flag, the lock and the list exist before Run()
// touches them; moving it up would break that.
Boxes::Boxes(int answer) : answer_(answer), thread_([this] { Run(); }) {}

Boxes::~Boxes() {
    stop_ = true;
    thread_.join();
}

std::vector<Boxes::Box> Boxes::Seen() {
    std::lock_guard<std::mutex> g(lock_);
    return seen_;
}

void Boxes::Run() {
    const DWORD pid = GetCurrentProcessId();
    while (!stop_) {
        struct Found {
            DWORD pid;
            std::vector<HWND> boxes;
        } found{pid, {}};
        EnumWindows(
            [](HWND w, LPARAM p) -> BOOL {
                auto* f = reinterpret_cast<Found*>(p);
                DWORD owner = 0;
                GetWindowThreadProcessId(w, &owner);
                wchar_t cls[16] = {0};
                GetClassNameW(w, cls, 16);
                // #32770 is the window class of dialogs, message boxes among them. The process
                // check keeps other programs' dialogs from being clicked.
                if (owner == f->pid && !wcscmp(cls, L"#32770") && IsWindowVisible(w)) f->boxes.push_back(w);
                return TRUE;
            },
            (LPARAM)&found);
        for (HWND w : found.boxes) {
            Box box;
            wchar_t caption[256] = {0};
            GetWindowTextW(w, caption, 256);
            box.caption = caption;
            EnumChildWindows(
                w,
                [](HWND c, LPARAM p) -> BOOL {
                    wchar_t cls[16] = {0};
                    GetClassNameW(c, cls, 16);
                    if (!_wcsicmp(cls, L"Static")) {
                        int n = GetWindowTextLengthW(c);
                        std::wstring t(n + 1, L'\0');
                        GetWindowTextW(c, &t[0], n + 1);
                        t.resize(n);
                        auto* text = reinterpret_cast<std::wstring*>(p);
                        // A message box with an icon has a Static for the icon too; the longest
                        // text is taken as the message.
                        if (t.size() > text->size()) *text = t;
                    }
                    return TRUE;
                },
                (LPARAM)&box.text);
            {
                // Recorded before the answer, so a test whose message box call has returned finds
                // it in Seen().
                std::lock_guard<std::mutex> g(lock_);
                seen_.push_back(box);
            }
            PostMessageW(w, WM_COMMAND, MAKEWPARAM(answer_, BN_CLICKED), 0);
            // Wait for the box to go before looking again.
            for (int i = 0; i < 200 && IsWindow(w) && IsWindowVisible(w); ++i) Sleep(10);
        }
        Sleep(20);
    }
}

std::vector<std::vector<std::wstring>> ReadCsv(const std::wstring& sent) {
    // The capture library leaves the closing quote of the command's argument
    // at the end of what the designer's import gets.
    return importread::Rows(importread::CutEnding(sent + L"\""));
}

std::wstring Unescape(const std::wstring& s) {
    std::wstring out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == L'\\' && i + 1 < s.size()) {
            // The character after a backslash is consumed with it: backslash, backslash, n gives a
            // backslash and an n, not a line feed. A lone backslash at the end is kept.
            wchar_t c = s[++i];
            out += c == L'r' ? L'\r' : c == L'n' ? L'\n' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::wstring LastCsv(int* options) {
    auto lines = Lines(L"CaptureData|");
    if (lines.empty()) return L"<none>";
    const std::wstring& l = lines.back();
    // The prefix is 12 characters long. In CaptureData|5|"a" the next bar is at 13, so the options
    // are the one character at 12 and the text starts at 14.
    size_t bar = l.find(L'|', 12);
    if (options) *options = _wtoi(l.substr(12, bar - 12).c_str());
    return Unescape(l.substr(bar + 1));
}

void PutClipboard(const std::wstring& text, HBITMAP bitmap, UINT format, const std::string& bytes) {
    ASSERT_TRUE(OpenClipboardPatiently());
    EmptyClipboard();
    HGLOBAL t = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    memcpy(GlobalLock(t), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(t);
    // After a successful call the clipboard owns the memory, so it is not freed here; the same
    // holds for the caller's bitmap below.
    SetClipboardData(CF_UNICODETEXT, t);
    if (bitmap) SetClipboardData(CF_BITMAP, bitmap);
    if (format) {
        HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        memcpy(GlobalLock(b), bytes.data(), bytes.size());
        GlobalUnlock(b);
        SetClipboardData(format, b);
    }
    CloseClipboard();
}

std::wstring ClipboardText() {
    std::wstring out;
    if (!OpenClipboardPatiently()) return L"<no clipboard>";
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        out = static_cast<const wchar_t*>(GlobalLock(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
}

std::vector<unsigned char> BitmapPixels(HBITMAP bitmap) {
    BITMAP bm = {};
    GetObjectW(bitmap, sizeof bm, &bm);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = bm.bmWidth;
    bi.bmiHeader.biHeight = bm.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    // Rows are padded to 4 bytes: a width of 2 gives (6 + 3) & ~3 = 8 bytes a row, a width of 16
    // gives 48. Asking for 24 bits makes bitmaps of different depths comparable.
    std::vector<unsigned char> px(((bm.bmWidth * 3 + 3) & ~3) * bm.bmHeight);
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, bitmap, 0, bm.bmHeight, px.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    return px;
}

std::vector<unsigned char> ClipboardBitmapPixels() {
    std::vector<unsigned char> px;
    if (!OpenClipboardPatiently()) return px;
    if (HANDLE h = GetClipboardData(CF_BITMAP)) px = BitmapPixels((HBITMAP)h);
    CloseClipboard();
    return px;
}

std::string ClipboardBytes(UINT format) {
    std::string out;
    if (!OpenClipboardPatiently()) return out;
    if (HANDLE h = GetClipboardData(format)) {
        // GlobalSize may be larger than the size once asked for, so callers compare just the
        // leading bytes.
        out.assign(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
}

}  // namespace rig
