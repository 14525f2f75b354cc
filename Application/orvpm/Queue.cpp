// One print queue: its compound file, its entry table and lists, its list
// window and error box, and its spooler.
#include "Orvpm.h"
#include <commctrl.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

namespace {

const int kStateString[9] = {0, 8020, 8021, 8022, 8023, 8024, 8025, 8026, 8027};
const wchar_t kLegacyKey[] = L"Orvane Printer\\Installed Printers\\";

const wchar_t* StateText(int state) {
    return (state >= 1 && state <= 8) ? GetResourceString(kStateString[state]) : L"";
}

void StreamName(int index, wchar_t* out) { _snwprintf(out, 8, L"%04d", index); }

void CopyText(wchar_t* dst, size_t cch, const wchar_t* src) {
    wcsncpy(dst, src ? src : L"", cch - 1);
    dst[cch - 1] = 0;
}

}  // namespace

PrintQueue::PrintQueue(const wchar_t* port, int model)
    : spooler_(nullptr),
      storage_(nullptr),
      writeStream_(nullptr),
      readStream_(nullptr),
      jobCounter_(0),
      nextIndex_(1),
      writeEntry_(0),
      bytesWritten_(0),
      flags_(0),
      table_(nullptr),
      capacity_(0),
      list_(nullptr),
      errorBox_(nullptr),
      model_(model) {
    InitializeCriticalSection(&lock_);
    CopyText(port_, 128, port);
    if (port_[0] == L'\\') {
        portType_ = 3;
    } else if (_wcsnicmp(port_, L"COM", 3) == 0) {
        portType_ = 1;
    } else if (_wcsnicmp(port_, L"LPT", 3) == 0) {
        portType_ = 2;
    } else if (_wcsnicmp(port_, L"USB", 3) == 0) {
        portType_ = 4;
    } else {
        portType_ = 3;
        ORV_ERROR(L"Unknown port: %s\n", port_);
    }
    labelType_[0] = 0;
    wchar_t name[128], key[300];
    GetDisplayName(name);
    _snwprintf(key, 300, L"%s%s", kLegacyKey, name);
    for (wchar_t* p = key; *p; ++p)
        if (*p == L'\\') *p = L'\t';
    wchar_t value[300] = {};
    if (GetKdiConfigString(nullptr, key, L"Label Type", value)) CopyText(labelType_, 80, value);
    cancelled_[0] = cancelled_[1] = pending_[0] = pending_[1] = done_[0] = done_[1] = 0;
    StartSpooler();
}

PrintQueue::~PrintQueue() {
    StopSpooler();
    if (writeStream_) writeStream_->Release();
    if (readStream_) readStream_->Release();
    if (storage_) storage_->Release();
    free(table_);
    if (errorBox_) DestroyWindow(errorBox_);
    if (list_) DestroyWindow(list_);
    DeleteCriticalSection(&lock_);
}

void PrintQueue::StopSpooler() {
    if (spooler_) {
        if (spooler_->Stop())
            delete spooler_;
        else
            ORV_ERROR(L"Spooler threads did not end; left running\n");
        spooler_ = nullptr;
    }
}

void PrintQueue::StartSpooler() {
    if (portType_ != 0) {
        spooler_ = new Spooler(this);
        ORV_DEBUG(L"Spooler started for port type %d\n", portType_);
    }
    if (errorBox_) DestroyWindow(errorBox_);
    errorBox_ = CreateDialogParamW(GetModuleHandleW(nullptr), L"MsgBox", PmMainWindow(), MsgBoxDlgProc, (LPARAM)this);
}

