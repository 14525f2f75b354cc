/*
 * Serves IStorage and IStream from a compound file read whole into memory, and puts changes back
 * into the file on commit. Opening locks the file, then reuses the kept tree or loads a new one.
 * Storages and streams share one WholeFile and point at nodes of its tree, so a change made
 * through one object shows in others on the same node. Changes are noted for the next commit and
 * mark the file dirty; the root's Commit hands tree and layout to CommitCompoundChanges, which
 * reads and writes through WholeFile. Releasing the root unlocks the file and drops a tree with
 * uncommitted changes.
 */
#include "WholeFileStorage.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "CompoundImage.h"
#include "CompoundUpdate.h"
#include "OrvHandle.h"

namespace {

// Files past this size are left to the system's storage.
const uint64_t kMaxFileBytes = 1024ull * 1024 * 1024;

// Turns a Win32 error into the storage code callers expect. The second argument names the
// operation that failed and is returned for errors with no closer match.
HRESULT FromWin32(DWORD error, HRESULT otherwise) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return STG_E_FILENOTFOUND;
        case ERROR_SHARING_VIOLATION: return STG_E_SHAREVIOLATION;
        case ERROR_LOCK_VIOLATION: return STG_E_LOCKVIOLATION;
        case ERROR_ACCESS_DENIED: return STG_E_ACCESSDENIED;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return STG_E_MEDIUMFULL;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return STG_E_INSUFFICIENTMEMORY;
        default: return otherwise;
    }
}

// The system's file calls, or a test's in their place.
class SystemCalls : public BulkFileCalls {
public:
    BOOL WriteAt(HANDLE file, uint64_t offset, const void* data, DWORD size) override {
        // The offset travels with the call, so the write does not depend on the handle's file
        // pointer. Offset 0x100000010 splits into high part 1 and low part 0x10.
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD put = 0;
        if (!WriteFile(file, data, size, &put, &at)) return FALSE;
        // A short write that reports success sets no error of its own. Callers read GetLastError,
        // so one is set here, and it ends up as STG_E_MEDIUMFULL.
        if (put != size) {
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        return TRUE;
    }
    BOOL Flush(HANDLE file) override { return FlushFileBuffers(file); }
};

SystemCalls g_system;
// Shared by all open files, so a replacement takes effect at their next write or flush.
BulkFileCalls* g_calls = &g_system;

}  // namespace

BulkFileCalls& SystemBulkFileCalls() { return g_system; }

// The pointer is not owned and must stay valid while it is set; null goes back to the system's
// calls.
void SetBulkFileCalls(BulkFileCalls* calls) { g_calls = calls ? calls : &g_system; }

// The file as held open: its path, the handle that keeps other writers out
// from the open to the release (commits write through it), the tree read
// from it and where everything lies in it. After the root is released the
// tree stays for the next open of the same file when nothing changed it
// since it was read or committed (dirty) and the file is still the one it
// was (seen).
class WholeFile : public CompoundFileIo {
public:
    std::wstring path;
    orv::UniqueFile lock;
    // Shared with open storages and streams, whose nodes therefore outlive a Drop or a reload.
    std::shared_ptr<CompoundNode> root;
    std::unique_ptr<CompoundLayout> layout;
    // Set by changes to the tree; cleared by Seen after a load or a commit.
    bool dirty = false;
    bool broken = false;  // a change could not be noted: the tree cannot be committed
    BY_HANDLE_FILE_INFORMATION seen = {};
    bool known = false;  // seen holds the file as last read or written
    // Cached turns Flush into a no-op, so a commit can return before its data is on the disk.
    WholeFileWrites writes = WholeFileWrites::Flushed;

