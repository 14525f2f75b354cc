// The library's own compound-file reader and writer against the system's
// storage, and the whole-file root of bulk writes against real files.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CompoundImage.h"
#include "CompoundUpdate.h"
#include "Library.h"
#include "LabelFixture.h"
#include "LibraryToolProcess.h"
#include "OrvBoxRecorder.h"
#include "OrvHandle.h"
#include "OrvStorage.h"
#include "OrvStrings.h"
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
// the same labels stored through it; an abandoned run leaves the file byte
// for byte as it was.
TEST_F(CompoundImageTest, BulkWritesStoreWhatTheSystemStores) {
    OrvBoxRecorder boxes;
    auto store = [&](const std::wstring& path, bool bulk, int count) {
        DeleteFileW(path.c_str());
        {
            Library lib(path.c_str(), LIBRARY_LABELS);
            ASSERT_TRUE(lib.Create());
            ASSERT_TRUE(lib.ReadIndex());
            EXPECT_TRUE(lib.SetCategoryName(1, L"Friends"));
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

    EXPECT_EQ(boxes.size(), 0u);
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

// The file calls of commits, counted and passed on to the system; the
// failAt-th call (from 1) fails, and check runs before every call.
class FileCalls : public BulkFileCalls {
public:
    FileCalls() { SetBulkFileCalls(this); }
    ~FileCalls() override { SetBulkFileCalls(nullptr); }
    BOOL WriteAt(HANDLE file, uint64_t offset, const void* data, DWORD size) override {
        if (!Next()) return FALSE;
        written += size;
        return SystemBulkFileCalls().WriteAt(file, offset, data, size);
    }
    BOOL Flush(HANDLE file) override { return Next() && SystemBulkFileCalls().Flush(file); }

    int calls = 0;
    int failAt = 0;
    uint64_t written = 0;
    std::function<void()> check;

private:
    bool Next() {
        ++calls;
        if (check) check();
        if (calls != failAt) return true;
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
};


// The file's tree as the system reads it beside an open writer, and as our
// reader reads it (with whether every storage's elements form a red-black
// tree in name order).
std::vector<std::string> SystemListing(const std::wstring& path) {
    orv::ComPtr<IStorage> opened;
    CompoundNode seen;
    if (FAILED(stg::OpenRoot(path.c_str(), stg::Open::TransactedReadShared, &opened)) ||
        !SystemTree(opened.Get(), &seen))
        return {"unreadable"};
    return Listing(seen);
}

std::vector<std::string> OurListing(const std::wstring& path, bool* redBlack = nullptr) {
    std::vector<unsigned char> bytes = orvtest::ReadFileBytes(path);
    CompoundNode read;
    std::unique_ptr<CompoundLayout> layout;
    if (FAILED(ReadCompoundFile(bytes.data(), bytes.size(), &read, &layout))) return {"unreadable"};
    if (redBlack) {
        *redBlack = true;
        for (uint8_t r : layout->rebuild) *redBlack = *redBlack && !r;
    }
    return Listing(read);
}

// Changes of every kind, made through the root of bulk writes and to a
// model tree alike: storages and streams added, streams rewritten across
// the mini-stream cutoff, patched (past their end too) and resized,
// elements destroyed and renamed.
class Changer {
public:
    Changer(IStorage* root, CompoundNode* model) : root_(root), model_(model) { Collect(model, {}); }
    void Reopened(IStorage* root) { root_ = root; }

    void Random() {
        switch (Next(10)) {
            case 0: AddStorage(); break;
            case 1:
            case 2: AddStream(); break;
            case 3: Rewrite(); break;
            case 4:
            case 5: Patch(); break;
            case 6: Resize(); break;
            case 7: Destroy(); break;
            case 8: Rename(); break;
            default: AddLabel(); break;
        }
    }
    // A storage of three small streams, as a stored label is.
    void AddLabel() {
        std::wstring name = NewName();
        ASSERT_TRUE(Make(storages_[0], name, STGTY_STORAGE));
        std::vector<std::wstring> at = {name};
        for (const wchar_t* s : {L"Info", L"0000", L"Data"}) ASSERT_TRUE(Put(at, s, 500 + Next(900)));
        labels_.push_back(name);
    }
    // The oldest label still there.
    void DestroyLabel() {
        while (!labels_.empty() && !model_->children.count(labels_.front())) labels_.erase(labels_.begin());
        if (labels_.empty()) return;
        const Path at = {labels_.front()};
        labels_.erase(labels_.begin());
        ASSERT_EQ(stg::Destroy(root_, at.back().c_str()), S_OK);
        model_->children.erase(at.back());
        Forget(at);
    }
    void Patch(size_t pick, uint64_t offset, size_t count) {
        const auto& at = streams_[pick % streams_.size()];
        orv::ComPtr<IStream> stream;
        ASSERT_EQ(stg::OpenStream(Open(Parent(at)).Get(), at.back().c_str(), true, &stream), S_OK);
        std::vector<uint8_t> bytes(count);
        for (auto& b : bytes) b = static_cast<uint8_t>(Next(256));
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(offset);
        ASSERT_EQ(stream->Seek(to, STREAM_SEEK_SET, nullptr), S_OK);
        ASSERT_EQ(stg::WriteExact(stream.Get(), bytes.data(), static_cast<ULONG>(count)), S_OK);
        auto& data = Node(at)->data;
        if (data.size() < offset + count) data.resize(static_cast<size_t>(offset + count), 0);
        std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<ptrdiff_t>(offset));
    }
    size_t Streams() const { return streams_.size(); }
    // A stream of the root, made or written anew.
    void Put(const std::wstring& name, size_t size) { ASSERT_TRUE(Put(Path(), name, size)); }
    void Destroy(const std::wstring& name) {
        ASSERT_EQ(stg::Destroy(root_, name.c_str()), S_OK);
        model_->children.erase(name);
        Forget({name});
    }
    uint32_t Next(uint32_t n) {
        seed_ = seed_ * 1103515245u + 12345u;
        return (seed_ >> 8) % n;
    }

private:
    using Path = std::vector<std::wstring>;

    void Collect(CompoundNode* node, const Path& at) {
        (node->type == STGTY_STREAM ? streams_ : storages_).push_back(at);
        for (auto& kv : node->children) {
            Path below = at;
            below.push_back(kv.first);
            Collect(kv.second.get(), below);
        }
    }
    static Path Parent(const Path& p) { return Path(p.begin(), p.end() - 1); }
    CompoundNode* Node(const Path& p) {
        CompoundNode* n = model_;
        for (const auto& name : p) n = n->children.find(name)->second.get();
        return n;
    }
    orv::ComPtr<IStorage> Open(const Path& p) {
        orv::ComPtr<IStorage> at(root_);
        for (const auto& name : p) {
            orv::ComPtr<IStorage> next;
            EXPECT_EQ(stg::OpenStorage(at.Get(), name.c_str(), true, &next), S_OK);
            at = next;
        }
        return at;
    }
    std::wstring NewName() {
        // Names of every length up to the longest the system takes.
        std::wstring name = L"e" + std::to_wstring(++names_);
        name.resize(name.size() + Next(20), static_cast<wchar_t>(L'a' + Next(26)));
        return name;
    }
    size_t RandomSize() {
        static const size_t sizes[] = {0, 1, 63, 64, 65, 700, 4095, 4096, 4097, 9000, 20000};
        return sizes[Next(sizeof sizes / sizeof sizes[0])];
    }
    std::vector<uint8_t> Bytes(size_t size) {
        std::vector<uint8_t> b(size);
        uint8_t v = static_cast<uint8_t>(Next(256));
        for (auto& x : b) x = v += 37;
        return b;
    }
    bool Make(const Path& parent, const std::wstring& name, DWORD type) {
        orv::ComPtr<IStorage> sub;
        if (stg::CreateStorage(Open(parent).Get(), name.c_str(), &sub) != S_OK) return false;
        auto n = std::make_shared<CompoundNode>();
        n->name = name;
        n->type = type;
        Node(parent)->children[name] = n;
        Path p = parent;
        p.push_back(name);
        storages_.push_back(p);
        return true;
    }
    bool Put(const Path& parent, const std::wstring& name, size_t size) {
        std::vector<uint8_t> bytes = Bytes(size);
        if (stg::WriteStream(Open(parent).Get(), name.c_str(), bytes.data(), static_cast<ULONG>(size)) != S_OK)
            return false;
        CompoundNode* p = Node(parent);
        auto it = p->children.find(name);
        if (it == p->children.end()) {
            auto n = std::make_shared<CompoundNode>();
            n->name = name;
            it = p->children.emplace(name, n).first;
            Path at = parent;
            at.push_back(name);
            streams_.push_back(at);
        }
        it->second->data = bytes;
        return true;
    }
    void AddStorage() {
        if (storages_.size() >= 40) return;
        const Path parent = storages_[Next(static_cast<uint32_t>(storages_.size()))];
        ASSERT_TRUE(Make(parent, NewName(), STGTY_STORAGE));
    }
    void AddStream() {
        ASSERT_TRUE(Put(storages_[Next(static_cast<uint32_t>(storages_.size()))], NewName(), RandomSize()));
    }
    void Rewrite() {
        if (streams_.empty()) return;
        const Path at = streams_[Next(static_cast<uint32_t>(streams_.size()))];
        ASSERT_TRUE(Put(Parent(at), at.back(), RandomSize()));
    }
    void Patch() {
        if (streams_.empty()) return;
        size_t pick = Next(static_cast<uint32_t>(streams_.size()));
        uint64_t size = Node(streams_[pick])->data.size();
        Patch(pick, Next(static_cast<uint32_t>(size + 6000)), 1 + Next(300));
    }
    void Resize() {
        if (streams_.empty()) return;
        const Path at = streams_[Next(static_cast<uint32_t>(streams_.size()))];
        orv::ComPtr<IStream> stream;
        ASSERT_EQ(stg::OpenStream(Open(Parent(at)).Get(), at.back().c_str(), true, &stream), S_OK);
        ULARGE_INTEGER size;
        size.QuadPart = RandomSize();
        ASSERT_EQ(stream->SetSize(size), S_OK);
        Node(at)->data.resize(static_cast<size_t>(size.QuadPart), 0);
    }
    void Forget(const Path& gone) {
        auto below = [&](const Path& p) {
            return p.size() >= gone.size() && std::equal(gone.begin(), gone.end(), p.begin());
        };
        streams_.erase(std::remove_if(streams_.begin(), streams_.end(), below), streams_.end());
        storages_.erase(std::remove_if(storages_.begin(), storages_.end(), below), storages_.end());
    }
    Path Element() {
        size_t n = storages_.size() - 1 + streams_.size();
        size_t k = Next(static_cast<uint32_t>(n));
        return k < storages_.size() - 1 ? storages_[k + 1] : streams_[k - (storages_.size() - 1)];
    }
    void Destroy() {
        if (storages_.size() + streams_.size() < 2) return;
        const Path at = Element();
        ASSERT_EQ(stg::Destroy(Open(Parent(at)).Get(), at.back().c_str()), S_OK);
        Node(Parent(at))->children.erase(at.back());
        Forget(at);
    }
    void Rename() {
        if (storages_.size() + streams_.size() < 2) return;
        const Path at = Element();
        std::wstring to = NewName();
        ASSERT_EQ(stg::Rename(Open(Parent(at)).Get(), at.back().c_str(), to.c_str()), S_OK);
        CompoundNode* parent = Node(Parent(at));
        auto node = parent->children[at.back()];
        parent->children.erase(at.back());
        node->name = to;
        parent->children[to] = node;
        Forget(at);
        Path moved = Parent(at);
        moved.push_back(to);
        Collect(node.get(), moved);
    }

    IStorage* root_;
    CompoundNode* model_;
    std::vector<Path> storages_, streams_;  // storages_[0] is the root
    std::vector<std::wstring> labels_;
    uint32_t seed_ = 20240611;
    int names_ = 0;
};

// A file changed and committed in place, many times, reads after every
// commit as the tree it should hold, through the system's reader beside the
// open writer and through ours; every storage stays a red-black tree in
// name order; a commit writes what changed, not what the file holds; and
// space that changes free up is taken again.
TEST_F(CompoundImageTest, CommitsInPlaceReadAsTheTreeTheyHold) {
    std::wstring path = dir + L"inplace.ovl";
    CompoundNode model;
    model.type = COMPOUND_ROOT;
    model.name = L"Root Entry";
    Trees()[2].build(&model);
    {
        // Made by the system's storage: its trees as the system lays them out.
        orv::ComPtr<IStorage> made;
        ASSERT_EQ(stg::CreateRoot(path.c_str(), stg::Create::NewExclusive, &made), S_OK);
        WriteTree(made.Get(), model);
    }
    std::shared_ptr<WholeFile> keep;
    orv::ComPtr<IStorage> root;
    ASSERT_EQ(OpenWholeFileRoot(path.c_str(), &keep, &root), S_OK);
    FileCalls calls;
    Changer change(root.Get(), &model);
    // The system's reader slows down with the elements a file holds: the
    // big commits are read by ours alone, but for their last.
    auto committed = [&](const std::string& when, bool system = true) {
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK) << when;
        if (system) {
            EXPECT_EQ(SystemListing(path), Listing(model)) << when;
        }
        bool redBlack = false;
        EXPECT_EQ(OurListing(path, &redBlack), Listing(model)) << when;
        EXPECT_TRUE(redBlack) << when;
    };
    for (int c = 0; c < 40 && !HasFailure(); ++c) {
        for (int k = 0; k < 12; ++k) change.Random();
        committed("random commit " + std::to_string(c));
        if (c == 20) {
            // Read again from what the commits left.
            root.Reset();
            keep.reset();
            ASSERT_EQ(OpenWholeFileRoot(path.c_str(), &keep, &root), S_OK);
            change.Reopened(root.Get());
        }
    }
    for (int c = 0; c < 3 && !HasFailure(); ++c) {
        for (int k = 0; k < 100; ++k) change.AddLabel();
        committed("labels " + std::to_string(c), c == 2);
    }
    const uint64_t size = orvtest::ReadFileBytes(path).size();
    ASSERT_GT(size, 300u * 3 * 500);

    // One changed byte, one more label: a few sectors, whatever the file holds.
    calls.written = 0;
    change.Patch(7, 0, 1);
    committed("one byte", false);
    EXPECT_LE(calls.written, 12u * 512) << "of " << size;
    calls.written = 0;
    change.AddLabel();
    committed("one label", false);
    EXPECT_LE(calls.written, 40u * 512) << "of " << size;

    // Past 109 FAT sectors (7 MB) the rest of the FAT's places are kept in
    // DIFAT sectors: they come, and move with the FAT sectors.
    change.Put(L"Big", 15u << 19);
    committed("big stream");
    change.Patch(change.Streams() - 1, 5u << 20, 3000);
    for (int k = 0; k < 20; ++k) change.AddLabel();
    committed("big stream patched", false);
    change.Put(L"Big2", 1u << 20);
    committed("big streams");
    change.Destroy(L"Big");
    committed("big stream gone", false);

    // Labels destroyed and as many stored again take the space they left:
    // a commit needs room beside what it replaces once, not at every round.
    uint64_t first = 0;
    for (int round = 0; round < 4 && !HasFailure(); ++round) {
        for (int k = 0; k < 100; ++k) change.DestroyLabel();
        for (int k = 0; k < 100; ++k) change.AddLabel();
        committed("again " + std::to_string(round), round == 3);
        if (!round) first = orvtest::ReadFileBytes(path).size();
    }
    EXPECT_LE(orvtest::ReadFileBytes(path).size(), first + first / 50);
}

// A commit that fails at any of its file calls leaves the file as the last
// commit wrote it, for the system's reader and ours; it is reported once,
// and the same changes commit afterwards.
TEST_F(CompoundImageTest, ACommitFailingAtAnyCallLeavesTheLastCommit) {
    OrvBoxRecorder boxes;
    std::wstring path = dir + L"failing.ovl";
    {
        Library lib(path.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Create());
    }
    auto store = [](Library& lib, int from, int to) {
        for (int i = from; i < to; ++i) {
            auto label = FixtureLabel::Make(L"Label " + std::to_wstring(i));
            label->Add(2, L"Text of " + std::to_wstring(i), static_cast<uint8_t>(i));
            if (i % 4 == 0) label->Add(5, std::wstring(3000, L'x'), 3);
            FillContact(label->MakeContact(), std::to_wstring(i).c_str());
            ASSERT_TRUE(lib.WriteLabel(label.get()));
        }
    };
    {
        Library lib(path.c_str(), LIBRARY_LABELS);
        lib.SetBulkWrites(true);
        ASSERT_TRUE(lib.Open(false));
        store(lib, 0, 40);
    }
    const std::string committed = DumpLibrary(path.c_str());
    ASSERT_NE(committed.find("Label 39"), std::string::npos);
    FileCalls calls;
    int failAt = 1;
    for (;; ++failAt) {
        ASSERT_LT(failAt, 100);
        boxes.clear();
        calls.calls = 0;
        calls.failAt = failAt;
        Library lib(path.c_str(), LIBRARY_LABELS);
        lib.SetBulkWrites(true);
        ASSERT_TRUE(lib.Open(false));
        store(lib, 40, 70);
        ASSERT_TRUE(lib.DeleteLabel(L"Label 3", 0, true));
        ASSERT_TRUE(lib.RenameLabel(L"Label 5", L"Label five"));
        ASSERT_TRUE(lib.SetCategoryName(2, L"Moved"));
        if (lib.Commit()) break;  // past the commit's last call
        lib.Close();
        SCOPED_TRACE("failing call " + std::to_string(failAt));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].id, IDS_CANNOT_WRITE_DATA);
        EXPECT_EQ(DumpLibrary(path.c_str()), committed);
        EXPECT_EQ(OurListing(path), SystemListing(path));
    }
    EXPECT_GE(failAt, 4) << "a commit writes, flushes, writes its header and flushes again";
    calls.failAt = 0;
    const std::string now = DumpLibrary(path.c_str());
    EXPECT_NE(now.find("Label 69"), std::string::npos);
    EXPECT_NE(now.find("Label five"), std::string::npos);
    EXPECT_EQ(now.find("Label 3 "), std::string::npos);
    EXPECT_EQ(OurListing(path), SystemListing(path));
}