BOOL PrintQueue::Create(int slot) {
    if (portType_ == 0) {
        ORV_ERROR(L"Can't create queue -- invalid port: %s\n", port_);
        return FALSE;
    }
    table_ = (QueueEntry*)calloc(100, sizeof(QueueEntry));
    if (!table_) {
        ORV_ERROR(L"QueueList allocation failed!\n");
        return FALSE;
    }
    capacity_ = 100;
    if (!CreateListWindow()) {
        ORV_ERROR(L"CreateListWindow failed!\n");
        return FALSE;
    }
    wchar_t path[MAX_PATH + 16];
    DWORD n = GetTempPathW(MAX_PATH, path);
    if (n == 0 || n >= MAX_PATH) path[0] = 0;
    size_t len = wcslen(path);
    if (len && path[len - 1] != L'\\') wcscat(path, L"\\");
    wchar_t file[16];
    _snwprintf(file, 16, L"QUEUE%d.ORV", slot);
    wcscat(path, file);
    HRESULT hr = StgCreateDocfile(path, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, &storage_);
    if (FAILED(hr)) {
        ORV_ERROR(L"Open %s failed: error 0x%08X\n", path, (unsigned)hr);
        storage_ = nullptr;
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------- filing

BOOL PrintQueue::BeginLabel(QueueRecordHeader* header) {
    if (writeStream_) return FALSE;
    int index = AddEntry(header);
    if (!index) return FALSE;
    writeEntry_ = (uint32_t)index;
    bytesWritten_ = 0;
    wchar_t name[8];
    StreamName(index, name);
    IStream* stream = nullptr;
    if (FAILED(storage_->CreateStream(name, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE, 0, 0, &stream)))
        return FALSE;
    header->cbRecSize = 0;
    ULONG put = 0;
    if (FAILED(stream->Write(header, sizeof *header, &put)) || put != sizeof *header) {
        stream->Release();
        storage_->DestroyElement(name);
        return FALSE;
    }
    writeStream_ = stream;
    return TRUE;
}

DWORD PrintQueue::WriteQueue(const void* data, DWORD length) {
    if (!writeStream_) return 0;
    ULONG put = 0;
    if (FAILED(writeStream_->Write(data, length, &put))) return 0;
    bytesWritten_ += put;
    return put;
}

BOOL PrintQueue::EndLabel(QueueRecordHeader* header) {
    if (!writeStream_) return FALSE;
    wchar_t name[8];
    StreamName((int)writeEntry_, name);
    if (!header) {
        writeStream_->Release();
        writeStream_ = nullptr;
        storage_->DestroyElement(name);
        return FALSE;
    }
    header->cbRecSize = bytesWritten_;
    LARGE_INTEGER zero = {};
    ULONG put = 0;
    BOOL ok = SUCCEEDED(writeStream_->Seek(zero, STREAM_SEEK_SET, nullptr)) &&
              SUCCEEDED(writeStream_->Write(header, sizeof *header, &put)) && put == sizeof *header;
    ORV_DEBUG(L"Committing queue entry %d...\n", (int)writeEntry_);
    if (ok) ok = SUCCEEDED(writeStream_->Commit(STGC_DEFAULT)) && SUCCEEDED(storage_->Commit(STGC_DEFAULT));
    writeStream_->Release();
    writeStream_ = nullptr;
    if (!ok) {
        // The entry never becomes pending: its job was not stored whole.
        storage_->DestroyElement(name);
        return FALSE;
    }
    SetEntryState((int)writeEntry_, 1, FALSE);
    if (spooler_) {
        ReleaseSemaphore(spooler_->hsemQueueEntries, 1, nullptr);
        ORV_DEBUG(L"hsemQueueEntries released\n");
    }
    return TRUE;
}

BOOL PrintQueue::OpenQueueRecord(int index, QueueRecordHeader* header) {
    if (readStream_) return FALSE;
    wchar_t name[8];
    StreamName(index, name);
    IStream* stream = nullptr;
    if (FAILED(storage_->OpenStream(name, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, 0, &stream))) return FALSE;
    ULONG got = 0;
    if (FAILED(stream->Read(header, sizeof *header, &got)) || got != sizeof *header) {
        stream->Release();
        return FALSE;
    }
    header->szName[51] = header->szBriskCode[19] = header->szDesc[63] = 0;
    readStream_ = stream;
    return TRUE;
}

DWORD PrintQueue::ReadQueue(void* buffer, DWORD length) {
    if (!readStream_) return 0;
    ULONG got = 0;
    HRESULT hr = readStream_->Read(buffer, length, &got);
    if (FAILED(hr)) {
        ORV_ERROR(L"pIStreamRead->Read() failed: error %d (0x%08X), buf = 0x%08X, cb = %d\n", (int)hr, (unsigned)hr,
                  (unsigned)(uintptr_t)buffer, (int)length);
    }
    return got;
}

BOOL PrintQueue::CloseQueueRecord() {
    if (!readStream_) return FALSE;
    readStream_->Release();
    readStream_ = nullptr;
    return TRUE;
}

// ---------------------------------------------------------------- entries

void PrintQueue::UnlinkEntry(int index, uint16_t* list) {
    QueueEntry& e = table_[index];
    if (e.prev)
        table_[e.prev].next = e.next;
    else
        list[0] = e.next;
    if (e.next)
        table_[e.next].prev = e.prev;
    else
        list[1] = e.prev;
    e.next = e.prev = 0;
}

void PrintQueue::AppendEntry(int index, uint16_t* list) {
    QueueEntry& e = table_[index];
    e.next = 0;
    e.prev = list[1];
    if (list[1])
        table_[list[1]].next = (uint16_t)index;
    else
        list[0] = (uint16_t)index;
    list[1] = (uint16_t)index;
}

int PrintQueue::AddEntry(const QueueRecordHeader* header) {
    EnterCriticalSection(&lock_);
    int index = 0;
    if (nextIndex_ < capacity_) {
        index = (int)nextIndex_++;
    } else if (cancelled_[0]) {
        index = cancelled_[0];
        UnlinkEntry(index, cancelled_);
    } else if (done_[0]) {
        index = done_[0];
        UnlinkEntry(index, done_);
    } else if (capacity_ + 100 <= 0xFFFF) {
        QueueEntry* grown = (QueueEntry*)realloc(table_, (capacity_ + 100) * sizeof(QueueEntry));
        if (grown) {
            memset(grown + capacity_, 0, 100 * sizeof(QueueEntry));
            table_ = grown;
            capacity_ += 100;
            index = (int)nextIndex_++;
        }
    }
    if (!index) {
        LeaveCriticalSection(&lock_);
        return 0;
    }
    QueueEntry& e = table_[index];
    uint16_t copies = (uint16_t)(header->nCopies > 0 ? header->nCopies : 0);
    e.state = 2;
    e.stream = (uint16_t)index;
    e.copiesWanted = e.copiesLeft = copies;
    e.copiesPrinted = 0;
    e.jobNumber = (uint16_t)++jobCounter_;
    AppendEntry(index, pending_);
    int job = e.jobNumber;
    LeaveCriticalSection(&lock_);
    struct {
        int index, job, copies;
        const wchar_t* name;
    } row = {index, job, copies, header->szName};
    SendMessageW(PmMainWindow(), WM_QUEUE_ADDROW, (WPARAM)&row, (LPARAM)this);
    return index;
}

QueueEntry PrintQueue::Entry(int index) {
    EnterCriticalSection(&lock_);
    QueueEntry e = {};
    if (index > 0 && (uint32_t)index < capacity_) e = table_[index];
    LeaveCriticalSection(&lock_);
    return e;
}

int PrintQueue::SetEntryState(int index, int state, BOOL notify) {
    EnterCriticalSection(&lock_);
    if (index <= 0 || (uint32_t)index >= capacity_) {
        LeaveCriticalSection(&lock_);
        return 0;
    }
    int previous = table_[index].state;
    if (state != 0) {
        table_[index].state = (uint16_t)state;
        ORV_DEBUG(L"Queue entry %d status changed to %s\n", index, StateText(state));
        if (previous == 3 && state != 3 && spooler_) ReleaseSemaphore(spooler_->hsemQueueEntries, 1, nullptr);
    }
    LeaveCriticalSection(&lock_);
    if (notify) PostMessageW(PmMainWindow(), WM_QUEUE_UPDATEROW, index, (LPARAM)this);
    return previous;
}

// Takes the lock for an entry that waits or is done; otherwise leaves it free.
QueueEntry* PrintQueue::LockWaitingOrDone(int index) {
    EnterCriticalSection(&lock_);
    if (index > 0 && (uint32_t)index < capacity_ && (table_[index].state == 1 || table_[index].state == 3))
        return &table_[index];
    LeaveCriticalSection(&lock_);
    return nullptr;
}

BOOL PrintQueue::AddCopies(int index, int n) {
    QueueEntry* entry = LockWaitingOrDone(index);
    if (!entry) return FALSE;
    QueueEntry& e = *entry;
    if (e.copiesWanted + n < e.copiesPrinted) n = e.copiesPrinted - e.copiesWanted;
    e.copiesWanted = (uint16_t)(e.copiesWanted + n);
    e.copiesLeft = (uint16_t)(e.copiesLeft + n);
    if (n > 0) {
        int was = e.state;
        e.state = 1;
        if (was == 3) {
            UnlinkEntry(index, done_);
            AppendEntry(index, pending_);
            if (spooler_) ReleaseSemaphore(spooler_->hsemQueueEntries, 1, nullptr);
        }
    }
    LeaveCriticalSection(&lock_);
    PostMessageW(PmMainWindow(), WM_QUEUE_UPDATEROW, index, (LPARAM)this);
    return TRUE;
}

BOOL PrintQueue::CancelEntry(int index) {
    QueueEntry* entry = LockWaitingOrDone(index);
    if (!entry) return FALSE;
    QueueEntry& e = *entry;
    UnlinkEntry(index, e.state == 1 ? pending_ : done_);
    AppendEntry(index, cancelled_);
    LeaveCriticalSection(&lock_);
    SendMessageW(PmMainWindow(), WM_QUEUE_DELETEROW, index, (LPARAM)this);
    SetEntryState(index, 8, FALSE);
    return TRUE;
}

BOOL PrintQueue::MarkEntryDone(int index) {
    EnterCriticalSection(&lock_);
    BOOL changed = FALSE;
    if (index > 0 && (uint32_t)index < capacity_ && table_[index].state != 3) {
        UnlinkEntry(index, pending_);
        AppendEntry(index, done_);
        table_[index].state = 3;
        changed = TRUE;
    }
    LeaveCriticalSection(&lock_);
    return changed;
}

void PrintQueue::CopyPrinted(int index) {
    EnterCriticalSection(&lock_);
    if (index > 0 && (uint32_t)index < capacity_) {
        QueueEntry& e = table_[index];
        ++e.copiesPrinted;
        if (e.copiesPrinted == e.copiesWanted) MarkEntryDone(index);
    }
    LeaveCriticalSection(&lock_);
    PostMessageW(PmMainWindow(), WM_QUEUE_UPDATEROW, index, (LPARAM)this);
}

int PrintQueue::AdjustCopiesLeft(int index, int delta) {
    EnterCriticalSection(&lock_);
    int left = 0;
    if (index > 0 && (uint32_t)index < capacity_) {
        table_[index].copiesLeft = (uint16_t)(table_[index].copiesLeft + delta);
        left = table_[index].copiesLeft;
    }
    LeaveCriticalSection(&lock_);
    return left;
}

int PrintQueue::FindNextEntry() {
    EnterCriticalSection(&lock_);
    int found = 0;
    for (int i = pending_[0]; i; i = table_[i].next) {
        if (table_[i].copiesLeft > 0 && table_[i].state == 1) {
            found = i;
            break;
        }
    }
    LeaveCriticalSection(&lock_);
    return found;
}

// ---------------------------------------------------------------- queue-wide

void PrintQueue::SetQueueFlags(DWORD bits, BOOL set) {
    LONG before = flags_;
    if (bits) {
        if (set)
            InterlockedOr(&flags_, (LONG)bits);
        else
            InterlockedAnd(&flags_, ~(LONG)bits);
    }
    if (bits == 0 || (before == 0 && flags_ != 0)) SendMessageW(PmMainWindow(), WM_QUEUE_ACTIVITY, 0, (LPARAM)this);
}

BOOL PrintQueue::TestQueueFlags(DWORD mask) {
    if (mask == 0) return flags_ == 0;
    return (flags_ & (LONG)mask) != 0;
}

wchar_t* PrintQueue::GetDisplayName(wchar_t* buffer) {
    _snwprintf(buffer, 127, L"%s, %s", GetPrinterNameString(model_), port_);
    buffer[127] = 0;
    return buffer;
}

BOOL PrintQueue::IsLabelTypeChanged(const wchar_t* desc) {
    if (!labelType_[0]) return FALSE;
    if (desc && wcscmp(desc, labelType_) == 0) return FALSE;
    return TRUE;
}

void PrintQueue::UpdateLabelType(const wchar_t* desc) {
    if (!desc || wcscmp(desc, labelType_) == 0) return;
    wchar_t name[128], key[300];
    GetDisplayName(name);
    _snwprintf(key, 300, L"%s%s", kLegacyKey, name);
    SetKdiConfigString(nullptr, key, L"Label Type", desc);
    CopyText(labelType_, 80, desc);
}

void PrintQueue::ResetQueue() {
    if (TestQueueFlags(0x1) && spooler_) spooler_->RequestAbort();
    StopSpooler();
    EnterCriticalSection(&lock_);
    cancelled_[0] = cancelled_[1] = pending_[0] = pending_[1] = done_[0] = done_[1] = 0;
    jobCounter_ = 0;
    nextIndex_ = 1;
    flags_ = 0;
    if (list_) SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
    LeaveCriticalSection(&lock_);
    StartSpooler();
}

void PrintQueue::ResetQueueAfterError() {
    if (TestQueueFlags(0x1) && spooler_) {
        HCURSOR old = SetCursor(LoadCursorW(nullptr, (LPCWSTR)IDC_WAIT));
        spooler_->RequestAbort();
        for (int i = 0; i < 10 && TestQueueFlags(0x1); ++i) Sleep(500);
        SetCursor(old);
    }
    StopSpooler();
    EnterCriticalSection(&lock_);
    for (int i = pending_[0]; i;) {
        int next = table_[i].next;
        if (table_[i].copiesPrinted != table_[i].copiesWanted) {
            UnlinkEntry(i, pending_);
            AppendEntry(i, cancelled_);
            table_[i].state = 8;
            PostMessageW(PmMainWindow(), WM_QUEUE_UPDATEROW, i, (LPARAM)this);
        }
        i = next;
    }
    LeaveCriticalSection(&lock_);
    StartSpooler();
    SetQueueFlags(0x1, FALSE);
    SetQueueFlags(0, FALSE);
}

// ---------------------------------------------------------------- list window

BOOL PrintQueue::CreateListWindow() {
    RECT rc;
    GetClientRect(PmMainWindow(), &rc);
    list_ = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_EDITLABELS, 0, 0,
                            rc.right, rc.bottom, PmMainWindow(), (HMENU)301, GetModuleHandleW(nullptr), nullptr);
    if (!list_) return FALSE;
    extern HIMAGELIST PmImageList();
    SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)PmImageList());
    const int strings[4] = {8006, 8007, 8008, 8009};
    const int widths[4] = {200, 60, 160, 60};
    for (int i = 0; i < 4; ++i) {
        wchar_t text[128];
        CopyText(text, 128, GetResourceString(strings[i]));
        LVCOLUMNW col = {};
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        col.fmt = LVCFMT_LEFT;
        col.cx = widths[i];
        col.pszText = text;
        col.iSubItem = i;
        if (SendMessageW(list_, LVM_INSERTCOLUMNW, i, (LPARAM)&col) < 0) ORV_ERROR(L"ListView_InsertColumn() error.\n");
    }
    return TRUE;
}

