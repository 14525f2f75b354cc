// The printer setup sheet over the real configuration of the test prefix:
// the speed list per model and port, darkness stored through the
// configuration, OK without a change writing nothing, a speed above the
// model's default refused, and a change from a 203-dpi to a 300-dpi printer
// rebuilding the current label through the library without leaving the
// temporary entry behind, and keeping the label when the entry does not
// read back.
#include "OrvTest.h"

#include <commctrl.h>

#include "Frame.h"
#include "LabelDialogs.h"
#include "LibraryFormat.h"
#include "ObjectTestKit.h"
#include "OrvBoxRecorder.h"
#include "PrinterSetup.h"
#include "SavedFile.h"
#include "ShellDialogs.h"
#include "UiInput.h"

namespace {

// A frame that reads back as a disk that fails would: its stored form is
// refused.
class UnreadableFrame : public FrameObject {
public:
    using FrameObject::FrameObject;
    // Only reading is overridden, so a label with such a frame can still be written. The failure
    // shows when the stored label is loaded again.
    HRESULT Read(IStream*, BOOL) override { return STG_E_READFAULT; }
};

// Lets a test choose which frames its labels get. The flag is looked at each time an object is
// made, so it also decides the kind of frame created while a stored label is read back.
class RebuildShell : public DocumentShell {
public:
    LabelObject* NewLabelObject(int kind, int slot, const RECT* dots, Label* owner) override {
        if (kind == OBJ_FRAME && unreadableFrames) return new UnreadableFrame(slot, dots, owner);
        return DocumentShell::NewLabelObject(kind, slot, dots, owner);
    }
    bool unreadableFrames = false;
};

std::wstring ConfigValue(const std::wstring& printer, const wchar_t* name) {
    wchar_t text[XMLCONFIG_TEXT_CCH] = L"";
    void* config = XmlConfigOpen(nullptr);
    XmlConfigRead(config, nullptr);
    const std::wstring key = L"InstalledPrinter\tname\t" + printer;
    int found = XmlConfigGetString(config, key.c_str(), name, text);
    XmlConfigClose(config);
    return found ? text : L"<none>";
}

// Each row gives a model, port and speed index, then the list expected and the index left in the
// setup. Shown is the zero-based entry selected, or -1 when the port takes no speed. ORV_MODEL_X
// on COM1 with index 4 has only three entries, so the last one, 2, is shown and also written back.
TEST(PrinterSetupLogic, SpeedListPerModelAndPort) {
    const struct {
        int model;
        const wchar_t* port;
        int speed;
        SpeedList list;
        int speedAfter;
    } cases[] = {
        {ORV_MODEL_C4, L"COM1", 4, {5, true, 4}, 4},     {ORV_MODEL_C5, L"COM3", 1, {5, true, 1}, 1},
        {ORV_MODEL_X, L"COM1", 4, {3, true, 2}, 2},  // model 8 never above 38,400
        {ORV_MODEL_X, L"COM1", 2, {3, true, 2}, 2},      {ORV_MODEL_A2, L"COM2", 3, {4, true, 3}, 3},
        {ORV_MODEL_C3, L"COM2", 0, {4, true, 0}, 0},     {ORV_MODEL_D3, L"COM1", 0, {1, true, 0}, 0},
        {ORV_MODEL_C5, L"LPT1", 2, {5, false, -1}, 2},  // no speed off a serial port
        {ORV_MODEL_C5, L"USB001", 2, {5, false, -1}, 2}, {ORV_MODEL_B1, L"\\\\server\\printer", 3, {4, false, -1}, 3},
    };
    for (const auto& c : cases) {
        PRINTER_SETUP setup = {};
        setup.nPrinterType = c.model;
        setup.nBaudRate = c.speed;
        CopyTextField(setup.szPort, 128, c.port);
        const SpeedList list = SpeedChoices(&setup);
        EXPECT_EQ(list.count, c.list.count) << c.model << " " << orvtest::Narrow(c.port);
        EXPECT_EQ(list.enabled, c.list.enabled) << c.model << " " << orvtest::Narrow(c.port);
        EXPECT_EQ(list.shown, c.list.shown) << c.model << " " << orvtest::Narrow(c.port);
        // SpeedChoices may change the setup it is given. Off a serial port the index stays as it
        // was: LPT1 with 2 shows -1 but keeps 2.
        EXPECT_EQ(setup.nBaudRate, c.speedAfter) << c.model;
    }
}

// Runs the sheet against a configuration with exactly three installed printers, so the tests can
// count on the length of the printer list. The user's configuration files are saved before each
// test and restored after it. C5 is the selected printer unless a test picks another.
class PrinterSetup : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(PrepareDialogTests()); }
    void SetUp() override {
        GetPrivateDataPath(privatePath_, L"OrvConfig.xml");
        GetPublicDataPath(publicPath_, L"OrvConfig.xml");
        // Both files must be saved before they are deleted below, as TearDown has nothing else to
        // restore them from.
        private_.Save(privatePath_);
        public_.Save(publicPath_);
        DeleteFileW(privatePath_);
        DeleteFileW(publicPath_);
        ASSERT_EQ(InstallPrinter(ORV_MODEL_B1, L"COM2"), 1);
        ASSERT_EQ(InstallPrinter(ORV_MODEL_C4, L"LPT1"), 1);
        ASSERT_EQ(InstallPrinter(ORV_MODEL_C5, L"COM1"), 1);
        // These names must match the ones InstallPrinter makes from model and port, because both
        // SelectPrinter and ConfigValue look printers up by them.
        b1_ = L"Orvane Printer B1, COM2";
        c4_ = L"Orvane Printer C4, LPT1";
        c5_ = L"Orvane Printer C5, COM1";
        SelectPrinter(c5_);
    }
    void TearDown() override {
        public_.Restore();
        private_.Restore();
    }
    void SelectPrinter(const std::wstring& name) {
        PRINTER_SETUP& p = shell.store.settings.printer;
        // Clears the whole setup first, so nothing of the previously selected printer stays
        // behind; GetPrinterSetup then has only the name to go by.
        p = PRINTER_SETUP();
        CopyTextField(p.szPrinterName, 124, name.c_str());
        ASSERT_TRUE(GetPrinterSetup(&p));
    }
    // Runs the sheet over label; script works it.
    bool RunSheet(Label* label, int page, const std::function<void(HWND sheet)>& script) {
        return ui::Drive(
            L"Printer Setup", [&] { PrintSettingsPropertySheet(nullptr, page, label, &host); }, script);
    }

    // Takes the place of the shell's windows towards the sheet. It counts the refresh requests, so
    // a test can tell whether a change of printer was passed on.
    struct Host : PrinterSheetHost {
        // The selection program, when the test gives one, installs a printer.
        void WaitForPrinterSelect() override {
            // With install left at 0 nothing is installed, and ReloadPrinterSetup then reports
            // that there is no new printer.
            if (install) installed = InstallPrinter(install, L"COM4") != 0;
        }
        bool ReloadPrinterSetup(PRINTER_SETUP* setup) override {
            if (!installed) return false;
            GetDefaultPrinterSetup(setup);
            return true;
        }
        int install = 0;
        bool installed = false;
        HWND SelectionWindow() override { return nullptr; }
        void RefillStatusLabelTypes() override { ++refills; }
        void UpdateMessageTitle() override { ++titles; }
        int refills = 0, titles = 0;
    } host;
    TestCatalogue catalogue;
    RebuildShell shell;
    wchar_t privatePath_[ORV_MAX_PATH], publicPath_[ORV_MAX_PATH];
    SavedFile private_, public_;
    std::wstring b1_, c4_, c5_;
};

