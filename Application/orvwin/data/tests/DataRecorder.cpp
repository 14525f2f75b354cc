/*
 * Turns calls from data exchange into real changes on the fixture label plus entries a test can
 * compare afterwards. A slot search comes first, and its result is the index the text methods
 * take; CommitText then carries the object's lines into the contact record. The designer's methods
 * copy what they were given into lists, and the hooks a test sets run only after that entry is
 * stored.
 */
#include "DataRecorder.h"

#include <cstring>

#include "Addrcvt.h"
#include "ContactRecord.h"

// With objects of kinds text, 3, text in slots 0 to 2, false gives 0 and true gives 2; -1 means
// none.
int RecorderLabel::AddressTextSlot(bool last) {
    int found = -1;
    for (int s = 0; s < LIBRARY_OBJECT_SLOTS; ++s)
        if (base_.At(s) && base_.At(s)->Header().nKind == OBJECT_KIND_ADDRESS_TEXT) {
            found = s;
            if (!last) break;
        }
    return found;
}

int RecorderLabel::PictureSlot() {
    for (int s = 0; s < LIBRARY_OBJECT_SLOTS; ++s)
        if (base_.At(s) && base_.At(s)->Header().nKind == 3) return s;
    return -1;
}

std::wstring RecorderLabel::Text(int slot) { return base_.At(slot) ? base_.At(slot)->Text() : std::wstring(); }

bool RecorderLabel::SetText(int slot, const wchar_t* text, bool keepFormats) {
    if (!base_.At(slot)) return false;
    base_.At(slot)->SetText(text);
    events.push_back(std::wstring(keepFormats ? L"settext+formats " : L"settext ") + text);
    return true;
}

bool RecorderLabel::SaveText(int slot) {
    if (!base_.At(slot)) return false;
    saved_[slot] = base_.At(slot)->Text();
    return true;
}

// Goes to the object directly, so no event is logged; without an earlier SaveText the slot gets an
// empty text.
void RecorderLabel::RestoreText(int slot) {
    if (base_.At(slot)) base_.At(slot)->SetText(saved_[slot]);
}

// The slot must hold an object. Only line ends at the very end go: "a\r\n\r\n" becomes "a".
void RecorderLabel::TrimEmptyLines(int slot) {
    std::wstring text = base_.At(slot)->Text();
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    base_.At(slot)->SetText(text);
}

bool RecorderLabel::PasteClipboardText(int slot) { return SetText(slot, clipboard.c_str(), true); }

void RecorderLabel::CommitText(int slot) {
    ++commits;
    ADDRESS_LINE lines[ADDRESS_LINE_COUNT] = {};
    base_.At(slot)->GetLines(lines, ADDRESS_LINE_COUNT);
    // The conversion writes into an existing record, so a label without one gets it first.
    if (!Contact()) SwapContact(NewContact());
    ConvertAddressText(Contact(), lines, shell_);
}

void RecorderLabel::DiscardPicture(int slot) { events.push_back(L"discard picture " + std::to_wstring(slot)); }

void RecorderLabel::Clear() {
    for (int s = 0; s < LIBRARY_OBJECT_SLOTS; ++s) base_.Remove(s);
    // Leaves an empty address text, so that text sent after a clear still finds an object.
    Add(OBJECT_KIND_ADDRESS_TEXT, L"");
    events.push_back(L"clear");
}

// As the designer's label: its own name first.
std::wstring RecorderLabel::Description() {
    if (Header().szName[0]) return Header().szName;
    if (Contact()) {
        std::wstring name = Contact()->address[CF_FIRST_NAME];
        std::wstring last = Contact()->address[CF_LAST_NAME];
        // The blank goes in only between two non-empty parts.
        name += name.empty() || last.empty() ? last : L" " + last;
        std::wstring company = Contact()->address[CF_COMPANY];
        if (!name.empty()) return company.empty() ? name : name + L" (" + company + L")";
        if (!company.empty()) return company;
    }
    int slot = AddressTextSlot(false);
    std::wstring text = slot >= 0 ? Text(slot) : std::wstring();
    // Without a line break the search gives npos, and substr keeps the whole text.
    return text.substr(0, text.find_first_of(L"\r\n"));
}

// shell is declared before label, so it outlives the label that points to it.
RecorderDesigner::RecorderDesigner() : label(new RecorderLabel(&shell)) { shell.suiteBoxes = true; }

bool RecorderDesigner::PrintLabel(HWND owner, DataLabel* printed, int) {
    Print p{printed->Header().szName, L"", {}, 0, owner, command};
    int slot = printed->AddressTextSlot(false);
    if (slot >= 0) p.text = printed->Text(slot), p.layout = printed->AddressLayout(slot);
    if (ContactRecord* c = printed->Contact())
        for (int i = 0; i < 12; ++i) p.address[i] = c->address[i];
    // Stored before the hook runs, and as copies, so what the hook does to the label leaves this
    // entry unchanged.
    prints.push_back(p);
    if (whilePrinting) whilePrinting();
    return true;
}

bool RecorderDesigner::ApplyFormat(Library* formats, const wchar_t* name, DataLabel*) {
    // Noted before the lookup, so a name that is not found is listed too.
    formatsApplied.push_back(name);
    return formats->FindLabel(name) >= 0;
}

int RecorderDesigner::ShowGrid(DWORD flags, const GRID_TEXTS*, HWND, const wchar_t* fields, const wchar_t* categories,
                               DWORD* categoryMask, const wchar_t* source, std::wstring* result) {
    grids.push_back(Grid{flags, fields, categories, source, modal});
    return gridAnswer ? gridAnswer(grids.back(), categoryMask, result) : SG_RESULT_CANCEL;
}
