// Single values on the default configuration file, and the registry reads.
// The default file is this prefix's own: it is put aside and restored.
#include "OrvTest.h"
#include "orvutil.h"
#include <set>
#include <string>
#include <thread>

namespace {

// These tests run single-value sets and gets through the library's default configuration file,
// which is a private copy when one exists and otherwise a public one. The fixture remembers both
// files' bytes, deletes them so that a test starts with neither, and puts them back afterwards.
// Tests mostly write with the SetKdi functions, which save at once, then read back through the
// matching gets or look at the raw bytes of the public file. The last test stands outside the
// fixture and reads the machine registry directly.
class DefaultFile : public ::testing::Test {
protected:
    std::wstring privateCopy, publicCopy;
    std::vector<unsigned char> savedPrivate, savedPublic;
    bool hadPrivate = false, hadPublic = false;

    void SetUp() override {
        wchar_t path[ORV_MAX_PATH];
        // Both calls fill the same buffer, so each result is copied into its own string before the
        // next call overwrites it.
        privateCopy = GetPrivateDataPath(path, XMLCONFIG_FILE);
        publicCopy = GetPublicDataPath(path, XMLCONFIG_FILE);
        // The flags keep a missing file apart from an empty one: both leave an empty byte vector,
        // but only a file that existed is written back.
        hadPrivate = GetFileAttributesW(privateCopy.c_str()) != INVALID_FILE_ATTRIBUTES;
        hadPublic = GetFileAttributesW(publicCopy.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (hadPrivate) savedPrivate = orvtest::ReadFileBytes(privateCopy);
        if (hadPublic) savedPublic = orvtest::ReadFileBytes(publicCopy);
        DeleteFileW(privateCopy.c_str());
        DeleteFileW(publicCopy.c_str());
    }
    void TearDown() override {
        // Deleting comes first, so that a file made by the test does not stay behind where there
        // was none before.
        DeleteFileW(privateCopy.c_str());
        DeleteFileW(publicCopy.c_str());
        if (hadPrivate) orvtest::WriteFileBytes(privateCopy, savedPrivate.data(), savedPrivate.size());
        if (hadPublic) orvtest::WriteFileBytes(publicCopy, savedPublic.data(), savedPublic.size());
    }
};

TEST_F(DefaultFile, SetWithoutStoreWritesANewFileOfThatValue) {
    ASSERT_EQ(SetKdiConfigString(nullptr, L"Orvane Printer\\ORV32", L"Units", L"mm"), 1);
    // No private copy exists, so the public one is written.
    EXPECT_EQ(GetFileAttributesW(privateCopy.c_str()), INVALID_FILE_ATTRIBUTES);
    std::vector<unsigned char> bytes = orvtest::ReadFileBytes(publicCopy);
    std::wstring text;
    // Decodes UTF-16 with the low byte first, starting after the two bytes in the place of the
    // byte order mark. The bytes 3C 00 give 0x3C | 0x00 << 8, which is '<'. The test on i + 1
    // keeps an odd last byte from being read as half a pair.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += (wchar_t)(bytes[i] | (bytes[i + 1] << 8));
    EXPECT_EQ(text,
              L"<?xml version=\"1.0\"?>\r\n<ORV_Config version=\"1.0\">\r\n   <Orv32>\r\n"
              L"      <Units>mm</Units>\r\n   </Orv32>\r\n</ORV_Config>\r\n");
    wchar_t out[XMLCONFIG_TEXT_CCH];
    // The file holds Orv32 and Units, so this read also shows that key and value names are found
    // whatever their case.
    EXPECT_EQ(GetKdiConfigString(nullptr, L"ORV32", L"UNITS", out), 1);
    EXPECT_STREQ(out, L"mm");
}

// The file a path names now: when it was written, and its contents. (A new
// file may get the number of one deleted before it.)
struct FileState {
    FILETIME written = {};
    std::vector<unsigned char> bytes;
    // The bytes alone would miss a rewrite with the same contents, so the write time has to match
    // as well.
    bool operator==(const FileState& o) const {
        return CompareFileTime(&written, &o.written) == 0 && bytes == o.bytes;
    }
};
FileState StateOf(const std::wstring& path) {
    FileState s;
    // Full sharing lets this open succeed beside other handles that read, write or delete the
    // file.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    // If the file cannot be opened or queried, the time stays zero, so two failed looks have equal
    // times.
    if (h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info)) s.written = info.ftLastWriteTime;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    s.bytes = orvtest::ReadFileBytes(path);
    return s;
}

TEST_F(DefaultFile, StoringAnUnchangedValueLeavesTheFileAlone) {
    const wchar_t key[] = L"OrvCap\tAddIn\tWord";
    ASSERT_EQ(1, SetKdiConfigInt(nullptr, key, L"Top", 120));
    ASSERT_EQ(1, SetKdiConfigString(nullptr, key, L"Name", L"Bar"));
    const FileState written = StateOf(publicCopy);
    // An empty snapshot could equal a later empty one and let the comparison below pass with no
    // file behind it.
    ASSERT_FALSE(written.bytes.empty());
    Sleep(20);  // a file written now has a later time
    EXPECT_EQ(1, SetKdiConfigInt(nullptr, key, L"Top", 120));
    EXPECT_EQ(1, SetKdiConfigString(nullptr, key, L"Name", L"Bar"));
    EXPECT_TRUE(written == StateOf(publicCopy)) << "the file was written again";
    // A change of case is a change.
    EXPECT_EQ(1, SetKdiConfigString(nullptr, key, L"Name", L"BAR"));
    EXPECT_EQ(1, SetKdiConfigInt(nullptr, key, L"Top", 121));
    EXPECT_FALSE(written == StateOf(publicCopy));
    // Either of the two sets would be enough to make the snapshots differ, so both values are read
    // back to show that each one arrived.
    int top = 0;
    wchar_t name[XMLCONFIG_TEXT_CCH];
    EXPECT_EQ(1, GetKdiConfigInt(nullptr, key, L"Top", &top));
    EXPECT_EQ(121, top);
    EXPECT_EQ(1, GetKdiConfigString(nullptr, key, L"Name", name));
    EXPECT_STREQ(L"BAR", name);
}

// Any text is kept: each value is stored through the default file, the file
// is written again by later sets (every earlier value read back and
// rewritten), and each reads back exactly, as do its neighbours.
TEST_F(DefaultFile, AnyTextSurvivesRewritesOfTheFile) {
    // The values hold what a line-based XML file could confuse with its own structure: line
    // breaks, tags, entities, quotes, control characters that plain XML 1.0 does not allow, and a
    // character that takes two UTF-16 units. A typed "&#10;" must come back as those five
    // characters, not as a line feed.
    const std::wstring values[] = {
        L"two\r\nlines\r\n",
        L"line feed\nalone",
        L"carriage return\ralone\r",
        L"\ttabs\tand  blanks  ",
        L"<Text>",
        L"</V>",
        L"a & b; &amp; &#10; &quot; as typed",
        L"\"quoted\" and 'single'",
        L"=\"",
        L"M\u00fcller \u20ac \U0001F600",
        L"\x01\x1A\x1F",
        L"",
    };
    const wchar_t key[] = L"FormatText\tobject\t2";
    int n = 0;
    for (const std::wstring& v : values) {
        const std::wstring name = L"V" + std::to_wstring(n++);
        ASSERT_EQ(1, SetKdiConfigString(nullptr, key, name.c_str(), v.c_str())) << orvtest::Narrow(v);
    }
    ASSERT_EQ(1, SetKdiConfigString(nullptr, L"Orvane Printer\\ORV32", L"After", L"last"));
    // One more rewrite of the whole file, as any later program's set makes.
    ASSERT_EQ(1, SetKdiConfigString(nullptr, L"Orvane Printer\\ORV32", L"After", L"still last"));
    // Counting again from 0 gives the same names, V0 to V11, in the same order as the values.
    n = 0;
    for (const std::wstring& v : values) {
        const std::wstring name = L"V" + std::to_wstring(n++);
        // The filler shows that the get really writes the buffer: for the empty value, an
        // untouched buffer would read "<unset>" and not "".
        wchar_t out[XMLCONFIG_TEXT_CCH] = L"<unset>";
        EXPECT_EQ(1, GetKdiConfigString(nullptr, key, name.c_str(), out)) << orvtest::Narrow(name);
        EXPECT_EQ(v, std::wstring(out)) << orvtest::Narrow(name);
    }
    wchar_t out[XMLCONFIG_TEXT_CCH];
    EXPECT_EQ(1, GetKdiConfigString(nullptr, L"ORV32", L"After", out));
    EXPECT_STREQ(L"still last", out);
    // One key and its end tag per key: no value text made a key of its own.
    std::vector<unsigned char> bytes = orvtest::ReadFileBytes(publicCopy);
    std::wstring text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += (wchar_t)(bytes[i] | (bytes[i + 1] << 8));
    size_t lines = 0;
    // Line breaks inside values must be stored escaped, or they would be counted here:
    // "two\r\nlines\r\n" alone would add two lines.
    for (wchar_t c : text) lines += c == L'\n';
    // The head and the root's end, two start and end tags, the values and "After".
    EXPECT_EQ(lines, 2u + 1 + 2 * 2 + sizeof values / sizeof values[0] + 1) << orvtest::Narrow(text);
}

TEST_F(DefaultFile, DeprecatedRegistryFormsUseTheFile) {
    int number = 300;
    // The last argument tells the kind of data: 0 goes with a pointer to an int, 1 with text. The
    // gets below report these as REG_DWORD and REG_SZ.
    ASSERT_EQ(SetKdiRegValue(L"Shared\\OrvCap", L"Delay", &number, 0), 1);
    ASSERT_EQ(SetKdiRegValue(L"Shared\\OrvCap", L"Title", L"Capture", 1), 1);
    int got = 0;
    DWORD type = 0;
    EXPECT_EQ(GetKdiRegValue(L"Shared\\OrvCap", L"Delay", &got, 4, &type), 1);
    EXPECT_EQ(got, 300);
    EXPECT_EQ(type, (DWORD)REG_DWORD);
    wchar_t text[256] = L"";
    EXPECT_EQ(GetKdiRegValue(L"Shared\\OrvCap", L"Title", text, sizeof text, &type), 1);
    EXPECT_STREQ(text, L"Capture");
    EXPECT_EQ(type, (DWORD)REG_SZ);
    EXPECT_EQ(GetKdiRegValue(L"Shared\\OrvCap", L"Title", text, sizeof text, nullptr), 1);
    // A small buffer gets a cut text.
    wchar_t small[4];
    // The size is in bytes: 8 bytes are four characters, so three letters and the terminator fit,
    // and the call still returns 1. GetRegValue, tested below, returns 0 for a text that does not
    // fit.
    EXPECT_EQ(GetKdiRegValue(L"Shared\\OrvCap", L"Title", small, sizeof small, nullptr), 1);
    EXPECT_STREQ(small, L"Cap");
}

TEST_F(DefaultFile, PrivateCopyWinsWhenItExists) {
    ASSERT_EQ(SetKdiConfigString(nullptr, L"ORV32", L"Where", L"public"), 1);
    // The private copy is made through a store of its own, since a plain set writes the public
    // file while no private one exists. After this both files hold "Where" with different values,
    // and the answer tells which one was read.
    void* config = XmlConfigOpen(privateCopy.c_str());
    XmlConfigSetString(config, L"ORV32", L"Where", L"private");
    ASSERT_EQ(XmlConfigWrite(config, nullptr), 1);
    XmlConfigClose(config);
    wchar_t out[XMLCONFIG_TEXT_CCH];
    EXPECT_EQ(GetKdiConfigString(nullptr, L"ORV32", L"Where", out), 1);
    EXPECT_STREQ(out, L"private");
}

// A set never writes over a file it could not read.
TEST_F(DefaultFile, UnreadableFileIsLeftAlone) {
    ASSERT_EQ(SetKdiConfigString(nullptr, L"ORV32", L"Kept", L"1"), 1);
    std::vector<unsigned char> before = orvtest::ReadFileBytes(publicCopy);
    // Share mode 0 makes other opens of the file fail for as long as this handle is held, so the
    // set below cannot read what is there.
    HANDLE held = CreateFileW(publicCopy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SetKdiConfigString(nullptr, L"ORV32", L"Lost", L"2"), 0);
    // The handle has to go before the comparison, because it would shut out the test's own read
    // too.
    CloseHandle(held);
    EXPECT_EQ(orvtest::ReadFileBytes(publicCopy), before);
    wchar_t out[XMLCONFIG_TEXT_CCH];
    EXPECT_EQ(GetKdiConfigString(nullptr, L"ORV32", L"Kept", out), 1);
}

// The print manager calls from three threads at once.
TEST_F(DefaultFile, ThreadsSettingValuesAndLoggingLoseNothing) {
    wchar_t logPath[ORV_MAX_PATH];
    GetLogFilePath(logPath, L"OrvError.log");
    // The fixture does not put the log aside, so process id and tick count mark this run's lines
    // among older ones.
    const std::string tag = "threads-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; t++) {
        // The thread number is captured by value because the loop changes it. The tag can be
        // captured by reference because the threads are joined before it goes out of scope.
        threads.emplace_back([t, &tag] {
            std::wstring key = L"Threads\tid\t" + std::to_wstring(t);
            std::wstring wtag = orvtest::Widen(tag);
            for (int i = 0; i < 60; i++) {
                std::wstring name = L"V" + std::to_wstring(i);
                // All threads change the same file, each under its own key. If two read it at once
                // and wrote it in turn, the later write would drop the other's value. The number
                // names its writer: thread 2 at step 5 stores 2005.
                SetKdiConfigInt(nullptr, key.c_str(), name.c_str(), t * 1000 + i);
                SetDebugLocus(__FILE__, __LINE__);
                _DiagError(L"%s %d %d", wtag.c_str(), t, i);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    void* config = XmlConfigOpen(nullptr);
    // The file is read once into a store, and all 180 values are then looked up there.
    ASSERT_EQ(XmlConfigRead(config, nullptr), 1);
    int wrong = 0;
    for (int t = 0; t < 3; t++) {
        std::wstring key = L"Threads\tid\t" + std::to_wstring(t);
        for (int i = 0; i < 60; i++) {
            // No thread stores -1, so a value left untouched cannot pass for a right one.
            int value = -1;
            std::wstring name = L"V" + std::to_wstring(i);
            if (!GetKdiConfigInt(config, key.c_str(), name.c_str(), &value) || value != t * 1000 + i) wrong++;
        }
    }
    XmlConfigClose(config);
    EXPECT_EQ(wrong, 0);
    std::vector<unsigned char> bytes = orvtest::ReadFileBytes(logPath);
    std::string log(bytes.begin(), bytes.end());
    std::set<std::string> seen;
    size_t pos = 0;
    // The space after the tag keeps it from matching a longer number that begins with the same
    // digits.
    while ((pos = log.find(tag + " ", pos)) != std::string::npos) {
        size_t end = log.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        // Thread and step numbers make each message different, so the set should reach 3 * 60 =
        // 180. Lost lines, or lines run together, leave it short.
        seen.insert(log.substr(pos, end - pos));
        pos = end;
    }
    EXPECT_EQ(seen.size(), 180u);
}

TEST(Registry, GetRegValueReadsAndNeverCreates) {
    const wchar_t* key = L"Software\\Kaltrix\\Orvane Printer\\OrvUtilTest";
    // A run that stopped at an assertion may have left the key behind, and the first read needs it
    // to be missing.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key);
    DWORD value = 0;
    EXPECT_EQ(GetRegValue(key, L"Value", &value, sizeof value, nullptr), 0);
    HKEY h = nullptr;
    // The failed open shows that the read above did not create the key.
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h), ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    DWORD written = 0x1234;
    RegSetValueExW(h, L"Value", 0, REG_DWORD, (const BYTE*)&written, sizeof written);
    // 8 bytes are the three letters and the terminator, two bytes each.
    RegSetValueExW(h, L"Text", 0, REG_SZ, (const BYTE*)L"abc", 8);
    RegCloseKey(h);
    DWORD type = 0;
    // The added backslash shows that a key path may end in one.
    EXPECT_EQ(GetRegValue((std::wstring(key) + L"\\").c_str(), L"Value", &value, sizeof value, &type), 1);
    EXPECT_EQ(value, 0x1234u);
    EXPECT_EQ(type, (DWORD)REG_DWORD);
    // Two characters are 4 bytes, half of the 8 stored.
    wchar_t text[2];
    EXPECT_EQ(GetRegValue(key, L"Text", text, sizeof text, &type), 0);  // does not fit
    EXPECT_EQ(GetRegValue(key, L"Missing", &value, sizeof value, nullptr), 0);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key);
}

}  // namespace
