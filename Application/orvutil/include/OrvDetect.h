// Part of orvutil.h; include that header, not this one.
// Printer detection on serial ports and USB, and the USB printer pipes.
#pragma once

// Opens "COM<n>" exclusively at 9600 baud, 8N1, binary, no flow control, DTR
// and RTS off. NULL on failure with the system error in *lastError.
HANDLE ORVAPI CreateCommHandle(int comNumber, int* lastError);
// One exchange of a 32-byte command packet; baud 0 keeps the port's speed and
// time-outs. Returns the last byte received, 0 when nothing came.
BYTE ORVAPI TestComm(HANDLE port, UINT command, int baud, int comNumber);
// Detects the printer on COM<port> (port < 100) or USB (port >= 100). flags 1:
// old models 1, 2, 4; flags 2: current models. Returns the model, 0 for no
// printer, -1 no such port, -2 port in use, -3 other open failure.
int ORVAPI TestPort(int port, int flags, BAUDRATE* baud);
// Opens the port, writes cbWrite bytes, reads up to *cbRead bytes and closes.
// 0 on success; -1, -2, -3 as TestPort.
int ORVAPI DirectComm(int comNumber, int baud, DWORD cbWrite, BYTE* writeBuf, DWORD* cbRead, BYTE* readBuf);

// USB printer pipes: "PIPE00" input, "PIPE01" output under the device path.
int ORVAPI USBInitAPI(int init);
HANDLE ORVAPI USBOpenOutPipe(void);
HANDLE ORVAPI USBOpenInPipe(void);
HANDLE ORVAPI USBOpenPipe(int pipe);

// The device search and the opening of paths. A test can stand named pipes in
// for a USB device through its test hooks (OrvTestHooks.h).
typedef struct USB_DEVICE_SEAM {
    // Device interface paths of the class, each zero-terminated, the list
    // ending with an empty string. FALSE (with *error) when the class cannot
    // be listed.
    BOOL (*ListInterfaces)(const GUID* interfaceClass, wchar_t* paths, DWORD cchPaths, DWORD* error);
    // Opens a device interface or pipe path for reading and writing with read
    // and write sharing; INVALID_HANDLE_VALUE on failure (last error set).
    HANDLE (*OpenPath)(const wchar_t* path);
} USB_DEVICE_SEAM;

// The device interface class of the printers' own USB driver and the maker's
// USB vendor id that the printer and device class searches look for.
#define ORV_USB_VENDOR_FILTER L"usb#vid_f0a5"
// {7B1D4C20-3E6A-4F0B-9C51-2A8D0E6F1B34}
#define ORV_USB_DRIVER_CLASS                                                           \
    {                                                                                  \
        0x7B1D4C20, 0x3E6A, 0x4F0B, { 0x9C, 0x51, 0x2A, 0x8D, 0x0E, 0x6F, 0x1B, 0x34 } \
    }
