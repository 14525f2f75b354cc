// Library object: opening and creating the file, the index of a collection,
// the category names, whole root streams, committing and failure reports.
#include "Library.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

#include "OrvRecord.h"
#include "OrvStorage.h"
#include "OrvStrings.h"
#include "WholeFileStorage.h"
#include "orvutil.h"

namespace stg = orv::stg;

namespace {

// Caps the table in GrowIndex and Room. AllocateIndex accepts a larger count read from a file but
// then leaves no room to grow.
const int kMaxEntries = LIBRARY_MAX_ENTRIES;
// Slack added both when a table is allocated and at each growth step. An index read with 120
// entries gets capacity_ 170.
const int kIndexSpare = 50;

}  // namespace

// The index of a bulk open, kept from its close to the next open.
struct Library::KeptIndex {
    int kind = 0;
    int count = 0;
    int capacity = 0;
    int freeHint = 0;
    int deletedHint = 0;
    std::vector<LibraryEntry> entries;
    std::unordered_map<std::string, std::vector<int>> nameIndex;
    bool nameIndexValid = false;
    LCID nameIndexLocale = 0;
};

// Only stores the arguments and touches no file. A kind of -1 becomes 0 and 7 becomes 2; the
// clamped value later selects the index stream through LibraryIndexName.
Library::Library(const wchar_t* path, int kind, LibraryHost* host, ShellServices* shell)
    : host_(host),
      shell_(shell),
      kind_(kind < 0   ? 0
            : kind > 2 ? 2
                       : kind) {
    CopyTextField(path_, MAX_PATH, path);
}

// Close commits, so letting a changed Library go out of scope writes its changes unless Abandon
// was called or a failure was reported.
Library::~Library() { Close(); }

// Sets failed_ before showing the message. From then on Commit refuses and Close reverts instead
// of writing.
void Library::Error(HRESULT hr, int defaultMessage) {
    ORV_DEBUG(L"Library::Error() hr=0x%08X, nDefaultMsg=%d\n", static_cast<unsigned>(hr), defaultMessage);
    failed_ = true;
    // HRESULT is signed, so the value is made unsigned to match the case constants. A recognised
    // code overrides defaultMessage: 0x80030070 shows the disk-full text whichever operation
    // failed.
    switch (static_cast<uint32_t>(hr)) {
        case 0x80030005u:  // STG_E_ACCESSDENIED
        case 0x80030020u:  // STG_E_SHAREVIOLATION
            Tell(ShellBox::Error, IDS_FILE_IN_USE, path_);
            break;
        case 0x80030008u:  // STG_E_INSUFFICIENTMEMORY
            Tell(ShellBox::Error, IDS_OUT_OF_MEMORY);
            break;
        case 0x80030070u:  // STG_E_MEDIUMFULL
            Tell(ShellBox::Error, IDS_DISK_FULL, path_);
            break;
        case 0x80030104u:  // STG_E_OLDFORMAT
        case 0x80030105u:  // STG_E_OLDDLL
            Tell(ShellBox::Error, IDS_LIBRARY_STORAGE_FORMAT, path_);
            break;
        default: Tell(ShellBox::Error, defaultMessage, path_);
    }
}

HRESULT Library::ReadFixed(IStorage* storage, const wchar_t* name, size_t size, std::vector<uint8_t>* out) {
    if (!storage) return E_UNEXPECTED;
    HRESULT hr = stg::ReadStream(storage, name, size, out);
    return SUCCEEDED(hr) && out->size() != size ? stg::E_SHORT_READ : hr;
}

// The operation name goes only to the log; the user sees what Error picks from hr.
void Library::StorageError(HRESULT hr, const wchar_t* operation, int defaultMessage) {
    ORV_ERROR(L"IStream error 0x%08X in Library::%s\n", static_cast<unsigned>(hr), operation);
    Error(hr, defaultMessage);
}

