// The label library: one compound file ("OVL") holding stored labels,
// formats and return addresses with their indexes and 20 category names.
// A Library is a handle on one file and one of its collections, opened for
// one operation and closed again. Changes are transacted: Close and Commit
// write them, a reported failure or Abandon makes Close discard them.
//
// The library writes and reads a label through the two small interfaces
// below, which the label document implements; it never sees the document's
// classes. Failures are shown once as messages through the shell it was
// handed (the suite's own boxes without one) and logged; every count, length and size read from a file is checked against
// what its stream holds before anything is allocated or copied.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "LibraryFormat.h"
#include "OrvCom.h"
#include "ShellServices.h"

class ContactRecord;
class WholeFile;
struct ADDRESS_LINE;

// One object of a label as the library stores it: the 60-byte header, then
// whatever the object's Write puts after it.
class LibraryObject {
public:
    virtual ~LibraryObject() {}
    // The object's header; the library writes it in front of the object's
    // data and reads the stored one over it before Read.
    virtual ObjectHeader& Header() = 0;
    // The object's data after the header; asFormat when stored as a format.
    [[nodiscard]] virtual HRESULT Write(IStream* stream, BOOL asFormat) = 0;
    // Reads the data after the header; currentForm is FALSE for the
    // single-byte form of revision G. Anything but S_OK is a failed read.
    [[nodiscard]] virtual HRESULT Read(IStream* stream, BOOL currentForm) = 0;
    virtual void Recompute() = 0;
    // Text objects (kinds 1 and 2): the first maxChars characters of the
    // plain text, and the first n lines as address lines (127 characters
    // each) with their count. Other kinds: empty and 0.
    virtual std::wstring GetText(size_t maxChars) = 0;
    virtual int GetLines(ADDRESS_LINE* lines, int n) = 0;
};

// A label as the library stores it: header, up to ten objects, contact record.
class LibraryLabel {
public:
    virtual ~LibraryLabel() {}
    // The header. Storing sets its content flags (LIBENTRY_HASTEXT,
    // HASFIELDS, HASPHONE) and dates in place; pContact, pObjects and
    // hSavedText are not read from it (the stored form is made from
    // Contact() and Object()).
    virtual LabelHeader& Header() = 0;
    // The object in slot 0..9, or null.
    virtual LibraryObject* Object(int slot) = 0;
    // The label's contact record, or null.
    virtual ContactRecord* Contact() = 0;
    // Loading into an empty label: a new object of the kind in the first
    // free slot with its default placement (null when the kind has no class
    // or every slot is taken), and a new contact record.
    virtual LibraryObject* AddObject(uint32_t kind) = 0;
    virtual std::unique_ptr<ContactRecord> NewContact() = 0;
    // A stored label was read whole: the header as stored (pContact,
    // pObjects and hSavedText zero, the index entry's categories), the
    // contact record or null, and the objects AddObject made, by the slot
    // each was stored in (null for empty slots). The label takes the header
    // and the contact record and moves its objects to those slots. After a
    // failed read nothing is handed over; the objects made so far stay in
    // the label, which the caller clears.
    virtual void TakeStored(const LabelHeader& header, std::unique_ptr<ContactRecord> contact,
                            LibraryObject* const (&slots)[LIBRARY_OBJECT_SLOTS]) = 0;
    // The label's own record stored beside it as LABEL_TURN_STREAM (labels
    // only, not formats); empty: no stream. The record names objects by the
    // slots Object() gives.
    virtual std::vector<uint8_t> TurnRecord() { return {}; }
    // The stored record, handed over just before TakeStored, whose slots it
    // names; not called when the label has none or it could not be read
    // (a failure logged, never one of the label's). The label checks it.
    virtual void TakeTurnRecord(std::vector<uint8_t> record) { (void)record; }
};

