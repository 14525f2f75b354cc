// The conversion of the settings that earlier releases kept in the registry
// (below HKEY_LOCAL_MACHINE "Software\Kaltrix") into an XML configuration
// store: installed printers, capture settings and diagnostic switches.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

namespace cfgcvt {

// Where the conversion's debug lines go: the suite's debug log in the
// program, a recorder in tests.
class Log {
public:
    virtual void Line(const std::wstring& text) = 0;
    // A setting that was skipped (a value of the wrong type or size, a name
    // too long) or could not be stored (the store is full): the run is not
    // complete.
    virtual void Failure(const std::wstring& text) { Line(text); }

protected:
    ~Log() = default;
};

// Longest texts taken from the registry, in characters. Printer names (the
// default printer's too) as long as the printer setup record holds them,
// ports likewise.
const size_t kNameChars = 123;
const size_t kPortChars = 127;
const size_t kLabelTypeChars = 128;
const size_t kLinkChars = 260;

// The legacy registry keys below base keys (the program's: HKEY_LOCAL_
// MACHINE "Software\Kaltrix" in the 32-bit view, where the earlier 32-bit
// releases wrote, then in the 64-bit view), read only: a missing key is
// never created. A value is taken from the first base that holds it; the
// subkeys of all bases are listed. Values of another type or size than the
// conversion expects are reported as failures and skipped.
class Legacy {
public:
    // base may be null: then nothing is there.
    Legacy(HKEY base, Log& log) : bases_{base}, log_(log) {}
    // The bases in the order in which they are asked (null ones skipped).
    Legacy(std::vector<HKEY> bases, Log& log) : bases_(std::move(bases)), log_(log) {}

    enum Status { kRead, kMissing, kTooLarge };
    // One value as it stands (key relative to the base, may be empty; name
    // null or empty for the unnamed value): up to cb bytes of data, its type
    // and its size in bytes (both also set for kTooLarge).
    Status Value(const wchar_t* key, const wchar_t* name, void* data, DWORD cb, DWORD* type, DWORD* size);
    // A REG_DWORD of 4 bytes.
    bool Number(const wchar_t* key, const wchar_t* name, int* out);
    // A REG_SZ of at most maxChars characters (a terminator is not required).
    bool Text(const wchar_t* key, const wchar_t* name, size_t maxChars, std::wstring* out);
    // The names of a key's subkeys, the first base's in the registry's
    // order, then those only a later base has; false when no base has the
    // key.
    bool Subkeys(const wchar_t* key, std::vector<std::wstring>* names);

private:
    void Skipped(const wchar_t* key, const wchar_t* name, const std::wstring& why);

    std::vector<HKEY> bases_;
    Log& log_;
};

// "Orvane Printer\Installed Printers\" and the printer's name in its
// registry form: the printer's legacy key.
std::wstring LegacyPrinterKey(const std::wstring& printerName);

// The default printer's name (written even when there is none, as an empty
// text) and every printer key but "Default" into the store through
// XmlConfigWritePrinterSetup. Returns the number of printers converted.
int ConvertPrinters(Legacy& legacy, void* store, Log& log);
// "Shared\OrvCap": eight numbers and two texts to the key "OrvCap".
void ConvertCaptureSettings(Legacy& legacy, void* store, Log& log);
// "Orvane Printer\ORV32": the three diagnostic switches to the key "Orv32".
void ConvertOtherSettings(Legacy& legacy, void* store, Log& log);

}  // namespace cfgcvt
