// One print queue: its entries, its compound file, its windows and its
// spooler, and the messages that keep the list window in step.
#include "Orvpm.h"
#include <commctrl.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>

#include "OrvMessagePump.h"

namespace {

const wchar_t kLegacyKey[] = L"Orvane Printer\\Installed Printers\\";
// Beside "Label Type" (the description, as earlier versions kept it): the
// label-type code, the same in every language.
const wchar_t kLabelTypeCodeValue[] = L"Label Type Code";

void CopyText(wchar_t* dst, size_t cch, const wchar_t* src) {
    wcsncpy(dst, src ? src : L"", cch - 1);
    dst[cch - 1] = 0;
}

// Waits while answering what other threads send to this one, since the
// spooler threads send to the main window, and DDE clients.
void PumpWait(DWORD ms) {
    const DWORD start = GetTickCount();
    for (DWORD elapsed = 0; elapsed < ms; elapsed = GetTickCount() - start) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_SENDMESSAGE | QS_POSTMESSAGE);
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        orv::DispatchWaitingDde();
    }
}

}  // namespace

PrintQueue::PrintQueue(const wchar_t* port, int model) : model_(model) {
    CopyText(port_, 128, port);
    bool known = true;
    portType_ = PortTypeOf(port_, &known);
    if (!known) ORV_ERROR(L"Unknown port: %s\n", port_);
    wchar_t key[300];
    LabelTypeKey(key, 300, L'\t');
    wchar_t value[XMLCONFIG_TEXT_CCH] = {};
    if (GetKdiConfigString(nullptr, key, L"Label Type", value)) CopyText(labelType_, 80, value);
    value[0] = 0;
    if (GetKdiConfigString(nullptr, key, kLabelTypeCodeValue, value)) CopyText(labelCode_, 20, value);
}

PrintQueue::~PrintQueue() = default;

void PrintQueue::Close() {
    StopSpooler();
    // The run accounts for its jobs: what is left (nothing, unless the
    // program could not go on) is listed, and the file no longer counts as
    // left by a run that did not end.
    if (file_.IsOpen()) (void)KeepUnfinished();  // a failure is logged
    view_.Destroy();
}

void PrintQueue::StopSpooler() {
    std::shared_ptr<Spooler> spooler = std::move(spooler_);
    if (!spooler) return;
    if (!spooler->Stop()) ORV_ERROR(L"Spooler threads did not end; left to end by themselves\n");
    // From here on nothing the old spooler reports changes an entry.
    entries_.NewSpooler();
}

void PrintQueue::StartSpooler() {
    wchar_t name[128];
    view_.CreateErrorBox(PmMainWindow(), (LPARAM)this, GetDisplayName(name));
    if (portType_ == PORT_NONE) return;
    spooler_ = Spooler::Start(shared_from_this(), entries_.NewSpooler());
    ORV_DEBUG(L"Spooler started for port type %d\n", (int)portType_);
    // Jobs taken over at the start wait already.
    if (spooler_ && entries_.HasWork()) spooler_->EntriesChanged();
}

BOOL PrintQueue::Create(int slot) {
    if (portType_ == PORT_NONE) {
        ORV_ERROR(L"Can't create queue -- invalid port: %s\n", port_);
        return FALSE;
    }
    if (entries_.Capacity() == 0) {
        ORV_ERROR(L"QueueList allocation failed!\n");
        return FALSE;
    }
    if (!view_.CreateList(PmMainWindow(), PmImageList())) {
        ORV_ERROR(L"CreateListWindow failed!\n");
        return FALSE;
    }
    const std::wstring path = QueueFilePath(slot);
    HRESULT hr = file_.Create(path.c_str(), port_, model_);
    if (FAILED(hr)) {
        ORV_ERROR(L"Open %s failed: error 0x%08X\n", path.c_str(), (unsigned)hr);
        return FALSE;
    }
    return TRUE;
}

BOOL PrintQueue::Adopt(int slot, const std::vector<LeftJob>& jobs) {
    if (portType_ == PORT_NONE || entries_.Capacity() == 0) return FALSE;
    std::vector<int> indexes;
    std::vector<int> numbers;
    for (const LeftJob& job : jobs) {
        EntryList::Taken taken = entries_.Take(job.header.nCopies);
        if (!taken.index) break;
        indexes.push_back(taken.index);
        numbers.push_back(taken.jobNumber);
    }
    const std::wstring path = QueueFilePath(slot);
    if (indexes.size() != jobs.size() || !view_.CreateList(PmMainWindow(), PmImageList()) ||
        FAILED(file_.Adopt(path.c_str(), port_, model_, jobs, indexes))) {
        entries_.Clear();
        view_.Destroy();
        return FALSE;
    }
    std::vector<QueueRow> rows;
    rows.reserve(jobs.size());
    for (size_t k = 0; k < jobs.size(); ++k) {
        entries_.Filed(indexes[k]);
        rows.push_back({indexes[k], numbers[k], static_cast<int>(entries_.Get(indexes[k]).copiesWanted),
                        jobs[k].header.szName});
    }
    view_.AddRows(rows);
    ORV_INFO(L"Queue file %s taken over with %d unfinished jobs\n", path.c_str(), (int)jobs.size());
    return TRUE;
}

