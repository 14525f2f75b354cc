/*
 * Converts between the bytes of a compound file and a tree of CompoundNode. For reading,
 * Image::Open checks the header and loads the allocation tables, then Walk follows the directory
 * and copies each stream into its node. ReadCompoundFile also records where everything lies, and
 * there Tables must run before Walk, which writes into the arrays that Tables sizes.
 * WriteCompoundImage does not reuse an old layout: it numbers the nodes, computes all sector
 * counts, and only then fills the image. Running out of memory is returned as E_OUTOFMEMORY
 * instead of leaving as an exception.
 */
#include "CompoundImage.h"

#include <cstring>
#include <new>
#include <string_view>

#include "CompoundFormat.h"
#include "CompoundUpdate.h"

CompoundNode::CompoundNode() {}
CompoundNode::~CompoundNode() {}

namespace {

using namespace compound;

// Folds only a to z; other letters, accented ones included, compare by their code.
wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

// Follows a chain from start through table; false on a bad number or a loop.
bool Chain(const std::vector<uint32_t>& table, uint32_t start, size_t limit, std::vector<uint32_t>* out) {
    // A chain without repeats cannot have more than limit members, so reaching that length proves
    // a loop. With table {1, 2, kEnd} and start 0 the result is 0, 1, 2; a start of kEnd gives an
    // empty chain and true.
    out->clear();
    for (uint32_t s = start; s != kEnd;) {
        if (s >= table.size() || s >= limit || out->size() >= limit) return false;
        out->push_back(s);
        s = table[s];
    }
    return true;
}

// A directory entry with its links and sizes decoded. raw points into the image, so it must not
// outlive the Image or the caller's bytes.
struct RawEntry {
    uint8_t type;
    uint32_t left, right, child, start;
    uint64_t size;
    const uint8_t* raw;
};

// An image read in place: sectors, mini sectors and directory entries are
// pointers into it (a short last sector is read from a padded copy).
class Image {
public:
    // Must succeed before any other method is used, since they index the tables it loads without
    // checking that they exist.
    HRESULT Open(const uint8_t* bytes, size_t size);
    // Reads the tree into build, which must be empty; with layout, also
    // where everything lies.
    HRESULT Walk(CompoundNode* build, CompoundLayout* layout) const;
    bool Version3() const { return v3_; }
    // The FAT as read, the sectors of the FAT, DIFAT, directory, mini FAT
    // and mini stream, and the mini stream's size.
    HRESULT Tables(CompoundLayout* layout) const;

private:
    // The header takes the place of one whole sector, hence the + 1: with a shift of 9 sector 0
    // starts at byte 512, with 12 at byte 4096. There is no range check here, so callers first
    // make sure that s is below sectors_.
    const uint8_t* Sector(uint32_t s) const { return bytes_ + ((static_cast<size_t>(s) + 1) << shift_); }
    bool Entry(uint32_t id, RawEntry* x) const;
    // Hands the stream's bytes to sink piece by piece; false when its chain
    // is broken or short.
    template <class Sink>
    bool Stream(const RawEntry& x, Sink sink) const;

