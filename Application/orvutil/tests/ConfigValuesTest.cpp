// Single configuration values on a store: the legacy key map, numbers and
// printer names.
#include "OrvTest.h"
#include "orvutil.h"

namespace {

// These tests check how single values are addressed and converted in a configuration store held in
// memory. The first test maps old registry-style keys to store keys directly; the others set and
// get values on a store that is opened for a path in a temporary directory and never written to
// it. Writing through an old key and reading through its store key, or the other way round, shows
// that both reach the same value.
struct MapCase {
    const wchar_t* key;
    const wchar_t* mapped;
};

TEST(ConfigValues, LegacyKeysMapToStoreKeys) {
    // Old keys are recognised with backslashes or tabs and in any case, and what follows ORV32 or
    // OrvCap is dropped. Store keys and unknown keys come back unchanged.
    const MapCase cases[] = {
        {L"Orvane Printer\\Installed Printers\\Orvane Printer B1, COM1",
         L"InstalledPrinter\tname\tOrvane Printer B1, COM1"},
        {L"Orvane Printer\\Label Types\\ENU", L"LabelTypes\tlocale\tENU"},
        {L"Orvane Printer\\ORV32", L"Orv32"},
        {L"Orvane Printer\\ORV32\\Anything\\Deeper", L"Orv32"},
        {L"orvane printer\\orv32", L"Orv32"},
        {L"Shared\\OrvCap\\Settings", L"OrvCap"},
        {L"Orvane Printer\tInstalled Printers\tP", L"InstalledPrinter\tname\tP"},
        {L"ORVANE PRINTER\tLABEL TYPES\tDEU", L"LabelTypes\tlocale\tDEU"},
        {L"Orvane Printer\tORV32", L"Orv32"},
        {L"Shared\tOrvCap", L"OrvCap"},
        {L"InstalledPrinter\tname\tX", L"InstalledPrinter\tname\tX"},
        {L"LibraryMRU", L"LibraryMRU"},
        {L"Orvane Printer\\Other", L"Orvane Printer\\Other"},
    };
    for (const MapCase& c : cases) {
        wchar_t out[257];
        ASSERT_EQ(MapConfigKey(c.key, out), 1) << orvtest::Narrow(c.key);
        EXPECT_STREQ(out, c.mapped);
    }
    // The mapped key would be the 22 characters of "InstalledPrinter\tname\t" and 240 more, 262 in
    // all, which the 257 characters of the buffer cannot hold. The call returns 0 and does not cut
    // the name.
    std::wstring tooLong = L"Orvane Printer\\Installed Printers\\" + std::wstring(240, L'p');
    wchar_t out[257];
    EXPECT_EQ(MapConfigKey(tooLong.c_str(), out), 0);
}

class ValuesInStore : public ::testing::Test {
protected:
    // The path has to be declared before the store, since members are initialised in that order
    // and the store is opened with it.
    std::wstring path = orvtest::MakeTempDir(L"values") + L"c.xml";
    void* config = XmlConfigOpen(path.c_str());
    ~ValuesInStore() override { XmlConfigClose(config); }
};

TEST_F(ValuesInStore, LegacyKeyReachesTheSameValues) {
    ASSERT_EQ(SetKdiConfigString(config, L"Orvane Printer\\ORV32\\Options", L"Mode", L"7"), 1);
    wchar_t out[XMLCONFIG_TEXT_CCH];
    ASSERT_EQ(XmlConfigGetString(config, L"ORV32", L"mode", out), 1);
    EXPECT_STREQ(out, L"7");
    ASSERT_EQ(GetKdiConfigString(config, L"orvane printer\\orv32", L"Mode", out), 1);
    EXPECT_STREQ(out, L"7");
    // Setting on a store leaves the file to its caller.
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ValuesInStore, MissingValuesKeepTheCallersDefault) {
    // A missing text empties the buffer, while a missing number or printer name leaves the
    // caller's value as it was.
    wchar_t text[XMLCONFIG_TEXT_CCH] = L"stale";
    EXPECT_EQ(GetKdiConfigString(config, L"ORV32", L"None", text), 0);
    EXPECT_STREQ(text, L"");
    int number = 42;
    EXPECT_EQ(GetKdiConfigInt(config, L"ORV32", L"None", &number), 0);
    EXPECT_EQ(number, 42);
    wchar_t name[257] = L"keep";
    EXPECT_EQ(GetKdiConfigPrinterName(config, L"ORV32", L"None", name), 0);
    EXPECT_STREQ(name, L"keep");
}

TEST_F(ValuesInStore, NumbersAsDecimalText) {
    struct {
        const wchar_t* text;
        int value;
    } cases[] = {{L"12", 12}, {L"  -42", -42}, {L"+7", 7}, {L"abc", 0}, {L"15 mm", 15}, {L"", 0}};
    for (auto& c : cases) {
        XmlConfigSetString(config, L"Orv32", L"N", c.text);
        // 99 is none of the expected numbers, so a 0 below must have been written by the call.
        int number = 99;
        EXPECT_EQ(GetKdiConfigInt(config, L"Orv32", L"N", &number), 1);
        EXPECT_EQ(number, c.value) << orvtest::Narrow(c.text);
    }
    // The smallest int is written as a difference because 2147483648 itself does not fit an int.
    ASSERT_EQ(SetKdiConfigInt(config, L"Orv32", L"N", -2147483647 - 1), 1);
    wchar_t out[XMLCONFIG_TEXT_CCH];
    XmlConfigGetString(config, L"Orv32", L"N", out);
    EXPECT_STREQ(out, L"-2147483648");
    // A long text read as a number is cut, never written past the buffer.
    std::wstring longDigits(600, L'1');
    XmlConfigSetString(config, L"Orv32", L"Long", longDigits.c_str());
    int number = 0;
    // Only the return is checked, as 600 digits are far beyond what an int can hold.
    EXPECT_EQ(GetKdiConfigInt(config, L"Orv32", L"Long", &number), 1);
}

TEST_F(ValuesInStore, PrinterNamesTravelUnchanged) {
    // The comma, backslashes and '#' could be taken for separators or escapes, so they must come
    // back as they were.
    const wchar_t* name = L"Orvane Printer B1, \\\\server\\share#2";
    ASSERT_EQ(SetKdiConfigPrinterName(config, L"Orvane Printer\\Installed Printers\\Default", L"PrinterName", name), 1);
    wchar_t out[257] = L"";
    ASSERT_EQ(GetKdiConfigPrinterName(config, L"InstalledPrinter\tname\tDefault", L"PrinterName", out), 1);
    EXPECT_STREQ(out, name);
    // Source and destination may be the same buffer, and a null source leaves the destination
    // alone.
    wchar_t buf[257] = L"same";
    EXPECT_EQ(ConvertPrinterNameForRegistry(buf, buf, 1), buf);
    EXPECT_STREQ(buf, L"same");
    EXPECT_EQ(ConvertPrinterNameForRegistry(nullptr, buf, 0), buf);
    EXPECT_STREQ(buf, L"same");
}

}  // namespace
