/*
 * Drives the main window: the serial and USB buttons show a connect dialog and then run a search
 * on a thread, while the network button lets the user pick a spooler printer in the system's print
 * setup dialog. RunSearch keeps handling messages until the thread ends, and the thread's status
 * lines arrive as posted messages that carry their own text. A close asked for during a search is
 * remembered in closeAsked_ and carried out afterwards.
 */
#include "SetupDlg.h"

#include <commdlg.h>

#include <string>

#include "orvutil.h"

// The values follow the field order of ConnectTexts: template, caption, each step's control with
// its text, then the picture's control with its bitmap. ConnectDlg::OnInitDialog fills the dialog
// from them.
const ConnectTexts kSerialConnect = {IDD_SERIAL_CONNECT, IDS_SERIAL_CAPTION, IDC_SERIAL_STEP1,   IDS_SERIAL_STEP1,
                                     IDC_SERIAL_STEP2,   IDS_STEP2,          IDC_SERIAL_PICTURE, IDB_SERIAL_CONNECT};
const ConnectTexts kUsbConnect = {IDD_USB_CONNECT, IDS_USB_CAPTION, IDC_USB_STEP1,   IDS_USB_STEP1,
                                  IDC_USB_STEP2,   IDS_STEP2,       IDC_USB_PICTURE, IDB_USB_CONNECT};

namespace {

struct ItemText {
    int control, stringId;
};

const ItemText kSetupTexts[] = {
    {IDC_QUESTION, IDS_QUESTION},
    {IDC_LOCAL_GROUP, IDS_LOCAL_PRINTER},
    {IDC_SERIAL, IDS_SERIAL},
    {IDC_SERIAL_TEXT, IDS_SERIAL_TEXT},
    {IDC_USB, IDS_USB},
    {IDC_USB_TEXT, IDS_USB_TEXT},
    {IDC_NETWORK_GROUP, IDS_NETWORK_PRINTER},
    {IDC_NETWORK, IDS_NETWORK},
    {IDC_NETWORK_TEXT, IDS_NETWORK_TEXT},
    {IDC_STATUS_LABEL, IDS_STATUS},
    {IDOK, IDS_DONE},
};

const ItemText kPrintSetupTexts[] = {
    {IDC_PRN_GROUP, IDS_PRN_GROUP},
    {IDC_PRN_NAME, IDS_PRN_NAME},
    {IDC_PRN_STATUS, IDS_PRN_STATUS},
    {IDC_PRN_TYPE, IDS_PRN_TYPE},
    {IDC_PRN_WHERE, IDS_PRN_WHERE},
    {IDC_PRN_COMMENT, IDS_PRN_COMMENT},
    {IDOK, IDS_OK},
    {IDCANCEL, IDS_CANCEL},
};

// N is deduced from the table, so a row added to it is picked up without a count to maintain.
template <size_t N>
void SetTexts(ResText& text, HWND dialog, const ItemText (&rows)[N]) {
    for (const ItemText& row : rows) text.SetItem(dialog, row.control, row.stringId);
}

// Acts on the print setup dialog's initialisation only: its texts come from
// the program's string tables.
UINT_PTR CALLBACK PrintSetupHook(HWND dialog, UINT msg, WPARAM, LPARAM lp) {
    if (msg != WM_INITDIALOG || !lp) return 0;
    // OnNetwork puts the address of its ResText into lCustData, and the dialog hands the whole
    // PRINTDLGW over in lp at initialisation.
    ResText* text = reinterpret_cast<ResText*>(reinterpret_cast<PRINTDLGW*>(lp)->lCustData);
    text->SetCaption(dialog, IDS_PRN_CAPTION);
    SetTexts(*text, dialog, kPrintSetupTexts);
    return TRUE;
}

// A status line from the search thread, posted to the dialog: the thread
// never waits for the dialog.
const UINT WM_SEARCH_STATUS = WM_APP + 1;

class PostedStatus : public StatusSink {
public:
    explicit PostedStatus(HWND dialog) : dialog_(dialog) {}
    void SetStatus(const wchar_t* text) override {
        // The text usually lies in the ResText buffer, which the next call overwrites, so the
        // message needs a copy of its own. Once posted, the copy belongs to the message and
        // SetupDlg::OnMessage frees it; if the post fails it is freed here.
        wchar_t* copy = _wcsdup(text ? text : L"");
        if (copy && !PostMessageW(dialog_, WM_SEARCH_STATUS, 0, (LPARAM)copy)) free(copy);
    }

private:
    HWND dialog_;
};

// What the search thread works with. It lies on RunSearch's stack, so RunSearch must not return
// before the thread has ended.
struct SearchJob {
    int (*search)(ResText& text, StatusSink& status);
    ResText* text;
    PostedStatus status;
};

DWORD WINAPI SearchThread(void* param) {
    SearchJob* job = static_cast<SearchJob*>(param);
    job->search(*job->text, job->status);
    return 0;
}

HICON LoadIconSized(HINSTANCE module, int cxMetric, int cyMetric) {
    // Loaded without LR_SHARED, so the caller owns the icon; bigIcon_ and smallIcon_ hold it.
    return (HICON)LoadImageW(module, MAKEINTRESOURCEW(IDI_ORVSELECT), IMAGE_ICON, GetSystemMetrics(cxMetric),
                             GetSystemMetrics(cyMetric), 0);
}

}  // namespace

