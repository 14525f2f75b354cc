// Library entries: storing, loading, deleting and renaming labels, formats
// and return addresses, and choosing the slot a new entry takes.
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

// Message ids for StorageError: paths that only read pass kRead, paths that change the file pass
// kWrite. RenameLabel does both and picks between them by the step that failed.
const int kRead = IDS_CANNOT_READ_LABEL;
const int kWrite = IDS_CANNOT_WRITE_DATA;

// Spaces and control characters do not count, so L" \r\n" gives false and L" A" gives true.
bool HasVisibleText(const std::wstring& text) {
    for (wchar_t c : text)
        if (c > L' ') return true;
    return false;
}

// Null pointers in the array are allowed and count as empty. Only the first character is looked
// at, so a field holding a single space counts as text here, unlike in HasVisibleText.
bool AnyText(wchar_t* const* fields, int n) {
    for (int i = 0; i < n; ++i)
        if (fields[i] && fields[i][0]) return true;
    return false;
}

// A name as an entry holds it: at most 51 characters.
struct EntryName {
    // The name is cut to the entry's length before it is used, so the search for an existing
    // holder, the element name and the index entry work from the same text.
    explicit EntryName(const wchar_t* name) { CopyTextField(text, LIBRARY_NAME_CHARS, name); }
    wchar_t text[LIBRARY_NAME_CHARS];
};

}  // namespace

// Asking for write access sets changed_ before the open is tried, so it stays set even if the open
// fails. A collection is created only when the storage reports it as not found; other errors go
// back to the caller unchanged.
HRESULT Library::OpenCollection(bool write, bool create, orv::ComPtr<IStorage>* out) {
    if (write) changed_ = true;
    HRESULT hr = stg::OpenStorage(root_.Get(), LibraryStorageName(kind_), write, out);
    if (hr == STG_E_FILENOTFOUND && create) hr = stg::CreateStorage(root_.Get(), LibraryStorageName(kind_), out);
    return hr;
}

// Removes the stored element and frees its index entry. The index must be valid, as it is not
// checked here. If the collection cannot be opened, the entry keeps its name and flags.
bool Library::PurgeEntry(int index) {
    orv::ComPtr<IStorage> collection;
    HRESULT hr = OpenCollection(true, false, &collection);
    if (SUCCEEDED(hr)) {
        // The element name is built from the slot number and the entry's name, so it must be made
        // before the memset below wipes that name.
        std::wstring element = MakeLabelStorageName(static_cast<unsigned>(index), entries_[index].name);
        std::memset(&entries_[index], 0, sizeof(LibraryEntry));
        MarkIndexDirty(index);
        // Keeps the rule that no entry below freeHint_ is free: with the hint at 9, purging entry
        // 4 moves it back to 4, while purging entry 12 leaves it alone.
        if (index < freeHint_) freeHint_ = index;
        hr = stg::Destroy(collection.Get(), element.c_str());
    }
    if (FAILED(hr)) {
        StorageError(hr, L"DeleteLabel", kWrite);
        return false;
    }
    return true;
}

// Tries three sources in turn: an entry without a name, an entry marked deleted, which is purged
// first, and a new entry at the end. Returns -1 if the purge or the growth fails. The slot is
// still unnamed on return; it counts as taken only once FillEntry has given it a name.
int Library::ChooseSlot() {
    // The hints skip the entries known to be in use: storing n labels looks
    // at each entry about once, not n times.
    for (int i = freeHint_; i < count_; ++i)
        if (!entries_[i].name[0]) return freeHint_ = i;
    // No free entry is left. With count_ at 40 the next search starts at 40 and so sees only
    // entries appended since, unless PurgeEntry lowers the hint again.
    freeHint_ = count_;
    for (int i = deletedHint_; i < count_; ++i)
        if (entries_[i].flags & LIBENTRY_DELETED) {
            // The hint stays on this entry rather than moving past it. A successful purge zeroes
            // the flags, so the next search steps over it, and also lowers freeHint_ to i, so the
            // slot is found again if the caller never fills it.
            deletedHint_ = i;
            return PurgeEntry(i) ? i : -1;
        }
    deletedHint_ = count_;
    if (!GrowIndex()) return -1;
    LibraryEntry free = {};
    entries_.push_back(free);  // within the reserved capacity
    // count_ is still the old value here and so is the index of the entry just added: with 12
    // entries, entry 12 is marked, 12 is returned and count_ becomes 13.
    MarkIndexDirty(count_);
    return count_++;
}

