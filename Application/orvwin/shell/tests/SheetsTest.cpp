// The object property sheets, the default-properties sheet, the Options sheet
// and Add Label Type, worked with real input on the test display over a
// label read from a real library, the settings and the label catalogue.
#include "OrvTest.h"

#include <commctrl.h>

#include <cstring>

#include "Barcode.h"
#include "LabelFileDialogs.h"
#include "LabelTypes.h"
#include "LabelTypeCodeEncoder.h"
#include "ObjectTestKit.h"
#include "Options.h"
#include "OrvBoxRecorder.h"
#include "Picture.h"
#include "PropSheets.h"
#include "Sheets.h"
#include "TextDialogs.h"
#include "TextTestKit.h"
#include "UiInput.h"

namespace {

// The caption ui::Drive is given to find the sheet in every ObjectSheets test that opens it.
const wchar_t kObjectSheet[] = L"Object Properties";

// The page window is asked for only after the switch has settled, because a property sheet creates
// a page when it is first shown; a handle taken earlier would belong to the page being left.
HWND ShowPage(HWND sheet, int index) {
    SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
    ui::Settle(sheet);
    return PropSheet_GetCurrentPageHwnd(sheet);
}

// Tells which page a sheet opened on by the caption of its selected tab. Captions longer than 63
// characters would be cut to fit the buffer.
std::wstring CurrentTabText(HWND sheet) {
    HWND tabs = PropSheet_GetTabControl(sheet);
    wchar_t text[64] = {};
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    // The inner message gives the index for the outer one. With no tab selected that index is -1,
    // the query fails and the text stays empty. The item holds a pointer that Windows does not
    // marshal, so the sheet must live in this process.
    SendMessageW(tabs, TCM_GETITEMW, SendMessageW(tabs, TCM_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(&item));
    return text;
}

// A click on a control of the sheet's current page, once; a check box or
// option must show the change.
void ClickOnPage(HWND sheet, int id) {
    // Real input goes to whatever window is in front, so without the activation the click could
    // land elsewhere; the helper reports the failure and leaves the page alone.
    if (!ui::Front(sheet)) {
        ADD_FAILURE() << "the sheet never took the activation";
        return;
    }
    // The controls are children of the page, not of the sheet, so the lookup starts at the current
    // page.
    HWND control = GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), id);
    EXPECT_TRUE(control) << id;
    // EXPECT_TRUE records the failure but runs on, hence the separate return before the handle is
    // used.
    if (!control) return;
    // The button type is a number in the low bits of the style, not a set of flags, so it is
    // masked out and compared for equality.
    const LONG type = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
    const LRESULT before = SendMessageW(control, BM_GETCHECK, 0, 0);
    const bool option = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    const bool toggles = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
    // Waiting for a change makes sense only where one must come. An option that is already checked
    // stays checked when clicked, and a push button has no check state, so both get a plain click;
    // a wait would run out on them.
    if (toggles || (option && before != BST_CHECKED))
        ui::ClickAndWait(control, [&] { return SendMessageW(control, BM_GETCHECK, 0, 0) != before; });
    else
        ui::Click(control);
}

// OK or Cancel of a sheet, clicked once; the sheet must close.
void CloseSheet(HWND sheet, int id) {
    ui::ClickItemAndWait(sheet, id, [&] { return !IsWindow(sheet); });
}

// What a sheet must put back: each object's block and rectangles.
struct ObjectState {
    // A byte copy of the object's properties. A handle inside it, such as a picture's image, is
    // compared by its value and not by what it refers to.
    std::vector<uint8_t> block;
    ObjectHeader header;
    RECT device;
};

// Empty slots are skipped, so an index into the result equals the slot number only while the
// objects fill the slots from 0 without a gap, as the six objects of ObjectSheets do. The tests
// below index both ways and depend on that.
std::vector<ObjectState> Snapshot(Label& label) {
    std::vector<ObjectState> states;
    for (int s = 0; s < LABEL_OBJECT_SLOTS; ++s)
        if (LabelObject* o = label.At(s))
            states.push_back({std::vector<uint8_t>(o->Props(), o->Props() + o->PropsSize()), o->header, o->device});
    return states;
}

bool SameBlock(const ObjectState& a, const ObjectState& b) { return a.block == b.block; }
// Header and device rectangle are kept apart from the block, because a change on a page may alter
// the block alone or move the object as well.
bool SamePlace(const ObjectState& a, const ObjectState& b) {
    return std::memcmp(&a.header, &b.header, sizeof a.header) == 0 && EqualRect(&a.device, &b.device);
}

