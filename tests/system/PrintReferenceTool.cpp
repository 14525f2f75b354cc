// The designer's own render of a label stored in a library, converted for the
// installed default printer as the print path converts it: the reference
// that a label printed from the designer is compared with.
//   print_reference_tool.exe LIBRARY LABEL STREAM-FILE [COPIES]
// writes the streams of COPIES prints (1 when not given; serial numbers
// advance from one to the next as they do when printing);
//   print_reference_tool.exe --store-serial LIBRARY LABEL
// stores a label whose bar code is numbered on (Code 128 "SN-###", from 100
// by 1) in the library, as a user would have designed it;
//   print_reference_tool.exe --store-barcode LIBRARY LABEL INCHES [TEXT]
// stores a label with a Code 128 bar code INCHES wide (a third of the
// printable height high, centred) holding TEXT (none when not given);
// --store-barcode-format does the same as a format of the library;
//   print_reference_tool.exe --store-label LIBRARY LABEL OBJECT...
// stores a label of those objects, each "KIND:LEFT,TOP,RIGHT,BOTTOM:DATA"
// with its rectangle in dots of the printable area: KIND address (DATA its
// lines, "|" between them), code128, ean13, datamatrix (DATA the bar-code
// text) or picture (DATA an image file);
//   print_reference_tool.exe --bitmap LIBRARY LABEL PBM-FILE
// writes the label drawn for print (the printable area as the label lies on
// the canvas) as a PBM file;
//   print_reference_tool.exe --geometry LIBRARY LABEL
// prints "geometry WIDTH HEIGHT ORIGIN-X ORIGIN-Y DIVISOR" of a stored label
// in dots (the whole label, where its printable area starts, and the
// screen's divisor on this display);
//   print_reference_tool.exe --new-label TEXT-FILE STREAM-FILE
// writes the stream of the label the designer starts with, its address text
// set to the text of TEXT-FILE (UTF-16) as a capture sets it.
// Exit 0 done; 1 no printer, library or label; 2 usage; 3 render, conversion
// or storing failed. Prints the model, the resolution and the stream size.
#include <cstdio>
#include <vector>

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

// The label drawn for print as a binary PBM file (1 is black).
bool WriteBitmap(Label& label, const wchar_t* path) {
    HBITMAP drawn = RenderLabel(label);
    if (!drawn) return false;
    const int w = label.PrintWidth(), h = label.PrintHeight(), stride = (w + 31) / 32 * 4;
    struct {
        BITMAPINFOHEADER head;
        RGBQUAD colours[2];
    } info = {};
    info.head = {sizeof info.head, w, -h, 1, 1, BI_RGB};
    std::vector<uint8_t> rows(static_cast<size_t>(stride) * h);
    HDC dc = CreateCompatibleDC(nullptr);
    const bool read =
        GetDIBits(dc, drawn, 0, h, rows.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS) == h;
    DeleteDC(dc);
    DeleteObject(drawn);
    FILE* out = read ? _wfopen(path, L"wb") : nullptr;
    if (!out) return false;
    fprintf(out, "P4\n%d %d\n", w, h);
    // Colour 0 is black in a monochrome bitmap's DIB.
    const bool zeroBlack = info.colours[0].rgbRed == 0;
    bool written = true;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < (w + 7) / 8; ++x) {
            const uint8_t b = rows[static_cast<size_t>(y) * stride + x];
            written = written && fputc(zeroBlack ? static_cast<uint8_t>(~b) : b, out) != EOF;
        }
    return fclose(out) == 0 && written;
}

bool WriteStream(const wchar_t* path, const std::vector<uint8_t>& stream) {
    FILE* out = _wfopen(path, L"wb");
    if (!out) return false;
    const bool written = fwrite(stream.data(), 1, stream.size(), out) == stream.size();
    return fclose(out) == 0 && written;
}

int RenderNewLabel(ToolShell& shell, const LABEL_DATA& type, const PRINTER_SETUP& printer, const wchar_t* textFile,
                   const wchar_t* streamFile) {
    std::wstring text;
    if (FILE* in = _wfopen(textFile, L"rb")) {
        wchar_t c;
        while (fread(&c, sizeof c, 1, in) == 1) text += c;
        fclose(in);
    } else {
        return 1;
    }
    Label label(&shell, &type, true);
    label.Clear(true);
    auto* address = static_cast<TextObject*>(label.FindAddressText());
    if (!address) return 3;
    address->Editor()->SetText(text.c_str());
    address->RenderText();
    address->HandleMessage(0, OBJMSG_COMMIT);
    std::vector<uint8_t> stream;
    if (int error = AppendPrintStream(label, printer, &stream)) {
        fwprintf(stderr, L"render or conversion failed: %d\n", error);
        return 3;
    }
    return WriteStream(streamFile, stream) ? 0 : 3;
}

