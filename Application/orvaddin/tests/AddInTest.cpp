// The add-in's server, connection, command bar, clipboard and capture bridge,
// hosted in the fake Office through real COM.
#include "AddInRig.h"
#include "BasePlugin.h"
#include "CsvText.h"
#include "OrvHandle.h"
#include "resource.h"

using fake::Host;
using fake::Variant;
using rig::AddIn;

namespace {

// Runs once around the whole test program. COM is started in a single-threaded apartment, which
// suits the class's registered Apartment model, so calls reach the add-in without a proxy. A
// failed registration is fatal here, and googletest then runs no test.
struct ComEnvironment : ::testing::Environment {
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        rig::SetDiagnosticPlugin(-1);
        ASSERT_EQ(0, rig::Regsvr32(false));
    }
    void TearDown() override {
        rig::SetDiagnosticPlugin(-1);
        CoUninitialize();
    }
};
// Being a namespace-scope initialiser, this registers the environment before main runs the tests.
// Googletest takes ownership of the object and deletes it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

// Shut-down stores the bar's place and the next start reads it, so without this clean start one
// test's bar would move the next one's, and log counts would add up.
class AddInTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig::ClearCapture();
        rig::SetDiagnosticPlugin(-1);
    }
};

std::wstring RegText(HKEY root, const std::wstring& key, const wchar_t* name) {
    wchar_t buf[512] = {0};
    DWORD size = sizeof buf;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS) return L"<none>";
    return buf;
}

// -1 stands for a missing or differently typed value, which keeps it apart from a stored 0 such as
// CommandLineSafe.
long RegDword(HKEY root, const std::wstring& key, const wchar_t* name) {
    DWORD v = 0, size = sizeof v;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &v, &size) != ERROR_SUCCESS) return -1;
    return (long)v;
}

// Answers for what this account can read: a key that exists but refuses KEY_READ counts as absent.
// The locked keys further down stay readable and so count as present.
bool KeyExists(HKEY root, const std::wstring& key) {
    orv::UniqueRegKey k;
    return RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, k.put()) == ERROR_SUCCESS;
}

const wchar_t* const kHosts[] = {L"Excel", L"Access", L"Word", L"Outlook"};
std::wstring HostKey(const wchar_t* host) {
    return std::wstring(L"Software\\Microsoft\\Office\\") + host + L"\\Addins\\OrvAddIn.Connect";
}
const wchar_t kClassKey[] = L"CLSID\\{4C97DABF-2CAB-4C97-836D-FCA42AD9C80B}";

// Clicks every button of the named bar, when the bar is there.
void ClickAll(fake::Bars& bars, const wchar_t* name) {
    // The bar can be missing when an injected failure stopped its making; the click then does
    // nothing, and the run goes on to shut-down.
    if (auto bar = bars.Find(name))
        for (auto& b : bar->buttons) b->Click();
}

// The button face as the module's resource gives it.
std::vector<unsigned char> ResourceFace() {
    // Mapped as data, the module's code is not run and COM's server is not involved; just the
    // resources can be read.
    HMODULE dll = LoadLibraryExW(rig::AddinDll().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // The flag replaces certain greys with the system's current 3D colours, so the expected pixels
    // are loaded at run time and not kept as constants.
    HBITMAP bmp = (HBITMAP)LoadImageW(dll, MAKEINTRESOURCEW(IDB_BUTTON_FACE), IMAGE_BITMAP, 16, 16, LR_LOADMAP3DCOLORS);
    std::vector<unsigned char> px = bmp ? rig::BitmapPixels(bmp) : std::vector<unsigned char>();
    if (bmp) DeleteObject(bmp);
    FreeLibrary(dll);
    return px;
}

}  // namespace

// ---- server and registration ---------------------------------------------------------