// ---------------------------------------------------------------- filing

BOOL PrintQueue::BeginLabel(QueueRecordHeader* header) {
    if (file_.Filing()) return FALSE;
    EntryList::Taken taken = entries_.Take(header->nCopies);
    if (!taken.index) {
        ORV_ERROR(L"No queue entry for print job '%s': the table cannot grow\n", header->szName);
        return FALSE;
    }
    writeEntry_ = taken.index;
    writeJob_ = taken.jobNumber;
    if (file_.Begin(taken.index, *header)) return TRUE;
    entries_.NotFiled(taken.index);
    return FALSE;
}

DWORD PrintQueue::WriteQueue(const void* data, DWORD length) { return file_.Write(data, length); }

BOOL PrintQueue::EndLabel(QueueRecordHeader* header) {
    if (!file_.Filing()) return FALSE;
    if (!header) {
        file_.Abandon();
        entries_.NotFiled(writeEntry_);
        return FALSE;
    }
    // A job the file could not store is refused: it gets no row and is no
    // work for the close question or the idle exit.
    if (!file_.End(header)) {
        entries_.NotFiled(writeEntry_);
        return FALSE;
    }
    // Pending only now that the whole job is stored.
    if (!entries_.Filed(writeEntry_)) {
        ORV_ERROR(L"Queue entry %d was dropped while it was filed\n", writeEntry_);
        return FALSE;
    }
    QueueRow row = {writeEntry_, writeJob_, static_cast<int>(entries_.Get(writeEntry_).copiesWanted),
                    header->szName};
    SendMessageW(PmMainWindow(), WM_QUEUE_ADDROW, (WPARAM)&row, (LPARAM)this);
    ORV_DEBUG(L"Queue entry %d status changed to %s\n", writeEntry_, EntryStateText(EntryState::Waiting));
    if (spooler_) {
        spooler_->EntriesChanged();
        ORV_DEBUG(L"hsemQueueEntries released\n");
    }
    return TRUE;
}

// ---------------------------------------------------------------- entries

EntryState PrintQueue::SetEntryState(uint32_t spooler, int index, EntryState state, BOOL notify) {
    EntryState previous = EntryState::Unused;
    if (entries_.SetState(spooler, index, state, &previous))
        ORV_DEBUG(L"Queue entry %d status changed to %s\n", index, EntryStateText(state));
    if (notify) PostMessageW(PmMainWindow(), WM_QUEUE_UPDATEROW, index, (LPARAM)this);
    return previous;
}

BOOL PrintQueue::AddCopies(int index, int n) {
    bool leftDone = false;
    if (!entries_.AddCopies(index, n, &leftDone)) return FALSE;
    if (leftDone) file_.StoredCopies(index, static_cast<int>(entries_.Get(index).copiesLeft));
    // An entry that left Done is looked at again by the queue thread.
    if (n > 0 && spooler_) spooler_->EntriesChanged();
    PostMessageW(PmMainWindow(), WM_QUEUE_UPDATEROW, index, (LPARAM)this);
    return TRUE;
}

BOOL PrintQueue::CancelEntry(int index) {
    if (!entries_.Cancel(index)) return FALSE;
    file_.Finished(index);
    SendMessageW(PmMainWindow(), WM_QUEUE_DELETEROW, index, (LPARAM)this);
    ORV_DEBUG(L"Queue entry %d status changed to %s\n", index, EntryStateText(EntryState::Cancelled));
    return TRUE;
}

void PrintQueue::CopyPrinted(uint32_t spooler, int index) {
    if (entries_.CopyPrinted(spooler, index)) file_.Finished(index);
    PostMessageW(PmMainWindow(), WM_QUEUE_UPDATEROW, index, (LPARAM)this);
}

// ---------------------------------------------------------------- queue-wide

BOOL PrintQueue::HasWork() const { return flags_.load() != 0 || entries_.HasWork(); }

bool PrintQueue::KeepUnfinished() {
    UnfinishedJobs list;
    list.port = port_;
    list.model = model_;
    for (const EntryList::Unfinished& u : entries_.UnfinishedJobs())
        list.jobs.push_back({static_cast<uint16_t>(u.index), static_cast<uint16_t>(u.copies)});
    // Written when it differs from the list written last (none: an empty
    // one), which it replaces.
    const auto same = [](const UnfinishedJobs::Job& a, const UnfinishedJobs::Job& b) {
        return a.index == b.index && a.copies == b.copies;
    };
    if (listWritten_ && std::equal(list.jobs.begin(), list.jobs.end(), keptJobs_.begin(), keptJobs_.end(), same))
        return true;
    ORV_INFO(L"Keeping %d unfinished jobs of the queue on %s for the next start\n", (int)list.jobs.size(), port_);
    if (!file_.KeepUnfinished(list)) return false;
    keptJobs_ = std::move(list.jobs);
    listWritten_ = true;
    return true;
}

