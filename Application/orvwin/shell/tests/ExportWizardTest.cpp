// ORVWIN.EXE's Export command worked as a user works it: the type, the text
// option, the file, the labels and the fields chosen with clicks and keys on
// the real wizard, then Finish. The files written are compared byte for byte
// with what the data-file formats make of the stored labels (cp1252 and
// UTF-8 spelt out here), read back by the import's reader as the same
// records, and a text file imported again by the designer's Import command
// gives labels with the same texts.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <memory>
#include <string>
#include <vector>

#include "ContactRecord.h"
#include "DataDialogs.h"
#include "DataFile.h"
#include "DesignerProcess.h"
#include "DocumentShell.h"
#include "Label.h"
#include "Library.h"
#include "OrvCom.h"
#include "OrvHandle.h"
#include "Text.h"

namespace {

const int kNext = 0x3024, kFinish = 0x3025;
enum TypeAt { CSV_ANSI, CSV_UTF8, TEXT_ANSI, TEXT_UTF8 };  // the type page's list, in its order

// The stored labels: two with an address text and a contact record, one with
// a text only.
const wchar_t kAnn[] = L"Ann Lee";
const wchar_t kJoerg[] = L"J\u00F6rg M\u00FCller";
const wchar_t kTextOnly[] = L"Text only";
const wchar_t kAnnText[] = L"Ann Lee\r\nK\u00E4ltrix Ltd\r\n1 Main St\r\nSpringfield, IL 62704";
const wchar_t kTextOnlyText[] = L"Gr\u00FC\u00DFe an alle\r\n\u20AC 5 \"net\"";

bool StoreLabel(Library& lib, DocumentShell& shell, const wchar_t* name, const wchar_t* text,
                const std::vector<std::pair<int, const wchar_t*>>& address, const wchar_t* phoneExtra,
                const wchar_t* phone, const wchar_t* other) {
    Label label(&shell, nullptr, false);
    RECT r = {10, 10, 380, 300};
    auto* object = static_cast<TextObject*>(label.AddObject(OBJ_ADDRESS_TEXT, &r));
    if (!object) return false;
    object->SetDeviceRect(r);
    object->Editor()->SetText(text);
    object->Recompute();
    if (!address.empty()) {
        ContactRecord* c = label.EnsureContact();
        c->ClearAddress();
        for (const auto& field : address) c->SetField(field.first, field.second);
        wcscpy(c->phone[0][PHONE_AREA_CODE], phoneExtra);
        wcscpy(c->phone[0][PHONE_NUMBER], phone);
        wcscpy(c->other[0], other);
    }
    CopyTextField(label.Header().szName, LIBRARY_NAME_CHARS, name);
    return lib.WriteLabel(&label);
}

// ---- working the wizard in the designer ----------------------------------------------

HWND Page(HWND sheet) { return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

std::wstring PageText(HWND sheet) { return ui::ControlText(GetDlgItem(Page(sheet), IDC_WIZ_TEXT)); }

std::vector<std::wstring> ListItems(HWND list) {
    std::vector<std::wstring> items;
    LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        wchar_t text[256] = {};
        if (SendMessageW(list, LB_GETTEXTLEN, i, 0) < 256)
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

// The window at the middle of wnd on the screen, named for a failure's
// message: its class, title and whether the designer (pid) owns it.
std::string WindowAt(HWND wnd, DWORD pid) {
    RECT r;
    GetWindowRect(wnd, &r);
    HWND at = GetAncestor(WindowFromPoint(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}), GA_ROOT);
    wchar_t cls[64] = {}, title[128] = {};
    GetClassNameW(at, cls, 64);
    GetWindowTextW(at, title, 128);
    DWORD owner = 0;
    GetWindowThreadProcessId(at, &owner);
    return orvtest::Narrow(std::wstring(L"at its middle: ") + cls + L" \"" + title + L"\"" +
                           (owner == pid ? L" of the designer" : L" of another program"));
}

// Clicks Next once; true when another page came.
bool Next(HWND sheet) {
    HWND before = Page(sheet);
    if (!ui::ClickItemAndWait(sheet, kNext, [&] { return Page(sheet) != before; })) return false;
    ui::Settle(sheet);
    return true;
}

bool ClickListItem(HWND sheet, HWND list, int at, std::vector<WORD> modifiers = {}) {
    POINT pt;
    if (!ui::ListItemPoint(list, at, &pt)) return false;
    ui::ClickScreen(sheet, pt, modifiers);
    return true;
}

// One run of the wizard: what the user chooses, and what the pages show.
struct ExportRun {
    TypeAt type;
    int option;  // text types: 0 the address texts' lines, 1 the formatted addresses
    std::wstring path;
    std::wstring proposed;             // the file page's proposal (empty: not checked)
    std::vector<std::wstring> listed;  // the labels page's list
    std::vector<int> picks;            // clicked with Ctrl held; empty: Select All
    uint32_t fields;                   // the field boxes ticked (CSV and addresses)
    bool fieldsShown;                  // the boxes show those fields already
    bool replace;                      // the file exists: No first, then Yes
};

class ExportWizard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(designer::PreparePrefix());
        // Each case starts as a new user: no field ticked, no file remembered.
        wchar_t settings[MAX_PATH];
        DeleteFileW(GetPrivateDataPath(settings, L"KALTOORV.ORV"));
        dir = orvtest::MakeTempDir(L"export-wizard");
        library = dir + L"labels.ovl";
        {
            orv::ComInit com;
            DocumentShell shell;
            shell.SetLibraryPath(library);
            Library lib(library.c_str(), LIBRARY_LABELS);
            ASSERT_TRUE(lib.Create());
            ASSERT_TRUE(lib.ReadIndex());
            ASSERT_TRUE(StoreLabel(lib, shell, kAnn, kAnnText,
                                   {{CF_TITLE, L"Dr."},
                                    {CF_FIRST_NAME, L"Ann"},
                                    {CF_LAST_NAME, L"Lee"},
                                    {CF_COMPANY, L"K\u00E4ltrix Ltd"},
                                    {CF_ADDRESS1, L"1 Main St"},
                                    {CF_CITY, L"Springfield"},
                                    {CF_STATE, L"IL"},
                                    {CF_ZIP, L"62704"},
                                    {CF_LAYOUT_COUNTRY, L"1"}},
                                   L"work", L"555-0100", L"VIP"));
            ASSERT_TRUE(StoreLabel(lib, shell, kJoerg, L"J\u00F6rg M\u00FCller\r\nDomplatz 1\r\n50667 K\u00F6ln",
                                   {{CF_FIRST_NAME, L"J\u00F6rg"},
                                    {CF_LAST_NAME, L"M\u00FCller"},
                                    {CF_COMPANY, L"Say \"Hi\" GmbH"},
                                    {CF_ADDRESS1, L"Domplatz 1"},
                                    {CF_CITY, L"K\u00F6ln"},
                                    {CF_ZIP, L"50667"}},
                                   L"", L"0221 5", L"5 \u20AC"));
            ASSERT_TRUE(StoreLabel(lib, shell, kTextOnly, kTextOnlyText, {}, L"", L"", L""));
            lib.Close();
            ASSERT_FALSE(lib.HasFailed());
        }
        ASSERT_TRUE(app.Start(L"\"" + library + L"\""));
    }

