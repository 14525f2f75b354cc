// New Label, Label Maintenance, Print Label, Print Selected Labels and Assign
// Label Categories: their rules as tables, and each worked once on the test
// display over a real label library, printing into a recorder.
#include "OrvTest.h"

#include <commctrl.h>

#include "LabelDialogs.h"
#include "ObjectTestKit.h"
#include "ShellDialogs.h"
#include "Text.h"
#include "UiInput.h"

namespace {

// Opens the label dialogs through ui::Drive, works them with clicks and keys, and checks lists,
// stored labels and the label in memory. MakeLibrary writes a library and makes it the shell's
// current one, so it has to run before a dialog that reads labels. Context gives the dialog its
// label and a print callback that records instead of printing, while Progress takes the place of
// the progress window and can cancel a run. Messages gather in the shell during a test and are
// compared as one list. SetAddressText needs a label that has an address text object.
void SetAddressText(Label* label, const wchar_t* text) {
    static_cast<TextObject*>(label->FindAddressText())->Editor()->SetText(text);
}

// Every digit counts: more than a label takes reads as too many (1000),
// which the dialog refuses, never as its first three digits.
TEST(LabelDialogRules, CopiesReadTheWholeNumber) {
    // Reading starts at the first character and stops at the first that is not a digit, so "12x"
    // gives 12 while "x1", "-5" and " 7" would give 0. Leading zeros add nothing: "0999" is 999.
    // Anything above 999 comes out as 1000, and the twenty-digit case shows that a long number
    // does not overflow.
    const struct {
        const wchar_t* text;
        int copies;
    } cases[] = {{L"3", 3},      {L"1234", 1000}, {L"99999", 1000}, {L"0999", 999}, {L"999", 999},
                 {L"12x", 12},   {L"", 0},        {L"0", 0},        {L"000", 0},    {L"abc", 0},
                 {L"-5", 0},     {L" 7", 0},      {L"99999999999999999999", 1000}};
    for (const auto& c : cases) EXPECT_EQ(ParseCopies(c.text), c.copies) << orvtest::Narrow(c.text);
}

TEST(LabelDialogRules, PrintableRowsByMode) {
    // Printing with the own format takes every row. Merging needs contact fields or a phone
    // number, and replacing needs a text. A label with both text and phone can therefore be
    // printed in all three modes.
    const struct {
        uint32_t flags;
        bool own, merge, replace;
    } cases[] = {
        {0, true, false, false},
        {LIBENTRY_HASFIELDS, true, true, false},
        {LIBENTRY_HASPHONE, true, true, false},
        {LIBENTRY_HASTEXT, true, false, true},
        {LIBENTRY_HASTEXT | LIBENTRY_HASPHONE, true, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrintableInMode(c.flags, PRINT_OWN_FORMAT), c.own) << c.flags;
        EXPECT_EQ(PrintableInMode(c.flags, PRINT_MERGE_CONTACT), c.merge) << c.flags;
        EXPECT_EQ(PrintableInMode(c.flags, PRINT_REPLACE_TEXT), c.replace) << c.flags;
    }
}

// What one call of the print callback saw. City and text are copied at that moment, because the
// dialog puts the current label back afterwards. The label pointer is there to be compared, not to
// be followed, as a label read only for printing may be gone by then.
struct Printed {
    Label* label;
    int copies;
    std::wstring city;  // of the contact record printed with
    std::wstring text;  // of the address text printed
};

// Holds the shell, the recorded prints and the helpers that make a library and read it back. The
// callbacks made by Context write into printed, so they must not be used after the fixture is
// gone.
class LabelDialogsDriven : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(PrepareDialogTests()); }
    // Labels by name: with a contact record whose city is given (none when
    // empty) and an address text (none when empty), in the categories.
    struct Stored {
        const wchar_t* name;
        const wchar_t* city;
        const wchar_t* text;
        uint32_t categories;
    };
    // Creates the library, names two categories and stores the given labels, then makes the
    // library the shell's current one and returns its path.
    std::wstring MakeLibrary(const wchar_t* tag, const std::vector<Stored>& labels) {
        std::wstring path = orvtest::MakeTempDir(tag) + L"Labels.ovl";
        DeleteFileW(path.c_str());
        Library lib(path.c_str(), LIBRARY_LABELS);
        EXPECT_TRUE(lib.Create());
        EXPECT_TRUE(lib.ReadIndex());
        // Category n is bit 1 << n in a label's categories. Category 0, "Customers", is 1 and
        // category 2, "Suppliers", is 4, so a label with 5 belongs to both. Category 1 stays
        // unnamed.
        EXPECT_TRUE(lib.SetCategoryName(0, L"Customers"));
        EXPECT_TRUE(lib.SetCategoryName(2, L"Suppliers"));
        for (const Stored& s : labels) {
            Label label(&shell, nullptr, false);
            // An address text object is made only when there is a text to put in it, which is what
            // SetAddressText below relies on.
            label.Clear(s.text[0] != 0);
            // EnsureContact would create a contact record, so it is not called for a label that
            // should have none.
            if (s.city[0]) label.EnsureContact()->SetField(CF_CITY, s.city);
            if (s.text[0]) SetAddressText(&label, s.text);
            label.Header().dwCategories = s.categories;
            CopyTextField(label.Header().szName, LIBRARY_NAME_CHARS, s.name);
            EXPECT_TRUE(lib.WriteLabel(&label));
        }
        EXPECT_TRUE(lib.WriteCategories());
        shell.SetLibraryPath(path);
        return path;
    }
    // Reads the names from the file and not from a dialog's list. The category is a bit mask and
    // not an index: 4 asks for "Suppliers", and 0 takes the labels of all categories.
    std::vector<std::wstring> Names(const std::wstring& path, uint32_t category = 0) {
        std::vector<std::wstring> names;
        Library lib(path.c_str(), LIBRARY_LABELS);
        EXPECT_TRUE(lib.Open(true));
        for (int i = 0; i < lib.Count(); ++i) {
            const LibraryEntry* e = lib.Entry(i);
            if ((e->flags & LIBENTRY_INUSE) && (!category || (e->categories & category))) names.push_back(e->name);
        }
        return names;
    }
    LabelDialogContext Context(Label* label) {
        LabelDialogContext ctx;
        ctx.label = label;
        // Stands in for the printer. The contact record and the address text are both optional,
        // and a missing one is recorded as an empty string.
        ctx.print = [this](HWND, Label* l, int copies) {
            Printed p{l, copies, L"", L""};
            if (l->Contact()) p.city = l->Contact()->address[CF_CITY];
            if (LabelObject* t = l->FindAddressText()) p.text = t->GetText(200);
            printed.push_back(p);
        };
        return ctx;
    }
    static std::vector<std::wstring> ListTexts(HWND list) {
        std::vector<std::wstring> out;
        for (LRESULT i = 0; i < SendMessageW(list, LB_GETCOUNT, 0, 0); ++i) {
            // LB_GETTEXT is not told how large the buffer is, so a row must be shorter than 64
            // characters, closing zero included.
            wchar_t text[64] = {};
            SendMessageW(list, LB_GETTEXT, i, (LPARAM)text);
            out.push_back(text);
        }
        return out;
    }
    // Clicking gives the field the focus, and selecting everything makes the typed text replace
    // the old.
    static void SetField(HWND dialog, int id, const wchar_t* text) {
        HWND edit = GetDlgItem(dialog, id);
        ui::Click(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        ui::Type(edit, text);
    }

    TestCatalogue catalogue;
    DocumentShell shell;
    std::vector<Printed> printed;
};

