// ORVWIN.EXE's windows worked with real input: a dialog or sheet stays in
// front of the main window whatever it changes (another printer picked, a
// box of its own), the keys come back to where they were when a box or
// dialog closes, and the label stays drawn under an open dialog.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DesignerProcess.h"
#include "LabelDialogs.h"
#include "ObjectDialogs.h"
#include "OrvHandle.h"
#include "OrvTest.h"
#include "PictureCheck.h"
#include "ShellDialogs.h"
#include "TextDialogs.h"
#include "UiInput.h"
#include "orvutil.h"

using namespace orvtest;

namespace {

using Designer = designer::Process;

// The visible dialog of the process titled title (a box: any other dialog
// than besides, when title is null).
HWND WaitWindow(DWORD pid, const wchar_t* title, HWND besides = nullptr, DWORD ms = 20000) {
    HWND found = nullptr;
    ui::WaitFor(
        [&] {
            found = title ? ui::FindProcessWindow(pid, title) : designer::Dialog(pid, besides);
            return found != nullptr;
        },
        ms);
    return found;
}

std::wstring BoxText(HWND box) {
    wchar_t text[512] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 512);
    return text;
}

// Real keys to whichever window has them: nothing is brought to the front
// first, so the keys show where the focus is.
void PressKeys(std::vector<WORD> keys) {
    ui::SendKeys(keys);
    Sleep(100);  // paces the input: the designer takes it from its queue
}

// The menus the process shows (an open submenu counts apart).
int MenusShown(DWORD pid) { return static_cast<int>(designer::Windows(pid, L"#32768").size()); }

// Whether the main window takes keys as they come, without a click: once
// it shows itself active again and is idle, Alt+F opens its File menu;
// Escape closes the menu and a second one leaves the menu bar. Each key is
// pressed once: a lost one fails.
bool MainTakesKeys(Designer& d) {
    if (!ui::WaitFor([&] { return ui::TookActivation(d.Main()); })) {
        ADD_FAILURE() << "the main window did not take the activation back";
        return false;
    }
    ui::Idle(d.Main());
    const bool opened = ui::Act([] { PressKeys({VK_MENU, 'F'}); }, [&] { return MenusShown(d.Id()) == 1; });
    PressKeys({VK_ESCAPE});
    const bool closed = ui::WaitFor([&] { return MenusShown(d.Id()) == 0; });
    PressKeys({VK_ESCAPE});
    d.Sync();
    return opened && closed;
}

// Escape closes the modal window (closed by its Cancel otherwise, so that
// the next case starts free); then the main window is enabled and takes keys.
void EscapeClosesAndKeysComeBack(Designer& d, HWND modal, const char* what) {
    PressKeys({VK_ESCAPE});
    EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(modal); }, 5000)) << "Escape did not reach the " << what;
    if (IsWindow(modal)) PostMessageW(modal, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(modal) && IsWindowEnabled(d.Main()); }, 5000));
    EXPECT_TRUE(MainTakesKeys(d));
}

// A window named for a failure's message: its class, title and process.
std::string Described(HWND w) {
    wchar_t cls[64] = {}, title[128] = {};
    GetClassNameW(w, cls, 64);
    GetWindowTextW(w, title, 128);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    return Narrow(std::wstring(cls) + L" \"" + title + L"\"") + " of process " + std::to_string(pid) +
           (w ? "" : " (none)");
}

// The main window's middle on the screen, where a click lands on the label.
POINT MiddleOf(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Picks entry index of a drop-down list of the designer with real clicks,
// once each, its dialog first ready for them.
bool ChooseEntry(DWORD pid, HWND combo, int index) {
    if (!ui::Front(combo)) return false;
    ui::Click(combo);
    HWND list = nullptr;
    if (!ui::WaitFor([&] { return (list = ui::FindProcessWindow(pid, nullptr, L"ComboLBox")) != nullptr; }))
        return false;
    return ui::ClickListItem(list, index, combo) &&
           ui::WaitFor([&] { return SendMessageW(combo, CB_GETCURSEL, 0, 0) == index && !IsWindowVisible(list); });
}

// The entry of a combo box whose text is text; -1 when none.
int EntryOf(HWND combo, const std::wstring& text) {
    const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        wchar_t item[256] = {};
        if (SendMessageW(combo, CB_GETLBTEXTLEN, i, 0) < 256) SendMessageW(combo, CB_GETLBTEXT, i, (LPARAM)item);
        if (text == item) return static_cast<int>(i);
    }
    return -1;
}

