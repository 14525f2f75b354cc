// Part of orvutil.h; include that header, not this one.
// XML configuration store, configuration values and legacy keys.
//
// A key is "element<TAB>attribute<TAB>attribute value" (up to three parts);
// keys and value names compare without regard to case. A store holds at
// most XMLCONFIG_MAX_KEYS keys.
#pragma once

#define XMLCONFIG_MAX_KEYS 100
#define XMLCONFIG_NAME_CCH 128   // element, attribute, value name: 127 characters
#define XMLCONFIG_TEXT_CCH 1024  // attribute value, value text: 1,023 characters
#define XMLCONFIG_ROOT_CCH 128   // root text: 127 characters
#define XMLCONFIG_DEFAULT_ROOT L"ORV_Config version=\"1.0\""
#define XMLCONFIG_ADMIN_ROOT L"ORV_Admin"
#define XMLCONFIG_FILE L"OrvConfig.xml"
#define XMLCONFIG_ADMIN_FILE L"ORVAdmin.xml"

// New empty store bound to path (NULL: the default "OrvConfig.xml"). NULL
// only when memory runs out. The two-argument form takes a root text.
void* ORVAPI XmlConfigOpen(const wchar_t* path);
void* ORVAPI XmlConfigOpenRoot(const wchar_t* path, const wchar_t* rootText);
void* ORVAPI XmlConfigOpenAdmin(void);
void ORVAPI XmlConfigClose(void* config);
// 1 read, 0 no such file (keys unchanged), -1 the file exists but could not be
// read in full (the store then never writes that file). A read takes the
// file's lock between processes until the store is written or closed, so
// that read-change-write cycles of several programs never lose a change:
// close a store soon after reading it.
int ORVAPI XmlConfigRead(void* config, const wchar_t* path);
// 1 written (whole file, replaced in one step), 0 failed.
int ORVAPI XmlConfigWrite(void* config, const wchar_t* path);
// out: XMLCONFIG_TEXT_CCH characters (or use the Ex form with its size).
int ORVAPI XmlConfigGetString(void* config, const wchar_t* key, const wchar_t* name, wchar_t* out);
int ORVAPI XmlConfigGetStringEx(void* config, const wchar_t* key, const wchar_t* name, wchar_t* out, int cch);
// 1 set, 0 refused (a part too long, or a new key beyond the store's size).
int ORVAPI XmlConfigSetString(void* config, const wchar_t* key, const wchar_t* name, const wchar_t* value);
int ORVAPI XmlConfigSetInt(void* config, const wchar_t* key, const wchar_t* name, int value);
// outValue: XMLCONFIG_TEXT_CCH characters.
int ORVAPI XmlConfigEnumKey(void* config, const wchar_t* element, const wchar_t* attribute, wchar_t* outValue);
int ORVAPI XmlChangeAttribute(void* config, const wchar_t* element, const wchar_t* attribute, const wchar_t* oldValue,
                              const wchar_t* newValue);
int ORVAPI XmlConfigWritePrinterSetup(void* config, const PRINTER_SETUP* setup, const wchar_t* labelType);

// Single values, in a store or (config NULL) in the default file, which the
// call then reads and, for a set, writes itself. Keys of the earlier registry
// layout are mapped first. out: XMLCONFIG_TEXT_CCH characters.
int ORVAPI GetKdiConfigString(void* config, const wchar_t* key, const wchar_t* name, wchar_t* out);
int ORVAPI GetKdiConfigStringEx(void* config, const wchar_t* key, const wchar_t* name, wchar_t* out, int cch);
int ORVAPI SetKdiConfigString(void* config, const wchar_t* key, const wchar_t* name, const wchar_t* value);
int ORVAPI GetKdiConfigInt(void* config, const wchar_t* key, const wchar_t* name, int* out);
int ORVAPI SetKdiConfigInt(void* config, const wchar_t* key, const wchar_t* name, int value);
// out: 257 characters.
int ORVAPI GetKdiConfigPrinterName(void* config, const wchar_t* key, const wchar_t* name, wchar_t* out);
int ORVAPI SetKdiConfigPrinterName(void* config, const wchar_t* key, const wchar_t* name, const wchar_t* printerName);
wchar_t* ORVAPI ConvertPrinterNameForRegistry(const wchar_t* name, wchar_t* out, int toStored);
// Legacy key map: out receives the store form (257 characters). 0 when the
// mapped key would be longer than 256 characters.
int ORVAPI MapConfigKey(const wchar_t* key, wchar_t* out);
// Deprecated registry-style forms on the default file.
int ORVAPI GetKdiRegValue(const wchar_t* key, const wchar_t* name, void* out, DWORD cb, DWORD* type);
int ORVAPI SetKdiRegValue(const wchar_t* key, const wchar_t* name, const void* value, int isString);
// A value under HKEY_LOCAL_MACHINE\subKey; never creates the key.
int ORVAPI GetRegValue(const wchar_t* subKey, const wchar_t* name, void* buf, DWORD cb, DWORD* type);

#ifdef __cplusplus
extern "C++" {
inline void* XmlConfigOpen(const wchar_t* path, const wchar_t* rootText) { return XmlConfigOpenRoot(path, rootText); }
}
#endif