TEST_F(LabelDialogsDriven, NewLabelTakesTheDialogsLayoutWhenNoDefaultFormatApplies) {
    Label label(&shell, nullptr, false);
    // The two frames have to disappear when the new layout is made.
    label.AddObject(OBJ_FRAME, nullptr);
    label.AddObject(OBJ_FRAME, nullptr);
    label.DesignerSettings().gen.bDefaultFormat = 1;
    std::vector<std::wstring> formats;
    LabelDialogContext ctx = Context(&label);
    // Notes the name that is asked for and reports failure, which sends the dialog to the layout
    // chosen in its own controls.
    ctx.applyFormat = [&](Label*, const wchar_t* name) {
        formats.push_back(name);
        return false;  // the library has no format of that name
    };
    EXPECT_TRUE(ui::Drive(
        L"New Label", [&] { EXPECT_EQ(DoDialogBox(nullptr, NewLabelDlgProc, IDD_NEW_LABEL, (LPARAM)&ctx), 1); },
        [&](HWND dlg) {
            EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_NEW_USE_DEFAULT), BST_CHECKED);
            // While the default format is to be used, the layout controls are disabled.
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_NEW_PORTRAIT)));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_NEW_TYPE)));
            EXPECT_EQ(ui::WindowText(GetDlgItem(dlg, IDC_NEW_TYPE)), std::wstring(label.Type().szDesc));
            ui::ClickItem(dlg, IDC_NEW_USE_DEFAULT);  // off: the layout can be chosen
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_NEW_PORTRAIT)));
            ui::ClickItem(dlg, IDC_NEW_PORTRAIT);     // portrait
            ui::ClickItem(dlg, IDC_NEW_FILE_FOLDER);  // file folder
            // Portrait and file folder stay chosen although their controls are disabled again.
            // They take effect here because the default format turns out to be missing.
            ui::ClickItem(dlg, IDC_NEW_USE_DEFAULT);  // on again
            ui::ClickItem(dlg, IDC_OK_BUTTON);
        }));
    EXPECT_EQ(formats, std::vector<std::wstring>{L"Default"});
    // One address text has taken the place of the two frames.
    EXPECT_EQ(label.ObjectCount(), 1);
    ASSERT_NE(label.FindAddressText(), nullptr);
    EXPECT_EQ(label.Header().nOrientation, 1u);
    EXPECT_EQ(label.Header().fFoldOver, 1u);
    EXPECT_EQ(label.DesignerSettings().gen.bDefaultFormat, 1u);  // the dialog never writes it

    // Cancel changes nothing.
    label.AddObject(OBJ_FRAME, nullptr);
    EXPECT_TRUE(ui::Drive(
        L"New Label", [&] { EXPECT_EQ(DoDialogBox(nullptr, NewLabelDlgProc, IDD_NEW_LABEL, (LPARAM)&ctx), 0); },
        [&](HWND dlg) { ui::ClickItem(dlg, IDC_CANCEL_BUTTON); }));
    // The address text from the first round and the frame just added; OK would have brought the
    // count back to 1.
    EXPECT_EQ(label.ObjectCount(), 2);
}