TEST_F(AddInTest, RegistrationWritesClassAndHostKeysAndUnregistrationRemovesThem) {
    for (const wchar_t* host : kHosts) {
        SCOPED_TRACE(host);
        EXPECT_EQ(3, RegDword(HKEY_LOCAL_MACHINE, HostKey(host), L"LoadBehavior"));
        EXPECT_EQ(0, RegDword(HKEY_LOCAL_MACHINE, HostKey(host), L"CommandLineSafe"));
        EXPECT_EQ(L"ORV Office Support", RegText(HKEY_LOCAL_MACHINE, HostKey(host), L"FriendlyName"));
        EXPECT_EQ(L"ORV Office Support", RegText(HKEY_LOCAL_MACHINE, HostKey(host), L"Description"));
    }
    const std::wstring cls = kClassKey;
    EXPECT_EQ(L"Connect Class", RegText(HKEY_CLASSES_ROOT, cls, nullptr));
    EXPECT_EQ(L"OrvAddIn.Connect.1", RegText(HKEY_CLASSES_ROOT, cls + L"\\ProgID", nullptr));
    EXPECT_EQ(L"OrvAddIn.Connect", RegText(HKEY_CLASSES_ROOT, cls + L"\\VersionIndependentProgID", nullptr));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, cls + L"\\Programmable"));
    // Windows paths ignore case, and the spelling in the registry need not match the one built
    // here.
    EXPECT_EQ(
        0, _wcsicmp(rig::AddinDll().c_str(), RegText(HKEY_CLASSES_ROOT, cls + L"\\InprocServer32", nullptr).c_str()));
    EXPECT_EQ(L"Apartment", RegText(HKEY_CLASSES_ROOT, cls + L"\\InprocServer32", L"ThreadingModel"));
    EXPECT_EQ(L"{521782C8-2A7C-4F4E-ACF9-F054DE73B10E}", RegText(HKEY_CLASSES_ROOT, cls + L"\\TypeLib", nullptr));
    EXPECT_EQ(L"OrvAddIn.Connect.1", RegText(HKEY_CLASSES_ROOT, L"OrvAddIn.Connect\\CurVer", nullptr));
    EXPECT_EQ(L"{4C97DABF-2CAB-4C97-836D-FCA42AD9C80B}",
              RegText(HKEY_CLASSES_ROOT, L"OrvAddIn.Connect.1\\CLSID", nullptr));

    // The registered type library holds the class.
    orv::ComPtr<ITypeLib> lib;
    const GUID libid = {0x521782C8, 0x2A7C, 0x4F4E, {0xAC, 0xF9, 0xF0, 0x54, 0xDE, 0x73, 0xB1, 0x0E}};
    ASSERT_EQ(S_OK, LoadRegTypeLib(libid, 1, 0, LOCALE_NEUTRAL, lib.GetAddressOf()));
    orv::ComPtr<ITypeInfo> coclass;
    // Looking the class up by the add-in's own constant proves that the library and the code agree
    // on the CLSID.
    EXPECT_EQ(S_OK, lib->GetTypeInfoOfGuid(addin::kClsidConnect, coclass.GetAddressOf()));
    BSTR name = nullptr;
    // -1 asks for the documentation of the library itself, not of one of its types. The returned
    // string is the caller's to free.
    lib->GetDocumentation(-1, &name, nullptr, nullptr, nullptr);
    EXPECT_STREQ(L"OrvAddInLib", name);
    SysFreeString(name);

    // A host key with sub-keys of its own goes whole; a missing one does not
    // keep the others.
    orv::UniqueRegKey sub;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, (HostKey(L"Word") + L"\\Extra\\Deeper").c_str(), 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, sub.put(), nullptr));
    // A deleted key lives on until its last handle is closed, so this one is closed before
    // unregistration.
    sub.reset();
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_LOCAL_MACHINE, HostKey(L"Outlook").c_str()));
    EXPECT_EQ(0, rig::Regsvr32(true));
    for (const wchar_t* host : kHosts) EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, HostKey(host))) << host;
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, cls));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"OrvAddIn.Connect"));
    // The shared parent of all classes must survive; removal has to stop at the add-in's own key.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
    EXPECT_FALSE(AddIn().made());

    // Registration happens once for the program, so a test that removes it has to put it back
    // before it ends.
    ASSERT_EQ(0, rig::Regsvr32(false));
    EXPECT_TRUE(AddIn().made());
}

// A type library whose registration cannot be removed (a key below its path
// that the removal does not take) makes unregistration fail before it
// deletes anything: the class, its ProgIDs, the type library and the host
// keys stay, and the add-in is still made by its ProgID. Once it can go,
// unregistering works, also a second time.
TEST_F(AddInTest, UnregistrationThatLeavesTheTypeLibraryRegisteredFails) {
    // The extra key sits below the entry for version 1.0, language 0, the same ones LoadRegTypeLib
    // asks for below.
    const std::wstring stuck = L"TypeLib\\{521782C8-2A7C-4F4E-ACF9-F054DE73B10E}\\1.0\\0\\win64\\Stuck";
    orv::UniqueRegKey sub;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, stuck.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             sub.put(), nullptr));
    sub.reset();
    EXPECT_NE(0, rig::Regsvr32(true));
    orv::ComPtr<ITypeLib> lib;
    const GUID libid = {0x521782C8, 0x2A7C, 0x4F4E, {0xAC, 0xF9, 0xF0, 0x54, 0xDE, 0x73, 0xB1, 0x0E}};
    EXPECT_EQ(S_OK, LoadRegTypeLib(libid, 1, 0, LOCALE_NEUTRAL, lib.GetAddressOf())) << "the library was removed";
    for (const wchar_t* host : kHosts) EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, HostKey(host))) << host;
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
    EXPECT_EQ(L"OrvAddIn.Connect.1", RegText(HKEY_CLASSES_ROOT, L"OrvAddIn.Connect\\CurVer", nullptr));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"OrvAddIn.Connect.1\\CLSID"));
    EXPECT_TRUE(AddIn().made()) << "the add-in is no longer made by its ProgID";

    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CLASSES_ROOT, stuck.c_str()));
    EXPECT_EQ(0, rig::Regsvr32(true));
    for (const wchar_t* host : kHosts) EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, HostKey(host))) << host;
    EXPECT_EQ(0, rig::Regsvr32(true)) << "nothing registered";
    ASSERT_EQ(0, rig::Regsvr32(false));
    EXPECT_TRUE(AddIn().made());
}

