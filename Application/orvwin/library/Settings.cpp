// Settings store: defaults, the settings file, the configuration values of
// element "ORV32" and the default typeface.
#include "Settings.h"

#include <cstring>
#include <cwchar>
#include <vector>

#include "OrvHandle.h"
#include "OrvStorage.h"
#include "OrvStrings.h"

namespace stg = orv::stg;

namespace {

// A stored position is a fraction of the screen in 1/100000; the cap keeps a saved left or top
// edge within the first 90% of the screen.
const int32_t kPositionScale = 100000;
const int32_t kPositionCap = 90000;
// Equal to LF_FACESIZE, so a face passes between LOGFONTW, the window calls and the stored blocks
// at one length.
const size_t kFaceChars = 32;

// One stored record: its stream, the older name it may still have, and
// where it lives in Settings.
struct Record {
    const wchar_t* stream;
    const wchar_t* older;
    // Byte offset from the start of Settings, so one read and one write routine serve records of
    // different types.
    size_t offset;
    size_t size;
};

// Offset and size both come from the member itself, so the size prefix written to the file follows
// a change of the struct.
#define SETTINGS_RECORD(stream, older, member) \
    { stream, older, offsetof(Settings, member), sizeof(Settings::member) }
const Record kGeneral = SETTINGS_RECORD(L"General", nullptr, gen);
// Kept apart from kLoaded because it is written but not read back: LoadSettingsFile takes the
// printer from GetDefaultPrinterSetup.
const Record kPrinter = SETTINGS_RECORD(L"Printer", nullptr, printer);
// The records read after "General", in order.
const Record kLoaded[] = {
    SETTINGS_RECORD(L"Data", nullptr, data),
    SETTINGS_RECORD(L"Format Text", L"Rich Text", formatText),
    SETTINGS_RECORD(L"Brisk Text", L"Text", addressText),
    SETTINGS_RECORD(L"Picture", nullptr, picture),
    SETTINGS_RECORD(L"Bar Code", nullptr, barCode),
    SETTINGS_RECORD(L"Return Address", nullptr, returnAddress),
    SETTINGS_RECORD(L"BriskAddress", nullptr, addressBlock),
    SETTINGS_RECORD(L"Frame", nullptr, frame),
};
#undef SETTINGS_RECORD

// Fields that hold a handle or pointer in memory: stored as zero, cleared
// after loading.
struct MemoryOnly {
    size_t offset;
    size_t size;
};
// These offsets point into raw byte blocks, so the compiler can't check them; they have to move
// with the fields they cover. The first entry spans the whole of data, which is why that record
// stays zero.
const MemoryOnly kMemoryOnly[] = {
    {offsetof(Settings, data), SETTINGS_CONTACT_BLOCK},  // a contact record's pointers
    {offsetof(Settings, picture) + 532, 8},              // image and screen bitmap handles
    {offsetof(Settings, barCode) + 216, 8},              // bar-code class and bitmap
    {offsetof(Settings, returnAddress) + 104, 24},       // line references
};

// Used on the live settings after loading and on a copy before saving, so a handle value from an
// earlier run can't be taken for a live one.
void ClearMemoryOnly(Settings* s) {
    for (const MemoryOnly& m : kMemoryOnly) std::memset(reinterpret_cast<uint8_t*>(s) + m.offset, 0, m.size);
}

// The blocks are plain byte arrays with no promise of alignment, so values are copied in bytewise
// instead of through a cast pointer.
void PutU32(uint8_t* block, size_t offset, uint32_t v) { std::memcpy(block + offset, &v, 4); }

// Fills a whole 64-byte field, so block must have that many bytes from offset on.
void PutFace(uint8_t* block, size_t offset, const wchar_t* face) {
    wchar_t field[kFaceChars];
    CopyTextField(field, kFaceChars, face);
    std::memcpy(block + offset, field, sizeof field);
}

// The array is taken by reference so that N is its real length; a text that fills the field loses
// its last character.
template <size_t N>
void Terminate(wchar_t (&field)[N]) {
    field[N - 1] = 0;
}

// Texts read from a file end within their fields.
void TerminateTexts(GENERAL* g) {
    Terminate(g->szLibrary);
    Terminate(g->szLabelCode);
    Terminate(g->szLabelDesc);
    for (auto& f : g->szPhoneLabel) Terminate(f);
    for (auto& f : g->szOtherName) Terminate(f);
    Terminate(g->szImportFile);
    Terminate(g->szExportFile);
    Terminate(g->szMergeFile);
    Terminate(g->szLastFormat);
}

std::wstring String(int id) {
    wchar_t text[ORV_STRING_BUFFER_CHARS];
    GetResourceStringEx(id, text, ORV_STRING_BUFFER_CHARS);
    return text;
}

// A stream's u32 size prefix (0 when the stream is missing).
HRESULT OpenRecord(IStorage* storage, const wchar_t* name, orv::ComPtr<IStream>* stream, uint32_t* size) {
    *size = 0;
    HRESULT hr = stg::OpenStream(storage, name, false, stream);
    if (SUCCEEDED(hr)) hr = stg::ReadExact(stream->Get(), size, 4);
    return hr;
}

// The first min(size, record) bytes after the prefix; the record changes
// only when they all arrive.
HRESULT ReadRecord(IStream* stream, uint32_t size, uint8_t* record, size_t recordSize) {
    size_t n = size < recordSize ? size : recordSize;
    std::vector<uint8_t> bytes(n);
    HRESULT hr = stg::ReadExact(stream, bytes.data(), static_cast<ULONG>(n));
    if (SUCCEEDED(hr)) std::memcpy(record, bytes.data(), n);
    return hr;
}

// Takes the cleared copy made by SaveSettingsFile, not the live settings, and writes the prefix
// first, as OpenRecord expects it.
HRESULT WriteRecord(IStorage* storage, const Record& r, const Settings& stored) {
    orv::ComPtr<IStream> stream;
    HRESULT hr = stg::CreateStream(storage, r.stream, &stream);
    uint32_t size = static_cast<uint32_t>(r.size);
    if (SUCCEEDED(hr)) hr = stg::WriteExact(stream.Get(), &size, 4);
    if (SUCCEEDED(hr)) hr = stg::WriteExact(stream.Get(), reinterpret_cast<const uint8_t*>(&stored) + r.offset, size);
    return hr;
}

}  // namespace

