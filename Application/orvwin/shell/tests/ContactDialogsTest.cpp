// The contact sheet on the test display, worked with real keyboard and mouse
// input: a name outside the ANSI code page typed into the rich-edit fields,
// phone entries through Edit Phone Information, Cancel, texts moved with the
// Ctrl key, an address text parsed into the fields and rewritten, the
// other-data cut, and the Data Preferences page over the settings.
#include "OrvTest.h"

#include <commctrl.h>

#include "Addrcvt.h"
#include "ContactDlg.h"
#include "ObjectTestKit.h"
#include "ShellDialogs.h"
#include "Text.h"
#include "UiInput.h"

namespace {

// Caption by which ui::Drive finds the open sheet. The labels in these tests are given no name, so
// the sheet comes up as untitled.
const wchar_t kUntitledSheet[] = L"Contact Information - (untitled)";

// Relies on the field controls having consecutive IDs in the order of the CF_ indexes. Pass the
// page that holds the fields: on another page GetDlgItem finds no such child and returns null.
HWND Field(HWND page, int index) { return GetDlgItem(page, IDC_CONTACT_FIELD_FIRST + index); }

// Typed at the end of the field's text, and seen there: a Cancel that
// changes nothing must follow keys that arrived.
void TypeInto(HWND control, const std::wstring& text) {
    ui::Click(control);
    // The click leaves the caret wherever it landed; End moves it behind the text already there,
    // so "ville" typed into "Portby" gives "Portbyville".
    ui::Key(control, VK_END);
    ui::Type(control, text);
    EXPECT_TRUE(ui::WaitFor([&] {
        const std::wstring shown = ui::ControlText(control);
        // Only the tail is compared, because the field may have held text before. The size test
        // must come first: with 2 characters shown and 3 typed, the unsigned subtraction would
        // wrap round and compare would throw.
        return shown.size() >= text.size() && shown.compare(shown.size() - text.size(), text.size(), text) == 0;
    })) << "typed " << orvtest::Narrow(text) << ", shown " << orvtest::Narrow(ui::ControlText(control));
}

// Selects a page by its zero-based index and returns its window. The handle is fetched after the
// selection because a property sheet creates a page only when it is first shown, and the caller's
// old handle still means the page just left.
HWND ShowPage(HWND sheet, int index) {
    PropSheet_SetCurSel(sheet, nullptr, index);
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    ui::Settle(page);
    return page;
}

// Googletest builds a new fixture for each test, so settings changed in one test's shell do not
// reach the next. The shell also outlives the labels, which are locals of the test bodies and hold
// a pointer to it.
class ContactDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(PrepareDialogTests()); }
    TestCatalogue catalogue;
    DocumentShell shell;
};

