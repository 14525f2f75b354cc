// The two threads of a queue: the queue thread reads jobs back from the
// queue file, the I/O thread writes them to the port and watches the printer.
#include "Orvpm.h"
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "OrvMessagePump.h"
#include "OrvStrings.h"

namespace {

// A printer may stop taking the line for a while as it prints (XOFF, a full
// buffer): a copy's answer is awaited that much longer than the line takes
// before the copy is shown as not taken.
const DWORD kPrinterPauseMs = 10000;
// When the threads are stopped (a reset, the session's end), a copy written
// whole gets this long for its answer before it is cut; its answer coming
// behind the cut, while the port closes, still counts it printed.
const DWORD kLastAnswerMs = 1000;
// At a close, the line beyond its own time: what is not taken by then is
// given up.
const DWORD kCloseGraceMs = 1000;

}  // namespace

struct Spooler::ThreadArgs {
    std::shared_ptr<Spooler> spooler;
    std::shared_ptr<PrintQueue> queue;
};

Spooler::Spooler(PrintQueue* queue, uint32_t number) : queue_(queue), number_(number) {
    hsemQueueEntries_.reset(CreateSemaphoreW(nullptr, 0, 10000, nullptr));
    hsemBufferReady_.reset(CreateSemaphoreW(nullptr, 0, 10000, nullptr));
    hsemBufferAccepted_.reset(CreateSemaphoreW(nullptr, 0, 10000, nullptr));
    stopEvent_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

std::shared_ptr<Spooler> Spooler::Start(const std::shared_ptr<PrintQueue>& queue, uint32_t number) {
    std::shared_ptr<Spooler> s(new Spooler(queue.get(), number));
    if (s->hsemQueueEntries_ && s->hsemBufferReady_ && s->hsemBufferAccepted_ && s->stopEvent_) {
        // Each thread holds the spooler and the queue until it ends.
        auto start = [&](LPTHREAD_START_ROUTINE body, orv::UniqueKernel* handle, DWORD* id) {
            ThreadArgs* args = new ThreadArgs{s, queue};
            handle->reset(CreateThread(nullptr, 0, body, args, 0, id));
            if (!*handle) delete args;
            Sleep(10);
        };
        start(QueueThreadThunk, &s->queueThread_, &s->queueThreadId_);
        start(IOThreadThunk, &s->ioThread_, &s->ioThreadId_);
        s->initialised_ = s->queueThread_ && s->ioThread_;
    }
    ORV_DEBUG(L"Spooler initialized%s\n", s->initialised_ ? L"" : L" - NOT!");
    return s;
}

Spooler::~Spooler() { ClosePort(); }

void Spooler::EntriesChanged() { ReleaseSemaphore(hsemQueueEntries_.get(), 1, nullptr); }

namespace {

// Ends the message boxes a spooler thread waits in, so that it sees the stop.
BOOL CALLBACK CloseThreadBox(HWND window, LPARAM) {
    wchar_t cls[16];
    if (GetClassNameW(window, cls, 16) && wcscmp(cls, L"#32770") == 0) PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

// Waits for a thread while handling messages sent to this thread, since the
// spooler threads send to the main window, and DDE: a client's job is
// answered meanwhile, not once the wait is over (past its time-out).
BOOL WaitThread(HANDLE thread, DWORD threadId, DWORD ms) {
    DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms) return FALSE;
        DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, ms - elapsed < 100 ? ms - elapsed : 100,
                                            QS_SENDMESSAGE | QS_POSTMESSAGE);
        if (r == WAIT_OBJECT_0) return TRUE;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE)) {}
        orv::DispatchWaitingDde();
        EnumThreadWindows(threadId, CloseThreadBox, 0);
    }
}

}  // namespace

void Spooler::SignalStop() {
    stop_ = true;
    if (stopEvent_) SetEvent(stopEvent_.get());
}

