// The settings store on real files: defaults, the first start, files written
// with the core's storage helpers (not the store) that lack or shorten
// records, handle and pointer fields, the configuration values of "ORV32"
// and the phone labels that reach new contact records through the shell.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ContactRecord.h"
#include "OrvBoxRecorder.h"
#include "OrvHandle.h"
#include "OrvStorage.h"
#include "OrvStrings.h"
#include "OrvTest.h"
#include "Settings.h"
#include "ShellServices.h"

namespace stg = orv::stg;

namespace {

// Copies the four bytes instead of casting the pointer, because the blocks are plain byte arrays
// and a cast read would break aliasing rules. The caller must keep offset + 4 inside the block.
uint32_t U32(const uint8_t* block, size_t offset) {
    uint32_t v;
    std::memcpy(&v, block + offset, 4);
    return v;
}

// The text must be null-terminated: the string is first built up to the terminator and only then
// cut to 31 characters, the most a 32-character face field can hold beside its terminator.
std::wstring Face(const uint8_t* block, size_t offset) {
    return std::wstring(reinterpret_cast<const wchar_t*>(block + offset), 0, 31).c_str();
}

// A record of the settings file as stored: name and bytes after the prefix.
struct Stream {
    std::wstring name;
    // Kept apart from bytes.size() so that a test can write a length that disagrees with the data,
    // such as a prefix of 3044 before only 2000 bytes.
    uint32_t prefix;
    std::vector<uint8_t> bytes;
};

// The ten streams a saved file holds, each filled with its own pattern.
std::vector<Stream> Patterned() {
    // The order matters: the tests address streams by position, for example 1 for Data, 5 for
    // Picture and 6 for Bar Code, and streamOf maps record numbers to these positions.
    const std::pair<const wchar_t*, size_t> records[] = {
        {L"General", 3044}, {L"Data", 260},     {L"Printer", 556},        {L"Format Text", 224},  {L"Brisk Text", 224},
        {L"Picture", 620},  {L"Bar Code", 280}, {L"Return Address", 836}, {L"BriskAddress", 132}, {L"Frame", 8},
    };
    std::vector<Stream> streams;
    int n = 0;
    for (const auto& r : records) {
        Stream s{r.first, static_cast<uint32_t>(r.second), std::vector<uint8_t>(r.second)};
        // Each stream gets seven byte values of its own. The step of 13 keeps the ranges apart:
        // General starts at 0x40, Bar Code (n = 6) uses 0x8E to 0x94, and Frame (n = 9) ends at
        // 0xBB, still within a byte. No byte is zero, so a zero seen after loading must come from
        // the store.
        for (size_t i = 0; i < r.second; ++i) s.bytes[i] = static_cast<uint8_t>(0x40 + n * 13 + i % 7);
        streams.push_back(s);
        ++n;
    }
    // General's pattern is overwritten with a real record, because the tests check its fields by
    // name. The marker values differ from the defaults (TEST-1 against 72MX-003, 1234 against
    // 5000, 0x202 against 0x100), so it shows which source won.
    GENERAL g = {};
    g.nSize = GENERAL_SIZE;
    CopyTextField(g.szLabelCode, 20, L"TEST-1");
    CopyTextField(g.szPhoneLabel[0], 32, L"Stored phone");
    g.nWindowX = 1234;
    g.dwFindOptions = 0x202;
    std::memcpy(streams[0].bytes.data(), &g, sizeof g);
    return streams;
}

// Builds a settings file without the store, so that loading is tested against data the store did
// not write. Any earlier file is deleted first because the root is created as a new one. With
// withStorage false the result is a valid compound file that lacks "Settings", and this counts as
// success. The file is released when the ComPtrs leave scope, before a test loads it.
bool WriteSettingsFile(const std::wstring& path, const std::vector<Stream>& streams, bool withStorage = true) {
    DeleteFileW(path.c_str());
    orv::ComPtr<IStorage> root, storage;
    if (FAILED(stg::CreateRoot(path.c_str(), stg::Create::NewExclusive, &root))) return false;
    if (!withStorage) return true;
    if (FAILED(stg::CreateStorage(root.Get(), L"Settings", &storage))) return false;
    for (const Stream& s : streams) {
        std::vector<uint8_t> data(4);
        // The prefix is written as given and not taken from the vector's size, which is what lets
        // the damaged cases lie about their length.
        std::memcpy(data.data(), &s.prefix, 4);
        data.insert(data.end(), s.bytes.begin(), s.bytes.end());
        if (FAILED(stg::WriteStream(storage.Get(), s.name.c_str(), data.data(), static_cast<ULONG>(data.size()))))
            return false;
    }
    return true;
}

// A file that cannot be opened gives an empty list, so a failure shows up as a wrong count in the
// caller.
std::vector<stg::Element> StoredStreams(const std::wstring& path) {
    orv::ComPtr<IStorage> root, storage;
    std::vector<stg::Element> list;
    if (SUCCEEDED(stg::OpenRoot(path.c_str(), stg::Open::Read, &root)) &&
        SUCCEEDED(stg::OpenStorage(root.Get(), L"Settings", false, &storage)))
        stg::List(storage.Get(), &list);
    return list;
}

// The bytes returned include the four-byte prefix, so offset n of a record is found at 4 + n. The
// limit of 65536 is far above the largest record, 3044 + 4. On failure the vector is empty, so
// callers check the size before they index it.
std::vector<uint8_t> StoredBytes(const std::wstring& path, const wchar_t* name) {
    orv::ComPtr<IStorage> root, storage;
    std::vector<uint8_t> data;
    if (SUCCEEDED(stg::OpenRoot(path.c_str(), stg::Open::Read, &root)) &&
        SUCCEEDED(stg::OpenStorage(root.Get(), L"Settings", false, &storage)))
        stg::ReadStream(storage.Get(), name, 1 << 16, &data);
    return data;
}

// The fixture isolates each test from the user's own configuration: it moves both configuration
// files out of the way, loads the English resources and points the store at a settings file in a
// temporary folder that does not exist yet.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t path[ORV_MAX_PATH];
        configs_[0] = GetPrivateDataPath(path, XMLCONFIG_FILE);
        configs_[1] = GetPublicDataPath(path, XMLCONFIG_FILE);
        // The configuration's values start absent; the files come back afterwards.
        for (int i = 0; i < 2; ++i) {
            // The bytes must be read before the file is deleted. This happens before the first
            // assertion in SetUp, since TearDown runs even when that assertion fails and then
            // needs the saved copies.
            saved_[i] = orvtest::ReadFileBytes(configs_[i]);
            // Tells an absent file from an empty one, so that TearDown does not leave an empty
            // file where there was none.
            had_[i] = GetFileAttributesW(configs_[i].c_str()) != INVALID_FILE_ATTRIBUTES;
            DeleteFileW(configs_[i].c_str());
        }
        lang_.reset(LoadLibraryW((orvtest::ProgramDir() + L"ORV32ENU.DLL").c_str()));
        ASSERT_TRUE(lang_.valid());
        // The previous module is kept because lang_ unloads the library when the fixture is
        // destroyed. TearDown runs before that and puts the old module back, so the resource
        // module never refers to an unloaded library.
        previousLang_ = SetResourceModule(lang_.get());
        dir_ = orvtest::MakeTempDir(L"settings");
        path_ = dir_ + SETTINGS_FILE_NAME;
        store_.SetSettingsPath(path_.c_str());
    }
    void TearDown() override {
        SetResourceModule(previousLang_);
        for (int i = 0; i < 2; ++i) {
            // Deleting comes first and without a condition, so a configuration file that a test
            // created disappears when there was none before.
            DeleteFileW(configs_[i].c_str());
            if (had_[i]) orvtest::WriteFileBytes(configs_[i], saved_[i].data(), saved_[i].size());
        }
    }
    static std::wstring Documents(const wchar_t* file) {
        wchar_t path[ORV_MAX_PATH];
        // The returned path is copied into the string before the local buffer goes out of scope.
        return GetDocumentsPath(path, file);
    }
    // Loads with the configuration saying the localized defaults were applied.
    void LoadKeepingStored() {
        // Without this value the load would apply the localized defaults and replace the stored
        // label code and phone labels, as ConfigurationValuesWin shows.
        EXPECT_TRUE(SetSettingString(L"LocalSettings", L"1"));
        store_.LoadSettingsFile();
    }

    // Index 0 is the private configuration file and index 1 the public one; saved_ and had_ use
    // the same indexes.
    std::wstring configs_[2];
    std::vector<unsigned char> saved_[2];
    bool had_[2] = {};
    orv::UniqueModule lang_;
    HINSTANCE previousLang_ = nullptr;
    std::wstring dir_, path_;
    SettingsStore store_;
    // Lives as long as the fixture, so the boxes add up over a whole test and the expected counts
    // include those of earlier steps.
    OrvBoxRecorder boxes_;
};

