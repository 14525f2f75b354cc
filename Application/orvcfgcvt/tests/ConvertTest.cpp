// The conversion on a registry key of the test's own (below HKEY_CURRENT_USER,
// removed again), into a store that is never written: which legacy values
// are taken, which are reported and skipped, and that no key is created.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Convert.h"
#include "OrvHandle.h"
#include "OrvTest.h"
#include "orvutil.h"

namespace {

// Stands in for the program's log. Skips go into the same list as the trace lines and also raise a
// counter, so clearing lines between cases leaves failures counting over the whole test.
class Recorder : public cfgcvt::Log {
public:
    void Line(const std::wstring& text) override { lines.push_back(text); }
    // A skip or a setting not stored: the run's exit code says so.
    void Failure(const std::wstring& text) override {
        lines.push_back(text);
        ++failures;
    }
    int failures = 0;
    // The lines that report something skipped or missing (not the trace of reads).
    std::vector<std::wstring> Reports() const {
        // Both prefixes are exactly 15 characters long, which is why compare looks at 15. A
        // shorter line is compared whole, differs from both, and counts as a report.
        std::vector<std::wstring> out;
        for (const std::wstring& l : lines)
            if (l.compare(0, 15, L"GetKdiRegValue(") != 0 && l.compare(0, 15, L"GetKdiRegValue:") != 0)
                out.push_back(l);
        return out;
    }
    std::vector<std::wstring> lines;
};

// A fresh base key standing in for HKEY_LOCAL_MACHINE "Software\Kaltrix".
class LegacyRegistry : public testing::Test {
protected:
    // The process id in the path keeps runs at the same time apart, and deleting the tree first
    // removes what an aborted run with the same id left behind. A failed ASSERT here skips the
    // test body.
    void SetUp() override {
        path_ = L"Software\\OrvCfgCvtTest\\" + std::to_wstring(GetCurrentProcessId());
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, base_.put(), nullptr));
        store_ = XmlConfigOpen((orvtest::MakeTempDir(L"cfgcvt") + L"never-written.xml").c_str());
        ASSERT_NE(nullptr, store_);
    }
    // The base key is closed before its tree is deleted, so no handle to a deleted key stays open.
    // The shared parent goes last: RegDeleteKeyW refuses a key that still has subkeys, so the
    // parent stays while another process has its own key below it.
    void TearDown() override {
        XmlConfigClose(store_);
        base_.reset();
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\OrvCfgCvtTest");
    }

    // Writes a value with any type and size, even a pair that does not fit, because RegSetValueExW
    // does not check one against the other. The key is relative to base_, and missing levels are
    // created. A null name sets the key's default value. The data must hold at least size bytes,
    // and a failed ASSERT leaves only this helper, not the calling test.
    void Raw(const std::wstring& key, const wchar_t* name, DWORD type, const void* data, DWORD size) {
        orv::UniqueRegKey k;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExW(base_.get(), key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, k.put(), nullptr));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k.get(), name, 0, type, (const BYTE*)data, size));
    }
    void Number(const std::wstring& key, const wchar_t* name, DWORD value) { Raw(key, name, REG_DWORD, &value, 4); }
    void Text(const std::wstring& key, const wchar_t* name, const std::wstring& text) {
        // The size counts the terminating null: "3" is written as 4 bytes, which is the size the
        // reports quote.
        Raw(key, name, REG_SZ, text.c_str(), (DWORD)((text.size() + 1) * sizeof(wchar_t)));
    }
    // Opens the key rather than creating it, so that the check cannot bring about the key it looks
    // for.
    bool KeyThere(const std::wstring& key) {
        orv::UniqueRegKey k;
        return RegOpenKeyExW(base_.get(), key.c_str(), 0, KEY_READ, k.put()) == ERROR_SUCCESS;
    }
    // A value of the store, or "<none>".
    std::wstring Stored(const std::wstring& key, const wchar_t* name) {
        // The marker tells a value that is absent from one stored as empty text, which comes back
        // as "".
        wchar_t text[XMLCONFIG_TEXT_CCH];
        return XmlConfigGetString(store_, key.c_str(), name, text) ? std::wstring(text) : L"<none>";
    }
    // Every key of the store with its values, one line per value.
    std::vector<std::wstring> Everything() {
        // Dumps to a file of its own name, so the path the store was opened with stays unwritten.
        std::wstring path = orvtest::MakeTempDir(L"cfgcvt") + L"dump.xml";
        EXPECT_EQ(1, XmlConfigWrite(store_, path.c_str()));
        std::vector<unsigned char> bytes = orvtest::ReadFileBytes(path);
        // The file is taken as UTF-16, two bytes to a character; a byte order mark at the front is
        // dropped so that the first line compares equal.
        std::wstring text((const wchar_t*)bytes.data(), bytes.size() / 2);
        if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
        std::vector<std::wstring> lines;
        // Splits at CR LF. Text after the last line break would be left out, so a complete dump
        // must end with one.
        for (size_t at = 0, end; (end = text.find(L"\r\n", at)) != std::wstring::npos; at = end + 2)
            lines.push_back(text.substr(at, end - at));
        return lines;
    }

    std::wstring path_;
    orv::UniqueRegKey base_;
    void* store_ = nullptr;
    Recorder log_;
};