BOOL Spooler::Stop() {
    SignalStop();
    // The threads end through the stop event. One that cannot end in time is
    // not killed: it keeps what it uses alive and ends by itself.
    bool ended = true;
    orv::UniqueKernel* threads[2] = {&queueThread_, &ioThread_};
    DWORD ids[2] = {queueThreadId_, ioThreadId_};
    const wchar_t* names[2] = {L"queue", L"I/O"};
    for (int i = 0; i < 2; ++i) {
        if (!*threads[i]) continue;
        if (!WaitThread(threads[i]->get(), ids[i], 3000)) {
            ORV_DEBUG(L"Timeout waiting for %s thread to terminate\n", names[i]);
            if (!WaitThread(threads[i]->get(), ids[i], 10000)) {
                ended = false;
                continue;
            }
        }
        threads[i]->reset();
    }
    return ended ? TRUE : FALSE;
}

DWORD WINAPI Spooler::QueueThreadThunk(void* p) {
    std::unique_ptr<ThreadArgs> args(static_cast<ThreadArgs*>(p));
    ORV_DEBUG(L"Queue thread started\n");
    {
        orv::ComInit com(COINIT_MULTITHREADED);
        args->spooler->QueueThread();
    }
    ORV_DEBUG(L"Queue thread ended\n");
    return 0;
}

DWORD WINAPI Spooler::IOThreadThunk(void* p) {
    std::unique_ptr<ThreadArgs> args(static_cast<ThreadArgs*>(p));
    ORV_DEBUG(L"I/O thread started\n");
    args->spooler->IOThread();
    ORV_DEBUG(L"I/O thread ended\n");
    return 0;
}

BOOL Spooler::StopWait(HANDLE other, DWORD ms) {
    HANDLE handles[2] = {stopEvent_.get(), other};
    DWORD r = WaitForMultipleObjects(2, handles, FALSE, ms);
    return r == WAIT_OBJECT_0 + 1 && !stop_;
}

BOOL Spooler::ReadJob(int entry, int buffer, QueueRecordHeader* header) {
    wchar_t name[128];
    queue_->GetDisplayName(name);
    QueueFile::Reader reader(&queue_->File());
    if (!reader.Open(entry, header)) {
        ORV_ERROR(L"OpenQueueRecord() error.\n");
        // Nothing was read, so there is no label type to compare: the job
        // cannot be read back.
        queue_->SetEntryState(number_, entry, EntryState::PrinterError, TRUE);
        ShowMessageBox(name, GetResourceString(IDS_PRINT_FAILED), MB_OK);
        return FALSE;
    }
    wcsncpy(szLabelDesc_, header->szDesc, 83);
    szLabelDesc_[83] = 0;
    if (queue_->IsLabelTypeChanged(*header)) {
        queue_->SetEntryState(number_, entry, EntryState::WrongLabel, TRUE);
        // In the language of the program that printed, like the description.
        reader.ReadLanguage(header->cbRecSize, header->szLanguage);
        wchar_t text[512];
        ShowMessageBox(name, JobText(header->szLanguage, IDS_PM_LABEL_TYPE_CHANGED, header->szDesc, text, 512), MB_OK);
        if (stop_) return FALSE;
    }
    queue_->UpdateLabelType(*header);
    // The size comes from the file: never more than the stream holds.
    const DWORD need = header->cbRecSize;
    const uint64_t there = reader.Remaining();
    DWORD got = 0;
    if (need > 0 && need <= there && need <= kQueueMaxRecord) {
        std::vector<BYTE>& into = buffers_[buffer];
        if (into.size() < need) into.resize(need);
        got = reader.Read(into.data(), need);
    }
    if (need == 0 || got < need) {
        ORV_ERROR(L"pQueue->ReadQueue() failed: ulBytesRead = %d, lh.cbRecSize = %d\n", (int)got, (int)need);
        queue_->SetEntryState(number_, entry, EntryState::PrinterError, TRUE);
        reader.Close();
        ShowMessageBox(name, GetResourceString(IDS_PRINT_FAILED), MB_OK);
        return FALSE;
    }
    if (!reader.Close()) ORV_ERROR(L"CloseQueueRecord() failed!\n");
    return TRUE;
}

