// The label document: the type from the catalogue (with the fallback to
// catalogue type 1), slots, adding, deleting and reordering objects, the
// selection, the object menu, the title, the description for lists, clearing
// and taking over a stored label.
#include "OrvTest.h"

#include <memory>
#include <string>
#include <vector>

#include "../../../orvutil/tests/LabelTypeCodeEncoder.h"
#include "Barcode.h"
#include "DocumentShell.h"
#include "Label.h"

namespace {

// The catalogue file of the public data folder, replaced for a test and put
// back after it.
class CatalogueFixture {
public:
    // Keeps the bytes of an existing catalogue in memory, then writes one that holds just the
    // given entries. Each pair is a type number and its entry text.
    explicit CatalogueFixture(const std::vector<std::pair<int, std::wstring>>& entries) {
        wchar_t path[MAX_PATH];
        GetPublicDataPath(path, ORV_LABEL_CATALOGUE);
        path_ = path;
        existed_ = GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
        if (existed_) bytes_ = orvtest::ReadFileBytes(path_);
        // The old file goes before the config is opened, so none of its entries can mix with the
        // test's.
        DeleteFileW(path);
        void* config = XmlConfigOpen(path);
        for (const auto& e : entries) {
            wchar_t name[16];
            // The number is padded to four digits, so entry 7 is stored as Type0007; the tests
            // then expect it back as wIdent 7.
            wsprintfW(name, L"Type%04d", e.first);
            XmlConfigSetString(config, L"LabelTypes\tlocale\tENU", name, e.second.c_str());
        }
        XmlConfigWrite(config, nullptr);
        XmlConfigClose(config);
        // The same language as in the key path above, so that the lookup finds the entries just
        // written.
        SetLabelTypesLanguage(const_cast<wchar_t*>(L"ENU"));
    }
    // Leaves the folder as it was found: the former bytes are written back, or the test's file is
    // removed where there was none before.
    ~CatalogueFixture() {
        if (existed_)
            orvtest::WriteFileBytes(path_, bytes_.data(), bytes_.size());
        else
            DeleteFileW(path_.c_str());
    }

private:
    std::wstring path_;
    bool existed_ = false;
    std::vector<unsigned char> bytes_;
};

const std::wstring kFirst = EncodeGroup(40, 20, false);
const std::wstring kTurned = EncodeGroup(54, 17, true);
// An entry is the type code, a number and the description, parted by semicolons. Built from the
// two constants above, which must stay defined before it because they are initialised in that
// order.
const std::vector<std::pair<int, std::wstring>> kCatalogue = {{1, kFirst + L";0;First"}, {7, kTurned + L";0;Turned"}};

// An object that records what the label asks of it.
class ProbeObject : public LabelObject {
public:
    // The ids count up from 1 in order of creation and stay with the object when its slot changes,
    // which is how the tests tell a moved object from another one.
    ProbeObject(int slot, const RECT* dots, Label* owner, std::vector<std::wstring>* events)
        : LabelObject(owner), events_(events) {
        Init(OBJ_FRAME, slot, 0);
        if (dots) {
            SetDeviceRect(*dots);
            // Set directly because Recompute here only records the call and would not work the
            // rectangle out.
            device = *dots;
        }
        id_ = ++counter;
    }
    // The event list belongs to the shell, so the shell must outlive every label that holds
    // probes. As a member of the test fixture it does: labels local to a test are gone before it.
    ~ProbeObject() override { Note(L"gone"); }
    void Draw(HDC, BOOL) override {}
    void Recompute() override { Note(L"recompute"); }
    // Sets the flag as well as recording the call, so the header agrees with the last event.
    void SetSelected(BOOL on) override {
        header.fSelected = on ? 1 : 0;
        Note(on ? L"select" : L"deselect");
    }
    HRESULT Write(IStream*, BOOL) override { return S_OK; }
    HRESULT Read(IStream*, BOOL) override { return S_OK; }
    INT_PTR HandleMessage(INT_PTR, int code) override {
        Note(L"msg" + std::to_wstring(code));
        return 0;
    }
    int id_;
    static int counter;

private:
    void Note(const std::wstring& what) { events_->push_back(L"#" + std::to_wstring(id_) + L" " + what); }
    std::vector<std::wstring>* events_;
};
int ProbeObject::counter = 0;

class ProbeShell : public DocumentShell {
public:
    // Frames become probes; the other kinds still go to the standard factory, so the tests also
    // see what it does with a kind it has no class for.
    LabelObject* NewLabelObject(int kind, int slot, const RECT* dots, Label* owner) override {
        if (kind == OBJ_FRAME) return new ProbeObject(slot, dots, owner, &events);
        return DocumentShell::NewLabelObject(kind, slot, dots, owner);
    }
    std::vector<std::wstring> events;
    // Hands over the events and leaves the list empty, so each check sees only what happened since
    // the one before.
    std::vector<std::wstring> Take() {
        std::vector<std::wstring> out;
        out.swap(events);
        return out;
    }
};

// The cast holds only for slots filled with OBJ_FRAME through ProbeShell. An empty slot gives 0,
// which cannot be mistaken for an object since ids start at 1.
int IdAt(const Label& label, int slot) {
    const ProbeObject* p = static_cast<const ProbeObject*>(label.At(slot));
    return p ? p->id_ : 0;
}

std::vector<int> Ids(const Label& label) {
    std::vector<int> ids;
    for (int i = 0; i < LABEL_OBJECT_SLOTS; ++i) {
        ids.push_back(IdAt(label, i));
        // Each call also checks that an object's own slot number matches the place it is in, so
        // every test of an order covers the renumbering as well.
        if (label.At(i)) {
            EXPECT_EQ(label.At(i)->Slot(), i);
        }
    }
    return ids;
}

class LabelDocument : public ::testing::Test {
protected:
    void SetUp() override {
        // The catalogue has to be in place before a test creates a label, because the label looks
        // its type up while it is constructed.
        catalogue_.reset(new CatalogueFixture(kCatalogue));
        // The counter is shared by all probes, so it is reset to let each test count its ids from
        // 1.
        ProbeObject::counter = 0;
    }
    void TearDown() override { catalogue_.reset(); }
    // A label on screen with n probe objects (ids 1..n).
    std::unique_ptr<Label> WithProbes(int n) {
        std::unique_ptr<Label> label(new Label(&shell, nullptr, true));
        for (int i = 0; i < n; ++i) EXPECT_NE(label->AddObject(OBJ_FRAME, nullptr), nullptr);
        // Drops what adding the objects recorded, so a test starts with an empty event list. The
        // label itself is left marked as modified.
        shell.Take();
        return label;
    }
    ProbeShell shell;
    std::unique_ptr<CatalogueFixture> catalogue_;
};

TEST_F(LabelDocument, TypeFromSettingsFromARecordAndTheFallback) {
    // Must come before the label is created, since the constructor takes its type from this
    // setting.
    CopyTextField(shell.store.settings.gen.szLabelCode, 20, kTurned.c_str());
    Label label(&shell, nullptr, true);
    EXPECT_EQ(label.Type().wIdent, 7);
    EXPECT_EQ(std::wstring(label.Header().szTypeCode), kTurned);
    EXPECT_STREQ(label.Header().szTypeName, L"Turned");
    EXPECT_EQ(label.Header().nTypeId, 7u);
    EXPECT_EQ(shell.labelTypeShown, std::wstring(label.Type().szDesc));
    EXPECT_GE(shell.windowResets, 1);
    LabelGeometry g = {};
    // The default shell has the same model and head width, so working the geometry out directly
    // must give the label's own figures.
    ComputePrintGeometry(label.Type(), label.Header().nOrientation, 0, ORV_MODEL_B1, 384, &g, nullptr);
    EXPECT_EQ(label.Geometry().printWidth, g.printWidth);
    EXPECT_EQ(label.Geometry().printHeight, g.printHeight);

    // A code the catalogue lacks falls back to type 1.
    LABEL_DATA unknown = {};
    wcscpy(unknown.szLabelTypeCode, EncodeGroup(33, 44, false).c_str());
    // The fallback counts as success: the call returns true, and both the type and the header's
    // code are those of type 1, not the code asked for.
    EXPECT_TRUE(label.SetLabelType(&unknown));
    EXPECT_EQ(label.Type().wIdent, 1);
    EXPECT_EQ(std::wstring(label.Header().szTypeCode), kFirst);

    // Off screen nothing reaches the status bar or the window.
    ShellRecorder quiet;
    // A plain recorder without the settings store, so the type can only come from the fallback.
    Label offScreen(&quiet, nullptr, false);
    EXPECT_EQ(offScreen.Type().wIdent, 1);
    EXPECT_TRUE(quiet.labelTypeShown.empty());
    EXPECT_EQ(quiet.windowResets, 0);
}

TEST_F(LabelDocument, TypeThatNoCatalogueEntrySuppliesKeepsTheGeometry) {
    Label label(&shell, nullptr, false);
    const LabelGeometry before = label.Geometry();
    // Puts the former catalogue file back before the next fixture saves and replaces it. The
    // pointer is then null, so the reset in TearDown does nothing.
    catalogue_.reset();
    // This catalogue has type 7 but no type 1, so there is neither a match for the code nor a
    // fallback.
    CatalogueFixture empty({{7, kTurned + L";0;Turned"}});
    LABEL_DATA unknown = {};
    wcscpy(unknown.szLabelTypeCode, EncodeGroup(33, 44, false).c_str());
    // A failed change must leave the label usable: the old type and its geometry both stay.
    EXPECT_FALSE(label.SetLabelType(&unknown));
    EXPECT_EQ(label.Type().wIdent, 1);
    EXPECT_EQ(label.Geometry().printWidth, before.printWidth);
    EXPECT_EQ(label.Geometry().height, before.height);
}

TEST_F(LabelDocument, SlotsFillInOrderAndTheEleventhIsRefused) {
    std::unique_ptr<Label> label = WithProbes(10);
    EXPECT_EQ(label->ObjectCount(), 10);
    EXPECT_TRUE(label->Modified());
    EXPECT_EQ(label->AddObject(OBJ_FRAME, nullptr), nullptr);
    // Exactly one message: the ten objects that fitted raised none.
    EXPECT_EQ(shell.MessageIds(), std::vector<int>{IDS_LABEL_FULL});
    EXPECT_EQ(Ids(*label), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    label.reset();
    // Ten events also show that the refused eleventh was never created, since a probe made and
    // thrown away would have left its own entry.
    EXPECT_EQ(shell.Take().size(), 10u);  // every object freed once

    // Kinds without a class, on and off screen: no object, no message.
    Label onScreen(&shell, nullptr, true), offScreen(&shell, nullptr, false);
    for (int kind : {0, 5, 7, 9, -1}) {
        EXPECT_EQ(onScreen.AddObject(kind, nullptr), nullptr) << kind;
        EXPECT_EQ(offScreen.AddObject(kind, nullptr), nullptr) << kind;
    }
    for (int i = 0; i < 10; ++i) offScreen.AddObject(OBJ_FRAME, nullptr);
    // Cleared so that the check below concerns the refused eleventh object alone; off screen the
    // refusal is silent.
    shell.messages.clear();
    EXPECT_EQ(offScreen.AddObject(OBJ_FRAME, nullptr), nullptr);
    EXPECT_TRUE(shell.messages.empty());
    // Adding objects off screen does not mark the label as modified, unlike on screen.
    EXPECT_FALSE(offScreen.Modified());
}

TEST_F(LabelDocument, NewRectanglesAreAtLeast32DotsInsideThePrintableArea) {
    Label label(&shell, nullptr, false);
    const int pw = label.PrintWidth(), ph = label.PrintHeight();
    // The area must be large enough for the fixed rectangles below, which reach to 55.
    ASSERT_GT(pw, 60);
    ASSERT_GT(ph, 60);
    const struct {
        // The first is 10 dots wide and grows to the right: 10 + 32 = 42. The second is 40 by 45
        // and stays. The third lies in the far corner, so it is moved back to end at pw - 1 and
        // starts at pw - 1 - 32 = pw - 33.
        RECT in, out;
    } cases[] = {
        {{10, 10, 20, 15}, {10, 10, 42, 42}},
        {{10, 10, 50, 55}, {10, 10, 50, 55}},
        {{pw - 5, ph - 10, pw - 2, ph - 9}, {pw - 33, ph - 33, pw - 1, ph - 1}},
    };
    for (const auto& c : cases) {
        // All three go on the same label and the first two overlap, so this also shows that a
        // rectangle given by the caller is not moved away from other objects.
        LabelObject* object = label.AddObject(OBJ_FRAME, &c.in);
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(EqualRect(&object->device, &c.out)) << object->device.left << "," << object->device.top << ","
                                                        << object->device.right << "," << object->device.bottom;
    }
}

TEST_F(LabelDocument, DeleteClosesTheGapAndRebuildsTheMenu) {
    std::unique_ptr<Label> label = WithProbes(5);
    label->ClearLabelModified();
    // Clearing the modified bit sends each object a message, which is dropped here so that the
    // deletion's events stand alone.
    shell.Take();
    // Refusing the question must leave the object and the modified bit as they were.
    shell.answer = IDNO;
    label->DeleteLabelObject(3);
    EXPECT_EQ(label->ObjectCount(), 5);
    EXPECT_FALSE(label->Modified());
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].id, IDS_ASK_DELETE_ITEM);
    EXPECT_EQ(shell.messages[0].insert, L"S4008");
    shell.answer = IDYES;
    label->DeleteLabelObject(3);
    // Slot 3 held id 4; id 5 moves down from slot 4 to fill it, so the used slots stay without a
    // gap.
    EXPECT_EQ(Ids(*label), (std::vector<int>{1, 2, 3, 5, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(shell.Take(), std::vector<std::wstring>{L"#4 gone"});
    EXPECT_TRUE(label->Modified());
    ASSERT_EQ(shell.objectMenu.size(), 5u);  // the separator and four objects
    // Command 20300 is the separator and an object in slot n has 20301 + n, so the fourth object
    // has 20304.
    EXPECT_EQ(shell.objectMenu[0].command, 20300);
    EXPECT_EQ(shell.objectMenu[4].command, 20304);
    EXPECT_EQ(shell.objectMenu[4].text, L"&4 S4008");
    // Out of range and empty slots change nothing.
    int updates = shell.objectMenuUpdates;
    // Four objects fill slots 0 to 3: 4 and 9 are empty, -1 and 10 lie outside. The answer is
    // still yes, so only the check of the index can stop the deletion.
    for (int index : {-1, 4, 9, 10}) label->DeleteLabelObject(index);
    EXPECT_EQ(shell.objectMenuUpdates, updates);
    EXPECT_EQ(label->ObjectCount(), 4);
    // While a property sheet holds the objects nothing is asked or deleted.
    shell.messages.clear();
    label->HoldObjects();
    label->DeleteLabelObject(0);
    EXPECT_EQ(label->ObjectCount(), 4);
    EXPECT_TRUE(shell.messages.empty());
    // The same call works once the hold is released, and id 1 goes.
    label->ReleaseObjects();
    label->DeleteLabelObject(0);
    EXPECT_EQ(Ids(*label), (std::vector<int>{2, 3, 5, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(LabelDocument, ReorderingTable) {
    const struct {
        bool front;
        int index;
        std::vector<int> expect;
    } cases[] = {
        {true, 4, {1, 2, 3, 4, 5}},  // the last to the front: only the menu
        {true, 1, {1, 3, 4, 5, 2}},
        {false, 0, {1, 2, 3, 4, 5}},  // slot 0 to the back: only the menu
        {false, 3, {4, 1, 2, 3, 5}},
    };
    for (const auto& c : cases) {
        // Each case makes five new probes, so the ids have to start at 1 again to match the table.
        ProbeObject::counter = 0;
        std::unique_ptr<Label> label = WithProbes(5);
        label->ClearLabelModified();
        int updates = shell.objectMenuUpdates;
        // The front is the last used slot, not slot 9: from slot 1, id 2 goes to slot 4 and ids 3
        // to 5 each move down one. The back is slot 0: from slot 3, id 4 goes there and ids 1 to 3
        // each move up one.
        if (c.front)
            label->BringObjectToFront(c.index);
        else
            label->SendObjectToBack(c.index);
        std::vector<int> ids = Ids(*label);
        // Cuts off the five empty slots, which the table leaves out.
        ids.resize(5);
        EXPECT_EQ(ids, c.expect) << c.front << c.index;
        // One rebuild per call, even in the two cases where no object moves; those mark the label
        // as modified too.
        EXPECT_EQ(shell.objectMenuUpdates, updates + 1);
        EXPECT_TRUE(label->Modified());
    }
}

TEST_F(LabelDocument, SelectionFollowsTheObjectAndEndsTracking) {
    std::unique_ptr<Label> label = WithProbes(4);
    // As if slot 2 were being tracked; a selection has to set this to -1.
    shell.trackedSlot = 2;
    // The result is the slot selected before, or -1 when there was none.
    EXPECT_EQ(label->SelectLabelObject(1), -1);
    EXPECT_EQ(shell.trackedSlot, -1);
    EXPECT_EQ(label->SelectLabelObject(3), 1);
    // The old object is deselected before the new one is selected.
    EXPECT_EQ(shell.Take(), (std::vector<std::wstring>{L"#2 select", L"#2 deselect", L"#4 select"}));
    // Selecting the selected object again only selects it.
    EXPECT_EQ(label->SelectLabelObject(3), 3);
    EXPECT_EQ(shell.Take(), std::vector<std::wstring>{L"#4 select"});
    // An empty slot is no object.
    EXPECT_EQ(label->SelectLabelObject(7), 3);
    EXPECT_EQ(label->SelectedIndex(), -1);
    EXPECT_EQ(label->SelectedObject(), nullptr);
    // Sending the selected object to the back selects slot 0 again.
    label->SelectLabelObject(2);
    label->SendObjectToBack(2);
    // The selection holds on to the object, not the slot number: id 3 was selected in slot 2 and
    // is still the selected one in slot 0.
    EXPECT_EQ(label->SelectedIndex(), 0);
    EXPECT_EQ(IdAt(*label, 0), 3);
    // The selection follows an object brought to the front.
    label->BringObjectToFront(0);
    // With four objects the front is slot 3.
    EXPECT_EQ(label->SelectedIndex(), 3);
    EXPECT_EQ(IdAt(*label, 3), 3);
    // Deleting the selected object leaves no selection behind.
    label->DeleteLabelObject(3);
    EXPECT_EQ(label->SelectedObject(), nullptr);
    EXPECT_EQ(label->SelectedIndex(), -1);
}

TEST_F(LabelDocument, AnnouncedObjectsGetTheCreatedMessageAndAMenuItem) {
    Label label(&shell, nullptr, true);
    // Creating the label may already have counted here, so the checks below compare with these
    // values and not with 0.
    int repaints = shell.labelWindowRepaints, clears = shell.statusIconClears;
    ASSERT_NE(label.AddObjectToCurrentLabel(OBJ_FRAME, true, nullptr), nullptr);
    // Without the announcement the object gets no created message, but it is added to the menu all
    // the same.
    ASSERT_NE(label.AddObjectToCurrentLabel(OBJ_FRAME, false, nullptr), nullptr);
    EXPECT_EQ(shell.Take(), std::vector<std::wstring>{L"#1 msg20023"});
    // The separator and two objects; both additions count, announced or not.
    ASSERT_EQ(shell.objectMenu.size(), 3u);
    EXPECT_EQ(shell.objectMenu[1].text, L"&1 S4008");
    EXPECT_EQ(shell.objectMenu[2].command, 20302);
    EXPECT_GT(shell.labelWindowRepaints, repaints);
    EXPECT_GT(shell.statusIconClears, clears);
}

TEST_F(LabelDocument, SavedMessageInSlotOrderThenTheModifiedBitClears) {
    std::unique_ptr<Label> label = WithProbes(3);
    label->MarkLabelModified();
    label->ClearLabelModified();
    // One message per object, in the order of the slots, however often the label was marked
    // before.
    EXPECT_EQ(shell.Take(), (std::vector<std::wstring>{L"#1 msg20025", L"#2 msg20025", L"#3 msg20025"}));
    EXPECT_FALSE(label->Modified());
    // The type change recomputes every object.
    label->ChangeCurrentLabelType(nullptr);
    // Passing null for the type still recomputes each object once.
    EXPECT_EQ(shell.Take(), (std::vector<std::wstring>{L"#1 recompute", L"#2 recompute", L"#3 recompute"}));
}

TEST_F(LabelDocument, CopiesZeroOrBeyondWhatALabelTakesAreRefusedBeforeTheyAreStored) {
    Label label(&shell, nullptr, false);
    EXPECT_TRUE(label.SetCopies(4));
    // 1000 is the first number refused, since 999 is accepted below. The count of 4 must survive
    // all three attempts.
    for (uint32_t refused : {0u, 1000u, 99999u}) EXPECT_FALSE(label.SetCopies(refused)) << refused;
    EXPECT_EQ(label.Header().nCopies, 4u);
    EXPECT_TRUE(label.SetCopies(999));
    EXPECT_EQ(label.Header().nCopies, 999u);
}

TEST_F(LabelDocument, TitleAndClear) {
    shell.strings[IDS_UNTITLED] = L"(untitled)";
    shell.programTitle = L"Label Designer";
    // Clear gives the new header its flags and orientation from these two settings, checked below
    // as 0x1040 and 1.
    shell.store.settings.gen.dwFlags = 0x1040;
    shell.store.settings.gen.bPortrait = 1;
    std::unique_ptr<Label> label = WithProbes(3);
    label->SetCurrentLabelName(L"Parcel");
    EXPECT_EQ(shell.title, L"Parcel - Label Designer");
    // A null name leaves the name and the title as they are.
    label->SetCurrentLabelName(nullptr);
    EXPECT_EQ(shell.title, L"Parcel - Label Designer");
    // Copies, contact, selection and address button are all set away from their cleared state, so
    // that each check after Clear proves a change.
    label->Header().nCopies = 5;
    label->EnsureContact();
    label->SelectLabelObject(1);
    shell.addressButton = false;
    const LabelGeometry before = label->Geometry();
    EXPECT_EQ(label->Clear(false), 1);
    EXPECT_EQ(label->ObjectCount(), 0);
    EXPECT_EQ(label->Contact(), nullptr);
    EXPECT_EQ(label->SelectedObject(), nullptr);
    EXPECT_EQ(label->Header().nCopies, 1u);
    EXPECT_EQ(label->Header().nOrientation, 1u);
    EXPECT_EQ(label->Header().dwFlags, 0x1040u);  // the notice flags; modified cleared
    EXPECT_EQ(label->Header().szName[0], 0);
    EXPECT_EQ(shell.title, L"(untitled) - Label Designer");
    EXPECT_TRUE(shell.objectMenu.empty());
    EXPECT_TRUE(shell.addressButton);
    EXPECT_EQ(label->Geometry().printWidth, before.printWidth);  // the type stays
}

TEST_F(LabelDocument, DescriptionForListsTable) {
    DocumentShell real;
    // The sources are tried in order: the stored name, then the contact, then the bar code's text.
    // A company stands in brackets after a person's name and without them on its own. A contact
    // whose fields are all empty is passed over, as the CODE 39 case shows.
    const struct {
        const wchar_t* name;
        const wchar_t* first;
        const wchar_t* last;
        const wchar_t* company;
        const wchar_t* barcode;
        // In characters, with the closing zero: size 4 leaves room for ABC, size 9 for the eight
        // characters of "A rather".
        int size;
        const wchar_t* expect;
    } cases[] = {
        {L"Stored name", L"Ann", L"Lee", L"Acme", L"123", 256, L"Stored name"},
        {L"", L"Ann", L"Lee", L"Acme", L"123", 256, L"Ann Lee (Acme)"},
        {L"", L"", L"Lee", L"", nullptr, 256, L"Lee"},
        {L"", L"Ann", L"", L"Acme", nullptr, 256, L"Ann (Acme)"},
        {L"", L"", L"", L"Acme", nullptr, 256, L"Acme"},
        {L"", L"", L"", L"", L"CODE 39", 256, L"CODE 39"},
        {L"", nullptr, nullptr, nullptr, L"ABCDEF", 4, L"ABC"},
        {L"", nullptr, nullptr, nullptr, nullptr, 256, L""},
        {L"A rather long label name", nullptr, nullptr, nullptr, nullptr, 9, L"A rather"},
    };
    for (const auto& c : cases) {
        Label label(&real, nullptr, false);
        CopyTextField(label.Header().szName, 52, c.name);
        // Null here means no contact record at all, while an empty string makes a record with an
        // empty field. Last name and company must be given whenever the first name is.
        if (c.first) {
            ContactRecord* contact = label.EnsureContact();
            contact->SetField(CF_FIRST_NAME, c.first);
            contact->SetField(CF_LAST_NAME, c.last);
            contact->SetField(CF_COMPANY, c.company);
        }
        if (c.barcode) {
            static_cast<BarcodeObject*>(label.AddObject(OBJ_BARCODE, nullptr))->SetText(c.barcode);
        }
        wchar_t out[256];
        label.GetDescription(out, c.size);
        EXPECT_EQ(std::wstring(out), c.expect);
    }
}

TEST_F(LabelDocument, TakingOverAStoredLabel) {
    Label label(&shell, nullptr, false);
    LabelObject* a = label.AddObject(OBJ_FRAME, nullptr);
    LabelObject* b = label.AddObject(OBJ_FRAME, nullptr);
    // Set to show that a selection stored with an object is dropped when the label takes it over.
    b->header.fSelected = 1;
    LibraryObject* slots[LIBRARY_OBJECT_SLOTS] = {};
    // The gaps close and the stored order holds: slot 2 becomes 0 and slot 7 becomes 1, the
    // reverse of the order in which the two were added.
    slots[2] = b;  // stored in slots 2 and 7
    slots[7] = a;
    LabelHeader stored = {};
    stored.nSize = 500;
    CopyTextField(stored.szName, 52, L"Stored");
    // The contact, object and text fields carry values left from when the label was stored. They
    // refer to nothing now, so all of them must come out as 0.
    stored.pContact = 1;
    stored.pObjects[2] = OBJ_FRAME;
    stored.hSavedText = 0x1234;
    std::unique_ptr<ContactRecord> contact(new ContactRecord());
    // Kept because the unique pointer is empty after the move; it shows that the label holds this
    // very record and not a copy.
    ContactRecord* raw = contact.get();
    label.TakeStored(stored, std::move(contact), slots);
    EXPECT_EQ(label.At(0), b);
    EXPECT_EQ(label.At(1), a);
    EXPECT_EQ(b->Slot(), 0);
    EXPECT_EQ(a->Slot(), 1);
    EXPECT_EQ(b->header.fSelected, 0u);
    EXPECT_EQ(label.Contact(), raw);
    EXPECT_STREQ(label.Header().szName, L"Stored");
    EXPECT_EQ(label.Header().pContact, 0u);
    EXPECT_EQ(label.Header().pObjects[2], 0u);
    EXPECT_EQ(label.Header().hSavedText, 0u);
}

}  // namespace