TEST_F(LabelDialogsDriven, MaintenanceDeletesAndRenamesTheCurrentLabel) {
    const std::wstring path =
        MakeLibrary(L"maint", {{L"Alpha", L"", L"", 1}, {L"Beta", L"", L"", 4}, {L"Gamma", L"", L"", 1}});
    Label label(&shell, nullptr, false);
    // The current label has the name of a stored one, so renaming that one has to rename this
    // label too.
    CopyTextField(label.Header().szName, LIBRARY_NAME_CHARS, L"Gamma");
    // Kept for the second thread further down, which has to find the rename dialog on the thread
    // that runs the test.
    const DWORD tid = GetCurrentThreadId();
    EXPECT_TRUE(ui::Drive(
        L"Label Maintenance", [&] { EXPECT_EQ(ShowLabelMaintenance(nullptr, &label), 1); },
        [&](HWND dlg) {
            HWND labels = GetDlgItem(dlg, IDC_MAINT_LABELS), categories = GetDlgItem(dlg, IDC_MAINT_CATEGORIES);
            // The unnamed category between the two is left out, so a row is not a category's
            // index: "Suppliers" is category 2 and also row 2 only because of the "(all labels)"
            // row on top.
            EXPECT_EQ(ListTexts(categories), (std::vector<std::wstring>{L"(all labels)", L"Customers", L"Suppliers"}));
            EXPECT_EQ(ListTexts(labels), (std::vector<std::wstring>{L"Alpha", L"Beta", L"Gamma"}));
            // Nothing is selected yet, so there is nothing to delete.
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_MAINT_DELETE)));
            ui::ClickListItem(categories, 1, dlg);  // Customers only
            EXPECT_EQ(ListTexts(labels), (std::vector<std::wstring>{L"Alpha", L"Gamma"}));
            ui::ClickItem(dlg, IDC_MAINT_SELECT_ALL);  // Select All
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_MAINT_DELETE)));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_MAINT_RENAME)));  // two: no rename
            // Answering No leaves both labels where they are. The question for several labels
            // carries their number, here 2.
            shell.answer = IDNO;
            ui::ClickItem(dlg, IDC_MAINT_DELETE);
            EXPECT_EQ(ListTexts(labels).size(), 2u);
            ui::ClickListItem(labels, 0, dlg);  // Alpha alone
            // With a single label the question is another one, without a number to check.
            shell.answer = IDYES;
            ui::ClickItem(dlg, IDC_MAINT_DELETE);
            EXPECT_EQ(ListTexts(labels), std::vector<std::wstring>{L"Gamma"});
            ui::ClickListItem(labels, 0, dlg);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_MAINT_RENAME)));
            // An empty name is refused, then the label takes a new one.
            for (const wchar_t* name : {L"", L"Delta"}) {
                // The click on Rename brings up a second modal dialog, so a thread of its own
                // works that dialog. It is started before the click and then waits for the dialog
                // to appear.
                std::thread rename([&] {
                    HWND r = ui::WaitDialog(tid, L"Rename Label");
                    ASSERT_NE(r, nullptr);
                    ui::Settle(r);
                    // Empties the field by message, so the first round really offers an empty
                    // name; the second types its name afterwards.
                    SendMessageW(GetDlgItem(r, IDC_LABEL_NAME), WM_SETTEXT, 0, (LPARAM)L"");
                    if (name[0]) SetField(r, IDC_LABEL_NAME, name);
                    ui::ClickItem(r, IDC_OK_BUTTON);
                });
                ui::ClickItem(dlg, IDC_MAINT_RENAME);
                // The thread uses variables of this loop by reference and has to end before the
                // round does.
                rename.join();
                if (!name[0]) {
                    EXPECT_EQ(ListTexts(labels), std::vector<std::wstring>{L"Gamma"});
                }
                // Selects the row again, because Rename is available only with exactly one label
                // chosen.
                ui::ClickListItem(labels, 0, dlg);
            }
            // The list still shows "Customers" only. "Beta" is missing here but is found in the
            // file below.
            EXPECT_TRUE(ui::WaitFor([&] { return ListTexts(labels) == std::vector<std::wstring>{L"Delta"}; }));
            ui::ClickItem(dlg, IDC_OK_BUTTON);
        }));
    EXPECT_EQ(shell.MessageIds(), (std::vector<int>{IDS_ASK_DELETE_SELECTED, IDS_ASK_DELETE_SELECTED_ONE}));
    EXPECT_EQ(shell.messages[0].insert, L"2");
    // The rename has reached the label in memory as well as the library.
    EXPECT_STREQ(label.Header().szName, L"Delta");
    EXPECT_EQ(Names(path), (std::vector<std::wstring>{L"Beta", L"Delta"}));
}

