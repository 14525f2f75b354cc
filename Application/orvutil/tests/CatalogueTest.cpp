// Label catalogue over a fixture "OrvLabels.xml" in the public data folder.
#include "OrvTest.h"
#include "orvutil.h"
#include "LabelTypeCodeEncoder.h"
#include "SavedFile.h"

#include <set>
#include <string>
#include <vector>

namespace {

// The levels of a configuration key are separated by tabs, and each language has a key of its own
// with its own entries.
const wchar_t kEnu[] = L"LabelTypes\tlocale\tENU";
const wchar_t kDeu[] = L"LabelTypes\tlocale\tDEU";

// Fixture entries (code;flags;description).
const std::wstring kWide = EncodeGroup(62, 100, false);  // 48 mm printable: wide
const std::wstring kNarrow = EncodeGroup(17, 54, false);
const std::wstring kSmall = EncodeGroup(30, 50, false);
const std::wstring kUser = EncodeGroup(20, 40, false);

std::wstring Lower(std::wstring s) {
    for (wchar_t& c : s) c = (wchar_t)towlower(c);
    return s;
}

// Reads an entry through a configuration opened afresh on the file, so the tests see what was
// really stored on disk. Id 126 becomes the name Type0126. A missing entry gives a marker text,
// which keeps it apart from an entry that is empty.
std::wstring Value(const wchar_t* key, int id) {
    wchar_t path[ORV_MAX_PATH], name[16], text[XMLCONFIG_TEXT_CCH] = L"";
    GetPublicDataPath(path, L"OrvLabels.xml");
    wsprintfW(name, L"Type%04d", id);
    void* config = XmlConfigOpen(path);
    XmlConfigRead(config, nullptr);
    int found = XmlConfigGetString(config, key, name, text);
    XmlConfigClose(config);
    return found ? text : L"<none>";
}

// Puts a small catalogue in place of the real file for each test. Of the six English entries, 4
// and 5 carry wrong codes on purpose and 3 is left out, so just 1, 2, 10 and 127 are valid. The
// one German entry shares id 1 with an English one.
class Catalogue : public ::testing::Test {
protected:
    void SetUp() override {
        GetPublicDataPath(path_, L"OrvLabels.xml");
        // The file in the public data folder is the one the library itself uses, so its present
        // state is kept first and restored in TearDown. Deleting it makes sure that no earlier
        // entries get into the counts.
        saved_.Save(path_);
        DeleteFileW(path_);
        void* config = XmlConfigOpen(path_);
        XmlConfigSetString(config, kEnu, L"Type0001", (kWide + L";0;Standard address").c_str());
        XmlConfigSetString(config, kEnu, L"Type0002", (kNarrow + L"; 32768; Return address").c_str());
        XmlConfigSetString(config, kEnu, L"Type0004", (EncodeGroup(30, 50, false, 1) + L";0;Bad check").c_str());
        XmlConfigSetString(config, kEnu, L"Type0005", (kSmall + L"-" + EncodeId(5, 2) + L";0;Bad id").c_str());
        // The number 65535 has all 16 bits set, which shows which of them the library keeps.
        XmlConfigSetString(config, kEnu, L"Type0010", (kSmall + L";65535;Small").c_str());
        XmlConfigSetString(config, kEnu, L"Type0127", (kUser + L";16384;Mine").c_str());
        XmlConfigSetString(config, kDeu, L"Type0001", (kNarrow + L";0;Absender").c_str());
        // The entries must be written before the configuration is closed, because the library and
        // the helper processes read them from the file.
        ASSERT_EQ(XmlConfigWrite(config, nullptr), 1);
        XmlConfigClose(config);
        SetLabelTypesLanguage((wchar_t*)L"ENU");
    }
    void TearDown() override {
        // The language is kept for the whole process, so a test that switched it must not leave it
        // to the next one.
        SetLabelTypesLanguage((wchar_t*)L"ENU");
        saved_.Restore();
    }
    wchar_t path_[ORV_MAX_PATH];
    SavedFile saved_;
};

// The callback returns nonzero to go on. The limit of 100 ends an enumeration that would otherwise
// never stop.
int CALLBACK Collect(LABEL_DATA* ld, LPARAM user) {
    auto* seen = (std::vector<std::pair<int, std::wstring>>*)user;
    seen->push_back({ld->wIdent, ld->szTypeName});
    return seen->size() < 100;
}

// Counts its calls in the caller's integer: the first call gives 1 < 2 and goes on, the second
// gives 2 < 2 and stops. The enumeration then reports 1 entry after 2 calls.
int CALLBACK StopAtSecond(LABEL_DATA*, LPARAM user) { return ++*(int*)user < 2; }

TEST_F(Catalogue, EnumerationPerModel) {
    std::vector<std::pair<int, std::wstring>> narrow, wide;
    // Model 16 has a narrow head: the wide type is counted but not passed.
    EXPECT_EQ(EnumLabelTypes(Collect, (LPARAM)&narrow, ORV_MODEL_A2), 4);
    EXPECT_EQ(EnumLabelTypes(Collect, (LPARAM)&wide, ORV_MODEL_B1), 4);
    const std::vector<std::pair<int, std::wstring>> expectNarrow = {
        {2, L"Return address"}, {10, L"Small"}, {127, L"Mine"}};
    const std::vector<std::pair<int, std::wstring>> expectWide = {
        {1, L"Standard address"}, {2, L"Return address"}, {10, L"Small"}, {127, L"Mine"}};
    EXPECT_EQ(narrow, expectNarrow);
    EXPECT_EQ(wide, expectWide);
    // Without a callback the enumeration just counts, and the wide type is included for the narrow
    // model too.
    EXPECT_EQ(EnumLabelTypes(nullptr, 0, ORV_MODEL_A2), 4);
    int calls = 0;
    // The entry whose callback stops is not counted.
    EXPECT_EQ(EnumLabelTypes(StopAtSecond, (LPARAM)&calls, ORV_MODEL_B1), 1);
    EXPECT_EQ(calls, 2);
}

TEST_F(Catalogue, GetLabelTypeKeepsTheCatalogueBits) {
    LABEL_DATA ld = {};
    ld.wIdent = 2;
    ASSERT_EQ(GetLabelType(&ld), 1);
    EXPECT_EQ(ld.wIdent, 2);
    EXPECT_EQ(std::wstring(ld.szLabelTypeCode), kNarrow);
    EXPECT_EQ(std::wstring(ld.szTypeName), L"Return address");  // blanks after ';' skipped
    EXPECT_EQ(ld.wWidth, 17);
    EXPECT_EQ(ld.wFlags, 0x8000);
    // The record is cleared between lookups, so values left from type 2 cannot pass for those of
    // type 10.
    ld = {};
    ld.wIdent = 10;
    ASSERT_EQ(GetLabelType(&ld), 1);
    EXPECT_EQ(ld.wFlags, 0xC000);  // only 0x4000 and 0x8000 of the stored number
    // Ids 3 and 126 have no entry, 4 and 5 have one with a wrong code. All four fail in the same
    // way and leave the caller's record as it was.
    for (int id : {3, 4, 5, 126}) {
        LABEL_DATA miss = {};
        miss.wIdent = (uint16_t)id;
        wcscpy(miss.szTypeName, L"unchanged");
        EXPECT_EQ(GetLabelType(&miss), 0) << id;
        EXPECT_STREQ(miss.szTypeName, L"unchanged");
    }
}

// The id comes first, then the id group inside the code, then the description. The rest of the
// code counts only when the description is empty: the code of type 2 with an unknown description
// finds nothing, though the code alone would match.
TEST_F(Catalogue, FindOrder) {
    struct Case {
        const char* what;
        int ident;
        std::wstring code, desc;
        int found, id;
    };
    const Case cases[] = {
        {"by id", 2, L"", L"whatever", 1, 2},
        {"missing id, then the code's id group", 77, kSmall + L"-" + EncodeId(2), L"wrong", 1, 2},
        {"description searched, the code is not", 0, kNarrow, L"No such type", 0, 0},
        {"description without regard to case", 0, L"", L"SMALL (30 x 50 MM)", 1, 10},
        {"another prefix is another code", 0, L"U" + kUser, L"", 0, 0},
        {"code when there is no description", 0, kUser, L"", 1, 127},
        {"code without regard to case", 0, Lower(kUser), L"", 1, 127},
        {"nothing to search by", 0, L"", L"", 0, 0},
    };
    // Descriptions are built in millimetres or inches by the user's setting.
    wchar_t measure[8] = L"";
    GetProfileStringW(L"intl", L"iMeasure", L"1", measure, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LABEL_DATA ld = {};
        ld.wIdent = (uint16_t)c.ident;
        wcscpy(ld.szLabelTypeCode, c.code.c_str());
        std::wstring desc = c.desc;
        // In inches the same label reads differently: 30 mm is 1.18 and appears as 1.20, 50 mm is
        // 1.97 and appears as 1.95, which fits rounding to the nearest 0.05.
        if (measure[0] != L'0' && c.id == 10) desc = L"SMALL (1.20 X 1.95 IN)";
        wcscpy(ld.szDesc, desc.c_str());
        LABEL_DATA before = ld;
        EXPECT_EQ(FindLabelType(&ld), c.found);
        if (c.found) {
            EXPECT_EQ(ld.wIdent, c.id);
            LABEL_DATA direct = {};
            direct.wIdent = (uint16_t)c.id;
            GetLabelType(&direct);
            // The whole record is compared, so a hit must replace everything the caller had filled
            // in, including the code and description used for the search. A miss must leave each
            // byte alone.
            EXPECT_EQ(memcmp(&direct, &ld, sizeof ld), 0);
        } else {
            EXPECT_EQ(memcmp(&before, &ld, sizeof ld), 0);
        }
    }
}

TEST_F(Catalogue, AddLabelType) {
    LABEL_DATA ld = {};
    const std::wstring code = EncodeGroup(40, 60, false);
    wcscpy(ld.szLabelTypeCode, code.c_str());
    wcscpy(ld.szTypeName, L"Added");
    // Id 0 asks for a free id, and these are given out from 127 downwards. The entry is stored
    // with 16384, which is 0x4000.
    ASSERT_EQ(AddLabelType(0, &ld, 1), 1);  // 127 taken: 126
    EXPECT_EQ(ld.wIdent, 126);
    EXPECT_EQ(Value(kEnu, 126), code + L";16384;Added");

    // Onto an existing id: the new code and name, the old 0x8000 bit kept.
    LABEL_DATA again = {};
    wcscpy(again.szLabelTypeCode, (L"u" + EncodeGroup(41, 61, true) + L"-" + EncodeId(9)).c_str());
    wcscpy(again.szTypeName, L"Replaced");
    ASSERT_EQ(AddLabelType(2, &again, 0), 1);
    EXPECT_EQ(again.wIdent, 2);
    // The stored code has a capital U and has lost its id group: the entry's own name already
    // carries the id.
    EXPECT_EQ(Value(kEnu, 2), L"U" + EncodeGroup(41, 61, true) + L";32768;Replaced");

    // An invalid code stores nothing.
    LABEL_DATA bad = {};
    wcscpy(bad.szLabelTypeCode, L"E000");
    EXPECT_EQ(AddLabelType(0, &bad, 1), 0);
    // 125 would have been the next free id, so its absence shows that the refused code took no
    // place.
    EXPECT_EQ(Value(kEnu, 125), L"<none>");

    // Ids 101 to 127 all taken.
    for (int id = 101; id <= 125; ++id) {
        LABEL_DATA fill = {};
        wcscpy(fill.szLabelTypeCode, kSmall.c_str());
        wcscpy(fill.szTypeName, L"Fill");
        ASSERT_EQ(AddLabelType(0, &fill, 1), 1);
        // 127 and 126 are in use by now, so the first round gets 226 - 101 = 125 and the last gets
        // 226 - 125 = 101.
        EXPECT_EQ(fill.wIdent, 226 - id);  // from the top down
    }
    LABEL_DATA full = {};
    wcscpy(full.szLabelTypeCode, kSmall.c_str());
    // Ids below 101 are still free, but they are not used for additions, so the call fails.
    EXPECT_EQ(AddLabelType(0, &full, 1), 0);
    EXPECT_EQ(Value(kEnu, 1), kWide + L";0;Standard address");  // the rest stays
}

TEST_F(Catalogue, FlagLabelType) {
    // The second argument holds the bits to clear and the third the bits to set. Type 2 goes from
    // 0x8000 to 0x4000; the 1 in 0x4001 is dropped because only the two top bits are kept.
    EXPECT_EQ(FlagLabelType(2, 0x8000, 0x4001), 1);
    EXPECT_EQ(Value(kEnu, 2), kNarrow + L";16384;Return address");
    // Even a call that changes no bits writes the entry anew: 65535 becomes 49152, which is
    // 0xC000.
    EXPECT_EQ(FlagLabelType(10, 0, 0), 1);
    EXPECT_EQ(Value(kEnu, 10), kSmall + L";49152;Small");
    EXPECT_EQ(FlagLabelType(3, 0, 0x4000), 0);
    EXPECT_EQ(Value(kEnu, 3), L"<none>");
}

TEST_F(Catalogue, Languages) {
    EXPECT_STREQ(SetLabelTypesLanguage((wchar_t*)L"DEU"), L"LabelTypes\tlocale\tDEU");
    LABEL_DATA ld = {};
    ld.wIdent = 1;
    ASSERT_EQ(GetLabelType(&ld), 1);
    EXPECT_STREQ(ld.szTypeName, L"Absender");
    // Lower case is kept and names the same key.
    EXPECT_STREQ(SetLabelTypesLanguage((wchar_t*)L"deu"), L"LabelTypes\tlocale\tdeu");
    ld = {};
    ld.wIdent = 1;
    ASSERT_EQ(GetLabelType(&ld), 1);
    EXPECT_STREQ(ld.szTypeName, L"Absender");
    // A code that is not three letters long, here four or none, selects English instead of
    // failing.
    EXPECT_STREQ(SetLabelTypesLanguage((wchar_t*)L"DEUT"), L"LabelTypes\tlocale\tENU");
    EXPECT_STREQ(SetLabelTypesLanguage((wchar_t*)L""), L"LabelTypes\tlocale\tENU");
}

TEST_F(Catalogue, AnotherProcessSeesAnAddedType) {
    const std::wstring code = EncodeGroup(33, 70, false);
    std::wstring cmd = L"\"" + orvtest::ProgramDir() + L"ORVUTILHELPER.exe\" addtype " + code + L" Shared";
    // The helper's exit code is the id that its new entry received.
    EXPECT_EQ(orvtest::RunAndWait(cmd), 126);
    LABEL_DATA ld = {};
    ld.wIdent = 126;
    ASSERT_EQ(GetLabelType(&ld), 1);
    EXPECT_STREQ(ld.szTypeName, L"Shared");
    EXPECT_EQ(ld.wFlags & 0x4000, 0x4000);
    // And this process's addition is seen by the next one.
    LABEL_DATA mine = {};
    wcscpy(mine.szLabelTypeCode, kSmall.c_str());
    wcscpy(mine.szTypeName, L"Mine too");
    ASSERT_EQ(AddLabelType(0, &mine, 1), 1);
    EXPECT_EQ(mine.wIdent, 125);
    // The same command with the same code and name adds another entry instead of finding the
    // first. It gets 124 because 125 now belongs to this process, so both sides must have read the
    // file again.
    EXPECT_EQ(orvtest::RunAndWait(cmd), 124);
}

TEST_F(Catalogue, ConcurrentAdditionsAreAllKept) {
    // Four processes add at once; each read-change-write is guarded, so each
    // gets its own free id and no entry is lost.
    std::vector<PROCESS_INFORMATION> running;
    for (int i = 0; i < 4; ++i) {
        std::wstring cmd = L"\"" + orvtest::ProgramDir() + L"ORVUTILHELPER.exe\" addtype " +
                           EncodeGroup(40 + i, 60, false) + L" Parallel" + std::to_wstring(i);
        PROCESS_INFORMATION pi = {};
        DWORD error = 0;
        ASSERT_TRUE(orvtest::StartProcess(nullptr, cmd, nullptr, &pi, &error)) << "error " << error;
        running.push_back(pi);
    }
    std::set<DWORD> ids;
    // All four are started before the first wait, so that their additions can overlap.
    for (PROCESS_INFORMATION& pi : running) {
        ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        ids.insert(code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    // A set drops duplicates, so two processes given the same id would leave fewer than four
    // values and fail here.
    EXPECT_EQ(ids, (std::set<DWORD>{123, 124, 125, 126}));
    std::set<std::wstring> names;
    for (int id = 123; id <= 126; ++id) {
        LABEL_DATA ld = {};
        ld.wIdent = (uint16_t)id;
        ASSERT_EQ(GetLabelType(&ld), 1) << id;
        names.insert(ld.szTypeName);
    }
    // Which process gets which id depends on timing, so only the names as a whole are compared.
    EXPECT_EQ(names, (std::set<std::wstring>{L"Parallel0", L"Parallel1", L"Parallel2", L"Parallel3"}));
    // The blanks of the original entry are still there: adding a type does not rewrite the entries
    // of other types.
    EXPECT_EQ(Value(kEnu, 2), kNarrow + L"; 32768; Return address");  // untouched
}

TEST(CatalogueEntries, ParseTable) {
    struct Case {
        std::wstring entry;
        int ok;
        std::wstring name;
        int flags;
    };
    const std::wstring g = EncodeGroup(30, 50, false);
    // A code is refused only at 64 characters; the decoder looks at its
    // first 19: "U" and the 18 characters of a code with an id group.
    const std::wstring full =
        L"U" + g + L"-" + EncodeGroup(24, 42, false) + L"-" + EncodeGroup(3, 0, false) + L"-" + EncodeId(9);
    // The entry is split at the first two semicolons only, so the name in the sixth row keeps its
    // own and reads x;y. A name of 70 characters is cut to 63, while a code of 64 is refused and
    // not cut. An entry without the second semicolon is refused as well.
    const Case cases[] = {
        {full + std::wstring(1, L' ') + L";0;Twenty", 1, L"Twenty", 0},
        {full + std::wstring(63 - full.size(), L'9') + L";0;Sixty-three", 1, L"Sixty-three", 0},
        {full + std::wstring(64 - full.size(), L'9') + L";0;Sixty-four", 0, L"", 0},
        {g + L";0;Plain", 1, L"Plain", 0},
        {g + L";   16384;   Spaced", 1, L"Spaced", 0x4000},
        {g + L";7;x;y", 1, L"x;y", 0},
        {g + L";0;" + std::wstring(70, L'n'), 1, std::wstring(63, L'n'), 0},
        {g + L";0", 0, L"", 0},
        {g, 0, L"", 0},
        {std::wstring(64, L'1') + L";0;Long", 0, L"", 0},
        {EncodeGroup(30, 50, false, 1) + L";0;Bad", 0, L"", 0},
        {L";0;Empty code", 0, L"", 0},
    };
    for (const Case& c : cases) {
        LABEL_DATA ld;
        // The record starts full of junk, so a field that the parser forgets to set shows up in
        // the checks.
        memset(&ld, 0x55, sizeof ld);
        EXPECT_EQ(ParseLabelTypeString((wchar_t*)c.entry.c_str(), &ld), c.ok) << orvtest::Narrow(c.entry);
        if (c.ok) {
            EXPECT_EQ(std::wstring(ld.szTypeName), c.name);
            EXPECT_EQ(ld.wFlags & 0xC000, c.flags);
            EXPECT_EQ(ld.wWidth, 30);
        } else {
            LABEL_DATA zero = {};
            // A refused entry leaves the record all zero. This differs from GetLabelType, which
            // does not touch the caller's record on failure.
            EXPECT_EQ(memcmp(&ld, &zero, sizeof ld), 0);
        }
    }
}

}  // namespace
