// Private helpers of OrvUtil shared by its modules. Not exported.
#pragma once
#include "orvutil.h"
#include <stdarg.h>
#include "OrvHandle.h"
#include "OrvLock.h"

// The library's one lock. Diagnostics and the configuration globals take it;
// it is recursive. Never hold it across a message box or a wait on another
// process: take what you need, leave, then show the box.
orv::CriticalSection& OrvLibraryLock();
struct OrvLockGuard : orv::LockGuard {
    OrvLockGuard() : orv::LockGuard(OrvLibraryLock()) {}
};

// A configuration store (XmlConfigOpen...) closed with XmlConfigClose.
using UniqueConfig = orv::UniqueHandle<orv::CloseWith<void*, XmlConfigClose>>;
// The store of a file (NULL: the default file), read once; *read (when
// given) gets XmlConfigRead's result. The store keeps the file's lock from
// the read until it writes or closes: close it before anything that may
// wait for another program.
UniqueConfig OpenConfigRead(const wchar_t* path, int* read = nullptr);

// A result buffer of the calling thread, zeroed at its first use and kept
// until the thread ends. key is the address of any static of the caller (one
// key, one buffer); bytes must be the same on every call with that key.
//   static char key; wchar_t* buf = (wchar_t*)OrvThreadBuffer(&key, 400 * 2);
void* OrvThreadBuffer(const void* key, size_t bytes);

// Diagnostic lines with a va_list (levels as in the log).
enum OrvLevel { ORV_LEVEL_FATAL, ORV_LEVEL_ERROR, ORV_LEVEL_WARN, ORV_LEVEL_INFO, ORV_LEVEL_DEBUG };
void OrvDiagV(OrvLevel level, const wchar_t* format, va_list args);
void OrvDiag(OrvLevel level, const wchar_t* format, ...);
// True while the debug log is on.
bool OrvDebugOn();

// Copies src into dst of cch characters, cutting; returns false when cut.
bool OrvCopy(wchar_t* dst, size_t cch, const wchar_t* src);

// The local language (the code of the first language module found), or "".
void OrvLocalLanguage(wchar_t* out, size_t cch);
// The three-letter language of the label catalogue's key (SetLabelTypesLanguage).
void OrvCatalogueLanguage(wchar_t* out, size_t cch);

