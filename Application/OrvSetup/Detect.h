// Finding a printer on the serial ports or USB, or among the spooler's
// printers, and installing it as the default printer.
#pragma once
#include <windows.h>
#include <string>

#include "ResText.h"

// Where the searches report: the main dialog's status line.
class StatusSink {
public:
    virtual ~StatusSink() = default;
    virtual void SetStatus(const wchar_t* text) = 0;
};

constexpr int kFirstSerialPort = 1;
constexpr int kLastSerialPort = 10;
constexpr int kUsbPort = 100;

// Probes COM1..COM10 until one answers with a known model and installs that
// printer. Returns the model installed, 0 when none was found or installed.
// Runs on a thread of its own: the status is told, never read.
int SerialSearch(ResText& text, StatusSink& status);
// Probes the USB printer and installs it. Returns the model, 0 when none was
// found or installed.
int UsbSearch(ResText& text, StatusSink& status);

// What became of a spooler printer chosen in the print setup dialog.
enum class NetworkResult { Installed, CannotOpen, Unsupported, NotInstalled };

// The name under which a chosen printer is installed: the port when it is a
// share name (two backslashes), else the device name; a name without a
// leading backslash gets two backslashes, the computer's name and a
// backslash in front. Empty when the computer's name cannot be read.
std::wstring NetworkPrinterName(const wchar_t* device, const wchar_t* output);
// The model the end of a driver name names (its last word as a model number,
// so that one-letter numbers are found too); 0 when the name is not one of
// the suite's drivers.
int ModelFromDriverName(const wchar_t* driverName);
// Opens the spooler printer `device`, checks its driver and installs it
// under `installName`; *model gets the model found.
NetworkResult InstallSpoolerPrinter(const wchar_t* device, const wchar_t* installName, int* model);
