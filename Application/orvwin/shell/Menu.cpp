/*
 * Builds the main menu from static tables of ids and keeps the recent libraries at the end of the
 * library submenu. BuildMainMenu has to run first: it stores the submenu's handle and the number
 * of its fixed items, which the other library functions share. Positions below that number belong
 * to the fixed commands, those from it on to the recent list. The list comes from the
 * configuration, but a chosen entry's path is read back from the menu text, so the code that
 * writes this text and the code that parses it must change together.
 */
#include "Menu.h"

#include <cwchar>
#include <string>

#include "CommandIds.h"
#include "ContactRecord.h"
#include "Settings.h"

#include "orvutil.h"

namespace {

#define SEP \
    { MF_SEPARATOR, 0 }
#define ITEM(id) \
    { MF_STRING, id }

// The order counts: File is position 0, Edit 1 and Object 3 for the code that adds submenus here
// and in MainFrame.cpp, and for OnInitMenuPopup. A new popup ahead of one of these shifts the
// numbers.
const MENU_TABLE_ITEM kBar[] = {ITEM(IDS_MENU_FILE),   ITEM(IDS_MENU_EDIT),    ITEM(IDS_MENU_FORMATS),
                                ITEM(IDS_MENU_OBJECT), ITEM(IDS_MENU_OPTIONS), ITEM(IDS_MENU_HELP)};
const MENU_TABLE_ITEM kFile[] = {ITEM(ID_FILE_NEW),
                                 ITEM(ID_FILE_OPEN),
                                 ITEM(ID_FILE_SAVE),
                                 ITEM(ID_FILE_SAVE_AS),
                                 ITEM(ID_FILE_FIND),
                                 ITEM(ID_FILE_MAINTENANCE),
                                 SEP,
                                 ITEM(ID_FILE_CONTACT),
                                 ITEM(ID_FILE_PROPERTIES),
                                 SEP,
                                 ITEM(IDS_MENU_LIBRARY),
                                 SEP,
                                 ITEM(ID_FILE_PRINT),
                                 ITEM(ID_FILE_PRINT_SELECTED),
                                 ITEM(ID_FILE_MERGE_PRINT),
                                 SEP,
                                 ITEM(ID_FILE_PRINTER_SETUP),
                                 ITEM(ID_FILE_PRINT_MANAGER),
                                 SEP,
                                 ITEM(ID_FILE_EXIT)};
const MENU_TABLE_ITEM kLibrary[] = {ITEM(ID_LIBRARY_OPEN),
                                    SEP,
                                    ITEM(ID_LIBRARY_IMPORT),
                                    ITEM(ID_LIBRARY_EXPORT),
                                    SEP,
                                    ITEM(ID_LIBRARY_CATEGORY_NAMES),
                                    ITEM(ID_LIBRARY_ASSIGN_CATEGORIES)};
// Insert Field must stay last, because OnInitMenuPopup enables or greys the last item by its
// position.
const MENU_TABLE_ITEM kEdit[] = {ITEM(ID_EDIT_UNDO),         SEP,
                                 ITEM(ID_EDIT_CUT),          ITEM(ID_EDIT_COPY),
                                 ITEM(ID_EDIT_PASTE),        ITEM(ID_EDIT_SELECT_ALL),
                                 ITEM(ID_EDIT_DELETE),       SEP,
                                 ITEM(IDS_MENU_INSERT_FIELD)};
const MENU_TABLE_ITEM kFormats[] = {ITEM(ID_FORMAT_APPLY), ITEM(ID_FORMAT_SAVE), ITEM(ID_FORMAT_DELETE)};
const MENU_TABLE_ITEM kObject[] = {ITEM(IDS_MENU_INSERT_OBJECT), ITEM(ID_OBJECT_DELETE), ITEM(ID_OBJECT_PROPERTIES),
                                   SEP, ITEM(ID_OBJECT_OUTLINES)};
const MENU_TABLE_ITEM kInsert[] = {ITEM(ID_INSERT_TEXT),    ITEM(ID_INSERT_ADDRESS),        ITEM(ID_INSERT_PICTURE),
                                   ITEM(ID_INSERT_BARCODE), ITEM(ID_INSERT_RETURN_ADDRESS), ITEM(ID_INSERT_FRAME)};
const MENU_TABLE_ITEM kOptions[] = {ITEM(ID_OPTIONS), ITEM(ID_OPTIONS_ADD_LABEL_TYPE),
                                    ITEM(ID_OPTIONS_DEFAULT_PROPERTIES)};
const MENU_TABLE_ITEM kHelp[] = {ITEM(ID_HELP_TOPICS),   SEP, ITEM(ID_HELP_GETTING_STARTED),
                                 ITEM(ID_HELP_WEB_SITE), SEP, ITEM(ID_HELP_ABOUT)};

#define COUNT(t) static_cast<int>(sizeof(t) / sizeof((t)[0]))

// The library submenu's own items (with the reorganise command once it is
// added); the recent list (a separator and up to five entries) follows them.
int g_fixedItems = COUNT(kLibrary);

// Serves only as a sign that a main menu exists; the recent list is changed through g_library.
HMENU g_bar = nullptr;
HMENU g_library = nullptr;

}  // namespace

HMENU LibrarySubmenu() { return g_library; }

