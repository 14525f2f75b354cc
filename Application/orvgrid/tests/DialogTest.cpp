/*
 * Drives the grid dialog with mouse clicks and key presses and checks what its cells and buttons
 * show, the return code and the result text. RunGrid blocks the test thread inside ShowGrid while
 * a second thread runs the lambda, so checks inside a lambda run on that driver thread, and checks
 * on the returned run come after both are done. A script has to end the dialog itself; if it does
 * not, RunGrid records a failure and posts a cancel. Column 0 and the top one or two rows of the
 * grid hold captions, so grid positions are shifted against the source text. The category tests
 * open a second dialog from the first and check the mask that comes back.
 */
#include <gtest/gtest.h>
#include "GridRun.h"

namespace {

// Ids and labels take turns. The blanks around 4 must not count: the first test maps a column to
// Zip Code and expects a plain "4" in the result.
const wchar_t kFields[] = L"1,\"Name\",2,\"Company\",3,\"City\", 4 ,\"Zip Code\"";

// A control that does not exist reads as disabled too, since GetDlgItem then gives null and
// IsWindowEnabled returns zero for it.
bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }

// With a header row the grid has two caption rows: row 0 shows the header names and row 1 the
// mapped labels. Data record n, counted from 1, therefore sits in grid row n + 1: Carl, the third,
// is in row 4.
TEST(GridDialog, HeaderRowPreselectsMappingsAndChosenRowsAreImported) {
    // The records cover a comma and doubled quotes inside a quoted field, an empty last field, an
    // empty middle field, and a line break inside quotes that must not start a new record.
    const wchar_t* source =
        L"name,COMPANY,Town,Zip\r\n"
        L"\"Smith, Ann\",\"Acme \"\"Tools\"\"\",Springfield,\r\n"
        L"Bob,,Shelbyville,54321\r\n"
        L"Carl,\"Kent\r\n& Co\",Ogdenville,99\r\n";
    GridRun run = RunGrid(SG_EDITDATA | SG_EDITMAPPING | SG_FIRSTROWHEADER, kFields, source, [](HWND dlg, HWND grid) {
        EXPECT_EQ(IsDlgButtonChecked(dlg, 2010), BST_CHECKED);
        // No row is selected yet, so the three buttons that act on rows (1002 Print, 1003 Import,
        // 1004 Import and Print) are off.
        EXPECT_FALSE(Enabled(dlg, 1002) || Enabled(dlg, 1003) || Enabled(dlg, 1004));
        EXPECT_EQ(ui::CellText(grid, 0, 0), L"Your Data");
        EXPECT_EQ(ui::CellText(grid, 1, 0), L"Map To Label");
        EXPECT_EQ(ui::CellText(grid, 0, 3), L"Town");
        EXPECT_EQ(ui::CellText(grid, 1, 1), L"Name");  // header "name", any case
        EXPECT_EQ(ui::CellText(grid, 1, 2), L"Company");
        // Town equals no label in kFields, so the column starts unmapped and gets its label by
        // hand further down.
        EXPECT_EQ(ui::CellText(grid, 1, 3), L"(none)");
        // Column 0 numbers the data rows from 1 and skips both caption rows, which is why grid row
        // 4 shows 3.
        EXPECT_EQ(ui::CellText(grid, 2, 0), L"1");
        EXPECT_EQ(ui::CellText(grid, 4, 0), L"3");
        EXPECT_EQ(ui::CellText(grid, 4, 2), L"Kent & Co");  // line break folded to a blank
        EXPECT_EQ(ui::WindowText(dlg), L"Select Rows for Import / Print");

        EXPECT_TRUE(ui::ChooseFromCellList(grid, 1, 3, 3));  // City
        EXPECT_TRUE(ui::ChooseFromCellList(grid, 1, 4, 4));  // Zip Code
        EXPECT_EQ(ui::CellText(grid, 1, 3), L"City");
        // Esc closes an open list and keeps its cell; the dialog stays.
        HWND combo = nullptr;
        // The condition stores the handle it finds, so the steps below work on the very combo box
        // that ended the wait.
        bool moved = ui::ClickCellAndWait(grid, 1, 1, [&] { return (combo = ui::CellCombo(grid)) != nullptr; });
        if (moved) {
            // The Down key must be seen to change this selection. Without a change Esc would have
            // nothing to discard, and the later check that the cell still says Name would prove
            // nothing.
            const LRESULT was = SendMessageW(combo, CB_GETCURSEL, 0, 0);
            // The list has to be open first; if it is not, the && leaves the key unsent and moved
            // turns false.
            moved = ui::DroppedList(combo) && ui::KeyAndWait(grid, VK_DOWN, {}, [&] {
                        return IsWindow(combo) && SendMessageW(combo, CB_GETCURSEL, 0, 0) != was;
                    });
        }
        EXPECT_TRUE(moved);
        EXPECT_TRUE(ui::KeyAndWait(grid, VK_ESCAPE, {}, [&] { return ui::CellCombo(grid) == nullptr; }));
        EXPECT_TRUE(IsWindow(dlg));
        EXPECT_EQ(ui::CellText(grid, 1, 1), L"Name");
        EXPECT_FALSE(Enabled(dlg, 1003));  // choosing mappings selects no row

        // A click in column 0 takes the whole row. Row 2 and then Ctrl with row 4 leaves row 3
        // unselected, so Bob must be absent from the result.
        EXPECT_TRUE(ui::ClickCellPair(grid, 2, 0, 4, 0, VK_CONTROL, [&] {
            return ui::CellSelected(grid, 2, 1) && !ui::CellSelected(grid, 3, 1) && ui::CellSelected(grid, 4, 1);
        }));
        // The buttons are waited for separately, because the dialog runs on another thread and may
        // enable them a little after the selection shows.
        EXPECT_TRUE(ui::WaitFor([&] { return Enabled(dlg, 1002) && Enabled(dlg, 1003) && Enabled(dlg, 1004); }));
        HoldForScreenshot();
        EXPECT_TRUE(CloseBy(dlg, 1003));
    });
    EXPECT_EQ(run.rc, 1003);
    // The first line holds the mapped ids, not the header names. Filled fields are quoted with
    // inner quotes doubled, an empty field stays bare, as at the end of Ann's line, and no line
    // break follows the last row.
    EXPECT_EQ(run.result,
              L"\"1\",\"2\",\"3\",\"4\"\n"
              L"\"Smith, Ann\",\"Acme \"\"Tools\"\"\",\"Springfield\",\n"
              L"\"Carl\",\"Kent & Co\",\"Ogdenville\",\"99\"");
}

