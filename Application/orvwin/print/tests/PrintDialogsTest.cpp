// The print path's dialogs worked with real input while a print waits on
// them: the Starting Serial Number dialog and the ZIP+4 prompt.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DialogDriver.h"
#include "ObjectTestKit.h"
#include "Print.h"
#include "PrintTestKit.h"
#include "Settings.h"
#include "Text.h"
#include "TextTestKit.h"

namespace {

// The titles of the dialogs this thread shows while run() runs; each is
// cancelled as soon as it is seen, so that a question asked fails the test
// instead of holding it.
std::vector<std::wstring> DialogsDuring(const std::function<void()>& run) {
    const DWORD tid = GetCurrentThreadId();
    std::vector<std::wstring> seen;
    std::atomic<bool> done{false};
    std::thread watch([&] {
        while (!done) {
            if (HWND dialog = ui::FindDialog(tid, nullptr)) {
                seen.push_back(ui::WindowText(dialog));
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                ui::WaitFor([&] { return !IsWindow(dialog); }, 3000);
            }
            Sleep(20);
        }
    });
    run();
    done = true;
    watch.join();
    return seen;
}

// An address text with a POSTNET band and a five-digit ZIP code, which the
// ZIP+4 prompt asks about.
TextObject* AddZipFiveAddress(Label& label) {
    ContactRecord* c = label.EnsureContact();
    c->SetField(CF_LAST_NAME, L"Doe");
    c->SetField(CF_ZIP, L"12345");
    TextObject* address = AddTextObject(label, OBJ_ADDRESS_TEXT, RECT{10, 10, 370, 300}, L"Jane Doe\r\n1 Main St");
    if (!address) return nullptr;
    address->Block()->country = 1;
    address->Block()->barcodePosition = 2;
    address->SetupPostalBarcode();
    return address;
}

class PrintDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(PrepareDialogTests()); }
    void SetUp() override { SetTestPrinter(&shell, ORV_MODEL_B1, L"Orvane Printer B1, COM9", L"COM9"); }
    // A bar code numbered on from 100 that asks for its starting number.
    static BarcodeObject* PromptingSerialCode(Label& label) {
        BarcodeObject* code = AddTestBarcode(&label, true, 100);
        if (code) code->Block()->prompt = 1;
        return code;
    }
    TestCatalogue catalogue;
    DocumentShell shell;
    Printing printing;
};

TEST_F(PrintDialogs, StartingNumberAskedBeforeTheCopies) {
    Label label(&shell, nullptr, false);
    BarcodeObject* code = PromptingSerialCode(label);
    ASSERT_NE(nullptr, code);
    RecordingSink sink;
    Drive(
        L"Starting Number", [&] { EXPECT_EQ(3, printing.PrintTo(nullptr, &label, 3, sink)); },
        [&](HWND dlg) {
            HWND edit = GetDlgItem(dlg, IDC_START_NUMBER);
            EXPECT_EQ(L"100", ui::WindowText(edit));
            EXPECT_EQ(L"Start numbering at:", ui::WindowText(GetDlgItem(dlg, IDC_START_PROMPT)));
            ui::Click(edit);
            SendMessageW(edit, EM_SETSEL, 0, -1);
            ui::Type(dlg, L"500");
            ui::ClickItem(dlg, IDC_START_OK);
        });
    EXPECT_EQ(3u, sink.jobs.size());
    EXPECT_EQ(503u, code->Block()->number);

    // OK without a change, or Cancel, leaves the number and prints on.
    for (int button : {IDC_START_OK, IDC_START_CANCEL}) {
        RecordingSink again;
        const uint32_t before = code->Block()->number;
        Drive(
            L"Starting Number", [&] { EXPECT_EQ(1, printing.PrintTo(nullptr, &label, 1, again)); },
            [&](HWND dlg) { ui::ClickItem(dlg, button); });
        EXPECT_EQ(before + 1, code->Block()->number) << button;
    }
}