// Two printers of different models (the label is laid out again when the
// other one is picked); the designer's is the one on COM9, where the run
// (designer_windows.py) puts a simulated printer.
class DesignerWindows : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        ASSERT_TRUE(designer::PreparePrefix());
        ASSERT_TRUE(InstallPrinter(8, L"COM1"));
        ASSERT_TRUE(InstallPrinter(0x8000, L"COM9"));
    }
    void SetUp() override {
        wchar_t path[MAX_PATH];
        DeleteFileW(GetPrivateDataPath(path, L"KALTOORV.ORV"));
        ASSERT_TRUE(d.Start(L""));
        ASSERT_TRUE(ui::Foreground(d.Main()));
    }
    // A designer that does not end may hold a print not yet handed over.
    void TearDown() override { EXPECT_TRUE(d.Close()) << "the designer did not end"; }
    // The Print dialog's OK with the copies it shows; true once it closed.
    bool PrintWithOk() {
        HWND print = Open(ID_FILE_PRINT, L"Print");
        if (!print) return false;
        ui::ClickItem(print, IDC_OK_BUTTON);
        return ui::WaitFor([&] { return !IsWindow(print); }, 30000);
    }
    // A message box the print manager shows, titled title, whose text
    // starts with text; null when none. The queue's own error box has the
    // printer's name for its title too, but is no message box and stays
    // hidden until a printer error: an OK sent to it resets the queue, which
    // drops the job not yet printed.
    static HWND PrintManagerBox(const wchar_t* title, const std::wstring& text) {
        for (HWND box = nullptr; (box = FindWindowExW(nullptr, box, L"#32770", title));)
            if (IsWindowVisible(box) && GetDlgItem(box, 0xFFFF) && BoxText(box).compare(0, text.size(), text) == 0)
                return box;
        return nullptr;
    }
    // Whether the print manager ended (idle once the job printed) within ms.
    // Its boxes are answered as the user would whenever they come: the
    // question for the labels of the job's label type (asked when that
    // printer printed another type last) OK; a printer check that missed the
    // printer's answer on a busy machine Retry.
    static bool PrintManagerEnds(DWORD ms) {
        return ui::WaitFor(
            [] {
                if (HWND load = PrintManagerBox(L"Orvane Printer C5, COM9", L"The label type has changed"))
                    PostMessageW(load, WM_COMMAND, IDOK, 0);
                for (const wchar_t* missed : {L"Printer does not respond", L"Printer communications error"})
                    if (HWND check = PrintManagerBox(L"ORV Print Manager", missed))
                        PostMessageW(check, WM_COMMAND, IDRETRY, 0);
                return FindWindowW(L"ORV Print Manager", nullptr) == nullptr;
            },
            ms);
    }
    // A dialog the designer opens for a command.
    HWND Open(int command, const wchar_t* title) {
        PostMessageW(d.Main(), WM_COMMAND, command, 0);
        return WaitWindow(d.Id(), title);
    }
    Designer d;
};

// Add Printer's selection program started from the printer page, once it
// waits for input (clicks count then).
orv::UniqueKernel StartSelection(HWND page, HWND* selection) {
    EXPECT_TRUE(ui::Act([&] { ui::ClickItem(page, IDC_PRINTER_ADD); },
                        [&] { return (*selection = FindWindowW(L"ORVSELECT_Main", nullptr)) != nullptr; }, 30000));
    DWORD pid = 0;
    GetWindowThreadProcessId(*selection, &pid);
    orv::UniqueKernel program{OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, pid)};
    if (program) WaitForInputIdle(program.get(), 10000);
    ui::Sync(*selection);
    return program;
}

