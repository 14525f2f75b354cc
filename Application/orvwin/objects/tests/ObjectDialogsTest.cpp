// The objects' dialogs on the test display, worked with real mouse and
// keyboard input: the frame's page in a property sheet (texts from the
// language module, Apply and Cancel), Change Return Address creating a new
// address in a real library, and Edit Bar Code Text refusing a text its
// symbology cannot encode.
#include "OrvTest.h"

#include <commctrl.h>

#include <thread>

#include "Barcode.h"
#include "DialogDriver.h"
#include "Frame.h"
#include "ObjectDialogs.h"
#include "ObjectPage.h"
#include "ObjectTestKit.h"
#include "RetAddr.h"
#include "UiInput.h"

namespace {

class ObjectDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&icc);
        SetResourceModule(LoadLibraryExW(L"ORV32ENU.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(LoadImagingForTests());
    }
    void SetUp() override { LoadLanguageStrings(&shell, 3000, 4200); }
    TestCatalogue catalogue;
    DocumentShell shell;
};

INT_PTR ShowFramePage(ObjectPageRecord* record) {
    return ShowObjectPage(record, IDD_FRAME_PAGE, FramePropertiesDlgProc);
}

TEST_F(ObjectDialogs, FramePageAppliesTypeAndSides) {
    Label label(&shell, nullptr, false);
    auto* frame = static_cast<FrameObject*>(label.AddObject(OBJ_FRAME, nullptr));
    ObjectPageRecord record = MakeObjectPageRecord(frame);
    Drive(
        L"Object Properties", [&] { ShowFramePage(&record); },
        [&](HWND sheet) {
            HWND page = PropSheet_GetCurrentPageHwnd(sheet);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(ui::WindowText(GetDlgItem(page, IDC_CHECK_2)), L"Top");
            EXPECT_EQ(ui::WindowText(GetDlgItem(page, IDC_STATIC_1)), L"Frame Type:");
            HWND list = GetDlgItem(page, IDC_LIST_1);
            EXPECT_TRUE(ui::WaitFor([&] { return SendMessageW(list, LB_GETCOUNT, 0, 0) == 9; }));
            EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
            EXPECT_EQ(IsDlgButtonChecked(page, IDC_CHECK_1), BST_CHECKED);
            EXPECT_TRUE(ui::ClickListItem(list, 6, page));
            EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 6);
            ui::ClickItem(page, IDC_CHECK_1);  // Left off
            EXPECT_EQ(IsDlgButtonChecked(page, IDC_CHECK_1), BST_UNCHECKED);
            ui::ClickItem(sheet, IDOK);
        });
    EXPECT_EQ(frame->Frame()->type, 6u);
    EXPECT_EQ(frame->Frame()->sides, uint32_t(FRAME_SIDE_TOP | FRAME_SIDE_RIGHT | FRAME_SIDE_BOTTOM));
    EXPECT_TRUE(label.Modified());

    // Cancel puts the block back.
    label.ClearLabelModified();
    ObjectPageRecord again = MakeObjectPageRecord(frame);
    Drive(
        L"Object Properties", [&] { ShowFramePage(&again); },
        [&](HWND sheet) {
            HWND page = PropSheet_GetCurrentPageHwnd(sheet);
            EXPECT_TRUE(ui::ClickListItem(GetDlgItem(page, IDC_LIST_1), 2, page));
            ui::ClickItem(page, IDC_CHECK_4);
            ui::ClickItem(sheet, IDCANCEL);
        });
    EXPECT_EQ(frame->Frame()->type, 6u);
    EXPECT_EQ(frame->Frame()->sides, uint32_t(FRAME_SIDE_TOP | FRAME_SIDE_RIGHT | FRAME_SIDE_BOTTOM));
    EXPECT_FALSE(label.Modified());
}

