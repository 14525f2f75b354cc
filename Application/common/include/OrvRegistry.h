// Registry helpers shared by the programs that add and remove registry keys
// of their own.
#pragma once
#include <windows.h>

namespace orv {

// Deletes subKey of parent with everything below it: its first remaining
// sub-key, tree by tree, until none is left, then the key itself. The first
// failure ends it and is returned (a key that does not open: that result).
LONG DeleteRegKeyTree(HKEY parent, const wchar_t* subKey);

}
