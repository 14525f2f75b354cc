// Designs and prints a label in ORVWIN.EXE as a user does, with real keyboard
// and mouse input from this second program: the steps come as arguments and
// run in order; each prints "ok STEP" or "fail STEP: why" (the first failure
// ends the run with exit code 1).
//   print_scenario_driver.exe start=LIBRARY       the designer on that library (LIBRARY|DEU: in
//                                                  German; open then finds its dialog by its list;
//                                                  none: the user's own library)
//                             text=SLOT:TEXT       inserted text object in slot, filled by paste
//                             address=TEXT         the address text filled by paste
//                             type=TEXT            the address text typed with real keys, a key at a
//                                                  time at a typist's pace ("|": Enter)
//                             barcode=DATA         inserted bar code with its data
//                             frame                inserted frame
//                             picture=FILE         inserted picture from a file
//                             barkind=SLOT:KIND    the bar code in slot's Properties: its kind chosen
//                                                  from the list by name (e.g. EAN13, DataMatrix), OK
//                             bartext=SLOT:TEXT    the bar code in slot's Properties: its text typed
//                                                  over, OK; a box that refuses it ("box: TEXT") is
//                                                  answered and the sheet cancelled
//                             select=SLOT          Objects > the object in that slot
//                             showprops            Object > Properties: "props: TEXT", the bar-code
//                                                  text its first page shows ("(none)" for a page
//                                                  without one), then Cancel
//                             portrait             Label Properties: Portrait, OK
//                             landscape            Label Properties: Landscape, OK
//                             saveas=NAME          File > Save As under that name
//                             open=NAME            File > Open of that label
//                             openbox=NAME         the same, each box the opening shows answered
//                                                  ("box: TEXT")
//                             print=COPIES         Print with that many copies
//                             printbox=COPIES      the same, each box the print shows answered
//                                                  ("box: TEXT") and the print let go on
//                             printcancel=COPIES   the same, each box answered with Esc (its Cancel)
//                             dde=COMMAND          COMMAND executed by a DDE client of this program's
//                                                  own ("dde: ack|busy|refused|no answer", within 15 s),
//                                                  "selection: TITLE" for each window of the printer
//                                                  selection program then up (it is closed), then
//                                                  "box: TEXT" for a box the designer shows
//                             merge=FILE|N,N...    Print from Data File (command 6030): the first
//                                                  text type, that file, records N (from 1) chosen
//                             mergebox=FILE        Print from Data File up to its file page with that
//                                                  file: the box Next brings ("box: TEXT") is
//                                                  answered, the page must stay, the wizard is
//                                                  cancelled
//                             keys=TEXT            TEXT typed where the designer has its focus
//                             press=KEYS           keys held together (ctrl, shift, alt, home, end, a
//                                                  letter; e.g. ctrl+home) pressed in the designer
//                             capture              the capture program's tray icon clicked with the
//                                                  designer in front; its box said ("box: TEXT") and
//                                                  OK clicked
//                             closeask             Alt+F4; the save question said ("box: TEXT") and
//                                                  answered with Escape
//                             box                  the box the step before left the designer showing
//                                                  (it tells something after an insert) said ("box:
//                                                  TEXT") and answered with Enter
//                             closeselection       the printer selection program's window, once it
//                                                  shows, closed ("selection: TITLE")
//                             close                closes the designer without saving
//                             shot=FILE            the screen as a BMP file
//                             canvas=FILE          the label's canvas as a BMP file, the screen as it
//                                                  stands once the designer is idle
//                             clickat=X,Y          a click at that pixel of the canvas
//                             dragat=X,Y,X2,Y2     a click at the first pixel of the canvas, then a
//                                                  drag from it to the second
//                             notice=FILE          waits for the Text Shrunk notice, takes the screen
//                                                  with it as a BMP file and closes it with Esc
#include <windows.h>
#include <commctrl.h>
#include <ddeml.h>

#include <tlhelp32.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Commands.h"
#include "DesignerProcess.h"
#include "OrvTest.h"
#include "UiInput.h"
#include "orvcap/resource.h"  // the capture program's commands

namespace {

// Controls of the designer's dialogs (the object and label dialogs' ids).
const int kEditId = 22181, kOkId = 22090, kFileRadioId = 22265, kLabelListId = 22161;
const int kBarcodeTextId = 22185, kBarcodeKindId = 22241, kLandscapeId = 22261, kPortraitId = 22262;
// The wizard's buttons (the property sheet's own ids).
const int kNextId = 0x3024, kFinishId = 0x3025;
const wchar_t kSaveAsTitle[] = L"Save As", kOpenTitle[] = L"Open";

PROCESS_INFORMATION g_designer = {};
PROCESS_INFORMATION g_capture = {};  // the capture tray program, once started
// How long a step waits for what its key or click brings: a loaded
// machine's designer takes seconds; the entry's time-out finds a hang.
const DWORD kStepWait = 60000;

HWND g_main = nullptr;
bool g_german = false;  // the dialogs' titles are not the English ones

using orvtest::Narrow;

// The designer's visible top-level windows, for a failure's report.
void ListDesignerWindows() {
    EnumWindows(
        [](HWND w, LPARAM) -> BOOL {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid != g_designer.dwProcessId || !IsWindowVisible(w)) return TRUE;
            wchar_t cls[64] = {}, text[256] = {};
            GetClassNameW(w, cls, 64);
            GetWindowTextW(w, text, 256);
            wchar_t box[512] = {};
            GetDlgItemTextW(w, 0xFFFF, box, 512);
            printf("  window %s '%s' %s\n", Narrow(cls).c_str(), Narrow(text).c_str(), Narrow(box).c_str());
            return TRUE;
        },
        0);
    // Where keys sent now would go: the window in front, and the designer's
    // own active and focus windows.
    HWND front = GetForegroundWindow();
    wchar_t cls[64] = {};
    DWORD pid = 0;
    if (front) {
        GetClassNameW(front, cls, 64);
        GetWindowThreadProcessId(front, &pid);
    }
    GUITHREADINFO info = {sizeof info};
    const bool known = g_main && GetGUIThreadInfo(GetWindowThreadProcessId(g_main, nullptr), &info);
    printf("  in front: %s of %s; designer active %s, focus %s, main %s\n", Narrow(cls).c_str(),
           pid == g_designer.dwProcessId ? "the designer" : ("process " + std::to_string(pid)).c_str(),
           !known ? "?" : info.hwndActive == g_main ? "main" : info.hwndActive ? "other" : "none",
           !known ? "?" : info.hwndFocus ? "a window" : "none", IsWindowEnabled(g_main) ? "enabled" : "disabled");
}

