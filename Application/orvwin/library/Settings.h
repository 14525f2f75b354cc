// The designer's settings: one record filled with defaults, loaded from the
// settings file "KALTOORV.ORV" at start-up, changed in place during the run
// and saved once at the end; and the few values kept in the suite's XML
// configuration under "ORV32". The settings file is a compound file whose
// storage "Settings" holds ten streams, each a u32 size and a record stored
// raw. Fields that hold a handle or pointer in memory are never stored.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>
#include <string>

#include "LibraryFormat.h"
#include "ShellServices.h"
#include "orvutil.h"

#define SETTINGS_FILE_NAME L"KALTOORV.ORV"
#define SETTINGS_STORAGE L"Settings"
#define SETTINGS_KEY L"ORV32"
#define SETTINGS_TEXT_CHARS 260  // GetSettingString output

// General settings, stored as "General" (little-endian, UTF-16 texts
// terminated within their fields).
struct GENERAL {
    uint32_t nSize;  // 3044
    wchar_t szLibrary[260];
    wchar_t szLabelCode[20];
    wchar_t szLabelDesc[64];
    int32_t nWindowX;  // main window's left edge in 1/100000 of the screen width
    int32_t nWindowY;  // its top edge in 1/100000 of the screen height
    uint32_t reserved1;
    uint32_t dwFlags;  // GF_* below
    uint32_t dwPostalCodes;
    uint32_t bPortrait;
    uint32_t bLibraryLocked;
    uint8_t reserved2[28];
    wchar_t szPhoneLabel[4][32];
    wchar_t szOtherName[5][32];
    wchar_t szImportFile[260];
    uint32_t nImportType;
    uint32_t dwImportCategories;
    uint32_t reserved3;
    wchar_t szExportFile[260];
    uint32_t nExportType;
    uint32_t dwExportCategories;
    uint32_t dwExportFields;
    wchar_t szMergeFile[260];
    uint32_t nMergeType;
    uint32_t dwMergeFields;
    uint32_t nStartup;
    uint32_t bDefaultFormat;
    uint32_t bFileFolder;
    wchar_t szLastFormat[52];
    uint32_t bShowOutlines;
    uint32_t dwFindOptions;
    uint32_t dwExportOptions;
};
#define GENERAL_SIZE 3044
static_assert(sizeof(GENERAL) == GENERAL_SIZE, "GENERAL is 3044 bytes");
static_assert(offsetof(GENERAL, szLibrary) == 4, "library");
static_assert(offsetof(GENERAL, szLabelCode) == 524, "label code");
static_assert(offsetof(GENERAL, szLabelDesc) == 564, "label description");
static_assert(offsetof(GENERAL, nWindowX) == 692, "window x");
static_assert(offsetof(GENERAL, dwFlags) == 704, "flags");
static_assert(offsetof(GENERAL, dwPostalCodes) == 708, "postal codes");
static_assert(offsetof(GENERAL, bPortrait) == 712, "portrait");
static_assert(offsetof(GENERAL, bLibraryLocked) == 716, "library locked");
static_assert(offsetof(GENERAL, szPhoneLabel) == 748, "phone labels");
static_assert(offsetof(GENERAL, szOtherName) == 1004, "other-data names");
static_assert(offsetof(GENERAL, szImportFile) == 1324, "import file");
static_assert(offsetof(GENERAL, nImportType) == 1844, "import type");
static_assert(offsetof(GENERAL, szExportFile) == 1856, "export file");
static_assert(offsetof(GENERAL, nExportType) == 2376, "export type");
static_assert(offsetof(GENERAL, szMergeFile) == 2388, "merge file");
static_assert(offsetof(GENERAL, nMergeType) == 2908, "merge type");
static_assert(offsetof(GENERAL, nStartup) == 2916, "start-up");
static_assert(offsetof(GENERAL, bFileFolder) == 2924, "file folder");
static_assert(offsetof(GENERAL, szLastFormat) == 2928, "last format");
static_assert(offsetof(GENERAL, bShowOutlines) == 3032, "outlines");
static_assert(offsetof(GENERAL, dwFindOptions) == 3036, "find options");
static_assert(offsetof(GENERAL, dwExportOptions) == 3040, "export options");

// GENERAL.dwFlags
#define GF_POSTNET5_ALLOWED 0x40
#define GF_POSTNET5_THIS_PRINT 0x80
#define GF_NO_SHRINK_NOTICE 0x200
#define GF_NO_SHRINK_BEEP 0x400
#define GF_NO_FOLDOVER_NOTICE 0x800
#define GF_NO_POSTNET5_PROMPT 0x1000