TEST_F(ContactDialogs, ANameOutsideTheAnsiCodePageAndAPhoneEntryReachTheRecord) {
    Label label(&shell, nullptr, false);
    ContactRecord* record = label.EnsureContact();
    // With its label emptied, entry 1 must be listed with the placeholder "- - -", which the list
    // check below expects.
    record->phone[1][PHONE_LABEL][0] = 0;
    // Greek and Cyrillic letters: a trip through a Western ANSI code page anywhere between the
    // keyboard and the record would lose them and fail the final comparison.
    const std::wstring first = L"\x0396\x03C9\x03AE", last = L"\x0414\x043C\x0438\x0442\x0440\x0438\x0435\x0432";
    // The first lambda opens the sheet and stays in it until it closes; the second plays the user.
    // The record is therefore compared only after Drive, when OK has taken effect.
    EXPECT_TRUE(ui::Drive(
        kUntitledSheet, [&] { EXPECT_EQ(ShowContactSheet(nullptr, &label, 0), 1); },
        [&](HWND sheet) {
            HWND page = PropSheet_GetCurrentPageHwnd(sheet);
            wchar_t cls[64] = {};
            GetClassNameW(Field(page, CF_FIRST_NAME), cls, 64);
            EXPECT_STREQ(cls, kContactFieldClass);
            EXPECT_EQ(ui::WindowText(GetDlgItem(page, IDC_CONTACT_FIRST_NAME_LABEL)), L"First name:");
            // No address text: no label text view and no update box.
            EXPECT_EQ(GetDlgItem(page, IDC_LABEL_TEXT_VIEW), nullptr);
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, IDC_CONTACT_UPDATE_LABEL)));
            TypeInto(Field(page, CF_FIRST_NAME), first);
            TypeInto(Field(page, CF_LAST_NAME), last);
            // TypeInto checks only the end of the text; this asks for the whole field, so stray
            // characters before the name would show.
            EXPECT_TRUE(ui::WaitFor([&] { return ui::WindowText(Field(page, CF_LAST_NAME)) == last; }));

            page = ShowPage(sheet, 1);
            HWND list = GetDlgItem(page, IDC_PHONE_LIST);
            EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 4);
            // Picks the second entry, so that the edit lands in phone[1], the one whose label was
            // emptied.
            EXPECT_TRUE(ui::ClickListItem(list, 1, page));
            DWORD tid = GetWindowThreadProcessId(sheet, nullptr);
            ui::ClickItem(page, IDC_PHONE_EDIT);
            HWND phone = ui::WaitDialog(tid, L"Edit Phone Information");
            ASSERT_NE(phone, nullptr);
            ui::Settle(phone);
            TypeInto(GetDlgItem(phone, IDC_EDIT_PHONE_AREA), L"555");
            TypeInto(GetDlgItem(phone, IDC_EDIT_PHONE_NUMBER), L"1234");
            ui::ClickItem(phone, IDC_OK_BUTTON);
            EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(phone); }));
            wchar_t line[128] = {};
            // Polled, since the list line may be refreshed only after the dialog has gone. Blank
            // label, area 555 and number 1234 make "- - -", a tab and "(555) 1234".
            EXPECT_TRUE(ui::WaitFor([&] {
                SendMessageW(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(line));
                return std::wstring(line) == L"- - -\t(555) 1234";
            })) << orvtest::Narrow(line);
            ui::ClickItem(sheet, IDOK);
        }));
    EXPECT_EQ(std::wstring(record->address[CF_FIRST_NAME]), first);
    EXPECT_EQ(std::wstring(record->address[CF_LAST_NAME]), last);
    EXPECT_STREQ(record->phone[1][PHONE_AREA_CODE], L"555");
    EXPECT_STREQ(record->phone[1][PHONE_NUMBER], L"1234");
    EXPECT_TRUE(label.Modified());
}

TEST_F(ContactDialogs, CancelChangesNothing) {
    Label label(&shell, nullptr, false);
    ContactRecord* record = label.EnsureContact();
    // Written straight to the record, which must not mark the label modified: the last check of
    // this test expects Modified to be false.
    record->SetField(CF_CITY, L"Portby");
    // The last argument of ShowContactSheet is the starting page: 1 opens directly on the page
    // with the memo and the phone list.
    EXPECT_TRUE(ui::Drive(
        kUntitledSheet, [&] { ShowContactSheet(nullptr, &label, 1); },
        [&](HWND sheet) {
            HWND page = PropSheet_GetCurrentPageHwnd(sheet);
            TypeInto(GetDlgItem(page, IDC_MEMO), L"A memo");
            DWORD tid = GetWindowThreadProcessId(sheet, nullptr);
            ui::ClickItem(page, IDC_PHONE_EDIT);  // entry 0 is selected
            HWND phone = ui::WaitDialog(tid, L"Edit Phone Information");
            ASSERT_NE(phone, nullptr);
            ui::Settle(phone);
            TypeInto(GetDlgItem(phone, IDC_EDIT_PHONE_NUMBER), L"999");
            // Two cancels are tested: this one must drop the number 999, the sheet's own must drop
            // the memo and the city.
            ui::ClickItem(phone, IDC_CANCEL_BUTTON);
            EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(phone); }));
            // Changing pages before Cancel matters: a page that wrote its memo to the record on
            // being left would fail the memo check below.
            page = ShowPage(sheet, 0);
            TypeInto(Field(page, CF_CITY), L"ville");
            ui::ClickItem(sheet, IDCANCEL);
        }));
    EXPECT_STREQ(record->address[CF_CITY], L"Portby");
    EXPECT_STREQ(record->memo, L"");
    EXPECT_STREQ(record->phone[0][PHONE_NUMBER], L"");
    EXPECT_FALSE(label.Modified());
}

