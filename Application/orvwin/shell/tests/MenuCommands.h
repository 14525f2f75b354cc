// The commands a user of the designer can send, read from what the designer
// shows: its menus as the shell builds them with the language module's texts,
// the context menus of the canvas and of every object kind, and the module's
// accelerator table. The route tests take their ids from here instead of
// from the route table they check.
#pragma once
#include <windows.h>

#include <set>

// Every command id of those menus and of the accelerators of language (set
// as OrvUtil's resource module meanwhile). The recent-library items come
// from five libraries put into the configuration for the while, the object
// items from a label whose every slot is taken, the phone items from a
// contact that names all four phones.
std::set<int> MenuAndKeyCommands(HMODULE language);