// Sizes of the default property blocks (their fields belong to the objects).
#define SETTINGS_TEXT_PROPS 224
#define SETTINGS_PICTURE_PROPS 620
#define SETTINGS_BARCODE_PROPS 280
#define SETTINGS_CONTACT_BLOCK 260
#define SETTINGS_RETADDR_PROPS 836
#define SETTINGS_ADDRESSBLOCK_PROPS 132
#define SETTINGS_FRAME_PROPS 8

// The settings record, in the order of its members.
struct Settings {
    GENERAL gen;
    PRINTER_SETUP printer;  // from the configuration, never from the file
    uint8_t formatText[SETTINGS_TEXT_PROPS];
    uint8_t addressText[SETTINGS_TEXT_PROPS];
    uint8_t picture[SETTINGS_PICTURE_PROPS];
    uint8_t barCode[SETTINGS_BARCODE_PROPS];
    uint8_t data[SETTINGS_CONTACT_BLOCK];  // always zero
    uint8_t returnAddress[SETTINGS_RETADDR_PROPS];
    uint8_t addressBlock[SETTINGS_ADDRESSBLOCK_PROPS];
    uint8_t frame[SETTINGS_FRAME_PROPS];
};
static_assert(sizeof(PRINTER_SETUP) == 556, "PRINTER_SETUP is 556 bytes");

// The values of element "ORV32" in the default configuration file.
int GetSettingInt(const wchar_t* name, int defaultValue);
// out holds SETTINGS_TEXT_CHARS characters; the length, 0 when the default was taken.
int GetSettingString(const wchar_t* name, const wchar_t* defaultValue, wchar_t* out);
[[nodiscard]] bool SetSettingString(const wchar_t* name, const wchar_t* value);

// Whether the system supplies the typeface (32 units); with a charset other
// than DEFAULT_CHARSET the face the system chose replaces it.
[[nodiscard]] bool ValidateTypeface(wchar_t* face, BYTE charset);

// The designer's one settings store; the shell owns it for the whole run.
class SettingsStore {
public:
    SettingsStore();

    // The settings file in the private data folder and the data folder
    // (with a trailing backslash); logged.
    void InitSettingsPath();
    // Another settings file (a test's); the data folder stays.
    void SetSettingsPath(const wchar_t* path);
    // The user-interface language code ("ENU", "JPN", ...) the defaults follow.
    void SetLanguage(const wchar_t* code);
    // The shell that shows the file's failures (null: the suite's own
    // message boxes).
    void SetShell(ShellServices* shell) { shell_ = shell; }

    void LoadSettingsDefaults();
    void ApplyLocalizedDefaults();
    // Defaults, then the file, then the configuration's values.
    void LoadSettingsFile();
    // Saves every record. mainWindow: the main window's rectangle in
    // pixels, or null to keep the stored position; label: the current
    // label, whose type the next run starts with, or null.
    void SaveSettingsFile(const LabelHeader* label, const RECT* mainWindow);
    // The label type, orientation and fold-over option of a label.
    void RememberLabelType(const LabelHeader& label);
    // Makes the path absolute into szLibrary and stores it as "Library".
    void SetLibraryPath(const wchar_t* path);
    // The user's library where a new user's settings put it: the documents
    // folder and string 4040.
    static std::wstring DefaultLibraryPath();

    // The main window's position computed at the last load, in pixels.
    POINT WindowPosition() const { return windowPos_; }
    const wchar_t* SettingsPath() const { return path_; }
    const wchar_t* DataFolder() const { return dataFolder_; }
    const wchar_t* Language() const { return language_; }
    // The label of phone entry 0..3 that new contact records take.
    std::wstring PhoneLabel(int entry) const;
    // The default property block of an object kind (1 Format Text, 2 Address
    // Text, 3 Picture, 4 Bar Code, 6 Return Address, 7 Address Block,
    // 8 Frame) and its size; null for other kinds.
    uint8_t* DefaultBlock(int kind, size_t* size);

    Settings settings;

private:
    wchar_t path_[MAX_PATH] = {};
    wchar_t dataFolder_[MAX_PATH] = {};
    wchar_t language_[8] = L"ENU";
    POINT windowPos_ = {};
    ShellServices* shell_ = nullptr;
    SuiteMessageShell suiteShell_;
    ShellServices& Shell() { return shell_ ? *shell_ : suiteShell_; }
};

// Pure arithmetic of the stored window position (32-bit, truncated).
POINT SettingsToPixels(int32_t x, int32_t y, int screenWidth, int screenHeight);
// Pixels to 1/100000 of the screen, each capped at 90000.
void SettingsFromPixels(int left, int top, int screenWidth, int screenHeight, int32_t* x, int32_t* y);
