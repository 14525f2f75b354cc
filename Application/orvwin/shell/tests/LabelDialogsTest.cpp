// The label dialogs on the test display over real label libraries: Save As
// (a new name, an existing name answered No, Cancel leaving the file byte
// for byte), Open, Find by name and by contact information, Rename with Swap
// Names, and the label's Properties sheet refusing 0 copies.
#include "OrvTest.h"

#include <commctrl.h>

#include <atomic>
#include <fstream>
#include <iterator>

#include "LabelFileDialogs.h"
#include "ObjectTestKit.h"
#include "ShellDialogs.h"
#include "UiInput.h"

namespace {

// Reads in binary mode, so line ends and control bytes come through unchanged and two results can
// be compared byte for byte. A file that cannot be opened gives an empty vector.
std::vector<char> FileBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The table fixes what moves and what stays. "John A. Smith (Sales)" keeps the bracketed part at
// the end, outer blanks go while the double blank inside "Anna  Maria" stays, and a single word or
// nothing but blanks comes back exactly as given, trailing blanks included.
TEST(SwapNames, LastWordFirst) {
    const struct {
        const wchar_t *name, *swapped;
    } cases[] = {
        {L"John A. Smith (Sales)", L"Smith, John A. (Sales)"},
        {L" Anna  Maria Berg ", L"Berg, Anna  Maria"},
        {L"Smith", L"Smith"},
        {L"Smith   ", L"Smith   "},
        {L"   ", L"   "},
        {L"Ann Lee", L"Lee, Ann"},
    };
    for (const auto& c : cases) {
        wchar_t name[LIBRARY_NAME_CHARS];
        // SwapNames edits in place, so each literal is first copied to a writable buffer.
        CopyTextField(name, LIBRARY_NAME_CHARS, c.name);
        SwapNames(name);
        EXPECT_STREQ(name, c.swapped) << orvtest::Narrow(c.name);
    }
    // Cut to 51 characters.
    wchar_t longName[LIBRARY_NAME_CHARS];
    // 42 letters plus " Lastname" are 51 characters. Swapping adds a comma, which would make 52:
    // "Lastname, " is 10, leaving room for 41 of the 42 letters, and it is the end of the text
    // that is dropped.
    CopyTextField(longName, LIBRARY_NAME_CHARS, (std::wstring(42, L'a') + L" Lastname").c_str());
    SwapNames(longName);
    EXPECT_EQ(std::wstring(longName), std::wstring(L"Lastname, ") + std::wstring(41, L'a'));
}

// Each test gets its own shell, which supplies the answer to questions and records the ids of
// messages shown. Labels in the tests hold a pointer to it and are locals, so they are gone before
// the shell is destroyed.
class LabelDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(PrepareDialogTests()); }
    // A library holding labels of those names, each with a contact record
    // whose city is the name's city.
    std::wstring MakeLibrary(const wchar_t* tag, const std::vector<std::pair<std::wstring, std::wstring>>& labels) {
        std::wstring path = orvtest::MakeTempDir(tag) + L"Labels.ovl";
        // A file left by an earlier run would otherwise still hold its labels. The result is
        // ignored, since normally there is nothing to delete.
        DeleteFileW(path.c_str());
        Library lib(path.c_str(), LIBRARY_LABELS);
        EXPECT_TRUE(lib.Create());
        EXPECT_TRUE(lib.ReadIndex());
        EXPECT_TRUE(lib.SetCategoryName(0, L"Customers"));
        EXPECT_TRUE(lib.SetCategoryName(1, L"Suppliers"));
        for (const auto& l : labels) {
            Label label(&shell, nullptr, false);
            ContactRecord* c = label.EnsureContact();
            c->SetField(CF_FIRST_NAME, L"Ann");
            c->SetField(CF_CITY, l.second.c_str());
            // Categories are a bit mask: 1 is bit 0, the category at index 0, Customers.
            label.Header().dwCategories = 1;
            // The name in the header is the one WriteLabel stores the label under, and the one the
            // tests later look up.
            CopyTextField(label.Header().szName, LIBRARY_NAME_CHARS, l.first.c_str());
            EXPECT_TRUE(lib.WriteLabel(&label));
        }
        EXPECT_TRUE(lib.WriteCategories());
        return path;
    }
    TestCatalogue catalogue;
    DocumentShell shell;
};

