// Data exchange over the designer's document and shell.
#include "DataBridge.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "Busy.h"
#include "ContactRecord.h"
#include "DdeServer.h"
#include "Formats.h"
#include "Import.h"
#include "Label.h"
#include "LibraryCommands.h"
#include "Picture.h"
#include "Print.h"
#include "Progress.h"
#include "Settings.h"
#include "Text.h"
#include "orvutil.h"

// After the editor's header: the shell names one of its notices alike.
#include "Orvwin.h"

namespace {

TextObject* TextAt(Label* label, int slot) {
    LabelObject* object = label ? label->At(slot) : nullptr;
    if (!object || (object->Kind() != OBJ_ADDRESS_TEXT && object->Kind() != OBJ_FORMAT_TEXT)) return nullptr;
    return static_cast<TextObject*>(object);
}

// Redraws a text after its editor changed, while the label is on screen.
void ShowChange(Label* label, TextObject* text) {
    if (!label->OnScreen()) return;
    text->RenderText();
    label->MarkLabelModified();
    label->InvalidateLabelWindow();
}

// ORVGRID.DLL of the program folder, found by its export.
typedef int(WINAPI* DriversProc)(BSTR*);
typedef int(WINAPI* ShowGridProc)(DWORD, const GRID_TEXTS*, HWND, const wchar_t*, const wchar_t*, DWORD*,
                                  const wchar_t*, BSTR*);

class DesignerExchange : public DataDesigner {
public:
    ShellServices& Shell() override { return App().shell; }
    LibraryHost& Progress() override {
        progress_ = ProgressHost(App().main);
        return progress_;
    }
    GENERAL& Settings() override { return App().settings->settings.gen; }
    DataLabel* CurrentLabel() override {
        current_.Attach(App().label.get());
        return current_.Get() ? &current_ : nullptr;
    }
    bool ChooseLibraryFile() override { return ::ChooseLibraryFile(nullptr); }
    bool PrintLabel(HWND owner, DataLabel* label, int copies) override {
        Label* printed = static_cast<DesignerDataLabel*>(label)->Get();
        if (!printed) return false;
        // A client's own print ("[print]": no window of the user's, no
        // import of the user's open) asks nothing: the client waits for it.
        const bool client = !owner && modal_.empty();
        return App().printing.Print(owner, printed, copies, client ? PrintAnswers::Log : PrintAnswers::User);
    }
    bool ApplyFormat(Library* formats, const wchar_t* name, DataLabel* label) override {
        Label* target = static_cast<DesignerDataLabel*>(label)->Get();
        return target && ::ApplyFormat(target, formats, name) != FALSE;
    }
    HMODULE Grid() {
        if (!grid_) {
            wchar_t path[ORV_MAX_PATH];
            GetProgramPath(path, L"ORVGRID.DLL");
            grid_ = LoadLibraryW(path);
            if (!grid_) ORV_ERROR(L"Loading %s: Error %lu\n", path, GetLastError());
        }
        return grid_;
    }
    int ShowGrid(DWORD flags, const GRID_TEXTS* texts, HWND parent, const wchar_t* fields, const wchar_t* categories,
                 DWORD* categoryMask, const wchar_t* source, std::wstring* result) override {
        HMODULE grid = Grid();
        auto show =
            grid ? reinterpret_cast<ShowGridProc>(reinterpret_cast<void*>(GetProcAddress(grid, "ShowGrid"))) : nullptr;
        if (!show) return SG_RESULT_NOMEMORY;
        BSTR text = nullptr;
        int button = show(flags, texts, parent, fields, categories, categoryMask, source, &text);
        result->assign(text ? text : L"", text ? SysStringLen(text) : 0);
        if (text) SysFreeString(text);
        return button;
    }