TEST_F(LabelDialogsDriven, PrintLabelRefusesNoCopiesAndMoreThanALabelTakes) {
    Label label(&shell, nullptr, false);
    // The label's own count is what the dialog offers at first.
    label.Header().nCopies = 4;
    LabelDialogContext ctx = Context(&label);
    int changes = 0;
    ctx.changePrinter = [&](HWND) { ++changes; };
    EXPECT_TRUE(ui::Drive(
        L"Print", [&] { EXPECT_EQ(DoDialogBox(nullptr, PrintLabelDlgProc, IDD_PRINT_LABEL, (LPARAM)&ctx), 1); },
        [&](HWND dlg) {
            EXPECT_EQ(ui::WindowText(GetDlgItem(dlg, IDC_PRINT_COPIES)), L"4");
            EXPECT_EQ(ui::WindowText(GetDlgItem(dlg, IDC_PRINT_PRINTER)),
                      std::wstring(GetPrinterNameString(ORV_MODEL_B1)));
            ui::ClickItem(dlg, IDC_PRINT_CHANGE);  // Change...
            // Each of these reads as 0 or as 1000 copies. Each attempt shows the range message and
            // leaves the dialog open, which adds up to the five messages checked below.
            for (const wchar_t* refused : {L"0", L"", L"x1", L"1234", L"99999"}) {
                SetField(dlg, IDC_PRINT_COPIES, refused);
                ui::ClickItem(dlg, IDC_OK_BUTTON);
                EXPECT_TRUE(IsWindow(dlg));
            }
            // The largest number that is accepted.
            SetField(dlg, IDC_PRINT_COPIES, L"999");
            ui::ClickItem(dlg, IDC_OK_BUTTON);
        }));
    // The Change button calls back once and does not close the dialog.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(shell.MessageIds(), (std::vector<int>{IDS_COPIES_RANGE, IDS_COPIES_RANGE, IDS_COPIES_RANGE,
                                                    IDS_COPIES_RANGE, IDS_COPIES_RANGE}));
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].label, &label);
    EXPECT_EQ(printed[0].copies, 999);
    EXPECT_EQ(label.Header().nCopies, 4u);  // the label's own count stays
}

