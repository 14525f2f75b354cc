// Named formats and the library commands over real label libraries: applying
// a format (contact record and address text kept, names without regard to
// case), copying formats, the default formats merged in at start-up (asked
// only when one is missing, a damaged default library reported), storing,
// loading and deleting the current label and choosing a library file.
#include <memory>

#include "Formats.h"
#include "FormatsFixture.h"
#include "Label.h"
#include "LabelFileDialogs.h"
#include "LibraryCommands.h"
#include "LibraryMaintenance.h"
#include "ObjectTestKit.h"
#include "OrvBoxRecorder.h"
#include "OrvStorage.h"
#include "Text.h"

namespace {

// Calls the format and label commands directly, without their dialogs, and checks the label in
// memory, the messages kept by the shell and the library file. A test stores formats with
// AddFormat, makes a label current with ScreenLabel, runs a command and then compares object
// kinds, address text and contact record. Where a command has to leave a library alone, the file's
// bytes are compared before and after. The default formats library lies in the program's own
// folder, outside the temporary one, so the fixture removes it around each test.
TextObject* AddressText(Label& label) { return dynamic_cast<TextObject*>(label.FindAddressText()); }

std::wstring AddressTextOf(Label& label) {
    TextObject* t = AddressText(label);
    return t ? t->GetText(1000) : L"<none>";
}

std::vector<int> Kinds(Label& label) {
    std::vector<int> kinds;
    // Goes by slot and skips the empty ones, so a comparison with the result checks the order of
    // the objects as well as their kinds.
    for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot)
        if (label.At(slot)) kinds.push_back(label.At(slot)->Kind());
    return kinds;
}

// Adds the path of the default formats library to the shared fixture, together with helpers to
// read a library's format names and to make a current label.
class Formats : public FormatsFixture {
protected:
    void SetUp() override {
        FormatsFixture::SetUp();
        defaultPath_ = orvtest::ProgramDir() + DEFAULT_FORMATS_LIBRARY;
        // A default library left over in the program folder would give UpdateDefaultFormats
        // something to copy. Usually there is none, so the result is not looked at.
        DeleteFileW(defaultPath_.c_str());
    }
    void TearDown() override {
        DeleteFileW(defaultPath_.c_str());
        FormatsFixture::TearDown();
    }
    // Lists the names in entry order, spelled as they are stored. Entries without the in-use flag
    // are passed over, since Count takes in more than the entries in use.
    std::vector<std::wstring> FormatNames(const std::wstring& path) {
        std::vector<std::wstring> names;
        Library lib(path.c_str(), LIBRARY_FORMATS);
        EXPECT_TRUE(lib.Open(true));
        for (int i = 0; i < lib.Count(); ++i)
            if (lib.Entry(i)->flags & LIBENTRY_INUSE) names.push_back(lib.Entry(i)->name);
        return names;
    }
    // The label on screen: an address text with a contact record behind it.
    std::unique_ptr<Label> ScreenLabel() {
        std::unique_ptr<Label> label(new Label(&shell, nullptr, true));
        label->Clear(true);
        // The line break is given here as a lone \r and is read back by the tests as \r\n.
        AddressText(*label)->Editor()->SetText(L"Ann Smith\r12 Main St");
        label->EnsureContact()->SetField(CF_CITY, L"Springfield");
        label->AddObject(OBJ_FRAME, nullptr);
        CopyTextField(label->Header().szName, LIBRARY_NAME_CHARS, L"Smith");
        // current does not own the label, so the caller must hold the returned pointer for as long
        // as commands run.
        current = label.get();
        return label;
    }

    std::wstring defaultPath_;
};