TEST_F(ObjectDialogs, ChangeReturnAddressStoresANewAddressUnderAUniqueName) {
    std::wstring path = orvtest::MakeTempDir(L"retaddr-dialog") + L"Labels.ovl";
    shell.SetLibraryPath(path);
    {
        Library lib(path.c_str(), 2);
        ASSERT_TRUE(lib.Create());
        ASSERT_TRUE(lib.ReadIndex());
        ASSERT_TRUE(lib.WriteRetAddr(L"Anna Berg", L"Anna Berg\r\nOld Road 9"));
    }
    Label label(&shell, nullptr, false);
    auto* object = static_cast<ReturnAddressObject*>(label.AddObject(OBJ_RETURN_ADDRESS, nullptr));
    DWORD tid = GetCurrentThreadId();
    Drive(
        L"Change Return Address", [&] { EXPECT_EQ(ChangeReturnAddress(nullptr, object->Block(), &label, &shell), 1); },
        [&](HWND dlg) {
            HWND list = GetDlgItem(dlg, IDC_LIST_1);
            EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_BUTTON_2)));  // Delete: nothing selected
            EXPECT_EQ(ui::WindowText(GetDlgItem(dlg, IDC_BUTTON_1)), L"&New...");
            std::thread editor([&] {
                HWND edit = ui::WaitDialog(tid, L"Edit Return Address Text");
                ASSERT_NE(edit, nullptr);
                ui::Settle(edit);
                ui::Click(GetDlgItem(edit, IDC_EDIT_1));
                ui::Type(edit, L"Anna Berg");
                ui::Key(edit, VK_RETURN);
                ui::Type(edit, L"New Street 2");
                // All typed before OK is pressed.
                EXPECT_TRUE(ui::WaitFor(
                    [&] { return ui::WindowText(GetDlgItem(edit, IDC_EDIT_1)) == L"Anna Berg\r\nNew Street 2"; }));
                ui::ClickItem(edit, IDC_OK_BUTTON);
                EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(edit); }));
            });
            PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_BUTTON_1, BN_CLICKED), 0);
            editor.join();
            EXPECT_TRUE(ui::WaitFor([&] { return SendMessageW(list, LB_GETCOUNT, 0, 0) == 2; }));
            EXPECT_TRUE(ui::WaitFor([&] { return IsWindowEnabled(GetDlgItem(dlg, IDC_BUTTON_2)) != FALSE; }));
            ui::ClickItem(dlg, IDC_OK_BUTTON);
        });
    EXPECT_STREQ(object->Block()->name, L"Anna Berg (2)");
    EXPECT_STREQ(ReturnAddressLine(object->Block(), 0), L"Anna Berg");
    EXPECT_STREQ(ReturnAddressLine(object->Block(), 1), L"New Street 2");
    Library lib(path.c_str(), 2);
    ASSERT_TRUE(lib.Open(true));
    wchar_t text[RETADDR_TEXT_CHARS] = {};
    ASSERT_TRUE(lib.ReadRetAddr(L"Anna Berg (2)", text));
    EXPECT_STREQ(text, L"Anna Berg\r\nNew Street 2");
    ASSERT_TRUE(lib.ReadRetAddr(L"Anna Berg", text));
    EXPECT_STREQ(text, L"Anna Berg\r\nOld Road 9");
}

TEST_F(ObjectDialogs, EditBarcodeTextKeepsTheDialogOpenForARefusedText) {
    Label label(&shell, nullptr, false);
    auto* object = static_cast<BarcodeObject*>(label.AddObject(OBJ_BARCODE, nullptr));
    object->Block()->kind = BCK_EAN13;
    object->SetText(L"123");
    object->Recompute();
    shell.messages.clear();
    Drive(
        L"Edit Bar Code Text", [&] { object->HandleMessage(0, OBJMSG_EDIT); },
        [&](HWND dlg) {
            HWND edit = GetDlgItem(dlg, IDC_EDIT_1);
            EXPECT_EQ(ui::WindowText(edit), L"123");
            ui::Click(edit);
            ui::Key(edit, VK_END);
            ui::Type(edit, L"X");
            EXPECT_TRUE(ui::WaitFor([&] { return ui::WindowText(edit) == L"123X"; }));
            ui::ClickItem(dlg, IDC_OK_BUTTON);
            EXPECT_TRUE(ui::WaitFor([&] { return !shell.messages.empty(); }));
            EXPECT_TRUE(IsWindow(dlg));
            SetWindowTextW(edit, L"590123412345");
            ui::ClickItem(dlg, IDC_OK_BUTTON);
        });
    EXPECT_EQ(shell.MessageIds(), std::vector<int>{1041});
    EXPECT_STREQ(object->Text(), L"590123412345");
    EXPECT_TRUE(object->Valid());
}

}  // namespace