// Types text over what the field holds, once: a key lost fails.
void SetField(HWND dialog, int id, const wchar_t* text) {
    HWND edit = GetDlgItem(dialog, id);
    // The check does not stop the script, so a lost key is reported with the field's actual text
    // and the script can still go on to close the dialog.
    EXPECT_TRUE(ui::TypeOver(edit, text))
        << "typed \"" << orvtest::Narrow(text) << "\", the field shows \"" << orvtest::Narrow(ui::ControlText(edit))
        << "\"";
}

// Clicks a check box once; its state must change.
void Toggle(HWND dialog, int id) {
    // The state must be read before the click, as the wait compares against it. Waiting for a
    // change, not for a given state, lets the same helper tick and untick.
    const UINT before = IsDlgButtonChecked(dialog, id);
    EXPECT_TRUE(ui::ClickItemAndWait(dialog, id, [&] { return IsDlgButtonChecked(dialog, id) != before; })) << id;
}

// One dialog session tries three names: blanks only, which disables OK; a name already stored,
// which raises the question; and a new one, which is saved and closes the dialog. The library is
// then opened afresh to see what reached the file.
TEST_F(LabelDialogs, SaveAsStoresUnderANewNameAndAsksBeforeReplacing) {
    const std::wstring path = MakeLibrary(L"saveas", {{L"Parcel", L"Portby"}});
    Label label(&shell, nullptr, false);
    label.EnsureContact()->SetField(CF_CITY, L"Springfield");
    // Marked modified so that the check after saving proves the save cleared the flag.
    label.MarkLabelModified();
    shell.answer = IDNO;  // to the question whether to replace
    {
        // The inner block destroys this Library before the file is opened again below, so the
        // checks read the stored file and not this object's state.
        Library lib(path.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Open(false));
        LabelDialogContext ctx;
        ctx.label = &label;
        ctx.library = &lib;
        // The first function stays inside the modal DoDialogBox while the second works the dialog
        // through its window. The script must therefore end by closing the dialog, or DoDialogBox
        // would not return. The result is 1 after a save and 0 after Cancel.
        EXPECT_TRUE(ui::Drive(
            L"Save As", [&] { EXPECT_EQ(DoDialogBox(nullptr, SaveAsDlgProc, IDD_SAVE_AS, (LPARAM)&ctx), 1); },
            [&](HWND dlg) {
                EXPECT_EQ(SendDlgItemMessageW(dlg, IDC_LABEL_LIST, LB_GETCOUNT, 0, 0), 1);
                EXPECT_EQ(SendDlgItemMessageW(dlg, IDC_CATEGORY_LIST, LB_GETCOUNT, 0, 0), 2);
                SetField(dlg, IDC_LABEL_NAME, L"   ");
                EXPECT_TRUE(ui::WaitFor([&] { return !IsWindowEnabled(GetDlgItem(dlg, IDC_OK_BUTTON)); }));
                SetField(dlg, IDC_LABEL_NAME, L"parcel");  // the stored name in other case
                // The dialog is not expected to close here, so the wait is for the question to be
                // recorded.
                EXPECT_TRUE(ui::ClickItemAndWait(dlg, IDC_OK_BUTTON, [&] { return !shell.messages.empty(); }));
                EXPECT_TRUE(IsWindow(dlg));                                           // answered No: the dialog stays
                EXPECT_TRUE(ui::ClickListItem(GetDlgItem(dlg, IDC_CATEGORY_LIST), 1, dlg));  // Suppliers
                SetField(dlg, IDC_LABEL_NAME, L"Invoice");
                EXPECT_TRUE(ui::ClickItemAndWait(dlg, IDC_OK_BUTTON, [&] { return !IsWindow(dlg); }));
            }));
    }
    // Exactly one question in the whole session: saving as Invoice asked nothing.
    EXPECT_EQ(shell.MessageIds(), std::vector<int>{IDS_ASK_REPLACE_LABEL});
    EXPECT_STREQ(label.Header().szName, L"Invoice");
    EXPECT_FALSE(label.Modified());
    Library lib(path.c_str(), LIBRARY_LABELS);
    ASSERT_TRUE(lib.Open(true));
    // ASSERT, because the next line uses the index to reach the entry and a negative one must not
    // get that far.
    ASSERT_GE(lib.FindLabel(L"Invoice"), 0);
    // Row 1, Suppliers, was picked, so the mask is 1 << 1 = 2.
    EXPECT_EQ(lib.Entry(lib.FindLabel(L"Invoice"))->categories, 2u);
    Label back(&shell, nullptr, false);
    ASSERT_TRUE(lib.ReadLabel(L"Invoice", &back));
    EXPECT_STREQ(back.Contact()->address[CF_CITY], L"Springfield");
    Label parcel(&shell, nullptr, false);
    ASSERT_TRUE(lib.ReadLabel(L"Parcel", &parcel));
    // Still the city it was built with: the label being saved has Springfield, so a replacement
    // despite the No would show here.
    EXPECT_STREQ(parcel.Contact()->address[CF_CITY], L"Portby");
}