    // Filled only when the last sector is short; bytes_ then points here and not at the caller's
    // memory.
    std::vector<uint8_t> padded_;
    const uint8_t* bytes_ = nullptr;
    // Sectors after the header, which is not counted.
    size_t sectors_ = 0;
    uint32_t shift_ = 9;
    bool v3_ = true;
    // fat_ and miniFat_ give the next sector for each sector number. The others list, in order,
    // the sectors that hold the directory, the mini stream, the FAT, the DIFAT and the mini FAT.
    std::vector<uint32_t> fat_, miniFat_, dir_, miniRoot_, fatList_, difList_, miniFatList_;
    uint64_t miniBytes_ = 0;
    size_t entries_ = 0;
};

HRESULT Image::Open(const uint8_t* bytes, size_t size) {
    // Bytes that are no compound file at all get a different error from a compound file that is
    // damaged.
    if (!bytes || size < 512 || std::memcmp(bytes, kSignature, 8) != 0) return STG_E_FILEALREADYEXISTS;
    const uint8_t* h = bytes;
    uint16_t major = U16(h + 26);
    shift_ = U16(h + 30);
    // Only two pairs are accepted: version 3 with 512-byte sectors and version 4 with 4096-byte
    // ones. The mini sector shift must be 6 and the cutoff 4096, because the code below relies on
    // 64-byte mini sectors and on kMiniCutoff.
    if (!((major == 3 && shift_ == 9) || (major == 4 && shift_ == 12)) || U16(h + 28) != 0xFFFE || U16(h + 32) != 6 ||
        U32(h + 56) != kMiniCutoff)
        return STG_E_DOCFILECORRUPT;
    v3_ = major == 3;
    const size_t sector = size_t(1) << shift_;
    if (size < sector) return STG_E_DOCFILECORRUPT;
    bytes_ = bytes;
    // Rounds up to whole sectors so that Sector never yields a partly missing one. At 512 bytes a
    // sector, 1300 bytes leave a remainder of 276, so 236 zeros are added to make 1536, which is
    // the header and two sectors.
    if (size % sector) {
        padded_.assign(bytes, bytes + size);
        padded_.resize(size + sector - size % sector, 0);
        bytes_ = padded_.data();
        size = padded_.size();
    }
    sectors_ = size / sector - 1;
    const size_t perSector = sector / 4;

    // The FAT's sectors: 109 in the header, the rest in the DIFAT chain.
    uint32_t fatSectors = U32(h + 44);
    // Checked before the lists grow, so that a false count in the header cannot demand more
    // sectors than the image has.
    if (fatSectors > sectors_) return STG_E_DOCFILECORRUPT;
    std::vector<uint32_t>& fatList = fatList_;
    for (size_t i = 0; i < kHeaderFat && fatList.size() < fatSectors; ++i) fatList.push_back(U32(h + 76 + 4 * i));
    uint32_t dif = U32(h + 68);
    // Each DIFAT sector gives perSector - 1 FAT sector numbers, and its last field names the next
    // DIFAT sector. The count in seen bounds the walk if those links form a loop.
    for (size_t seen = 0; fatList.size() < fatSectors; ++seen) {
        if (dif >= sectors_ || seen > sectors_) return STG_E_DOCFILECORRUPT;
        difList_.push_back(dif);
        const uint8_t* block = Sector(dif);
        for (size_t i = 0; i + 1 < perSector && fatList.size() < fatSectors; ++i) fatList.push_back(U32(block + 4 * i));
        dif = U32(block + 4 * (perSector - 1));
    }
    fat_.reserve(fatList.size() * perSector);
    // The FAT comes in whole sectors, so it can have more entries than the image has sectors. That
    // is why later checks test a number against both fat_.size() and sectors_.
    for (uint32_t f : fatList) {
        if (f >= sectors_) return STG_E_DOCFILECORRUPT;
        for (size_t i = 0; i < perSector; ++i) fat_.push_back(U32(Sector(f) + 4 * i));
    }
    // The directory needs at least one sector, because entry 0 is the root and is read below.
    if (!Chain(fat_, U32(h + 48), sectors_, &dir_) || dir_.empty()) return STG_E_DOCFILECORRUPT;
    entries_ = dir_.size() * (sector / kEntry);
    std::vector<uint32_t>& miniFatSectors = miniFatList_;
    if (U32(h + 60) != kEnd && !Chain(fat_, U32(h + 60), sectors_, &miniFatSectors)) return STG_E_DOCFILECORRUPT;
    miniFat_.reserve(miniFatSectors.size() * perSector);
    for (uint32_t f : miniFatSectors)
        for (size_t i = 0; i < perSector; ++i) miniFat_.push_back(U32(Sector(f) + 4 * i));
    // Entry 0 can be read only now that dir_ and entries_ are set. Its start and size describe the
    // mini stream, which is itself an ordinary chain in the FAT.
    RawEntry root;
    if (!Entry(0, &root) || root.type != COMPOUND_ROOT) return STG_E_DOCFILECORRUPT;
    if (root.size && !Chain(fat_, root.start, sectors_, &miniRoot_)) return STG_E_DOCFILECORRUPT;
    // The chain must cover the whole stated size; Stream depends on this when it indexes miniRoot_
    // by mini sector number.
    if (miniRoot_.size() * sector < root.size) return STG_E_DOCFILECORRUPT;
    miniBytes_ = root.size;
    return S_OK;
}

bool Image::Entry(uint32_t id, RawEntry* x) const {
    if (id >= entries_) return false;
    // With 512-byte sectors there are 4 entries in each, so id 6 is in the second directory sector
    // at byte 256.
    const size_t per = (size_t(1) << shift_) / kEntry;
    const uint8_t* e = Sector(dir_[id / per]) + (id % per) * kEntry;
    x->raw = e;
    x->type = e[66];
    uint16_t bytesOfName = U16(e + 64);
    // The length is in bytes and includes the closing null, so a valid one is even and from 2 to
    // 64. Entries of type 0 are unused and their length is not tested.
    if (x->type != 0 && (bytesOfName < 2 || bytesOfName > 64 || bytesOfName % 2)) return false;
    x->left = U32(e + 68);
    x->right = U32(e + 72);
    x->child = U32(e + 76);
    x->start = U32(e + 116);
    // A version-3 file keeps only the low 32 bits of a size.
    x->size = v3_ ? U32(e + 120) : U64(e + 120);
    return true;
}

template <class Sink>
bool Image::Stream(const RawEntry& x, Sink sink) const {
    // The chain is followed in place; a chain can be no longer than its table.
    uint64_t left = x.size;
    // The size alone decides where a stream lives: below the cutoff its start is a mini sector
    // number, otherwise a sector number.
    if (x.size < kMiniCutoff) {
        // A 512-byte sector holds 8 mini sectors, so mini sector 19 lies in the third sector of
        // the mini stream at byte 192.
        const size_t perBig = (size_t(1) << shift_) / 64;
        const size_t limit = static_cast<size_t>(miniBytes_ / 64);
        size_t steps = 0;
        // The loop ends when enough bytes are delivered, so an empty stream succeeds without
        // looking at its start. An end mark met too early is larger than the table and fails the
        // range check, and the step count stops a loop.
        for (uint32_t m = x.start; left > 0; m = miniFat_[m]) {
            if (m >= miniFat_.size() || m >= limit || ++steps > limit) return false;
            size_t n = left < 64 ? static_cast<size_t>(left) : 64;
            sink(Sector(miniRoot_[m / perBig]) + (m % perBig) * 64, n);
            left -= n;
        }
        return true;
    }
    const size_t sector = size_t(1) << shift_;
    // No stream can be larger than all sectors together, so such a size is refused before the
    // chain is followed.
    if (x.size > sectors_ * sector) return false;
    size_t steps = 0;
    for (uint32_t s = x.start; left > 0; s = fat_[s]) {
        if (s >= fat_.size() || s >= sectors_ || ++steps > sectors_) return false;
        size_t n = left < sector ? static_cast<size_t>(left) : sector;
        sink(Sector(s), n);
        left -= n;
    }
    return true;
}

// The entry's name, without allocating.
std::wstring_view EntryName(const RawEntry& x, wchar_t (&buffer)[32]) {
    // Drops the closing null from the count. Entry has limited the length to 64 bytes, so at most
    // 31 characters are written, and the view returned is valid only as long as buffer.
    size_t n = U16(x.raw + 64) / 2u;
    n = n ? n - 1 : 0;
    for (size_t k = 0; k < n; ++k) buffer[k] = static_cast<wchar_t>(U16(x.raw + 2 * k));
    return std::wstring_view(buffer, n);
}

HRESULT Image::Walk(CompoundNode* build, CompoundLayout* layout) const {
    // The entry's name, dates and bytes into node.
    auto take = [&](uint32_t id, const RawEntry& x, CompoundNode* node) -> bool {
        wchar_t buffer[32];
        std::wstring_view name = EntryName(x, buffer);
        node->name.assign(name.data(), name.size());
        node->type = x.type;
        std::memcpy(&node->clsid, x.raw + 80, sizeof node->clsid);
        node->stateBits = U32(x.raw + 96);
        node->created = U64(x.raw + 100);
        node->modified = U64(x.raw + 108);
        node->entry = id;
        if (x.type != STGTY_STREAM) return true;
        // An empty stream has no chain, whatever number its entry carries, so its start becomes
        // the end mark.
        node->start = x.size ? x.start : kEnd;
        node->stored = x.size;
        node->data.reserve(static_cast<size_t>(x.size));
        // Pieces arrive in stream order and are appended. A broken chain gives false, which makes
        // the whole Walk fail.
        return Stream(x, [&](const uint8_t* p, size_t n) { node->data.insert(node->data.end(), p, p + n); });
    };
    // A reachable entry's links, for commits in place.
    auto link = [&](uint32_t id, const RawEntry& x, CompoundNode* node) {
        // A plain read passes no layout and needs none of these links.
        if (!layout) return;
        layout->node[id] = node;
        layout->left[id] = x.left;
        layout->right[id] = x.right;
        // A stream has no elements, so whatever its child field says is ignored.
        layout->child[id] = x.type == STGTY_STREAM ? kNoEntry : x.child;
        layout->color[id] = x.raw[67] ? 1 : 0;
    };

    // Nodes are added straight to build, so leftovers from an earlier read would mix with the new
    // tree.
    if (!build->children.empty()) return E_INVALIDARG;
    RawEntry top;
    // The result needs no check, as Open has already read entry 0 and verified its type.
    Entry(0, &top);
    if (!take(0, top, build)) return STG_E_DOCFILECORRUPT;
    build->type = COMPOUND_ROOT;
    // take sets these two only for streams, so the root gets the place and size of the mini stream
    // here.
    build->start = top.size ? top.start : kEnd;
    build->stored = top.size;
    link(0, top, build);
    // Every storage's sibling tree, walked without recursion; an entry is
    // met at most once.
    struct Storage {
        // The top entry of a storage's sibling tree, or kNoEntry when the storage is empty; build
        // is the node that receives the elements.
        uint32_t first;
        CompoundNode* build;
    };
    std::vector<bool> seen(entries_, false);
    // The root is marked beforehand, so an entry that links back to it is treated as damage.
    seen[0] = true;
    std::vector<Storage> storages{{top.child, build}};
    std::vector<uint32_t> stack;
    while (!storages.empty()) {
        Storage at = storages.back();
        storages.pop_back();
        // The inner stack walks the siblings of one storage, while storages found on the way wait
        // in the outer list. Both live on the heap, so a very deep or lopsided tree cannot exhaust
        // the call stack.
        stack.assign(1, at.first);
        while (!stack.empty()) {
            uint32_t id = stack.back();
            stack.pop_back();
            if (id == kNoEntry) continue;
            RawEntry x;
            // An entry seen before means a loop or an element shared by two parents; either would
            // otherwise give endless work or duplicate nodes.
            if (id >= entries_ || seen[id] || !Entry(id, &x)) return STG_E_DOCFILECORRUPT;
            seen[id] = true;
            if (x.type != STGTY_STORAGE && x.type != STGTY_STREAM) return STG_E_DOCFILECORRUPT;
            auto node = std::make_shared<CompoundNode>();
            if (!take(id, x, node.get())) return STG_E_DOCFILECORRUPT;
            node->parent = at.build;
            // A name that the map already holds means two siblings share it, and the file is
            // refused instead of losing one of them.
            if (!at.build->children.emplace(node->name, node).second) return STG_E_DOCFILECORRUPT;
            link(id, x, node.get());
            if (x.type == STGTY_STORAGE) storages.push_back({x.child, node.get()});
            // Missing links are pushed as well and skipped when popped.
            stack.push_back(x.left);
            stack.push_back(x.right);
        }
    }
    return S_OK;
}

HRESULT Image::Tables(CompoundLayout* L) const {
    std::memcpy(L->header, bytes_, 512);
    L->fat = fat_;
    L->fatAt = fatList_;
    L->difatAt = difList_;
    L->dirAt = dir_;
    L->miniFat = miniFat_;
    L->miniFatAt = miniFatList_;
    L->miniAt = miniRoot_;
    // Rounded up to whole mini sectors: a mini stream of 100 bytes counts as 2. The check below
    // makes sure that both the mini FAT and the chain of sectors cover that many. The 512 there is
    // right because ReadCompoundFile lets only version 3 come this far.
    L->miniCount = static_cast<uint32_t>((miniBytes_ + 63) / 64);
    if (L->miniCount > miniFat_.size() || static_cast<uint64_t>(L->miniCount) * 64 > miniRoot_.size() * 512ull)
        return STG_E_DOCFILECORRUPT;
    const size_t n = entries_;
    // One slot for each directory entry, used or not. Walk fills those it reaches, so an entry
    // outside the tree keeps a null node and no links.
    L->node.assign(n, nullptr);
    L->left.assign(n, kNoEntry);
    L->right.assign(n, kNoEntry);
    L->child.assign(n, kNoEntry);
    L->up.assign(n, kNoEntry);
    L->color.assign(n, 1);
    L->rebuild.assign(n, 0);
    return S_OK;
}

}  // namespace

