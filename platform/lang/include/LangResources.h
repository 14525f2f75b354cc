// Resources of the language modules besides their strings (resources.rc): the
// toolbar bitmaps and the insertion cursors. Purple (128, 0, 128) is the
// bitmaps' transparent colour.
#pragma once

#define IDB_TOOLS 21500      // the tools toolbar, cells of 22 x 20
#define IDB_TEXT_EDIT 21501  // the text-edit toolbar, cells of 22 x 20
#define IDB_PRINT 21502      // the print toolbar, cells of 33 x 30
#define IDB_FORMATS 21503    // the format icons, cells of 22 x 20; icon 0 is the empty button

// The insertion tool's cursor of an object kind is IDCUR_INSERT_BASE + kind.
#define IDCUR_INSERT_BASE 21600
#define IDCUR_INSERT_TEXT 21601
#define IDCUR_INSERT_ADDRESS 21602
#define IDCUR_INSERT_PICTURE 21603
#define IDCUR_INSERT_BARCODE 21604
#define IDCUR_INSERT_RETURN_ADDRESS 21606
#define IDCUR_INSERT_FRAME 21608