int GetSettingInt(const wchar_t* name, int defaultValue) {
    int value = 0;
    return GetKdiConfigInt(nullptr, SETTINGS_KEY, name, &value) ? value : defaultValue;
}

// A stored empty text also returns 0, but then out is empty and does not hold the default. A
// caller that tests the length alone treats both cases as not set.
int GetSettingString(const wchar_t* name, const wchar_t* defaultValue, wchar_t* out) {
    if (!out) return 0;
    out[0] = 0;
    if (GetKdiConfigStringEx(nullptr, SETTINGS_KEY, name, out, SETTINGS_TEXT_CHARS)) {
        out[SETTINGS_TEXT_CHARS - 1] = 0;
        return static_cast<int>(wcslen(out));
    }
    CopyTextField(out, SETTINGS_TEXT_CHARS, defaultValue);
    return 0;
}

bool SetSettingString(const wchar_t* name, const wchar_t* value) {
    return SetKdiConfigString(nullptr, SETTINGS_KEY, name, value ? value : L"") != 0;
}

// Windows replaces an unknown face without an error, so the font is selected into a memory DC and
// the DC is asked which face it really uses. The comparison is exact, including case. With
// DEFAULT_CHARSET a different face means false and leaves the buffer alone; with another charset
// the face found is written back, so the buffer needs room for 32 characters.
bool ValidateTypeface(wchar_t* face, BYTE charset) {
    if (!face) return false;
    ORV_DEBUG(L"Validating font: '%s'\n", face);
    LOGFONTW lf = {};
    // The stock font supplies height, weight and the other fields; just the face and charset are
    // replaced.
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    CopyTextField(lf.lfFaceName, LF_FACESIZE, face);
    lf.lfCharSet = charset;
    orv::UniqueFont font(CreateFontIndirectW(&lf));
    orv::UniqueDC dc(CreateCompatibleDC(nullptr));
    if (!font || !dc) return false;
    wchar_t used[kFaceChars] = {};
    {
        // The guard's scope closes before the DC and the font are destroyed, since a font must not
        // be deleted while it is selected into a DC.
        orv::SelectGuard select(dc.get(), font.get());
        if (!select.ok() || GetTextFaceW(dc.get(), static_cast<int>(kFaceChars), used) <= 0) return false;
    }
    if (wcscmp(used, face) == 0) return true;
    if (charset == DEFAULT_CHARSET) return false;
    CopyTextField(face, kFaceChars, used);
    return true;
}

