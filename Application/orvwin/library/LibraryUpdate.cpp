// Libraries of revisions G, H and I: the single-byte readers of revision G
// and the upgrade to revision J, one committed step per revision, so an
// upgrade that stops keeps the revision it reached and goes on at the next
// open.
#include "Library.h"

#include <cstring>
#include <cwchar>

#include "Addrcvt.h"
#include "ContactRecord.h"
#include "OrvRecord.h"
#include "OrvStorage.h"
#include "OrvStrings.h"
#include "orvutil.h"

namespace stg = orv::stg;

namespace {

// Brings an older library up to the current revision in steps, each ending in StampAndCommit,
// which writes the new letter and commits it together with the converted data. The first step
// rewrites categories, the three indexes and the TBFormats table in wide form, using the G_
// readers and the usual writers. The second changes the stamp alone, and the last reparses address
// texts to complete stored contact fields. The steps work on the library's own index, category and
// kind members, and failed_ is what stops them before a commit.
const int kRead = IDS_CANNOT_READ_LABEL;

// Lets the update code call its host without null tests; libraries without a host share one static
// silent object.
LibraryHost* HostOrNone(LibraryHost* host) {
    static SilentLibraryHost none;
    return host ? host : &none;
}

// An empty text is fine: with size 0 WidenAnsi reads no byte, so data() may be null.
void FillText(wchar_t* field, size_t cap, const std::vector<char>& bytes) {
    WidenAnsiField(field, cap, bytes.data(), bytes.size());
}

}  // namespace

// The tests fall through from the oldest step: 'H' runs UpdateH and then UpdateI, while 'J' runs
// none and returns true. A failed step keeps the later ones from running.
bool Library::Update(wchar_t letter) {
    bool ok = true;
    if (letter <= L'G') ok = UpdateG();
    if (ok && letter <= L'H') ok = UpdateH();
    if (ok && letter <= L'I') ok = UpdateI();
    return ok;
}

bool Library::UpdateG() {
    LibraryHost* host = HostOrNone(host_);
    ORV_DEBUG(L"Updating library '%s'\n", path_);
    host->OpenProgress(IDS_UPDATING_LIBRARY, 5);
    if (G_ReadCategories()) {
        categoriesDirty_ = true;
        (void)WriteCategories();  // a failure sets failed_, which ends the update
    }
    host->StepProgress();
    // The loop borrows kind_ to choose which index stream is read and written, so the library's
    // own kind is kept here and put back afterwards, also after a failure.
    const int own = kind_;
    for (int k = 0; k < 3 && !failed_; ++k) {
        // The index of the previous kind has to go first, because G_ReadIndex returns at once when
        // one is loaded or dirty.
        FreeIndex();
        kind_ = k;
        if (G_ReadIndex()) {
            // G_ReadIndex leaves the index marked unchanged, but the stream still holds the
            // 64-byte entries, so it is marked dirty for writing in the new form.
            indexDirty_ = true;
            (void)WriteIndex();  // as above
        }
        host->StepProgress();
    }
    kind_ = own;
    if (!failed_) {
        uint8_t g[LIBRARY_G_TBFORMATS_BYTES];
        if (ReadStream(LIBRARY_TBFORMATS_STREAM, g, sizeof g)) {
            uint8_t wide[LIBRARY_TBFORMATS_BYTES];
            orv::RecordReader r(g, sizeof g);
            // A short table is left as it was; a failed write sets failed_.
            if (WidenGTBFormats(r, wide)) (void)WriteStream(LIBRARY_TBFORMATS_STREAM, wide, sizeof wide);
        }
        host->StepProgress();
    }
    if (!failed_) {
        // The loop ended on the return addresses. The library's own index is now read back from
        // its rewritten stream with the current reader, before anything is committed.
        FreeIndex();
        (void)ReadIndex();  // a failure sets failed_
        host->StepProgress();
    }
    if (!failed_) (void)StampAndCommit(L'H');  // a failure sets failed_
    host->CloseProgress();
    return !failed_;
}