// One change a user makes on an object's page with real input.
void ChangePage(HWND page, int kind) {
    // ClickOnPage looks for the current page itself, so the page passed in must be the one
    // showing; its parent is the sheet.
    HWND sheet = GetParent(page);
    // Each choice has to alter the object's block, since the Cancel test demands a difference for
    // every kind before it closes the sheet.
    switch (kind) {
        case OBJ_FORMAT_TEXT: ClickOnPage(sheet, IDC_TEXT_ROTATE_90); break;
        case OBJ_PICTURE: ClickOnPage(sheet, IDC_PICTURE_ACTUAL_SIZE); break;
        case OBJ_BARCODE: {                                            // five points higher, chosen in the open list
            HWND heights = GetDlgItem(page, IDC_BARCODE_HEIGHT);
            const LRESULT before = SendMessageW(heights, CB_GETCURSEL, 0, 0);
            COMBOBOXINFO info = {sizeof info};
            // The arrow keys and Enter must reach an open list, so the click is followed by a wait
            // until the list window is visible. GetComboBoxInfo needs the structure size that was
            // set above.
            ui::ClickAndWait(heights, [&] {
                return GetComboBoxInfo(heights, &info) && info.hwndList && IsWindowVisible(info.hwndList);
            });
            HWND list = ui::DroppedList(heights);
            EXPECT_TRUE(list);
            if (!list) break;  // Enter would confirm the sheet
            for (int i = 0; i < 5; ++i) ui::Key(heights, VK_DOWN);
            // With the list open, Enter takes the highlighted entry and closes the list. The wait
            // that follows keeps later input from arriving while it is still open.
            ui::Key(heights, VK_RETURN);
            EXPECT_TRUE(ui::WaitFor([&] { return !IsWindowVisible(list); }));
            EXPECT_NE(SendMessageW(heights, CB_GETCURSEL, 0, 0), before);
            break;
        }
        case OBJ_ADDRESS_TEXT: ClickOnPage(sheet, IDC_ADDRESS_CENTRE); break;
        case OBJ_RETURN_ADDRESS: ClickOnPage(sheet, IDC_RETADDR_FIRST_LARGER); break;
        // Frames come here, and so would a kind not named above.
        default: ClickOnPage(sheet, IDC_FRAME_LEFT); break;
    }
}

// A stored label holding one object of every kind with a page, read back
// from its library as the designer reads it.
class ObjectSheets : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(PrepareDialogTests()); }
    void SetUp() override {
        path = orvtest::MakeTempDir(L"sheets") + L"Labels.ovl";
        // Removes a library left by an earlier run; when there is none the call fails without
        // harm.
        DeleteFileW(path.c_str());
        shell.SetLibraryPath(path);
        Label stored(&shell, nullptr, false);
        // The order of these calls fixes the slots the tests use by number: 0 address text, 1
        // format text, 2 picture, 3 bar code, 4 return address, 5 frame. Adding or moving an
        // object means changing the indexes and the expected page lists too.
        ASSERT_TRUE(AddTextObject(stored, OBJ_ADDRESS_TEXT, RECT{0, 0, 200, 60}, L"Ann Lee\nMain Street 1"));
        ASSERT_TRUE(AddTextObject(stored, OBJ_FORMAT_TEXT, RECT{0, 70, 200, 100}, L"Fragile"));
        ASSERT_TRUE(stored.AddObject(OBJ_PICTURE, nullptr));
        auto* bars = static_cast<BarcodeObject*>(stored.AddObject(OBJ_BARCODE, nullptr));
        ASSERT_TRUE(bars);
        bars->SetText(L"12345678");
        // The bars are worked out from the text, so this follows SetText and comes before the
        // label is written.
        bars->Recompute();
        ASSERT_TRUE(stored.AddObject(OBJ_RETURN_ADDRESS, nullptr));
        ASSERT_TRUE(stored.AddObject(OBJ_FRAME, nullptr));
        // The name is the key under which ReadStoredLabel looks the label up again.
        CopyTextField(stored.Header().szName, LIBRARY_NAME_CHARS, L"Parcel");
        {
            // The inner block ends the writing library's life before the same file is opened for
            // reading below.
            Library lib(path.c_str(), LIBRARY_LABELS);
            ASSERT_TRUE(lib.Create());
            ASSERT_TRUE(lib.ReadIndex());
            ASSERT_TRUE(lib.WriteLabel(&stored));
        }
        Library lib(path.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Open(true));
        ASSERT_TRUE(ReadStoredLabel(lib));
        ASSERT_EQ(label->ObjectCount(), 6);
    }
    // The label as the designer's Open reads it.
    bool ReadStoredLabel(Library& lib) {
        // Replaces the label, so object pointers taken from the old one are dead after this call.
        // Snapshots are copies and survive it.
        label.reset(new Label(&shell, nullptr, false));
        return LoadLabelFromLibrary(&lib, label.get(), L"Parcel");
    }
    // What closing the designer does with the label: a modified label is
    // stored again.
    void SaveIfModified() {
        // An unmodified label returns before the library is opened, which is why the file can be
        // compared byte for byte after an OK without changes.
        if (!label->Modified()) return;
        Library lib(path.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Open(false));
        ASSERT_TRUE(lib.WriteLabel(label.get()));
    }

    // Members are destroyed in reverse order: the label goes first, while the shell it was given a
    // pointer to still exists, and the catalogue goes last.
    TestCatalogue catalogue;
    DocumentShell shell;
    std::wstring path;
    std::unique_ptr<Label> label;
};

