// The hand-over of one finished print job: to the print manager by a DDE
// poke, or for a network printer straight to the spooler as a raw document.
#pragma once
#include <windows.h>
#include <ddeml.h>

#include <vector>

#include "OrvHandle.h"
#include "OrvStrings.h"
#include "PrintInfo.h"

// Codes left in PRINT_INFO.nErrorCode by the hand-over (the conversion adds
// its own, PrintStream.h). Each is the string id of its message.
enum {
    PRINTERR_NOT_NETWORK = IDS_PRINT_FAILED,         // the port is not a network printer
    PRINTERR_SPOOLER_WRITE = IDS_CANNOT_WRITE_DATA,  // writing to the spooler failed
    PRINTERR_REFUSED = IDS_PM_REFUSED_JOB,           // the print manager refused the job, or not the current connection
    PRINTERR_NO_ANSWER = IDS_PM_ANSWER_LATE,         // the poke got no answer in time: it may print
    PRINTERR_PM_BUSY = IDS_PM_BUSY,                  // the print manager stayed busy: not taken
    PRINTERR_PM_NOT_STARTED = IDS_PM_NOT_STARTED,    // the print manager could not be started
    PRINTERR_PM_NOT_REACHED = IDS_PM_NO_ANSWER,      // no print manager, or DDE failed
    PRINTERR_BAD_RECORD = IDS_BAD_PRINT_JOB,         // nSize is not 1044
    PRINTERR_SPOOLER = IDS_PRINTER_NOT_OPENED        // a spooler call failed, or no connection without a code
};

// The poked block: the record, 24 zero bytes, the printer data, 4 spare bytes.
enum { HANDOVER_GAP = 24, HANDOVER_DATA_OFFSET = 1068, HANDOVER_SPARE = 4, HANDOVER_PIECE = 65000 };

// Builds the poked block of a record and its printer data; pData is written
// as 0. The spare bytes carry the language of the program that prints (three
// letters and a zero), so the print manager speaks to the user in it; none
// leaves them 0. False when the data would not fit a 32-bit block.
[[nodiscard]] bool BuildHandOverBlock(const PRINT_INFO& info, const void* data, uint32_t cbData,
                                      std::vector<uint8_t>* block, const wchar_t* language = nullptr);
// The language of this program's texts ("ENU"), or nullptr.
const wchar_t* HandOverLanguage();
// The sizes of the pieces a block of that many bytes is filled in.
std::vector<uint32_t> HandOverPieces(uint32_t size);
// Whether a poke was taken: the transaction answered and its status word
// carries the acknowledgement. A server that refuses answers "not
// processed", which still gives a nonzero transaction result.
bool PokeAccepted(HDDEDATA result, DWORD status);

// What became of a poke. Only a job certainly not taken is sent again: a
// second copy of a taken one would print twice.
enum class PokeOutcome {
    Taken,
    Refused,   // the print manager answered that it does not take it
    NotTaken,  // it never reached a print manager that took it: sent again
    Busy,      // the print manager answered that it is busy or ending: sent again a little later
    Unknown    // no answer in time: it may have been taken
};
// result and status: the transaction's; error: the DDE error when result is
// 0; gone: the conversation had ended when the transaction came back. A busy
// answer comes from a print manager that is ending, or that cannot take a
// job for a moment (a question of its window is up, it files the jobs its
// last session kept); a conversation that ended without an answer was ended
// before the poke was handled (a print manager answers a poke before it ends
// its conversations).
PokeOutcome ClassifyPoke(HDDEDATA result, DWORD status, UINT error, bool gone);

// The one entry of the print path: delivers the job; true when nErrorCode
// ends 0.
[[nodiscard]] bool PrintOneLabel(PRINT_INFO* pi);

// One job's DDE conversation with the print manager: its mutex, the
// conversation and its string handles, all given back when it ends or goes.
class HandOverConversation {
public:
    HandOverConversation() = default;
    ~HandOverConversation() { Close(); }
    HandOverConversation(const HandOverConversation&) = delete;
    HandOverConversation& operator=(const HandOverConversation&) = delete;

    // Reaches the print manager, starting it when it does not run; false
    // with the reason in nErrorCode.
    [[nodiscard]] bool Open(PRINT_INFO* pi);
    bool IsOpen() const { return conv_ != nullptr; }
    // Pokes the job's block; Taken leaves nErrorCode 0, the others set it.
    [[nodiscard]] PokeOutcome Send(PRINT_INFO* pi, const std::vector<uint8_t>& block);
    // The print manager ended the conversation (its end is waiting to be
    // read, or was read); nothing sent on it now is taken.
    bool Lost() const;
    // Ends the conversation; false when none was open.
    bool Close();

private:
    DWORD instance_ = 0;
    HCONV conv_ = nullptr;
    HSZ service_ = nullptr, topic_ = nullptr, item_ = nullptr;
    UINT format_ = 0;
    orv::UniqueKernel mutex_;
};

// The parts, for tests and the tools.
[[nodiscard]] bool NetPrintLabel(PRINT_INFO* pi);
[[nodiscard]] bool StartPrintManager();