// Makes room for an entry called name and opens the collection for writing. An entry that already
// has the name is destroyed first, so writing under an existing name replaces it and two entries
// do not end up sharing it. A name that is not found is no error, because DeleteLabel returns true
// for it.
int Library::NewEntrySlot(const wchar_t* name, const wchar_t* operation, orv::ComPtr<IStorage>* collection) {
    if (!DeleteLabel(name, 0, true)) return -1;
    int slot = ChooseSlot();
    if (slot < 0) {
        failed_ = true;
        return -1;
    }
    // The create argument covers a library that has no collection of this kind yet: its first
    // entry brings the storage into being.
    HRESULT hr = OpenCollection(true, true, collection);
    if (FAILED(hr)) {
        StorageError(hr, operation, kWrite);
        return -1;
    }
    return slot;
}

// Called only after the entry's content has been written. If that write fails the slot keeps its
// empty name, and since freeHint_ is not above it, ChooseSlot offers it again.
void Library::FillEntry(int slot, const wchar_t* name, uint16_t icon, uint32_t flags, uint32_t categories) {
    LibraryEntry& e = entries_[slot];
    CopyTextField(e.name, LIBRARY_NAME_CHARS, name);
    e.storage = static_cast<uint16_t>(slot);
    e.icon = icon;
    // The old flags are replaced, not merged. LIBENTRY_UNICODE marks the content as being in the
    // current form; the reading methods test it to choose between the current layout and that of
    // revision G.
    e.flags = flags | LIBENTRY_INUSE | LIBENTRY_UNICODE;
    e.categories = categories;
    MarkIndexDirty(slot);
    AddToNameIndex(slot);
}

// A non-null name decides the entry and index is then ignored. An unknown name, an index out of
// range or a free entry counts as already deleted and returns true. Without destroy the entry is
// only marked: its element stays in the file until ChooseSlot needs the slot and purges it.
bool Library::DeleteLabel(const wchar_t* name, int index, bool destroy) {
    if (!root_) return false;
    int i = name ? FindLabel(name) : index;
    if (!indexLoaded_ || i < 0 || i >= count_) return true;
    LibraryEntry& e = entries_[i];
    if (!e.name[0] && !e.flags) return true;  // a free entry
    // The name is kept on purpose: PurgeEntry, now or later, needs it to work out which element to
    // destroy.
    e.flags = (e.flags | LIBENTRY_DELETED) & ~static_cast<uint32_t>(LIBENTRY_INUSE);
    MarkIndexDirty(i);
    // ChooseSlot starts its search for deleted entries at this hint, so an entry marked below it
    // would otherwise be missed.
    if (i < deletedHint_) deletedHint_ = i;
    return destroy ? PurgeEntry(i) : true;
}

// Writing ------------------------------------------------------------------

HRESULT Library::WriteObject(IStorage* sub, int slot, LibraryObject* object, bool asFormat) {
    // The stream holds a header of fixed size followed by the object's own data; ReadObject relies
    // on that order.
    orv::ComPtr<IStream> stream;
    HRESULT hr = stg::CreateStream(sub, MakeObjectStreamName(slot).c_str(), &stream);
    uint8_t head[OBJECT_HEADER_SIZE];
    orv::RecordWriter w(head, sizeof head);
    WriteObjectHeader(w, object->Header());
    if (SUCCEEDED(hr)) hr = stg::WriteExact(stream.Get(), head, sizeof head);
    if (SUCCEEDED(hr)) hr = object->Write(stream.Get(), asFormat ? TRUE : FALSE);
    // A success code other than S_OK, such as S_FALSE, is turned into E_FAIL. Callers test with
    // SUCCEEDED and would otherwise take an incomplete write for a good one.
    return hr == S_OK ? S_OK : FAILED(hr) ? hr : E_FAIL;
}