// Whatever the printer setup changes (another printer picked lays the label
// out again; Add Printer runs the printer selection program until the user
// closes it or it ends otherwise), the sheet stays in front afterwards, the
// main window stays disabled behind it, and Escape closes the sheet.
TEST_F(DesignerWindows, ThePrinterSetupStaysInFront) {
    const struct {
        const char* name;
        std::function<void(DesignerWindows&, HWND page)> change;
    } cases[] = {
        {"another printer picked",
         [](DesignerWindows& t, HWND page) {
             HWND combo = GetDlgItem(page, IDC_PRINTER_CHOICE);
             ASSERT_GE(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
             const int other = SendMessageW(combo, CB_GETCURSEL, 0, 0) == 0 ? 1 : 0;
             EXPECT_TRUE(ChooseEntry(t.d.Id(), combo, other));
         }},
        {"Add Printer, the selection program closed",
         [](DesignerWindows&, HWND page) {
             HWND selection = nullptr;
             ASSERT_NO_FATAL_FAILURE(StartSelection(page, &selection));
             ASSERT_TRUE(ui::ClickItemAndWait(selection, IDOK, [&] { return !IsWindow(selection); }));  // Done
         }},
        // Ended from outside, the program hands the activation to nobody,
        // as a late focus report of the display can leave it too.
        {"Add Printer, the selection program ended from outside",
         [](DesignerWindows&, HWND page) {
             HWND selection = nullptr;
             orv::UniqueKernel program = StartSelection(page, &selection);
             ASSERT_TRUE(program);
             ASSERT_TRUE(TerminateProcess(program.get(), 1));
             ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(program.get(), 10000));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND sheet = Open(ID_FILE_PRINTER_SETUP, L"Printer Setup");
        ASSERT_NE(nullptr, sheet);
        ASSERT_TRUE(ui::WaitFor([&] { return GetForegroundWindow() == sheet; }, 5000));
        c.change(*this, reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)));
        d.Sync();
        // The sheet comes back in front when the system activates it again
        // (a closed program's windows go first), then stays there.
        auto inFront = [&] { return GetForegroundWindow() == sheet; };
        EXPECT_TRUE(ui::WaitFor(inFront, 3000) && ui::Holds(inFront, 1000))
            << "the sheet is not in front; in front: " << Described(GetForegroundWindow());
        EXPECT_FALSE(IsWindowEnabled(d.Main()));
        ASSERT_NO_FATAL_FAILURE(EscapeClosesAndKeysComeBack(d, sheet, "sheet"));
    }
}

// A box shown by a dialog's OK is the dialog's: after it the dialog is in
// front again, the main window stays disabled behind it and a click on it
// reaches nothing; Escape then cancels the dialog and the main window has
// the keys. Each case leaves a change on the dialog that its OK refuses.
TEST_F(DesignerWindows, ABoxOfADialogKeepsTheDialogInFront) {
    const std::wstring copies = L"The number of copies must be from 1 to 999.";
    const struct {
        const char* name;
        std::function<HWND(DesignerWindows&)> open;  // the dialog, ready for its OK
        int ok;
        std::wstring box;
    } cases[] = {
        {"the object sheet: a bar code that cannot encode its text",
         [](DesignerWindows& t) -> HWND {
             PostMessageW(t.d.Main(), WM_COMMAND, ID_INSERT_BARCODE, 0);
             HWND text = WaitWindow(t.d.Id(), nullptr);  // the new bar code's text
             if (!text) return nullptr;
             PostMessageW(text, WM_COMMAND, IDCANCEL, 0);
             if (!ui::WaitFor([&] { return !IsWindow(text); }, 5000)) return nullptr;
             HWND sheet = t.Open(ID_OBJECT_PROPERTIES, L"Object Properties");
             if (!sheet) return nullptr;
             HWND tabs = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
             const LRESULT last = SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0) - 1;  // the bar code's page
             SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(last), 0);
             HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
             HWND kind = GetDlgItem(page, IDC_BARCODE_KIND);
             EXPECT_TRUE(ChooseEntry(t.d.Id(), kind, EntryOf(kind, L"EAN13")));
             EXPECT_TRUE(ui::TypeOver(GetDlgItem(page, IDC_BARCODE_TEXT), L"ABC-12345"));
             return sheet;
         },
         IDOK, L"The bar code text contains characters this symbology cannot encode."},
        {"the label's sheet: another orientation (laid out at once) and no copies",
         [](DesignerWindows& t) -> HWND {
             HWND sheet = t.Open(ID_FILE_PROPERTIES, L"(untitled) Properties");
             if (!sheet) return nullptr;
             HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
             HWND portrait = GetDlgItem(page, IDC_CONFIG_PORTRAIT);
             const WPARAM other = SendMessageW(portrait, BM_GETCHECK, 0, 0) == BST_CHECKED ? IDC_CONFIG_LANDSCAPE
                                                                                         : IDC_CONFIG_PORTRAIT;
             EXPECT_TRUE(ui::ClickItemAndWait(page, static_cast<int>(other), [&] {
                 return SendDlgItemMessageW(page, static_cast<int>(other), BM_GETCHECK, 0, 0) == BST_CHECKED;
             }));
             SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
             page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
             EXPECT_TRUE(ui::TypeOver(GetDlgItem(page, IDC_SETTINGS_COPIES), L"0"));
             return sheet;
         },
         IDOK, copies},
        {"the Print dialog: no copies",
         [](DesignerWindows& t) -> HWND {
             HWND print = t.Open(ID_FILE_PRINT, L"Print");
             if (print) {
                 EXPECT_TRUE(ui::TypeOver(GetDlgItem(print, IDC_PRINT_COPIES), L"0"));
             }
             return print;
         },
         IDC_OK_BUTTON, copies},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND dialog = c.open(*this);
        ASSERT_NE(nullptr, dialog);
        ui::ClickItem(dialog, c.ok);
        HWND box = WaitWindow(d.Id(), nullptr, dialog);
        ASSERT_NE(nullptr, box) << "no box";
        EXPECT_EQ(c.box, BoxText(box));
        EXPECT_EQ(dialog, GetWindow(box, GW_OWNER)) << "the box is not the dialog's";
        ui::ClickItem(box, IDOK);
        ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(box); }, 5000));
        EXPECT_TRUE(ui::Holds([&] { return GetForegroundWindow() == dialog; }, 1000))
            << "the main window came over the dialog";
        EXPECT_FALSE(IsWindowEnabled(d.Main()));
        // A click on the label goes nowhere.
        ui::ClickScreen(d.Main(), MiddleOf(d.Main()));
        EXPECT_EQ(nullptr, designer::Dialog(d.Id(), dialog)) << "the click reached the main window";
        EXPECT_FALSE(IsWindowEnabled(d.Main()));
        ASSERT_NO_FATAL_FAILURE(EscapeClosesAndKeysComeBack(d, dialog, "dialog"));
    }
}