bool SetupDlg::RegisterClass(HINSTANCE module) {
    WNDCLASSEXW wc = {sizeof wc};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DefDlgProcW;
    // DefDlgProcW keeps the dialog's state in these extra window bytes, so a dialog class of one's
    // own must reserve them.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour can stand for a brush when it is given as its index plus one.
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = ORVSELECT_MAIN_CLASS;
    // A class that is already registered counts as success.
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

BOOL SetupDlg::OnInitDialog() {
    const wchar_t* about = text_.Load(IDS_ABOUT_ITEM);
    // An empty text means the string did not load; the system menu then stays without the
    // separator and the item.
    if (about[0]) {
        if (HMENU menu = GetSystemMenu(hwnd_, FALSE)) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, about);
        }
    }
    bigIcon_.reset(LoadIconSized(module_, SM_CXICON, SM_CYICON));
    smallIcon_.reset(LoadIconSized(module_, SM_CXSMICON, SM_CYSMICON));
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, (LPARAM)bigIcon_.get());
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, (LPARAM)smallIcon_.get());
    text_.SetCaption(hwnd_, IDS_TITLE);
    SetTexts(text_, hwnd_, kSetupTexts);
    SetDlgItemTextW(hwnd_, IDC_STATUS, L"");
    return TRUE;
}

void SetupDlg::OnCommand(int id, int, HWND) {
    switch (id) {
        case IDC_SERIAL: OnSerial(); break;
        case IDC_USB: OnUsb(); break;
        case IDC_NETWORK: OnNetwork(); break;
        case IDOK:
        case IDCANCEL:
            // A search cannot be cut short: the close waits for its end.
            if (searching_)
                closeAsked_ = id;
            else
                End(id);
            break;
    }
}