void Spooler::QueueThread() {
    while (!stop_) {
        HANDLE handles[2] = {stopEvent_.get(), hsemQueueEntries_.get()};
        WaitForMultipleObjects(2, handles, FALSE, 2000);
        if (stop_) break;
        int entry = queue_->Entries().FindNext(number_);
        if (!entry) {
            queue_->SetQueueFlags(0, FALSE);
            continue;
        }
        // The other buffer: the I/O thread may still write the last copy of
        // the previous job from this one.
        const int next = current_ ^ 1;
        QueueRecordHeader header = {};
        if (!ReadJob(entry, next, &header)) continue;
        hoBuffer_ = buffers_[next].data();
        hoCount_ = header.cbRecSize;
        hoHandshake_ = header.nHandshake;
        hoEntry_ = entry;
        hoSpeed_ = PortSpeedForJob(header.nSpeed, queue_->Model());
        // Each copy is counted out of the entry before the I/O thread gets
        // it: a cancel in between stops the next copy, and the entry is not
        // taken for another job while a copy of it is out.
        while (!stop_ && queue_->Entries().TakeCopy(number_, entry)) {
            current_ = next;
            ReleaseSemaphore(hsemBufferReady_.get(), 1, nullptr);
            if (!StopWait(hsemBufferAccepted_.get(), INFINITE)) break;
        }
    }
}

BOOL Spooler::WaitBuffer(DWORD ms) {
    HANDLE handles[2] = {stopEvent_.get(), hsemBufferReady_.get()};
    DWORD r = WaitForMultipleObjects(2, handles, FALSE, ms);
    if (r == WAIT_TIMEOUT) {
        ORV_DEBUG(L"Timeout waiting for hsemBufferReady\n");
        return FALSE;
    }
    if (stop_ || r != WAIT_OBJECT_0 + 1) return FALSE;
    writePos_ = copyStart_ = hoBuffer_;
    dwOutBytesLeft_ = hoCount_;
    entry_ = hoEntry_;
    dropped_ = false;
    receiptAsked_ = false;
    ReleaseSemaphore(hsemBufferAccepted_.get(), 1, nullptr);
    return TRUE;
}

void Spooler::WriteFailed() {
    // A port that keeps refusing data is shown as a printer error and
    // retried at a slowing pace instead of at full speed.
    ++writeFailures_;
    if (writeFailures_ == 5) {
        savedState_ = queue_->SetEntryState(number_, entry_, EntryState::PrinterError, TRUE);
        queue_->SetErrorBoxText(GetFormattedResourceString(IDS_PM_PORT_NOT_OPENED, queue_->Port()), TRUE);
    }
    DWORD pause = writeFailures_ < 5 ? 50 : (writeFailures_ < 20 ? 500 : 2000);
    WaitForSingleObject(stopEvent_.get(), pause);
}

BOOL Spooler::WriteChunk(DWORD largest) {
    DWORD n = dwOutBytesLeft_ < largest ? dwOutBytesLeft_ : largest;
    DWORD written = 0;
    BOOL ok = port_ && port_->SendBytes(writePos_, n, &written);
    if (ok && written > 0) {
        if (written > n) written = n;
        writePos_ += written;
        dwOutBytesLeft_ -= written;
        unconfirmed_ += written;
        afterAsked_ += written;
        if (writeFailures_ >= 5) {
            queue_->SetEntryState(number_, entry_,
                                  savedState_ != EntryState::Unused ? savedState_ : EntryState::Printing, TRUE);
            queue_->SetErrorBoxText(L"", FALSE);
        }
        writeFailures_ = 0;
        return TRUE;
    }
    WriteFailed();
    return FALSE;
}

BOOL Spooler::OpenPort(DWORD* error) {
    if (port_) return TRUE;
    PortSettings s = {};
    wcsncpy(s.port, queue_->Port(), 127);
    s.portType = queue_->GetPortType();
    s.model = queue_->Model();
    s.speed = hoSpeed_;
    s.handshake = hoHandshake_;
    s.errorStatus = &dwErrorStatus_;
    switch (s.portType) {
        case PORT_COM: port_ = CreateSerialInterface(s); break;
        case PORT_LPT: port_ = CreateParallelInterface(s); break;
        case PORT_USB: port_ = CreateUsbInterface(s); break;
        default: port_ = CreateNetworkInterface(s); break;
    }
    portSpeed_ = s.speed > 0 ? s.speed : 9600;
    noReceipts_ = false;
    receiptsOwed_ = 0;
    unconfirmed_ = afterAsked_ = 0;
    DWORD e = 0;
    portOpen_ = port_ && port_->OpenORV(&e);
    if (error) *error = e;
    if (!portOpen_) {
        ORV_ERROR(L"OpenORV error %d: port='%s', model=%d \n", (int)e, s.port, s.model);
        port_.reset();
    }
    return portOpen_;
}