// A progress that cancels after a number of its checks.
struct Progress : LibraryHost {
    void OpenProgress(int titleId, int r, const wchar_t*) override {
        title = titleId;
        range = r;
    }
    void SetProgressText(const wchar_t* t) override { texts.push_back(t); }
    void StepProgress() override { ++steps; }
    // Counts first and compares then: with cancelAfter at 1 the first check answers no (1 > 1) and
    // the second yes (2 > 1).
    bool ProgressCancelled() override { return ++checks > cancelAfter; }
    void CloseProgress() override { closed = true; }
    // This host has no scratch label to give; it serves for the progress calls alone.
    std::unique_ptr<LibraryLabel> NewScratchLabel() override { return nullptr; }
    // The high default for cancelAfter lets a run of a few labels finish. A test that wants to
    // cancel sets a small number.
    int title = 0, range = 0, steps = 0, checks = 0, cancelAfter = 1000;
    bool closed = false;
    std::vector<std::wstring> texts;
};

TEST_F(LabelDialogsDriven, PrintSelectedMergesContactsAndPutsTheLabelBack) {
    // Bob gets no contact record, as his city is empty, and is therefore the one who cannot be
    // merged.
    MakeLibrary(L"printsel", {{L"Ann", L"Ashby", L"", 1}, {L"Bob", L"", L"", 1}, {L"Cid", L"Cork", L"", 4}});
    Label label(&shell, nullptr, false);
    label.Clear(true);
    // Merging a contact needs a Format Text object on the label; without one the choice is
    // disabled.
    label.AddObject(OBJ_FORMAT_TEXT, nullptr);
    SetAddressText(&label, L"Own Text");
    label.EnsureContact()->SetField(CF_CITY, L"Home");
    LabelDialogContext ctx = Context(&label);
    Progress progress;
    ctx.progress = &progress;
    EXPECT_TRUE(ui::Drive(
        L"Print Selected Labels",
        [&] { EXPECT_EQ(DoDialogBox(nullptr, PrintSelectedLabelsDlgProc, IDD_PRINT_SELECTED, (LPARAM)&ctx), 1); },
        [&](HWND dlg) {
            HWND list = GetDlgItem(dlg, IDC_PRSEL_LABELS);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, PRINT_MERGE_CONTACT)));
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, PRINT_REPLACE_TEXT)));
            EXPECT_EQ(ListTexts(list), (std::vector<std::wstring>{L"Ann", L"Bob", L"Cid"}));
            ui::ClickItem(dlg, PRINT_MERGE_CONTACT);
            // The item data tells whether a row can be printed in the chosen mode: 1 for yes, 0
            // for no.
            EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 1, 0), 0);  // Bob has no contact information
            EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 0, 0), 1);
            // Bob alone prints nothing: the dialog stays without a question.
            // The row is seen chosen and OK seen clicked (it took the focus).
            ui::ClickListItem(list, 1, dlg);
            EXPECT_TRUE(ui::WaitFor([&] {
                return SendMessageW(list, LB_GETSELCOUNT, 0, 0) == 1 && SendMessageW(list, LB_GETSEL, 1, 0) > 0;
            }));
            ui::ClickItem(dlg, IDC_OK_BUTTON);
            EXPECT_TRUE(ui::WaitFor([&] { return ui::HasFocus(GetDlgItem(dlg, IDC_OK_BUTTON)); }))
                << "the OK click did not arrive";
            // The click did arrive, so an empty message list means that the dialog found nothing
            // to print and did not ask.
            EXPECT_TRUE(shell.messages.empty());
            ui::ClickItem(dlg, IDC_PRSEL_SELECT_ALL);  // Select All
            ui::ClickItem(dlg, IDC_OK_BUTTON);
        }));
    EXPECT_EQ(shell.MessageIds(), std::vector<int>{IDS_ASK_PRINT_SELECTED});
    // Three rows are selected but the question says 2, since Bob is left out.
    EXPECT_EQ(shell.messages[0].insert, L"2");
    ASSERT_EQ(printed.size(), 2u);
    // Merging prints the current label itself, with the contact record of Ann and then of Cid put
    // into it.
    EXPECT_EQ(printed[0].label, &label);
    EXPECT_EQ(printed[0].city, L"Ashby");
    EXPECT_EQ(printed[1].city, L"Cork");
    EXPECT_EQ(printed[0].copies, 1);
    EXPECT_EQ(progress.title, 311);
    EXPECT_EQ(progress.range, 4);
    // The bar ends exactly at the range it was opened with.
    EXPECT_EQ(progress.steps, 4);
    EXPECT_TRUE(progress.closed);
    // The current label as before.
    ASSERT_NE(label.Contact(), nullptr);
    // Both contacts printed in between must be gone again. Position 0 in the next check means that
    // the text begins with the label's own.
    EXPECT_STREQ(label.Contact()->address[CF_CITY], L"Home");
    EXPECT_EQ(label.FindAddressText()->GetText(100).find(L"Own Text"), 0u);
}

