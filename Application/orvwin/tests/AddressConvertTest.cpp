#include "OrvTest.h"
#include "Addrcvt.h"