// The bar's items go in before the popups, which are attached to them by id, and the File popup
// before the library submenu that goes inside it.
HMENU BuildMainMenu() {
    HMENU bar = CreateMenu();
    AppendMenuTable(bar, kBar, COUNT(kBar));
    BuildPopupMenu(bar, IDS_MENU_FILE, kFile, COUNT(kFile));
    BuildPopupMenu(bar, IDS_MENU_EDIT, kEdit, COUNT(kEdit));
    BuildPopupMenu(bar, IDS_MENU_FORMATS, kFormats, COUNT(kFormats));
    BuildPopupMenu(bar, IDS_MENU_OBJECT, kObject, COUNT(kObject));
    BuildPopupMenu(bar, IDS_MENU_OPTIONS, kOptions, COUNT(kOptions));
    BuildPopupMenu(bar, IDS_MENU_HELP, kHelp, COUNT(kHelp));
    g_library = BuildPopupSubMenu(bar, 0, IDS_MENU_LIBRARY, kLibrary, COUNT(kLibrary));
    g_fixedItems = COUNT(kLibrary);
    g_bar = bar;
    // Needs g_library and the reset g_fixedItems: without the submenu it would return at once and
    // the recent list would be missing.
    RebuildLibraryMruMenu(bar);
    return bar;
}

// The reorganise command goes among the library's own items, ahead of the
// recent list, so that rebuilding the list never removes it.
void AddReorganiseItem() {
    if (!g_library) return;
    wchar_t text[ORV_STRING_BUFFER_CHARS];
    GetResourceStringEx(ID_LIBRARY_REORGANISE, text, ORV_STRING_BUFFER_CHARS);
    // With the 7 items of kLibrary the separator goes to position 7 and the command to 8. A recent
    // list already there moves down to start at 9, which is the new g_fixedItems.
    InsertMenuW(g_library, g_fixedItems, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    InsertMenuW(g_library, g_fixedItems + 1, MF_BYPOSITION | MF_STRING, ID_LIBRARY_REORGANISE, text);
    g_fixedItems += 2;
}

HMENU BuildObjectSubmenu(HMENU bar) {
    return BuildPopupSubMenu(bar, 3, IDS_MENU_INSERT_OBJECT, kInsert, COUNT(kInsert));
}

void RebuildLibraryMruMenu(HMENU menu) {
    if (!menu && !g_bar) return;
    if (!g_library) return;
    // Six positions cover the separator and five entries, 12 down to 7 with 7 fixed items. Going
    // downwards keeps the positions still to be deleted from shifting; where the list is shorter,
    // DeleteMenu just fails.
    for (int pos = g_fixedItems + 5; pos >= g_fixedItems; --pos) DeleteMenu(g_library, pos, MF_BYPOSITION);
    void* config = XmlConfigOpen(nullptr);
    if (!config) return;
    XmlConfigRead(config, nullptr);
    int shown = 0;
    for (int key = 1; key <= 5; ++key) {
        wchar_t name[4], path[ORV_MAX_PATH] = {};
        _snwprintf(name, 4, L"%d", key);
        GetKdiConfigStringEx(config, L"LibraryMRU", name, path, ORV_MAX_PATH);
        // Unused keys and libraries that are gone take no number in the menu.
        if (!path[0] || !FileExists(path)) continue;
        // The separator comes with the first entry, so an empty list leaves none at the submenu's
        // end.
        if (shown++ == 0) AppendMenuW(g_library, MF_SEPARATOR, 0, nullptr);
        wchar_t text[ORV_MAX_PATH + 8];
        _snwprintf(text, ORV_MAX_PATH + 7, L"&%d %s", shown, path);
        text[ORV_MAX_PATH + 7] = 0;
        // The id follows the key, the visible number the count: with key 2 missing, key 3 reads
        // "&2" but has the id ID_LIBRARY_RECENT_1 + 2.
        AppendMenuW(g_library, MF_STRING, ID_LIBRARY_RECENT_1 + key - 1, text);
    }
    XmlConfigClose(config);
}

// Leaves path empty when it returns false. The item is looked up by id, so its place in the list
// does not matter.
bool GetLibraryMruPath(int id, wchar_t* path) {
    path[0] = 0;
    if (!g_library) return false;
    wchar_t text[ORV_MAX_PATH + 8] = {};
    if (GetMenuStringW(g_library, id, text, ORV_MAX_PATH + 8, MF_BYCOMMAND) <= 0) return false;
    // The first blank ends the number, as in "&2 C:\My Labels\a", so blanks inside the path are
    // kept.
    const wchar_t* blank = wcschr(text, L' ');
    if (!blank || !blank[1]) return false;
    wcsncpy(path, blank + 1, MAX_PATH - 1);
    path[MAX_PATH - 1] = 0;
    return true;
}

// The caller owns the menu returned until it is attached to another one; it is null when it could
// not be created.
HMENU BuildPhoneMenu(const ContactRecord* contact, const GENERAL& gen) {
    HMENU phone = CreatePopupMenu();
    if (!phone) return nullptr;
    for (int slot = 0; slot < CONTACT_PHONE_ENTRIES; ++slot) {
        const wchar_t* own = contact ? contact->phone[slot][PHONE_LABEL] : nullptr;
        std::wstring text = own ? own : L"";
        // The length is limited to 32 so that a label filling its field without a terminator is
        // not read past its end.
        if (text.empty()) text.assign(gen.szPhoneLabel[slot], wcsnlen(gen.szPhoneLabel[slot], 32));
        // A slot without a name is skipped but keeps its id: with slot 1 unnamed, slot 2 is still
        // ID_INSERT_PHONE_FIRST + 2.
        if (!text.empty()) AppendMenuW(phone, MF_STRING, ID_INSERT_PHONE_FIRST + slot, text.c_str());
    }
    AppendMenuW(phone, MF_SEPARATOR, 0, nullptr);
    for (int i = 0; i < 5; ++i) AppendMenuW(phone, MF_STRING, ID_INSERT_OTHER_FIRST + i, gen.szOtherName[i]);
    return phone;
}
