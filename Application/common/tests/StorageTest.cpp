// Compound files through the core's helpers, on real files: round trip,
// exact reads, size limits, revert that leaves the file as it was, element
// lists, and the sharing the library, settings and queue files rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OrvStorage.h"
#include "OrvTest.h"

namespace stg = orv::stg;
using orv::ComPtr;

namespace {

// Gives each test a temporary directory and a path for one compound file. The file itself exists
// only after the test calls MakeFile, which also fills data_ with the bytes that later reads are
// compared against.
class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running.
        ASSERT_TRUE(com_.ok());
        dir_ = orvtest::MakeTempDir(L"core_stg");
        ASSERT_FALSE(dir_.empty());
        path_ = dir_ + L"lib.ovl";
    }
    // A committed file: stream "Version" (4 bytes), storage "Labels" with
    // stream "Data" (300 bytes) and an empty stream "Empty".
    void MakeFile() {
        ComPtr<IStorage> root, labels;
        ASSERT_EQ(S_OK, stg::CreateRoot(path_.c_str(), stg::Create::NewTransacted, &root));
        const uint8_t version[] = {'O', 'R', 'V', 'L'};
        ASSERT_EQ(S_OK, stg::WriteStream(root.Get(), L"Version", version, 4));
        ASSERT_EQ(S_OK, stg::CreateStorage(root.Get(), L"Labels", &labels));
        data_.resize(300);
        // The value wraps at 256, so index 37 holds 259 - 256 = 3. Because 7 is odd, 256
        // neighbouring bytes all differ, and a read from a wrong offset shows up in the
        // comparison.
        for (size_t i = 0; i < data_.size(); ++i) data_[i] = static_cast<uint8_t>(i * 7);
        ASSERT_EQ(S_OK, stg::WriteStream(labels.Get(), L"Data", data_.data(), 300));
        ASSERT_EQ(S_OK, stg::WriteStream(labels.Get(), L"Empty", nullptr, 0));
        // The order matters: the child's commit hands its changes to the parent, and the root's
        // commit then writes them to the file. A root committed first would miss what the child
        // still held.
        ASSERT_EQ(S_OK, stg::Commit(labels.Get()));
        ASSERT_EQ(S_OK, stg::Commit(root.Get()));
    }

    // A member of the fixture, so it outlives the interface pointers, which are locals of MakeFile
    // and the test bodies.
    orv::ComInit com_;
    std::wstring dir_, path_;
    std::vector<uint8_t> data_;
};

TEST_F(StorageTest, RoundTripAndList) {
    MakeFile();
    ComPtr<IStorage> root, labels;
    ASSERT_EQ(S_OK, stg::OpenRoot(path_.c_str(), stg::Open::TransactedRead, &root));
    std::vector<stg::Element> list;
    ASSERT_EQ(S_OK, stg::List(root.Get(), &list));
    ASSERT_EQ(2u, list.size());
    // The branch goes by name because the order in which elements are listed is not fixed.
    for (const stg::Element& e : list) {
        if (e.name == L"Version") {
            EXPECT_EQ(static_cast<DWORD>(STGTY_STREAM), e.type);
            EXPECT_EQ(4u, e.size);
        } else {
            EXPECT_EQ(L"Labels", e.name);
            EXPECT_EQ(static_cast<DWORD>(STGTY_STORAGE), e.type);
        }
    }
    ASSERT_EQ(S_OK, stg::OpenStorage(root.Get(), L"Labels", false, &labels));
    std::vector<uint8_t> got;
    // The limit equals the stream's size here and for the empty stream below, so a limit that is
    // just reached must be accepted.
    ASSERT_EQ(S_OK, stg::ReadStream(labels.Get(), L"Data", 300, &got));
    EXPECT_EQ(data_, got);
    ASSERT_EQ(S_OK, stg::ReadStream(labels.Get(), L"Empty", 0, &got));
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(stg::IsCompoundFile(path_.c_str()));
}

