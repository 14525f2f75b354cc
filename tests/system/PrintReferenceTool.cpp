// Stores the labels the print scenarios print, as a user would have designed
// them before, in a library (it arranges a test; what a print should look
// like is each test's own).
//   print_reference_tool.exe --store-serial LIBRARY LABEL
// stores a label whose bar code is numbered on (Code 128 "SN-###", from 100
// by 1) inside a frame;
//   print_reference_tool.exe --store-barcode LIBRARY LABEL INCHES [TEXT]
// stores a label with a Code 128 bar code INCHES wide (a third of the
// printable height high, centred) holding TEXT (none when not given);
// --store-barcode-format does the same as a format of the library;
//   print_reference_tool.exe --store-label LIBRARY LABEL OBJECT...
// stores a label of those objects, each "KIND:LEFT,TOP,RIGHT,BOTTOM:DATA"
// with its rectangle in dots of the printable area: KIND address (DATA its
// lines, "|" between them), code128, ean13, datamatrix (DATA the bar-code
// text) or picture (DATA an image file).
// The label takes label type 1 and the installed default printer's
// resolution. Exit 0 stored; 1 no printer, label type or library; 2 usage;
// 3 storing failed.
#include <cstdio>
#include <string>

#include "Barcode.h"
#include "Imaging.h"
#include "Library.h"
#include "OrvBoxRecorder.h"
#include "Picture.h"
#include "PrintRender.h"
#include "Text.h"
#include "orvutil.h"

namespace {

int StoreLabel(Label& label, const wchar_t* path, const wchar_t* name, int kind = LIBRARY_LABELS) {
    label.SetCurrentLabelName(name);
    Library library(path, kind);
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES ? !library.Create() : !library.Open(false)) return 1;
    if (!library.ReadIndex() || !library.WriteLabel(&label)) return 3;
    library.Close();
    return library.HasFailed() ? 3 : 0;
}

int StoreBarcodeLabel(Label& label, const wchar_t* path, const wchar_t* name, double inches, const wchar_t* text,
                      int kind) {
    const int width = static_cast<int>(inches * label.PrinterDotsPerMetre() * 0.0254 + 0.5);
    if (width < 1 || width > label.PrintWidth()) {
        fwprintf(stderr, L"%d dots do not fit the printable width of %d\n", width, label.PrintWidth());
        return 2;
    }
    const int left = (label.PrintWidth() - width) / 2, height = label.PrintHeight() / 3;
    RECT at = {left, height, left + width, 2 * height};
    auto* code = static_cast<BarcodeObject*>(label.AddObject(OBJ_BARCODE, &at));
    if (!code) return 3;
    code->Block()->kind = BCK_CODE128;
    code->SetDeviceRect(at);
    code->SetText(text);
    code->Recompute();
    return StoreLabel(label, path, name, kind);
}

int StoreLabelOf(Label& label, const wchar_t* path, const wchar_t* name, wchar_t** specs, int count) {
    for (int i = 0; i < count; ++i) {
        const std::wstring spec = specs[i];
        const size_t colon = spec.find(L':'), data = spec.find(L':', colon + 1);
        RECT at = {};
        if (colon == std::wstring::npos || data == std::wstring::npos ||
            swscanf(spec.c_str() + colon + 1, L"%ld,%ld,%ld,%ld", &at.left, &at.top, &at.right, &at.bottom) != 4)
            return 2;
        const std::wstring kind = spec.substr(0, colon), value = spec.substr(data + 1);
        const struct {
            const wchar_t* name;
            uint32_t code;
        } codes[] = {{L"code128", BCK_CODE128}, {L"ean13", BCK_EAN13}, {L"datamatrix", BCK_DATAMATRIX}};
        LabelObject* object = nullptr;
        if (kind == L"address") {
            object = label.AddObject(OBJ_ADDRESS_TEXT, &at);
            std::wstring lines = value;
            for (wchar_t& c : lines)
                if (c == L'|') c = L'\r';
            if (object) object->ReplaceText(lines.c_str());
        } else if (kind == L"picture") {
            object = label.AddObject(OBJ_PICTURE, &at);
            HIMG image = OpenImageFile(value.c_str());
            if (!object || !image || !static_cast<PictureObject*>(object)->TakeImage(image, FALSE)) return 3;
        } else {
            for (const auto& c : codes)
                if (kind == c.name) {
                    auto* code = static_cast<BarcodeObject*>(label.AddObject(OBJ_BARCODE, &at));
                    if (!code) return 3;
                    code->Block()->kind = c.code;
                    code->SetText(value.c_str());
                    object = code;
                }
        }
        if (!object) return 2;
        object->SetDeviceRect(at);
        object->Recompute();
    }
    return StoreLabel(label, path, name);
}

