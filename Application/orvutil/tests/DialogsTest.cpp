// Dialog texts, dialog ownership of message boxes, and menus from tables.
#include "OrvTest.h"
#include "orvutil.h"
#include "OrvBoxRecorder.h"
#include "StringsFixture.h"

#include <string>

namespace {

// These tests check how tables of string ids become dialog texts and menus, and which window owns
// a message box or dialog. The text tests work on one modeless dialog that the fixture makes from
// the template before each test. The modal tests start their own dialogs, whose procedures note
// what they see in globals and end themselves through posted messages, so that no user is needed.
// Tests that change the main or message window put it back before they destroy their windows.
const int kDialog = 100;  // template in TestDialogs.rc: controls 201..204

std::wstring Text(HWND w) {
    wchar_t buf[256] = L"";
    GetWindowTextW(w, buf, 256);
    return buf;
}

// Only WM_INITDIALOG is answered with TRUE, which leaves the first focus and everything else to
// the system's dialog handling.
INT_PTR CALLBACK PlainProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

class DialogTexts : public TestStringsFixture {
protected:
    void SetUp() override {
        // The strings fixture is set up before the dialog and torn down after it.
        TestStringsFixture::SetUp();
        dialog_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kDialog), nullptr, PlainProc, 0);
        ASSERT_NE(dialog_, nullptr);
        // IsWindowVisible is true for a control only if its parent is visible too, so in a hidden
        // dialog the checks on kept and hidden controls would mean nothing.
        ShowWindow(dialog_, SW_SHOW);
    }
    void TearDown() override {
        DestroyWindow(dialog_);
        TestStringsFixture::TearDown();
    }
    HWND dialog_ = nullptr;
};

TEST_F(DialogTexts, RowsAreAppliedInOrder) {
    // Texts between tildes, such as "~keep~", come from the template. They show that a row changed
    // only the visibility or nothing at all.
    const DIALOG_TEXT table[] = {
        {DT_CAPTION, 4000},
        {201, 4001},
        {202, 4002},
        {203, DT_KEEP},
        {204, DT_HIDE},
        {999, 4001},  // no such control
        {202, 2003},  // a later row wins
        {0, 0},
        {203, 4002},  // after the end: ignored
    };
    SetDialogText(dialog_, table);
    EXPECT_EQ(Text(dialog_), L"Dialog caption");
    EXPECT_EQ(Text(GetDlgItem(dialog_, 201)), L"Button text");
    EXPECT_EQ(Text(GetDlgItem(dialog_, 202)), L"Plain text");
    EXPECT_EQ(Text(GetDlgItem(dialog_, 203)), L"~keep~");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog_, 203)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog_, 204)));
    EXPECT_EQ(Text(GetDlgItem(dialog_, 204)), L"~hide~");
}

TEST_F(DialogTexts, EmptyTableAndCaptionIdOne) {
    // A first row with id 0 ends the table at once, even though it carries a valid string id, so
    // neither row is applied.
    const DIALOG_TEXT empty[] = {{0, 4000}, {201, 4001}};
    SetDialogText(dialog_, empty);
    EXPECT_EQ(Text(dialog_), L"~caption~");
    EXPECT_EQ(Text(GetDlgItem(dialog_, 201)), L"~button~");
    // For the caption every value is a string id: 1 is not "keep", 0 not "hide".
    const DIALOG_TEXT one[] = {{DT_CAPTION, 1}, {0, 0}};
    SetDialogText(dialog_, one);
    EXPECT_EQ(Text(dialog_), L"One");
    EXPECT_TRUE(IsWindowVisible(dialog_));
    const DIALOG_TEXT missing[] = {{201, 31000}, {0, 0}};
    SetDialogText(dialog_, missing);
    EXPECT_EQ(Text(GetDlgItem(dialog_, 201)), L"No text for string 31000.");
}

