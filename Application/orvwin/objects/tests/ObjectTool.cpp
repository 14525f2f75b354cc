// Windows side of the objects' host checks.
//   barcodes <list> <folder>: one label per line of the list, each with one
//     bar-code object, printed copy by copy into PBM files for the decoders.
//     A line: name, dpi, kind, rotation, copies, text, then key=value
//     options (opt1, opt2, narrow, wide, serial=replace,number,increment,
//     digits,zeros, field<N>=value, phone<N>=label,number,area). Prints one
//     line per copy: "<pbm> valid=<0|1> text=<expanded, escaped>".
//   store <library> <name>: a label with a frame, two bar codes, a return
//     address and a contact record stored in a new library (with the return
//     address "Home"); prints the label's dump.
//   format <library> <name>: a format with an address text and a frame
//     stored in the library (made when there is none).
//   dump <library> <name>: the stored label read back and dumped.
//   picture <library> <name> <image> <dpi> <pbm>: a label with a picture of
//     the image file (imported, Floyd-Steinberg, one frame line) stored in
//     a new library at that printer resolution; printed into the PBM.
//   print <library> <name> <pbm> [dpi]: the label read from the library, printed
//     while the library stays open for reading (as printing selected labels
//     does); prints the dump and the return address's first line.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Barcode.h"
#include "Frame.h"
#include "Picture.h"
#include "RetAddr.h"
#include "Text.h"
#include "ObjectTestKit.h"
#include "TestText.h"

