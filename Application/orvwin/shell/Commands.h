// Menu and accelerator commands of the main window, each routed to the
// module that does the work.
#pragma once
#include <windows.h>

typedef void (*CommandHandler)(HWND main, int id);

// A range of command ids and the handler that takes them.
struct CommandRoute {
    int first, last;
    const wchar_t* name;  // the handler's name, for the log
    CommandHandler handler;
};

// The route of a command id; null when no module takes it.
const CommandRoute* FindCommandRoute(int id);
// Every route, ended by a row with first 0.
const CommandRoute* CommandRoutes();

void OnMainCommand(HWND main, int id, HWND control, int notification);