// A rectangle of the screen (all of it when null) as a BMP file, for
// looking at a failure or at what the designer shows.
void SaveScreen(const std::wstring& path, const RECT* part = nullptr) {
    const RECT all = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const RECT at = part ? *part : all;
    const int w = at.right - at.left, h = at.bottom - at.top;
    HDC screen = GetDC(nullptr), dc = CreateCompatibleDC(screen);
    BITMAPINFOHEADER bi = {sizeof bi, w, h, 1, 24, BI_RGB};
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bm);
    BitBlt(dc, 0, 0, w, h, screen, at.left, at.top, SRCCOPY);
    SelectObject(dc, old);
    const DWORD size = static_cast<DWORD>(((w * 3 + 3) & ~3) * h);
    BITMAPFILEHEADER fh = {0x4D42, static_cast<DWORD>(sizeof fh + sizeof bi + size), 0, 0, sizeof fh + sizeof bi};
    if (FILE* f = _wfopen(path.c_str(), L"wb")) {
        fwrite(&fh, sizeof fh, 1, f);
        fwrite(&bi, sizeof bi, 1, f);
        fwrite(bits, 1, size, f);
        fclose(f);
    }
    DeleteObject(bm);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

bool Fail(const std::wstring& step, const char* why) {
    printf("fail %s: %s\n", Narrow(step).c_str(), why);
    ListDesignerWindows();
    fflush(stdout);
    return false;
}

// A visible dialog of the designer other than `not`, titled `title` when given.
HWND WaitDesignerDialog(const wchar_t* title, DWORD ms = 15000, HWND other = nullptr) {
    HWND found = nullptr;
    ui::WaitFor(
        [&] {
            found = ui::FindProcessWindow(g_designer.dwProcessId, title);
            return found && found != other;
        },
        ms);
    if (found == other) return nullptr;
    if (found) {
        ui::Foreground(found, 2000);
        ui::Settle(found);
    }
    return found;
}

// Shows the text of a box the designer put up and fails the step.
bool FailWithBox(const std::wstring& step, HWND box) {
    wchar_t text[512] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 512);
    printf("box: %s\n", Narrow(text).c_str());
    return Fail(step, "the designer reported a failure");
}

// A visible dialog or box of the designer other than `except` and other
// than its progress window (a dialog with a progress bar), which shows
// while it works. A closing window hides before its controls go, so one
// still shown after its bar was looked for is a box, not the progress
// window closing meanwhile.
HWND OtherDesignerDialog(HWND except) {
    for (HWND found : designer::Windows(g_designer.dwProcessId, L"#32770", except))
        if (!FindWindowExW(found, nullptr, PROGRESS_CLASSW, nullptr) && IsWindowVisible(found)) return found;
    return nullptr;
}

// Waits until `dialog` has closed. The designer prints (and merges) before
// its dialog closes, so a box the work shows comes up while the dialog is
// still there: such a box ends the wait and is reported as a failure.
bool WaitClosedWithoutBox(const std::wstring& step, HWND dialog, DWORD ms) {
    HWND box = nullptr;
    if (!ui::WaitFor([&] { return (box = OtherDesignerDialog(dialog)) != nullptr || !IsWindow(dialog); }, ms))
        return Fail(step, "the dialog stayed open");
    if (!box) box = OtherDesignerDialog(nullptr);
    return !box || FailWithBox(step, box);
}

// Says what the box says ("box: TEXT") and answers it with a key (Enter:
// its default button, Esc: its Cancel).
bool AnswerBox(const std::wstring& step, HWND box, WORD key = VK_RETURN) {
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    printf("box: %s\n", Narrow(text).c_str());
    ui::Foreground(box, 2000);
    ui::Key(box, key);
    return ui::WaitFor([&] { return !IsWindow(box); }, kStepWait) || Fail(step, "the box stayed");
}

// Waits until `dialog` has closed, answering with the key each box that the
// work shows meanwhile ("box: TEXT").
bool AnswerBoxesUntilClosed(const std::wstring& step, HWND dialog, DWORD ms, WORD key = VK_RETURN) {
    for (int answered = 0; IsWindow(dialog); ++answered) {
        HWND box = nullptr;
        if (answered == 10 ||
            !ui::WaitFor([&] { return (box = OtherDesignerDialog(dialog)) != nullptr || !IsWindow(dialog); }, ms))
            return Fail(step, "the dialog stayed open");
        if (!box) break;
        if (!AnswerBox(step, box, key)) return false;
    }
    return true;
}

// Types `text` over what an edit field holds, once, as a user does: the
// field clicked, its text selected from its end back to its start, then
// typed over. Whether the field shows the text once the keys are taken; a
// lost key or click fails it.
bool TypeInto(HWND edit, const std::wstring& text) {
    if (!edit) return false;
    ui::Front(edit);
    ui::Click(edit);
    ui::Key(edit, VK_END);
    ui::Key(edit, VK_HOME, {VK_SHIFT});
    ui::Type(edit, text);
    return ui::WaitFor([&] { return ui::ControlText(edit) == text; }, 30000);
}

