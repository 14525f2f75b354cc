// ORVLM.DLL: the language monitor the spooler loads for the suite's printers.
#include <windows.h>
#include <winsplp.h>

#include "LanguageMonitor.h"
#include "LmLog.h"
#include "Spooler.h"

namespace {

HMODULE g_module = nullptr;
constexpr DWORD kUnloadPause = 2500;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        // The log lock goes with the library: a thread still writing a line
        // gets a moment to finish first.
        if (orvlm::LogLockInUse()) Sleep(kUnloadPause);
    }
    return TRUE;
}

extern "C" LPMONITOR2 WINAPI InitializePrintMonitor2(PMONITORINIT init, PHANDLE monitor) {
    return orvlm::InitializeMonitor(init, monitor, orvlm::SystemSpooler(), g_module);
}