// The stamp goes in just before the commit, so the file never carries a new letter without the
// data belonging to it. A failure of either sets failed_.
bool Library::StampAndCommit(wchar_t letter) {
    HRESULT hr = WriteVersionStamp(letter);
    if (SUCCEEDED(hr)) hr = stg::Commit(root_.Get());
    if (FAILED(hr)) {
        ORV_ERROR(L"IStream error 0x%08X in Library::%s\n", static_cast<unsigned>(hr), L"Update");
        failed_ = true;
        return false;
    }
    changed_ = false;
    if (letter == LIBRARY_REVISION)
        ORV_DEBUG(L"Library updated to Rev '%c'!\n", letter);
    else
        ORV_INFO(L"Library updated to Rev '%c'!\n", letter);
    return true;
}

// Nothing is converted between these two revisions; only the stamp moves on.
bool Library::UpdateH() {
    ORV_DEBUG(L"Updating library '%s'\n", path_);
    return StampAndCommit(L'I');
}

bool Library::UpdateI() {
    LibraryHost* host = HostOrNone(host_);
    ORV_DEBUG(L"Updating library '%s'\n", path_);
    // The result is kept rather than tested at once, so the categories are read even when the
    // index fails. Returning here is still before OpenProgress, so no progress display is left
    // open.
    bool index = ReadIndex();
    if (!ReadCategories() || !index) return false;
    int updates = 0;
    for (int i = 0; i < count_; ++i)
        if (entries_[i].flags & LIBENTRY_UNICODE) ++updates;
    ORV_DEBUG(L"update count = %d\n", updates);
    host->OpenProgress(IDS_UPDATING_LIBRARY, updates);

    // Label texts are read into an object of a scratch label from the host, the first one of the
    // address text kind. Without it nothing can be parsed, and failed_ then skips the loop and the
    // commit.
    std::unique_ptr<LibraryLabel> scratch = host->NewScratchLabel();
    LibraryObject* text = nullptr;
    for (int slot = 0; scratch && !text && slot < LIBRARY_OBJECT_SLOTS; ++slot) {
        LibraryObject* object = scratch->Object(slot);
        if (object && object->Header().nKind == OBJECT_KIND_ADDRESS_TEXT) text = object;
    }
    if (!text) {
        ORV_ERROR(L"Library::Update: no address text object to read labels into\n");
        failed_ = true;
    }
    // Both records are reused from label to label, which is why the parsed address fields are
    // emptied on each round.
    ContactRecord stored, parsed;
    bool cancelled = false;
    for (int i = 0; i < count_ && !failed_; ++i) {
        if (!(entries_[i].flags & LIBENTRY_UNICODE)) continue;
        // Asked before an entry is touched. Cancelling also sets failed_ below, so the changes
        // made so far are not committed and the file keeps its revision.
        if ((cancelled = host->ProgressCancelled())) break;
        ORV_DEBUG(L"Updating: %s\n", entries_[i].name);
        wchar_t progress[ORV_STRING_BUFFER_CHARS];
        GetFormattedResourceStringEx(IDS_UPDATING_ITEM, progress, ORV_STRING_BUFFER_CHARS, entries_[i].name);
        host->SetProgressText(progress);
        host->StepProgress();
        // Deleted entries are purged here instead of having their text converted.
        if (entries_[i].flags & LIBENTRY_DELETED) {
            if (!PurgeEntry(i)) failed_ = true;
            continue;
        }
        ADDRESS_LINE lines[ADDRESS_LINE_COUNT];
        std::memset(lines, 0, sizeof lines);
        for (int f = 0; f < CONTACT_ADDRESS_FIELDS; ++f) parsed.address[f][0] = 0;
        // The scratch object keeps the last text it read: a label without
        // an address text has nothing to parse.
        bool hasText = false;
        // If one of these conditions fails, the parsed fields stay empty and the comparison below
        // changes nothing.
        if (ReadLabelTextAt(i, text, &hasText) && hasText && text->GetLines(lines, ADDRESS_LINE_COUNT) > 0)
            ConvertAddressText(&parsed, lines, nullptr);
        // A label whose contact data does not read is passed over; the loop ends only if failed_
        // is set.
        if (failed_ || !ReadLabelDataAt(i, &stored)) continue;
        // A stored field that the parsed text continues (their first halves
        // agree) takes the longer parsed form.
        bool replaced = false;
        for (int f = 0; f < CONTACT_ADDRESS_FIELDS; ++f) {
            const wchar_t* a = stored.address[f];
            const wchar_t* b = parsed.address[f];
            if (!a[0] || !b[0] || wcscmp(a, b) == 0) continue;
            // For the parsed text "Springfield", 11 characters, (11 + 1) / 2 = 6 units are
            // compared. A stored "Springfi" agrees and is replaced, while "Sprin" ends too early
            // and is kept.
            if (wcsncmp(a, b, (wcslen(b) + 1) / 2) != 0) continue;
            ORV_DEBUG(L"Changed '%s' to '%s'\n", a, b);
            stored.SetField(f, b);
            replaced = true;
        }
        if (replaced && !WriteLabelDataAt(i, &stored)) failed_ = true;
    }
    if (cancelled) {
        Tell(ShellBox::Exclamation, IDS_LIBRARY_UPDATE_CANCELLED);
        failed_ = true;
    }
    // The purged entries' index goes with the commit that removes their elements.
    if (!failed_ && WriteIndex()) (void)StampAndCommit(LIBRARY_REVISION);  // a failure sets failed_
    host->CloseProgress();
    return !failed_;
}

