// ORVWIN.EXE and the user's label library as a user meets them: libraries
// of older revisions named on the command line are brought up to date at
// start-up (their labels written by the real label document, the stamp set
// back), a damaged library named there is reported once and never becomes
// the current one, a first start makes the user's library so that the first
// Save As works and the label opens again after a restart, and the label
// parked while formats are imported is never lost.
#include <gtest/gtest.h>
#include <windows.h>
#include <prsht.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DataDialogs.h"
#include "DesignerProcess.h"
#include "DocumentShell.h"
#include "Label.h"
#include "Library.h"
#include "LibraryFormat.h"
#include "OrvBoxRecorder.h"
#include "OrvCom.h"
#include "OrvStorage.h"
#include "Settings.h"
#include "ShellDialogs.h"
#include "Text.h"

namespace stg = orv::stg;

namespace {

const wchar_t kDeltaText[] = L"Ann Smith\r\n12 Main Street\r\nSpringfield, IL 62704";

// ---- libraries of older revisions -------------------------------------------------------

// A label stored by the label document: an address text when text is given,
// else a text of the other kind (no address text), and a contact record.
bool StoreLabel(Library& lib, DocumentShell& shell, const wchar_t* name, const wchar_t* text, int kind,
                const wchar_t* first, const wchar_t* street) {
    Label label(&shell, nullptr, false);
    RECT r = {10, 10, 380, 300};
    auto* object = static_cast<TextObject*>(label.AddObject(kind, &r));
    if (!object) return false;
    object->SetDeviceRect(r);
    object->Editor()->SetText(text);
    object->Recompute();
    ContactRecord* c = label.EnsureContact();
    c->ClearAddress();
    c->SetField(CF_FIRST_NAME, first);
    c->SetField(CF_ADDRESS1, street);
    c->SetField(CF_CITY, L"Springfield");
    CopyTextField(label.Header().szName, LIBRARY_NAME_CHARS, name);
    return lib.WriteLabel(&label);
}

bool WriteRootStream(const std::wstring& path, const wchar_t* name, const void* data, size_t size) {
    orv::ComPtr<IStorage> root;
    return SUCCEEDED(stg::OpenRoot(path.c_str(), stg::Open::TransactedReadWrite, &root)) &&
           SUCCEEDED(stg::WriteStream(root.Get(), name, data, static_cast<ULONG>(size))) &&
           SUCCEEDED(stg::Commit(root.Get()));
}

// Revision H or I: today's layouts under an older stamp. Delta's stored
// street is continued by its address text; Foxtrot, after it, has no
// address text, and its street begins as Delta's parsed one does.
std::wstring OlderLibrary(const std::wstring& dir, wchar_t letter) {
    const std::wstring path = dir + letter + L".ovl";
    {
        DocumentShell shell;
        Library lib(path.c_str(), LIBRARY_LABELS);
        if (!lib.Create() || !lib.ReadIndex() ||
            !StoreLabel(lib, shell, L"Delta", kDeltaText, OBJ_ADDRESS_TEXT, L"Ann", L"12 Main St") ||
            !StoreLabel(lib, shell, L"Foxtrot", L"Parcel", OBJ_FORMAT_TEXT, L"Carl", L"12 Main Rd"))
            return std::wstring();
    }
    SYSTEMTIME when = {2004, 1, 1, 5, 10};
    const std::wstring stamp = FormatVersionStamp(letter, L"5.0.0.1", when);
    return WriteRootStream(path, LIBRARY_VERSION_STREAM, stamp.data(), stamp.size() * sizeof(wchar_t))
               ? path
               : std::wstring();
}

void PutAnsi(std::vector<uint8_t>& out, const char* text, size_t field) {
    const size_t at = out.size();
    out.resize(at + field, 0);
    std::memcpy(&out[at], text, std::strlen(text));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Revision G, single-byte throughout: two category names, a format button,
// and one label "Gina" holding a frame.
std::wstring RevisionGLibrary(const std::wstring& dir) {
    const std::wstring path = dir + L"G.ovl";
    orv::ComPtr<IStorage> root, labels, gina;
    if (FAILED(stg::CreateRoot(path.c_str(), stg::Create::NewTransacted, &root))) return std::wstring();
    auto stream = [](IStorage* s, const wchar_t* name, const std::vector<uint8_t>& bytes) {
        return SUCCEEDED(stg::WriteStream(s, name, bytes.data(), static_cast<ULONG>(bytes.size())));
    };
    const std::string version = "Revision G.  Created by ORVWIN version 4.0.0.1 on Mon Jan  5 10:00:00 2004\n";
    std::vector<uint8_t> categories;
    PutAnsi(categories, "Customers", LIBRARY_NAME_CHARS);
    PutAnsi(categories, "Friends", LIBRARY_NAME_CHARS);
    categories.resize(LIBRARY_G_CATEGORIES_BYTES, 0);
    std::vector<uint8_t> index, empty;
    PutU32(index, 1);
    PutAnsi(index, "Gina", LIBRARY_NAME_CHARS);
    index.insert(index.end(), {0, 0, 0, 0});  // storage 0, icon 0
    PutU32(index, LIBENTRY_INUSE);
    PutU32(index, 0x1);
    PutU32(empty, 0);
    std::vector<uint8_t> buttons;
    for (int i = 0; i < LIBRARY_TBFORMATS_RECORDS; ++i) {
        PutU32(buttons, i == 0 ? 7 : 0);
        PutAnsi(buttons, i == 0 ? "Gina" : "", LIBRARY_NAME_CHARS);
    }
    std::vector<uint8_t> info;
    PutU32(info, LIBRARY_G_HEADER_BYTES);
    PutAnsi(info, "Gina", 52);
    PutAnsi(info, "72MX-003", 64);
    PutAnsi(info, "Address label", 72);
    for (uint32_t v : {0u, 1u, 0u, 0u, 1u, 0u, 0u, 0u, 0u, 0u}) PutU32(info, v);  // flags .. print options
    info.resize(info.size() + 24 + 4, 0);                                       // dropped, handle
    PutU32(info, 0);                                                            // no contact record
    for (int slot = 0; slot < LIBRARY_OBJECT_SLOTS; ++slot) PutU32(info, slot == 0 ? OBJ_FRAME : 0);
    PutU32(info, 0x07D40105);
    PutU32(info, 0x07D40106);
    ObjectHeader head = {};
    head.nSize = OBJECT_HEADER_SIZE;
    head.nKind = OBJ_FRAME;
    head.cbProps = 8;
    head.left = 1000;
    head.top = 2000;
    head.right = 50000;
    head.bottom = 40000;
    head.fValid = 1;
    std::vector<uint8_t> frame(reinterpret_cast<uint8_t*>(&head), reinterpret_cast<uint8_t*>(&head) + sizeof head);
    PutU32(frame, 1);   // type
    PutU32(frame, 15);  // all four sides
    bool ok = SUCCEEDED(stg::WriteStream(root.Get(), LIBRARY_VERSION_STREAM, version.data(),
                                         static_cast<ULONG>(version.size()))) &&
              stream(root.Get(), LIBRARY_CATEGORIES_STREAM, categories) && stream(root.Get(), L"Index", index) &&
              stream(root.Get(), L"Format Index", empty) && stream(root.Get(), L"Return Address Index", empty) &&
              stream(root.Get(), LIBRARY_TBFORMATS_STREAM, buttons) &&
              SUCCEEDED(stg::CreateStorage(root.Get(), L"Labels", &labels)) &&
              SUCCEEDED(stg::CreateStorage(labels.Get(), L"00000 Gina", &gina)) &&
              stream(gina.Get(), LABEL_INFO_STREAM, info) && stream(gina.Get(), L"0000", frame);
    gina.Reset();
    labels.Reset();
    return ok && SUCCEEDED(stg::Commit(root.Get())) ? path : std::wstring();
}

std::string StampOf(const std::wstring& path) {
    orv::ComPtr<IStorage> root;
    std::vector<uint8_t> bytes;
    if (FAILED(stg::OpenRoot(path.c_str(), stg::Open::TransactedReadShared, &root)) ||
        FAILED(stg::ReadStream(root.Get(), LIBRARY_VERSION_STREAM, LIBRARY_STAMP_MAX_BYTES, &bytes)))
        return "(unreadable)";
    const wchar_t letter = ParseVersionStamp(bytes.data(), static_cast<ULONG>(bytes.size()));
    return std::string(1, static_cast<char>(letter));
}

// ---- the designer ---------------------------------------------------------------------

// Waits until the designer has shown no dialog for two seconds while
// waiting for input (a busy start-up may show its message later); the
// message boxes it shows meanwhile are answered and their texts kept, one
// for each box.
std::vector<std::wstring> Settle(designer::Process& app) {
    std::vector<std::wstring> boxes;
    std::vector<HWND> seen;
    DWORD quietSince = GetTickCount();
    ui::WaitFor(
        [&] {
            HWND dialog = designer::Dialog(app.Id());
            DWORD_PTR r = 0;
            if (!dialog && !SendMessageTimeoutW(app.Main(), WM_NULL, 0, 0, SMTO_NORMAL, 200, &r))
                quietSince = GetTickCount();
            if (!dialog) return GetTickCount() - quietSince > 2000;
            quietSince = GetTickCount();
            HWND text = GetDlgItem(dialog, 0xFFFF);
            if (!text) return false;
            if (std::find(seen.begin(), seen.end(), dialog) == seen.end()) {
                const std::wstring shown = ui::ControlText(text);
                if (shown.empty()) return false;  // not drawn yet
                seen.push_back(dialog);
                boxes.push_back(shown);
            }
            for (int button : {IDOK, IDNO, IDCANCEL}) PostMessageW(dialog, WM_COMMAND, button, 0);
            return false;
        },
        60000);
    return boxes;
}

std::string Joined(const std::vector<std::wstring>& texts) {
    std::string s;
    for (const std::wstring& t : texts) s += "[" + orvtest::Narrow(t) + "]";
    return s;
}

std::wstring CurrentLibrarySetting() {
    wchar_t setting[SETTINGS_TEXT_CHARS] = {};
    GetSettingString(L"Library", L"", setting);
    return setting;
}

class DesignerLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(designer::PreparePrefix()); }
    // Each start finds the default settings, no current library and no
    // recent libraries.
    void SetUp() override {
        wchar_t path[MAX_PATH];
        DeleteFileW(GetPrivateDataPath(path, L"KALTOORV.ORV"));
        EXPECT_TRUE(SetSettingString(L"Library", L""));
        void* config = XmlConfigOpen(nullptr);
        ASSERT_NE(nullptr, config);
        XmlConfigRead(config, nullptr);
        for (const wchar_t* key : {L"1", L"2", L"3", L"4", L"5"}) SetKdiConfigString(config, L"LibraryMRU", key, L"");
        XmlConfigWrite(config, nullptr);
        XmlConfigClose(config);
        dir = orvtest::MakeTempDir(L"library-startup");
        ASSERT_FALSE(dir.empty());
    }
    std::wstring dir;
    orv::ComInit com;
    OrvBoxRecorder quiet;  // a library this process opens never waits on a box
};

