// The print manager: job intake, print queues, spooler threads and ports.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <stdint.h>
#include <string.h>
#include <orvutil.h>

#include <atomic>
#include <memory>
#include <vector>

#include "OrvHandle.h"
#include "OrvLock.h"
#include "PrintInfo.h"
#include "QueueEntries.h"
#include "QueueFile.h"
#include "QueueView.h"

// Messages from the queues and spooler threads to the main window; lParam is
// the queue.
enum {
    WM_QUEUE_ADDROW = WM_USER + 300,
    WM_QUEUE_UPDATEROW = WM_USER + 301,
    WM_QUEUE_DELETEROW = WM_USER + 302,
    WM_QUEUE_RESET = WM_USER + 303,
    WM_QUEUE_ACTIVITY = WM_USER + 304
};

// Intake result codes.
enum {
    PM_FILED = 0,
    PM_NO_DATA = 1102,
    PM_BAD_SIZE = 1103,
    PM_NO_QUEUE = 1106,
    PM_EMPTY_SLOT = 1107,
    PM_FILING_FAILED = 1108,
    PM_BAD_BLOCK = 1109,  // the block is short, inconsistent or names no port
    PM_CLOSING = 1110,    // the program is ending: the sender is to send it again
    PM_BUSY = 1111        // a question that may drop jobs is up, or the last session's jobs are
                          // being filed again: the sender is to send it again in a moment
};

enum { PM_DATA_OFFSET = 1068, PM_MAX_QUEUES = 4 };

// How a queue reaches its printer.
enum PortType : int32_t { PORT_NONE = 0, PORT_COM = 1, PORT_LPT = 2, PORT_NETWORK = 3, PORT_USB = 4 };

// Activity flags of a queue.
enum : uint32_t { QUEUE_BUSY = 0x1 };

// Checks a received job block before anything reads it: the record's size,
// that the bytes received cover the printer data, that the texts end inside
// their fields and that the port names a port. Returns 0 or a result code.
int ValidateJobBlock(const void* data, size_t size);
// The port text as a queue keys it ("ORVCOM1" is "COM1"), upper-cased.
void NormalisePort(const wchar_t* port, wchar_t* out, size_t cch);
// The port type a queue's port text names; other forms are network printers.
PortType PortTypeOf(const wchar_t* port, bool* known);
// The serial speed in baud for a job speed and a model.
int PortSpeedForJob(int jobSpeed, int model);
int BaudFromSpeedIndex(int index);

struct PortSettings {
    wchar_t port[128];
    PortType portType;
    int32_t model;
    int32_t speed;
    int32_t handshake;  // 1 hardware, 0 XON/XOFF
    // The spooler's printer error status (the abort packets read it).
    const std::atomic<DWORD>* errorStatus;
};

// Packets every port sends: the status request (serial, USB) and the abort
// packet, 103 zero bytes and an end byte.
const BYTE kStatusRequest[3] = {0x01, 0x00, 0x00};
enum { kAbortPacketBytes = 104 };
inline void AbortPacket(BYTE* packet, BYTE end) {
    memset(packet, 0, kAbortPacketBytes);
    packet[kAbortPacketBytes - 1] = end;
}
// The serial and USB abort packets end in 0x0F while the printer is out of
// labels, in 0x0C otherwise.
inline BYTE AbortEndByte(const PortSettings& s) {
    return (s.errorStatus && s.errorStatus->load() == 0x01) ? 0x0F : 0x0C;
}

// The probes of the serial printer check: current models answer 0xA5 with
// 0xC9, the old serial models (below model X) 0x02 with 0x21. A printer
// answers only once it has read everything sent before the probe.
const BYTE kProbe = 0xA5, kProbeAnswer = 0xC9;
const BYTE kProbeOld = 0x02, kProbeOldAnswer = 0x21;
enum { kProbeBytes = 5 };
// RequestReceipt: the port gets no such answer (a copy is sent once
// written), or the request could not be written.
enum { kNoReceipt = -1, kReceiptNotSent = -2 };