TEST_F(SettingsTest, DefaultsFollowTheTables) {
    store_.LoadSettingsDefaults();
    const Settings& s = store_.settings;
    const GENERAL& g = s.gen;
    EXPECT_EQ(g.nSize, 3044u);
    EXPECT_EQ(std::wstring(g.szLibrary), Documents(L"Labels.ovl"));
    EXPECT_STREQ(g.szLabelCode, L"72MX-003");
    EXPECT_STREQ(g.szLabelDesc, L"Label type");
    EXPECT_EQ(g.nWindowX, 5000);
    EXPECT_EQ(g.nWindowY, 10000);
    EXPECT_EQ(g.dwPostalCodes, 255u);
    EXPECT_EQ(g.nImportType, 5u);
    EXPECT_EQ(g.nExportType, 5u);
    EXPECT_EQ(g.nMergeType, 5u);
    EXPECT_EQ(g.bShowOutlines, 1u);
    EXPECT_EQ(g.dwFindOptions, 0x100u);
    EXPECT_EQ(g.dwFlags, 0u);
    const wchar_t* phones[] = {L"Business", L"Home", L"Fax", L"Mobile"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(g.szPhoneLabel[i], phones[i]);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(std::wstring(g.szOtherName[i]), L"Other " + std::to_wstring(i + 1));
    EXPECT_EQ(s.printer.nPrinterType, ORV_MODEL_C5);
    EXPECT_STREQ(s.printer.szPort, L"NUL");

    struct Value {
        const uint8_t* block;
        size_t offset;
        uint32_t value;
    } values[] = {
        {s.formatText, 64, 1},      {s.formatText, 72, 12},   {s.addressText, 64, 1},     {s.addressText, 72, 12},
        {s.addressText, 88, 0},     {s.addressText, 156, 1},  {s.addressText, 160, 1},    {s.addressText, 164, 1},
        {s.addressText, 168, 2047}, {s.picture, 520, 2},      {s.picture, 524, 2},        {s.picture, 560, 1},
        {s.barCode, 0, 1},          {s.barCode, 4, 120},      {s.barCode, 8, 2},          {s.barCode, 12, 4},
        {s.barCode, 16, 2},         {s.barCode, 20, 10},      {s.returnAddress, 220, 10}, {s.addressBlock, 0, 2047},
        {s.addressBlock, 96, 10},   {s.addressBlock, 128, 1}, {s.frame, 4, 15},
    };
    // The blocks have no field names here, so each value is read as 32 bits at its byte offset.
    // That offset is what a failure prints.
    for (const Value& v : values) EXPECT_EQ(U32(v.block, v.offset), v.value) << v.offset;
    for (auto face : {Face(s.formatText, 0), Face(s.addressText, 0), Face(s.barCode, 52), Face(s.returnAddress, 156),
                      Face(s.addressBlock, 32)})
        EXPECT_EQ(face, L"Arial");
    EXPECT_EQ(std::vector<uint8_t>(s.data, s.data + sizeof s.data), std::vector<uint8_t>(sizeof s.data, 0));

    size_t size = 0;
    // The result points into the store's own settings, not to a copy.
    EXPECT_EQ(store_.DefaultBlock(4, &size), store_.settings.barCode);
    EXPECT_EQ(size, 280u);
    // size still holds 280 from the call before, so the zero checked next proves that an index
    // without a block writes the size as well as returning null.
    EXPECT_EQ(store_.DefaultBlock(5, &size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(SettingsTest, FirstStartWritesTheTenStreams) {
    // There is no file at path_ yet; this counts as a first start and not as an error, hence no
    // message box.
    store_.LoadSettingsFile();
    EXPECT_TRUE(boxes_.empty());
    const std::wstring library = Documents(L"Labels.ovl");
    EXPECT_EQ(std::wstring(store_.settings.gen.szLibrary), library);
    wchar_t value[SETTINGS_TEXT_CHARS];
    // The return value is the length without the terminator.
    EXPECT_EQ(GetSettingString(L"Library", L"", value), static_cast<int>(library.size()));
    EXPECT_EQ(std::wstring(value), library);
    EXPECT_EQ(GetSettingInt(L"LocalSettings", 0), 1);
    // Loading does not write PostalCodes to the configuration, so the caller's fallback of 77
    // comes back.
    EXPECT_EQ(GetSettingInt(L"PostalCodes", 77), 77);
    // For a missing value the buffer receives the fallback but the result is 0, so a result of 0
    // does not mean that the buffer is empty.
    EXPECT_EQ(GetSettingString(L"Missing", L"fallback", value), 0);
    EXPECT_STREQ(value, L"fallback");

    store_.SaveSettingsFile(nullptr, nullptr);
    EXPECT_TRUE(boxes_.empty());
    const std::pair<const wchar_t*, uint32_t> sizes[] = {
        {L"General", 3044}, {L"Data", 260},     {L"Printer", 556},        {L"Format Text", 224},  {L"Brisk Text", 224},
        {L"Picture", 620},  {L"Bar Code", 280}, {L"Return Address", 836}, {L"BriskAddress", 132}, {L"Frame", 8},
    };
    EXPECT_EQ(StoredStreams(path_).size(), 10u);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&store_.settings);
    // Must stay in the same order as sizes, because the loop pairs the two by index.
    size_t offsets[] = {offsetof(Settings, gen),          offsetof(Settings, data),
                        offsetof(Settings, printer),      offsetof(Settings, formatText),
                        offsetof(Settings, addressText),  offsetof(Settings, picture),
                        offsetof(Settings, barCode),      offsetof(Settings, returnAddress),
                        offsetof(Settings, addressBlock), offsetof(Settings, frame)};
    for (size_t i = 0; i < 10; ++i) {
        std::vector<uint8_t> bytes = StoredBytes(path_, sizes[i].first);
        // Has to stop the test here: StoredBytes gives an empty vector on failure, and the next
        // lines read the prefix and the whole record.
        ASSERT_EQ(bytes.size(), 4u + sizes[i].second) << sizes[i].first;
        EXPECT_EQ(U32(bytes.data(), 0), sizes[i].second);
        EXPECT_EQ(std::memcmp(bytes.data() + 4, base + offsets[i], sizes[i].second), 0) << sizes[i].first;
    }
    // The next start reads it back.
    SettingsStore next;
    next.SetSettingsPath(path_.c_str());
    next.LoadSettingsFile();
    // Comparing the whole structure works because the first load already set LocalSettings to 1,
    // so this second load does not apply the localized defaults again.
    EXPECT_EQ(std::memcmp(&next.settings, &store_.settings, sizeof(Settings)), 0);
}

// The cases fix two rules. A General that is missing or of another size gives only its own
// defaults, and the rest still loads. After that the records are read in order, and the first that
// is missing or holds less than its prefix says ends the reading: without Picture, everything from
// Picture to Frame stays default although Bar Code and the others are stored intact. A General
// that is cut short ends the reading as well.
TEST_F(SettingsTest, DamagedFilesLoadWhatIsSound) {
    // Which records a file gives: 1 its stored bytes, 0 the defaults.
    enum { kData = 1, kFormat, kAddressText, kPicture, kBarCode, kReturn, kAddressBlock, kFrame };
    struct Case {
        const char* what;
        void (*change)(std::vector<Stream>&);
        bool general;
        // 0 means that none of them was read, as when General is cut short.
        int loadedUpTo;  // records after General read: Data .. this one
    } cases[] = {
        {"sound", [](std::vector<Stream>&) {}, true, kFrame},
        {"General of 3040 bytes", [](std::vector<Stream>& s) { s[0].prefix = 3040, s[0].bytes.resize(3040); }, false,
         kFrame},
        {"no General", [](std::vector<Stream>& s) { s.erase(s.begin()); }, false, kFrame},
        {"General cut short", [](std::vector<Stream>& s) { s[0].bytes.resize(2000); }, false, 0},
        {"Rich Text for Format Text", [](std::vector<Stream>& s) { s[3].name = L"Rich Text"; }, true, kFrame},
        {"Text for Brisk Text", [](std::vector<Stream>& s) { s[4].name = L"Text"; }, true, kFrame},
        {"no Picture", [](std::vector<Stream>& s) { s.erase(s.begin() + 5); }, true, kAddressText},
        {"Bar Code says more than it holds", [](std::vector<Stream>& s) { s[6].bytes.resize(100); }, true, kPicture},
        {"Data of two bytes", [](std::vector<Stream>& s) { s[1].prefix = 2, s[1].bytes.resize(0); }, true, 0},
        {"no Frame", [](std::vector<Stream>& s) { s.pop_back(); }, true, kAddressBlock},
    };
    SettingsStore defaults;
    defaults.LoadSettingsDefaults();
    const std::vector<Stream> pattern = Patterned();
    // Returns a pointer into the Settings passed in, so the same record number reaches both the
    // loaded block and its default.
    auto block = [](Settings& s, int record) -> std::pair<uint8_t*, size_t> {
        switch (record) {
            case kData: return {s.data, sizeof s.data};
            case kFormat: return {s.formatText, sizeof s.formatText};
            case kAddressText: return {s.addressText, sizeof s.addressText};
            case kPicture: return {s.picture, sizeof s.picture};
            case kBarCode: return {s.barCode, sizeof s.barCode};
            case kReturn: return {s.returnAddress, sizeof s.returnAddress};
            case kAddressBlock: return {s.addressBlock, sizeof s.addressBlock};
            default: return {s.frame, sizeof s.frame};
        }
    };
    // Position 2, the Printer stream, is skipped because the test has no record number for it;
    // kFormat (2) therefore maps to stream 3.
    const int streamOf[] = {0, 1, 3, 4, 5, 6, 7, 8, 9};  // record -> its pattern stream
    for (const Case& c : cases) {
        // Each case damages a fresh copy. The store, however, is reused, so a load must also reset
        // the records that an earlier case had filled.
        std::vector<Stream> streams = pattern;
        c.change(streams);
        ASSERT_TRUE(WriteSettingsFile(path_, streams)) << c.what;
        LoadKeepingStored();
        EXPECT_TRUE(boxes_.empty()) << c.what;
        const GENERAL& g = store_.settings.gen;
        EXPECT_EQ(std::wstring(g.szLabelCode) == L"TEST-1" && g.nWindowX == 1234, c.general) << c.what;
        // Starts after Data, which is cleared on every load and so cannot show whether it was
        // read.
        for (int r = kFormat; r <= kFrame; ++r) {
            auto got = block(store_.settings, r);
            auto def = block(defaults.settings, r);
            const std::vector<uint8_t>& stored = pattern[streamOf[r]].bytes;
            // Compares at most 100 bytes because the store zeroes handle fields further on, the
            // first of them at offset 104 of the return address. Frame has only 8 bytes and is
            // compared whole.
            bool loaded = std::memcmp(got.first, stored.data(), 100 < got.second ? 100 : got.second) == 0;
            bool defaulted = std::memcmp(got.first, def.first, got.second) == 0;
            EXPECT_EQ(loaded, r <= c.loadedUpTo) << c.what << " record " << r;
            EXPECT_EQ(defaulted, r > c.loadedUpTo) << c.what << " record " << r;
        }
    }
    // Records of another length: the first 280 of 300 bytes; 100 bytes and the rest default.
    std::vector<Stream> streams = pattern;
    // The 20 extra bytes of 0x99 lie past the 280 the block holds and must be dropped.
    streams[6].bytes.resize(300, 0x99);
    streams[6].prefix = 300;
    ASSERT_TRUE(WriteSettingsFile(path_, streams));
    LoadKeepingStored();
    // Bytes 216 to 223 are left out because loading clears them; the second comparison covers the
    // remaining 56 bytes, 224 to 279.
    EXPECT_EQ(std::memcmp(store_.settings.barCode, pattern[6].bytes.data(), 216), 0);
    EXPECT_EQ(std::memcmp(store_.settings.barCode + 224, pattern[6].bytes.data() + 224, 56), 0);
    // Frame comes after Bar Code, so its stored value proves that a record of another length does
    // not end the reading as long as the prefix matches the data.
    EXPECT_EQ(U32(store_.settings.frame, 0), U32(pattern[9].bytes.data(), 0));
    streams[6].bytes.resize(100);
    streams[6].prefix = 100;
    ASSERT_TRUE(WriteSettingsFile(path_, streams));
    LoadKeepingStored();
    EXPECT_EQ(std::memcmp(store_.settings.barCode, pattern[6].bytes.data(), 100), 0);
    // The block is 280 bytes long, so 180 remain default after the 100 that were stored.
    EXPECT_EQ(std::memcmp(store_.settings.barCode + 100, defaults.settings.barCode + 100, 180), 0);
    EXPECT_EQ(U32(store_.settings.frame, 0), U32(pattern[9].bytes.data(), 0));

    // No storage "Settings", or not a compound file: all defaults, no message.
    ASSERT_TRUE(WriteSettingsFile(path_, pattern, false));
    LoadKeepingStored();
    EXPECT_EQ(std::memcmp(store_.settings.picture, defaults.settings.picture, 620), 0);
    // sizeof counts the terminator, both when the file is written and when its bytes are compared
    // after the save.
    const char text[] = "not a settings file";
    ASSERT_TRUE(orvtest::WriteFileBytes(path_, text, sizeof text));
    LoadKeepingStored();
    EXPECT_EQ(std::memcmp(store_.settings.frame, defaults.settings.frame, 8), 0);
    EXPECT_TRUE(boxes_.empty());
    // Saving never replaces a file that is not a compound file.
    store_.SaveSettingsFile(nullptr, nullptr);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].id, IDS_CANNOT_CREATE_FOLDER);
    EXPECT_EQ(orvtest::ReadFileBytes(path_), std::vector<unsigned char>(text, text + sizeof text));
}

TEST_F(SettingsTest, NoHandleOrPointerIsStored) {
    store_.LoadSettingsFile();
    Settings& s = store_.settings;
    std::memset(s.data, 0x5A, sizeof s.data);
    std::memset(s.picture + 532, 0x5A, 8);
    std::memset(s.barCode + 216, 0x5A, 8);
    std::memset(s.returnAddress + 104, 0x5A, 24);
    // Marks the bytes on both sides of the cleared ranges, 532 to 539 in Picture and 216 to 223 in
    // Bar Code, so that clearing too much would be noticed.
    s.picture[531] = s.picture[540] = s.barCode[215] = s.barCode[224] = 0x11;
    store_.SaveSettingsFile(nullptr, nullptr);
    struct Zero {
        const wchar_t* stream;
        // Offsets count from the start of the stream, so they include the four-byte prefix.
        size_t offset, size;
    } zeros[] = {
        {L"Data", 4, 260}, {L"Picture", 4 + 532, 8}, {L"Bar Code", 4 + 216, 8}, {L"Return Address", 4 + 104, 24}};
    for (const Zero& z : zeros) {
        std::vector<uint8_t> bytes = StoredBytes(path_, z.stream);
        ASSERT_GE(bytes.size(), z.offset + z.size);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + z.offset, bytes.begin() + z.offset + z.size),
                  std::vector<uint8_t>(z.size, 0))
            << z.stream;
    }
    EXPECT_EQ(StoredBytes(path_, L"Picture")[4 + 531], 0x11);
    EXPECT_EQ(StoredBytes(path_, L"Bar Code")[4 + 224], 0x11);

    // Values stored there by another program are cleared when loading.
    std::vector<Stream> streams = Patterned();
    ASSERT_TRUE(WriteSettingsFile(path_, streams));
    LoadKeepingStored();
    // s refers to the store's settings and therefore shows the newly loaded values. The file held
    // nonzero pattern bytes here.
    EXPECT_EQ(std::vector<uint8_t>(s.data, s.data + 260), std::vector<uint8_t>(260, 0));
    // Two 32-bit reads cover each eight-byte field; the OR is zero only if all four words are.
    EXPECT_EQ(U32(s.barCode, 216) | U32(s.barCode, 220) | U32(s.picture, 532) | U32(s.picture, 536), 0u);
    EXPECT_EQ(std::vector<uint8_t>(s.returnAddress + 104, s.returnAddress + 128), std::vector<uint8_t>(24, 0));
    // The byte right after the cleared field keeps its stored value, 0x8E.
    EXPECT_EQ(s.barCode[224], streams[6].bytes[224]);
}

