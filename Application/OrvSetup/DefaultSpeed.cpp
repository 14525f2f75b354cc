/*
 * Finds a printer on a COM port, reads its default speed from the option byte and stores a new one
 * with a pair of commands. Set starts with Detect, because Detect fills model_, which picks the
 * command pair and decides how the option byte is decoded. Commands go out through SendCommand,
 * and progress and failures reach the user as lines sent to the host.
 */
#include "DefaultSpeed.h"

#include <stdarg.h>
#include <stdio.h>

#include "CommandLine.h"
#include "OrvHandle.h"
#include "PrinterModelTable.h"
#include "orvutil.h"

namespace {

constexpr int kLineChars = 256;  // a status line holds at most 255 characters
constexpr int kCommandBaud = 9600;
constexpr int kDetectTries = 3;
constexpr int kSetRounds = 3;
constexpr DWORD kSettleMs = 200;
constexpr int kRefused = 0x08;  // reply bit: the printer refused the speed

bool Is300Dpi(int model) { return model == ORV_MODEL_C4 || model == ORV_MODEL_C5; }

// Speed commands by index 1..5: the 300-dpi models and the other C models.
const uint32_t kSpeed300[5][2] = {
    {0x1C101C11, 0x1C031CAA},  // 9600
    {0x1C101C01, 0x1C031CAA},  // 19200
    {0x1C001C11, 0x1C031CAA},  // 38400
    {0x1C001C01, 0x1C031CAA},  // 57600
    {0x1C001C01, 0x1C131CAA},  // 115200
};
const uint32_t kSpeed203[4][2] = {
    {0x00001C00, 0x1C011CAA},  // 9600
    {0x00001C10, 0x1C011CAA},  // 19200
    {0x00001C00, 0x1C111CAA},  // 38400
    {0x00001C10, 0x1C111CAA},  // 57600
};

}  // namespace

bool HasDefaultSpeed(int model) {
    return model == ORV_MODEL_C1 || model == ORV_MODEL_C2 || model == ORV_MODEL_C3 || model == ORV_MODEL_C4 ||
           model == ORV_MODEL_C5;
}

int DecodeOptionByte(int model, int r) {
    // SendCommand gives 0 when there is no reply, so 0 has to mean unknown and not the first table
    // entry.
    if (r == 0) return 0;
    if (Is300Dpi(model)) {
        static const int kByK[8] = {4, 2, 3, 1, 5, 0, 0, 0};  // k -> 57600, 19200, 38400, 9600, 115200
        // Bits 0 and 1 stay in place and bit 3 moves down to bit 2, which gives k from 0 to 7. For
        // example 0x02 gives k = 2 and index 3 (38400), and 0x08 gives k = 4 and index 5 (115200).
        return kByK[(r & 3) | ((r & 8) >> 1)];
    }
    // The low two bits hold 0..3, so the result is 1..4: 0x42 gives 3 (38400). Index 5 cannot come
    // out, in line with the four rows of kSpeed203.
    return (r & 3) + 1;
}

bool SpeedCommands(int model, int speedIndex, uint32_t commands[2]) {
    // Keeps speedIndex - 1 inside the tables. On a false return the commands array is left
    // untouched.
    if (!HasDefaultSpeed(model) || speedIndex < 1 || speedIndex > kSpeedCount) return false;
    const uint32_t* pair;
    if (Is300Dpi(model))
        pair = kSpeed300[speedIndex - 1];
    else if (speedIndex <= 4)
        pair = kSpeed203[speedIndex - 1];
    else
        return false;
    commands[0] = pair[0];
    commands[1] = pair[1];
    return true;
}

void DefaultSpeed::Line(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    LineV(format, args);
    va_end(args);
}

void DefaultSpeed::DebugLine(const wchar_t* format, ...) {
    if (!host_.Debug()) return;
    va_list args;
    va_start(args, format);
    LineV(format, args);
    va_end(args);
}

