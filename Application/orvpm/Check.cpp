// Serial printer check: find the speed the printer runs at, then switch it
// to the job's speed.
#include "Orvpm.h"
#include <string.h>

namespace {

// Finds the speed a serial printer listens at, trying the fastest first, then moves printer and
// port to the job's speed. CheckSerialPrinter sets short time-outs and loops; FindPrinterBaud
// calls ProbeComm until the right answer byte comes back. A probe leaves the port at the speed it
// tried, so the next switch packet goes out at that speed. Retry in either box starts the whole
// search again.
const BYTE kSpeedSwitch = 0x03;

// 9600 has code 0, and so has any speed not listed.
BYTE SpeedCode(int speed) {
    switch (speed) {
        case 19200: return 1;
        case 38400: return 2;
        case 57600: return 3;
        default: return 0;
    }
}

BOOL Send(HANDLE port, const BYTE* bytes, DWORD count) {
    DWORD put = 0;
    return WriteFile(port, bytes, count, &put, nullptr) && put == count;
}

}  // namespace

// Returns the last byte received, or 0 when nothing came. The writes are not checked: only the
// answer counts.
BYTE ProbeComm(HANDLE port, BYTE command, int speed, BOOL longForm) {
    DWORD mask = 0;
    GetCommMask(port, &mask);
    SetCommMask(port, 0);
    ORV_DEBUG(L"Testing port at %d baud\n", speed);
    if (speed) {
        BYTE packet[104] = {};
        DWORD n;
        if (longForm) {
            packet[102] = kSpeedSwitch;
            packet[103] = SpeedCode(speed);
            n = 104;
        } else {
            packet[2] = kSpeedSwitch;
            packet[3] = SpeedCode(speed);
            n = 4;
        }
        // Sent before the port changes speed, as a printer at the old speed could not read it
        // afterwards. Both forms end in the same four bytes, 00 00 03 02 for 38400; the long one
        // has 100 more zeros ahead.
        Send(port, packet, n);
        Sleep(20);
        PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
        DCB dcb = {};
        dcb.DCBlength = sizeof dcb;
        if (GetCommState(port, &dcb)) {
            dcb.BaudRate = (DWORD)speed;
            SetCommState(port, &dcb);
        }
        PurgeComm(port, PURGE_TXCLEAR | PURGE_RXCLEAR);
    }
    const BYTE probe[5] = {0x00, 0x00, command, 0x00, 0x00};
    Send(port, probe, 5);
    BYTE answer[32];
    DWORD got = 0;
    if (!ReadFile(port, answer, sizeof answer, &got, nullptr)) got = 0;
    SetCommMask(port, mask);
    return got ? answer[got - 1] : 0;
}

int FindPrinterBaud(HANDLE port, BOOL longForm, int model) {
    if (model < ORV_MODEL_X) return ProbeComm(port, kProbeOld, 9600, longForm) == kProbeOldAnswer ? 9600 : 0;
    const int speeds[4] = {57600, 38400, 19200, 9600};
    for (int speed : speeds) {
        // Model X and the C4/C5 models do not run at 57600.
        if (speed == 57600 && !(model > ORV_MODEL_X && model < ORV_MODEL_C4)) continue;
        if (ProbeComm(port, kProbe, speed, longForm) == kProbeAnswer) return speed;
    }
    return 0;
}

BOOL CheckSerialPrinter(HANDLE port, int jobSpeed, int model) {
    COMMTIMEOUTS saved = {}, check = {};
    GetCommTimeouts(port, &saved);
    // Fields left at 0 add nothing: a read ends after 50 ms whatever its size, and the 104-byte
    // packet gets 208 ms.
    check.ReadTotalTimeoutConstant = 50;
    check.WriteTotalTimeoutMultiplier = 2;
    SetCommTimeouts(port, &check);
    BOOL result = FALSE;
    for (;;) {
        int found = FindPrinterBaud(port, TRUE, model);
        if (!found) {
            // The user may switch the printer on meanwhile: the box stays with
            // the print manager's window, where it is found.
            if (ShowOwnedMessageBox(L"ORV Print Manager", L"Printer does not respond",
                                    MB_RETRYCANCEL | MB_ICONERROR) == IDRETRY)
                continue;
            ORV_INFO(L"Printer check failed at all baud rates\n");
            break;
        }
        ORV_INFO(L"Printer check passed at %d baud\n", found);
        if (found == jobSpeed) {
            result = TRUE;
            break;
        }
        // The port still stands at the speed found, say 57600, so the printer can read the packet
        // that sends it to 38400.
        if (ProbeComm(port, kProbe, jobSpeed, FALSE) == kProbeAnswer) {
            ORV_INFO(L"Printer reset to %d baud\n", jobSpeed);
            result = TRUE;
            break;
        }
        if (ShowOwnedMessageBox(L"ORV Print Manager", L"Printer communications error",
                                MB_RETRYCANCEL | MB_ICONERROR) == IDRETRY)
            continue;
        break;
    }
    // Only the time-outs go back; the port keeps the speed of the last probe.
    SetCommTimeouts(port, &saved);
    return result;
}
