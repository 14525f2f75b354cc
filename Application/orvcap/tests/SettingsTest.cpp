// Capture settings: values set in one process are read in another (this
// test and the capture tray program), sections stay apart, diagnostic lines
// keep their text, and the settings dialog writes the settings and the
// Office add-in keys as the user leaves them.
#include "CapRig.h"
#include "OrvCap32.h"
#include "orvutil.h"

namespace {

using caprig::TrayProgram;

// The trailing backslash belongs to the constant, so a host name can follow directly: with Word it
// gives Software\Microsoft\Office\Word. The helpers below open these paths under
// HKEY_LOCAL_MACHINE.
const wchar_t kOffice[] = L"Software\\Microsoft\\Office\\";
const wchar_t* const kHosts[] = {L"Word", L"Outlook", L"Excel", L"Access"};

// The host has to be a std::wstring: two plain literals cannot be joined with +, which is why the
// tests wrap names in std::wstring where they build paths themselves.
std::wstring AddInKey(const std::wstring& host) { return kOffice + host + L"\\Addins\\OrvAddIn.Connect"; }

bool KeyExists(const std::wstring& path) {
    HKEY key;
    // Failure of any kind counts as absent, a refused access as well as a missing key.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

bool CreateKey(const std::wstring& path) {
    HKEY key;
    // The call creates missing keys along the path and opens a key that is there already, so one
    // call builds a whole branch.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
        return false;
    DWORD one = 1;
    RegSetValueExW(key, L"Mark", 0, REG_DWORD, (const BYTE*)&one, sizeof one);
    RegCloseKey(key);
    return true;
}

// A value as text: REG_DWORD in decimal, REG_SZ as it is; "" when absent.
std::wstring Value(const std::wstring& path, const wchar_t* name) {
    BYTE data[512] = {0};
    // Two bytes of the zeroed buffer are held back, so a zero character follows even data that
    // fills the 510 bytes offered. A longer value fails the read and comes back as "".
    DWORD type = 0, size = sizeof data - 2;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), name, RRF_RT_ANY, &type, data, &size) != ERROR_SUCCESS)
        return L"";
    // The prefix keeps a number apart from a string of the same digits: a DWORD 3 reads "dword:3",
    // a string 3 reads "3".
    if (type == REG_DWORD) return L"dword:" + std::to_wstring(*(DWORD*)data);
    if (type == REG_SZ) return (const wchar_t*)data;
    return L"type " + std::to_wstring(type);
}

// Word, Outlook and Excel installed, Access not; the add-in registered for
// Word only, its key with keys of its own below it.
void OfficeScene() {
    // All four trees go first, since an add-in key left by an earlier test would change what the
    // dialog shows. The result is not checked because a host's key may not exist.
    for (const wchar_t* host : kHosts) RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kOffice + std::wstring(host)).c_str());
    for (const wchar_t* host : {L"Word", L"Outlook", L"Excel"})
        ASSERT_TRUE(CreateKey(kOffice + std::wstring(host) + L"\\Addins\\Other.Connect"));
    // Creating the deepest key also creates the add-in key and Sub on the way.
    ASSERT_TRUE(CreateKey(AddInKey(L"Word") + L"\\Sub\\Deeper"));
}

// The Office scene and the settings the tray program then starts with.
void Prepare(int countryMask, int addressCount) {
    // An ASSERT inside OfficeScene only returns from that function; the wrapper ends Prepare too,
    // and the tests wrap Prepare for the same reason.
    ASSERT_NO_FATAL_FAILURE(OfficeScene());
    ASSERT_NE(0, CapSetLong(L"CountryMask", countryMask));
    ASSERT_NE(0, CapSetLong(L"AddressCount", addressCount));
}

// The dialog, in front and taking input.
HWND OpenSettings(TrayProgram& tray) {
    tray.Command(IDM_SETTINGS);
    HWND dlg = nullptr;
    ui::WaitFor([&] { return (dlg = ui::FindProcessWindow(tray.program().Pid(), L"Capture Settings")) != nullptr; },
                caprig::kStartMs);
    if (dlg) {
        SetWindowPos(dlg, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        // The request is repeated on each poll because Windows may refuse it or another window may
        // take the front. The outcome is not checked, so the dialog is returned even when it did
        // not come forward.
        ui::WaitFor([&] {
            SetForegroundWindow(dlg);
            return GetForegroundWindow() == dlg;
        });
        ui::Settle(dlg);
    }
    return dlg;
}

bool Checked(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id) == BST_CHECKED; }

// A click on a box or button that turns it; true once it has turned.
bool Press(HWND dlg, int id) {
    // Comparing with the state before the click lets this serve for turning on and off. A control
    // that the click leaves as it was gives false after 3000 ms.
    bool before = Checked(dlg, id);
    ui::ClickItem(dlg, id);
    return ui::WaitFor([&] { return Checked(dlg, id) != before; }, 3000);
}

