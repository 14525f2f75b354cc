// A whole compound file held in memory: read from its bytes (with where
// everything lies, so that commits change it in place: CompoundUpdate.h), or
// written as a new image in one pass. The library's bulk writes use it
// because the system's compound files under Wine look for a free directory
// entry from the start of the directory for every new element, which makes
// storing many labels slow in proportion to the labels already stored.
//
// Reading checks every sector number, chain and size against the image and
// refuses what it does not understand (the caller then uses the system's
// storage). Writing lays out a version-3 file (512-byte sectors, 64-byte mini
// sectors below 4,096 bytes) with each storage's elements in a balanced
// red-black tree.
#pragma once
#include <windows.h>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Element names order by length, then by their UTF-16 units with a to z
// taken as upper case, as the system's compound files order them. Names that
// are equal this way name the same element.
// The directory's type of the root entry.
const DWORD COMPOUND_ROOT = 5;

struct CompoundNameLess {
    using is_transparent = void;
    bool operator()(std::wstring_view a, std::wstring_view b) const;
};

struct CompoundNode;
struct CompoundChanges;
using CompoundChildren = std::map<std::wstring, std::shared_ptr<CompoundNode>, CompoundNameLess>;

struct CompoundNode {
    CompoundNode();
    ~CompoundNode();
    CompoundNode(const CompoundNode&) = delete;
    CompoundNode& operator=(const CompoundNode&) = delete;

    std::wstring name;
    DWORD type = STGTY_STREAM;  // STGTY_STORAGE, STGTY_STREAM or COMPOUND_ROOT
    CLSID clsid = {};
    uint32_t stateBits = 0;
    uint64_t created = 0;
    uint64_t modified = 0;
    std::vector<uint8_t> data;  // a stream's bytes
    CompoundChildren children;  // a storage's elements

    // Where the file's last commit put the element, and what changed since
    // (CompoundUpdate.h): a tree read from a file is written back in place.
    CompoundNode* parent = nullptr;
    uint32_t entry = 0xFFFFFFFFu;  // directory entry; none before its first commit
    uint32_t start = 0xFFFFFFFEu;  // first sector or mini sector
    uint64_t stored = 0;           // the stream's size there
    uint8_t marks = 0;
    std::unique_ptr<CompoundChanges> changes;
};

// At most 31 characters, none of \ / : ! (the names the system refuses).
bool IsCompoundElementName(const wchar_t* name);

// Reads an image into root (type COMPOUND_ROOT), which must be empty. S_OK,
// or STG_E_FILEALREADYEXISTS for bytes that are no compound file,
// STG_E_DOCFILECORRUPT for a damaged or unsupported one, E_OUTOFMEMORY.
[[nodiscard]] HRESULT ReadCompoundImage(const uint8_t* bytes, size_t size, CompoundNode* root);
// The same, keeping where everything lies for commits in place
// (CompoundUpdate.h); only files of 512-byte sectors are taken
// (STG_E_DOCFILECORRUPT for others).
struct CompoundLayout;
[[nodiscard]] HRESULT ReadCompoundFile(const uint8_t* bytes, size_t size, CompoundNode* root,
                         std::unique_ptr<CompoundLayout>* layout);
// Writes root and everything below it as a new image; out's memory is
// reused.
[[nodiscard]] HRESULT WriteCompoundImage(const CompoundNode& root, std::vector<uint8_t>* out);