    bool Busy() override { return DesignerBusy(); }
    // The grid a client opened (which has no owner), and a client's command:
    // the main window is kept from the user until they are over. A notice
    // up meanwhile speaks of what the client replaces: it goes.
    void BeginModal() override { modal_.push_back(KeepUserOut()); }
    void EndModal() override {
        if (!modal_.empty()) modal_.pop_back();
    }
    // A client waits for its command's answer, which tells it how the
    // command ended: a box meanwhile would hold it for a user who may not
    // see the box, so what one would say goes to the error log, answered
    // with its default button.
    void BeginCommand() override {
        commands_.push_back(KeepUserOut());
        SetUnattended(1);
    }
    void EndCommand() override {
        if (!commands_.empty()) commands_.pop_back();
        if (commands_.empty()) SetUnattended(0);
    }
    void TextsFromClient() override {
        Label* label = App().label.get();
        for (int slot = 0; label && slot < LABEL_OBJECT_SLOTS; ++slot) {
            TextObject* text = TextAt(label, slot);
            HWND engine = text && text->Editor() ? text->Editor()->EngineWindow() : nullptr;
            if (engine) SendMessageW(engine, WM_EDITOR_CLIENT_TEXT, 0, 0);
        }
    }

private:
    static std::unique_ptr<BusyScope> KeepUserOut() {
        CloseNotice();
        return std::make_unique<BusyScope>(true);
    }
    std::vector<std::unique_ptr<BusyScope>> modal_, commands_;
    ProgressHost progress_{nullptr};
    DesignerDataLabel current_;
    HMODULE grid_ = nullptr;  // stays loaded for the process, as the grid's windows may outlive a call
};

DesignerExchange& TheDesigner() {
    static DesignerExchange designer;
    return designer;
}

std::unique_ptr<DdeServer>& Server() {
    static std::unique_ptr<DdeServer> server;
    return server;
}

}  // namespace

// ---- DesignerDataLabel ---------------------------------------------------------------

LabelHeader& DesignerDataLabel::Header() { return label_->Header(); }
LibraryObject* DesignerDataLabel::Object(int slot) { return label_->Object(slot); }
ContactRecord* DesignerDataLabel::Contact() { return label_->Contact(); }
LibraryObject* DesignerDataLabel::AddObject(uint32_t kind) { return label_->AddObject(kind); }
std::unique_ptr<ContactRecord> DesignerDataLabel::NewContact() { return label_->NewContact(); }
void DesignerDataLabel::TakeStored(const LabelHeader& header, std::unique_ptr<ContactRecord> contact,
                                   LibraryObject* const (&slots)[LIBRARY_OBJECT_SLOTS]) {
    label_->TakeStored(header, std::move(contact), slots);
}

int DesignerDataLabel::AddressTextSlot(bool last) {
    int found = -1;
    for (int s = 0; s < LABEL_OBJECT_SLOTS; ++s) {
        LabelObject* object = label_->At(s);
        if (!object || object->Kind() != OBJ_ADDRESS_TEXT) continue;
        found = s;
        if (!last) break;
    }
    return found;
}

int DesignerDataLabel::PictureSlot() {
    for (int s = 0; s < LABEL_OBJECT_SLOTS; ++s)
        if (label_->At(s) && label_->At(s)->Kind() == OBJ_PICTURE) return s;
    return -1;
}

std::wstring DesignerDataLabel::Text(int slot) {
    TextObject* text = TextAt(label_, slot);
    return text ? text->GetText(static_cast<size_t>(-1) / 2) : std::wstring();
}

bool DesignerDataLabel::KeepParagraphFormats(int slot) {
    TextObject* text = TextAt(label_, slot);
    if (!text) return false;
    text->Editor()->SaveParagraphFormats();
    return true;
}

bool DesignerDataLabel::SetText(int slot, const wchar_t* value, bool keepFormats) {
    TextObject* text = TextAt(label_, slot);
    if (!text) return false;
    wchar_t* plain = StripEditorMarks(value, nullptr);
    if (!plain) return false;
    TextEditor* editor = text->Editor();
    editor->SetText(plain);
    if (keepFormats) editor->RestoreParagraphFormats();
    free(plain);
    ShowChange(label_, text);
    return true;
}

