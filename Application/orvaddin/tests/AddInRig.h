// The add-in as an Office host meets it: registered by regsvr32 from its
// test folder (beside a recording capture library), created by its ProgID
// through COM, driven through _IDTExtensibility2 with the object models of
// the fake Office, its message boxes read and answered on the screen.
#pragma once
#include "Connect.h"
#include "FakeOffice.h"
#include "OrvTest.h"
#include <atomic>
#include <mutex>
#include <thread>

namespace rig {

std::wstring AddinDir();  // with its backslash
std::wstring AddinDll();
int Regsvr32(bool unregister);

// The lines of the recording capture library, oldest first.
std::vector<std::wstring> CaptureLog();
void ClearCapture();  // the log and the stored bar positions
std::vector<std::wstring> Lines(const std::wstring& prefix);
int CountLines(const std::wstring& exact);
// The stored settings of the recorder ("capture-settings.ini").
void StoreSetting(const wchar_t* section, const wchar_t* name, int value);
int StoredSetting(const wchar_t* section, const wchar_t* name, int fallback);

// HKLM "Software\Kaltrix\Orvane Printer\ORV32" "DiagnosticPlugin"; -1 deletes.
void SetDiagnosticPlugin(long value);

// One add-in object, made by ProgID.
class AddIn {
public:
    AddIn();
    ~AddIn();
    bool made() const { return ext_.Get() != nullptr; }
    HRESULT Connect(IDispatch* app, int mode = ext_cm_Startup);
    HRESULT Startup();
    HRESULT BeginShutdown();
    HRESULT Disconnect(int mode = ext_dm_HostShutdown);
    // The host's whole shut-down: OnBeginShutdown, OnDisconnection.
    void Close();
    _IDTExtensibility2* get() { return ext_.Get(); }

private:
    orv::ComPtr<_IDTExtensibility2> ext_;
    orv::ComPtr<fake::Object> instance_;
    fake::Host instanceHost_;
};

// Message boxes of this process: each one's caption and text is recorded and
// it is answered with the given button.
class Boxes {
public:
    explicit Boxes(int answer = IDOK);
    ~Boxes();
    struct Box {
        std::wstring caption, text;
    };
    std::vector<Box> Seen();

private:
    void Run();
    int answer_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<Box> seen_;
    std::thread thread_;
};

// Fields of one CSV text sent through the capture library, as the designer's
// import hands it to the grid dialog's reader.
std::vector<std::vector<std::wstring>> ReadCsv(const std::wstring& text);
// The CSV text of the last CaptureData line, and its options number.
std::wstring LastCsv(int* options = nullptr);
std::wstring Unescape(const std::wstring& logged);

// Clipboard helpers.
void PutClipboard(const std::wstring& text, HBITMAP bitmap, UINT format, const std::string& bytes);
std::wstring ClipboardText();
std::vector<unsigned char> ClipboardBitmapPixels();
std::string ClipboardBytes(UINT format);
std::vector<unsigned char> BitmapPixels(HBITMAP bitmap);  // 24-bit, 16 x 16 at most

}  // namespace rig