// The three action buttons return their own id and give a result. Cancel, Esc, Enter and the close
// box all give 1001 without one, even though a row is selected and Import is enabled at that
// moment.
TEST(GridDialog, EachClosingButtonGivesItsCode) {
    const struct {
        const char* name;
        // Runs on the driver thread as the last step of the script and tells whether the dialog
        // went away.
        std::function<bool(HWND)> close;
        int rc;
        // Says whether a text comes back at all; the text itself is the same for the three cases
        // that have one.
        bool result;
    } cases[] = {
        {"Cancel", [](HWND d) { return CloseBy(d, 1001); }, 1001, false},
        {"Print", [](HWND d) { return CloseBy(d, 1002); }, 1002, true},
        {"Import", [](HWND d) { return CloseBy(d, 1003); }, 1003, true},
        {"Import and Print", [](HWND d) { return CloseBy(d, 1004); }, 1004, true},
        {"Esc", [](HWND d) { return CloseByKey(d, VK_ESCAPE); }, 1001, false},
        {"Enter", [](HWND d) { return CloseByKey(d, VK_RETURN); }, 1001, false},
        {"close box (Alt+F4)", [](HWND d) { return CloseByKey(d, VK_F4, {VK_MENU}); }, 1001, false},
    };
    for (const auto& tc : cases) {
        // A trace belongs to the thread that sets it, so the name is added to the checks after
        // RunGrid but not to those inside the script.
        SCOPED_TRACE(tc.name);
        // There is no header row here, so the mapping row is the one caption row and grid row 2 is
        // the second record, c,d. The record with the quote in it stays out of the result.
        GridRun run = RunGrid(0x18, L"7,\"Seven\"", L"a,\"b\"\"\"\r\nc,d", [&](HWND dlg, HWND grid) {
            // Waiting for Import to come on matters, as a click on a button that is still disabled
            // would not close the dialog.
            EXPECT_TRUE(ui::ClickCellAndWait(grid, 2, 0, [&] { return Enabled(dlg, 1003); }));
            EXPECT_TRUE(tc.close(dlg));
        });
        EXPECT_EQ(run.rc, tc.rc);
        EXPECT_EQ(run.hasResult, tc.result);
        if (tc.result) {
            // No mapping was chosen, so both columns get -1 in the id line, which is written all
            // the same.
            EXPECT_EQ(run.result, L"\"-1\",\"-1\"\n\"c\",\"d\"");
        }
    }
    // Without a result slot the button still counts and nothing is written.
    GridRun run = RunGrid(
        0x18, L"", L"a,b",
        [](HWND dlg, HWND grid) {
            // An empty field list still leaves the mapping row on top, so the only record is grid
            // row 1.
            EXPECT_TRUE(ui::ClickCellAndWait(grid, 1, 0, [&] { return Enabled(dlg, 1002); }));
            EXPECT_TRUE(CloseBy(dlg, 1002));
        },
        nullptr, L"", nullptr, false);
    EXPECT_EQ(run.rc, 1002);
}

