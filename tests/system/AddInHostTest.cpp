// The capture library in an Office host's process: the real add-in
// (registered from the program folder) loads the real ORVCAP32.DLL, and with
// it ORVUTIL.DLL, into a host that links nothing of the suite, as Office
// does. What the host gets back of its thread-local slots, and a call of the
// add-in made while another is inside the library.
#include "CapRig.h"
#include "Connect.h"
#include "DdeRecord.h"
#include "FakeOffice.h"
#include "OrvTest.h"
#include <dde.h>
#include <functional>

namespace {

// Thread-local slots the process has left: taken until none is left, then
// given back.
int FreeTlsSlots() {
    std::vector<DWORD> taken;
    for (DWORD slot; (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;) taken.push_back(slot);
    for (DWORD slot : taken) TlsFree(slot);
    return (int)taken.size();
}

bool CaptureLoaded() { return GetModuleHandleW(L"ORVCAP32.DLL") != nullptr; }

// Calls of the host whose name ends in `tail`.
int CallsEndingIn(const fake::Host& host, const std::wstring& tail) {
    int n = 0;
    for (const std::wstring& c : host.calls)
        n += c.size() >= tail.size() && c.compare(c.size() - tail.size(), tail.size(), tail) == 0;
    return n;
}

// The add-in, registered from the program folder beside the real capture
// library, for one test.
struct RegisteredAddIn {
    RegisteredAddIn() {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        registered = orvtest::RunAndWait(L"regsvr32.exe /s \"" + dll + L"\"") == 0;
    }
    ~RegisteredAddIn() {
        orvtest::RunAndWait(L"regsvr32.exe /s /u \"" + dll + L"\"");
        CoUninitialize();
    }
    const std::wstring dll = orvtest::ProgramDir() + L"ORVADDIN.DLL";
    bool registered = false;
};

// The add-in connected to a fake Word whose button takes the address path
// (one character selected, the visible text holds no address): each click is
// one bridge call that reads the capture settings and opens no conversation.
struct WordWithAddIn {
    fake::Host host;
    fake::Word word{&host};
    orv::ComPtr<_IDTExtensibility2> addin;
    SAFEARRAY* custom = nullptr;

    bool Connect() {
        word.text = L"Some text";
        word.selEnd = 1;
        word.rangeFromPoint = [this](int, int) { return word.Range(0, 9); };
        CLSID clsid;
        if (CLSIDFromProgID(L"OrvAddIn.Connect", &clsid) != S_OK) return false;
        if (CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(_IDTExtensibility2),
                             (void**)addin.ReleaseAndGetAddressOf()) != S_OK)
            return false;
        auto instance = fake::Make(&host, L"AddInInstance");
        return addin->OnConnection(word.app->disp(), ext_cm_Startup, instance->disp(), &custom) == S_OK;
    }
    void Click() { word.bars->Find(L"Orvane Printer")->buttons[0]->Click(); }
    void Disconnect() {
        addin->OnBeginShutdown(&custom);
        addin->OnDisconnection(ext_dm_HostShutdown, &custom);
        addin.Reset();
    }
};

}  // namespace

// Each connection loads the capture library (and the support library with
// it) and each disconnection frees it: the host gets back every slot.
TEST(AddInCapture, ConnectingAndDisconnectingGivesTheHostBackItsThreadSlots) {
    RegisteredAddIn reg;
    ASSERT_TRUE(reg.registered);
    auto cycle = [] {
        WordWithAddIn w;
        if (!w.Connect()) return false;
        w.Click();
        bool loaded = CaptureLoaded();
        w.Disconnect();
        return loaded && !CaptureLoaded();
    };
    ASSERT_TRUE(cycle());  // what the first load brings for good
    const int before = FreeTlsSlots();
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(cycle()) << i;
    EXPECT_EQ(before, FreeTlsSlots());
}

// A host stays with its add-in for days: its button's calls leave the host's
// slots as they were.
TEST(AddInCapture, TwoThousandBridgeCallsLeaveTheHostsThreadSlotsUnchanged) {
    RegisteredAddIn reg;
    ASSERT_TRUE(reg.registered);
    WordWithAddIn w;
    ASSERT_TRUE(w.Connect());
    w.Click();
    const int before = FreeTlsSlots();
    for (int i = 1; i <= 2000; ++i) {
        w.Click();
        if (i % 250 == 0) {
            ASSERT_EQ(before, FreeTlsSlots()) << "after " << i << " calls";
            // The library is kept while connected, not loaded for each call.
            ASSERT_TRUE(CaptureLoaded()) << "after " << i << " calls";
        }
    }
    EXPECT_EQ(2001, w.host.Count(L"Word.ActiveDocument.Range"));
    w.Disconnect();
    EXPECT_FALSE(CaptureLoaded());
}