TEST_F(SettingsTest, WindowPositionInHundredThousandths) {
    struct Case {
        int32_t stored;
        int screen;
        int pixels;
    } toPixels[] = {{5000, 1024, 51}, {10000, 768, 76}, {0, 1920, 0}, {-5000, 1000, -50}, {99999, 1000, 999}};
    // Fractions are dropped: 5000 of 100000 on 1024 pixels is 51.2 and gives 51, and 99999 on 1000
    // gives 999. The height of 1 is a filler, as only x is checked.
    for (const Case& c : toPixels) EXPECT_EQ(SettingsToPixels(c.stored, 0, c.screen, 1).x, c.pixels) << c.stored;
    struct Back {
        int pixels, screen;
        int32_t stored;
    } fromPixels[] = {{512, 1024, 50000}, {1000, 1024, 90000}, {5000, 1024, 90000}, {-100, 1000, -10000}, {0, 0, 0}};
    for (const Back& b : fromPixels) {
        // Starting at 1 shows that a result of 0 was really written. The cases also show that only
        // the upper end is capped (1000 of 1024 would be 97656 and becomes 90000), that negative
        // positions are kept, and that a screen size of 0 gives 0.
        int32_t x = 1, y = 1;
        SettingsFromPixels(b.pixels, b.pixels, b.screen, b.screen, &x, &y);
        EXPECT_EQ(x, b.stored) << b.pixels;
        EXPECT_EQ(y, b.stored) << b.pixels;
    }
    // Every place below the cap reads back as the same pixel, so a window
    // does not creep from start to start.
    for (int screen : {768, 1000, 1024, 1050, 1280, 1366, 1920}) {
        // This holds only if storing rounds away from zero, since reading back drops fractions.
        // Pixel 1 of 768 is 130.2: stored as 130 it would read back as 0 (0.998), stored as 131 it
        // reads back as 1 (1.006). The loop stops at 90% of the screen, where the cap begins to
        // change values.
        for (int pixels = -screen; pixels < screen * 9 / 10; ++pixels) {
            int32_t x = 0, y = 0;
            SettingsFromPixels(pixels, pixels, screen, screen, &x, &y);
            ASSERT_EQ(SettingsToPixels(x, y, screen, screen).y, pixels) << screen;
        }
    }
    // A window dragged past 90% of the screen is stored at 90000.
    store_.LoadSettingsFile();
    // Its left edge is five pixels from the right border, as when most of the window hangs off the
    // screen.
    RECT window = {GetSystemMetrics(SM_CXSCREEN) - 5, 20, GetSystemMetrics(SM_CXSCREEN) + 300, 400};
    store_.SaveSettingsFile(nullptr, &window);
    EXPECT_EQ(store_.settings.gen.nWindowX, 90000);
    SettingsStore next;
    next.SetSettingsPath(path_.c_str());
    next.LoadSettingsFile();
    EXPECT_EQ(next.WindowPosition().x, 90000 * GetSystemMetrics(SM_CXSCREEN) / 100000);
}