// A key that can be read but neither written nor deleted (nor anything
// below it), as an administrator's policy may leave one; its access can be
// given back (the key's DACL is writable).
bool LockKey(HKEY root, const std::wstring& sub, bool locked) {
    orv::UniqueRegKey key;
    // WRITE_DAC alone is asked for because a locked key still grants it; asking for more would
    // make the unlocking call fail. On the first call the key is created.
    if (RegCreateKeyExW(root, sub.c_str(), 0, nullptr, 0, WRITE_DAC, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    // The ACL header and one entry for Everyone take 28 bytes, so 256 are ample; the alignment
    // lets the bytes be used as an ACL.
    alignas(ACL) unsigned char aclBytes[256];
    auto* acl = reinterpret_cast<ACL*>(aclBytes);
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) return false;
    // This single entry is the whole list, and what a list does not grant is refused: locked, the
    // key gives no right to delete it, set values or create sub-keys.
    const bool made = InitializeAcl(acl, sizeof aclBytes, ACL_REVISION) &&
                      AddAccessAllowedAce(acl, ACL_REVISION, locked ? KEY_READ | WRITE_DAC : KEY_ALL_ACCESS, everyone) &&
                      SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
    // The entry holds its own copy of the SID, so this one can go before the list is applied.
    FreeSid(everyone);
    return made && RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, &sd) == ERROR_SUCCESS;
}

// A host key that cannot go (a key below it that cannot be deleted) makes
// unregistration fail before anything is deleted: every host key, the class,
// its ProgIDs and the type library stay, and the add-in is still made by its
// ProgID; no host is left pointing at a ProgID that is gone. Each host in
// turn, the one unregistration reaches last among them.
TEST_F(AddInTest, UnregistrationThatCannotRemoveAHostKeyDeletesNothing) {
    const GUID libid = {0x521782C8, 0x2A7C, 0x4F4E, {0xAC, 0xF9, 0xF0, 0x54, 0xDE, 0x73, 0xB1, 0x0E}};
    for (const wchar_t* stuckHost : kHosts) {
        SCOPED_TRACE(stuckHost);
        const std::wstring stuck = HostKey(stuckHost) + L"\\Policy";
        ASSERT_TRUE(LockKey(HKEY_LOCAL_MACHINE, stuck, true));
        orv::UniqueRegKey probe;
        // Proves the lock works for the account running the tests; otherwise a later failure would
        // point at unregistration instead.
        ASSERT_EQ(ERROR_ACCESS_DENIED,
                  RegOpenKeyExW(HKEY_LOCAL_MACHINE, stuck.c_str(), 0, KEY_ALL_ACCESS, probe.put()))
            << "the key is not locked";
        EXPECT_NE(0, rig::Regsvr32(true));
        for (const wchar_t* host : kHosts) EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, HostKey(host))) << host;
        // The key's values must survive too, not just the key.
        EXPECT_EQ(3, RegDword(HKEY_LOCAL_MACHINE, HostKey(stuckHost), L"LoadBehavior"));
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
        EXPECT_EQ(L"OrvAddIn.Connect.1", RegText(HKEY_CLASSES_ROOT, L"OrvAddIn.Connect\\CurVer", nullptr));
        orv::ComPtr<ITypeLib> lib;
        EXPECT_EQ(S_OK, LoadRegTypeLib(libid, 1, 0, LOCALE_NEUTRAL, lib.GetAddressOf())) << "the library was removed";
        EXPECT_TRUE(AddIn().made()) << "the add-in is no longer made by its ProgID";

        // Unlocking comes first, since the locked key refuses deletion. Left locked, it would make
        // later unregistrations fail.
        ASSERT_TRUE(LockKey(HKEY_LOCAL_MACHINE, stuck, false));
        ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_LOCAL_MACHINE, stuck.c_str()));
        // Registered whole again for the next host (or the next test).
        ASSERT_EQ(0, rig::Regsvr32(false));
    }
    // With every key free, unregistration takes them all.
    EXPECT_EQ(0, rig::Regsvr32(true));
    for (const wchar_t* host : kHosts) EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, HostKey(host))) << host;
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
    ASSERT_EQ(0, rig::Regsvr32(false));
    EXPECT_TRUE(AddIn().made());
}

// ---- connection and host detection ------------------------------------------------------

