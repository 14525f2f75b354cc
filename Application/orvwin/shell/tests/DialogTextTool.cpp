// Measures texts in the designer's dialog templates as the language modules
// fill them: each template of the program is made into a dialog (hidden, its
// controls as the template has them, in its own font), each listed control
// is given its text in English and in German, and every text that does not
// fit its control is said.
//   dialog_text_tool.exe PROGRAM ROWS-FILE
// ROWS-FILE holds a line "TEMPLATE CONTROL STRING" per text (numbers; string
// 0: the template's own text). Prints "misfit LANG TEMPLATE CONTROL: why" for
// each text that does not fit, "missing TEMPLATE CONTROL" for a control the
// template lacks, and "checked N" at the end. Exit 0 done, 1 a file or module
// could not be read, 2 usage.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "OrvTest.h"
#include "TextFit.h"

namespace {

struct Row {
    int control, string;
};

INT_PTR CALLBACK Quiet(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The template as a dialog to look at: a hidden popup whatever it was (a
// property page is a child), whose controls a class missing here does not
// keep from being made.
HWND MakeDialog(HMODULE program, int id) {
    HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(id), reinterpret_cast<LPCWSTR>(RT_DIALOG));
    HGLOBAL loaded = found ? LoadResource(program, found) : nullptr;
    const BYTE* bytes = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    const DWORD size = found ? SizeofResource(program, found) : 0;
    if (!bytes || size < 26) return nullptr;
    std::vector<BYTE> copy(bytes, bytes + size);
    // DLGTEMPLATEEX: dlgVer 1, signature 0xFFFF, then helpID, exStyle, style.
    const bool extended = copy[0] == 1 && copy[1] == 0 && copy[2] == 0xFF && copy[3] == 0xFF;
    DWORD* style = reinterpret_cast<DWORD*>(copy.data() + (extended ? 12 : 0));
    *style = (*style & ~(WS_CHILD | WS_VISIBLE | DS_CONTROL)) | WS_POPUP | DS_NOFAILCREATE;
    return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(copy.data()),
                                      nullptr, Quiet, 0);
}

std::wstring ModuleText(HMODULE module, int id) {
    const wchar_t* text = nullptr;
    const int n = LoadStringW(module, static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0);
    return n > 0 ? std::wstring(text, static_cast<size_t>(n)) : std::wstring();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        fwprintf(stderr, L"usage: dialog_text_tool PROGRAM ROWS-FILE\n");
        return 2;
    }
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    const DWORD asData = LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;
    HMODULE program = LoadLibraryExW(argv[1], nullptr, asData);
    const struct {
        const wchar_t* name;
        HMODULE module;
    } languages[] = {{L"ENU", LoadLibraryExW((orvtest::ProgramDir() + L"ORV32ENU.DLL").c_str(), nullptr, asData)},
                     {L"DEU", LoadLibraryExW((orvtest::ProgramDir() + L"ORV32DEU.DLL").c_str(), nullptr, asData)}};
    FILE* in = _wfopen(argv[2], L"r");
    if (!program || !languages[0].module || !languages[1].module || !in) {
        fwprintf(stderr, L"cannot read the program, a language module or the rows\n");
        return 1;
    }
    std::map<int, std::vector<Row>> rows;
    int dialog = 0, control = 0, string = 0;
    while (fscanf(in, "%d %d %d", &dialog, &control, &string) == 3) rows[dialog].push_back(Row{control, string});
    fclose(in);

    const textfit::Fonts fonts;
    int checked = 0;
    for (const auto& [id, texts] : rows) {
        HWND made = MakeDialog(program, id);
        if (!made) {
            printf("missing %d 0\n", id);
            continue;
        }
        // Visible for the measure (controls hidden by their template stay
        // hidden), far from the screen.
        SetWindowPos(made, nullptr, -30000, -30000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(made, SW_SHOWNA);
        for (const Row& row : texts) {
            HWND item = GetDlgItem(made, row.control);
            if (!item) {
                printf("missing %d %d\n", id, row.control);
                continue;
            }
            const std::wstring own = ui::WindowText(item);
            const HFONT font = reinterpret_cast<HFONT>(SendMessageW(item, WM_GETFONT, 0, 0));
            for (const auto& language : languages) {
                const std::wstring text = row.string ? ModuleText(language.module, row.string) : own;
                SetWindowTextW(item, text.c_str());
                const std::wstring why = textfit::Misfit(fonts, font, item);
                if (!why.empty())
                    printf("misfit %s %d %d: %s\n", orvtest::Narrow(language.name).c_str(), id, row.control,
                           orvtest::Narrow(why).c_str());
                ++checked;
            }
        }
        DestroyWindow(made);
    }
    printf("checked %d\n", checked);
    return 0;
}