void Spooler::ClosePort() {
    if (!port_) return;
    // The port's own settings come back once the printer has what was sent:
    // under bytes still in the line, another speed garbles them.
    if (!noReceipts_ && unconfirmed_ > 0 && !WaitForPrinter(LineMs(unconfirmed_) + kCloseGraceMs))
        ORV_ERROR(L"%s: the printer has not taken the last %d bytes; they are given up\n", queue_->Port(),
                  (int)unconfirmed_);
    portOpen_ = false;
    port_->ClosePrinterPort();
    port_.reset();
}

DWORD Spooler::LineMs(DWORD bytes) const {
    // Ten bits a byte on the line.
    return (DWORD)((uint64_t)bytes * 10 * 1000 / (uint64_t)portSpeed_);
}

bool Spooler::AskReceipt() {
    if (noReceipts_) return true;
    const int answer = port_ ? port_->RequestReceipt() : kReceiptNotSent;
    if (answer == kNoReceipt) {
        noReceipts_ = true;
        unconfirmed_ = 0;
        return true;
    }
    if (answer == kReceiptNotSent) return false;
    receiptByte_ = answer;
    ++receiptsOwed_;
    unconfirmed_ += kProbeBytes;
    afterAsked_ = 0;
    return true;
}

void Spooler::ReceiptAnswered() {
    if (--receiptsOwed_ > 0) return;
    // The printer has everything up to the last request.
    unconfirmed_ = afterAsked_;
}

bool Spooler::WaitForPrinter(DWORD ms) {
    if (noReceipts_ || !port_) return true;
    const DWORD start = GetTickCount();
    for (;;) {
        if (receiptsOwed_ == 0) {
            if (unconfirmed_ == 0) return true;
            const bool behindCopy = copyStart_ && dwOutBytesLeft_ == 0 && !dropped_;
            if (!AskReceipt()) return false;
            if (noReceipts_) return true;
            if (behindCopy) receiptAsked_ = true;
        }
        if (GetTickCount() - start >= ms) return false;
        BYTE b;
        // Each read waits a little (the port's read time-out) when nothing came.
        if (ReadORV(&b)) ProcessStatusByte(b);
    }
}

BOOL Spooler::ReadORV(BYTE* out) {
    if (cbReadBuffer_ == 0) {
        DWORD got = 0;
        if (port_ && port_->ReceiveBytes(readBuffer_, sizeof readBuffer_, &got) && got <= sizeof readBuffer_)
            cbReadBuffer_ = got;
        readIndex_ = 0;
        return FALSE;
    }
    *out = readBuffer_[readIndex_++];
    --cbReadBuffer_;
    return TRUE;
}

namespace {

// Status bits, lowest first, with the error text each one shows.
struct StatusBit {
    BYTE bit;
    int text;
};
const StatusBit kStatusBits[] = {{0x01, IDS_PM_LOAD_LABELS},
                                 {0x02, IDS_PM_LABELS_JAMMED},
                                 {0x04, IDS_PM_OFFLINE},
                                 {0x08, IDS_PM_PRINTER_REPORTS_ERROR},
                                 {0x20, IDS_PM_COVER_OPEN}};
const BYTE kXon = 0x11, kXoff = 0x13, kStatusMark = 0x40, kOutOfLabels = 0x01;

}  // namespace

