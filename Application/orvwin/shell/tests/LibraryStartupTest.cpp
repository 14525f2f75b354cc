// ORVWIN.EXE and the user's label library as a user meets them at start-up:
// libraries of older revisions named on the command line are brought up to
// date (their labels written by the real label document, the stamp set back),
// a damaged library named there is reported once and never becomes the
// current one, and a first start makes the user's library so that the first
// Save As works and the label opens again after a restart.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "DesignerProcess.h"
#include "DocumentShell.h"
#include "Label.h"
#include "Library.h"
#include "LibraryFormat.h"
#include "OrvBoxRecorder.h"
#include "OrvCom.h"
#include "OrvStorage.h"
#include "Settings.h"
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
            !StoreLabel(lib, shell, L"Delta", kDeltaText, OBJ_BRISK_TEXT, L"Ann", L"12 Main St") ||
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

// Waits until the designer has shown no dialog for two seconds; the
// message boxes it shows meanwhile are answered and their texts kept.
std::vector<std::wstring> Settle(designer::Process& app) {
    std::vector<std::wstring> boxes;
    DWORD quietSince = GetTickCount();
    ui::WaitFor(
        [&] {
            HWND dialog = designer::Dialog(app.Id());
            if (!dialog) return GetTickCount() - quietSince > 2000;
            quietSince = GetTickCount();
            if (HWND text = GetDlgItem(dialog, 0xFFFF)) {
                const std::wstring shown = ui::ControlText(text);
                if (boxes.empty() || boxes.back() != shown) boxes.push_back(shown);
                for (int button : {IDOK, IDNO, IDCANCEL}) PostMessageW(dialog, WM_COMMAND, button, 0);
            }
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

class LibraryStartup : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(designer::PreparePrefix()); }
    // Each start finds the default settings, no current library and no
    // recent libraries.
    void SetUp() override {
        wchar_t path[MAX_PATH];
        DeleteFileW(GetPrivateDataPath(path, L"KALTOORV.ORV"));
        SetSettingString(L"Library", L"");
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
TEST_F(LibraryStartup, OlderRevisionsAreUpgradedWhenTheDesignerStarts) {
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

}  // namespace