TEST_F(AddInTest, EachHostIsFoundByOfferingItsApplicationInTurn) {
    struct Case {
        const wchar_t* host;
        std::vector<std::wstring> asked;  // the application interfaces asked, in order
    };
    const std::wstring word = L"{00020970-0000-0000-C000-000000000046}",
                       outlook = L"{00063001-0000-0000-C000-000000000046}",
                       excel = L"{000208D5-0000-0000-C000-000000000046}",
                       access = L"{68CCE6C0-6129-101B-AF4E-00AA003F0F07}";
    // The expected lists stop at the first interface the host answers. Excel, for example, refuses
    // Word's and Outlook's, accepts its own and is not asked for Access's; the last case refuses
    // all four.
    const Case cases[] = {{L"Word", {word}},
                          {L"Outlook", {word + L" no", outlook}},
                          {L"Excel", {word + L" no", outlook + L" no", excel}},
                          {L"Access", {word + L" no", outlook + L" no", excel + L" no", access}},
                          {L"None", {word + L" no", outlook + L" no", excel + L" no", access + L" no"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        Host host;
        fake::Word w(&host);
        fake::Outlook o(&host, L"12.0.4518");
        fake::Excel e(&host);
        fake::Access a(&host);
        auto none = fake::Make(&host, L"None");
        std::map<std::wstring, IDispatch*> apps = {{L"Word", w.app->disp()},
                                                   {L"Outlook", o.app->disp()},
                                                   {L"Excel", e.app->disp()},
                                                   {L"Access", a.app->disp()},
                                                   {L"None", none->disp()}};
        if (c.host == std::wstring(L"Outlook")) o.NewExplorer(true, false);
        AddIn addin;
        ASSERT_TRUE(addin.made());
        EXPECT_EQ(S_OK, addin.Connect(apps[c.host]));
        // An entry of host.queries looks like Word?{...}, with " no" at the end for a refusal.
        // Those of this host are kept and the name and question mark cut off, 5 characters for
        // Word, which leaves the form the cases list.
        std::vector<std::wstring> asked;
        for (auto& q : host.queries)
            if (q.compare(0, wcslen(c.host) + 1, std::wstring(c.host) + L"?") == 0)
                asked.push_back(q.substr(wcslen(c.host) + 1));
        EXPECT_EQ(c.asked, asked);
        // The host's own call after start-up changes nothing.
        const size_t calls = host.calls.size();
        EXPECT_EQ(S_OK, addin.Startup());
        EXPECT_EQ(calls, host.calls.size());
        addin.Close();
        if (c.host == std::wstring(L"None")) {
            // Checked after Close, so shut-down too must make no call into an application that was
            // not recognised.
            EXPECT_TRUE(host.calls.empty());
        }
    }
}

// 0x1000 turns diagnostics on; 0x0FFF, with the twelve lower bits set, does not, nor does a
// missing value. The last case has the right value but connects after start-up, so the switch is
// not to be read.
TEST_F(AddInTest, DiagnosticSwitchIsReadOnlyWhenTheHostStartsWithTheAddIn) {
    struct Case {
        long value;
        int mode;
        bool diag;
    } cases[] = {{0x1000, ext_cm_Startup, true},
                 {0x0FFF, ext_cm_Startup, false},
                 {-1, ext_cm_Startup, false},
                 {0x1000, ext_cm_AfterStartup, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " mode " << c.mode);
        // The fixture clears once per test, while the counts below are per case.
        rig::ClearCapture();
        rig::SetDiagnosticPlugin(c.value);
        Host host;
        fake::Word w(&host);
        AddIn addin;
        addin.Connect(w.app->disp(), c.mode);
        EXPECT_EQ(1, (int)w.bars->Find(L"Orvane Printer")->buttons.size());
        EXPECT_EQ(c.diag, rig::CountLines(L"CapGetDiagSettings") == 1);
        EXPECT_EQ(c.diag, !rig::Lines(L"CapDiagMessage|.\\BasePlugin.cpp|").empty());
        if (c.diag) {
            auto lines = rig::Lines(L"CapDiagMessage|.\\BasePlugin.cpp|");
            ASSERT_FALSE(lines.empty());
            EXPECT_NE(std::wstring::npos, lines.back().find(L"|4|Base init success")) << lines.back();
        }
        // The library is loaded once and stays until the add-in disconnects.
        EXPECT_EQ(1, rig::CountLines(L"load"));
        EXPECT_EQ(0, rig::CountLines(L"free"));
        addin.Close();
        // Close must balance the one load with one free, whichever mode was used.
        EXPECT_EQ(rig::CountLines(L"load"), rig::CountLines(L"free"));
    }
    rig::SetDiagnosticPlugin(-1);
}

// ---- command bar and button --------------------------------------------------------------

TEST_F(AddInTest, OwnBarIsMadeTemporaryWithOneButtonPlacedLikeStandard) {
    Host host;
    fake::Word w(&host);
    AddIn addin;
    addin.Connect(w.app->disp());
    auto bar = w.bars->Find(L"Orvane Printer");
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->temporary);
    ASSERT_EQ(1u, bar->buttons.size());
    fake::Object& button = *bar->buttons[0]->object.Get();
    EXPECT_STREQ(L"Orvane Printer", button.Value(L"Caption").bstrVal);
    wchar_t tag[16];
    // The tag is the low 32 bits of the application's pointer in eight hex digits: a pointer
    // ending in 12ABCD34 gives 12abcd34. That fills 8 of 16 places; _snwprintf adds no terminator
    // when a buffer is full, hence the next line.
    _snwprintf(tag, 16, L"%08x", (unsigned)(uintptr_t)w.app->disp());
    tag[15] = 0;
    EXPECT_STREQ(tag, button.Value(L"Tag").bstrVal);
    EXPECT_EQ(1, button.Value(L"Style").lVal);
    EXPECT_EQ(VARIANT_TRUE, button.Value(L"Visible").boolVal);
    EXPECT_EQ(ResourceFace(), bar->buttons[0]->pixels);
    // One sink means the add-in listens to the button once; two would run the handler twice per
    // click.
    EXPECT_EQ(1, bar->buttons[0]->Sinks());
    // No stored position: Standard's position, left and row; its own size
    // and top; visible.
    fake::Object& b = *bar->object.Get();
    EXPECT_EQ(1, b.Value(L"Position").lVal);
    EXPECT_EQ(7, b.Value(L"Left").lVal);
    EXPECT_EQ(2, b.Value(L"RowIndex").lVal);
    EXPECT_EQ(26, b.Value(L"Height").lVal);
    EXPECT_EQ(120, b.Value(L"Width").lVal);
    EXPECT_EQ(30, b.Value(L"Top").lVal);
    EXPECT_EQ(VARIANT_TRUE, b.Value(L"Visible").boolVal);
    // Word's Normal template is not left marked as changed.
    EXPECT_EQ(VARIANT_TRUE, w.normalTemplate->Value(L"Saved").boolVal);

    // The user moves the bar; shut-down stores where it is and deletes it.
    b.Value(L"Left") = Variant(55);
    b.Value(L"RowIndex") = Variant(4);
    addin.Close();
    EXPECT_TRUE(bar->deleted);
    EXPECT_EQ(0, bar->buttons[0]->Sinks());
    EXPECT_EQ(55, rig::StoredSetting(L"AddIn\tWord", L"Left", 0));
    EXPECT_EQ(-1, rig::StoredSetting(L"AddIn\tWord", L"Visible", 0));

    // The next start puts it back there.
    AddIn again;
    again.Connect(w.app->disp());
    auto next = w.bars->Find(L"Orvane Printer");
    ASSERT_TRUE(next);
    // bar still holds the old object, so a differing pointer proves that a new bar was made.
    EXPECT_NE(bar, next);
    EXPECT_EQ(55, next->object->Value(L"Left").lVal);
    EXPECT_EQ(4, next->object->Value(L"RowIndex").lVal);
    again.Close();
}

TEST_F(AddInTest, ExistingBarAndButtonAreConnectedAgainNotDoubled) {
    Host host;
    fake::Word w(&host);
    // The bar is there before either add-in starts, so the first one adds just its button. The
    // second gets the same application, hence the same tag, and attaches its own sink to that
    // button: one button, two sinks.
    auto bar = w.bars->Add(L"Orvane Printer", true);
    AddIn first;
    first.Connect(w.app->disp());
    ASSERT_EQ(1u, bar->buttons.size());
    AddIn second;
    second.Connect(w.app->disp());
    EXPECT_EQ(1u, bar->buttons.size());
    EXPECT_EQ(2, bar->buttons[0]->Sinks());
    first.Disconnect(ext_dm_UserClosed);
    second.Disconnect(ext_dm_UserClosed);
}

TEST_F(AddInTest, StoredHiddenBarStartsHidden) {
    // The settings have to be stored before Connect, which reads them while placing the bar.
    // Stored 0 becomes VARIANT_FALSE, and the other stored value is applied even though the bar is
    // hidden.
    rig::StoreSetting(L"AddIn\tExcel", L"Visible", 0);
    rig::StoreSetting(L"AddIn\tExcel", L"Top", 77);
    Host host;
    fake::Excel e(&host);
    AddIn addin;
    addin.Connect(e.app->disp());
    auto bar = e.bars->Find(L"Orvane Printer");
    ASSERT_TRUE(bar);
    EXPECT_EQ(VARIANT_FALSE, bar->object->Value(L"Visible").boolVal);
    EXPECT_EQ(77, bar->object->Value(L"Top").lVal);
    addin.Close();
}

TEST_F(AddInTest, ClickRunsTheHandlerOnlyWithTheEventsTwoArguments) {
    Host host;
    fake::Word w(&host);
    w.text = L"Hello world";
    w.selEnd = 5;
    AddIn addin;
    addin.Connect(w.app->disp());
    auto& button = *w.bars->Find(L"Orvane Printer")->buttons[0];
    // A call without the event's arguments must be refused before the handler runs, so nothing is
    // captured.
    EXPECT_EQ(DISP_E_BADPARAMCOUNT, button.Click(false));
    EXPECT_TRUE(rig::Lines(L"CaptureText|").empty());
    EXPECT_EQ(S_OK, button.Click());
    EXPECT_EQ(std::vector<std::wstring>{L"CaptureText|Hello"}, rig::Lines(L"CaptureText|"));
    addin.Close();
}

TEST_F(AddInTest, UnloadingFromTheHostStoresAndRemovesTheBarFirst) {
    rig::SetDiagnosticPlugin(0x1000);
    Host host;
    fake::Excel e(&host);
    AddIn addin;
    addin.Connect(e.app->disp());
    auto bar = e.bars->Find(L"Orvane Printer");
    // Clearing the log after the start leaves just what the disconnection writes, so the free
    // counted below is its own.
    rig::ClearCapture();
    // No BeginShutdown comes first here, so Disconnect alone has to store the position and delete
    // the bar.
    addin.Disconnect(ext_dm_UserClosed);
    EXPECT_TRUE(bar->deleted);
    EXPECT_EQ(1u, rig::Lines(L"CapSetLongEx|AddIn\tExcel|Left|").size());
    // Even with diagnostics on, the capture library is gone afterwards.
    EXPECT_EQ(1, rig::CountLines(L"free"));
    rig::SetDiagnosticPlugin(-1);
}

// ---- clipboard ----------------------------------------------------------------------------

TEST_F(AddInTest, ButtonFaceLeavesTheClipboardAsItWas) {
    const UINT format = RegisterClipboardFormatW(L"OrvAddIn Test Format");
    // The length is given because the bytes contain a zero, which would end the string early: 3 +
    // 10 + 1 = 14.
    const std::string bytes("\x01\x00\xFFregistered\x7F", 14);
    const unsigned char pixels[4 * 2] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};  // 2 x 2, 16-bit
    HBITMAP bitmap = CreateBitmap(2, 2, 1, 16, pixels);
    // Read before PutClipboard, because the bitmap then belongs to the clipboard.
    const std::vector<unsigned char> before = rig::BitmapPixels(bitmap);
    rig::PutClipboard(L"Text \u00e4\u20ac", bitmap, format, bytes);

    Host host;
    fake::Word w(&host);
    AddIn addin;
    addin.Connect(w.app->disp());
    EXPECT_EQ(ResourceFace(), w.bars->Find(L"Orvane Printer")->buttons[0]->pixels);
    EXPECT_EQ(L"Text \u00e4\u20ac", rig::ClipboardText());
    EXPECT_EQ(before, rig::ClipboardBitmapPixels());
    EXPECT_EQ(bytes, rig::ClipboardBytes(format).substr(0, bytes.size()));
    addin.Close();
}