TEST_F(LabelDialogs, CancelLeavesTheLibraryAndTheLabel) {
    const std::wstring path = MakeLibrary(L"cancel", {{L"Parcel", L"Portby"}});
    // Taken before the library is opened and compared after it is destroyed, so anything written
    // while closing would count as a change too.
    const std::vector<char> before = FileBytes(path);
    Label label(&shell, nullptr, false);
    CopyTextField(label.Header().szName, LIBRARY_NAME_CHARS, L"Draft");
    {
        Library lib(path.c_str(), LIBRARY_LABELS);
        // Opened the same way as in the Save As test, where writing succeeds, so the unchanged
        // file is down to Cancel.
        ASSERT_TRUE(lib.Open(false));
        LabelDialogContext ctx;
        ctx.label = &label;
        ctx.library = &lib;
        const struct {
            const wchar_t* title;
            DLGPROC proc;
            int id;
            int field;  // the text typed before Cancel, 0 none
        } dialogs[] = {{L"Save As", SaveAsDlgProc, IDD_SAVE_AS, IDC_LABEL_NAME},
                       {L"Open", OpenLabelDlgProc, IDD_OPEN_LABEL, 0},
                       {L"Find", FindLabelDlgProc, IDD_FIND_LABEL, IDC_FIND_TEXT}};
        for (const auto& d : dialogs)
            EXPECT_TRUE(ui::Drive(
                d.title, [&] { EXPECT_EQ(DoDialogBox(nullptr, d.proc, d.id, (LPARAM)&ctx), 0); },
                [&](HWND dlg) {
                    // Parcel is a stored name, so Save As would have to ask before using it. The
                    // empty message list at the end shows that Cancel skips that question.
                    if (d.field) SetField(dlg, d.field, L"Parcel");
                    ui::ClickItem(dlg, IDC_CANCEL_BUTTON);
                }))
                << orvtest::Narrow(d.title);
    }
    EXPECT_TRUE(FileBytes(path) == before);
    EXPECT_STREQ(label.Header().szName, L"Draft");
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(LabelDialogs, OpenLoadsTheSelectedLabel) {
    const std::wstring path = MakeLibrary(L"open", {{L"Alpha", L"Ashby"}, {L"Beta", L"Bexley"}});
    Label label(&shell, nullptr, false);
    // The dialog preselects by the current label's name: "be" matches the start of "Beta"
    // regardless of case, which is row 1 after Alpha.
    CopyTextField(label.Header().szName, LIBRARY_NAME_CHARS, L"be");
    Library lib(path.c_str(), LIBRARY_LABELS);
    ASSERT_TRUE(lib.Open(true));
    LabelDialogContext ctx;
    ctx.label = &label;
    ctx.library = &lib;
    EXPECT_TRUE(ui::Drive(
        L"Open", [&] { EXPECT_EQ(DoDialogBox(nullptr, OpenLabelDlgProc, IDD_OPEN_LABEL, (LPARAM)&ctx), 1); },
        [&](HWND dlg) {
            HWND list = GetDlgItem(dlg, IDC_LABEL_LIST);
            EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
            EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);  // begins with the current name
            EXPECT_EQ(ui::WindowText(dlg), L"Open");
            ui::ClickItem(dlg, IDC_OK_BUTTON);
        }));
    EXPECT_STREQ(label.Header().szName, L"Beta");
    ASSERT_NE(label.Contact(), nullptr);
    EXPECT_STREQ(label.Contact()->address[CF_CITY], L"Bexley");
    // Loading replaces the label's content but must not leave it looking edited.
    EXPECT_FALSE(label.Modified());
}