TEST_F(DialogTexts, InitDialogBoxCentresOverTheMainClientArea) {
    HWND main = TestWindow(L"main");
    // The window lies away from the screen's corner, so a position worked out without the client
    // area's origin would not match.
    MoveWindow(main, 37, 51, 611, 433, TRUE);
    HWND oldMain = SetMainWindow(main);
    InitDialogBox(dialog_);
    RECT client, box;
    GetClientRect(main, &client);
    POINT origin = {0, 0};
    // GetClientRect counts from the client area's own corner, while the dialog's rectangle is in
    // screen coordinates. The origin joins the two.
    ClientToScreen(main, &origin);
    GetWindowRect(dialog_, &box);
    int w = box.right - box.left, h = box.bottom - box.top;
    // Half of the space left over goes on each side, in whole pixels: a client area 601 wide and a
    // box 200 wide give (601 - 200) / 2 = 200.
    EXPECT_EQ(box.left, origin.x + (client.right - w) / 2);
    EXPECT_EQ(box.top, origin.y + (client.bottom - h) / 2);
    // Boxes are now owned by the dialog.
    OrvBoxRecorder boxes;
    Exclamation(2003);
    EXPECT_EQ(boxes[0].owner, dialog_);
    // InitDialogBox made the dialog the owner of boxes, and the fixture destroys that dialog after
    // the test, so it must not stay set.
    SetMessageWindow(nullptr);
    SetMainWindow(oldMain);
    DestroyWindow(main);
}

// Nested modal dialogs: the outer runs the inner, each shows a box.
struct Nesting {
    HWND outer = nullptr, inner = nullptr;
    // -1 is neither answer expected of IsInDialogBox, so it shows when the outer dialog never got
    // as far as asking.
    int inDialogInside = -1;
} g_nest;

INT_PTR CALLBACK InnerProc(HWND dlg, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_INITDIALOG) {
        g_nest.inner = dlg;
        InitDialogBox(dlg);
        // Posting puts the box off until WM_INITDIALOG has returned and the dialog's message loop
        // is running.
        PostMessageW(dlg, WM_APP, 0, 0);
        return TRUE;
    }
    if (msg == WM_APP) {
        Exclamation(2003);
        EndDialog(dlg, 7);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK OuterProc(HWND dlg, UINT msg, WPARAM, LPARAM param) {
    if (msg == WM_INITDIALOG) {
        g_nest.outer = dlg;
        InitDialogBox(dlg);
        // The start parameter comes only with WM_INITDIALOG, so it is passed on in the posted
        // message for the result below.
        PostMessageW(dlg, WM_APP, 0, param);
        return TRUE;
    }
    if (msg == WM_APP) {
        g_nest.inDialogInside = IsInDialogBox();
        // This returns only after the inner dialog has ended, so the box on the next line tests
        // whether the owner was put back.
        int r = DoDialogBox(dlg, InnerProc, kDialog, 0);
        Exclamation(2003);  // owned by the outer dialog again
        // The result carries both numbers: the inner dialog's 7 and the parameter 3 give 7 * 10 +
        // 3 = 73.
        EndDialog(dlg, r * 10 + (int)param);
        return TRUE;
    }
    return FALSE;
}

TEST_F(DialogTexts, NestedDialogsRestoreTheBoxOwner) {
    HWND main = TestWindow(L"main");
    HWND oldMain = SetMainWindow(main);
    HWND oldMessage = SetMessageWindow(main);
    OrvBoxRecorder boxes;
    EXPECT_EQ(IsInDialogBox(), 0);
    // The boxes come in a fixed order, the inner dialog's first and then the outer one's, which
    // the indexes below rely on.
    EXPECT_EQ(DoDialogBox(main, OuterProc, kDialog, 3), 73);
    EXPECT_EQ(g_nest.inDialogInside, 1);
    EXPECT_EQ(IsInDialogBox(), 0);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].owner, g_nest.inner);
    EXPECT_EQ(boxes[1].owner, g_nest.outer);
    Exclamation(2003);
    EXPECT_EQ(boxes[2].owner, main);                        // message window as before the call
    EXPECT_EQ(DoDialogBox(main, OuterProc, 31999, 0), -1);  // no such template
    SetMessageWindow(oldMessage);
    SetMainWindow(oldMain);
    DestroyWindow(main);
}

// A dialog asked for while a modal window of the thread has disabled its
// parent (a notice for the main window under a sheet) belongs to that modal
// window, and the parent stays disabled after it.
HWND g_ownerSeen;

INT_PTR CALLBACK OwnerProc(HWND dlg, UINT msg, WPARAM, LPARAM) {
    if (msg != WM_INITDIALOG) return FALSE;
    // The owner is noted while the dialog exists, since the test can look only after the dialog
    // has gone.
    g_ownerSeen = GetWindow(dlg, GW_OWNER);
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    return TRUE;
}

INT_PTR CALLBACK EndOnOkProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND && LOWORD(wp) == IDOK) {
        EndDialog(dlg, 1);
        return TRUE;
    }
    // Everything but OK goes on to OwnerProc, whose posted IDOK comes back here and ends the
    // dialog.
    return OwnerProc(dlg, msg, wp, lp);
}