TEST_F(Formats, ApplyKeepsContactAndAddressTextAndFindsNamesWithoutCase) {
    AddFormat(path_, L"Big Parcel", {OBJ_FORMAT_TEXT, OBJ_ADDRESS_TEXT, OBJ_BARCODE}, 47);
    auto label = ScreenLabel();
    // The name is given in another case than the stored "Big Parcel".
    EXPECT_TRUE(ApplyFormat(label.get(), nullptr, L"big PARCEL"));
    EXPECT_EQ(Kinds(*label), (std::vector<int>{OBJ_FORMAT_TEXT, OBJ_ADDRESS_TEXT, OBJ_BARCODE}));
    // The text is the label's own, not the "Format text" that AddFormat stored with the format.
    EXPECT_EQ(AddressTextOf(*label), L"Ann Smith\r\n12 Main St");
    ASSERT_NE(label->Contact(), nullptr);
    EXPECT_STREQ(label->Contact()->address[CF_CITY], L"Springfield");
    // Applying a format takes the label's name away; "Smith" is gone although the contact record
    // and the text stay.
    EXPECT_STREQ(label->Header().szName, L"");
    // Remembers the format as the library spells it, not as the caller did.
    EXPECT_STREQ(label->DesignerSettings().gen.szLastFormat, L"Big Parcel");
    EXPECT_TRUE(label->Modified());
    EXPECT_EQ(label->Header().nFormatIcon, 47u);
}

// Looks for a name that is not stored, then an empty name, then a stored name without a library.
// The label must come through all three as it was.
TEST_F(Formats, AMissingFormatLeavesTheLabel) {
    AddFormat(path_, L"Big", {OBJ_ADDRESS_TEXT}, 3);
    auto label = ScreenLabel();
    EXPECT_FALSE(ApplyFormat(label.get(), nullptr, L"Small"));
    EXPECT_FALSE(ApplyFormat(label.get(), nullptr, L""));
    EXPECT_EQ(Kinds(*label), (std::vector<int>{OBJ_ADDRESS_TEXT, OBJ_FRAME}));
    EXPECT_EQ(AddressTextOf(*label), L"Ann Smith\r\n12 Main St");
    EXPECT_STREQ(label->Header().szName, L"Smith");
    // Without a current library nothing is looked up.
    shell.SetLibraryPath(L"");
    EXPECT_FALSE(ApplyFormat(label.get(), nullptr, L"Big"));
}