// ---- bridge and CSV text ------------------------------------------------------------------

TEST(CsvText, FieldsAreQuotedWithInnerQuotesDoubledAndReadBackEqual) {
    // An empty value stays empty, without quotes; a non-empty one is wrapped and its quotes
    // doubled, so a"b, 3 characters, becomes "a""b" with 6.
    const struct {
        std::wstring value, quoted;
    } cases[] = {
        {L"", L""},
        {L"plain", L"\"plain\""},
        {L"\"", L"\"\"\"\""},
        {L"\"\"", L"\"\"\"\"\"\""},
        {L"a\"b", L"\"a\"\"b\""},
        {L"two\"\"quotes", L"\"two\"\"\"\"quotes\""},
        {L"ends in\"", L"\"ends in\"\"\""},
        {L"line\r\nbreak, comma", L"\"line\r\nbreak, comma\""},
    };
    std::wstring row;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].quoted, addin::QuoteCsvField(cases[i].value)) << i;
        // The flag is true just for the last field, whose output has to end the row with CR LF.
        row += addin::AppendCsvField(cases[i].value, i + 1 == std::size(cases));
    }
    EXPECT_EQ(L"\r\n", row.substr(row.size() - 2));
    // The grid dialog's reader (the designer's import reads through it)
    // gives every value back, empty ones as empty fields.
    auto read = rig::ReadCsv(row);
    ASSERT_EQ(1u, read.size());
    ASSERT_EQ(std::size(cases), read[0].size());
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].value, read[0][i]) << i;
}