void PrintQueue::SignalSessionEnd() {
    if (!spooler_) return;
    // A copy half sent is ended at the printer; it prints whole next time.
    if (TestQueueFlags(QUEUE_BUSY)) spooler_->RequestAbort();
    spooler_->SignalStop();
}

void PrintQueue::SetQueueFlags(uint32_t bits, BOOL set) {
    uint32_t before = flags_.load();
    if (bits) before = set ? flags_.fetch_or(bits) : flags_.fetch_and(~bits);
    const uint32_t after = flags_.load();
    if (bits == 0 || (before == 0 && after != 0)) SendMessageW(PmMainWindow(), WM_QUEUE_ACTIVITY, 0, (LPARAM)this);
}

BOOL PrintQueue::TestQueueFlags(uint32_t mask) const {
    const uint32_t flags = flags_.load();
    return mask == 0 ? flags == 0 : (flags & mask) != 0;
}

wchar_t* PrintQueue::GetDisplayName(wchar_t* buffer) const {
    _snwprintf(buffer, 127, L"%s, %s", GetPrinterNameString(model_), port_);
    buffer[127] = 0;
    return buffer;
}

void PrintQueue::LabelTypeKey(wchar_t* key, size_t cch, wchar_t separator) const {
    wchar_t name[128];
    GetDisplayName(name);
    _snwprintf(key, cch - 1, L"%s%s", kLegacyKey, name);
    key[cch - 1] = 0;
    for (wchar_t* p = key; *p; ++p)
        if (*p == L'\\') *p = separator;
}

BOOL PrintQueue::IsLabelTypeChanged(const QueueRecordHeader& job) {
    orv::LockGuard hold(labelLock_);
    if (job.szLabelTypeCode[0] && labelCode_[0]) return _wcsicmp(job.szLabelTypeCode, labelCode_) != 0;
    if (!labelType_[0]) return FALSE;
    return wcscmp(job.szDesc, labelType_) != 0;
}

void PrintQueue::UpdateLabelType(const QueueRecordHeader& job) {
    bool code = false, desc = false;
    {
        orv::LockGuard hold(labelLock_);
        code = job.szLabelTypeCode[0] && _wcsicmp(job.szLabelTypeCode, labelCode_) != 0;
        // The description follows the language that printed: kept along with
        // a new type, or where there is no code to go by.
        desc = job.szDesc[0] && wcscmp(job.szDesc, labelType_) != 0 && (code || !job.szLabelTypeCode[0]);
        if (code) CopyText(labelCode_, 20, job.szLabelTypeCode);
        if (desc) CopyText(labelType_, 80, job.szDesc);
    }
    if (!code && !desc) return;
    wchar_t key[300];
    LabelTypeKey(key, 300, L'\\');
    if (code) SetKdiConfigString(nullptr, key, kLabelTypeCodeValue, job.szLabelTypeCode);
    if (desc) SetKdiConfigString(nullptr, key, L"Label Type", job.szDesc);
}

// A reset drops the jobs there are when it starts; the old threads change
// nothing from then on (their spooler's number is no longer the list's). A
// job that comes while they end (DDE is answered meanwhile) is the new
// spooler's.
void PrintQueue::ResetQueue() {
    if (TestQueueFlags(QUEUE_BUSY) && spooler_) spooler_->RequestAbort();
    entries_.NewSpooler();
    for (int list : {int(EntryListId::Pending), int(EntryListId::Done)})
        for (int i = entries_.Head(static_cast<EntryListId>(list)); i; i = entries_.Get(i).next) file_.Finished(i);
    entries_.Clear();
    view_.DeleteAllRows();
    StopSpooler();
    flags_ = 0;
    StartSpooler();
    if (spooler_ && entries_.HasWork()) spooler_->EntriesChanged();
}

void PrintQueue::ResetQueueAfterError() {
    const bool busy = TestQueueFlags(QUEUE_BUSY) && spooler_;
    if (busy) spooler_->RequestAbort();
    entries_.NewSpooler();
    for (int index : entries_.DropUnfinished()) {
        file_.Finished(index);
        PostMessageW(PmMainWindow(), WM_QUEUE_UPDATEROW, index, (LPARAM)this);
    }
    if (busy) {
        HCURSOR old = SetCursor(LoadCursorW(nullptr, (LPCWSTR)IDC_WAIT));
        for (int i = 0; i < 10 && TestQueueFlags(QUEUE_BUSY); ++i) PumpWait(500);
        SetCursor(old);
    }
    StopSpooler();
    StartSpooler();
    if (spooler_ && entries_.HasWork()) spooler_->EntriesChanged();
    SetQueueFlags(QUEUE_BUSY, FALSE);
    SetQueueFlags(0, FALSE);
}