// Writes one label as a storage of its own: objects first, then the contact record and the turn
// record, and the header last, because it records which objects were written and the content flags
// found on the way. Content flags are only added here, so the caller has to clear the old ones
// first.
bool Library::WriteLabelStream(IStorage* collection, const std::wstring& element, LibraryLabel* label) {
    LabelHeader& h = label->Header();
    orv::ComPtr<IStorage> sub;
    HRESULT hr = stg::CreateStorage(collection, element.c_str(), &sub);
    const wchar_t* operation = L"WriteLabelStream";
    // The object kind written for each slot. Zero means nothing was stored there, and the readers
    // skip such a slot.
    uint32_t kinds[LIBRARY_OBJECT_SLOTS] = {};
    for (int slot = 0; SUCCEEDED(hr) && slot < LIBRARY_OBJECT_SLOTS; ++slot) {
        LibraryObject* object = label->Object(slot);
        if (!object) continue;
        uint32_t kind = object->Header().nKind;
        // An object of a kind outside the known range is left out without an error; its slot stays
        // zero in the header.
        if (kind < OBJECT_KIND_MIN || kind > OBJECT_KIND_MAX) continue;
        hr = WriteObject(sub.Get(), slot, object, kind_ == LIBRARY_FORMATS);
        if (FAILED(hr)) {
            operation = L"WriteObject";
            break;
        }
        // Address text made up of blanks alone does not earn the flag.
        if (kind == OBJECT_KIND_ADDRESS_TEXT && HasVisibleText(object->GetText(100))) h.dwFlags |= LIBENTRY_HASTEXT;
        kinds[slot] = kind;
    }
    const ContactRecord* contact = label->Contact();
    // Only a labels library stores contact data. For a format the record is ignored and the header
    // says there is none.
    bool data = contact && kind_ == LIBRARY_LABELS;
    if (SUCCEEDED(hr) && data) {
        wchar_t* phones[CONTACT_PHONE_ENTRIES];
        // Picks the number out of each phone entry's fields, so an entry with its other fields
        // filled but no number does not set LIBENTRY_HASPHONE.
        for (int i = 0; i < CONTACT_PHONE_ENTRIES; ++i) phones[i] = contact->phone[i][PHONE_NUMBER];
        if (AnyText(phones, CONTACT_PHONE_ENTRIES)) h.dwFlags |= LIBENTRY_HASPHONE;
        if (AnyText(contact->address, CONTACT_ADDRESS_FIELDS) || AnyText(contact->other, CONTACT_OTHER_DATA))
            h.dwFlags |= LIBENTRY_HASFIELDS;
        orv::ComPtr<IStream> stream;
        hr = stg::CreateStream(sub.Get(), LABEL_DATA_STREAM, &stream);
        if (SUCCEEDED(hr)) {
            hr = contact->Write(stream.Get(), FALSE);
            if (hr != S_OK && SUCCEEDED(hr)) hr = E_FAIL;
        }
    }
    if (SUCCEEDED(hr) && kind_ == LIBRARY_LABELS) {
        const std::vector<uint8_t> turn = label->TurnRecord();
        // An empty or oversized turn record is left out and the label is still saved.
        // ReadLabelStream passes the same limit when it reads the stream back.
        if (!turn.empty() && turn.size() <= LABEL_TURN_MAX_BYTES) {
            hr = stg::WriteStream(sub.Get(), LABEL_TURN_STREAM, turn.data(), static_cast<ULONG>(turn.size()));
            if (FAILED(hr)) operation = L"WriteTurnRecord";
        }
    }
    if (SUCCEEDED(hr)) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        h.dwModified = LibraryDate(now);
        // The creation date is set on the first save only; later saves change just the
        // modification date. Both go into the caller's label as well as the file.
        if (!h.dwCreated) h.dwCreated = h.dwModified;
        // The stored header differs from the one in memory, so the changes are made on a copy. In
        // the file pContact is a 1 or 0 telling whether a data stream exists, and pObjects holds
        // object kinds: an object of kind k in slot 2 is stored as pObjects[2] = k.
        LabelHeader image = h;
        image.nSize = LABEL_HEADER_SIZE;
        image.hSavedText = 0;
        image.pContact = data ? 1 : 0;
        std::memcpy(image.pObjects, kinds, sizeof kinds);
        uint8_t info[LABEL_HEADER_SIZE];
        orv::RecordWriter w(info, sizeof info);
        WriteLabelHeader(w, image);
        hr = stg::WriteStream(sub.Get(), LABEL_INFO_STREAM, info, sizeof info);
    }
    sub.Reset();
    if (FAILED(hr)) {
        StorageError(hr, operation, kWrite);
        return false;
    }
    return true;
}

