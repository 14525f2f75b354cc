// The two threads of a queue: the queue thread reads jobs back from the
// queue file, the I/O thread writes them to the port and watches the printer.
#include "Orvpm.h"
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <initializer_list>

Spooler::Spooler(PrintQueue* queue)
    : hsemQueueEntries(nullptr),
      hsemBufferReady_(nullptr),
      hsemBufferAccepted_(nullptr),
      stopEvent_(nullptr),
      queueThread_(nullptr),
      ioThread_(nullptr),
      queueThreadId_(0),
      ioThreadId_(0),
      current_(0),
      initialised_(FALSE),
      stop_(FALSE),
      abort_(FALSE),
      portOpen_(FALSE),
      queue_(queue),
      hoEntry_(0),
      hoBuffer_(nullptr),
      hoCount_(0),
      hoSpeed_(9600),
      hoHandshake_(0),
      entry_(0),
      writePos_(nullptr),
      dwOutBytesLeft_(0),
      lastAnswer_(0),
      lastStatus_(0),
      dwErrorStatus_(0),
      savedState_(0),
      cbReadBuffer_(0),
      readIndex_(0),
      port_(nullptr),
      checkFailed_(FALSE),
      writeFailures_(0) {
    buffers_[0] = buffers_[1] = nullptr;
    bufferSize_[0] = bufferSize_[1] = 0;
    errorText_[0] = 0;
    szLabelDesc_[0] = 0;
    hsemQueueEntries = CreateSemaphoreW(nullptr, 0, 10000, nullptr);
    hsemBufferReady_ = CreateSemaphoreW(nullptr, 0, 10000, nullptr);
    hsemBufferAccepted_ = CreateSemaphoreW(nullptr, 0, 10000, nullptr);
    stopEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (hsemQueueEntries && hsemBufferReady_ && hsemBufferAccepted_ && stopEvent_) {
        queueThread_ = CreateThread(nullptr, 0, QueueThreadThunk, this, 0, &queueThreadId_);
        Sleep(10);
        ioThread_ = CreateThread(nullptr, 0, IOThreadThunk, this, 0, &ioThreadId_);
        Sleep(10);
        initialised_ = queueThread_ != nullptr && ioThread_ != nullptr;
    }
    ORV_DEBUG(L"Spooler initialized%s\n", initialised_ ? L"" : L" - NOT!");
}

Spooler::~Spooler() {}

namespace {

// Ends the message boxes a spooler thread waits in, so that it sees the stop.
BOOL CALLBACK CloseThreadBox(HWND window, LPARAM) {
    wchar_t cls[16];
    if (GetClassNameW(window, cls, 16) && wcscmp(cls, L"#32770") == 0) PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

// Waits for a thread while handling messages sent to this thread, since the
// spooler threads send to the main window.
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
        EnumThreadWindows(threadId, CloseThreadBox, 0);
    }
}

}  // namespace

BOOL Spooler::Stop() {
    stop_ = TRUE;
    if (stopEvent_) SetEvent(stopEvent_);
    // The threads end through the stop event; a thread that cannot end in
    // time is left to finish by itself rather than killed, and what it may
    // still touch is then left alone.
    bool ended = true;
    HANDLE* threads[2] = {&queueThread_, &ioThread_};
    DWORD ids[2] = {queueThreadId_, ioThreadId_};
    const wchar_t* names[2] = {L"queue", L"I/O"};
    for (int i = 0; i < 2; ++i) {
        if (!*threads[i]) continue;
        if (!WaitThread(*threads[i], ids[i], 3000)) {
            ORV_DEBUG(L"Timeout waiting for %s thread to terminate\n", names[i]);
            if (!WaitThread(*threads[i], ids[i], 10000)) {
                ended = false;
                continue;
            }
        }
        CloseHandle(*threads[i]);
        *threads[i] = nullptr;
    }
    if (!ended) return FALSE;
    for (HANDLE* h : {&hsemQueueEntries, &hsemBufferReady_, &hsemBufferAccepted_, &stopEvent_}) {
        if (*h) CloseHandle(*h);
        *h = nullptr;
    }
    ClosePort();
    for (int i = 0; i < 2; ++i) {
        free(buffers_[i]);
        buffers_[i] = nullptr;
    }
    return TRUE;
}

DWORD WINAPI Spooler::QueueThreadThunk(void* self) {
    ORV_DEBUG(L"Queue thread started\n");
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ((Spooler*)self)->QueueThread();
    CoUninitialize();
    ORV_DEBUG(L"Queue thread ended\n");
    return 0;
}

DWORD WINAPI Spooler::IOThreadThunk(void* self) {
    ORV_DEBUG(L"I/O thread started\n");
    ((Spooler*)self)->IOThread();
    ORV_DEBUG(L"I/O thread ended\n");
    return 0;
}

BOOL Spooler::StopWait(HANDLE other, DWORD ms) {
    HANDLE handles[2] = {stopEvent_, other};
    DWORD r = WaitForMultipleObjects(2, handles, FALSE, ms);
    return r == WAIT_OBJECT_0 + 1 && !stop_;
}

