// Printer setup records: installing printers in the configuration, loading
// and saving their setups, the models' defaults and display names, and the
// current printer's resolution.
#include "OrvUtilLocal.h"
#include <stdio.h>
#include <wchar.h>

namespace {

// Keeps each printer as a key of its own in the configuration, and the model table supplies
// whatever a key does not hold. MakePrinterKey turns a printer name into that key for installing,
// loading and saving alike, so all of them meet at the same entry. A change is made on an opened
// configuration and lasts only once XmlConfigWrite has succeeded. GetPrinterSetup also publishes
// the loaded printer's resolution in two globals under the library lock; the conversion functions
// at the end read them, so their results follow the setup loaded last, for the whole process.
struct Model {
    int model;
    const wchar_t* installName;  // designation in the printer's name
    const wchar_t* displayName;  // designation in GetPrinterNameString; NULL none
    bool hasDefaults;
    int headWidth, dotsPerMetre, flags, speed, gamma;
};

// The first three rows have no defaults and no display name: such printers can be installed, but
// GetDefaultPrinterSetupByModel returns 0 for them. The install name becomes part of the printer's
// name and so of its key; changing one here would make a new installation miss the entry of an
// earlier one.
const Model kModels[] = {
    {ORV_MODEL_D1, L"D1", nullptr, false, 0, 0, 0, 0, 0},
    {ORV_MODEL_D2, L"D2", nullptr, false, 0, 0, 0, 0, 0},
    {ORV_MODEL_D3, L"D3", nullptr, false, 0, 0, 0, 0, 0},
    {ORV_MODEL_X, L"X", L"X", true, 384, 8000, PS_WIDEHEAD, 2, 0},
    {ORV_MODEL_A2, L"A2", L"A2", true, 192, 8000, 0, 3, 0},
    {ORV_MODEL_B2, L"B2", L"B2", true, 384, 8000, PS_WIDEHEAD, 3, 0},
    {ORV_MODEL_A1, L"A1", L"A1/C1", true, 192, 8000, 0, 3, 0},
    {ORV_MODEL_B1, L"B1", L"B1/C2", true, 384, 8000, PS_WIDEHEAD, 3, 0},
    {ORV_MODEL_B3, L"B3/C3", L"B3/C3", true, 384, 8000, PS_WIDEHEAD, 3, 0},
    {ORV_MODEL_C1, L"A1/C1", L"A1/C1", true, 192, 8000, 0, 3, 0},
    {ORV_MODEL_C2, L"B1/C2", L"B1/C2", true, 384, 8000, PS_WIDEHEAD, 3, 0},
    {ORV_MODEL_C3, L"B3/C3", L"B3/C3", true, 384, 8000, PS_WIDEHEAD, 3, 0},
    {ORV_MODEL_C4, L"C4", L"C4", true, 576, 11811, PS_300DPI | PS_WIDEHEAD, 4, 22},
    {ORV_MODEL_C5, L"C5", L"C5", true, 576, 11811, PS_300DPI | PS_WIDEHEAD, 2, 22},
};

// Returns a pointer into the constant table, or NULL for a number it does not hold, so callers
// test the result before using it.
const Model* FindModel(int model) {
    for (const Model& m : kModels)
        if (m.model == model) return &m;
    return nullptr;
}

bool Is300Dpi(int model) { return model == ORV_MODEL_C4 || model == ORV_MODEL_C5; }

// Current resolution of the process: set by GetPrinterSetup.
float g_dotsPerInch = 203.2f;
// The ratio of g_dotsPerInch to 203.2. The two change together under the library lock.
float g_scaleFactor = 1.0f;

void StoredForm(const wchar_t* text, wchar_t* out) {
    out[0] = 0;
    ConvertPrinterNameForRegistry(text, out, 1);
}

// Leaves *out alone when the value is missing. GetPrinterSetup relies on this: it fills in the
// defaults first and lets stored values replace them. Text that is not a number reads as 0.
bool GetInt(void* config, const wchar_t* key, const wchar_t* name, int* out) {
    wchar_t text[XMLCONFIG_TEXT_CCH];
    if (!XmlConfigGetString(config, key, name, text)) return false;
    *out = _wtoi(text);
    return true;
}

}  // namespace

// The text lives in a buffer of the calling thread, so the next call on that thread overwrites it.
// An unknown model, or one without a display name, gives the product name alone.
wchar_t* ORVAPI GetPrinterNameString(int model) {
    static char key;
    wchar_t* buf = (wchar_t*)OrvThreadBuffer(&key, 40 * sizeof(wchar_t));
    if (!buf) return nullptr;
    wchar_t prefix[ORV_STRING_BUFFER_CHARS];
    GetResourceStringEx(IDS_PRODUCT_NAME, prefix, ORV_STRING_BUFFER_CHARS);
    const Model* m = FindModel(model);
    if (m && m->displayName)
        _snwprintf(buf, 39, L"%s %s", prefix, m->displayName);
    else
        _snwprintf(buf, 39, L"%s", prefix);
    // _snwprintf writes no terminator when it cuts the text, so the last place is set by hand.
    buf[39] = 0;
    return buf;
}