// Probes the file, opens the root, checks the version stamp, then loads or upgrades according to
// the revision letter. Each failing path releases root_, so IsOpen is true only after a complete
// open.
bool Library::Open(bool readOnly) {
    readOnly_ = readOnly;
    if (root_) return true;
    // A file held by another program is in use, not "not a label library".
    HRESULT probe = path_[0] ? StgIsStorageFile(path_) : STG_E_FILENOTFOUND;
    if (probe == STG_E_SHAREVIOLATION || probe == STG_E_LOCKVIOLATION || probe == STG_E_ACCESSDENIED) {
        StorageError(probe, L"Open", IDS_CANNOT_OPEN_FILE);
        return false;
    }
    // StgIsStorageFile answers S_FALSE, a success code, for a file that is not a compound file, so
    // the test is against S_OK and not SUCCEEDED. An empty path ends here too.
    if (probe != S_OK) {
        Tell(ShellBox::Error, IDS_NOT_A_LIBRARY, path_);
        return false;
    }
    bool reused = false;
    // E_FAIL stands for "not tried": it sends a read-only or non-bulk open on to stg::OpenRoot, as
    // does a whole-file open that failed.
    HRESULT hr = bulk_ && !readOnly ? OpenWholeFileRoot(path_, &bulkFile_, &root_, &reused) : E_FAIL;
    // The kept index matches the file only if the whole-file tree was reused. In other cases it is
    // dropped here, so TakeKeptIndex cannot hand out stale entries.
    if (FAILED(hr) || !reused) kept_.reset();
    if (FAILED(hr))
        hr = stg::OpenRoot(path_, readOnly ? stg::Open::TransactedRead : stg::Open::TransactedReadWrite, &root_);
    if (hr == STG_E_ACCESSDENIED && !readOnly) {
        // A file or medium that cannot be written opens for reading; the
        // refused commit is reported when the object closes.
        hr = stg::OpenRoot(path_, stg::Open::TransactedRead, &root_);
        if (SUCCEEDED(hr)) Tell(ShellBox::Info, IDS_LIBRARY_READ_ONLY, path_);
    }
    if (FAILED(hr)) {
        StorageError(hr, L"Open", IDS_CANNOT_OPEN_FILE);
        return false;
    }

    uint8_t stamp[LIBRARY_STAMP_MAX_BYTES];
    ULONG got = 0;
    orv::ComPtr<IStream> version;
    hr = stg::OpenStream(root_.Get(), LIBRARY_VERSION_STREAM, false, &version);
    if (SUCCEEDED(hr)) hr = version->Read(stamp, sizeof stamp, &got);
    // The stream is released before the root it came from, which the failure paths below reset.
    version.Reset();
    if (FAILED(hr) || got == 0) {
        root_.Reset();
        Tell(ShellBox::Error, IDS_NOT_A_LIBRARY, path_);
        return false;
    }
    wchar_t letter = ParseVersionStamp(stamp, got);
    // Letters on either side of the range get the same message, F as well as K.
    if (letter < L'G' || letter > L'J') {
        root_.Reset();
        Tell(ShellBox::Error, IDS_LIBRARY_TOO_NEW, path_);
        return false;
    }
    bool ok;
    if (letter == LIBRARY_REVISION) {
        // The kept index saves reading the stream; ReadIndex runs only when there is none for this
        // kind. Category names are not kept, so they are read on each open, even after the index
        // failed.
        bool index = TakeKeptIndex() || ReadIndex();
        ok = ReadCategories() && index;
    } else if (!readOnly) {
        ok = Update(letter);
    } else {
        // An older revision is brought up to date in place through a
        // read-write open of its own; then the file is read as asked.
        root_.Reset();
        hr = stg::OpenRoot(path_, stg::Open::TransactedReadWrite, &root_);
        if (FAILED(hr)) {
            StorageError(hr, L"Open", IDS_CANNOT_OPEN_FILE);
            return false;
        }
        ok = Update(letter);
        // ReadIndex returns at once while an index is loaded or dirty, so the one left by the
        // upgrade must go before the file is read again.
        FreeIndex();
        root_.Reset();
        if (ok) {
            hr = stg::OpenRoot(path_, stg::Open::TransactedRead, &root_);
            bool index = SUCCEEDED(hr) && ReadIndex();
            ok = SUCCEEDED(hr) && ReadCategories() && index;
        }
    }
    // From here down is the shared failure exit. It clears the index together with the root, so a
    // later Open starts from nothing.
    if (ok) return true;
    FreeIndex();
    root_.Reset();
    Tell(ShellBox::Error, IDS_CANNOT_OPEN_FILE, path_);
    return false;
}