TEST_F(SettingsTest, ConfigurationValuesWin) {
    // Stored settings hold another library and type; the configuration's "Library" wins.
    std::vector<Stream> streams = Patterned();
    GENERAL g;
    // The record is copied out, changed and copied back, so the rest of the pattern's General
    // stays as it was.
    std::memcpy(&g, streams[0].bytes.data(), sizeof g);
    CopyTextField(g.szLibrary, 260, L"C:\\stored\\old.ovl");
    std::memcpy(streams[0].bytes.data(), &g, sizeof g);
    ASSERT_TRUE(WriteSettingsFile(path_, streams));
    ASSERT_TRUE(SetSettingString(L"Library", L"C:\\chosen\\Labels.ovl"));
    ASSERT_TRUE(SetSettingString(L"PostalCodes", L"7"));
    LoadKeepingStored();
    EXPECT_STREQ(store_.settings.gen.szLibrary, L"C:\\chosen\\Labels.ovl");
    EXPECT_EQ(store_.settings.gen.dwPostalCodes, 7u);
    // The configuration replaces only its own values; the label code still comes from the file.
    EXPECT_STREQ(store_.settings.gen.szLabelCode, L"TEST-1");

    // Until the localized defaults were applied once, they replace what the file held.
    ASSERT_TRUE(SetSettingString(L"LocalSettings", L"0"));
    // Calls the store directly because LoadKeepingStored would set LocalSettings back to 1.
    store_.LoadSettingsFile();
    EXPECT_STREQ(store_.settings.gen.szLabelCode, L"72MX-003");
    EXPECT_STREQ(store_.settings.gen.szPhoneLabel[0], L"Business");
    EXPECT_EQ(store_.settings.gen.dwFindOptions, 0x202u);  // not a localized value
    // While the localized defaults are being applied, the default library replaces even the one
    // chosen in the configuration above.
    EXPECT_EQ(std::wstring(store_.settings.gen.szLibrary), Documents(L"Labels.ovl"));
    // The load records that the defaults were applied, so the next one keeps the stored values.
    EXPECT_EQ(GetSettingInt(L"LocalSettings", 0), 1);
}