// What the shell lends a library for the upgrade of an old revision: its
// progress dialog and a scratch label.
class LibraryHost {
public:
    virtual ~LibraryHost() {}
    // A progress dialog with a Cancel button, titled by a string id whose
    // %1 is insert (empty when null), over 0..range.
    virtual void OpenProgress(int titleId, int range, const wchar_t* insert = nullptr) = 0;
    virtual void SetProgressText(const wchar_t* text) = 0;
    virtual void StepProgress() = 0;
    // Dispatches waiting messages, then tells whether Cancel was pressed.
    virtual bool ProgressCancelled() = 0;
    virtual void CloseProgress() = 0;
    // A label of the default type, not on screen, cleared with one address
    // text object (kind 2); null when none can be made.
    virtual std::unique_ptr<LibraryLabel> NewScratchLabel() = 0;
};

// A host that shows nothing, is never cancelled and makes no scratch label:
// what a library works with when the caller lends none.
class SilentLibraryHost : public LibraryHost {
public:
    void OpenProgress(int, int, const wchar_t*) override {}
    void SetProgressText(const wchar_t*) override {}
    void StepProgress() override {}
    bool ProgressCancelled() override { return false; }
    void CloseProgress() override {}
    std::unique_ptr<LibraryLabel> NewScratchLabel() override { return nullptr; }
};

class Library {
public:
    // kind is clamped into 0..2; the path is kept up to 259 characters. The
    // host is needed only to upgrade a file of revision I or earlier; the
    // shell shows the failures (null: the suite's own message boxes).
    Library(const wchar_t* path, int kind, LibraryHost* host = nullptr, ShellServices* shell = nullptr);
    ~Library();  // Close
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Opens the existing file, checks its revision, upgrades an older one and
    // loads the index and the category names. True at once when open.
    [[nodiscard]] bool Open(bool readOnly);
    // Creates a new, empty file (never replacing one) and leaves it open
    // read-write; the index is not loaded (ReadIndex loads it).
    [[nodiscard]] bool Create();
    // Writes what is dirty and commits, or after a failure reverts; releases
    // the file. A file that nothing was written to is left as it was (a
    // commit would still rewrite its header).
    void Close();
    // Writes what is dirty and commits; the file stays open.
    [[nodiscard]] bool Commit();
    // The next Close discards every change since the last commit.
    void Abandon();
    // Bulk writes (the record import): the read-write opens that follow
    // hold the whole file in memory, and each commit writes only what
    // changed into the file, in place (WholeFileStorage.h). A reopen of a
    // file nobody changed since keeps the index as it is. Storing many
    // labels then costs the same for each, where the system's storage slows
    // down with every element the file holds. A file this cannot read opens
    // as before.
    void SetBulkWrites(bool on) { bulk_ = on; }
    // How many more entries the open collection can take: storage numbers
    // are 16 bits, so a collection holds at most LIBRARY_MAX_ENTRIES.
    int Room() const;

    // Reports a storage failure once (a message chosen by hr, else
    // defaultMessage with the path) and marks the object failed.
    void Error(HRESULT hr, int defaultMessage);
    [[nodiscard]] HRESULT WriteVersionStamp(wchar_t letter);

    // The index of the object's collection.
    [[nodiscard]] bool ReadIndex();
    [[nodiscard]] bool WriteIndex();
    void FreeIndex();
    void SetIndexDirty() {
        MarkIndexDirty(0);
        freeHint_ = deletedHint_ = 0;
        DropNameIndex();
    }
    [[nodiscard]] bool ReadCategories();
    [[nodiscard]] bool WriteCategories();
    // Category n (0..19); empty outside that range.
    const wchar_t* GetCategoryName(int n) const;
    // At most 50 characters; false for n outside 0..19.
    [[nodiscard]] bool SetCategoryName(int n, const wchar_t* name);
    // The first in-use entry of that name without regard to case, or -1.
    int FindLabel(const wchar_t* name) const;
    // A whole root stream of a fixed size ("TBFormats"). A missing stream
    // is false without a message; a failed or short read or write is
    // reported and false.
    [[nodiscard]] bool ReadStream(const wchar_t* name, void* buffer, ULONG size);
    [[nodiscard]] bool WriteStream(const wchar_t* name, const void* buffer, ULONG size);