const wchar_t kKey[] = L"Values";

TEST_F(LegacyRegistry, NumbersAreDwordsOfFourBytes) {
    // The first four bytes are 7 as a little-endian DWORD. The array is 20 bytes long because the
    // largest case writes that many from it. The nines make a reader that takes more than four
    // bytes give something other than 7.
    const unsigned char bytes[20] = {7, 0, 0, 0, 9, 9, 9, 9};
    struct Case {
        const wchar_t* name;
        DWORD type, size;
        bool read;
        int value;
        const wchar_t* report;
    } cases[] = {
        {L"Dword", REG_DWORD, 4, true, 7, nullptr},
        {L"TwoBytes", REG_DWORD, 2, false, 0, L"not a number (type 4, 2 bytes)"},
        {L"TwentyBytes", REG_DWORD, 20, false, 0, L"not a number (type 4, 20 bytes)"},
        {L"Qword", REG_QWORD, 8, false, 0, L"not a number (type 11, 8 bytes)"},
        {L"Binary", REG_BINARY, 4, false, 0, L"not a number (type 3, 4 bytes)"},
        {L"BigEndian", REG_DWORD_BIG_ENDIAN, 4, false, 0, L"not a number (type 5, 4 bytes)"},
    };
    for (const Case& c : cases) Raw(kKey, c.name, c.type, bytes, c.size);
    Text(kKey, L"Text", L"3");
    // Stored as 0xFFFFFFFB and expected back as -5: the DWORD's bits are taken as a signed int.
    Number(kKey, L"Negative", (DWORD)-5);

    cfgcvt::Legacy legacy(base_.get(), log_);
    for (const Case& c : cases) {
        log_.lines.clear();
        // A marker no case stores. When a value is refused, it must still be there afterwards, so
        // callers can preset a default and ignore the result.
        int value = -99;
        EXPECT_EQ(c.read, legacy.Number(kKey, c.name, &value)) << c.name;
        EXPECT_EQ(c.read ? c.value : -99, value) << c.name;
        std::vector<std::wstring> want;
        if (c.report)
            want.push_back(L"Legacy value 'Values\\" + std::wstring(c.name) + L"' skipped: " + c.report + L".");
        EXPECT_EQ(want, log_.Reports()) << c.name;
    }
    int value = 0;
    EXPECT_TRUE(legacy.Number(kKey, L"Negative", &value));
    EXPECT_EQ(-5, value);
    log_.lines.clear();
    EXPECT_FALSE(legacy.Number(kKey, L"Text", &value));
    // "3" with its null is 4 bytes, the size of a DWORD, so only the type can be the reason for
    // refusing it.
    EXPECT_EQ(std::vector<std::wstring>{L"Legacy value 'Values\\Text' skipped: not a number (type 1, 4 bytes)."},
              log_.Reports());
    log_.lines.clear();
    // A missing value returns false like a refused one; the difference is that nothing is
    // reported.
    EXPECT_FALSE(legacy.Number(kKey, L"Missing", &value));
    EXPECT_TRUE(log_.Reports().empty()) << "a missing value is no fault";
}

