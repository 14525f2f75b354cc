// Windows side of the text objects' host check.
//   store <library> <name>: a label with a formatted text (first paragraph
//     bold, 20 points) and an address text (third paragraph right-aligned,
//     postal bar code below, its contact record parsed) stored in the labels
//     and in the formats collection of a new library; prints the dump.
//   dump <library> <name>: the stored label read back and dumped.
// A dump line per text object: "object <slot> kind=<k> props=<cbProps>
// text=<escaped plain text>".
#include <windows.h>

#include <cstdio>
#include <string>

#include "ObjectTestKit.h"
#include "Text.h"
#include "TextTestKit.h"

namespace {

std::string Escape(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s) {
        if (c >= 32 && c < 127 && c != L'\\') {
            out += static_cast<char>(c);
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

std::string Dump(Label& label) {
    std::string out;
    for (int slot = 0; slot < LABEL_OBJECT_SLOTS; ++slot) {
        LabelObject* o = label.At(slot);
        if (!o) continue;
        char head[96];
        std::snprintf(head, sizeof head, "object %d kind=%d props=%u text=", slot, o->Kind(), o->PropsSize());
        out += head + Escape(o->GetText(4000)) + "\n";
    }
    return out;
}

int Store(const wchar_t* path, const wchar_t* name) {
    TestCatalogue catalogue;
    DocumentShell shell;
    shell.SetLibraryPath(path);
    LoadLanguageStrings(&shell, 7500, 7560);
    {
        Library create(path, 0);
        if (!create.Create()) return 2;
    }
    Label label(&shell, nullptr, false);
    TextObject* free = AddTextObject(label, OBJ_FORMAT_TEXT, RECT{10, 10, 300, 120}, L"Hello\r\nWorld");
    TextObject* address = AddTextObject(label, OBJ_ADDRESS_TEXT, RECT{10, 130, 380, 330},
                                        L"Ann Lee\r\n1234 Main St\r\nSpringfield IL 62704-1234");
    if (!free || !address) return 3;
    free->Editor()->SelectParagraph(0);
    free->Editor()->SetStyle(1, FALSE);
    free->Editor()->SetFontSize(20);
    address->Editor()->SelectParagraph(2);
    address->Editor()->SetAlignment(EDIT_ALIGN_RIGHT);
    address->Block()->barcodePosition = 2;
    address->HandleMessage(0, OBJMSG_PREPARE_PRINT);
    address->Recompute();
    CopyTextField(label.Header().szName, LIBRARY_NAME_CHARS, name);
    for (int collection : {0, 1}) {
        Library lib(path, collection);
        if (!lib.Open(false) || !lib.WriteLabel(&label)) return 4;
        lib.Close();
        if (lib.HasFailed()) return 5;
    }
    std::fputs(Dump(label).c_str(), stdout);
    return 0;
}

int DumpStored(const wchar_t* path, const wchar_t* name) {
    TestCatalogue catalogue;
    DocumentShell shell;
    shell.SetLibraryPath(path);
    Label label(&shell, nullptr, false);
    Library lib(path, 0);
    if (!lib.Open(true) || !lib.ReadLabel(name, &label)) return 6;
    std::fputs(Dump(label).c_str(), stdout);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (!LoadImagingForTests()) return 1;
    if (argc == 4 && std::wstring(argv[1]) == L"store") return Store(argv[2], argv[3]);
    if (argc == 4 && std::wstring(argv[1]) == L"dump") return DumpStored(argv[2], argv[3]);
    std::fputs("usage: orvwin_text_tool store|dump <library> <name>\n", stderr);
    return 9;
}