// The check box moves the first record between the data and row 0. Ticked, h1 stands in cell (0,1)
// with the mapping row below it; unticked, the mapping row is row 0 and h1 stands in (1,1). The
// record x,y is in grid row 2 either way; only its number in column 0 changes.
TEST(GridDialog, HeaderCheckBoxTurnsTheFirstRowIntoHeadersAndBack) {
    const wchar_t* source = L"h1,h2\r\nx,y\r\nz,w";
    // Ticking: the first data row becomes the header row; keyboard selection.
    GridRun run = RunGrid(0x18, kFields, source, [](HWND dlg, HWND grid) {
        EXPECT_EQ(ui::CellText(grid, 1, 1), L"h1");
        EXPECT_TRUE(ui::ClickItemAndWait(dlg, 2010, [&] { return IsDlgButtonChecked(dlg, 2010) == BST_CHECKED; }));
        EXPECT_EQ(ui::CellText(grid, 0, 1), L"h1");
        EXPECT_EQ(ui::CellText(grid, 0, 0), L"Your Data");
        EXPECT_EQ(ui::CellText(grid, 1, 0), L"Map To Label");
        EXPECT_EQ(ui::CellText(grid, 2, 0), L"1");
        EXPECT_EQ(ui::CellText(grid, 2, 1), L"x");
        // The selection runs from (2,1) to (3,1), and yet the result has both fields of both rows:
        // a selected cell in column 1 brings in its whole row.
        EXPECT_TRUE(ui::ClickCellAndWait(grid, 2, 1, [&] { return ui::CellSelected(grid, 2, 1); }));
        EXPECT_TRUE(ui::KeyAndWait(grid, VK_DOWN, {VK_SHIFT}, [&] { return ui::CellSelected(grid, 3, 1); }));
        EXPECT_TRUE(CloseBy(dlg, 1002));
    });
    EXPECT_EQ(run.rc, 1002);
    // h1 and h2 match no label in kFields, so both ids are -1. The header names themselves do not
    // appear in the result.
    EXPECT_EQ(run.result, L"\"-1\",\"-1\"\n\"x\",\"y\"\n\"z\",\"w\"");

    // Unticking: the header row becomes data row 1.
    run = RunGrid(0x1A, kFields, source, [](HWND dlg, HWND grid) {
        // This run passes 0x1A where the one above passed 0x18, so the box starts ticked and the
        // click has to untick it.
        EXPECT_TRUE(ui::ClickItemAndWait(dlg, 2010, [&] { return IsDlgButtonChecked(dlg, 2010) == BST_UNCHECKED; }));
        EXPECT_EQ(ui::CellText(grid, 0, 0), L"Map To Label");
        EXPECT_EQ(ui::CellText(grid, 1, 0), L"1");
        EXPECT_EQ(ui::CellText(grid, 1, 1), L"h1");
        EXPECT_TRUE(ui::ClickCellAndWait(grid, 2, 2, [&] { return ui::CellSelected(grid, 2, 2); }));
        // Ctrl+A is checked at two opposite corners of the data, (1,1) and (3,2). The click before
        // it selected (2,2), which is neither, so an old selection cannot satisfy the condition.
        EXPECT_TRUE(ui::KeyAndWait(grid, 'A', {VK_CONTROL},
                                 [&] { return ui::CellSelected(grid, 1, 1) && ui::CellSelected(grid, 3, 2); }));
        EXPECT_TRUE(CloseBy(dlg, 1003));
    });
    EXPECT_EQ(run.rc, 1003);
    EXPECT_EQ(run.result, L"\"-1\",\"-1\"\n\"h1\",\"h2\"\n\"x\",\"y\"\n\"z\",\"w\"");
}

