// The format and library dialogs worked with real input on the test display:
// the Save Format wizard (name, icon and toolbar button), Apply Format,
// Delete Format emptying the buttons of the deleted format, the category
// names kept after Cancel, and the Options sheet's Toolbar page. A format
// named " " shows in no list. The stored format-button table is read from
// the file's raw stream.
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <memory>

#include "Formats.h"
#include "FormatsFixture.h"
#include "Label.h"
#include "LibraryCommands.h"
#include "LibraryFormat.h"
#include "ObjectTestKit.h"
#include "OrvBoxRecorder.h"
#include "OrvStorage.h"
#include "ShellDialogs.h"
#include "Text.h"
#include "UiInput.h"

namespace {

// Works the format dialogs with simulated clicks and keys and then checks what reached the library
// file. A test gives ui::Drive two callables, one that opens the modal dialog and one that works
// it, so the checks behind the call see the finished result. The fixture must first make the
// library, bind the commands to the shell and store the formats. Results are then read on three
// ways: the button table in memory, the library's entries, and the table's raw stream in the file.
const int kNext = 0x3024, kFinish = 0x3025;

// "TBFormats" as the file holds it, read without the library's code.
FORMATBUTTONTABLE StoredButtons(const std::wstring& path) {
    // The table starts as zeros and is returned that way when the file does not open, the stream
    // cannot be read or its size differs. A caller then sees empty names and icon 0 instead of an
    // error.
    FORMATBUTTONTABLE table = {};
    orv::ComPtr<IStorage> root;
    std::vector<uint8_t> bytes;
    // The conditions stop at the first failure. The last one guards the copy: memcpy takes sizeof
    // table bytes, so the vector has to hold exactly that many.
    if (orv::stg::OpenRoot(path.c_str(), orv::stg::Open::TransactedReadShared, &root) == S_OK &&
        orv::stg::ReadStream(root.Get(), L"TBFormats", sizeof table, &bytes) == S_OK && bytes.size() == sizeof table)
        std::memcpy(&table, bytes.data(), sizeof table);
    return table;
}

// Polls until the sheet reports a current page. The assignment inside the condition keeps the last
// answer, which is null if no page came up while waiting.
HWND PageOf(HWND sheet) {
    HWND page = nullptr;
    ui::WaitFor([&] { return (page = PropSheet_GetCurrentPageHwnd(sheet)) != nullptr; });
    return page;
}

// Waits for the sheet to show the page holding control id.
HWND WaitPage(HWND sheet, int id) {
    HWND page = nullptr;
    // The page is asked for afresh at each poll, because after a click on Next the former page can
    // still be the current one. The control id tells the pages apart.
    ui::WaitFor([&] {
        page = PropSheet_GetCurrentPageHwnd(sheet);
        return page && GetDlgItem(page, id) && IsWindowVisible(page);
    });
    return page;
}

// Finds the toolbar by its window class inside the page and clicks the middle of one button. The
// index is the button's position from zero, so 2 is the third button; it is not a command id.
void ClickToolbarButton(HWND page, int index) {
    HWND bar = FindWindowExW(page, nullptr, TOOLBARCLASSNAMEW, nullptr);
    RECT r = {};
    SendMessageW(bar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // The rectangle is in the toolbar's client coordinates, while ClickScreen takes a point on the
    // screen.
    ClientToScreen(bar, &at);
    ui::ClickScreen(page, at);
}

// Selecting from 0 to -1 marks the whole text, so the typed characters replace it instead of being
// added to it.
void SetField(HWND edit, const wchar_t* text) {
    ui::Click(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    ui::Type(edit, text);
}

// Adds a label named "Smith" and three stored formats to the shared fixture. The label is owned
// here and current only points to it; the base TearDown clears that pointer before the label is
// destroyed with the fixture.
class FormatDialogs : public FormatsFixture {
protected:
    void SetUp() override {
        // Comes first: it creates the library at path_ and binds the commands, and the AddFormat
        // calls below write into that library.
        FormatsFixture::SetUp();
        label_.reset(new Label(&shell, nullptr, false));
        label_->Clear(true);
        dynamic_cast<TextObject*>(label_->FindAddressText())->Editor()->SetText(L"Ann Smith");
        CopyTextField(label_->Header().szName, LIBRARY_NAME_CHARS, L"Smith");
        current = label_.get();
        AddFormat(path_, L"Parcel", {OBJ_FRAME, OBJ_ADDRESS_TEXT, OBJ_BARCODE}, 46);
        AddFormat(path_, L"Other", {OBJ_FRAME}, 5);
        AddFormat(path_, L" ", {OBJ_FRAME}, 6);  // listed nowhere
    }
    // The format's entry icon, or -1 when it is not stored.
    int StoredIcon(const wchar_t* name) {
        Library lib(path_.c_str(), LIBRARY_FORMATS);
        // An unopened library gives -2, so it cannot pass for a deleted format in a check against
        // -1.
        if (!lib.Open(true)) return -2;
        int at = lib.FindLabel(name);
        return at < 0 ? -1 : lib.Entry(at)->icon;
    }

    std::unique_ptr<Label> label_;
};

// Goes through the wizard's pages in order: the opening page, the name, the icon, the button,
// Finish. The format is built from the current label, stored as "Letter" with icon 48 and put on
// button 2.
TEST_F(FormatDialogs, TheWizardSavesAFormatWithItsIconOnAButton) {
    EXPECT_TRUE(ui::Drive(
        nullptr, [&] { EXPECT_GT(DoFormatDialog(nullptr, nullptr, IDD_SAVE_FORMAT), 0); },
        [&](HWND sheet) {
            ui::ClickItem(sheet, kNext);
            HWND page = WaitPage(sheet, IDC_FORMAT_NAME);
            ASSERT_TRUE(page);
            HWND combo = GetDlgItem(page, IDC_FORMAT_NAME);
            // Three formats are stored but two are offered, as the one named " " is left out.
            EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
            // An empty name stays on the page; Next is seen clicked (it
            // took the focus), so a lost click does not pass for a refusal.
            ui::ClickItem(sheet, kNext);
            EXPECT_TRUE(ui::WaitFor([&] { return ui::HasFocus(GetDlgItem(sheet, kNext)); }))
                << "the Next click did not arrive";
            EXPECT_EQ(PageOf(sheet), page);
            HWND edit = FindWindowExW(combo, nullptr, L"Edit", nullptr);
            ui::Click(edit);
            ui::Key(edit, VK_F4);  // drops the list down
            // The list part of a combo box is a window of its own and not a child of the page, so
            // it is looked up through the combo box.
            HWND names = ui::DroppedList(combo);
            EXPECT_TRUE(ui::ClickListItem(names, 0, combo));  // "Parcel" and its icon 46
            // Typing replaces the name "Parcel", but the icon picked along with it stays, which is
            // why the next page opens with icon 46 selected.
            SetField(edit, L"Letter");
            ui::ClickItem(sheet, kNext);
            page = WaitPage(sheet, IDC_FORMAT_ICONS);
            ASSERT_TRUE(page);
            HWND icons = GetDlgItem(page, IDC_FORMAT_ICONS);
            EXPECT_EQ(SendMessageW(icons, LB_GETCOUNT, 0, 0), FORMAT_ICON_CHOICES);
            // The rows run on from icon 45: row 1 is 46 and row 3, clicked next, is 48.
            EXPECT_EQ(SendMessageW(icons, LB_GETCURSEL, 0, 0), 1);  // icon 46
            EXPECT_TRUE(ui::ClickListItem(icons, 3, page));         // icon 48
            ui::ClickItem(sheet, kNext);
            page = WaitPage(sheet, IDC_FORMAT_NO_BUTTON);
            ASSERT_TRUE(page);
            // A new format starts without a button; clicking a toolbar button takes the check mark
            // away, and the test waits for that before Finish.
            EXPECT_EQ(IsDlgButtonChecked(page, IDC_FORMAT_NO_BUTTON), BST_CHECKED);
            ClickToolbarButton(page, 2);  // 5063
            EXPECT_TRUE(ui::WaitFor([&] { return IsDlgButtonChecked(page, IDC_FORMAT_NO_BUTTON) == BST_UNCHECKED; }));
            ui::ClickItem(sheet, kFinish);
        }));
    EXPECT_EQ(StoredIcon(L"Letter"), 48);
    // The format's name goes to the stored entry only; the label keeps its own.
    EXPECT_STREQ(label_->Header().szName, L"Smith");
    const FORMATBUTTONTABLE stored = StoredButtons(path_);
    EXPECT_STREQ(stored.entry[2].name, L"Letter");
    EXPECT_EQ(stored.entry[2].icon, 48u);
    // Compares the whole table, so the other entries must agree between file and memory as well.
    EXPECT_EQ(std::memcmp(&stored, &buttons.Table(), sizeof stored), 0);
}

// A format whose old entry cannot be replaced (its element is gone from the
// file) is not written: the library says so and no button names it.
TEST_F(FormatDialogs, AFormatThatCannotBeWrittenGoesOnNoButton) {
    AddFormat(path_, L"Letter", {OBJ_FRAME}, 5);
    {
        Library lib(path_.c_str(), LIBRARY_FORMATS);
        ASSERT_TRUE(lib.Open(true));
        const int at = lib.FindLabel(L"Letter");
        ASSERT_GE(at, 0);
        // The name is copied into a string before Close, since it is built from an entry of the
        // open library.
        const std::wstring element = MakeLabelStorageName(lib.Entry(at)->storage, L"Letter");
        lib.Close();
        orv::ComPtr<IStorage> root, formats;
        ASSERT_EQ(S_OK, orv::stg::OpenRoot(path_.c_str(), orv::stg::Open::TransactedReadWrite, &root));
        ASSERT_EQ(S_OK, orv::stg::OpenStorage(root.Get(), LibraryStorageName(LIBRARY_FORMATS), true, &formats));
        // Only the element is removed. The index still lists "Letter", so the wizard will try to
        // replace an entry whose storage is gone.
        ASSERT_EQ(S_OK, orv::stg::Destroy(formats.Get(), element.c_str()));
        formats.Reset();
        // The root is opened transacted, so the removal reaches the file only with this commit.
        ASSERT_EQ(S_OK, orv::stg::Commit(root.Get()));
    }
    // Created before the wizard runs, so that it catches the message shown when the format cannot
    // be written.
    OrvBoxRecorder boxes;
    EXPECT_TRUE(ui::Drive(
        nullptr, [&] { DoFormatDialog(nullptr, nullptr, IDD_SAVE_FORMAT); },
        [&](HWND sheet) {
            ui::ClickItem(sheet, kNext);
            HWND page = WaitPage(sheet, IDC_FORMAT_NAME);
            ASSERT_TRUE(page);
            HWND edit = FindWindowExW(GetDlgItem(page, IDC_FORMAT_NAME), nullptr, L"Edit", nullptr);
            SetField(edit, L"Letter");
            ui::ClickItem(sheet, kNext);
            ASSERT_TRUE(WaitPage(sheet, IDC_FORMAT_ICONS));
            ui::ClickItem(sheet, kNext);
            page = WaitPage(sheet, IDC_FORMAT_NO_BUTTON);
            ASSERT_TRUE(page);
            ClickToolbarButton(page, 2);
            EXPECT_TRUE(ui::WaitFor([&] { return IsDlgButtonChecked(page, IDC_FORMAT_NO_BUTTON) == BST_UNCHECKED; }));
            ui::ClickItem(sheet, kFinish);
        }));
    EXPECT_FALSE(boxes.empty());
    // Button 2 was chosen in the wizard, yet it must stay empty both in memory and in the file.
    EXPECT_STREQ(buttons.Table().entry[2].name, L"");
    EXPECT_STREQ(StoredButtons(path_).entry[2].name, L"");
    EXPECT_STREQ(label_->Header().szName, L"Smith");
}

TEST_F(FormatDialogs, ApplyTakesTheDoubleClickedFormat) {
    EXPECT_TRUE(ui::Drive(
        L"Apply Format", [&] { EXPECT_EQ(DoFormatDialog(nullptr, ApplyFormatDlgProc, IDD_APPLY_FORMAT), TRUE); },
        [&](HWND dlg) {
            HWND list = GetDlgItem(dlg, IDC_FORMAT_LIST);
            ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
            RECT r = {};
            SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
            EXPECT_EQ(r.bottom - r.top, 26);
            POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            ClientToScreen(list, &at);
            // The last argument makes this a double click, which accepts the format without a
            // click on OK.
            ui::ClickScreen(dlg, at, {}, true);
        }));
    // "Parcel" has three objects and "Other" one, so 3 shows which format was applied. The address
    // text is still the label's own and not the "Format text" stored with the format.
    EXPECT_EQ(label_->ObjectCount(), 3);
    EXPECT_EQ(dynamic_cast<TextObject*>(label_->FindAddressText())->GetText(100), L"Ann Smith");
}

TEST_F(FormatDialogs, DeletingAFormatEmptiesEveryButtonOfIt) {
    EXPECT_TRUE(SetFormatButton(buttons.Table(), 0, L"Parcel", 46));
    EXPECT_TRUE(SetFormatButton(buttons.Table(), 1, L"Other", 5));
    // Spelled in capitals to show that the buttons are matched without regard to case.
    EXPECT_TRUE(SetFormatButton(buttons.Table(), 3, L"PARCEL", 46));
    // Puts the names into the file first; otherwise the empty names read back at the end would
    // prove nothing.
    ASSERT_TRUE(buttons.Save(shell, nullptr, false));
    EXPECT_TRUE(ui::Drive(
        L"Delete Format", [&] { EXPECT_EQ(DoFormatDialog(nullptr, DeleteFormatDlgProc, IDD_DELETE_FORMAT), 1); },
        [&](HWND dlg) {
            EXPECT_TRUE(ui::ClickListItem(GetDlgItem(dlg, IDC_FORMAT_LIST), 0, dlg));
            ui::ClickItem(dlg, IDC_OK_BUTTON);
        }));
    EXPECT_EQ(StoredIcon(L"Parcel"), -1);
    const FORMATBUTTONTABLE stored = StoredButtons(path_);
    EXPECT_STREQ(stored.entry[0].name, L"");
    EXPECT_EQ(stored.entry[0].icon, 0u);
    EXPECT_STREQ(stored.entry[3].name, L"");
    EXPECT_STREQ(stored.entry[1].name, L"Other");
}

TEST_F(FormatDialogs, CategoryNamesEditedBeforeCancelAreKept) {
    // Taken on the test's own thread before the dialog is worked, so that WaitDialog can look
    // there for the dialog opened on top of the first.
    const DWORD tid = GetCurrentThreadId();
    EXPECT_TRUE(ui::Drive(
        L"Category Names", [&] { ShowCategoryNamesDialog(nullptr); },
        [&](HWND dlg) {
            HWND list = GetDlgItem(dlg, IDC_CATEGORY_NAMES);
            EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 20);
            EXPECT_TRUE(ui::ClickListItem(list, 2, dlg));
            ui::ClickItem(dlg, IDC_CATEGORY_EDIT);
            HWND edit = ui::WaitDialog(tid, L"Edit Category Name");
            ASSERT_TRUE(edit);
            // The two leading blanks are dropped: the list and the library both hold "Friends".
            SetField(GetDlgItem(edit, IDC_TEXT_FIELD), L"  Friends");
            ui::ClickItem(edit, IDC_OK_BUTTON);
            EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(edit); }));
            wchar_t line[64] = {};
            SendMessageW(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(line));
            // Rows are numbered from 1 and padded to two places, so row 2 reads " 3: ".
            EXPECT_STREQ(line, L" 3: Friends");
            ui::Key(dlg, VK_ESCAPE);
        }));
    Library lib(path_.c_str(), LIBRARY_LABELS);
    ASSERT_TRUE(lib.Open(true));
    EXPECT_STREQ(lib.GetCategoryName(2), L"Friends");
}

