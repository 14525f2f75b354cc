/*
 * Saves the changes made to a compound file's tree in memory so that the file on disk passes from
 * one complete commit to the next. The Note functions record what changed in each node and queue
 * the node up to the root; CommitCompoundChanges then walks the queued nodes, moves changed
 * sectors to free places, moves the tables that point at them, and writes the header last. Until
 * that header is written, the sectors used by the last commit keep their bytes.
 * FinishCompoundLayout must run once on a layout just read, because it builds the parent links and
 * free lists that a commit draws on.
 */
#include "CompoundUpdate.h"

#include "CompoundFormat.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>

namespace {

using namespace compound;

const uint32_t kNone = kNoEntry;
const uint32_t kSector = 512;
const uint32_t kPer = 128;  // sector numbers in a sector
// The 128th number of a DIFAT sector holds the next DIFAT sector, so 127 are left for FAT sectors.
const uint32_t kDifPer = 127;
// Past this the file would be more than 2 GB; the library never grows so far.
const uint32_t kMostSectors = 0x7FFFFF00u / kSector;
const uint8_t kRed = 0;
const uint8_t kBlack = 1;

// Bits of a node's marks, which can be combined. kQueued says the node is already in its parent's
// changed list; kMoved says its name changed, so it must leave its storage's tree and be inserted
// again. Storage and Tables clear them once the change is worked in.
enum : uint8_t { kQueued = 1, kData = 2, kEntryChanged = 4, kMoved = 8, kRemoved = 16 };

// Ends a commit whose failure is in hr_.
struct Stop {};

CompoundChanges& ChangesOf(CompoundNode& n) {
    if (!n.changes) n.changes.reset(new CompoundChanges);
    return *n.changes;
}

// The node, and every storage above it, is listed in its parent's changes.
void Queue(CompoundNode* n) {
    // Stops at the first node already queued, since its parents were queued along with it. The
    // root has no parent and so is never marked; Run starts from it in any case.
    for (; n->parent && !(n->marks & kQueued); n = n->parent) {
        n->marks |= kQueued;
        ChangesOf(*n->parent).changed.push_back(n);
    }
}

bool IsStorage(const CompoundNode* n) { return n->type != STGTY_STREAM; }

// Carries out one commit and is used once. The nodes and the layout are changed in memory first,
// while bytes are only collected in pieces_; WriteOut then sends them to the file. Helpers report
// failure by setting hr_ and throwing Stop, which Run catches.
class Commit {
public:
    Commit(CompoundNode& root, CompoundLayout& layout, CompoundFileIo& io) : root_(root), L(layout), io_(io) {}
    HRESULT Run();
    // The new header reached the file (a failure after it leaves the file
    // as it stands).
    bool HeaderWritten() const { return headerWritten_; }

private:
    // Sectors.
    void MarkFresh(uint32_t s);
    uint32_t Alloc();
    void Release(uint32_t s);
    void SetFat(uint32_t s, uint32_t value);
    void GrowFat();
    void Link(std::vector<uint32_t>& chain, const std::vector<uint32_t>& positions);
    // Mini sectors.
    uint32_t AllocMini();
    void SetMiniFat(uint32_t m, uint32_t value);
    void GrowMiniFat();
    uint8_t* Container(uint32_t j);
    void FreeSpace(uint32_t start, uint64_t size);
    // Directory entries and the storages' trees.
    uint32_t NewEntry(CompoundNode* node);
    void FreeEntry(uint32_t id);
    void GrowDirectory();
    void Touch(uint32_t id);
    // The order must be that of the storage's children map, because Rebuild takes its ids from
    // that map while Insert compares with this.
    bool Less(uint32_t a, uint32_t b) const { return CompoundNameLess()(L.node[a]->name, L.node[b]->name); }
    // A missing child counts as black, as the red-black rules require.
    uint8_t Color(uint32_t id) const { return id == kNone ? kBlack : L.color[id]; }
    void SetColor(uint32_t id, uint8_t c);
    void SetLeft(uint32_t id, uint32_t v);
    void SetRight(uint32_t id, uint32_t v);
    void SetTop(uint32_t storage, uint32_t v);
    void Replace(uint32_t storage, uint32_t u, uint32_t v);
    void RotateLeft(uint32_t storage, uint32_t x);
    void RotateRight(uint32_t storage, uint32_t x);
    bool Insert(uint32_t storage, uint32_t z);
    bool Erase(uint32_t storage, uint32_t z);
    bool EraseFixup(uint32_t storage, uint32_t x, uint32_t xp);
    uint32_t LinkBalanced(const std::vector<uint32_t>& ids, size_t lo, size_t hi, int depth, int redDepth, uint32_t up);
    void Rebuild(CompoundNode& storage);
    // Elements.
    void Storage(CompoundNode& storage);
    void Forget(CompoundNode& node);
    void WriteStream(CompoundNode& node, bool fresh);
    bool MiniInPlace(CompoundNode& node);
    void Place(uint32_t sector, const uint8_t* data, size_t size);
    // The tables, then the bytes.
    void Tables();
    HRESULT WriteOut();

    CompoundNode& root_;
    CompoundLayout& L;
    CompoundFileIo& io_;
    HRESULT hr_ = S_OK;
    bool headerWritten_ = false;