// Two separate runs: the first takes the mapping from the source's own first record, the second
// changes a data cell by typing.
TEST(GridDialog, MappingRowOfIdsAndCellSelections) {
    // Flags 4: the first row holds ids; an unknown id shows as typed and maps to nothing.
    GridRun run =
        RunGrid(0x18 | SG_HASMAPPINGROW, kFields, L" 2 ,99,1\r\nAcme,?,Ann\r\nKent,??,Carl", [](HWND dlg, HWND grid) {
            // The id record fills the mapping row instead of becoming data: " 2 " loses its blanks
            // and shows as Company in row 0, and Acme follows in row 1.
            EXPECT_EQ(ui::CellText(grid, 0, 1), L"Company");
            EXPECT_EQ(ui::CellText(grid, 0, 2), L"99");
            EXPECT_EQ(ui::CellText(grid, 0, 3), L"Name");
            EXPECT_EQ(ui::CellText(grid, 1, 1), L"Acme");
            // Cells of column 1 only reach the result with their rows; the rest alone do not.
            EXPECT_TRUE(ui::ClickCellPair(grid, 1, 2, 2, 3, VK_SHIFT, [&] {
                return ui::CellSelected(grid, 1, 2) && ui::CellSelected(grid, 2, 3);
            }));
            // This selection leaves out column 1. It is enough to enable Import, but it brings no
            // row into the result.
            EXPECT_TRUE(ui::WaitFor([&] { return Enabled(dlg, 1003); }));
            EXPECT_TRUE(CloseBy(dlg, 1003));
        });
    EXPECT_EQ(run.rc, 1003);
    // Just the id line comes back. The unknown id 99 leaves an empty place, where an unmapped
    // column in the other runs gives -1.
    EXPECT_EQ(run.result, L"\"2\",,\"1\"");

    // In-place editing of a data cell, typed with the keyboard: the first key
    // on the chosen cell opens its editor with that key, the rest go to the
    // editor.
    run = RunGrid(0x18, kFields, L"old,b", [](HWND dlg, HWND grid) {
        // Keyboard focus is kept per thread and this code runs on the driver thread, so the focus
        // has to be looked up through the id of the dialog's thread.
        DWORD tid = GetWindowThreadProcessId(dlg, nullptr);
        // Looked up anew on each call, because the editor is a child window of the grid that
        // exists only during an edit; null means no edit is under way.
        auto editor = [&] { return FindWindowExW(grid, nullptr, L"Edit", nullptr); };
        // Gives an empty string while there is no editor, so the text can be asked for before the
        // first key has opened one.
        auto typed = [&] {
            HWND e = editor();
            return e ? ui::ControlText(e) : std::wstring();
        };
        // Typing may start only when the cell has exactly these two states and the grid has the
        // keyboard focus; an earlier key could land in another control.
        EXPECT_TRUE(ui::ClickCellAndWait(grid, 1, 1, [&] {
            return ui::CellState(grid, 1, 1) == (GVIS_SELECTED | GVIS_FOCUSED) && ui::FocusOf(tid) == grid;
        }));
        EXPECT_TRUE(ui::TypeAndWait(grid, L"n", typed));
        // The editor must have the focus itself before more is typed, or the next keys could still
        // go to the grid.
        EXPECT_TRUE(ui::WaitFor([&] { return editor() && ui::FocusOf(tid) == editor(); }));
        // The last argument is the editor's whole text, with the n from the step before. The typed
        // quotes must come back doubled in the result.
        EXPECT_TRUE(ui::TypeAndWait(grid, L"ew \"one\"", typed, L"new \"one\""));
        EXPECT_TRUE(ui::KeyAndWait(grid, VK_RETURN, {}, [&] { return editor() == nullptr; }));
        EXPECT_TRUE(ui::WaitFor([&] { return ui::CellText(grid, 1, 1) == L"new \"one\""; }));
        EXPECT_TRUE(IsWindow(dlg));  // Enter ends the edit, not the dialog
        // Checked on cell (1,2), which the edit did not touch, so a selection left from the
        // earlier click on (1,1) cannot satisfy it.
        EXPECT_TRUE(ui::ClickCellAndWait(grid, 1, 0, [&] { return ui::CellSelected(grid, 1, 2); }));
        EXPECT_TRUE(CloseBy(dlg, 1004));
    });
    EXPECT_EQ(run.rc, 1004);
    EXPECT_EQ(run.result, L"\"-1\",\"-1\"\n\"new \"\"one\"\"\",\"b\"");
}