// The first run presses OK on an untouched sheet and compares the public configuration byte for
// byte. The second moves the darkness and reads the stored value back.
TEST_F(PrinterSetup, DarknessIsStoredAndOkWithoutAChangeStoresNothing) {
    Label label(&shell, nullptr, false);
    const std::vector<unsigned char> before = orvtest::ReadFileBytes(publicPath_);
    // Two empty files would compare as equal, so there must be content before the sheet runs.
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(RunSheet(&label, 0, [&](HWND sheet) {
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        HWND combo = GetDlgItem(page, IDC_PRINTER_CHOICE);
        EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
        EXPECT_EQ(ui::WindowText(combo), L"Orvane Printer C5, COM1");
        ui::ClickItem(sheet, IDOK);
    }));
    EXPECT_TRUE(orvtest::ReadFileBytes(publicPath_) == before);
    EXPECT_TRUE(shell.messages.empty());

    EXPECT_TRUE(RunSheet(&label, 1, [&](HWND sheet) {
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        HWND darkness = GetDlgItem(page, IDC_DARKNESS_TRACKBAR);
        EXPECT_EQ(SendMessageW(darkness, TBM_GETPOS, 0, 0), 0);
        EXPECT_EQ(SendMessageW(darkness, TBM_GETRANGEMAX, 0, 0), 5);
        EXPECT_EQ(SendMessageW(GetDlgItem(page, IDC_MARGIN_TRACKBAR), TBM_GETRANGEMIN, 0, 0), -8);
        ui::Click(darkness);  // the thumb: takes the focus, keeps the value
        // The position goes from 0 to 1 to 2 and back to 1, so keys in both directions are seen to
        // count.
        ui::Key(darkness, VK_RIGHT);
        ui::Key(darkness, VK_RIGHT);
        ui::Key(darkness, VK_LEFT);
        EXPECT_EQ(SendMessageW(darkness, TBM_GETPOS, 0, 0), 1);
        ui::Key(darkness, VK_END);
        ui::Key(darkness, VK_RIGHT);  // past the end: stays at +5
        EXPECT_EQ(SendMessageW(darkness, TBM_GETPOS, 0, 0), 5);
        // One step back from 5 leaves 4, a value that is neither the starting position nor the end
        // of the range. Finding 4 in the configuration therefore shows that the last position was
        // stored.
        ui::Key(darkness, VK_LEFT);
        ui::ClickItem(sheet, IDOK);
    }));
    EXPECT_EQ(ConfigValue(c5_, L"Darkness"), L"4");
    // The speed index was not touched and must come through the store of the darkness unchanged.
    EXPECT_EQ(ConfigValue(c5_, L"Speed"), L"2");
    EXPECT_EQ(label.Printer().nDarkness, 4);
    // Once OK has stored the setup, the mark for unsaved changes must be gone.
    EXPECT_EQ(label.Printer().dwFlags & PS_CHANGED, 0);
    EXPECT_EQ(host.refills, 0);  // the model stayed
}

