// The shell's services for its engines and models, filled from the
// designer's windows, settings, language module and library.
#include "Bars.h"
#include "Busy.h"
#include "EditWnd.h"
#include "Label.h"
#include "Library.h"
#include "LibraryCommands.h"
#include "ObjectKinds.h"
#include "Orvwin.h"
#include "Settings.h"
#include "Text.h"
#include "orvutil.h"

#include <memory>
#include <vector>

namespace {
// The waits that keep the user out now, innermost last.
std::vector<std::unique_ptr<BusyScope>> g_keptOut;
}  // namespace

HWND DesignerShell::MainWindow() { return App().main; }

HWND DesignerShell::LabelEditWindow() {
    Canvas* canvas = DesignerCanvas();
    return canvas ? canvas->Window() : nullptr;
}

void DesignerShell::SetStatusPart(int part, const wchar_t* text) {
    if (MainBars* bars = Bars()) bars->statusBar.SetPart(part, text);
}
void DesignerShell::UpdateEditBar() {
    if (MainBars* bars = Bars()) bars->editBar.Update(nullptr);
}
void DesignerShell::EnableEditBar(bool enable) {
    if (MainBars* bars = Bars()) bars->editBar.Enable(enable);
}
void DesignerShell::SetEditBarFont(const wchar_t* face, int points) {
    if (MainBars* bars = Bars()) bars->editBar.SetFont(face, points);
}

std::wstring DesignerShell::String(int id) {
    wchar_t text[ORV_STRING_BUFFER_CHARS];
    return GetResourceStringEx(id, text, ORV_STRING_BUFFER_CHARS);
}

void DesignerShell::Log(ShellLog level, const wchar_t* line) {
    switch (level) {
        case ShellLog::Error: _DiagError(L"%s", line); break;
        case ShellLog::Warning: _DiagWarning(L"%s", line); break;
        case ShellLog::Info: _DiagInfo(L"%s", line); break;
        default: _DebugMessage(L"%s", line); break;
    }
}

// Points are 1/72 inch; the printer's dots are 0.0254 x dots per metre an inch.
int DesignerShell::PointsToDots(int points) {
    int dpm = App().settings ? App().settings->settings.printer.nDotsPerMetre : 0;
    if (dpm <= 0) dpm = 8000;
    return static_cast<int>(points * dpm * 0.0254 / 72);
}

int DesignerShell::DotsToPoints(int dots) {
    int dpm = App().settings ? App().settings->settings.printer.nDotsPerMetre : 0;
    if (dpm <= 0) dpm = 8000;
    return static_cast<int>(dots * 72 / (dpm * 0.0254) + 0.5);
}

std::wstring DesignerShell::PhoneLabel(int entry) {
    return App().settings ? App().settings->PhoneLabel(entry) : std::wstring();
}

SettingsStore* DesignerShell::DesignerSettings() { return App().settings.get(); }

LabelObject* DesignerShell::NewLabelObject(int kind, int slot, const RECT* dots, Label* owner) {
    return CreateStandardObject(kind, slot, dots, owner);
}

int DesignerShell::ShowMessage(ShellBox box, int id, const wchar_t* insert) {
    return ShowSuiteMessage(box, id, {insert});
}

int DesignerShell::ShowMessageWith(ShellBox box, int id, std::initializer_list<ShellInsert> inserts) {
    return ShowSuiteMessage(box, id, inserts);
}

void DesignerShell::ClearMessageFlags() { ::ClearMessageFlags(); }
int DesignerShell::CheckMessageFlags(int mask) { return ::CheckMessageFlags(mask); }

Library* DesignerShell::OpenCurrentLibrary(int kind, bool readOnly) { return OpenCurrentLibraryFile(kind, readOnly); }

void DesignerShell::CloseLibrary(Library* library) { delete library; }

void DesignerShell::ShowLabelTypeInStatusBar(const wchar_t* description) {
    if (MainBars* bars = Bars()) bars->statusBar.ShowLabelType(description);
}