TEST_F(ObjectSheets, PagesInSlotOrderStartOnTheSelectedOrTrackedObject) {
    // A slot of -1 asks for the pages of all objects; a slot number asks for that object's page
    // alone.
    const std::vector<ObjectSheetPage> all = PlanObjectPages(label.get(), -1);
    ASSERT_EQ(all.size(), 6u);
    // Expected dialog templates in slot order, from the address text in slot 0 to the frame in
    // slot 5.
    const int templates[] = {15900, 10100, 10000, 10200, 11000, 11300};
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].slot, static_cast<int>(i));
        EXPECT_EQ(all[i].templateId, templates[i]);
        EXPECT_EQ(all[i].proc, label->At(all[i].slot)->PageProc());
    }
    // The number in a title is the slot plus one: slot 4 gives "5: Return Address".
    EXPECT_EQ(all[4].title, L"5: Return Address");
    EXPECT_EQ(all[5].title, L"6: Frame");

    // A single page keeps the number of its slot: slot 3 is titled "4: Bar Code" although it is
    // the only page.
    const std::vector<ObjectSheetPage> one = PlanObjectPages(label.get(), 3);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].title, L"4: Bar Code");
    EXPECT_TRUE(PlanObjectPages(label.get(), 7).empty());  // an empty slot

    // In order: the tracked object 4 opens page 4; a selected object 2 wins over the tracked 4;
    // with neither, page 0; a tracked slot 8, beyond the six pages, also gives page 0; and a sheet
    // for slot 3 alone starts on page 0 whatever is tracked.
    const struct {
        int slot, selected, tracked, start;
    } starts[] = {
        {-1, -1, 4, 4}, {-1, 2, 4, 2}, {-1, -1, -1, 0}, {-1, -1, 8, 0}, {3, -1, 4, 0},
    };
    // The single-page list was planned for slot 3, so a row with a slot of its own can only name
    // slot 3.
    for (const auto& c : starts)
        EXPECT_EQ(ObjectSheetStartPage(c.slot < 0 ? all : one, c.slot, c.selected, c.tracked), c.start)
            << c.slot << " " << c.selected << " " << c.tracked;
}

TEST_F(ObjectSheets, CancelPutsEveryBlockBackByteForByte) {
    const std::vector<ObjectState> before = Snapshot(*label);
    // The first function opens the sheet and checks its result once it has closed, 0 for Cancel;
    // the second works the open sheet.
    EXPECT_TRUE(ui::Drive(
        kObjectSheet, [&] { EXPECT_EQ(ShowObjectProperties(nullptr, label.get(), -1, -1), 0); },
        [&](HWND sheet) {
            for (int i = 0; i < 6; ++i) ChangePage(ShowPage(sheet, i), label->At(i)->Kind());
            ShowPage(sheet, 0);  // the last page keeps its change on leaving
            // Taken while the sheet is still open: the pages write into the label's own objects at
            // once, so Cancel has real changes to undo, not just entries to forget.
            const std::vector<ObjectState> changed = Snapshot(*label);
            for (int i = 0; i < 6; ++i)
                EXPECT_FALSE(SameBlock(before[i], changed[i])) << "kind " << label->At(i)->Kind();
            EXPECT_FALSE(SamePlace(before[3], changed[3]));  // the bar code's height moved it
            CloseSheet(sheet, IDCANCEL);
        }));
    const std::vector<ObjectState> after = Snapshot(*label);
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(SameBlock(before[i], after[i])) << "kind " << label->At(i)->Kind();
        EXPECT_TRUE(SamePlace(before[i], after[i])) << "kind " << label->At(i)->Kind();
    }
    // Putting the bytes back is not enough; a label still marked as modified would be stored again
    // on closing.
    EXPECT_FALSE(label->Modified());
}

// A grey DIB of w x h pixels with a dark square, as a packed DIB in global memory.
HGLOBAL GreyDibInGlobalMemory(int w, int h) {
    // Pixels are 0 where x is in the lower half of its range and y in the upper half of its range,
    // and 255 elsewhere. For 120 x 80 the square covers x below 60 and y from 40 on.
    const std::vector<unsigned char> dib =
        GreyDib(w, h, [&](int x, int y) { return x < w / 2 && y >= h / 2 ? 0 : 255; });
    // The clipboard takes only movable memory, so the block is allocated that way and locked just
    // for the copy. The handle is passed on to the caller, which has to hand it over or free it.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    std::memcpy(GlobalLock(g), dib.data(), dib.size());
    GlobalUnlock(g);
    return g;
}