TEST_F(LegacyRegistry, TextsAreStringsUpToTheirLength) {
    // The limit passed below is 8 characters, so these texts lie on it, one above it and far above
    // it.
    const std::wstring eight = L"COM12345", nine = L"COM123456", long_(200, L'x');
    struct Case {
        const wchar_t* name;
        DWORD type;
        std::wstring data;
        DWORD size;  // bytes written
        bool read;
        std::wstring value;
        const wchar_t* report;
    } cases[] = {
        {L"Terminated", REG_SZ, L"COM1", 10, true, L"COM1", nullptr},
        {L"Unterminated", REG_SZ, L"COM1", 8, true, L"COM1", nullptr},
        {L"Empty", REG_SZ, L"", 2, true, L"", nullptr},
        {L"Longest", REG_SZ, eight, 16, true, eight, nullptr},
        {L"LongestTerminated", REG_SZ, eight, 18, true, eight, nullptr},
        {L"OneTooMany", REG_SZ, nine, 20, false, L"", L"longer than 8 characters"},
        {L"FarTooLong", REG_SZ, long_, 402, false, L"", L"longer than 8 characters"},
        {L"OddSize", REG_SZ, L"COM1", 5, false, L"", L"not a whole text (5 bytes)"},
        {L"Number", REG_DWORD, L"ab", 4, false, L"", L"not a text (type 4)"},
        {L"Expandable", REG_EXPAND_SZ, L"COM1", 10, false, L"", L"not a text (type 2)"},
        {L"Several", REG_MULTI_SZ, std::wstring(L"A\0B\0", 4), 10, false, L"", L"not a text (type 7)"},
    };
    // The size column decides how much is written, not the text's length. "COM1" with 8 bytes has
    // no terminating null, with 10 it has one, and with 5 it ends in the middle of the third
    // character. For "Several", the text is built with length 4 to keep its inner nulls, and
    // c_str() adds the fifth character of the 10 bytes.
    for (const Case& c : cases) Raw(kKey, c.name, c.type, c.data.c_str(), c.size);

    cfgcvt::Legacy legacy(base_.get(), log_);
    for (const Case& c : cases) {
        log_.lines.clear();
        std::wstring got = L"untouched";
        // The limit counts characters without the null: eight characters pass both as 16 bytes and
        // as 18, while nine characters in 20 bytes are refused, not cut.
        EXPECT_EQ(c.read, legacy.Text(kKey, c.name, 8, &got)) << c.name;
        EXPECT_EQ(c.read ? c.value : L"untouched", got) << c.name;
        std::vector<std::wstring> want;
        if (c.report)
            want.push_back(L"Legacy value 'Values\\" + std::wstring(c.name) + L"' skipped: " + c.report + L".");
        EXPECT_EQ(want, log_.Reports()) << c.name;
    }
}

TEST_F(LegacyRegistry, ReadingNeverCreatesAKey) {
    cfgcvt::Legacy legacy(base_.get(), log_);
    int n;
    std::wstring t;
    std::vector<std::wstring> names;
    // Nothing was written below the base key, so each read must fail, and the converters must cope
    // with that as well. The two KeyThere checks come last to cover all of these calls.
    EXPECT_FALSE(legacy.Number(L"Orvane Printer\\ORV32", L"Diagnostic", &n));
    EXPECT_FALSE(legacy.Text(L"Shared\\OrvCap", L"CurLinkName", 260, &t));
    EXPECT_FALSE(legacy.Subkeys(L"Orvane Printer\\Installed Printers", &names));
    EXPECT_EQ(0, cfgcvt::ConvertPrinters(legacy, store_, log_));
    cfgcvt::ConvertCaptureSettings(legacy, store_, log_);
    cfgcvt::ConvertOtherSettings(legacy, store_, log_);
    EXPECT_FALSE(KeyThere(L"Orvane Printer"));
    EXPECT_FALSE(KeyThere(L"Shared"));
    // The second line logged belongs to the first read above. It names Software\Kaltrix although
    // the base lies elsewhere, so that part of the message is fixed text and not taken from the
    // handle.
    EXPECT_EQ(L"GetKdiRegValue: Could not open key:\n   'Software\\Kaltrix\\Orvane Printer\\ORV32'\n", log_.lines[1]);
    // With no legacy keys at all only the default printer's name is written, empty.
    EXPECT_EQ((std::vector<std::wstring>{
                  L"<?xml version=\"1.0\"?>",
                  L"<ORV_Config version=\"1.0\">",
                  L"   <InstalledPrinter name=\"Default\">",
                  L"      <PrinterName></PrinterName>",
                  L"   </InstalledPrinter>",
                  L"</ORV_Config>",
              }),
              Everything());
}