// Saves a label under the name in its own header, replacing an entry of that name. The slot is
// chosen first because the element name contains its number, and the index entry is filled last,
// once the streams are written. A label without a name is refused before the library is touched.
bool Library::WriteLabel(LibraryLabel* label) {
    if (!root_ || !indexLoaded_ || kind_ == LIBRARY_RETURN_ADDRESSES || !label) return false;
    LabelHeader& h = label->Header();
    EntryName name(h.szName);
    orv::ComPtr<IStorage> collection;
    int slot = name.text[0] ? NewEntrySlot(name.text, L"WriteLabel", &collection) : -1;
    if (slot < 0) return false;
    std::wstring element = MakeLabelStorageName(static_cast<unsigned>(slot), name.text);
    // WriteLabelStream sets these flags again from the present content. Left in place, they would
    // still report a phone number after it had been removed from the label.
    h.dwFlags &= ~static_cast<uint32_t>(LIBENTRY_CONTENT_FLAGS);
    if (!WriteLabelStream(collection.Get(), element, label)) {
        failed_ = true;
        return false;
    }
    FillEntry(slot, name.text, static_cast<uint16_t>(h.nFormatIcon),
              h.dwFlags & (LIBENTRY_HEADER_FLAGS | LIBENTRY_CONTENT_FLAGS), h.dwCategories);
    return true;
}

// Writes only the label's data stream. The index must be valid, as it is used without a check;
// WriteLabelData gets it from FindLabel.
bool Library::WriteLabelDataAt(int index, const ContactRecord* record) {
    orv::ComPtr<IStorage> collection, sub;
    orv::ComPtr<IStream> stream;
    HRESULT hr = OpenCollection(true, false, &collection);
    if (SUCCEEDED(hr))
        hr = stg::OpenStorage(collection.Get(),
                              MakeLabelStorageName(static_cast<unsigned>(index), entries_[index].name).c_str(), true,
                              &sub);
    if (SUCCEEDED(hr)) hr = stg::CreateStream(sub.Get(), LABEL_DATA_STREAM, &stream);
    if (SUCCEEDED(hr)) {
        hr = record->Write(stream.Get(), FALSE);
        if (hr != S_OK && SUCCEEDED(hr)) hr = E_FAIL;
    }
    if (FAILED(hr)) {
        StorageError(hr, L"WriteLabelData", kWrite);
        return false;
    }
    return true;
}

bool Library::WriteLabelData(const wchar_t* name, const ContactRecord* record) {
    if (!root_ || !indexLoaded_ || kind_ != LIBRARY_LABELS || !record) return false;
    int i = FindLabel(name);
    // An unknown name returns false without an error report.
    return i >= 0 && WriteLabelDataAt(i, record);
}

// A return address is a single stream placed directly in the collection, with no storage or header
// of its own. Null text removes the entry: NewEntrySlot has already destroyed the old one, and the
// new slot is left unnamed and so free.
bool Library::WriteRetAddr(const wchar_t* name, const wchar_t* text) {
    if (!root_ || !indexLoaded_ || kind_ != LIBRARY_RETURN_ADDRESSES) return false;
    EntryName entryName(name);
    orv::ComPtr<IStorage> collection;
    int slot = entryName.text[0] ? NewEntrySlot(entryName.text, L"WriteRetAddr", &collection) : -1;
    if (slot < 0) return false;
    HRESULT hr = S_OK;
    if (text) {
        std::wstring element = MakeLabelStorageName(static_cast<unsigned>(slot), entryName.text);
        // The terminator is stored too: L"AB" takes (2 + 1) * 2 = 6 bytes.
        hr = stg::WriteStream(collection.Get(), element.c_str(), text,
                              static_cast<ULONG>((wcslen(text) + 1) * sizeof(wchar_t)));
    }
    if (FAILED(hr)) {
        StorageError(hr, L"WriteRetAddr", kWrite);
        return false;
    }
    if (text) FillEntry(slot, entryName.text, 0, 0, 0);
    return true;
}