// Gives 0 for a null handle and for one the image library no longer knows, so the test can use it
// to see that an image was released.
int ImageWidth(HIMG image) {
    const BITMAPINFOHEADER* info = image ? pfnImgGetInfo(image, nullptr) : nullptr;
    return info ? info->biWidth : 0;
}

// A new image taken from the clipboard on the picture's page together with
// another scale: Cancel puts the whole block back, the image it had
// included; OK keeps the new image and lets the old one go.
TEST_F(ObjectSheets, CancelPutsThePictureBackWithItsImage) {
    auto* picture = static_cast<PictureObject*>(label->At(2));
    // The cast above is unchecked; this makes sure slot 2 really holds the picture before its
    // block is touched.
    ASSERT_EQ(picture->Kind(), OBJ_PICTURE);
    for (int button : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
        // Each pass begins with a fresh image 120 pixels wide, so its result does not depend on
        // the pass before.
        ASSERT_TRUE(picture->TakeImage(pfnImgFromDIB(GreyDibInGlobalMemory(120, 80)), FALSE));
        // Clears the mark that preparing the picture may have left, so that Modified() at the end
        // tells only what the sheet did.
        label->ClearLabelModified();
        const std::vector<ObjectState> before = Snapshot(*label);
        const HIMG old = picture->Block()->image;
        // Only one window can have the clipboard open at a time, so it is filled and closed before
        // the sheet needs it. The new image is 60 pixels wide to be told apart from the old 120.
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        SetClipboardData(CF_DIB, GreyDibInGlobalMemory(60, 30));  // the clipboard owns it
        CloseClipboard();
        EXPECT_TRUE(ui::Drive(
            kObjectSheet, [&] { ShowObjectProperties(nullptr, label.get(), 2, -1); },
            [&](HWND sheet) {
                ClickOnPage(sheet, IDC_PICTURE_ACTUAL_SIZE);
                // Chooses the clipboard as the source; the image is fetched only by the next
                // click.
                ClickOnPage(sheet, IDC_PICTURE_FROM_CLIPBOARD);
                // The wait watches the picture's own block, which receives the new image while the
                // sheet is still open.
                EXPECT_TRUE(ui::ClickAndWait(GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), IDC_PICTURE_GET_NEW),
                                           [&] { return ImageWidth(picture->Block()->image) == 60; }));
                CloseSheet(sheet, button);
            }));
        const std::vector<ObjectState> after = Snapshot(*label);
        if (button == IDCANCEL) {
            EXPECT_TRUE(SameBlock(before[2], after[2]));
            // The very same handle must be back, not a copy of the image, and the next check shows
            // that it is still alive.
            EXPECT_EQ(picture->Block()->image, old);
            EXPECT_EQ(ImageWidth(picture->Block()->image), 120) << "the image it had is still there";
            EXPECT_EQ(picture->Block()->scaleMode, 2u);
            EXPECT_FALSE(label->Modified());
        } else {
            EXPECT_EQ(ImageWidth(picture->Block()->image), 60);
            EXPECT_EQ(picture->Block()->scaleMode, 0u);
            // The old handle serves here only as a value to look up, and the lookup must find
            // nothing.
            EXPECT_EQ(ImageWidth(old), 0) << "the image it had was let go";
            EXPECT_TRUE(label->Modified());
        }
        EXPECT_NE(picture->ScreenBitmap(), nullptr);
        // OK leaves the scale at 0, where choosing the actual size would change nothing. Going
        // back to 2 gives any following pass the state the Cancel branch expects.
        picture->Block()->scaleMode = 2;
    }
}

TEST_F(ObjectSheets, OkWithoutChangesWritesNothing) {
    const std::vector<unsigned char> file = orvtest::ReadFileBytes(path);
    const std::vector<ObjectState> before = Snapshot(*label);
    EXPECT_TRUE(ui::Drive(
        kObjectSheet, [&] { EXPECT_EQ(ShowObjectProperties(nullptr, label.get(), -1, -1), 1); },
        [&](HWND sheet) {
            // Every page is shown once, so each has filled its controls from the object and had
            // its chance to write them back; a value that does not survive that round trip would
            // show up as a change.
            for (int i = 0; i < 6; ++i) ShowPage(sheet, i);
            CloseSheet(sheet, IDOK);
        }));
    EXPECT_FALSE(label->Modified());
    const std::vector<ObjectState> after = Snapshot(*label);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(SameBlock(before[i], after[i])) << "kind " << label->At(i)->Kind();
    SaveIfModified();
    // Compared inside EXPECT_TRUE, so a failure does not print the contents of both files.
    EXPECT_TRUE(orvtest::ReadFileBytes(path) == file);
}

