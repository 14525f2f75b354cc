// USB printer pipes: find the printer's device interface, open its pipes.
#include "OrvInternal.h"

#include <setupapi.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace {

// Opens a pipe of a USB printer by first finding a device path that can be opened. OpenPipeByName
// searches up to three interface classes in turn, and SearchClass returns the first path of a
// class that passes the filter and opens. The pipe name is then appended to that path and opened
// for the caller, who gets the raw handle or INVALID_HANDLE_VALUE. Listing and opening go through
// a table of two functions, which a test hook can replace. Nothing is remembered between calls, so
// each open searches again.
const GUID kDriverClass = ORV_USB_DRIVER_CLASS;
// USB printer interface class and USB device interface class.
const GUID kPrinterClass = {0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};
const GUID kDeviceClass = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

const DWORD kMaxPath = 255;

// SetupDiGetClassDevs: INVALID_HANDLE_VALUE on failure.
using UniqueDevInfo = orv::UniqueHandle<orv::CloseWith<HDEVINFO, SetupDiDestroyDeviceInfoList, true>>;

// Fills paths with zero-terminated strings, one after another, closed by an empty string. A class
// without present devices gives just the empty string and still counts as success.
BOOL SystemListInterfaces(const GUID* cls, wchar_t* paths, DWORD cch, DWORD* error) {
    *error = 0;
    UniqueDevInfo devices(SetupDiGetClassDevsW(cls, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (!devices) {
        *error = GetLastError();
        return FALSE;
    }
    const HDEVINFO info = devices.get();
    DWORD used = 0;
    // The fixed bound ends the loop even if enumeration keeps failing with an error other than
    // ERROR_NO_MORE_ITEMS.
    for (DWORD i = 0; i < 1024; ++i) {
        SP_DEVICE_INTERFACE_DATA data = {};
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInterfaces(info, nullptr, cls, i, &data)) {
            DWORD err = GetLastError();
            if (err == ERROR_NO_MORE_ITEMS) break;
            ORV_ERROR(L"SetupDiEnumDeviceInterfaces failed - error %d\n", (int)err);
            continue;
        }
        DWORD need = 0;
        // This call has no buffer and is expected to fail; it only reports the size needed in
        // bytes.
        SetupDiGetDeviceInterfaceDetailW(info, &data, nullptr, 0, &need, nullptr);
        if (!need) continue;
        std::vector<BYTE> buf(need);
        auto* detail = (SP_DEVICE_INTERFACE_DETAIL_DATA_W*)buf.data();
        // cbSize is the size of the fixed structure, not of the buffer; SetupAPI rejects other
        // values.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(info, &data, detail, need, nullptr, nullptr)) continue;
        size_t len = wcslen(detail->DevicePath);
        // The 2 covers this path's terminator and the closing empty string: a first path of 100
        // characters needs 102 units. A path that doesn't fit is left out, never cut.
        if (len > kMaxPath || used + len + 2 > cch) continue;
        wcscpy(paths + used, detail->DevicePath);
        used += (DWORD)len + 1;
    }
    paths[used] = 0;
    return TRUE;
}

HANDLE SystemOpenPath(const wchar_t* path) {
    return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

const USB_DEVICE_SEAM kSystemSeam = {SystemListInterfaces, SystemOpenPath};

std::wstring GuidText(const GUID& g) {
    wchar_t t[64];
    swprintf(t, 64, L"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", (unsigned)g.Data1, g.Data2, g.Data3,
             g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return t;
}

// One step of the device search: the first interface of the class whose path
// passes the filter and opens. Empty when none does.
std::wstring SearchClass(const USB_DEVICE_SEAM* seam, const GUID& cls, const wchar_t* filter, std::wstring& lastSeen) {
    ORV_INFO(L"Attempting to OpenUsbDevice (GUID = %s)...\n", GuidText(cls).c_str());
    std::vector<wchar_t> list(64 * 1024);
    DWORD err = 0;
    if (!seam->ListInterfaces(&cls, list.data(), (DWORD)list.size(), &err)) {
        ORV_ERROR(L"SetupDiGetClassDevs failed - error %d\n", (int)err);
        return L"";
    }
    int index = 0;
    for (const wchar_t* p = list.data(); *p; p += wcslen(p) + 1, ++index) {
        ORV_DEBUG(L"Enumerating device #%d...\n", index);
        ORV_DEBUG(L"OpenOneDevice: flags = %d\n", filter ? 1 : 0);
        ORV_INFO(L"Attempting to open device: %s\n", p);
        // Recorded before the filter, so the failure log can name a path that was listed but
        // skipped.
        lastSeen = p;
        if (filter && !wcsstr(p, filter)) continue;
        ORV_DEBUG(L"Attempting to open %s\n", p);
        // The handle is only a probe and is closed at once, before the pipe itself is opened.
        if (orv::UniqueFile(seam->OpenPath(p))) {
            ORV_INFO(L"%s opened.\n", p);
            return p;
        }
        ORV_INFO(L"FAILED to open %s\n", p);
    }
    ORV_DEBUG(L"No more devices.\n");
    return L"";
}

HANDLE OpenPipeByName(const wchar_t* pipeName) {
    ORV_TEST_HOOKS hooks;
    OrvGetTestHooks(&hooks);
    const USB_DEVICE_SEAM* seam = hooks.usbDevices ? hooks.usbDevices : &kSystemSeam;
    const struct {
        const GUID* cls;
        const wchar_t* filter;
    } steps[] = {
        {&kDriverClass, nullptr},
        {&kPrinterClass, ORV_USB_VENDOR_FILTER},
        {&kDeviceClass, ORV_USB_VENDOR_FILTER},
    };
    std::wstring device, lastSeen;
    // The order matters: the driver class is taken unfiltered, while the two general classes also
    // list devices of other makers and so need the vendor filter.
    for (const auto& s : steps) {
        device = SearchClass(seam, *s.cls, s.filter, lastSeen);
        if (!device.empty()) break;
        ORV_ERROR(L"Failed to GetUsbDeviceFileName (err = %d)\n", (int)GetLastError());
        ORV_ERROR(L"---- completeDeviceName = '%s'\n", lastSeen.c_str());
    }
    if (device.empty()) return INVALID_HANDLE_VALUE;
    ORV_DEBUG(L"completeDeviceName = %s\n", device.c_str());
    ORV_DEBUG(L"filename = %s\n", pipeName);
    // The pipe is addressed as a name below the device path, such as "<device path>\PIPE01".
    std::wstring path = device + L"\\" + pipeName;
    ORV_DEBUG(L"Attempting  to open %s\n", path.c_str());
    HANDLE h = seam->OpenPath(path.c_str());
    if (h == INVALID_HANDLE_VALUE) ORV_ERROR(L"Failed to open (%s) = %d\n", path.c_str(), (int)GetLastError());
    return h;
}

}  // namespace

// There is nothing to prepare, so the argument is ignored and the call succeeds.
int ORVAPI USBInitAPI(int init) {
    (void)init;
    return 1;
}

HANDLE ORVAPI USBOpenOutPipe(void) {
    HANDLE h = OpenPipeByName(L"PIPE01");
    if (h == INVALID_HANDLE_VALUE) ORV_ERROR(L"USBOpenOutPipe failed\n");
    return h;
}

HANDLE ORVAPI USBOpenInPipe(void) {
    HANDLE h = OpenPipeByName(L"PIPE00");
    if (h == INVALID_HANDLE_VALUE) ORV_ERROR(L"USBOpenInPipe failed\n");
    return h;
}

HANDLE ORVAPI USBOpenPipe(int pipe) {
    wchar_t name[16];
    // Two digits at least: pipe 1 gives "PIPE01", the name USBOpenOutPipe uses. The longest int,
    // with its sign, still fits the 16 units.
    swprintf(name, 16, L"PIPE%02d", pipe);
    HANDLE h = OpenPipeByName(name);
    if (h == INVALID_HANDLE_VALUE) ORV_ERROR(L"USBOpenPipe(%s) failed\n", name);
    return h;
}
