// Text objects on the screen: their host windows over a real main window on
// the test display, a right click given as real input, the mouse moves the
// engine passes on, and a rotation change through the Text Properties page.
#include "OrvTest.h"

#include <commctrl.h>

#include <cstring>
#include <thread>

#include "DialogDriver.h"
#include "ObjectDialogs.h"
#include "ObjectPage.h"
#include "ObjectTestKit.h"
#include "Text.h"
#include "TextDialogs.h"
#include "TextHost.h"
#include "TextTestKit.h"
#include "UiInput.h"

namespace {

// A real, visible main window with a label on it. The window handle must be in the shell before
// the label gets objects, because their host windows become its children.
class OnScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadImagingForTests()); }
    void SetUp() override {
        main_ = CreateWindowExW(0, L"STATIC", L"main", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 900,
                                700, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(main_, nullptr);
        shell.mainWindow = main_;
        label_.reset(new Label(&shell, nullptr, true));
        ui::Pump();
    }
    void TearDown() override {
        // The label goes first. Destroying the main window also destroys its child windows, and
        // the text objects would be left with dead handles.
        label_.reset();
        DestroyWindow(main_);
    }
    TextObject* Add(int kind, RECT r, const wchar_t* text) { return AddTextObject(*label_, kind, r, text); }
    TestCatalogue catalogue;
    DocumentShell shell;
    HWND main_ = nullptr;
    std::unique_ptr<Label> label_;
};

TEST_F(OnScreen, HostWindowsSitOverTheirObjects) {
    TextObject* a = Add(OBJ_FORMAT_TEXT, RECT{40, 40, 300, 140}, L"First");
    TextObject* b = Add(OBJ_ADDRESS_TEXT, RECT{40, 200, 360, 330}, L"Second");
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->HostWindow() && b->HostWindow());
    EXPECT_NE(a->HostWindow(), b->HostWindow());
    // The window class is registered once, although two host windows exist.
    EXPECT_EQ(HostWindowClassRegistrations(), 1);
    wchar_t name[64];
    GetClassNameW(a->HostWindow(), name, 64);
    EXPECT_STREQ(name, TEXT_HOST_CLASS);
    // The windows nest as main window, host, engine. Hiding the host therefore hides the engine as
    // well.
    EXPECT_EQ(GetParent(a->HostWindow()), main_);
    EXPECT_EQ(GetParent(a->Editor()->EngineWindow()), a->HostWindow());
    EXPECT_FALSE(IsWindowVisible(a->HostWindow()));

    label_->SelectLabelObject(0);
    // Messages are pumped until the window shows, since the change may need the message loop.
    ui::PumpUntil([&] { return IsWindowVisible(a->HostWindow()) != FALSE; });
    EXPECT_TRUE(IsWindowVisible(a->HostWindow()));
    EXPECT_TRUE(IsWindowVisible(a->Editor()->EngineWindow()));
    EXPECT_TRUE(shell.editBarEnabled);
    const int divisor = label_->Geometry().divisor;
    RECT host;
    GetClientRect(a->HostWindow(), &host);
    // The device rectangle is inclusive, hence the + 1, and the border takes one pixel on each
    // side. An object 261 dots wide at a divisor of 2 would give 261 / 2 - 2 = 128.
    EXPECT_EQ(host.right, (a->device.right - a->device.left + 1) / divisor - 2);  // inside the border
    label_->SelectLabelObject(-1);
    EXPECT_FALSE(IsWindowVisible(a->HostWindow()));
    EXPECT_FALSE(shell.editBarEnabled);
}