// With the bits 0xE0 all three action buttons stay off whatever is selected. SG_NOIMPORT alone
// turns off Import but leaves Print and also Import and Print usable.
TEST(GridDialog, FlagsKeepActionButtonsDisabled) {
    GridRun run = RunGrid(0x18 | 0xE0, L"", L"a\r\nb\r\nc", [](HWND dlg, HWND grid) {
        // All three rows must be seen as selected first, since without a selection the buttons
        // would be off anyway and the check below would say nothing about the flags.
        EXPECT_TRUE(ui::ClickCellPair(grid, 1, 0, 3, 0, VK_SHIFT, [&] {
            return ui::CellSelected(grid, 1, 1) && ui::CellSelected(grid, 2, 1) && ui::CellSelected(grid, 3, 1);
        }));
        EXPECT_FALSE(Enabled(dlg, 1002) || Enabled(dlg, 1003) || Enabled(dlg, 1004));
        // A plain ClickItem, because there is no change to wait for; CloseBy would wait for the
        // dialog to go.
        ui::ClickItem(dlg, 1003);  // a disabled button does nothing
        EXPECT_TRUE(IsWindow(dlg));
        EXPECT_TRUE(CloseBy(dlg, 1001));
    });
    EXPECT_EQ(run.rc, 1001);
    run = RunGrid(0x18 | SG_NOIMPORT, L"", L"a\r\nb", [](HWND dlg, HWND grid) {
        EXPECT_TRUE(ui::ClickCellAndWait(grid, 1, 0, [&] { return ui::CellSelected(grid, 1, 1); }));
        EXPECT_TRUE(Enabled(dlg, 1002));
        EXPECT_FALSE(Enabled(dlg, 1003));
        EXPECT_TRUE(Enabled(dlg, 1004));
        EXPECT_TRUE(CloseBy(dlg, 1001));
    });
    EXPECT_EQ(run.rc, 1001);
}

// Records of unequal width are evened out: each is a row, with as many
// columns as the widest has fields, and no value moves to another cell.
TEST(GridDialog, RaggedCsvRowsAreEvenedOut) {
    GridRun run = RunGrid(0x18, L"", L"a\r\nb,c,d,e\r\nf,g", [](HWND dlg, HWND grid) {
        // Three records and the mapping row make 4 rows. The widest record has 4 fields, and with
        // the caption column that makes 5 columns.
        EXPECT_EQ(SendMessageW(grid, GVM_GETROWCOUNT, 0, 0), 4);
        EXPECT_EQ(SendMessageW(grid, GVM_GETCOLCOUNT, 0, 0), 5);
        EXPECT_EQ(ui::CellText(grid, 1, 1), L"a");
        // The short record is filled up on the right: this cell exists and is empty, and b does
        // not move up into it.
        EXPECT_EQ(ui::CellText(grid, 1, 2), L"");
        EXPECT_EQ(ui::CellText(grid, 2, 1), L"b");
        EXPECT_EQ(ui::CellText(grid, 2, 4), L"e");
        EXPECT_EQ(ui::CellText(grid, 3, 1), L"f");
        EXPECT_EQ(ui::CellText(grid, 3, 2), L"g");
        EXPECT_EQ(ui::CellText(grid, 3, 3), L"");
        EXPECT_TRUE(CloseByKey(dlg, VK_ESCAPE));
    });
    EXPECT_EQ(run.rc, 1001);
}

