// Part of orvutil.h; include that header, not this one.
// Printer setup records, printer models and their defaults, printer names.
#pragma once

// Sent (wParam 0, lParam 0) to the designer's main window after InstallPrinter
// stored a printer.
#define WM_PRINTER_CHANGED 1236
#define ORV_MAIN_WINDOW_CLASS L"ORVWIN_Main"

// A printer key "InstalledPrinter<TAB>name<TAB>" + name: room for this many
// characters, terminator included.
#define ORV_PRINTER_KEY_CCH 300
#define ORV_PRINTER_KEY_PREFIX L"InstalledPrinter\tname\t"
#define ORV_DEFAULT_PRINTER_KEY L"InstalledPrinter\tname\tDefault"

// The user value of the callback is pointer-sized.
typedef int(CALLBACK* PRINTER_ENUM_PROC)(PRINTER_SETUP* setup, LPARAM user);

wchar_t* ORVAPI GetPrinterNameString(int model);  // per-thread buffer of 40 characters
int ORVAPI GetDefaultPrinterSpeed(int model);     // speed index
wchar_t* ORVAPI MakePrinterKey(wchar_t* outKey, const wchar_t* printerName);
// 1 when the printer was stored and made the default, 0 when refused.
int ORVAPI InstallPrinter(int model, const wchar_t* port);
// The same for a printer found answering at a speed (PS_SPEED_*): that speed
// is stored as the printer's speed, also over one stored before, since the
// printer comes up at it. A speed outside PS_SPEED_9600..PS_SPEED_115200 is
// none: the model's default for a new printer, as InstallPrinter does.
int ORVAPI InstallPrinterAtSpeed(int model, const wchar_t* port, int speed);
int ORVAPI EnumInstalledPrinters(PRINTER_ENUM_PROC callback, LPARAM user);
int ORVAPI GetDefaultPrinterSetupByModel(PRINTER_SETUP* setup);
int ORVAPI GetPrinterSetup(PRINTER_SETUP* setup);
int ORVAPI GetDefaultPrinterSetup(PRINTER_SETUP* setup);
int ORVAPI SavePrinterSetup(PRINTER_SETUP* setup);

// Lengths between the 203.2-dpi raster, points and dots of the printer of
// the last GetPrinterSetup in this process.
float ORVAPI GetDPIScaleFactor(void);
int ORVAPI ConvertToPrinterDPI(int value);
int ORVAPI PointsToProPixels(int points);
int ORVAPI ProPixelsToPoints(int pixels);
