// ORVWIN.EXE in English and in German: every text the user reads on a
// button, box, group or label fits its control, in the main window's status
// bar and in the dialogs the commands open (every page of a sheet or
// wizard), and the German designer shows German texts.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cwctype>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DesignerProcess.h"
#include "LabelFixture.h"
#include "Library.h"
#include "Settings.h"
#include "OrvTest.h"
#include "StatusBar.h"
#include "TextFit.h"
#include "UiInput.h"

using namespace orvtest;
using textfit::ClassOf;
using textfit::Fonts;
using textfit::Misfit;
using textfit::WithoutMark;

namespace {

// A text the user reads, where it was shown.
struct Shown {
    std::wstring where, text;
    int index;  // the control's place among the window's children
};

// Every misfit in a window and its children (a sheet's current page too),
// and every label text shown there. A wizard's own buttons (Back, Next,
// Finish, Cancel) are the system's, in the system's language; a sheet's OK
// and Cancel are the designer's.
void Collect(const Fonts& fonts, HFONT font, HWND window, const std::wstring& where, std::vector<std::wstring>* misfits,
             std::vector<Shown>* texts) {
    struct Ctx {
        const Fonts* fonts;
        HFONT font;
        const std::wstring* where;
        std::vector<std::wstring>* misfits;
        std::vector<Shown>* texts;
        HWND window;
        bool wizard;
        int index;
    } ctx = {&fonts,
             font,
             &where,
             misfits,
             texts,
             window,
             FindWindowExW(window, nullptr, WC_TABCONTROLW, nullptr) != nullptr && GetDlgItem(window, 0x3024),
             0};
    EnumChildWindows(
        window,
        [](HWND w, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(lp);
            const int index = c->index++;
            if (!IsWindowVisible(w)) return TRUE;
            std::wstring m = Misfit(*c->fonts, c->font, w);
            if (!m.empty()) c->misfits->push_back(*c->where + L": " + m);
            const bool sheetButton = GetParent(w) == c->window && c->wizard;
            const std::wstring cls = ClassOf(w);
            if (!sheetButton && (_wcsicmp(cls.c_str(), L"Button") == 0 || _wcsicmp(cls.c_str(), L"Static") == 0))
                c->texts->push_back({*c->where, ui::ControlText(w), index});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
}

// The texts of a language module, without their mnemonic marks.
std::set<std::wstring> ModuleTexts(const wchar_t* file) {
    std::set<std::wstring> texts;
    HMODULE m = LoadLibraryExW((ProgramDir() + file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!m) return texts;
    for (UINT id = 1; id < 65536; ++id) {
        const wchar_t* text = nullptr;
        int n = LoadStringW(m, id, reinterpret_cast<LPWSTR>(&text), 0);
        if (n > 0) texts.insert(WithoutMark(std::wstring(text, n)));
    }
    FreeLibrary(m);
    return texts;
}

// The dialog of the designer that is up and stays up a moment, or none.
HWND Settled(DWORD pid, DWORD wait) {
    HWND box = nullptr;
    if (!ui::WaitFor([&] { return (box = designer::Dialog(pid)) != nullptr; }, wait)) return nullptr;
    for (;;) {
        Sleep(100);
        HWND now = designer::Dialog(pid);
        if (now == box) return box;
        if (!now) return nullptr;
        box = now;
    }
}

// The misfits and texts of a dialog, every page of a sheet or wizard.
void CheckDialog(designer::Process& d, const Fonts& fonts, HWND box, const std::wstring& where, const std::wstring& tag,
                 std::vector<std::wstring>* misfits, std::vector<Shown>* texts) {
    HWND tabs = FindWindowExW(box, nullptr, WC_TABCONTROLW, nullptr);
    const int pages = tabs ? static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0)) : 1;
    for (int page = 0; page < pages; ++page) {
        if (tabs) {
            // A wizard's page may ask about what is missing (no data file
            // chosen yet) before it shows: the question is answered and the
            // page checked as it stands.
            DWORD_PTR r;
            if (!SendMessageTimeoutW(box, PSM_SETCURSEL, page, 0, SMTO_NORMAL, 1000, &r)) {
                for (int i = 0; i < 20; ++i) {
                    if (HWND asked = designer::Dialog(d.Id(), box)) PostMessageW(asked, WM_COMMAND, IDCANCEL, 0);
                    if (ui::WaitFor([&] { return designer::Dialog(d.Id(), box) == nullptr; }, 500)) break;
                }
            }
            ui::WaitFor([&] { return SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == page; }, 3000);
        }
        const std::wstring at = where + (tabs ? L" page " + std::to_wstring(page + 1) : L"");
        std::vector<std::wstring> found;
        Collect(fonts, fonts.Dialog(), box, at, &found, texts);
        for (const std::wstring& m : found) misfits->push_back(tag + m);
    }
}

// Cancels a dialog, answering what it asks on the way out; on a busy
// machine a Cancel can come before the dialog takes it, so it is given again.
bool Cancel(designer::Process& d, HWND box) {
    DWORD last = 0;
    return ui::WaitFor(
        [&] {
            if (!IsWindow(box) || !IsWindowVisible(box)) return true;
            if (HWND asked = designer::Dialog(d.Id(), box)) {
                PostMessageW(asked, WM_COMMAND, IDCANCEL, 0);
            } else if (GetTickCount() - last > 3000) {
                PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
                last = GetTickCount();
            }
            return false;
        },
        30000);
}

// The dialogs in two halves, every other one (so that the sheets and
// wizards, the longest, spread over both), each half run in both languages:
// ctest runs the halves side by side.
class TextFit : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(designer::PreparePrefix());
        // A library of its own with one label: the library commands then show
        // their own dialogs, whatever library an earlier test left in the
        // settings (one in a temporary folder long gone asks for a file).
        const std::wstring path = orvtest::MakeTempDir(L"textfit") + L"Labels.ovl";
        {
            Library created(path.c_str(), LIBRARY_LABELS);
            ASSERT_TRUE(created.Create());
        }
        {
            Library labels(path.c_str(), LIBRARY_LABELS);
            ASSERT_TRUE(labels.Open(false));
            std::unique_ptr<FixtureLabel> label = FixtureLabel::Make(L"Sample");
            label->Add(8, L"", 1);
            ASSERT_TRUE(labels.WriteLabel(label.get()));
        }
        ASSERT_TRUE(SetSettingString(L"Library", path.c_str()));
    }
};