    // Entries. Labels and formats:
    [[nodiscard]] bool WriteLabel(LibraryLabel* label);
    [[nodiscard]] bool ReadLabel(const wchar_t* name, LibraryLabel* label);  // label must be empty
    // Labels only:
    [[nodiscard]] bool ReadLabelData(const wchar_t* name, ContactRecord* record);
    [[nodiscard]] bool WriteLabelData(const wchar_t* name, const ContactRecord* record);
    [[nodiscard]] bool ReadLabelText(const wchar_t* name, LibraryObject* textObject);
    // Return addresses: text null only deletes; buffer holds 300 characters.
    [[nodiscard]] bool WriteRetAddr(const wchar_t* name, const wchar_t* text);
    [[nodiscard]] bool ReadRetAddr(const wchar_t* name, wchar_t* buffer);
    // All collections: by name (the in-use entry) or, with name null, by
    // index. Without destroy the entry is only marked deleted.
    [[nodiscard]] bool DeleteLabel(const wchar_t* name, int index, bool destroy);
    // Keeps the slot. Refused (false, nothing changed) when the new name is
    // empty or another in-use entry holds it.
    [[nodiscard]] bool RenameLabel(const wchar_t* oldName, const wchar_t* newName);

    bool IsOpen() const { return root_.Get() != nullptr; }
    bool IsReadOnly() const { return readOnly_; }
    bool HasFailed() const { return failed_; }
    bool IndexLoaded() const { return indexLoaded_; }
    bool IndexDirty() const { return indexDirty_; }
    int Kind() const { return kind_; }
    const wchar_t* Path() const { return path_; }
    // Entries of the loaded index (free and deleted ones included), in
    // index order. Callers that change one call SetIndexDirty.
    int Count() const { return indexLoaded_ ? count_ : 0; }
    LibraryEntry* Entry(int i) {
        DropNameIndex();  // the caller may change the entry
        freeHint_ = deletedHint_ = 0;
        return indexLoaded_ && i >= 0 && i < count_ ? &entries_[i] : nullptr;
    }
    const LibraryEntry* Entry(int i) const { return indexLoaded_ && i >= 0 && i < count_ ? &entries_[i] : nullptr; }
    // The open root (for the maintenance commands); null while closed.
    // What is written through it is committed like the object's own changes.
    IStorage* Root() {
        changed_ = root_.Get() != nullptr;
        rootLent_ = changed_;
        return root_.Get();
    }

private:
    void StorageError(HRESULT hr, const wchar_t* operation, int defaultMessage);
    // A message box through the shell, with the path as its insert or none.
    void Tell(ShellBox box, int id, const wchar_t* insert = nullptr) { Shell().ShowMessage(box, id, insert); }
    ShellServices& Shell() { return shell_ ? *shell_ : suiteShell_; }
    // A whole stream of exactly size bytes (E_SHORT_READ for any other size).
    [[nodiscard]] static HRESULT ReadFixed(IStorage* storage, const wchar_t* name, size_t size, std::vector<uint8_t>* out);
    [[nodiscard]] HRESULT OpenCollection(bool write, bool create, orv::ComPtr<IStorage>* out);
    [[nodiscard]] bool AllocateIndex(uint32_t count);
    [[nodiscard]] bool GrowIndex();
    // Entries from index `from` on changed since the index was read or
    // written.
    void MarkIndexDirty(int from) {
        indexDirty_ = true;
        if (from < indexDirtyFrom_) indexDirtyFrom_ = from;
    }
    // After a commit the index stays for a reopen of the unchanged file.
    void KeepIndex();
    [[nodiscard]] bool TakeKeptIndex();
    int ChooseSlot();
    // Deletes an entry of the name with its element, takes a slot for a new
    // one and opens (or creates) the collection: the slot, or -1 (reported).
    int NewEntrySlot(const wchar_t* name, const wchar_t* operation, orv::ComPtr<IStorage>* collection);
    void FillEntry(int slot, const wchar_t* name, uint16_t icon, uint32_t flags, uint32_t categories);
    [[nodiscard]] bool PurgeEntry(int index);
    [[nodiscard]] bool WriteLabelStream(IStorage* collection, const std::wstring& element, LibraryLabel* label);
    [[nodiscard]] bool ReadLabelStream(IStorage* collection, const std::wstring& element, LibraryLabel* label,
                         const LibraryEntry& entry);
    [[nodiscard]] bool ReadLabelDataStream(IStorage* collection, const std::wstring& element, ContactRecord* record, bool current);
    [[nodiscard]] HRESULT WriteObject(IStorage* sub, int slot, LibraryObject* object, bool asFormat);
    [[nodiscard]] HRESULT ReadObject(IStorage* sub, int slot, uint32_t kind, LibraryObject* object, bool currentForm);
    [[nodiscard]] HRESULT ReadHeader(IStorage* sub, bool currentForm, LabelHeader* header);
    [[nodiscard]] bool ReadLabelDataAt(int index, ContactRecord* record);
    [[nodiscard]] bool WriteLabelDataAt(int index, const ContactRecord* record);
    // found tells whether the label has an address text (else the object
    // is left as it was).
    [[nodiscard]] bool ReadLabelTextAt(int index, LibraryObject* textObject, bool* found = nullptr);