// When a box or a dialog closes, the main window has the keys again without
// a click: after "Delete this Picture?" (a question has no owner to give
// them back), and after Print's OK, whose print starts the print manager,
// which never takes them (nor after the print button).
TEST_F(DesignerWindows, TheKeysComeBackAfterABoxOrADialog) {
    PostMessageW(d.Main(), WM_COMMAND, ID_INSERT_PICTURE, 0);
    HWND change = WaitWindow(d.Id(), nullptr);  // Change Picture: no picture for now
    ASSERT_NE(nullptr, change);
    PostMessageW(change, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(change); }, 5000));
    ASSERT_TRUE(MainTakesKeys(d));
    PostMessageW(d.Main(), WM_COMMAND, ID_SELECT_OBJECT_FIRST + 1, 0);  // the picture
    PostMessageW(d.Main(), WM_COMMAND, ID_OBJECT_DELETE, 0);
    HWND box = WaitWindow(d.Id(), nullptr);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(L"Delete this Picture?", BoxText(box));
    ASSERT_TRUE(ui::ClickItemAndWait(box, IDYES, [&] { return !IsWindow(box); }));
    EXPECT_TRUE(ui::WaitFor([&] { return GetForegroundWindow() == d.Main(); }, 2000)) << "nobody has the keys";
    EXPECT_TRUE(MainTakesKeys(d)) << "after the question";

    // A first print; the print manager ends once idle.
    ASSERT_TRUE(PrintWithOk());
    ASSERT_TRUE(PrintManagerEnds(30000));
    ASSERT_TRUE(ui::Foreground(d.Main()));
    // The next print starts the print manager again, beside the designer.
    ASSERT_TRUE(PrintWithOk());
    EXPECT_TRUE(ui::WaitFor([&] { return GetForegroundWindow() == d.Main(); }, 2000))
        << "the print manager took the keys";
    EXPECT_TRUE(MainTakesKeys(d)) << "after printing";
    // So does the print button, which prints without a dialog.
    ASSERT_TRUE(PrintManagerEnds(30000));
    d.Command(ID_TOOL_PRINT);
    ASSERT_TRUE(ui::WaitFor([] { return FindWindowW(L"ORV Print Manager", nullptr) != nullptr; }, 30000));
    EXPECT_TRUE(ui::Holds([&] { return GetForegroundWindow() == d.Main(); }, 1000))
        << "the print manager took the keys";
    EXPECT_TRUE(MainTakesKeys(d)) << "after the print button";
}