// The address field a stored label's contact record holds, read by the
// label document; "(none)" when the label does not load.
std::wstring StreetOf(const std::wstring& path, const wchar_t* name) {
    DocumentShell shell;
    Library lib(path.c_str(), LIBRARY_LABELS);
    if (!lib.Open(true)) return L"(library does not open)";
    Label label(&shell, nullptr, false);
    label.Clear(false);
    if (!lib.ReadLabel(name, &label)) return L"(none)";
    return label.Contact() ? label.Contact()->address[CF_ADDRESS1] : L"(no contact)";
}

// A library of revision G, H or I named at start-up is brought up to date
// without a message; its labels load, the contact records of revision I are
// repaired only from a label's own address text, and the designer opens the
// library again without a word.
TEST_F(DesignerLibrary, OlderRevisionsAreUpgradedWhenTheDesignerStarts) {
    for (wchar_t letter : {L'G', L'H', L'I'}) {
        SCOPED_TRACE(std::string("revision ") + static_cast<char>(letter));
        const std::wstring path = letter == L'G' ? RevisionGLibrary(dir) : OlderLibrary(dir, letter);
        ASSERT_FALSE(path.empty());
        ASSERT_EQ(StampOf(path), std::string(1, static_cast<char>(letter)));
        for (int start = 0; start < 2; ++start) {
            designer::Process app;
            ASSERT_TRUE(app.Start(L"\"" + path + L"\""));
            EXPECT_EQ(Joined(Settle(app)), "") << "start " << start;
            EXPECT_TRUE(app.Close());
            EXPECT_EQ(StampOf(path), "J") << "start " << start;
        }
        EXPECT_EQ(_wcsicmp(CurrentLibrarySetting().c_str(), path.c_str()), 0)
            << orvtest::Narrow(CurrentLibrarySetting());
        if (letter == L'G') {
            DocumentShell shell;
            Library lib(path.c_str(), LIBRARY_LABELS);
            ASSERT_TRUE(lib.Open(true));
            EXPECT_STREQ(lib.GetCategoryName(1), L"Friends");
            Label label(&shell, nullptr, false);
            label.Clear(false);
            ASSERT_TRUE(lib.ReadLabel(L"Gina", &label));
            ASSERT_NE(nullptr, label.At(0));
            EXPECT_EQ(label.At(0)->Kind(), OBJ_FRAME);
        } else {
            EXPECT_EQ(orvtest::Narrow(StreetOf(path, L"Delta")), "12 Main Street");
            EXPECT_EQ(orvtest::Narrow(StreetOf(path, L"Foxtrot")), "12 Main Rd");
        }
    }
}

