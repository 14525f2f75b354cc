#include "Print.h"

#include "orvutil.h"

void DoPrintLabel(HWND, Label*, int copies) { ORV_DEBUG(L"Printing %d copies: not available\n", copies); }