    // Older revisions (LibraryUpdate.cpp); elements of revision G are read
    // by the readers above when their entries lack LIBENTRY_UNICODE.
    [[nodiscard]] bool Update(wchar_t letter);
    [[nodiscard]] bool UpdateG();
    [[nodiscard]] bool UpdateH();
    [[nodiscard]] bool UpdateI();
    [[nodiscard]] bool StampAndCommit(wchar_t letter);
    [[nodiscard]] bool G_ReadIndex();
    [[nodiscard]] bool G_ReadCategories();
    [[nodiscard]] bool G_ReadContactRecord(IStorage* sub, ContactRecord* record);

    orv::ComPtr<IStorage> root_;
    LibraryHost* host_;
    SuiteMessageShell suiteShell_;
    ShellServices* shell_;
    bool categoriesDirty_ = false;
    bool indexDirty_ = false;
    bool indexLoaded_ = false;
    bool readOnly_ = false;
    bool failed_ = false;
    bool changed_ = false;  // something was written since the last commit
    bool rootLent_ = false;
    bool bulk_ = false;
    std::shared_ptr<WholeFile> bulkFile_;  // the tree between bulk opens
    int capacity_ = 0;
    int indexDirtyFrom_ = 0;
    // Below these every entry is in use (ChooseSlot looks from there).
    int freeHint_ = 0;
    int deletedHint_ = 0;
    struct KeptIndex;
    std::unique_ptr<KeptIndex> kept_;
    wchar_t path_[MAX_PATH] = {};
    wchar_t categories_[LIBRARY_CATEGORIES][LIBRARY_NAME_CHARS] = {};
    int kind_;
    int count_ = 0;
    std::vector<LibraryEntry> entries_;
    // FindLabel's lookup: the entries in use by the sort key of their names
    // under the case-blind comparison (lstrcmpiW) of the thread's locale.
    // Comparing every name with lstrcmpiW made storing n labels cost n
    // comparisons each. Made when needed, kept up by FillEntry and renames;
    // a slot it names is confirmed at lookup (still in use, the same name),
    // so deleting leaves it as it is. Dropped when entries are read or handed
    // out for change.
    [[nodiscard]] bool FindInNameIndex(const wchar_t* name, int* found) const;
    void AddToNameIndex(int slot) const;
    void DropNameIndex() const {
        nameIndexValid_ = false;
        if (!nameIndex_.empty()) nameIndex_.clear();  // clearing clears every bucket
    }
    mutable std::unordered_map<std::string, std::vector<int>> nameIndex_;
    mutable bool nameIndexValid_ = false;
    mutable LCID nameIndexLocale_ = 0;
};