TEST_F(PrintDialogs, ZipPlusFourPromptDecidesThePrint) {
    Label label(&shell, nullptr, false);
    ASSERT_NE(nullptr, AddZipFiveAddress(label));
    uint32_t& flags = shell.store.settings.gen.dwFlags;
    flags &= ~(uint32_t)(GF_NO_POSTNET5_PROMPT | GF_POSTNET5_ALLOWED | GF_POSTNET5_THIS_PRINT);

    // Cancel: nothing prints, and a run of prints is told to stop.
    BOOL cancelled = FALSE;
    printing.SetCancelFlag(&cancelled);
    RecordingSink none;
    Drive(
        L"ZIP+4 required for POSTNET barcode", [&] { EXPECT_EQ(0, printing.PrintTo(nullptr, &label, 1, none)); },
        [&](HWND dlg) { ui::ClickItem(dlg, IDCANCEL); });
    printing.SetCancelFlag(nullptr);
    EXPECT_TRUE(none.jobs.empty());
    EXPECT_TRUE(cancelled);

    // "Print barcode anyway" with "Don't show again": the choice is kept.
    RecordingSink sink;
    Drive(
        L"ZIP+4 required for POSTNET barcode", [&] { EXPECT_EQ(1, printing.PrintTo(nullptr, &label, 1, sink)); },
        [&](HWND dlg) {
            ui::ClickItem(dlg, IDC_DONT_SHOW_AGAIN);
            ui::ClickItem(dlg, IDC_PRINT_BARCODE_ANYWAY);
        });
    ASSERT_EQ(1u, sink.jobs.size());
    const uint32_t kept = GF_NO_POSTNET5_PROMPT | GF_POSTNET5_ALLOWED | GF_POSTNET5_THIS_PRINT;
    EXPECT_EQ(kept, flags & kept);

    // Asked not to show again: the next print goes out without the prompt.
    RecordingSink quiet;
    EXPECT_EQ(1, printing.PrintTo(nullptr, &label, 1, quiet));
}

// A client's print (nobody to ask) shows no dialog: it starts from the
// number the object holds, and takes the ZIP+4 answer kept with "Don't show
// again"; without one it is refused and prints nothing.
TEST_F(PrintDialogs, AClientsPrintAsksNothing) {
    Label label(&shell, nullptr, false);
    BarcodeObject* code = PromptingSerialCode(label);
    ASSERT_NE(nullptr, code);
    RecordingSink numbered;
    EXPECT_EQ(std::vector<std::wstring>{},
              DialogsDuring([&] { EXPECT_EQ(2, printing.PrintTo(nullptr, &label, 2, numbered, PrintAnswers::Log)); }));
    EXPECT_EQ(102u, code->Block()->number);

    Label addressed(&shell, nullptr, false);
    ASSERT_NE(nullptr, AddZipFiveAddress(addressed));
    uint32_t& flags = shell.store.settings.gen.dwFlags;
    const uint32_t kept = GF_NO_POSTNET5_PROMPT | GF_POSTNET5_ALLOWED | GF_POSTNET5_THIS_PRINT;
    const struct {
        const char* what;
        uint32_t stored;
        int jobs;
    } cases[] = {{"no answer stored", 0, 0},
                 {"print the bar code anyway, kept", kept, 1},
                 {"print without it, kept", GF_NO_POSTNET5_PROMPT, 1}};
    for (const auto& c : cases) {
        flags = (flags & ~kept) | c.stored;
        shell.log.clear();
        RecordingSink sink;
        EXPECT_EQ(std::vector<std::wstring>{}, DialogsDuring([&] {
                      EXPECT_EQ(c.jobs, printing.PrintTo(nullptr, &addressed, 1, sink, PrintAnswers::Log));
                  }))
            << c.what;
        bool refused = false;
        for (const auto& line : shell.log) refused |= line.text.find(L"print refused") != std::wstring::npos;
        EXPECT_EQ(c.jobs == 0, refused) << c.what;
    }
}

}  // namespace