class PrinterInterface {
public:
    virtual BOOL SendBytes(const void* buffer, DWORD count, DWORD* written) = 0;
    virtual BOOL ReceiveBytes(void* buffer, DWORD count, DWORD* read) = 0;
    virtual BOOL OpenORV(DWORD* systemError) = 0;
    virtual BOOL CheckPrinter() = 0;
    // Gives up what is still unsent, then closes.
    virtual void ClosePrinterPort() = 0;
    virtual BOOL AbortLabel() = 0;
    virtual BOOL RequestStatus() = 0;
    virtual void OnBufferEmpty() = 0;
    // Asks the printer for an answer it gives once it has read all that was
    // sent before: the answer byte, kNoReceipt or kReceiptNotSent. Written
    // bytes may still wait in the line (a printer holding it with XOFF, the
    // port's buffer): only the answer says they have left the port.
    virtual int RequestReceipt() = 0;
    // Deleted through this base by the spooler.
    virtual ~PrinterInterface() {}
};

std::unique_ptr<PrinterInterface> CreateNetworkInterface(const PortSettings& s);
std::unique_ptr<PrinterInterface> CreateSerialInterface(const PortSettings& s);
std::unique_ptr<PrinterInterface> CreateParallelInterface(const PortSettings& s);
std::unique_ptr<PrinterInterface> CreateUsbInterface(const PortSettings& s);

// The serial printer check and speed negotiation.
BOOL CheckSerialPrinter(HANDLE port, int jobSpeed, int model);
int FindPrinterBaud(HANDLE port, BOOL longForm, int model);
BYTE ProbeComm(HANDLE port, BYTE command, int speed, BOOL longForm);
// FIFO of COM1 to COM4: 0 off, 1 on (saving the setting), -1 restore.
enum { FIFO_OFF = 0, FIFO_ON = 1, FIFO_RESTORE = -1 };
BOOL SetSerialFifo(const wchar_t* port, int mode, DWORD* saved);

// Program-wide services of the main module.
HWND PmMainWindow();
HIMAGELIST PmImageList();
int ShowMessageBox(const wchar_t* caption, const wchar_t* text, UINT flags);
// A box of the main window from a spooler thread: it stays above the window
// and comes forward with it, and leaves the window usable meanwhile.
int ShowOwnedMessageBox(const wchar_t* caption, const wchar_t* text, UINT flags);
// A text of the language module of `language` ("DEU"), formatted with one
// insert; the program's own language when that module is missing or none is
// given.
const wchar_t* JobText(const wchar_t* language, int id, const wchar_t* insert, wchar_t* out, size_t cch);
// The language a job block names behind its printer data ("DEU"), or an
// empty text.
void JobBlockLanguage(const void* data, size_t size, wchar_t language[4]);

class PrintQueue;

