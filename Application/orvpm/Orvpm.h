// The print manager: job intake, print queues, spooler threads and ports.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <stdint.h>
#include <orvutil.h>
#include "PrintInfo.h"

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
    PM_BAD_BLOCK = 1109  // the block is short, inconsistent or names no port
};

enum { PM_DATA_OFFSET = 1068, PM_MAX_QUEUES = 4 };

// Checks a received job block before anything reads it: the record's size,
// that the bytes received cover the printer data, that the texts end inside
// their fields and that the port names a port. Returns 0 or a result code.
int ValidateJobBlock(const void* data, size_t size);
// The port text as a queue keys it ("ORVCOM1" is "COM1"), upper-cased.
void NormalisePort(const wchar_t* port, wchar_t* out, size_t cch);
// The serial speed in baud for a job speed and a model.
int PortSpeedForJob(int jobSpeed, int model);
int BaudFromSpeedIndex(int index);

#pragma pack(push, 1)
struct QueueRecordHeader {
    wchar_t szName[52];
    wchar_t szBriskCode[20];
    wchar_t szDesc[64];
    int32_t nSpeed;
    int32_t nHandshake;
    int32_t nCopies;
    uint32_t cbRecSize;
};
struct QueueEntry {
    uint16_t next, prev, stream, copiesWanted, copiesLeft, copiesPrinted, state, jobNumber, spare;
};
#pragma pack(pop)
static_assert(sizeof(QueueRecordHeader) == 288, "queue record header is 288 bytes");
static_assert(offsetof(QueueRecordHeader, nSpeed) == 272, "queue record header layout");
static_assert(sizeof(QueueEntry) == 18, "queue entry is 18 bytes");

struct PortSettings {
    wchar_t port[128];
    int32_t portType;  // 1 COM, 2 LPT, 3 network, 4 USB
    int32_t model;
    int32_t speed;
    int32_t handshake;  // 1 hardware, 0 XON/XOFF
    volatile DWORD* errorStatus;
};

class PrinterInterface {
public:
    virtual BOOL SendBytes(const void* buffer, DWORD count, DWORD* written) = 0;
    virtual BOOL ReceiveBytes(void* buffer, DWORD count, DWORD* read) = 0;
    virtual BOOL OpenORV(DWORD* systemError) = 0;
    virtual BOOL CheckPrinter() = 0;
    virtual void ClosePrinterPort() = 0;
    virtual BOOL AbortLabel() = 0;
    virtual BOOL RequestStatus() = 0;
    virtual void OnBufferEmpty() = 0;
    virtual ~PrinterInterface() {}
};

PrinterInterface* CreateNetworkInterface(const PortSettings& s);
PrinterInterface* CreateSerialInterface(const PortSettings& s);
PrinterInterface* CreateParallelInterface(const PortSettings& s);
PrinterInterface* CreateUsbInterface(const PortSettings& s);

// The serial printer check and speed negotiation.
BOOL CheckSerialPrinter(HANDLE port, int jobSpeed, int model);
int FindPrinterBaud(HANDLE port, BOOL longForm, int model);
BYTE ProbeComm(HANDLE port, BYTE command, int speed, BOOL longForm);
BOOL SetSerialFifo(const wchar_t* port, int mode, DWORD* saved);

// Program-wide services of the main module.
HWND PmMainWindow();
int ShowMessageBox(const wchar_t* caption, const wchar_t* text, UINT flags);

class PrintQueue;

class Spooler {
public:
    explicit Spooler(PrintQueue* queue);
    ~Spooler();
    // Ends both threads through the stop event; FALSE when one would not end,
    // and the spooler must then be left alive for it.
    BOOL Stop();
    void RequestAbort() { abort_ = TRUE; }
    BOOL Initialised() const { return initialised_; }
    HANDLE hsemQueueEntries;

private:
    static DWORD WINAPI QueueThreadThunk(void* self);
    static DWORD WINAPI IOThreadThunk(void* self);
    void QueueThread();
    void IOThread();
    BOOL WaitBuffer(DWORD ms);
    BOOL WriteChunk(DWORD largest);
    BOOL OpenPort(DWORD* error);
    void ClosePort();
    BOOL ReadORV(BYTE* out);
    BOOL ProcessStatusByte(BYTE b);
    void DisplayPrinterError();
    void AbortLabel();
    void DrainStatus();
    void WriteFailed();
    BOOL StopWait(HANDLE other, DWORD ms);