// The pixels of the label's canvas on the screen that count.
int CountOnCanvas(HWND main, const std::function<bool(COLORREF)>& counts) {
    HWND canvas = FindWindowExW(main, nullptr, L"ORVWIN_Edit", nullptr);
    RECT r;
    if (!canvas || !GetWindowRect(canvas, &r)) return -1;
    const picture::Pixels p = picture::GrabScreen(r);
    int n = 0;
    for (COLORREF c : p.rgb) n += counts(c);
    return n;
}

// The dark pixels of the label's canvas on the screen (its text; the
// hatched border is light grey).
int DarkOnCanvas(HWND main) {
    return CountOnCanvas(main, [](COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 200; });
}

// The dark pixels of the label's canvas on the screen outside a window over
// it.
int DarkOnCanvasBeside(HWND main, HWND over) {
    HWND canvas = FindWindowExW(main, nullptr, L"ORVWIN_Edit", nullptr);
    RECT r, o;
    if (!canvas || !GetWindowRect(canvas, &r) || !GetWindowRect(over, &o)) return -1;
    HDC screen = GetDC(nullptr);
    const picture::Pixels p = picture::Grab(screen, r.left, r.top, r.right - r.left, r.bottom - r.top);
    ReleaseDC(nullptr, screen);
    int dark = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const POINT at = {r.left + x, r.top + y};
            const COLORREF c = p.At(x, y);
            dark += !PtInRect(&o, at) && GetRValue(c) + GetGValue(c) + GetBValue(c) < 200;
        }
    return dark;
}

// The pixels of a dialog's face on the label's canvas: the label itself is
// white, light grey and dark. A dialog that closed over it leaves its face
// on the screen until the designer has drawn that part of the canvas again.
int DialogFaceOnCanvas(HWND main) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    return CountOnCanvas(main, [face](COLORREF c) { return c == face; });
}

// The dialogs and boxes shown on the display (any program's), with the
// foreground window: what stood over the canvas when a check of it failed.
std::string WindowsUp() {
    std::string up;
    EnumWindows(
        [](HWND w, LPARAM out) -> BOOL {
            wchar_t cls[16] = {};
            if (!IsWindowVisible(w) || !GetClassNameW(w, cls, 16) || wcscmp(cls, L"#32770") != 0) return TRUE;
            RECT r;
            GetWindowRect(w, &r);
            *reinterpret_cast<std::string*>(out) += " [" + Narrow(ui::WindowText(w)) + ": " + Narrow(BoxText(w)) +
                                                     (IsWindowEnabled(w) ? "" : " (disabled)") + " at " +
                                                     std::to_string(r.left) + "," + std::to_string(r.top) + "]";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&up));
    return "; shown:" + up + "; foreground: " + Narrow(ui::WindowText(GetForegroundWindow()));
}

// A picture of 64 x 64 pixels of one grey on the clipboard, as a packed DIB
// of 8-bit greys.
bool PutPictureOnClipboard(uint8_t grey) {
    const int side = 64;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + 1024 + side * side);
    if (!memory) return false;
    auto* bytes = static_cast<uint8_t*>(GlobalLock(memory));
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = side;
    header.biHeight = side;
    header.biPlanes = 1;
    header.biBitCount = 8;
    std::memcpy(bytes, &header, sizeof header);
    for (int i = 0; i < 256; ++i) std::memset(bytes + sizeof header + 4 * i, i, 3);
    std::memset(bytes + sizeof header + 1024, grey, side * side);
    GlobalUnlock(memory);
    if (!OpenClipboard(nullptr)) {
        GlobalFree(memory);
        return false;
    }
    EmptyClipboard();
    const bool put = SetClipboardData(CF_DIB, memory) != nullptr;  // the clipboard owns it now
    CloseClipboard();
    if (!put) GlobalFree(memory);
    return put;
}