    std::vector<uint8_t> fresh_;  // a sector taken by this commit
    // Sectors of the last commit that this one gave up. They reach the free list only after the
    // new header is written.
    std::vector<uint32_t> pendingFree_;
    std::vector<uint8_t> fatDirty_;
    // fatWork_ holds the FAT sectors that Tables has yet to move and is emptied there; fatList_
    // keeps every changed one for WriteOut.
    std::vector<uint32_t> fatWork_, fatList_;
    std::vector<uint8_t> dirDirty_;
    std::vector<uint32_t> dirList_, dirGrown_;
    std::vector<uint8_t> miniFatDirty_;
    std::vector<uint32_t> miniFatList_, miniFatGrown_;
    // WriteStream and Place keep raw pointers into these buffers; a std::map leaves them where
    // they are when others are added. Its ascending order also lets Tables append new positions
    // one by one.
    std::map<uint32_t, std::vector<uint8_t>> containers_;  // mini stream sectors by position
    bool difatChanged_ = false;
    struct Piece {
        uint32_t sector;
        const uint8_t* data;
        uint32_t size;
    };
    std::vector<Piece> pieces_;
    // Growing the outer vector moves the inner ones without copying their bytes, so the pointers
    // in pieces_ stay good.
    std::vector<std::vector<uint8_t>> made_;  // table sectors made for writing
};

void Commit::MarkFresh(uint32_t s) {
    if (s >= fresh_.size()) fresh_.resize(static_cast<size_t>(s) + 1, 0);
    fresh_[s] = 1;
}

// The FAT entry still reads kFree after this. The caller must set it, with Link or SetFat, before
// the tables are written.
uint32_t Commit::Alloc() {
    if (L.freeSectors.empty()) GrowFat();
    uint32_t s = L.freeSectors.top();
    L.freeSectors.pop();
    MarkFresh(s);
    return s;
}

void Commit::Release(uint32_t s) {
    // This overwrites the link to the next sector, so a caller walking a chain must read that link
    // first.
    SetFat(s, kFree);
    // What the last commit used stays until the header no longer points at it.
    if (s < fresh_.size() && fresh_[s]) {
        fresh_[s] = 0;
        L.freeSectors.push(s);
    } else {
        pendingFree_.push_back(s);
    }
}

// Each change to the FAT goes through here so that its FAT sector is queued, once, for moving and
// writing. Sector 300, for example, lies in FAT sector 300 / 128 = 2. Setting the value already
// there costs nothing.
void Commit::SetFat(uint32_t s, uint32_t value) {
    if (s >= L.fat.size() || L.fat[s] == value) return;
    L.fat[s] = value;
    uint32_t k = s / kPer;
    if (k >= fatDirty_.size()) fatDirty_.resize(static_cast<size_t>(k) + 1, 0);
    if (!fatDirty_[k]) {
        fatDirty_[k] = 1;
        fatWork_.push_back(k);
        fatList_.push_back(k);
    }
}

void Commit::GrowFat() {
    // The new FAT sector lies in the first of the sectors it describes.
    const uint32_t k = static_cast<uint32_t>(L.fatAt.size());
    // With three FAT sectors, k is 3 and base is 384: the new one describes sectors 384 to 511,
    // lies in 384 itself and leaves 385 to 511 free.
    const uint32_t base = k * kPer;
    if (base + kPer > kMostSectors) {
        hr_ = STG_E_MEDIUMFULL;
        throw Stop();
    }
    L.fat.resize(static_cast<size_t>(base) + kPer, kFree);
    L.fatAt.push_back(base);
    // Marked as taken by this commit, so Tables leaves it where it is and WriteOut agrees to write
    // it.
    MarkFresh(base);
    SetFat(base, kFatSector);
    for (uint32_t s = base + 1; s < base + kPer; ++s) L.freeSectors.push(s);
    // The header has room for the first kHeaderFat FAT sectors; those beyond are listed in the
    // DIFAT, which must then be written too.
    if (k >= kHeaderFat) difatChanged_ = true;
}

// Sets the FAT entries for the given positions of a chain. A sector that moved changes two
// entries, its own and that of the one before it: if position 1 of 10, 11, 12 moves to 40, then 10
// points to 40 and 40 to 12, while the entry of 12 stays. The chain must already hold its final
// numbers.
void Commit::Link(std::vector<uint32_t>& chain, const std::vector<uint32_t>& positions) {
    for (uint32_t p : positions) {
        if (p >= chain.size()) continue;
        if (p > 0) SetFat(chain[p - 1], chain[p]);
        SetFat(chain[p], p + 1 < chain.size() ? chain[p + 1] : kEnd);
    }
}

uint32_t Commit::AllocMini() {
    if (!L.freeMini.empty()) {
        uint32_t m = L.freeMini.top();
        L.freeMini.pop();
        return m;
    }
    // With no freed mini sector left, the mini stream grows by one at its end. Numbers are handed
    // out without gaps, which Tables relies on when it appends sectors.
    uint32_t m = L.miniCount++;
    while (m >= L.miniFat.size()) GrowMiniFat();
    return m;
}

void Commit::SetMiniFat(uint32_t m, uint32_t value) {
    if (m >= L.miniFat.size() || L.miniFat[m] == value) return;
    L.miniFat[m] = value;
    uint32_t i = m / kPer;
    if (i >= miniFatDirty_.size()) miniFatDirty_.resize(static_cast<size_t>(i) + 1, 0);
    if (!miniFatDirty_[i]) {
        miniFatDirty_[i] = 1;
        miniFatList_.push_back(i);
    }
}

// Unlike SetMiniFat, this lists the new sector at once, since it must reach the file even where
// its entries are still kFree. Tables links it into the mini FAT's chain.
void Commit::GrowMiniFat() {
    const uint32_t i = static_cast<uint32_t>(L.miniFatAt.size());
    L.miniFat.resize((static_cast<size_t>(i) + 1) * kPer, kFree);
    L.miniFatAt.push_back(Alloc());
    miniFatGrown_.push_back(i);
    if (i >= miniFatDirty_.size()) miniFatDirty_.resize(static_cast<size_t>(i) + 1, 0);
    if (!miniFatDirty_[i]) {
        miniFatDirty_[i] = 1;
        miniFatList_.push_back(i);
    }
}

// The mini stream's sector j as this commit writes it: what the last commit
// left there, to be changed and written elsewhere.
uint8_t* Commit::Container(uint32_t j) {
    auto it = containers_.find(j);
    if (it != containers_.end()) return it->second.data();
    std::vector<uint8_t>& bytes = containers_[j];
    bytes.assign(kSector, 0);
    // A position past the present end has nothing to read and starts as zeros. Otherwise the whole
    // sector is read, because its other mini sectors may belong to streams that did not change.
    if (j < L.miniAt.size()) {
        // Sector numbers start after the header, so sector s lies at byte (s + 1) * 512.
        HRESULT hr = io_.ReadAt((static_cast<uint64_t>(L.miniAt[j]) + 1) * kSector, bytes.data(), kSector);
        if (FAILED(hr)) {
            hr_ = hr;
            throw Stop();
        }
    }
    return bytes.data();
}

// The size must be the one the stream was stored with, since it decides whether start is a sector
// or a mini sector. The step counts end the walk even if a chain runs in a circle.
void Commit::FreeSpace(uint32_t start, uint64_t size) {
    if (!size || start == kEnd) return;
    if (size >= kMiniCutoff) {
        for (size_t steps = 0; start < L.fat.size() && steps < L.fat.size(); ++steps) {
            uint32_t next = L.fat[start];
            Release(start);
            if (next == kEnd) break;
            start = next;
        }
        return;
    }
    for (size_t steps = 0; start < L.miniFat.size() && steps < L.miniFat.size(); ++steps) {
        uint32_t next = L.miniFat[start];
        SetMiniFat(start, kFree);
        // A mini sector can be taken again at once: its sector of the mini
        // stream is written elsewhere when anything in it changes.
        L.freeMini.push(start);
        if (next == kEnd) break;
        start = next;
    }
}

// Marks the directory sector that holds an entry. Four entries of 128 bytes share a sector, so
// changing entry 6 causes entries 4 to 7 to be written.
void Commit::Touch(uint32_t id) {
    uint32_t d = id / 4;
    if (d >= dirDirty_.size()) dirDirty_.resize(static_cast<size_t>(d) + 1, 0);
    if (!dirDirty_[d]) {
        dirDirty_[d] = 1;
        dirList_.push_back(d);
    }
}

void Commit::GrowDirectory() {
    const uint32_t d = static_cast<uint32_t>(L.dirAt.size());
    L.dirAt.push_back(Alloc());
    dirGrown_.push_back(d);
    const size_t n = (static_cast<size_t>(d) + 1) * 4;
    // The arrays indexed by entry id must grow together; NewEntry and the tree code index them
    // with the same id.
    L.node.resize(n, nullptr);
    L.left.resize(n, kNone);
    L.right.resize(n, kNone);
    L.child.resize(n, kNone);
    L.up.resize(n, kNone);
    L.color.resize(n, kBlack);
    L.rebuild.resize(n, 0);
    // Pushed from the highest down, so that the lowest is taken first: for d = 2 the list gets 11,
    // 10, 9, 8 and NewEntry takes 8.
    for (uint32_t k = 4; k-- > 0;) L.freeEntries.push_back(d * 4 + k);
    Touch(d * 4);
}

uint32_t Commit::NewEntry(CompoundNode* node) {
    if (L.freeEntries.empty()) GrowDirectory();
    uint32_t id = L.freeEntries.back();
    L.freeEntries.pop_back();
    L.node[id] = node;
    L.left[id] = L.right[id] = L.child[id] = L.up[id] = kNone;
    L.color[id] = kBlack;
    L.rebuild[id] = 0;
    Touch(id);
    return id;
}

// Does not unhook the entry from its tree. The caller has erased it before, or the tree around it
// is rebuilt or goes away as a whole.
void Commit::FreeEntry(uint32_t id) {
    L.node[id] = nullptr;
    L.left[id] = L.right[id] = L.child[id] = L.up[id] = kNone;
    L.color[id] = kBlack;
    L.rebuild[id] = 0;
    L.freeEntries.push_back(id);
    Touch(id);
}

void Commit::SetColor(uint32_t id, uint8_t c) {
    if (id == kNone || L.color[id] == c) return;
    L.color[id] = c;
    Touch(id);
}
// The setters keep the parent links in step with the child links. Parent links exist in memory
// only, so just the entry whose child changed is touched.
void Commit::SetLeft(uint32_t id, uint32_t v) {
    L.left[id] = v;
    Touch(id);
    if (v != kNone) L.up[v] = id;
}
void Commit::SetRight(uint32_t id, uint32_t v) {
    L.right[id] = v;
    Touch(id);
    if (v != kNone) L.up[v] = id;
}
void Commit::SetTop(uint32_t storage, uint32_t v) {
    L.child[storage] = v;
    Touch(storage);
    // A parent of kNone is how Replace and Erase recognise the top of a tree.
    if (v != kNone) L.up[v] = kNone;
}

// v takes u's place under u's parent.
void Commit::Replace(uint32_t storage, uint32_t u, uint32_t v) {
    // u keeps its own links, parent included, so callers can still read them afterwards. v may be
    // kNone.
    uint32_t p = L.up[u];
    if (p == kNone)
        SetTop(storage, v);
    else if (L.left[p] == u)
        SetLeft(p, v);
    else
        SetRight(p, v);
}

// Needs a right child at x. The order matters: y's left subtree is handed to x before that link is
// overwritten, and Replace reads x's parent before SetLeft makes it y.
void Commit::RotateLeft(uint32_t storage, uint32_t x) {
    uint32_t y = L.right[x];
    SetRight(x, L.left[y]);
    Replace(storage, x, y);
    SetLeft(y, x);
}

void Commit::RotateRight(uint32_t storage, uint32_t x) {
    uint32_t y = L.left[x];
    SetLeft(x, L.right[y]);
    Replace(storage, x, y);
    SetRight(y, x);
}

// False when the tree turns out not to be a red-black tree in name order;
// the caller then makes it anew.
bool Commit::Insert(uint32_t storage, uint32_t z) {
    uint32_t y = kNone, x = L.child[storage];
    for (size_t steps = 0; x != kNone; ++steps) {
        // More steps than there are entries means the links run in a circle.
        if (steps > L.node.size() || !L.node[x]) return false;
        y = x;
        if (Less(z, x))
            x = L.left[x];
        else if (Less(x, z))
            x = L.right[x];
        else
            return false;
    }
    // The new element starts red, which leaves the number of black ones on every path as it was;
    // only a red parent then needs repair.
    L.left[z] = L.right[z] = kNone;
    L.color[z] = kRed;
    Touch(z);
    if (y == kNone)
        SetTop(storage, z);
    else if (Less(z, y))
        SetLeft(y, z);
    else
        SetRight(y, z);
    while (z != L.child[storage] && Color(L.up[z]) == kRed) {
        uint32_t p = L.up[z], g = L.up[p];
        // A red parent without a parent of its own is a red top, which no valid tree has.
        if (g == kNone) return false;
        if (p == L.left[g]) {
            uint32_t u = L.right[g];
            // With a red uncle, recolouring is enough here, but the grandparent turns red and may
            // now clash with its own parent, so the loop goes on from there.
            if (Color(u) == kRed) {
                SetColor(p, kBlack);
                SetColor(u, kBlack);
                SetColor(g, kRed);
                z = g;
                continue;
            }
            // An inner grandchild is first rotated to the outside, so that the single rotation
            // below can lift p over g.
            if (z == L.right[p]) {
                z = p;
                RotateLeft(storage, z);
                p = L.up[z];
            }
            SetColor(p, kBlack);
            SetColor(g, kRed);
            RotateRight(storage, g);
        } else {
            uint32_t u = L.left[g];
            if (Color(u) == kRed) {
                SetColor(p, kBlack);
                SetColor(u, kBlack);
                SetColor(g, kRed);
                z = g;
                continue;
            }
            if (z == L.left[p]) {
                z = p;
                RotateRight(storage, z);
                p = L.up[z];
            }
            SetColor(p, kBlack);
            SetColor(g, kRed);
            RotateLeft(storage, g);
        }
    }
    // Recolouring may have climbed to the top and left it red.
    SetColor(L.child[storage], kBlack);
    return true;
}

bool Commit::Erase(uint32_t storage, uint32_t z) {
    // z must hang in this storage's tree.
    uint32_t top = z;
    // Climbs by parent links and not by name, because a renamed node already has its new name
    // while it still hangs in its old place.
    for (size_t steps = 0; L.up[top] != kNone; ++steps) {
        if (steps > L.node.size()) return false;
        top = L.up[top];
    }
    if (top != L.child[storage]) return false;
    uint32_t x, xp;
    // The colour lost from the tree. If it is black, the paths through that place are one black
    // short and EraseFixup must make up for it.
    uint8_t erased = L.color[z];
    if (L.left[z] == kNone) {
        x = L.right[z];
        xp = L.up[z];
        Replace(storage, z, x);
    } else if (L.right[z] == kNone) {
        x = L.left[z];
        xp = L.up[z];
        Replace(storage, z, x);
    } else {
        // With two children, the next element in name order takes z's place and colour, so the
        // colour lost is the one y had where it stood.
        uint32_t y = L.right[z];
        while (L.left[y] != kNone) y = L.left[y];
        erased = L.color[y];
        x = L.right[y];
        if (L.up[y] == z) {
            // y is z's own child here and keeps its right child, so x stays under y.
            xp = y;
        } else {
            xp = L.up[y];
            Replace(storage, y, x);
            SetRight(y, L.right[z]);
        }
        Replace(storage, z, y);
        SetLeft(y, L.left[z]);
        SetColor(y, L.color[z]);
    }
    // Clears the links so that Insert can hang the same entry in again after a rename.
    L.left[z] = L.right[z] = L.up[z] = kNone;
    return erased == kRed || EraseFixup(storage, x, xp);
}

// Makes up for one black element missing on the paths through x. As x may be kNone and then has no
// parent link, its parent comes along as xp. Returns false where a sibling that a valid tree must
// have is absent, and Storage then rebuilds the tree.
bool Commit::EraseFixup(uint32_t storage, uint32_t x, uint32_t xp) {
    while (x != L.child[storage] && Color(x) == kBlack) {
        if (xp == kNone) return false;
        if (x == L.left[xp]) {
            uint32_t w = L.right[xp];
            if (w == kNone) return false;
            // A red sibling is rotated above the parent, which gives x a black sibling and leads
            // to one of the cases below.
            if (Color(w) == kRed) {
                SetColor(w, kBlack);
                SetColor(xp, kRed);
                RotateLeft(storage, xp);
                w = L.right[xp];
                if (w == kNone) return false;
            }
            // Making the sibling red shortens its side as well; the shortage then belongs to the
            // parent, one level up.
            if (Color(L.left[w]) == kBlack && Color(L.right[w]) == kBlack) {
                SetColor(w, kRed);
                x = xp;
                xp = L.up[x];
                continue;
            }
            // The last step needs a red child on the far side of the sibling, so a red one on the
            // near side is rotated there first.
            if (Color(L.right[w]) == kBlack) {
                SetColor(L.left[w], kBlack);
                SetColor(w, kRed);
                RotateRight(storage, w);
                w = L.right[xp];
            }
            SetColor(w, L.color[xp]);
            SetColor(xp, kBlack);
            SetColor(L.right[w], kBlack);
            RotateLeft(storage, xp);
        } else {
            uint32_t w = L.left[xp];
            if (w == kNone) return false;
            if (Color(w) == kRed) {
                SetColor(w, kBlack);
                SetColor(xp, kRed);
                RotateRight(storage, xp);
                w = L.left[xp];
                if (w == kNone) return false;
            }
            if (Color(L.left[w]) == kBlack && Color(L.right[w]) == kBlack) {
                SetColor(w, kRed);
                x = xp;
                xp = L.up[x];
                continue;
            }
            if (Color(L.left[w]) == kBlack) {
                SetColor(L.right[w], kBlack);
                SetColor(w, kRed);
                RotateLeft(storage, w);
                w = L.left[xp];
            }
            SetColor(w, L.color[xp]);
            SetColor(xp, kBlack);
            SetColor(L.left[w], kBlack);
            RotateRight(storage, xp);
        }
        // The shortage is gone. x is set to the top so that the line after the loop blackens the
        // top and not the old x.
        x = L.child[storage];
        break;
    }
    SetColor(x, kBlack);
    return true;
}

// Every level full but the last, whose elements are red.
uint32_t Commit::LinkBalanced(const std::vector<uint32_t>& ids, size_t lo, size_t hi, int depth, int redDepth,
                              uint32_t up) {
    if (lo >= hi) return kNone;
    // Takes the middle of ids[lo, hi) as the subtree's top, so the two halves differ by one
    // element at most and depths differ by no more than one level.
    size_t mid = lo + (hi - lo) / 2;
    uint32_t id = ids[mid];
    L.color[id] = depth == redDepth ? kRed : kBlack;
    L.up[id] = up;
    L.left[id] = LinkBalanced(ids, lo, mid, depth + 1, redDepth, id);
    L.right[id] = LinkBalanced(ids, mid + 1, hi, depth + 1, redDepth, id);
    Touch(id);
    return id;
}

void Commit::Rebuild(CompoundNode& storage) {
    std::vector<uint32_t> ids;
    ids.reserve(storage.children.size());
    for (const auto& kv : storage.children) ids.push_back(kv.second->entry);
    int levels = 0;
    for (size_t n = ids.size(); n; n >>= 1) ++levels;
    // Five elements need three levels and do not fill them, so the two at depth 2 become red and
    // each path has two black ones. Seven fill three levels exactly; redDepth is -1 and all are
    // black.
    int redDepth = ids.size() == (size_t(1) << levels) - 1 ? -1 : levels - 1;
    SetTop(storage.entry, LinkBalanced(ids, 0, ids.size(), 0, redDepth, kNone));
    L.rebuild[storage.entry] = 0;
}

// A destroyed element and everything below it give up their entries and
// sectors.
void Commit::Forget(CompoundNode& gone) {
    std::vector<CompoundNode*> todo{&gone};
    while (!todo.empty()) {
        CompoundNode* n = todo.back();
        todo.pop_back();
        for (auto& kv : n->children) todo.push_back(kv.second.get());
        // Elements removed earlier from this storage but not yet committed are no longer among its
        // children, yet still hold entries and sectors.
        if (n->changes)
            for (auto& r : n->changes->removed) todo.push_back(r.get());
        if (n->entry == kNone) continue;
        if (!IsStorage(n)) FreeSpace(n->start, n->stored);
        FreeEntry(n->entry);
        // Marks the node as gone from the file, so that meeting it again frees nothing twice.
        n->entry = kNone;
        n->start = kEnd;
        n->stored = 0;
    }
}

// Keeps the pointer, not the bytes: the data must stay put and unchanged until WriteOut has run.
void Commit::Place(uint32_t sector, const uint8_t* data, size_t size) {
    pieces_.push_back({sector, data, static_cast<uint32_t>(size)});
}

// Gives a stream its sectors in one of three ways: a large stream that stays large moves just its
// changed sectors, a small one that needs the same number of mini sectors keeps them, and anything
// else is freed and stored whole.
void Commit::WriteStream(CompoundNode& n, bool fresh) {
    // A fresh stream holds nothing in the file, so what its node says of stored bytes is ignored.
    const uint64_t had = fresh ? 0 : n.stored;
    const uint64_t size = n.data.size();
    const uint8_t* bytes = n.data.data();
    const size_t need = static_cast<size_t>((size + kSector - 1) / kSector);
    if (had >= kMiniCutoff && size >= kMiniCutoff) {
        // Only the sectors with changed bytes move.
        std::vector<uint32_t> chain;
        for (uint32_t s = n.start; s != kEnd && s < L.fat.size() && chain.size() < L.fat.size(); s = L.fat[s])
            chain.push_back(s);
        const size_t have = chain.size();
        std::vector<uint8_t> dirty(need, 0);
        // Ranges exclude their end: 500 to 600 marks sectors 0 and 1. What lies past the stream's
        // present end is dropped.
        auto mark = [&](uint64_t from, uint64_t to) {
            for (uint64_t s = from / kSector; s < need && s * kSector < to; ++s) dirty[static_cast<size_t>(s)] = 1;
        };
        if (n.changes)
            for (const auto& r : n.changes->written) mark(r.first, r.second);
        // Growth from 5000 to 5200 bytes marks sector 9, which was partly filled, as well as the
        // new sector 10.
        if (size > had) mark(had, size);
        std::vector<uint32_t> moved;
        for (size_t i = 0; i < need; ++i) {
            if (i >= have) {
                chain.push_back(Alloc());
            } else if (dirty[i]) {
                // The old sector belongs to the last commit and waits in pendingFree_, so Alloc
                // cannot hand it straight back.
                Release(chain[i]);
                chain[i] = Alloc();
            } else {
                continue;
            }
            moved.push_back(static_cast<uint32_t>(i));
            Place(chain[i], bytes + i * kSector, std::min<uint64_t>(kSector, size - i * kSector));
        }
        for (size_t i = need; i < have; ++i) Release(chain[i]);
        if (need < have) {
            chain.resize(need);
            // The last sector kept may have unchanged bytes, but its FAT entry must now end the
            // chain.
            moved.push_back(static_cast<uint32_t>(need - 1));
        }
        Link(chain, moved);
        n.start = chain[0];
    } else if (had && had < kMiniCutoff && size && size < kMiniCutoff && (had + 63) / 64 == (size + 63) / 64 &&
               MiniInPlace(n)) {
        // The same mini sectors: those with changed bytes are written.
    } else {
        // Must come before n.stored is changed, since the old size tells which table the old chain
        // is in. Freed mini sectors may be taken again just below.
        FreeSpace(fresh ? kEnd : n.start, had);
        if (!size) {
            n.start = kEnd;
        } else if (size >= kMiniCutoff) {
            std::vector<uint32_t> chain(need), all(need);
            for (size_t i = 0; i < need; ++i) {
                chain[i] = Alloc();
                all[i] = static_cast<uint32_t>(i);
                Place(chain[i], bytes + i * kSector, std::min<uint64_t>(kSector, size - i * kSector));
            }
            Link(chain, all);
            n.start = chain[0];
        } else {
            // 150 bytes take three mini sectors; the last gets 22 bytes and 42 zeros.
            const uint32_t count = static_cast<uint32_t>((size + 63) / 64);
            uint32_t first = kEnd, prev = kEnd;
            for (uint32_t k = 0; k < count; ++k) {
                uint32_t m = AllocMini();
                if (prev == kEnd)
                    first = m;
                else
                    SetMiniFat(prev, m);
                prev = m;
                // Eight mini sectors share a sector: number 21 is in sector 2 of the mini stream,
                // at byte 5 * 64 = 320.
                uint8_t* to = Container(m / 8) + (m % 8) * 64;
                size_t piece = std::min<uint64_t>(64, size - k * 64ull);
                std::memcpy(to, bytes + k * 64ull, piece);
                std::memset(to + piece, 0, 64 - piece);
            }
            SetMiniFat(prev, kEnd);
            n.start = first;
        }
    }
    n.stored = size;
}

// The mini sectors keep their numbers, so the mini FAT and the directory entry need no change; the
// sectors of the mini stream that hold them are still moved by Tables. On false nothing has been
// altered, and WriteStream stores the stream anew.
bool Commit::MiniInPlace(CompoundNode& n) {
    const uint64_t size = n.data.size();
    const size_t count = static_cast<size_t>((size + 63) / 64);
    std::vector<uint32_t> chain;
    // Goes one past the expected count, so that a chain that is too long is noticed too.
    for (uint32_t m = n.start; m != kEnd && m < L.miniFat.size() && chain.size() <= count; m = L.miniFat[m])
        chain.push_back(m);
    if (chain.size() != count) return false;
    std::vector<uint8_t> dirty(count, 0);
    auto mark = [&](uint64_t from, uint64_t to) {
        for (uint64_t k = from / 64; k < count && k * 64 < to; ++k) dirty[static_cast<size_t>(k)] = 1;
    };
    if (n.changes)
        for (const auto& r : n.changes->written) mark(r.first, r.second);
    // Growth inside the last mini sector may not be among the written ranges.
    if (size > n.stored) mark(n.stored, size);
    for (size_t k = 0; k < count; ++k) {
        if (!dirty[k]) continue;
        uint8_t* to = Container(chain[k] / 8) + (chain[k] % 8) * 64;
        size_t piece = std::min<uint64_t>(64, size - k * 64ull);
        std::memcpy(to, n.data.data() + k * 64ull, piece);
        std::memset(to + piece, 0, 64 - piece);
    }
    return true;
}

void Commit::Storage(CompoundNode& storage) {
    if (!storage.changes) return;
    // Held here until the end: the changed list has plain pointers, and the removed list keeps
    // destroyed nodes alive while their marks are still read.
    std::unique_ptr<CompoundChanges> changes = std::move(storage.changes);
    const uint32_t s = storage.entry;
    bool rebuild = L.rebuild[s] != 0;
    for (auto& gone : changes->removed) {
        if (gone->entry == kNone) continue;
        if (!rebuild && !Erase(s, gone->entry)) rebuild = true;
        // After Erase, because Forget resets the links that Erase follows.
        Forget(*gone);
    }
    // Every renamed element leaves the tree before any goes back. If A becomes B and B becomes A,
    // inserting the first at once would meet names out of order.
    for (CompoundNode* c : changes->changed)
        if (!(c->marks & kRemoved) && (c->marks & kMoved) && c->entry != kNone && !rebuild && !Erase(s, c->entry))
            rebuild = true;
    for (CompoundNode* c : changes->changed) {
        if (c->marks & kRemoved) continue;
        const bool fresh = c->entry == kNone;
        // The entry must exist before the element is inserted and before the walk goes down into
        // it, since a storage's tree hangs from its entry.
        if (fresh) c->entry = NewEntry(c);
        if ((fresh || (c->marks & kMoved)) && !rebuild && !Insert(s, c->entry)) rebuild = true;
        if (!IsStorage(c) && (fresh || (c->marks & kData))) {
            const uint32_t start = c->start;
            const uint64_t stored = c->stored;
            WriteStream(*c, fresh);
            // Bytes changed in place leave the entry as it was.
            if (c->start != start || c->stored != stored) Touch(c->entry);
        }
        if (c->marks & (kEntryChanged | kMoved)) Touch(c->entry);
        if (IsStorage(c)) Storage(*c);
        // Without this, Queue would take the node as already listed and the next commit would miss
        // its changes.
        c->marks = 0;
        c->changes.reset();
    }
    // Waits until the end, as it links all children by entry and new ones have just received
    // theirs. It covers a tree found faulty on reading or by Insert or Erase.
    if (rebuild) Rebuild(storage);
}

// Everything that points at moved sectors moves too: the mini stream's
// chain, the mini FAT, the directory, and last the FAT and its DIFAT, until
// nothing the last commit uses is written over.
void Commit::Tables() {
    std::vector<uint32_t> moved;
    for (auto& kv : containers_) {
        uint32_t j = kv.first;
        if (j < L.miniAt.size()) {
            if (L.miniAt[j] < fresh_.size() && fresh_[L.miniAt[j]]) continue;
            Release(L.miniAt[j]);
            L.miniAt[j] = Alloc();
        } else if (j == L.miniAt.size()) {
            L.miniAt.push_back(Alloc());
        } else {
            hr_ = E_UNEXPECTED;  // the mini stream grows one sector after another
            throw Stop();
        }
        moved.push_back(j);
    }
    Link(L.miniAt, moved);
    const uint32_t miniStart = L.miniAt.empty() ? kEnd : L.miniAt[0];
    const uint64_t miniBytes = static_cast<uint64_t>(L.miniCount) * 64;
    // Entry 0 records where the mini stream starts and how long it is, so this must be settled
    // before the directory sectors are moved below.
    if (root_.start != miniStart || root_.stored != miniBytes || (root_.marks & kEntryChanged)) Touch(0);
    root_.start = miniStart;
    root_.stored = miniBytes;
    root_.marks = 0;

    moved.clear();
    for (uint32_t i : miniFatList_) {
        // Sectors that GrowMiniFat took in this commit already have a place of their own; just
        // those of the last commit move.
        if (!(L.miniFatAt[i] < fresh_.size() && fresh_[L.miniFatAt[i]])) {
            Release(L.miniFatAt[i]);
            L.miniFatAt[i] = Alloc();
        }
        moved.push_back(i);
    }
    Link(L.miniFatAt, moved);

    moved.clear();
    for (size_t k = 0; k < dirList_.size(); ++k) {
        uint32_t d = dirList_[k];
        if (!(L.dirAt[d] < fresh_.size() && fresh_[L.dirAt[d]])) {
            Release(L.dirAt[d]);
            L.dirAt[d] = Alloc();
        }
        moved.push_back(d);
    }
    Link(L.dirAt, moved);

    // Moving a FAT sector changes FAT entries, which may queue further FAT sectors, and a full
    // file may gain new ones. The loop runs until nothing is queued and the DIFAT fits. It comes
    // to rest because a FAT sector that has moved once stays where it is.
    for (;;) {
        while (!fatWork_.empty()) {
            uint32_t k = fatWork_.back();
            fatWork_.pop_back();
            uint32_t at = L.fatAt[k];
            if (at < fresh_.size() && fresh_[at]) continue;
            uint32_t to = Alloc();
            L.fatAt[k] = to;
            SetFat(to, kFatSector);
            Release(at);
            if (k >= kHeaderFat) difatChanged_ = true;
        }
        // Rounds up: 130 FAT sectors beyond those in the header need (130 + 126) / 127 = 2 DIFAT
        // sectors.
        const size_t need = L.fatAt.size() > kHeaderFat ? (L.fatAt.size() - kHeaderFat + kDifPer - 1) / kDifPer : 0;
        if (!difatChanged_ && need == L.difatAt.size()) break;
        // The DIFAT sectors move together, because each holds the number of the next and a move
        // changes the one before it.
        for (uint32_t& d : L.difatAt) {
            if (d < fresh_.size() && fresh_[d]) continue;
            Release(d);
            d = Alloc();
            SetFat(d, kDifSector);
        }
        while (L.difatAt.size() < need) {
            uint32_t d = Alloc();
            SetFat(d, kDifSector);
            L.difatAt.push_back(d);
        }
        difatChanged_ = false;
    }
}

HRESULT Commit::WriteOut() {
    // Adds a zeroed sector to what will be written and returns it for filling. No sector may be
    // allocated from here on, since the tables are copied as they stand.
    auto make = [&](uint32_t sector) {
        made_.emplace_back(kSector, 0);
        pieces_.push_back({sector, made_.back().data(), kSector});
        return made_.back().data();
    };
    for (auto& kv : containers_) pieces_.push_back({L.miniAt[kv.first], kv.second.data(), kSector});
    for (uint32_t i : miniFatList_) {
        uint8_t* p = make(L.miniFatAt[i]);
        for (uint32_t k = 0; k < kPer; ++k) Put32(p + 4 * k, L.miniFat[static_cast<size_t>(i) * kPer + k]);
    }
    for (uint32_t d : dirList_) {
        uint8_t* p = make(L.dirAt[d]);
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t id = d * 4 + k;
            uint8_t* e = p + k * kEntry;
            const CompoundNode* node = id < L.node.size() ? L.node[id] : nullptr;
            // An unused entry is written too, as zeros with its three links set to kNone.
            Put32(e + 68, node ? L.left[id] : kNone);
            Put32(e + 72, node ? L.right[id] : kNone);
            Put32(e + 76, node && IsStorage(node) ? L.child[id] : kNone);
            if (!node) continue;
            // The name field has 32 characters with the closing zero, and the length counts bytes
            // including that zero: a name of four gives (4 + 1) * 2 = 10.
            const size_t chars = std::min<size_t>(node->name.size(), 31);
            for (size_t c = 0; c < chars; ++c) Put16(e + 2 * c, static_cast<uint16_t>(node->name[c]));
            Put16(e + 64, static_cast<uint16_t>((chars + 1) * 2));
            e[66] = static_cast<uint8_t>(id == 0 ? COMPOUND_ROOT : node->type);
            e[67] = L.color[id];
            std::memcpy(e + 80, &node->clsid, sizeof(CLSID));
            Put32(e + 96, node->stateBits);
            Put64(e + 100, node->created);
            Put64(e + 108, node->modified);
            // The root uses these fields for the mini stream; for other storages they stay zero.
            if (id == 0 || node->type == STGTY_STREAM) {
                Put32(e + 116, node->start);
                Put64(e + 120, node->stored);
            }
        }
    }
    for (uint32_t k : fatList_) {
        uint8_t* p = make(L.fatAt[k]);
        for (uint32_t i = 0; i < kPer; ++i) Put32(p + 4 * i, L.fat[static_cast<size_t>(k) * kPer + i]);
    }
    for (size_t d = 0; d < L.difatAt.size(); ++d) {
        if (!(L.difatAt[d] < fresh_.size() && fresh_[L.difatAt[d]])) continue;
        uint8_t* p = make(L.difatAt[d]);
        for (uint32_t i = 0; i < kDifPer; ++i) {
            // The slots carry on from the header's list: the first slot of the second DIFAT sector
            // is for FAT sector kHeaderFat + 127.
            size_t k = kHeaderFat + d * kDifPer + i;
            Put32(p + 4 * i, k < L.fatAt.size() ? L.fatAt[k] : kFree);
        }
        Put32(p + 4 * kDifPer, d + 1 < L.difatAt.size() ? L.difatAt[d + 1] : kEnd);
    }