TEST_F(PrinterSetup, SpeedAboveTheDefaultNeedsTheUsersWord) {
    Label label(&shell, nullptr, false);
    // The shell gives this answer to any question, so no message box waits for a user.
    shell.answer = IDNO;
    EXPECT_TRUE(RunSheet(&label, 1, [&](HWND sheet) {
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        HWND speeds = GetDlgItem(page, IDC_SPEED_COMBO);
        EXPECT_EQ(SendMessageW(speeds, CB_GETCOUNT, 0, 0), 5);
        // Index 2 is the model's default. Picking entry 4, the last of the five, lies above it and
        // so brings up the question.
        EXPECT_EQ(SendMessageW(speeds, CB_GETCURSEL, 0, 0), 2);
        EXPECT_TRUE(ui::ChooseFromCombo(speeds, 4));  // 115,200 baud
        ui::ClickItem(page, IDC_ADVPRN_HANDSHAKE);    // and hardware handshake
        ui::ClickItem(sheet, IDOK);
    }));
    // Comparing the whole list also proves that the question came once and that no other message
    // was shown.
    EXPECT_EQ(shell.MessageIds(), std::vector<int>{IDS_ASK_SPEED_ABOVE_DEFAULT});
    EXPECT_EQ(ConfigValue(c5_, L"Speed"), L"2");  // answered No: the default
    // Answering No takes back the speed alone; the handshake chosen in the same run is still
    // stored.
    EXPECT_EQ(ConfigValue(c5_, L"Handshake"), L"1");

    // A printer on a parallel port has no speed to choose.
    SelectPrinter(c4_);
    // The same label is used again although it was made while C5 was selected; the sheet is
    // expected to follow the printer now in the shell's settings.
    EXPECT_TRUE(RunSheet(&label, 1, [&](HWND sheet) {
        HWND speeds = GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), IDC_SPEED_COMBO);
        EXPECT_FALSE(IsWindowEnabled(speeds));
        EXPECT_EQ(SendMessageW(speeds, CB_GETCURSEL, 0, 0), CB_ERR);
        ui::ClickItem(sheet, IDCANCEL);
    }));
}

