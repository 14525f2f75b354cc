/*
 * Builds small labels in memory, lets the library store and load them through stream callbacks,
 * and prints the result as text that can be compared. A label owns its objects by slot, and an
 * object keeps the byte counts in its header in step with its property block and text, because a
 * later read takes its lengths from those counts. Loading runs from AddObject through Read to
 * TakeStored, which puts the objects into their stored slots. The dump functions turn labels and
 * whole collections into plain strings, so a difference shows up as a difference in text.
 */
#include "LabelFixture.h"

#include <cstring>
#include <cwchar>

#include "OrvStorage.h"

namespace {

// Read checks both limits before it allocates, so a damaged count in a header cannot ask for a
// huge buffer.
const uint32_t kMaxProps = 4096;
const uint32_t kMaxText = 1 << 16;

// 32-bit FNV-1a: xor first, then multiply, with the product wrapping modulo 2^32. An empty block
// gives 811C9DC5.
uint32_t Fnv(const std::vector<uint8_t>& bytes) {
    uint32_t h = 2166136261u;
    for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
    return h;
}

// Pads to eight digits, so 0x500000 prints as 00500000 and tests can search for the exact string.
std::string Hex(uint32_t v) {
    char s[16];
    snprintf(s, sizeof s, "%08X", v);
    return s;
}

}  // namespace

FixtureObject::FixtureObject(uint32_t kind, int slot) {
    // Clears the whole struct, so fields not set below are zero in the stored bytes and two runs
    // write the same header.
    std::memset(&header_, 0, sizeof header_);
    header_.nSize = OBJECT_HEADER_SIZE;
    header_.nKind = kind;
    header_.nSlot = static_cast<uint32_t>(slot);
    header_.fValid = 1;
    // The rectangle depends on the slot, so an object that lands in the wrong slot shows in the
    // dump: slot 3 gives left 3000 and bottom 40003.
    header_.left = 1000 * slot;
    header_.top = 2000;
    header_.right = 50000;
    header_.bottom = 40000 + slot;
    SetText(L"");
}

void FixtureObject::SetProps(std::vector<uint8_t> props) {
    props_ = std::move(props);
    // The count comes from the member, since the parameter has already been moved from.
    header_.cbProps = static_cast<uint32_t>(props_.size());
}

void FixtureObject::SetText(const std::wstring& text) {
    text_ = text;
    // Counts the NUL as well: "abc" gives (3 + 1) * 2 = 8 bytes.
    header_.cbText = static_cast<uint32_t>((text_.size() + 1) * 2);
}

HRESULT FixtureObject::Write(IStream* stream, BOOL asFormat) {
    uint32_t form = asFormat ? 1 : 0;
    HRESULT hr = orv::stg::WriteExact(stream, props_.data(), static_cast<ULONG>(props_.size()));
    if (SUCCEEDED(hr)) hr = orv::stg::WriteExact(stream, &form, 4);
    // cbText includes the terminator, which c_str() supplies behind the last character.
    if (SUCCEEDED(hr)) hr = orv::stg::WriteExact(stream, text_.c_str(), header_.cbText);
    return hr;
}

// Expects the header to be filled in already, because the lengths come from cbProps and cbText.
// The members change only after every read has succeeded, so a failed read leaves props, text and
// format mark as they were.
HRESULT FixtureObject::Read(IStream* stream, BOOL currentForm) {
    uint64_t left = 0;
    HRESULT hr = orv::stg::Remaining(stream, &left);
    if (FAILED(hr)) return hr;
    const uint32_t props = header_.cbProps, textBytes = header_.cbText;
    // The two limits are tested first, so the sum cannot overflow. The result 1 equals S_FALSE,
    // which FAILED does not catch; a caller has to compare with S_OK to notice it.
    if (props > kMaxProps || textBytes > kMaxText || props + textBytes + (currentForm ? 4u : 0u) > left) return 1;
    std::vector<uint8_t> block(props);
    uint32_t form = 0;
    std::vector<uint8_t> text(textBytes);
    hr = orv::stg::ReadExact(stream, block.data(), props);
    if (SUCCEEDED(hr) && currentForm) hr = orv::stg::ReadExact(stream, &form, 4);
    if (SUCCEEDED(hr)) hr = orv::stg::ReadExact(stream, text.data(), textBytes);
    if (FAILED(hr)) return hr;
    asFormat_ = form != 0;
    SetProps(std::move(block));
    if (currentForm) {
        std::wstring t(reinterpret_cast<const wchar_t*>(text.data()), textBytes / 2);
        // Passing c_str() drops the stored NUL. With it kept in the string, cbText would grow by 2
        // on each round trip; "Hi" is stored as 6 bytes and counts 6 again here.
        SetText(t.c_str());
    } else {
        // SetText also replaces the ANSI byte count in cbText with the UTF-16 size.
        SetText(WidenAnsi(reinterpret_cast<const char*>(text.data()), text.size()));
    }
    return S_OK;
}