TEST_F(AddInTest, CaptureLibraryStaysLoadedFromConnectionToDisconnection) {
    Host host;
    fake::Word w(&host);
    w.text = L"Some text";
    w.selEnd = 4;
    AddIn addin;
    addin.Connect(w.app->disp());
    auto& button = *w.bars->Find(L"Orvane Printer")->buttons[0];
    button.Click();
    button.Click();
    addin.Close();
    auto log = rig::CaptureLog();
    ASSERT_FALSE(log.empty());
    // The first and last log lines pin the order: nothing is called before the library is loaded
    // or after it is freed.
    EXPECT_EQ(L"load", log.front());
    EXPECT_EQ(L"free", log.back());
    EXPECT_EQ(1, rig::CountLines(L"load"));
    EXPECT_EQ(1, rig::CountLines(L"free"));
    EXPECT_EQ(2u, rig::Lines(L"CaptureText|Some").size());
}

// ---- a host that fails or answers oddly ------------------------------------------------------

// Every call the add-in makes into the host, in turn, fails or answers with a
// value of the wrong type, through a whole run (start, click, shut-down): the
// add-in reports nothing to the host, leaves the clipboard as it was, and the
// next click still works.
namespace {
// start connects the add-in to a fake host and fills in the click function. The fakes live in
// shared pointers captured by that function, so they outlast start; the test must keep the
// function until shut-down.
struct HostRun {
    const wchar_t* name;
    std::function<void(Host*, AddIn&, std::function<void()>*)> start;
};
// Each host starts the add-in and returns how to click.
const std::vector<HostRun>& HostRuns() {
    // Built on first use, so it does not matter which static initialiser asks first.
    static const std::vector<HostRun> runs = {
        {L"Word",
         [](Host* h, AddIn& a, std::function<void()>* click) {
             auto w = std::make_shared<fake::Word>(h);
             w->text = L"Some text";
             w->selEnd = 1;
             w->rangeFromPoint = [w](int, int) { return w->Range(0, 9); };
             a.Connect(w->app->disp());
             *click = [w] { ClickAll(*w->bars, L"Orvane Printer"); };
         }},
        {L"Excel",
         [](Host* h, AddIn& a, std::function<void()>* click) {
             auto e = std::make_shared<fake::Excel>(h);
             e->cells[{1, 1}] = Variant(L"Name");
             e->cells[{2, 1}] = Variant(3.5);
             e->Select({{1, 1, 2, 1}, {2, 2, 1, 1}});
             a.Connect(e->app->disp());
             *click = [e] { ClickAll(*e->bars, L"Orvane Printer"); };
         }},
        {L"Access",
         [](Host* h, AddIn& a, std::function<void()>* click) {
             // Access is clicked through its own Table Datasheet bar, not the Orvane Printer bar
             // used for the others.
             auto x = std::make_shared<fake::Access>(h);
             x->fields = {L"Name", L"City"};
             x->rows = {{Variant(L"Ann"), Variant(L"Oslo")}};
             x->selWidth = 2;
             a.Connect(x->app->disp());
             *click = [x] { ClickAll(*x->bars, L"Table Datasheet"); };
         }},
        {L"Outlook",
         [](Host* h, AddIn& a, std::function<void()>* click) {
             auto o = std::make_shared<fake::Outlook>(h, L"12.0");
             auto e = o->NewExplorer(true, false);
             e->selection = {o->Contact({{L"FirstName", L"Ann"}, {L"HomeAddressStreet", L"1 Road"}})};
             a.Connect(o->app->disp());
             *click = [o, e] {
                 // One click here also switches the folder and closes the explorer, so the calls
                 // those events cause are counted too. The second click of the fault test
                 // therefore meets a window already closed.
                 ClickAll(*e->bars, L"Orvane Printer");
                 o->SwitchFolder(*e, false);
                 o->Close(*e);
             };
         }},
    };
    return runs;
}

// One test per host, so that ctest can run the hosts in separate tests.
class HostFaultTest : public AddInTest, public ::testing::WithParamInterface<int> {};
}  // namespace

