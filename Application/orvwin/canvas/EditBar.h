// The text-edit toolbar: typeface and size boxes, three style buttons and
// four alignment buttons over the text editor of the selected text object.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "Orvedit.h"

class TextEditor;

enum {
    EDITBAR_TYPEFACE = 5001,
    EDITBAR_SIZE = 5002,
    EDITBAR_MIN_SIZE = 2,
    EDITBAR_MAX_SIZE = 300,
};

// The size a typed value gives (n: the value read, 0 when the field held no
// number): n limited to 2..300, or the remembered size for 0. *beep tells
// whether the result differs from what was typed.
int LimitTypedSize(int typed, int remembered, bool* beep);
// The leading decimal value of a text (blanks and a sign allowed); 0 when it
// has none.
int ReadSizeText(const wchar_t* text);

// One TrueType family: its faces as the text editor's font records.
struct TypefaceFamily {
    std::vector<EDIT_FONT> faces;
};
// The TrueType families of a device context (faces of other font types are
// left out); false when memory ran out (the families so far stay).
[[nodiscard]] bool BuildTypefaceTable(HDC dc, std::vector<TypefaceFamily>* families);

void CreateEditBar(HWND main);
void DestroyEditBar();
void LayoutEditBar();
void EnableEditBar(bool enable);
bool EditBarEnabled();
// Shows editor's format (null: the selected text object's editor); nothing
// while the toolbar is disabled or without an editor.
void UpdateEditBar(TextEditor* editor);
// An empty name or a size of 0 clears the box's selection.
void SetEditBarFont(const wchar_t* face, int points);
// 1 when the command was the toolbar's and a text object is selected.
int EditBarApplyTypeface(int id, HWND control, int notification);
HWND EditBarWindow();