    void Unlock() { lock.reset(); }
    HRESULT Lock() {
        // As the system's transacted writer holds it: reading beside it is
        // shared, no one else writes.
        lock.reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        return lock ? S_OK : FromWin32(GetLastError(), STG_E_ACCESSDENIED);
    }
    // The locked file is the one last read or written: same volume, file
    // number, size and time of the last write.
    bool Unchanged() const {
        BY_HANDLE_FILE_INFORMATION now;
        // Needs the lock to be held already: with other writers shut out, the answer stays true
        // until the release. Without a recorded state the file counts as changed.
        if (!root || !layout || dirty || !known || !lock || !GetFileInformationByHandle(lock.get(), &now)) return false;
        return now.dwVolumeSerialNumber == seen.dwVolumeSerialNumber && now.nFileIndexHigh == seen.nFileIndexHigh &&
               now.nFileIndexLow == seen.nFileIndexLow && now.nFileSizeHigh == seen.nFileSizeHigh &&
               now.nFileSizeLow == seen.nFileSizeLow &&
               CompareFileTime(&now.ftLastWriteTime, &seen.ftLastWriteTime) == 0;
    }
    // Runs after a load and after a commit, because a commit changes size and write time itself;
    // with the old values the next open would reload for nothing. If the query fails, known stays
    // false and the next open loads again.
    void Seen() {
        known = lock && GetFileInformationByHandle(lock.get(), &seen);
        dirty = false;
    }
    // The tree and the layout no longer stand for the file.
    void Drop() {
        root.reset();
        layout.reset();
        known = false;
    }
    HRESULT Load() {
        LARGE_INTEGER size = {}, zero = {};
        // The loop below reads from the file pointer, which an earlier ReadAt or SetSize may have
        // moved, so a Revert must start by setting it back.
        if (!GetFileSizeEx(lock.get(), &size) || !SetFilePointerEx(lock.get(), zero, nullptr, FILE_BEGIN))
            return FromWin32(GetLastError(), STG_E_READFAULT);
        // Checked before the buffer is allocated.
        if (static_cast<uint64_t>(size.QuadPart) > kMaxFileBytes) return STG_E_DOCFILECORRUPT;
        std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
        size_t at = 0;
        while (at < bytes.size()) {
            DWORD got = 0;
            // Reads at most 16 MiB at a time: a 40 MiB file takes pieces of 16, 16 and 8 when
            // every read is filled.
            DWORD chunk = bytes.size() - at > (1u << 24) ? (1u << 24) : static_cast<DWORD>(bytes.size() - at);
            if (!ReadFile(lock.get(), bytes.data() + at, chunk, &got, nullptr))
                return FromWin32(GetLastError(), STG_E_READFAULT);
            // The file ended before its reported size; without this test the loop would not end.
            if (got == 0) return STG_E_READFAULT;
            at += got;
        }
        // Comes after the reading, so an I/O error leaves the old tree in place, while a file that
        // cannot be parsed leaves none.
        Drop();
        auto tree = std::make_shared<CompoundNode>();
        std::unique_ptr<CompoundLayout> where;
        HRESULT hr = ReadCompoundFile(bytes.data(), bytes.size(), tree.get(), &where);
        if (SUCCEEDED(hr)) {
            root = tree;
            layout = std::move(where);
            // The new tree matches the file, so no change is missing from its notes.
            broken = false;
            Seen();
        }
        return hr;
    }
    // What changed since the last commit goes into the file in place; the
    // lock is held throughout.
    HRESULT Save() {
        // After a failed commit the tree is gone, and further commits end here until Revert has
        // loaded the file again.
        if (!root || !layout || !lock) return STG_E_REVERTED;
        if (broken) return STG_E_INSUFFICIENTMEMORY;
        HRESULT hr = CommitCompoundChanges(*root, *layout, *this);
        if (FAILED(hr)) {
            // Part of the changes may already be in the file, so neither tree nor layout can be
            // relied on.
            Drop();
            return hr;
        }
        Seen();
        return S_OK;
    }