// The queue thread and the I/O thread of one queue. Each thread holds the
// spooler and its queue while it runs, so a thread that does not stop when
// asked never finds them freed; what such a thread still reports is ignored
// (its spooler number is no longer the entry list's).
class Spooler {
public:
    static std::shared_ptr<Spooler> Start(const std::shared_ptr<PrintQueue>& queue, uint32_t number);
    ~Spooler();
    // Ends both threads through the stop event; FALSE when one would not end
    // in time (it is then left to end by itself).
    BOOL Stop();
    // Tells both threads to end, without waiting for them.
    void SignalStop();
    void RequestAbort() { abort_ = true; }
    BOOL Initialised() const { return initialised_; }
    // One more filed entry or one that left Done.
    void EntriesChanged();

private:
    Spooler(PrintQueue* queue, uint32_t number);
    struct ThreadArgs;
    static DWORD WINAPI QueueThreadThunk(void* args);
    static DWORD WINAPI IOThreadThunk(void* args);
    void QueueThread();
    void IOThread();
    // Reads one job into buffers_[buffer]; FALSE when it cannot be read back.
    BOOL ReadJob(int entry, int buffer, QueueRecordHeader* header);
    BOOL WaitBuffer(DWORD ms);
    BOOL WriteChunk(DWORD largest);
    BOOL OpenPort(DWORD* error);
    void ClosePort();
    BOOL ReadORV(BYTE* out);
    BOOL ProcessStatusByte(BYTE b);
    void DisplayPrinterError();
    void AbortLabel();
    void DrainStatus();
    // The copy being written belongs to an entry the user cancelled: the
    // printer ends the label it began, the rest is not sent.
    bool DropCancelledCopy();
    // The copy in hand is with the printer: written whole, and the printer
    // answered what was asked behind it (or the port gets no answers), with
    // no error reported.
    bool CopyReceived() const;
    // Asks the printer to answer once it has what was sent; false when the
    // request could not be written.
    bool AskReceipt();
    // The printer's answer to a request came (ProcessStatusByte sees it).
    void ReceiptAnswered();
    // The request behind the copy in hand is answered, and so is all that
    // was sent before it.
    bool Received() const { return receiptAsked_ && receiptsOwed_ == 0 && unconfirmed_ == 0; }
    // The copy in hand is written: the printer is asked for a receipt, and
    // one that does not come in time is shown (the copy is not printed).
    void AwaitReceipt();
    void EndStall();
    // Reads the printer's bytes for up to ms while an answer is owed (asked
    // for when none is): true once the printer has everything sent.
    bool WaitForPrinter(DWORD ms);
    // Milliseconds the line takes for that many bytes at the port's speed.
    DWORD LineMs(DWORD bytes) const;
    // The copy in hand is done with: printed, or given up.
    void CountCopy();
    // The threads stop with a copy in hand: it was printed if the printer
    // has it whole; one it has not is cut at the printer on an abort (it
    // prints whole next time). Closes the port.
    void EndCopyInHand();
    void WriteFailed();
    BOOL StopWait(HANDLE other, DWORD ms);

    orv::UniqueKernel hsemQueueEntries_, hsemBufferReady_, hsemBufferAccepted_, stopEvent_;
    orv::UniqueKernel queueThread_, ioThread_;
    DWORD queueThreadId_ = 0, ioThreadId_ = 0;
    std::vector<BYTE> buffers_[2];
    int current_ = 0;
    BOOL initialised_ = FALSE;
    std::atomic<bool> stop_{false}, abort_{false}, portOpen_{false};
    PrintQueue* queue_;
    const uint32_t number_;  // the entry list's number for this spooler
    // Hand-over record, written by the queue thread before it releases
    // hsemBufferReady and read by the I/O thread after it took it.
    int hoEntry_ = 0;
    const BYTE* hoBuffer_ = nullptr;
    DWORD hoCount_ = 0;
    int hoSpeed_ = 9600, hoHandshake_ = 0;
    // I/O state.
    int entry_ = 0;
    const BYTE* copyStart_ = nullptr;  // the copy in hand (none: null)
    bool dropped_ = false;             // it was given up, not printed
    bool aborted_ = false;             // after part of it went out
    const BYTE* writePos_ = nullptr;
    DWORD dwOutBytesLeft_ = 0;
    BYTE lastAnswer_ = 0, lastStatus_ = 0;
    std::atomic<DWORD> dwErrorStatus_{0};
    EntryState savedState_ = EntryState::Unused;
    wchar_t errorText_[400] = {};
    DWORD cbReadBuffer_ = 0;
    BYTE readBuffer_[16] = {};
    DWORD readIndex_ = 0;
    wchar_t szLabelDesc_[84] = {};
    std::unique_ptr<PrinterInterface> port_;
    int portSpeed_ = 9600;
    BOOL checkFailed_ = FALSE;
    int writeFailures_ = 0;
    // Receipts: what was written has left the port once the printer answers
    // a request sent behind it.
    bool noReceipts_ = false;    // this port gets no answers
    int receiptByte_ = -1;       // the answer
    int receiptsOwed_ = 0;       // requests sent and not answered yet
    DWORD unconfirmed_ = 0;      // bytes written since the printer last had everything
    DWORD afterAsked_ = 0;       // bytes written since the last request
    bool receiptAsked_ = false;  // a request went behind the copy in hand
    DWORD askedAt_ = 0, receiptWaitMs_ = 0;
    bool stalled_ = false;       // shown as not taken by the printer
    EntryState stallState_ = EntryState::Unused;
};