// Cancel of the object sheet after a picture took another image on its
// page: the canvas shows what the picture holds again, its own image or,
// when it was empty, nothing (no image that neither prints nor is saved).
// A new picture each time, the one taken through Change Picture's OK from
// the clipboard or none; the page takes another from the clipboard.
TEST_F(DesignerWindows, CancelOfTheObjectSheetLeavesThePictureOnTheCanvasAsItWas) {
    // The canvas draws the label: a click on the hatched border ends the
    // editing of the address text, whose editor stands over the whole label.
    HWND canvas = FindWindowExW(d.Main(), nullptr, L"ORVWIN_Edit", nullptr);
    RECT c;
    ASSERT_TRUE(GetWindowRect(canvas, &c));
    ui::ClickScreen(d.Main(), POINT{c.left + 2, c.top + 2});
    const struct {
        const char* name;
        bool image;    // Change Picture takes a black image
        uint8_t page;  // the grey the page takes
    } cases[] = {{"an empty picture, a black image taken", false, 0},
                 {"a black picture, a white image taken", true, 255}};
    // Where the pictures stand: what covers it when a check fails is said.
    const POINT left = {(3 * c.left + c.right) / 4, (c.top + c.bottom) / 2};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(PutPictureOnClipboard(0));
        PostMessageW(d.Main(), WM_COMMAND, ID_INSERT_PICTURE, 0);
        HWND change = WaitWindow(d.Id(), nullptr);
        ASSERT_NE(nullptr, change);
        if (k.image) {
            ASSERT_TRUE(ui::ClickItemAndWait(change, IDC_PICTURE_FROM_CLIPBOARD, [&] {
                return IsDlgButtonChecked(change, IDC_PICTURE_FROM_CLIPBOARD) == BST_CHECKED;
            }));
            ui::ClickItem(change, IDC_OK_BUTTON);
        } else {
            ui::ClickItem(change, IDC_CANCEL_BUTTON);
        }
        ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(change); }, 5000));
        d.Sync();
        // The designer answers before it draws where Change Picture stood:
        // what the canvas shows before counts once that is drawn.
        ASSERT_TRUE(ui::WaitFor([&] { return DialogFaceOnCanvas(d.Main()) == 0; }, 5000))
            << "Change Picture still shows on the canvas: " << DialogFaceOnCanvas(d.Main()) << " pixels";
        if (k.image) {
            ASSERT_TRUE(ui::WaitFor([&] { return DarkOnCanvas(d.Main()) > 1000; }, 5000)) << "the image does not show";
        }
        const int before = DarkOnCanvas(d.Main());
        ASSERT_GE(before, 0);
        ASSERT_TRUE(PutPictureOnClipboard(k.page));

        HWND sheet = Open(ID_OBJECT_PROPERTIES, L"Object Properties");
        ASSERT_NE(nullptr, sheet);
        // The sheet over the right half of the canvas; the pictures stand on the left.
        SetWindowPos(sheet, nullptr, (c.left + c.right) / 2, c.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // The new picture's page, the last.
        HWND tabs = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
        SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0) - 1), 0);
        HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        ASSERT_TRUE(IsWindowVisible(GetDlgItem(page, IDC_PICTURE_GET_NEW))) << "no picture page";
        d.Sync();
        // The canvas the sheet left uncovered is painted when the designer
        // gets to it: a busy machine can be slower than the round trip above.
        if (k.image) {
            ASSERT_TRUE(ui::WaitFor([&] { return DarkOnCanvasBeside(d.Main(), sheet) > 1000; }, 5000))
                << "the picture does not show beside the sheet: " << DarkOnCanvasBeside(d.Main(), sheet);
        } else {
            // Unpainted, the uncovered part would count as dark.
            ASSERT_TRUE(ui::WaitFor([&] { return DarkOnCanvasBeside(d.Main(), sheet) <= before; }, 5000))
                << "the canvas beside the sheet is not painted: " << DarkOnCanvasBeside(d.Main(), sheet)
                << " dark pixels, " << before << " on the whole canvas";
        }
        const int beside = DarkOnCanvasBeside(d.Main(), sheet);
        HWND fromClipboard = GetDlgItem(page, IDC_PICTURE_FROM_CLIPBOARD);
        ASSERT_TRUE(ui::ClickAndWait(fromClipboard,
                                   [&] { return SendMessageW(fromClipboard, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
        ASSERT_TRUE(ui::ClickItemAndWait(page, IDC_PICTURE_GET_NEW,
                                       [&] { return std::abs(DarkOnCanvasBeside(d.Main(), sheet) - beside) > 1000; }))
            << "the image taken does not show: " << DarkOnCanvasBeside(d.Main(), sheet) << " dark pixels, " << beside
            << " before" << WindowsUp()
            << "; over the pictures: " << Described(GetAncestor(WindowFromPoint(left), GA_ROOT));

        ASSERT_TRUE(ui::ClickItemAndWait(sheet, IDCANCEL, [&] { return !IsWindow(sheet); }));
        d.Sync();
        // What the sheet covered counts once the designer has drawn it
        // again: a busy machine leaves the sheet's face there a while.
        ASSERT_TRUE(ui::WaitFor([&] { return DialogFaceOnCanvas(d.Main()) == 0; }))
            << "the sheet still shows on the canvas: " << DialogFaceOnCanvas(d.Main()) << " pixels";
        auto asBefore = [&] { return std::abs(DarkOnCanvas(d.Main()) - before) <= 50; };
        EXPECT_TRUE(ui::WaitFor(asBefore, 3000) && ui::Holds(asBefore, 1000))
            << "the canvas shows " << DarkOnCanvas(d.Main()) << " dark pixels, " << before << " before";
    }
}

// The Font dialog of the default text properties takes the sizes the size
// box takes, 2 to 300 points: a size beyond is said and the dialog stays.
TEST_F(DesignerWindows, TheFontDialogTakesOnlyTheSizesOfTheSizeBox) {
    HWND sheet = Open(ID_OPTIONS_DEFAULT_PROPERTIES, L"Default Properties");
    ASSERT_NE(nullptr, sheet);
    HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    ASSERT_TRUE(IsWindowVisible(GetDlgItem(page, IDC_TEXT_DEFAULT_FONT))) << "the address text's page first";
    HWND font = nullptr;
    ASSERT_TRUE(ui::ClickItemAndWait(page, IDC_TEXT_DEFAULT_FONT,
                                   [&] { return (font = designer::Dialog(d.Id(), sheet)) != nullptr; }));
    ui::Settle(font);
    HWND size = FindWindowExW(GetDlgItem(font, 0x472), nullptr, L"Edit", nullptr);  // the size box's field
    ASSERT_NE(nullptr, size);
    const struct {
        const wchar_t* size;
        bool taken;
    } cases[] = {{L"400", false}, {L"301", false}, {L"1", false}, {L"300", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(orvtest::Narrow(c.size));
        ASSERT_TRUE(ui::TypeOver(size, c.size));
        ui::ClickItem(font, IDOK);
        HWND box = nullptr;
        ASSERT_TRUE(ui::WaitFor(
            [&] {
                for (HWND w : designer::Windows(d.Id(), L"#32770", sheet))
                    if (GetWindow(w, GW_OWNER) == font) box = w;
                return !IsWindow(font) || box;
            },
            5000));
        if (c.taken) {
            EXPECT_EQ(nullptr, box);
            break;
        }
        ASSERT_NE(nullptr, box) << "the size was taken";
        EXPECT_NE(std::wstring::npos, BoxText(box).find(L"300")) << orvtest::Narrow(BoxText(box));
        ui::ClickItem(box, IDOK);
        ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(box); }, 5000));
        EXPECT_TRUE(IsWindow(font)) << "the Font dialog closed";
    }
    EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(font); }, 5000));
    PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(sheet); }, 5000));
}