    HRESULT ReadAt(uint64_t offset, void* data, uint32_t size) override {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(lock.get(), data, size, &got, &at)) return FromWin32(GetLastError(), STG_E_READFAULT);
        // The requested range must lie wholly inside the file; a short read is an error here.
        return got == size ? S_OK : STG_E_READFAULT;
    }
    HRESULT WriteAt(uint64_t offset, const void* data, uint32_t size) override {
        return g_calls->WriteAt(lock.get(), offset, data, size) ? S_OK : FromWin32(GetLastError(), STG_E_WRITEFAULT);
    }
    HRESULT Flush() override {
        if (writes == WholeFileWrites::Cached) return S_OK;
        return g_calls->Flush(lock.get()) ? S_OK : FromWin32(GetLastError(), STG_E_WRITEFAULT);
    }
    // SetEndOfFile cuts or extends the file at the file pointer, so the pointer has to be moved
    // first.
    HRESULT SetSize(uint64_t size) override {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(size);
        return SetFilePointerEx(lock.get(), to, nullptr, FILE_BEGIN) && SetEndOfFile(lock.get())
                   ? S_OK
                   : FromWin32(GetLastError(), STG_E_WRITEFAULT);
    }
};

namespace {

// Notes a change for the next commit; a note that finds no memory leaves
// the tree uncommittable rather than committed without the change.
template <class Note>
HRESULT Noted(WholeFile& file, Note note) {
    try {
        note();
        return S_OK;
    } catch (const std::bad_alloc&) {
        file.broken = true;
        return STG_E_INSUFFICIENTMEMORY;
    }
}

// Reference counting and QueryInterface of one interface I, which answers
// for IUnknown and for the interfaces listed in Also.
template <class I, const IID&... Also>
class Counted : public I {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || ((iid == Also) || ...)) {
            *out = static_cast<I*>(this);
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because refs_ is gone after the delete.
        LONG left = InterlockedDecrement(&refs_);
        if (!left) delete this;
        return static_cast<ULONG>(left);
    }

protected:
    // Protected, so outside code has to end an object through Release; virtual, so the delete
    // there reaches the derived class.
    virtual ~Counted() {}

private:
    // The creator holds the first reference and passes it to the caller without an AddRef.
    LONG refs_ = 1;
};

// A stream has its own position, but its bytes are those of the node and are shared with other
// streams open on it. Its pointers keep node and file object alive after the storage it came from
// is released.
class WholeStream : public Counted<IStream, IID_ISequentialStream, IID_IStream> {
public:
    WholeStream(std::shared_ptr<WholeFile> owner, std::shared_ptr<CompoundNode> node, bool write)
        : owner_(std::move(owner)), node_(std::move(node)), write_(write) {}

