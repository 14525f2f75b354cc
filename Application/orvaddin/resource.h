// Resources of ORVADDIN.DLL.
#pragma once

#define IDS_PROJNAME 100
#define IDS_DESCRIPTION 102
#define IDS_FRIENDLYNAME 103
#define IDB_BUTTON_FACE 202