// A dialog that lays the label out again while it stays open (another
// printer picked) leaves the label drawn on the canvas beside it.
TEST_F(DesignerWindows, TheLabelStaysDrawnBesideAnOpenDialog) {
    // The address text a new label starts with takes the keys.
    ui::Type(d.Main(), L"WWWWWWWW MMMMMMMM");
    const struct {
        const char* name;
        std::function<HWND(DesignerWindows&)> relayout;  // the dialog, still open
    } cases[] = {
        {"Printer Setup, another printer picked",
         [](DesignerWindows& t) -> HWND {
             HWND sheet = t.Open(ID_FILE_PRINTER_SETUP, L"Printer Setup");
             if (!sheet) return nullptr;
             SetWindowPos(sheet, nullptr, 800, 600, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
             HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
             HWND combo = GetDlgItem(page, IDC_PRINTER_CHOICE);
             const int other = SendMessageW(combo, CB_GETCURSEL, 0, 0) == 0 ? 1 : 0;
             EXPECT_TRUE(ChooseEntry(t.d.Id(), combo, other));
             return sheet;
         }},
        {"Print, its printer changed to another",
         [](DesignerWindows& t) -> HWND {
             HWND print = t.Open(ID_FILE_PRINT, L"Print");
             if (!print) return nullptr;
             SetWindowPos(print, nullptr, 700, 750, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
             ui::ClickItem(print, IDC_PRINT_CHANGE);
             HWND sheet = WaitWindow(t.d.Id(), L"Printer Setup");
             if (!sheet) return nullptr;
             SetWindowPos(sheet, nullptr, 800, 450, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
             HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
             HWND combo = GetDlgItem(page, IDC_PRINTER_CHOICE);
             const int other = SendMessageW(combo, CB_GETCURSEL, 0, 0) == 0 ? 1 : 0;
             EXPECT_TRUE(ChooseEntry(t.d.Id(), combo, other));
             return sheet;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The text drawn by the canvas (not by its editor): a click on the
        // hatched border ends the editing.
        ASSERT_TRUE(ui::Foreground(d.Main()));
        HWND canvas = FindWindowExW(d.Main(), nullptr, L"ORVWIN_Edit", nullptr);
        RECT r;
        GetWindowRect(canvas, &r);
        ui::ClickScreen(d.Main(), POINT{r.left + 2, r.top + 2});
        Sleep(GetDoubleClickTime() + 100);  // the next click is no double click
        d.Sync();
        const int before = DarkOnCanvas(d.Main());
        ASSERT_GT(before, 100) << "no text on the canvas";
        HWND dialog = c.relayout(*this);
        ASSERT_NE(nullptr, dialog);
        d.Sync();
        // The main window's frame may be caught half painted at first.
        EXPECT_TRUE(ui::WaitFor([&] { return DarkOnCanvas(d.Main()) > before / 2; }, 2000) &&
                    ui::Holds([&] { return DarkOnCanvas(d.Main()) > before / 2; }, 1000))
            << "the canvas shows " << DarkOnCanvas(d.Main()) << " dark pixels of " << before;
        // Every dialog open is cancelled, the innermost first.
        for (HWND open; (open = designer::Dialog(d.Id())) != nullptr;) {
            PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
            ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(open) || !IsWindowVisible(open); }, 5000));
        }
        ASSERT_TRUE(ui::WaitFor([&] { return IsWindowEnabled(d.Main()) != FALSE; }, 5000));
    }
}

// Each choice of the picture dialogs is named for what it does: the user
// picks by the text, the picture takes its source and scale by the id.
TEST_F(DesignerWindows, ThePictureChoicesAreNamedForWhatTheyDo) {
    auto textOf = [](HWND dialog, int id) {
        wchar_t text[128] = {};
        GetDlgItemTextW(dialog, id, text, 128);
        return std::wstring(text);
    };
    const struct {
        int id;
        const wchar_t* text;
    } sources[] = {{IDC_PICTURE_FROM_FILE, L"Imported file"}, {IDC_PICTURE_FILE_REFERENCE, L"Linked file"},
                   {IDC_PICTURE_FROM_SCREEN, L"Screen"},      {IDC_PICTURE_FROM_CLIPBOARD, L"Clipboard"},
                   {IDC_PICTURE_FROM_CAMERA, L"Camera"}},
      scales[] = {{IDC_PICTURE_ACTUAL_SIZE, L"Actual size"},  // scale mode 0
                  {IDC_PICTURE_STRETCH, L"Stretch to object"},
                  {IDC_PICTURE_BEST_FIT, L"Fit to object"}};

    PostMessageW(d.Main(), WM_COMMAND, ID_INSERT_PICTURE, 0);
    HWND change = WaitWindow(d.Id(), nullptr);
    ASSERT_NE(nullptr, change);
    for (const auto& s : sources) EXPECT_EQ(s.text, textOf(change, s.id)) << "Change Picture, control " << s.id;
    ui::ClickItem(change, IDC_CANCEL_BUTTON);
    ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(change); }, 5000));
    d.Sync();

    HWND sheet = Open(ID_OBJECT_PROPERTIES, L"Object Properties");
    ASSERT_NE(nullptr, sheet);
    HWND tabs = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
    SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0) - 1), 0);
    HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    ASSERT_TRUE(IsWindowVisible(GetDlgItem(page, IDC_PICTURE_GET_NEW))) << "no picture page";
    for (const auto& s : sources) EXPECT_EQ(s.text, textOf(page, s.id)) << "picture page, control " << s.id;
    for (const auto& s : scales) EXPECT_EQ(s.text, textOf(page, s.id)) << "picture page, control " << s.id;
    ASSERT_TRUE(ui::ClickItemAndWait(sheet, IDCANCEL, [&] { return !IsWindow(sheet); }));
}

}  // namespace