// 5000 on a screen 1920 wide gives 9600000 / 100000 = 96.
POINT SettingsToPixels(int32_t x, int32_t y, int screenWidth, int screenHeight) {
    // 32-bit products, as the stored values were made.
    auto scale = [](int32_t v, int screen) {
        // Multiplying unsigned makes an overflow wrap instead of being undefined. At the cap of
        // 90000 the product fits 32 bits up to a screen size of 23860.
        int32_t product = static_cast<int32_t>(static_cast<uint32_t>(v) * static_cast<uint32_t>(screen));
        return product / kPositionScale;
    };
    return POINT{scale(x, screenWidth), scale(y, screenHeight)};
}

// Left 101 on a width of 1920 gives (10100000 + 1919) / 1920 = 5261, which SettingsToPixels turns
// back into 101; cut down to 5260 it would come back as 100.
void SettingsFromPixels(int left, int top, int screenWidth, int screenHeight, int32_t* x, int32_t* y) {
    // Rounded away from zero, so that reading the value back (which cuts
    // towards zero) gives the same pixel: cut both ways, a window would
    // creep one pixel towards the corner at every start.
    auto scale = [](int v, int screen) {
        // Without a screen size there is nothing to divide by, so the edge is stored as 0.
        if (screen <= 0) return 0;
        // 64 bits are needed here: from 21475 pixels on, the product no longer fits 32.
        const int64_t scaled = static_cast<int64_t>(v) * kPositionScale;
        const int64_t away = scaled >= 0 ? screen - 1 : -(screen - 1);
        int64_t r = (scaled + away) / screen;
        // An edge at 1900 of 1920 would give 98959 and is stored as 90000, so the window comes
        // back at 1728. Negative positions, left of or above the screen, are kept.
        if (r > kPositionCap) r = kPositionCap;
        if (r < INT32_MIN) r = INT32_MIN;
        return static_cast<int32_t>(r);
    };
    *x = scale(left, screenWidth);
    *y = scale(top, screenHeight);
}

// Everything is zero, nSize included, until one of the load methods fills in the defaults.
SettingsStore::SettingsStore() { std::memset(&settings, 0, sizeof settings); }

void SettingsStore::InitSettingsPath() {
    wchar_t folder[ORV_MAX_PATH];
    GetPrivateDataPath(path_, SETTINGS_FILE_NAME);
    GetPrivateDataPath(folder, L"");
    CopyTextField(dataFolder_, MAX_PATH, folder);
    const wchar_t* last = wcsrchr(dataFolder_, L'\\');
    size_t len = wcslen(dataFolder_);
    // "C:\Data" gets a backslash and "C:\Data\" is left alone. Two characters are written at len,
    // hence the test for len + 1.
    if ((!last || last[1]) && len + 1 < MAX_PATH) {
        dataFolder_[len] = L'\\';
        dataFolder_[len + 1] = 0;
    }
    ORV_DEBUG(L"Current directory is '%s'\n", dataFolder_);
    ORV_DEBUG(L"Data file is '%s'\n", path_);
}

void SettingsStore::SetSettingsPath(const wchar_t* path) { CopyTextField(path_, MAX_PATH, path); }

// ApplyLocalizedDefaults reads the code when it runs, so it must be set before loading to have an
// effect.
void SettingsStore::SetLanguage(const wchar_t* code) { CopyTextField(language_, 8, code); }

std::wstring SettingsStore::PhoneLabel(int entry) const {
    if (entry < 0 || entry >= 4) return std::wstring();
    const wchar_t* label = settings.gen.szPhoneLabel[entry];
    // The length is bounded by the field, so a label that fills all 32 characters without a
    // terminator is still read correctly.
    return std::wstring(label, wcsnlen(label, 32));
}

