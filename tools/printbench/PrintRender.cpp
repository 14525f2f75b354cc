/*
 * Takes a label from its design to the printer's command stream without a visible designer window.
 * A ToolShell supplies the settings, strings and printer that a Label works with, so it is built
 * first. The job record then carries state from step to step: FillPrintJob clears and fills it,
 * the bitmap from RenderLabel is attached to it, and ConvertJob reads it and returns the bytes.
 * AppendPrintStream runs that chain once; the steps are also separate functions, so a caller can
 * time each one.
 */
#include "PrintRender.h"

#include <cstring>

#include "Barcode.h"
#include "PrintStream.h"
#include "Imaging.h"
#include "PrintBitmap.h"
#include "orvutil.h"

ToolShell::ToolShell(const PRINTER_SETUP& printer)
    : DocumentShell(printer.nPrinterType, printer.nDotsPerMetre, printer.nHeadWidth) {
    // The designer's own settings (text defaults and layout options among
    // them), with the printer the tool names.
    store.SetLanguage(L"ENU");
    store.InitSettingsPath();
    store.LoadSettingsFile();
    // Set after the settings file is loaded, so the tool's printer replaces whatever printer the
    // load left there.
    store.settings.printer = printer;
    // A main window as the designer's (never shown): text objects of a label
    // on the screen keep their editor in a window of it.
    mainWindow = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    // As the designer starts: texts from the English module, and the imaging
    // library (pictures are read and drawn through it) of the suite's build.
    static bool started = false;
    // The flag is shared by the whole process: a second shell still gets its own settings and
    // window, but skips the module loading below.
    if (started) return;
    started = true;
    // The modules of the designer's own build (its version check).
    wchar_t designer[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, designer, MAX_PATH);
    // Swaps the file name after the last backslash, so C:\Tools\print_bench.exe becomes
    // C:\Tools\ORVWIN.EXE in the same folder.
    if (wchar_t* slash = wcsrchr(designer, L'\\')) wcscpy(slash + 1, L"ORVWIN.EXE");
    SetMinDllBuild(GetFileBuild(designer));
    SetResourceModule(LoadLibraryExW(L"ORV32ENU.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE));
    LoadImagingLibrary();
}

std::wstring ToolShell::String(int id) {
    wchar_t text[ORV_STRING_BUFFER_CHARS] = {};
    GetResourceStringEx(id, text, ORV_STRING_BUFFER_CHARS);
    return text;
}

bool DefaultPrinter(PRINTER_SETUP* setup) {
    std::memset(setup, 0, sizeof *setup);
    // A call that succeeds but leaves type 0 still counts as no printer.
    return GetDefaultPrinterSetup(setup) && setup->nPrinterType != 0;
}

bool CatalogueType(int id, LABEL_DATA* type) {
    std::memset(type, 0, sizeof *type);
    // The key goes in after the clearing, which would otherwise wipe it.
    type->wIdent = static_cast<uint16_t>(id);
    return GetLabelType(type) != 0;
}

LABEL_DATA AddressLabelType() {
    LABEL_DATA type;
    if (!CatalogueType(1, &type)) {
        std::memset(&type, 0, sizeof type);
        wcscpy(type.szLabelTypeCode, L"659Y");
        wcscpy(type.szTypeName, L"Standard address");
        AddLabelType(1, &type, 0);
        // Reads the new entry back, so the caller gets the record as the catalogue holds it.
        CatalogueType(1, &type);
    }
    return type;
}

void DesignAddressLabel(Label& label) {
    const int w = label.PrintWidth(), h = label.PrintHeight();
    // Multiplying before dividing keeps the integer fractions accurate. With h = 200 the address
    // spans 10 to 110 and the bar code 120 to 190, leaving a gap of 10 dots.
    RECT address = {w / 20, h / 20, w * 19 / 20, h * 11 / 20};
    if (LabelObject* text = label.AddObject(OBJ_ADDRESS_TEXT, &address))
        text->ReplaceText(L"Mrs Jane Example\rAccounts Department\r12 High Street\rSpringfield 12345");
    RECT code = {w / 20, h * 12 / 20, w * 19 / 20, h * 19 / 20};
    if (auto* bar = static_cast<BarcodeObject*>(label.AddObject(OBJ_BARCODE, &code))) {
        bar->Block()->kind = BCK_CODE128;
        bar->SetText(L"ORV-0012345678");
        bar->Recompute();
    }
}

void FillPrintJob(Label& label, const PRINTER_SETUP& printer, int copies, PRINT_INFO* pi) {
    std::memset(pi, 0, sizeof *pi);
    pi->nSize = PRINT_INFO_SIZE;
    pi->nCopies = copies;
    pi->ps = printer;
    // A label's own density overrides the printer's in the job's copy only; the caller's setup
    // stays unchanged.
    if (label.Header().fOwnDensity) pi->ps.nDarkness = label.Header().nDensity;
    pi->ps.nLeadMargin = 0;
    // Only the lowest bit counts: orientations 1 and 3 set the flag, 0 and 2 do not.
    if (label.Header().nOrientation & 1) pi->flags |= PI_PORTRAIT;
    pi->ld = label.Type();
    if (label.Header().szName[0]) {
        CopyTextField(pi->szName, 52, label.Header().szName);
    } else {
        label.GetDescription(pi->szName, 52);
        if (!pi->szName[0]) GetResourceStringEx(305, pi->szName, 52);
    }
    for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot)
        if (LabelObject* o = label.At(slot))
            if (o->Kind() == OBJ_PICTURE || o->Kind() == OBJ_BARCODE) pi->flags |= PI_FINE;
}

HBITMAP RenderLabel(Label& label) {
    for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot) {
        LabelObject* o = label.At(slot);
        if (!o) continue;
        if (o->Kind() == OBJ_ADDRESS_TEXT) o->HandleMessage(0, OBJMSG_PREPARE_PRINT);
        if (o->Kind() == OBJ_BARCODE) o->Recompute();
    }
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return nullptr;
    HBITMAP bitmap = CreateBitmap(label.PrintWidth(), label.PrintHeight(), 1, 1, nullptr);
    if (bitmap) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        // A bitmap created without initial bits has undefined contents, so it is painted white
        // before drawing.
        PatBlt(dc, 0, 0, label.PrintWidth(), label.PrintHeight(), WHITENESS);
        label.DrawObjects(dc, TRUE);
        // The bitmap must leave the DC before it is handed out, because GDI cannot delete a bitmap
        // that is still selected.
        SelectObject(dc, old);
    }
    DeleteDC(dc);
    return bitmap;
}

int ConvertJob(PRINT_INFO* pi, std::vector<uint8_t>* stream) {
    stream->clear();
    HGLOBAL block = ConvertPrintBitmap(pi);
    if (!block) return pi->nErrorCode ? pi->nErrorCode : PRINTERR_NO_DATA;
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
    // The bytes are copied while the block is locked; the block is freed here, so the caller owns
    // only the vector.
    stream->assign(bytes, bytes + pi->cbData);
    GlobalUnlock(block);
    GlobalFree(block);
    return 0;
}

int AppendPrintStream(Label& label, const PRINTER_SETUP& printer, std::vector<uint8_t>* stream) {
    PRINT_INFO pi;
    FillPrintJob(label, printer, 1, &pi);
    HBITMAP bitmap = RenderLabel(label);
    if (!bitmap) return PRINTERR_NO_DATA;
    SetPrintInfoBitmap(&pi, bitmap);
    // ConvertJob clears its output, so a separate vector protects earlier prints in *stream. On an
    // error it stays empty and nothing is appended.
    std::vector<uint8_t> one;
    const int error = ConvertJob(&pi, &one);
    DeleteObject(bitmap);
    stream->insert(stream->end(), one.begin(), one.end());
    return error;
}