    // Never over what the file's last commit uses.
    for (const Piece& p : pieces_)
        if (p.sector >= fresh_.size() || !fresh_[p.sector]) return E_UNEXPECTED;
    // Sorted so that neighbours go out in one write: sectors 7, 8, 9 and 20 make a write of 1536
    // bytes at 4096 and one of 512 bytes at 10752.
    std::sort(pieces_.begin(), pieces_.end(), [](const Piece& a, const Piece& b) { return a.sector < b.sector; });
    std::vector<uint8_t> run;
    const size_t kRun = 4u << 20;
    for (size_t i = 0; i < pieces_.size();) {
        size_t j = i;
        run.clear();
        do {
            run.insert(run.end(), pieces_[j].data, pieces_[j].data + pieces_[j].size);
            // The last piece of a large stream may be short; it is filled with zeros so that the
            // next piece starts on its sector.
            run.resize(run.size() + (kSector - pieces_[j].size), 0);
            ++j;
        } while (j < pieces_.size() && pieces_[j].sector == pieces_[j - 1].sector + 1 && run.size() < kRun);
        HRESULT hr = io_.WriteAt((static_cast<uint64_t>(pieces_[i].sector) + 1) * kSector, run.data(),
                                 static_cast<uint32_t>(run.size()));
        if (FAILED(hr)) return hr;
        i = j;
    }
    // The new sectors must be on the disk before a header points at them; in the other order, a
    // crash could leave a header that leads to unwritten sectors.
    HRESULT hr = io_.Flush();
    if (FAILED(hr)) return hr;