// The sheet of all objects opens on the tracked frame; a change there is
// kept and stored.
TEST_F(ObjectSheets, OkKeepsAChangeOnTheTrackedObjectsPage) {
    const std::vector<unsigned char> file = orvtest::ReadFileBytes(path);
    const std::vector<ObjectState> before = Snapshot(*label);
    // Nothing is selected (-1) and slot 5 is tracked, so the sheet has to start on the sixth page.
    EXPECT_TRUE(ui::Drive(
        kObjectSheet, [&] { EXPECT_EQ(ShowObjectProperties(nullptr, label.get(), -1, 5), 1); },
        [&](HWND sheet) {
            EXPECT_EQ(CurrentTabText(sheet), L"6: Frame");
            ChangePage(PropSheet_GetCurrentPageHwnd(sheet), OBJ_FRAME);
            CloseSheet(sheet, IDOK);
        }));
    EXPECT_TRUE(label->Modified());
    const std::vector<ObjectState> after = Snapshot(*label);
    // The expected value is i != 5: slots 0 to 4 must be unchanged and slot 5 must differ.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(SameBlock(before[i], after[i]), i != 5) << "slot " << i;
    SaveIfModified();
    EXPECT_FALSE(orvtest::ReadFileBytes(path) == file);
    Library lib(path.c_str(), LIBRARY_LABELS);
    ASSERT_TRUE(lib.Open(true));
    ASSERT_TRUE(ReadStoredLabel(lib));
    // The label is a new one by now, while the copied block in after still holds what OK left, so
    // this compares the stored frame with the edited one.
    EXPECT_EQ(Snapshot(*label)[5].block, after[5].block);
}

// Needs no stored label: the sheet edits the settings in the shell's store, and each test gets a
// fresh shell.
class DefaultSheet : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(PrepareDialogTests()); }
    TestCatalogue catalogue;
    DocumentShell shell;
};

// Cancel leaves every byte of the settings; OK keeps the changed frame block
// and the other-data name.
TEST_F(DefaultSheet, CancelLeavesTheSettingsAndOkKeepsTheChanges) {
    // A reference to the live settings beside a full copy, so every byte can be compared after
    // Cancel.
    Settings& settings = shell.store.settings;
    const Settings before = settings;
    auto work = [&](bool confirm) {
        EXPECT_TRUE(ui::Drive(
            L"Default Properties",
            [&] { EXPECT_EQ(ShowDefaultObjectProperties(nullptr, &shell.store, &shell), confirm ? 1 : 0); },
            [&](HWND sheet) {
                EXPECT_EQ(CurrentTabText(sheet), L"Address");
                // Pages 0 to 4 in order; the frame follows on page 5 and the names on page 6.
                // ChangePage is told the kind because these pages have no object to ask.
                const int kinds[] = {OBJ_ADDRESS_TEXT, OBJ_FORMAT_TEXT, OBJ_PICTURE, OBJ_BARCODE, OBJ_RETURN_ADDRESS};
                for (int i = 0; i < 5; ++i) ChangePage(ShowPage(sheet, i), kinds[i]);
                ChangePage(ShowPage(sheet, 5), OBJ_FRAME);
                HWND names = ShowPage(sheet, 6);
                HWND other = GetDlgItem(names, IDC_PREFS_OTHER_1);
                // Keys go to the window with the focus, so typing waits until the field has it.
                // Selecting all first makes the typed name replace the old one.
                ui::ClickAndWait(other, [&] { return ui::HasFocus(other); });
                SendMessageW(other, EM_SETSEL, 0, -1);
                ui::Type(other, L"Route");
                // Leaving the names page gives it the chance to store its field before the sheet
                // closes, so Cancel has that to undo as well.
                ShowPage(sheet, 0);
                // The settings change while the sheet is open; without these two checks a sheet
                // that stored nothing would pass the Cancel part.
                EXPECT_NE(std::memcmp(settings.frame, before.frame, sizeof before.frame), 0);
                EXPECT_NE(std::memcmp(settings.picture, before.picture, sizeof before.picture), 0);
                CloseSheet(sheet, confirm ? IDOK : IDCANCEL);
            }));
    };
    // Cancel has to come first: once it is shown to have restored everything, the OK run starts
    // from the same settings.
    work(false);
    EXPECT_EQ(std::memcmp(&settings, &before, sizeof before), 0);
    work(true);
    EXPECT_NE(std::memcmp(settings.frame, before.frame, sizeof before.frame), 0);
    EXPECT_STREQ(settings.gen.szOtherName[0], L"Route");
}

