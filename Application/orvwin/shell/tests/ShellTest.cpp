// The shell's own parts, in process: switches, command routes, the recent
// library list of the menu and the progress dialog.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cwctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Commands.h"
#include "ContactRecord.h"
#include "DocumentShell.h"
#include "TransparentBitmap.h"
#include "EditWnd.h"
#include "Label.h"
#include "LabelObject.h"
#include "Menu.h"
#include "MenuCommands.h"
#include "ObjectTestKit.h"
#include "OrvTest.h"
#include "Orvwin.h"
#include "About.h"
#include "Progress.h"
#include "ProgressHost.h"
#include "Settings.h"
#include "orvutil.h"

using namespace orvtest;

namespace {

TEST(StartupSwitches, Table) {
    struct Case {
        std::vector<const wchar_t*> args;
        bool splash;
        const wchar_t* language;
        const wchar_t* user;
        const wchar_t* library;
    } cases[] = {
        {{}, true, L"", L"ORVWIN", L""},
        {{L"/nosplash"}, false, L"", L"ORVWIN", L""},
        {{L"/NOSPLASHX"}, true, L"", L"ORVWIN", L"/NOSPLASHX"},
        {{L"/lang=deu"}, true, L"deu", L"ORVWIN", L""},
        {{L"/LANG=FRAxx"}, true, L"FRA", L"ORVWIN", L""},
        {{L"/User=alice"}, true, L"", L"alice", L""},
        {{L"a.ovl", L"b.ovl"}, true, L"", L"ORVWIN", L"b.ovl"},
    };
    for (const Case& c : cases) {
        std::vector<wchar_t*> argv{const_cast<wchar_t*>(L"ORVWIN.EXE")};
        for (const wchar_t* a : c.args) argv.push_back(const_cast<wchar_t*>(a));
        StartupSwitches s;
        ParseStartupSwitches(static_cast<int>(argv.size()), argv.data(), &s);
        SCOPED_TRACE(c.args.empty() ? L"" : c.args[0]);
        EXPECT_EQ(c.splash, s.splash);
        EXPECT_STREQ(c.language, s.language);
        EXPECT_STREQ(c.user, s.user);
        EXPECT_EQ(std::wstring(c.library), s.library);
    }
}

TEST(StartupSwitches, LongUserNameKeepsSeventyNine) {
    std::wstring arg = L"/USER=" + std::wstring(100, L'u');
    wchar_t* argv[] = {const_cast<wchar_t*>(L"ORVWIN.EXE"), const_cast<wchar_t*>(arg.c_str())};
    StartupSwitches s;
    ParseStartupSwitches(2, argv, &s);
    EXPECT_EQ(std::wstring(79, L'u'), s.user);
}

// Every user name makes a mark the system can create; names that differ
// only in letter case share one, others never do.
TEST(StartupSwitches, UserMarkNames) {
    const std::wstring users[] = {L"bob", L"a\\b", L"a/b", L"a%5Cb", L"50%", std::wstring(79, L'u')};
    std::vector<std::wstring> names;
    for (const std::wstring& u : users) {
        std::wstring name = UserMarkName(u.c_str());
        HANDLE mark = CreateMutexW(nullptr, FALSE, name.c_str());
        EXPECT_NE(nullptr, mark) << Narrow(name);
        if (mark) CloseHandle(mark);
        for (const std::wstring& other : names) EXPECT_NE(other, name) << Narrow(u);
        names.push_back(name);
    }
    EXPECT_EQ(UserMarkName(L"bob"), UserMarkName(L"BoB"));
}

TEST(StartupSwitches, CountryTable) {
    EXPECT_STREQ(L"Germany", CountryName(49));
    EXPECT_STREQ(L"United States", CountryName(1));
    EXPECT_STREQ(L"Unknown Country", CountryName(0));
    EXPECT_STREQ(L"Unknown Country", CountryName(7));
}

// Every command of the main menu, the phone submenu, the context menus and
// the accelerators, read from the language module as the designer builds
// them, has a route, and every route takes one of them; ids between them
// have none.
TEST(CommandRoutes, EveryCommandOfTheMenusAndKeysHasItsHandler) {
    HMODULE module = LoadLibraryW((ProgramDir() + L"ORV32ENU.DLL").c_str());
    ASSERT_NE(nullptr, module);
    const std::set<int> commands = MenuAndKeyCommands(module);
    FreeLibrary(module);
    ASSERT_GT(commands.size(), 80u);
    for (int id : commands) EXPECT_NE(nullptr, FindCommandRoute(id)) << id;
    for (const CommandRoute* r = CommandRoutes(); r->first; ++r) {
        bool taken = false;
        for (int id = r->first; id <= r->last && !taken; ++id) taken = commands.count(id) != 0;
        EXPECT_TRUE(taken) << Narrow(r->name) << " " << r->first << ".." << r->last << " is no menu's or key's";
    }
    for (int id : {0, 6027, 6041, 6047, 6304, 6315, 6999, 20300, 20311, 20353, 20365})
        EXPECT_EQ(nullptr, FindCommandRoute(id)) << id;
}

// The phone items of the insert-field menu: the contact's own name for a
// phone, else the settings' name; a phone neither names is left out.
TEST(PhoneMenu, TheContactsPhoneNamesComeFirst) {
    GENERAL gen = {};
    CopyTextField(gen.szPhoneLabel[0], 32, L"Work");
    CopyTextField(gen.szPhoneLabel[1], 32, L"Home");
    CopyTextField(gen.szPhoneLabel[3], 32, L"Fax");
    CopyTextField(gen.szOtherName[0], 32, L"Customer");
    ContactRecord contact;
    CopyTextField(contact.phone[0][PHONE_LABEL], CONTACT_SHORT_CHARS, L"Mobile");
    CopyTextField(contact.phone[2][PHONE_LABEL], CONTACT_SHORT_CHARS, L"Pager");
    auto items = [](HMENU menu) {
        std::vector<std::pair<UINT, std::wstring>> out;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t text[64] = {};
            GetMenuStringW(menu, i, text, 64, MF_BYPOSITION);
            out.emplace_back(GetMenuItemID(menu, i), text);
        }
        DestroyMenu(menu);
        return out;
    };
    using Items = std::vector<std::pair<UINT, std::wstring>>;
    const Items withContact = items(BuildPhoneMenu(&contact, gen));
    ASSERT_EQ(withContact.size(), 10u);
    EXPECT_EQ(Items(withContact.begin(), withContact.begin() + 4),
              (Items{{20361, L"Mobile"}, {20362, L"Home"}, {20363, L"Pager"}, {20364, L"Fax"}}));
    EXPECT_EQ(withContact[5], (std::pair<UINT, std::wstring>{20371, L"Customer"}));
    const Items without = items(BuildPhoneMenu(nullptr, gen));
    EXPECT_EQ(Items(without.begin(), without.begin() + 3), (Items{{20361, L"Work"}, {20362, L"Home"}, {20364, L"Fax"}}));
}

