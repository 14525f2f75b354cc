// The designer's command ids. A command with a menu text or a button tip is
// named where its text is, in the language module's list (ID_FILE_NEW,
// ID_TOOL_PRINT, ID_CONTEXT_DELETE, ...; platform/lang/strings.tsv): its
// menu item or button sends the id of its text. The commands without a text
// of their own are named here. The numbers never change: the language
// module's texts and accelerators carry them.
#pragma once

#include "OrvStrings.h"

enum {
    // The object items of the Object menu: a separator, then one item per
    // occupied slot (ID_SELECT_OBJECT_FIRST + slot).
    ID_OBJECT_MENU_SEPARATOR = 20300,
    ID_SELECT_OBJECT_FIRST = 20301,
    ID_SELECT_OBJECT_LAST = 20310,

    // The Insert Field menu: a placeholder of the field's name.
    ID_INSERT_FIELD_FIRST = 20341,  // .. 20352: contact fields 0..11, named from IDS_FIELD_TITLE on
    ID_INSERT_FIELD_LAST = 20352,
    ID_INSERT_PHONE_FIRST = 20361,  // .. 20364: phone entries 1..4
    ID_INSERT_PHONE_LAST = 20364,
    ID_INSERT_DATE_FIELD = 20370,   // named IDS_FIELD_DATE
    ID_INSERT_OTHER_FIRST = 20371,  // .. 20375: other-data names 1..5
    ID_INSERT_OTHER_LAST = 20375,

    // A context menu's edit command of an object kind is this + the kind.
    ID_CONTEXT_EDIT_KIND = 6310,
};

// The Insert commands (ID_INSERT_TEXT .. ID_INSERT_FRAME) are 4060 + the
// kind they add; the context menus' edit commands 6310 + the kind.
static_assert(ID_INSERT_FRAME - ID_INSERT_TEXT == 7, "one Insert command per kind 1..8");
static_assert(ID_CONTEXT_EDIT_KIND + 1 == ID_CONTEXT_EDIT_TEXT && ID_CONTEXT_EDIT_KIND + 8 == ID_CONTEXT_CHANGE_FRAME,
              "one edit command per kind 1..8");
inline int KindOfInsertCommand(int id) { return id - ID_INSERT_TEXT + 1; }