TEST_F(OnScreen, RightClickInASelectedTextOpensItsMenu) {
    TextObject* t = Add(OBJ_FORMAT_TEXT, RECT{40, 40, 400, 200}, L"Click here");
    ASSERT_TRUE(t && t->HostWindow());
    label_->SelectLabelObject(0);
    SetForegroundWindow(main_);
    // Real mouse input goes to whatever window lies under the cursor. The click must wait until
    // the main window is in front and the host is visible.
    ui::PumpUntil([&] { return GetForegroundWindow() == main_ && IsWindowVisible(t->HostWindow()); });
    HWND engine = t->Editor()->EngineWindow();
    RECT r;
    GetWindowRect(engine, &r);
    // The centre of the engine window in screen coordinates, as SetCursorPos takes them.
    const POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    SetCursorPos(at.x, at.y);
    INPUT clicks[2] = {};
    clicks[0].type = clicks[1].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
    // SendInput returns how many events it queued. They arrive through the message queue later, so
    // the menu has to be waited for.
    ASSERT_EQ(SendInput(2, clicks, sizeof(INPUT)), 2u);
    ui::PumpUntil([&] { return !shell.contextMenus.empty(); });
    ASSERT_EQ(shell.contextMenus.size(), 1u);
    EXPECT_EQ(shell.contextMenus[0].object, t);
    const ContextMenuRow* menu = shell.contextMenus[0].table;
    ASSERT_NE(menu, nullptr);
    std::vector<uint32_t> commands;
    // The table has no length, only an end mark. The 0 among the commands is the separator row.
    for (const ContextMenuRow* row = menu; row->flags != CONTEXT_MENU_END; ++row) commands.push_back(row->command);
    EXPECT_EQ(commands, (std::vector<uint32_t>{6305, 0, 6311, 6301, 6303, 6302}));
    EXPECT_EQ(menu[1].flags, static_cast<uint32_t>(MF_SEPARATOR));
    // The menu opens where the click was, in screen coordinates. Two pixels of play allow for
    // rounding.
    EXPECT_NEAR(shell.contextMenus[0].at.x, at.x, 2);
    EXPECT_NEAR(shell.contextMenus[0].at.y, at.y, 2);
    EXPECT_EQ(label_->SelectedIndex(), -1);  // the object was deselected
    EXPECT_FALSE(IsWindowVisible(t->HostWindow()));
}