TEST(GeneralOptions, ControlsAndFields) {
    // These flags switch a warning off, so a set flag means an unchecked box.
    const uint32_t kWarnings = GF_NO_SHRINK_NOTICE | GF_NO_SHRINK_BEEP | GF_NO_FOLDOVER_NOTICE | GF_NO_POSTNET5_PROMPT;
    // Box 0 is the default format, boxes 1 to 4 are the four warnings inverted, and box 5 is
    // GF_POSTNET5_ALLOWED. In the third row only the beep is off, so box 2 alone of the warnings
    // is false; GF_POSTNET5_THIS_PRINT shows in no box.
    const struct {
        uint32_t flags, startup, defaultFormat;
        int radio;
        bool boxes[6];
    } cases[] = {
        {0, 0, 0, IDC_GENERAL_START_PREVIOUS, {false, true, true, true, true, false}},
        {kWarnings | GF_POSTNET5_ALLOWED, 1, 1, IDC_GENERAL_START_NEW, {true, false, false, false, false, true}},
        {GF_NO_SHRINK_BEEP | GF_POSTNET5_THIS_PRINT, 0, 1, IDC_GENERAL_START_PREVIOUS, {true, true, false, true, true, false}},
        {GF_NO_FOLDOVER_NOTICE, 1, 0, IDC_GENERAL_START_NEW, {false, true, true, false, true, false}},
    };
    for (const auto& c : cases) {
        GENERAL gen = {};
        gen.dwFlags = c.flags;
        gen.nStartup = c.startup;
        gen.bDefaultFormat = c.defaultFormat;
        const GeneralOptions shown = GeneralOptionsFromSettings(gen);
        EXPECT_EQ(shown.startupRadio, c.radio) << c.flags;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(shown.boxes[i], c.boxes[i]) << c.flags << " box " << i;
        // Read back over other values: the same fields, and the flags the
        // page does not show stay.
        GENERAL back = {};
        // Starts with high bits set, the warnings clear and a startup value of 7, so both lost
        // flags and fields left unwritten are noticed.
        back.dwFlags = 0xFFFF0000u & ~kWarnings;
        back.nStartup = 7;
        GeneralOptionsToSettings(shown, &back);
        // GF_POSTNET5_THIS_PRINT in the third row is masked out of the expectation: the page's
        // values do not carry it, so it cannot reach a target that did not have it.
        EXPECT_EQ(back.dwFlags, (0xFFFF0000u & ~kWarnings) | (c.flags & (kWarnings | GF_POSTNET5_ALLOWED)));
        EXPECT_EQ(back.nStartup, c.startup);
        EXPECT_EQ(back.bDefaultFormat, c.defaultFormat);
    }
}

TEST(OptionsSheet, UncheckedWarningsSetTheirFlagsAndCancelChangesNothing) {
    ASSERT_TRUE(PrepareDialogTests());
    GENERAL gen = {};
    // The default format starts on and the warning flags start clear, so all those boxes open
    // checked and one click clears each.
    gen.bDefaultFormat = 1;
    // A flag the page does not show; it must come through OK untouched.
    gen.dwFlags = GF_POSTNET5_THIS_PRINT;
    const GENERAL before = gen;
    auto work = [&](bool confirm) {
        EXPECT_TRUE(ui::Drive(
            L"Options", [&] { EXPECT_EQ(ShowOptionsSheet(nullptr, &gen), confirm ? 1 : 0); },
            [&](HWND sheet) {
                EXPECT_EQ(SendMessageW(PropSheet_GetTabControl(sheet), TCM_GETITEMCOUNT, 0, 0), 2);  // and Toolbar
                HWND page = PropSheet_GetCurrentPageHwnd(sheet);
                EXPECT_EQ(ui::WindowText(GetDlgItem(page, IDC_GENERAL_SHRINK_NOTICE)), L"Enable the shrink-to-fit warning message");
                // The startup choice exists but is hidden, so the run cannot change it and
                // nStartup has to stay 0 at the end.
                EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, IDC_GENERAL_START_PREVIOUS)));
                EXPECT_EQ(IsDlgButtonChecked(page, IDC_GENERAL_DEFAULT_FORMAT), BST_CHECKED);
                // Counts through the control ids, so the warning boxes must keep consecutive ids
                // between these two.
                for (int id = IDC_GENERAL_SHRINK_NOTICE; id <= IDC_GENERAL_POSTNET5_NOTICE; ++id) {
                    EXPECT_EQ(IsDlgButtonChecked(page, id), BST_CHECKED) << id;
                    ClickOnPage(sheet, id);
                    EXPECT_EQ(IsDlgButtonChecked(page, id), BST_UNCHECKED) << id;
                }
                // This box starts clear, so the click sets its flag, while the next one clears the
                // default format.
                ClickOnPage(sheet, IDC_GENERAL_POSTNET5_ALLOWED);
                ClickOnPage(sheet, IDC_GENERAL_DEFAULT_FORMAT);
                CloseSheet(sheet, confirm ? IDOK : IDCANCEL);
            }));
    };
    work(false);
    EXPECT_EQ(std::memcmp(&gen, &before, sizeof gen), 0);
    work(true);
    EXPECT_EQ(gen.dwFlags, GF_POSTNET5_THIS_PRINT | GF_NO_SHRINK_NOTICE | GF_NO_SHRINK_BEEP | GF_NO_FOLDOVER_NOTICE |
                               GF_NO_POSTNET5_PROMPT | GF_POSTNET5_ALLOWED);
    EXPECT_EQ(gen.bDefaultFormat, 0u);
    EXPECT_EQ(gen.nStartup, 0u);
}