bool DesignerDataLabel::SaveText(int slot) {
    TextObject* text = TextAt(label_, slot);
    if (!text || !text->Editor()->SaveBuffer()) return false;
    savedModified_[slot] = text->Editor()->IsModified() != FALSE;
    return true;
}

// The text as it was, and so is the editor's own changed flag: a run that
// borrowed the label leaves nothing to save.
void DesignerDataLabel::RestoreText(int slot) {
    if (TextObject* text = TextAt(label_, slot)) {
        text->Editor()->RestoreBuffer();
        text->Editor()->SetModified(savedModified_[slot] ? TRUE : FALSE);
        if (label_->OnScreen()) {
            text->RenderText();
            label_->InvalidateLabelWindow();
        }
    }
}

void DesignerDataLabel::TrimEmptyLines(int slot) {
    if (TextObject* text = TextAt(label_, slot)) text->Editor()->TrimEmptyLines();
}

bool DesignerDataLabel::PasteClipboardText(int slot) {
    TextObject* text = TextAt(label_, slot);
    if (!text) return false;
    text->HandleMessage(reinterpret_cast<INT_PTR>(App().main), ID_EDIT_PASTE);
    ShowChange(label_, text);
    return true;
}

void DesignerDataLabel::CommitText(int slot) {
    if (TextObject* text = TextAt(label_, slot)) text->HandleMessage(0, OBJMSG_COMMIT);
}

int DesignerDataLabel::AddressLayout(int slot) {
    TextObject* text = TextAt(label_, slot);
    return text ? static_cast<int>(text->Block()->country) : 0;
}

void DesignerDataLabel::SetAddressLayout(int slot, int layout) {
    if (TextObject* text = TextAt(label_, slot)) text->Block()->country = static_cast<uint32_t>(layout);
}

void DesignerDataLabel::DiscardPicture(int slot) {
    LabelObject* picture = label_->At(slot);
    if (picture && picture->Kind() == OBJ_PICTURE) {
        picture->HandleMessage(reinterpret_cast<INT_PTR>(App().main), ID_EDIT_CLEAR);
        label_->InvalidateLabelWindow();
    }
}

void DesignerDataLabel::Clear() {
    label_->Clear(true);
    if (label_->OnScreen()) label_->InvalidateLabelWindow();
}

std::unique_ptr<ContactRecord> DesignerDataLabel::SwapContact(std::unique_ptr<ContactRecord> record) {
    std::unique_ptr<ContactRecord> had = label_->TakeContact();
    label_->PutContact(std::move(record));
    return had;
}

// Back on screen, every text shows what it holds now.
void DesignerDataLabel::SetOnScreen(bool onScreen) {
    label_->SetOnScreen(onScreen);
    if (!onScreen) return;
    for (int s = 0; s < LABEL_OBJECT_SLOTS; ++s)
        if (TextObject* text = TextAt(label_, s)) text->RenderText();
    label_->InvalidateLabelWindow();
}

std::wstring DesignerDataLabel::Description() {
    wchar_t text[LIBRARY_NAME_CHARS + 1] = {};
    label_->GetDescription(text, LIBRARY_NAME_CHARS + 1);
    return text;
}

// ---- The designer -------------------------------------------------------------------

DataDesigner& DesignerData() { return TheDesigner(); }

bool StartDdeServer() {
    Server().reset(new DdeServer(TheDesigner()));
    if (Server()->Start()) return true;
    ORV_DEBUG(L"DDE server not started\n");
    Server().reset();
    return false;
}

void StopDdeServer() { Server().reset(); }

std::wstring OdbcDriverList() {
    HMODULE grid = TheDesigner().Grid();
    auto drivers =
        grid ? reinterpret_cast<DriversProc>(reinterpret_cast<void*>(GetProcAddress(grid, "GetODBCDrivers"))) : nullptr;
    BSTR list = nullptr;
    if (!drivers || drivers(&list) != 0 || !list) return std::wstring();
    std::wstring out(list, SysStringLen(list));
    SysFreeString(list);
    return out;
}