// ---- a new user's first start ----------------------------------------------------------

// Types a text into the label's address text, as a user does after
// clicking it.
bool TypeIntoLabel(designer::Process& app, const std::wstring& text) {
    SetForegroundWindow(app.Main());
    if (!ui::WaitFor([&] { return GetForegroundWindow() == app.Main(); }, 5000)) return false;
    SendMessageW(app.Main(), WM_COMMAND, ID_SELECT_OBJECT_FIRST, 0);  // Objects > the address text
    // The keys reach the designer behind any message sent to it: they are
    // typed once and the text read back once the designer took them (the
    // read selects the text).
    const auto caret = ui::CaretOf(app.UiThread());
    ui::Type(app.Main(), text);
    return ui::CaretSettled(app.UiThread(), caret) && app.LabelText() == text;
}

// A dialog of the designer's with that title, once it is there.
HWND WaitTitled(designer::Process& app, const wchar_t* title) {
    HWND found = nullptr;
    ui::WaitFor([&] { return (found = ui::FindProcessWindow(app.Id(), title)) != nullptr; }, 20000);
    if (found) ui::Settle(found);
    return found;
}

// A new user's first start makes the user's label library where the
// settings put it, so that the first Save As stores the label at once;
// after a restart Open brings the same label back. Only the File menu's
// commands are used.
TEST_F(DesignerLibrary, ANewUsersFirstSaveAsJustWorks) {
    wchar_t mine[ORV_MAX_PATH];
    GetDocumentsPath(mine, L"Labels.ovl");
    DeleteFileW(mine);
    ASSERT_FALSE(FileExists(mine));
    {
        designer::Process app;
        ASSERT_TRUE(app.Start(L""));
        EXPECT_EQ(Joined(Settle(app)), "");
        ASSERT_TRUE(TypeIntoLabel(app, L"Ann Smith"));
        PostMessageW(app.Main(), WM_COMMAND, ID_FILE_SAVE_AS, 0);  // File > Save As
        HWND dialog = WaitTitled(app, L"Save As");
        ASSERT_NE(nullptr, dialog) << Joined(Settle(app));
        ASSERT_TRUE(ui::TypeOver(GetDlgItem(dialog, IDC_LABEL_NAME), L"First label"));
        ui::ClickItem(dialog, IDC_OK_BUTTON);
        ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(dialog); }, 10000));
        EXPECT_EQ(Joined(Settle(app)), "");
        EXPECT_TRUE(app.Close());
    }
    EXPECT_EQ(_wcsicmp(CurrentLibrarySetting().c_str(), mine), 0) << orvtest::Narrow(CurrentLibrarySetting());
    designer::Process app;
    ASSERT_TRUE(app.Start(L""));
    EXPECT_EQ(Joined(Settle(app)), "");
    PostMessageW(app.Main(), WM_COMMAND, ID_FILE_OPEN, 0);  // File > Open
    HWND dialog = WaitTitled(app, L"Open");
    ASSERT_NE(nullptr, dialog) << Joined(Settle(app));
    HWND list = GetDlgItem(dialog, IDC_LABEL_LIST);
    const LRESULT at = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(L"First label"));
    ASSERT_NE(at, LB_ERR);
    ASSERT_TRUE(ui::ClickListItem(list, static_cast<int>(at), dialog));
    ui::ClickItem(dialog, IDC_OK_BUTTON);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(dialog); }, 10000));
    EXPECT_EQ(orvtest::Narrow(app.LabelText()), "Ann Smith");
    EXPECT_TRUE(app.Close());
}

