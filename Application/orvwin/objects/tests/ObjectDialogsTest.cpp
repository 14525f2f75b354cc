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
#include "Picture.h"
#include "RetAddr.h"
#include "UiInput.h"

namespace {

// Each test keeps its own thread for the dialog, which runs its modal loop there, while the script
// works the controls from a second thread. Catalogue and shell are new for each test, so labels
// and recorded messages do not carry over.
class ObjectDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(PrepareDialogTests()); }
    void SetUp() override { LoadLanguageStrings(&shell, 3000, 4200); }
    TestCatalogue catalogue;
    DocumentShell shell;
};

// Returns when the sheet closes, so record must outlive the call. The tests drop the result and
// judge by the frame's block and the label's modified flag.
INT_PTR ShowFramePage(ObjectPageRecord* record) {
    return ShowObjectPage(IDD_FRAME_PAGE, FramePropertiesDlgProc, record);
}

// Two rounds on one frame: the first ends with OK and must change the block, the second ends with
// Cancel and must leave it as the first round left it.
TEST_F(ObjectDialogs, FramePageAppliesTypeAndSides) {
    Label label(&shell, nullptr, false);
    auto* frame = static_cast<FrameObject*>(label.AddObject(OBJ_FRAME, nullptr));
    ObjectPageRecord record = MakeObjectPageRecord(frame);
    Drive(
        L"Object Properties", [&] { ShowFramePage(&record); },
        [&](HWND sheet) {
            // The frame's controls are children of the page, while OK and Cancel belong to the
            // sheet around it. That is why the clicks below name two different parents.
            HWND page = PropSheet_GetCurrentPageHwnd(sheet);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(ui::WindowText(GetDlgItem(page, IDC_FRAME_TOP)), L"Top");
            EXPECT_EQ(ui::WindowText(GetDlgItem(page, IDC_FRAME_TYPE_LABEL)), L"Frame Type:");
            HWND list = GetDlgItem(page, IDC_FRAME_TYPE_LIST);
            // Nine rows stand for types 0 to 8, so a row number is the type itself: the click on
            // row 6 below must come back as type 6. The wait gives the list time to be filled.
            EXPECT_TRUE(ui::WaitFor([&] { return SendMessageW(list, LB_GETCOUNT, 0, 0) == 9; }));
            EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
            EXPECT_EQ(IsDlgButtonChecked(page, IDC_FRAME_LEFT), BST_CHECKED);
            EXPECT_TRUE(ui::ClickListItem(list, 6, page));
            EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 6);
            ui::ClickItem(page, IDC_FRAME_LEFT);  // Left off
            EXPECT_EQ(IsDlgButtonChecked(page, IDC_FRAME_LEFT), BST_UNCHECKED);
            ui::ClickItem(sheet, IDOK);
        });
    EXPECT_EQ(frame->Frame()->type, 6u);
    // A new frame has the four sides set, mask 15. With Left clicked off the other three must
    // remain.
    EXPECT_EQ(frame->Frame()->sides, uint32_t(FRAME_SIDE_TOP | FRAME_SIDE_RIGHT | FRAME_SIDE_BOTTOM));
    EXPECT_TRUE(label.Modified());

    // Cancel puts the block back.
    label.ClearLabelModified();
    // Made afresh from the frame as OK left it, type 6 without its left side; that is the state
    // Cancel has to bring back.
    ObjectPageRecord again = MakeObjectPageRecord(frame);
    Drive(
        L"Object Properties", [&] { ShowFramePage(&again); },
        [&](HWND sheet) {
            HWND page = PropSheet_GetCurrentPageHwnd(sheet);
            HWND list = GetDlgItem(page, IDC_FRAME_TYPE_LIST);
            EXPECT_TRUE(ui::ClickListItem(list, 2, page));
            // Both changes must be seen in the controls before Cancel is clicked. Otherwise Cancel
            // could come before any change, and the checks below would pass without proving
            // anything.
            EXPECT_TRUE(ui::WaitFor([&] { return SendMessageW(list, LB_GETCURSEL, 0, 0) == 2; }));
            ui::ClickItem(page, IDC_FRAME_BOTTOM);  // Bottom off
            EXPECT_TRUE(ui::WaitFor([&] { return IsDlgButtonChecked(page, IDC_FRAME_BOTTOM) == BST_UNCHECKED; }));
            ui::ClickItem(sheet, IDCANCEL);
        });
    EXPECT_EQ(frame->Frame()->type, 6u);
    EXPECT_EQ(frame->Frame()->sides, uint32_t(FRAME_SIDE_TOP | FRAME_SIDE_RIGHT | FRAME_SIDE_BOTTOM));
    // The flag was cleared before the second round, so a cancelled page that still marked the
    // label would show here.
    EXPECT_FALSE(label.Modified());
}

