/*
 * Gathers into one set the command ids that the designer's menus and accelerator keys can send.
 * MenuAndKeyCommands makes the given module the resource module, builds the main menu while
 * RecentLibraries fills the recent list, and walks it with AddItems. It then adds the context menu
 * rows through AddRows, the Object menu items of a full label and the accelerator table. Because
 * the result is a set, a command reachable from several places appears once. The previous resource
 * module is put back only at the end, after everything has been built.
 */
#include "MenuCommands.h"

#include <string>
#include <vector>

#include "ContactRecord.h"
#include "DocumentShell.h"
#include "EditWnd.h"
#include "Label.h"
#include "LabelObject.h"
#include "Menu.h"
#include "ObjectTestKit.h"
#include "OrvTest.h"
#include "orvutil.h"

namespace {

// The configuration keys run from "1" to this number. Filling and restoring both loop over it, so
// they touch the same keys.
const int kRecentLibraries = 5;

// Commands of a menu and its submenus; popups and separators send none.
void AddItems(HMENU menu, std::set<int>* ids) {
    // GetMenuItemCount gives -1 for a handle that is no menu, so the loop then adds nothing.
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            AddItems(sub, ids);
            continue;
        }
        // Windows reports 0 for a separator and -1 for an item that opens a submenu; neither is a
        // command.
        const UINT id = GetMenuItemID(menu, i);
        if (id != 0 && id != static_cast<UINT>(-1)) ids->insert(static_cast<int>(id));
    }
}

// The array has no length: it ends at the row whose flags are CONTEXT_MENU_END. A null array adds
// nothing, and rows with command 0 are passed over.
void AddRows(const ContextMenuRow* rows, std::set<int>* ids) {
    for (; rows && rows->flags != CONTEXT_MENU_END; ++rows)
        if (rows->command) ids->insert(static_cast<int>(rows->command));
}

// Five libraries that exist in the recent list while it lives; the list as
// it was afterwards.
class RecentLibraries {
public:
    RecentLibraries() {
        const std::wstring dir = orvtest::MakeTempDir(L"menu-commands");
        Change([&](void* config, const wchar_t* key, int n) {
            wchar_t old[ORV_MAX_PATH] = {};
            GetKdiConfigStringEx(config, L"LibraryMRU", key, old, ORV_MAX_PATH);
            kept_.push_back(old);
            const std::wstring path = dir + L"Recent" + std::to_wstring(n) + L".OVL";
            orvtest::WriteFileBytes(path, "x", 1);
            SetKdiConfigString(config, L"LibraryMRU", key, path.c_str());
        });
    }
    // Change visits the keys in the same order as in the constructor, so the old text of key "3"
    // is kept_[2].
    ~RecentLibraries() {
        Change([&](void* config, const wchar_t* key, int n) {
            SetKdiConfigString(config, L"LibraryMRU", key, kept_[n - 1].c_str());
        });
    }
    RecentLibraries(const RecentLibraries&) = delete;
    RecentLibraries& operator=(const RecentLibraries&) = delete;

private:
    template <typename F>
    static void Change(F change) {
        // The configuration is read once, handed to change for each key, and written once after
        // the last one.
        void* config = XmlConfigOpen(nullptr);
        if (!config) return;
        XmlConfigRead(config, nullptr);
        for (int n = 1; n <= kRecentLibraries; ++n) change(config, std::to_wstring(n).c_str(), n);
        XmlConfigWrite(config, nullptr);
        XmlConfigClose(config);
    }
    std::vector<std::wstring> kept_;
};

}  // namespace

std::set<int> MenuAndKeyCommands(HMODULE language) {
    std::set<int> ids;
    HINSTANCE before = SetResourceModule(language);
    {
        // The main menu as the designer's start-up builds it.
        RecentLibraries recent;
        HMENU bar = BuildMainMenu();
        AddReorganiseItem();
        BuildInsertFieldMenus(bar);
        BuildObjectSubmenu(bar);
        // More Fields becomes the phone submenu when the Edit popup opens:
        // here that of a contact that names every phone.
        GENERAL gen = {};
        for (auto& name : gen.szOtherName) CopyTextField(name, 32, L"Other");
        ContactRecord contact;
        for (int slot = 0; slot < CONTACT_PHONE_ENTRIES; ++slot)
            CopyTextField(contact.phone[slot][PHONE_LABEL], CONTACT_SHORT_CHARS, L"Phone");
        HMENU phone = BuildPhoneMenu(&contact, gen);
        // MF_POPUP hands the phone menu over to the bar, so DestroyMenu on the bar frees it too.
        ModifyMenuW(bar, IDS_MENU_MORE_FIELDS, MF_BYCOMMAND | MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(phone),
                    L"More Fields");
        AddItems(bar, &ids);
        DestroyMenu(bar);
    }

    // The context menus, and the Object menu's items of a full label.
    TestCatalogue catalogue;
    DocumentShell shell;
    Label label(&shell, nullptr, true);
    AddRows(CanvasContextMenu(), &ids);
    const int kinds[] = {OBJ_FORMAT_TEXT, OBJ_ADDRESS_TEXT, OBJ_PICTURE, OBJ_BARCODE, OBJ_RETURN_ADDRESS, OBJ_FRAME};
    for (int kind : kinds)
        if (LabelObject* object = label.AddObject(kind, nullptr)) AddRows(object->ContextMenu(nullptr), &ids);
    // Fills the slots left over from the loop above; AddObject returns null once none is free,
    // which ends the loop.
    while (label.AddObject(OBJ_FRAME, nullptr)) {}
    // The label must be full before this call, since shell.objectMenu is read straight afterwards.
    label.RebuildObjectMenu();
    for (const ObjectMenuItem& item : shell.objectMenu)
        if (item.command != ID_OBJECT_MENU_SEPARATOR) ids.insert(item.command);

    if (HACCEL keys = LoadAcceleratorsW(language, L"ORVAccel")) {
        ACCEL table[64];
        const int n = CopyAcceleratorTableW(keys, table, 64);
        for (int i = 0; i < n; ++i) ids.insert(table[i].cmd);
    }
    SetResourceModule(before);
    return ids;
}
