// What the API's tests and benchmark set up: the three modules (and ORVUTIL,
// which ORVLIB and ORVPRINT import) in the "Kalto" folder of the Windows
// directory, label types in the suite's catalogue, and the API loaded by its
// decorated export names.
#pragma once
#include "orvapi42.h"
#include "orvutil.h"

#include <string>
#include <vector>

namespace apikit {

// Catalogue ids of the fixture's label types.
enum {
    kWide4830 = 60,     // 50 x 38 mm: print area 48 x 30 mm, wide
    kWide4830Rot = 61,  // the same with the rotated flag
    kNarrow2432 = 62,   // 26 x 40 mm: print area 24 x 32 mm
};

std::wstring ProgramDir();  // with a trailing backslash
std::wstring KaltoDir();    // <Windows>\Kalto\, created

// Copies ORVLIB, ORVBC32 and ORVUTIL from the program folder into the Kalto
// folder, and printModule (a file of the program folder) as ORVPRINT.DLL.
bool InstallModules(const wchar_t* printModule = L"ORVPRINT.DLL");
// Puts file (of the program folder) in place of module, or removes module
// when file is null.
bool ReplaceModule(const wchar_t* module, const wchar_t* file);

// A device list for the support library's USB seam (USB_DEVICE_SEAM):
// one printer of the maker's, whatever the class asked for.
BOOL OneUsbPrinter(const GUID* interfaceClass, wchar_t* paths, DWORD cchPaths, DWORD* error);

// The support library's USB search goes through seam for the life of the
// object (its test hook); the hooks as they were afterwards.
class UsbDevices {
public:
    explicit UsbDevices(const USB_DEVICE_SEAM* seam);
    ~UsbDevices();
    UsbDevices(const UsbDevices&) = delete;
    UsbDevices& operator=(const UsbDevices&) = delete;

private:
    ORV_TEST_HOOKS previous_;
};

// The fixture label types in the catalogue for the life of the object; the
// catalogue as it was afterwards.
class Catalogue {
public:
    Catalogue();
    ~Catalogue();
    bool ok() const { return ok_; }

private:
    std::wstring path_;
    bool existed_ = false;
    bool ok_ = false;
    std::vector<char> saved_;
};

// ORVAPI42.DLL from the program folder, every function taken by its
// decorated name.
struct Api {
    HMODULE module = nullptr;
    decltype(&OrvSetPrinter) SelectPrinter;
    decltype(&OrvSetLabelType) SetLabelType;
    decltype(&OrvNewLabel) NewLabel;
    decltype(&OrvGetLabelWidth) GetLabelWidth;
    decltype(&OrvGetLabelHeight) GetLabelHeight;
    decltype(&OrvCreateFont) NewFont;  // (CreateFont is a macro)
    decltype(&OrvDeleteFont) DeleteFont;
    decltype(&OrvDrawTextXY) DrawTextXY;
    decltype(&OrvGetTextWidth) GetTextWidth;
    decltype(&OrvDrawRectangle) DrawRectangle;
    decltype(&OrvDrawLine) DrawLine;
    decltype(&OrvDrawBitmap) DrawBitmap;
    decltype(&OrvGetErrorCode) GetErrorCode;
    decltype(&OrvSetBarCodeStyle) SetBarCodeStyle;
    decltype(&OrvGetBarCodeWidth) GetBarCodeWidth;
    decltype(&OrvDrawBarCodeXY) DrawBarCodeXY;
    decltype(&OrvPrintLabel) PrintLabel;
    decltype(&OrvPrintText) PrintText;
    decltype(&OrvSetPrinterW) SelectPrinterW;
    decltype(&OrvDrawTextXYW) DrawTextXYW;
    decltype(&OrvCreateFontW) NewFontW;
    decltype(&OrvPrintTextW) PrintTextW;
    decltype(&OrvGetTextWidthW) GetTextWidthW;
    decltype(&OrvGetBarCodeWidthW) GetBarCodeWidthW;
    decltype(&OrvDrawBarCodeXYW) DrawBarCodeXYW;
    ORVAPI42_GETDC_PROC GetDC;

    // False when the library refused to load (or an export is missing).
    bool Load();
    void Unload();
    ~Api() { Unload(); }
};

// One export of the API: its name, the 32-bit argument bytes and whether it
// has an upper-case alias.
struct ExportName {
    const char* name;
    int argBytes;
    bool upper;
};
extern const ExportName kExports[25];

}  // namespace apikit