// The pointer leads into settings itself: what a caller writes there becomes the new default and
// goes into the file at the next save. For other kinds, 5 among them, the size is set to 0.
uint8_t* SettingsStore::DefaultBlock(int kind, size_t* size) {
    uint8_t* block = nullptr;
    size_t n = 0;
    switch (kind) {
        case 1: block = settings.formatText, n = sizeof settings.formatText; break;
        case 2: block = settings.addressText, n = sizeof settings.addressText; break;
        case 3: block = settings.picture, n = sizeof settings.picture; break;
        case 4: block = settings.barCode, n = sizeof settings.barCode; break;
        case 6: block = settings.returnAddress, n = sizeof settings.returnAddress; break;
        case 7: block = settings.addressBlock, n = sizeof settings.addressBlock; break;
        case 8: block = settings.frame, n = sizeof settings.frame; break;
    }
    if (size) *size = n;
    return block;
}

// Touches just the library path, label type, phone and other names and the typefaces. It runs as
// part of the defaults and again from LoadSettingsFile, where it replaces what the file held in
// those fields.
void SettingsStore::ApplyLocalizedDefaults() {
    wchar_t face[kFaceChars];
    CopyTextField(face, kFaceChars, String(IDS_DEFAULT_FACE).c_str());
    // For Japanese the face is tried in steps: the resource's, then MS Mincho, then whatever face
    // Windows picks for the Shift-JIS charset, and Arial if even that test fails. Other languages
    // take the resource's face untested.
    if (_wcsicmp(language_, L"JPN") == 0 && !ValidateTypeface(face, DEFAULT_CHARSET)) {
        CopyTextField(face, kFaceChars, L"MS Mincho");
        if (!ValidateTypeface(face, DEFAULT_CHARSET) && !ValidateTypeface(face, SHIFTJIS_CHARSET))
            CopyTextField(face, kFaceChars, L"Arial");
    }
    ORV_DEBUG(L"Using localized defaults.\n");
    ORV_DEBUG(L"Default typeface is '%s'.\n", face);

    GENERAL& g = settings.gen;
    CopyTextField(g.szLibrary, 260, DefaultLibraryPath().c_str());
    CopyTextField(g.szLabelCode, 20, L"72MX-003");
    CopyTextField(g.szLabelDesc, 64, String(IDS_DEFAULT_LABEL_TYPE).c_str());
    // The string ids must be consecutive, in the order of the entries, here and in the next line.
    for (int i = 0; i < 4; ++i) CopyTextField(g.szPhoneLabel[i], 32, String(IDS_PHONE_BUSINESS + i).c_str());
    for (int i = 0; i < 5; ++i) CopyTextField(g.szOtherName[i], 32, String(IDS_OTHER_NAME_1 + i).c_str());

    // Each block keeps its face at its own offset. addressText is not set here;
    // LoadSettingsDefaults copies its face from formatText.
    PutFace(settings.formatText, 0, face);
    PutFace(settings.barCode, 52, face);
    PutFace(settings.returnAddress, 156, face);
    PutFace(settings.addressBlock, 32, face);
}

// Starts from zero, so a field not set here or in ApplyLocalizedDefaults has the default 0.
void SettingsStore::LoadSettingsDefaults() {
    std::memset(&settings, 0, sizeof settings);
    ApplyLocalizedDefaults();

    GENERAL& g = settings.gen;
    g.nSize = GENERAL_SIZE;
    // 5% of the width and 10% of the height: 96 and 108 pixels on a 1920 by 1080 screen.
    g.nWindowX = 5000;
    g.nWindowY = 10000;
    g.dwPostalCodes = 255;
    g.nImportType = 5;
    g.nExportType = 5;
    g.nMergeType = 5;
    g.bShowOutlines = 1;
    g.dwFindOptions = 0x100;

    settings.printer.nPrinterType = ORV_MODEL_C5;
    CopyTextField(settings.printer.szPort, 128, L"NUL");

    // "Brisk Text" starts from the character format (the first 84 bytes) of "Format Text".
    PutU32(settings.formatText, 64, 1);
    PutU32(settings.formatText, 72, 12);
    PutU32(settings.formatText, 164, 1);  // shrink to fit (word wrap is off)
    // Has to follow the face and the values at 64 and 72, which lie in the copied part; offset 164
    // lies beyond it and is set for addressText in the table below.
    std::memcpy(settings.addressText, settings.formatText, 84);
    const struct {
        uint8_t* block;
        size_t offset;
        uint32_t value;
    } values[] = {
        {settings.addressText, 156, 1},    {settings.addressText, 160, 1},    {settings.addressText, 164, 1},
        {settings.addressText, 168, 2047}, {settings.picture, 520, 2},        {settings.picture, 524, 2},
        {settings.picture, 560, 1},        {settings.barCode, 0, 1},          {settings.barCode, 4, 120},
        {settings.barCode, 8, 2},          {settings.barCode, 12, 4},         {settings.barCode, 16, 2},
        {settings.barCode, 20, 10},        {settings.returnAddress, 220, 10}, {settings.addressBlock, 0, 2047},
        {settings.addressBlock, 96, 10},   {settings.addressBlock, 128, 1},   {settings.frame, 4, 15},
    };
    // Offsets count bytes, and offset + 4 must stay within the block; the frame entry, 4 + 4, just
    // fills its 8 bytes.
    for (const auto& v : values) PutU32(v.block, v.offset, v.value);
}