// Adding a printer takes effect at once, outside the sheet's OK and Cancel. Cancel only drops the
// choice of it for the label, so the new entry stays in the configuration while the label keeps
// C5.
TEST_F(PrinterSetup, AddPrinterListsTheNewPrinterAndCancelKeepsIt) {
    Label label(&shell, nullptr, false);
    host.install = ORV_MODEL_C3;
    EXPECT_TRUE(RunSheet(&label, 0, [&](HWND sheet) {
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        HWND combo = GetDlgItem(page, IDC_PRINTER_CHOICE);
        EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
        ui::ClickItem(page, IDC_PRINTER_ADD);  // Add Printer...
        // The list is polled until the fourth printer appears, as the click need not have been
        // worked off when ClickItem returns.
        EXPECT_TRUE(ui::WaitFor([&] { return SendMessageW(combo, CB_GETCOUNT, 0, 0) == 4; }));
        EXPECT_EQ(ui::WindowText(combo), L"Orvane Printer B3/C3, COM4");
        ui::ClickItem(sheet, IDCANCEL);
    }));
    EXPECT_TRUE(host.installed);
    EXPECT_EQ(ConfigValue(L"Orvane Printer B3/C3, COM4", L"Port"), L"COM4");
    EXPECT_EQ(std::wstring(label.Printer().szPrinterName), c5_);  // Cancel: the printer stays
    EXPECT_EQ(label.Printer().nPrinterType, ORV_MODEL_C5);
}

// Changes from B1 to C5 with a library as the current one. Afterwards the label must be larger in
// dots but otherwise the same, and the library must hold just the label it held before.
TEST_F(PrinterSetup, AnotherResolutionRebuildsTheLabelWithoutATemporaryEntry) {
    const std::wstring path = orvtest::MakeTempDir(L"printersetup") + L"Labels.ovl";
    DeleteFileW(path.c_str());
    {
        // The inner scope closes this library object before the sheet works on the same file.
        Library lib(path.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Create());
        ASSERT_TRUE(lib.ReadIndex());
        Label stored(&shell, nullptr, false);
        CopyTextField(stored.Header().szName, LIBRARY_NAME_CHARS, L"Parcel");
        ASSERT_TRUE(lib.WriteLabel(&stored));
    }
    // The rebuild goes through the shell's current library, so the path must be set before the
    // sheet runs.
    shell.SetLibraryPath(path);
    SelectPrinter(b1_);
    Label label(&shell, nullptr, false);
    label.Clear(true);
    ASSERT_NE(label.AddObject(OBJ_FRAME, nullptr), nullptr);
    CopyTextField(label.Header().szName, LIBRARY_NAME_CHARS, L"Invoice");
    label.MarkLabelModified();
    // Taken while the label is still laid out for B1, to compare with the width at the higher
    // resolution.
    const int widthBefore = label.PrintWidth();
    EXPECT_TRUE(RunSheet(&label, 0, [&](HWND sheet) {
        HWND combo = GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), IDC_PRINTER_CHOICE);
        const LRESULT c5 = SendMessageW(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)c5_.c_str());
        ASSERT_NE(c5, CB_ERR);
        EXPECT_TRUE(ui::ChooseFromCombo(combo, static_cast<int>(c5)));
        ui::ClickItem(sheet, IDOK);
    }));
    EXPECT_EQ(label.Printer().nPrinterType, ORV_MODEL_C5);
    // 300 dots per inch divided by 0.0254 metres per inch is about 11811 dots per metre.
    EXPECT_EQ(label.Printer().nDotsPerMetre, 11811);
    EXPECT_GT(label.PrintWidth(), widthBefore);
    // The label passes through an entry of another name on the way, so its own name and its
    // modified state must be shown to survive.
    EXPECT_STREQ(label.Header().szName, L"Invoice");
    EXPECT_TRUE(label.Modified());
    // One is the frame added above; the other came with Clear(true).
    EXPECT_EQ(label.ObjectCount(), 2);
    // Unlike in the darkness test, the model changed, so the list of label types has to be
    // refilled, and just once.
    EXPECT_EQ(host.refills, 1);
    EXPECT_EQ(host.titles, 1);
    // The chosen printer is the default printer of the next start.
    PRINTER_SETUP next = {};
    GetDefaultPrinterSetup(&next);
    EXPECT_EQ(std::wstring(next.szPrinterName), c5_);
    // The library holds what it held: no entry of the temporary name, in use or not.
    Library lib(path.c_str(), LIBRARY_LABELS);
    ASSERT_TRUE(lib.Open(true));
    // The index can hold entries that are not in use. The name check covers those too, while the
    // count takes only entries flagged as in use.
    int inUse = 0;
    for (int i = 0; i < lib.Count(); ++i) {
        const LibraryEntry* e = lib.Entry(i);
        EXPECT_NE(std::wstring(e->name), PRINTER_REBUILD_ENTRY);
        inUse += (e->flags & LIBENTRY_INUSE) ? 1 : 0;
    }
    EXPECT_EQ(inUse, 1);
    EXPECT_GE(lib.FindLabel(L"Parcel"), 0);
    // Nor an element of that name in the file's labels storage.
    IStorage* labels = nullptr;
    // A storage inside a compound file can only be opened with exclusive sharing, even for
    // reading.
    ASSERT_EQ(lib.Root()->OpenStorage(LibraryStorageName(LIBRARY_LABELS), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                      nullptr, 0, &labels),
              S_OK);
    IEnumSTATSTG* elements = nullptr;
    ASSERT_EQ(labels->EnumElements(0, nullptr, 0, &elements), S_OK);
    STATSTG st;
    int count = 0;
    while (elements->Next(1, &st, nullptr) == S_OK) {
        // Searches for a part of the name, since an element's name can hold more than the label's
        // own name.
        EXPECT_EQ(std::wstring(st.pwcsName).find(L"temp"), std::wstring::npos) << orvtest::Narrow(st.pwcsName);
        // The enumerator allocates each name and leaves it to the caller to free, which has to
        // wait until the check above has used it.
        CoTaskMemFree(st.pwcsName);
        ++count;
    }
    elements->Release();
    labels->Release();
    // The one element is that of Parcel. Without this count, an enumeration that yielded nothing
    // would pass the loop unnoticed.
    EXPECT_EQ(count, 1);
}