void PrintQueue::ShowListWindow(BOOL show) {
    if (list_) ShowWindow(list_, show ? SW_SHOW : SW_HIDE);
}

void PrintQueue::ResizeListWindow() {
    RECT rc;
    GetClientRect(PmMainWindow(), &rc);
    if (list_) MoveWindow(list_, 0, 0, rc.right, rc.bottom, TRUE);
}

static int FindRow(HWND list, int index) {
    LVFINDINFOW find = {};
    find.flags = LVFI_PARAM;
    find.lParam = index;
    return (int)SendMessageW(list, LVM_FINDITEMW, (WPARAM)-1, (LPARAM)&find);
}

static void SetCell(HWND list, int row, int column, const wchar_t* text) {
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = (wchar_t*)text;
    SendMessageW(list, LVM_SETITEMTEXTW, row, (LPARAM)&item);
}

void PrintQueue::AddRow(int index, int jobNumber, int copies, const wchar_t* name) {
    if (!list_) return;
    int old = FindRow(list_, index);
    if (old >= 0) SendMessageW(list_, LVM_DELETEITEM, old, 0);
    wchar_t text[41];
    CopyText(text, 41, name);
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = (int)SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0);
    item.pszText = text;
    item.iImage = 1;
    item.lParam = index;
    int row = (int)SendMessageW(list_, LVM_INSERTITEMW, 0, (LPARAM)&item);
    if (row < 0) return;
    wchar_t cell[64];
    _snwprintf(cell, 64, L"0/%d", copies);
    SetCell(list_, row, 1, cell);
    SetCell(list_, row, 2, GetResourceString(8020));
    _snwprintf(cell, 64, L"%d", jobNumber);
    SetCell(list_, row, 3, cell);
    SendMessageW(list_, LVM_ENSUREVISIBLE, row, FALSE);
}

