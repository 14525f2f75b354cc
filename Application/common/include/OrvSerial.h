// The line settings every serial port of the suite starts from.
#pragma once
#include <windows.h>

namespace orv {

// 8 data bits, no parity, one stop bit, binary, no handshake of any kind
// (DTR and RTS held off), at baud. The rest of dcb stays as read.
inline void PlainSerialLine(DCB* dcb, DWORD baud) {
    dcb->BaudRate = baud;
    dcb->ByteSize = 8;
    dcb->Parity = NOPARITY;
    dcb->StopBits = ONESTOPBIT;
    dcb->fBinary = TRUE;
    dcb->fParity = FALSE;
    dcb->fOutxCtsFlow = FALSE;
    dcb->fOutxDsrFlow = FALSE;
    dcb->fOutX = FALSE;
    dcb->fInX = FALSE;
    dcb->fDtrControl = DTR_CONTROL_DISABLE;
    dcb->fRtsControl = RTS_CONTROL_DISABLE;
}

}  // namespace orv