    uint8_t header[kSector];
    // Starts from the last header, so fields not set below keep their values.
    std::memcpy(header, L.header, kSector);
    Put32(header + 40, 0);
    Put32(header + 44, static_cast<uint32_t>(L.fatAt.size()));
    Put32(header + 48, L.dirAt[0]);
    Put32(header + 60, L.miniFatAt.empty() ? kEnd : L.miniFatAt[0]);
    Put32(header + 64, static_cast<uint32_t>(L.miniFatAt.size()));
    Put32(header + 68, L.difatAt.empty() ? kEnd : L.difatAt[0]);
    Put32(header + 72, static_cast<uint32_t>(L.difatAt.size()));
    for (size_t i = 0; i < kHeaderFat; ++i) Put32(header + 76 + 4 * i, i < L.fatAt.size() ? L.fatAt[i] : kFree);
    // This write makes the new commit the current one.
    hr = io_.WriteAt(0, header, kSector);
    if (FAILED(hr)) return hr;
    headerWritten_ = true;
    hr = io_.Flush();
    if (FAILED(hr)) {
        // Not known to be on the disk: the last commit's header goes back.
        if (SUCCEEDED(io_.WriteAt(0, L.header, kSector)) && SUCCEEDED(io_.Flush())) headerWritten_ = false;
        return hr;
    }
    // Kept for the next commit, which starts from it and puts it back if its own header cannot be
    // flushed.
    std::memcpy(L.header, header, kSector);
    return S_OK;
}