TEST_F(LegacyRegistry, PrintersAreConvertedButNotTheDefaultKey) {
    // Five keys are set up below this path: the default printer's, three that must be converted
    // and one whose name is too long.
    const std::wstring printers = L"Orvane Printer\\Installed Printers\\";
    // The default printer's key in another case than "Default" is still no printer.
    Text(printers + L"dEfAuLt", nullptr, L"Orvane Printer C5, COM1");
    Number(printers + L"dEfAuLt", L"PrinterType", 16);
    const std::wstring full = printers + L"Orvane Printer C5, COM1";
    // 0x8000 is expected as "32768" in the store, so the top bit of a 16-bit value must not turn
    // it negative.
    Number(full, L"PrinterType", 0x8000);
    Number(full, L"Speed", 2);
    Number(full, L"Darkness", (DWORD)-3);
    Number(full, L"Margin", 12);
    Number(full, L"LeadMargin", 4);
    Number(full, L"Handshake", 1);
    Number(full, L"Gamma", 150);
    Text(full, L"Port", L"COM1");
    Text(full, L"Label Type", L"B102;0;Address 89 x 28 mm");
    // Only a port and a model: everything else zero.
    Number(printers + L"Port Only", L"PrinterType", 16);
    Text(printers + L"Port Only", L"Port", L"\\\\server\\labels#2");
    // A value of the wrong type leaves its field zero; the printer still goes.
    Number(printers + L"Wrong Speed", L"PrinterType", 64);
    Text(printers + L"Wrong Speed", L"Speed", L"3");
    // A name the printer setup record cannot hold.
    Number(printers + std::wstring(124, L'N'), L"PrinterType", 64);

    cfgcvt::Legacy legacy(base_.get(), log_);
    // The default key and the 124-character name are not counted; the printer with one unreadable
    // value is.
    EXPECT_EQ(3, cfgcvt::ConvertPrinters(legacy, store_, log_));

    // The values in each Want stand in this order, so a name added or moved here needs the same
    // change in all three rows.
    const wchar_t* names[] = {L"PrinterName", L"Port",       L"Label Type", L"Darkness",    L"Gamma",
                              L"Handshake",   L"LeadMargin", L"Margin",     L"PrinterType", L"Speed"};
    struct Want {
        std::wstring printer;
        std::vector<std::wstring> values;  // in the order of names
    } wants[] = {
        {L"Orvane Printer C5, COM1",
         {L"Orvane Printer C5, COM1", L"COM1", L"B102;0;Address 89 x 28 mm", L"-3", L"150", L"1", L"4", L"12", L"32768",
          L"2"}},
        {L"Port Only", {L"Port Only", L"\\\\server\\labels#2", L"", L"0", L"0", L"0", L"0", L"0", L"16", L"0"}},
        {L"Wrong Speed", {L"Wrong Speed", L"", L"", L"0", L"0", L"0", L"0", L"0", L"64", L"0"}},
    };
    for (const Want& w : wants) {
        std::vector<std::wstring> got;
        for (const wchar_t* name : names) got.push_back(Stored(ORV_PRINTER_KEY_PREFIX + w.printer, name));
        EXPECT_EQ(w.values, got) << orvtest::Narrow(w.printer);
    }
    // This name comes from the unnamed value of the "dEfAuLt" key. The next two checks make sure
    // that its PrinterType of 16 was stored neither under the default entry nor under a printer
    // entry with the legacy spelling.
    EXPECT_EQ(L"Orvane Printer C5, COM1", Stored(ORV_DEFAULT_PRINTER_KEY, L"PrinterName"));
    EXPECT_EQ(L"<none>", Stored(ORV_DEFAULT_PRINTER_KEY, L"PrinterType"));
    EXPECT_EQ(L"<none>", Stored(L"InstalledPrinter\tname\tdEfAuLt", L"PrinterType"));
    EXPECT_EQ(
        (std::vector<std::wstring>{
            L"Legacy printer '" + std::wstring(124, L'N') + L"' skipped: its name is longer than 123 characters.",
            L"Legacy value 'Orvane Printer\\Installed Printers\\Wrong Speed\\Speed' skipped: not a number (type 1, 4 bytes).",
        }),
        log_.Reports());
    // One for the name that is too long and one for the Speed of type text.
    EXPECT_EQ(2, log_.failures) << "each skip fails the run";
}