    HRESULT STDMETHODCALLTYPE Read(void* out, ULONG n, ULONG* got) override {
        if (!out && n) return STG_E_INVALIDPOINTER;
        const auto& data = node_->data;
        // Reading at the end succeeds with fewer bytes: 10 bytes at position 8 give 2 of 5
        // requested. A position past the end gives 0, and testing for it first keeps the
        // subtraction from wrapping.
        ULONG have = pos_ < data.size() ? static_cast<ULONG>(std::min<uint64_t>(n, data.size() - pos_)) : 0;
        if (have) std::memcpy(out, data.data() + pos_, have);
        pos_ += have;
        if (got) *got = have;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* in, ULONG n, ULONG* put) override {
        if (put) *put = 0;
        if (!write_) return STG_E_ACCESSDENIED;
        if (!in && n) return STG_E_INVALIDPOINTER;
        auto& data = node_->data;
        if (pos_ + n > kMaxFileBytes) return STG_E_MEDIUMFULL;
        // An empty write neither notes anything nor extends the stream, even at a position past
        // the end.
        if (!n) return S_OK;
        // Bytes between the end and a write past it become zeros.
        const uint64_t from = pos_ < data.size() ? pos_ : data.size();
        // With 10 bytes of data, writing 5 at position 15 notes 10 to 20, so the five zeros of the
        // gap are committed too.
        HRESULT hr = Noted(*owner_, [&] { NoteWritten(*node_, from, pos_ + n); });
        if (FAILED(hr)) return hr;
        try {
            if (pos_ + n > data.size()) data.resize(static_cast<size_t>(pos_ + n));
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        std::memcpy(data.data() + pos_, in, n);
        owner_->dirty = true;
        pos_ += n;
        if (put) *put = n;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* at) override {
        // An unknown origin gives -1 and is refused below.
        int64_t base = origin == STREAM_SEEK_SET   ? 0
                       : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(pos_)
                       : origin == STREAM_SEEK_END ? static_cast<int64_t>(node_->data.size())
                                                   : -1;
        if (base < 0) return STG_E_INVALIDFUNCTION;
        int64_t to = base + move.QuadPart;
        if (to < 0) return STG_E_INVALIDFUNCTION;
        // May lie past the end; the stream grows only when something is written there.
        pos_ = static_cast<uint64_t>(to);
        if (at) at->QuadPart = pos_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
        if (!write_) return STG_E_ACCESSDENIED;
        if (size.QuadPart > kMaxFileBytes) return STG_E_MEDIUMFULL;
        const uint64_t now = node_->data.size();
        if (size.QuadPart == now) return S_OK;
        // Notes the stretch between the old and the new size: going from 100 to 40 bytes, or from
        // 40 to 100, notes 40 to 100 both times.
        HRESULT hr = Noted(*owner_, [&] {
            NoteWritten(*node_, now < size.QuadPart ? now : size.QuadPart, now < size.QuadPart ? size.QuadPart : now);
        });
        if (FAILED(hr)) return hr;
        try {
            node_->data.resize(static_cast<size_t>(size.QuadPart));
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        owner_->dirty = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return STG_E_INVALIDFUNCTION;
    }
    // Written bytes are already in the shared tree, and the root's Commit takes them to the file.
    // Revert on a stream undoes nothing.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* st, DWORD flag) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return STG_E_INVALIDFUNCTION; }

private:
    ~WholeStream() override {}
    std::shared_ptr<WholeFile> owner_;
    std::shared_ptr<CompoundNode> node_;
    bool write_;
    uint64_t pos_ = 0;
};

// Shared by streams and storages. Unless STATFLAG_NONAME is given, the name is allocated with
// CoTaskMemAlloc and the caller must free it.
HRESULT FillStat(const CompoundNode& node, bool write, STATSTG* st, DWORD flag) {
    if (!st) return STG_E_INVALIDPOINTER;
    std::memset(st, 0, sizeof *st);
    if (flag != STATFLAG_NONAME) {
        // Includes the closing zero: a name of two characters takes 6 bytes.
        size_t bytes = (node.name.size() + 1) * sizeof(wchar_t);
        st->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!st->pwcsName) return STG_E_INSUFFICIENTMEMORY;
        std::memcpy(st->pwcsName, node.name.c_str(), bytes);
    }
    // The root has a type of its own in the tree, but callers see an ordinary storage.
    st->type = node.type == COMPOUND_ROOT ? DWORD(STGTY_STORAGE) : node.type;
    st->cbSize.QuadPart = node.data.size();
    st->clsid = node.clsid;
    st->grfStateBits = node.stateBits;
    st->grfMode = (write ? STGM_READWRITE : STGM_READ) | STGM_SHARE_EXCLUSIVE;
    return S_OK;
}

HRESULT WholeStream::Stat(STATSTG* st, DWORD flag) { return FillStat(*node_, write_, st, flag); }

// The root and inner storages share this class. root_ marks the one whose Commit, Revert and
// release act on the file; on inner storages those calls leave it alone.
class WholeStorage : public Counted<IStorage, IID_IStorage> {
public:
    // The root or one of its storages.
    WholeStorage(std::shared_ptr<WholeFile> owner, std::shared_ptr<CompoundNode> node, bool write, bool root)
        : owner_(std::move(owner)), node_(std::move(node)), write_(write), root_(root) {}

