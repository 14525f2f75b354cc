// Spooler printers for tests, on Wine's PostScript driver: a printer whose
// port is a host file path leaves each job's output in that file.
#pragma once
#include <windows.h>
#include <winspool.h>
#include <string>

#include "OrvHandle.h"

namespace orvtest {

// Installs `driver` on wineps.drv and adds printer `name` on `port`. The
// driver describes its printer with `ppd` (a PPD file, copied into the
// printer-driver folder) when one is given, with wineps.drv itself otherwise
// (then the pages have no size). True when the printer exists afterwards.
inline bool AddSpoolerPrinter(const std::wstring& name, const std::wstring& driver, const std::wstring& port,
                              const std::wstring& ppd = std::wstring()) {
    wchar_t driverFile[] = L"wineps.drv";
    std::wstring dataFile = driverFile;
    if (!ppd.empty()) {
        wchar_t folder[MAX_PATH];
        DWORD needed = 0;
        if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, (BYTE*)folder, sizeof folder, &needed)) return false;
        dataFile = ppd.substr(ppd.find_last_of(L"\\/") + 1);
        if (!CopyFileW(ppd.c_str(), (std::wstring(folder) + L"\\" + dataFile).c_str(), FALSE)) return false;
    }
    DRIVER_INFO_3W di = {};
    di.cVersion = 3;
    di.pName = const_cast<wchar_t*>(driver.c_str());
    di.pDriverPath = di.pConfigFile = driverFile;
    di.pDataFile = &dataFile[0];
    if (!AddPrinterDriverW(nullptr, 3, (BYTE*)&di) && GetLastError() != ERROR_PRINTER_DRIVER_ALREADY_INSTALLED)
        return false;
    wchar_t processor[] = L"WinPrint", datatype[] = L"RAW";
    PRINTER_INFO_2W pi = {};
    pi.pPrinterName = const_cast<wchar_t*>(name.c_str());
    pi.pPortName = const_cast<wchar_t*>(port.c_str());
    pi.pDriverName = const_cast<wchar_t*>(driver.c_str());
    pi.pPrintProcessor = processor;
    pi.pDatatype = datatype;
    orv::UniquePrinter printer(AddPrinterW(nullptr, 2, (BYTE*)&pi));
    return printer.valid() || GetLastError() == ERROR_PRINTER_ALREADY_EXISTS;
}

inline bool DeleteSpoolerPrinter(const std::wstring& name) {
    orv::UniquePrinter printer;
    PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<wchar_t*>(name.c_str()), printer.put(), &access)) return false;
    return DeletePrinter(printer.get()) != FALSE;
}

}  // namespace orvtest