// Ctrl held in the Title field while Down moves three fields on swaps Title
// and Last Name; Up back to the Title before releasing changes nothing.
TEST_F(ContactDialogs, CtrlMovesATextBetweenFields) {
    // Sends the whole gesture in one SendInput call, so no other input can fall between its events
    // and Ctrl stays down throughout. Two moves make six events: Ctrl down, two for each key, Ctrl
    // up.
    auto hold = [](std::vector<WORD> moves) {
        std::vector<INPUT> in;
        INPUT ctrl = {INPUT_KEYBOARD};
        ctrl.ki.wVk = VK_CONTROL;
        in.push_back(ctrl);
        for (WORD vk : moves) {
            INPUT k = {INPUT_KEYBOARD};
            k.ki.wVk = vk;
            in.push_back(k);
            k.ki.dwFlags = KEYEVENTF_KEYUP;
            in.push_back(k);
        }
        ctrl.ki.dwFlags = KEYEVENTF_KEYUP;
        in.push_back(ctrl);
        SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
    };
    // Title starts as Dr and Last Name as Lee. Three Downs exchange them, while Ann in First Name,
    // which is only passed over, must stay; Down then Up ends where it began.
    const struct {
        std::vector<WORD> moves;
        const wchar_t *title, *last;
    } cases[] = {{{VK_DOWN, VK_DOWN, VK_DOWN}, L"Lee", L"Dr"}, {{VK_DOWN, VK_UP}, L"Dr", L"Lee"}};
    for (const auto& c : cases) {
        // A new label for each case, so the swap made by the first is not the starting point of
        // the second.
        Label label(&shell, nullptr, false);
        ContactRecord* record = label.EnsureContact();
        record->SetField(CF_TITLE, L"Dr");
        record->SetField(CF_FIRST_NAME, L"Ann");
        record->SetField(CF_LAST_NAME, L"Lee");
        EXPECT_TRUE(ui::Drive(
            kUntitledSheet, [&] { ShowContactSheet(nullptr, &label, 0); },
            [&](HWND sheet) {
                HWND page = PropSheet_GetCurrentPageHwnd(sheet);
                ui::Click(Field(page, CF_TITLE));
                hold(c.moves);
                ui::Settle(page);
                EXPECT_TRUE(ui::WaitFor([&] { return ui::WindowText(Field(page, CF_TITLE)) == c.title; }))
                    << orvtest::Narrow(ui::WindowText(Field(page, CF_TITLE)));
                ui::ClickItem(sheet, IDOK);
            }));
        EXPECT_STREQ(record->address[CF_TITLE], c.title);
        EXPECT_STREQ(record->address[CF_FIRST_NAME], L"Ann");
        EXPECT_STREQ(record->address[CF_LAST_NAME], c.last);
    }
}

// With an address text the sheet shows it, parses it into the fields, ticks
// the update box when a field changes with a postcode present, and on OK
// rewrites the label's real text object from the record, keeping each
// line's format; the parse before a print then finds the new address.
TEST_F(ContactDialogs, TheAddressTextIsParsedAndRewritten) {
    Label label(&shell, nullptr, false);
    auto* text = static_cast<TextObject*>(label.AddObject(OBJ_ADDRESS_TEXT, nullptr));
    ASSERT_NE(text, nullptr);
    TextEditor* editor = text->Editor();
    editor->SetText(L"Ann Lee\r\n12 Main Street\r\nSpringfield, IL 62704");
    editor->SelectParagraph(0);
    editor->SetStyle(1, FALSE);
    editor->SetFontSize(18);
    editor->SelectParagraph(2);
    editor->SetAlignment(EDIT_ALIGN_RIGHT);
    EXPECT_TRUE(ui::Drive(
        kUntitledSheet, [&] { ShowContactSheet(nullptr, &label, 0); },
        [&](HWND sheet) {
            HWND page = PropSheet_GetCurrentPageHwnd(sheet);
            HWND view = GetDlgItem(page, IDC_LABEL_TEXT_VIEW);
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(ui::WindowText(view).substr(0, 7), L"Ann Lee");
            EXPECT_EQ(ui::WindowText(Field(page, CF_CITY)), L"Springfield");
            EXPECT_EQ(ui::WindowText(Field(page, CF_ZIP)), L"62704");
            // Filling the fields from the parsed text must not count as a change by the user, so
            // the box starts unticked.
            EXPECT_EQ(IsDlgButtonChecked(page, IDC_CONTACT_UPDATE_LABEL), BST_UNCHECKED);
            HWND street = Field(page, CF_ADDRESS1);
            ui::Click(street);
            // Ctrl+A makes the typing replace the street; TypeInto would have appended to it.
            ui::Key(street, 'A', {VK_CONTROL});
            ui::Type(street, L"14 Elm Road");
            EXPECT_TRUE(ui::WaitFor([&] { return IsDlgButtonChecked(page, IDC_CONTACT_UPDATE_LABEL) == BST_CHECKED; }));
            ui::ClickItem(sheet, IDOK);
        }));
    EXPECT_STREQ(label.Contact()->address[CF_ADDRESS1], L"14 Elm Road");
    EXPECT_EQ(text->GetText(1000), label.Contact()->FormatAddress());
    // Equality with FormatAddress alone would also hold if both still had the old street, so the
    // new one is looked for as well.
    EXPECT_NE(text->GetText(1000).find(L"14 Elm Road"), std::wstring::npos);
    EXPECT_TRUE(label.Modified());
    editor->SelectParagraph(0);
    EXPECT_EQ(editor->GetFontSize(), 18);
    EXPECT_EQ(editor->GetStyleState(1), 0);
    editor->SelectParagraph(2);
    EXPECT_EQ(editor->GetAlignment(), EDIT_ALIGN_RIGHT);
    editor->SelectParagraph(1);
    EXPECT_EQ(editor->GetStyleState(1), 1);
    // The print's parse of the text keeps the edit.
    EXPECT_EQ(text->HandleMessage(0, OBJMSG_PREPARE_PRINT), 1);
    EXPECT_STREQ(label.Contact()->address[CF_ADDRESS1], L"14 Elm Road");
    EXPECT_STREQ(label.Contact()->address[CF_CITY], L"Springfield");
}