// Writes the version stamp, the category names and three empty indexes into the open transaction.
// Nothing is committed here: changed_ is left set, and the next Commit or Close makes the content
// permanent.
bool Library::Create() {
    if (root_) return true;
    readOnly_ = false;
    HRESULT hr = stg::CreateRoot(path_, stg::Create::NewTransacted, &root_);
    bool ok = SUCCEEDED(hr);
    if (ok) ok = SUCCEEDED(hr = WriteVersionStamp(LIBRARY_REVISION));
    if (ok) {
        std::memset(categories_, 0, sizeof categories_);
        categoriesDirty_ = true;
        ok = WriteCategories();
    }
    // WriteIndex writes the collection named by kind_, so the loop borrows kind_ for 0, 1 and 2
    // and the caller's value is put back afterwards.
    const int own = kind_;
    for (int k = 0; ok && k < 3; ++k) {
        FreeIndex();
        kind_ = k;
        count_ = 0;
        // WriteIndex does nothing unless the index is both loaded and dirty, so both flags are set
        // for a table that was never read. With count_ 0 each stream holds just its four-byte
        // count.
        indexLoaded_ = indexDirty_ = true;
        ok = WriteIndex();
    }
    kind_ = own;
    FreeIndex();
    if (ok) return true;
    root_.Reset();
    // hr covers only the root and the stamp. When a category or index write failed it still holds
    // success, so E_FAIL takes its place.
    StorageError(FAILED(hr) ? hr : E_FAIL, L"Create", IDS_CANNOT_CREATE_FOLDER);
    return false;
}

// Writes, commits or reverts, keeps the index, then releases the root, in that order. Does nothing
// when no root is open, so calling it twice is harmless.
void Library::Close() {
    if (!root_) return;
    if (!readOnly_) {
        if (!failed_) {
            bool categories = WriteCategories();
            bool index = WriteIndex();
            // A file opened and only looked at has changed_ false and is not committed.
            if (categories && index && changed_) {
                HRESULT hr = stg::Commit(root_.Get());
                if (FAILED(hr)) StorageError(hr, L"Close", IDS_CANNOT_WRITE_DATA);
            }
        }
        // Tested again and not written as an else, because the writes and the commit above can set
        // failed_ themselves; their partial changes are then reverted as well.
        if (failed_) {
            HRESULT hr = stg::Revert(root_.Get());
            if (FAILED(hr)) StorageError(hr, L"Close", IDS_CANNOT_WRITE_DATA);
        }
    }
    // Must run before FreeIndex, which would empty the entries it takes, and before rootLent_ is
    // cleared, which it checks.
    KeepIndex();
    FreeIndex();
    root_.Reset();
    changed_ = false;
    rootLent_ = false;
}

// Moves the index into kept_ for the next bulk open. If it declines, that open simply reads the
// index from the file.
void Library::KeepIndex() {
    kept_.reset();
    // Only what the file holds: written and committed, nothing lent out.
    if (!bulk_ || readOnly_ || failed_ || rootLent_ || !indexLoaded_ || indexDirty_ || categoriesDirty_) return;
    try {
        kept_.reset(new KeptIndex);
        kept_->kind = kind_;
        kept_->count = count_;
        kept_->capacity = capacity_;
        kept_->freeHint = freeHint_;
        kept_->deletedHint = deletedHint_;
        // The containers are swapped, not copied, so keeping a large index costs no more than a
        // small one. This object is left with empty ones, which is why nameIndexValid_ is cleared
        // below.
        kept_->entries.swap(entries_);
        kept_->nameIndex.swap(nameIndex_);
        kept_->nameIndexValid = nameIndexValid_;
        kept_->nameIndexLocale = nameIndexLocale_;
        nameIndexValid_ = false;
    } catch (const std::bad_alloc&) {
        kept_.reset();
    }
}