TEST_F(DialogTexts, ADialogForADisabledParentBelongsToTheModalWindow) {
    HWND main = TestWindow(L"main", nullptr, true);
    HWND modal = TestWindow(L"modal", nullptr, true);
    // This stands in for a modal window that has disabled its parent. The modal window is then
    // made active, as it would be in use.
    EnableWindow(main, FALSE);
    SetForegroundWindow(modal);
    SetActiveWindow(modal);
    EXPECT_EQ(DoDialogBox(main, EndOnOkProc, kDialog, 0), 1);
    EXPECT_EQ(g_ownerSeen, modal);
    // Ending a modal dialog enables its owner. With main as owner it would be enabled here, under
    // a window that is still modal.
    EXPECT_FALSE(IsWindowEnabled(main));
    EXPECT_TRUE(IsWindowEnabled(modal));
    EXPECT_EQ(GetActiveWindow(), modal);
    DestroyWindow(modal);
    DestroyWindow(main);
}

// ---- menus -----------------------------------------------------------------

std::wstring ItemText(HMENU m, UINT pos) {
    wchar_t buf[128] = L"";
    // Items are read by position because separators and items that open a popup have no id of
    // their own to ask for.
    GetMenuStringW(m, pos, buf, 128, MF_BYPOSITION);
    return buf;
}

UINT ItemType(HMENU m, UINT pos) {
    // The structure's size must be set before the call. The other fields start at zero, so a
    // failed call reports no separator.
    MENUITEMINFOW mi = {sizeof mi};
    mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
    GetMenuItemInfoW(m, pos, TRUE, &mi);
    return mi.fType;
}

class Menus : public TestStringsFixture {};

TEST_F(Menus, TablesBuildBarPopupsAndSubmenus) {
    const MENU_TABLE_ITEM bar[] = {{MF_STRING, 6001}, {MF_STRING, 6002}};
    const MENU_TABLE_ITEM file[] = {
        {MF_STRING, 6020}, {MF_STRING | MF_GRAYED, 6021}, {MF_SEPARATOR, 0}, {MF_STRING, 6027}};
    const MENU_TABLE_ITEM library[] = {{MF_STRING, 6200}, {MF_SEPARATOR, 0}, {MF_STRING, 6201}};
    HMENU menu = CreateMenu();
    EXPECT_EQ(AppendMenuTable(menu, bar, 2), 1);
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    EXPECT_EQ(ItemText(menu, 1), L"&Edit");
    EXPECT_EQ(GetMenuItemID(menu, 1), 6002u);

    // The bar's item with id 6001 is turned into the popup where it stands, so the bar still has
    // "&File" first.
    HMENU popup = BuildPopupMenu(menu, 6001, file, 4);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetSubMenu(menu, 0), popup);
    EXPECT_EQ(ItemText(menu, 0), L"&File");
    ASSERT_EQ(GetMenuItemCount(popup), 4);
    EXPECT_EQ(ItemText(popup, 0), L"&New");
    EXPECT_EQ(GetMenuItemID(popup, 1), 6021u);
    EXPECT_TRUE(GetMenuState(popup, 1, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_TRUE(ItemType(popup, 2) & MFT_SEPARATOR);

    // 0 is the position of the popup on the bar, and 6027 is the id of the item inside it that
    // gets the submenu.
    HMENU sub = BuildPopupSubMenu(menu, 0, 6027, library, 3);
    EXPECT_EQ(GetSubMenu(popup, 3), sub);
    EXPECT_EQ(ItemText(popup, 3), L"&Library");
    EXPECT_EQ(ItemText(sub, 0), L"Open &library...");
    EXPECT_EQ(ItemText(sub, 2), L"&Import...");
    EXPECT_TRUE(ItemType(sub, 1) & MFT_SEPARATOR);
    // Destroying the bar also destroys the popup and the submenu attached to it.
    DestroyMenu(menu);
}

TEST_F(Menus, MissingTextUsesTheReplacement) {
    const MENU_TABLE_ITEM rows[] = {{MF_STRING, 30123}};
    HMENU menu = CreatePopupMenu();
    AppendMenuTable(menu, rows, 1);
    EXPECT_EQ(ItemText(menu, 0), L"No text for string 30123.");
    // A count of 0 adds nothing and still returns 1, so the menu keeps its single item.
    EXPECT_EQ(AppendMenuTable(menu, rows, 0), 1);
    EXPECT_EQ(GetMenuItemCount(menu), 1);
    DestroyMenu(menu);
}

}  // namespace