// Two bases, as the program reads the 32-bit registry view and then the
// 64-bit one: a value of the first wins; printers and values that only the
// second has are taken too.
TEST_F(LegacyRegistry, TheFirstBaseWinsAndLaterBasesFillIn) {
    // This key lies below path_, so TearDown's tree delete removes it together with the first
    // base.
    orv::UniqueRegKey second;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (path_ + L"\\Second").c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, second.put(), nullptr));
    // Does what the fixture's Number does, but takes the base as an argument, since Number writes
    // only below base_.
    auto put = [&](HKEY base, const std::wstring& key, const wchar_t* name, DWORD value) {
        orv::UniqueRegKey k;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExW(base, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, k.put(), nullptr));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k.get(), name, 0, REG_DWORD, (const BYTE*)&value, 4));
    };
    const std::wstring printers = L"Orvane Printer\\Installed Printers\\";
    put(base_.get(), printers + L"Both", L"PrinterType", 64);
    put(second.get(), printers + L"BOTH", L"PrinterType", 16);  // the same printer: names ignore case
    // Registry names ignore case, so this lands in the key made as "BOTH" on the line before.
    put(second.get(), printers + L"Both", L"Speed", 3);
    put(second.get(), printers + L"Second Only", L"PrinterType", 128);
    put(second.get(), L"Shared\\OrvCap", L"AutoPrint", 1);

    cfgcvt::Legacy legacy({base_.get(), second.get()}, log_);
    std::vector<std::wstring> names;
    ASSERT_TRUE(legacy.Subkeys(L"Orvane Printer\\Installed Printers", &names));
    // The two spellings merge into one entry, and the first base's spelling is the one kept.
    EXPECT_EQ((std::vector<std::wstring>{L"Both", L"Second Only"}), names);
    EXPECT_EQ(2, cfgcvt::ConvertPrinters(legacy, store_, log_));
    cfgcvt::ConvertCaptureSettings(legacy, store_, log_);
    EXPECT_EQ(L"64", Stored(ORV_PRINTER_KEY_PREFIX L"Both", L"PrinterType"));
    // The fallback works value by value: the first base has this printer's key but no Speed in it,
    // so the second base's 3 is taken while PrinterType stays at the first base's 64.
    EXPECT_EQ(L"3", Stored(ORV_PRINTER_KEY_PREFIX L"Both", L"Speed"));
    EXPECT_EQ(L"128", Stored(ORV_PRINTER_KEY_PREFIX L"Second Only", L"PrinterType"));
    EXPECT_EQ(L"1", Stored(L"OrvCap", L"AutoPrint"));
    // A value found in only one of the bases must not count as a failure.
    EXPECT_EQ(0, log_.failures);
    second.reset();
}

// The printer's name goes into the key path unchanged, with its comma and blanks, and the path is
// relative to the base key.
TEST_F(LegacyRegistry, LegacyPrinterKey) {
    EXPECT_EQ(L"Orvane Printer\\Installed Printers\\Orvane Printer A1, COM2",
              cfgcvt::LegacyPrinterKey(L"Orvane Printer A1, COM2"));
}

}  // namespace