// An unknown old name counts as success, while an empty new name or one held by another entry
// returns false without a report. Up to three places hold the name and are changed in turn: the
// element name, the header inside the element and the index entry.
bool Library::RenameLabel(const wchar_t* oldName, const wchar_t* newName) {
    if (!root_) return false;
    int i = FindLabel(oldName);
    if (i < 0) return true;
    EntryName name(newName);
    int holder = FindLabel(name.text);
    // The holder may be the entry itself, which lets a name be changed to one that FindLabel still
    // matches to the same entry.
    if (!name.text[0] || (holder >= 0 && holder != i)) return false;

    orv::ComPtr<IStorage> collection;
    HRESULT hr = OpenCollection(true, false, &collection);
    int message = kWrite;
    // Both names use the same slot number, as renaming does not move the entry.
    std::wstring from = MakeLabelStorageName(static_cast<unsigned>(i), entries_[i].name);
    std::wstring to = MakeLabelStorageName(static_cast<unsigned>(i), name.text);
    // The compound file compares names without regard to case: a name that
    // changes only in case goes through a temporary name, and one that does
    // not change at all (the name differs beyond the part that the element
    // name keeps) is left alone.
    if (SUCCEEDED(hr) && from != to) {
        if (lstrcmpiW(from.c_str(), to.c_str()) == 0) {
            hr = stg::Rename(collection.Get(), from.c_str(), LIBRARY_TEMP_ELEMENT);
            if (SUCCEEDED(hr)) hr = stg::Rename(collection.Get(), LIBRARY_TEMP_ELEMENT, to.c_str());
        } else {
            hr = stg::Rename(collection.Get(), from.c_str(), to.c_str());
        }
    }
    // Labels and formats carry a second copy of the name in their header, which has to follow the
    // rename. Return addresses are bare streams without a header.
    if (SUCCEEDED(hr) && kind_ != LIBRARY_RETURN_ADDRESSES) {
        orv::ComPtr<IStorage> sub;
        orv::ComPtr<IStream> info;
        LabelHeader header;
        uint8_t image[LABEL_HEADER_SIZE];
        hr = stg::OpenStorage(collection.Get(), to.c_str(), true, &sub);
        if (SUCCEEDED(hr)) hr = stg::OpenStream(sub.Get(), LABEL_INFO_STREAM, true, &info);
        if (SUCCEEDED(hr)) hr = stg::ReadExact(info.Get(), image, sizeof image);
        orv::RecordReader r(image, sizeof image);
        if (SUCCEEDED(hr) && !ReadLabelHeader(r, &header)) hr = stg::E_SHORT_READ;
        // A failure up to this point means the header could not be fetched, so the user is told
        // about reading. The rewind and write below keep the write message.
        if (FAILED(hr)) message = kRead;
        if (SUCCEEDED(hr)) {
            // Only the name changes. The object kinds and the contact mark were read as stored and
            // go back as they were.
            CopyTextField(header.szName, LIBRARY_NAME_CHARS, name.text);
            orv::RecordWriter w(image, sizeof image);
            WriteLabelHeader(w, header);
            // Reading has left the stream position behind the header; without the rewind the new
            // header would be written after the old one.
            hr = stg::Rewind(info.Get());
            if (SUCCEEDED(hr)) hr = stg::WriteExact(info.Get(), image, sizeof image);
        }
    }
    if (FAILED(hr)) {
        StorageError(hr, L"RenameLabel", message);
        return false;
    }
    // The index changes only after the file has, so on failure the entry keeps its old name in
    // memory.
    std::memcpy(entries_[i].name, name.text, sizeof entries_[i].name);
    MarkIndexDirty(i);
    AddToNameIndex(i);
    return true;
}

// Reading ------------------------------------------------------------------

HRESULT Library::ReadHeader(IStorage* sub, bool currentForm, LabelHeader* header) {
    std::vector<uint8_t> image;
    // The two forms have headers of different sizes, and a revision-G header is widened to the
    // current structure. Either way pContact and pObjects still hold the stored mark and kinds,
    // not anything usable as a contact or object.
    HRESULT hr = ReadFixed(sub, LABEL_INFO_STREAM, currentForm ? LABEL_HEADER_SIZE : LIBRARY_G_HEADER_BYTES, &image);
    if (FAILED(hr)) return hr;
    orv::RecordReader r(image.data(), image.size());
    return (currentForm ? ReadLabelHeader(r, header) : WidenGHeader(r, header)) ? S_OK : stg::E_SHORT_READ;
}

