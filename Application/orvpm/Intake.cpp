// Checks on a received job block and the rules that pick its queue and speed.
#include "Orvpm.h"
#include <string.h>
#include <wchar.h>

namespace {

// Decides whether a received job block can be used and turns its port, language and speed fields
// into the values the queues work with. ValidateJobBlock comes first, since the later steps rely
// on the sizes and closing zeros it has checked. NormalisePort gives each port one spelling, by
// which queues are compared. The speed rules first turn an index into a baud rate, then fit that
// to the model.
bool Terminated(const wchar_t* text, size_t cch) { return wcsnlen(text, cch) < cch; }

}  // namespace

void NormalisePort(const wchar_t* port, wchar_t* out, size_t cch) {
    wcsncpy(out, port, cch - 1);
    out[cch - 1] = 0;
    CharUpperW(out);
    // "orvcom3" becomes "COM3". The count includes the closing zero, and memmove is needed because
    // source and target overlap.
    if (wcsncmp(out, L"ORVCOM", 6) == 0) memmove(out, out + 3, (wcslen(out + 3) + 1) * sizeof(wchar_t));
}

int ValidateJobBlock(const void* data, size_t size) {
    if (!data || size < sizeof(uint32_t)) return PM_BAD_BLOCK;
    const PRINT_INFO* pi = (const PRINT_INFO*)data;
    if (pi->nSize != PRINT_INFO_SIZE) return PM_BAD_SIZE;
    // cbData and the text fields lie in the fixed part, so they are read only after this test.
    if (size < PM_DATA_OFFSET) return PM_BAD_BLOCK;
    if (pi->cbData == 0) return PM_NO_DATA;
    // The subtraction cannot wrap after the size test above. Bytes behind the data are allowed:
    // JobBlockLanguage looks there.
    if ((uint64_t)pi->cbData > (uint64_t)size - PM_DATA_OFFSET) return PM_BAD_BLOCK;
    if (!Terminated(pi->szName, 52) || !Terminated(pi->ld.szLabelTypeCode, 20) || !Terminated(pi->ld.szDesc, 84) ||
        !Terminated(pi->ps.szPort, 128))
        return PM_BAD_BLOCK;
    // Only a port or a spooler printer name chooses where the job goes.
    wchar_t port[128];
    NormalisePort(pi->ps.szPort, port, 128);
    bool local = (wcsncmp(port, L"COM", 3) == 0 || wcsncmp(port, L"LPT", 3) == 0 || wcsncmp(port, L"USB", 3) == 0);
    // "COM12" passes; "COM" and "LPT1:" are refused. Any other name needs two backslashes and at
    // least one character after them.
    if (local) {
        const wchar_t* p = port + 3;
        if (!*p) return PM_BAD_BLOCK;
        for (; *p; ++p)
            if (*p < L'0' || *p > L'9') return PM_BAD_BLOCK;
    } else if (port[0] != L'\\' || port[1] != L'\\' || !port[2]) {
        return PM_BAD_BLOCK;
    }
    return 0;
}

void JobBlockLanguage(const void* data, size_t size, wchar_t language[4]) {
    wmemset(language, 0, 4);
    if (!data || size < PM_DATA_OFFSET) return;
    const uint64_t at = (uint64_t)PM_DATA_OFFSET + ((const PRINT_INFO*)data)->cbData;
    // The spare bytes behind the printer data: three letters and a zero.
    if (at + 4 > size) return;
    const BYTE* p = (const BYTE*)data + at;
    for (int i = 0; i < 3; ++i) language[i] = p[i];
    language[3] = 0;
    if (p[3] != 0 || !IsLanguageCode(language)) wmemset(language, 0, 4);
}

// An unknown name also returns PORT_NETWORK, so the caller must look at *known.
PortType PortTypeOf(const wchar_t* port, bool* known) {
    *known = true;
    if (port[0] == L'\\') return PORT_NETWORK;
    if (_wcsnicmp(port, L"COM", 3) == 0) return PORT_COM;
    if (_wcsnicmp(port, L"LPT", 3) == 0) return PORT_LPT;
    if (_wcsnicmp(port, L"USB", 3) == 0) return PORT_USB;
    *known = false;
    return PORT_NETWORK;
}

int BaudFromSpeedIndex(int index) {
    switch (index) {
        case 0: return 9600;
        case 1: return 19200;
        case 2: return 38400;
        case 3: return 57600;
        case 4: return 115200;
        // Anything but 0 to 4 is taken as the speed itself, so 19200 stays 19200.
        default: return index;
    }
}

int PortSpeedForJob(int speed, int model) {
    // The old serial models (below model X) run at 9600 only.
    const bool old = model < ORV_MODEL_X;
    if (speed == 9600) return 9600;
    if (speed == 19200 || speed == 38400) return old ? 9600 : speed;
    if (speed == 57600) {
        if (old) return 9600;
        // Relies on the order of the model constants: 57600 is kept only from A2 up to, but not
        // including, C4.
        if (model < ORV_MODEL_A2 || model >= ORV_MODEL_C4) return 38400;
        return 57600;
    }
    // Reached by any other speed, such as 115200, which gives 57600 on an A2 and 9600 on an old
    // model.
    switch (model) {
        case ORV_MODEL_X: return 38400;
        case ORV_MODEL_A2:
        case ORV_MODEL_B2:
        case ORV_MODEL_A1:
        case ORV_MODEL_B1:
        case ORV_MODEL_C1:
        case ORV_MODEL_C2:
        case ORV_MODEL_C3: return 57600;
        case ORV_MODEL_C4:
        case ORV_MODEL_C5: return 38400;
        default: return 9600;
    }
}
