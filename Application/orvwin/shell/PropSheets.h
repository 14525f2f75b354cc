// The property sheets of label objects: one page per object of the label (or
// the page of one object), and the sheet of the default blocks that new
// objects copy. The pages belong to the object kinds; the sheet hands each
// one its record (the live block and the copy taken when the sheet opened).
// Cancelling a sheet puts every block back byte for byte; confirming it with
// nothing changed leaves the label unmodified.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

class Label;
class LabelObject;
class SettingsStore;
class ShellServices;

// One page of the sheet of objects: the slot it shows, its template, its
// title ("5: Frame") and the object's page procedure.
struct ObjectSheetPage {
    int slot;
    int templateId;
    DLGPROC proc;
    std::wstring title;
};

// The pages for slot (-1: every object) in slot order, and the start page:
// with all objects shown, the page of the selected slot or else of the
// tracked slot; the first otherwise.
std::vector<ObjectSheetPage> PlanObjectPages(Label* label, int slot);
int ObjectSheetStartPage(const std::vector<ObjectSheetPage>& pages, int slot, int selectedSlot, int trackedSlot);

// The sheet over the label's objects (slot -1: all of them); the edit
// window is repainted afterwards. The sheet's result (1 when confirmed).
INT_PTR ShowObjectProperties(HWND owner, Label* label, int slot, int trackedSlot);
// The sheet of the default blocks of the settings (and the names of the
// phone and other-data fields); its result.
INT_PTR ShowDefaultObjectProperties(HWND owner, SettingsStore* store, ShellServices* shell);