HRESULT Library::ReadObject(IStorage* sub, int slot, uint32_t kind, LibraryObject* object, bool currentForm) {
    orv::ComPtr<IStream> stream;
    uint8_t head[OBJECT_HEADER_SIZE];
    ObjectHeader stored;
    HRESULT hr = stg::OpenStream(sub, MakeObjectStreamName(slot).c_str(), false, &stream);
    if (SUCCEEDED(hr)) hr = stg::ReadExact(stream.Get(), head, sizeof head);
    orv::RecordReader r(head, sizeof head);
    if (SUCCEEDED(hr) && !ReadObjectHeader(r, &stored)) hr = E_FAIL;
    // An object is read only by the class of the kind its slot records.
    if (SUCCEEDED(hr) && (stored.nSize != OBJECT_HEADER_SIZE || stored.nKind != kind)) hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        // The header is assigned only after its size and kind have been checked, so a mismatched
        // stream does not alter the object.
        object->Header() = stored;
        hr = object->Read(stream.Get(), currentForm ? TRUE : FALSE);
        if (hr != S_OK && SUCCEEDED(hr)) hr = E_FAIL;
    }
    if (FAILED(hr))
        ORV_ERROR(L"IStream error 0x%08X in Library::%s\n", static_cast<unsigned>(hr),
                  currentForm ? L"ReadObject" : L"G_ReadObject");
    return hr;
}

// Loads a label in either form. Objects are added to the label as they are read, but the header,
// contact and turn record are handed over only after the required parts have been read. On failure
// the label may therefore already hold some objects.
bool Library::ReadLabelStream(IStorage* collection, const std::wstring& element, LibraryLabel* label,
                              const LibraryEntry& entry) {
    const bool current = (entry.flags & LIBENTRY_UNICODE) != 0;
    orv::ComPtr<IStorage> sub;
    LabelHeader image;
    HRESULT hr = stg::OpenStorage(collection, element.c_str(), false, &sub);
    if (SUCCEEDED(hr)) hr = ReadHeader(sub.Get(), current, &image);
    std::unique_ptr<ContactRecord> contact;
    LibraryObject* placed[LIBRARY_OBJECT_SLOTS] = {};
    if (SUCCEEDED(hr)) {
        bool hasContact = image.pContact != 0;
        uint32_t kinds[LIBRARY_OBJECT_SLOTS];
        // The stored kinds and contact mark are set aside and then cleared from the header, so the
        // label does not receive them as its contents. The real contact and objects are passed to
        // TakeStored separately.
        std::memcpy(kinds, image.pObjects, sizeof kinds);
        image.pContact = 0;
        std::memset(image.pObjects, 0, sizeof image.pObjects);
        if (hasContact && kind_ == LIBRARY_LABELS) {
            contact = label->NewContact();
            if (!contact) {
                hr = E_OUTOFMEMORY;
            } else if (current) {
                orv::ComPtr<IStream> data;
                hr = stg::OpenStream(sub.Get(), LABEL_DATA_STREAM, false, &data);
                if (SUCCEEDED(hr)) {
                    hr = contact->Read(data.Get());
                    if (hr != S_OK && SUCCEEDED(hr)) hr = E_FAIL;
                }
            } else if (!G_ReadContactRecord(sub.Get(), contact.get())) {
                // A revision-G record that cannot be read leaves the label without one.
                contact.reset();
            }
        }
        for (int slot = 0; SUCCEEDED(hr) && slot < LIBRARY_OBJECT_SLOTS; ++slot) {
            if (!kinds[slot]) continue;
            LibraryObject* object = label->AddObject(kinds[slot]);
            // A kind for which the label supplies no object fails the whole load instead of
            // leaving a gap.
            hr = object ? ReadObject(sub.Get(), slot, kinds[slot], object, current) : E_FAIL;
            if (SUCCEEDED(hr)) {
                placed[slot] = object;
                // Objects of revision G are recomputed by the label loader.
                if (current) object->Recompute();
            }
        }
    }
    // The label's turn memory is its own to lose: a stream that cannot be
    // read leaves the label as it opens without one.
    std::vector<uint8_t> turn;
    // Starting from not found means formats and revision-G labels, for which the read below is
    // skipped, hand over no turn record. A current label without the stream ends the same way, and
    // no error is logged.
    HRESULT turnRead = STG_E_FILENOTFOUND;
    if (SUCCEEDED(hr) && current && kind_ == LIBRARY_LABELS) {
        turnRead = stg::ReadStream(sub.Get(), LABEL_TURN_STREAM, LABEL_TURN_MAX_BYTES, &turn);
        if (FAILED(turnRead) && turnRead != STG_E_FILENOTFOUND)
            ORV_ERROR(L"IStream error 0x%08X in Library::%s: the label opens without it\n",
                      static_cast<unsigned>(turnRead), L"ReadTurnRecord");
    }
    sub.Reset();
    if (FAILED(hr)) {
        StorageError(hr, current ? L"ReadLabelStream" : L"G_ReadLabelStream", kRead);
        return false;
    }
    if (SUCCEEDED(turnRead)) label->TakeTurnRecord(std::move(turn));
    image.hSavedText = 0;
    // The index entry's categories take precedence over those stored in the label's header.
    image.dwCategories = entry.categories;
    label->TakeStored(image, std::move(contact), placed);
    return true;
}