void Spooler::QueueThread() {
    while (!stop_) {
        HANDLE handles[2] = {stopEvent_, hsemQueueEntries};
        WaitForMultipleObjects(2, handles, FALSE, 2000);
        if (stop_) break;
        int entry = queue_->FindNextEntry();
        if (!entry) {
            queue_->SetQueueFlags(0, FALSE);
            continue;
        }
        current_ ^= 1;
        QueueRecordHeader header = {};
        if (!queue_->OpenQueueRecord(entry, &header)) ORV_ERROR(L"OpenQueueRecord() error.\n");
        wcsncpy(szLabelDesc_, header.szDesc, 83);
        szLabelDesc_[83] = 0;
        wchar_t name[128];
        queue_->GetDisplayName(name);
        if (queue_->IsLabelTypeChanged(header.szDesc)) {
            queue_->SetEntryState(entry, 6, TRUE);
            ShowMessageBox(name, GetFormattedResourceString(8010, header.szDesc), MB_OK);
            if (stop_) break;
        }
        queue_->UpdateLabelType(header.szDesc);
        DWORD need = header.cbRecSize;
        if (bufferSize_[current_] < need || !buffers_[current_]) {
            BYTE* grown = (BYTE*)realloc(buffers_[current_], need ? need : 1);
            if (grown) {
                buffers_[current_] = grown;
                bufferSize_[current_] = need;
            }
        }
        DWORD got = bufferSize_[current_] >= need ? queue_->ReadQueue(buffers_[current_], need) : 0;
        if (got < need || need == 0) {
            ORV_ERROR(L"pQueue->ReadQueue() failed: ulBytesRead = %d, lh.cbRecSize = %d\n", (int)got, (int)need);
            queue_->SetEntryState(entry, 7, TRUE);
            queue_->CloseQueueRecord();
            ShowMessageBox(name, GetResourceString(100), MB_OK);
            continue;
        }
        if (!queue_->CloseQueueRecord()) ORV_ERROR(L"CloseQueueRecord() failed!\n");
        hoBuffer_ = buffers_[current_];
        hoCount_ = need;
        hoHandshake_ = header.nHandshake;
        hoEntry_ = entry;
        hoSpeed_ = PortSpeedForJob(header.nSpeed, queue_->Model());
        int copies = queue_->AdjustCopiesLeft(entry, 0);
        while (copies > 0 && !stop_) {
            ReleaseSemaphore(hsemBufferReady_, 1, nullptr);
            if (!StopWait(hsemBufferAccepted_, INFINITE)) break;
            copies = queue_->AdjustCopiesLeft(entry, -1);
        }
    }
}

BOOL Spooler::WaitBuffer(DWORD ms) {
    HANDLE handles[2] = {stopEvent_, hsemBufferReady_};
    DWORD r = WaitForMultipleObjects(2, handles, FALSE, ms);
    if (r == WAIT_TIMEOUT) {
        ORV_DEBUG(L"Timeout waiting for hsemBufferReady\n");
        return FALSE;
    }
    if (stop_ || r != WAIT_OBJECT_0 + 1) return FALSE;
    writePos_ = hoBuffer_;
    dwOutBytesLeft_ = hoCount_;
    entry_ = hoEntry_;
    ReleaseSemaphore(hsemBufferAccepted_, 1, nullptr);
    return TRUE;
}

void Spooler::WriteFailed() {
    // A port that keeps refusing data is shown as a printer error and
    // retried at a slowing pace instead of at full speed.
    ++writeFailures_;
    if (writeFailures_ == 5) {
        savedState_ = queue_->SetEntryState(entry_, 7, TRUE);
        queue_->SetErrorBoxText(GetFormattedResourceString(8036, queue_->Port()), TRUE);
    }
    DWORD pause = writeFailures_ < 5 ? 50 : (writeFailures_ < 20 ? 500 : 2000);
    WaitForSingleObject(stopEvent_, pause);
}

