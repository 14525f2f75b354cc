// The hand-over of one print job to the print manager or the spooler.
#include "HandOver.h"

#include <winspool.h>

#include <algorithm>
#include <cstring>

#include "PrintStream.h"
#include "OrvHandle.h"
#include "OrvMessagePump.h"
#include "PrintBitmap.h"
#include "orvutil.h"

namespace {

const wchar_t kMutexName[] = L"OrvPmMutex";
const int kPolls = 100;
const DWORD kPollMs = 50;
const DWORD kPokeTimeoutMs = 10000;
// A print manager that answers busy is asked again at this pace, as long as
// this: long enough for a start that files many jobs of the last session, or
// for a user to answer a question of its window.
const DWORD kBusyPauseMs = 250;
const DWORD kBusyForMs = 30000;

HDDEDATA CALLBACK ClientCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

HANDLE OpenManagerMutex() { return OpenMutexW(SYNCHRONIZE, FALSE, kMutexName); }

// A print manager that is ending (after its idle time, or closed) has lost
// its window and DDE service while its mutex stays a moment longer. One that
// is starting holds its start-up atom until its window exists.
bool ManagerEnding() {
    return !FindWindowW(L"ORV Print Manager", nullptr) && !GlobalFindAtomW(L"ORVPM Active");
}

// The spooler printer of a network port: the whole text, else the part after
// its last backslash (or slash).
bool OpenNetworkPrinter(const wchar_t* port, orv::UniquePrinter* printer, const wchar_t** tried) {
    wchar_t name[128];
    wcsncpy(name, port, 127);
    name[127] = 0;
    *tried = port;
    if (OpenPrinterW(name, printer->put(), nullptr)) return true;
    const wchar_t* tail = wcsrchr(port, L'\\');
    if (!tail) tail = wcsrchr(port, L'/');
    if (!tail || !tail[1]) return false;
    wcsncpy(name, tail + 1, 127);
    name[127] = 0;
    *tried = tail + 1;
    return OpenPrinterW(name, printer->put(), nullptr) != FALSE;
}

bool WriteAll(HANDLE printer, const uint8_t* data, DWORD size) {
    while (size > 0) {
        DWORD written = 0;
        if (!WritePrinter(printer, const_cast<uint8_t*>(data), size, &written) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace

bool BuildHandOverBlock(const PRINT_INFO& info, const void* data, uint32_t cbData, std::vector<uint8_t>* block,
                        const wchar_t* language) {
    const uint64_t size = (uint64_t)HANDOVER_DATA_OFFSET + cbData + HANDOVER_SPARE;
    if (size > 0x7FFFFFFF || (cbData && !data)) return false;
    block->assign((size_t)size, 0);
    PRINT_INFO copy = info;
    copy.pData = 0;
    copy.cbData = cbData;
    std::memcpy(block->data(), &copy, sizeof copy);
    if (cbData) std::memcpy(block->data() + HANDOVER_DATA_OFFSET, data, cbData);
    if (language && wcslen(language) == 3) {
        uint8_t* spare = block->data() + HANDOVER_DATA_OFFSET + cbData;
        for (int i = 0; i < 3; ++i) spare[i] = (uint8_t)language[i];
    }
    return true;
}

const wchar_t* HandOverLanguage() {
    // The language module names its own language.
    const wchar_t* code = GetResourceString(IDS_LANGUAGE_CODE);
    if (!code || wcslen(code) != 3) return nullptr;
    for (int i = 0; i < 3; ++i)
        if (code[i] < L'A' || code[i] > L'Z') return nullptr;
    return code;
}

std::vector<uint32_t> HandOverPieces(uint32_t size) {
    std::vector<uint32_t> pieces;
    for (uint32_t left = size; left > 0;) {
        const uint32_t n = std::min<uint32_t>(left, HANDOVER_PIECE);
        pieces.push_back(n);
        left -= n;
    }
    return pieces;
}

bool PokeAccepted(HDDEDATA result, DWORD status) { return result != nullptr && (status & DDE_FACK) != 0; }

PokeOutcome ClassifyPoke(HDDEDATA result, DWORD status, UINT error, bool gone) {
    if (result) {
        if (PokeAccepted(result, status)) return PokeOutcome::Taken;
        return (status & DDE_FBUSY) ? PokeOutcome::Busy : PokeOutcome::Refused;
    }
    // The poke could not go out, or its conversation was over first.
    if (error == DMLERR_NO_CONV_ESTABLISHED || error == DMLERR_POSTMSG_FAILED) return PokeOutcome::NotTaken;
    // A print manager still there but slow may have taken it.
    if (error == DMLERR_POKEACKTIMEOUT) return PokeOutcome::Unknown;
    return gone ? PokeOutcome::NotTaken : PokeOutcome::Unknown;
}

bool StartPrintManager() {
    wchar_t path[ORV_MAX_PATH];
    GetProgramPath(path, L"ORVPM.EXE");
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEOFFFEEDBACK;
    si.wShowWindow = SW_SHOWMINNOACTIVE;
    return RunApp(path, nullptr, 0, nullptr, nullptr, &si) != 0;
}

bool HandOverConversation::Close() {
    const bool open = IsOpen();
    mutex_.reset();
    if (instance_) {
        if (conv_) DdeDisconnect(conv_);
        if (service_) DdeFreeStringHandle(instance_, service_);
        if (topic_) DdeFreeStringHandle(instance_, topic_);
        if (item_) DdeFreeStringHandle(instance_, item_);
        DdeUninitialize(instance_);
    }
    instance_ = 0;
    conv_ = nullptr;
    service_ = topic_ = item_ = nullptr;
    format_ = 0;
    return open;
}

bool HandOverConversation::Open(PRINT_INFO* pi) {
    Close();
    mutex_.reset(OpenManagerMutex());
    bool started = !mutex_;
    if (!mutex_) {
        ORV_DEBUG(L"Starting ORV Print Manager...\n");
        if (!StartPrintManager()) {
            ORV_ERROR(L"CreateProcess error: %s", GetLastErrorDebugString(nullptr, 0));
            pi->nErrorCode = PRINTERR_PM_NOT_STARTED;
            return false;
        }
        ORV_DEBUG(L"Waiting for mutex...\n");
        for (int i = 0; i < kPolls && !mutex_; ++i) {
            orv::WaitAnsweringDde(nullptr, kPollMs);
            ORV_DEBUG(L"Wait counter = %d\n", i);
            mutex_.reset(OpenManagerMutex());
        }
    }
    if (!mutex_) {
        ORV_FATAL(L"hDllMutex == NULL\n");
        pi->nErrorCode = PRINTERR_PM_NOT_REACHED;
        return false;
    }
    UINT r = DdeInitializeW(&instance_, ClientCallback, APPCMD_CLIENTONLY | CBF_SKIP_ALLNOTIFICATIONS, 0);
    if (r != DMLERR_NO_ERROR) {
        ORV_FATAL(L"DdeInitialize error %d (%08X)\n", (int)r, r);
        instance_ = 0;
        pi->nErrorCode = PRINTERR_PM_NOT_REACHED;
        Close();
        return false;
    }
    service_ = DdeCreateStringHandleW(instance_, L"OrvPrint", CP_WINUNICODE);
    topic_ = DdeCreateStringHandleW(instance_, L"PrintLabel", CP_WINUNICODE);
    item_ = DdeCreateStringHandleW(instance_, L"PrintInfo", CP_WINUNICODE);
    for (int i = 0; i < kPolls && !conv_; ++i) {
        orv::WaitAnsweringDde(nullptr, kPollMs);
        conv_ = DdeConnect(instance_, service_, topic_, nullptr);
        // The mutex outlived the service it stood for: a new print manager
        // takes the job (the old one's mutex does not keep it out).
        if (!conv_ && !started && ManagerEnding()) {
            ORV_DEBUG(L"Print manager is ending -- starting ORV Print Manager...\n");
            started = true;
            if (!StartPrintManager()) {
                ORV_ERROR(L"CreateProcess error: %s", GetLastErrorDebugString(nullptr, 0));
                pi->nErrorCode = PRINTERR_PM_NOT_STARTED;
                Close();
                return false;
            }
        }
    }
    if (!conv_) {
        UINT e = DdeGetLastError(instance_);
        ORV_FATAL(L"DdeConnect error %d (%08X)\n", (int)e, e);
        pi->nErrorCode = PRINTERR_PM_NOT_REACHED;
        Close();
        return false;
    }
    format_ = RegisterClipboardFormatW(L"OrvPrintInfo");
    return true;
}

bool HandOverConversation::Lost() const {
    if (!conv_) return true;
    CONVINFO info = {};
    info.cb = sizeof info;
    if (!DdeQueryConvInfo(conv_, QID_SYNC, &info)) return true;
    if (!(info.wStatus & ST_CONNECTED) || (info.wStatus & ST_TERMINATED)) return true;
    // An end the print manager sent that this thread has not read yet. Only
    // the conversation's own window is looked at: nothing else is handled.
    MSG msg;
    return info.hwnd && PeekMessageW(&msg, info.hwnd, WM_DDE_TERMINATE, WM_DDE_TERMINATE, PM_NOREMOVE | PM_NOYIELD);
}

PokeOutcome HandOverConversation::Send(PRINT_INFO* pi, const std::vector<uint8_t>& block) {
    ORV_DEBUG(L">>>Enter PrintLabel()\n");
    pi->nErrorCode = 0;
    if (!IsOpen()) {
        pi->nErrorCode = PRINTERR_REFUSED;
        return PokeOutcome::Refused;
    }
    if (Lost()) {
        ORV_ERROR(L"The print manager ended the conversation before the job was sent\n");
        pi->nErrorCode = PRINTERR_PM_NOT_REACHED;
        return PokeOutcome::NotTaken;
    }
    const DWORD size = (DWORD)block.size();
    HDDEDATA data = DdeCreateDataHandle(instance_, nullptr, size, 0, item_, format_, HDATA_APPOWNED);
    DWORD offset = 0;
    for (uint32_t piece : HandOverPieces(size)) {
        if (!data) break;
        // A refused piece leaves the handle as it was: it is freed here.
        HDDEDATA grown = DdeAddData(data, const_cast<uint8_t*>(block.data()) + offset, piece, offset);
        if (!grown) DdeFreeDataHandle(data);
        data = grown;
        offset += piece;
    }
    if (!data) {
        pi->nErrorCode = PRINTERR_NO_DATA;
        ORV_DEBUG(L"<<<Exit PrintLabel()\n");
        return PokeOutcome::Refused;
    }
    DWORD status = 0;
    HDDEDATA result =
        DdeClientTransaction((LPBYTE)data, (DWORD)-1, conv_, item_, format_, XTYP_POKE, kPokeTimeoutMs, &status);
    const UINT error = result ? DMLERR_NO_ERROR : DdeGetLastError(instance_);
    const PokeOutcome outcome = ClassifyPoke(result, status, error, !result && Lost());
    switch (outcome) {
        case PokeOutcome::Taken: break;
        case PokeOutcome::Refused:
            // The print manager answered "not processed": the job was not filed.
            ORV_ERROR(L"Print manager refused the job (status 0x%04X)\n", (unsigned)status);
            pi->nErrorCode = PRINTERR_REFUSED;
            break;
        case PokeOutcome::NotTaken:
            ORV_ERROR(L"The job did not reach a print manager that took it (status 0x%04X, error 0x%08X)\n",
                      (unsigned)status, error);
            pi->nErrorCode = PRINTERR_PM_NOT_REACHED;
            break;
        case PokeOutcome::Busy:
            ORV_INFO(L"The print manager is busy (status 0x%04X)\n", (unsigned)status);
            pi->nErrorCode = PRINTERR_PM_BUSY;
            break;
        case PokeOutcome::Unknown:
            // It may have been taken: it may print, and is not sent again.
            ORV_ERROR(L"DdeClientTransaction() error 0x%08X: the job may still print\n", error);
            pi->nErrorCode = PRINTERR_NO_ANSWER;
            break;
    }
    DdeFreeDataHandle(data);
    ORV_DEBUG(L"<<<Exit PrintLabel()\n");
    return outcome;
}

namespace {

// The job's block, converted before any conversation is opened: a print
// manager holds no conversation open longer than the poke needs. False with
// the conversion's code (or "no data") in nErrorCode.
bool BuildJobBlock(PRINT_INFO* pi, std::vector<uint8_t>* block) {
    // pData is a 32-bit slot of the wire record and never a pointer: the
    // designer's jobs carry a bitmap.
    bool built = false;
    if (PrintInfoBitmap(pi)) {
        orv::UniqueGlobal stream(ConvertPrintBitmap(pi));
        if (stream) {
            const void* bytes = GlobalLock(stream.get());
            if (bytes) built = BuildHandOverBlock(*pi, bytes, pi->cbData, block, HandOverLanguage());
            GlobalUnlock(stream.get());
        }
    }
    // A failed conversion leaves its own code; nothing is sent.
    if (!built && !pi->nErrorCode) pi->nErrorCode = PRINTERR_NO_DATA;
    return built;
}

// Hands one job to the print manager. A job that certainly did not reach one
// that took it (the print manager ended with the conversation) goes once
// more on a new conversation, with a print manager started when none runs;
// one it answered busy (or ending) goes again a little later, for a while.
// The waits answer DDE, as the print's others do.
void HandToPrintManager(PRINT_INFO* pi) {
    std::vector<uint8_t> block;
    if (!BuildJobBlock(pi, &block)) return;
    const DWORD start = GetTickCount();
    bool sentAgain = false;
    for (;;) {
        HandOverConversation conversation;
        if (!conversation.Open(pi)) {
            if (!pi->nErrorCode) pi->nErrorCode = PRINTERR_SPOOLER;
            return;
        }
        const PokeOutcome outcome = conversation.Send(pi, block);
        ORV_DEBUG(L">>>Enter EndPrintLabel()\n");
        conversation.Close();
        ORV_DEBUG(L"<<<Exit EndPrintLabel()\n");
        if (outcome == PokeOutcome::NotTaken && !sentAgain) {
            sentAgain = true;
        } else if (outcome == PokeOutcome::Busy && GetTickCount() - start < kBusyForMs) {
            orv::WaitAnsweringDde(nullptr, kBusyPauseMs);
        } else {
            return;
        }
        ORV_INFO(L"Sending the job '%s' once more\n", pi->szName);
    }
}

}  // namespace

bool NetPrintLabel(PRINT_INFO* pi) {
    ORV_DEBUG(L"NetPrintLabel entered\n");
    if (pi->ps.szPort[0] != L'\\') {
        pi->nErrorCode = PRINTERR_NOT_NETWORK;
        ORV_DEBUG(L"NetPrintLabel returning ERR_UNKNOWN\n");
        return false;
    }
    orv::UniquePrinter printer;
    const wchar_t* tried = pi->ps.szPort;
    if (!OpenNetworkPrinter(pi->ps.szPort, &printer, &tried)) {
        pi->nErrorCode = PRINTERR_SPOOLER;
        ORV_ERROR(L"NetPrintLabel OpenPrinter '%s' failed: %s", tried, GetLastErrorDebugString(nullptr, 0));
        return false;
    }
    // Converted before the document starts: a failed conversion sends nothing.
    orv::UniqueGlobal stream(ConvertPrintBitmap(pi));
    if (!stream) {
        if (!pi->nErrorCode) pi->nErrorCode = PRINTERR_NO_DATA;
        ORV_ERROR(L"NetPrintLabel: no printer data (%d)\n", pi->nErrorCode);
        return false;
    }
    wchar_t name[53], datatype[] = L"RAW";
    wcsncpy(name, pi->szName, 52);
    name[52] = 0;
    DOC_INFO_1W doc = {name, nullptr, datatype};
    if (!StartDocPrinterW(printer.get(), 1, (BYTE*)&doc)) {
        pi->nErrorCode = PRINTERR_SPOOLER;
        ORV_ERROR(L"NetPrintLabel StartDocPrinter failed: %s\n", GetLastErrorDebugString(nullptr, 0));
        return false;
    }
    const uint8_t* bytes = (const uint8_t*)GlobalLock(stream.get());
    const int copies = std::max(1, pi->nCopies);
    for (int i = 0; i < copies && bytes; ++i) {
        if (!StartPagePrinter(printer.get())) {
            pi->nErrorCode = PRINTERR_SPOOLER;
            ORV_ERROR(L"NetPrintLabel StartPagePrinter failed: %s\n", GetLastErrorDebugString(nullptr, 0));
            break;
        }
        if (!WriteAll(printer.get(), bytes, pi->cbData)) {
            pi->nErrorCode = PRINTERR_SPOOLER_WRITE;
            ORV_ERROR(L"NetPrintLabel WritePrinter failed: %s", GetLastErrorDebugString(nullptr, 0));
            EndPagePrinter(printer.get());
            break;
        }
        EndPagePrinter(printer.get());
    }
    if (!bytes) pi->nErrorCode = PRINTERR_NO_DATA;
    GlobalUnlock(stream.get());
    // A document that failed half-way is withdrawn rather than printed cut.
    if (pi->nErrorCode) AbortPrinter(printer.get());
    // The spooler takes the job only when the document ends.
    if (!EndDocPrinter(printer.get()) && !pi->nErrorCode) {
        pi->nErrorCode = PRINTERR_SPOOLER;
        ORV_ERROR(L"NetPrintLabel EndDocPrinter failed: %s\n", GetLastErrorDebugString(nullptr, 0));
    }
    ORV_DEBUG(L"NetPrintLabel returning %d\n", pi->nErrorCode);
    return pi->nErrorCode == 0;
}

bool PrintOneLabel(PRINT_INFO* pi) {
    ORV_DEBUG(L">>>Enter PrintOneLabel()\n");
    pi->nErrorCode = 0;
    if (pi->nSize != PRINT_INFO_SIZE) {
        ORV_DEBUG(L"ppi->nSize = %d (s/b %d or %d)\n", (int)pi->nSize, 576, PRINT_INFO_SIZE);
        pi->nErrorCode = PRINTERR_BAD_RECORD;
    } else if (pi->ps.szPort[0] == L'\\') {
        (void)NetPrintLabel(pi);  // its failure is in nErrorCode
    } else {
        HandToPrintManager(pi);  // its failure is in nErrorCode
    }
    if (pi->nErrorCode) ORV_ERROR(L"ppi->nErrorCode = %d\n", pi->nErrorCode);
    ORV_DEBUG(L"<<<Exit PrintOneLabel()\n");
    return pi->nErrorCode == 0;
}
