// The format-button table against a real library file: what is saved is the
// 756-byte "TBFormats" stream read back by the compound-file API itself.
#include <gtest/gtest.h>
#include <objbase.h>

#include <cstring>
#include <vector>

#include "FormatButtons.h"
#include "Library.h"
#include "OrvTest.h"
#include "ShellServices.h"

namespace {

// Reads the named stream through the structured storage API alone, so the test sees the file's own
// bytes and not what Library makes of them. A storage or stream that can't be opened gives an
// empty vector, which the caller's size check then reports.
std::vector<unsigned char> StreamBytes(const std::wstring& path, const wchar_t* name) {
    std::vector<unsigned char> bytes;
    IStorage* root = nullptr;
    if (FAILED(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root)))
        return bytes;
    IStream* s = nullptr;
    // Structured storage demands exclusive sharing for a stream inside a storage, even for
    // reading.
    if (SUCCEEDED(root->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s))) {
        unsigned char buf[2048];
        ULONG got = 0;
        while (SUCCEEDED(s->Read(buf, sizeof buf, &got)) && got) bytes.insert(bytes.end(), buf, buf + got);
        s->Release();
    }
    root->Release();
    return bytes;
}

// The fixture has the name of the class under test, so inside it the class must be written
// ::FormatButtons.
class FormatButtons : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        dir_ = orvtest::MakeTempDir(L"formatbuttons");
        ASSERT_FALSE(dir_.empty());
        path_ = dir_ + L"formats.ovl";
        Library lib(path_.c_str(), 0);
        ASSERT_TRUE(lib.Create());
    }
    void TearDown() override { CoUninitialize(); }
    std::wstring dir_, path_;
    QuietShell shell_;
    ::FormatButtons buttons_;
};

TEST_F(FormatButtons, ALibraryWithoutTheStreamGivesBlankButtons) {
    // A used entry is put in first, so the test shows that Load blanks the table and doesn't
    // merely leave it alone.
    EXPECT_TRUE(SetFormatButton(buttons_.Table(), 2, L"stale", 9));
    Library lib(path_.c_str(), 0);
    ASSERT_TRUE(lib.Open(true));
    EXPECT_TRUE(buttons_.Load(shell_, &lib));
    FORMATBUTTONTABLE zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(0, std::memcmp(&zero, &buttons_.Table(), sizeof zero));
}

TEST_F(FormatButtons, SavedTableIsTheStreamAndLoadsBack) {
    FORMATBUTTONTABLE& t = buttons_.Table();
    ASSERT_TRUE(buttons_.Save(shell_, nullptr, true) == false);  // the quiet shell has no library
    std::memset(&t, 0, sizeof t);
    EXPECT_TRUE(SetFormatButton(t, 0, L"Shipping", 3));
    // The icon has bits in both 16-bit halves, so a value cut to 16 bits would be noticed.
    EXPECT_TRUE(SetFormatButton(t, 4, L"Return", 0x00010007));
    {
        // The block ends the library's life before StreamBytes opens the same file denying
        // writers.
        Library lib(path_.c_str(), 0);
        ASSERT_TRUE(lib.Open(false));
        ASSERT_TRUE(buttons_.Save(shell_, &lib, false));
    }
    std::vector<unsigned char> raw = StreamBytes(path_, L"TBFormats");
    // Seven entries of 108 bytes make 756: four bytes of icon, then the name in two-byte
    // characters.
    ASSERT_EQ(756u, raw.size());
    EXPECT_EQ(3u, raw[0]);
    EXPECT_EQ('S', raw[4]);
    EXPECT_EQ(0, raw[5]);
    // Entry 4 starts at byte 432; its icon is little-endian, so 07 stands at 432 and 01 at 434.
    EXPECT_EQ(0x07u, raw[4 * 108]);
    EXPECT_EQ(0x01u, raw[4 * 108 + 2]);
    EXPECT_EQ('R', raw[4 * 108 + 4]);

    std::memset(&t, 0, sizeof t);
    Library lib(path_.c_str(), 0);
    ASSERT_TRUE(lib.Open(true));
    ASSERT_TRUE(buttons_.Load(shell_, &lib));
    EXPECT_STREQ(L"Shipping", t.entry[0].name);
    EXPECT_EQ(0x00010007u, t.entry[4].icon);
}

TEST(FormatButtonTable, ClearingANameEmptiesEveryButtonHoldingIt) {
    FORMATBUTTONTABLE t;
    std::memset(&t, 0, sizeof t);
    EXPECT_TRUE(SetFormatButton(t, 0, L"Shipping", 3));
    EXPECT_TRUE(SetFormatButton(t, 3, L"SHIPPING", 5));
    EXPECT_TRUE(SetFormatButton(t, 6, L"Shipping 2", 6));
    // Valid indexes are 0 to 6.
    EXPECT_FALSE(SetFormatButton(t, 7, L"x", 1));
    // Names match whole and without regard to case, so "Shipping 2" stays.
    EXPECT_EQ(2, ClearFormatButtonsNamed(t, L"shipping"));
    EXPECT_EQ(0u, t.entry[0].icon);
    EXPECT_EQ(0, t.entry[3].name[0]);
    EXPECT_STREQ(L"Shipping 2", t.entry[6].name);
    // An empty name must not count the blank entries as matches.
    EXPECT_EQ(0, ClearFormatButtonsNamed(t, L""));
}

}  // namespace
