// Part of orvutil.h; include that header, not this one.
// Localised strings (by string id from the resource module) and message boxes.
#pragma once

// Sent (wParam 0, lParam 0) to the notify window just before an error box.
#define WM_MESSAGE_NOTIFY 1228

// Message flags: the kinds of box shown since the last ClearMessageFlags.
#define ORV_MSGFLAG_ERROR 1        // ErrorMessage
#define ORV_MSGFLAG_IOERROR 2      // IOErrorMessage
#define ORV_MSGFLAG_EXCLAMATION 4  // Exclamation
#define ORV_MSGFLAG_QUESTION 8     // Question
#define ORV_MSGFLAG_INFO 16        // InfoMessage

// Size of the shared string buffer and of formatted messages, in characters.
#define ORV_STRING_BUFFER_CHARS 400

// String ids (named in the language module's list).
#include "OrvStrings.h"

// The library settings these use (SetResourceModule, SetMainWindow,
// SetMessageWindow, SetNotifyWindow, SetMessageTitle) are in OrvBase.h.

// Strings. The functions that return the shared buffer (400 characters, one
// per thread) overwrite what an earlier call returned.
wchar_t* ORVAPI GetResourceStringEx(int id, wchar_t* buf, int cch);
wchar_t* ORVAPI GetResourceString(int id);
wchar_t* ORVCAPI GetFormattedResourceStringEx(int id, wchar_t* buf, int cch, ...);
wchar_t* ORVCAPI GetFormattedResourceString(int id, ...);
wchar_t* ORVAPI GetPackedResourceString(int id);

// Message boxes; the caption is the message title.
int ORVAPI DoMessageBox(const wchar_t* text, UINT type);
// For a program that shows no window (the configuration converter), set
// first thing: no box is shown; its text goes to the error log and it
// answers with its default button.
void ORVAPI SetUnattended(int on);
int ORVCAPI ErrorMessage(int id, ...);
int ORVCAPI IOErrorMessage(int id, ...);
int ORVCAPI Question(int id, ...);
int ORVCAPI Exclamation(int id, ...);
int ORVCAPI InfoMessage(int id, ...);
// An exclamation with OK and Cancel: IDOK or IDCANCEL.
int ORVCAPI ConfirmMessage(int id, ...);
int ORVAPI SpoolerErrorMessage(int notify, wchar_t* text);
int ORVAPI CheckMessageFlags(int mask);
void ORVAPI ClearMessageFlags(void);
int ORVAPI IsInMessageBox(void);

// Packed lists: items separated by '|'.
int ORVAPI PackString(wchar_t* list, wchar_t* item, int maxChars);
wchar_t* ORVAPI UnpackString(wchar_t* list);