    HANDLE hsemBufferReady_, hsemBufferAccepted_, stopEvent_;
    HANDLE queueThread_, ioThread_;
    DWORD queueThreadId_, ioThreadId_;
    BYTE* buffers_[2];
    DWORD bufferSize_[2];
    int current_;
    BOOL initialised_;
    volatile BOOL stop_, abort_, portOpen_;
    PrintQueue* queue_;
    // Hand-over record.
    int hoEntry_;
    BYTE* hoBuffer_;
    DWORD hoCount_;
    int hoSpeed_, hoHandshake_;
    // I/O state.
    int entry_;
    BYTE* writePos_;
    DWORD dwOutBytesLeft_;
    BYTE lastAnswer_, lastStatus_;
    volatile DWORD dwErrorStatus_;
    int savedState_;
    wchar_t errorText_[400];
    DWORD cbReadBuffer_;
    BYTE readBuffer_[16];
    DWORD readIndex_;
    wchar_t szLabelDesc_[84];
    PrinterInterface* port_;
    BOOL checkFailed_;
    int writeFailures_;
};

class PrintQueue {
public:
    PrintQueue(const wchar_t* port, int model);
    ~PrintQueue();
    BOOL Create(int slot);
    void StartSpooler();

    BOOL BeginLabel(QueueRecordHeader* header);
    DWORD WriteQueue(const void* data, DWORD length);
    BOOL EndLabel(QueueRecordHeader* header);
    BOOL OpenQueueRecord(int index, QueueRecordHeader* header);
    DWORD ReadQueue(void* buffer, DWORD length);
    BOOL CloseQueueRecord();

    int AddEntry(const QueueRecordHeader* header);
    int SetEntryState(int index, int state, BOOL notify);
    BOOL AddCopies(int index, int n);
    BOOL CancelEntry(int index);
    BOOL MarkEntryDone(int index);
    void CopyPrinted(int index);
    int AdjustCopiesLeft(int index, int delta);
    int FindNextEntry();
    QueueEntry Entry(int index);

    void SetQueueFlags(DWORD bits, BOOL set);
    BOOL TestQueueFlags(DWORD mask);
    wchar_t* GetDisplayName(wchar_t* buffer);
    BOOL IsLabelTypeChanged(const wchar_t* desc);
    void UpdateLabelType(const wchar_t* desc);
    void ResetQueue();
    void ResetQueueAfterError();

    BOOL CreateListWindow();
    void ShowListWindow(BOOL show);
    void ResizeListWindow();
    void AddRow(int index, int jobNumber, int copies, const wchar_t* name);
    void UpdateRow(int index);
    void DeleteRow(int index);
    int GetSelectedEntry();
    void SetErrorBoxText(const wchar_t* text, BOOL show);

    const wchar_t* Port() const { return port_; }
    int PortType() const { return portType_; }
    int Model() const { return model_; }
    HWND ListWindow() const { return list_; }
    HWND ErrorBox() const { return errorBox_; }
    Spooler* GetSpooler() const { return spooler_; }

private:
    QueueEntry* LockWaitingOrDone(int index);
    void UnlinkEntry(int index, uint16_t* list);
    void AppendEntry(int index, uint16_t* list);
    void StopSpooler();
    static INT_PTR CALLBACK MsgBoxDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

    Spooler* spooler_;
    IStorage* storage_;
    IStream* writeStream_;
    IStream* readStream_;
    uint32_t jobCounter_, nextIndex_, writeEntry_, bytesWritten_;
    volatile LONG flags_;
    wchar_t labelType_[80];
    uint16_t cancelled_[2], pending_[2], done_[2];  // head, tail
    CRITICAL_SECTION lock_;
    QueueEntry* table_;
    uint32_t capacity_;
    HWND list_, errorBox_;
    wchar_t port_[128];
    int portType_;
    int model_;
};