// A format whose stream is damaged is reported once, and the label (maybe
// not saved yet) keeps everything it had.
TEST_F(Formats, AFormatThatCannotBeReadLeavesTheLabel) {
    AddFormat(path_, L"Damaged", {OBJ_FRAME, OBJ_ADDRESS_TEXT, OBJ_BARCODE}, 3);
    {
        orv::ComPtr<IStorage> root, formats, format;
        ASSERT_HRESULT_SUCCEEDED(orv::stg::OpenRoot(path_.c_str(), orv::stg::Open::TransactedReadWrite, &root));
        ASSERT_HRESULT_SUCCEEDED(orv::stg::OpenStorage(root.Get(), L"Formats", true, &formats));
        ASSERT_HRESULT_SUCCEEDED(orv::stg::OpenStorage(formats.Get(), L"00000 Damaged", true, &format));
        const char cut[] = "short";
        // Puts six bytes, the word and its closing zero, in place of the stream's contents, so the
        // index still finds the format but it cannot be read.
        ASSERT_HRESULT_SUCCEEDED(orv::stg::WriteStream(format.Get(), L"0001", cut, sizeof cut));
        // The commits go from the inner storage outwards. Each one hands its changes to the
        // storage around it, and only the root's commit puts them into the file.
        ASSERT_HRESULT_SUCCEEDED(orv::stg::Commit(format.Get()));
        ASSERT_HRESULT_SUCCEEDED(orv::stg::Commit(formats.Get()));
        ASSERT_HRESULT_SUCCEEDED(orv::stg::Commit(root.Get()));
    }
    auto label = ScreenLabel();
    // Kept before the call, because a failed format must not mark the label as changed either.
    const bool modified = label->Modified();
    OrvBoxRecorder boxes;
    EXPECT_FALSE(ApplyFormat(label.get(), nullptr, L"Damaged"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, 104);
    EXPECT_EQ(Kinds(*label), (std::vector<int>{OBJ_ADDRESS_TEXT, OBJ_FRAME}));
    EXPECT_EQ(AddressTextOf(*label), L"Ann Smith\r\n12 Main St");
    ASSERT_NE(label->Contact(), nullptr);
    EXPECT_STREQ(label->Contact()->address[CF_CITY], L"Springfield");
    EXPECT_STREQ(label->Header().szName, L"Smith");
    EXPECT_EQ(label->Modified(), modified);
    // A format that was not applied is not remembered as the last one.
    EXPECT_STREQ(label->DesignerSettings().gen.szLastFormat, L"");
}

TEST_F(Formats, ALabelWithoutAddressTextKeepsItsBufferForTheNextFormat) {
    AddFormat(path_, L"Frame only", {OBJ_FRAME}, 4);
    AddFormat(path_, L"Address", {OBJ_FRAME, OBJ_ADDRESS_TEXT}, 5);
    auto label = ScreenLabel();
    // The address text leaves with the first format and comes back with the second.
    ASSERT_TRUE(ApplyFormat(label.get(), nullptr, L"Frame only"));
    EXPECT_EQ(Kinds(*label), std::vector<int>{OBJ_FRAME});
    // With no address text object to hold it, the text is kept aside on the label.
    EXPECT_NE(label->SavedText(), nullptr);
    // The second time there is no address text to put aside, and that must not wipe out the text
    // already kept.
    ASSERT_TRUE(ApplyFormat(label.get(), nullptr, L"Frame only"));
    ASSERT_TRUE(ApplyFormat(label.get(), nullptr, L"Address"));
    EXPECT_EQ(Kinds(*label), (std::vector<int>{OBJ_FRAME, OBJ_ADDRESS_TEXT}));
    EXPECT_EQ(AddressTextOf(*label), L"Ann Smith\r\n12 Main St");
    EXPECT_STREQ(label->Contact()->address[CF_CITY], L"Springfield");
}

TEST_F(Formats, TransferCopiesAFormatAndReplacesOneOfItsName) {
    const std::wstring other = NewLibrary(L"Other.ovl");
    AddFormat(path_, L"Return", {OBJ_RETURN_ADDRESS, OBJ_ADDRESS_TEXT}, 7);
    // The target holds the same name in capitals, with other objects and icon 9, so the copy meets
    // an entry it has to replace.
    AddFormat(other, L"RETURN", {OBJ_FRAME}, 9);
    {
        // The block ends the life of both libraries, so the checks below read the target from its
        // file through a new object.
        Library source(path_.c_str(), LIBRARY_FORMATS), target(other.c_str(), LIBRARY_FORMATS);
        ASSERT_TRUE(source.Open(true));
        ASSERT_TRUE(target.Open(false));
        EXPECT_TRUE(TransferFormat(&source, &target, L"Return"));
        EXPECT_FALSE(TransferFormat(&source, &target, L"Nothing"));
    }
    // One entry is left, with the spelling of the source.
    EXPECT_EQ(FormatNames(other), std::vector<std::wstring>{L"Return"});
    Library back(other.c_str(), LIBRARY_FORMATS);
    ASSERT_TRUE(back.Open(true));
    Label label(&shell, nullptr, false);
    label.Clear(false);
    ASSERT_TRUE(back.ReadLabel(L"Return", &label));
    EXPECT_EQ(Kinds(label), (std::vector<int>{OBJ_RETURN_ADDRESS, OBJ_ADDRESS_TEXT}));
    EXPECT_EQ(label.Header().nFormatIcon, 7u);
    bool logged = false;
    // Looks for the complete line anywhere in the log, as other lines may stand around it.
    for (const auto& line : shell.log) logged = logged || line.text == L"TransferFormat 'Nothing' failed.\n";
    EXPECT_TRUE(logged);
}

// Two of the three default formats are already in the user's library under other spellings, so
// only "Gamma" is missing.
TEST_F(Formats, DefaultFormatsThatAreMissingAreCopiedAfterAsking) {
    const std::wstring defaults = NewLibrary(DEFAULT_FORMATS_LIBRARY);
    AddFormat(defaults, L"Alpha", {OBJ_FRAME}, 2);
    AddFormat(defaults, L"beta", {OBJ_FRAME}, 3);
    AddFormat(defaults, L"Gamma", {OBJ_ADDRESS_TEXT, OBJ_BARCODE}, 4);
    // The default library is put together in the temporary folder and then copied to the place
    // where the program looks for it.
    ASSERT_TRUE(CopyFileW(defaults.c_str(), defaultPath_.c_str(), FALSE));
    AddFormat(path_, L"ALPHA", {OBJ_BARCODE}, 20);
    AddFormat(path_, L"Beta", {OBJ_BARCODE}, 21);
    auto label = ScreenLabel();
    // Taken after the last AddFormat, so that any difference found later comes from
    // UpdateDefaultFormats.
    const std::vector<unsigned char> before = orvtest::ReadFileBytes(path_);

    shell.answer = IDNO;
    UpdateDefaultFormats();
    EXPECT_EQ(shell.MessageIds(), std::vector<int>{IDS_ASK_COPY_DEFAULT_FORMATS});
    EXPECT_EQ(shell.messages.back().insert, path_);
    // After No, not a byte of the user's library may differ.
    EXPECT_EQ(orvtest::ReadFileBytes(path_), before);

    shell.answer = IDYES;
    // The refusal is not remembered: the same question comes up a second time.
    UpdateDefaultFormats();  // asked again
    EXPECT_EQ(shell.MessageIds(), (std::vector<int>{IDS_ASK_COPY_DEFAULT_FORMATS, IDS_ASK_COPY_DEFAULT_FORMATS}));
    // "ALPHA" and "Beta" keep the user's spelling, and "Gamma" is added behind them.
    EXPECT_EQ(FormatNames(path_), (std::vector<std::wstring>{L"ALPHA", L"Beta", L"Gamma"}));
    // The copying must leave the current label as it was, name, objects and text.
    EXPECT_STREQ(label->Header().szName, L"Smith");
    EXPECT_EQ(Kinds(*label), (std::vector<int>{OBJ_ADDRESS_TEXT, OBJ_FRAME}));
    EXPECT_EQ(AddressTextOf(*label), L"Ann Smith\r\n12 Main St");
    {
        Library lib(path_.c_str(), LIBRARY_FORMATS);
        ASSERT_TRUE(lib.Open(true));
        // No entry under the parking name may remain in the library once the copying is done.
        EXPECT_LT(lib.FindLabel(FORMAT_PARKING_NAME), 0);
        EXPECT_EQ(lib.Entry(lib.FindLabel(L"alpha"))->icon, 20);  // kept, not replaced
    }

    // Everything there: no question and nothing written.
    const std::vector<unsigned char> complete = orvtest::ReadFileBytes(path_);
    UpdateDefaultFormats();
    // The shell gathers its messages over the whole test, so the count staying at 2 means that no
    // third question was asked.
    EXPECT_EQ(shell.MessageIds().size(), 2u);
    EXPECT_EQ(orvtest::ReadFileBytes(path_), complete);
}

TEST_F(Formats, TheDefaultLibraryAsTheUsersOwnIsLeftAlone) {
    AddFormat(path_, L"Only", {OBJ_FRAME}, 2);
    ASSERT_TRUE(CopyFileW(path_.c_str(), defaultPath_.c_str(), FALSE));
    // From here on the user's library and the default library are one and the same file.
    shell.SetLibraryPath(defaultPath_);
    const std::vector<unsigned char> before = orvtest::ReadFileBytes(defaultPath_);
    OrvBoxRecorder boxes;
    UpdateDefaultFormats();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(orvtest::ReadFileBytes(defaultPath_), before);
}

TEST_F(Formats, ADamagedDefaultLibraryIsReportedAndChangesNothing) {
    AddFormat(path_, L"Mine", {OBJ_FRAME}, 2);
    auto label = ScreenLabel();
    const std::vector<unsigned char> before = orvtest::ReadFileBytes(path_);
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"not a compound file", std::vector<unsigned char>(4096, 0x5A)},
        {"a cut compound file",
         [&] {
             // Half of a good library: it begins like a real compound file but ends too early,
             // unlike the first case, which has no valid beginning either.
             std::vector<unsigned char> b = before;
             b.resize(b.size() / 2);
             return b;
         }()},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(orvtest::WriteFileBytes(defaultPath_, c.bytes.data(), c.bytes.size()));
        // A new recorder for each case, so a box from the first cannot count for the second.
        OrvBoxRecorder boxes;
        UpdateDefaultFormats();
        EXPECT_FALSE(boxes.empty()) << c.what;
        // The damage is reported in a box, and the question about copying is not asked.
        EXPECT_TRUE(shell.messages.empty()) << c.what;
        EXPECT_EQ(orvtest::ReadFileBytes(path_), before) << c.what;
    }
    EXPECT_STREQ(label->Header().szName, L"Smith");
}