// Each value names its own record and field from 0, so the last grid cell, (80,30), must hold
// 79-29.
TEST(GridDialog, LargeDataFitsTheScreenScrollsAndResizes) {
    std::wstring source;
    for (int r = 0; r < 80; ++r) {
        for (int c = 0; c < 30; ++c) source += (c ? L"," : L"") + std::to_wstring(r) + L"-" + std::to_wstring(c);
        source += L"\r\n";
    }
    GridRun run = RunGrid(0x18, L"", source.c_str(), [](HWND dlg, HWND grid) {
        RECT rc, mon = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        GetWindowRect(dlg, &rc);
        // Large data makes the dialog three quarters of the primary screen in each direction. It
        // is multiplied before it is divided: 1920 by 1080 gives 1440 by 810.
        EXPECT_EQ(rc.right - rc.left, (mon.right - mon.left) * 3 / 4);
        EXPECT_EQ(rc.bottom - rc.top, (mon.bottom - mon.top) * 3 / 4);
        EXPECT_EQ((rc.left + rc.right) / 2, mon.right / 2);  // centred

        RECT cell;
        // The message returns zero for a cell out of view, so its reply serves as a visibility
        // test. The last cell has to start out of view, or Ctrl+End would prove nothing.
        EXPECT_FALSE(SendMessageW(grid, GVM_GETCELLRECT, MAKEWPARAM(80, 30), (LPARAM)&cell));
        EXPECT_TRUE(ui::ClickCellAndWait(grid, 1, 1, [&] { return ui::CellSelected(grid, 1, 1); }));
        EXPECT_TRUE(ui::KeyAndWait(grid, VK_END, {VK_CONTROL}, [&] {
            return SendMessageW(grid, GVM_GETCELLRECT, MAKEWPARAM(80, 30), (LPARAM)&cell) != 0;
        }));
        EXPECT_TRUE(SendMessageW(grid, GVM_GETCELLRECT, MAKEWPARAM(80, 30), (LPARAM)&cell));
        // The fixed row and column stay in view while scrolled.
        EXPECT_TRUE(SendMessageW(grid, GVM_GETCELLRECT, MAKEWPARAM(0, 0), (LPARAM)&cell));
        EXPECT_EQ(ui::CellText(grid, 80, 30), L"79-29");

        // Resizing moves the buttons and grows the grid; the check box stays.
        RECT b0, g0, c0, b1, g1, c1;
        // GetWindowRect gives screen coordinates; MapWindowPoints treats the RECT as two points
        // and turns them into the dialog's client coordinates, so the values before and after the
        // resize can be compared directly.
        auto rectOf = [&](int id, RECT* r) {
            GetWindowRect(GetDlgItem(dlg, id), r);
            MapWindowPoints(nullptr, dlg, (POINT*)r, 2);
        };
        rectOf(1003, &b0);
        rectOf(2001, &g0);
        rectOf(2010, &c0);
        GetWindowRect(dlg, &rc);
        // The dialog becomes 100 narrower and 50 lower with its corner in place. The call returns
        // after the dialog's thread has handled the new size, so the rectangles can be read at
        // once.
        SetWindowPos(dlg, nullptr, 0, 0, rc.right - rc.left - 100, rc.bottom - rc.top - 50, SWP_NOMOVE | SWP_NOZORDER);
        rectOf(1003, &b1);
        rectOf(2001, &g1);
        rectOf(2010, &c1);
        // The button keeps its distance to the right edge and to the top: less width moves it
        // left, less height does not move it.
        EXPECT_EQ(b1.left - b0.left, -100);
        EXPECT_EQ(b1.top, b0.top);
        // The grid takes up the whole change in both directions while its left edge stays.
        EXPECT_EQ(g1.right - g1.left, g0.right - g0.left - 100);
        EXPECT_EQ(g1.bottom - g1.top, g0.bottom - g0.top - 50);
        EXPECT_EQ(g1.left, g0.left);
        EXPECT_TRUE(EqualRect(&c0, &c1));
        EXPECT_TRUE(CloseBy(dlg, 1001));
    });
    EXPECT_EQ(run.rc, 1001);
}