BOOL Spooler::ProcessStatusByte(BYTE b) {
    if (receiptsOwed_ > 0 && b == receiptByte_) {
        ReceiptAnswered();
        return FALSE;
    }
    if (b == kXon || b == kXoff || (b & 0x80)) return FALSE;
    if (!(b & kStatusMark)) {
        lastAnswer_ = b;
        return FALSE;
    }
    if (b == lastStatus_) return FALSE;
    lastStatus_ = b;
    DWORD status = 0;
    const wchar_t* text = L"";
    wchar_t formatted[400];
    for (const StatusBit& s : kStatusBits) {
        if (!(b & s.bit)) continue;
        status = s.bit;
        text = s.bit == kOutOfLabels ? GetFormattedResourceStringEx(s.text, formatted, 400, szLabelDesc_)
                                     : GetResourceString(s.text);
        break;
    }
    if (status == dwErrorStatus_) return FALSE;
    wcsncpy(errorText_, text, 399);
    errorText_[399] = 0;
    const EntryState errorState = status == kOutOfLabels ? EntryState::OutOfLabels : EntryState::PrinterError;
    if (dwErrorStatus_ == 0)
        savedState_ = queue_->SetEntryState(number_, entry_, errorState, TRUE);
    else if (status == 0)
        queue_->SetEntryState(number_, entry_, savedState_, TRUE);
    else
        queue_->SetEntryState(number_, entry_, errorState, TRUE);
    dwErrorStatus_ = status;
    return TRUE;
}

void Spooler::DisplayPrinterError() {
    ORV_ERROR(L"DisplayPrinterError: dwErrorStatus == %d\n", (int)dwErrorStatus_.load());
    queue_->SetErrorBoxText(errorText_, dwErrorStatus_ != 0);
    while (dwErrorStatus_ != 0 && !stop_ && !abort_) {
        // A job cancelled meanwhile sends no more; the printer's error stays
        // until the printer reports it cleared.
        DropCancelledCopy();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        WaitForSingleObject(stopEvent_.get(), 500);
        BYTE b;
        while (ReadORV(&b)) {
            if (ProcessStatusByte(b)) queue_->SetErrorBoxText(errorText_, dwErrorStatus_ != 0);
        }
    }
}

void Spooler::AbortLabel() {
    ORV_DEBUG(L"Spooler::AbortLabel() called\n");
    if (!port_) return;
    port_->AbortLabel();
    // The port dropped what it held, requests and answers too: the abort
    // packet is what is on its way now.
    receiptsOwed_ = 0;
    unconfirmed_ = afterAsked_ = noReceipts_ ? 0 : kAbortPacketBytes;
}

void Spooler::DrainStatus() {
    BYTE b;
    while (ReadORV(&b)) {
        if (ProcessStatusByte(b)) DisplayPrinterError();
    }
}

bool Spooler::DropCancelledCopy() {
    if (!copyStart_ || dropped_ || !queue_->EntryCancelled(entry_)) return false;
    ORV_INFO(L"Queue entry %d cancelled while printing\n", entry_);
    aborted_ = writePos_ != copyStart_;
    if (aborted_) AbortLabel();
    dwOutBytesLeft_ = 0;
    dropped_ = true;
    return true;
}

bool Spooler::CopyReceived() const {
    return copyStart_ && dwOutBytesLeft_ == 0 && !dropped_ && (Received() || noReceipts_) && dwErrorStatus_ == 0;
}

void Spooler::AwaitReceipt() {
    if (!receiptAsked_) {
        if (!AskReceipt()) {
            WriteFailed();
            return;
        }
        receiptAsked_ = true;
        if (noReceipts_) return;
        askedAt_ = GetTickCount();
        // The bytes still in the line at the port's speed, and the pauses a
        // printer makes while it prints.
        receiptWaitMs_ = LineMs(unconfirmed_) + kPrinterPauseMs;
        return;
    }
    if (stalled_ || GetTickCount() - askedAt_ < receiptWaitMs_) return;
    // The printer holds the rest: the copy is not printed, and says so until
    // the printer answers (or the user cancels the job or resets the queue).
    ORV_ERROR(L"%s: no answer from the printer %d ms after the last byte of queue entry %d\n", queue_->Port(),
              (int)receiptWaitMs_, entry_);
    stalled_ = true;
    stallState_ = queue_->SetEntryState(number_, entry_, EntryState::PrinterError, TRUE);
    queue_->SetErrorBoxText(GetResourceString(IDS_PM_LABEL_NOT_TAKEN), TRUE, true);
}

void Spooler::EndStall() {
    if (!stalled_) return;
    stalled_ = false;
    if (!dropped_)
        queue_->SetEntryState(number_, entry_, stallState_ != EntryState::Unused ? stallState_ : EntryState::Printing,
                              TRUE);
    queue_->SetErrorBoxText(L"", FALSE);
}

