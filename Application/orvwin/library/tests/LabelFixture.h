// A small label of real bytes for the library's tests, tools and benchmark:
// objects that store a property block and a text, a header and a contact
// record, the host services the upgrade borrows, and a text dump of labels
// and whole libraries that two processes can compare.
//
// An object's stored form: the 60-byte header (written by the library), the
// property block (cbProps bytes), then in the current form a u32 (1 when
// stored as a format) and the text as UTF-16 with its NUL (cbText bytes); in
// the single-byte form of revision G the text is cbText bytes of ANSI text.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Addrcvt.h"
#include "ContactRecord.h"
#include "Library.h"
#include "TestText.h"

class FixtureObject : public LibraryObject {
public:
    FixtureObject(uint32_t kind, int slot);
    void SetProps(std::vector<uint8_t> props);
    void SetText(const std::wstring& text);
    const std::vector<uint8_t>& Props() const { return props_; }
    const std::wstring& Text() const { return text_; }
    bool StoredAsFormat() const { return asFormat_; }
    int Recomputed() const { return recomputed_; }

    ObjectHeader& Header() override { return header_; }
    HRESULT Write(IStream* stream, BOOL asFormat) override;
    HRESULT Read(IStream* stream, BOOL currentForm) override;
    void Recompute() override { ++recomputed_; }
    std::wstring GetText(size_t maxChars) override;
    int GetLines(ADDRESS_LINE* lines, int n) override;

private:
    ObjectHeader header_;
    std::vector<uint8_t> props_;
    std::wstring text_;
    bool asFormat_ = false;
    int recomputed_ = 0;
};

class FixtureLabel : public LibraryLabel {
public:
    FixtureLabel();
    // A named label of one type with a text object of each given kind.
    static std::unique_ptr<FixtureLabel> Make(const std::wstring& name);
    FixtureObject* Add(uint32_t kind, const std::wstring& text, uint8_t propsSeed = 1);
    ContactRecord* MakeContact();
    FixtureObject* At(int slot) { return objects_[slot].get(); }
    void Remove(int slot) { objects_[slot].reset(); }
    // Puts record in place of the contact record and hands back the old one.
    std::unique_ptr<ContactRecord> SwapContact(std::unique_ptr<ContactRecord> record) {
        contact_.swap(record);
        return record;
    }

    LabelHeader& Header() override { return header_; }
    LibraryObject* Object(int slot) override { return slot >= 0 && slot < 10 ? objects_[slot].get() : nullptr; }
    ContactRecord* Contact() override { return contact_.get(); }
    LibraryObject* AddObject(uint32_t kind) override;
    std::unique_ptr<ContactRecord> NewContact() override;
    void TakeStored(const LabelHeader& header, std::unique_ptr<ContactRecord> contact,
                    LibraryObject* const (&slots)[LIBRARY_OBJECT_SLOTS]) override;

private:
    LabelHeader header_;
    std::unique_ptr<FixtureObject> objects_[LIBRARY_OBJECT_SLOTS];
    std::unique_ptr<ContactRecord> contact_;
};

// Records the progress it is shown and presses Cancel at the given call of
// ProgressCancelled (counting from 1; 0 never).
class FixtureHost : public LibraryHost {
public:
    int cancelAt = 0;
    int cancelChecks = 0;
    std::vector<int> titles;
    std::vector<std::wstring> titleInserts;
    std::vector<std::wstring> texts;
    int steps = 0;
    int closes = 0;

    void OpenProgress(int titleId, int, const wchar_t* insert) override {
        titles.push_back(titleId);
        titleInserts.push_back(insert ? insert : L"");
    }
    void SetProgressText(const wchar_t* text) override { texts.push_back(text ? text : L""); }
    void StepProgress() override { ++steps; }
    bool ProgressCancelled() override { return cancelAt && ++cancelChecks >= cancelAt; }
    void CloseProgress() override { ++closes; }
    std::unique_ptr<LibraryLabel> NewScratchLabel() override;
};

// UTF-8 text of a label and of a library opened read-only (each collection's
// categories, index entries, labels, formats and return addresses).
std::string DumpLabel(FixtureLabel& label);
std::string DumpLibrary(const wchar_t* path);
// Fills a contact record with a known address, phones, other data and memo.
void FillContact(ContactRecord* record, const std::wstring& tag);