int ORVAPI GetDefaultPrinterSpeed(int model) {
    const Model* m = FindModel(model);
    return m && m->hasDefaults ? m->speed : 0;
}

// outKey must have room for ORV_PRINTER_KEY_CCH characters. The name goes through StoredForm
// first, so the key matches only when it is built here and not put together by hand.
wchar_t* ORVAPI MakePrinterKey(wchar_t* outKey, const wchar_t* printerName) {
    if (!outKey) return nullptr;
    wchar_t stored[ORV_PRINTER_KEY_CCH];
    StoredForm(printerName ? printerName : L"", stored);
    _snwprintf(outKey, ORV_PRINTER_KEY_CCH - 1, L"%s%s", ORV_PRINTER_KEY_PREFIX, stored);
    outKey[ORV_PRINTER_KEY_CCH - 1] = 0;
    return outKey;
}

int ORVAPI InstallPrinter(int model, const wchar_t* port) { return InstallPrinterAtSpeed(model, port, -1); }

int ORVAPI InstallPrinterAtSpeed(int model, const wchar_t* port, int speed) {
    OrvLogDebug(L"Installing printer model %d on %s\n", model, port ? port : L"(NULL)");
    // A speed outside this range counts as none given: a new printer then gets the model's
    // default, and one already set up keeps its stored speed.
    const bool found = speed >= PS_SPEED_9600 && speed <= PS_SPEED_115200;
    const Model* m = FindModel(model);
    if (!m || !port || !port[0]) {
        OrvLogError(L"Invalid InstallPrinter parameters: nModel=%d, szPort=%s\n", model, port ? port : L"(NULL)");
        return 0;
    }
    wchar_t name[ORV_PRINTER_KEY_CCH];
    // A port that starts with a backslash, such as a network share, is itself the printer's name.
    // Otherwise model A2 on COM1 gives a name that ends in "A2, COM1".
    if (port[0] == L'\\')
        _snwprintf(name, 123, L"%s", port);
    else
        _snwprintf(name, 123, L"Orvane Printer %s, %s", m->installName, port);
    name[123] = 0;  // the name must fit PRINTER_SETUP.szPrinterName
    OrvLogDebug(L"Installing printer: %s\n", name);

    UniqueConfig file = OpenConfigRead(nullptr);
    if (!file) return 0;
    void* config = file.get();
    wchar_t key[ORV_PRINTER_KEY_CCH], stored[ORV_PRINTER_KEY_CCH], darkness[XMLCONFIG_TEXT_CCH];
    MakePrinterKey(key, name);
    StoredForm(port, stored);
    // Each step runs only if the one before succeeded, so a failed one also skips the write
    // further down.
    bool ok = XmlConfigSetString(config, key, L"Port", stored) && XmlConfigSetInt(config, key, L"PrinterType", model) &&
              XmlConfigSetInt(config, key, L"DPI", Is300Dpi(model) ? 300 : 203);
    // A missing Darkness marks a printer that has no settings yet. Installing an existing one
    // again thus refreshes port, type and DPI but keeps its darkness, margins and handshake.
    if (ok && !XmlConfigGetString(config, key, L"Darkness", darkness)) {
        ok = XmlConfigSetInt(config, key, L"Darkness", 0) && XmlConfigSetInt(config, key, L"Margin", 0) &&
             XmlConfigSetInt(config, key, L"LeadMargin", 0) && XmlConfigSetInt(config, key, L"Handshake", 0) &&
             XmlConfigSetInt(config, key, L"Speed", found ? speed : GetDefaultPrinterSpeed(model));
    } else if (ok && found) {
        // The speed the printer answered at is the one it comes up at: a
        // program that does not search (the printing API) finds it there.
        ok = XmlConfigSetInt(config, key, L"Speed", speed);
    }
    StoredForm(name, stored);
    // The new printer also becomes the default one, which GetDefaultPrinterSetup looks up.
    ok = ok && XmlConfigSetString(config, ORV_DEFAULT_PRINTER_KEY, L"PrinterName", stored) &&
         XmlConfigWrite(config, nullptr);
    file.reset();  // the designer reads the file when told
    if (!ok) {
        OrvLogError(L"InstallPrinter: the configuration could not be written\n");
        return 0;
    }
    // The wait ends after 30 seconds, or sooner if the window hangs. Its outcome is ignored, since
    // the installation is already on file.
    if (HWND designer = FindWindowW(ORV_MAIN_WINDOW_CLASS, nullptr)) {
        DWORD_PTR result;
        SendMessageTimeoutW(designer, WM_PRINTER_CHANGED, 0, 0, SMTO_ABORTIFHUNG, 30000, &result);
    }
    return 1;
}