// Commands that open a dialog of the designer's own from a fresh start.
const struct {
    int command;
    std::wstring name;
} kDialogs[] = {
    {6020, L"New Label"},
    {6021, L"Open"},
    {6023, L"Save As"},
    {6034, L"Find"},
    {6024, L"Label Maintenance"},
    {6025, L"Contact information"},
    {6026, L"Label properties"},
    {6203, L"Category names"},
    {6204, L"Assign categories"},
    {6028, L"Print"},
    {6029, L"Print selected"},
    {6031, L"Printer setup"},
    {6060, L"Save format"},
    {6061, L"Delete format"},
    {6062, L"Apply format"},
    {6082, L"Object properties"},
    {6100, L"Options"},
    {6101, L"Add label type"},
    {6102, L"Default properties"},
    {6202, L"Export"},
    {6030, L"Print from data file"},
    {6121, L"About"},
};

// Also: what the German designer shows is German. A text the same in both
// runs at the same place is left from the English templates, unless the
// German module holds that very text (a word both languages share).
TEST_P(TextFit, TextsFitTheirControlsInEnglishAndGerman) {
    const size_t half = static_cast<size_t>(GetParam());
    std::vector<size_t> dialogs;
    for (size_t i = half; i < std::size(kDialogs); i += 2) dialogs.push_back(i);
    const Fonts fonts;
    const std::set<std::wstring> german = ModuleTexts(L"ORV32DEU.DLL");
    ASSERT_FALSE(german.empty());
    std::vector<std::wstring> misfits;
    std::map<std::wstring, std::vector<Shown>> shown;  // by language
    std::map<std::wstring, std::wstring> labelType;
    for (const wchar_t* lang : {L"ENU", L"DEU"}) {
        designer::Process d;
        ASSERT_TRUE(d.Start(std::wstring(L"/LANG=") + lang)) << Narrow(lang);
        std::vector<Shown>& texts = shown[lang];
        const std::wstring tag = std::wstring(lang) + L" ";
        HWND status = GetDlgItem(d.Main(), STATUS_BAR_ID);
        ASSERT_NE(nullptr, status);
        Collect(fonts, fonts.Status(), status, L"status bar", &misfits, &texts);
        labelType[lang] = ui::ControlText(GetDlgItem(status, STATUS_LABEL_TYPE_ID));

        for (size_t i : dialogs) {
            const auto& dialog = kDialogs[i];
            PostMessageW(d.Main(), WM_COMMAND, dialog.command, 0);
            // Each dialog the command shows in turn (a progress window may
            // come and go first), until none follows.
            int shownCount = 0;
            for (DWORD wait = 15000;; wait = 200) {
                HWND box = Settled(d.Id(), wait);
                if (!box) break;
                const std::wstring where = dialog.name + (shownCount++ ? L" then " + std::to_wstring(shownCount) : L"");
                CheckDialog(d, fonts, box, where, tag, &misfits, &texts);
                ASSERT_TRUE(Cancel(d, box)) << Narrow(tag + where) << " does not close";
            }
            EXPECT_GT(shownCount, 0) << Narrow(tag + dialog.name) << ": no dialog";
        }
        EXPECT_TRUE(d.Close());
    }
    for (const std::wstring& m : misfits) ADD_FAILURE() << Narrow(m);

    // The catalogue an installer leaves names the label type in each language,
    // its size in the unit of the language: the rig's user is a US one.
    EXPECT_NE(labelType[L"ENU"], labelType[L"DEU"]) << Narrow(labelType[L"DEU"]);
    EXPECT_NE(std::wstring::npos, labelType[L"ENU"].find(L" in)")) << Narrow(labelType[L"ENU"]);
    EXPECT_NE(std::wstring::npos, labelType[L"DEU"].find(L" mm)")) << Narrow(labelType[L"DEU"]);
    std::map<std::pair<std::wstring, int>, std::wstring> english;
    for (const Shown& s : shown[L"ENU"]) english[{s.where, s.index}] = s.text;
    for (const Shown& s : shown[L"DEU"]) {
        const std::wstring plain = WithoutMark(s.text);
        auto e = english.find({s.where, s.index});
        if (e == english.end() || e->second != s.text || german.count(plain)) continue;
        // Data (versions, sizes, numbered names, addresses).
        if (std::any_of(plain.begin(), plain.end(), [](wchar_t c) { return iswdigit(c) != 0; }) ||
            plain.find(L"://") != std::wstring::npos)
            continue;
        if (std::any_of(plain.begin(), plain.end(), [](wchar_t c) { return iswlower(c) != 0; }))
            ADD_FAILURE() << Narrow(s.where) << ": \"" << Narrow(s.text) << "\" is not German";
    }
    // The Options page's POSTNET boxes hold a digit, which the check above
    // takes for data: they are German texts of the module too.
    const bool options =
        std::any_of(dialogs.begin(), dialogs.end(), [](size_t i) { return kDialogs[i].name == L"Options"; });
    int postnet = 0;
    for (const Shown& s : shown[L"DEU"]) {
        if (s.where.compare(0, 7, L"Options") != 0 || s.text.find(L"POSTNET") == std::wstring::npos) continue;
        ++postnet;
        EXPECT_EQ(1u, german.count(WithoutMark(s.text))) << Narrow(s.where) << ": \"" << Narrow(s.text) << "\"";
    }
    EXPECT_EQ(options ? 2 : 0, postnet);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, TextFit, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param ? "second" : "first"; });

}  // namespace