namespace {

// A top-level window of the host's thread. The capture's DDE connect sends
// every top-level window its initiate, so the host's own windows run in the
// middle of the add-in's call; this one then runs `inside` once.
struct HostWindow {
    static std::function<void()>& Inside() {
        static std::function<void()> inside;
        return inside;
    }
    static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_DDE_INITIATE && Inside()) {
            auto run = std::move(Inside());
            Inside() = nullptr;
            run();
            return 0;
        }
        return DefWindowProcW(wnd, msg, wp, lp);
    }
    HostWindow() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"AddInTestHostWindow";
        RegisterClassW(&wc);
        wnd = CreateWindowExW(0, wc.lpszClassName, L"Host", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                              wc.hInstance, nullptr);
    }
    ~HostWindow() {
        Inside() = nullptr;
        if (wnd) DestroyWindow(wnd);
    }
    HWND wnd = nullptr;
};

}  // namespace

// Outlook sends the selected contact; while the capture connects, the host's
// window switches the folder (the add-in saves the bar's position through
// the library) or unloads the add-in. The library stays under the outer call,
// which completes; an unload frees it once that call has returned.
TEST(AddInCapture, ACallMadeInsideAnotherLeavesTheLibraryUnderIt) {
    RegisteredAddIn reg;
    ASSERT_TRUE(reg.registered);
    // The stand-in designer: the recording DDE server with the designer's
    // main window.
    caprig::Recorder designer(L"--designer");
    ASSERT_TRUE(designer.ready());
    const std::wstring record = designer.path();
    HostWindow window;
    ASSERT_TRUE(window.wnd);

    for (bool unload : {false, true}) {
        SCOPED_TRACE(unload ? "unload inside" : "folder switch inside");
        fake::Host host;
        fake::Outlook outlook(&host, L"12.0");
        auto explorer = outlook.NewExplorer(true, false);
        explorer->selection = {outlook.Contact({{L"FirstName", L"Ann"}, {L"HomeAddressCity", L"Oslo"}})};
        orv::ComPtr<_IDTExtensibility2> addin;
        CLSID clsid;
        ASSERT_EQ(S_OK, CLSIDFromProgID(L"OrvAddIn.Connect", &clsid));
        ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(_IDTExtensibility2),
                                         (void**)addin.ReleaseAndGetAddressOf()));
        SAFEARRAY* custom = nullptr;
        auto instance = fake::Make(&host, L"AddInInstance");
        ASSERT_EQ(S_OK, addin->OnConnection(outlook.app->disp(), ext_cm_Startup, instance->disp(), &custom));
        auto bar = explorer->bars->Find(L"Orvane Printer");
        ASSERT_TRUE(bar && !bar->buttons.empty());

        bool ran = false;
        const size_t sent = caprec::Read(record).size();
        const int positions = CallsEndingIn(host, L"[Orvane Printer].RowIndex");
        HostWindow::Inside() = [&] {
            ran = true;
            if (unload)
                addin->OnDisconnection(ext_dm_UserClosed, &custom);
            else
                outlook.SwitchFolder(*explorer, false);
        };
        EXPECT_EQ(S_OK, bar->buttons[0]->Click());
        EXPECT_TRUE(ran) << "the host's window never ran inside the call";
        EXPECT_EQ(unload, !CaptureLoaded());

        std::wstring execute;
        ui::WaitFor([&] {
            auto entries = caprec::Read(record);
            for (size_t k = sent; k < entries.size(); ++k)
                if (entries[k].kind == caprec::kExecuted) execute = entries[k].Text();
            return !execute.empty();
        });
        EXPECT_NE(std::wstring::npos, execute.find(L"\"Ann\"")) << orvtest::Narrow(execute);
        if (!unload) {
            EXPECT_LT(positions, CallsEndingIn(host, L"[Orvane Printer].RowIndex"))
                << "the position was not saved inside the call";
            addin->OnDisconnection(ext_dm_HostShutdown, &custom);
        }
        EXPECT_FALSE(CaptureLoaded());
    }
}
