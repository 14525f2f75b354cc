// A compound file changed in place: the changes made to a tree read from a
// file are noted as they are made, and a commit writes only them.
//
// A commit never writes over a sector that the file's last commit uses: new
// and changed sectors of streams, the directory, the mini stream, the mini
// FAT, the FAT and its DIFAT go to sectors free before the commit or past
// the file's end, are flushed, and only then is the header that points at
// them written and flushed. Until the header lands, every reader (and a
// process that ends half-way) finds the file as the last commit left it;
// sectors the commit frees are taken again only by the next one.
//
// Each storage's elements stay a red-black tree ordered as the system orders
// names; adding or removing one changes a few directory entries. So the cost
// of a commit follows what changed, not what the file holds.
#pragma once
#include <windows.h>
#include <cstdint>
#include <memory>
#include <queue>
#include <utility>
#include <vector>

#include "CompoundImage.h"

// What changed below a node since the last commit.
struct CompoundChanges {
    std::vector<std::pair<uint64_t, uint64_t>> written;  // a stream's changed bytes
    std::vector<CompoundNode*> changed;                  // a storage's changed elements
    std::vector<std::shared_ptr<CompoundNode>> removed;  // its elements destroyed (kept until then)
};

// The tree was changed; each call keeps the nodes it needs until the commit.
void NoteWritten(CompoundNode& stream, uint64_t from, uint64_t to);  // bytes [from, to) or the size
void NoteEntry(CompoundNode& node);                                  // class, state bits or times
void NoteAdded(CompoundNode& parent, CompoundNode& node);
void NoteRemoved(CompoundNode& parent, const std::shared_ptr<CompoundNode>& node);
void NoteRenamed(CompoundNode& node);

// Where everything of a file lies as its last commit left it.
struct CompoundLayout {
    uint8_t header[512] = {};
    std::vector<uint32_t> fat;        // 128 entries for each FAT sector
    std::vector<uint32_t> fatAt;      // where each FAT sector lies
    std::vector<uint32_t> difatAt;    // the DIFAT chain
    std::vector<uint32_t> dirAt;      // the directory's chain
    std::vector<uint32_t> miniFat;    // 128 entries for each mini FAT sector
    std::vector<uint32_t> miniFatAt;  // the mini FAT's chain
    std::vector<uint32_t> miniAt;     // the mini stream's chain
    uint32_t miniCount = 0;           // mini sectors the mini stream holds
    // Directory entries: each one's element (null when free) and its links.
    std::vector<CompoundNode*> node;
    std::vector<uint32_t> left, right, child, up;  // up: the tree's parent, kept here only
    std::vector<uint8_t> color;                    // 0 red, 1 black
    std::vector<uint8_t> rebuild;                  // a storage whose tree is made anew
    std::vector<uint32_t> freeEntries;             // lowest last
    std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<uint32_t>> freeSectors;
    std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<uint32_t>> freeMini;
    uint64_t fileSize = 0;
};

// After the tree and the entries' links were read: the tree's parents,
// free entries and sectors, and the trees to make anew (those that are no
// red-black trees in the system's order). STG_E_DOCFILECORRUPT when two
// elements share a sector.
[[nodiscard]] HRESULT FinishCompoundLayout(CompoundNode& root, CompoundLayout& layout);

// The file calls of a commit, on the file the layout was read from.
class CompoundFileIo {
public:
    virtual ~CompoundFileIo() {}
    [[nodiscard]] virtual HRESULT ReadAt(uint64_t offset, void* data, uint32_t size) = 0;
    [[nodiscard]] virtual HRESULT WriteAt(uint64_t offset, const void* data, uint32_t size) = 0;
    [[nodiscard]] virtual HRESULT Flush() = 0;
    [[nodiscard]] virtual HRESULT SetSize(uint64_t size) = 0;
};

// Writes what changed since the last commit and then the header. After a
// failure the file is as the last commit left it, but root and layout no
// longer agree: read the file again before the next commit.
[[nodiscard]] HRESULT CommitCompoundChanges(CompoundNode& root, CompoundLayout& layout, CompoundFileIo& io);