// In the first test a line break in a field becomes a blank; with SG_KEEPLINEBREAKS it stays in
// the cell and in the result. A reader of the result must therefore not take each line break for
// the end of a row.
TEST(GridDialog, LineBreaksInCellsStayWhenAsked) {
    GridRun run = RunGrid(0x18 | SG_KEEPLINEBREAKS, L"", L"\"two\r\nlines\",b\r\n", [](HWND dlg, HWND grid) {
        EXPECT_EQ(ui::CellText(grid, 1, 1), L"two\r\nlines");
        EXPECT_TRUE(ui::ClickCellAndWait(grid, 1, 0, [&] { return ui::CellSelected(grid, 1, 1); }));
        EXPECT_TRUE(CloseBy(dlg, 1003));
    });
    EXPECT_EQ(run.rc, 1003);
    EXPECT_EQ(run.result, L"\"-1\",\"-1\"\n\"two\r\nlines\",\"b\"");
}

TEST(GridDialog, DialogThatCannotBeCreatedGivesMinusOneAndClearsTheSlot) {
    // A destroyed window gives a handle that is not null. Null would not do here, as RunGrid
    // passes it as the parent and the dialog opens.
    HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);  // a parent that no longer exists
    BSTR out = SysAllocString(L"stale");
    // ShowGrid sets the slot to null without freeing the string in it, so a second pointer is kept
    // to free it at the end.
    BSTR stale = out;
    // Called without RunGrid, whose driver thread would wait for a dialog that does not appear and
    // record a failure.
    EXPECT_EQ(ShowGrid(0x18, nullptr, gone, L"", L"", nullptr, L"a", &out), -1);
    EXPECT_EQ(out, nullptr);
    SysFreeString(stale);
}

// Clicks the check box of entry `index` of the category list.
// A click on the row ticks or unticks it; the tick is seen to change, so a
// click the display lost fails here, not as an unchanged mask.
void ToggleCategory(HWND cat, int index) {
    HWND list = GetDlgItem(cat, 2008);
    RECT rc;
    // A failed ASSERT leaves just this function, which must return void for it; the calling script
    // goes on.
    ASSERT_NE(SendMessageW(list, LB_GETITEMRECT, index, (LPARAM)&rc), LB_ERR);
    // The point lies 8 pixels in from the row's left edge and halfway down. It is in the list's
    // client coordinates and needs turning into screen coordinates before the click.
    POINT pt = {rc.left + 8, (rc.top + rc.bottom) / 2};
    ClientToScreen(list, &pt);
    const LRESULT before = SendMessageW(list, LB_GETSEL, index, 0);
    ui::ClickScreen(list, pt);
    EXPECT_TRUE(ui::WaitFor([&] { return SendMessageW(list, LB_GETSEL, index, 0) != before; }))
        << "category " << index << " not toggled";
}