// A label deleted while the dialog was open: Yes runs New Label, whose OK
// gives the new label the chosen name; No or a cancelled New Label leaves
// the current label as it was.
TEST_F(LabelDialogs, OpenOfADeletedLabelRunsNewLabel) {
    // The file is made once for all three cases, so Beta must be in it again at the start of each
    // one.
    const std::wstring path = MakeLibrary(L"opengone", {{L"Alpha", L"Ashby"}, {L"Beta", L"Bexley"}});
    const struct {
        int answer;
        int newLabelButton;  // 0: no New Label dialog expected
        const wchar_t* name;
        int objects;
    } cases[] = {{IDYES, IDC_OK_BUTTON, L"Beta", 1}, {IDYES, IDC_CANCEL_BUTTON, L"Draft", 2}, {IDNO, 0, L"Draft", 2}};
    for (const auto& c : cases) {
        Label label(&shell, nullptr, false);
        label.DesignerSettings().gen.bDefaultFormat = 0;
        // Two frames tell the outcomes apart: the old label still counts 2 objects, while the one
        // made by New Label counts 1.
        label.AddObject(OBJ_FRAME, nullptr);
        label.AddObject(OBJ_FRAME, nullptr);
        label.EnsureContact()->SetField(CF_CITY, L"Springfield");
        CopyTextField(label.Header().szName, LIBRARY_NAME_CHARS, L"Draft");
        label.ClearLabelModified();
        shell.answer = c.answer;
        shell.messages.clear();
        Library lib(path.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Open(false));
        LabelDialogContext ctx;
        ctx.label = &label;
        ctx.library = &lib;
        // Taken outside the script, which uses it to find the second dialog by thread and title.
        const DWORD tid = GetCurrentThreadId();
        bool newLabelShown = false;
        // DoDialogBox is expected to return 1 in all three cases, even after No, so only the
        // label's state shows which way it went.
        EXPECT_TRUE(ui::Drive(
            L"Open", [&] { EXPECT_EQ(DoDialogBox(nullptr, OpenLabelDlgProc, IDD_OPEN_LABEL, (LPARAM)&ctx), 1); },
            [&](HWND dlg) {
                EXPECT_TRUE(ui::ClickListItem(GetDlgItem(dlg, IDC_LABEL_LIST), 1, dlg));
                // Deleted through the same Library object the dialog uses, after the row is
                // selected, so the list still shows a name that can no longer be read.
                EXPECT_TRUE(lib.DeleteLabel(L"Beta", -1, false));  // gone meanwhile
                ui::ClickItem(dlg, IDC_OK_BUTTON);
                if (!c.newLabelButton) return;
                HWND fresh = ui::WaitDialog(tid, L"New Label");
                newLabelShown = fresh != nullptr;
                if (!fresh) return;
                ui::Settle(fresh);
                ui::ClickItem(fresh, c.newLabelButton);
            }))
            << c.answer << " " << c.newLabelButton;
        // Called before lib is destroyed at the end of the pass, because the next case selects and
        // deletes Beta again.
        lib.Abandon();
        EXPECT_EQ(newLabelShown, c.newLabelButton != 0);
        EXPECT_EQ(shell.MessageIds(), std::vector<int>{IDS_ASK_CREATE_MISSING_LABEL});
        EXPECT_STREQ(label.Header().szName, c.name);
        EXPECT_EQ(label.ObjectCount(), c.objects);
        const bool fresh = c.objects == 1;
        // A fresh label may have no contact record or one with an empty city; either counts. The
        // old label must still have Springfield.
        EXPECT_EQ(label.Contact() == nullptr || label.Contact()->address[CF_CITY][0] == 0, fresh);
    }
}