// A code whose size group holds zeros: 30 x 10 mm.
const std::wstring kCode = EncodeGroup(30, 10, false);

// Replaces zeros by a capital and a small letter O in turn, as a user might misread them: "1020"
// becomes "1O2o". The argument is a copy, so kCode itself stays as it is.
std::wstring WithLetterO(std::wstring code) {
    bool upper = true;
    for (wchar_t& c : code)
        if (c == L'0') {
            c = upper ? L'O' : L'o';
            upper = !upper;
        }
    return code;
}

TEST(NewLabelType, CodeAndDescriptionChecks) {
    TestCatalogue catalogue;
    // Without a zero in the code, WithLetterO would return it unchanged and its row would test
    // nothing.
    ASSERT_NE(kCode.find(L'0'), std::wstring::npos);
    // A result of 0 means accepted. In the last row both entries are wrong, and the code is the
    // one reported.
    const struct {
        std::wstring code, description;
        int refused;
    } cases[] = {
        {kCode, L"Shelf", 0},
        {WithLetterO(kCode), L"Shelf", 0},
        {EncodeGroup(30, 10, false, 1), L"Shelf", LABELTYPE_BAD_CODE},  // wrong check symbol
        {L"", L"Shelf", LABELTYPE_BAD_CODE},
        {kCode, L"", LABELTYPE_NO_DESCRIPTION},
        {L"QQQQ", L"", LABELTYPE_BAD_CODE},
    };
    for (const auto& c : cases) {
        LABEL_DATA ld = {};
        // A marker value: a refused entry must leave the structure alone, so 99 has to be there
        // afterwards.
        ld.wIdent = 99;
        EXPECT_EQ(PrepareNewLabelType(c.code.c_str(), c.description.c_str(), &ld), c.refused)
            << orvtest::Narrow(c.code);
        if (c.refused) {
            EXPECT_EQ(ld.wIdent, 99) << "nothing filled in";
            continue;
        }
        // Both accepted rows must end with the same code, so the letters O have been turned back
        // into zeros.
        EXPECT_EQ(std::wstring(ld.szLabelTypeCode), kCode);
        EXPECT_STREQ(ld.szTypeName, L"Shelf");
        EXPECT_EQ(ld.wWidth, 30);
        EXPECT_EQ(ld.wLength, 10);
    }
}

// Refused entries show their message and store nothing; the accepted one
// is in the catalogue, where another process finds it.
TEST(NewLabelType, AddedThroughTheDialogAndFoundByAnotherProcess) {
    ASSERT_TRUE(PrepareDialogTests());
    TestCatalogue catalogue;
    OrvBoxRecorder boxes;
    int added = 0;
    AddLabelTypeContext context;
    context.typeAdded = [&] { ++added; };
    // Runs a separate program that looks for the code and description; its exit code is the id of
    // the type, or 0 when there is none.
    auto probe = [&] {
        return orvtest::RunAndWait(L"\"" + orvtest::ProgramDir() + L"labeltype_probe.exe\" " + kCode + L" Shelf");
    };
    EXPECT_EQ(probe(), 0);
    EXPECT_TRUE(ui::Drive(
        L"Add Label Type",
        [&] {
            EXPECT_EQ(DoDialogBox(nullptr, AddLabelTypeDlgProc, IDD_ADD_LABEL_TYPE, reinterpret_cast<LPARAM>(&context)),
                      1);
        },
        [&](HWND dlg) {
            // The old text is cleared before typing, because typing an empty string over a
            // selection would leave it in place.
            auto field = [&](int id, const std::wstring& text) {
                HWND edit = GetDlgItem(dlg, id);
                ui::Click(edit);
                SendMessageW(edit, EM_SETSEL, 0, -1);
                SendMessageW(edit, WM_CLEAR, 0, 0);
                ui::Type(edit, text);
            };
            field(IDC_ADD_TYPE_CODE, L"QQQQ");
            field(IDC_ADD_TYPE_DESCRIPTION, L"Shelf");
            ui::ClickItem(dlg, IDC_OK_BUTTON);
            EXPECT_TRUE(ui::WaitFor([&] { return boxes.size() == 1; }));
            // The code is acceptable now, letters O included, so only the missing description can
            // cause the second message.
            field(IDC_ADD_TYPE_CODE, WithLetterO(kCode));
            field(IDC_ADD_TYPE_DESCRIPTION, L"");
            ui::ClickItem(dlg, IDC_OK_BUTTON);
            EXPECT_TRUE(ui::WaitFor([&] { return boxes.size() == 2; }));
            // GetFocus would answer only for the calling thread, so the focus is read from the
            // thread that owns the dialog. It must be in the field that needs correcting.
            GUITHREADINFO info = {sizeof info};
            GetGUIThreadInfo(GetWindowThreadProcessId(dlg, nullptr), &info);
            EXPECT_EQ(info.hwndFocus, GetDlgItem(dlg, IDC_ADD_TYPE_DESCRIPTION));
            EXPECT_TRUE(IsWindow(dlg));
            EXPECT_EQ(probe(), 0);  // nothing stored yet
            // The code with its letters O is still in its field from the step before, so only the
            // description is filled in.
            field(IDC_ADD_TYPE_DESCRIPTION, L"Shelf");
            ui::ClickItem(dlg, IDC_OK_BUTTON);
        }));
    // Stops the test when the count is wrong, as the next lines index both entries.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].id, 112);
    EXPECT_EQ(boxes[1].id, 113);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(probe(), ORV_LAST_TYPE_ID);  // the first free id, from the top
}

