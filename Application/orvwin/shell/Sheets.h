// Templates of the Options sheet's General page and the Add Label Type
// dialog (Sheets.rc); their controls share the suite's numbering.
#pragma once

#include "ShellDialogs.h"

#define IDD_ADD_LABEL_TYPE 11900
#define IDD_GENERAL_OPTIONS_PAGE 12700
