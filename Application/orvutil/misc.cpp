// Process-wide base of the library: load and unload.
#include "orvutil.h"

static HINSTANCE g_ownInstance;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_ownInstance = instance;
    return TRUE;
}