TEST_F(SettingsTest, OpenFailuresAreReported) {
    store_.LoadSettingsFile();
    // The file has to exist before it can be held open below.
    store_.SaveSettingsFile(nullptr, nullptr);
    ASSERT_TRUE(boxes_.empty());
    orv::ComPtr<IStorage> held;
    // This open root keeps the store from opening the file and must stay alive through both calls
    // that follow, each of which shows one box.
    ASSERT_HRESULT_SUCCEEDED(stg::OpenRoot(path_.c_str(), stg::Open::ReadWrite, &held));
    store_.LoadSettingsFile();
    store_.SaveSettingsFile(nullptr, nullptr);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].id, IDS_CANNOT_OPEN_FILE);
    EXPECT_EQ(boxes_[1].id, IDS_CANNOT_OPEN_FILE);
    EXPECT_STREQ(store_.settings.gen.szLabelCode, L"72MX-003");  // the defaults stand
}

TEST_F(SettingsTest, TypefacesAndLabelTypes) {
    // A face the system supplies validates as it is; one it lacks does not,
    // unless a character set is given: then the face the system chose is taken.
    wchar_t chosen[32] = L"No Such Face 4711";
    // On failure the buffer is left as it was.
    EXPECT_FALSE(ValidateTypeface(chosen, DEFAULT_CHARSET));
    EXPECT_STREQ(chosen, L"No Such Face 4711");
    // On success the name may be overwritten in place, so callers must pass a writable buffer,
    // here of 32 characters.
    EXPECT_TRUE(ValidateTypeface(chosen, SHIFTJIS_CHARSET));
    EXPECT_STRNE(chosen, L"No Such Face 4711");
    ASSERT_NE(chosen[0], 0);
    wchar_t supplied[32];
    wcscpy(supplied, chosen);
    EXPECT_TRUE(ValidateTypeface(supplied, DEFAULT_CHARSET));
    EXPECT_STREQ(supplied, chosen);

    // Other languages take string 4053 unchecked; Japanese takes a face the system has.
    store_.SetLanguage(L"ENU");
    store_.LoadSettingsDefaults();
    EXPECT_EQ(Face(store_.settings.formatText, 0), L"Arial");
    store_.SetLanguage(L"jpn");
    store_.LoadSettingsDefaults();
    // No fixed name is expected, because the face chosen for Japanese depends on the fonts
    // installed; the test only asks that the system has it and that the bar code block uses the
    // same one.
    std::wstring face = Face(store_.settings.formatText, 0);
    wcscpy(supplied, face.c_str());
    EXPECT_TRUE(ValidateTypeface(supplied, DEFAULT_CHARSET)) << face;
    EXPECT_EQ(Face(store_.settings.barCode, 52), face);

    LabelHeader label = {};
    CopyTextField(label.szTypeCode, 64, L"B36MX-012-0123456789");
    // Twenty characters, one more than the 20-character field of the settings can take beside its
    // terminator, so the last digit is cut off.
    CopyTextField(label.szTypeName, 64, L"File folder");
    label.nOrientation = 1;
    label.fFoldOver = 1;
    store_.RememberLabelType(label);
    EXPECT_STREQ(store_.settings.gen.szLabelCode, L"B36MX-012-012345678");  // 19 characters fit
    EXPECT_STREQ(store_.settings.gen.szLabelDesc, L"File folder");
    EXPECT_EQ(store_.settings.gen.bPortrait, 1u);
    EXPECT_EQ(store_.settings.gen.bFileFolder, 1u);
}

