// The library's own compound-file reader and writer against the system's
// storage, and the whole-file root of bulk writes against real files.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CompoundImage.h"
#include "Library.h"
#include "LabelFixture.h"
#include "OrvBoxRecorder.h"
#include "OrvStorage.h"
#include "OrvTest.h"
#include "WholeFileStorage.h"

namespace stg = orv::stg;

namespace {

std::shared_ptr<CompoundNode> Node(const std::wstring& name, DWORD type) {
    auto n = std::make_shared<CompoundNode>();
    n->name = name;
    n->type = type;
    return n;
}

CompoundNode* AddStream(CompoundNode* parent, const std::wstring& name, size_t size, unsigned seed) {
    auto n = Node(name, STGTY_STREAM);
    n->data.resize(size);
    for (size_t i = 0; i < size; ++i) n->data[i] = static_cast<uint8_t>(i * 31 + seed);
    parent->children.emplace(name, n);
    return n.get();
}

CompoundNode* AddStorage(CompoundNode* parent, const std::wstring& name) {
    auto n = Node(name, STGTY_STORAGE);
    parent->children.emplace(name, n);
    return n.get();
}

// A file's tree as the system reads it.
bool SystemTree(IStorage* storage, CompoundNode* out) {
    std::vector<stg::Element> list;
    if (FAILED(stg::List(storage, &list))) return false;
    for (const auto& e : list) {
        if (e.type == STGTY_STREAM) {
            auto n = Node(e.name, STGTY_STREAM);
            if (FAILED(stg::ReadStream(storage, e.name.c_str(), 64 << 20, &n->data))) return false;
            out->children.emplace(e.name, n);
        } else {
            orv::ComPtr<IStorage> sub;
            CompoundNode* n = AddStorage(out, e.name);
            if (FAILED(stg::OpenStorage(storage, e.name.c_str(), false, &sub)) || !SystemTree(sub.Get(), n))
                return false;
        }
    }
    return true;
}

// Names, kinds and bytes, depth first; equal trees give equal lists.
std::vector<std::string> Listing(const CompoundNode& node, const std::string& path = "") {
    std::vector<std::string> out;
    for (const auto& kv : node.children) {
        std::string p = path + "/" + orvtest::Narrow(kv.second->name);
        out.push_back(p + (kv.second->type == STGTY_STORAGE ? " storage" : " stream ") +
                      std::string(kv.second->data.begin(), kv.second->data.end()));
        auto below = Listing(*kv.second, p);
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

void WriteTree(IStorage* storage, const CompoundNode& node) {
    for (const auto& kv : node.children) {
        if (kv.second->type == STGTY_STREAM) {
            ASSERT_EQ(stg::WriteStream(storage, kv.first.c_str(), kv.second->data.data(),
                                       static_cast<ULONG>(kv.second->data.size())),
                      S_OK);
        } else {
            orv::ComPtr<IStorage> sub;
            ASSERT_EQ(stg::CreateStorage(storage, kv.first.c_str(), &sub), S_OK);
            WriteTree(sub.Get(), *kv.second);
        }
    }
}

struct TreeCase {
    const char* what;
    std::function<void(CompoundNode*)> build;
};

// Mini and regular streams at their edges, nesting, a storage of many
// elements, and a stream large enough that the FAT needs DIFAT sectors.
const std::vector<TreeCase>& Trees() {
    static const std::vector<TreeCase> cases = {
        {"empty", [](CompoundNode*) {}},
        {"stream sizes",
         [](CompoundNode* r) {
             unsigned seed = 0;
             for (size_t size : {0, 1, 63, 64, 65, 4095, 4096, 4097, 70000})
                 AddStream(r, L"s" + std::to_wstring(size), size, ++seed);
         }},
        {"nested",
         [](CompoundNode* r) {
             CompoundNode* labels = AddStorage(r, L"Labels");
             CompoundNode* one = AddStorage(labels, L"00000 Smith Jones");
             AddStream(one, L"0000", 900, 1);
             AddStream(one, L"Info", 500, 2);
             AddStorage(labels, L"00001 Empty");
             AddStream(r, L"Index", 5000, 3);
         }},
        {"many elements",
         [](CompoundNode* r) {
             CompoundNode* labels = AddStorage(r, L"Labels");
             for (int i = 0; i < 1000; ++i) {
                 wchar_t name[32];
                 _snwprintf(name, 32, L"%05d Name %d%ls", i, i * 7, i % 3 ? L"" : L" (x)");
                 AddStream(AddStorage(labels, name), L"Info", static_cast<size_t>(i % 130), i);
             }
         }},
        {"difat", [](CompoundNode* r) { AddStream(r, L"Big", 9u << 20, 7); }},
    };
    return cases;
}

class CompoundImageTest : public ::testing::Test {
protected:
    void SetUp() override { dir = orvtest::MakeTempDir(L"compound"); }
    std::wstring dir;
};

TEST_F(CompoundImageTest, SystemReadsWhatIsWrittenAndBack) {
    for (const TreeCase& c : Trees()) {
        SCOPED_TRACE(c.what);
        CompoundNode root;
        root.type = COMPOUND_ROOT;
        root.name = L"Root Entry";
        c.build(&root);
        std::vector<uint8_t> image;
        ASSERT_EQ(WriteCompoundImage(root, &image), S_OK);
        EXPECT_EQ(image.size() % 512, 0u);

        // The system's reader.
        std::wstring path = dir + L"ours.ovl";
        ASSERT_TRUE(orvtest::WriteFileBytes(path, image.data(), image.size()));
        orv::ComPtr<IStorage> opened;
        ASSERT_EQ(stg::OpenRoot(path.c_str(), stg::Open::Read, &opened), S_OK);
        CompoundNode seen;
        ASSERT_TRUE(SystemTree(opened.Get(), &seen));
        opened.Reset();
        EXPECT_EQ(Listing(seen), Listing(root));

        // Ours, of our image and of the system's file of the same tree.
        CompoundNode back;
        ASSERT_EQ(ReadCompoundImage(image.data(), image.size(), &back), S_OK);
        EXPECT_EQ(Listing(back), Listing(root));
        std::wstring theirs = dir + L"theirs.ovl";
        DeleteFileW(theirs.c_str());
        orv::ComPtr<IStorage> made;
        ASSERT_EQ(stg::CreateRoot(theirs.c_str(), stg::Create::NewExclusive, &made), S_OK);
        WriteTree(made.Get(), root);
        made.Reset();
        std::vector<unsigned char> bytes = orvtest::ReadFileBytes(theirs);
        CompoundNode read;
        ASSERT_EQ(ReadCompoundImage(bytes.data(), bytes.size(), &read), S_OK);
        EXPECT_EQ(Listing(read), Listing(root));
    }
}

TEST_F(CompoundImageTest, DamagedImagesAreRefused) {
    CompoundNode root;
    root.type = COMPOUND_ROOT;
    Trees()[2].build(&root);
    AddStream(&root, L"Big", 9000, 4);
    std::vector<uint8_t> good;
    ASSERT_EQ(WriteCompoundImage(root, &good), S_OK);
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto get32 = [](const std::vector<uint8_t>& b, size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
    };
    const size_t dir = 512 + static_cast<size_t>(get32(good, 48)) * 512;
    const struct {
        const char* what;
        HRESULT expected;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"no signature", STG_E_FILEALREADYEXISTS, [](std::vector<uint8_t>& b) { b[0] = 'M'; }},
        {"cut header", STG_E_FILEALREADYEXISTS, [](std::vector<uint8_t>& b) { b.resize(300); }},
        {"cut file", STG_E_DOCFILECORRUPT, [&](std::vector<uint8_t>& b) { b.resize(dir); }},
        {"sector size", STG_E_DOCFILECORRUPT, [](std::vector<uint8_t>& b) { b[30] = 10; }},
        {"FAT sector past the end", STG_E_DOCFILECORRUPT, [&](std::vector<uint8_t>& b) { put32(b, 76, 9999); }},
        {"directory chain loops", STG_E_DOCFILECORRUPT,
         [&](std::vector<uint8_t>& b) { put32(b, 512 + 4 * get32(b, 48), get32(b, 48)); }},
        {"child past the directory", STG_E_DOCFILECORRUPT, [&](std::vector<uint8_t>& b) { put32(b, dir + 76, 5000); }},
        {"sibling loop", STG_E_DOCFILECORRUPT,
         [&](std::vector<uint8_t>& b) {
             uint32_t top = get32(b, dir + 76);
             put32(b, dir + 128 * top + 68, top);
         }},
        {"stream larger than its chain", STG_E_DOCFILECORRUPT,
         [&](std::vector<uint8_t>& b) {
             for (size_t e = dir; e < dir + 512 * 2; e += 128)
                 if (b[e + 66] == STGTY_STREAM && get32(b, e + 120) == 9000) put32(b, e + 120, 90000);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        CompoundNode out;
        EXPECT_EQ(ReadCompoundImage(bad.data(), bad.size(), &out), c.expected);
    }
}

// Labels stored by bulk writes read back through the system's storage as
// the same labels stored through it; a commit that cannot replace the file
// and an abandoned run leave the file byte for byte as it was.
TEST_F(CompoundImageTest, BulkWritesStoreWhatTheSystemStores) {
    OrvBoxRecorder boxes;
    auto store = [&](const std::wstring& path, bool bulk, int count) {
        DeleteFileW(path.c_str());
        {
            Library lib(path.c_str(), LIBRARY_LABELS);
            ASSERT_TRUE(lib.Create());
            ASSERT_TRUE(lib.ReadIndex());
            lib.SetCategoryName(1, L"Friends");
        }
        Library lib(path.c_str(), LIBRARY_LABELS);
        lib.SetBulkWrites(bulk);
        ASSERT_TRUE(lib.Open(false));
        for (int i = 0; i < count; ++i) {
            auto label = FixtureLabel::Make(L"Label " + std::to_wstring(i));
            label->Add(2, L"Text of " + std::to_wstring(i), static_cast<uint8_t>(i));
            if (i % 4 == 0) label->Add(5, std::wstring(3000, L'x'), 3);  // a regular-size stream
            FillContact(label->MakeContact(), std::to_wstring(i).c_str());
            ASSERT_TRUE(lib.WriteLabel(label.get()));
            if (i == 40) {
                ASSERT_TRUE(lib.Commit());
            }
        }
        lib.Close();
        EXPECT_FALSE(lib.HasFailed());
    };
    std::wstring bulk = dir + L"bulk.ovl", system = dir + L"system.ovl";
    store(bulk, true, 70);
    store(system, false, 70);
    EXPECT_EQ(DumpLibrary(bulk.c_str()), DumpLibrary(system.c_str()));
    EXPECT_NE(DumpLibrary(bulk.c_str()).find("entry 69 Label 69"), std::string::npos);
    EXPECT_EQ(boxes.size(), 0u);

    const std::vector<unsigned char> before = orvtest::ReadFileBytes(bulk);
    {
        Library lib(bulk.c_str(), LIBRARY_LABELS);
        lib.SetBulkWrites(true);
        ASSERT_TRUE(lib.Open(false));
        auto label = FixtureLabel::Make(L"Dropped");
        ASSERT_TRUE(lib.WriteLabel(label.get()));
        lib.Abandon();
    }
    EXPECT_EQ(orvtest::ReadFileBytes(bulk), before);

    {
        Library lib(bulk.c_str(), LIBRARY_LABELS);
        lib.SetBulkWrites(true);
        ASSERT_TRUE(lib.Open(false));
        auto label = FixtureLabel::Make(L"Blocked");
        ASSERT_TRUE(lib.WriteLabel(label.get()));
        // A reader that shares writing keeps the file from being replaced.
        HANDLE reader = CreateFileW(bulk.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(lib.Commit());
        CloseHandle(reader);
        EXPECT_TRUE(lib.HasFailed());
    }
    EXPECT_EQ(orvtest::ReadFileBytes(bulk), before);
    EXPECT_EQ(boxes.size(), 1u);
    WIN32_FIND_DATAW found;
    HANDLE left = FindFirstFileW((dir + L"ovl*.tmp").c_str(), &found);
    EXPECT_EQ(left, INVALID_HANDLE_VALUE) << "a temporary file was left";
    if (left != INVALID_HANDLE_VALUE) FindClose(left);
}

// FindLabel's lookup by sort key finds what comparing every name with
// lstrcmpiW finds, also after entries are added, deleted and renamed.
TEST_F(CompoundImageTest, FindLabelAgreesWithTheCaseBlindComparison) {
    OrvBoxRecorder boxes;
    std::wstring path = dir + L"names.ovl";
    Library lib(path.c_str(), LIBRARY_LABELS);
    ASSERT_TRUE(lib.Create());
    ASSERT_TRUE(lib.ReadIndex());
    const wchar_t* stored[] = {L"Smith",      L"smith (1)", L"M\u00fcller", L"Stra\u00dfe",   L"co-op",
                               L"\u00c6ther", L"O'Neil",    L"Zo\u00eb",    L"\u0130stanbul", L"Caf\u00e9"};
    for (const wchar_t* name : stored) ASSERT_TRUE(lib.WriteLabel(FixtureLabel::Make(name).get()));
    ASSERT_TRUE(lib.DeleteLabel(L"Zo\u00eb", 0, false));
    ASSERT_TRUE(lib.RenameLabel(L"O'Neil", L"O'Brien"));
    const wchar_t* asked[] = {L"SMITH",    L"Smith (1)", L"M\u00dcLLER", L"Muller", L"STRASSE", L"Stra\u00dfe",
                              L"coop",     L"CO-OP",     L"\u00e6THER",  L"AEther", L"o'brien", L"O'Neil",
                              L"zo\u00cb", L"istanbul",  L"CAF\u00c9",   L"Cafe",   L"nobody",  L""};
    for (const wchar_t* name : asked) {
        int expected = -1;
        for (int i = 0; i < lib.Count() && expected < 0; ++i) {
            const LibraryEntry* e = static_cast<const Library&>(lib).Entry(i);
            if ((e->flags & LIBENTRY_INUSE) && lstrcmpiW(e->name, name) == 0) expected = i;
        }
        EXPECT_EQ(lib.FindLabel(name), expected) << orvtest::Narrow(name);
    }
    lib.Close();
}

}  // namespace