// An empty name keeps its number but is not shown. From "A,,C" the list offers numbers 0 and 2,
// and OK builds the mask from the ticked ones: bit 0 and bit 2 give 0x5.
TEST(CategoryDialog, TicksFollowTheMaskAndOkWritesIt) {
    // A null entry keeps the built-in English text, as Print and Map To Label show below. The
    // first text serves the Cancel button of both dialogs.
    const wchar_t* t[GT_COUNT] = {L"Abbrechen", nullptr,          nullptr,       nullptr,        L"Ihre Daten", nullptr,
                                  L"Zeilen",    L"Kategorien...", L"Kategorien", L"Wählen Sie:", L"Gut"};
    GRID_TEXTS texts;
    for (int i = 0; i < GT_COUNT; ++i) texts.text[i] = t[i];
    // Taken on the test thread, on which ShowGrid opens its dialogs. Inside the lambda the same
    // call would give the id of the driver thread.
    DWORD tid = GetCurrentThreadId();
    DWORD mask = 0x3;  // A and the empty category 1
    GridRun run = RunGrid(
        0x1A, L"", L"h\r\nv",
        [&](HWND dlg, HWND grid) {
            EXPECT_EQ(ui::WindowText(dlg), L"Zeilen");
            EXPECT_EQ(ui::WindowText(GetDlgItem(dlg, 1001)), L"Abbrechen");
            EXPECT_EQ(ui::WindowText(GetDlgItem(dlg, 1002)), L"Print");
            EXPECT_EQ(ui::WindowText(GetDlgItem(dlg, 2009)), L"Kategorien...");
            EXPECT_EQ(ui::CellText(grid, 0, 0), L"Ihre Daten");
            EXPECT_EQ(ui::CellText(grid, 1, 0), L"Map To Label");
            ui::ClickItem(dlg, 2009);
            HWND cat = ui::WaitDialog(tid, L"Kategorien");
            // On failure this leaves only the lambda; RunGrid then finds the main dialog still
            // open and posts the cancel.
            ASSERT_TRUE(cat);
            HWND list = GetDlgItem(cat, 2008);
            EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
            // The item data holds the category number, which differs from the list index once an
            // empty name is skipped: entry 1 is C, number 2.
            EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 1, 0), 2);
            EXPECT_EQ(ui::WindowText(GetDlgItem(cat, IDOK)), L"Gut");
            EXPECT_EQ(ui::WindowText(GetDlgItem(cat, IDCANCEL)), L"Abbrechen");
            EXPECT_EQ(ui::WindowText(GetDlgItem(cat, 2003)), L"Wählen Sie:");
            ToggleCategory(cat, 1);  // C
            HoldForScreenshot();
            ui::ClickItem(cat, IDOK);
            EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(cat); }));
            ui::ClickItem(dlg, 1001);
        },
        &texts, L"A,,C", &mask);
    // The main dialog is cancelled, and still the mask has changed: OK in the category dialog is
    // what writes it.
    EXPECT_EQ(run.rc, 1001);
    EXPECT_EQ(mask, 0x5u);  // A kept, C ticked, the empty category's bit cleared
}

TEST(CategoryDialog, CancelKeepsTheMaskAndNumbersWrapAt32) {
    DWORD tid = GetCurrentThreadId();
    DWORD mask = 0x1;
    std::wstring many;
    // The upper bound is included, so this gives 33 names, c0 to c32, one more than the mask has
    // bits. Number 32 wraps round to bit 0.
    for (int i = 0; i <= 32; ++i) many += (i ? L"," : L"") + std::wstring(L"c") + std::to_wstring(i);
    auto run = RunGrid(
        0x18, L"", L"a",
        [&](HWND dlg, HWND) {
            // Cancel after a change.
            ui::ClickItem(dlg, 2009);
            HWND cat = ui::WaitDialog(tid, L"Select Categories");
            ASSERT_TRUE(cat);
            ToggleCategory(cat, 0);
            ui::Key(cat, VK_ESCAPE);
            EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(cat); }));
            // Category 32 shares bit 0: unticking category 0 alone keeps the bit.
            ui::ClickItem(dlg, 2009);
            cat = ui::WaitDialog(tid, L"Select Categories");
            ASSERT_TRUE(cat);
            // The ticks come from the mask, which Esc left at 0x1, so c0 and c32 both start ticked
            // and this click unticks c0 alone.
            ToggleCategory(cat, 0);
            ui::ClickItem(cat, IDOK);
            EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(cat); }));
            ui::ClickItem(dlg, 1001);
        },
        nullptr, many.c_str(), &mask);
    EXPECT_EQ(run.rc, 1001);
    EXPECT_EQ(mask, 0x1u);
}

}  // namespace
