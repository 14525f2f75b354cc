// A printer of the Windows print spooler: the stream goes out as a raw document.
#include "Orvpm.h"
#include <winspool.h>
#include <string.h>
#include <utility>

namespace {

// Sends a job's bytes through the Windows spooler as one raw document with one page. OpenORV
// starts document and page, SendBytes adds to them, and ClosePrinterPort ends them, also from the
// destructor. Nothing can be read back on this road, so the checks and status calls report success
// without asking the printer, and no receipt is promised.
class NetworkInterface : public PrinterInterface {
public:
    explicit NetworkInterface(const PortSettings& s) : s_(s), failed_(FALSE), error_(0) {
        ORV_DEBUG(L"NetworkInterface constructing\n");
        ORV_DEBUG(L"NetworkInterface constructed\n");
    }
    ~NetworkInterface() override { ClosePrinterPort(); }
    // The first failed write sets failed_ for the life of the object: later calls return FALSE
    // with 0 written and do not reach the spooler.
    BOOL SendBytes(const void* buffer, DWORD count, DWORD* written) override {
        *written = 0;
        if (failed_) return FALSE;
        if (!WritePrinter(printer_.get(), (void*)buffer, count, written)) {
            failed_ = TRUE;
            error_ = GetLastError();
            ORV_ERROR(L"NetworkInterface WritePrinter failed: 0x%08x\n", (unsigned)error_);
            return FALSE;
        }
        return TRUE;
    }
    BOOL ReceiveBytes(void*, DWORD, DWORD* read) override {
        *read = 0;
        return FALSE;
    }
    // The handle moves into printer_ only once document and page are both started.
    // ClosePrinterPort relies on that: a set printer_ means there is a page and a document to end.
    BOOL OpenORV(DWORD* error) override {
        *error = 0;
        ORV_DEBUG(L"NetworkInterface::OpenORV, port='%s'\n", s_.port);
        orv::UniquePrinter printer;
        if (!OpenPrinterW(s_.port, printer.put(), nullptr)) {
            ORV_ERROR(L"NetworkInterface OpenPrinter failed: 0x%08x\n", (unsigned)GetLastError());
            return FALSE;
        }
        DOC_INFO_1W doc = {};
        doc.pDocName = (LPWSTR)L"Orvane";
        doc.pDatatype = (LPWSTR)L"RAW";
        if (!StartDocPrinterW(printer.get(), 1, (BYTE*)&doc)) {
            ORV_ERROR(L"NetworkInterface StartDocPrinter failed: 0x%08x\n", (unsigned)GetLastError());
            return FALSE;
        }
        if (!StartPagePrinter(printer.get())) {
            ORV_ERROR(L"NetworkInterface StartPagePrinter failed: 0x%08x\n", (unsigned)GetLastError());
            // The document was started above, so it is ended before the handle is given up.
            EndDocPrinter(printer.get());
            return FALSE;
        }
        printer_ = std::move(printer);
        return TRUE;
    }
    BOOL CheckPrinter() override { return TRUE; }
    void ClosePrinterPort() override {
        if (!printer_) return;
        EndPagePrinter(printer_.get());
        EndDocPrinter(printer_.get());
        printer_.reset();
        ORV_DEBUG(L"Network port closed.\n");
    }
    // Goes through SendBytes, so after a failed write the abort packet is refused too.
    BOOL AbortLabel() override {
        BYTE packet[kAbortPacketBytes];
        AbortPacket(packet, 0x0C);
        DWORD put = 0;
        return SendBytes(packet, sizeof packet, &put);
    }
    BOOL RequestStatus() override { return TRUE; }
    void OnBufferEmpty() override {}
    int RequestReceipt() override { return kNoReceipt; }

private:
    PortSettings s_;
    orv::UniquePrinter printer_;
    BOOL failed_;
    DWORD error_;
};

}  // namespace

std::unique_ptr<PrinterInterface> CreateNetworkInterface(const PortSettings& s) {
    return std::make_unique<NetworkInterface>(s);
}