TEST_F(OnScreen, MouseOverTheEngineShowsTheSelectedObjectsIcon) {
    TextObject* t = Add(OBJ_FORMAT_TEXT, RECT{60, 50, 300, 150}, L"Move");
    label_->SelectLabelObject(0);
    ui::PumpUntil([&] { return IsWindowVisible(t->Editor()->EngineWindow()) != FALSE; });
    SendMessageW(t->Editor()->EngineWindow(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    ASSERT_FALSE(shell.statusIcons.empty());
    // The icon belongs to the object's corner, one dot inside it, and does not follow the mouse,
    // which is at (5, 5) in the engine window.
    EXPECT_EQ(shell.statusIcons.back().x, t->device.left + 1);
    EXPECT_EQ(shell.statusIcons.back().y, t->device.top + 1);
}

TEST_F(OnScreen, RotationChangeOnThePageRecreatesTheHostWindow) {
    TextObject* t = Add(OBJ_FORMAT_TEXT, RECT{40, 40, 300, 200}, L"Turn me");
    label_->SelectLabelObject(0);
    ui::PumpUntil([&] { return IsWindowVisible(t->Editor()->EngineWindow()) != FALSE; });
    HWND oldHost = t->HostWindow();
    HWND engine = t->Editor()->EngineWindow();
    ObjectPageRecord record = MakeObjectPageRecord(t);
    // No property sheet is running here. The page is created as a plain dialog and gets what a
    // sheet would hand it: a PROPSHEETPAGE whose lParam points to the record. Both must stay alive
    // as long as the page.
    PROPSHEETPAGEW psp = {};
    psp.dwSize = sizeof psp;
    psp.lParam = reinterpret_cast<LPARAM>(&record);
    HWND page = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_TEXT_PAGE), main_,
                                   TextPropertiesDlgProc, reinterpret_cast<LPARAM>(&psp));
    ASSERT_NE(page, nullptr);
    // The notifications are sent by hand in the order a sheet uses: set active, kill active,
    // apply. The PSN codes are negative, hence the casts to the unsigned code field.
    NMHDR nm = {page, 0, static_cast<UINT>(PSN_SETACTIVE)};
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
    EXPECT_FALSE(
        IsWindowVisible(GetDlgItem(page, IDC_TEXT_DEFAULT_FONT)));      // an object's sheet has no default-font button
    EXPECT_EQ(IsDlgButtonChecked(page, IDC_TEXT_SHRINK), BST_CHECKED);  // shrink to fit
    SendMessageW(GetDlgItem(page, IDC_TEXT_ROTATE_90), BM_CLICK, 0, 0);
    nm.code = static_cast<UINT>(PSN_KILLACTIVE);
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
    nm.code = static_cast<UINT>(PSN_APPLY);
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
    DestroyWindow(page);
    EXPECT_EQ(t->Block()->rotation, 1u);
    EXPECT_NE(t->HostWindow(), oldHost);
    EXPECT_FALSE(IsWindow(oldHost));
    // The rotation replaces the host only. The engine window keeps its handle and is moved to the
    // new host, so the old host must be gone without having taken the engine with it.
    EXPECT_EQ(t->Editor()->EngineWindow(), engine);
    EXPECT_EQ(GetParent(engine), t->HostWindow());
    EXPECT_FALSE(t->Selected());
    EXPECT_TRUE(label_->Modified());
    // The engine reaches its new host: a right click there opens the menu.
    label_->SelectLabelObject(0);
    SendMessageW(engine, WM_RBUTTONDOWN, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(shell.contextMenus.size(), 1u);
}

// Rows of ink: the bands of consecutive rows that hold a dark dot.
std::vector<int> BandTops(HDC dc, int w, int h) {
    std::vector<int> tops;
    bool in = false;
    for (int y = 0; y < h; ++y) {
        bool ink = false;
        for (int x = 0; x < w && !ink; ++x) ink = GetPixel(dc, x, y) == RGB(0, 0, 0);
        if (ink && !in) tops.push_back(y);
        in = ink;
    }
    return tops;
}

TEST_F(OnScreen, ScreenAndPrintBreakLinesAlikeAtBothResolutions) {
    for (int dpi : {203, 300}) {
        UsePrinter(&shell, dpi);
        Label label(&shell, nullptr, true);
        // One and a half inches wide and two high at either resolution: 304 x 406 dots at 203 dpi,
        // 450 x 600 at 300 dpi. The text should therefore wrap at about the same words.
        const RECT box = {10, 10, 10 + dpi * 3 / 2, 10 + dpi * 2};
        auto* t = static_cast<TextObject*>(label.AddObject(OBJ_FORMAT_TEXT, &box));
        ASSERT_TRUE(t && t->HostWindow() && t->Editor()->EngineWindow());
        // Sets the exact dots, so that rounding through label units cannot change the width at
        // which lines break.
        t->SetDeviceRect(box);
        t->Editor()->SetText(L"The quick brown fox jumps over the lazy dog and keeps running far away from here");
        t->Block()->wordWrap = 1;
        // Shrinking must be off, or a smaller font could fit the text and hide a difference in the
        // line breaks.
        t->Block()->shrink = 0;
        t->Recompute();  // on screen: the engine window's size gives the box
        // The object is shown once and deselected again before its screen bitmap is compared with
        // the print.
        label.SelectLabelObject(0);
        ui::PumpUntil([&] { return IsWindowVisible(t->Editor()->EngineWindow()) != FALSE; });
        label.SelectLabelObject(-1);
        orv::MonoBitmap page;
        ASSERT_TRUE(PrintLabel(&label, &page));
        std::vector<int> printed = BandTops(page.dc(), page.width(), page.height());
        BITMAP bm;
        ASSERT_TRUE(GetObjectW(t->Editor()->ScreenBitmap(), sizeof bm, &bm));
        orv::UniqueDC memory(CreateCompatibleDC(nullptr));
        // A bitmap can be selected into only one DC at a time. The guard is declared after the DC,
        // so it is destroyed first and the bitmap is released before the DC goes.
        orv::SelectGuard select(memory.get(), t->Editor()->ScreenBitmap());
        std::vector<int> shown = BandTops(memory.get(), bm.bmWidth, bm.bmHeight);
        // With fewer than three lines the text would hardly have wrapped and the comparison would
        // prove little.
        ASSERT_GE(printed.size(), 3u) << dpi;
        EXPECT_EQ(shown.size(), printed.size()) << dpi;
        const int divisor = label.Geometry().divisor;
        // Print rows count from the top of the page, screen rows from the top of the object,
        // reduced by the divisor. A line printed at row 110 with the box at 10 and a divisor of 2
        // is expected at row 50, give or take 3. The loop stops at the shorter list, because a
        // differing count does not end the test above.
        for (size_t i = 0; i < std::min(shown.size(), printed.size()); ++i)
            EXPECT_NEAR(shown[i], (printed[i] - box.top) / divisor, 3) << dpi << " line " << i;
    }
}

// Empties the field and types into it through the dialog as a user would: click for the focus,
// select all, Delete, then the keys. With an empty text the field is simply left empty. The field
// must be enabled.
void ReplaceField(HWND dialog, int id, const std::wstring& text) {
    HWND edit = GetDlgItem(dialog, id);
    ui::Click(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    ui::Key(dialog, VK_DELETE);
    if (!text.empty()) ui::Type(dialog, text);
}

TEST(TextSerializationDialog, OkStoresWhatWasTypedAndCancelNothing) {
    // The dialog template comes from this library, so it must be set before a dialog is opened.
    // Loaded as a data file, it serves resources and runs no code.
    SetResourceModule(LoadLibraryExW(L"ORV32ENU.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE));
    TEXT_PROPS block = {};
    // The first callable opens the dialog and returns only once it is closed. The second works on
    // the dialog and must therefore end with a button that closes it.
    Drive(
        L"Serialization",
        [&] {
            DoDialogBox(nullptr, TextSerializationDlgProc, IDD_TEXT_SERIALIZATION, reinterpret_cast<LPARAM>(&block));
        },
        [&](HWND dialog) {
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_SERIAL_REPLACE)));
            ui::ClickItem(dialog, IDC_SERIAL_ENABLE);
            // The click takes effect in the dialog's own time. Keys typed before the fields are
            // enabled would be lost.
            EXPECT_TRUE(ui::WaitFor([&] { return IsWindowEnabled(GetDlgItem(dialog, IDC_SERIAL_REPLACE)) != FALSE; }));
            ReplaceField(dialog, IDC_SERIAL_REPLACE, L"ABCDEFGHIJKLMNOPQRST");
            ReplaceField(dialog, IDC_SERIAL_NUMBER, L"");
            ReplaceField(dialog, IDC_SERIAL_INCREMENT, L"-1");
            ReplaceField(dialog, IDC_SERIAL_DIGITS, L"4");
            ui::ClickItem(dialog, IDC_SERIAL_LEADING_ZEROS);
            ui::ClickItem(dialog, IDC_OK_BUTTON);
        });
    EXPECT_EQ(block.serialOn, 1u);
    EXPECT_EQ(std::wstring(block.replace), L"ABCDEFGHIJKLMN");  // the first 14 characters
    EXPECT_EQ(block.number, 0);                                 // an empty field is 0
    EXPECT_EQ(block.increment, -1);
    EXPECT_EQ(block.digits, 4u);
    EXPECT_EQ(block.leadingZeros, 1u);

    // Serialization is now on in the block, so the same click on the check box switches it off in
    // the second run.
    const TEXT_PROPS before = block;
    Drive(
        L"Serialization",
        [&] {
            DoDialogBox(nullptr, TextSerializationDlgProc, IDD_TEXT_SERIALIZATION, reinterpret_cast<LPARAM>(&block));
        },
        [&](HWND dialog) {
            // Typed while the fields take keys, then switched off; each seen.
            ReplaceField(dialog, IDC_SERIAL_INCREMENT, L"9");
            EXPECT_TRUE(ui::WaitFor([&] { return ui::ControlText(GetDlgItem(dialog, IDC_SERIAL_INCREMENT)) == L"9"; }));
            ui::ClickItem(dialog, IDC_SERIAL_ENABLE);  // enabled off
            EXPECT_TRUE(ui::WaitFor([&] { return !IsWindowEnabled(GetDlgItem(dialog, IDC_SERIAL_REPLACE)); }));
            ui::ClickItem(dialog, IDC_CANCEL_BUTTON);
        });
    // Compares the whole block, so a change to a field that the test never touched would be found
    // too.
    EXPECT_EQ(std::memcmp(&before, &block, sizeof block), 0);
}

TEST(TextPages, AddressPageOffersOneCountryAndCancelRestores) {
    SetResourceModule(LoadLibraryExW(L"ORV32ENU.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE));
    // The control classes must be registered before the property sheet is created.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    TestCatalogue catalogue;
    DocumentShell shell;
    LoadLanguageStrings(&shell, 4000, 4100);
    Label label(&shell, nullptr, false);
    auto* address = static_cast<TextObject*>(label.AddObject(OBJ_ADDRESS_TEXT, nullptr));
    // The list offers a single entry, so this country is not in it. After OK the block must hold
    // 0, the value for "None", and not the old 8.
    address->Block()->barcodeCountry = 8;
    ObjectPageRecord record = MakeObjectPageRecord(address);
    Drive(
        L"Object Properties", [&] { ShowObjectPage(IDD_ADDRESS_TEXT_PAGE, AddressTextPropertiesDlgProc, &record); },
        [&](HWND sheet) {
            HWND page = PropSheet_GetCurrentPageHwnd(sheet);
            ASSERT_NE(page, nullptr);
            HWND combo = GetDlgItem(page, IDC_ADDRESS_COUNTRY);
            EXPECT_TRUE(ui::WaitFor([&] { return SendMessageW(combo, CB_GETCOUNT, 0, 0) == 1; }));
            EXPECT_EQ(ui::WindowText(combo), L"None");
            EXPECT_EQ(ui::WindowText(GetDlgItem(page, IDC_ADDRESS_POSTAL_BELOW)), L"Below the address");
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, IDC_TEXT_DEFAULT_FONT)));
            ui::ClickItem(page, IDC_ADDRESS_POSTAL_BELOW);
            ui::ClickItem(page, IDC_ADDRESS_WORD_WRAP);  // word wrap
            ui::ClickItem(sheet, IDOK);
        });
    EXPECT_EQ(address->Block()->barcodePosition, 2u);
    EXPECT_EQ(address->Block()->barcodeCountry, 0u);
    EXPECT_EQ(address->Block()->wordWrap, 1u);
    // Choosing word wrap leaves shrink to fit switched off.
    EXPECT_EQ(address->Block()->shrink, 0u);
    EXPECT_TRUE(label.Modified());

    // The Text page: a rotation and a serialization change, then Cancel.
    auto* free = static_cast<TextObject*>(label.AddObject(OBJ_FORMAT_TEXT, nullptr));
    const TEXT_PROPS before = *free->Block();
    ObjectPageRecord again = MakeObjectPageRecord(free);
    Drive(
        L"Object Properties", [&] { ShowObjectPage(IDD_TEXT_PAGE, TextPropertiesDlgProc, &again); },
        [&](HWND sheet) {
            HWND page = PropSheet_GetCurrentPageHwnd(sheet);
            ASSERT_NE(page, nullptr);
            ui::ClickItem(page, IDC_TEXT_ROTATE_180);  // 180 degrees
            // The Serialization dialog opens on top of the sheet, and the click that opens it may
            // not return until it is closed. A second thread therefore waits for the dialog and
            // answers it.
            std::thread serial([&] {
                HWND dialog = ui::WaitDialog(GetWindowThreadProcessId(sheet, nullptr), L"Serialization");
                // Without a dialog the thread just ends, so join cannot hang and the check of
                // serialOn below reports the failure.
                if (!dialog) return;
                ui::Settle(dialog);
                ui::ClickItem(dialog, IDC_SERIAL_ENABLE);
                ui::ClickItem(dialog, IDC_OK_BUTTON);
            });
            ui::ClickItem(page, IDC_TEXT_SERIALIZATION);
            serial.join();
            // Both changes are already in the object's block while the sheet is still open. Cancel
            // therefore has to put the old block back; leaving the fields unstored would not be
            // enough.
            EXPECT_EQ(free->Block()->serialOn, 1u);
            EXPECT_EQ(free->Block()->rotation, 2u);
            ui::ClickItem(sheet, IDCANCEL);
        });
    EXPECT_EQ(std::memcmp(&before, free->Block(), sizeof before), 0);
}

TEST_F(OnScreen, HostWindowNearTheBottomGrowsTheMainWindow) {
    TextObject* t = Add(OBJ_FORMAT_TEXT, RECT{40, 40, 300, 140}, L"Top");
    // The shell counts the requests to resize the main window. The test works with differences,
    // because creating the object may already have raised the count.
    const int before = shell.windowResets;
    t->Recompute();
    EXPECT_EQ(shell.windowResets, before);  // well above the bottom
    // At a height of 100 the host window no longer fits, as it starts about 40 dots down and is
    // taller than the rest of the client area.
    SetWindowPos(main_, nullptr, 0, 0, 900, 100, SWP_NOMOVE | SWP_NOZORDER);
    t->Recompute();
    EXPECT_EQ(shell.windowResets, before + 1);
    RECT host, client;
    GetWindowRect(t->HostWindow(), &host);
    // With a count of 2 the rectangle is converted as two points, from screen to client
    // coordinates of the main window.
    MapWindowPoints(nullptr, main_, reinterpret_cast<POINT*>(&host), 2);
    GetClientRect(main_, &client);
    EXPECT_GT(host.bottom, client.bottom - 24);
}

}  // namespace