HRESULT Commit::Run() {
    try {
        // Storage handles the children of the node it is given, so a change to the root's own
        // entry is noted here.
        if (root_.marks & kEntryChanged) Touch(0);
        Storage(root_);
        Tables();
        HRESULT hr = WriteOut();
        if (FAILED(hr)) return hr;
    } catch (const Stop&) {
        return hr_;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The new header is in place and nothing points at these any more, so the next commit may use
    // them.
    for (uint32_t s : pendingFree_) L.freeSectors.push(s);
    uint64_t end = L.fileSize;
    for (size_t s = fresh_.size(); s-- > 0;)
        if (fresh_[s]) {
            // One sector for the header and one for s itself: if the highest sector taken is 9,
            // the file ends at 11 * 512 = 5632. It does not shrink below its former size.
            end = std::max<uint64_t>(end, (static_cast<uint64_t>(s) + 2) * kSector);
            break;
        }
    L.fileSize = end;
    return S_OK;
}

// Tree checks of a file read: the elements of a storage in name order, no
// red element under a red one, as many black ones on every path.
bool RedBlack(const CompoundLayout& L, uint32_t top) {
    if (top == kNone) return true;
    if (L.color[top] != kBlack) return false;
    // The walk keeps its own stack instead of recursing. State 0 goes left, state 1 compares the
    // name and goes right, state 2 compares the black heights of the two sides.
    struct Step {
        uint32_t id;
        int state;
    };
    std::vector<Step> stack{{top, 0}};
    std::vector<int> height;  // black heights of finished subtrees
    const CompoundNode* last = nullptr;
    size_t visited = 0;
    while (!stack.empty()) {
        Step& at = stack.back();
        uint32_t id = at.id;
        if (at.state == 0) {
            if (++visited > L.node.size() || !L.node[id]) return false;
            // Set before the push, which may move the stack's storage and leave the reference
            // behind.
            at.state = 1;
            uint32_t l = L.left[id];
            if (l != kNone) {
                if (L.color[id] == kRed && L.color[l] == kRed) return false;
                stack.push_back({l, 0});
            } else {
                height.push_back(0);
            }
        } else if (at.state == 1) {
            // Names must strictly rise, so two equal names fail as well.
            if (last && !CompoundNameLess()(last->name, L.node[id]->name)) return false;
            last = L.node[id];
            at.state = 2;
            uint32_t r = L.right[id];
            if (r != kNone) {
                if (L.color[id] == kRed && L.color[r] == kRed) return false;
                stack.push_back({r, 0});
            } else {
                height.push_back(0);
            }
        } else {
            // The right side finished last and so lies on top.
            int right = height.back();
            height.pop_back();
            int left = height.back();
            height.pop_back();
            if (left != right) return false;
            height.push_back(left + (L.color[id] == kBlack ? 1 : 0));
            stack.pop_back();
        }
    }
    return true;
}

}  // namespace

