// The one road from a label document to the printer.
#pragma once
#include <windows.h>

class Label;

// Prints copies (1..999) of the label; owner is the window of any prompt.
// Failures are shown to the user; nothing is reported as printed that was not.
void DoPrintLabel(HWND owner, Label* label, int copies);