// Reads that ask for more than is there, or for more than the caller allows.
TEST_F(StorageTest, ExactReadsAndLimits) {
    MakeFile();
    ComPtr<IStorage> root, labels;
    ComPtr<IStream> s;
    ASSERT_EQ(S_OK, stg::OpenRoot(path_.c_str(), stg::Open::TransactedRead, &root));
    ASSERT_EQ(S_OK, stg::OpenStorage(root.Get(), L"Labels", false, &labels));
    ASSERT_EQ(S_OK, stg::OpenStream(labels.Get(), L"Data", false, &s));

    struct Case {
        ULONG skip, want;
        HRESULT expected;
    };
    // With 300 bytes in the stream, offset 299 has one left: asking for 1 succeeds and for 2 is a
    // short read. At the end, asking for 0 still succeeds.
    const Case cases[] = {{0, 300, S_OK}, {0, 301, stg::E_SHORT_READ}, {299, 1, S_OK}, {299, 2, stg::E_SHORT_READ},
                          {300, 0, S_OK}, {300, 1, stg::E_SHORT_READ}};
    for (const Case& c : cases) {
        LARGE_INTEGER at;
        at.QuadPart = c.skip;
        ASSERT_EQ(S_OK, s->Seek(at, STREAM_SEEK_SET, nullptr));
        // The extra byte gives the buffer a real address even when nothing is wanted.
        std::vector<uint8_t> buf(c.want + 1);
        EXPECT_EQ(c.expected, stg::ReadExact(s.Get(), buf.data(), c.want)) << c.skip << "+" << c.want;
    }

    // ReadAll: the limit applies to what is left; over it, nothing is read or allocated.
    const std::vector<uint8_t> before = {9, 9};
    struct Limit {
        ULONG skip;
        size_t max;
        HRESULT expected;
        size_t size;
    };
    // From 0, 300 bytes are left: a limit of 299 refuses them and the output keeps its 2 old
    // bytes. Starting at 1 leaves 299, which just fits. At the end, the read succeeds and must
    // empty the output.
    const Limit limits[] = {{0, 299, stg::E_TOO_LARGE, 2}, {0, 300, S_OK, 300}, {1, 299, S_OK, 299}, {300, 0, S_OK, 0}};
    for (const Limit& l : limits) {
        LARGE_INTEGER at;
        at.QuadPart = l.skip;
        ASSERT_EQ(S_OK, s->Seek(at, STREAM_SEEK_SET, nullptr));
        std::vector<uint8_t> out = before;
        EXPECT_EQ(l.expected, stg::ReadAll(s.Get(), l.max, &out)) << l.skip << " max " << l.max;
        EXPECT_EQ(l.size, out.size());
        if (l.expected == S_OK && l.size) {
            EXPECT_TRUE(std::equal(out.begin(), out.end(), data_.begin() + l.skip));
        }
    }
    uint64_t left = 0;
    // The last case left the position at the end, where Remaining would give 0 rather than 300.
    ASSERT_EQ(S_OK, stg::Rewind(s.Get()));
    ASSERT_EQ(S_OK, stg::Remaining(s.Get(), &left));
    EXPECT_EQ(300u, left);
    std::vector<uint8_t> none;
    EXPECT_EQ(STG_E_FILENOTFOUND, stg::ReadStream(labels.Get(), L"Missing", 100, &none));
}

// Changes made in a transacted root and then reverted, or never committed,
// leave the file byte for byte as it was; committed ones reach it.
TEST_F(StorageTest, RevertLeavesFileUnchanged) {
    MakeFile();
    const std::vector<unsigned char> original = orvtest::ReadFileBytes(path_);
    ASSERT_FALSE(original.empty());
    enum End { RevertIt, DropIt, CommitIt };
    // CommitIt must come last: it changes the file, and the other two passes need the original
    // contents both to edit and to compare with.
    for (End end : {RevertIt, DropIt, CommitIt}) {
        {
            // These pointers live in an inner block so that the root is released before the file
            // is read back. For DropIt, that release without a commit is the very step being
            // tested.
            ComPtr<IStorage> root, labels;
            ASSERT_EQ(S_OK, stg::OpenRoot(path_.c_str(), stg::Open::TransactedReadWrite, &root));
            // Far larger than the 4 bytes it replaces, and above the 4096-byte limit below which a
            // compound file keeps streams in its mini stream.
            const uint8_t big[5000] = {1};
            ASSERT_EQ(S_OK, stg::WriteStream(root.Get(), L"Version", big, sizeof big));
            ASSERT_EQ(S_OK, stg::OpenStorage(root.Get(), L"Labels", true, &labels));
            ASSERT_EQ(S_OK, stg::Destroy(labels.Get(), L"Empty"));
            ASSERT_EQ(S_OK, stg::Rename(labels.Get(), L"Data", L"Data2"));
            ASSERT_EQ(S_OK, stg::Commit(labels.Get()));  // into the root's transaction only
            // Reverting the root invalidates storages opened from it, so the child is let go first
            // and opened anew afterwards.
            labels.Reset();
            if (end == RevertIt) {
                ASSERT_EQ(S_OK, stg::Revert(root.Get()));
                std::vector<stg::Element> list;
                ASSERT_EQ(S_OK, stg::OpenStorage(root.Get(), L"Labels", false, &labels));
                ASSERT_EQ(S_OK, stg::List(labels.Get(), &list));
                // The two are "Data" and "Empty"; had the changes survived, "Data2" would be the
                // single element.
                EXPECT_EQ(2u, list.size()) << "the root sees the file as it was";
            }
            if (end == CommitIt) {
                ASSERT_EQ(S_OK, stg::Commit(root.Get()));
            }
        }
        const std::vector<unsigned char> now = orvtest::ReadFileBytes(path_);
        if (end == CommitIt) {
            EXPECT_NE(original, now);
            ComPtr<IStorage> root, labels;
            ASSERT_EQ(S_OK, stg::OpenRoot(path_.c_str(), stg::Open::TransactedRead, &root));
            ASSERT_EQ(S_OK, stg::OpenStorage(root.Get(), L"Labels", false, &labels));
            std::vector<uint8_t> got;
            EXPECT_EQ(S_OK, stg::ReadStream(labels.Get(), L"Data2", 300, &got));
            EXPECT_EQ(data_, got);
            EXPECT_EQ(STG_E_FILENOTFOUND, stg::ReadStream(labels.Get(), L"Empty", 1, &got));
        } else {
            EXPECT_TRUE(original == now) << (end == RevertIt ? "reverted" : "released without commit");
        }
    }
}

