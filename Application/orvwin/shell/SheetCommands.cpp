// The commands of the property sheets over the designer's current label and
// settings.
#include "SheetCommands.h"

#include "EditWnd.h"
#include "Label.h"
#include "LabelTypes.h"
#include "Options.h"
#include "Orvwin.h"
#include "PropSheets.h"
#include "Settings.h"
#include "Sheets.h"
#include "Bars.h"
#include "orvutil.h"

void ObjectPropertiesCommand(HWND main, int) { ShowObjectPropertiesOf(main, -1); }

// The tracked slot matters only when slot is -1 and no object is selected; it then picks the page
// shown first.
void ShowObjectPropertiesOf(HWND main, int slot) {
    ShowObjectProperties(main, App().label.get(), slot, App().trackedSlot);
}

void ContextObjectPropertiesCommand(HWND main, int) {
    Canvas* canvas = DesignerCanvas();
    const int slot = canvas ? canvas->ContextMenuSlot() : -1;
    // Slot -1 would open the pages of every object, so the sheet is shown only when At finds an
    // object in the slot.
    if (App().label && App().label->At(slot)) ShowObjectPropertiesOf(main, slot);
}

void OptionsCommand(HWND main, int) {
    if (App().settings) ShowOptionsSheet(main, &App().settings->settings.gen);
}

void AddLabelTypeCommand(HWND main, int) {
    // The dialog gets the address of this local, so it must be done with it when DoDialogBox
    // returns.
    AddLabelTypeContext context;
    context.typeAdded = [] {
        // Bars may be null, in which case no list is refilled.
        if (MainBars* bars = Bars()) bars->statusBar.FillLabelTypes();
    };
    DoDialogBox(main, AddLabelTypeDlgProc, IDD_ADD_LABEL_TYPE, reinterpret_cast<LPARAM>(&context));
}

void DefaultPropertiesCommand(HWND main, int) { ShowDefaultObjectProperties(main, App().settings.get(), &App().shell); }