// The library already holds an address named Anna Berg, and the new one starts with the same line.
// It must be stored beside the old one under a name of its own.
TEST_F(ObjectDialogs, ChangeReturnAddressStoresANewAddressUnderAUniqueName) {
    std::wstring path = orvtest::MakeTempDir(L"retaddr-dialog") + L"Labels.ovl";
    // Set before the dialog opens, because ChangeReturnAddress is handed the shell and no path of
    // its own.
    shell.SetLibraryPath(path);
    {
        Library lib(path.c_str(), 2);
        ASSERT_TRUE(lib.Create());
        ASSERT_TRUE(lib.ReadIndex());
        // This entry makes the name clash, and its second line differs from the new address so
        // that the two can be told apart at the end.
        ASSERT_TRUE(lib.WriteRetAddr(L"Anna Berg", L"Anna Berg\r\nOld Road 9"));
    }
    Label label(&shell, nullptr, false);
    auto* object = static_cast<ReturnAddressObject*>(label.AddObject(OBJ_RETURN_ADDRESS, nullptr));
    // Taken here because the lambdas below run on other threads, where the same call would give
    // their own ids. The dialogs belong to this thread, and WaitDialog looks for them by it.
    DWORD tid = GetCurrentThreadId();
    Drive(
        L"Change Return Address", [&] { EXPECT_EQ(ChangeReturnAddress(nullptr, object->Block(), &label, &shell), 1); },
        [&](HWND dlg) {
            HWND list = GetDlgItem(dlg, IDC_CHRET_LIST);
            EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_CHRET_DELETE)));  // Delete: nothing selected
            EXPECT_EQ(ui::WindowText(GetDlgItem(dlg, IDC_CHRET_NEW)), L"&New...");
            // The editor dialog opens inside the first dialog's modal loop, so a third thread
            // works it. The thread uses locals of this script by reference and must be joined
            // before the script returns.
            std::thread editor([&] {
                HWND edit = ui::WaitDialog(tid, L"Edit Return Address Text");
                // A fatal assertion returns from this lambda alone. The thread then ends, and the
                // join below still comes back.
                ASSERT_NE(edit, nullptr);
                ui::Settle(edit);
                ui::Click(GetDlgItem(edit, IDC_TEXT_FIELD));
                ui::Type(edit, L"Anna Berg");
                // Return makes a line break in the text field, which reads back as a carriage
                // return and line feed between the two lines.
                ui::Key(edit, VK_RETURN);
                ui::Type(edit, L"New Street 2");
                // All typed before OK is pressed.
                EXPECT_TRUE(ui::WaitFor(
                    [&] { return ui::WindowText(GetDlgItem(edit, IDC_TEXT_FIELD)) == L"Anna Berg\r\nNew Street 2"; }));
                ui::ClickItem(edit, IDC_OK_BUTTON);
                // The thread ends when the editor is gone, so the join also tells the script that
                // the first dialog can be worked again.
                EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(edit); }));
            });
            // Posted rather than sent: a send would hold the script until the handler returned,
            // and that handler runs the editor's modal loop.
            PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_CHRET_NEW, BN_CLICKED), 0);
            editor.join();
            EXPECT_TRUE(ui::WaitFor([&] { return SendMessageW(list, LB_GETCOUNT, 0, 0) == 2; }));
            // Delete was disabled while no row was selected, so its being enabled shows that the
            // new address has become the selection.
            EXPECT_TRUE(ui::WaitFor([&] { return IsWindowEnabled(GetDlgItem(dlg, IDC_CHRET_DELETE)) != FALSE; }));
            ui::ClickItem(dlg, IDC_OK_BUTTON);
        });
    // The address takes its name from its first line. As Anna Berg is in use, the number 2 is
    // added, while the first line of the text stays as typed.
    EXPECT_STREQ(object->Block()->name, L"Anna Berg (2)");
    EXPECT_STREQ(ReturnAddressLine(object->Block(), 0), L"Anna Berg");
    EXPECT_STREQ(ReturnAddressLine(object->Block(), 1), L"New Street 2");
    // Read back through a new Library object, so the checks see what was stored and not the
    // dialog's own data. The second read shows that the older address kept its text.
    Library lib(path.c_str(), 2);
    ASSERT_TRUE(lib.Open(true));
    wchar_t text[RETADDR_TEXT_CHARS] = {};
    ASSERT_TRUE(lib.ReadRetAddr(L"Anna Berg (2)", text));
    EXPECT_STREQ(text, L"Anna Berg\r\nNew Street 2");
    ASSERT_TRUE(lib.ReadRetAddr(L"Anna Berg", text));
    EXPECT_STREQ(text, L"Anna Berg\r\nOld Road 9");
}

