// The print manager program: start-up, main window, DDE and WM_COPYDATA
// intake, the choice of a job's queue and its filing.
#include "Orvpm.h"
#include <commctrl.h>
#include <ddeml.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>

#include "OrvMessagePump.h"
#include "OrvStrings.h"

namespace {

const wchar_t kClass[] = L"ORV Print Manager";
const wchar_t kAtom[] = L"ORVPM Active";

// The global atom that marks a start in progress.
struct AtomTraits {
    using Type = ATOM;
    static ATOM Invalid() { return 0; }
    static void Close(ATOM a) { GlobalDeleteAtom(a); }
};
using UniqueAtom = orv::UniqueHandle<AtomTraits>;
using UniqueImageList = orv::UniqueHandle<orv::CloseWith<HIMAGELIST, ImageList_Destroy>>;

// The DDE service "OrvPrint": registered while the object lives.
class DdeServer {
public:
    ~DdeServer() { Stop(); }
    bool Start(PFNCALLBACK callback);
    void Stop();

private:
    DWORD instance_ = 0;
    HSZ service_ = nullptr, topic_ = nullptr;
};

HINSTANCE g_instance;
HWND g_main;
std::shared_ptr<PrintQueue> g_queues[PM_MAX_QUEUES];
int g_shown;  // 1..4, 0 none
std::unique_ptr<orv::CriticalSection> g_intake;
DdeServer g_dde;
UniqueAtom g_atom;
orv::UniqueKernel g_mutex;
UniqueImageList g_images;
HMENU g_menu;
orv::UniqueMenu g_queueMenu;  // until the menu bar holds it
HMENU g_queueMenuInBar;
wchar_t g_title[128];
// Work of the UI thread that may wait in a message loop of its own (a reset,
// a question, the intake): the idle exit is not decided inside it.
int g_nested;
// The idle exit was decided: the program ends, and takes no job meanwhile.
bool g_closing;
// A question whose Yes drops jobs is up, or the jobs the last session kept
// are filed again: a job is answered busy (it would be dropped, or would go
// before them), and its sender sends it again.
int g_busy;

struct Busy {
    Busy() { ++g_busy; }
    ~Busy() { --g_busy; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
};
// Conversations clients hold open: a client that connected pokes next, so
// the program does not end under it.
std::vector<HCONV> g_conversations;
// A job the queue file could not store was told; no job stored since.
bool g_storeFailureTold = false;

// Posted by the activity check; decides the idle exit from the main loop.
const UINT WM_PM_IDLE_EXIT = WM_APP + 1;

struct Nested {
    Nested() { ++g_nested; }
    ~Nested() { --g_nested; }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;
};

const MENU_TABLE_ITEM kQueueItems[] = {{MF_STRING, ID_PM_PRINT_AGAIN},
                                       {MF_STRING, ID_PM_CANCEL_JOB},
                                       {MF_SEPARATOR, 0},
                                       {MF_STRING, ID_PM_RESET_QUEUE},
                                       {MF_SEPARATOR, 0},
                                       {MF_STRING, ID_PM_EXIT}};

// The queue a message names, when it is still one of ours.
PrintQueue* KnownQueue(LPARAM lp) {
    for (auto& q : g_queues)
        if (q && (LPARAM)q.get() == lp) return q.get();
    return nullptr;
}

PrintQueue* ShownQueue() { return g_shown ? g_queues[g_shown - 1].get() : nullptr; }

}  // namespace

HWND PmMainWindow() { return g_main; }
HIMAGELIST PmImageList() { return g_images.get(); }

int ShowMessageBox(const wchar_t* caption, const wchar_t* text, UINT flags) {
    return MessageBoxW(nullptr, text, caption, flags | MB_SETFOREGROUND | MB_SERVICE_NOTIFICATION);
}

namespace {

// A box of the main window from a spooler thread. Its thread looks after it
// while it is up: the main window, which the box disables, is enabled again
// (it belongs to the UI thread and to every queue: the user can still cancel
// a job or close the program), and the box is kept above the window (under
// Wine an owner restacked from the X server can pass the boxes it owns). A
// message box of the UI thread (a question the user's command asked) keeps
// the window disabled and stands in front of the spooler's box: the user
// answers what was asked, and a click meant for it never lands on the box.
BOOL CALLBACK FindUiMessageBox(HWND w, LPARAM found) {
    wchar_t cls[16];
    if (!IsWindowVisible(w) || GetWindow(w, GW_OWNER) != g_main || !GetClassNameW(w, cls, 16) ||
        wcscmp(cls, L"#32770") != 0 || !GetDlgItem(w, 0xFFFF))
        return TRUE;
    *(HWND*)found = w;
    return FALSE;
}

bool Above(HWND w, HWND under) {
    for (HWND above = GetWindow(under, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV))
        if (above == w) return true;
    return false;
}

BOOL CALLBACK KeepBoxAbove(HWND box, LPARAM lp) {
    if (!IsWindowVisible(box) || GetWindow(box, GW_OWNER) != g_main) return TRUE;
    const HWND question = (HWND)lp;
    if (question) {
        if (Above(box, question) || !Above(box, g_main))
            SetWindowPos(box, question, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else if (!Above(box, g_main)) {
        SetWindowPos(box, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    return TRUE;
}

void CALLBACK LookAfterOwnedBox(HWND, UINT, UINT_PTR, DWORD) {
    if (!g_main || !IsWindow(g_main)) return;
    HWND question = nullptr;
    EnumThreadWindows(GetWindowThreadProcessId(g_main, nullptr), FindUiMessageBox, (LPARAM)&question);
    // Also disabled again: the tick can come between the question's taking
    // the window's input and its showing.
    const BOOL enable = question ? FALSE : TRUE;
    if ((IsWindowEnabled(g_main) ? TRUE : FALSE) != enable) EnableWindow(g_main, enable);
    EnumThreadWindows(GetCurrentThreadId(), KeepBoxAbove, (LPARAM)question);
}

// The language modules that job texts came from, loaded once as data.
struct JobLanguages {
    orv::CriticalSection lock;
    struct Module {
        wchar_t code[4];
        HMODULE module;  // nullptr: none of that language
    };
    std::vector<Module> modules;
    ~JobLanguages() {
        for (const Module& m : modules)
            if (m.module) FreeLibrary(m.module);
    }
    HMODULE Of(const wchar_t* code) {
        orv::LockGuard hold(lock);
        for (const Module& m : modules)
            if (wcscmp(m.code, code) == 0) return m.module;
        wchar_t name[16], path[ORV_MAX_PATH];
        _snwprintf(name, 16, L"ORV32%s.DLL", code);
        name[15] = 0;
        GetProgramPath(path, name);
        Module m = {{code[0], code[1], code[2], 0},
                    LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)};
        if (!m.module) ORV_ERROR(L"No language module %s for a job's text\n", name);
        modules.push_back(m);
        return m.module;
    }
};
JobLanguages g_jobLanguages;

}  // namespace

int ShowOwnedMessageBox(const wchar_t* caption, const wchar_t* text, UINT flags) {
    HWND owner = g_main && IsWindow(g_main) ? g_main : nullptr;
    if (!owner) return ShowMessageBox(caption, text, flags);
    const UINT_PTR timer = SetTimer(nullptr, 0, 200, LookAfterOwnedBox);
    const int answer = MessageBoxW(owner, text, caption, flags | MB_SETFOREGROUND);
    if (timer) KillTimer(nullptr, timer);
    return answer;
}

const wchar_t* JobText(const wchar_t* language, int id, const wchar_t* insert, wchar_t* out, size_t cch) {
    HMODULE module = language && IsLanguageCode(language) ? g_jobLanguages.Of(language) : nullptr;
    wchar_t format[512];
    if (!module || LoadStringW(module, (UINT)id, format, 512) <= 0) {
        wcsncpy(out, GetFormattedResourceString(id, insert), cch - 1);
        out[cch - 1] = 0;
        return out;
    }
    DWORD_PTR args[1] = {(DWORD_PTR)insert};
    if (!FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, format, 0, 0, out, (DWORD)cch,
                        (va_list*)args)) {
        wcsncpy(out, format, cch - 1);
        out[cch - 1] = 0;
    }
    return out;
}

namespace {

void UpdateTitle() {
    wchar_t name[128];
    if (g_shown && g_queues[g_shown - 1])
        SetWindowTextW(g_main, g_queues[g_shown - 1]->GetDisplayName(name));
    else
        SetWindowTextW(g_main, g_title);
}

BOOL ShowQueue(int n) {
    if (n < 1 || n > PM_MAX_QUEUES || !g_queues[n - 1]) return FALSE;
    if (g_shown && g_shown != n && g_queues[g_shown - 1]) g_queues[g_shown - 1]->ShowListWindow(FALSE);
    g_shown = n;
    g_queues[n - 1]->ShowListWindow(TRUE);
    UpdateTitle();
    return TRUE;
}

// The queue in slot 0 to 3 is the item ID_PM_QUEUE_1 + slot.
void AddQueueMenuItem(int slot) {
    if (!g_queueMenu && !g_queueMenuInBar) g_queueMenu.reset(CreatePopupMenu());
    HMENU menu = g_queueMenu ? g_queueMenu.get() : g_queueMenuInBar;
    wchar_t name[128];
    AppendMenuW(menu, MF_STRING, ID_PM_QUEUE_1 + slot, g_queues[slot]->GetDisplayName(name));
    if (g_queueMenu && GetMenuItemCount(menu) == 2 &&
        AppendMenuW(g_menu, MF_POPUP | MF_STRING, (UINT_PTR)menu, GetResourceString(IDS_PM_MENU_QUEUES))) {
        // The menu bar destroys it from now on.
        g_queueMenuInBar = g_queueMenu.release();
        DrawMenuBar(g_main);
    }
}

HMENU BuildMainMenu() {
    HMENU bar = CreateMenu();
    HMENU popup = CreatePopupMenu();
    AppendMenuTable(popup, kQueueItems, (int)(sizeof kQueueItems / sizeof kQueueItems[0]));
    AppendMenuW(bar, MF_POPUP | MF_STRING, (UINT_PTR)popup, GetResourceString(IDS_PM_MENU_QUEUE));
    return bar;
}

// Notes for the user from a road that must not wait for them (the intake
// answers its client first; the start reads the kept jobs before its
// window's loop runs): shown once the window's loop gets to them.
std::vector<std::wstring> g_notes;
const UINT WM_PM_NOTES = WM_APP + 3;

void NoteForUser(const wchar_t* text) {
    g_notes.push_back(text);
    if (g_notes.size() == 1) PostMessageW(g_main, WM_PM_NOTES, 0, 0);
}

void ShowNotes() {
    Nested nested;
    while (!g_notes.empty()) {
        const std::wstring text = g_notes.front();
        g_notes.erase(g_notes.begin());
        MessageBoxW(g_main, text.c_str(), g_title, MB_OK | MB_ICONWARNING);
    }
}

int FindOrCreateQueue(const wchar_t* portText, int model) {
    wchar_t port[128];
    NormalisePort(portText, port, 128);
    for (int i = 0; i < PM_MAX_QUEUES; ++i)
        if (g_queues[i] && wcscmp(g_queues[i]->Port(), port) == 0 && g_queues[i]->Model() == model) return i + 1;
    // A slot whose file cannot be made (another program holds it, a folder
    // of its name) is passed over for the next free one.
    std::wstring unmade;
    bool free = false;
    for (int i = 0; i < PM_MAX_QUEUES; ++i) {
        if (g_queues[i]) continue;
        free = true;
        auto q = std::make_shared<PrintQueue>(port, model);
        ORV_INFO(L"Creating queue for printer type %d on %s\n", model, port);
        if (!q->Create(i)) {
            q->Close();
            if (!unmade.empty()) unmade += L", ";
            unmade += QueueFilePath(i);
            continue;
        }
        // The threads start only for a queue that exists whole.
        g_queues[i] = q;
        q->StartSpooler();
        ShowQueue(i + 1);
        AddQueueMenuItem(i);
        return i + 1;
    }
    if (free) NoteForUser(GetFormattedResourceString(IDS_PM_NO_QUEUE_FILE, unmade.c_str()));
    return 0;
}

void CopyField(wchar_t* dst, size_t cch, const wchar_t* src, size_t srcCch) {
    size_t n = wcsnlen(src, srcCch);
    if (n >= cch) n = cch - 1;
    memcpy(dst, src, n * sizeof(wchar_t));
    memset(dst + n, 0, (cch - n) * sizeof(wchar_t));
}

// Files one job into queue n (1..4): its header, then its printer data.
// Returns 0 or the intake's result code.
int FileJob(int n, QueueRecordHeader* header, const BYTE* data, DWORD size) {
    if (n < 1 || n > PM_MAX_QUEUES) return PM_NO_QUEUE;
    PrintQueue* q = g_queues[n - 1].get();
    if (!q) return PM_EMPTY_SLOT;
    if (size == 0) return PM_NO_DATA;
    orv::LockGuard intake(*g_intake);
    HCURSOR old = SetCursor(LoadCursorW(nullptr, (LPCWSTR)IDC_WAIT));
    BOOL ok = q->BeginLabel(header);
    ORV_DEBUG(L"BeginLabel() returned %s \n", ok ? L"TRUE" : L"FALSE");
    if (ok) {
        DWORD put = q->WriteQueue(data, size);
        ok = put == size;
        ORV_DEBUG(L"WriteQueue() %d bytes: returned %s \n", (int)put, ok ? L"TRUE" : L"FALSE");
        if (ok) {
            ok = q->EndLabel(header);
            ORV_DEBUG(L"EndLabel() returned %s \n", ok ? L"TRUE" : L"FALSE");
        } else {
            q->EndLabel(nullptr);
        }
    }
    SetCursor(old);
    return ok ? 0 : PM_FILING_FAILED;
}

BOOL PrintLabel(int n, PRINT_INFO* pi, const wchar_t* language) {
    ORV_DEBUG(L"Entering PrintLabel()\n");
    QueueRecordHeader header = {};
    CopyField(header.szName, 52, pi->szName, 52);
    CopyField(header.szLabelTypeCode, 20, pi->ld.szLabelTypeCode, 20);
    CopyField(header.szDesc, 64, pi->ld.szDesc, 84);
    header.nCopies = pi->nCopies;
    header.nSpeed = BaudFromSpeedIndex(pi->ps.nBaudRate);
    header.nHandshake = pi->ps.nHandshake;
    wcsncpy(header.szLanguage, language, 3);
    const int code = FileJob(n, &header, (const BYTE*)pi + PM_DATA_OFFSET, pi->cbData);
    if (code && pi->nErrorCode == 0) pi->nErrorCode = code;
    ORV_DEBUG(L"Exiting PrintLabel()\n");
    return code == 0;
}

// A kept-jobs file that cannot be read whole, moved beside itself under a
// name no queue uses ("QUEUE0.ORV.unreadable-2"); the name, or empty when
// it could not be moved.
std::wstring SetAside(const std::wstring& path) {
    for (int n = 1; n < 100; ++n) {
        std::wstring aside = path + L".unreadable";
        if (n > 1) aside += L"-" + std::to_wstring(n);
        if (MoveFileExW(path.c_str(), aside.c_str(), 0)) return aside;
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
            ORV_ERROR(L"The unreadable queue file %s cannot be set aside: error %u\n", path.c_str(), (unsigned)error);
            break;
        }
    }
    return std::wstring();
}

// The queue of a port and model made at slot with the file an earlier run
// left there taken over (its jobs filed in one commit); whether it was.
bool AdoptQueue(int slot, const wchar_t* portText, int model, const std::vector<LeftJob>& jobs) {
    wchar_t port[128];
    NormalisePort(portText, port, 128);
    for (auto& q : g_queues)
        if (q && wcscmp(q->Port(), port) == 0 && q->Model() == model) return false;
    if (g_queues[slot]) return false;
    auto q = std::make_shared<PrintQueue>(port, model);
    if (!q->Adopt(slot, jobs)) {
        q->Close();
        return false;
    }
    g_queues[slot] = q;
    q->StartSpooler();
    ShowQueue(slot + 1);
    AddQueueMenuItem(slot);
    return true;
}

// The jobs an earlier run could not print (the session ended, or the run
// did not end), back in their queues ahead of any new job. A file whose
// queue can be made in its own slot is taken over as it is, its jobs where
// they lie: new jobs are taken at once, and no job is held in memory
// twice. The jobs of any other file are filed again one by one.
void FileUnfinishedJobs() {
    struct Left {
        int slot;
        UnfinishedJobs list;
        std::vector<LeftJob> jobs;
        UnfinishedJobs notFiled;
        bool adopted = false;
        bool withData = false;
    };
    std::vector<Left> found;
    for (int slot = 0; slot < PM_MAX_QUEUES; ++slot) {
        Left left;
        left.slot = slot;
        const std::wstring path = QueueFilePath(slot);
        bool lost = false;
        bool kept = QueueFile::ReadUnfinished(path.c_str(), &left.list, &left.jobs, &lost, false);
        if (lost) {
            // Kept aside, never replaced by this run's file: what could not
            // be read may still be saved from it. The jobs read are filed.
            if (kept) kept = QueueFile::ReadUnfinished(path.c_str(), &left.list, &left.jobs);
            left.withData = true;
            const std::wstring aside = SetAside(path);
            NoteForUser(
                GetFormattedResourceString(IDS_PM_KEPT_JOBS_UNREADABLE, aside.empty() ? path.c_str() : aside.c_str()));
            if (!aside.empty()) left.slot = -1;
        }
        if (kept) found.push_back(std::move(left));
    }
    for (Left& left : found) {
        if (left.withData || left.slot < 0) continue;
        left.adopted = AdoptQueue(left.slot, left.list.port.c_str(), left.list.model, left.jobs);
        if (left.adopted)
            ORV_INFO(L"%d unfinished jobs for %s taken over\n", (int)left.jobs.size(), left.list.port.c_str());
    }
    // Every other file is read before a queue replaces one of them.
    for (Left& left : found) {
        if (left.adopted || left.withData) continue;
        if (!QueueFile::ReadUnfinished(QueueFilePath(left.slot).c_str(), &left.list, &left.jobs)) left.jobs.clear();
        left.withData = true;
    }
    // Filed before any new job: a client is answered busy meanwhile, and
    // at once (its job waits past its time-out otherwise), and sends it
    // again.
    Busy filing;
    DWORD answered = GetTickCount();
    for (Left& left : found) {
        if (left.adopted) continue;
        const int n = FindOrCreateQueue(left.list.port.c_str(), left.list.model);
        for (LeftJob& job : left.jobs) {
            if (GetTickCount() - answered >= 50) {
                orv::DispatchWaitingDde();
                answered = GetTickCount();
            }
            const int code = n ? FileJob(n, &job.header, job.data.data(), (DWORD)job.data.size()) : PM_NO_QUEUE;
            if (code) {
                ORV_ERROR(L"Unfinished job '%s' for %s not filed again: code %d\n", job.header.szName,
                          left.list.port.c_str(), code);
                left.notFiled.jobs.push_back(job.listed);
            } else {
                ORV_INFO(L"Unfinished job '%s' for %s filed again (%d copies)\n", job.header.szName,
                         left.list.port.c_str(), (int)job.header.nCopies);
            }
            // In the queue's file now: not held twice.
            std::vector<uint8_t>().swap(job.data);
        }
    }
    // Each list is done with once its jobs are filed again, whatever slot
    // they went to: a file that no queue of this run replaced or took over
    // forgets them (keeping only a job that could not be filed), or the next
    // start would print them once more.
    for (Left& left : found) {
        if (left.adopted || left.slot < 0 || g_queues[left.slot]) continue;
        left.notFiled.port = left.list.port;
        left.notFiled.model = left.list.model;
        (void)QueueFile::ForgetUnfinished(QueueFilePath(left.slot).c_str(), left.notFiled);  // logged
    }
}

// Why a job was refused, for the log.
const wchar_t* RefusalText(int code) {
    switch (code) {
        case PM_NO_DATA: return L"no printer data";
        case PM_BAD_SIZE: return L"not a print job record";
        case PM_NO_QUEUE: return L"no queue for its port and model";
        case PM_EMPTY_SLOT: return L"no such queue";
        case PM_FILING_FAILED: return L"the queue could not store it";
        case PM_BAD_BLOCK: return L"short or inconsistent block";
        case PM_CLOSING: return L"the print manager is ending";
        case PM_BUSY: return L"the print manager is busy (a question, or the last session's jobs)";
        default: return L"";
    }
}

// Files one received block; the result is 0 when it was filed. The block is
// the receiver's own copy.
int Intake(const BYTE* data, size_t size) {
    Nested nested;
    if (g_closing || g_busy) {
        const int code = g_closing ? PM_CLOSING : PM_BUSY;
        ORV_ERROR(L"Print job refused: %s\n", RefusalText(code));
        return code;
    }
    int code = ValidateJobBlock(data, size);
    if (code == PM_BAD_SIZE && size >= sizeof(uint32_t))
        ORV_ERROR(L"pi.nSize = %d (s/b %d)\n", (int)((const PRINT_INFO*)data)->nSize, PRINT_INFO_SIZE);
    if (code) {
        ORV_ERROR(L"Print job refused: code %d (%s), %d bytes received\n", code, RefusalText(code), (int)size);
        return code;
    }
    // Work on an aligned copy: the DDE data need not be aligned.
    PRINT_INFO* pi = (PRINT_INFO*)malloc(size);
    if (!pi) return PM_FILING_FAILED;
    memcpy(pi, data, size);
    int n = FindOrCreateQueue(pi->ps.szPort, pi->ps.nPrinterType);
    if (!n) {
        pi->nErrorCode = PM_NO_QUEUE;
    } else {
        pi->nErrorCode = 0;
        wchar_t language[4];
        JobBlockLanguage(data, size, language);
        PrintLabel(n, pi, language);
    }
    code = pi->nErrorCode;
    if (code) ORV_ERROR(L"Print job '%s' not filed: code %d (%s)\n", pi->szName, code, RefusalText(code));
    // A queue that cannot store jobs (a full disk) is told once; every job
    // is tried afresh, and one stored again makes the next failure told.
    if (code == PM_FILING_FAILED && !g_storeFailureTold) {
        g_storeFailureTold = true;
        NoteForUser(GetFormattedResourceString(IDS_PM_JOB_NOT_STORED, QueueFilePath(n > 0 ? n - 1 : 0).c_str()));
    } else if (code == 0) {
        g_storeFailureTold = false;
    }
    free(pi);
    return code;
}

HDDEDATA CALLBACK PrintManagerDdeCallback(UINT type, UINT fmt, HCONV conv, HSZ, HSZ, HDDEDATA data, ULONG_PTR,
                                          ULONG_PTR) {
    (void)fmt;
    switch (type) {
        // Once the program is ending nobody connects: the client finds the
        // next print manager instead of one that drops its conversation.
        case XTYP_CONNECT: return (HDDEDATA)(uintptr_t)(g_closing ? FALSE : TRUE);
        case XTYP_CONNECT_CONFIRM: g_conversations.push_back(conv); return nullptr;
        case XTYP_DISCONNECT:
            g_conversations.erase(std::remove(g_conversations.begin(), g_conversations.end(), conv),
                                  g_conversations.end());
            return (HDDEDATA)1;
        case XTYP_POKE: {
            DWORD size = 0;
            BYTE* bytes = DdeAccessData(data, &size);
            ORV_DEBUG(L"Received XTYP_POKE data (%d bytes)\n", (int)size);
            int code = bytes ? Intake(bytes, size) : PM_BAD_BLOCK;
            if (bytes) DdeUnaccessData(data);
            // A refused job must be seen as refused by the sender; one that
            // came while the program ends, or is busy, is to be sent again.
            if (code == PM_CLOSING || code == PM_BUSY) return (HDDEDATA)(uintptr_t)DDE_FBUSY;
            return (HDDEDATA)(uintptr_t)(code == 0 ? DDE_FACK : DDE_FNOTPROCESSED);
        }
        case XTYP_REGISTER: return (HDDEDATA)1;
        default: return nullptr;
    }
}

bool DdeServer::Start(PFNCALLBACK callback) {
    UINT r = DdeInitializeW(&instance_, callback,
                            CBF_FAIL_EXECUTES | CBF_FAIL_ADVISES | CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS,
                            0);
    if (r != DMLERR_NO_ERROR) {
        ORV_FATAL(L"DdeInitialize error %d (%08X)\n", (int)r, r);
        instance_ = 0;
        return false;
    }
    service_ = DdeCreateStringHandleW(instance_, L"OrvPrint", CP_WINUNICODE);
    topic_ = DdeCreateStringHandleW(instance_, L"PrintLabel", CP_WINUNICODE);
    if (!DdeNameService(instance_, service_, nullptr, DNS_REGISTER)) {
        UINT e = DdeGetLastError(instance_);
        ORV_FATAL(L"DdeNameService error %d (%08X)\n", (int)e, e);
        return false;
    }
    return true;
}

void DdeServer::Stop() {
    if (!instance_) return;
    DdeNameService(instance_, service_, nullptr, DNS_UNREGISTER);
    if (service_) DdeFreeStringHandle(instance_, service_);
    if (topic_) DdeFreeStringHandle(instance_, topic_);
    DdeUninitialize(instance_);
    instance_ = 0;
    service_ = topic_ = nullptr;
}

void Main_OnCreate(HWND) { g_dde.Start(PrintManagerDdeCallback); }

void Main_OnDestroy() {
    g_dde.Stop();
    PostQuitMessage(0);
}

bool AnyWork() {
    for (auto& q : g_queues)
        if (q && q->HasWork()) return true;
    return false;
}

// Asks a question whose Yes drops the jobs of a queue, under its name:
// whether it was Yes. A job that comes meanwhile is answered busy.
bool AskToDropJobs(PrintQueue* q, int text, UINT type) {
    wchar_t name[128];
    q->GetDisplayName(name);
    Busy asking;
    return MessageBoxW(g_main, GetResourceString(text), name, type) == IDYES;
}

// Closing drops what is not printed (waiting, held by a box, printing): each
// queue that has such jobs is asked about, also one that got a job while a
// question was up. No keeps the program.
BOOL QueryClose() {
    Nested nested;
    for (;;) {
        PrintQueue* ask = nullptr;
        for (auto& q : g_queues)
            if (q && q->HasWork()) {
                ask = q.get();
                break;
            }
        if (!ask) return TRUE;
        if (!AskToDropJobs(ask, IDS_PM_ASK_CLOSE, MB_YESNO | MB_ICONQUESTION)) return FALSE;
        ask->ResetQueue();
    }
}

// Conversations still open; one whose client went away without saying so
// (its window is gone) is let go.
size_t OpenConversations() {
    for (size_t i = 0; i < g_conversations.size();) {
        CONVINFO info = {};
        info.cb = sizeof info;
        const HCONV conv = g_conversations[i];
        if (DdeQueryConvInfo(conv, QID_SYNC, &info) && (info.wStatus & ST_CONNECTED) && IsWindow(info.hwndPartner)) {
            ++i;
            continue;
        }
        ORV_INFO(L"A client left without ending its conversation\n");
        g_conversations.erase(g_conversations.begin() + (ptrdiff_t)i);
        DdeDisconnect(conv);
    }
    return g_conversations.size();
}

// The idle exit counts every job as work until it is printed, cancelled or
// dropped: one waiting, one whose printer is being checked, one whose copy
// the I/O thread holds; and a client's open conversation, whose job comes
// next.
bool IdleExitDue() {
    if (g_nested || AnyWork() || OpenConversations() || !IsWindowVisible(g_main) || !IsIconic(g_main)) return false;
    int timeout = 10;
    if (!GetKdiConfigInt(nullptr, L"ORV32", L"ORVPM Idle Timeout", &timeout)) timeout = 10;
    return timeout != 0;
}

void OnActivity() {
    if (IdleExitDue())
        PostMessageW(g_main, WM_PM_IDLE_EXIT, 0, 0);
    else if (AnyWork() && !IsWindowVisible(g_main))
        ShowWindow(g_main, SW_SHOWNOACTIVATE);
}

// Looked at again when it comes to be handled, under the intake lock: a job
// filed since the activity message keeps the program; once decided, no job
// is taken until the program has ended.
void OnIdleExit() {
    {
        orv::LockGuard intake(*g_intake);
        if (!IdleExitDue()) return;
        g_closing = true;
    }
    ORV_INFO(L"Every queue is idle: ending\n");
    SendMessageW(g_main, WM_CLOSE, 0, 0);
    if (IsWindow(g_main)) g_closing = false;
}

// The session ends: nothing is asked and no job is dropped. Every queue
// keeps what it has not printed in its file, all of them before any thread
// is waited for (the system may end the process soon); the next start
// prints it.
void OnEndSession() {
    Nested nested;
    g_closing = true;
    for (auto& q : g_queues)
        if (q) q->SignalSessionEnd();
    // Kept before the threads are waited for: the system may end the
    // program at any time now.
    for (auto& q : g_queues)
        if (q) (void)q->KeepUnfinished();  // a failure is logged
    for (auto& q : g_queues)
        if (q) q->StopSpooler();
    // A copy that went out whole meanwhile is printed, not kept.
    for (auto& q : g_queues)
        if (q) (void)q->KeepUnfinished();
    DestroyWindow(g_main);
}

void OnCommand(int id) {
    PrintQueue* q = ShownQueue();
    if (id >= ID_PM_QUEUE_1 && id < ID_PM_QUEUE_1 + PM_MAX_QUEUES) {
        ShowQueue(id - ID_PM_QUEUE_1 + 1);
        return;
    }
    const int selected = q ? q->GetSelectedEntry() : 0;
    switch (id) {
        case ID_PM_PRINT_AGAIN:
            if (selected) q->AddCopies(selected, 1);
            break;
        case ID_PM_CANCEL_JOB:
            if (selected) q->CancelEntry(selected);
            break;
        case ID_PM_RESET_QUEUE:
            // Every job goes, the one being printed too: asked first.
            if (q) {
                Nested nested;
                if (!AskToDropJobs(q, IDS_PM_ASK_RESET_QUEUE, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)) break;
                q->ResetQueue();
                UpdateTitle();
            }
            break;
        case ID_PM_EXIT: SendMessageW(g_main, WM_CLOSE, 0, 0); break;
    }
}

void OnInitMenuPopup(HMENU menu, int position) {
    PrintQueue* q = ShownQueue();
    if (position == 0 && q) {
        int e = q->GetSelectedEntry();
        EntryState state = e ? q->Entries().State(e) : EntryState::Unused;
        const bool again = state == EntryState::Waiting || state == EntryState::Done;
        // The job being printed can be cancelled too (also while the printer
        // reports an error); only a job still being filed cannot.
        const bool cancel = again || state == EntryState::Printing || state == EntryState::OutOfLabels ||
                            state == EntryState::WrongLabel || state == EntryState::PrinterError;
        EnableMenuItem(menu, ID_PM_PRINT_AGAIN, MF_BYCOMMAND | (again ? MF_ENABLED : MF_GRAYED));
        EnableMenuItem(menu, ID_PM_CANCEL_JOB, MF_BYCOMMAND | (cancel ? MF_ENABLED : MF_GRAYED));
    } else if (position == 1) {
        for (int i = 0; i < PM_MAX_QUEUES; ++i)
            CheckMenuItem(menu, ID_PM_QUEUE_1 + i, MF_BYCOMMAND | (i + 1 == g_shown ? MF_CHECKED : MF_UNCHECKED));
    }
}

LRESULT CALLBACK PrintManagerWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
        case WM_CREATE:
            g_main = w;
            Main_OnCreate(w);
            return 0;
        case WM_DESTROY: Main_OnDestroy(); return 0;
        case WM_SIZE:
            for (auto& q : g_queues)
                if (q) q->ResizeListWindow();
            return 0;
        case WM_COMMAND: OnCommand(LOWORD(wp)); return 0;
        case WM_INITMENUPOPUP: OnInitMenuPopup((HMENU)wp, LOWORD(lp)); return 0;
        case WM_CLOSE:
            if (QueryClose()) {
                g_closing = true;
                DestroyWindow(w);
            }
            return 0;
        case WM_QUERYENDSESSION:
            // Unprinted jobs are kept for the next start: nothing to ask.
            return TRUE;
        case WM_ENDSESSION:
            if (wp) OnEndSession();
            return 0;
        case WM_COPYDATA: {
            COPYDATASTRUCT* cd = (COPYDATASTRUCT*)lp;
            if (cd->dwData == 0) {
                ShowMessageBox(L"ORV Print Manager", L"This version doesn't print...\n", 0);
            } else if (cd->dwData == 2) {
                ORV_DEBUG(L"Received print data (%d bytes)\n", (int)cd->cbData);
                Intake((const BYTE*)cd->lpData, cd->lpData ? cd->cbData : 0);
            }
            return 0;
        }
        case WM_QUEUE_ADDROW:
        case WM_QUEUE_UPDATEROW:
        case WM_QUEUE_DELETEROW:
        case WM_QUEUE_RESET: {
            // A spooler left running after its queue was let go may still post.
            PrintQueue* q = KnownQueue(lp);
            if (!q) return 0;
            if (m == WM_QUEUE_ADDROW)
                q->AddRow(*(const QueueRow*)wp);
            else if (m == WM_QUEUE_UPDATEROW)
                q->UpdateRow((int)wp);
            else if (m == WM_QUEUE_DELETEROW)
                q->DeleteRow((int)wp);
            else {
                Nested nested;
                q->ResetQueueAfterError();
            }
            return 0;
        }
        case WM_QUEUE_ACTIVITY: OnActivity(); return 0;
        case WM_PM_IDLE_EXIT: OnIdleExit(); return 0;
        case WM_PM_NOTES: ShowNotes(); return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}

BOOL CreateImageList() {
    g_images.reset(ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 9, 0));
    if (!g_images) return FALSE;
    for (int i = 0; i < kEntryStateCount; ++i) {
        wchar_t name[16];
        _snwprintf(name, 16, L"LVICON%d", i);
        orv::UniqueIcon icon((HICON)LoadImageW(g_instance, name, IMAGE_ICON, 16, 16, 0));
        if (icon) ImageList_AddIcon(g_images.get(), icon.get());
    }
    return ImageList_GetImageCount(g_images.get()) >= kEntryStateCount;
}

void ReleaseGlobals() {
    for (auto& q : g_queues) {
        if (q) q->Close();
        q.reset();
    }
    g_queueMenu.reset();
    g_images.reset();
    g_mutex.reset();
    g_intake.reset();
    g_atom.reset();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    g_instance = instance;
    GetDiagSettings();
    if (GlobalFindAtomW(kAtom)) {
        ORV_FATAL(L"ORVPM atom found -- terminating\n");
        return 0;
    }
    g_atom.reset(GlobalAddAtomW(kAtom));
    HWND other = FindWindowW(kClass, nullptr);
    if (other) {
        SetActiveWindow(other);
        ShowWindow(other, SW_SHOWNORMAL);
        ORV_INFO(L"Activating and restoring ORVPM window...\n");
        ReleaseGlobals();
        return 0;
    }
    DiagShowModuleLoadPathEx(nullptr, 1, ORV_VERSION_TEXT);
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    SetMinDllBuild(GetFileBuild(exe));
    wchar_t lang[8] = L"";
    wchar_t langFile[MAX_PATH];
    HINSTANCE module = nullptr;
    if (!GetLocalFileNameEx(langFile, nullptr, L"ORV32", lang, L"DLL", 0) ||
        !LoadDLL(&module, langFile, STD_PATH_NONE, 1) || !module) {
        ReleaseGlobals();
        return 0;
    }
    SetResourceModule(module);
    if (!CheckModuleBuild(L"ORVUTIL.DLL", 228, 9999, 1)) {
        ReleaseGlobals();
        return 0;
    }
    g_mutex.reset(CreateMutexW(nullptr, TRUE, L"OrvPmMutex"));
    if (!g_mutex) {
        DWORD e = GetLastError();
        ORV_FATAL(L"CreateMutex error %d (%08X)\n", (int)e, (unsigned)e);
        ReleaseGlobals();
        return 0;
    }
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    OleInitialize(nullptr);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = PrintManagerWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, L"ICON");
    wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = kClass;
    if (!RegisterClassW(&wc)) {
        ORV_FATAL(L"RegisterClass() failed.\n");
        ReleaseGlobals();
        return 0;
    }
    // The window's creation registers the DDE service, and a job sent with
    // WM_COPYDATA can arrive from then on: what the intake uses is made first.
    g_intake.reset(new orv::CriticalSection);
    if (!CreateImageList()) {
        ORV_FATAL(L"CreateImageList() failed.\n");
        ReleaseGlobals();
        return 0;
    }
    wcsncpy(g_title, GetResourceString(IDS_PM_TITLE), 127);
    g_menu = BuildMainMenu();
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    HWND main = CreateWindowExW(0, kClass, g_title, WS_OVERLAPPEDWINDOW, (sw - 510) / 2, (sh - 280) / 2, 510, 280,
                                nullptr, g_menu, instance, nullptr);
    if (!main) {
        ORV_FATAL(L"CreateWindow(hwndMain) failed.\n");
        DestroyMenu(g_menu);
        ReleaseGlobals();
        return 0;
    }
    g_atom.reset();
    SetNotifyWindow(main);
    SetMessageWindow(main);
    SetMainWindow(main);
    // Minimised beside the program that prints: the keys stay where they are.
    ShowWindow(main, SW_SHOWMINNOACTIVE);
    FileUnfinishedJobs();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    ReleaseGlobals();
    DiagShowModuleLoadPathEx(nullptr, 0, ORV_VERSION_TEXT);
    OleUninitialize();
    return (int)msg.wParam;
}
