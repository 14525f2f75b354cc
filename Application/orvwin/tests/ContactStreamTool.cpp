/*
 * An empty program: it returns 0 at once, whatever its arguments.
 */
#include "Data.h"
int wmain() { return 0; }
