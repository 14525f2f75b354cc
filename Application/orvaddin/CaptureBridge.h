// The bridge to the capture library. The add-in links nothing of the suite:
// what it sends to the designer, the bar positions it keeps and the
// diagnostic lines it writes all go through "orvcap32.dll" from the add-in's
// own folder, loaded at the first call and kept until the add-in disconnects:
// loading it for each call cost the host a thread-local slot and tens of
// milliseconds on its UI thread every time.
#pragma once
#include <windows.h>
#include <string>

namespace addin {

// The add-in's diagnostic flag word, from the REG_DWORD value of that name
// under HKEY_LOCAL_MACHINE "Software\Kaltrix\Orvane Printer\ORV32\" (0 when
// missing or of another size).
void ReadDiagFlags(const wchar_t* valueName);
void ClearDiagFlags();
bool IsDiagEnabled();  // bit 0x1000
// A value under HKEY_LOCAL_MACHINE into buffer (*size bytes; the size read
// comes back there); its type when asked.
[[nodiscard]] bool ReadMachineRegValue(const wchar_t* subKey, const wchar_t* valueName, void* buffer, DWORD* size, DWORD* type);

// fileName from the folder of the loaded "orvaddin.dll"; the one cached
// handle when there is one.
HMODULE LoadAddinFolderDll(const wchar_t* fileName);
HMODULE LoadCaptureDll();
// A connection keeps the library loaded from its first use until it ends
// (HoldCaptureDll at connection, UnloadCaptureDll at disconnection). Without
// a connection each call loads and frees it; in diagnostic mode it stays.
// It is never freed while a call is inside it.
void HoldCaptureDll();
void UnloadCaptureDll();

// The capture library for one burst of calls: loaded (or the cached handle)
// on construction; freed on destruction only as UnloadCaptureDll says.
class CaptureLibrary {
public:
    CaptureLibrary();
    ~CaptureLibrary();
    CaptureLibrary(const CaptureLibrary&) = delete;
    CaptureLibrary& operator=(const CaptureLibrary&) = delete;
    // The export, or null when the library or the export is missing.
    template <class Fn>
    Fn Export(const char* name) const {
        return module_ ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name))) : nullptr;
    }

private:
    HMODULE module_;
};

// One line to the suite's diagnostic logs (levels 1 fatal to 5 debug),
// formatted by the Microsoft printf rules (%s wide, %S ANSI) into at most
// 2047 characters. The callers write only in diagnostic mode (AddinLog).
void DiagLog(const char* source, int line, int level, const wchar_t* format, ...);

// A capture the designer refuses as busy is said in a message box, and the
// designer is brought forward.
void SendCaptureText(const std::wstring& text, bool address);
void SendCaptureData(const std::wstring& csv, int options);

// A message box over the host's window, from the add-in.
int AddinMessageBox(const std::wstring& text, const wchar_t* caption, UINT style);

}  // namespace addin

// A diagnostic line of the calling module (its kSource, ".\Name.cpp"),
// written only in diagnostic mode.
#define AddinLog(level, ...)                                                                 \
    do {                                                                                     \
        if (addin::IsDiagEnabled()) addin::DiagLog(kSource, __LINE__, (level), __VA_ARGS__); \
    } while (0)