bool Library::ReadLabel(const wchar_t* name, LibraryLabel* label) {
    if (!root_ || !indexLoaded_ || kind_ == LIBRARY_RETURN_ADDRESSES || !label) return false;
    orv::ComPtr<IStorage> collection;
    HRESULT hr = OpenCollection(false, false, &collection);
    if (FAILED(hr)) {
        StorageError(hr, L"ReadLabel", kRead);
        return false;
    }
    int i = FindLabel(name);
    // A name that is not in the library is an ordinary answer: it is not reported and does not set
    // failed_.
    if (i < 0) return false;
    const LibraryEntry& e = entries_[i];
    std::wstring element = MakeLabelStorageName(static_cast<unsigned>(i), e.name);
    bool ok = ReadLabelStream(collection.Get(), element, label, e);
    if (!ok) failed_ = true;
    return ok;
}

// Fetches the contact record alone, without loading the label's objects.
bool Library::ReadLabelDataStream(IStorage* collection, const std::wstring& element, ContactRecord* record,
                                  bool current) {
    orv::ComPtr<IStorage> sub;
    orv::ComPtr<IStream> data;
    LabelHeader header;
    HRESULT hr = stg::OpenStorage(collection, element.c_str(), false, &sub);
    if (SUCCEEDED(hr)) hr = ReadHeader(sub.Get(), current, &header);
    // The header says that no contact was saved with this label. That returns false without a
    // report, so false does not by itself mean a storage error.
    if (SUCCEEDED(hr) && !header.pContact) return false;
    if (SUCCEEDED(hr) && !current) return G_ReadContactRecord(sub.Get(), record);
    if (SUCCEEDED(hr)) hr = stg::OpenStream(sub.Get(), LABEL_DATA_STREAM, false, &data);
    if (SUCCEEDED(hr)) {
        hr = record->Read(data.Get());
        if (hr != S_OK && SUCCEEDED(hr)) hr = E_FAIL;
    }
    if (FAILED(hr)) {
        StorageError(hr, current ? L"ReadLabelDataStream" : L"G_ReadLabelDataStream", kRead);
        return false;
    }
    return true;
}

// The index must be valid; the entry supplies both the element name and the form to read.
bool Library::ReadLabelDataAt(int index, ContactRecord* record) {
    orv::ComPtr<IStorage> collection;
    HRESULT hr = OpenCollection(false, false, &collection);
    if (FAILED(hr)) {
        StorageError(hr, L"ReadLabelData", kRead);
        return false;
    }
    const LibraryEntry& e = entries_[index];
    std::wstring element = MakeLabelStorageName(static_cast<unsigned>(index), e.name);
    return ReadLabelDataStream(collection.Get(), element, record, (e.flags & LIBENTRY_UNICODE) != 0);
}

bool Library::ReadLabelData(const wchar_t* name, ContactRecord* record) {
    if (!root_ || !indexLoaded_ || kind_ != LIBRARY_LABELS || !record) return false;
    int i = FindLabel(name);
    return i >= 0 && ReadLabelDataAt(i, record);
}