TEST_F(ContactDialogs, OtherDataIsCutTo31Characters) {
    Label label(&shell, nullptr, false);
    CopyTextField(label.Store().settings.gen.szOtherName[0], 32, L"Customer number");
    ContactRecord* record = label.EnsureContact();
    const std::wstring forty(40, L'x');
    EXPECT_TRUE(ui::Drive(
        kUntitledSheet, [&] { ShowContactSheet(nullptr, &label, 0); },
        [&](HWND sheet) {
            HWND page = ShowPage(sheet, 2);
            EXPECT_EQ(ui::WindowText(GetDlgItem(page, IDC_OTHER_LABEL_1)), L"Customer number");
            // Setting the text directly gets past any limit an edit control puts on typing, so all
            // 40 characters reach the page and the cut to 31 has to come from the sheet's code.
            SetDlgItemTextW(page, IDC_OTHER_1, forty.c_str());
            // Leaves the page before OK, so the value must also survive the page change.
            ShowPage(sheet, 0);
            ui::ClickItem(sheet, IDOK);
        }));
    EXPECT_EQ(std::wstring(record->other[0]), forty.substr(0, 31));
    EXPECT_TRUE(label.Modified());
}

TEST_F(ContactDialogs, DataPreferencesEditTheSettings) {
    SettingsStore& store = shell.store;
    // Settings arrays count from 0 and the control names from 1: szPhoneLabel[2] appears in
    // IDC_PREFS_PHONE_3, and IDC_PREFS_OTHER_2 is stored in szOtherName[1].
    CopyTextField(store.settings.gen.szPhoneLabel[2], 32, L"Fax");
    PROPSHEETPAGEW page = {sizeof page};
    page.hInstance = GetModuleHandleW(nullptr);
    page.pszTemplate = MAKEINTRESOURCEW(IDD_DATA_PREFERENCES_PAGE);
    page.pfnDlgProc = DataPreferencesDlgProc;
    // The dialog procedure receives the page structure in WM_INITDIALOG and finds the store to
    // edit through this member.
    page.lParam = reinterpret_cast<LPARAM>(&store);
    PROPSHEETHEADERW sheet = {sizeof sheet};
    // PSH_PROPSHEETPAGE makes the sheet read ppsp as an array of page structures instead of page
    // handles. Both structures are locals that stay alive while the modal PropertySheetW runs.
    sheet.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    sheet.pszCaption = L"Defaults";
    sheet.nPages = 1;
    sheet.ppsp = &page;
    EXPECT_TRUE(ui::Drive(
        L"Defaults", [&] { PropertySheetW(&sheet); },
        [&](HWND dlg) {
            HWND p = PropSheet_GetCurrentPageHwnd(dlg);
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(p, IDC_PREFS_PHONE_5)));
            EXPECT_EQ(ui::WindowText(GetDlgItem(p, IDC_PREFS_PHONE_3)), L"Fax");
            HWND other = GetDlgItem(p, IDC_PREFS_OTHER_2);
            ui::Click(other);
            // Selects everything, so that "Region" replaces whatever name the settings already
            // had.
            SendMessageW(other, EM_SETSEL, 0, -1);
            ui::Type(other, L"Region");
            EXPECT_TRUE(ui::WaitFor([&] { return ui::WindowText(other) == L"Region"; }));
            ui::ClickItem(dlg, IDOK);
        }));
    EXPECT_STREQ(store.settings.gen.szOtherName[1], L"Region");
    // Fax was only displayed, so OK must write it back unchanged.
    EXPECT_STREQ(store.settings.gen.szPhoneLabel[2], L"Fax");
}

}  // namespace