// What the designer's shell answers new contact records with.
class SettingsShell : public QuietShell {
public:
    // Only a reference is kept, so the store must outlive the shell.
    explicit SettingsShell(const SettingsStore& store) : store_(store) {}
    std::wstring PhoneLabel(int entry) override { return store_.PhoneLabel(entry); }

private:
    const SettingsStore& store_;
};

TEST_F(SettingsTest, NewContactRecordsTakeThePhoneLabels) {
    std::vector<Stream> streams = Patterned();
    GENERAL g;
    std::memcpy(&g, streams[0].bytes.data(), sizeof g);
    // Fills every byte, so each of the 32 characters becomes 0x7878 and none is a terminator. The
    // label must then arrive cut to 31 characters instead of running on into the fields behind it.
    std::memset(g.szPhoneLabel[3], 'x', sizeof g.szPhoneLabel[3]);  // no terminator in the file
    std::memcpy(streams[0].bytes.data(), &g, sizeof g);
    ASSERT_TRUE(WriteSettingsFile(path_, streams));
    LoadKeepingStored();
    SettingsShell shell(store_);
    // The record asks the shell for its phone labels while it is constructed, so the settings must
    // be loaded by then.
    ContactRecord record(&shell);
    EXPECT_STREQ(record.phone[0][PHONE_LABEL], L"Stored phone");
    // Patterned sets only the first label and leaves the others zero; a stored empty label stays
    // empty and is not replaced by its default, "Home".
    EXPECT_STREQ(record.phone[1][PHONE_LABEL], L"");
    EXPECT_EQ(wcslen(record.phone[3][PHONE_LABEL]), 31u);
    // There are four labels, 0 to 3; an index past them gives an empty string.
    EXPECT_EQ(store_.PhoneLabel(4), L"");
}

}  // namespace
