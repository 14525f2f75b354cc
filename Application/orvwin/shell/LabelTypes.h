// The Add Label Type dialog: a label-type code and a description become a
// new type of the label catalogue, which every program of the suite reads.
#pragma once
#include <windows.h>

#include <functional>

#include "orvutil.h"

// The message that refuses an entry.
enum { LABELTYPE_BAD_CODE = IDS_BAD_LABEL_TYPE_CODE, LABELTYPE_NO_DESCRIPTION = IDS_NEED_TYPE_DESCRIPTION };

// The type for a code (at most 20 characters) and a description (at most
// 64) as typed: the letter O (either case) in the code stands for the digit
// 0. 0 when the code decodes and the description is not empty, else the
// message that refuses them.
int PrepareNewLabelType(const wchar_t* code, const wchar_t* description, LABEL_DATA* out);

// The dialog's parameter (may be null): what runs after a type was added,
// the status bar's list of types being refilled.
struct AddLabelTypeContext {
    std::function<void()> typeAdded;
};

// Ends with 1 when a type was added, 0 on Cancel.
INT_PTR CALLBACK AddLabelTypeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