    HRESULT STDMETHODCALLTYPE CreateStream(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStream** out) override {
        std::shared_ptr<CompoundNode> node;
        HRESULT hr = Create(name, mode, STGTY_STREAM, &node);
        // A new element is opened for writing whatever the mode says, since Create has already
        // refused a read-only parent.
        if (SUCCEEDED(hr)) *out = new (std::nothrow) WholeStream(owner_, node, true);
        return SUCCEEDED(hr) && !*out ? STG_E_INSUFFICIENTMEMORY : hr;
    }
    HRESULT STDMETHODCALLTYPE OpenStream(const OLECHAR* name, void*, DWORD mode, DWORD, IStream** out) override {
        std::shared_ptr<CompoundNode> node;
        HRESULT hr = Find(name, STGTY_STREAM, out, &node);
        // Write access needs both a writable parent and a mode that asks for it.
        if (SUCCEEDED(hr)) *out = new (std::nothrow) WholeStream(owner_, node, write_ && Writes(mode));
        return SUCCEEDED(hr) && !*out ? STG_E_INSUFFICIENTMEMORY : hr;
    }
    HRESULT STDMETHODCALLTYPE CreateStorage(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStorage** out) override {
        std::shared_ptr<CompoundNode> node;
        HRESULT hr = Create(name, mode, STGTY_STORAGE, &node);
        if (SUCCEEDED(hr)) *out = new (std::nothrow) WholeStorage(owner_, node, true, false);
        return SUCCEEDED(hr) && !*out ? STG_E_INSUFFICIENTMEMORY : hr;
    }
    HRESULT STDMETHODCALLTYPE OpenStorage(const OLECHAR* name, IStorage*, DWORD mode, SNB, DWORD,
                                          IStorage** out) override {
        std::shared_ptr<CompoundNode> node;
        HRESULT hr = Find(name, STGTY_STORAGE, out, &node);
        if (SUCCEEDED(hr)) *out = new (std::nothrow) WholeStorage(owner_, node, write_ && Writes(mode), false);
        return SUCCEEDED(hr) && !*out ? STG_E_INSUFFICIENTMEMORY : hr;
    }
    HRESULT STDMETHODCALLTYPE CopyTo(DWORD, const IID*, SNB, IStorage*) override { return STG_E_INVALIDFUNCTION; }
    HRESULT STDMETHODCALLTYPE MoveElementTo(const OLECHAR*, IStorage*, const OLECHAR*, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override {
        // Below the root the changes are already in the root's tree.
        if (!root_) return S_OK;
        return write_ ? owner_->Save() : STG_E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE Revert() override {
        if (!root_) return S_OK;
        HRESULT hr = owner_->lock ? S_OK : owner_->Lock();
        if (SUCCEEDED(hr)) hr = owner_->Load();
        // Only this object moves to the new tree. Storages and streams opened earlier still point
        // at old nodes and must be opened again to see the reloaded content.
        if (SUCCEEDED(hr)) node_ = owner_->root;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE EnumElements(DWORD, void*, DWORD, IEnumSTATSTG**) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE DestroyElement(const OLECHAR* name) override {
        if (!write_) return STG_E_ACCESSDENIED;
        if (!name) return STG_E_INVALIDPOINTER;
        auto it = node_->children.find(name);
        if (it == node_->children.end()) return STG_E_FILENOTFOUND;
        // Must come before the erase, which makes the iterator invalid.
        HRESULT hr = Noted(*owner_, [&] { NoteRemoved(*node_, it->second); });
        if (FAILED(hr)) return hr;
        node_->children.erase(it);
        owner_->dirty = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RenameElement(const OLECHAR* from, const OLECHAR* to) override {
        if (!write_) return STG_E_ACCESSDENIED;
        if (!from || !to) return STG_E_INVALIDPOINTER;
        if (!IsCompoundElementName(to)) return STG_E_INVALIDNAME;
        auto& children = node_->children;
        auto it = children.find(from);
        if (it == children.end()) return STG_E_FILENOTFOUND;
        // This also refuses renaming an element to the name it already has.
        if (children.count(to)) return STG_E_FILEALREADYEXISTS;
        // Keeps the node alive while it is out of the map.
        std::shared_ptr<CompoundNode> node = it->second;
        try {
            // Copied before the erase, so running out of memory here finds the map still complete.
            std::wstring name = to;
            auto hint = children.erase(it);
            node->name.swap(name);
            // The map key and the node's own name must stay equal. If this insertion fails, the
            // element is missing from the tree, and broken keeps that from being committed.
            children.emplace_hint(hint, node->name, node);
        } catch (const std::bad_alloc&) {
            owner_->broken = true;
            return STG_E_INSUFFICIENTMEMORY;
        }
        owner_->dirty = true;
        // Noted after the change, unlike the other methods; if the note fails, broken blocks a
        // commit that would lack the rename.
        return Noted(*owner_, [&] { NoteRenamed(*node); });
    }
    HRESULT STDMETHODCALLTYPE SetElementTimes(const OLECHAR* name, const FILETIME* created, const FILETIME*,
                                              const FILETIME* modified) override {
        if (!write_) return STG_E_ACCESSDENIED;
        auto it = name ? node_->children.find(name) : node_->children.end();
        if (it == node_->children.end()) return STG_E_FILENOTFOUND;
        auto put = [](const FILETIME* t, uint64_t* to) {
            // Joins the two halves, so high 1 and low 2 make 0x100000002; a null time leaves the
            // stored one alone.
            if (t) *to = t->dwLowDateTime | static_cast<uint64_t>(t->dwHighDateTime) << 32;
        };
        HRESULT hr = Noted(*owner_, [&] { NoteEntry(*it->second); });
        if (FAILED(hr)) return hr;
        put(created, &it->second->created);
        put(modified, &it->second->modified);
        owner_->dirty = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetClass(REFCLSID clsid) override {
        if (!write_) return STG_E_ACCESSDENIED;
        HRESULT hr = Noted(*owner_, [&] { NoteEntry(*node_); });
        if (FAILED(hr)) return hr;
        node_->clsid = clsid;
        owner_->dirty = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetStateBits(DWORD bits, DWORD mask) override {
        if (!write_) return STG_E_ACCESSDENIED;
        HRESULT hr = Noted(*owner_, [&] { NoteEntry(*node_); });
        if (FAILED(hr)) return hr;
        // Only bits in the mask change: old 0xC with bits 0x5 and mask 0x3 gives 0xD.
        node_->stateBits = (node_->stateBits & ~mask) | (bits & mask);
        owner_->dirty = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* st, DWORD flag) override {
        HRESULT hr = FillStat(*node_, write_, st, flag);
        // Changes through the root reach the file on Commit, which is what a transacted mode tells
        // the caller.
        if (SUCCEEDED(hr) && root_) st->grfMode |= STGM_TRANSACTED;
        return hr;
    }

private:
    ~WholeStorage() override {
        // Releasing the root closes the file; what was not committed is gone.
        if (!root_) return;
        owner_->Unlock();
        // A clean tree stays for the next open, while a dirty one would show changes that are not
        // in the file.
        if (owner_->dirty) owner_->Drop();
    }
    // STGM_READ is 0 and has no bit to test, so the writing modes are tested instead.
    static bool Writes(DWORD mode) { return (mode & (STGM_WRITE | STGM_READWRITE)) != 0; }

    template <class T>
    HRESULT Find(const OLECHAR* name, DWORD type, T** out, std::shared_ptr<CompoundNode>* node) {
        if (!out || !name) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        auto it = node_->children.find(name);
        // The kind must match too: a storage asked for as a stream counts as not found.
        if (it == node_->children.end() || it->second->type != type) return STG_E_FILENOTFOUND;
        *node = it->second;
        return S_OK;
    }

    // Adds an empty element to this storage. An existing one is replaced only with STGM_CREATE,
    // whatever its kind, and its whole subtree goes with it.
    HRESULT Create(const OLECHAR* name, DWORD mode, DWORD type, std::shared_ptr<CompoundNode>* node) {
        if (!name) return STG_E_INVALIDPOINTER;
        if (!write_) return STG_E_ACCESSDENIED;
        if (!IsCompoundElementName(name)) return STG_E_INVALIDNAME;
        auto& children = node_->children;
        auto it = children.find(name);
        if (it != children.end() && !(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
        try {
            auto made = std::make_shared<CompoundNode>();
            made->name = name;
            made->type = type;
            if (it != children.end()) {
                // The old node is noted while the map still holds it; the new one is noted after
                // it has been added.
                NoteRemoved(*node_, it->second);
                children.erase(it);
            }
            // Undated, as the system's storage here leaves new elements.
            children.emplace(made->name, made);
            // Set before the note below, so that if the note fails the altered tree is still
            // dropped on release.
            owner_->dirty = true;
            NoteAdded(*node_, *made);
            *node = made;
        } catch (const std::bad_alloc&) {
            owner_->broken = true;
            return STG_E_INSUFFICIENTMEMORY;
        }
        return S_OK;
    }

    std::shared_ptr<WholeFile> owner_;
    std::shared_ptr<CompoundNode> node_;
    bool write_;
    bool root_;
};

}  // namespace

HRESULT OpenWholeFileRoot(const wchar_t* path, std::shared_ptr<WholeFile>* keep, orv::ComPtr<IStorage>* out,
                          bool* reused, WholeFileWrites writes) {
    if (reused) *reused = false;
    if (!path || !keep || !out) return E_POINTER;
    out->Reset();
    std::shared_ptr<WholeFile> file = *keep;
    // A held lock means another root is still open on this object, so a separate one is made. For
    // the same path its Lock then fails, because the first handle lets others read but not write.
    if (!file || file->path != path || file->lock) {
        try {
            file = std::make_shared<WholeFile>();
            file->path = path;
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
    }
    // Set on each open, as a reused object may carry the choice of an earlier one.
    file->writes = writes;
    // The lock comes before the comparison; otherwise another program could write between the
    // check and the first use.
    HRESULT hr = file->Lock();
    // The tree kept from the last open serves when the file is as it left it.
    const bool same = SUCCEEDED(hr) && file->Unchanged();
    if (SUCCEEDED(hr) && !same) hr = file->Load();
    if (FAILED(hr)) {
        file->Unlock();
        // A file that could not be locked or loaded leaves nothing to reuse.
        keep->reset();
        return hr;
    }
    // The reference this object starts with passes to the caller below, without an AddRef.
    IStorage* root = new (std::nothrow) WholeStorage(file, file->root, true, true);
    if (!root) {
        file->Unlock();
        return STG_E_INSUFFICIENTMEMORY;
    }
    *keep = file;
    *out->ReleaseAndGetAddressOf() = root;
    if (reused) *reused = same;
    return S_OK;
}

HRESULT CreateWholeFileRoot(const wchar_t* path, std::shared_ptr<WholeFile>* keep, orv::ComPtr<IStorage>* out,
                            WholeFileWrites writes) {
    if (!path || !keep || !out) return E_POINTER;
    out->Reset();
    // The kept tree describes the file that is about to be overwritten.
    keep->reset();
    std::vector<uint8_t> image;
    // An empty compound file is a root entry without children; its image is built in memory before
    // the file on disk is touched.
    CompoundNode root;
    root.type = COMPOUND_ROOT;
    root.name = L"Root Entry";
    HRESULT hr = WriteCompoundImage(root, &image);
    if (FAILED(hr)) return hr;
    {
        // Opened without sharing, so the handle has to close at the end of this block before the
        // file is opened again below.
        orv::UniqueFile file(
            CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return FromWin32(GetLastError(), STG_E_CANTSAVE);
        if (!g_calls->WriteAt(file.get(), 0, image.data(), static_cast<DWORD>(image.size())))
            return FromWin32(GetLastError(), STG_E_WRITEFAULT);
    }
    // Reads the new file back, so tree, layout and lock come about as in any other open.
    return OpenWholeFileRoot(path, keep, out, nullptr, writes);
}