    // Works the wizard from the Export command to Finish.
    void Export(const ExportRun& run, bool checkTexts) {
        SCOPED_TRACE(orvtest::Narrow(L"export to " + run.path));
        SetForegroundWindow(app.Main());
        PostMessageW(app.Main(), WM_COMMAND, ID_LIBRARY_EXPORT, 0);
        HWND sheet = nullptr;
        ASSERT_TRUE(ui::WaitFor([&] { return (sheet = designer::Dialog(app.Id())) != nullptr && Page(sheet); }, 20000));
        ui::Settle(sheet);
        std::vector<std::pair<std::string, std::wstring>> shown;
        shown.emplace_back("introduction", PageText(sheet));
        ASSERT_TRUE(Next(sheet)) << "introduction";

        shown.emplace_back("file type", PageText(sheet));
        HWND types = GetDlgItem(Page(sheet), IDC_WIZ_LIST);
        EXPECT_EQ(ListItems(types), (std::vector<std::wstring>{L"CSV file (ANSI)", L"CSV file (UTF-8)",
                                                               L"Text file (ANSI)", L"Text file (UTF-8)"}));
        ASSERT_TRUE(ClickListItem(sheet, types, run.type));
        ASSERT_TRUE(Next(sheet)) << "file type";

        const bool text = run.type == TEXT_ANSI || run.type == TEXT_UTF8;
        if (text) {
            HWND page = Page(sheet);
            ASSERT_NE(nullptr, GetDlgItem(page, IDC_WIZ_TEXT_LINES)) << "the text option page comes for text files";
            HWND choice = GetDlgItem(page, run.option ? IDC_WIZ_ADDRESSES : IDC_WIZ_TEXT_LINES);
            ui::ClickAndWait(choice, [&] { return SendMessageW(choice, BM_GETCHECK, 0, 0) == BST_CHECKED; });
            ASSERT_TRUE(Next(sheet)) << "text option";
        }

        shown.emplace_back("file", PageText(sheet));
        HWND edit = GetDlgItem(Page(sheet), IDC_WIZ_PATH);
        ASSERT_NE(nullptr, edit) << "the file page follows";
        if (!run.proposed.empty()) {
            EXPECT_EQ(orvtest::Narrow(run.proposed), orvtest::Narrow(ui::ControlText(edit)));
        }
        ASSERT_TRUE(ui::TypeOver(edit, run.path));
        if (run.replace) {
            // The file exists: No keeps the page, Yes goes on.
            for (int answer : {IDNO, IDYES}) {
                HWND before = Page(sheet);
                HWND box = nullptr;
                // The run's other programs share the display: a click that
                // reached another window fails, naming it.
                ASSERT_TRUE(ui::ClickItemAndWait(
                    sheet, kNext, [&] { return (box = designer::Dialog(app.Id(), sheet)) != nullptr; }))
                    << "no question whether to replace the file; Next " << WindowAt(GetDlgItem(sheet, kNext), app.Id())
                    << ", enabled " << IsWindowEnabled(GetDlgItem(sheet, kNext)) << ", page kept "
                    << (Page(sheet) == before);
                ui::Settle(box);
                EXPECT_NE(std::wstring::npos, ui::ControlText(GetDlgItem(box, 0xFFFF)).find(run.path));
                ui::ClickItem(box, answer);
                ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(box); }, 5000));
                if (answer == IDNO) {
                    ui::Settle(sheet);
                    EXPECT_EQ(before, Page(sheet)) << "No keeps the file page";
                } else {
                    ASSERT_TRUE(ui::WaitFor([&] { return Page(sheet) != before; }, 5000));
                    ui::Settle(sheet);
                }
            }
        } else {
            ASSERT_TRUE(Next(sheet)) << "file";
        }

        shown.emplace_back("labels", PageText(sheet));
        shown.emplace_back("labels list", ui::ControlText(GetDlgItem(Page(sheet), IDC_WIZ_LABEL)));
        HWND labels = GetDlgItem(Page(sheet), IDC_WIZ_LIST);
        ASSERT_TRUE(ui::WaitFor([&] { return ListItems(labels) == run.listed; }, 5000))
            << orvtest::Narrow(ListItems(labels).empty() ? L"(empty)" : ListItems(labels)[0]);
        if (run.picks.empty())
            ui::ClickAndWait(GetDlgItem(Page(sheet), IDC_WIZ_SELECT_ALL),
                           [&] { return SendMessageW(labels, LB_GETSELCOUNT, 0, 0) == LRESULT(run.listed.size()); });
        // The first pick is a plain click (it chooses that label alone), the
        // others Ctrl+clicks, each once, each seen taken before the next.
        auto selected = [&] {
            std::vector<int> at;
            for (int i = 0, n = static_cast<int>(SendMessageW(labels, LB_GETCOUNT, 0, 0)); i < n; ++i)
                if (SendMessageW(labels, LB_GETSEL, i, 0) > 0) at.push_back(i);
            return at;
        };
        for (size_t n = 0; n < run.picks.size(); ++n) {
            const int at = run.picks[n];
            const std::vector<int> want(run.picks.begin(), run.picks.begin() + n + 1);
            ASSERT_TRUE(ui::Front(sheet));
            ASSERT_TRUE(ClickListItem(sheet, labels, at, n ? std::vector<WORD>{VK_CONTROL} : std::vector<WORD>{}));
            ASSERT_TRUE(ui::WaitFor([&] { return selected() == want; })) << "pick " << n;
        }
        const size_t chosen = run.picks.empty() ? run.listed.size() : run.picks.size();
        ASSERT_TRUE(ui::WaitFor(
            [&] { return SendMessageW(labels, LB_GETSELCOUNT, 0, 0) == static_cast<LRESULT>(chosen); }, 3000))
            << "chosen: " << ::testing::PrintToString(selected());
        ASSERT_TRUE(Next(sheet)) << "labels";

        if (!text || run.option == 1) {
            shown.emplace_back("fields", PageText(sheet));
            HWND page = Page(sheet);
            ASSERT_NE(nullptr, GetDlgItem(page, IDC_WIZ_CHECK + 21)) << "the fields page";
            for (int bit = 0; bit < 22; ++bit) {
                HWND box = GetDlgItem(page, IDC_WIZ_CHECK + bit);
                const bool want = (run.fields >> bit) & 1;
                if (run.fieldsShown) {
                    EXPECT_EQ(want, SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED) << "shown field " << bit;
                }
                auto checked = [&] { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; };
                if (checked() != want) ui::ClickAndWait(box, [&] { return checked() == want; });
                EXPECT_EQ(want, SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED) << "field " << bit;
            }
            ASSERT_TRUE(Next(sheet)) << "fields";
        }

        shown.emplace_back("finish", PageText(sheet));
        ui::ClickItem(sheet, kFinish);
        // The export ends with one line of how many labels went.
        const size_t chosenCount = run.picks.empty() ? run.listed.size() : run.picks.size();
        EXPECT_EQ(orvtest::Narrow(L"Labels exported to " + run.path + L": " + std::to_wstring(chosenCount)),
                  orvtest::Narrow(AnswerBox(sheet)));
        ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(sheet); }, 20000)) << "the wizard stayed open";
        ASSERT_EQ(nullptr, designer::Dialog(app.Id(), nullptr)) << "a second message after the export";

        if (checkTexts) {
            const std::vector<std::pair<std::string, std::wstring>> english = {
                {"introduction", L"This wizard exports labels from your label library."},
                {"file type", L"Choose the type of file to export."},
                {"file", L"Choose the file to export to."},
                {"labels", L"Choose the labels to export."},
                {"labels list", L"Labels:"},
                {"fields", L"Choose the fields to export."},
                {"finish", L"Click Finish to export the labels."}};
            for (const auto& page : shown)
                for (const auto& e : english)
                    if (e.first == page.first) {
                        EXPECT_EQ(orvtest::Narrow(e.second), orvtest::Narrow(page.second)) << page.first;
                    }
        }
    }

    // The Export command's wizard, gone on to the file page for a type;
    // null when a page did not come.
    HWND OpenAtFilePage(TypeAt type) {
        SetForegroundWindow(app.Main());
        PostMessageW(app.Main(), WM_COMMAND, ID_LIBRARY_EXPORT, 0);
        HWND sheet = nullptr;
        if (!ui::WaitFor([&] { return (sheet = designer::Dialog(app.Id())) != nullptr && Page(sheet); }, 20000))
            return nullptr;
        ui::Settle(sheet);
        EXPECT_TRUE(Next(sheet)) << "introduction";
        EXPECT_TRUE(ClickListItem(sheet, GetDlgItem(Page(sheet), IDC_WIZ_LIST), type));
        EXPECT_TRUE(Next(sheet)) << "file type";
        return GetDlgItem(Page(sheet), IDC_WIZ_PATH) ? sheet : nullptr;
    }

    // The text of the message box the designer shows over a window (not its
    // progress window), answered OK ("(none)" when none comes).
    std::wstring AnswerBox(HWND over) {
        HWND box = nullptr;
        if (!ui::WaitFor(
                [&] {
                    box = designer::Dialog(app.Id(), over);
                    return box && GetDlgItem(box, 0xFFFF);
                },
                20000))
            return L"(none)";
        const std::wstring text = ui::ControlText(GetDlgItem(box, 0xFFFF));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        ui::WaitFor([&] { return !IsWindow(box); }, 10000);
        return text;
    }

    std::string FileBytes(const std::wstring& path) {
        std::vector<unsigned char> bytes = orvtest::ReadFileBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }

    // The records the import's reader takes from a file.
    std::vector<std::vector<std::wstring>> ReadBack(const std::wstring& path, uint32_t type) {
        std::vector<std::vector<std::wstring>> records;
        DataFileSlot file;
        if (!file.OpenImportSource(path.c_str(), type)) return records;
        auto record = std::make_unique<DataRecord>();
        while (file.ReadDataRecord(-1, record.get()) > 0) {
            std::vector<std::wstring> fields;
            for (uint32_t i = 0; i < record->nFields; ++i) fields.push_back(record->szField[i]);
            records.push_back(fields);
        }
        file.Close();
        return records;
    }

    // The Import command over a text data file (ANSI), every record picked:
    // one label per record, named after it.
    void ImportTexts(const std::wstring& path) {
        SetForegroundWindow(app.Main());
        PostMessageW(app.Main(), WM_COMMAND, ID_LIBRARY_IMPORT, 0);
        HWND open = nullptr;
        ASSERT_TRUE(ui::WaitFor([&] { return (open = designer::Dialog(app.Id(), nullptr)) != nullptr; }, 20000));
        ui::Settle(open);
        // The kinds: CSV ANSI, CSV UTF-8, text ANSI, ... Home then two
        // Downs, again from Home when a key was lost on a busy display.
        HWND kinds = GetDlgItem(open, 0x470);
        ASSERT_TRUE(ui::Act(
            [&] {
                ui::Click(kinds);
                for (WORD key : {VK_HOME, VK_DOWN, VK_DOWN, VK_RETURN}) ui::Key(open, key);
            },
            [&] {
                return SendMessageW(kinds, CB_GETCURSEL, 0, 0) == 2 && !SendMessageW(kinds, CB_GETDROPPEDSTATE, 0, 0);
            },
            5000))
            << "the kind chosen is entry " << SendMessageW(kinds, CB_GETCURSEL, 0, 0);
        HWND name = ui::FileNameField(open);
        ASSERT_TRUE(ui::TypeOver(name, path));
        ui::ClickItem(open, IDOK);
        ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(open); }, 10000));
        HWND sheet = nullptr;
        ASSERT_TRUE(ui::WaitFor([&] { return (sheet = designer::Dialog(app.Id())) != nullptr && Page(sheet); }, 20000));
        ui::Settle(sheet);
        HWND records = GetDlgItem(Page(sheet), IDC_WIZ_LIST);
        ASSERT_TRUE(ui::WaitFor([&] { return SendMessageW(records, LB_GETCOUNT, 0, 0) == 2; }, 5000));
        ui::ClickAndWait(GetDlgItem(Page(sheet), IDC_WIZ_SELECT_ALL),
                       [&] { return SendMessageW(records, LB_GETSELCOUNT, 0, 0) == 2; });
        ASSERT_TRUE(ui::WaitFor([&] { return SendMessageW(records, LB_GETSELCOUNT, 0, 0) == 2; }, 3000));
        ASSERT_TRUE(Next(sheet)) << "records";  // no categories: the finish page
        ui::ClickItem(sheet, kFinish);
        EXPECT_EQ(orvtest::Narrow(L"Labels imported into " + library + L": 2"), orvtest::Narrow(AnswerBox(sheet)));
        ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(sheet); }, 20000)) << "the import wizard stayed open";
    }

    // The address text of a stored label, as a real text object reads it.
    std::wstring StoredText(const wchar_t* name) {
        orv::ComInit com;
        DocumentShell shell;
        Label label(&shell, nullptr, false);
        Library lib(library.c_str(), LIBRARY_LABELS);
        if (!lib.Open(true) || !lib.ReadLabel(name, &label)) return L"<not stored>";
        LabelObject* text = label.FindAddressText();
        return text ? text->GetText(1000) : L"<no text>";
    }

    void TearDown() override { EXPECT_TRUE(app.Close()); }

    std::wstring dir, library;
    designer::Process app;
};