TEST_P(HostFaultTest, AHostFailingAtAnyCallLeavesTheAddInRunning) {
    const UINT format = RegisterClipboardFormatW(L"OrvAddIn Test Format");
    const HostRun& run = HostRuns()[GetParam()];
    // Answers any message box a fault may bring up; unanswered, it would block the test.
    rig::Boxes boxes;
    // A clean run counts the calls.
    int total = 0;
    {
        Host host;
        AddIn addin;
        std::function<void()> click;
        run.start(&host, addin, &click);
        click();
        addin.Close();
        // Read after Close, so calls made during shut-down are counted and get their turn to fail.
        total = host.invokes;
    }
    // Without this floor, a start that quietly did nothing would leave the loops nearly empty and
    // the test would pass.
    ASSERT_GT(total, 5) << run.name;
    for (int fault = 0; fault < 2; ++fault) {
        // Calls are numbered from 1. A total of 40 would make 80 runs, each with a new host and a
        // new add-in, so one fault cannot affect the next run's count.
        for (int at = 1; at <= total; ++at) {
            SCOPED_TRACE(testing::Message() << run.name << " call " << at << (fault ? " wrong type" : " error"));
            // Refilled for each run, so damage shows up in the run that caused it.
            rig::PutClipboard(L"kept", nullptr, format, "bytes");
            Host host;
            host.failAt = at;
            host.fault = fault ? Host::kWrongType : Host::kError;
            AddIn addin;
            std::function<void()> click;
            run.start(&host, addin, &click);
            click();
            click();
            // Called one by one, where Close would drop the results: S_OK must be returned even
            // when a call into the host failed.
            EXPECT_EQ(S_OK, addin.BeginShutdown());
            EXPECT_EQ(S_OK, addin.Disconnect());
            EXPECT_EQ(L"kept", rig::ClipboardText());
            EXPECT_EQ("bytes", rig::ClipboardBytes(format).substr(0, 5));
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Hosts, HostFaultTest, ::testing::Range(0, static_cast<int>(HostRuns().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Googletest allows just letters, digits and underscores in these
                             // names, and they must differ; the host names in HostRuns have to
                             // keep to that.
                             return orvtest::Narrow(HostRuns()[info.param].name);
                         });

// ---- the base plugin on its own ---------------------------------------------------------------

namespace {
struct CountingPlugin : CBasePlugin {
    int clicks = 0;
    void OnClick() override { ++clicks; }
};
}  // namespace

TEST_F(AddInTest, BasePluginTagsNamedBarsAndRepeatedKeys) {
    Host host;
    fake::Bars bars(&host, L"Host");
    CountingPlugin plugin;
    // A given tag is cut to 28 characters; none gives the key in hex.
    ASSERT_EQ(S_OK, plugin.Init(0xAB, bars.object->disp(), L"AddIn\tTest", nullptr, nullptr,
                                "a tag that is longer than twenty-eight characters"));
    auto own = bars.Find(L"Orvane Printer");
    ASSERT_TRUE(own);
    EXPECT_STREQ(L"a tag that is longer than tw", own->buttons[0]->object->Value(L"Tag").bstrVal);
    auto hostBar = bars.Add(L"Host Bar", false);
    addin::Disp got;
    // 0xAB + 4 is 0xAF, hence the tag 000000af when no tag is given. Naming a bar makes Init use
    // the host's own, which it returns through got and must not mark temporary.
    ASSERT_EQ(S_OK, plugin.Init(0xAB + 4, bars.object->disp(), L"AddIn\tTest2", &got, "Host Bar"));
    EXPECT_EQ(hostBar->object->disp(), got.get());
    EXPECT_STREQ(L"000000af", hostBar->buttons[0]->object->Value(L"Tag").bstrVal);
    EXPECT_FALSE(hostBar->temporary);
    // A host bar that is not there is never made.
    const size_t count = bars.bars.size();
    EXPECT_EQ(E_FAIL, plugin.Init(0x77, bars.object->disp(), L"AddIn\tTest3", nullptr, "Missing Bar"));
    EXPECT_EQ(count, bars.bars.size());

    // The same key again (a new bar of a window whose first one went): both
    // buttons reach the handler; shut-down of the key lets its recorded one go.
    auto second = bars.Add(L"Second", false);
    ASSERT_EQ(S_OK, plugin.Init(0xAB, bars.object->disp(), L"AddIn\tTest", nullptr, "Second"));
    own->buttons[0]->Click();
    second->buttons[0]->Click();
    EXPECT_EQ(2, plugin.clicks);
    plugin.Shutdown(0xAB, addin::Disp(), L"AddIn\tTest");
    EXPECT_EQ(0, own->buttons[0]->Sinks());
    EXPECT_EQ(1, second->buttons[0]->Sinks());
}

TEST_F(AddInTest, ServerStaysLoadedWhileAHostHoldsAnyOfItsObjects) {
    Host host;
    fake::Outlook o(&host, L"12.0");
    o.NewExplorer(true, false);
    auto canUnload = [] {
        // GetModuleHandleW takes no reference, so asking does not itself keep the module loaded.
        // If the module or its export is missing, E_FAIL matches neither expected answer.
        HMODULE dll = GetModuleHandleW(rig::AddinDll().c_str());
        auto fn = dll ? reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
                            reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")))
                      : nullptr;
        return fn ? fn() : E_FAIL;
    };
    std::vector<orv::ComPtr<IDispatch>> held;
    {
        AddIn addin;
        addin.Connect(o.app->disp());
        EXPECT_EQ(S_FALSE, canUnload());
        // The host keeps the button's and the window's sinks a while longer
        // than the add-in object lives.
        held = o.windows[0]->bars->Find(L"Orvane Printer")->buttons[0]->object->SinkObjects(fake::kIidButtonEvents);
        for (auto& s : o.windows[0]->object->SinkObjects(fake::kIidExplorerEvents)) held.push_back(s);
        ASSERT_EQ(2u, held.size());
        addin.Close();
    }
    // The add-in object is gone with the block above; just the held sinks keep the server busy
    // now.
    EXPECT_EQ(S_FALSE, canUnload());
    held.clear();
    // Needs the module still mapped: COM does not unload it at the last release, but when unused
    // libraries are freed.
    EXPECT_EQ(S_OK, canUnload());
}

TEST_F(AddInTest, MissingCaptureLibraryIsShownOnlyInDiagnosticModeAndChangesNothingElse) {
    const std::wstring lib = rig::AddinDir() + L"ORVCAP32.DLL", away = rig::AddinDir() + L"ORVCAP32.away";
    ASSERT_TRUE(MoveFileW(lib.c_str(), away.c_str()));
    // A destructor puts the library back even when an ASSERT leaves the test early; later tests
    // need it.
    struct PutBack {
        std::wstring from, to;
        ~PutBack() { MoveFileW(from.c_str(), to.c_str()); }
    } putBack{away, lib};
    for (long diag : {-1L, 0x1000L}) {
        SCOPED_TRACE(diag);
        rig::SetDiagnosticPlugin(diag);
        Host host;
        fake::Word w(&host);
        w.text = L"Some text";
        w.selEnd = 4;
        // Made before the add-in, so the boxes of its start are answered, and destroyed after it,
        // so those of its end are too.
        rig::Boxes boxes;
        AddIn addin;
        addin.Connect(w.app->disp());
        auto bar = w.bars->Find(L"Orvane Printer");
        ASSERT_TRUE(bar);
        bar->buttons[0]->Click();
        addin.Close();
        EXPECT_TRUE(bar->deleted);
        auto shown = boxes.Seen();
        if (diag < 0) {
            EXPECT_TRUE(shown.empty());
        } else {
            // Besides the click's own box of the selection, each attempt to
            // load shows where it looked.
            int cantLoad = 0;
            for (auto& b : shown) {
                if (b.caption == L"Word Text Selection") {
                    EXPECT_EQ(L"Some", b.text);
                    continue;
                }
                EXPECT_EQ(L"OrvAddIn", b.caption);
                // 126 is the system's code for a module that was not found. The comparison ignores
                // case because the path's spelling may differ.
                const std::wstring want = L"Can't load " + rig::AddinDir() + L"orvcap32.dll, error is 126";
                EXPECT_EQ(0, _wcsicmp(want.c_str(), b.text.c_str())) << orvtest::Narrow(b.text);
                ++cantLoad;
            }
            // The number of attempts is left open; at least one box must have appeared, or the
            // checks in the loop would prove nothing.
            EXPECT_GT(cantLoad, 0);
        }
    }
    rig::SetDiagnosticPlugin(-1);
}
