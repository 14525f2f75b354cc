// Part of orvutil.h; include that header, not this one.
// Library state, standard folders, file builds, modules and programs.
#pragma once

#include "OrvVersion.h"

// Version text of the library itself.
#define ORVUTIL_VERSION_TEXT ORV_VERSION_TEXT

// Paths handed out by this family hold at most ORV_MAX_PATH characters with
// the terminator; longer results are cut. Output buffers must hold that many.
#define ORV_MAX_PATH 260

// Library settings.
HINSTANCE ORVAPI SetResourceModule(HINSTANCE module);
HWND ORVAPI SetMainWindow(HWND window);
HWND ORVAPI SetMessageWindow(HWND window);
HWND ORVAPI SetNotifyWindow(HWND window);
void ORVAPI SetMessageTitle(wchar_t* caption);  // at most 79 characters kept
// Start time of the program, "yyMMddhhmmsscc" (14 digits), fixed at load.
wchar_t* ORVAPI GetProgramStartTime(void);

// Standard folders: out = base\Orvane Printer\more (out: ORV_MAX_PATH
// characters). The first call of each creates base and base\Orvane Printer.
wchar_t* ORVAPI GetDocumentsPath(wchar_t* out, const wchar_t* more);
wchar_t* ORVAPI GetCommonDocumentsPath(wchar_t* out, const wchar_t* more);
wchar_t* ORVAPI GetPublicDataPath(wchar_t* out, const wchar_t* more);
wchar_t* ORVAPI GetPrivateDataPath(wchar_t* out, const wchar_t* more);
wchar_t* ORVAPI GetLogFilePath(wchar_t* out, const wchar_t* fileName);
// Folder of a module's file with a trailing backslash (a per-thread buffer);
// NULL returns the folder as last filled by any call.
wchar_t* ORVAPI GetExePath(HINSTANCE module);
// OrvUtil's own folder (the program folder) + fileName.
wchar_t* ORVAPI GetProgramPath(wchar_t* out, const wchar_t* fileName);
int ORVAPI FileExists(const wchar_t* path);

// Builds: the last part of a file's version (6.9.1.386 -> 386).
void ORVAPI SetMinDllBuild(DWORD build);
DWORD ORVAPI GetFileBuild(const wchar_t* path);
int ORVAPI CheckFileBuild(const wchar_t* path, int minBuild, int maxBuild, int showMessage, int allowNoVersion);
int ORVAPI CheckModuleBuild(const wchar_t* moduleName, int minBuild, int maxBuild, int showMessage);

// Modules. out: ORV_MAX_PATH characters; lang: a buffer of at least 8
// characters (it receives the code found) or NULL.
int ORVAPI GetLocalFileName(wchar_t* out, const wchar_t* dir, const wchar_t* base, wchar_t* lang, const wchar_t* ext);
int ORVAPI GetLocalFileNameEx(wchar_t* out, const wchar_t* reserved, const wchar_t* base, wchar_t* lang,
                              const wchar_t* ext, DWORD reserved2);
HINSTANCE ORVAPI LoadLocalLibrary(wchar_t* lang, const wchar_t* base, const wchar_t* dir, HINSTANCE fallback);
int ORVAPI LoadDLL(HINSTANCE* out, const wchar_t* name, STD_PATH where, int showErrors);

// Programs.
int ORVAPI RunApp(const wchar_t* path, const wchar_t* cmdLine, int wait, DWORD* exitCode, HANDLE* process,
                  STARTUPINFOW* si);
int ORVAPI RunKaltoApp(const wchar_t* fileName, DWORD build, int wait, HANDLE* process);
int ORVAPI RunRegisteredApp(const wchar_t* fileName);
int ORVAPI RunRegisteredAppEx(const wchar_t* fileName, DWORD build, int wait, HANDLE* process);
int ORVAPI StartProcess(const wchar_t* path, DWORD startupFlags, WORD showWindow);