// Contact fields 0 (name), 2 (first name), 6 (company), 13 (phone 0: extra
// text, hyphen, number) and 17 (other data 0), header first; quotes doubled.
const char kCsvAnsi[] =
    "\"Label name\",\"First name\",\"Company\",\"Business\",\"Other 1\"\r\n"
    "\"Ann Lee\",\"Ann\",\"K\xE4ltrix Ltd\",\"work-555-0100\",\"VIP\"\r\n"
    "\"J\xF6rg M\xFCller\",\"J\xF6rg\",\"Say \"\"Hi\"\" GmbH\",\"0221 5\",\"5 \x80\"\r\n";
const char kCsvUtf8[] =
    "\"Label name\",\"First name\",\"Company\",\"Business\",\"Other 1\"\r\n"
    "\"Ann Lee\",\"Ann\",\"K\xC3\xA4ltrix Ltd\",\"work-555-0100\",\"VIP\"\r\n"
    "\"J\xC3\xB6rg M\xC3\xBCller\",\"J\xC3\xB6rg\",\"Say \"\"Hi\"\" GmbH\",\"0221 5\",\"5 \xE2\x82\xAC\"\r\n";
const uint32_t kFields = 0x1 | 0x4 | 0x40 | 0x2000 | 0x20000;
// The address texts' lines, a blank line after each record.
const char kTextsAnsi[] =
    "Ann Lee\r\nK\xE4ltrix Ltd\r\n1 Main St\r\nSpringfield, IL 62704\r\n\r\n"
    "Gr\xFC\xDF"
    "e an alle\r\n\x80 5 \"net\"\r\n\r\n";