bool SetupDlg::OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) {
    switch (msg) {
        case WM_SYSCOMMAND:
            // The system uses the low four bits of this wParam itself, so they are masked off
            // before comparing. IDM_ABOUTBOX must have them clear to match.
            if ((wp & 0xFFF0) != IDM_ABOUTBOX) return false;
            AboutDlg(module_).Run(hwnd_);
            *result = TRUE;
            return true;
        case WM_PAINT: {
            // Only the minimised window is painted here; in the normal state the message is
            // reported as not handled.
            if (!IsIconic(hwnd_)) return false;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd_, &ps);
            SendMessageW(hwnd_, WM_ICONERASEBKGND, (WPARAM)dc, 0);
            RECT rc;
            GetClientRect(hwnd_, &rc);
            // Centres the icon, with the added 1 rounding up: a client width of 37 and an icon of
            // 32 give (37 - 32 + 1) / 2 = 3.
            int x = (rc.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
            int y = (rc.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
            DrawIcon(dc, x, y, bigIcon_.get());
            EndPaint(hwnd_, &ps);
            *result = TRUE;
            return true;
        }
        case WM_QUERYDRAGICON: *result = (INT_PTR)bigIcon_.get(); return true;
        case WM_SEARCH_STATUS: {
            // Takes over the copy made by PostedStatus. The message must carry a malloc'ed text,
            // since it is freed here.
            wchar_t* text = reinterpret_cast<wchar_t*>(lp);
            SetStatus(text);
            free(text);
            *result = TRUE;
            return true;
        }
    }
    return false;
}

void SetupDlg::SetStatus(const wchar_t* text) { SetDlgItemTextW(hwnd_, IDC_STATUS, text); }

void SetupDlg::RunSearch(SearchFn search) {
    // IDCANCEL is not among them, so a close still arrives during the search and OnCommand can
    // record it.
    const int kButtons[] = {IDC_SERIAL, IDC_USB, IDC_NETWORK, IDOK};
    for (int id : kButtons) EnableWindow(GetDlgItem(hwnd_, id), FALSE);
    searching_ = true;
    // The thread borrows text_ with its single buffer, so code that handles messages during the
    // search must not load texts through it.
    SearchJob job{search, &text_, PostedStatus(hwnd_)};
    HANDLE thread = CreateThread(nullptr, 0, SearchThread, &job, 0, nullptr);
    if (!thread) {
        // Without a thread the search runs right here and reports straight to this dialog, which
        // handles no messages of its own until it returns.
        search(text_, *this);
    } else {
        bool quit = false;
        WPARAM quitCode = 0;
        // Wakes for the end of the thread or for new input. The inner loop has to empty the queue
        // each time, because the wait does not wake again for messages that were already there
        // when it last returned.
        while (!quit && MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
            MSG msg;
            while (!quit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    // Ends both loops but not the function: the code is kept and the quit message
                    // is posted again once the thread is done.
                    quit = true;
                    quitCode = msg.wParam;
                } else if (!IsDialogMessageW(hwnd_, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
            }
        }
        // Matters after a quit message, when the thread may still be using job; otherwise the
        // thread has already ended and this returns at once.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        // The thread's last status lines are queued: show them first.
        MSG msg;
        while (PeekMessageW(&msg, hwnd_, WM_SEARCH_STATUS, WM_SEARCH_STATUS, PM_REMOVE)) DispatchMessageW(&msg);
        if (quit) PostQuitMessage((int)quitCode);
    }
    searching_ = false;
    for (int id : kButtons) EnableWindow(GetDlgItem(hwnd_, id), TRUE);
    // Carries out the close that OnCommand held back, with the id of the button that asked for it.
    // It comes last, when the search no longer needs the window.
    if (closeAsked_) End(closeAsked_);
}

void SetupDlg::OnSerial() {
    ConnectDlg(module_, kSerialConnect).Run(hwnd_);
    RunSearch(SerialSearch);
}

void SetupDlg::OnUsb() {
    ConnectDlg(module_, kUsbConnect).Run(hwnd_);
    RunSearch(UsbSearch);
}

void SetupDlg::PrinterBox(const wchar_t* device, int stringId) {
    // The message is built as a string of its own before the caption is loaded, since the second
    // Load overwrites the buffer of the first.
    std::wstring message = std::wstring(device) + L"\n\n" + text_.Load(stringId);
    std::wstring caption = text_.Load(IDS_PRN_BOX_CAPTION);
    MessageBoxW(hwnd_, message.c_str(), caption.c_str(), MB_OK);
}

void SetupDlg::OnNetwork() {
    PRINTDLGW pd = {sizeof pd};
    pd.hwndOwner = hwnd_;
    pd.hInstance = module_;
    pd.Flags = PD_PRINTSETUP | PD_ENABLESETUPTEMPLATE | PD_ENABLESETUPHOOK | PD_NONETWORKBUTTON | PD_HIDEPRINTTOFILE |
               PD_NOPAGENUMS | PD_NOSELECTION;
    pd.lpSetupTemplateName = PRNSETUPDLG_NAME;
    pd.lpfnSetupHook = PrintSetupHook;
    // Wine's common dialog calls the print hook where Windows calls the setup
    // hook; in print-setup mode Windows never calls the print hook.
    pd.Flags |= PD_ENABLEPRINTHOOK;
    pd.lpfnPrintHook = PrintSetupHook;
    pd.lCustData = (LPARAM)&text_;
    BOOL chosen = PrintDlgW(&pd);
    // Both blocks belong to the caller after PrintDlgW. They are taken over before the result is
    // tested, so that every return below frees them.
    orv::UniqueGlobal devNames(pd.hDevNames), devMode(pd.hDevMode);
    if (!chosen || !devNames) return;

    std::wstring device, output;
    {
        orv::GlobalLockGuard<DEVNAMES> names(devNames.get());
        if (!names) return;
        // The offsets in DEVNAMES count characters from the start of the structure, hence the
        // wchar_t base. Both names are copied into strings before the lock ends.
        const wchar_t* base = reinterpret_cast<const wchar_t*>(names.get());
        device = base + names.get()->wDeviceOffset;
        output = base + names.get()->wOutputOffset;
    }
    bool share = output.compare(0, 2, L"\\\\") == 0;
    // Tests the name that NetworkPrinterName is going to use: the output for a share, else the
    // device.
    if ((share ? output : device).empty()) return;
    std::wstring name = NetworkPrinterName(device.c_str(), output.c_str());
    if (name.empty()) {
        PrinterBox(device.c_str(), IDS_CANNOT_OPEN_PRINTER);
        return;
    }
    int model = 0;
    // The spooler printer is opened by its device name, while the configuration gets the full name
    // built above. Success shows in the status line, a failure in a box.
    switch (InstallSpoolerPrinter(device.c_str(), name.c_str(), &model)) {
        case NetworkResult::CannotOpen: PrinterBox(device.c_str(), IDS_CANNOT_OPEN_PRINTER); break;
        case NetworkResult::Unsupported: PrinterBox(device.c_str(), IDS_UNSUPPORTED_PRINTER); break;
        case NetworkResult::Installed: SetStatus(text_.Format(IDS_INSTALLED, name.c_str())); break;
        case NetworkResult::NotInstalled: PrinterBox(device.c_str(), IDS_NOT_INSTALLED); break;
    }
}

INT_PTR AboutDlg::Run(HWND owner) { return DoModal(module_, IDD_ABOUT, owner); }

BOOL AboutDlg::OnInitDialog() {
    text_.SetCaption(hwnd_, IDS_ABOUT_CAPTION);
    // The formatted text has to reach its control before the next text_ call reuses the buffer.
    SetDlgItemTextW(hwnd_, IDC_ABOUT_VERSION, text_.Format(IDS_VERSION, ORVSELECT_VERSION_TEXT));
    text_.SetItem(hwnd_, IDC_ABOUT_COPYRIGHT, IDS_COPYRIGHT);
    text_.SetItem(hwnd_, IDOK, IDS_OK);
    return TRUE;
}

void AboutDlg::OnCommand(int id, int, HWND) {
    if (id == IDOK || id == IDCANCEL) End(id);
}

BOOL ConnectDlg::OnInitDialog() {
    text_.SetCaption(hwnd_, texts_.captionId);
    text_.SetItem(hwnd_, texts_.step1Control, texts_.step1Id);
    text_.SetItem(hwnd_, texts_.step2Control, texts_.step2Id);
    text_.SetItem(hwnd_, IDOK, IDS_OK);
    // picture_ is a member, so it lives through the modal Run and outlasts the control it paints.
    picture_.Attach(Item(texts_.pictureControl), module_, texts_.bitmapId);
    return TRUE;
}

void ConnectDlg::OnCommand(int id, int, HWND) {
    if (id == IDOK || id == IDCANCEL) End(id);
}