class ShellWithStrings : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module_ = LoadLibraryW((ProgramDir() + L"ORV32ENU.DLL").c_str());
        SetResourceModule(module_);
    }
    static HMODULE module_;
};
HMODULE ShellWithStrings::module_ = nullptr;

std::wstring ItemText(HMENU menu, int pos) {
    wchar_t text[300] = {};
    GetMenuStringW(menu, pos, text, 300, MF_BYPOSITION);
    return text;
}

// Keys "1" missing, "2" an existing file, "3" a file that is gone, "5"
// another existing file: two entries numbered 1 and 2 with the commands of
// their keys; the gone path stays in the configuration.
TEST_F(ShellWithStrings, RecentLibrariesShowExistingFilesNumberedInOrder) {
    std::wstring dir = MakeTempDir(L"mru");
    std::wstring a = dir + L"Alpha.OVL", b = dir + L"Beta.OVL", gone = dir + L"Gone.OVL";
    ASSERT_TRUE(WriteFileBytes(a, "x", 1));
    ASSERT_TRUE(WriteFileBytes(b, "x", 1));
    void* config = XmlConfigOpen(nullptr);
    ASSERT_NE(nullptr, config);
    XmlConfigRead(config, nullptr);
    SetKdiConfigString(config, L"LibraryMRU", L"1", L"");
    SetKdiConfigString(config, L"LibraryMRU", L"2", a.c_str());
    SetKdiConfigString(config, L"LibraryMRU", L"3", gone.c_str());
    SetKdiConfigString(config, L"LibraryMRU", L"4", L"");
    SetKdiConfigString(config, L"LibraryMRU", L"5", b.c_str());
    XmlConfigWrite(config, nullptr);
    XmlConfigClose(config);

    HMENU bar = BuildMainMenu();
    HMENU library = LibrarySubmenu();
    ASSERT_NE(nullptr, library);
    ASSERT_EQ(10, GetMenuItemCount(library));
    EXPECT_EQ(MF_SEPARATOR, GetMenuState(library, 7, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(6212u, GetMenuItemID(library, 8));
    EXPECT_EQ(L"&1 " + a, ItemText(library, 8));
    EXPECT_EQ(6215u, GetMenuItemID(library, 9));
    EXPECT_EQ(L"&2 " + b, ItemText(library, 9));

    wchar_t path[MAX_PATH];
    ASSERT_TRUE(GetLibraryMruPath(6215, path));
    EXPECT_EQ(b, path);
    EXPECT_FALSE(GetLibraryMruPath(6213, path));
    EXPECT_STREQ(L"", path);

    // A rebuild after a file went away drops its entry, and the reorganise
    // command added among the library's own items survives rebuilds.
    AddReorganiseItem();
    DeleteFileW(a.c_str());
    RebuildLibraryMruMenu(nullptr);
    ASSERT_EQ(11, GetMenuItemCount(library));
    EXPECT_EQ(6205u, GetMenuItemID(library, 8));
    EXPECT_EQ(6215u, GetMenuItemID(library, 10));
    EXPECT_EQ(L"&1 " + b, ItemText(library, 10));

    config = XmlConfigOpen(nullptr);
    XmlConfigRead(config, nullptr);
    wchar_t kept[MAX_PATH] = {};
    GetKdiConfigStringEx(config, L"LibraryMRU", L"3", kept, MAX_PATH);
    XmlConfigClose(config);
    EXPECT_EQ(gone, kept);

    // The menu bar's popups carry their texts from the language module.
    EXPECT_EQ(L"&File", ItemText(bar, 0));
    EXPECT_EQ(6, GetMenuItemCount(bar));
    DestroyMenu(bar);
}

TEST_F(ShellWithStrings, ProgressDialogKeepsFirstOpeningAndReportsCancel) {
    StepProgress();  // no dialog: nothing happens
    SetProgressText(L"ignored");
    EXPECT_EQ(nullptr, ProgressWindow());

    OpenProgress(nullptr, L"First", TRUE);
    HWND dialog = ProgressWindow();
    ASSERT_NE(nullptr, dialog);
    EXPECT_FALSE(ProgressCancelled);
    wchar_t title[64];
    GetWindowTextW(dialog, title, 64);
    EXPECT_STREQ(L"First", title);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_PROGRESS_CANCEL)));

    SendMessageW(dialog, WM_COMMAND, IDC_PROGRESS_CANCEL, 0);
    EXPECT_TRUE(ProgressCancelled);
    OpenProgress(nullptr, L"Second", FALSE);  // already open: nothing changes
    EXPECT_EQ(dialog, ProgressWindow());
    GetWindowTextW(dialog, title, 64);
    EXPECT_STREQ(L"First", title);
    EXPECT_TRUE(ProgressCancelled);

    SetProgressText(L"Row 1");
    wchar_t text[64];
    GetDlgItemTextW(dialog, IDC_PROGRESS_TEXT, text, 64);
    EXPECT_STREQ(L"Row 1", text);
    SetProgressRange(0, 4);
    SetProgressStep(1);
    StepProgress();
    StepProgress();
    EXPECT_EQ(2, SendDlgItemMessageW(dialog, IDC_PROGRESS_BAR, PBM_GETPOS, 0, 0));

    // The dialog owns the support library's boxes while it is open.
    HWND before = SetMessageWindow(nullptr);
    EXPECT_EQ(dialog, before);
    SetMessageWindow(before);

    CloseProgress();
    EXPECT_EQ(nullptr, ProgressWindow());
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(ProgressCancelled);  // kept until the next opening
    OpenProgress(nullptr, L"Third", FALSE);
    EXPECT_FALSE(ProgressCancelled);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(ProgressWindow(), IDC_PROGRESS_CANCEL)));
    CloseProgress();
}

