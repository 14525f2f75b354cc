// What the shell's commands and dialogs share.
#include "ShellCommon.h"

#include "LabelFileDialogs.h"
#include "LibraryCommands.h"
#include "OrvHandle.h"
#include "ShellServices.h"
#include "Text.h"

ShellServices& Shell() {
    // The binding is read on each call, so a later one takes effect at once. The static fallback
    // keeps the returned reference valid.
    static QuietShell quiet;
    return LibraryCommands().shell ? *LibraryCommands().shell : quiet;
}

HINSTANCE LanguageModule() {
    HINSTANCE module = LibraryCommands().languageModule ? LibraryCommands().languageModule() : nullptr;
    return module ? module : GetModuleHandleW(nullptr);
}

TextEditor* EditorOf(LabelObject* object) {
    auto* text = dynamic_cast<TextObject*>(object);
    return text ? text->Editor() : nullptr;
}

LabelDialogContext* ContextOf(HWND dialog) {
    return reinterpret_cast<LabelDialogContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

bool OpensExclusively(const wchar_t* path, DWORD* error) {
    // Share mode 0 makes the open fail while another handle has the file open for reading or
    // writing. The result describes this moment only.
    orv::UniqueFile file(CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (error) *error = file ? 0 : GetLastError();
    return file.valid();
}