// Records that bytes from up to, but not including, to have changed. An empty range still sets
// kData, so a mere change of length is committed too.
void NoteWritten(CompoundNode& stream, uint64_t from, uint64_t to) {
    stream.marks |= kData;
    // A stream the file does not hold yet is written whole.
    if (from < to && stream.entry != kNone) {
        auto& w = ChangesOf(stream).written;
        // Compares with the latest range only, which suits writes in sequence: 0 to 100 and then
        // 100 to 200 become 0 to 200.
        if (!w.empty() && from <= w.back().second && to >= w.back().first) {
            w.back().first = std::min(w.back().first, from);
            w.back().second = std::max(w.back().second, to);
        } else if (w.size() >= 32) {
            // Writes all over: one range over them all.
            uint64_t lo = from, hi = to;
            // Bounds the list at 32 ranges. The single range may cover unchanged bytes, which
            // costs extra writing but loses nothing.
            for (const auto& r : w) {
                lo = std::min(lo, r.first);
                hi = std::max(hi, r.second);
            }
            w.assign(1, {lo, hi});
        } else {
            w.emplace_back(from, to);
        }
    }
    Queue(&stream);
}

void NoteEntry(CompoundNode& node) {
    node.marks |= kEntryChanged;
    // For the root this does nothing, as it has no parent; Run and Tables look at its mark
    // directly.
    Queue(&node);
}