// Takes kept_ out first, so a kept index is used at most once: one of another kind is thrown away
// rather than left for later.
bool Library::TakeKeptIndex() {
    std::unique_ptr<KeptIndex> kept = std::move(kept_);
    if (!kept || kept->kind != kind_ || indexLoaded_ || indexDirty_) return false;
    FreeIndex();
    entries_.swap(kept->entries);
    nameIndex_.swap(kept->nameIndex);
    nameIndexValid_ = kept->nameIndexValid;
    nameIndexLocale_ = kept->nameIndexLocale;
    count_ = kept->count;
    capacity_ = kept->capacity;
    freeHint_ = kept->freeHint;
    deletedHint_ = kept->deletedHint;
    // Equal to count_ means no entry differs from the file. With 200 entries taken over, marking
    // slot 200 dirty lets WriteIndex rewrite from there and leave the first 200 alone.
    indexDirtyFrom_ = count_;
    indexLoaded_ = true;
    return true;
}

// Both writers run even if the first fails, and the commit needs both. Afterwards the root and the
// index stay loaded for further work.
bool Library::Commit() {
    if (!root_ || readOnly_ || failed_) return false;
    bool categories = WriteCategories();
    bool index = WriteIndex();
    if (!categories || !index) return false;
    // With nothing written since the last commit this counts as success and leaves the file alone.
    HRESULT hr = changed_ ? stg::Commit(root_.Get()) : S_OK;
    if (FAILED(hr)) {
        StorageError(hr, L"Commit", IDS_CANNOT_WRITE_DATA);
        return false;
    }
    changed_ = false;
    return true;
}

// Only sets the flag; the revert happens in Close, and Commit returns false from here on.
void Library::Abandon() { failed_ = true; }

// Logs a failure and sets failed_ but shows no message: the caller gets hr and reports it, as
// Create does.
HRESULT Library::WriteVersionStamp(wchar_t letter) {
    if (!root_) return E_UNEXPECTED;
    changed_ = true;
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::wstring text = FormatVersionStamp(letter, L"" ORVWIN_VERSION, now);
    // The size is in bytes, so a text of 20 characters is written as 40.
    HRESULT hr = stg::WriteStream(root_.Get(), LIBRARY_VERSION_STREAM, text.data(),
                                  static_cast<ULONG>(text.size() * sizeof(wchar_t)));
    if (FAILED(hr)) {
        failed_ = true;
        ORV_ERROR(L"IStream error 0x%08X in Library::%s\n", static_cast<unsigned>(hr), L"WriteVersionStamp");
    }
    return hr;
}

// Makes the table ready for count entries. The new vector is built aside and swapped in, so
// running out of memory leaves the old table as it was.
bool Library::AllocateIndex(uint32_t count) {
    try {
        std::vector<LibraryEntry> entries;
        entries.reserve(static_cast<size_t>(count) + kIndexSpare);
        entries.resize(count);
        entries_.swap(entries);
        DropNameIndex();
    } catch (const std::bad_alloc&) {
        Tell(ShellBox::Error, IDS_OUT_OF_MEMORY);
        return false;
    }
    capacity_ = static_cast<int>(count) + kIndexSpare;
    // A count of 100 gives capacity 150. A count within 50 of the maximum is capped at the
    // maximum, and a count already above it keeps exactly its own size.
    if (capacity_ > kMaxEntries)
        capacity_ = count > static_cast<uint32_t>(kMaxEntries) ? static_cast<int>(count) : kMaxEntries;
    count_ = static_cast<int>(count);
    indexDirtyFrom_ = 0;
    freeHint_ = deletedHint_ = 0;
    return true;
}