void DefaultSpeed::LineV(const wchar_t* format, va_list args) {
    wchar_t line[kLineChars];
    _vsnwprintf(line, kLineChars - 1, format, args);
    // _vsnwprintf writes no null when the text fills the count, so the end is set by hand and a
    // longer line is cut.
    line[kLineChars - 1] = 0;
    host_.Status(line);
}

int DefaultSpeed::SendCommand(int port, uint32_t command) {
    int error = 0;
    orv::UniqueKernel h(CreateCommHandle(port, &error));
    if (!h) {
        Line(L"Can't open port COM%d", port);
        return 0;
    }
    // As many hex digits as the command has bytes.
    const wchar_t* format = command < 0x100       ? L"Sending command %02X at %d baud"
                            : command < 0x10000   ? L"Sending command %04X at %d baud"
                            : command < 0x1000000 ? L"Sending command %06X at %d baud"
                                                  : L"Sending command %08X at %d baud";
    DebugLine(format, command, kCommandBaud);
    int reply = TestComm(h.get(), command, kCommandBaud, port);
    DebugLine(L"SendCommand response = 0x%02X", reply);
    return reply;
}

int DefaultSpeed::ReadDefaultSpeed(int port) {
    int reply = SendCommand(port, kCmdReadOptions);
    DebugLine(L"GetOptions response = 0x%02X", reply);
    // Stored even when the reply is 0, so a failed read clears the old value and Set cannot take
    // it for a confirmation.
    currentDefault_ = DecodeOptionByte(model_, reply);
    return currentDefault_;
}

bool DefaultSpeed::Detect(int port) {
    const wchar_t* name = PortName(port);
    BAUDRATE found = BAUDRATE_NONE;
    int result = 0;
    // Only a result of 0 is tried again; a negative code or a model number ends the loop at once.
    for (int i = 0; i < kDetectTries && result == 0; ++i) result = TestPort(port, 2, &found);

    if (HasDefaultSpeed(result)) {
        PrinterModelInfo info = {};
        PrinterModelTable().GetInfoFromModel((uint32_t)result, &info);
        Line(L"Found %s on port %s.", info.driverName, name);
        DebugLine(L"Current baud rate is %s.", SpeedName((int)found));
        // Must be set before ReadDefaultSpeed, which decodes the reply by model_.
        model_ = result;
        ReadDefaultSpeed(port);
        Line(L"Current default baud rate is %s.", SpeedName(currentDefault_));
        return true;
    }
    switch (result) {
        case 0: Line(L"A Orvane Printer was not found on Port %s.", name); break;
        case -1: Line(L"Port %s does not exist.", name); break;
        case -2: Line(L"Port %s is in use by another process.", name); break;
        case -3: Line(L"Port %s is not available.", name); break;
        default: Line(L"Unsupported printer model."); break;
    }
    return false;
}

void DefaultSpeed::Set(int port, int speedIndex) {
    if (!Detect(port)) return;
    Line(L"Setting default baud rate to %s...", SpeedName(speedIndex));
    uint32_t commands[2];
    if (!SpeedCommands(model_, speedIndex, commands)) {
        Line(L"Invalid baud rate for this printer model.");
        return;
    }
    bool done = false;
    // Each round sends both commands and reads the option byte back; only a value equal to
    // speedIndex counts as success.
    for (int round = 0; round < kSetRounds && !done; ++round) {
        int first = SendCommand(port, commands[0]);
        int second = SendCommand(port, commands[1]);
        Sleep(kSettleMs);
        // The refusal bit in either reply ends the work, since a further round would send the same
        // pair.
        if ((first | second) & kRefused) {
            Line(L"Invalid baud rate for this printer model.");
            return;
        }
        done = ReadDefaultSpeed(port) == speedIndex;
    }
    if (!done) {
        Line(L"Failed to set the default baud rate.");
        return;
    }
    Line(L"Resetting printer...");
    // Reached only after the read-back has confirmed the new speed. The reply is not looked at.
    SendCommand(port, kCmdReset);
}