TEST_F(LabelDialogs, FindByNameAndByContactInformation) {
    const std::wstring path =
        MakeLibrary(L"find", {{L"Smith order", L"Ashby"}, {L"Parcel", L"Smyth Hill"}, {L"Other", L"Bexley"}});
    Label label(&shell, nullptr, false);
    Library lib(path.c_str(), LIBRARY_LABELS);
    ASSERT_TRUE(lib.Open(true));
    LabelDialogContext ctx;
    ctx.label = &label;
    ctx.library = &lib;
    // No option set, so the dialog has to fall back to searching names.
    label.DesignerSettings().gen.dwFindOptions = 0;
    // Returns the rows in list order, which the comparisons rely on. LB_GETTEXT takes no buffer
    // size, so names in this test must stay below 64 characters.
    auto results = [](HWND dlg) {
        std::vector<std::wstring> out;
        HWND list = GetDlgItem(dlg, IDC_FIND_LABEL_LIST);
        for (LRESULT i = 0; i < SendMessageW(list, LB_GETCOUNT, 0, 0); ++i) {
            wchar_t text[64] = {};
            SendMessageW(list, LB_GETTEXT, i, (LPARAM)text);
            out.push_back(text);
        }
        return out;
    };
    EXPECT_TRUE(ui::Drive(
        L"Find", [&] { EXPECT_EQ(DoDialogBox(nullptr, FindLabelDlgProc, IDD_FIND_LABEL, (LPARAM)&ctx), 1); },
        [&](HWND dlg) {
            EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_FIND_IN_NAME), BST_CHECKED);  // the name when nothing was chosen
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_FIND_NOW)));
            SetField(dlg, IDC_FIND_TEXT, L"smith");
            // Only the name is searched so far and case is ignored, so Parcel, whose city is Smyth
            // Hill, is not found yet.
            EXPECT_TRUE(ui::ClickItemAndWait(dlg, IDC_FIND_NOW,
                                           [&] { return results(dlg) == std::vector<std::wstring>{L"Smith order"}; }));
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_FIND_OPEN)));
            // The contact's city sounds like it too.
            Toggle(dlg, IDC_FIND_IN_CONTACT);
            Toggle(dlg, IDC_FIND_SOUNDS_LIKE);
            // "Smyth" sounds like "smith", and it is enough that one word of the city does. Bexley
            // matches neither way, so Other stays out.
            EXPECT_TRUE(ui::ClickItemAndWait(dlg, IDC_FIND_NOW, [&] {
                return results(dlg) == std::vector<std::wstring>{L"Smith order", L"Parcel"};
            }));
            ui::ClickListItem(GetDlgItem(dlg, IDC_FIND_LABEL_LIST), 1, dlg);
            EXPECT_TRUE(ui::WaitFor([&] {
                return ui::WindowText(GetDlgItem(dlg, IDC_FIND_PREVIEW)).find(L"Smyth Hill") != std::wstring::npos;
            }));
            // Sounds like needs one word.
            size_t shown = 0;
            // Each text must raise exactly one message. They add up in the shell, so the waits are
            // for 1, 2 and 3. "ab 1" has two words as well but is refused for its digit, so the
            // check for letters goes before the check for one word.
            for (const wchar_t* text : {L"ab cd", L"ab 1", L"zzz"}) {
                SetField(dlg, IDC_FIND_TEXT, text);
                ++shown;
                EXPECT_TRUE(ui::ClickItemAndWait(dlg, IDC_FIND_NOW, [&] { return shell.messages.size() == shown; }))
                    << orvtest::Narrow(text);
            }
            ui::ClickItem(dlg, IDC_CLOSE_BUTTON);
        }));
    EXPECT_EQ(shell.MessageIds(), (std::vector<int>{IDS_SOUNDS_LIKE_ONE_WORD, IDS_SOUNDS_LIKE_LETTERS, IDS_NOT_FOUND}));
    // The choices are written back to the label's settings: 0x100 is the name, and the other two
    // bits come from the boxes ticked above.
    EXPECT_EQ(label.DesignerSettings().gen.dwFindOptions, 0x100u | 0x200u | 0x4u);
}

