// Serial default speed of the C-family printers: detection, reading the
// option byte and writing a new default speed into it.
#pragma once
#include <stdarg.h>
#include <stdint.h>

// Printer commands for the option byte.
constexpr uint32_t kCmdReadOptions = 0x1D;
constexpr uint32_t kCmdReset = 0x0F;

// True for the models whose default speed can be set: the C models.
bool HasDefaultSpeed(int model);
// The default speed index (0 unknown, 1..5 for 9600..115200) an option byte
// read back from the printer stands for.
int DecodeOptionByte(int model, int optionByte);
// The two commands that set the default speed `speedIndex` (1..5) on
// `model`; false when the model cannot take that speed.
bool SpeedCommands(int model, int speedIndex, uint32_t commands[2]);

// What the speed work needs of its dialog: status lines, and whether the
// debug lines are wanted.
class SpeedHost {
public:
    virtual ~SpeedHost() = default;
    virtual void Status(const wchar_t* line) = 0;
    virtual bool Debug() const = 0;
};

// The detection, read and set steps on one COM port (1..4). Each command opens
// the port on its own, sends the command at 9600 baud and closes it again.
class DefaultSpeed {
public:
    explicit DefaultSpeed(SpeedHost& host) : host_(host) {}

    // Finds a printer on the port and reads its default speed; false with a
    // status line saying why when there is none that can take one.
    bool Detect(int port);
    // Detect, then store `speedIndex` as the default, read it back and reset
    // the printer.
    void Set(int port, int speedIndex);

    int Model() const { return model_; }
    int CurrentDefault() const { return currentDefault_; }

    // A command and its reply byte (0 when nothing came back or the port
    // cannot be opened).
    int SendCommand(int port, uint32_t command);
    int ReadDefaultSpeed(int port);

private:
    void Line(const wchar_t* format, ...);
    void DebugLine(const wchar_t* format, ...);
    void LineV(const wchar_t* format, va_list args);

    SpeedHost& host_;
    int model_ = 0;
    int currentDefault_ = 0;
};