TEST_F(LabelDialogsDriven, PrintSelectedPrintsStoredLabelsWithTheirOwnFormat) {
    MakeLibrary(L"printown", {{L"Ann", L"Ashby", L"", 1}, {L"Cid", L"Cork", L"", 4}});
    Label label(&shell, nullptr, false);
    // The label has a contact record but neither a Format Text object nor an address text, so the
    // two modes that fill in the current label are both disabled below.
    label.EnsureContact()->SetField(CF_CITY, L"Home");
    LabelDialogContext ctx = Context(&label);
    Progress progress;
    ctx.progress = &progress;
    EXPECT_TRUE(ui::Drive(
        L"Print Selected Labels",
        [&] { EXPECT_EQ(DoDialogBox(nullptr, PrintSelectedLabelsDlgProc, IDD_PRINT_SELECTED, (LPARAM)&ctx), 1); },
        [&](HWND dlg) {
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, PRINT_MERGE_CONTACT)));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, PRINT_REPLACE_TEXT)));
            HWND categories = GetDlgItem(dlg, IDC_PRSEL_CATEGORIES);
            // Row 2 is "Suppliers", behind "(all labels)" and "Customers".
            ui::ClickListItem(categories, 2, dlg);  // Suppliers: Cid
            EXPECT_EQ(ListTexts(GetDlgItem(dlg, IDC_PRSEL_LABELS)), std::vector<std::wstring>{L"Cid"});
            ui::ClickItem(dlg, IDC_PRSEL_SELECT_ALL);
            ui::ClickItem(dlg, IDC_OK_BUTTON);
        }));
    // A single label has a question of its own, as in the maintenance dialog.
    EXPECT_EQ(shell.MessageIds(), std::vector<int>{IDS_ASK_PRINT_SELECTED_ONE});
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_NE(printed[0].label, &label);  // a label of its own, read from the library
    EXPECT_EQ(printed[0].city, L"Cork");
    // The progress window names the label being printed.
    EXPECT_EQ(progress.texts, std::vector<std::wstring>{L"Printing Cid"});
    // Printing a stored label in its own format leaves the current label's contact record alone.
    EXPECT_STREQ(label.Contact()->address[CF_CITY], L"Home");
}