// Who may open a file while another holds it.
TEST_F(StorageTest, SharingModes) {
    MakeFile();
    struct Case {
        stg::Open first, second;
        bool shared;
    };
    // What the second opener asks for decides as well: beside a transacted writer, TransactedRead
    // is refused but TransactedReadShared gets in. Two TransactedRead openers can share the file,
    // while two plain Read openers cannot.
    const Case cases[] = {
        {stg::Open::TransactedReadWrite, stg::Open::TransactedReadWrite, false},
        {stg::Open::TransactedReadWrite, stg::Open::TransactedRead, false},
        {stg::Open::TransactedRead, stg::Open::TransactedReadWrite, false},
        {stg::Open::TransactedRead, stg::Open::TransactedRead, true},
        {stg::Open::TransactedReadWrite, stg::Open::TransactedReadShared, true},
        {stg::Open::ReadWrite, stg::Open::Read, false},
        {stg::Open::Read, stg::Open::Read, false},
    };
    for (const Case& c : cases) {
        // Both are released at the end of each pass, so the next case starts with the file closed.
        ComPtr<IStorage> a, b;
        ASSERT_EQ(S_OK, stg::OpenRoot(path_.c_str(), c.first, &a)) << static_cast<int>(c.first);
        HRESULT hr = stg::OpenRoot(path_.c_str(), c.second, &b);
        EXPECT_EQ(c.shared, SUCCEEDED(hr))
            << std::hex << static_cast<DWORD>(c.first) << " then " << static_cast<DWORD>(c.second) << ": " << hr;
    }
}

// Creation: a new file fails where one exists (and leaves it), a queue file replaces.
TEST_F(StorageTest, CreateModesAndBadFiles) {
    MakeFile();
    const std::vector<unsigned char> original = orvtest::ReadFileBytes(path_);
    ComPtr<IStorage> root;
    // Both "new" modes must report the existing file and leave root empty, which the checks below
    // rely on.
    EXPECT_EQ(STG_E_FILEALREADYEXISTS, stg::CreateRoot(path_.c_str(), stg::Create::NewTransacted, &root));
    EXPECT_EQ(STG_E_FILEALREADYEXISTS, stg::CreateRoot(path_.c_str(), stg::Create::NewExclusive, &root));
    EXPECT_FALSE(root);
    EXPECT_TRUE(original == orvtest::ReadFileBytes(path_));
    ASSERT_EQ(S_OK, stg::CreateRoot(path_.c_str(), stg::Create::ReplaceExclusive, &root));
    std::vector<stg::Element> list;
    ASSERT_EQ(S_OK, stg::List(root.Get(), &list));
    EXPECT_TRUE(list.empty());
    // Releases the exclusively held file and empties root, so that the check after the failed open
    // below can tell that nothing was returned.
    root.Reset();

    const std::wstring text = dir_ + L"text.ovl";
    // 26 is the length of the text without its terminator.
    ASSERT_TRUE(orvtest::WriteFileBytes(text, "not a compound file at all", 26));
    EXPECT_FALSE(stg::IsCompoundFile(text.c_str()));
    // Any failure code will do for a file of the wrong format, while a file that does not exist
    // must give STG_E_FILENOTFOUND.
    EXPECT_TRUE(FAILED(stg::OpenRoot(text.c_str(), stg::Open::Read, &root)));
    EXPECT_FALSE(root);
    EXPECT_EQ(STG_E_FILENOTFOUND, stg::OpenRoot((dir_ + L"none.ovl").c_str(), stg::Open::Read, &root));
    EXPECT_FALSE(stg::IsCompoundFile((dir_ + L"none.ovl").c_str()));
}

}  // namespace
