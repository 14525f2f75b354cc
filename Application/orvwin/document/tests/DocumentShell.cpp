/*
 * Backs a test label with real settings: the printer values stored here drive the point and dot
 * conversions, and the stored path decides which library is opened. An opened library belongs to
 * the caller until it comes back through CloseLibrary.
 */
#include "DocumentShell.h"

#include <cstring>

#include "ObjectKinds.h"

DocumentShell::DocumentShell(int model, int dotsPerMetre, int headWidth) {
    store.LoadSettingsDefaults();
    settings = &store;
    SetPrinter(model, dotsPerMetre, headWidth);
}

void DocumentShell::SetPrinter(int model, int dotsPerMetre, int headWidth) {
    store.settings.printer.nPrinterType = model;
    store.settings.printer.nDotsPerMetre = dotsPerMetre;
    store.settings.printer.nHeadWidth = headWidth;
    // Rounds to the nearest whole dpi: 8000 dots per metre is 203.2 and gives 203, 11811 gives
    // 300.
    dpi = static_cast<int>(dotsPerMetre / 1000.0 * 25.4 + 0.5);
}

void DocumentShell::SetLibraryPath(const std::wstring& path) {
    CopyTextField(store.settings.gen.szLibrary, 260, path.c_str());
}

LabelObject* DocumentShell::NewLabelObject(int kind, int slot, const RECT* dots, Label* owner) {
    return CreateStandardObject(kind, slot, dots, owner);
}

Library* DocumentShell::OpenCurrentLibrary(int kind, bool readOnly) {
    // Counts attempts, so a failed open counts too.
    ++libraryOpens;
    Library* library = new Library(store.settings.gen.szLibrary, kind);
    if (!library->Open(readOnly)) {
        // Freed here, so a caller that gets null has nothing to close.
        delete library;
        return nullptr;
    }
    return library;
}

void DocumentShell::CloseLibrary(Library* library) { delete library; }

// Points are 1/72 inch; the printer's dots are 0.0254 x dots per metre an inch.
int DocumentShell::PointsToDots(int points) {
    // Cut down, not rounded: 12 points at 8000 dots per metre are 33.87 dots and give 33.
    return static_cast<int>(points * store.settings.printer.nDotsPerMetre * 0.0254 / 72);
}

int DocumentShell::DotsToPoints(int dots) {
    int dpm = store.settings.printer.nDotsPerMetre;
    // Rounding brings those 33 dots back to 12 points (11.69 + 0.5). A resolution of 0 gives 0
    // instead of dividing by it.
    return dpm ? static_cast<int>(dots * 72 / (dpm * 0.0254) + 0.5) : 0;
}

LABEL_DATA MakeType(int width, int length, int printWidth, int printLength, int offsetX, int offsetY, int indent,
                    int flags) {
    LABEL_DATA t;
    std::memset(&t, 0, sizeof t);
    t.wWidth = static_cast<uint16_t>(width);
    t.wLength = static_cast<uint16_t>(length);
    t.wPrintWidth = static_cast<uint16_t>(printWidth);
    t.wPrintLength = static_cast<uint16_t>(printLength);
    t.wOffsetX = static_cast<uint16_t>(offsetX);
    t.wOffsetY = static_cast<uint16_t>(offsetY);
    t.wIndent = static_cast<uint16_t>(indent);
    t.wFlags = static_cast<uint16_t>(flags);
    return t;
}