bool Library::G_ReadIndex() {
    // An index already in memory is not read again, as that would throw away unsaved changes.
    if (indexLoaded_ || indexDirty_) return indexLoaded_;
    if (!root_) return false;
    FreeIndex();
    orv::ComPtr<IStream> stream;
    HRESULT hr = stg::OpenStream(root_.Get(), LibraryIndexName(kind_), false, &stream);
    uint32_t count = 0;
    uint64_t left = 0;
    if (SUCCEEDED(hr)) hr = stg::ReadExact(stream.Get(), &count, 4);
    if (SUCCEEDED(hr)) hr = stg::Remaining(stream.Get(), &left);
    // The count comes from the file, so it is checked against the bytes left before memory is
    // taken for it: 3 entries need 192 bytes. The 64-bit product cannot wrap, even for the largest
    // 32-bit count.
    if (SUCCEEDED(hr) && static_cast<uint64_t>(count) * LIBRARY_G_ENTRY_BYTES > left) hr = stg::E_SHORT_READ;
    std::vector<uint8_t> old;
    if (SUCCEEDED(hr)) {
        try {
            old.resize(static_cast<size_t>(count) * LIBRARY_G_ENTRY_BYTES);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
    }
    if (SUCCEEDED(hr)) hr = stg::ReadExact(stream.Get(), old.data(), static_cast<ULONG>(old.size()));
    if (SUCCEEDED(hr) && AllocateIndex(count)) {
        orv::RecordReader r(old.data(), old.size());
        // The size was checked above: every entry is there to read.
        for (LibraryEntry& e : entries_) (void)WidenGEntry(r, &e);
        indexLoaded_ = true;
        indexDirty_ = false;
    }
    if (!indexLoaded_) {
        // When AllocateIndex is what failed, hr still says success, so out of memory is reported
        // in its place.
        StorageError(FAILED(hr) ? hr : E_OUTOFMEMORY, L"ReadIndex", kRead);
        return false;
    }
    return true;
}

bool Library::G_ReadCategories() {
    std::vector<uint8_t> data;
    HRESULT hr = ReadFixed(root_.Get(), LIBRARY_CATEGORIES_STREAM, LIBRARY_G_CATEGORIES_BYTES, &data);
    if (FAILED(hr)) {
        StorageError(hr, L"ReadCategories", kRead);
        return false;
    }
    orv::RecordReader r(data.data(), data.size());
    return WidenGCategories(r, categories_);
}

// Reads the 208-byte image, then the texts behind it. The record is not touched until all texts
// have been read, so a failure before that leaves it as it was.
bool Library::G_ReadContactRecord(IStorage* sub, ContactRecord* record) {
    orv::ComPtr<IStream> stream;
    GContactImage image;
    uint8_t bytes[LIBRARY_G_CONTACT_BYTES];
    uint64_t left = 0;
    HRESULT hr = stg::OpenStream(sub, LABEL_DATA_STREAM, false, &stream);
    if (SUCCEEDED(hr)) hr = stg::ReadExact(stream.Get(), bytes, sizeof bytes);
    if (SUCCEEDED(hr)) hr = stg::Remaining(stream.Get(), &left);
    orv::RecordReader r(bytes, sizeof bytes);
    // hr is tested first, so bytes that were never filled are not parsed. The count limits are
    // checked, but the lengths below are taken for every field, whatever the counts say.
    if (FAILED(hr) || !ReadGContactImage(r, &image) || image.size != LIBRARY_G_CONTACT_BYTES ||
        image.addressCount > CONTACT_ADDRESS_FIELDS || image.phoneCount > CONTACT_PHONE_ENTRIES ||
        image.otherCount > CONTACT_OTHER_DATA)
        return false;

    // The texts in stored order; together they must fit in the stream.
    std::vector<uint32_t> lengths(image.addressBytes, image.addressBytes + CONTACT_ADDRESS_FIELDS);
    // The texts follow the order address, other, phone, memo, whereas the image lists the
    // other-data lengths last. This order and that of the filling loops below must stay the same.
    lengths.insert(lengths.end(), image.otherBytes, image.otherBytes + CONTACT_OTHER_DATA);
    for (auto& entry : image.phoneBytes) lengths.insert(lengths.end(), entry, entry + 3);
    lengths.push_back(image.memoBytes);
    // Summed in 64 bits so that large lengths cannot wrap to a small total and pass the test
    // against the stream, which comes before any buffer is sized.
    uint64_t total = 0;
    for (uint32_t n : lengths) total += n;
    if (total > left) return false;
    std::vector<std::vector<char>> texts(lengths.size());
    for (size_t i = 0; i < lengths.size(); ++i) {
        texts[i].resize(lengths[i]);
        if (FAILED(stg::ReadExact(stream.Get(), texts[i].data(), lengths[i]))) return false;
    }

    // Takes the CONTACT_FLAG_STORED part from the file and leaves the record's other flags alone.
    record->flags = (record->flags & ~static_cast<uint32_t>(CONTACT_FLAG_STORED)) | (image.flags & CONTACT_FLAG_STORED);
    WidenAnsiField(record->name, CONTACT_NAME_CHARS, image.name, sizeof image.name);
    size_t t = 0;
    for (int i = 0; i < CONTACT_ADDRESS_FIELDS; ++i) FillText(record->address[i], CONTACT_FIELD_CHARS, texts[t++]);
    for (int i = 0; i < CONTACT_OTHER_DATA; ++i) FillText(record->other[i], CONTACT_SHORT_CHARS, texts[t++]);
    for (int i = 0; i < CONTACT_PHONE_ENTRIES; ++i)
        for (int j = 0; j < 3; ++j) FillText(record->phone[i][j], CONTACT_SHORT_CHARS, texts[t++]);
    // The loops have used up the address, other and phone texts, so t now stands at the memo, the
    // last one added.
    const std::vector<char>& memo = texts[t];
    return record->SetMemo(WidenAnsi(memo.data(), memo.size()).c_str());
}