const char kTextsUtf8[] =
    "Ann Lee\r\nK\xC3\xA4ltrix Ltd\r\n1 Main St\r\nSpringfield, IL 62704\r\n\r\n"
    "Gr\xC3\xBC\xC3\x9F"
    "e an alle\r\n\xE2\x82\xAC 5 \"net\"\r\n\r\n";
// The address formatted from the contact record (layout 1): the name parts,
// the company, the street, then city, comma, state, two blanks, postcode.
const char kAddressUtf8[] = "Dr. Ann Lee\r\nK\xC3\xA4ltrix Ltd\r\n1 Main St\r\nSpringfield, IL  62704\r\n\r\n";

TEST_F(ExportWizard, FinishWritesTheChosenLabelsInEachFileType) {
    const std::wstring csvAnsi = dir + L"ansi.csv", csvUtf8 = dir + L"utf8.csv";
    const std::wstring texts = dir + L"texts.txt", addresses = dir + L"addresses.txt";
    const std::vector<std::wstring> withFields = {kAnn, kJoerg}, withText = {kAnn, kJoerg, kTextOnly};
    const std::vector<std::vector<std::wstring>> csvRecords = {
        {L"Label name", L"First name", L"Company", L"Business", L"Other 1"},
        {kAnn, L"Ann", L"K\u00E4ltrix Ltd", L"work-555-0100", L"VIP"},
        {kJoerg, L"J\u00F6rg", L"Say \"Hi\" GmbH", L"0221 5", L"5 \u20AC"}};
    const std::vector<std::vector<std::wstring>> textRecords = {
        {L"Ann Lee", L"K\u00E4ltrix Ltd", L"1 Main St", L"Springfield, IL 62704"},
        {L"Gr\u00FC\u00DFe an alle", L"\u20AC 5 \"net\""}};

    // CSV lists only the labels saved with contact data.
    Export({CSV_ANSI, 0, csvAnsi, L"", withFields, {}, kFields, false, false}, true);
    if (HasFatalFailure()) return;
    EXPECT_EQ(kCsvAnsi, FileBytes(csvAnsi));
    EXPECT_EQ(csvRecords, ReadBack(csvAnsi, DATAFILE_CSV_ANSI));

    // Another type: the file page proposes that type's pattern; the fields
    // page shows the boxes chosen last time.
    Export({CSV_UTF8, 0, csvUtf8, L"*.csv", withFields, {}, kFields, true, false}, false);
    if (HasFatalFailure()) return;
    EXPECT_EQ(kCsvUtf8, FileBytes(csvUtf8));
    EXPECT_EQ(csvRecords, ReadBack(csvUtf8, DATAFILE_CSV_UTF8));

    // Texts: every label with an address text is listed; two picked.
    Export({TEXT_ANSI, 0, texts, L"*.txt", withText, {0, 2}, 0, false, false}, false);
    if (HasFatalFailure()) return;
    EXPECT_EQ(kTextsAnsi, FileBytes(texts));
    EXPECT_EQ(textRecords, ReadBack(texts, DATAFILE_TEXT_ANSI));

    // Addresses: the labels with contact data; the fields page comes but its
    // boxes do not change the output, and it goes on with none ticked.
    Export({TEXT_UTF8, 1, addresses, L"*.txt", withFields, {0}, 0, false, false}, false);
    if (HasFatalFailure()) return;
    EXPECT_EQ(kAddressUtf8, FileBytes(addresses));
    EXPECT_EQ((std::vector<std::vector<std::wstring>>{
                  {L"Dr. Ann Lee", L"K\u00E4ltrix Ltd", L"1 Main St", L"Springfield, IL  62704"}}),
              ReadBack(addresses, DATAFILE_TEXT_UTF8));

    // The same type again: the file page proposes the file of last time; it
    // exists, and is replaced only after Yes.
    Export({TEXT_UTF8, 0, addresses, addresses, withText, {0, 2}, 0, false, true}, false);
    if (HasFatalFailure()) return;
    EXPECT_EQ(kTextsUtf8, FileBytes(addresses));
    EXPECT_EQ(textRecords, ReadBack(addresses, DATAFILE_TEXT_UTF8));

    // The texts imported again by the designer: labels holding the same texts.
    ImportTexts(texts);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app.Close());
    EXPECT_EQ(orvtest::Narrow(kAnnText), orvtest::Narrow(StoredText(L"Ann Lee (1)")));
    EXPECT_EQ(orvtest::Narrow(kTextOnlyText), orvtest::Narrow(StoredText(L"Gr\u00FC\u00DFe an alle")));
    EXPECT_EQ(orvtest::Narrow(kAnnText), orvtest::Narrow(StoredText(kAnn)));
}