std::wstring FixtureObject::GetText(size_t maxChars) {
    // Kinds other than 1 and 2 report no text, even if one was set.
    return header_.nKind == 1 || header_.nKind == 2 ? text_.substr(0, maxChars) : std::wstring();
}

int FixtureObject::GetLines(ADDRESS_LINE* lines, int n) {
    if (header_.nKind != 1 && header_.nKind != 2) return 0;
    int count = 0;
    size_t at = 0;
    // The test is <= so that an empty text gives one empty line and a final newline gives an empty
    // last line. "a\r\nb" has size 4: the first line ends at 2, the second starts at 3, and 5
    // stops the loop.
    while (count < n && at <= text_.size()) {
        size_t end = text_.find(L'\n', at);
        if (end == std::wstring::npos) end = text_.size();
        std::wstring line = text_.substr(at, end - at);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        lines[count].tag = 0;
        CopyTextField(lines[count].text, ADDRESS_LINE_CHARS, line.c_str());
        ++count;
        at = end + 1;
    }
    return count;
}

FixtureLabel::FixtureLabel() {
    std::memset(&header_, 0, sizeof header_);
    header_.nSize = LABEL_HEADER_SIZE;
    CopyTextField(header_.szTypeCode, 64, L"72MX-003");
    CopyTextField(header_.szTypeName, 64, L"Address label");
    header_.nCopies = 1;
}

std::unique_ptr<FixtureLabel> FixtureLabel::Make(const std::wstring& name) {
    std::unique_ptr<FixtureLabel> label(new FixtureLabel);
    CopyTextField(label->header_.szName, LIBRARY_NAME_CHARS, name.c_str());
    return label;
}

// Returns null when AddObject refuses the kind or finds no free slot. The label keeps ownership of
// the object.
FixtureObject* FixtureLabel::Add(uint32_t kind, const std::wstring& text, uint8_t propsSeed) {
    FixtureObject* object = static_cast<FixtureObject*>(AddObject(kind));
    if (!object) return nullptr;
    std::vector<uint8_t> props;
    // The seed makes blocks tell apart by hash: seed 2 starts at 62, 63, 64, and values wrap at
    // 256.
    for (size_t i = 0, n = kind == 8 ? 8 : 224; i < n; ++i) props.push_back(static_cast<uint8_t>(propsSeed * 31 + i));
    object->SetProps(std::move(props));
    object->SetText(text);
    return object;
}

// Replaces an earlier record, so a pointer from a previous call is dangling afterwards.
ContactRecord* FixtureLabel::MakeContact() {
    contact_.reset(new ContactRecord);
    return contact_.get();
}

LibraryObject* FixtureLabel::AddObject(uint32_t kind) {
    // Leaves kinds 1, 2, 3, 4, 6 and 8.
    if (kind < 1 || kind > 8 || kind == 5 || kind == 7) return nullptr;
    // Takes the lowest free slot, so a slot emptied by Remove is filled before later ones.
    for (int slot = 0; slot < LIBRARY_OBJECT_SLOTS; ++slot)
        if (!objects_[slot]) {
            objects_[slot].reset(new FixtureObject(kind, slot));
            return objects_[slot].get();
        }
    return nullptr;
}

std::unique_ptr<ContactRecord> FixtureLabel::NewContact() { return std::unique_ptr<ContactRecord>(new ContactRecord); }

// Each non-null pointer in slots must name an object this label already owns, as handed out by
// AddObject. With a, b, c in slots 0 to 2 and the list a, b, null, c, object c ends up in slot 3.
void FixtureLabel::TakeStored(const LabelHeader& header, std::unique_ptr<ContactRecord> contact,
                              LibraryObject* const (&slots)[LIBRARY_OBJECT_SLOTS]) {
    header_ = header;
    contact_ = std::move(contact);
    // Sorting into a second array keeps a move from destroying an object that is still waiting for
    // its slot. Objects that the list does not name are destroyed by the last loop.
    std::unique_ptr<FixtureObject> placed[LIBRARY_OBJECT_SLOTS];
    for (int s = 0; s < LIBRARY_OBJECT_SLOTS; ++s)
        for (auto& owned : objects_)
            if (slots[s] && owned.get() == slots[s]) placed[s] = std::move(owned);
    for (int s = 0; s < LIBRARY_OBJECT_SLOTS; ++s) objects_[s] = std::move(placed[s]);
}

std::unique_ptr<LibraryLabel> FixtureHost::NewScratchLabel() {
    std::unique_ptr<FixtureLabel> label(new FixtureLabel);
    // Leaves an empty address text in slot 0 for the caller to fill.
    label->Add(OBJECT_KIND_ADDRESS_TEXT, L"");
    return label;
}