TEST_F(Formats, SaveLoadAndDeleteTheCurrentLabel) {
    auto label = ScreenLabel();
    // Marks the label as changed, so that finding it unmodified later shows that saving cleared
    // the mark.
    label->MarkLabelModified();
    // With the library locked, saving is refused with a message and the file stays as it was.
    shell.settings->settings.gen.bLibraryLocked = 1;
    const std::vector<unsigned char> before = orvtest::ReadFileBytes(path_);
    EXPECT_FALSE(SaveLabelToLibrary());
    EXPECT_EQ(shell.MessageIds(), std::vector<int>{IDS_LIBRARY_READ_ONLY});
    EXPECT_EQ(orvtest::ReadFileBytes(path_), before);
    shell.settings->settings.gen.bLibraryLocked = 0;

    EXPECT_TRUE(SaveLabelToLibrary());
    EXPECT_FALSE(label->Modified());
    // The label was stored as "Smith"; loading finds it without regard to case, with its contact
    // record.
    EXPECT_TRUE(LoadCurrentLabelFromLibrary(nullptr, L"SMITH"));
    EXPECT_EQ(AddressTextOf(*label), L"Ann Smith\r\n12 Main St");
    EXPECT_STREQ(label->Contact()->address[CF_CITY], L"Springfield");

    EXPECT_FALSE(LoadCurrentLabelFromLibrary(nullptr, L"Nobody"));
    // Loading a name that is not there fails and leaves the label empty, not with the objects it
    // had before.
    EXPECT_EQ(label->ObjectCount(), 0);

    EXPECT_TRUE(DeleteLabelByName(L"Smith"));
    Library lib(path_.c_str(), LIBRARY_LABELS);
    ASSERT_TRUE(lib.Open(true));
    EXPECT_LT(lib.FindLabel(L"Smith"), 0);

    label->Header().szName[0] = 0;  // an unnamed label is not stored
    EXPECT_FALSE(SaveLabelToLibrary());
}