void DesignerShell::ResetWindowSize(const LabelGeometry& geometry) {
    if (App().main)
        ORV_DEBUG(L"ResetWindowSize(0x%08X): nMainWidth = %d, nMainHeight = %d\n",
                  static_cast<unsigned>(reinterpret_cast<UINT_PTR>(&geometry)), geometry.mainWidth,
                  geometry.mainHeight);
    SizeMainWindow(geometry);
    if (Canvas* canvas = DesignerCanvas()) {
        canvas->Place(geometry);
        // The main window has just painted its frame across the canvas (a
        // transparent child is not clipped from its parent): the label is
        // drawn again over it at once, also under an open dialog.
        if (HWND edit = canvas->Window()) {
            InvalidateRect(edit, nullptr, TRUE);
            UpdateWindow(edit);
        }
    }
}

void DesignerShell::InvalidateLabelWindow() {
    if (HWND edit = LabelEditWindow())
        InvalidateRect(edit, nullptr, TRUE);
    else if (App().main)
        InvalidateRect(App().main, &App().frame, TRUE);
    // A text being edited shows the other objects over its editing surface.
    LabelObject* selected = App().label ? App().label->SelectedObject() : nullptr;
    if (selected && (selected->Kind() == OBJ_FORMAT_TEXT || selected->Kind() == OBJ_ADDRESS_TEXT))
        if (HWND host = static_cast<TextObject*>(selected)->HostWindow())
            RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// The canvas tracks; the designer keeps a copy of the slot for its commands.
int DesignerShell::SetTrackedObject(int slot) {
    Canvas* canvas = DesignerCanvas();
    if (!canvas) return -1;
    const int before = canvas->Tracking().Track(slot);
    App().trackedSlot = canvas->Tracking().Slot();
    return before;
}

void DesignerShell::UpdateStatusObjectIcon(const POINT* dots) {
    if (Canvas* canvas = DesignerCanvas()) canvas->UpdateStatusObjectIcon(dots);
}

void DesignerShell::FocusEditWindow() {
    if (HWND edit = LabelEditWindow()) SetFocus(edit);
}

void DesignerShell::TrackContextMenu(LabelObject* object, const ContextMenuRow* table, POINT at) {
    Canvas* canvas = DesignerCanvas();
    if (!canvas) return;
    if (App().label && object) canvas->SetContextMenuSlot(object->Slot());
    canvas->TrackTablePopupMenu(table, App().main, at.x, at.y);
}

void DesignerShell::EnableAddressToolButton(bool enable) {
    if (MainBars* bars = Bars()) bars->toolbars.EnableAddressToolButton(enable);
}

// The object items go at the end of the Objects popup: a separator and one
// item per object.
void DesignerShell::SetObjectMenu(const std::vector<ObjectMenuItem>& items) {
    HMENU objects = App().menu ? GetSubMenu(App().menu, 3) : nullptr;
    if (!objects) return;
    for (int id = ID_OBJECT_MENU_SEPARATOR; id <= ID_SELECT_OBJECT_LAST; ++id) DeleteMenu(objects, id, MF_BYCOMMAND);
    for (int i = GetMenuItemCount(objects) - 1; i >= 0; --i) {
        MENUITEMINFOW info = {sizeof info, MIIM_FTYPE | MIIM_ID};
        if (!GetMenuItemInfoW(objects, i, TRUE, &info)) break;
        if (!(info.fType & MFT_SEPARATOR) || i < 5) break;
        DeleteMenu(objects, i, MF_BYPOSITION);
    }
    for (const ObjectMenuItem& item : items) {
        if (item.command == ID_OBJECT_MENU_SEPARATOR)
            AppendMenuW(objects, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuW(objects, MF_STRING, item.command, item.text.c_str());
    }
}

std::wstring DesignerShell::ProgramTitle() {
    int model = App().settings ? App().settings->settings.printer.nPrinterType : 0;
    return GetPrinterNameString(model);
}

void DesignerShell::SetMainWindowTitle(const wchar_t* title) {
    if (App().main) SetWindowTextW(App().main, title);
}

// What the user did meanwhile is dropped before the window is given back:
// waits that answer DDE only leave the input queued, and a click or key
// taken afterwards would start a second print or type into the label.
void DesignerShell::KeepUserOut(bool out) {
    if (out) {
        g_keptOut.push_back(std::make_unique<BusyScope>(true));
        return;
    }
    if (g_keptOut.empty()) return;
    MSG input;
    while (PeekMessageW(&input, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT)) {
    }
    g_keptOut.pop_back();
}