// An entry of a drop-down list chosen once: the list dropped with a click,
// walked to the entry by keys from its first (Home, Down for each entry
// before it), taken with Enter. Whether the combo shows it.
bool ChooseOnce(HWND combo, int index) {
    ui::Foreground(combo, 2000);
    ui::Click(combo);
    // The dropped list is a window of its own of the designer (a combo's
    // information is not asked across processes).
    HWND list = nullptr;
    if (!ui::WaitFor([&] { return (list = ui::FindProcessWindow(g_designer.dwProcessId, nullptr, L"ComboLBox")); }))
        return false;
    ui::Key(combo, VK_HOME);
    for (int i = 0; i < index; ++i) ui::Key(combo, VK_DOWN);
    ui::Key(combo, VK_RETURN);
    return ui::WaitFor([&] { return !IsWindowVisible(list); }) &&
           ui::WaitFor([&] { return SendMessageW(combo, CB_GETCURSEL, 0, 0) == index; });
}

// Whether the dialog is in front with the keyboard focus of its thread on
// it or a control of it: a key sent before goes nowhere.
bool HoldsKeys(HWND dlg) {
    GUITHREADINFO info = {sizeof info};
    return GetForegroundWindow() == dlg && GetGUIThreadInfo(GetWindowThreadProcessId(dlg, nullptr), &info) &&
           info.hwndFocus && (info.hwndFocus == dlg || IsChild(dlg, info.hwndFocus));
}

// A dialog's button clicked once; whether its effect shows.
bool ClickOnce(HWND dlg, int id, const std::function<bool()>& done) {
    ui::ClickItem(dlg, id);
    return ui::WaitFor(done, kStepWait);
}

// The visible top-level windows of every running printer selection
// program (ORVSELECT.EXE), whoever started it.
std::vector<HWND> SelectionWindows() {
    std::vector<DWORD> pids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {sizeof entry};
    for (BOOL more = Process32FirstW(snap, &entry); more; more = Process32NextW(snap, &entry))
        if (_wcsicmp(entry.szExeFile, L"ORVSELECT.EXE") == 0) pids.push_back(entry.th32ProcessID);
    CloseHandle(snap);
    std::vector<HWND> found;
    for (DWORD pid : pids)
        for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == pid && IsWindowVisible(w)) found.push_back(w);
        }
    return found;
}

// The capture program's window, its icon in Wine's own system tray window
// (there is no task bar), and the icon's point: the tray's first icon.
HWND CaptureWindow() { return FindWindowW(L"OrvCap", nullptr); }
bool CaptureIconPoint(POINT* pt) {
    HWND tray = FindWindowW(nullptr, L"Wine System Tray");
    if (!tray || !IsWindowVisible(tray)) return false;
    *pt = {GetSystemMetrics(SM_CXSMICON) / 2 + 2, GetSystemMetrics(SM_CYSMICON) / 2 + 2};
    return ClientToScreen(tray, pt) != 0;
}