// The file page takes only the name of a file to write: the type's pattern
// left as it was proposed, a folder, or the name of a device (NUL, CON, COM1
// ... with any extension, which Windows opens as the device) is said to be
// no file name and the page stays; a file name then goes on.
TEST_F(ExportWizard, TheFilePageTakesOnlyAFileName) {
    HWND sheet = OpenAtFilePage(CSV_ANSI);
    ASSERT_NE(nullptr, sheet);
    HWND page = Page(sheet), edit = GetDlgItem(page, IDC_WIZ_PATH);
    ASSERT_NE(nullptr, edit) << "the file page";
    ASSERT_EQ(L"*.csv", ui::ControlText(edit)) << "the proposal, left as it stands first";
    const std::wstring folder = dir.substr(0, dir.size() - 1);
    for (const std::wstring& name : {std::wstring(L"*.csv"), folder, std::wstring(L"NUL.csv"), std::wstring(L"con"),
                                     dir + L"Com1.txt", std::wstring(L"lpt9.csv.txt"), dir + L"AUX .csv"}) {
        SCOPED_TRACE(orvtest::Narrow(name));
        if (ui::ControlText(edit) != name) {
            ASSERT_TRUE(ui::TypeOver(edit, name));
        }
        ui::ClickItem(sheet, kNext);
        EXPECT_EQ(orvtest::Narrow(name + L" is not a valid file name. Type the name of the file to write, for "
                                         L"example Labels.csv."),
                  orvtest::Narrow(AnswerBox(sheet)));
        ui::Settle(sheet);
        EXPECT_EQ(page, Page(sheet)) << "the file page stays";
    }
    ASSERT_TRUE(ui::TypeOver(edit, dir + L"named.csv"));
    ASSERT_TRUE(Next(sheet)) << "a file name goes on";
    PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(sheet); }, 10000));
}

