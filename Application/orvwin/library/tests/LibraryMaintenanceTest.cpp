// The recently used library list (its arithmetic, and the configuration
// values it keeps) and reorganising a library file: purged entries, a
// leftover temporary file, and a file that another handle keeps from being
// replaced, after which the original is byte for byte as it was.
#include "OrvTest.h"

#include "LabelFixture.h"
#include "LibraryMaintenance.h"
#include "OrvBoxRecorder.h"
#include "OrvStorage.h"
#include "orvutil.h"

namespace {

using List = std::wstring[LIBRARY_MRU_ENTRIES];

// Paths compare without regard to case. The result tells whether the list changed: a path already
// on top gives false and keeps its old spelling, and an empty path changes nothing. Otherwise the
// entries above the old position move down by one and those below it stay.
TEST(LibraryMru, PromotesThePathToTheTop) {
    const struct {
        const char* what;
        std::vector<std::wstring> before;
        const wchar_t* path;
        bool changed;
        std::vector<std::wstring> after;
    } cases[] = {
        {"already first, other case", {L"C:\\a.ovl", L"C:\\b.ovl"}, L"c:\\A.OVL", false, {L"C:\\a.ovl", L"C:\\b.ovl"}},
        {"fourth moves up, fifth stays", {L"1", L"2", L"3", L"4", L"5"}, L"4", true, {L"4", L"1", L"2", L"3", L"5"}},
        {"new path: the fifth drops out",
         {L"1", L"2", L"3", L"4", L"5"},
         L"new",
         true,
         {L"new", L"1", L"2", L"3", L"4"}},
        {"empty list", {}, L"x", true, {L"x"}},
        {"short list grows", {L"1", L"2"}, L"x", true, {L"x", L"1", L"2"}},
        {"last of five", {L"1", L"2", L"3", L"4", L"5"}, L"5", true, {L"5", L"1", L"2", L"3", L"4"}},
        {"empty path", {L"1"}, L"", false, {L"1"}},
    };
    for (const auto& c : cases) {
        List list;
        // Entries beyond the given ones stay empty strings, which is how a short list looks.
        for (size_t i = 0; i < c.before.size(); ++i) list[i] = c.before[i];
        EXPECT_EQ(PromoteMruPath(list, c.path), c.changed) << c.what;
        // Checks the entries behind the expected ones too; they must be empty.
        for (int i = 0; i < LIBRARY_MRU_ENTRIES; ++i)
            EXPECT_EQ(list[i], i < static_cast<int>(c.after.size()) ? c.after[i] : L"") << c.what << " entry " << i;
    }
}

// Reads the list back through the configuration functions, with the values named "1" to "5" from
// newest to oldest.
std::vector<std::wstring> ReadMru() {
    std::vector<std::wstring> values;
    void* config = XmlConfigOpen(nullptr);
    XmlConfigRead(config, nullptr);
    for (int i = 1; i <= LIBRARY_MRU_ENTRIES; ++i) {
        // Declared inside the loop and zeroed, so no text of the previous value carries over into
        // this one.
        wchar_t value[ORV_MAX_PATH] = {};
        GetKdiConfigStringEx(config, LIBRARY_MRU_KEY, std::to_wstring(i).c_str(), value, ORV_MAX_PATH);
        values.push_back(value);
    }
    XmlConfigClose(config);
    return values;
}

TEST(LibraryMru, KeepsFiveValuesInTheConfiguration) {
    for (const wchar_t* path : {L"C:\\l1.ovl", L"C:\\l2.ovl", L"C:\\l3.ovl", L"C:\\l4.ovl", L"C:\\l5.ovl"})
        ASSERT_TRUE(UpdateLibraryMruConfig(path));
    EXPECT_EQ(ReadMru(),
              (std::vector<std::wstring>{L"C:\\l5.ovl", L"C:\\l4.ovl", L"C:\\l3.ovl", L"C:\\l2.ovl", L"C:\\l1.ovl"}));
    // The match ignores case but the new spelling is stored. The three paths above it move down
    // one place and l1 stays fifth.
    ASSERT_TRUE(UpdateLibraryMruConfig(L"C:\\L2.OVL"));  // the one at 4
    EXPECT_EQ(ReadMru(),
              (std::vector<std::wstring>{L"C:\\L2.OVL", L"C:\\l5.ovl", L"C:\\l4.ovl", L"C:\\l3.ovl", L"C:\\l1.ovl"}));
    // Already first: the file is not written again.
    wchar_t configPath[ORV_MAX_PATH];
    GetPublicDataPath(configPath, L"OrvConfig.xml");
    const std::vector<unsigned char> before = orvtest::ReadFileBytes(configPath);
    ASSERT_FALSE(before.empty());
    Sleep(20);
    // Returns true because nothing went wrong, not because something was written. The spelling
    // C:\L2.OVL stays in the file.
    ASSERT_TRUE(UpdateLibraryMruConfig(L"c:\\l2.ovl"));
    EXPECT_EQ(orvtest::ReadFileBytes(configPath), before);
}

class Reorganize : public ::testing::Test {
protected:
    // A library of labels "Label 1" to "Label n" with the listed ones deleted.
    std::wstring MakeLibrary(const wchar_t* tag, int n, const std::vector<int>& deleted) {
        // The folder must end in a backslash, since both the library's path and TempPath simply
        // append a file name.
        folder_ = orvtest::MakeTempDir(tag);
        std::wstring path = folder_ + L"Labels.ovl";
        Library lib(path.c_str(), LIBRARY_LABELS);
        EXPECT_TRUE(lib.Create());
        EXPECT_TRUE(lib.ReadIndex());
        for (int i = 1; i <= n; ++i) {
            auto label = FixtureLabel::Make(L"Label " + std::to_wstring(i));
            // Each object takes 60 + 224 + 4 + 6002 = 6290 bytes, enough for a purged label to
            // make a visible difference in file size.
            label->Add(2, std::wstring(3000, L'x'), static_cast<uint8_t>(i));
            EXPECT_TRUE(lib.WriteLabel(label.get()));
        }
        // With false the entry is only marked as deleted and its element stays in the file, which
        // gives reorganising something to purge.
        for (int i : deleted) EXPECT_TRUE(lib.DeleteLabel((L"Label " + std::to_wstring(i)).c_str(), 0, false));
        // Commits and lets go of the file, so the test can open it again.
        lib.Close();
        return path;
    }
    std::wstring TempPath() const { return folder_ + LIBRARY_TEMP_FILE; }
    std::wstring folder_;
};

TEST_F(Reorganize, PurgesDeletedLabelsIntoASmallerFile) {
    const std::wstring path = MakeLibrary(L"reorg_ok", 6, {2, 3, 5});
    const size_t before = orvtest::ReadFileBytes(path).size();
    OrvBoxRecorder boxes;
    // The library is handed over without being opened, and it is expected to be closed when the
    // call returns.
    Library lib(path.c_str(), LIBRARY_LABELS);
    EXPECT_EQ(ReorganizeLibrary(lib), ReorganizeResult::Done);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(lib.IsOpen());
    EXPECT_LT(orvtest::ReadFileBytes(path).size(), before);
    // On success the temporary file has taken the original's place or is gone; none may be left in
    // the folder.
    EXPECT_EQ(GetFileAttributesW(TempPath().c_str()), INVALID_FILE_ATTRIBUTES);

    Library back(path.c_str(), LIBRARY_LABELS);
    ASSERT_TRUE(back.Open(true));
    int inUse = 0, cleared = 0;
    for (int i = 0; i < back.Count(); ++i) {
        const LibraryEntry* e = back.Entry(i);
        if (e->flags & LIBENTRY_INUSE) ++inUse;
        // A purged entry stays in the index with no name and no flags. Of six labels, 2, 3 and 5
        // are cleared and three remain in use.
        if (!e->name[0] && !e->flags) ++cleared;
    }
    EXPECT_EQ(inUse, 3);
    EXPECT_EQ(cleared, 3);
    // The kept labels must still be found by name and lead to readable elements.
    for (int i : {1, 4, 6}) {
        FixtureLabel label;
        EXPECT_TRUE(back.ReadLabel((L"Label " + std::to_wstring(i)).c_str(), &label)) << i;
    }
}

// The first call refuses to work over a file it did not make, but removes it, so calling again is
// enough to succeed.
TEST_F(Reorganize, ALeftoverTemporaryFileFailsOnceAndIsRemoved) {
    const std::wstring path = MakeLibrary(L"reorg_left", 3, {1});
    const std::vector<unsigned char> original = orvtest::ReadFileBytes(path);
    // Four bytes that are no library stand for what an interrupted run might leave.
    ASSERT_TRUE(orvtest::WriteFileBytes(TempPath(), "left", 4));
    OrvBoxRecorder boxes;
    {
        Library lib(path.c_str(), LIBRARY_LABELS);
        EXPECT_EQ(ReorganizeLibrary(lib), ReorganizeResult::TempExists);
    }
    // Compared after the block, when the Library object that refused the work is gone.
    EXPECT_EQ(orvtest::ReadFileBytes(path), original);
    EXPECT_EQ(GetFileAttributesW(TempPath().c_str()), INVALID_FILE_ATTRIBUTES);
    Library again(path.c_str(), LIBRARY_LABELS);
    EXPECT_EQ(ReorganizeLibrary(again), ReorganizeResult::Done);
    EXPECT_TRUE(boxes.empty());
}

// Reorganising can read the original and fill the temporary file here, but the swap at the end has
// to fail. The failure must clean up the temporary file and leave the original alone.
TEST_F(Reorganize, AFileThatCannotBeReplacedStaysAsItWas) {
    const std::wstring path = MakeLibrary(L"reorg_held", 4, {2});
    const std::vector<unsigned char> original = orvtest::ReadFileBytes(path);
    // Readers and writers may share it, but nobody may delete or replace it.
    HANDLE held =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    // Without this handle the replacement would succeed and the test would prove nothing.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    OrvBoxRecorder boxes;
    {
        Library lib(path.c_str(), LIBRARY_LABELS);
        EXPECT_EQ(ReorganizeLibrary(lib), ReorganizeResult::Failed);
    }
    // Must come before the second attempt below, which would otherwise meet the same obstacle.
    CloseHandle(held);
    EXPECT_EQ(orvtest::ReadFileBytes(path), original);
    EXPECT_EQ(GetFileAttributesW(TempPath().c_str()), INVALID_FILE_ATTRIBUTES);
    // Nothing of the failed attempt is left: the next one works.
    Library lib(path.c_str(), LIBRARY_LABELS);
    EXPECT_EQ(ReorganizeLibrary(lib), ReorganizeResult::Done);
}

// Only the folder of the path is used. The second case checks a file directly in the root, where
// the backslash after the colon must be kept.
TEST(ReorganizeTempPath, IsInTheLibrarysFolder) {
    EXPECT_EQ(ReorganizeTempPath(L"C:\\data\\My Labels.ovl"), L"C:\\data\\[_temp_].OVL");
    EXPECT_EQ(ReorganizeTempPath(L"C:\\x.ovl"), L"C:\\[_temp_].OVL");
}

}  // namespace