// While bulk writes hold a library, no other writer gets the file: not at
// any file call of a commit, not between commits (a second process tries
// all along). Once released, a writer may take it; the next open says so,
// and one after that sees what the other writer changed.
TEST_F(CompoundImageTest, NoOtherWriterGetsInWhileBulkWritesHoldTheFile) {
    OrvBoxRecorder boxes;
    std::wstring path = dir + L"held.ovl";
    {
        Library lib(path.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Create());
    }
    FileCalls calls;
    int slipped = 0;
    calls.check = [&] {
        orv::UniqueFile other(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        if (other) ++slipped;
    };
    Library lib(path.c_str(), LIBRARY_LABELS);
    lib.SetBulkWrites(true);
    ASSERT_TRUE(lib.Open(false));
    LibraryToolProcess grabber(L"grab", path);
    ASSERT_TRUE(grabber.Ready());
    int n = 0;
    for (int c = 0; c < 40; ++c) {
        for (int k = 0; k < 10; ++k, ++n)
            ASSERT_TRUE(lib.WriteLabel(FixtureLabel::Make(L"L" + std::to_wstring(n)).get()));
        ASSERT_TRUE(lib.Commit());
    }
    EXPECT_EQ(grabber.Release(), 0u);
    EXPECT_GT(calls.calls, 40 * 4);
    EXPECT_EQ(slipped, 0);
    lib.Close();
    EXPECT_EQ(boxes.size(), 0u);

    // Another writer changed the file between a close and the next open:
    // the open reads the change, not what it kept.
    ASSERT_EQ(orvtest::RunAndWait(L"\"" + orvtest::ProgramDir() + L"library_tool.exe\" delete \"" + path + L"\" L3"),
              0);
    ASSERT_TRUE(lib.Open(false));
    EXPECT_EQ(lib.FindLabel(L"L3"), -1);
    EXPECT_EQ(lib.FindLabel(L"L4"), 4);
    ASSERT_TRUE(lib.WriteLabel(FixtureLabel::Make(L"After").get()));
    lib.Close();
    const std::string dump = DumpLibrary(path.c_str());
    EXPECT_NE(dump.find("label After "), std::string::npos);
    EXPECT_EQ(dump.find("label L3 "), std::string::npos);
    EXPECT_EQ(boxes.size(), 0u);

    // One that holds it when the library reopens (as a checkpoint does):
    // the reopen is refused and says why.
    LibraryToolProcess writer(L"hold", path, L"rw ");
    ASSERT_TRUE(writer.Ready());
    EXPECT_FALSE(lib.Open(false));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, IDS_FILE_IN_USE);
    EXPECT_EQ(writer.Release(), 0u);
}

}  // namespace
