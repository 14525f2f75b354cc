// ORVCAP32.DLL: the capture library. It carries captured text, an address
// block or CSV data to the label designer as DDE commands, and keeps the
// capture settings under the configuration element "OrvCap".
//
// One header for the library and every caller: the capture tray program
// links it; the Office add-in loads "orvcap32.dll" and looks the exports up
// by name, through the pointer types below. Every export is __stdcall
// (ORVCAP32API), exported under its plain name; texts are UTF-16 unless
// said otherwise.
#pragma once
#include <windows.h>

#ifndef ORVCAP32API
#define ORVCAP32API __stdcall
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The designer's DDE service and the topic the library asks for.
#define ORVCAP_DDE_SERVICE L"Kalto_ORV_Server"
#define ORVCAP_DDE_TOPIC L"label"

// ---- DDE conversation (one per process at a time, no lock) -------------

// Opens a conversation with the designer; starts ORVWIN.EXE from the program
// folder when nobody answers and waits up to 100 x 50 ms for it.
// 1 open, 0 not.
int ORVCAP32API CapBeginDDE(void);
// One execute of the command (terminator included, time-out 1 s).
// 1 when the designer processed it, or has it and is still at it after the
// time-out; 0 when it refused or no conversation is open.
int ORVCAP32API CapExecuteDDE(const wchar_t* command);
// Ends the conversation and DDE; safe in any state. Always 1.
int ORVCAP32API CapEndDDE(void);

// ---- captures: one conversation each --------------------------------------

// "[settext("text")]", every double quote of the text doubled. 1 when the
// designer processed it (or still works at it); 0 when no memory, no
// conversation or refused (CapLastResult tells which).
int ORVCAP32API CaptureText(const wchar_t* text);
// The address block that FindAddress picks from the text ("AddressCount",
// "CountryMask"), sent as "[settext("line<LF>line<LF>")]". 1 when an address
// was found and the designer processed it, 0 otherwise (no address: no
// conversation is opened).
int ORVCAP32API CaptureAddress(const wchar_t* text);
// "[ImportCSVData("Options=<options><CR><LF>csv")]", the CSV text as given.
// 1 when the designer processed it, 0 otherwise.
int ORVCAP32API CaptureData(const wchar_t* csv, int options);

// Why the last command of this process (an execute, a capture) ended as it
// did; the results above say only whether the designer took it. Busy: a
// window of the designer's is open (a dialog, a menu, the grid) or a drag
// is under way, and the user closes that window and captures again; or
// another program uses the designer (another client's command or
// conversation, a print it waits for), and the user tries again in a
// moment. CapBusyText tells which.
#define ORVCAP_RESULT_PROCESSED 0      // the designer processed it
#define ORVCAP_RESULT_NOT_PROCESSED 1  // it answered "not processed" (no text object, an unknown command)
#define ORVCAP_RESULT_BUSY 2           // it refused as busy
#define ORVCAP_RESULT_NO_DESIGNER 3    // no conversation: no designer answered or could be started
#define ORVCAP_RESULT_NO_ANSWER 4      // sent, no answer within the time-out: the designer is still at it
#define ORVCAP_RESULT_NOT_SENT 5       // nothing sent: no memory, or no address found in the text
#define ORVCAP_RESULT_TOO_LARGE 6      // nothing sent: the command is larger than DDE carries (ORVCAP_DDE_MAX_BYTES)
#define ORVCAP_RESULT_NOT_CARRIED 7    // nothing sent: characters above U+00FF, which DDE does not carry unchanged
// The largest command sent, in bytes with its terminator. The system's DDE
// ends the designer's side near 2 MiB (1,955,136 bytes went, 2,355,014 did
// not): a command is kept well under that; larger data goes by a file.
#define ORVCAP_DDE_MAX_BYTES (1024 * 1024)
int ORVCAP32API CapLastResult(void);
// What the user can do about the last command refused as busy, in the
// user's language (the language module beside the library): close the
// designer's window that is open, or try again in a moment. At most size - 1
// characters and a terminator; returns the text's length, 0 when the last
// command was not refused as busy or no language module was found.
int ORVCAP32API CapBusyText(wchar_t* buffer, int size);
// What the user can do about the last command that was not sent because
// DDE cannot carry it (too large, or characters the road would change), in
// the user's language: import the data from a file. As CapBusyText; 0 when
// the last command was not refused so.
int ORVCAP32API CapNotSentText(wchar_t* buffer, int size);
// Brings the designer's main window forward (restored when minimised), and
// a window of the designer's open over it (a dialog, the grid) in front of
// it. 1 when there is a designer, 0 when none runs.
int ORVCAP32API CapShowDesigner(void);

// ---- settings: the element "OrvCap" of the configuration file --------------
// Every call reads the file, and a set writes it back. The Ex forms work on
// the key "OrvCap" TAB section, where section is "attribute TAB value".

int ORVCAP32API CapGetLong(const wchar_t* name, int defaultValue);
// Nonzero when stored, 0 when the file could not be read or written.
int ORVCAP32API CapSetLong(const wchar_t* name, int value);
// 1 when the value exists: up to size - 1 characters go to buffer, the rest
// of its size characters are zeros. 0 when absent (buffer untouched).
int ORVCAP32API CapGetString(const wchar_t* name, wchar_t* buffer, int size);
int ORVCAP32API CapSetString(const wchar_t* name, const wchar_t* text);
int ORVCAP32API CapGetLongEx(const wchar_t* section, const wchar_t* name, int defaultValue);
int ORVCAP32API CapSetLongEx(const wchar_t* section, const wchar_t* name, int value);
int ORVCAP32API CapGetStringEx(const wchar_t* section, const wchar_t* name, wchar_t* buffer, int size);
int ORVCAP32API CapSetStringEx(const wchar_t* section, const wchar_t* name, const wchar_t* text);

// ---- diagnostics -----------------------------------------------------------

// Reads the diagnostic switches again in the calling process.
void ORVCAP32API CapGetDiagSettings(void);
// One log line of the text as it stands (a percent sign stays one) at level
// 1 FATAL, 2 ERROR, 3 WARN, 4 INFO, 5 DEBUG, shown with the source file (ANSI)
// and line; any other level writes nothing.
void ORVCAP32API CapDiagMessage(const char* sourceFile, int line, int level, const wchar_t* text);

// ---- for callers that look the exports up by name --------------------------

typedef int(ORVCAP32API* PFN_CaptureText)(const wchar_t* text);
typedef int(ORVCAP32API* PFN_CaptureAddress)(const wchar_t* text);
typedef int(ORVCAP32API* PFN_CaptureData)(const wchar_t* csv, int options);
typedef int(ORVCAP32API* PFN_CapGetLongEx)(const wchar_t* section, const wchar_t* name, int defaultValue);
typedef int(ORVCAP32API* PFN_CapSetLongEx)(const wchar_t* section, const wchar_t* name, int value);
typedef void(ORVCAP32API* PFN_CapGetDiagSettings)(void);
typedef void(ORVCAP32API* PFN_CapDiagMessage)(const char* sourceFile, int line, int level, const wchar_t* text);
typedef int(ORVCAP32API* PFN_CapLastResult)(void);
typedef int(ORVCAP32API* PFN_CapShowDesigner)(void);
typedef int(ORVCAP32API* PFN_CapBusyText)(wchar_t* buffer, int size);
typedef int(ORVCAP32API* PFN_CapNotSentText)(wchar_t* buffer, int size);

#ifdef __cplusplus
}
#endif