// The progress dialog's side: its Cancel is pressed at a given poll, and it
// notes whether the Find dialog took input meanwhile.
struct CancellingProgress : LibraryHost {
    void OpenProgress(int titleId, int, const wchar_t*) override { title = titleId; }
    void SetProgressText(const wchar_t*) override {}
    void StepProgress() override { ++steps; }
    bool ProgressCancelled() override {
        // Once set, the flag stays set, so a single poll with the dialog enabled is enough to fail
        // the test.
        if (IsWindowEnabled(dialog)) dialogEnabled = true;
        // Counts before comparing: with cancelAt 10 the first nine polls return false and the
        // tenth returns true.
        return ++polls >= cancelAt;
    }
    void CloseProgress() override { closes = closes + 1; }
    std::unique_ptr<LibraryLabel> NewScratchLabel() override { return nullptr; }
    HWND dialog = nullptr;
    int title = 0, steps = 0, polls = 0, cancelAt = 0;
    bool dialogEnabled = false;
    // Atomic because the script waits on it while the search runs. It changes last, so once the
    // script sees the new value it can read polls as well.
    std::atomic<int> closes{0};
};

// Find over 101 labels shows the progress, keeps the Find dialog from input
// while it searches, and stops at Cancel with what it found until then (no
// "not found" notice after a Cancel).
TEST_F(LabelDialogs, FindOverManyLabelsStopsAtCancel) {
    std::vector<std::pair<std::wstring, std::wstring>> labels;
    // Gives "Smith 0" to "Smith 100", so every label matches "smith" and the number listed depends
    // only on when the search stops.
    for (int i = 0; i < 101; ++i) labels.push_back({L"Smith " + std::to_wstring(i), L"Ashby"});
    const std::wstring path = MakeLibrary(L"findmany", labels);
    Label label(&shell, nullptr, false);
    Library lib(path.c_str(), LIBRARY_LABELS);
    ASSERT_TRUE(lib.Open(true));
    label.DesignerSettings().gen.dwFindOptions = 0x100;
    CancellingProgress progress;
    LabelDialogContext ctx;
    ctx.label = &label;
    ctx.library = &lib;
    ctx.progress = &progress;
    EXPECT_TRUE(ui::Drive(
        L"Find", [&] { DoDialogBox(nullptr, FindLabelDlgProc, IDD_FIND_LABEL, (LPARAM)&ctx); },
        [&](HWND dlg) {
            // Must be set before the first search, since each poll asks whether this window is
            // enabled.
            progress.dialog = dlg;
            HWND list = GetDlgItem(dlg, IDC_FIND_LABEL_LIST);
            // A label is examined before its poll, so cancelling at poll 10 leaves 10 matches
            // listed, the tenth included. "zzz" stops at the first poll with none.
            const struct {
                const wchar_t* text;
                int cancelAt;
                LRESULT listed;
            } cases[] = {{L"smith", 10, 10}, {L"zzz", 1, 0}};
            for (const auto& c : cases) {
                progress.polls = 0;
                progress.cancelAt = c.cancelAt;
                // Read before the click, because the search could be over before a later read.
                const int closes = progress.closes;
                SetField(dlg, IDC_FIND_TEXT, c.text);
                ui::ClickItem(dlg, IDC_FIND_NOW);
                EXPECT_TRUE(ui::WaitFor([&] { return progress.closes == closes + 1; })) << orvtest::Narrow(c.text);
                // The progress closes before the dialog is enabled again, so this second wait
                // makes sure the search has finished before the list is counted.
                EXPECT_TRUE(ui::WaitFor([&] { return IsWindowEnabled(dlg) != FALSE; }));
                EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), c.listed) << orvtest::Narrow(c.text);
                // Equal, not just at least: after a poll reports Cancel the search must not poll
                // again.
                EXPECT_EQ(progress.polls, c.cancelAt) << orvtest::Narrow(c.text);
            }
            ui::ClickItem(dlg, IDC_CLOSE_BUTTON);
        }));
    EXPECT_EQ(progress.title, 4048);
    EXPECT_FALSE(progress.dialogEnabled);
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(LabelDialogs, RenameSwapsNamesAndCancelKeepsTheName) {
    for (bool ok : {true, false}) {
        // The buffer is both input and output: the dialog receives it as its parameter and writes
        // to it only on OK.
        wchar_t name[LIBRARY_NAME_CHARS] = L"John A. Smith (Sales)";
        EXPECT_TRUE(ui::Drive(
            L"Rename Label",
            [&] { EXPECT_EQ(DoDialogBox(nullptr, RenameLabelDlgProc, IDD_RENAME_LABEL, (LPARAM)name), ok ? 1 : 0); },
            [&](HWND dlg) {
                ui::ClickItem(dlg, IDC_LABEL_NAME_SWAP);
                EXPECT_TRUE(ui::WaitFor(
                    [&] { return ui::WindowText(GetDlgItem(dlg, IDC_LABEL_NAME)) == L"Smith, John A. (Sales)"; }));
                // The button's caption changes after a swap, so it no longer reads as it did at
                // first.
                EXPECT_NE(ui::WindowText(GetDlgItem(dlg, IDC_LABEL_NAME_SWAP)), L"Swap Names");
                ui::ClickItem(dlg, ok ? IDC_OK_BUTTON : IDC_CANCEL_BUTTON);
            }));
        // The swap is made in both passes, but in the field only. Cancel must leave the caller's
        // buffer alone.
        EXPECT_STREQ(name, ok ? L"Smith, John A. (Sales)" : L"John A. Smith (Sales)");
    }
}

