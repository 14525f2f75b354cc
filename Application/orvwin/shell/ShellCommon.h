// What the shell's commands and dialogs share: the shell they were bound to,
// the language module, a text object's editor, a label dialog's context and
// the test that a file opens exclusively.
#pragma once
#include <windows.h>

class LabelObject;
class ShellServices;
class TextEditor;
struct LabelDialogContext;

// The shell the library and format commands are bound to; before that (and
// after an unbinding) one that shows nothing.
ShellServices& Shell();
// The language module the program loaded (texts and pictures); the program
// itself when it bound none.
HINSTANCE LanguageModule();
// The editor of a text object; null for other kinds and for null.
TextEditor* EditorOf(LabelObject* object);
// The context a label dialog was given (its DWLP_USER).
LabelDialogContext* ContextOf(HWND dialog);
// Whether the file opens for reading with no sharing: false for a missing
// file and for one another program holds. error (may be null) receives the
// reason of a failure, 0 on success.
bool OpensExclusively(const wchar_t* path, DWORD* error = nullptr);