// Tries a missing file first and then a real library that holds a button table of its own.
TEST_F(Formats, ChoosingALibraryLoadsItsButtonsAndPutsItFirst) {
    const std::wstring other = NewLibrary(L"Chosen.ovl");
    {
        Library lib(other.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Open(false));
        FORMATBUTTONTABLE table = {};
        EXPECT_TRUE(SetFormatButton(table, 3, L"Parcel", 12));
        // Stores the table in the other library only; the buttons in memory are still empty, so
        // "Parcel" on button 3 can come from nowhere else.
        ASSERT_TRUE(lib.WriteStream(LIBRARY_TBFORMATS_STREAM, &table, sizeof table));
    }
    EXPECT_FALSE(ChooseLibraryFile((folder_ + L"Missing.ovl").c_str()));
    EXPECT_EQ(shell.MessageIds(), std::vector<int>{IDS_CANNOT_OPEN_FILE});
    // After the failure the settings still name the earlier library.
    EXPECT_EQ(std::wstring(shell.settings->settings.gen.szLibrary), path_);

    EXPECT_TRUE(ChooseLibraryFile(other.c_str()));
    EXPECT_EQ(std::wstring(shell.settings->settings.gen.szLibrary), other);
    EXPECT_STREQ(buttons.Table().entry[3].name, L"Parcel");
    EXPECT_EQ(buttons.Table().entry[3].icon, 12u);
    void* config = XmlConfigOpen(nullptr);
    XmlConfigRead(config, nullptr);
    wchar_t first[ORV_MAX_PATH] = {};
    // The first place in the list of libraries is stored under the name "1".
    GetKdiConfigStringEx(config, LIBRARY_MRU_KEY, L"1", first, ORV_MAX_PATH);
    XmlConfigClose(config);
    EXPECT_EQ(std::wstring(first), other);
}

}  // namespace