void FillContact(ContactRecord* r, const std::wstring& tag) {
    CopyTextField(r->name, CONTACT_NAME_CHARS, (L"Contact " + tag).c_str());
    r->flags = CONTACT_FLAG_STORED;
    r->SetField(CF_FIRST_NAME, (L"Ann " + tag).c_str());
    r->SetField(CF_LAST_NAME, L"Smith");
    r->SetField(CF_ADDRESS1, L"12 Main St");
    r->SetField(CF_CITY, L"Springfield");
    r->SetField(CF_STATE, L"IL");
    r->SetField(CF_ZIP, L"62704");
    // Entries 1 and 2 rather than 0 are used here, so a shift of the arrays would show in the
    // dump, as in "o2=Other A".
    CopyTextField(r->phone[1][PHONE_LABEL], CONTACT_SHORT_CHARS, L"Home");
    CopyTextField(r->phone[1][PHONE_NUMBER], CONTACT_SHORT_CHARS, L"555-0100");
    CopyTextField(r->other[2], CONTACT_SHORT_CHARS, (L"Other " + tag).c_str());
    r->SetMemo((L"Memo of " + tag).c_str());
}

// Leaves out pContact, hSavedText and pObjects, so labels that differ only in those header fields
// give the same text.
std::string DumpLabel(FixtureLabel& label) {
    const LabelHeader& h = label.Header();
    std::string s = "label " + orvtest::Narrow(h.szName) + " type=" + orvtest::Narrow(h.szTypeCode) + "/" + orvtest::Narrow(h.szTypeName) +
                    " flags=" + Hex(h.dwFlags) + " categories=" + Hex(h.dwCategories) +
                    " copies=" + std::to_string(h.nCopies) + " density=" + std::to_string(h.nDensity) +
                    " orientation=" + std::to_string(h.nOrientation) + " icon=" + std::to_string(h.nFormatIcon) +
                    " created=" + Hex(h.dwCreated) + " modified=" + Hex(h.dwModified) + "\n";
    for (int slot = 0; slot < LIBRARY_OBJECT_SLOTS; ++slot) {
        FixtureObject* o = label.At(slot);
        if (!o) continue;
        const ObjectHeader& oh = o->Header();
        s += "  slot " + std::to_string(slot) + " kind=" + std::to_string(oh.nKind) +
             " rect=" + std::to_string(oh.left) + "," + std::to_string(oh.top) + "," + std::to_string(oh.right) + "," +
             std::to_string(oh.bottom) + " props=" + std::to_string(o->Props().size()) + ":" + Hex(Fnv(o->Props())) +
             " format=" + std::to_string(o->StoredAsFormat()) + " text=" + orvtest::Narrow(o->Text()) + "\n";
    }
    if (ContactRecord* c = label.Contact()) {
        // Masked to the one flag, so other bits in the record do not make two dumps differ.
        s += "  contact " + orvtest::Narrow(c->name) + " flags=" + std::to_string(c->flags & CONTACT_FLAG_STORED);
        for (int i = 0; i < CONTACT_ADDRESS_FIELDS; ++i)
            if (c->address[i][0]) s += " a" + std::to_string(i) + "=" + orvtest::Narrow(c->address[i]);
        for (int i = 0; i < CONTACT_PHONE_ENTRIES; ++i)
            for (int j = 0; j < 3; ++j)
                if (c->phone[i][j][0]) s += " p" + std::to_string(i) + std::to_string(j) + "=" + orvtest::Narrow(c->phone[i][j]);
        for (int i = 0; i < CONTACT_OTHER_DATA; ++i)
            if (c->other[i][0]) s += " o" + std::to_string(i) + "=" + orvtest::Narrow(c->other[i]);
        s += " memo=" + orvtest::Narrow(c->memo) + "\n";
    }
    return s;
}

// Opens the three collections one after the other, read-only. If one fails to open, the text
// gathered so far is returned with "open failed" at its end.
std::string DumpLibrary(const wchar_t* path) {
    std::string s;
    for (int kind = 0; kind < 3; ++kind) {
        Library lib(path, kind);
        if (!lib.Open(true)) return s + "open failed\n";
        s += "collection " + std::to_string(kind) + "\n";
        if (kind == 0)
            for (int c = 0; c < LIBRARY_CATEGORIES; ++c)
                if (lib.GetCategoryName(c)[0])
                    s += "category " + std::to_string(c) + " " + orvtest::Narrow(lib.GetCategoryName(c)) + "\n";
        for (int i = 0; i < lib.Count(); ++i) {
            const LibraryEntry* e = lib.Entry(i);
            s += "entry " + std::to_string(i) + " " + orvtest::Narrow(e->name) + " storage=" + std::to_string(e->storage) +
                 " icon=" + std::to_string(e->icon) + " flags=" + Hex(e->flags) + " categories=" + Hex(e->categories) +
                 "\n";
            // The entry line is already written, so deleted and free entries appear in the dump
            // without contents.
            if (!(e->flags & LIBENTRY_INUSE)) continue;
            if (kind == LIBRARY_RETURN_ADDRESSES) {
                wchar_t text[LIBRARY_RETADDR_CHARS];
                s += lib.ReadRetAddr(e->name, text) ? "  text " + orvtest::Narrow(text) + "\n" : "  unreadable\n";
            } else {
                FixtureLabel label;
                s += lib.ReadLabel(e->name, &label) ? DumpLabel(label) : "  unreadable\n";
            }
        }
        if (lib.HasFailed()) s += "failed\n";
    }
    return s;
}