// The label stored under the temporary name does not read back: the current
// label stays as it was (only re-laid out for the new printer) and the
// library keeps no temporary entry.
TEST_F(PrinterSetup, ARebuildWhoseReadBackFailsKeepsTheLabel) {
    const std::wstring path = orvtest::MakeTempDir(L"printersetupfail") + L"Labels.ovl";
    DeleteFileW(path.c_str());
    {
        Library lib(path.c_str(), LIBRARY_LABELS);
        // The library starts out empty, so any entry in use at the end could only come from the
        // rebuild.
        ASSERT_TRUE(lib.Create());
    }
    shell.SetLibraryPath(path);
    // Must be set before the label gets its frame and stay set during the sheet, so that the frame
    // made while reading back refuses its data.
    shell.unreadableFrames = true;
    SelectPrinter(b1_);
    Label label(&shell, nullptr, false);
    label.Clear(true);
    ASSERT_NE(label.AddObject(OBJ_FRAME, nullptr), nullptr);
    // Gives the contact record a known value, so the end of the test can tell the kept record from
    // a fresh one.
    label.EnsureContact()->SetField(CF_CITY, L"Springfield");
    CopyTextField(label.Header().szName, LIBRARY_NAME_CHARS, L"Invoice");
    label.MarkLabelModified();
    const int widthBefore = label.PrintWidth();
    // Has to exist before the sheet runs: it records the library's message box, which would
    // otherwise wait for an answer.
    OrvBoxRecorder boxes;
    EXPECT_TRUE(RunSheet(&label, 0, [&](HWND sheet) {
        HWND combo = GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), IDC_PRINTER_CHOICE);
        const LRESULT c5 = SendMessageW(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)c5_.c_str());
        ASSERT_NE(c5, CB_ERR);
        EXPECT_TRUE(ui::ChooseFromCombo(combo, static_cast<int>(c5)));
        ui::ClickItem(sheet, IDOK);
    }));
    ASSERT_EQ(boxes.size(), 1u);  // the failed read, reported by the library
    EXPECT_EQ(boxes[0].id, 104);
    // The change of printer itself stands although the rebuild failed: resolution and width are
    // those of C5.
    EXPECT_EQ(label.Printer().nDotsPerMetre, 11811);
    EXPECT_GT(label.PrintWidth(), widthBefore);
    EXPECT_STREQ(label.Header().szName, L"Invoice");
    EXPECT_TRUE(label.Modified());
    ASSERT_EQ(label.ObjectCount(), 2);
    // The address text came with Clear(true). Together with the frame it makes up the two objects,
    // so neither was lost in the failed read.
    ASSERT_NE(label.FindAddressText(), nullptr);
    ASSERT_NE(label.Contact(), nullptr);
    EXPECT_STREQ(label.Contact()->address[CF_CITY], L"Springfield");
    Library lib(path.c_str(), LIBRARY_LABELS);
    ASSERT_TRUE(lib.Open(true));
    EXPECT_LT(lib.FindLabel(PRINTER_REBUILD_ENTRY), 0);
    // Looking up the temporary name is not enough, as an entry left under another name would
    // escape it; hence no entry at all may be in use.
    for (int i = 0; i < lib.Count(); ++i) EXPECT_FALSE(lib.Entry(i)->flags & LIBENTRY_INUSE);
}

}  // namespace