// The layers are applied from weakest to strongest, so their order decides which value wins. If
// the file is absent or can't be opened, the defaults stand and the configuration is still
// applied.
void SettingsStore::LoadSettingsFile() {
    LoadSettingsDefaults();

    if (stg::IsCompoundFile(path_)) {
        orv::ComPtr<IStorage> root, storage;
        HRESULT hr = stg::OpenRoot(path_, stg::Open::Read, &root);
        if (FAILED(hr)) Shell().ShowMessage(ShellBox::IOError, IDS_CANNOT_OPEN_FILE, path_);
        if (SUCCEEDED(hr) && SUCCEEDED(stg::OpenStorage(root.Get(), SETTINGS_STORAGE, false, &storage))) {
            uint8_t* base = reinterpret_cast<uint8_t*>(&settings);
            orv::ComPtr<IStream> stream;
            uint32_t size = 0;
            hr = OpenRecord(storage.Get(), kGeneral.stream, &stream, &size);
            // A missing "General" is no failure: size is 0, the defaults stay, and the other
            // records are still read.
            if (hr == STG_E_FILENOTFOUND) hr = S_OK;
            ORV_DEBUG(L"General object size=%d, sizeof(GENERAL)=%d\n", static_cast<int>(size), GENERAL_SIZE);
            // Unlike the other records, this one is taken at its exact size or not at all.
            if (SUCCEEDED(hr) && size == GENERAL_SIZE) {
                hr = ReadRecord(stream.Get(), size, base + kGeneral.offset, kGeneral.size);
                TerminateTexts(&settings.gen);
            }
            stream.Reset();
            ORV_DEBUG(L"Settings.gen.nSize=%d\n", static_cast<int>(settings.gen.nSize));
            for (const Record& r : kLoaded) {
                // The first failure ends the loop without a message: records read so far stay, and
                // the rest keep their defaults. A stream missing under both names counts as a
                // failure too.
                if (FAILED(hr)) break;
                hr = OpenRecord(storage.Get(), r.stream, &stream, &size);
                if (FAILED(hr) && r.older) hr = OpenRecord(storage.Get(), r.older, &stream, &size);
                if (SUCCEEDED(hr)) hr = ReadRecord(stream.Get(), size, base + r.offset, r.size);
                stream.Reset();
            }
            ClearMemoryOnly(&settings);
        }
    }

    // Uses the position just loaded and the present screen size, so the window keeps its relative
    // place when the resolution has changed.
    windowPos_ = SettingsToPixels(settings.gen.nWindowX, settings.gen.nWindowY, GetSystemMetrics(SM_CXSCREEN),
                                  GetSystemMetrics(SM_CYSCREEN));
    GetDefaultPrinterSetup(&settings.printer);
    // Replaces the file's value even when the configuration has none; then it is 255.
    settings.gen.dwPostalCodes = static_cast<uint32_t>(GetSettingInt(L"PostalCodes", 255));
    wchar_t library[SETTINGS_TEXT_CHARS];
    // Both branches overwrite szLibrary, so the path from the file doesn't last. Without a
    // configured path the default is set and also stored, so the next start finds it.
    if (GetSettingString(L"Library", L"", library) > 0) {
        CopyTextField(settings.gen.szLibrary, 260, library);
    } else {
        SetLibraryPath(DefaultLibraryPath().c_str());
    }
    // While the mark is 0, the localized texts and faces replace those loaded from the file; once
    // it is stored, later starts keep the user's own.
    if (GetSettingInt(L"LocalSettings", 0) == 0) {
        ApplyLocalizedDefaults();
        // Unstored, the defaults are applied again at the next start: no harm.
        (void)SetSettingString(L"LocalSettings", L"1");
    }
}

