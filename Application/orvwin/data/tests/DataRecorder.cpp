#include "DataRecorder.h"

#include <cstring>

#include "Addrcvt.h"
#include "Data.h"

LibraryObject* RecorderLabel::AddObject(uint32_t kind) {
    for (int slot = 0; slot < LIBRARY_OBJECT_SLOTS; ++slot)
        if (!objects_[slot]) {
            objects_[slot].reset(new FixtureObject(kind, slot));
            return objects_[slot].get();
        }
    return nullptr;
}

FixtureObject* RecorderLabel::Add(uint32_t kind, const std::wstring& text) {
    FixtureObject* object = static_cast<FixtureObject*>(AddObject(kind));
    if (object) {
        object->SetProps(std::vector<uint8_t>(32, static_cast<uint8_t>(kind)));
        object->SetText(text);
    }
    return object;
}

std::unique_ptr<ContactRecord> RecorderLabel::NewContact() { return std::make_unique<ContactRecord>(shell_); }

void RecorderLabel::TakeStored(const LabelHeader& header, std::unique_ptr<ContactRecord> contact,
                               LibraryObject* const (&slots)[LIBRARY_OBJECT_SLOTS]) {
    header_ = header;
    contact_ = std::move(contact);
    std::unique_ptr<FixtureObject> placed[LIBRARY_OBJECT_SLOTS];
    for (int s = 0; s < LIBRARY_OBJECT_SLOTS; ++s)
        for (auto& owned : objects_)
            if (slots[s] && owned.get() == slots[s]) placed[s] = std::move(owned);
    for (int s = 0; s < LIBRARY_OBJECT_SLOTS; ++s) objects_[s] = std::move(placed[s]);
}

int RecorderLabel::AddressTextSlot(bool last) {
    int found = -1;
    for (int s = 0; s < LIBRARY_OBJECT_SLOTS; ++s)
        if (objects_[s] && objects_[s]->Header().nKind == OBJECT_KIND_ADDRESS_TEXT) {
            found = s;
            if (!last) break;
        }
    return found;
}

int RecorderLabel::PictureSlot() {
    for (int s = 0; s < LIBRARY_OBJECT_SLOTS; ++s)
        if (objects_[s] && objects_[s]->Header().nKind == 3) return s;
    return -1;
}

std::wstring RecorderLabel::Text(int slot) { return objects_[slot] ? objects_[slot]->Text() : std::wstring(); }

bool RecorderLabel::SetText(int slot, const wchar_t* text, bool keepFormats) {
    if (!objects_[slot]) return false;
    objects_[slot]->SetText(text);
    events.push_back(std::wstring(keepFormats ? L"settext+formats " : L"settext ") + text);
    return true;
}

bool RecorderLabel::SaveText(int slot) {
    if (!objects_[slot]) return false;
    saved_[slot] = objects_[slot]->Text();
    return true;
}

void RecorderLabel::RestoreText(int slot) {
    if (objects_[slot]) objects_[slot]->SetText(saved_[slot]);
}

void RecorderLabel::TrimEmptyLines(int slot) {
    std::wstring text = objects_[slot]->Text();
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    objects_[slot]->SetText(text);
}

bool RecorderLabel::PasteClipboardText(int slot) { return SetText(slot, clipboard.c_str(), true); }

void RecorderLabel::CommitText(int slot) {
    ++commits;
    ADDRESS_LINE lines[ADDRESS_LINE_COUNT] = {};
    objects_[slot]->GetLines(lines, ADDRESS_LINE_COUNT);
    if (!contact_) contact_ = NewContact();
    ConvertAddressText(contact_.get(), lines, shell_);
}

void RecorderLabel::DiscardPicture(int slot) { events.push_back(L"discard picture " + std::to_wstring(slot)); }

void RecorderLabel::Clear() {
    for (auto& o : objects_) o.reset();
    Add(OBJECT_KIND_ADDRESS_TEXT, L"");
    events.push_back(L"clear");
}

std::unique_ptr<ContactRecord> RecorderLabel::SwapContact(std::unique_ptr<ContactRecord> record) {
    std::swap(record, contact_);
    return record;
}

std::wstring RecorderLabel::Description() {
    if (contact_) {
        std::wstring name = contact_->address[CF_FIRST_NAME];
        std::wstring last = contact_->address[CF_LAST_NAME];
        name += name.empty() || last.empty() ? last : L" " + last;
        std::wstring company = contact_->address[CF_COMPANY];
        if (!name.empty()) return company.empty() ? name : name + L" (" + company + L")";
        if (!company.empty()) return company;
    }
    int slot = AddressTextSlot(false);
    std::wstring text = slot >= 0 ? Text(slot) : std::wstring();
    return text.substr(0, text.find_first_of(L"\r\n"));
}

RecorderDesigner::RecorderDesigner() : label(new RecorderLabel(&shell)) {}

bool RecorderDesigner::PrintLabel(HWND owner, DataLabel* printed, int) {
    Print p{printed->Header().szName, L"", {}, 0, owner};
    int slot = printed->AddressTextSlot(false);
    if (slot >= 0) p.text = printed->Text(slot), p.layout = printed->AddressLayout(slot);
    if (ContactRecord* c = printed->Contact())
        for (int i = 0; i < 12; ++i) p.address[i] = c->address[i];
    prints.push_back(p);
    return true;
}

bool RecorderDesigner::ApplyFormat(Library* formats, const wchar_t* name, DataLabel*) {
    formatsApplied.push_back(name);
    return formats->FindLabel(name) >= 0;
}

int RecorderDesigner::ShowGrid(DWORD flags, const GRID_TEXTS*, HWND, const wchar_t* fields, const wchar_t* categories,
                               DWORD* categoryMask, const wchar_t* source, std::wstring* result) {
    grids.push_back(Grid{flags, fields, categories, source});
    return gridAnswer ? gridAnswer(grids.back(), categoryMask, result) : SG_RESULT_CANCEL;
}