TEST_F(LabelDialogsDriven, PrintSelectedReplacesTheAddressTextUntilCancelled) {
    // The two texts use different line breaks, \n and \r\n. Both labels can be printed in this
    // mode, so only the cancelling keeps Bob from being printed.
    MakeLibrary(L"printtext",
                {{L"Ann", L"Ashby", L"Ann Berg\nHill Road", 1}, {L"Bob", L"", L"Bob Lee\r\n1 Main St", 1}});
    Label label(&shell, nullptr, false);
    label.Clear(true);
    SetAddressText(&label, L"Own Text");
    LabelDialogContext ctx = Context(&label);
    Progress progress;
    progress.cancelAfter = 1;  // Cancel pressed while the first label prints
    ctx.progress = &progress;
    EXPECT_TRUE(ui::Drive(
        L"Print Selected Labels",
        [&] { EXPECT_EQ(DoDialogBox(nullptr, PrintSelectedLabelsDlgProc, IDD_PRINT_SELECTED, (LPARAM)&ctx), 1); },
        [&](HWND dlg) {
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, PRINT_MERGE_CONTACT)));  // no Format Text object
            ui::ClickItem(dlg, PRINT_REPLACE_TEXT);
            ui::ClickItem(dlg, IDC_PRSEL_SELECT_ALL);
            ui::ClickItem(dlg, IDC_OK_BUTTON);
        }));
    // The question before the run is followed by the message that it was cancelled.
    EXPECT_EQ(shell.MessageIds(), (std::vector<int>{IDS_ASK_PRINT_SELECTED, IDS_PRINT_CANCELLED}));
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].label, &label);
    // Taken from the copy made while printing, because the label itself has its own text back by
    // now.
    EXPECT_NE(printed[0].text.find(L"Hill Road"), std::wstring::npos);
    // The label's text has to come back after a cancelled run too, with nothing of Ann's left in
    // it.
    const std::wstring text = label.FindAddressText()->GetText(100);
    EXPECT_EQ(text.find(L"Own Text"), 0u);
    EXPECT_EQ(text.find(L"Hill"), std::wstring::npos);
    // Ann is stored with the city "Ashby". Replacing the text must not leave her city on the
    // label, whether or not it has a contact record now.
    EXPECT_EQ(label.Contact() ? std::wstring(label.Contact()->address[CF_CITY]) : L"", L"");
}

// Moves labels in and out of "Customers", looks at "Suppliers" after that, and checks the result
// in the file. The second part uses a library without category names.
TEST_F(LabelDialogsDriven, AssignCategoriesMovesLabelsAndNeedsNamedCategories) {
    const std::wstring path =
        MakeLibrary(L"assign", {{L"Alpha", L"", L"", 1}, {L"Beta", L"", L"", 4}, {L"Gamma", L"", L"", 5}});
    Label label(&shell, nullptr, false);
    EXPECT_TRUE(ui::Drive(
        L"Assign Label Categories", [&] { EXPECT_EQ(ShowAssignCategories(nullptr, &label), 1); },
        [&](HWND dlg) {
            HWND in = GetDlgItem(dlg, IDC_ASSIGN_IN), out = GetDlgItem(dlg, IDC_ASSIGN_OUT);
            EXPECT_EQ(ui::WindowText(GetDlgItem(dlg, IDC_ASSIGN_CATEGORY)), L"Customers");
            EXPECT_EQ(ListTexts(in), (std::vector<std::wstring>{L"Alpha", L"Gamma"}));
            EXPECT_EQ(ListTexts(out), std::vector<std::wstring>{L"Beta"});
            // A button is enabled only while its own list has a selection, and nothing is selected
            // yet.
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_ASSIGN_TAKE_OUT)));
            ui::ClickListItem(in, 0, dlg);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_ASSIGN_TAKE_OUT)));
            ui::ClickListItem(out, 0, dlg);  // the other list: its button instead
            // Selecting in one list clears the other, so at most one of the two buttons can be
            // used.
            EXPECT_EQ(SendMessageW(in, LB_GETSELCOUNT, 0, 0), 0);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_ASSIGN_TAKE_OUT)));
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_ASSIGN_PUT_IN)));
            ui::ClickItem(dlg, IDC_ASSIGN_PUT_IN);  // << Beta joins
            EXPECT_EQ(ListTexts(in), (std::vector<std::wstring>{L"Alpha", L"Beta", L"Gamma"}));
            ui::ClickListItem(in, 0, dlg);
            ui::ClickItem(dlg, IDC_ASSIGN_TAKE_OUT);  // >> Alpha leaves
            // "Beta" has left this list and "Alpha" has come into it, so it holds one name as
            // before.
            EXPECT_EQ(ListTexts(out), std::vector<std::wstring>{L"Alpha"});
            EXPECT_TRUE(ui::ChooseFromCombo(GetDlgItem(dlg, IDC_ASSIGN_CATEGORY), 1));  // Suppliers
            // Choosing another category fills the lists again. "Beta" joined "Customers" without
            // leaving "Suppliers".
            EXPECT_EQ(ListTexts(in), (std::vector<std::wstring>{L"Beta", L"Gamma"}));
            ui::ClickItem(dlg, IDC_CLOSE_BUTTON);
        }));
    // By mask, Alpha went from 1 to 0, Beta from 4 to 5, and Gamma kept 5, so both categories now
    // hold the same two labels.
    EXPECT_EQ(Names(path, 1), (std::vector<std::wstring>{L"Beta", L"Gamma"}));
    EXPECT_EQ(Names(path, 4), (std::vector<std::wstring>{L"Beta", L"Gamma"}));

    // A library without named categories: the message and no dialog.
    const std::wstring bare = orvtest::MakeTempDir(L"assignbare") + L"Labels.ovl";
    DeleteFileW(bare.c_str());
    {
        // The block closes the new library before the dialog opens the same file.
        Library lib(bare.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Create());
    }
    shell.SetLibraryPath(bare);
    EXPECT_EQ(ShowAssignCategories(nullptr, &label), 0);
    // The list holds this one message, so the first dialog ran without showing any.
    EXPECT_EQ(shell.MessageIds(), std::vector<int>{IDS_NO_CATEGORY_NAMES});
}

}  // namespace