// Returns how many times the callback ran, counting the call that stopped the enumeration by
// returning 0. The record passed has only its name filled in at the start.
int ORVAPI EnumInstalledPrinters(PRINTER_ENUM_PROC callback, LPARAM user) {
    if (!callback) return 0;
    UniqueConfig config = OpenConfigRead(nullptr);
    if (!config) return 0;
    // Names first: the callback may use the configuration itself.
    const int kMax = XMLCONFIG_MAX_KEYS;
    static char key;
    wchar_t(*names)[XMLCONFIG_TEXT_CCH] =
        (wchar_t(*)[XMLCONFIG_TEXT_CCH])OrvThreadBuffer(&key, kMax * XMLCONFIG_TEXT_CCH * sizeof(wchar_t));
    int count = 0;
    if (names) {
        wchar_t name[XMLCONFIG_TEXT_CCH];
        // The first call names what to enumerate; the calls with NULL carry on from there.
        for (int more = XmlConfigEnumKey(config.get(), L"InstalledPrinter", L"name", name); more && count < kMax;
             more = XmlConfigEnumKey(config.get(), nullptr, nullptr, name)) {
            if (lstrcmpiW(name, L"Default") == 0 || wcsstr(name, L", <unknown>")) continue;
            wcscpy(names[count++], name);
        }
    }
    config.reset();
    PRINTER_SETUP setup;
    memset(&setup, 0, sizeof setup);
    int calls = 0;
    for (int i = 0; i < count; ++i) {
        memset(setup.szPrinterName, 0, sizeof setup.szPrinterName);
        wcsncpy(setup.szPrinterName, names[i], 123);
        ++calls;
        if (!callback(&setup, user)) break;
    }
    return calls;
}

// Reads nPrinterType and leaves name and port alone. The model's speed goes to nDefaultBaudRate
// while nBaudRate stays 0. Even when it returns 0 the settings have been cleared, and the
// resolution of 0 tells GetPrinterSetup to keep the last one.
int ORVAPI GetDefaultPrinterSetupByModel(PRINTER_SETUP* setup) {
    if (!setup) return 0;
    setup->nBaudRate = setup->nDarkness = setup->nMargin = setup->nLeadMargin = 0;
    setup->nHandshake = setup->nGamma = setup->dwFlags = 0;
    const Model* m = FindModel(setup->nPrinterType);
    if (!m || !m->hasDefaults) {
        setup->nHeadWidth = 0;
        setup->nDotsPerMetre = 0;
        OrvLogDebug(L"Unknown printer type\n");
        return 0;
    }
    setup->nHeadWidth = m->headWidth;
    setup->nDotsPerMetre = m->dotsPerMetre;
    setup->dwFlags = m->flags;
    setup->nDefaultBaudRate = m->speed;
    setup->nGamma = m->gamma;
    return 1;
}

// The caller passes the printer's name in szPrinterName and gets the rest filled in. The result is
// 1 only if both a model and a port are known.
int ORVAPI GetPrinterSetup(PRINTER_SETUP* setup) {
    if (!setup) return 0;
    UniqueConfig file = OpenConfigRead(nullptr);
    void* config = file.get();
    setup->szPrinterName[123] = 0;
    if (!setup->szPrinterName[0]) {
        OrvLogDebug(L"No printer selected - using default setup...\n");
        // Without a name the record describes a C5 on the port NUL, so the resolution becomes that
        // of a 300 dpi model.
        setup->nPrinterType = ORV_MODEL_C5;
        GetDefaultPrinterSetupByModel(setup);
        wcscpy(setup->szPort, L"NUL");
        wcscpy(setup->szPrinterName, L"<unknown>");
    } else {
        OrvLogDebug(L"Getting printer setup for %s\n", setup->szPrinterName);
        wchar_t key[ORV_PRINTER_KEY_CCH];
        MakePrinterKey(key, setup->szPrinterName);
        int model;
        if (config && GetInt(config, key, L"PrinterType", &model)) {
            setup->nPrinterType = model;
            // Must come before the reads below, because it zeroes the fields they fill.
            GetDefaultPrinterSetupByModel(setup);
            GetInt(config, key, L"Speed", &setup->nBaudRate);
            GetInt(config, key, L"Darkness", &setup->nDarkness);
            GetInt(config, key, L"Margin", &setup->nMargin);
            GetInt(config, key, L"LeadMargin", &setup->nLeadMargin);
            GetInt(config, key, L"Handshake", &setup->nHandshake);
            wchar_t port[XMLCONFIG_TEXT_CCH];
            if (XmlConfigGetString(config, key, L"Port", port)) {
                memset(setup->szPort, 0, sizeof setup->szPort);
                wcsncpy(setup->szPort, port, 127);
            }
            // Other models keep the gamma of 0 that the defaults gave them.
            if (Is300Dpi(model) && GetInt(config, key, L"Gamma", &setup->nGamma))
                OrvLogDebug(L"Gamma = %d\n", setup->nGamma);
        } else {
            setup->nPrinterType = 0;
        }
    }
    // A record without a resolution keeps the last one: no division by zero.
    if (setup->nDotsPerMetre > 0) {
        OrvLockGuard lock;
        // 8000 dots per metre give 8 * 25.4 = 203.2 dpi and a factor of 1; 11811 give about 300
        // dpi and a factor of about 1.476.
        g_dotsPerInch = setup->nDotsPerMetre / 1000.0f * 25.4f;
        g_scaleFactor = g_dotsPerInch / 203.2f;
    }
    setup->szPort[127] = 0;
    return setup->nPrinterType != 0 && setup->szPort[0] != 0;
}