// The first OK must be refused with one message and leave the dialog open; the second, with a text
// the symbology can encode, must close it and reach the object.
TEST_F(ObjectDialogs, EditBarcodeTextKeepsTheDialogOpenForARefusedText) {
    Label label(&shell, nullptr, false);
    auto* object = static_cast<BarcodeObject*>(label.AddObject(OBJ_BARCODE, nullptr));
    object->Block()->kind = BCK_EAN13;
    object->SetText(L"123");
    object->Recompute();
    // Drops what the setup may have reported, so that the list checked at the end holds the
    // dialog's messages alone.
    shell.messages.clear();
    Drive(
        L"Edit Bar Code Text", [&] { object->HandleMessage(0, OBJMSG_EDIT); },
        [&](HWND dlg) {
            HWND edit = GetDlgItem(dlg, IDC_BARTEXT);
            EXPECT_EQ(ui::WindowText(edit), L"123");
            ui::Click(edit);
            // The click puts the caret wherever the mouse landed. End moves it behind the last
            // digit, so that X gives 123X.
            ui::Key(edit, VK_END);
            ui::Type(edit, L"X");
            EXPECT_TRUE(ui::WaitFor([&] { return ui::WindowText(edit) == L"123X"; }));
            ui::ClickItem(dlg, IDC_OK_BUTTON);
            EXPECT_TRUE(ui::WaitFor([&] { return !shell.messages.empty(); }));
            EXPECT_TRUE(IsWindow(dlg));
            // Replaces the whole text in one step. Twelve digits are enough for an EAN-13, whose
            // thirteenth is a check digit worked out from them, here 7.
            SetWindowTextW(edit, L"590123412345");
            ui::ClickItem(dlg, IDC_OK_BUTTON);
        });
    // One entry means that the first OK was refused once and the second raised no message.
    EXPECT_EQ(shell.MessageIds(), std::vector<int>{IDS_BARCODE_BAD_CHARACTERS});
    EXPECT_STREQ(object->Text(), L"590123412345");
    EXPECT_TRUE(object->Valid());
}

// A picture of 120 x 80 grey pixels with a black left half, as a packed DIB
// image of the imaging library.
HIMG HalfBlackImage() {
    // Rows of a DIB are padded to a multiple of four bytes. At one byte a pixel 120 already is
    // one, so the stride equals the width; another width would need rounding up.
    const int w = 120, h = 80, stride = 120;
    // A 40-byte header, 256 palette entries of four bytes and 120 x 80 pixels make 10664 bytes.
    // The zeroed memory leaves the reserved byte of each palette entry at 0.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + 1024 + stride * h);
    auto* p = static_cast<uint8_t*>(GlobalLock(g));
    BITMAPINFOHEADER head = {sizeof head, w, h, 1, 8};
    memcpy(p, &head, sizeof head);
    // A grey ramp, so that a pixel's index is also its brightness: 0 is black and 255 white.
    for (int i = 0; i < 256; ++i) p[40 + 4 * i] = p[41 + 4 * i] = p[42 + 4 * i] = static_cast<uint8_t>(i);
    // Columns 0 to 59 are black and 60 to 119 white. The rows are alike, so it does not matter
    // that a DIB of positive height stores its bottom row first.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[40 + 1024 + y * stride + x] = x < w / 2 ? 0 : 255;
    GlobalUnlock(g);
    return pfnImgFromDIB(g);
}

