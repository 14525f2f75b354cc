// The hand-over of one finished print job: to the print manager by a DDE
// poke, or for a network printer straight to the spooler as a raw document.
#pragma once
#include <windows.h>
#include <ddeml.h>

#include <vector>

#include "PrintInfo.h"

// Codes left in PRINT_INFO.nErrorCode by the hand-over (the conversion adds
// 1102, 1103 and 1105, Convert2.h).
enum {
    PRINTERR_NOT_NETWORK = 100,      // the port is not a network printer
    PRINTERR_SPOOLER_WRITE = 107,    // writing to the spooler failed
    PRINTERR_REFUSED = 1016,         // the print manager refused the job, or not the current connection
    PRINTERR_NO_ANSWER = 1017,       // the poke got no answer
    PRINTERR_PM_NOT_STARTED = 1100,  // the print manager could not be started
    PRINTERR_PM_NOT_REACHED = 1101,  // no print manager, or DDE failed
    PRINTERR_BAD_RECORD = 1103,      // nSize is not 1044
    PRINTERR_SPOOLER = 1104          // a spooler call failed, or no connection without a code
};

// The poked block: the record, 24 zero bytes, the printer data, 4 spare bytes.
enum { HANDOVER_GAP = 24, HANDOVER_DATA_OFFSET = 1068, HANDOVER_SPARE = 4, HANDOVER_PIECE = 65000 };

// Builds the poked block of a record and its printer data; pData is written
// as 0. False when the data would not fit a 32-bit block.
[[nodiscard]] bool BuildHandOverBlock(const PRINT_INFO& info, const void* data, uint32_t cbData, std::vector<uint8_t>* block);
// The sizes of the pieces a block of that many bytes is filled in.
std::vector<uint32_t> HandOverPieces(uint32_t size);
// Whether a poke was taken: the transaction answered and its status word
// carries the acknowledgement. A server that refuses answers "not
// processed", which still gives a nonzero transaction result.
bool PokeAccepted(HDDEDATA result, DWORD status);

// The one entry of the print path: delivers the job; true when nErrorCode
// ends 0.
[[nodiscard]] bool PrintOneLabel(PRINT_INFO* pi);

// The parts, for tests and the tools.
DWORD BeginPrintLabel(PRINT_INFO* pi);
[[nodiscard]] bool PrintLabel(DWORD connection, PRINT_INFO* pi);
[[nodiscard]] bool EndPrintLabel(DWORD connection);
[[nodiscard]] bool NetPrintLabel(PRINT_INFO* pi);
[[nodiscard]] bool StartPrintManager();