// With every place for user label types taken, OK says so and the dialog
// stays open; nothing in the catalogue changes.
TEST(NewLabelType, AFullCatalogueSaysSo) {
    ASSERT_TRUE(PrepareDialogTests());
    TestCatalogue catalogue;
    // Takes every id from the first user id to the last, both included, each under a name of its
    // own.
    for (int id = ORV_FIRST_USER_TYPE_ID; id <= ORV_LAST_TYPE_ID; ++id) {
        LABEL_DATA fill = {};
        wcscpy(fill.szLabelTypeCode, kCode.c_str());
        wcscpy(fill.szTypeName, (L"Taken " + std::to_wstring(id)).c_str());
        ASSERT_EQ(AddLabelType(id, &fill, 1), 1);
    }
    wchar_t file[ORV_MAX_PATH];
    GetPublicDataPath(file, L"OrvLabels.xml");
    const std::vector<unsigned char> before = orvtest::ReadFileBytes(file);
    // Reading must have found something, or the comparison at the end could pass on two empty
    // results.
    ASSERT_FALSE(before.empty());
    OrvBoxRecorder boxes;
    // The dialog gets no context here, so it has to work without a callback, and it ends with 0
    // because it is left through Cancel.
    EXPECT_TRUE(ui::Drive(
        L"Add Label Type", [&] { EXPECT_EQ(DoDialogBox(nullptr, AddLabelTypeDlgProc, IDD_ADD_LABEL_TYPE, 0), 0); },
        [&](HWND dlg) {
            SetDlgItemTextW(dlg, IDC_ADD_TYPE_CODE, kCode.c_str());
            SetDlgItemTextW(dlg, IDC_ADD_TYPE_DESCRIPTION, L"Shelf");
            ui::ClickItem(dlg, IDC_OK_BUTTON);
            EXPECT_TRUE(ui::WaitFor([&] { return boxes.size() == 1; }));
            EXPECT_TRUE(IsWindow(dlg));
            ui::ClickItem(dlg, IDC_CANCEL_BUTTON);
        }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, IDS_LABEL_TYPES_FULL);
    EXPECT_NE(boxes[0].text.find(L"101"), std::wstring::npos) << orvtest::Narrow(boxes[0].text);
    EXPECT_TRUE(orvtest::ReadFileBytes(file) == before);
}

TEST(NewLabelType, CancelAddsNothing) {
    ASSERT_TRUE(PrepareDialogTests());
    TestCatalogue catalogue;
    EXPECT_TRUE(ui::Drive(
        L"Add Label Type", [&] { EXPECT_EQ(DoDialogBox(nullptr, AddLabelTypeDlgProc, IDD_ADD_LABEL_TYPE, 0), 0); },
        [&](HWND dlg) {
            SetDlgItemTextW(dlg, IDC_ADD_TYPE_CODE, kCode.c_str());
            SetDlgItemTextW(dlg, IDC_ADD_TYPE_DESCRIPTION, L"Shelf");
            ui::ClickItem(dlg, IDC_CANCEL_BUTTON);
        }));
    // Looks the type up by its code alone; 0 means that the catalogue has no such type.
    LABEL_DATA ld = {};
    wcscpy(ld.szLabelTypeCode, kCode.c_str());
    EXPECT_EQ(FindLabelType(&ld), 0);
}

}  // namespace