// The sheet has the same title as the frame's, so Drive waits for the same caption.
INT_PTR ShowPicturePage(ObjectPageRecord* record) {
    return ShowObjectPage(IDD_PICTURE_PAGE, PicturePropertiesDlgProc, record);
}

// The page changes the live block; Advanced Image Attributes sets the turn,
// the dithering and the brightness; Apply renders the picture again.
TEST_F(ObjectDialogs, PicturePageAndImageAttributes) {
    Label label(&shell, nullptr, false);
    auto* picture = static_cast<PictureObject*>(label.AddObject(OBJ_PICTURE, nullptr));
    ASSERT_TRUE(picture->TakeImage(HalfBlackImage(), FALSE));
    // Clears any mark left by the setup, so that the flag checked at the end comes from the page.
    label.ClearLabelModified();
    ObjectPageRecord record = MakeObjectPageRecord(picture);
    DWORD tid = GetCurrentThreadId();
    Drive(
        L"Object Properties", [&] { ShowPicturePage(&record); },
        [&](HWND sheet) {
            HWND page = PropSheet_GetCurrentPageHwnd(sheet);
            EXPECT_EQ(IsDlgButtonChecked(page, IDC_PICTURE_BEST_FIT), BST_CHECKED);        // best fit
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_PICTURE_CAMERA_SETTINGS)));  // no camera
            EXPECT_EQ(ui::WindowText(GetDlgItem(page, IDC_PICTURE_ADVANCED)), L"Advanced");
            ui::ClickItem(page, IDC_PICTURE_ACTUAL_SIZE);
            // Checked in the block while the sheet is still open, since the page writes its
            // changes there at once and not on OK.
            EXPECT_TRUE(ui::WaitFor([&] { return picture->Block()->scaleMode == 0; }));
            EXPECT_TRUE(ui::ChooseFromCombo(GetDlgItem(page, IDC_PICTURE_FRAME), 2));
            ui::ClickItem(page, IDC_PICTURE_FROM_CAMERA);  // the camera source enables its settings
            EXPECT_TRUE(
                ui::WaitFor([&] { return IsWindowEnabled(GetDlgItem(page, IDC_PICTURE_CAMERA_SETTINGS)) != FALSE; }));
            // Back to the file, so the visit to the camera source must leave no trace: source is
            // expected to be 0 at the end.
            ui::ClickItem(page, IDC_PICTURE_FROM_FILE);
            std::thread advanced([&] {
                HWND dlg = ui::WaitDialog(tid, L"Image Attributes");
                ASSERT_NE(dlg, nullptr);
                ui::Settle(dlg);
                EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_IMAGE_DITHER_BURKES), BST_CHECKED);  // Burkes by default
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_IMAGE_BRIGHTNESS)));
                ui::ClickItem(dlg, IDC_IMAGE_ROTATE_90);        // 90 degrees
                ui::ClickItem(dlg, IDC_IMAGE_DITHER_BAYER);     // Bayer
                // The box is checked at first and the slider disabled. Clearing it enables the
                // slider and is what sets brightnessOn.
                ui::ClickItem(dlg, IDC_IMAGE_KEEP_BRIGHTNESS);  // brightness of its own no more
                EXPECT_TRUE(
                    ui::WaitFor([&] { return IsWindowEnabled(GetDlgItem(dlg, IDC_IMAGE_BRIGHTNESS)) != FALSE; }));
                ui::Click(GetDlgItem(dlg, IDC_IMAGE_BRIGHTNESS));
                ui::Key(dlg, VK_HOME);  // a jump to the end changes nothing
                // Home has left the value at 0, so two steps to the right give the brightness of 2
                // expected below.
                ui::Key(dlg, VK_RIGHT);
                ui::Key(dlg, VK_RIGHT);
                ui::ClickItem(dlg, IDC_OK_BUTTON);
                EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(dlg); }));
            });
            PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_PICTURE_ADVANCED, BN_CLICKED), 0);
            advanced.join();
            // Clicked after the join, when the nested dialog has closed and the sheet takes input
            // again.
            ui::ClickItem(sheet, IDOK);
        });
    const PICTURE_PROPS* b = picture->Block();
    EXPECT_EQ(b->scaleMode, 0u);
    EXPECT_EQ(b->frameStyle, 2u);
    EXPECT_EQ(b->source, 0u);
    // Rotation 1 stands for 90 degrees and dither 3 for Bayer. The contrast was not touched, so
    // its switch must still be 0.
    EXPECT_EQ(b->rotation, 1u);
    EXPECT_EQ(b->dither, 3u);
    EXPECT_EQ(b->brightnessOn, 1u);
    EXPECT_EQ(b->brightness, 2);
    EXPECT_EQ(b->contrastOn, 0u);
    EXPECT_TRUE(label.Modified());
}