namespace {

std::vector<std::wstring> Split(const std::wstring& s, wchar_t sep) {
    std::vector<std::wstring> out;
    std::wstring cur;
    for (wchar_t c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// \\ and \xHH (one byte, Latin-1) in the list's texts.
std::wstring Unescape(const std::wstring& s) {
    std::wstring out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == L'\\' && i + 1 < s.size() && s[i + 1] == L'\\') {
            out += L'\\';
            ++i;
        } else if (s[i] == L'\\' && i + 3 < s.size() && s[i + 1] == L'x') {
            out += static_cast<wchar_t>(std::wcstoul(s.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string Escape(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s) {
        if (c == L'\\') {
            out += "\\\\";
        } else if (c < 32 || c >= 127) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int DrawBarcodes(const wchar_t* list, const std::wstring& folder) {
    std::wifstream in(list);
    if (!in) return 2;
    TestCatalogue catalogue;
    if (!LoadImagingForTests()) return 3;
    std::wstring line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        std::vector<std::wstring> f = Split(line, L'\t');
        if (f.size() < 6) continue;
        std::map<std::wstring, std::wstring> opts;
        for (size_t i = 6; i < f.size(); ++i) {
            size_t eq = f[i].find(L'=');
            if (eq != std::wstring::npos) opts[f[i].substr(0, eq)] = Unescape(f[i].substr(eq + 1));
        }
        const int dpi = std::stoi(f[1]), kind = std::stoi(f[2]), rotation = std::stoi(f[3]), copies = std::stoi(f[4]);
        DocumentShell shell;
        UsePrinter(&shell, dpi);
        LoadLanguageStrings(&shell, 7500, 7560);  // field names and phone labels
        Label label(&shell, nullptr, false);
        for (const auto& o : opts) {
            if (o.first.compare(0, 5, L"field") == 0) {
                label.EnsureContact()->SetField(std::stoi(o.first.substr(5)), o.second.c_str());
            } else if (o.first.compare(0, 5, L"phone") == 0) {
                std::vector<std::wstring> p = Split(o.second, L',');
                ContactRecord* c = label.EnsureContact();
                int entry = std::stoi(o.first.substr(5));
                for (int part = 0; part < 3 && part < static_cast<int>(p.size()); ++part)
                    CopyTextField(c->phone[entry][part], CONTACT_SHORT_CHARS, p[part].c_str());
            }
        }
        // The symbol's own size; turned by 90 or 270 degrees the object is
        // as wide as the symbol is high.
        const bool twoD = kind == BCK_PDF417 || kind == BCK_DATAMATRIX || kind == BCK_MAXICODE;
        const int scale = dpi >= 300 ? 3 : 2;
        int w = twoD ? 150 * scale : 180 * scale, h = twoD ? 150 * scale : 60 * scale;
        if (rotation & 1) std::swap(w, h);
        RECT dots = {20, 20, 20 + w, 20 + h};
        BarcodeObject* object = static_cast<BarcodeObject*>(label.AddObject(OBJ_BARCODE, &dots));
        if (!object) return 4;
        object->SetDeviceRect(dots);  // the size of the test's, not the default bar height
        BARCODE_PROPS* b = object->Block();
        b->kind = static_cast<uint32_t>(kind);
        b->rotation = static_cast<uint32_t>(rotation);
        int index = BarClass::Get2DIndex(kind);
        if (index >= 0 && opts.count(L"opt1")) b->option1[index] = std::stoul(opts[L"opt1"]);
        if (index >= 0 && opts.count(L"opt2")) b->option2[index] = std::stoul(opts[L"opt2"]);
        if (opts.count(L"narrow")) b->narrow = std::stoul(opts[L"narrow"]);
        if (opts.count(L"wide")) b->wide = std::stoul(opts[L"wide"]);
        if (opts.count(L"serial")) {
            std::vector<std::wstring> s = Split(opts[L"serial"], L',');
            CopyTextField(b->replace, 16, s[0].c_str());
            b->number = std::stoul(s[1]);
            b->increment = std::stoi(s[2]);
            b->digits = std::stoi(s[3]);
            b->leadingZeros = std::stoul(s[4]);
            b->serialOn = 1;
        }
        object->SetText(Unescape(f[5]).c_str());
        object->Recompute();
        for (int copy = 0; copy < copies; ++copy) {
            std::wstring expanded = object->ExpandedText();
            bool valid = object->Valid();
            orv::MonoBitmap page;
            if (!PrintLabel(&label, &page)) return 5;
            std::wstring path = folder + L"\\" + f[0] + L"_" + std::to_wstring(copy) + L".pbm";
            page.WritePbm(path);
            std::printf("%s valid=%d text=%s\n", orvtest::Narrow(path).c_str(), valid ? 1 : 0, Escape(expanded).c_str());
        }
        std::fflush(stdout);
    }
    return 0;
}

// A text dump of a label: the header, the contact record and every object's
// header, block and text, as two processes compare them.
std::string Dump(Label& label) {
    std::ostringstream out;
    const LabelHeader& h = label.Header();
    out << "name=" << orvtest::Narrow(h.szName) << " type=" << orvtest::Narrow(h.szTypeCode) << " desc=" << orvtest::Narrow(h.szTypeName)
        << " flags=" << (h.dwFlags & ~1u) << " categories=" << h.dwCategories << " density=" << h.nDensity
        << " copies=" << h.nCopies << " orientation=" << h.nOrientation << " fold=" << h.fFoldOver
        << " own=" << h.fOwnDensity << " icon=" << h.nFormatIcon << " typeid=" << h.nTypeId
        << " created=" << h.dwCreated << " modified=" << h.dwModified << "\n";
    if (ContactRecord* c = label.Contact()) {
        out << "contact";
        for (int i = 0; i < CONTACT_ADDRESS_FIELDS; ++i) out << " [" << orvtest::Narrow(c->address[i]) << "]";
        for (int i = 0; i < CONTACT_PHONE_ENTRIES; ++i)
            out << " (" << orvtest::Narrow(c->phone[i][0]) << "|" << orvtest::Narrow(c->phone[i][1]) << "|" << orvtest::Narrow(c->phone[i][2]) << ")";
        out << "\n";
    }
    for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot) {
        LabelObject* o = label.At(slot);
        if (!o) continue;
        const ObjectHeader& oh = o->Header();
        out << "object " << slot << " kind=" << oh.nKind << " props=" << oh.cbProps << " text=" << oh.cbText
            << " rect=" << oh.left << "," << oh.top << "," << oh.right << "," << oh.bottom << " slot=" << oh.nSlot
            << " device=" << o->device.left << "," << o->device.top << "," << o->device.right << "," << o->device.bottom
            << " block=";
        for (uint32_t i = 0; i < o->PropsSize(); ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", o->Props()[i]);
            out << hex;
        }
        out << " text=" << Escape(o->GetText(BARCODE_TEXT_CHARS)) << "\n";
    }
    return out.str();
}

int Store(const wchar_t* path, const wchar_t* name) {
    TestCatalogue catalogue;
    DocumentShell shell;
    shell.SetLibraryPath(path);
    LoadLanguageStrings(&shell, 7500, 7560);
    {
        Library addresses(path, 2);
        if (!addresses.Create() || !addresses.ReadIndex() ||
            !addresses.WriteRetAddr(L"Home", L"Kaltrix Ltd\r\n1 Harbour Road\r\nPortby"))
            return 2;
    }
    Label label(&shell, nullptr, false);
    label.Header().dwCategories = 0x5;
    label.Header().nCopies = 3;
    label.Header().nDensity = -2;
    label.Header().fOwnDensity = 1;
    ContactRecord* contact = label.EnsureContact();
    contact->SetField(CF_FIRST_NAME, L"Ann");
    contact->SetField(CF_LAST_NAME, L"Lee");
    contact->SetField(CF_CITY, L"Springfield");
    auto* frame = static_cast<FrameObject*>(label.AddObject(OBJ_FRAME, nullptr));
    frame->Frame()->type = 7;
    frame->Frame()->sides = FRAME_SIDE_TOP | FRAME_SIDE_BOTTOM;
    RECT linear = {40, 200, 400, 320}, square = {420, 150, 620, 350};
    auto* code = static_cast<BarcodeObject*>(label.AddObject(OBJ_BARCODE, &linear));
    code->SetDeviceRect(linear);
    code->Block()->kind = BCK_CODE128;
    code->SetText(
        L"\x00AB"
        L"First Name\x00BB-\x00AB"
        L"Last Name\x00BB");
    code->Recompute();
    auto* matrix = static_cast<BarcodeObject*>(label.AddObject(OBJ_BARCODE, &square));
    matrix->SetDeviceRect(square);
    matrix->Block()->kind = BCK_DATAMATRIX;
    matrix->Block()->rotation = 1;
    matrix->SetText(L"Stored label 42");
    matrix->Recompute();
    auto* address = static_cast<ReturnAddressObject*>(label.AddObject(OBJ_RETURN_ADDRESS, nullptr));
    CopyTextField(address->Block()->name, RETADDR_NAME_CHARS, L"Home");
    address->Block()->firstBold = 1;
    CopyTextField(label.Header().szName, LIBRARY_NAME_CHARS, name);
    Library lib(path, 0);
    if (!lib.Open(false) || !lib.WriteLabel(&label)) return 3;
    lib.Close();
    if (lib.HasFailed()) return 4;
    std::fputs(Dump(label).c_str(), stdout);
    return 0;
}

int StoreFormat(const wchar_t* path, const wchar_t* name) {
    TestCatalogue catalogue;
    DocumentShell shell;
    shell.SetLibraryPath(path);
    LoadLanguageStrings(&shell, 7500, 7560);
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
        Library labels(path, 0);
        if (!labels.Create() || !labels.ReadIndex()) return 2;
    }
    Label label(&shell, nullptr, false);
    label.Clear(false);
    label.AddObject(OBJ_ADDRESS_TEXT, nullptr);
    auto* frame = static_cast<FrameObject*>(label.AddObject(OBJ_FRAME, nullptr));
    frame->Frame()->type = 7;
    CopyTextField(label.Header().szName, LIBRARY_NAME_CHARS, name);
    Library formats(path, LIBRARY_FORMATS);
    if (!formats.Open(false) || !formats.WriteLabel(&label)) return 3;
    formats.Close();
    return formats.HasFailed() ? 4 : 0;
}

// Reads a stored label as loading it into the designer does: into a
// cleared label, then the type from its header and every object recomputed.
bool Load(Library* lib, const wchar_t* name, Label* label) {
    if (!lib->ReadLabel(name, label)) return false;
    label->SetLabelType(nullptr);
    for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot)
        if (LabelObject* o = label->At(slot)) o->Recompute();
    return true;
}

int DumpStored(const wchar_t* path, const wchar_t* name) {
    TestCatalogue catalogue;
    DocumentShell shell;
    shell.SetLibraryPath(path);
    LoadLanguageStrings(&shell, 7500, 7560);
    Label label(&shell, nullptr, false);
    Library lib(path, 0);
    if (!lib.Open(true) || !Load(&lib, name, &label)) return 2;
    std::fputs(Dump(label).c_str(), stdout);
    return 0;
}

int PrintStored(const wchar_t* path, const wchar_t* name, const wchar_t* pbm, int dpi) {
    TestCatalogue catalogue;
    DocumentShell shell;
    UsePrinter(&shell, dpi);
    shell.SetLibraryPath(path);
    LoadLanguageStrings(&shell, 7500, 7560);
    Label label(&shell, nullptr, false);
    Library lib(path, 0);  // open for the whole print, as printing selected labels does
    if (!lib.Open(true) || !Load(&lib, name, &label)) return 2;
    orv::MonoBitmap page;
    if (!PrintLabel(&label, &page) || !page.WritePbm(pbm)) return 3;
    std::fputs(Dump(label).c_str(), stdout);
    for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot)
        if (LabelObject* o = label.At(slot))
            if (o->Kind() == OBJ_RETURN_ADDRESS)
                std::printf("return address: %s\n",
                            orvtest::Narrow(ReturnAddressLine(static_cast<ReturnAddressObject*>(o)->Block(), 0)).c_str());
    for (const auto& m : shell.messages) std::printf("message %d\n", m.id);
    for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot)
        if (LabelObject* o = label.At(slot))
            if (o->Kind() == OBJ_BARCODE)
                std::printf("bar code %d: %s valid=%d\n", slot,
                            Escape(static_cast<BarcodeObject*>(o)->ExpandedText()).c_str(),
                            static_cast<BarcodeObject*>(o)->Valid() ? 1 : 0);
    return 0;
}

int StorePicture(const wchar_t* path, const wchar_t* name, const wchar_t* image, int dpi, const wchar_t* pbm) {
    TestCatalogue catalogue;
    DocumentShell shell;
    UsePrinter(&shell, dpi);
    shell.SetLibraryPath(path);
    Label label(&shell, nullptr, false);
    RECT dots = {16, 24, 16 + label.PrintWidth() / 2, 24 + label.PrintHeight() / 3};
    auto* picture = static_cast<PictureObject*>(label.AddObject(OBJ_PICTURE, &dots));
    if (!picture) return 2;
    CopyTextField(picture->Block()->path, MAX_PATH, image);
    picture->Block()->dither = 2;
    picture->Block()->frameStyle = 1;
    if (!picture->TakeImage(OpenImageFile(image), TRUE)) return 3;
    CopyTextField(label.Header().szName, LIBRARY_NAME_CHARS, name);
    {
        Library lib(path, 0);
        if (!lib.Create() || !lib.ReadIndex() || !lib.WriteLabel(&label)) return 4;
    }
    orv::MonoBitmap page;
    if (!PrintLabel(&label, &page) || !page.WritePbm(pbm)) return 5;
    std::fputs(Dump(label).c_str(), stdout);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 4 && std::wcscmp(argv[1], L"barcodes") == 0) return DrawBarcodes(argv[2], argv[3]);
    if (!LoadImagingForTests()) return 9;
    // The language module's texts, as the designer's start-up loads them
    // (the settings' default typeface among them).
    SetResourceModule(LoadLibraryExW(L"ORV32ENU.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (argc >= 4 && std::wcscmp(argv[1], L"store") == 0) return Store(argv[2], argv[3]);
    if (argc >= 4 && std::wcscmp(argv[1], L"format") == 0) return StoreFormat(argv[2], argv[3]);
    if (argc >= 4 && std::wcscmp(argv[1], L"dump") == 0) return DumpStored(argv[2], argv[3]);
    if (argc >= 7 && std::wcscmp(argv[1], L"picture") == 0)
        return StorePicture(argv[2], argv[3], argv[4], std::stoi(argv[5]), argv[6]);
    if (argc >= 5 && std::wcscmp(argv[1], L"print") == 0)
        return PrintStored(argv[2], argv[3], argv[4], argc >= 6 ? std::stoi(argv[5]) : 203);
    std::fprintf(stderr, "usage: orvwin_object_tool barcodes|store|format|dump|picture|print ...\n");
    return 1;
}