namespace {

// Ticks the box for not showing the notice again in each case, and leaves with OK or Cancel. The
// last two columns are the flag bits that should be added and the dialog's result.
TEST_F(LabelDialogsDriven, NoticesRememberNotToShowAgainOnlyOnOk) {
    const struct {
        const wchar_t* title;
        DLGPROC proc;
        int id;
        int button;
        uint32_t flags;
        int result;
    } cases[] = {
        {L"Text Shrunk", ShrinkToFitNoticeDlgProc, IDD_SHRINK_NOTICE, IDC_OK_BUTTON, 0x600, 1},
        {L"Text Shrunk", ShrinkToFitNoticeDlgProc, IDD_SHRINK_NOTICE, IDC_CANCEL_BUTTON, 0, 0},
        {L"Fold-over Label", FoldOverNoticeDlgProc, IDD_FOLDOVER_NOTICE, IDC_OK_BUTTON, 0x800, 1},
        {L"Fold-over Label", FoldOverNoticeDlgProc, IDD_FOLDOVER_NOTICE, IDC_CANCEL_BUTTON, 0, 0},
    };
    for (const auto& c : cases) {
        // Starts with a bit that belongs to neither notice, to show that OK adds bits without
        // clearing others. For the shrink notice 0x40 becomes 0x640, and after Cancel it is still
        // 0x40.
        uint32_t flags = 0x40;
        NoticeContext notice = {&flags, L"", &shell};
        EXPECT_TRUE(ui::Drive(
            c.title, [&] { EXPECT_EQ(DoDialogBox(nullptr, c.proc, c.id, (LPARAM)&notice), c.result); },
            [&](HWND dlg) {
                if (c.id == IDD_SHRINK_NOTICE) ui::ClickItem(dlg, IDC_NOTICE_HELP);  // Help: no help file here
                ui::ClickItem(dlg, IDC_NOTICE_DONT_SHOW);
                ui::ClickItem(dlg, c.button);
            }))
            << orvtest::Narrow(c.title);
        EXPECT_EQ(flags, 0x40 | c.flags) << orvtest::Narrow(c.title) << " " << c.button;
    }
    ASSERT_FALSE(shell.log.empty());
    // Help is clicked in the shrink cases, which run first. That its line is still the last means
    // that the fold-over cases logged nothing. Error 2 is the Windows code for a file that was not
    // found.
    EXPECT_EQ(shell.log.back().text, L"Displaying Help (::/VMB9S_.htm): Error 2\n");
}

}  // namespace