void CloseWith(HWND dlg, int button) {
    EXPECT_TRUE(ui::ClickItemAndWait(dlg, button, [&] { return !IsWindow(dlg); }))
        << "button " << button << " did not close the settings";
}

// The private and the public configuration file, one after the other, so that one comparison
// covers both.
std::vector<unsigned char> ConfigBytes() {
    wchar_t path[ORV_MAX_PATH];
    GetPrivateDataPath(path, XMLCONFIG_FILE);
    std::vector<unsigned char> a = orvtest::ReadFileBytes(path);
    GetPublicDataPath(path, XMLCONFIG_FILE);
    std::vector<unsigned char> b = orvtest::ReadFileBytes(path);
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(CaptureSettings, ValuesAndSectionsReadBackAndStayApart) {
    // Settings outlast the test run, so the tick count makes a name that earlier runs are unlikely
    // to have stored.
    const std::wstring fresh = L"Never" + std::to_wstring(GetTickCount());
    EXPECT_EQ(0, CapGetLong(fresh.c_str(), 0));
    // A second default shows that the first read did not store its 0.
    EXPECT_EQ(-7, CapGetLong(fresh.c_str(), -7));
    ASSERT_NE(0, CapSetLong(fresh.c_str(), 1));
    EXPECT_EQ(1, CapGetLong(fresh.c_str(), 0));

    ASSERT_NE(0, CapSetLongEx(L"AddIn\tWord", L"Top", 120));
    ASSERT_NE(0, CapSetLongEx(L"AddIn\tExcel", L"Top", -40));
    ASSERT_NE(0, CapSetLong(L"Top", 5));
    EXPECT_EQ(120, CapGetLongEx(L"AddIn\tWord", L"Top", 0));
    EXPECT_EQ(-40, CapGetLongEx(L"AddIn\tExcel", L"Top", 0));
    EXPECT_EQ(5, CapGetLong(L"Top", 0));
    // The default 9 must come back, not the 5 stored under the same name without a section.
    EXPECT_EQ(9, CapGetLongEx(L"AddIn\tOutlookExp", L"Top", 9));

    // Strings: cut to the buffer, always terminated, the rest zeros; an
    // absent value leaves the buffer alone.
    ASSERT_NE(0, CapSetString(L"CurLinkName", L"Label \"7\" & <x>"));
    ASSERT_NE(0, CapSetStringEx(L"AddIn\tWord", L"CurLinkName", L"in a section"));
    wchar_t buf[8];
    // The filler shows which characters a call wrote and which it left alone.
    wmemset(buf, L'#', 8);
    EXPECT_EQ(1, CapGetString(L"CurLinkName", buf, 6));
    // A size of 6 leaves room for five characters and the terminator, so "Label" is kept and the
    // last two # stay. The length 8 is given because the comparison must go past the zero.
    EXPECT_EQ(std::wstring(L"Label\0##", 8), std::wstring(buf, 8));
    ASSERT_NE(0, CapSetString(L"CurLinkDesc", L"ab"));
    wmemset(buf, L'#', 8);
    EXPECT_EQ(1, CapGetString(L"CurLinkDesc", buf, 7));
    // With a size of 7, "ab" is followed by five zeros and only the eighth character is still #.
    EXPECT_EQ(std::wstring(L"ab\0\0\0\0\0#", 8), std::wstring(buf, 8));
    wchar_t whole[64];
    EXPECT_EQ(1, CapGetString(L"CurLinkName", whole, 64));
    EXPECT_STREQ(L"Label \"7\" & <x>", whole);
    EXPECT_EQ(1, CapGetStringEx(L"AddIn\tWord", L"CurLinkName", whole, 64));
    EXPECT_STREQ(L"in a section", whole);
    wmemset(buf, L'#', 8);
    EXPECT_EQ(0, CapGetString((fresh + L"Text").c_str(), buf, 8));
    EXPECT_EQ(L'#', buf[0]);
    // A section too long for a key is no key.
    std::wstring huge(400, L'x');
    EXPECT_EQ(0, CapSetLongEx(huge.c_str(), L"Top", 1));
    EXPECT_EQ(3, CapGetLongEx(huge.c_str(), L"Top", 3));
}

TEST(CaptureSettings, DialogShowsTheSettingsAndAddsAndRemovesTheAddInPerHost) {
    // 24 is 8 + 16, bits 3 and 4, so the last two of the five country boxes are checked. An
    // address count of 3 matches neither address button.
    ASSERT_NO_FATAL_FAILURE(Prepare(24, 3));
    ASSERT_NE(0, CapSetLong(L"AutoPrint", 1));
    TrayProgram tray;
    ASSERT_TRUE(tray.Start());
    HWND dlg = OpenSettings(tray);
    ASSERT_TRUE(dlg);
    // Read in the tray program as this test set them.
    EXPECT_FALSE(Checked(dlg, IDC_FIRST_ADDRESS));
    EXPECT_FALSE(Checked(dlg, IDC_SECOND_ADDRESS));
    const bool countries[] = {false, false, false, true, true};
    for (int n = 0; n < 5; ++n) EXPECT_EQ(countries[n], Checked(dlg, IDC_COUNTRY_US + n)) << "country box " << n;
    // The boxes follow the order of kHosts: Word is registered, Outlook and Excel are installed
    // without the add-in, and Access is not installed, so its box is disabled.
    struct {
        int box;
        bool enabled, checked;
    } hosts[] = {{22226, true, true}, {22227, true, false}, {22228, true, false}, {22229, false, false}};
    for (auto& h : hosts) {
        EXPECT_EQ(h.enabled, IsWindowEnabled(GetDlgItem(dlg, h.box)) != 0) << h.box;
        EXPECT_EQ(h.checked, Checked(dlg, h.box)) << h.box;
    }
    // One save covers a removal (Word), an addition (Excel) and a host left as it was (Outlook).
    ASSERT_TRUE(Press(dlg, 22226));  // Word off
    ASSERT_TRUE(Press(dlg, 22228));  // Excel on
    CloseWith(dlg, 22090);

    EXPECT_EQ(24, CapGetLong(L"CountryMask", -1));
    EXPECT_EQ(0, CapGetLong(L"AddressCount", -1)) << "no address button was checked";
    EXPECT_EQ(1, CapGetLong(L"AutoPrint", -1));
    EXPECT_FALSE(KeyExists(AddInKey(L"Word"))) << "the Word key and the keys below it stay";
    EXPECT_TRUE(KeyExists(kOffice + std::wstring(L"Word\\Addins\\Other.Connect")));
    EXPECT_EQ(L"dword:3", Value(AddInKey(L"Excel"), L"LoadBehavior"));
    EXPECT_EQ(L"dword:0", Value(AddInKey(L"Excel"), L"CommandLineSafe"));
    EXPECT_EQ(L"ORV Office Support", Value(AddInKey(L"Excel"), L"FriendlyName"));
    EXPECT_EQ(L"ORV Office Support", Value(AddInKey(L"Excel"), L"Description"));
    EXPECT_FALSE(KeyExists(AddInKey(L"Outlook")));
    EXPECT_FALSE(KeyExists(kOffice + std::wstring(L"Access")));
    EXPECT_EQ(0, tray.Exit());
}

TEST(CaptureSettings, CancelWritesNothingAndTouchesNoKey) {
    ASSERT_NO_FATAL_FAILURE(Prepare(5, 2));
    TrayProgram tray;
    ASSERT_TRUE(tray.Start());
    // Taken after the start, so that anything the program writes while starting is not blamed on
    // the dialog.
    std::vector<unsigned char> before = ConfigBytes();
    HWND dlg = OpenSettings(tray);
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(Checked(dlg, IDC_SECOND_ADDRESS));
    // The presses include Word off and Outlook on, so a Cancel that saved would show in the keys
    // checked below as well as in the files.
    for (int id : {22262, 22222, 22225, 22226, 22227}) ASSERT_TRUE(Press(dlg, id)) << id;
    EXPECT_TRUE(Checked(dlg, IDC_FIRST_ADDRESS));
    CloseWith(dlg, 22091);
    EXPECT_EQ(before, ConfigBytes());
    EXPECT_TRUE(KeyExists(AddInKey(L"Word") + L"\\Sub\\Deeper"));
    EXPECT_FALSE(KeyExists(AddInKey(L"Outlook")));
    EXPECT_EQ(0, tray.Exit());
}

TEST(CaptureSettings, NoCountryIsSavedAsZeroAndReadAsTheUnitedStatesAtTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(Prepare(1, 1));
    {
        // The block ends this object's life before the second start, which has to read the stored
        // mask afresh.
        TrayProgram tray;
        ASSERT_TRUE(tray.Start());
        HWND dlg = OpenSettings(tray);
        ASSERT_TRUE(dlg);
        EXPECT_TRUE(Checked(dlg, IDC_FIRST_ADDRESS));
        // Mask 1 has just this country set, so clearing it leaves none.
        ASSERT_TRUE(Press(dlg, 22221));
        CloseWith(dlg, 22090);
        EXPECT_EQ(0, CapGetLong(L"CountryMask", -1));
        EXPECT_EQ(1, CapGetLong(L"AddressCount", -1));
        EXPECT_EQ(0, tray.Exit());
    }
    TrayProgram tray;
    ASSERT_TRUE(tray.Start());
    HWND dlg = OpenSettings(tray);
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(Checked(dlg, IDC_COUNTRY_US));
    CloseWith(dlg, 22091);
    // The dialog showed the United States, yet the stored mask is still 0: the fallback is applied
    // on reading and not written back.
    EXPECT_EQ(0, CapGetLong(L"CountryMask", -1));
    EXPECT_EQ(0, tray.Exit());
}

}