// The position and label type are also changed in the live settings, and stay changed even if
// writing fails.
void SettingsStore::SaveSettingsFile(const LabelHeader* label, const RECT* mainWindow) {
    GENERAL& g = settings.gen;
    g.nSize = GENERAL_SIZE;
    if (mainWindow)
        SettingsFromPixels(mainWindow->left, mainWindow->top, GetSystemMetrics(SM_CXSCREEN),
                           GetSystemMetrics(SM_CYSCREEN), &g.nWindowX, &g.nWindowY);
    if (label) RememberLabelType(*label);

    orv::ComPtr<IStorage> root, storage;
    HRESULT hr;
    if (stg::IsCompoundFile(path_)) {
        hr = stg::OpenRoot(path_, stg::Open::ReadWrite, &root);
        if (FAILED(hr)) {
            Shell().ShowMessage(ShellBox::IOError, IDS_CANNOT_OPEN_FILE, path_);
            return;
        }
    } else {
        hr = stg::CreateRoot(path_, stg::Create::NewExclusive, &root);
        if (FAILED(hr)) {
            Shell().ShowMessage(ShellBox::IOError, IDS_CANNOT_CREATE_FOLDER, path_);
            return;
        }
    }
    hr = stg::OpenStorage(root.Get(), SETTINGS_STORAGE, true, &storage);
    // Creates the storage if it isn't there yet. Another error stays in hr, skips the loop and is
    // reported at the end.
    if (hr == STG_E_FILENOTFOUND) hr = stg::CreateStorage(root.Get(), SETTINGS_STORAGE, &storage);

    // The stored copy carries no handle or pointer.
    Settings stored = settings;
    // Clearing a copy leaves the handles and pointers in the live settings usable after the save.
    ClearMemoryOnly(&stored);
    // The indexes refer to kLoaded, so a new or moved entry there has to be matched here, or a
    // record goes unsaved.
    const Record order[] = {kGeneral,   kLoaded[0], kPrinter,   kLoaded[1], kLoaded[2],
                            kLoaded[3], kLoaded[4], kLoaded[5], kLoaded[6], kLoaded[7]};
    for (const Record& r : order) {
        // Stops at the first failure, so one message covers the whole save.
        if (FAILED(hr)) break;
        hr = WriteRecord(storage.Get(), r, stored);
    }
    if (FAILED(hr)) Shell().ShowMessage(ShellBox::IOError, IDS_CANNOT_WRITE_DATA, path_);
}

// The label's orientation and fold-over values are taken over as they are, without conversion.
void SettingsStore::RememberLabelType(const LabelHeader& label) {
    CopyTextField(settings.gen.szLabelCode, 20, label.szTypeCode);
    CopyTextField(settings.gen.szLabelDesc, 64, label.szTypeName);
    settings.gen.bPortrait = label.nOrientation;
    settings.gen.bFileFolder = label.fFoldOver;
}

std::wstring SettingsStore::DefaultLibraryPath() {
    wchar_t path[ORV_MAX_PATH];
    return GetDocumentsPath(path, String(IDS_DEFAULT_LIBRARY_FILE).c_str());
}

void SettingsStore::SetLibraryPath(const wchar_t* path) {
    wchar_t full[MAX_PATH];
    DWORD n = path ? GetFullPathNameW(path, MAX_PATH, full, nullptr) : 0;
    // GetFullPathNameW returns 0 on failure and the size it needs when the buffer is too small, so
    // just a result between the two means full is filled in; otherwise the path is kept as given.
    CopyTextField(settings.gen.szLibrary, 260, n > 0 && n < MAX_PATH ? full : path);
    (void)SetSettingString(L"Library", settings.gen.szLibrary);  // unstored, it holds for this run
    ORV_DEBUG(L"Label Library is '%s'\n", settings.gen.szLibrary);
}
