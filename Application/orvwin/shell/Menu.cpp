#include "Menu.h"

#include <cwchar>
#include <string>

#include "Data.h"
#include "Settings.h"

#include "orvutil.h"

namespace {

#define SEP \
    { MF_SEPARATOR, 0 }
#define ITEM(id) \
    { MF_STRING, id }

const MENU_TABLE_ITEM kBar[] = {ITEM(6001), ITEM(6002), ITEM(6003), ITEM(6004), ITEM(6005), ITEM(6006)};
const MENU_TABLE_ITEM kFile[] = {ITEM(6020), ITEM(6021), ITEM(6022), ITEM(6023), ITEM(6034), ITEM(6024), SEP,
                                 ITEM(6025), ITEM(6026), SEP,        ITEM(6027), SEP,        ITEM(6028), ITEM(6029),
                                 ITEM(6030), SEP,        ITEM(6031), ITEM(6032), SEP,        ITEM(6033)};
const MENU_TABLE_ITEM kLibrary[] = {ITEM(6200), SEP, ITEM(6201), ITEM(6202), SEP, ITEM(6203), ITEM(6204)};
const MENU_TABLE_ITEM kEdit[] = {ITEM(6040), SEP,        ITEM(6042), ITEM(6043), ITEM(6044),
                                 ITEM(6045), ITEM(6046), SEP,        ITEM(6048)};
const MENU_TABLE_ITEM kFormats[] = {ITEM(6062), ITEM(6060), ITEM(6061)};
const MENU_TABLE_ITEM kObject[] = {ITEM(6080), ITEM(6081), ITEM(6082), SEP, ITEM(6083)};
const MENU_TABLE_ITEM kInsert[] = {ITEM(4061), ITEM(4062), ITEM(4063), ITEM(4064), ITEM(4066), ITEM(4068)};
const MENU_TABLE_ITEM kOptions[] = {ITEM(6100), ITEM(6101), ITEM(6102)};
const MENU_TABLE_ITEM kHelp[] = {ITEM(6120), SEP, ITEM(6122), ITEM(6123), SEP, ITEM(6121)};

#define COUNT(t) static_cast<int>(sizeof(t) / sizeof((t)[0]))

// The library submenu's own items; the recent list (a separator and up to
// five entries) follows them.
int g_fixedItems = COUNT(kLibrary);

HMENU g_bar = nullptr;
HMENU g_library = nullptr;

}  // namespace

HMENU LibrarySubmenu() { return g_library; }

HMENU BuildMainMenu() {
    HMENU bar = CreateMenu();
    AppendMenuTable(bar, kBar, COUNT(kBar));
    BuildPopupMenu(bar, 6001, kFile, COUNT(kFile));
    BuildPopupMenu(bar, 6002, kEdit, COUNT(kEdit));
    BuildPopupMenu(bar, 6003, kFormats, COUNT(kFormats));
    BuildPopupMenu(bar, 6004, kObject, COUNT(kObject));
    BuildPopupMenu(bar, 6005, kOptions, COUNT(kOptions));
    BuildPopupMenu(bar, 6006, kHelp, COUNT(kHelp));
    g_library = BuildPopupSubMenu(bar, 0, 6027, kLibrary, COUNT(kLibrary));
    g_bar = bar;
    RebuildLibraryMruMenu(bar);
    return bar;
}

// The reorganise command goes among the library's own items, ahead of the
// recent list, so that rebuilding the list never removes it.
void AddReorganiseItem() {
    if (!g_library) return;
    wchar_t text[ORV_STRING_BUFFER_CHARS];
    GetResourceStringEx(6205, text, ORV_STRING_BUFFER_CHARS);
    InsertMenuW(g_library, g_fixedItems, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    InsertMenuW(g_library, g_fixedItems + 1, MF_BYPOSITION | MF_STRING, 6205, text);
    g_fixedItems += 2;
}

HMENU BuildObjectSubmenu(HMENU bar) { return BuildPopupSubMenu(bar, 3, 6080, kInsert, COUNT(kInsert)); }

void RebuildLibraryMruMenu(HMENU menu) {
    if (!menu && !g_bar) return;
    if (!g_library) return;
    for (int pos = g_fixedItems + 5; pos >= g_fixedItems; --pos) DeleteMenu(g_library, pos, MF_BYPOSITION);
    void* config = XmlConfigOpen(nullptr);
    if (!config) return;
    XmlConfigRead(config, nullptr);
    int shown = 0;
    for (int key = 1; key <= 5; ++key) {
        wchar_t name[4], path[ORV_MAX_PATH] = {};
        _snwprintf(name, 4, L"%d", key);
        GetKdiConfigStringEx(config, L"LibraryMRU", name, path, ORV_MAX_PATH);
        if (!path[0] || !FileExists(path)) continue;
        if (shown++ == 0) AppendMenuW(g_library, MF_SEPARATOR, 0, nullptr);
        wchar_t text[ORV_MAX_PATH + 8];
        _snwprintf(text, ORV_MAX_PATH + 7, L"&%d %s", shown, path);
        text[ORV_MAX_PATH + 7] = 0;
        AppendMenuW(g_library, MF_STRING, 6211 + key - 1, text);
    }
    XmlConfigClose(config);
}

bool GetLibraryMruPath(int id, wchar_t* path) {
    path[0] = 0;
    if (!g_library) return false;
    wchar_t text[ORV_MAX_PATH + 8] = {};
    if (GetMenuStringW(g_library, id, text, ORV_MAX_PATH + 8, MF_BYCOMMAND) <= 0) return false;
    const wchar_t* blank = wcschr(text, L' ');
    if (!blank || !blank[1]) return false;
    wcsncpy(path, blank + 1, MAX_PATH - 1);
    path[MAX_PATH - 1] = 0;
    return true;
}

HMENU BuildPhoneMenu(const ContactRecord* contact, const GENERAL& gen) {
    HMENU phone = CreatePopupMenu();
    if (!phone) return nullptr;
    for (int slot = 0; slot < CONTACT_PHONE_ENTRIES; ++slot) {
        const wchar_t* own = contact ? contact->phone[slot][PHONE_LABEL] : nullptr;
        std::wstring text = own ? own : L"";
        if (text.empty()) text.assign(gen.szPhoneLabel[slot], wcsnlen(gen.szPhoneLabel[slot], 32));
        if (!text.empty()) AppendMenuW(phone, MF_STRING, 20361 + slot, text.c_str());
    }
    AppendMenuW(phone, MF_SEPARATOR, 0, nullptr);
    for (int i = 0; i < 5; ++i) AppendMenuW(phone, MF_STRING, 20371 + i, gen.szOtherName[i]);
    return phone;
}
