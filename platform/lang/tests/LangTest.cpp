// The language modules: every listed string id has a text in each module,
// the accelerators, cursors and bitmaps load, and the language choice finds
// and uses ORV32DEU.DLL.
#include "OrvTest.h"
#include "orvutil.h"
#include "OrvHandle.h"
#include "LangResources.h"
#include "OrvStrings.h"
#include "PictureCheck.h"

#include <algorithm>
#include <cwctype>
#include <set>
#include <string>
#include <vector>

namespace {

struct Id {
    const char* name;
    int id;
};
#define ORV_LIST_ENTRY(name, id) {#name, id},
const Id kIds[] = {ORV_STRING_IDS(ORV_LIST_ENTRY)};

class LanguageModule : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        enu_.reset(LoadLibraryW((orvtest::ProgramDir() + L"ORV32ENU.DLL").c_str()));
        deu_.reset(LoadLibraryW((orvtest::ProgramDir() + L"ORV32DEU.DLL").c_str()));
    }
    static void TearDownTestSuite() {
        enu_.reset();
        deu_.reset();
    }
    static orv::UniqueModule enu_, deu_;
};
orv::UniqueModule LanguageModule::enu_;
orv::UniqueModule LanguageModule::deu_;

// The inserts of a message template (%1, %1!d!, %n), sorted: a translation
// that loses or changes one breaks the formatting of its message.
std::vector<std::wstring> Inserts(const wchar_t* text) {
    std::vector<std::wstring> found;
    for (const wchar_t* p = wcschr(text, L'%'); p; p = wcschr(p, L'%')) {
        const wchar_t* end = p + 1;
        while (iswdigit(*end)) ++end;
        if (end == p + 1 && *end == L'n') ++end;
        if (end > p + 1 && *end == L'!' && wcschr(end + 1, L'!')) end = wcschr(end + 1, L'!') + 1;
        found.emplace_back(p, end);
        p = end;
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Every language module carries every listed id in its own language, with
// the English text's inserts: an id missing from a translation would show
// the replacement text instead.
TEST_F(LanguageModule, EveryListedIdHasATextInEveryModule) {
    ASSERT_EQ(sizeof kIds / sizeof kIds[0], (size_t)ORV_STRING_COUNT);
    const struct {
        const char* file;
        HMODULE module;
    } modules[] = {{"ORV32ENU.DLL", enu_.get()}, {"ORV32DEU.DLL", deu_.get()}};
    for (const auto& m : modules) {
        ASSERT_NE(m.module, nullptr) << m.file;
        int missing = 0;
        for (const Id& s : kIds) {
            const wchar_t* text = nullptr;
            int len = LoadStringW(m.module, (UINT)s.id, (LPWSTR)&text, 0);  // read-only pointer form
            wchar_t buf[ORV_STRING_BUFFER_CHARS];
            int copied = LoadStringW(m.module, (UINT)s.id, buf, ORV_STRING_BUFFER_CHARS);
            if (len <= 0 || copied <= 0 || buf[0] == 0) {
                ADD_FAILURE() << m.file << ": " << s.name << " (" << s.id << ") has no text";
                ++missing;
                continue;
            }
            wchar_t english[ORV_STRING_BUFFER_CHARS] = {};
            LoadStringW(enu_.get(), (UINT)s.id, english, ORV_STRING_BUFFER_CHARS);
            EXPECT_EQ(Inserts(buf), Inserts(english)) << m.file << ": " << s.name << " (" << s.id << ")";
        }
        EXPECT_EQ(missing, 0) << m.file;
    }
}

TEST_F(LanguageModule, LibraryTextsComeFromTheModule) {
    HINSTANCE old = SetResourceModule(enu_.get());
    wchar_t expected[ORV_STRING_BUFFER_CHARS];
    LoadStringW(enu_.get(), 3020, expected, ORV_STRING_BUFFER_CHARS);
    EXPECT_STREQ(GetResourceString(3020), expected);
    // The missing-id template takes an int insert.
    EXPECT_STREQ(GetResourceString(65000), L"Text 65000 is missing from the language module.");
    EXPECT_STREQ(GetFormattedResourceString(105, L"X.DLL"), L"The module X.DLL cannot be loaded.");
    SetResourceModule(old);
}

// Texts the dialogs' tables give word for word, where the id and the place
// are easy to confuse.
TEST_F(LanguageModule, QuotedDialogTexts) {
    ASSERT_NE(enu_.get(), nullptr);
    const struct {
        int id;
        const wchar_t* text;
    } quoted[] = {
        {12503, L"Left"},
        {12504, L"Right"},
        {12505, L"Darkness"},
        {12507, L"Lighter"},
        {12508, L"Darker"},
        {12406, L"Add Printer..."},
        {12607, L"0\u00b0"},
        {12610, L"270\u00b0"},
        {13301, L"Rename Label"},
        {16003, L"Open Label"},
        {16010, L"Print Label"},
        {12008, L"Source of Contact Information"},
        {18000, L"Select Rows for Import / Print"},
        {18008, L"Select categories:"},
    };
    for (const auto& q : quoted) {
        wchar_t buf[ORV_STRING_BUFFER_CHARS] = L"";
        LoadStringW(enu_.get(), (UINT)q.id, buf, ORV_STRING_BUFFER_CHARS);
        EXPECT_STREQ(buf, q.text) << q.id;
    }
}

TEST_F(LanguageModule, AcceleratorsCursorsAndBitmaps) {
    ASSERT_NE(enu_.get(), nullptr);
    std::set<int> listed;
    for (const Id& s : kIds) listed.insert(s.id);
    for (HMODULE module : {enu_.get(), deu_.get()}) {
        HACCEL accel = LoadAcceleratorsW(module, L"ORVAccel");
        ASSERT_NE(accel, nullptr);
        ACCEL table[64];
        int n = CopyAcceleratorTableW(accel, table, 64);
        EXPECT_GE(n, 5);
        for (int i = 0; i < n; ++i) EXPECT_TRUE(listed.count(table[i].cmd)) << "accelerator command " << table[i].cmd;
        for (int id : {IDCUR_INSERT_TEXT, IDCUR_INSERT_ADDRESS, IDCUR_INSERT_PICTURE, IDCUR_INSERT_BARCODE,
                       IDCUR_INSERT_RETURN_ADDRESS, IDCUR_INSERT_FRAME})
            EXPECT_NE(LoadCursorW(module, MAKEINTRESOURCEW(id)), nullptr) << id;
        // Cells: the highest image index a toolbar uses, plus one (the tools
        // toolbar's web button is image 19, format icon numbers reach 62).
        struct Strip {
            int id, cellWidth, height, cells;
        } strips[] = {
            {IDB_TOOLS, 22, 20, 20}, {IDB_TEXT_EDIT, 22, 20, 7}, {IDB_PRINT, 33, 30, 2}, {IDB_FORMATS, 22, 20, 63}};
        for (const Strip& s : strips) {
            orv::UniqueBitmap bmp(LoadBitmapW(module, MAKEINTRESOURCEW(s.id)));
            ASSERT_TRUE(bmp) << s.id;
            BITMAP bm;
            GetObjectW(bmp.get(), sizeof bm, &bm);
            EXPECT_EQ(bm.bmHeight, s.height) << s.id;
            EXPECT_EQ(bm.bmWidth % s.cellWidth, 0) << s.id;
            EXPECT_GE(bm.bmWidth / s.cellWidth, s.cells) << s.id;
        }
    }
}

// Every cell of the toolbar strips is a drawn icon of its own, never a
// stand-in; format icon 0 is the empty button and stays clear.
TEST_F(LanguageModule, ToolbarStripsHoldDrawnIcons) {
    const COLORREF purple = RGB(128, 0, 128);
    const struct {
        int id, cellWidth;
    } strips[] = {{IDB_TOOLS, 22}, {IDB_TEXT_EDIT, 22}, {IDB_PRINT, 33}, {IDB_FORMATS, 22}};
    for (HMODULE module : {enu_.get(), deu_.get()}) {
        ASSERT_NE(module, nullptr);
        for (const auto& s : strips) {
            orv::UniqueBitmap bmp(LoadBitmapW(module, MAKEINTRESOURCEW(s.id)));
            ASSERT_TRUE(bmp) << s.id;
            const picture::Pixels strip = picture::Grab(bmp.get());
            std::vector<std::vector<COLORREF>> seen;
            for (int cell = 0; cell < strip.width / s.cellWidth; ++cell) {
                const picture::Pixels p = strip.Crop(cell * s.cellWidth, 0, s.cellWidth, strip.height);
                if (s.id == IDB_FORMATS && cell == 0) {
                    EXPECT_EQ(0, picture::DistinctColours(p, purple)) << "the empty format icon";
                    continue;
                }
                EXPECT_TRUE(picture::LooksDrawn(p, purple))
                    << "bitmap " << s.id << " cell " << cell << ": " << picture::DistinctColours(p, purple)
                    << " colours, a flat area of " << picture::LargestFlatArea(p, purple) << " pixels";
                EXPECT_EQ(std::find(seen.begin(), seen.end(), p.rgb), seen.end())
                    << "bitmap " << s.id << " cell " << cell << " repeats an earlier cell";
                seen.push_back(p.rgb);
            }
        }
    }
}

TEST_F(LanguageModule, LanguageChoiceFindsTheGermanModule) {
    wchar_t out[ORV_MAX_PATH], lang[8] = L"DEU";
    ASSERT_EQ(GetLocalFileName(out, orvtest::ProgramDir().c_str(), L"ORV32", lang, L"DLL"), 1);
    EXPECT_EQ(std::wstring(out), orvtest::ProgramDir() + L"ORV32DEU.DLL");
    EXPECT_STREQ(lang, L"DEU");

    orv::UniqueModule german(LoadLocalLibrary(lang, L"ORV32", orvtest::ProgramDir().c_str(), nullptr));
    ASSERT_TRUE(german);
    HINSTANCE old = SetResourceModule(german.get());
    EXPECT_STREQ(GetResourceString(7001), L"Abbrechen");
    EXPECT_STREQ(GetResourceString(104), L"Das Etikett kann nicht aus der Bibliothek gelesen werden.");
    // An id the module lacks names itself through the module's string 101.
    EXPECT_STREQ(GetResourceString(65000), L"Text 65000 fehlt im Sprachmodul.");
    SetResourceModule(old);
    german.reset();

    // A language without a module falls back to English at the end.
    wchar_t none[8] = L"XXX";
    ASSERT_EQ(GetLocalFileName(out, orvtest::ProgramDir().c_str(), L"ORV32", none, L"DLL"), 1);
    EXPECT_NE(std::wstring(none), L"XXX");
}

}  // namespace