// The letter after the '&' of a text (0: none).
wchar_t Mnemonic(const std::wstring& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'&') continue;
        if (text[i + 1] != L'&') return static_cast<wchar_t>(towlower(text[i + 1]));
        ++i;
    }
    return 0;
}

// The visible buttons of the sheet and of its page that share an Alt key.
std::string SharedMnemonics(HWND sheet) {
    std::vector<std::wstring> texts;
    auto collect = [&](HWND parent) {
        for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
            wchar_t cls[32] = {};
            GetClassNameW(w, cls, 32);
            if (_wcsicmp(cls, L"Button") == 0 && IsWindowVisible(w)) texts.push_back(ui::ControlText(w));
        }
    };
    collect(sheet);
    collect(Page(sheet));
    std::string shared;
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j)
            if (Mnemonic(texts[i]) && Mnemonic(texts[i]) == Mnemonic(texts[j]))
                shared += orvtest::Narrow(texts[i] + L" / " + texts[j]) + "; ";
    return shared;
}

// Texts of the page's controls still showing a template's placeholder.
std::string Placeholders(HWND sheet) {
    std::string found;
    for (HWND w = GetWindow(Page(sheet), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        const std::wstring text = ui::ControlText(w);
        if (IsWindowVisible(w) && text.find(L'~') != std::wstring::npos) found += orvtest::Narrow(text) + "; ";
    }
    return found;
}

// The wizard worked with keys: Enter presses the page's default button
// (Next, and Finish on the last page), and no two buttons share an Alt key.
// No page shows a placeholder text.
TEST_F(ExportWizard, EnterGoesOnAndFinishesAndEachButtonHasItsOwnKey) {
    const std::wstring path = dir + L"keys.csv";
    SetForegroundWindow(app.Main());
    PostMessageW(app.Main(), WM_COMMAND, ID_LIBRARY_EXPORT, 0);
    HWND sheet = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return (sheet = designer::Dialog(app.Id())) != nullptr && Page(sheet); }, 20000));
    ui::Settle(sheet);
    // Enter on a page, once; true once another page came.
    auto enter = [&] {
        EXPECT_EQ("", Placeholders(sheet));
        HWND before = Page(sheet);
        return ui::KeyAndWait(sheet, VK_RETURN, {}, [&] { return !IsWindow(sheet) || Page(sheet) != before; });
    };
    ASSERT_TRUE(enter()) << "introduction";
    HWND types = GetDlgItem(Page(sheet), IDC_WIZ_LIST);
    ASSERT_TRUE(ClickListItem(sheet, types, CSV_ANSI));
    ASSERT_TRUE(enter()) << "file type";

    HWND edit = GetDlgItem(Page(sheet), IDC_WIZ_PATH);
    ASSERT_NE(nullptr, edit) << "the file page";
    EXPECT_EQ("", SharedMnemonics(sheet));
    ASSERT_TRUE(ui::TypeOver(edit, path));
    ASSERT_TRUE(enter()) << "file";

    HWND labels = GetDlgItem(Page(sheet), IDC_WIZ_LIST);
    ui::ClickAndWait(GetDlgItem(Page(sheet), IDC_WIZ_SELECT_ALL),
                   [&] { return SendMessageW(labels, LB_GETSELCOUNT, 0, 0) == 2; });
    ASSERT_EQ(2, SendMessageW(labels, LB_GETSELCOUNT, 0, 0));
    // The focus is on Select All now: the page goes on by Next's own key.
    HWND before = Page(sheet);
    ASSERT_TRUE(ui::KeyAndWait(sheet, 'N', {VK_MENU}, [&] { return Page(sheet) != before; })) << "labels";
    EXPECT_EQ("", SharedMnemonics(sheet));
    // A new user has no field ticked: the label's name is.
    HWND name = GetDlgItem(Page(sheet), IDC_WIZ_CHECK);
    ASSERT_TRUE(ui::ClickAndWait(name, [&] { return SendMessageW(name, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
    ASSERT_TRUE(enter()) << "fields";
    EXPECT_EQ("", SharedMnemonics(sheet));
    // Finish: the export ends with its message.
    EXPECT_EQ("", Placeholders(sheet));
    ASSERT_TRUE(ui::KeyAndWait(sheet, VK_RETURN, {}, [&] {
        return designer::Dialog(app.Id(), sheet) != nullptr || !IsWindow(sheet);
    })) << "finish";
    EXPECT_EQ(orvtest::Narrow(L"Labels exported to " + path + L": 2"), orvtest::Narrow(AnswerBox(sheet)));
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(sheet); }, 20000)) << "the wizard stayed open";
    EXPECT_EQ("\"Label name\"\r\n\"Ann Lee\"\r\n\"J\xF6rg M\xFCller\"\r\n", FileBytes(path));
}