BOOL Spooler::WriteChunk(DWORD largest) {
    DWORD n = dwOutBytesLeft_ < largest ? dwOutBytesLeft_ : largest;
    DWORD written = 0;
    BOOL ok = port_ && port_->SendBytes(writePos_, n, &written);
    if (ok && written > 0) {
        if (written > n) written = n;
        writePos_ += written;
        dwOutBytesLeft_ -= written;
        if (writeFailures_ >= 5) {
            queue_->SetEntryState(entry_, savedState_ ? savedState_ : 4, TRUE);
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
    s.portType = queue_->PortType();
    s.model = queue_->Model();
    s.speed = hoSpeed_;
    s.handshake = hoHandshake_;
    s.errorStatus = &dwErrorStatus_;
    switch (s.portType) {
        case 1: port_ = CreateSerialInterface(s); break;
        case 2: port_ = CreateParallelInterface(s); break;
        case 4: port_ = CreateUsbInterface(s); break;
        default: port_ = CreateNetworkInterface(s); break;
    }
    DWORD e = 0;
    portOpen_ = port_ && port_->OpenORV(&e);
    if (error) *error = e;
    if (!portOpen_) {
        ORV_ERROR(L"OpenORV error %d: port='%s', model=%d \n", (int)e, s.port, s.model);
        delete port_;
        port_ = nullptr;
    }
    return portOpen_;
}

void Spooler::ClosePort() {
    if (!port_) return;
    portOpen_ = FALSE;
    port_->ClosePrinterPort();
    delete port_;
    port_ = nullptr;
}

BOOL Spooler::ReadORV(BYTE* out) {
    if (cbReadBuffer_ == 0) {
        DWORD got = 0;
        if (port_ && port_->ReceiveBytes(readBuffer_, sizeof readBuffer_, &got) && got <= 16) {
            cbReadBuffer_ = got;
        }
        readIndex_ = 0;
        return FALSE;
    }
    *out = readBuffer_[readIndex_++];
    --cbReadBuffer_;
    return TRUE;
}

BOOL Spooler::ProcessStatusByte(BYTE b) {
    if (b == 0x11 || b == 0x13 || (b & 0x80)) return FALSE;
    if (!(b & 0x40)) {
        lastAnswer_ = b;
        return FALSE;
    }
    if (b == lastStatus_) return FALSE;
    lastStatus_ = b;
    DWORD status = 0;
    const wchar_t* text = L"";
    wchar_t formatted[400];
    if (b & 0x01) {
        status = 0x01;
        text = GetFormattedResourceStringEx(8030, formatted, 400, szLabelDesc_);
    } else if (b & 0x02) {
        status = 0x02;
        text = GetResourceString(8031);
    } else if (b & 0x04) {
        status = 0x04;
        text = GetResourceString(8032);
    } else if (b & 0x08) {
        status = 0x08;
        text = GetResourceString(8033);
    } else if (b & 0x20) {
        status = 0x20;
        text = GetResourceString(8034);
    }
    if (status == dwErrorStatus_) return FALSE;
    wcsncpy(errorText_, text, 399);
    errorText_[399] = 0;
    int errorState = status == 0x01 ? 5 : 7;
    if (dwErrorStatus_ == 0) {
        savedState_ = queue_->SetEntryState(entry_, errorState, TRUE);
    } else if (status == 0) {
        queue_->SetEntryState(entry_, savedState_, TRUE);
    } else {
        queue_->SetEntryState(entry_, errorState, TRUE);
    }
    dwErrorStatus_ = status;
    return TRUE;
}

void Spooler::DisplayPrinterError() {
    ORV_ERROR(L"DisplayPrinterError: dwErrorStatus == %d\n", (int)dwErrorStatus_);
    queue_->SetErrorBoxText(errorText_, dwErrorStatus_ != 0);
    while (dwErrorStatus_ != 0 && !stop_ && !abort_) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        WaitForSingleObject(stopEvent_, 500);
        BYTE b;
        while (ReadORV(&b)) {
            if (ProcessStatusByte(b)) queue_->SetErrorBoxText(errorText_, dwErrorStatus_ != 0);
        }
    }
}

void Spooler::AbortLabel() {
    ORV_DEBUG(L"Spooler::AbortLabel() called\n");
    if (port_) port_->AbortLabel();
}

void Spooler::DrainStatus() {
    BYTE b;
    while (ReadORV(&b)) {
        if (ProcessStatusByte(b)) DisplayPrinterError();
    }
}

void Spooler::IOThread() {
    while (!stop_) {
        if (!portOpen_) {
            if (!WaitBuffer(2000)) continue;
            if (checkFailed_) continue;
            ORV_DEBUG(L"Checking printer...\n");
            wchar_t name[128];
            queue_->GetDisplayName(name);
            if (!OpenPort(nullptr)) {
                ShowMessageBox(name, GetFormattedResourceString(8036, queue_->Port()), MB_OK);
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
            queue_->SetQueueFlags(0x1, TRUE);
            queue_->SetEntryState(entry_, 4, TRUE);
            port_->RequestStatus();
        }
        if (abort_) {
            AbortLabel();
            ClosePort();
            queue_->SetQueueFlags(0x1, FALSE);
            return;
        }
        if (dwOutBytesLeft_ > 0) {
            WriteChunk(queue_->PortType() == 4 ? 2048 : 100);
        } else {
            port_->OnBufferEmpty();
            ORV_DEBUG(L"Out buffer is empty\n");
            DrainStatus();
            queue_->CopyPrinted(entry_);
            if (!WaitBuffer(2000)) {
                ClosePort();
                queue_->SetQueueFlags(0x1, FALSE);
                continue;
            }
            queue_->SetQueueFlags(0x1, TRUE);
            queue_->SetEntryState(entry_, 4, TRUE);
        }
        DrainStatus();
    }
    ClosePort();
}