// Change Picture takes the image from the source checked: the clipboard, or
// a file chosen in the open-file dialog (whose folder the next picture starts in).
TEST_F(ObjectDialogs, ChangePictureFromTheClipboardAndFromAFile) {
    Label label(&shell, nullptr, false);
    auto* picture = static_cast<PictureObject*>(label.AddObject(OBJ_PICTURE, nullptr));
    {
        UniqueImage image(HalfBlackImage());
        // The local image goes at the end of this block, so the dialog has to get the picture from
        // the clipboard.
        ASSERT_TRUE(pfnImgToClipboard(image.get()));
    }
    Drive(
        L"Change Picture", [&] { picture->HandleMessage(0, OBJMSG_EDIT); },
        [&](HWND dlg) {
            EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_PICTURE_FROM_FILE), BST_CHECKED);
            ui::ClickItem(dlg, IDC_PICTURE_FROM_CLIPBOARD);
            ui::ClickItem(dlg, IDC_OK_BUTTON);
        });
    ASSERT_NE(picture->Block()->image, 0u);
    EXPECT_EQ(picture->Block()->source, uint32_t(PICSRC_CLIPBOARD));
    // The rectangle's right edge is inclusive: an image 120 pixels wide ends at column 119.
    EXPECT_EQ(picture->Block()->imageRect[2], 119);

    // The same picture again from a BMP file.
    const std::wstring file = orvtest::MakeTempDir(L"picfile") + L"half.bmp";
    {
        UniqueImage image(HalfBlackImage());
        HGLOBAL dib = pfnImgGetDIB(image.get(), 1, 0);
        const SIZE_T n = GlobalSize(dib);
        // A BMP file is this 14-byte header followed by the packed DIB. The pixels start at 14 +
        // 40 + 1024 = 1078, which holds for a 40-byte info header with a full 256-colour palette.
        BITMAPFILEHEADER fh = {0x4D42, static_cast<DWORD>(sizeof fh + n), 0, 0, sizeof fh + 40 + 1024};
        std::vector<uint8_t> bytes(sizeof fh + n);
        memcpy(bytes.data(), &fh, sizeof fh);
        memcpy(bytes.data() + sizeof fh, GlobalLock(dib), n);
        GlobalUnlock(dib);
        GlobalFree(dib);
        ASSERT_TRUE(orvtest::WriteFileBytes(file, bytes.data(), bytes.size()));
    }
    DWORD tid = GetCurrentThreadId();
    Drive(
        L"Change Picture", [&] { picture->HandleMessage(0, OBJMSG_EDIT); },
        [&](HWND dlg) {
            // The dialog opens with the source used last, here the clipboard from the first round.
            EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_PICTURE_FROM_CLIPBOARD), BST_CHECKED);
            ui::ClickItem(dlg, IDC_PICTURE_FILE_REFERENCE);  // reference to the file
            // Started before OK is clicked, because the file dialog comes up inside the handling
            // of that click and has to be worked while it runs.
            std::thread chooser([&] {
                HWND open = ui::WaitDialog(tid, L"Choose a picture");
                ASSERT_NE(open, nullptr);
                ui::Settle(open);
                ui::Type(open, file);
                ui::Key(open, VK_RETURN);
                EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(open); }));
            });
            ui::ClickItem(dlg, IDC_OK_BUTTON);
            chooser.join();
        });
    ASSERT_NE(picture->Block()->image, 0u);
    EXPECT_EQ(picture->Block()->source, uint32_t(PICSRC_REFERENCE));
    // Compared without regard to case, as Windows file names are; the file dialog may hand the
    // path back in another case.
    EXPECT_EQ(_wcsicmp(picture->Block()->path, file.c_str()), 0) << orvtest::Narrow(picture->Block()->path);
    size_t size = 0;
    // The path must also reach the default block for pictures, from which the next picture takes
    // its starting folder.
    auto* defaults = reinterpret_cast<PICTURE_PROPS*>(label.Store().DefaultBlock(OBJ_PICTURE, &size));
    EXPECT_EQ(_wcsicmp(defaults->path, file.c_str()), 0);
}

}  // namespace

