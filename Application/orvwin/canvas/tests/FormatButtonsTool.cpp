// Works the format-button table of one label library, as the designer does,
// for checks that read the file with a reader of their own:
//   format_buttons_tool LIBRARY create
//   format_buttons_tool LIBRARY put INDEX NAME ICON   (a format put on a button)
//   format_buttons_tool LIBRARY forget NAME           (a format was deleted)
// Each run loads the table from the library first and prints it after
// ("INDEX ICON NAME" per entry). Exit code 0 done, 1 failed, 2 usage.
#include <cstdio>
#include <cwchar>

#include "FormatButtons.h"
#include "Library.h"
#include "ShellServices.h"

namespace {

// The library named on the command line is the current one.
class PathShell : public QuietShell {
public:
    explicit PathShell(const wchar_t* path) : path_(path) {}
    Library* OpenCurrentLibrary(int kind, bool readOnly) override {
        Library* library = new Library(path_, kind);
        if (library->Open(readOnly)) return library;
        delete library;
        return nullptr;
    }
    void CloseLibrary(Library* library) override { delete library; }

private:
    const wchar_t* path_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        fwprintf(stderr, L"usage: format_buttons_tool LIBRARY create|put|forget ...\n");
        return 2;
    }
    PathShell shell(argv[1]);
    FormatButtons buttons;
    const wchar_t* verb = argv[2];
    bool ok = false;
    if (wcscmp(verb, L"create") == 0 && argc == 3) {
        Library library(argv[1], 0);
        ok = library.Create() && buttons.Save(shell, &library, true);
    } else if (wcscmp(verb, L"put") == 0 && argc == 6) {
        ok = buttons.Load(shell, nullptr) &&
             buttons.Put(shell, _wtoi(argv[3]), argv[4], static_cast<uint32_t>(wcstoul(argv[5], nullptr, 0)));
    } else if (wcscmp(verb, L"forget") == 0 && argc == 4) {
        ok = buttons.Load(shell, nullptr) && buttons.Forget(shell, argv[3]);
    } else {
        fwprintf(stderr, L"usage: format_buttons_tool LIBRARY create|put|forget ...\n");
        return 2;
    }
    for (int i = 0; i < FORMAT_BUTTON_COUNT; ++i) {
        const FORMATBUTTON& e = buttons.Table().entry[i];
        wprintf(L"%d %u %ls\n", i, e.icon, e.name);
    }
    return ok ? 0 : 1;
}