int Run(int argc, wchar_t** argv) {
    const bool newLabel = argc == 4 && wcscmp(argv[1], L"--new-label") == 0;
    const bool geometry = argc == 4 && wcscmp(argv[1], L"--geometry") == 0;
    const bool bitmap = argc == 5 && wcscmp(argv[1], L"--bitmap") == 0;
    const bool serial = argc == 4 && wcscmp(argv[1], L"--store-serial") == 0;
    const bool format = (argc == 5 || argc == 6) && wcscmp(argv[1], L"--store-barcode-format") == 0;
    const bool barcode = format || ((argc == 5 || argc == 6) && wcscmp(argv[1], L"--store-barcode") == 0);
    const bool objects = argc >= 5 && wcscmp(argv[1], L"--store-label") == 0;
    const bool store = serial || barcode || objects;
    if (!store && !newLabel && !bitmap && argc != 4 && argc != 5) {
        fwprintf(stderr,
                 L"usage: print_reference_tool LIBRARY LABEL STREAM-FILE [COPIES]\n"
                 L"       print_reference_tool --store-serial LIBRARY LABEL\n"
                 L"       print_reference_tool --store-barcode[-format] LIBRARY LABEL INCHES [TEXT]\n"
                 L"       print_reference_tool --store-label LIBRARY LABEL KIND:L,T,R,B:DATA...\n"
                 L"       print_reference_tool --geometry LIBRARY LABEL\n"
                 L"       print_reference_tool --bitmap LIBRARY LABEL PBM-FILE\n"
                 L"       print_reference_tool --new-label TEXT-FILE STREAM-FILE\n");
        return 2;
    }
    if (store || geometry || bitmap) ++argv;
    PRINTER_SETUP printer;
    LABEL_DATA type;
    if (!DefaultPrinter(&printer) || !CatalogueType(1, &type)) {
        fwprintf(stderr, L"no printer or no label type 1 installed\n");
        return 1;
    }
    ToolShell shell(printer);
    if (newLabel) return RenderNewLabel(shell, type, printer, argv[2], argv[3]);
    shell.SetLibraryPath(argv[1]);
    Label label(&shell, &type, !store);
    if (store && label.Header().nOrientation != 0) {
        // Stored labels are designed across the label, whatever orientation
        // the designer last turned a label to.
        label.Header().nOrientation = 0;
        if (!label.SetLabelType(&type)) return 3;
    }
    if (serial) return StoreSerialLabel(label, argv[1], argv[2]);
    if (barcode)
        return StoreBarcodeLabel(label, argv[1], argv[2], _wtof(argv[3]), argc == 6 ? argv[4] : L"",
                                 format ? LIBRARY_FORMATS : LIBRARY_LABELS);
    if (objects) return StoreLabelOf(label, argv[1], argv[2], argv + 3, argc - 4);
    const int copies = argc == 5 ? _wtoi(argv[4]) : 1;
    Library library(argv[1], LIBRARY_LABELS);
    if (!library.Open(true) || !library.ReadIndex() || !library.ReadLabel(argv[2], &label)) {
        fwprintf(stderr, L"label '%ls' not found in %ls; it holds:", argv[2], argv[1]);
        for (int i = 0; i < library.Count(); ++i) fwprintf(stderr, L" '%ls'", library.Entry(i)->name);
        fwprintf(stderr, L"\n");
        return 1;
    }
    label.SetLabelType(nullptr);
    if (geometry) {
        const LabelGeometry& g = label.Geometry();
        wprintf(L"geometry %d %d %d %d %d\n", g.width, g.height, g.originX, g.originY, g.divisor);
        return 0;
    }
    if (bitmap) return WriteBitmap(label, argv[3]) ? 0 : 3;
    std::vector<uint8_t> stream;
    for (int copy = 0; copy < copies; ++copy)
        if (int error = AppendPrintStream(label, printer, &stream)) {
            fwprintf(stderr, L"render or conversion failed: %d\n", error);
            return 3;
        }
    if (!WriteStream(argv[3], stream)) return 3;
    wprintf(L"model 0x%X dpm %d objects %d printable %dx%d stream %u\n", printer.nPrinterType, printer.nDotsPerMetre,
            label.ObjectCount(), label.PrintWidth(), label.PrintHeight(), static_cast<unsigned>(stream.size()));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // A message box is reported, never waited on.
    OrvBoxRecorder boxes;
    const int rc = Run(argc, argv);
    for (size_t i = 0; i < boxes.size(); ++i) fwprintf(stderr, L"box %d: %ls\n", boxes[i].id, boxes[i].text.c_str());
    return rc;
}