// ---- the library named on the command line ---------------------------------------------

// A library named on the command line that cannot be used (damaged, or not
// there at all) is reported once, with its name; the library the user had
// stays the current one, now and at the next start, which says nothing.
TEST_F(DesignerLibrary, ALibraryNamedAtStartThatCannotBeUsedIsReportedOnceAndNotKept) {
    const std::wstring mine = dir + L"mine.ovl";
    {
        Library lib(mine.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Create());
    }
    const char junk[] = "This is not a label library.";
    const std::wstring damaged = dir + L"damaged.ovl";
    ASSERT_TRUE(orvtest::WriteFileBytes(damaged, junk, sizeof junk));
    const struct {
        std::wstring path;
        const wchar_t* says;
    } cases[] = {{damaged, L"is not a label library"}, {dir + L"gone.ovl", L"cannot be opened"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(orvtest::Narrow(c.path));
        ASSERT_TRUE(SetSettingString(L"Library", mine.c_str()));
        {
            designer::Process app;
            ASSERT_TRUE(app.Start(L"\"" + c.path + L"\""));
            const std::vector<std::wstring> boxes = Settle(app);
            ASSERT_EQ(boxes.size(), 1u) << Joined(boxes);
            EXPECT_NE(std::wstring::npos, boxes[0].find(c.path)) << Joined(boxes);
            EXPECT_NE(std::wstring::npos, boxes[0].find(c.says)) << Joined(boxes);
            EXPECT_TRUE(app.Close());
        }
        EXPECT_EQ(_wcsicmp(CurrentLibrarySetting().c_str(), mine.c_str()), 0)
            << orvtest::Narrow(CurrentLibrarySetting());
        designer::Process app;
        ASSERT_TRUE(app.Start(L""));
        EXPECT_EQ(Joined(Settle(app)), "");
        EXPECT_TRUE(app.Close());
        EXPECT_EQ(_wcsicmp(CurrentLibrarySetting().c_str(), mine.c_str()), 0)
            << orvtest::Narrow(CurrentLibrarySetting());
    }
    EXPECT_EQ(orvtest::ReadFileBytes(damaged), std::vector<unsigned char>(junk, junk + sizeof junk));
}

// ---- the label parked while formats are imported ----------------------------------------

// A library holding one format, a frame, stored by the label document.
std::wstring FormatsLibrary(const std::wstring& path, const wchar_t* name) {
    DocumentShell shell;
    {
        Library lib(path.c_str(), LIBRARY_LABELS);
        if (!lib.Create()) return std::wstring();
    }
    Library formats(path.c_str(), LIBRARY_FORMATS);
    Label label(&shell, nullptr, false);
    RECT r = {10, 10, 200, 100};
    if (!formats.Open(false) || !label.AddObject(OBJ_FRAME, &r)) return std::wstring();
    CopyTextField(label.Header().szName, LIBRARY_NAME_CHARS, name);
    return formats.WriteLabel(&label) ? path : std::wstring();
}

HWND CurrentPage(HWND sheet) { return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

// The Import command parks the current label in the library while the
// chosen formats come in and brings it back afterwards. When the chosen
// library turns out damaged and the parked copy cannot be read back either,
// the label on the screen stays as the user made it and the parked copy
// stays in the library.
TEST_F(DesignerLibrary, ALabelParkedForAFormatImportIsNeverLost) {
    const std::wstring library = dir + L"labels.ovl";
    {
        Library lib(library.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Create());
    }
    const std::wstring source = FormatsLibrary(dir + L"formats.ovl", L"Parcel");
    ASSERT_FALSE(source.empty());
    designer::Process app;
    ASSERT_TRUE(app.Start(L"\"" + library + L"\""));
    EXPECT_EQ(Joined(Settle(app)), "");
    ASSERT_TRUE(TypeIntoLabel(app, L"Ann Smith"));
    ASSERT_EQ(orvtest::Narrow(app.LabelText()), "Ann Smith");

    PostMessageW(app.Main(), WM_COMMAND, ID_LIBRARY_IMPORT, 0);  // Import
    HWND open = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return (open = designer::Dialog(app.Id())) != nullptr; }, 20000));
    ui::Settle(open);
    HWND types = GetDlgItem(open, 0x470);
    SendMessageW(types, CB_SETCURSEL, 4, 0);  // CSV ANSI, CSV UTF-8, text ANSI, text UTF-8, label library
    for (WORD note : {CBN_SELCHANGE, CBN_SELENDOK})
        SendMessageW(open, WM_COMMAND, MAKEWPARAM(0x470, note), reinterpret_cast<LPARAM>(types));
    HWND name = ui::FileNameField(open);
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(source.c_str()));
    PostMessageW(open, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(open); }, 10000));
    HWND sheet = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return (sheet = designer::Dialog(app.Id())) != nullptr && CurrentPage(sheet); },
                            20000));
    ui::Settle(sheet);
    HWND list = GetDlgItem(CurrentPage(sheet), IDC_WIZ_LIST);
    ASSERT_TRUE(ui::WaitFor([&] { return SendMessageW(list, LB_GETCOUNT, 0, 0) == 1; }));
    SendMessageW(list, LB_SETSEL, TRUE, 0);
    HWND records = CurrentPage(sheet);
    SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    ASSERT_TRUE(ui::WaitFor([&] { return CurrentPage(sheet) != records; }, 10000));  // the finish page
    ui::Settle(sheet);

    // The chosen library goes bad before Finish: the import stops when it
    // cannot open it, with the label parked.
    const char junk[] = "This is not a label library.";
    ASSERT_TRUE(orvtest::WriteFileBytes(source, junk, sizeof junk));
    HWND box = nullptr;
    for (int i = 0; i < 5 && !box; ++i) {
        PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
        ui::WaitFor([&] { return (box = designer::Dialog(app.Id(), sheet)) != nullptr; }, 3000);
    }
    ASSERT_NE(nullptr, box);
    EXPECT_NE(std::wstring::npos, ui::ControlText(GetDlgItem(box, 0xFFFF)).find(L"not a label library"));
    // Meanwhile the parked copy is damaged too.
    int parked = -1;
    {
        Library lib(library.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Open(true));
        parked = lib.FindLabel(L"~____temp____~");
        ASSERT_GE(parked, 0);
        parked = lib.Entry(parked)->storage;
    }
    {
        orv::ComPtr<IStorage> root, labels, element;
        ASSERT_HRESULT_SUCCEEDED(stg::OpenRoot(library.c_str(), stg::Open::TransactedReadWrite, &root));
        ASSERT_HRESULT_SUCCEEDED(stg::OpenStorage(root.Get(), L"Labels", true, &labels));
        ASSERT_HRESULT_SUCCEEDED(stg::OpenStorage(
            labels.Get(), MakeLabelStorageName(static_cast<unsigned>(parked), L"~____temp____~").c_str(), true,
            &element));
        ASSERT_HRESULT_SUCCEEDED(stg::WriteStream(element.Get(), LABEL_INFO_STREAM, junk, sizeof junk));
        ASSERT_HRESULT_SUCCEEDED(stg::Commit(element.Get()));
        ASSERT_HRESULT_SUCCEEDED(stg::Commit(labels.Get()));
        ASSERT_HRESULT_SUCCEEDED(stg::Commit(root.Get()));
    }
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(box); }, 10000));
    // The reload is refused with its own message.
    EXPECT_EQ(Joined(Settle(app)), "[The label cannot be read from the library.]");
    EXPECT_FALSE(IsWindow(sheet));

    EXPECT_EQ(orvtest::Narrow(app.LabelText()), "Ann Smith");
    EXPECT_TRUE(app.Close());
    Library lib(library.c_str(), LIBRARY_LABELS);
    ASSERT_TRUE(lib.Open(true));
    EXPECT_GE(lib.FindLabel(L"~____temp____~"), 0);
}

}  // namespace
