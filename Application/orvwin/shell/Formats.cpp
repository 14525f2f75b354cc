// Named formats: applying one to a label, the formats commands, the shared
// owner-drawn format lists, copying formats between libraries and the
// default formats merged in at start-up.
#include "Formats.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "ContactRecord.h"
#include "EditWnd.h"
#include "Import.h"
#include "Label.h"
#include "LangResources.h"
#include "Library.h"
#include "LibraryCommands.h"
#include "LabelFileDialogs.h"
#include "Settings.h"
#include "ShellCommon.h"
#include "ObjectDialogs.h"
#include "ShellDialogs.h"
#include "Text.h"
#include "orvutil.h"

// Moves whole label layouts between the designer's label and format libraries, and draws the lists
// that show them. Applying a format and bringing back a parked label both try the read on a
// temporary label first, so an unreadable entry does not cost the user's label. TransferFormat
// copies a format through a temporary label of its own, and UpdateDefaultFormats builds on these
// steps: it parks the current label in the user's library, copies the missing defaults and then
// loads the label again. The list functions share one icon strip, made on first use and dropped by
// FreeFormatIcons.
const int kFormatIconChoices[FORMAT_ICON_CHOICES] = {2,  46, 47, 48, 49, 50, 51, 3,  30, 31, 32, 27, 28, 29, 18, 19,
                                                     20, 21, 22, 23, 24, 25, 26, 4,  5,  13, 14, 15, 6,  7,  8,  9,
                                                     10, 11, 12, 17, 33, 34, 35, 36, 37, 38, 39, 40, 42, 41, 45, 43,
                                                     44, 52, 16, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62};