// The key of a menu text: the character after its single "&" (upper case),
// 0 when it has none.
wchar_t Mnemonic(const std::wstring& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'&') continue;
        if (text[i + 1] == L'&') {
            ++i;
            continue;
        }
        return static_cast<wchar_t>(towupper(text[i + 1]));
    }
    return 0;
}

// Every item of a menu and of its submenus has a key, and no key serves two
// items of one level.
void CheckMnemonics(HMENU menu, const std::wstring& where, std::vector<std::wstring>* problems) {
    std::map<wchar_t, std::wstring> taken;
    for (int pos = 0, n = GetMenuItemCount(menu); pos < n; ++pos) {
        if (GetMenuState(menu, pos, MF_BYPOSITION) & MF_SEPARATOR) continue;
        const std::wstring text = ItemText(menu, pos);
        const wchar_t key = Mnemonic(text);
        if (!key)
            problems->push_back(where + L": \"" + text + L"\" has no key");
        else if (!taken.emplace(key, text).second)
            problems->push_back(where + L": \"" + text + L"\" and \"" + taken[key] + L"\" share a key");
        if (HMENU sub = GetSubMenu(menu, pos)) CheckMnemonics(sub, where + L" > " + text, problems);
    }
}

// The main menu, its submenus and the context menus of the canvas and of
// every object kind, in English and in German: Alt and one key reach each
// item.
TEST(Menus, EveryItemHasItsOwnKeyInEachLanguage) {
    TestCatalogue catalogue;
    DocumentShell shell;
    Label label(&shell, nullptr, false);
    std::vector<std::pair<std::wstring, const ContextMenuRow*>> tables = {{L"canvas", CanvasContextMenu()}};
    for (int kind : {OBJ_FORMAT_TEXT, OBJ_ADDRESS_TEXT, OBJ_PICTURE, OBJ_BARCODE, OBJ_RETURN_ADDRESS, OBJ_FRAME}) {
        LabelObject* object = label.AddObject(kind, nullptr);
        ASSERT_NE(nullptr, object) << kind;
        tables.push_back({L"object kind " + std::to_wstring(kind), object->ContextMenu(nullptr)});
    }
    for (const wchar_t* file : {L"ORV32ENU.DLL", L"ORV32DEU.DLL"}) {
        HMODULE module = LoadLibraryW((ProgramDir() + file).c_str());
        ASSERT_NE(nullptr, module);
        HINSTANCE before = SetResourceModule(module);
        std::vector<std::wstring> problems;
        HMENU bar = BuildMainMenu();
        BuildObjectSubmenu(bar);
        AddReorganiseItem();
        CheckMnemonics(bar, file, &problems);
        DestroyMenu(bar);
        for (const auto& t : tables) {
            HMENU menu = BuildTablePopupMenu(t.second);
            ASSERT_NE(nullptr, menu);
            CheckMnemonics(menu, std::wstring(file) + L" " + t.first, &problems);
            DestroyMenu(menu);
        }
        for (const std::wstring& p : problems) ADD_FAILURE() << Narrow(p);
        SetResourceModule(before);
        FreeLibrary(module);
    }
}