int ORVAPI GetDefaultPrinterSetup(PRINTER_SETUP* setup) {
    if (!setup) return 0;
    wchar_t name[XMLCONFIG_TEXT_CCH];
    {
        UniqueConfig config = OpenConfigRead(nullptr);
        // If no default is stored, the name the caller passed in stays and is looked up instead.
        // The block closes the configuration before GetPrinterSetup opens it again.
        if (config && XmlConfigGetString(config.get(), ORV_DEFAULT_PRINTER_KEY, L"PrinterName", name) && name[0]) {
            memset(setup->szPrinterName, 0, sizeof setup->szPrinterName);
            wcsncpy(setup->szPrinterName, name, 123);
        }
    }
    int r = GetPrinterSetup(setup);
    setup->dwReserved1 = 0;
    setup->dwReserved2 = 0;
    return r;
}

// Type and port are written on each save, the other settings only if PS_CHANGED is set or the key
// has none yet. The flag is cleared in the caller's record, so saving it again leaves the stored
// settings alone.
int ORVAPI SavePrinterSetup(PRINTER_SETUP* setup) {
    if (!setup || !setup->nPrinterType || !setup->szPort[0]) return 0;
    UniqueConfig file = OpenConfigRead(nullptr);
    if (!file) return 0;
    void* config = file.get();
    setup->szPrinterName[123] = 0;
    setup->szPort[127] = 0;
    OrvLogDebug(L"Saving printer setup for %s\n", setup->szPrinterName);
    wchar_t key[ORV_PRINTER_KEY_CCH], port[ORV_PRINTER_KEY_CCH], text[XMLCONFIG_TEXT_CCH];
    MakePrinterKey(key, setup->szPrinterName);
    StoredForm(setup->szPort, port);
    bool ok = XmlConfigSetInt(config, key, L"PrinterType", setup->nPrinterType) &&
              XmlConfigSetString(config, key, L"Port", port);
    if (ok && ((setup->dwFlags & PS_CHANGED) || !XmlConfigGetString(config, key, L"Darkness", text))) {
        OrvLogDebug(L"Saving printer settings for %s\n", setup->szPrinterName);
        setup->dwFlags &= ~PS_CHANGED;
        ok = XmlConfigSetInt(config, key, L"Speed", setup->nBaudRate) &&
             XmlConfigSetInt(config, key, L"Darkness", setup->nDarkness) &&
             XmlConfigSetInt(config, key, L"Margin", setup->nMargin) &&
             XmlConfigSetInt(config, key, L"LeadMargin", setup->nLeadMargin) &&
             XmlConfigSetInt(config, key, L"Handshake", setup->nHandshake);
    }
    ok = ok && XmlConfigWrite(config, nullptr);
    file.reset();
    if (!ok) OrvLogError(L"SavePrinterSetup: the configuration could not be written\n");
    return ok ? 1 : 0;
}

float ORVAPI GetDPIScaleFactor(void) {
    OrvLockGuard lock;
    return g_scaleFactor;
}

// Cuts towards zero: 100 at a factor of 1.476 gives 147.
int ORVAPI ConvertToPrinterDPI(int value) { return (int)(value * GetDPIScaleFactor()); }

int ORVAPI PointsToProPixels(int points) {
    float dpi;
    {
        OrvLockGuard lock;
        dpi = g_dotsPerInch;
    }
    return (int)(points * dpi / 72.0f);
}

// Cuts as well, so a round trip can lose a point: at 203.2 dpi 72 points give 203 pixels, and
// these give 71.
int ORVAPI ProPixelsToPoints(int pixels) {
    float dpi;
    {
        OrvLockGuard lock;
        dpi = g_dotsPerInch;
    }
    return (int)(pixels * 72.0f / dpi);
}