namespace {

const int kIconWidth = 22, kIconHeight = 20;
const int kIconCell = 28;  // the icon column of a list row
const int kFormatList = IDC_FORMAT_LIST;
const int kIconList = IDC_FORMAT_ICONS;
const uint32_t kCopyMark = 0x00800000;  // bit 23: a default format to copy (never stored)

orv::UniqueBitmap g_icons;  // the strip the open format lists share

// Falls back to the program's shell when there is no label or the label has none.
ShellServices& ShellOf(Label* label) { return label && label->Shell() ? *label->Shell() : Shell(); }

// A copy of an editor buffer, which the label's own keeps no more after Clear.
orv::UniqueGlobal CopyGlobal(HGLOBAL source) {
    const SIZE_T size = source ? GlobalSize(source) : 0;
    if (!size) return {};
    orv::UniqueGlobal copy(GlobalAlloc(GMEM_MOVEABLE, size));
    bool copied = false;
    {
        orv::GlobalLockGuard<> to(copy.get());
        // The source is locked only if the new block could be allocated and locked, so one test of
        // from covers all the failures.
        orv::GlobalLockGuard<> from(to ? source : nullptr);
        if (from) {
            std::memcpy(to.get(), from.get(), size);
            copied = true;
        }
    }
    // Done after the inner block, so that the lock on the memory has ended before it is freed.
    if (!copied) copy.reset();
    return copy;
}

// The library's view of a label that a format is read into: the label's
// own, except that the format's contact record makes way for the one the
// label had.
class FormatReader : public LibraryLabel {
public:
    FormatReader(Label& label, std::unique_ptr<ContactRecord> kept) : label_(label), kept_(std::move(kept)) {}
    LabelHeader& Header() override { return label_.Header(); }
    LibraryObject* Object(int slot) override { return label_.Object(slot); }
    ContactRecord* Contact() override { return label_.Contact(); }
    LibraryObject* AddObject(uint32_t kind) override { return static_cast<LibraryLabel&>(label_).AddObject(kind); }
    std::unique_ptr<ContactRecord> NewContact() override { return label_.NewContact(); }
    void TakeStored(const LabelHeader& header, std::unique_ptr<ContactRecord>,
                    LibraryObject* const (&slots)[LIBRARY_OBJECT_SLOTS]) override {
        // The unnamed record that came with the format is dropped and the kept one takes its
        // place. kept_ is empty from here on, so a later GiveBack does nothing.
        label_.TakeStored(header, std::move(kept_), slots);
    }
    // After a failed read the label is empty: the kept record goes back.
    void GiveBack() {
        if (kept_) CopyContactRecord(label_.EnsureContact(), kept_.get());
    }

private:
    Label& label_;
    std::unique_ptr<ContactRecord> kept_;
};

// The edit window paints nothing of the label on screen while it is rebuilt.
class PaintingSuspended {
public:
    explicit PaintingSuspended(Label* label)
        : canvas_(label->OnScreen() ? Canvas::Of(label->Shell()->LabelEditWindow()) : nullptr) {
        if (canvas_) canvas_->SetPaintingAllowed(false);
    }
    ~PaintingSuspended() {
        if (canvas_) canvas_->SetPaintingAllowed(true);
    }
    // Not copyable: a copy's destructor would switch painting on again while the original still
    // needs it off.
    PaintingSuspended(const PaintingSuspended&) = delete;
    PaintingSuspended& operator=(const PaintingSuspended&) = delete;

private:
    Canvas* canvas_;
};

// The format icons over a background colour: purple pixels take it.
HBITMAP LoadIconStrip(COLORREF background) {
    orv::UniqueBitmap loaded(static_cast<HBITMAP>(
        LoadImageW(LanguageModule(), MAKEINTRESOURCEW(IDB_FORMATS), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    if (!loaded) return nullptr;
    BITMAP info = {};
    GetObjectW(loaded.get(), sizeof info, &info);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = info.bmWidth;
    // A negative height asks for rows from the top down. At 32 bits a pixel the rows have no
    // padding, so the loop below can run over width times height values.
    bi.bmiHeader.biHeight = -info.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    orv::WindowDC screen(nullptr);
    orv::UniqueBitmap strip(CreateDIBSection(screen.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (strip && bits && GetDIBits(screen.get(), loaded.get(), 0, info.bmHeight, bits, &bi, DIB_RGB_COLORS)) {
        const uint32_t purple = 0x800080;
        // A COLORREF keeps red in its lowest byte, while these pixels keep blue there, so the
        // bytes are put together anew: RGB(255, 0, 0) is 0x0000FF as a COLORREF and 0xFF0000 here.
        const uint32_t fill = (GetRValue(background) << 16) | (GetGValue(background) << 8) | GetBValue(background);
        auto* pixel = static_cast<uint32_t*>(bits);
        for (LONG i = 0; i < info.bmWidth * info.bmHeight; ++i)
            if ((pixel[i] & 0xFFFFFF) == purple) pixel[i] = fill;
    } else {
        strip.reset();
    }
    return strip.release();  // the caller's
}

// The length is bounded by the field, so a name that fills it without a terminating zero is still
// read within it.
std::wstring EntryName(const LibraryEntry& e) { return std::wstring(e.name, wcsnlen(e.name, LIBRARY_NAME_CHARS)); }

}  // namespace

// Makes a new strip at each call, unlike LoadFormatIcons; the caller owns it and has to delete it.
HBITMAP FormatIconStrip(COLORREF background) { return LoadIconStrip(background); }

// Replaces the label's layout with a stored format but keeps its address text and contact record.
// A null library means the one named in the label's own settings, opened for this call alone.
// FALSE is returned when there is no name, no library, no such format or a failed read.
BOOL ApplyFormat(Label* label, Library* library, const wchar_t* name) {
    if (!label || !name || !name[0]) return FALSE;
    ShellServices& shell = ShellOf(label);
    // The objects on the label are about to be replaced, so neither tracking nor the selection may
    // go on referring to one of them.
    shell.SetTrackedObject(-1);
    label->SelectLabelObject(-1);
    std::unique_ptr<Library> own;
    if (!library) {
        const wchar_t* path = label->DesignerSettings().gen.szLibrary;
        if (!path[0]) return FALSE;
        own.reset(new Library(path, LIBRARY_FORMATS, LibraryCommands().progress));
        if (!own->Open(true)) return FALSE;
        library = own.get();
    }
    WaitCursor wait;
    if (library->FindLabel(name) < 0) return FALSE;
    // Takes the name as the library spells it; the reads below and szLastFormat use this form.
    const std::wstring formatName = EntryName(*library->Entry(library->FindLabel(name)));
    // A format that cannot be read changes nothing of the label, which may
    // not be saved: it is read aside first.
    {
        Label probe(&shell, &label->Type(), false);
        probe.Clear(false);
        if (!library->ReadLabel(formatName.c_str(), &probe)) return FALSE;
    }

    std::unique_ptr<ContactRecord> kept;
    if (label->Contact()) {
        kept.reset(new ContactRecord(&shell));
        CopyContactRecord(kept.get(), label->Contact());
    }
    orv::UniqueGlobal text;
    // While the address text has an editor, the current text is taken from there. Otherwise the
    // saved text is copied, because Clear would take it away.
    if (TextEditor* editor = EditorOf(label->FindAddressText()))
        editor->GetBuffer(text.put());
    else
        text = CopyGlobal(label->SavedText());

    FormatReader reader(*label, std::move(kept));
    bool read;
    {
        PaintingSuspended suspended(label);
        label->Clear(false);
        read = library->ReadLabel(formatName.c_str(), &reader);
        if (!read) {
            // The failed read may have left part of the format behind, so the label is emptied
            // again before its contact record goes back.
            label->Clear(false);
            reader.GiveBack();
        }
        label->SetLabelType(nullptr);
        if (text) {
            // Ownership passes to the label and text is empty afterwards, which is why the editor
            // is filled from SavedText below.
            label->SetSavedText(text.release());  // the label keeps it
            // Looked up again, since the read has replaced the objects. If the format has no
            // address text, the text remains in the label as saved text.
            if (TextEditor* editor = EditorOf(label->FindAddressText())) {
                editor->PutBuffer(label->SavedText());
                editor->RestoreParagraphFormats();
            }
        }
        // Runs after the text is in place, so that objects are computed from the final content.
        // Slots may be empty.
        for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot)
            if (LabelObject* o = label->At(slot)) o->Recompute();
    }
    if (label->OnScreen()) {
        // After a successful read the label has no name, so it is not taken for the stored format,
        // and the format is remembered as the last one used. The steps below also run after a
        // failure, because the label has been emptied by then.
        if (read) {
            label->SetCurrentLabelName(L"");
            CopyTextField(label->DesignerSettings().gen.szLastFormat, LIBRARY_NAME_CHARS, formatName.c_str());
        }
        label->InvalidateLabelWindow();
        label->MarkLabelModified();
        label->RebuildObjectMenu();
    }
    return read ? TRUE : FALSE;
}

// Returns 0 when there are no settings, no library is chosen or it cannot be opened, the same
// value as a cancelled dialog.
int DoFormatDialog(HWND owner, DLGPROC dialogProc, int templateId) {
    SettingsStore* store = Shell().DesignerSettings();
    if (!store) return 0;
    if (!store->settings.gen.szLibrary[0]) ChooseLibraryFile(nullptr);
    // The user may have left the file dialog without choosing, so the path is tested a second
    // time.
    if (!store->settings.gen.szLibrary[0]) return 0;
    Library library(store->settings.gen.szLibrary, LIBRARY_FORMATS, LibraryCommands().progress);
    // Only Apply opens with true. Save and Delete write to the library and pass false.
    if (!library.Open(templateId == IDD_APPLY_FORMAT)) return 0;
    INT_PTR result;
    if (templateId == IDD_SAVE_FORMAT)
        result = ShowSaveFormatWizard(owner, &library);
    else
        result = DoDialogBox(owner, dialogProc, templateId == IDD_DELETE_FORMAT ? IDD_APPLY_FORMAT : templateId,
                             reinterpret_cast<LPARAM>(&library));
    library.Close();
    return static_cast<int>(result);
}

BOOL LoadFormatIcons() {
    // Filled with the window colour because DrawFormatItem paints the icon cell in that colour
    // too.
    if (!g_icons) g_icons.reset(LoadIconStrip(GetSysColor(COLOR_WINDOW)));
    return g_icons ? TRUE : FALSE;
}

// FALSE means that the icons could not be loaded. A null library is no failure: the list is then
// left empty. Each row's icon number travels as its item data, from which DrawFormatItem and the
// Toolbar page take it.
BOOL FillFormatList(HWND dialog, int listId, Library* library) {
    if (!LoadFormatIcons()) return FALSE;
    HWND list = GetDlgItem(dialog, listId);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (int i = 0; library && i < library->Count(); ++i) {
        const LibraryEntry* e = library->Entry(i);
        if (!(e->flags & LIBENTRY_INUSE) || std::wcscmp(e->name, L" ") == 0) continue;
        LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(EntryName(*e).c_str()));
        if (at >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), e->icon);
    }
    return TRUE;
}

// Drops the strip for whichever lists use it; rows drawn afterwards have no icon until
// LoadFormatIcons makes it again.
void FreeFormatIcons() { g_icons.reset(); }

void ShutdownFormats() {}

void MeasureFormatItem(MEASUREITEMSTRUCT* item) {
    if (!item) return;
    // Rows of the name list are 20 + 6 = 26 pixels high, those of the icon list 20 + 12 = 32.
    item->itemHeight = item->CtlID == kFormatList ? kIconHeight + 6 : kIconHeight + 12;
}

void DrawFormatItem(const DRAWITEMSTRUCT* item) {
    // An item id of -1 is what an empty list sends when it gets the focus; there is no row to
    // draw.
    if (!item || item->itemID == static_cast<UINT>(-1)) return;
    if (item->CtlID != kFormatList && item->CtlID != kIconList) return;
    // Changes of focus alone are skipped. DrawFocusRect inverts pixels, so drawing the frame again
    // over an unpainted row would remove it.
    if (!(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return;
    HDC dc = item->hDC;
    const RECT& r = item->rcItem;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    if (item->CtlID == kFormatList) {
        wchar_t text[LIBRARY_NAME_CHARS + 1] = {};
        if (SendMessageW(item->hwndItem, LB_GETTEXTLEN, item->itemID, 0) <= LIBRARY_NAME_CHARS)
            SendMessageW(item->hwndItem, LB_GETTEXT, item->itemID, reinterpret_cast<LPARAM>(text));
        RECT area = {r.left + kIconCell, r.top, r.right, r.bottom};
        SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        SIZE extent = {};
        GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &extent);
        // ETO_OPAQUE fills the area and writes the text in one call. The text is centred in
        // height: 16 pixels in a row of 26 start 5 below the top.
        ExtTextOutW(dc, area.left + 4, area.top + (area.bottom - area.top - extent.cy) / 2, ETO_OPAQUE, &area, text,
                    static_cast<UINT>(std::wcslen(text)), nullptr);
    }
    RECT cell = {r.left, r.top, r.left + kIconCell, r.bottom};
    // Stays in the window colour even in a selected row, to match the background of the icon
    // strip.
    FillRect(dc, &cell, GetSysColorBrush(COLOR_WINDOW));
    if (g_icons) {
        orv::UniqueDC strip(CreateCompatibleDC(dc));
        orv::SelectGuard chosen(strip.get(), g_icons.get());
        // Icons lie side by side in the strip, so number 46 starts at 46 * 22 = 1012. The guard,
        // declared after the device context, puts the old bitmap back before the context is
        // deleted.
        const int icon = LOWORD(item->itemData);
        if (chosen.ok())
            BitBlt(dc, r.left + 3, r.top + 3, kIconWidth, kIconHeight, strip.get(), icon * kIconWidth, 0, SRCCOPY);
    }
    if (selected) {
        RECT focus = {r.left + 1, r.top + 1, r.right - 2, r.top + 1 + 24};
        DrawFocusRect(dc, &focus);
    }
}

// Reads the format into a temporary label and writes that to target, so the objects of the label
// on screen take no part. The target entry gets exactly the name passed in.
BOOL TransferFormat(Library* source, Library* target, const wchar_t* name) {
    if (!source || !target || !name) return FALSE;
    Label* current = CurrentDesignerLabel();
    ShellServices& shell = ShellOf(current);
    bool ok = false;
    {
        Label label(&shell, current ? &current->Type() : nullptr, false);
        label.Clear(false);
        ok = source->ReadLabel(name, &label);
        if (ok) {
            label.SetLabelType(nullptr);
            for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot)
                if (LabelObject* o = label.At(slot)) o->Recompute();
        }
        if (current) current->SetCurrentLabelName(nullptr);
        if (ok) {
            CopyTextField(label.Header().szName, LIBRARY_NAME_CHARS, name);
            ok = target->WriteLabel(&label);
            target->SetIndexDirty();
        }
    }
    if (!ok) ShellLogf(&shell, ShellLog::Debug, L"TransferFormat '%s' failed.\n", name);
    return ok ? TRUE : FALSE;
}

// Loads a label that was parked under name back into label. If the trial read fails, label is left
// untouched. The parked entry is deleted only after the real load succeeded, so after a failure it
// is still in the library.
bool RestoreParkedLabel(Library* library, Label* label, const wchar_t* name, bool destroy) {
    if (!library || !label) return false;
    {
        Label probe(label->Shell(), &label->Type(), false);
        probe.Clear(false);
        if (!library->ReadLabel(name, &probe)) return false;
    }
    if (!LoadLabelFromLibrary(library, label, name)) return false;
    // The label is back; a parking entry left behind is overwritten next time.
    (void)library->DeleteLabel(name, 0, destroy);
    return true;
}

void UpdateDefaultFormats() {
    SettingsStore* store = Shell().DesignerSettings();
    if (!store || !store->settings.gen.szLibrary[0]) return;
    const std::wstring path = store->settings.gen.szLibrary;
    wchar_t defaultPath[ORV_MAX_PATH] = {};
    GetProgramPath(defaultPath, DEFAULT_FORMATS_LIBRARY);
    // The default library itself as the user's has nothing to take in (and
    // could not be opened twice).
    wchar_t full[ORV_MAX_PATH] = {};
    // The user's path may be relative, so it is made complete first; letter case is ignored, as
    // Windows does for file names.
    if (!FileExists(defaultPath) ||
        (GetFullPathNameW(path.c_str(), ORV_MAX_PATH, full, nullptr) && _wcsicmp(full, defaultPath) == 0))
        return;
    Library current(path.c_str(), LIBRARY_FORMATS, LibraryCommands().progress);
    if (!current.Open(false)) return;
    Library defaults(defaultPath, LIBRARY_FORMATS, LibraryCommands().progress);
    if (!defaults.Open(true)) return;

    int missing = 0;
    for (int i = 0; i < defaults.Count(); ++i) {
        LibraryEntry* e = defaults.Entry(i);
        if (!e->name[0]) continue;
        bool found = false;
        // Names are compared without regard to case, so a format the user has as "Badge" keeps a
        // default "BADGE" from being copied.
        for (int j = 0; j < current.Count() && !found; ++j) found = _wcsicmp(current.Entry(j)->name, e->name) == 0;
        if (found) {
            // Cleared as well as set, so that each named entry ends with a definite mark whatever
            // its flags held before.
            e->flags &= ~kCopyMark;
        } else {
            e->flags |= kCopyMark;
            ++missing;
        }
    }
    // The question is asked only if at least one default is missing; any answer but Yes ends here
    // with the library unchanged.
    if (missing == 0 || Shell().ShowMessage(ShellBox::Question, IDS_ASK_COPY_DEFAULT_FORMATS, path.c_str()) != IDYES)
        return;

    Label* label = CurrentDesignerLabel();
    std::wstring ownName;
    // A format keeps no address text: the label's goes aside while parked.
    orv::UniqueGlobal text;
    bool modified = false;
    if (label) {
        ownName = label->Header().szName;
        modified = label->Modified();
        CopyTextField(label->Header().szName, LIBRARY_NAME_CHARS, FORMAT_PARKING_NAME);
        LabelObject* selected = label->SelectedObject();
        // An edit still open in the address text has to reach the label before it is written.
        if (selected && selected->Kind() == OBJ_ADDRESS_TEXT) selected->HandleMessage(0, OBJMSG_COMMIT);
        if (!current.WriteLabel(label)) {
            // Parking failed, so the label gets its name back and nothing is copied: without a
            // parked entry there would be nothing to restore it from.
            CopyTextField(label->Header().szName, LIBRARY_NAME_CHARS, ownName.c_str());
            return;
        }
        if (TextEditor* editor = EditorOf(label->FindAddressText())) editor->GetBuffer(text.put());
    }
    int copies = 0;
    for (int i = 0; i < defaults.Count(); ++i) {
        const LibraryEntry* e = defaults.Entry(i);
        if (!(e->flags & kCopyMark)) continue;
        // The result is not looked at, so one format that cannot be copied does not stop the
        // others.
        TransferFormat(&defaults, &current, EntryName(*e).c_str());
        CheckpointLibrary(++copies, &current);
    }
    if (label) {
        if (RestoreParkedLabel(&current, label, FORMAT_PARKING_NAME, false)) {
            LabelObject* address = label->FindAddressText();
            // Without text that was set aside, no editor is looked up and the restored label stays
            // as it was loaded.
            if (TextEditor* editor = text ? EditorOf(address) : nullptr) {
                editor->PutBuffer(text.get());  // the editor copies it
                editor->RestoreParagraphFormats();
                address->Recompute();
            }
        }
        text.reset();
        // Runs whether or not the restore succeeded, since the label was carrying the parking
        // name. The modified mark is set again after it if the label had unsaved changes before.
        label->SetCurrentLabelName(ownName.c_str());
        if (modified) label->MarkLabelModified();
    }
}