// The mouse to a point of the screen, the buttons pressed there carrying
// the point (a late report of an earlier move would take them elsewhere).
INPUT MouseAt(POINT p, DWORD flags) {
    INPUT in = {INPUT_MOUSE};
    in.mi.dx = MulDiv(p.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    in.mi.dy = MulDiv(p.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    in.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    return in;
}

// The capture program started from the program folder (once), the designer
// in front, its icon clicked once: the box the capture program shows is
// said ("box: TEXT") and answered with a click on OK.
bool ClickCaptureIcon(const std::wstring& step) {
    if (!g_capture.hProcess) {
        const std::wstring cmd = L"\"" + orvtest::ProgramDir() + L"ORVCAP.EXE\"";
        DWORD error = 0;
        if (!orvtest::StartProcess(nullptr, cmd, nullptr, &g_capture, &error))
            return Fail(step, "the capture program did not start");
    }
    POINT icon = {};
    if (!ui::WaitFor([&] { return CaptureWindow() && CaptureIconPoint(&icon); }, 30000))
        return Fail(step, "no capture icon in the tray");
    if (!ui::Foreground(g_main, 5000)) return Fail(step, "the designer did not come to the front");
    ui::Settle(g_main);
    // The pointer comes onto the icon from elsewhere, as a hand moves it.
    INPUT away = MouseAt({icon.x + 200, icon.y + 200}, 0), onto = MouseAt(icon, 0);
    SendInput(1, &away, sizeof away);
    Sleep(50);
    SendInput(1, &onto, sizeof onto);
    Sleep(50);
    INPUT click[] = {MouseAt(icon, MOUSEEVENTF_LEFTDOWN), MouseAt(icon, MOUSEEVENTF_LEFTUP)};
    SendInput(2, click, sizeof(INPUT));
    HWND box = nullptr;
    if (!ui::WaitFor([&] { return (box = ui::FindProcessWindow(g_capture.dwProcessId, nullptr)) != nullptr; }, 20000))
        return Fail(step, "the capture program showed no box");
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    printf("box: %s\n", Narrow(text).c_str());
    ui::Foreground(box, 3000);
    ui::Settle(box);
    ui::ClickItem(box, IDOK);
    if (!ui::WaitFor([&] { return !IsWindow(box); }, kStepWait)) return Fail(step, "the capture program's box stayed");
    // The capture program hands the front back to the designer.
    if (!ui::WaitFor([] { return GetForegroundWindow() == g_main; }, kStepWait))
        return Fail(step, "the designer did not come back in front");
    ui::Settle(g_main);
    return true;
}

// Alt+F4 on the designer: the question whether to save the label comes,
// is said ("box: TEXT") and answered with Escape (its Cancel).
bool CloseAndCancel(const std::wstring& step) {
    if (!ui::Foreground(g_main, 5000)) return Fail(step, "the designer did not come to the front");
    ui::Key(g_main, VK_F4, {VK_MENU});
    HWND box = WaitDesignerDialog(nullptr, 15000);
    if (!box) return Fail(step, "no question came");
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    printf("box: %s\n", Narrow(text).c_str());
    ui::Key(box, VK_ESCAPE);
    if (!ui::WaitFor([&] { return !IsWindow(box); }, kStepWait)) return Fail(step, "the question stayed");
    if (!ui::WaitFor([] { return GetForegroundWindow() == g_main; }, kStepWait))
        return Fail(step, "the designer did not come back in front");
    ui::Settle(g_main);
    return true;
}

HDDEDATA CALLBACK NoCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

// One command executed on a conversation with the designer, as a client
// program sends it: what the designer answered within 15 s.
const char* ExecuteDde(const std::wstring& command) {
    DWORD instance = 0;
    if (DdeInitializeW(&instance, NoCallback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return "no client";
    const char* said = "refused";
    HSZ service = DdeCreateStringHandleW(instance, L"Kalto_ORV_Server", CP_WINUNICODE);
    HSZ topic = DdeCreateStringHandleW(instance, L"label", CP_WINUNICODE);
    if (HCONV conv = DdeConnect(instance, service, topic, nullptr)) {
        DWORD status = 0;
        const DWORD bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
        HDDEDATA done = DdeClientTransaction(reinterpret_cast<BYTE*>(const_cast<wchar_t*>(command.c_str())), bytes,
                                             conv, nullptr, CF_UNICODETEXT, XTYP_EXECUTE, 15000, &status);
        const UINT error = DdeGetLastError(instance);
        said = done ? "ack" : (status & DDE_FBUSY) ? "busy" : error == DMLERR_EXECACKTIMEOUT ? "no answer" : "refused";
        DdeDisconnect(conv);
    }
    DdeFreeStringHandle(instance, service);
    DdeFreeStringHandle(instance, topic);
    DdeUninitialize(instance);
    return said;
}

// Whether the designer's thread is in its menu loop, and whether a popup of
// it shows.
bool InMenuMode() {
    GUITHREADINFO info = {sizeof info};
    return GetGUIThreadInfo(GetWindowThreadProcessId(g_main, nullptr), &info) &&
           ((info.flags & GUI_INMENUMODE) || info.hwndMenuOwner);
}
bool PopupShows() { return ui::FindProcessWindow(g_designer.dwProcessId, nullptr, L"#32768") != nullptr; }

// Opens popup `popup` of the menu bar (0 File ... 3 Object) and walks it by
// keys, each pressed once: the bar is entered at File and walked to the
// right. Each key waits for the menu to be ready for it (the menu mode
// entered, the popup shown); a key the designer lost fails the step.
bool Menu(int popup, const std::vector<WORD>& keys) {
    // Under X the activation comes later than the call: keys sent before it
    // go to the window that was active (a dialog that just closed). An
    // activation while keys are under way can lose their Alt: only a window
    // that is not active yet is activated.
    if (GetForegroundWindow() != g_main) {
        ui::Foreground(g_main, 3000);
        ui::Settle(g_main);
    }
    // Ready for keys once the designer's own thread has taken the
    // activation and put its focus on a window: under X that comes later
    // than the display's say, and a key before it goes nowhere.
    if (!ui::WaitFor(
            [] {
                GUITHREADINFO info = {sizeof info};
                return GetForegroundWindow() == g_main &&
                       GetGUIThreadInfo(GetWindowThreadProcessId(g_main, nullptr), &info) &&
                       info.hwndActive == g_main && info.hwndFocus;
            },
            kStepWait)) {
        printf("the designer did not take the activation\n");
        return false;
    }
    WaitForInputIdle(g_designer.hProcess, kStepWait);
    ui::Settle(g_main);
    // F10 and Down rather than Alt+F: a busy display that loses the Alt
    // would type the letter into the label's text.
    if (!InMenuMode()) {
        ui::Key(g_main, VK_F10);
        if (!ui::WaitFor(InMenuMode, kStepWait)) {
            printf("the menu bar did not take F10\n");
            return false;
        }
    }
    ui::Key(g_main, VK_DOWN);
    if (!ui::WaitFor(PopupShows, kStepWait)) {
        printf("the menu did not open on Down\n");
        return false;
    }
    // The rest is sent as it stands, not to the designer made active first:
    // a menu ends when the designer loses the activation (under X it can
    // learn late that a closed dialog had the focus), and keys meant for the
    // menu then reach no window of the designer, never the label's text.
    auto press = [](WORD key) {
        ui::SendKeys({key});
        ui::Settle(g_main);
    };
    for (int i = 0; i < popup; ++i) press(VK_RIGHT);
    for (WORD key : keys) press(key);
    return true;
}

bool InsertObject(WORD letter) { return Menu(3, {'I', letter}); }

// The dialog of the item with the mnemonic `letter` (or the mnemonics of a
// submenu and its item) in popup `popup` of the menu bar (see Menu), chosen
// once: null when the menu stayed open or no dialog came.
HWND MenuDialog(int popup, const std::vector<WORD>& keys, const wchar_t* title = nullptr) {
    if (!Menu(popup, keys)) return nullptr;
    if (!ui::WaitFor([] { return !PopupShows(); }, kStepWait)) {
        printf("the menu stayed open after its keys\n");
        return nullptr;
    }
    return WaitDesignerDialog(title);
}
HWND MenuDialog(int popup, WORD letter, const wchar_t* title = nullptr) {
    return MenuDialog(popup, std::vector<WORD>{letter}, title);
}

// Puts text on the clipboard as another program would, then pastes it into
// the designer's selected text object with Ctrl+V.
bool PasteText(const std::wstring& text) {
    if (!ui::PutClipboardText(text)) return false;
    ui::Key(g_main, 'V', {VK_CONTROL});
    return true;
}

// Objects > the object in `slot` (its item 20301 + slot), by its mnemonic,
// the slot's number (see MenuDialog). The tenth's "&10" shares the
// first's 1: it is walked to by keys, past the menu's own four items and a
// separator.
bool SelectSlot(int slot) {
    if (slot < 9) return Menu(3, {static_cast<WORD>('1' + slot)});
    std::vector<WORD> keys;
    for (int i = 0; i < 4 + slot; ++i) keys.push_back(VK_DOWN);
    keys.push_back(VK_RETURN);
    return Menu(3, keys);
}

HWND CurrentPage(HWND sheet) { return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

// Presses Next and waits for the wizard to show another page.
bool NextPage(HWND sheet) {
    HWND before = CurrentPage(sheet);
    ui::ClickItem(sheet, kNextId);
    return ui::WaitFor([&] { return CurrentPage(sheet) != before; }, kStepWait);
}

// Print from Data File through its wizard: the first text type offered,
// the file typed into the file page, the records clicked with Ctrl held.
bool MergeFromFile(const std::wstring& step, const std::wstring& value) {
    const size_t bar = value.rfind(L'|');
    const std::wstring file = value.substr(0, bar);
    std::vector<int> picks;
    for (size_t at = bar + 1; at < value.size(); at = value.find(L',', at) + 1) {
        picks.push_back(_wtoi(value.c_str() + at) - 1);
        if (value.find(L',', at) == std::wstring::npos) break;
    }
    SetForegroundWindow(g_main);
    PostMessageW(g_main, WM_COMMAND, ID_FILE_MERGE_PRINT, 0);
    HWND sheet = WaitDesignerDialog(nullptr);
    if (!sheet || !CurrentPage(sheet)) return Fail(step, "no wizard");
    if (!NextPage(sheet)) return Fail(step, "the introduction stayed");
    HWND types = GetDlgItem(CurrentPage(sheet), kLabelListId);
    if (!ui::ClickListItem(types, 0, sheet)) return Fail(step, "no type list");
    if (!NextPage(sheet)) return Fail(step, "the type page stayed");
    if (!TypeInto(GetDlgItem(CurrentPage(sheet), kEditId), file)) return Fail(step, "the file did not take");
    if (!NextPage(sheet)) return Fail(step, "the file page stayed");
    HWND page = CurrentPage(sheet), list = GetDlgItem(page, kLabelListId);
    if (!ui::WaitFor([&] { return SendMessageW(list, LB_GETCOUNT, 0, 0) > 0; }, kStepWait))
        return Fail(step, "no records listed");
    // Each record is Ctrl+clicked once and seen chosen before the next is
    // clicked: a busy designer takes the clicks later than the settle after
    // each. A lost click or Ctrl leaves the count wrong below.
    auto chosen = [&](int at) { return SendMessageW(list, LB_GETSEL, at, 0) > 0; };
    for (int pick : picks) {
        POINT pt;
        if (!ui::ListItemPoint(list, pick, &pt)) return Fail(step, "no such record");
        ui::Foreground(sheet);
        ui::ClickScreen(sheet, pt, {VK_CONTROL});
        if (!ui::WaitFor([&] { return chosen(pick); }, 15000)) break;
    }
    if (SendMessageW(list, LB_GETSELCOUNT, 0, 0) != static_cast<LRESULT>(picks.size())) {
        printf("chosen:");
        for (int at = 0; at < SendMessageW(list, LB_GETCOUNT, 0, 0); ++at)
            if (chosen(at)) printf(" %d", at + 1);
        printf("\n");
        return Fail(step, "the records did not take");
    }
    if (!NextPage(sheet)) return Fail(step, "the record page stayed");
    ui::ClickItem(sheet, kFinishId);
    return WaitClosedWithoutBox(step, sheet, 120000);
}

// Print from Data File given a file the wizard should refuse at its file
// page with a box.
bool MergeRefused(const std::wstring& step, const std::wstring& file) {
    SetForegroundWindow(g_main);
    PostMessageW(g_main, WM_COMMAND, ID_FILE_MERGE_PRINT, 0);
    HWND sheet = WaitDesignerDialog(nullptr);
    if (!sheet || !CurrentPage(sheet)) return Fail(step, "no wizard");
    if (!NextPage(sheet)) return Fail(step, "the introduction stayed");
    if (!ui::ClickListItem(GetDlgItem(CurrentPage(sheet), kLabelListId), 0, sheet)) return Fail(step, "no type list");
    if (!NextPage(sheet)) return Fail(step, "the type page stayed");
    HWND page = CurrentPage(sheet);
    if (!TypeInto(GetDlgItem(page, kEditId), file)) return Fail(step, "the file did not take");
    ui::ClickItem(sheet, kNextId);
    HWND box = nullptr;
    if (!ui::WaitFor([&] { return (box = OtherDesignerDialog(sheet)) != nullptr || CurrentPage(sheet) != page; },
                     kStepWait) ||
        !box)
        return Fail(step, "no box came");
    if (!AnswerBox(step, box)) return false;
    if (CurrentPage(sheet) != page) return Fail(step, "the file page was left");
    PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
    if (!ui::WaitFor([&] { return !IsWindow(sheet); }, kStepWait)) return Fail(step, "the wizard stayed open");
    return true;
}

// Waits for the sheet to close after its OK. A box that came instead is
// shown ("box: TEXT"), answered, and the sheet cancelled.
bool CloseSheet(const std::wstring& step, HWND sheet) {
    ui::ClickItem(sheet, IDOK);
    HWND box = nullptr;
    if (!ui::WaitFor([&] { return !IsWindow(sheet) || (box = OtherDesignerDialog(sheet)) != nullptr; }, 30000))
        return Fail(step, "the sheet stayed open");
    if (!box) return true;
    if (!AnswerBox(step, box)) return false;
    PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
    if (!ui::WaitFor([&] { return !IsWindow(sheet); }, kStepWait)) return Fail(step, "the sheet stayed open");
    return true;
}

bool Start(std::wstring library) {
    std::wstring language;
    if (library.size() > 4 && library.compare(library.size() - 4, 4, L"|DEU") == 0) {
        library.resize(library.size() - 4);
        language = L" /LANG=DEU";
        g_german = true;
    }
    // No library named: the user's own, made at the first start.
    std::wstring cmd = L"\"" + orvtest::ProgramDir() + L"ORVWIN.EXE\" /NOSPLASH" + language;
    if (!library.empty()) cmd += L" \"" + library + L"\"";
    DWORD error = 0;
    if (!orvtest::StartProcess(nullptr, cmd, nullptr, &g_designer, &error)) {
        printf("the designer did not start, error %lu\n", (unsigned long)error);
        return false;
    }
    ui::WaitFor(
        [&] { return (g_main = ui::FindProcessWindow(g_designer.dwProcessId, nullptr, L"ORVWIN_Main")) != nullptr; },
        60000);
    if (!g_main) return false;
    // Keys sent before the designer is in front with a window of its own
    // holding the focus go to no window at all: under X a shown window
    // comes in front only once the display has said so, late on a busy
    // machine.
    const bool front = ui::WaitFor(
        [&] {
            GUITHREADINFO info = {sizeof info};
            if (GetForegroundWindow() == g_main &&
                GetGUIThreadInfo(GetWindowThreadProcessId(g_main, nullptr), &info) && info.hwndActive == g_main &&
                info.hwndFocus)
                return true;
            ui::Foreground(g_main, 200);
            return false;
        },
        20000);
    if (!front) return false;
    ui::Settle(g_main);
    return true;
}

bool Step(const std::wstring& step) {
    size_t eq = step.find(L'=');
    std::wstring name = step.substr(0, eq), value = eq == std::wstring::npos ? L"" : step.substr(eq + 1);
    if (name == L"shot") {
        SaveScreen(value);
    } else if (name == L"notice") {
        HWND notice = WaitDesignerDialog(L"Text Shrunk", 15000);
        if (!notice) return Fail(step, "no Text Shrunk notice");
        SaveScreen(value);
        ui::Key(notice, VK_ESCAPE);
        if (!ui::WaitFor([&] { return !IsWindow(notice); }, kStepWait)) return Fail(step, "the notice stayed");
    } else if (name == L"start") {
        if (!Start(value)) return Fail(step, g_main ? "the designer did not come in front" : "no designer window");
    } else if (!g_main) {
        return Fail(step, "the designer is not started");
    } else if (name == L"text") {
        int slot = _wtoi(value.c_str());
        if (!InsertObject('T') || !SelectSlot(slot)) return Fail(step, "the menu did not take its keys");
        PasteText(value.substr(value.find(L':') + 1));
    } else if (name == L"address") {
        if (!SelectSlot(0)) return Fail(step, "the menu did not take its keys");
        PasteText(value);
    } else if (name == L"press") {
        // Keys held together, e.g. ctrl+home: modifiers first.
        std::vector<WORD> held;
        WORD key = 0;
        for (size_t at = 0; at <= value.size();) {
            size_t plus = value.find(L'+', at);
            const std::wstring part = value.substr(at, plus == std::wstring::npos ? std::wstring::npos : plus - at);
            const WORD vk = part == L"ctrl"    ? VK_CONTROL
                            : part == L"shift" ? VK_SHIFT
                            : part == L"alt"   ? VK_MENU
                            : part == L"home"  ? VK_HOME
                            : part == L"end"   ? VK_END
                            : part.size() == 1 ? static_cast<WORD>(towupper(part[0]))
                                               : 0;
            if (!vk) return Fail(step, "no such key");
            if (plus == std::wstring::npos) {
                key = vk;
                break;
            }
            held.push_back(vk);
            at = plus + 1;
        }
        ui::Key(g_main, key, held);
    } else if (name == L"keys") {
        // Typed where the designer has its focus now, as a user goes on
        // typing after a box: letters and digits as their keys (Shift for
        // a capital), anything else as its character.
        for (wchar_t ch : value)
            if (iswalnum(ch) && ch < 128)
                ui::Key(g_main, static_cast<WORD>(towupper(ch)),
                        iswupper(ch) ? std::vector<WORD>{VK_SHIFT} : std::vector<WORD>{});
            else
                ui::Type(g_main, std::wstring(1, ch));
    } else if (name == L"closeselection") {
        // The printer selection program the designer started, closed by
        // the user ("selection: TITLE").
        HWND shown = nullptr;
        if (!ui::WaitFor([&] { return !SelectionWindows().empty() && (shown = SelectionWindows()[0]); }, 30000))
            return Fail(step, "no printer selection window");
        printf("selection: %s\n", Narrow(ui::WindowText(shown)).c_str());
        PostMessageW(shown, WM_CLOSE, 0, 0);
        if (!ui::WaitFor([] { return SelectionWindows().empty(); }, 15000))
            return Fail(step, "the printer selection program stayed");
        ui::Foreground(g_main, 5000);
    } else if (name == L"type") {
        if (!SelectSlot(0)) return Fail(step, "the menu did not take its keys");
        // A box that comes up meanwhile would take the keys that follow:
        // the typing stops there, as it would for the user, and says so.
        size_t typed = 0;
        for (; typed < value.size() && !OtherDesignerDialog(nullptr); ++typed)
            if (value[typed] == L'|')
                ui::Key(g_main, VK_RETURN);
            else
                ui::Type(g_main, std::wstring(1, value[typed]));
        if (typed < value.size()) printf("box came after %u of %u characters\n", unsigned(typed), unsigned(value.size()));
    } else if (name == L"barcode") {
        HWND dlg = MenuDialog(3, {'I', 'B'}, L"Edit Bar Code Text");
        if (!dlg) return Fail(step, "no bar-code text dialog");
        if (!TypeInto(GetDlgItem(dlg, kEditId), value)) return Fail(step, "the text did not take");
        ui::ClickItem(dlg, kOkId);
        if (!ui::WaitFor([&] { return !IsWindow(dlg); })) return Fail(step, "the dialog stayed open");
    } else if (name == L"barkind") {
        if (!SelectSlot(_wtoi(value.c_str()))) return Fail(step, "the menu did not take its keys");
        HWND sheet = MenuDialog(3, 'P');
        if (!sheet || !CurrentPage(sheet)) return Fail(step, "no Properties sheet");
        HWND kinds = GetDlgItem(CurrentPage(sheet), kBarcodeKindId);
        const std::wstring kind = value.substr(value.find(L':') + 1);
        const LRESULT at = SendMessageW(kinds, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), (LPARAM)kind.c_str());
        if (!kinds || at == CB_ERR) return Fail(step, "no such bar-code kind");
        if (!ChooseOnce(kinds, static_cast<int>(at))) return Fail(step, "the kind was not chosen");
        if (!CloseSheet(step, sheet)) return false;
    } else if (name == L"bartext") {
        if (!SelectSlot(_wtoi(value.c_str()))) return Fail(step, "the menu did not take its keys");
        HWND sheet = MenuDialog(3, 'P');
        if (!sheet || !CurrentPage(sheet)) return Fail(step, "no Properties sheet");
        HWND field = GetDlgItem(CurrentPage(sheet), kBarcodeTextId);
        if (!field) return Fail(step, "no bar-code text field");
        if (!TypeInto(field, value.substr(value.find(L':') + 1))) return Fail(step, "the text did not take");
        if (!CloseSheet(step, sheet)) return false;
    } else if (name == L"canvas" || name == L"clickat" || name == L"dragat") {
        HWND canvas = FindWindowExW(g_main, nullptr, L"ORVWIN_Edit", nullptr);
        RECT at;
        if (!canvas || !GetWindowRect(canvas, &at)) return Fail(step, "no canvas");
        if (name == L"canvas") {
            // The screen as it stands once the designer has nothing left to
            // do: what the user sees, with whatever stands over it. Nothing
            // is brought forward or redrawn for the picture.
            WaitForInputIdle(g_designer.hProcess, kStepWait);
            ui::Settle(g_main, 300);
            SaveScreen(value, &at);
        } else {
            ui::Foreground(g_main, 3000);
            int x = 0, y = 0, x2 = 0, y2 = 0;
            const int n = swscanf(value.c_str(), L"%d,%d,%d,%d", &x, &y, &x2, &y2);
            if (n != (name == L"clickat" ? 2 : 4)) return Fail(step, "no point");
            ui::ClickScreen(g_main, POINT{at.left + x, at.top + y});
            // A second click would be a double click.
            Sleep(GetDoubleClickTime() + 100);
            ui::Settle(g_main);
            if (name == L"dragat") {
                ui::DragScreen(g_main, POINT{at.left + x, at.top + y}, POINT{at.left + x2, at.top + y2});
                Sleep(GetDoubleClickTime() + 100);
                ui::Settle(g_main);
            }
        }
    } else if (name == L"select") {
        if (!SelectSlot(_wtoi(value.c_str()))) return Fail(step, "the menu did not take its keys");
    } else if (name == L"showprops") {
        HWND sheet = MenuDialog(3, 'P');
        if (!sheet || !CurrentPage(sheet)) return Fail(step, "no Properties sheet");
        HWND field = GetDlgItem(CurrentPage(sheet), kBarcodeTextId);
        printf("props: %s\n", field ? Narrow(ui::ControlText(field)).c_str() : "(none)");
        PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
        if (!ui::WaitFor([&] { return !IsWindow(sheet); }, kStepWait)) return Fail(step, "the sheet stayed open");
    } else if (name == L"portrait" || name == L"landscape") {
        HWND sheet = MenuDialog(0, 'R');
        if (!sheet || !CurrentPage(sheet)) return Fail(step, "no Label Properties sheet");
        HWND page = CurrentPage(sheet);
        const int radio = name == L"portrait" ? kPortraitId : kLandscapeId;
        if (!ClickOnce(page, radio,
                                [&] { return SendDlgItemMessageW(page, radio, BM_GETCHECK, 0, 0) == BST_CHECKED; }))
            return Fail(step, "the orientation did not take");
        if (!CloseSheet(step, sheet)) return false;
    } else if (name == L"frame") {
        if (!InsertObject('F')) return Fail(step, "the menu did not take its keys");
    } else if (name == L"picture") {
        HWND dlg = MenuDialog(3, {'I', 'P'}, L"Change Picture");
        if (!dlg) return Fail(step, "no Change Picture dialog");
        if (!ClickOnce(dlg, kFileRadioId, [&] {
                return SendDlgItemMessageW(dlg, kFileRadioId, BM_GETCHECK, 0, 0) == BST_CHECKED;
            }))
            return Fail(step, "the file source did not take");
        ui::ClickItem(dlg, kOkId);
        HWND open = WaitDesignerDialog(L"Choose a picture");
        if (!open) return Fail(step, "no open-file dialog");
        HWND name = ui::FileNameField(open);
        if (!TypeInto(name, value)) return Fail(step, "the file name did not take");
        ui::Key(open, VK_RETURN);
        if (!ui::WaitFor([&] { return !IsWindow(open) && !IsWindow(dlg); }, kStepWait))
            return Fail(step, "the picture dialogs stayed open");
    } else if (name == L"saveas") {
        HWND dlg = MenuDialog(0, 'A', kSaveAsTitle);
        if (!dlg) return Fail(step, "no Save As dialog");
        if (!TypeInto(GetDlgItem(dlg, kEditId), value)) return Fail(step, "the name did not take");
        ui::ClickItem(dlg, kOkId);
        if (!ui::WaitFor([&] { return !IsWindow(dlg); }, kStepWait)) return Fail(step, "the dialog stayed open");
    } else if (name == L"open" || name == L"openbox") {
        ui::Key(g_main, 'O', {VK_CONTROL});
        HWND dlg = WaitDesignerDialog(g_german ? nullptr : kOpenTitle);
        if (!dlg || !GetDlgItem(dlg, kLabelListId)) return Fail(step, "no Open dialog");
        HWND list = GetDlgItem(dlg, kLabelListId);
        LRESULT at = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), (LPARAM)value.c_str());
        if (at == LB_ERR) return Fail(step, "the label is not listed");
        // A long list shows its item only once scrolled to it.
        SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(at), 0);
        // The designer takes the click when it gets to it.
        ui::ClickListItem(list, static_cast<int>(at), dlg);
        if (!ui::WaitFor([&] { return SendMessageW(list, LB_GETCURSEL, 0, 0) == at; }, kStepWait))
            return Fail(step, "the label was not chosen");
        ui::ClickItem(dlg, kOkId);
        if (name == L"openbox") {
            if (!AnswerBoxesUntilClosed(step, dlg, kStepWait)) return false;
        } else if (!ui::WaitFor([&] { return !IsWindow(dlg); }, kStepWait)) {
            return Fail(step, "the dialog stayed open");
        }
    } else if (name == L"dde") {
        printf("dde: %s\n", ExecuteDde(value));
        // A window of the printer selection program the command opened is
        // said and closed: the client's print asked nobody.
        for (HWND w : SelectionWindows()) {
            printf("selection: %s\n", Narrow(ui::WindowText(w)).c_str());
            PostMessageW(w, WM_CLOSE, 0, 0);
        }
        // A box the command left up (it waited on nobody) is said and answered.
        if (HWND box = WaitDesignerDialog(nullptr, 2000))
            if (!AnswerBox(step, box)) return false;
    } else if (name == L"print" || name == L"printbox" || name == L"printcancel") {
        // A print manager that a print started may have taken the focus.
        SetForegroundWindow(g_main);
        if (!ui::WaitFor([&] { return GetForegroundWindow() == g_main; }, 5000))
            return Fail(step, "the designer did not come to the front");
        // File > Print rather than Ctrl+P: a busy display that loses the
        // Ctrl types the P into the label's text and nothing prints.
        // The Print dialog asks for the number of copies.
        if (HWND dlg = MenuDialog(0, 'P')) {
            HWND edit = FindWindowExW(dlg, nullptr, L"Edit", nullptr);
            if (!edit) return Fail(step, "a box came instead of the Print dialog");
            if (!TypeInto(edit, value)) return Fail(step, "the copies did not take");
            if (!ui::WaitFor([&] { return HoldsKeys(dlg); }, kStepWait))
                return Fail(step, "the Print dialog does not hold the keys");
            ui::Key(dlg, VK_RETURN);
            if (name != L"print") {
                if (!AnswerBoxesUntilClosed(step, dlg, 30000, name == L"printcancel" ? VK_ESCAPE : VK_RETURN))
                    return false;
            } else if (!WaitClosedWithoutBox(step, dlg, 30000)) {
                return false;
            }
        } else {
            // Whether it was slow or never came tells a busy machine from a
            // lost command.
            const DWORD since = GetTickCount();
            if (WaitDesignerDialog(nullptr, 30000)) printf("a dialog came %lu ms later\n", GetTickCount() - since);
            return Fail(step, PopupShows() ? "no Print dialog came (the menu stayed open)" : "no Print dialog came");
        }
    } else if (name == L"box") {
        HWND box = WaitDesignerDialog(nullptr, 15000);
        if (!box) return Fail(step, "no box came");
        if (!AnswerBox(step, box)) return false;
        if (!ui::WaitFor([] { return GetForegroundWindow() == g_main; }, kStepWait))
            return Fail(step, "the designer did not come back in front");
        ui::Settle(g_main);
    } else if (name == L"capture") {
        if (!ClickCaptureIcon(step)) return false;
    } else if (name == L"closeask") {
        if (!CloseAndCancel(step)) return false;
    } else if (name == L"merge") {
        if (!MergeFromFile(step, value)) return false;
    } else if (name == L"mergebox") {
        if (!MergeRefused(step, value)) return false;
    } else if (name == L"close") {
        PostMessageW(g_main, WM_CLOSE, 0, 0);
        // It ends, or first asks whether to save the label (No).
        HWND box = nullptr;
        ui::WaitFor(
            [&] {
                return WaitForSingleObject(g_designer.hProcess, 0) == WAIT_OBJECT_0 ||
                       (box = ui::FindProcessWindow(g_designer.dwProcessId, nullptr)) != nullptr;
            },
            30000);
        if (box) {
            ui::Foreground(box, 2000);
            ui::Settle(box);
            ui::Key(box, 'N');
        }
        if (WaitForSingleObject(g_designer.hProcess, 30000) != WAIT_OBJECT_0) return Fail(step, "it went on running");
    } else {
        return Fail(step, "unknown step");
    }
    printf("ok %s\n", Narrow(name).c_str());
    fflush(stdout);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int rc = 0;
    for (int i = 1; i < argc && rc == 0; ++i)
        if (!Step(argv[i])) rc = 1;
    if (g_capture.hProcess) {
        // Its own exit command (the tray's Exit), then it is waited for.
        PostMessageW(CaptureWindow(), WM_COMMAND, IDM_EXIT, 0);
        if (WaitForSingleObject(g_capture.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(g_capture.hProcess, 1);
        CloseHandle(g_capture.hProcess);
        CloseHandle(g_capture.hThread);
    }
    if (g_designer.hProcess) {
        if (rc && WaitForSingleObject(g_designer.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(g_designer.hProcess, 1);
        CloseHandle(g_designer.hProcess);
        CloseHandle(g_designer.hThread);
    }
    return rc;
}