void NoteAdded(CompoundNode& parent, CompoundNode& node) {
    // Must be set first, because Queue finds the list through the parent. The node's entry of
    // kNone is what tells Storage that it is new.
    node.parent = &parent;
    Queue(&node);
}

void NoteRemoved(CompoundNode& parent, const std::shared_ptr<CompoundNode>& node) {
    node->marks |= kRemoved;
    // The shared pointer keeps the node, and so its entry and sectors, known until the commit has
    // freed them.
    ChangesOf(parent).removed.push_back(node);
    if (parent.parent) Queue(&parent);
}

void NoteRenamed(CompoundNode& node) {
    // The place in the tree depends on the name, so a new name means taking the element out and
    // inserting it again.
    node.marks |= kMoved | kEntryChanged;
    Queue(&node);
}

// Prepares a layout just read for committing: parent links, trees to rebuild, and free entries,
// sectors and mini sectors. It refuses the layout if two things use the same sector.
HRESULT FinishCompoundLayout(CompoundNode& root, CompoundLayout& L) {
    const size_t entries = L.node.size();
    if (!entries || L.node[0] != &root || L.dirAt.empty() || L.fatAt.empty()) return STG_E_DOCFILECORRUPT;
    // Parents within each tree, and which trees are made anew.
    std::vector<std::pair<uint32_t, uint32_t>> stack;
    for (uint32_t s = 0; s < entries; ++s) {
        if (!L.node[s] || !IsStorage(L.node[s])) continue;
        stack.assign(1, {L.child[s], kNone});
        while (!stack.empty()) {
            auto at = stack.back();
            stack.pop_back();
            if (at.first == kNone) continue;
            L.up[at.first] = at.second;
            stack.push_back({L.left[at.first], at.first});
            stack.push_back({L.right[at.first], at.first});
        }
        // The tree is not remade now but by the next commit that has changes in this storage.
        if (!RedBlack(L, L.child[s])) L.rebuild[s] = 1;
    }
    // Counted down so that the lowest free id is taken first.
    for (uint32_t id = static_cast<uint32_t>(entries); id-- > 0;)
        if (!L.node[id]) L.freeEntries.push_back(id);

    // Sectors free in the FAT that nothing uses; a sector two things use
    // makes the file one this writer leaves alone.
    const size_t sectors = L.fat.size();
    std::vector<uint8_t> used(sectors, 0);
    auto use = [&](uint32_t s) {
        // Also ends a walk along a chain that runs in a circle, as it comes back to a sector
        // already used, and stops a number beyond the FAT from being followed.
        if (s >= sectors || used[s]) return false;
        used[s] = 1;
        return true;
    };
    for (const auto* list : {&L.fatAt, &L.difatAt, &L.dirAt, &L.miniFatAt, &L.miniAt})
        for (uint32_t s : *list)
            if (!use(s)) return STG_E_DOCFILECORRUPT;
    std::vector<uint8_t> usedMini(L.miniFat.size(), 0);
    for (uint32_t id = 0; id < entries; ++id) {
        const CompoundNode* n = L.node[id];
        // The root is left out because its chain is the mini stream, already counted through
        // miniAt.
        if (!n || id == 0 || IsStorage(n) || !n->stored) continue;
        if (n->stored >= kMiniCutoff) {
            for (uint32_t s = n->start; s != kEnd; s = L.fat[s])
                if (!use(s)) return STG_E_DOCFILECORRUPT;
        } else {
            for (uint32_t m = n->start; m != kEnd; m = L.miniFat[m]) {
                if (m >= usedMini.size() || usedMini[m]) return STG_E_DOCFILECORRUPT;
                usedMini[m] = 1;
            }
        }
    }
    for (uint32_t s = 0; s < sectors; ++s)
        if (L.fat[s] == kFree && !used[s]) L.freeSectors.push(s);
    for (uint32_t m = 0; m < L.miniCount; ++m)
        if (L.miniFat[m] == kFree && !usedMini[m]) L.freeMini.push(m);
    return S_OK;
}

HRESULT CommitCompoundChanges(CompoundNode& root, CompoundLayout& layout, CompoundFileIo& io) {
    Commit commit(root, layout, io);
    // On failure layout.fileSize still has the old length, since Run changes it only on success.
    // If the new header may be in the file, the length is left as it is, because that header can
    // point at sectors past the old end.
    HRESULT hr = commit.Run();
    // Sectors written past the end are not part of the file.
    if (FAILED(hr) && !commit.HeaderWritten()) io.SetSize(layout.fileSize);
    return hr;
}