TEST_F(FormatDialogs, TheToolbarPagePutsTheChosenFormatOnTheButton) {
    EXPECT_TRUE(SetFormatButton(buttons.Table(), 0, L"Other", 5));
    PROPSHEETPAGEW page = {};
    page.dwSize = sizeof page;
    page.hInstance = GetModuleHandleW(nullptr);
    page.pszTemplate = MAKEINTRESOURCEW(IDD_TOOLBAR_PAGE);
    page.pfnDlgProc = CustomizeFormatsDlgProc;
    PROPSHEETHEADERW sheet = {};
    sheet.dwSize = sizeof sheet;
    // PSH_PROPSHEETPAGE makes the sheet read ppsp as page structures instead of page handles.
    sheet.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    sheet.hInstance = GetModuleHandleW(nullptr);
    sheet.pszCaption = L"Options";
    sheet.nPages = 1;
    sheet.ppsp = &page;
    EXPECT_TRUE(ui::Drive(
        nullptr, [&] { PropertySheetW(&sheet); },
        [&](HWND dlg) {
            HWND p = WaitPage(dlg, IDC_FORMAT_LIST);
            ASSERT_TRUE(p);
            HWND list = GetDlgItem(p, IDC_FORMAT_LIST);
            // The rows follow the order in which the formats were stored, "Parcel" and then
            // "Other", not the alphabet.
            EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);  // "Other", entry 0's
            ClickToolbarButton(p, 1);
            // Button 1 has no format yet, so the list loses its selection, which LB_GETCURSEL
            // reports as LB_ERR.
            EXPECT_TRUE(ui::WaitFor([&] { return SendMessageW(list, LB_GETCURSEL, 0, 0) == LB_ERR; }));
            EXPECT_TRUE(ui::ClickListItem(list, 0, p));  // "Parcel"
            ui::ClickItem(dlg, IDOK);
        }));
    const FORMATBUTTONTABLE stored = StoredButtons(path_);
    // This name was set in memory only, so OK has written the whole table and not just the changed
    // button.
    EXPECT_STREQ(stored.entry[0].name, L"Other");
    EXPECT_STREQ(stored.entry[1].name, L"Parcel");
    EXPECT_EQ(stored.entry[1].icon, 46u);
}

}  // namespace