// The return value tells only whether reading went well. A label without an address text gives
// true, leaves textObject as it was and sets found to false; found may be null if the caller does
// not need to know.
bool Library::ReadLabelTextAt(int index, LibraryObject* textObject, bool* found) {
    if (found) *found = false;
    const LibraryEntry& e = entries_[index];
    const bool current = (e.flags & LIBENTRY_UNICODE) != 0;
    orv::ComPtr<IStorage> collection, sub;
    LabelHeader header;
    HRESULT hr = OpenCollection(false, false, &collection);
    if (SUCCEEDED(hr))
        hr = stg::OpenStorage(collection.Get(), MakeLabelStorageName(static_cast<unsigned>(index), e.name).c_str(),
                              false, &sub);
    if (SUCCEEDED(hr)) hr = ReadHeader(sub.Get(), current, &header);
    if (FAILED(hr)) {
        StorageError(hr, L"ReadLabelText", kRead);
        return false;
    }
    for (int slot = 0; slot < LIBRARY_OBJECT_SLOTS; ++slot) {
        // pObjects still holds the stored kinds here, so the right slot is found without opening
        // the object streams. The first match wins: with address texts in slots 1 and 3, only slot
        // 1 is read.
        if (header.pObjects[slot] != OBJECT_KIND_ADDRESS_TEXT) continue;
        hr = ReadObject(sub.Get(), slot, OBJECT_KIND_ADDRESS_TEXT, textObject, current);
        if (FAILED(hr)) {
            failed_ = true;
            return false;
        }
        if (found) *found = true;
        break;
    }
    return true;
}

bool Library::ReadLabelText(const wchar_t* name, LibraryObject* textObject) {
    if (!root_ || !indexLoaded_ || kind_ != LIBRARY_LABELS || !textObject) return false;
    int i = FindLabel(name);
    // No found pointer is passed, so true may also mean that the label has no address text.
    return i >= 0 && ReadLabelTextAt(i, textObject);
}

// The buffer must have room for LIBRARY_RETADDR_CHARS characters, terminator included.
bool Library::ReadRetAddr(const wchar_t* name, wchar_t* buffer) {
    if (!root_ || !indexLoaded_ || kind_ != LIBRARY_RETURN_ADDRESSES || !buffer) return false;
    orv::ComPtr<IStorage> collection;
    HRESULT hr = OpenCollection(false, false, &collection);
    // No collection means that no return address has been stored yet, so this is treated like an
    // unknown name and not as an error.
    if (hr == STG_E_FILENOTFOUND) return false;
    int i = SUCCEEDED(hr) ? FindLabel(name) : -1;
    if (SUCCEEDED(hr) && i < 0) return false;
    orv::ComPtr<IStream> stream;
    if (SUCCEEDED(hr))
        hr = stg::OpenStream(collection.Get(), MakeLabelStorageName(static_cast<unsigned>(i), entries_[i].name).c_str(),
                             false, &stream);
    if (SUCCEEDED(hr)) {
        // At most a buffer's worth; the text is always terminated.
        char bytes[LIBRARY_RETADDR_CHARS * 2];
        ULONG got = 0;
        const bool wide = (entries_[i].flags & LIBENTRY_UNICODE) != 0;
        // The text may be shorter than the buffer, so a short read is accepted and got gives the
        // real length. Older entries hold one byte per character and are read with half the limit.
        hr = stream->Read(bytes, wide ? sizeof bytes : LIBRARY_RETADDR_CHARS, &got);
        if (SUCCEEDED(hr)) {
            if (wide) {
                // An odd last byte is dropped: 7 bytes give 3 units. A completely full read would
                // give LIBRARY_RETADDR_CHARS units and is cut by one, so that the terminator below
                // stays inside the buffer.
                size_t units = got / 2;
                if (units > LIBRARY_RETADDR_CHARS - 1) units = LIBRARY_RETADDR_CHARS - 1;
                orv::RecordReader r(bytes, got);
                r.Utf16(buffer, units);
                buffer[units] = 0;
            } else {
                WidenAnsiField(buffer, LIBRARY_RETADDR_CHARS, bytes, got);
            }
        }
    }
    if (FAILED(hr)) {
        StorageError(hr, L"ReadRetAddr", kRead);
        return false;
    }
    return true;
}