class PrintQueue : public std::enable_shared_from_this<PrintQueue> {
public:
    PrintQueue(const wchar_t* port, int model);
    ~PrintQueue();
    // The entry table, the list window and the queue file; then the spooler
    // may start.
    BOOL Create(int slot);
    // The same with the file an earlier run left in this slot taken over:
    // its jobs (read without their data) become the first entries, in
    // their order. FALSE leaves nothing made.
    BOOL Adopt(int slot, const std::vector<LeftJob>& jobs);
    void StartSpooler();
    // On the UI thread before the queue is let go: stops the spooler and
    // destroys the windows.
    void Close();

    // Filing, on the UI thread under the intake lock.
    BOOL BeginLabel(QueueRecordHeader* header);
    DWORD WriteQueue(const void* data, DWORD length);
    // nullptr abandons the job being filed.
    BOOL EndLabel(QueueRecordHeader* header);

    // Entries. `spooler` is the calling spooler's number.
    EntryList& Entries() { return entries_; }
    QueueFile& File() { return file_; }
    EntryState SetEntryState(uint32_t spooler, int index, EntryState state, BOOL notify);
    BOOL AddCopies(int index, int n);
    BOOL CancelEntry(int index);
    void CopyPrinted(uint32_t spooler, int index);
    void CopyDropped(uint32_t spooler, int index) { entries_.CopyDropped(spooler, index); }
    BOOL EntryCancelled(int index) const { return entries_.State(index) == EntryState::Cancelled; }

    // A job is still to be printed (the port is open, or an entry has work).
    BOOL HasWork() const;
    // The session ends: the threads are told to stop (a copy half sent is
    // cut at the printer), what is not printed is kept in the file for the
    // next start, then StopSpooler waits for the threads and the list is
    // kept again with the copies they finished meanwhile.
    void SignalSessionEnd();
    bool KeepUnfinished();
    void StopSpooler();

    void SetQueueFlags(uint32_t bits, BOOL set);
    BOOL TestQueueFlags(uint32_t mask) const;
    wchar_t* GetDisplayName(wchar_t* buffer) const;  // 128 characters
    // Whether a job's label type differs from the one last printed here:
    // by its label-type code, which every language shares; by description
    // only where a code is missing (a type kept by an earlier version).
    BOOL IsLabelTypeChanged(const QueueRecordHeader& job);
    void UpdateLabelType(const QueueRecordHeader& job);
    void ResetQueue();
    void ResetQueueAfterError();

    void ShowListWindow(BOOL show) { view_.Show(show != FALSE); }
    void ResizeListWindow() { view_.Resize(PmMainWindow()); }
    void AddRow(const QueueRow& row) { view_.AddRow(row); }
    void UpdateRow(int index) { view_.UpdateRow(index, entries_.Get(index)); }
    void DeleteRow(int index) { view_.DeleteRow(index); }
    int GetSelectedEntry() const { return view_.SelectedEntry(); }
    void SetErrorBoxText(const wchar_t* text, BOOL show, bool notice = false) {
        view_.SetErrorBoxText(text, show != FALSE, notice);
    }
    HWND ListWindow() const { return view_.List(); }
    HWND ErrorBox() const { return view_.ErrorBox(); }

    const wchar_t* Port() const { return port_; }
    PortType GetPortType() const { return portType_; }
    int Model() const { return model_; }

private:
    void LabelTypeKey(wchar_t* key, size_t cch, wchar_t separator) const;

    std::shared_ptr<Spooler> spooler_;
    QueueFile file_;
    EntryList entries_;
    QueueView view_;
    int writeEntry_ = 0;
    int writeJob_ = 0;
    std::atomic<uint32_t> flags_{0};
    // What the "Unfinished" list written last this run names (none written:
    // empty, as a list written empty).
    std::vector<UnfinishedJobs::Job> keptJobs_;
    bool listWritten_ = false;
    orv::CriticalSection labelLock_;
    wchar_t labelType_[80] = {};  // description, in the language that printed it
    wchar_t labelCode_[20] = {};
    wchar_t port_[128] = {};
    PortType portType_ = PORT_NONE;
    int model_;
};