bool Library::ReadIndex() {
    // A loaded index is success without reading again, which protects unsaved changes. A dirty
    // index that is not loaded returns false.
    if (indexLoaded_ || indexDirty_) return indexLoaded_;
    if (!root_) return false;
    FreeIndex();
    orv::ComPtr<IStream> stream;
    HRESULT hr = stg::OpenStream(root_.Get(), LibraryIndexName(kind_), false, &stream);
    if (FAILED(hr)) {
        StorageError(hr, L"ReadIndex", IDS_CANNOT_READ_LABEL);
        return false;
    }
    uint32_t count = 0;
    uint64_t left = 0;
    hr = stg::ReadExact(stream.Get(), &count, 4);
    // Taken after the four count bytes, so left is compared with the entries alone. The product is
    // formed in 64 bits, where a huge count cannot wrap round to a small size.
    if (SUCCEEDED(hr)) hr = stg::Remaining(stream.Get(), &left);
    // The count must fit in what the stream holds before anything is allocated.
    if (SUCCEEDED(hr) && static_cast<uint64_t>(count) * sizeof(LibraryEntry) > left) hr = stg::E_SHORT_READ;
    // Bytes after the counted entries are not looked at.
    std::vector<uint8_t> bytes;
    if (SUCCEEDED(hr)) {
        try {
            bytes.resize(static_cast<size_t>(count) * sizeof(LibraryEntry));
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
    }
    if (SUCCEEDED(hr)) hr = stg::ReadExact(stream.Get(), bytes.data(), static_cast<ULONG>(bytes.size()));
    // AllocateIndex can fail while hr still holds success; the report at the end then uses
    // E_OUTOFMEMORY.
    if (SUCCEEDED(hr) && AllocateIndex(count)) {
        orv::RecordReader r(bytes.data(), bytes.size());
        for (LibraryEntry& e : entries_)
            if (!ReadLibraryEntry(r, &e)) hr = stg::E_SHORT_READ;
        // All or nothing: a single entry that cannot be decoded discards the whole table, so
        // indexLoaded_ never stands for a partly read one.
        if (SUCCEEDED(hr)) {
            indexLoaded_ = true;
            indexDirty_ = false;
            indexDirtyFrom_ = count_;
        } else {
            FreeIndex();
        }
    }
    stream.Reset();
    if (!indexLoaded_) {
        StorageError(FAILED(hr) ? hr : E_OUTOFMEMORY, L"ReadIndex", IDS_CANNOT_READ_LABEL);
        return false;
    }
    return true;
}

bool Library::WriteIndex() {
    // A clean index counts as written, loaded or not. A dirty one that is not loaded cannot be
    // written and gives false.
    if (!indexLoaded_ || !indexDirty_) return !indexDirty_;
    if (!root_ || (entries_.empty() && count_ != 0)) return false;
    // Set before the first write, so that even a partial one counts as a change to the root.
    changed_ = true;
    orv::ComPtr<IStream> stream;
    // Bulk writes rewrite only the count and the entries that changed: the
    // rest of the stream already holds the others.
    const uint64_t keep = 4 + static_cast<uint64_t>(indexDirtyFrom_) * sizeof(LibraryEntry);
    uint64_t had = 0;
    // Only the tail is rewritten when at least one leading entry is unchanged and the existing
    // stream is long enough to hold the count and those entries. Otherwise the whole stream is
    // made anew.
    bool tail = bulk_ && indexDirtyFrom_ > 0 &&
                SUCCEEDED(stg::OpenStream(root_.Get(), LibraryIndexName(kind_), true, &stream)) &&
                SUCCEEDED(stg::Remaining(stream.Get(), &had)) && had >= keep;
    // A stream opened but found too short is released before CreateStream makes the new one.
    if (!tail) stream.Reset();
    HRESULT hr = tail ? S_OK : stg::CreateStream(root_.Get(), LibraryIndexName(kind_), &stream);
    const int first = tail ? indexDirtyFrom_ : 0;
    const uint32_t count = static_cast<uint32_t>(count_);
    orv::RecordWriter w;
    // The count goes into the buffer only for a full write; a tail write puts it at the start of
    // the stream separately, since the entries land further on.
    if (!tail) w.U32(count);
    for (int i = first; i < count_; ++i) WriteLibraryEntry(w, entries_[i]);
    if (SUCCEEDED(hr) && w.Overflowed()) hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr) && tail) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(keep);
        ULARGE_INTEGER size;
        // The stream ends right after the last entry, which cuts off what a longer index left
        // behind. With indexDirtyFrom_ 200 and count_ 203, three entries are written at keep and
        // the size becomes 4 bytes plus 203 entries.
        size.QuadPart = keep + w.Size();
        hr = stg::WriteExact(stream.Get(), &count, 4);
        if (SUCCEEDED(hr)) hr = stream->Seek(at, STREAM_SEEK_SET, nullptr);
        if (SUCCEEDED(hr) && w.Size()) hr = stg::WriteExact(stream.Get(), w.Data(), static_cast<ULONG>(w.Size()));
        if (SUCCEEDED(hr)) hr = stream->SetSize(size);
    } else if (SUCCEEDED(hr)) {
        hr = stg::WriteExact(stream.Get(), w.Data(), static_cast<ULONG>(w.Size()));
    }
    if (FAILED(hr)) {
        StorageError(hr, L"WriteIndex", IDS_CANNOT_WRITE_DATA);
        return false;
    }
    indexDirty_ = false;
    indexDirtyFrom_ = count_;
    return true;
}