// A new user's export as the messages suggest: the bare name "Labels.csv"
// and the fields page as it comes, with no box ticked. Next there says a
// field is needed and the page stays; the name is written in the user's
// documents folder, not in whatever folder the designer works in, and the
// count line says where.
TEST_F(ExportWizard, ANewUsersBareNameGoesToTheDocumentsFolderOnceAFieldIsTicked) {
    wchar_t documents[MAX_PATH];
    const std::wstring target = GetDocumentsPath(documents, L"Labels.csv");
    DeleteFileW(target.c_str());
    HWND sheet = OpenAtFilePage(CSV_ANSI);
    ASSERT_NE(nullptr, sheet);
    HWND edit = GetDlgItem(Page(sheet), IDC_WIZ_PATH);
    ASSERT_NE(nullptr, edit) << "the file page";
    ASSERT_TRUE(ui::TypeOver(edit, L"Labels.csv"));
    ASSERT_TRUE(Next(sheet)) << "file";
    HWND labels = GetDlgItem(Page(sheet), IDC_WIZ_LIST);
    ui::ClickAndWait(GetDlgItem(Page(sheet), IDC_WIZ_SELECT_ALL),
                   [&] { return SendMessageW(labels, LB_GETSELCOUNT, 0, 0) == 2; });
    ASSERT_TRUE(Next(sheet)) << "labels";

    HWND fields = Page(sheet);
    ASSERT_NE(nullptr, GetDlgItem(fields, IDC_WIZ_CHECK + 21)) << "the fields page";
    for (int bit = 0; bit < 22; ++bit)
        EXPECT_EQ(BST_UNCHECKED, SendMessageW(GetDlgItem(fields, IDC_WIZ_CHECK + bit), BM_GETCHECK, 0, 0)) << bit;
    ui::ClickItem(sheet, kNext);
    EXPECT_EQ("Please choose at least one field to export.", orvtest::Narrow(AnswerBox(sheet)));
    ui::Settle(sheet);
    EXPECT_EQ(fields, Page(sheet)) << "the fields page stays";
    HWND city = GetDlgItem(fields, IDC_WIZ_CHECK + 9);
    ASSERT_TRUE(ui::ClickAndWait(city, [&] { return SendMessageW(city, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
    ASSERT_TRUE(Next(sheet)) << "fields";
    ui::ClickItem(sheet, kFinish);
    EXPECT_EQ(orvtest::Narrow(L"Labels exported to " + target + L": 2"), orvtest::Narrow(AnswerBox(sheet)));
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(sheet); }, 20000)) << "the wizard stayed open";
    EXPECT_EQ("\"City\"\r\n\"Springfield\"\r\n\"K\xF6ln\"\r\n", FileBytes(target));
    DeleteFileW(target.c_str());
}

// A file another program takes between the file page and Finish (a user
// opens it in a spreadsheet) cannot be written: the export says so with the
// system's reason, and reports no count.
TEST_F(ExportWizard, AFileThatCannotBeOpenedAtFinishIsSaidAndNoCountReported) {
    const std::wstring path = dir + L"taken.csv";
    HWND sheet = OpenAtFilePage(CSV_ANSI);
    ASSERT_NE(nullptr, sheet);
    ASSERT_TRUE(ui::TypeOver(GetDlgItem(Page(sheet), IDC_WIZ_PATH), path));
    ASSERT_TRUE(Next(sheet)) << "file";
    HWND labels = GetDlgItem(Page(sheet), IDC_WIZ_LIST);
    ui::ClickAndWait(GetDlgItem(Page(sheet), IDC_WIZ_SELECT_ALL),
                   [&] { return SendMessageW(labels, LB_GETSELCOUNT, 0, 0) == 2; });
    ASSERT_TRUE(Next(sheet)) << "labels";
    HWND city = GetDlgItem(Page(sheet), IDC_WIZ_CHECK + 9);
    ASSERT_TRUE(ui::ClickAndWait(city, [&] { return SendMessageW(city, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
    ASSERT_TRUE(Next(sheet)) << "fields";
    orv::UniqueFile taken(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(taken.valid());
    ui::ClickItem(sheet, kFinish);
    const std::wstring said = AnswerBox(sheet);
    EXPECT_EQ(0u, said.find(L"The file " + path + L" cannot be opened.")) << orvtest::Narrow(said);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(sheet); }, 20000)) << "the wizard stayed open";
    ui::Settle(app.Main());
    EXPECT_EQ(nullptr, designer::Dialog(app.Id(), nullptr)) << "a second message after the failed export";
}

}  // namespace