namespace {

// Works the Font dialog the thread tid shows over owner: a size of 1 point
// is refused with a box and the dialog stays; 12 points is taken.
void ChooseSizesInTheFontDialog(DWORD tid, HWND owner) {
    HWND font = ui::WaitDialog(tid, L"Font");
    ASSERT_NE(nullptr, font) << "no Font dialog";
    ui::Settle(font);
    // 0x472 is the size combo box of the common Font dialog. Typing goes to the edit control
    // inside it, so that child is looked up by class.
    HWND size = FindWindowExW(GetDlgItem(font, 0x472), nullptr, L"Edit", nullptr);
    ASSERT_NE(nullptr, size) << "the size box";
    ASSERT_TRUE(ui::TypeOver(size, L"1"));
    ui::ClickItem(font, IDOK);
    HWND box = nullptr;
    // The box is searched for by thread and without a title. The Font dialog and its owner run on
    // the same thread, so both are named to keep them from being taken for it.
    EXPECT_TRUE(ui::WaitFor([&] { return (box = ui::FindDialog(tid, nullptr, {font, owner})) != nullptr; }, 5000))
        << "1 point taken without a word";
    if (box) {
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        // The box is modal over the Font dialog, so it must be gone before the next size can be
        // typed.
        EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(box); }));
    }
    ASSERT_TRUE(IsWindow(font)) << "the Font dialog closed on 1 point";
    ASSERT_TRUE(ui::TypeOver(size, L"12"));
    EXPECT_TRUE(ui::ClickItemAndWait(font, IDOK, [&] { return !IsWindow(font); }));
}

// The Font dialogs of the bar code's readable text and of the return
// address take the sizes the text objects' dialog takes, 2 to 300 points.
TEST_F(ObjectDialogs, FontDialogsTakeTwoToThreeHundredPoints) {
    const DWORD tid = GetCurrentThreadId();
    RETADDR_PROPS address = {};
    wcscpy(address.font.lfFaceName, L"Arial");
    address.pointSize = 10;
    BOOL chosen = FALSE;
    // Started first, because the call below does not return until the Font dialog is closed.
    std::thread user([&] { ChooseSizesInTheFontDialog(tid, nullptr); });
    chosen = ChooseReturnAddressFont(nullptr, &address);
    user.join();
    EXPECT_TRUE(chosen);
    // The size began as 10 and 1 was refused, so 12 can only come from the second entry.
    EXPECT_EQ(address.pointSize, 12u);

    BARCODE_PROPS code = {};
    code.kind = BCK_CODE39;
    code.fontSize = 10;
    wcscpy(code.font.lfFaceName, L"Arial");
    Drive(
        nullptr,
        [&] { DoDialogBox(nullptr, AdvancedBarcodeDlgProc, IDD_ADVANCED_BARCODE, reinterpret_cast<LPARAM>(&code)); },
        [&](HWND dialog) {
            // The bar-code dialog owns this Font dialog and is passed along so that the search for
            // the refusal box skips it.
            std::thread fonts([&] { ChooseSizesInTheFontDialog(tid, dialog); });
            ui::ClickItem(dialog, IDC_ADVBAR_FONT);
            fonts.join();
            EXPECT_TRUE(ui::ClickItemAndWait(dialog, IDC_OK_BUTTON, [&] { return !IsWindow(dialog); }));
        });
    EXPECT_EQ(code.fontSize, 12u);
}

}  // namespace