int StoreSerialLabel(Label& label, const wchar_t* path, const wchar_t* name) {
    label.AddObject(OBJ_FRAME, nullptr);
    RECT at = {label.PrintWidth() / 8, label.PrintHeight() / 4, label.PrintWidth() * 7 / 8,
               label.PrintHeight() * 3 / 4};
    auto* code = static_cast<BarcodeObject*>(label.AddObject(OBJ_BARCODE, &at));
    if (!code) return 3;
    BARCODE_PROPS* b = code->Block();
    b->kind = BCK_CODE128;
    wcscpy(b->replace, L"###");
    b->number = 100;
    b->increment = 1;
    b->digits = 3;
    b->serialOn = 1;
    code->SetText(L"SN-###");
    code->Recompute();
    return StoreLabel(label, path, name);
}

int Run(int argc, wchar_t** argv) {
    const bool serial = argc == 4 && wcscmp(argv[1], L"--store-serial") == 0;
    const bool format = (argc == 5 || argc == 6) && wcscmp(argv[1], L"--store-barcode-format") == 0;
    const bool barcode = format || ((argc == 5 || argc == 6) && wcscmp(argv[1], L"--store-barcode") == 0);
    const bool objects = argc >= 5 && wcscmp(argv[1], L"--store-label") == 0;
    if (!serial && !barcode && !objects) {
        fwprintf(stderr,
                 L"usage: print_reference_tool --store-serial LIBRARY LABEL\n"
                 L"       print_reference_tool --store-barcode[-format] LIBRARY LABEL INCHES [TEXT]\n"
                 L"       print_reference_tool --store-label LIBRARY LABEL KIND:L,T,R,B:DATA...\n");
        return 2;
    }
    ++argv;
    PRINTER_SETUP printer;
    LABEL_DATA type;
    if (!DefaultPrinter(&printer) || !CatalogueType(1, &type)) {
        fwprintf(stderr, L"no printer or no label type 1 installed\n");
        return 1;
    }
    ToolShell shell(printer);
    shell.SetLibraryPath(argv[1]);
    Label label(&shell, &type, false);
    if (label.Header().nOrientation != 0) {
        // Stored labels are designed across the label, whatever orientation
        // the designer last turned a label to.
        label.Header().nOrientation = 0;
        if (!label.SetLabelType(&type)) return 3;
    }
    if (serial) return StoreSerialLabel(label, argv[1], argv[2]);
    if (barcode)
        return StoreBarcodeLabel(label, argv[1], argv[2], _wtof(argv[3]), argc == 6 ? argv[4] : L"",
                                 format ? LIBRARY_FORMATS : LIBRARY_LABELS);
    return StoreLabelOf(label, argv[1], argv[2], argv + 3, argc - 4);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // A message box is reported, never waited on.
    OrvBoxRecorder boxes;
    const int rc = Run(argc, argv);
    for (size_t i = 0; i < boxes.size(); ++i) fwprintf(stderr, L"box %d: %ls\n", boxes[i].id, boxes[i].text.c_str());
    return rc;
}