// Forgets the index without writing it, so unsaved changes are lost; Close and Create call it
// after WriteIndex. Swapping with a temporary gives the memory back, which clear would not.
void Library::FreeIndex() {
    DropNameIndex();
    std::vector<LibraryEntry>().swap(entries_);
    count_ = 0;
    capacity_ = 0;
    indexDirty_ = false;
    indexLoaded_ = false;
    indexDirtyFrom_ = 0;
    freeHint_ = deletedHint_ = 0;
}

// Makes sure there is room for one more entry but does not add it; count_ stays as it is.
bool Library::GrowIndex() {
    if (count_ < capacity_) return true;
    // A storage number past 16 bits would name another entry's element.
    const bool full = count_ >= kMaxEntries;
    // Capacity 150 becomes 200; within 50 of the maximum it becomes the maximum.
    const int grown = capacity_ + kIndexSpare < kMaxEntries ? capacity_ + kIndexSpare : kMaxEntries;
    bool ok = !full;
    if (ok) {
        // With memory for 1000 entries and grown at 1050, the reserve asks for 1500, so the next
        // nine growth steps up to 1500 need no new memory.
        try {
            // The table grows 50 entries at a time; its memory by half of
            // what it holds, so that storing n labels copies it a few times,
            // not n / 50 times.
            if (entries_.capacity() < static_cast<size_t>(grown))
                entries_.reserve(std::max(static_cast<size_t>(grown), entries_.capacity() + entries_.capacity() / 2));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (!ok) {
        if (full)
            Shell().ShowMessageWith(ShellBox::Error, IDS_LIBRARY_FULL, {path_, kMaxEntries});
        else
            Tell(ShellBox::Error, IDS_OUT_OF_MEMORY);
        // The index is given up as well as the operation. Tell does not mark the object failed, so
        // failed_ is set here to make Close revert.
        FreeIndex();
        failed_ = true;
        return false;
    }
    capacity_ = grown;
    return true;
}

// An entry that is both nameless and deleted counts once. With 200 entries, 3 of them deleted and
// 2 others nameless, the answer is the maximum less 195. An index that is not loaded gives 0.
int Library::Room() const {
    if (!indexLoaded_) return 0;
    int reusable = 0;
    for (int i = 0; i < count_; ++i)
        if (!entries_[i].name[0] || (entries_[i].flags & LIBENTRY_DELETED)) ++reusable;
    return (count_ < kMaxEntries ? kMaxEntries - count_ : 0) + reusable;
}

bool Library::ReadCategories() {
    std::vector<uint8_t> data;
    // Read into a buffer first, so a missing stream or one of the wrong size leaves the names in
    // memory as they were.
    HRESULT hr = ReadFixed(root_.Get(), LIBRARY_CATEGORIES_STREAM, LIBRARY_CATEGORIES_BYTES, &data);
    if (FAILED(hr)) {
        StorageError(hr, L"ReadCategories", IDS_CANNOT_READ_LABEL);
        return false;
    }
    orv::RecordReader r(data.data(), data.size());
    for (auto& name : categories_) {
        r.Utf16(name, LIBRARY_NAME_CHARS);
        // A stored name may fill its field with no terminator, so the last character is forced to
        // zero.
        name[LIBRARY_NAME_CHARS - 1] = 0;
    }
    categoriesDirty_ = false;
    return true;
}

bool Library::WriteCategories() {
    // Clean names are success even with no root open, which lets Close and Commit call this each
    // time.
    if (!categoriesDirty_) return true;
    if (!root_) return false;
    changed_ = true;
    uint8_t data[LIBRARY_CATEGORIES_BYTES];
    orv::RecordWriter w(data, sizeof data);
    for (const auto& name : categories_) w.Utf16Field(name, LIBRARY_NAME_CHARS);
    HRESULT hr = stg::WriteStream(root_.Get(), LIBRARY_CATEGORIES_STREAM, data, LIBRARY_CATEGORIES_BYTES);
    if (FAILED(hr)) {
        StorageError(hr, L"WriteCategories", IDS_CANNOT_WRITE_DATA);
        return false;
    }
    categoriesDirty_ = false;
    return true;
}

const wchar_t* Library::GetCategoryName(int n) const { return n >= 0 && n < LIBRARY_CATEGORIES ? categories_[n] : L""; }

bool Library::SetCategoryName(int n, const wchar_t* name) {
    if (n < 0 || n >= LIBRARY_CATEGORIES) return false;
    CopyTextField(categories_[n], LIBRARY_CATEGORY_SET_CHARS + 1, name);
    // WriteCategories stores the whole field, so the part past the terminator is cleared;
    // otherwise the end of a longer earlier name would go into the file.
    std::memset(categories_[n] + LIBRARY_CATEGORY_SET_CHARS + 1, 0,
                (LIBRARY_NAME_CHARS - LIBRARY_CATEGORY_SET_CHARS - 1) * sizeof(wchar_t));
    categoriesDirty_ = true;
    return true;
}

// The name is cut to the field size before comparing, just as stored names are limited. Both ways
// of searching give the lowest matching slot.
int Library::FindLabel(const wchar_t* name) const {
    if (!indexLoaded_ || !name) return -1;
    wchar_t key[LIBRARY_NAME_CHARS];
    CopyTextField(key, LIBRARY_NAME_CHARS, name);
    int found = -1;
    // False means the lookup could not be used, not that the name is absent; the plain scan below
    // then decides. True with found at -1 is a definite miss.
    if (FindInNameIndex(key, &found)) return found;
    for (int i = 0; i < count_; ++i)
        if ((entries_[i].flags & LIBENTRY_INUSE) && lstrcmpiW(entries_[i].name, key) == 0) return i;
    return -1;
}

namespace {

// The sort key that orders name as lstrcmpiW does in that locale: names that
// compare equal have equal keys.
bool NameSortKey(LCID locale, const wchar_t* name, std::string* key) {
    const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
    // Asks for the size first. With LCMAP_SORTKEY the result is counted in bytes although the
    // parameter is a wchar_t pointer, hence the byte string and the cast.
    int bytes = LCMapStringW(locale, flags, name, -1, nullptr, 0);
    if (bytes <= 0) return false;
    key->resize(static_cast<size_t>(bytes));
    return LCMapStringW(locale, flags, name, -1, reinterpret_cast<wchar_t*>(&(*key)[0]), bytes) == bytes;
}

}  // namespace

// Builds the map on first use or after it was dropped, then looks the name up. It is const because
// the map is only a mutable cache over entries_.
bool Library::FindInNameIndex(const wchar_t* name, int* found) const {
    const LCID locale = GetThreadLocale();
    std::string wanted;
    try {
        if (!NameSortKey(locale, name, &wanted)) return false;
        // Sort keys of different locales cannot be compared, so a change of the thread's locale
        // rebuilds the map.
        if (!nameIndexValid_ || nameIndexLocale_ != locale) {
            DropNameIndex();
            std::string key;
            for (int i = 0; i < count_; ++i) {
                if (!(entries_[i].flags & LIBENTRY_INUSE)) continue;
                if (!NameSortKey(locale, entries_[i].name, &key)) {
                    // A map lacking one entry would report a stored name as absent, so one failed
                    // key drops it all and leaves the search to the scan.
                    DropNameIndex();
                    return false;
                }
                nameIndex_[key].push_back(i);
            }
            nameIndexValid_ = true;
            nameIndexLocale_ = locale;
        }
    } catch (const std::bad_alloc&) {
        DropNameIndex();
        return false;
    }
    // Equal keys are confirmed by the comparison itself.
    *found = -1;
    auto it = nameIndex_.find(wanted);
    if (it == nameIndex_.end()) return true;
    // Slots need not be in order, since AddToNameIndex appends reused ones: a list of 5 then 2
    // must give 2. Slots since deleted, renamed or past count_ are passed over.
    for (int i : it->second)
        if (i < count_ && (entries_[i].flags & LIBENTRY_INUSE) && (*found < 0 || i < *found) &&
            lstrcmpiW(entries_[i].name, name) == 0)
            *found = i;
    return true;
}

// The entry must already hold its new name. Its old key may still list the slot; the check at
// lookup rejects that.
void Library::AddToNameIndex(int slot) const {
    if (!nameIndexValid_) return;
    std::string key;
    try {
        // Uses the locale the map was built with, not the thread's present one, so that its keys
        // stay comparable.
        if (NameSortKey(nameIndexLocale_, entries_[slot].name, &key))
            nameIndex_[key].push_back(slot);
        else
            DropNameIndex();
    } catch (const std::bad_alloc&) {
        DropNameIndex();
    }
}

bool Library::ReadStream(const wchar_t* name, void* buffer, ULONG size) {
    if (!root_ || !name || (!buffer && size)) return false;
    orv::ComPtr<IStream> stream;
    HRESULT hr = stg::OpenStream(root_.Get(), name, false, &stream);
    // Returns before StorageError, so a missing stream does not set failed_ and other changes can
    // still be committed.
    if (hr == STG_E_FILENOTFOUND) return false;
    if (SUCCEEDED(hr)) hr = stg::ReadExact(stream.Get(), buffer, size);
    if (FAILED(hr)) {
        StorageError(hr, L"ReadStream", IDS_CANNOT_READ_LABEL);
        return false;
    }
    return true;
}

// The data goes into the open transaction and reaches the file with the next Commit or Close. A
// failed write marks the object failed, which discards the other pending changes too.
bool Library::WriteStream(const wchar_t* name, const void* buffer, ULONG size) {
    if (!root_ || !name || (!buffer && size)) return false;
    changed_ = true;
    HRESULT hr = stg::WriteStream(root_.Get(), name, buffer, size);
    if (FAILED(hr)) {
        StorageError(hr, L"WriteStream", IDS_CANNOT_WRITE_DATA);
        return false;
    }
    return true;
}