// An operation that opens the progress dialog inside another one (the hosts
// the library, the label dialogs and data exchange borrow) keeps a Cancel
// the user gave meanwhile.
TEST_F(ShellWithStrings, NestedProgressKeepsAPendingCancel) {
    ProgressHost outer(nullptr);
    outer.OpenProgress(311, 10);
    ASSERT_NE(nullptr, ProgressWindow());
    SendMessageW(ProgressWindow(), WM_COMMAND, IDC_PROGRESS_CANCEL, 0);
    ASSERT_TRUE(outer.ProgressCancelled());
    ProgressHost inner(nullptr);
    inner.OpenProgress(311, 5);
    EXPECT_TRUE(inner.ProgressCancelled());
    DesignerProgressHost designerInner;
    designerInner.OpenProgress(311, 5);
    EXPECT_TRUE(designerInner.ProgressCancelled());
    EXPECT_TRUE(outer.ProgressCancelled());
    outer.CloseProgress();
}

// Every pump a long wait uses hands a quit message on to the message loop
// and tells its caller, so that closing the designer in any wait ends it.
TEST_F(ShellWithStrings, PumpsPassAQuitOnAndStopTheirWait) {
    HWND window = CreateWindowW(L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    ProgressHost host(nullptr);
    DesignerProgressHost designerHost;
    const struct {
        const char* pump;
        std::function<bool()> stopped;  // whether the pump reported the quit
    } cases[] = {
        {"PumpMessages", [] { return !PumpMessages(); }},
        {"PumpMessagesWhileSleeping", [&] { return !PumpMessagesWhileSleeping(window, 1); }},
        {"ProgressHost", [&] { return host.ProgressCancelled(); }},
        {"DesignerProgressHost", [&] { return designerHost.ProgressCancelled(); }},
    };
    for (const auto& c : cases) {
        OpenProgress(nullptr, L"Work", TRUE);
        ASSERT_FALSE(ProgressCancelled) << c.pump;
        PostMessageW(window, WM_NULL, 0, 0);
        PostQuitMessage(7);
        EXPECT_TRUE(c.stopped()) << c.pump;
        CloseProgress();
        MSG msg = {};
        bool quit = false;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            if (msg.message == WM_QUIT) quit = msg.wParam == 7;
        EXPECT_TRUE(quit) << c.pump;
    }
    DestroyWindow(window);
}

// The titles the library, Print Selected Labels and data exchange open their
// progress with: the string of the id with its place filled, on both hosts.
TEST_F(ShellWithStrings, ProgressTitlesCarryWhatTheyAreAbout) {
    const struct {
        int id;
        const wchar_t* insert;
        const wchar_t* title;
    } cases[] = {
        {2101, L"C:\\Data\\out.csv", L"Exporting to C:\\Data\\out.csv"},
        {2102, L"Z:\\tmp\\addresses.txt", L"Printing from Z:\\tmp\\addresses.txt"},
        {2100, nullptr, L"Importing "},
        {311, L"unused", L"Printing labels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ProgressHost plain(nullptr);
        DesignerProgressHost designer(nullptr);
        for (LibraryHost* host : {static_cast<LibraryHost*>(&plain), static_cast<LibraryHost*>(&designer)}) {
            host->OpenProgress(c.id, 4, c.insert);
            ASSERT_NE(nullptr, ProgressWindow());
            wchar_t title[128] = {};
            GetWindowTextW(ProgressWindow(), title, 128);
            EXPECT_STREQ(c.title, title);
            host->CloseProgress();
        }
    }
}

}  // namespace

namespace {

// A 4 x 2 bitmap of blue (the transparent colour), green, black and white
// pixels drawn at (1, 1) onto red: blue leaves red, the others are drawn.
TEST(DrawTransparentBitmap, LeavesTheTransparentColourOut) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 8, 4);
    HGDIOBJ oldTarget = SelectObject(dc, target);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT all = {0, 0, 8, 4};
    FillRect(dc, &all, red);
    DeleteObject(red);

    const COLORREF row[4] = {RGB(0, 0, 255), RGB(0, 255, 0), RGB(0, 0, 0), RGB(255, 255, 255)};
    HBITMAP picture = CreateCompatibleBitmap(screen, 4, 2);
    HDC pdc = CreateCompatibleDC(screen);
    HGDIOBJ oldPicture = SelectObject(pdc, picture);
    for (int yy = 0; yy < 2; ++yy)
        for (int xx = 0; xx < 4; ++xx) SetPixel(pdc, xx, yy, row[(xx + yy) % 4]);
    SelectObject(pdc, oldPicture);

    DrawTransparentBitmap(dc, picture, 1, 1, RGB(0, 0, 255));
    for (int yy = 0; yy < 2; ++yy)
        for (int xx = 0; xx < 4; ++xx) {
            COLORREF want = row[(xx + yy) % 4] == RGB(0, 0, 255) ? RGB(255, 0, 0) : row[(xx + yy) % 4];
            EXPECT_EQ(want, GetPixel(dc, 1 + xx, 1 + yy)) << xx << "," << yy;
        }
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 0, 0));
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 5, 1));
    // The bitmap itself is unchanged.
    SelectObject(pdc, picture);
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(pdc, 0, 0));
    EXPECT_EQ(RGB(0, 255, 0), GetPixel(pdc, 1, 0));

    SelectObject(pdc, oldPicture);
    DeleteDC(pdc);
    DeleteObject(picture);
    SelectObject(dc, oldTarget);
    DeleteObject(target);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

}  // namespace