TEST_F(LabelDialogs, PropertiesRefuseNoCopiesAndStoreTheRest) {
    Label label(&shell, nullptr, false);
    label.Header().nCopies = 2;
    // The label has no name, so the sheet's title uses the placeholder.
    const std::wstring title = L"(untitled) Properties";
    EXPECT_TRUE(ui::Drive(
        title.c_str(), [&] { ShowLabelProperties(nullptr, &label); },
        [&](HWND sheet) {
            HWND page = PropSheet_GetCurrentPageHwnd(sheet);
            EXPECT_GT(SendDlgItemMessageW(page, IDC_CONFIG_TYPE, CB_GETCOUNT, 0, 0), 0);
            ui::ClickItem(page, IDC_CONFIG_PORTRAIT);  // portrait
            PropSheet_SetCurSel(sheet, nullptr, 1);
            // Each page is a window of its own, so the handle has to be fetched again; the
            // controls used below are not on the first page.
            page = PropSheet_GetCurrentPageHwnd(sheet);
            ui::Settle(page);
            EXPECT_EQ(ui::WindowText(GetDlgItem(page, IDC_SETTINGS_COPIES)), L"2");
            // Text that is no number is refused like 0: OK shows the range message, the sheet
            // stays open and the stored count remains 2.
            SetField(page, IDC_SETTINGS_COPIES, L"none");
            ui::ClickItem(sheet, IDOK);
            EXPECT_TRUE(ui::WaitFor([&] { return !shell.messages.empty(); }));
            EXPECT_TRUE(IsWindow(sheet));
            EXPECT_EQ(label.Header().nCopies, 2u);  // 0 is never stored
            ui::ClickItem(page, IDC_SETTINGS_OWN_DARKNESS);
            SetField(page, IDC_SETTINGS_COPIES, L"3");
            // With a valid count the same button closes the sheet and stores the choices of both
            // pages, including the orientation picked before the refusal.
            ui::ClickItem(sheet, IDOK);
        }));
    EXPECT_EQ(shell.MessageIds(), std::vector<int>{IDS_COPIES_RANGE});
    EXPECT_EQ(label.Header().nCopies, 3u);
    EXPECT_EQ(label.Header().fOwnDensity, 1u);
    EXPECT_EQ(label.Header().nOrientation, 1u);
    EXPECT_TRUE(label.Modified());
}

}  // namespace