void Spooler::EndCopyInHand() {
    // A copy written whole gets a moment for the printer's answer.
    if (copyStart_ && dwOutBytesLeft_ == 0 && !dropped_ && !Received()) WaitForPrinter(kLastAnswerMs);
    if (!CopyReceived() && abort_ && copyStart_) {
        // A copy written whole whose answer has not come may be with the
        // printer all the same (a printer answers once the label is out): it
        // reads the request behind the copy before the cut and answers that
        // first, unless the port dropped the request with what it held.
        const bool answerOwed = dwOutBytesLeft_ == 0 && !dropped_ && receiptAsked_ && receiptsOwed_ > 0;
        AbortLabel();
        if (answerOwed) receiptsOwed_ = 1;
    }
    // The port closes once the printer has what was sent: the answer for a
    // copy written whole that comes meanwhile, behind a cut too, counts it
    // printed (printed again at the next start, it would print twice).
    ClosePort();
    if (CopyReceived()) CountCopy();
}

void Spooler::CountCopy() {
    EndStall();
    if (dropped_)
        queue_->CopyDropped(number_, entry_);
    else
        queue_->CopyPrinted(number_, entry_);
    copyStart_ = nullptr;  // no copy in hand until the next buffer
    dropped_ = false;
}

void Spooler::IOThread() {
    while (!stop_) {
        if (!portOpen_) {
            if (!WaitBuffer(2000)) continue;
            if (checkFailed_) continue;
            // A copy of a job cancelled since it was handed over is given up
            // here: the port is not opened nor the printer checked for it.
            if (queue_->EntryCancelled(entry_)) {
                ORV_INFO(L"Queue entry %d cancelled: its copy is not sent\n", entry_);
                queue_->CopyDropped(number_, entry_);
                copyStart_ = nullptr;
                continue;
            }
            ORV_DEBUG(L"Checking printer...\n");
            wchar_t name[128];
            queue_->GetDisplayName(name);
            if (!OpenPort(nullptr)) {
                ShowMessageBox(name, GetFormattedResourceString(IDS_PM_PORT_NOT_OPENED, queue_->Port()), MB_OK);
                PostMessageW(PmMainWindow(), WM_QUEUE_RESET, 0, (LPARAM)queue_);
                checkFailed_ = TRUE;
                continue;
            }
            if (!port_->CheckPrinter()) {
                PostMessageW(PmMainWindow(), WM_QUEUE_RESET, 0, (LPARAM)queue_);
                ClosePort();
                checkFailed_ = TRUE;
                continue;
            }
            ORV_INFO(L"%s port opened.\n", queue_->Port());
            queue_->SetQueueFlags(QUEUE_BUSY, TRUE);
            queue_->SetEntryState(number_, entry_, EntryState::Printing, TRUE);
            port_->RequestStatus();
        }
        if (abort_) {
            EndCopyInHand();
            queue_->SetQueueFlags(QUEUE_BUSY, FALSE);
            return;
        }
        DropCancelledCopy();
        if (dwOutBytesLeft_ > 0) {
            WriteChunk(queue_->GetPortType() == PORT_USB ? 2048 : 100);
        } else if (copyStart_ && !dropped_ && !Received() && !noReceipts_) {
            // Written: printed once the printer has it (its answer is read
            // with the status bytes below).
            AwaitReceipt();
        } else {
            port_->OnBufferEmpty();
            ORV_DEBUG(L"Out buffer is empty\n");
            DrainStatus();
            // A copy cut short by a stop or an abort is not counted.
            if ((stop_ || abort_) && !CopyReceived()) continue;
            CountCopy();
            if (stop_ || abort_) continue;
            if (aborted_) {
                // The printer ended the label (out of labels it was reset):
                // the next job opens the port and checks the printer again.
                aborted_ = false;
                ClosePort();
                queue_->SetQueueFlags(QUEUE_BUSY, FALSE);
                continue;
            }
            if (!WaitBuffer(2000)) {
                ClosePort();
                queue_->SetQueueFlags(QUEUE_BUSY, FALSE);
                continue;
            }
            queue_->SetQueueFlags(QUEUE_BUSY, TRUE);
            queue_->SetEntryState(number_, entry_, EntryState::Printing, TRUE);
        }
        DrainStatus();
    }
    // Stopped between two writes.
    EndCopyInHand();
}