void PrintQueue::UpdateRow(int index) {
    if (!list_) return;
    QueueEntry e = Entry(index);
    int row = FindRow(list_, index);
    if (row < 0) return;
    LVITEMW item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iImage = e.state;
    SendMessageW(list_, LVM_SETITEMW, 0, (LPARAM)&item);
    wchar_t cell[64];
    _snwprintf(cell, 64, L"%d/%d", e.copiesPrinted, e.copiesWanted);
    SetCell(list_, row, 1, cell);
    wchar_t state[128];
    CopyText(state, 128, StateText(e.state));
    SetCell(list_, row, 2, state);
    SendMessageW(list_, LVM_ENSUREVISIBLE, row, FALSE);
}

void PrintQueue::DeleteRow(int index) {
    if (!list_) return;
    int row = FindRow(list_, index);
    if (row >= 0) SendMessageW(list_, LVM_DELETEITEM, row, 0);
}

int PrintQueue::GetSelectedEntry() {
    if (!list_) return 0;
    int row = (int)SendMessageW(list_, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    if (row < 0) return 0;
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    SendMessageW(list_, LVM_GETITEMW, 0, (LPARAM)&item);
    return (int)item.lParam;
}

// ---------------------------------------------------------------- error box

INT_PTR CALLBACK PrintQueue::MsgBoxDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            PrintQueue* q = (PrintQueue*)lp;
            SetWindowLongPtrW(dlg, DWLP_USER, (LONG_PTR)q);
            wchar_t name[128];
            SetWindowTextW(dlg, q->GetDisplayName(name));
            SetDlgItemTextW(dlg, 1, GetResourceString(8012));
            RECT work, rc;
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
            GetWindowRect(dlg, &rc);
            int w = rc.right - rc.left, h = rc.bottom - rc.top;
            SetWindowPos(dlg, HWND_TOPMOST, work.left + (work.right - work.left - w) / 2,
                         work.top + (work.bottom - work.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wp) == 1 || LOWORD(wp) == 2) {
                PrintQueue* q = (PrintQueue*)GetWindowLongPtrW(dlg, DWLP_USER);
                ShowWindow(dlg, SW_HIDE);
                PostMessageW(PmMainWindow(), WM_QUEUE_RESET, 0, (LPARAM)q);
                return TRUE;
            }
            break;
    }
    return FALSE;
}

void PrintQueue::SetErrorBoxText(const wchar_t* text, BOOL show) {
    ORV_DEBUG(L"SetErrorBoxText: '%s' (show=%d)\n", text ? text : L"", show);
    if (!errorBox_) return;
    SetDlgItemTextW(errorBox_, 101, text ? text : L"");
    ShowWindow(errorBox_, show ? SW_SHOWNOACTIVATE : SW_HIDE);
    if (show) SetForegroundWindow(errorBox_);
}