// Orders by length first, then by letters without regard to ASCII case: "Zoo" comes before "Alpha"
// because 3 is less than 5, and "abc" equals "ABC". The sibling trees in the file follow this
// order, so changing it would make elements impossible to find.
bool CompoundNameLess::operator()(std::wstring_view a, std::wstring_view b) const {
    if (a.size() != b.size()) return a.size() < b.size();
    for (size_t i = 0; i < a.size(); ++i) {
        wchar_t x = Upper(a[i]), y = Upper(b[i]);
        if (x != y) return x < y;
    }
    return false;
}

// Accepts 1 to 31 characters, as an entry has room for 32 with the closing null. The length test
// comes while a character is still present, so 31 pass and a 32nd fails.
bool IsCompoundElementName(const wchar_t* name) {
    if (!name || !name[0]) return false;
    size_t n = 0;
    for (; name[n]; ++n)
        if (n >= 31 || name[n] == L'\\' || name[n] == L'/' || name[n] == L':' || name[n] == L'!') return false;
    return true;
}

// Reads contents only and takes both versions. A failure halfway can leave root partly filled, so
// callers should not use it then.
HRESULT ReadCompoundImage(const uint8_t* bytes, size_t size, CompoundNode* root) {
    try {
        Image image;
        HRESULT hr = image.Open(bytes, size);
        return FAILED(hr) ? hr : image.Walk(root, nullptr);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ReadCompoundFile(const uint8_t* bytes, size_t size, CompoundNode* root,
                         std::unique_ptr<CompoundLayout>* layout) {
    try {
        Image image;
        HRESULT hr = image.Open(bytes, size);
        if (FAILED(hr)) return hr;
        // The layout and its commits assume 512-byte sectors, so version 4 is refused here
        // although ReadCompoundImage can read it.
        if (!image.Version3()) return STG_E_DOCFILECORRUPT;
        auto made = std::make_unique<CompoundLayout>();
        // The size as given, before any padding that Open adds to its own copy.
        made->fileSize = size;
        hr = image.Tables(made.get());
        if (SUCCEEDED(hr)) hr = image.Walk(root, made.get());
        if (SUCCEEDED(hr)) hr = FinishCompoundLayout(*root, *made);
        // The caller's layout is replaced only when all steps have succeeded.
        if (SUCCEEDED(hr)) *layout = std::move(made);
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

namespace {

// The writer's plan. The vectors run in parallel and are indexed by directory number, with the
// root at 0.
struct Layout {
    std::vector<const CompoundNode*> nodes;  // by directory number
    std::vector<uint32_t> left, right, child, start;
    std::vector<uint8_t> color;  // 0 red, 1 black
    uint64_t miniBytes = 0;      // the mini stream's size
};

// Numbers a storage's elements first..first+n-1 in name order and links
// them as a balanced tree: every level full but the last, whose elements are
// red, the others black (each path to a leaf passes as many black ones).
uint32_t LinkBalanced(Layout& L, uint32_t first, uint32_t lo, uint32_t hi, int depth, int redDepth) {
    if (lo >= hi) return kNoEntry;
    // Taking the middle keeps both halves within one element of each other. With 4 elements the
    // top is element 2, below it are 1 and 3, and element 0 is alone on the third level and so the
    // red one.
    uint32_t mid = lo + (hi - lo) / 2;
    uint32_t id = first + mid;
    L.color[id] = depth == redDepth ? 0 : 1;
    L.left[id] = LinkBalanced(L, first, lo, mid, depth + 1, redDepth);
    L.right[id] = LinkBalanced(L, first, mid + 1, hi, depth + 1, redDepth);
    return id;
}

// The number of levels that a balanced tree of n elements needs, which is the bit length of n: 3
// gives 2, 4 gives 3 and 0 gives 0.
int Levels(uint32_t n) {
    int levels = 0;
    while (n) {
        ++levels;
        n >>= 1;
    }
    return levels;
}

}  // namespace

HRESULT WriteCompoundImage(const CompoundNode& root, std::vector<uint8_t>* out) {
    try {
        Layout L;
        // The list grows while the loop below reads it, so it is walked by index; an iterator
        // would be invalidated by push_back.
        L.nodes.push_back(&root);
        // Breadth first: a storage's elements get consecutive numbers.
        for (size_t at = 0; at < L.nodes.size(); ++at)
            for (const auto& kv : L.nodes[at]->children) L.nodes.push_back(kv.second.get());
        const size_t n = L.nodes.size();
        if (n >= kNoEntry / 2) return STG_E_INSUFFICIENTMEMORY;
        L.left.assign(n, kNoEntry);
        L.right.assign(n, kNoEntry);
        L.child.assign(n, kNoEntry);
        L.start.assign(n, kEnd);
        L.color.assign(n, 1);
        // Elements were appended storage by storage in this same order, so the next unused number
        // is where the elements of storage i begin. Both loops must visit nodes in the same order,
        // or links would point at the wrong entries.
        uint32_t next = 1;
        for (size_t i = 0; i < n; ++i) {
            uint32_t count = static_cast<uint32_t>(L.nodes[i]->children.size());
            if (!count) continue;
            // A tree of count elements is full down to level Levels(count)-1;
            // only a last level that is not full is coloured red.
            int levels = Levels(count);
            // Three elements fill two levels, so none is red and the depth is -1. Four need three
            // levels, and those at depth 2 are red.
            int redDepth = count == (1u << levels) - 1 ? -1 : levels - 1;
            L.child[i] = LinkBalanced(L, next, 0, count, 0, redDepth);
            next += count;
        }

        // Streams below the cutoff go to the mini stream, the rest to sectors.
        uint32_t miniSectors = 0;
        uint64_t bigSectors = 0;
        for (size_t i = 1; i < n; ++i) {
            const CompoundNode* e = L.nodes[i];
            if (e->type != STGTY_STREAM || e->data.empty()) continue;
            if (e->data.size() >= kMiniCutoff) {
                bigSectors += (e->data.size() + 511) / 512;
                continue;
            }
            // For small streams this is a number within the mini stream. Large streams get their
            // sector number later, once the sectors ahead of them are counted.
            L.start[i] = miniSectors;
            miniSectors += static_cast<uint32_t>((e->data.size() + 63) / 64);
        }
        auto sectorsOf = [](uint64_t bytes) { return static_cast<uint32_t>((bytes + 511) / 512); };
        const uint32_t dirSectors = sectorsOf(n * kEntry);
        const uint32_t miniFatSectors = sectorsOf(static_cast<uint64_t>(miniSectors) * 4);
        L.miniBytes = static_cast<uint64_t>(miniSectors) * 64;
        const uint32_t miniStreamSectors = sectorsOf(L.miniBytes);
        const uint64_t data = uint64_t(dirSectors) + miniFatSectors + miniStreamSectors + bigSectors;
        uint64_t fatSectors = 0, difSectors = 0;
        // The FAT must also cover its own sectors and those of the DIFAT, so the counts are
        // repeated until they stop changing. With 128 data sectors the first pass gives 1 FAT
        // sector, the second sees 129 and gives 2, and the third sees 130 and agrees. Beyond 109
        // FAT sectors, each DIFAT sector lists 127 more.
        for (;;) {
            uint64_t total = data + fatSectors + difSectors;
            uint64_t f = (total + 127) / 128;
            uint64_t d = f > kHeaderFat ? (f - kHeaderFat + 126) / 127 : 0;
            if (f == fatSectors && d == difSectors) break;
            fatSectors = f;
            difSectors = d;
        }
        const uint64_t total = data + fatSectors + difSectors;
        if (total >= 0x7FFFFF00u / 512) return STG_E_MEDIUMFULL;  // past what 32-bit sector numbers reach

        std::vector<uint32_t> fat(static_cast<size_t>(fatSectors) * 128, kFree);
        // The next unassigned sector. The order of the steps below is the order in the file: FAT,
        // DIFAT, directory, mini FAT, mini stream, then the large streams.
        uint32_t s = 0;
        for (uint64_t i = 0; i < fatSectors; ++i) fat[s++] = kFatSector;
        const uint32_t firstDif = s;
        for (uint64_t i = 0; i < difSectors; ++i) fat[s++] = kDifSector;
        // Reserves count consecutive sectors and chains them: 3 sectors from 5 on become 5 to 6, 6
        // to 7 and 7 to the end mark, and 5 is returned. A count of 0 reserves nothing and returns
        // the end mark.
        auto run = [&](uint32_t count) {
            uint32_t first = count ? s : kEnd;
            for (uint32_t i = 0; i < count; ++i, ++s) fat[s] = i + 1 < count ? s + 1 : kEnd;
            return first;
        };
        const uint32_t dirStart = run(dirSectors);
        const uint32_t miniFatStart = run(miniFatSectors);
        const uint32_t miniStreamStart = run(miniStreamSectors);
        for (size_t i = 1; i < n; ++i)
            if (L.nodes[i]->type == STGTY_STREAM && L.nodes[i]->data.size() >= kMiniCutoff)
                L.start[i] = run(sectorsOf(L.nodes[i]->data.size()));

        // The output is first touched here, so the size errors above leave it unchanged.
        std::vector<uint8_t>& img = *out;
        // Memory is costly to touch the first time: a growing file reuses it.
        const size_t bytes = 512 + static_cast<size_t>(total) * 512;
        if (img.capacity() < bytes) {
            // Emptied first so that growing does not copy old bytes that are about to be
            // overwritten.
            img.clear();
            img.reserve(bytes * 2);
        }
        // Everything starts as zero, and later steps rely on it: unset header fields, the null
        // after each name and the unused tail of a stream's last sector are never written.
        img.assign(bytes, 0);
        uint8_t* h = img.data();
        std::memcpy(h, kSignature, 8);
        Put16(h + 24, 0x003E);
        Put16(h + 26, 3);
        Put16(h + 28, 0xFFFE);
        Put16(h + 30, 9);
        Put16(h + 32, 6);
        Put32(h + 44, static_cast<uint32_t>(fatSectors));
        Put32(h + 48, dirStart);
        Put32(h + 56, kMiniCutoff);
        Put32(h + 60, miniFatStart);
        Put32(h + 64, miniFatSectors);
        Put32(h + 68, difSectors ? firstDif : kEnd);
        Put32(h + 72, static_cast<uint32_t>(difSectors));
        auto sectorAt = [&](uint32_t sector) { return img.data() + 512 + static_cast<size_t>(sector) * 512; };
        // The FAT occupies the first sectors, so FAT sector i is simply sector i.
        for (size_t i = 0; i < kHeaderFat; ++i)
            Put32(h + 76 + 4 * i, i < fatSectors ? static_cast<uint32_t>(i) : kFree);
        for (uint64_t d = 0; d < difSectors; ++d) {
            uint8_t* p = sectorAt(firstDif + static_cast<uint32_t>(d));
            for (size_t k = 0; k < 127; ++k) {
                // Continues after the 109 numbers in the header: the first DIFAT sector starts
                // with FAT sector 109, the second with 236.
                uint64_t fatNo = kHeaderFat + d * 127 + k;
                Put32(p + 4 * k, fatNo < fatSectors ? static_cast<uint32_t>(fatNo) : kFree);
            }
            Put32(p + 508, d + 1 < difSectors ? firstDif + static_cast<uint32_t>(d) + 1 : kEnd);
        }
        for (size_t i = 0; i < fat.size(); ++i) Put32(sectorAt(static_cast<uint32_t>(i / 128)) + 4 * (i % 128), fat[i]);

        // Directory: the used entries, then empty ones up to the sector's end.
        uint8_t* dir = sectorAt(dirStart);
        for (size_t i = 0; i < static_cast<size_t>(dirSectors) * 4; ++i) {
            uint8_t* e = dir + i * kEntry;
            if (i >= n) {
                Put32(e + 68, kNoEntry);
                Put32(e + 72, kNoEntry);
                Put32(e + 76, kNoEntry);
                continue;
            }
            const CompoundNode* node = L.nodes[i];
            // A longer name is cut to 31 characters to fit the 64-byte field. The stored length
            // counts the closing null, so 31 characters give 64.
            const size_t chars = node->name.size() < 31 ? node->name.size() : 31;
            for (size_t k = 0; k < chars; ++k) Put16(e + 2 * k, static_cast<uint16_t>(node->name[k]));
            Put16(e + 64, static_cast<uint16_t>((chars + 1) * 2));
            e[66] = static_cast<uint8_t>(i == 0 ? COMPOUND_ROOT : node->type);
            e[67] = L.color[i];
            Put32(e + 68, L.left[i]);
            Put32(e + 72, L.right[i]);
            Put32(e + 76, L.child[i]);
            std::memcpy(e + 80, &node->clsid, sizeof(CLSID));
            Put32(e + 96, node->stateBits);
            Put64(e + 100, node->created);
            Put64(e + 108, node->modified);
            // The root's start and size describe the mini stream. Storages skip both branches and
            // keep zeros in these fields.
            if (i == 0) {
                Put32(e + 116, miniStreamStart);
                Put64(e + 120, L.miniBytes);
            } else if (node->type == STGTY_STREAM) {
                Put32(e + 116, L.start[i]);
                Put64(e + 120, node->data.size());
            }
        }
        // Each mini stream's chain runs through consecutive mini sectors.
        for (size_t i = 1; i < n; ++i) {
            const CompoundNode* e = L.nodes[i];
            if (e->type != STGTY_STREAM || e->data.empty() || e->data.size() >= kMiniCutoff) continue;
            uint32_t count = static_cast<uint32_t>((e->data.size() + 63) / 64);
            // The mini FAT's sectors are consecutive, so one offset reaches any entry in it. A
            // stream of 100 bytes starting at mini sector 5 sets entry 5 to 6 and entry 6 to the
            // end mark.
            for (uint32_t k = 0; k < count; ++k)
                Put32(sectorAt(miniFatStart) + 4 * (L.start[i] + k), k + 1 < count ? L.start[i] + k + 1 : kEnd);
        }
        // Marks the rest of the last mini FAT sector as free, since the zeros there would read as
        // links to mini sector 0.
        for (uint32_t k = miniSectors; k < miniFatSectors * 128u; ++k) Put32(sectorAt(miniFatStart) + 4 * k, kFree);
        // Streams: the small ones in the mini stream's consecutive sectors.
        for (size_t i = 1; i < n; ++i) {
            const CompoundNode* e = L.nodes[i];
            if (e->type != STGTY_STREAM || e->data.empty()) continue;
            uint8_t* to = e->data.size() >= kMiniCutoff
                              ? sectorAt(L.start[i])
                              : sectorAt(miniStreamStart) + static_cast<size_t>(L.start[i]) * 64;
            // One copy is enough because run and the mini sector numbering gave each stream
            // consecutive space.
            std::memcpy(to, e->data.data(), e->data.size());
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
