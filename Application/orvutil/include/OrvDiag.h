// Part of orvutil.h; include that header, not this one.
// Diagnostic log: "OrvError.log" (FATAL and ERROR, always) and "OrvDebug.log"
// (every level while bit ORV_DIAG_DEBUG of the registry switch is set), both in
// the public data folder.
#pragma once

#define ORV_DIAG_KEY L"Software\\Kaltrix\\Orvane Printer\\ORV32\\"
#define ORV_DIAG_VALUE L"Diagnostic"
#define ORV_DIAG_DEBUG 0x1000

// One line at the function's level; formats are wide printf formats (%s is a
// wide string). A message is cut at 799 characters.
void ORVCAPI _DiagFatal(const wchar_t* format, ...);
void ORVCAPI _DiagError(const wchar_t* format, ...);
void ORVCAPI _DiagWarning(const wchar_t* format, ...);
void ORVCAPI _DiagInfo(const wchar_t* format, ...);
void ORVCAPI _DiagDebug(const wchar_t* format, ...);
void ORVCAPI _DebugMessage(const wchar_t* format, ...);

// Source position shown by the calling thread's next debug-log line.
void ORVAPI SetDebugLocus(const char* sourceFile, int line);
void ORVAPI GetDiagSettings(void);
void ORVAPI SuppressDiagnosticMessages(int suppress, DWORD* saved);
void ORVAPI SetDiagInfo(const wchar_t* text, int value);
void ORVAPI DiagShowModuleLoadPathEx(HINSTANCE module, int loading, const wchar_t* version);
void ORVAPI DiagShowModuleLoadPath(HINSTANCE module, int loading);
// "[n] " and the system's text for the thread's last error. buf NULL or cch 0:
// a per-thread buffer of 400 characters.
wchar_t* ORVAPI GetLastErrorDebugString(wchar_t* buf, DWORD cch);

// Log calls with the caller's source position.
#define ORV_FATAL(...) (SetDebugLocus(__FILE__, __LINE__), _DiagFatal(__VA_ARGS__))
#define ORV_ERROR(...) (SetDebugLocus(__FILE__, __LINE__), _DiagError(__VA_ARGS__))
#define ORV_WARN(...) (SetDebugLocus(__FILE__, __LINE__), _DiagWarning(__VA_ARGS__))
#define ORV_INFO(...) (SetDebugLocus(__FILE__, __LINE__), _DiagInfo(__VA_ARGS__))
#define ORV_DEBUG(...) (SetDebugLocus(__FILE__, __LINE__), _DebugMessage(__VA_ARGS__))
