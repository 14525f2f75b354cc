// The configuration store against its file format: golden files written by
// the store, files read into it, its limits, and files it must not replace.
#include "OrvTest.h"
#include "orvutil.h"
#include <functional>

namespace {

// Encodes text the way the store's files are kept: the byte order mark FF FE, then the low byte of
// a character before its high byte. The letter A (0x0041) becomes 41 00 and the euro sign (0x20AC)
// becomes AC 20. A wchar_t is 16 bits on Windows, so a character beyond that range passes through
// as its two surrogate halves.
std::vector<unsigned char> Utf16File(const std::wstring& text) {
    std::vector<unsigned char> bytes = {0xFF, 0xFE};
    for (wchar_t c : text) {
        bytes.push_back((unsigned char)(c & 0xFF));
        bytes.push_back((unsigned char)(c >> 8));
    }
    return bytes;
}

// Undoes the byte pairs of Utf16File but keeps the byte order mark, which comes out as a leading
// U+FEFF; a test that compares whole files has to put that character in front of its expected
// text. An odd last byte is dropped, and no bytes give an empty string.
std::wstring AsText(const std::vector<unsigned char>& bytes) {
    std::wstring w;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) w += (wchar_t)(bytes[i] | (bytes[i + 1] << 8));
    return w;
}

// Both directions use these two lines: the golden cases expect them byte for byte and the read
// cases feed them in. A change to the default root, its version or the line ends must be made here
// as well as in the store.
const wchar_t kHead[] = L"<?xml version=\"1.0\"?>\r\n<ORV_Config version=\"1.0\">\r\n";
const wchar_t kTail[] = L"</ORV_Config>\r\n";

// Ties a store handle to a scope, so that an ASSERT that leaves a test early still closes it.
// Construction just opens the store; a test that wants the file's content calls XmlConfigRead
// itself.
struct Store {
    void* h;
    // A null root takes the call without a root argument, so the default root comes from the
    // store's own declaration and not from a copy of it in the tests.
    explicit Store(const std::wstring& path, const wchar_t* root = nullptr)
        : h(root ? XmlConfigOpen(path.c_str(), root) : XmlConfigOpen(path.c_str())) {}
    ~Store() { XmlConfigClose(h); }
    // Turns the result into text that can be compared in one step: "<missing>" when the store
    // reports nothing found, and "<unset>" when it reports success without filling the buffer. It
    // is for named values; asking for a key alone leaves the buffer untouched and would give
    // "<unset>".
    std::wstring Get(const wchar_t* key, const wchar_t* name) {
        wchar_t out[XMLCONFIG_TEXT_CCH] = L"<unset>";
        return XmlConfigGetString(h, key, name, out) ? std::wstring(out) : std::wstring(L"<missing>");
    }
};

struct GoldenCase {
    const char* name;
    const wchar_t* root;  // NULL: the default root
    // Gets the raw handle and makes the calls whose written result is compared with expected.
    std::function<void(void*)> fill;
    std::wstring expected;  // after the BOM
    // False where the text does not lead back to the same keys. The element "Two Words", for
    // example, is read as element Two with attribute Words, which is a different key from the one
    // that was written.
    bool readsBack;         // reading and writing again gives the same bytes
};

class GoldenFiles : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenFiles, StoreWritesExactly) {
    const GoldenCase& c = GetParam();
    std::wstring dir = orvtest::MakeTempDir(L"golden");
    std::wstring path = dir + L"out.xml";
    {
        // This store is closed at the end of the block, before the file is examined, and the store
        // named again below starts without its keys.
        Store s(path, c.root);
        c.fill(s.h);
        // A null path stands for the path the store was opened with.
        ASSERT_EQ(XmlConfigWrite(s.h, nullptr), 1);
    }
    std::vector<unsigned char> bytes = orvtest::ReadFileBytes(path);
    EXPECT_EQ(bytes, Utf16File(c.expected)) << orvtest::Narrow(AsText(bytes));
    // Reading the file and writing it to a second path must give identical bytes. That checks
    // reader and writer against each other, covering order, spelling and escaping without naming
    // single values.
    if (c.readsBack) {
        Store again(path, c.root);
        ASSERT_EQ(XmlConfigRead(again.h, nullptr), 1);
        std::wstring copy = dir + L"copy.xml";
        ASSERT_EQ(XmlConfigWrite(again.h, copy.c_str()), 1);
        EXPECT_EQ(orvtest::ReadFileBytes(copy), bytes);
    }
}

// The numbers all differ, so a field written under the wrong element shows up in the golden text,
// and the negative gamma covers the sign. Fields not set here stay zero from the initialiser.
PRINTER_SETUP SamplePrinter() {
    PRINTER_SETUP p = {};
    wcscpy(p.szPrinterName, L"Orvane Printer B1, COM1");
    wcscpy(p.szPort, L"COM1");
    p.nDarkness = 3;
    p.nGamma = -2;
    p.nHandshake = 1;
    p.nLeadMargin = 12;
    p.nMargin = 5;
    p.nPrinterType = 128;
    p.nBaudRate = 4;
    return p;
}

// The name of a case becomes the end of its test's name, so it must be unique in the suite and
// made of letters, digits and underscores, as GoogleTest requires. The expected texts also fix the
// indentation: three blanks for a key and six for a value.
INSTANTIATE_TEST_SUITE_P(
    Format, GoldenFiles,
    ::testing::Values(
        GoldenCase{"Empty", nullptr, [](void*) {}, std::wstring(kHead) + kTail, true},
        GoldenCase{"Printer", nullptr,
                   [](void* h) {
                       // A key is one string split by tabs into element, attribute name and
                       // attribute value. This one becomes an InstalledPrinter element whose name
                       // attribute holds the printer, comma and blanks included.
                       XmlConfigSetString(h, L"InstalledPrinter\tname\tOrvane Printer B1, COM1", L"Port", L"COM1");
                       XmlConfigSetInt(h, L"InstalledPrinter\tname\tOrvane Printer B1, COM1", L"PrinterType", 128);
                   },
                   std::wstring(kHead) +
                       L"   <InstalledPrinter name=\"Orvane Printer B1, COM1\">\r\n"
                       L"      <Port>COM1</Port>\r\n"
                       L"      <PrinterType>128</PrinterType>\r\n"
                       L"   </InstalledPrinter>\r\n" +
                       kTail,
                   true},
        GoldenCase{"AttributeWithoutValueAndElementAlone", nullptr,
                   [](void* h) {
                       // An attribute name without a value is written with an empty value, and the
                       // key stays separate from the bare element of the same name. The two calls
                       // therefore give two OrvCap elements, not one with both values.
                       XmlConfigSetString(h, L"OrvCap\tA", L"X", L"1");
                       XmlConfigSetString(h, L"OrvCap", L"Y", L"2");
                   },
                   std::wstring(kHead) +
                       L"   <OrvCap A=\"\">\r\n      <X>1</X>\r\n   </OrvCap>\r\n"
                       L"   <OrvCap>\r\n      <Y>2</Y>\r\n   </OrvCap>\r\n" +
                       kTail,
                   true},
        GoldenCase{"EscapingAndQuotes", nullptr,
                   [](void* h) { XmlConfigSetString(h, L"K\tname\ta&b<c>\"d", L"V", L"x<y> & \"q\" &amp; 'a'"); },
                   std::wstring(kHead) +
                       L"   <K name=\"a&amp;b&lt;c&gt;&quot;d\">\r\n"
                       L"      <V>x&lt;y&gt; &amp; &quot;q&quot; &amp;amp; 'a'</V>\r\n"
                       L"   </K>\r\n" +
                       kTail,
                   true},
        GoldenCase{"LineBreaksAndControlCharactersAreReferences", L"ORV_LabelInfo version=\"1.0\"",
                   [](void* h) {
                       // Carriage returns, line feeds, tabs and the control character 0x1A must
                       // come out as numeric references. The reader works line by line, so a raw
                       // line feed would split the value over two lines and it would not read
                       // back.
                       XmlConfigSetString(h, L"FormatText\tobject\t2", L"Text", L"Aisle 7\r\nShelf\t3\n\x1A\r\n");
                   },
                   L"<?xml version=\"1.0\"?>\r\n<ORV_LabelInfo version=\"1.0\">\r\n"
                   L"   <FormatText object=\"2\">\r\n"
                   L"      <Text>Aisle 7&#13;&#10;Shelf&#9;3&#10;&#26;&#13;&#10;</Text>\r\n"
                   L"   </FormatText>\r\n</ORV_LabelInfo>\r\n",
                   true},
        GoldenCase{"TabRunsAndCaseMakeOneKey", nullptr,
                   [](void* h) {
                       // These three spellings name the same key: a leading tab and repeated tabs
                       // count for nothing, and case is ignored in element, attribute and value
                       // alike. The first spelling is the one written, while the later text wins,
                       // so Mode keeps its name and ends as 2.
                       XmlConfigSetString(h, L"OrvCap\tA\tx", L"Mode", L"1");
                       XmlConfigSetString(h, L"\tORVCAP\t\ta\t\tX", L"MODE", L"2");
                       XmlConfigSetString(h, L"orvcap\ta\tx", L"Other", L"3");
                   },
                   std::wstring(kHead) +
                       L"   <OrvCap A=\"x\">\r\n      <Mode>2</Mode>\r\n"
                       L"      <Other>3</Other>\r\n   </OrvCap>\r\n" +
                       kTail,
                   true},
        GoldenCase{"TwoWordElementClosesWithFirstWord", nullptr,
                   [](void* h) { XmlConfigSetString(h, L"Two Words", L"V", L"1"); },
                   std::wstring(kHead) + L"   <Two Words>\r\n      <V>1</V>\r\n   </Two>\r\n" + kTail, false},
        GoldenCase{"EmptyNamesAndElementsAreNotWritten", nullptr,
                   [](void* h) {
                       // Neither the value under an empty key nor the one with an empty name may
                       // reach the file, so V is all that remains. The results of the calls are
                       // not checked here, just what is written.
                       XmlConfigSetString(h, L"", L"Lost", L"1");
                       XmlConfigSetString(h, L"Kept", L"", L"2");
                       XmlConfigSetString(h, L"Kept", L"V", L"3");
                   },
                   std::wstring(kHead) + L"   <Kept>\r\n      <V>3</V>\r\n   </Kept>\r\n" + kTail, false},
        GoldenCase{"ValueNamesWithBlanksAndWideText", nullptr,
                   [](void* h) {
                       // Blanks in a value name are kept in both its start and end tag, unlike
                       // those in a key's element, whose end tag takes the first word alone.
                       XmlConfigSetString(h, L"ORV32", L"ORVPM Idle Timeout", L"10");
                       // Characters outside ASCII are written as they are, since the file is
                       // UTF-16 and needs no references for them.
                       XmlConfigSetString(h, L"ORV32", L"Name", L"M\u00fcller \u20ac \u4e2d");
                       // An empty text is still a value and keeps its element.
                       XmlConfigSetString(h, L"ORV32", L"Empty", L"");
                   },
                   std::wstring(kHead) +
                       L"   <ORV32>\r\n      <ORVPM Idle Timeout>10</ORVPM Idle Timeout>\r\n"
                       L"      <Name>M\u00fcller \u20ac \u4e2d</Name>\r\n"
                       L"      <Empty></Empty>\r\n   </ORV32>\r\n" +
                       kTail,
                   true},
        GoldenCase{"OrderOfFirstSetIsKept", nullptr,
                   [](void* h) {
                       // Keys and values are written in the order they were first set, not sorted:
                       // B before A, and 2 before 1. Setting B's value 2 again replaces its text
                       // but leaves it in its place.
                       XmlConfigSetString(h, L"B", L"2", L"b2");
                       XmlConfigSetString(h, L"A", L"1", L"a1");
                       XmlConfigSetString(h, L"B", L"1", L"b1");
                       XmlConfigSetString(h, L"B", L"2", L"b2 again");
                   },
                   std::wstring(kHead) +
                       L"   <B>\r\n      <2>b2 again</2>\r\n      <1>b1</1>\r\n   </B>\r\n"
                       L"   <A>\r\n      <1>a1</1>\r\n   </A>\r\n" +
                       kTail,
                   true},
        GoldenCase{"OwnRoot", L"ORV_LabelInfo version=\"1.0\"",
                   [](void* h) { XmlConfigSetString(h, L"BarCode\tobject\t0", L"Text", L"123"); },
                   L"<?xml version=\"1.0\"?>\r\n<ORV_LabelInfo version=\"1.0\">\r\n"
                   L"   <BarCode object=\"0\">\r\n      <Text>123</Text>\r\n   </BarCode>\r\n"
                   L"</ORV_LabelInfo>\r\n",
                   true},
        GoldenCase{"PrinterSetupRecord", nullptr,
                   [](void* h) {
                       PRINTER_SETUP p = SamplePrinter();
                       // The label name comes from the separate argument and is written as Label
                       // Type after the port. The key is built from the record's printer name, and
                       // nBaudRate is stored under the name Speed.
                       XmlConfigWritePrinterSetup(h, &p, L"B 62 x 29");
                   },
                   std::wstring(kHead) +
                       L"   <InstalledPrinter name=\"Orvane Printer B1, COM1\">\r\n"
                       L"      <PrinterName>Orvane Printer B1, COM1</PrinterName>\r\n"
                       L"      <Port>COM1</Port>\r\n"
                       L"      <Label Type>B 62 x 29</Label Type>\r\n"
                       L"      <Darkness>3</Darkness>\r\n"
                       L"      <Gamma>-2</Gamma>\r\n"
                       L"      <Handshake>1</Handshake>\r\n"
                       L"      <LeadMargin>12</LeadMargin>\r\n"
                       L"      <Margin>5</Margin>\r\n"
                       L"      <PrinterType>128</PrinterType>\r\n"
                       L"      <Speed>4</Speed>\r\n"
                       L"   </InstalledPrinter>\r\n" +
                       kTail,
                   true}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

// Files handed to the reader, and what the store then holds.
struct ReadCase {
    const char* name;
    std::wstring file;  // after the BOM
    const wchar_t* key;
    const wchar_t* value;     // NULL: does the key exist
    // The same marker that Get returns, so a value and its absence are compared in the same way.
    const wchar_t* expected;  // "<missing>" when absent
};

class ReadFiles : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadFiles, StoreHolds) {
    const ReadCase& c = GetParam();
    std::wstring path = orvtest::MakeTempDir(L"read") + L"in.xml";
    std::vector<unsigned char> bytes = Utf16File(c.file);
    // The file is made from bytes and not by the store's writer, so a case can hold text the
    // writer would not produce.
    ASSERT_TRUE(orvtest::WriteFileBytes(path, bytes.data(), bytes.size()));
    Store s(path);
    // Odd input is not an error: a case with broken lines, unknown entities or a missing end tag
    // must also report a successful read, and differs just in what the store then holds.
    ASSERT_EQ(XmlConfigRead(s.h, nullptr), 1);
    if (c.value) {
        EXPECT_EQ(s.Get(c.key, c.value), c.expected);
    } else {
        // A null value name asks whether the key itself exists. The expected side is made a
        // wstring so that the texts are compared and not their addresses.
        EXPECT_EQ(XmlConfigGetString(s.h, c.key, nullptr, nullptr) ? L"<present>" : L"<missing>",
                  std::wstring(c.expected));
    }
}

// The cases pin down a forgiving reader that works by lines. Character 65 given as a reference
// becomes A, and 0x1F600 becomes a surrogate pair, while references to 0 or to the lone surrogate
// 0xD800 stay as literal text. The first start tag is the root and makes no key; a value counts
// just between a key's start and end tags; a last line without a line feed is not read. An
// unescaped quote ends an attribute value, so a"b gives a.
INSTANTIATE_TEST_SUITE_P(
    Format, ReadFiles,
    ::testing::Values(
        ReadCase{"EntitiesAndCharacterReferences",
                 std::wstring(kHead) + L"<K>\r\n<V>&quot;a&amp;b&lt;&#65;&#x42;&#x1F600;&apos;</V>\r\n</K>\r\n" + kTail,
                 L"K", L"V", L"\"a&b<AB\U0001F600'"},
        ReadCase{"UnknownEntitiesAndBrokenReferencesStay",
                 std::wstring(kHead) + L"<K>\r\n<V>&nbsp;&#0;&#xD800;&#12&#x;&#;& &</V>\r\n</K>\r\n" + kTail, L"K",
                 L"V", L"&nbsp;&#0;&#xD800;&#12&#x;&#;& &"},
        ReadCase{"QuoteEndsAttributeValue",
                 std::wstring(kHead) + L"   <K name=\"a\"b\">\r\n      <V>1</V>\r\n   </K>\r\n" + kTail, L"K\tname\ta",
                 L"V", L"1"},
        ReadCase{"TwoWordElementReadsAsElementAndAttribute",
                 std::wstring(kHead) + L"   <Two Words>\r\n      <V>1</V>\r\n   </Two>\r\n" + kTail, L"Two\tWords",
                 L"V", L"1"},
        ReadCase{"TwoWordElementIsNotTheSameKey",
                 std::wstring(kHead) + L"   <Two Words>\r\n      <V>1</V>\r\n   </Two>\r\n" + kTail, L"Two Words",
                 nullptr, L"<missing>"},
        ReadCase{"ValueAfterEndTagIsIgnored", std::wstring(kHead) + L"<K>\r\n</K>\r\n<V>1</V>\r\n" + kTail, L"K", L"V",
                 L"<missing>"},
        ReadCase{"ValueBeforeAnyKeyIsIgnored", std::wstring(kHead) + L"<V>1</V>\r\n<K>\r\n</K>\r\n" + kTail, L"K", L"V",
                 L"<missing>"},
        ReadCase{"TextAfterLastLineFeedIsIgnored", std::wstring(kHead) + L"<K>\r\n<V>1</V>\r\n<W>2</W>", L"K", L"W",
                 L"<missing>"},
        ReadCase{"LinesWithoutTagsAreSkipped",
                 std::wstring(kHead) + L"<K>\r\nplain text\r\n<broken\r\n<V>1</V>\r\n</K>\r\n" + kTail, L"K", L"V",
                 L"1"},
        ReadCase{"LfOnlyLinesRead", L"<?xml version=\"1.0\"?>\n<R>\n<K a=\"b\">\n<V>1</V>\n</K>\n</R>\n", L"K\ta\tb",
                 L"V", L"1"},
        ReadCase{
            "FirstStartTagIsRootNotKey",
            L"<?xml version=\"1.0\"?>\r\n<ORV_Admin>\r\n<Paths>\r\n<PublicData>C:\\x</PublicData>\r\n</Paths>\r\n</ORV_Admin>\r\n",
            L"ORV_Admin", nullptr, L"<missing>"},
        ReadCase{"EscapedAttributeValueReadsBack",
                 std::wstring(kHead) + L"<K name=\"a&amp;b&lt;c&gt;\">\r\n<V>1</V>\r\n</K>\r\n" + kTail,
                 L"K\tname\ta&b<c>", L"V", L"1"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// GoogleTest builds a new fixture object for each test, so the folder is made anew and the tests
// can use the same file names without meeting each other's files.
class XmlStore : public ::testing::Test {
protected:
    std::wstring dir = orvtest::MakeTempDir(L"xml");
    // Returns void because ASSERT_TRUE needs that in a helper. A failure here ends Put alone; the
    // calling test continues with its next statement.
    void Put(const wchar_t* file, const std::wstring& text) {
        std::vector<unsigned char> bytes = Utf16File(text);
        ASSERT_TRUE(orvtest::WriteFileBytes(dir + file, bytes.data(), bytes.size()));
    }
};

// The root's name is not compared on reading and not remembered either: a file with root ORV_Admin
// gives its keys, but writing puts them under the root the store was opened with.
TEST_F(XmlStore, ForeignRootIsReadButOwnRootIsWritten) {
    Put(L"admin.xml",
        L"<?xml version=\"1.0\"?>\r\n<ORV_Admin>\r\n   <Paths>\r\n      <PublicData>C:\\x</PublicData>\r\n   </Paths>\r\n</ORV_Admin>\r\n");
    Store s(dir + L"admin.xml");
    ASSERT_EQ(XmlConfigRead(s.h, nullptr), 1);
    EXPECT_EQ(s.Get(L"Paths", L"PublicData"), L"C:\\x");
    ASSERT_EQ(XmlConfigWrite(s.h, (dir + L"out.xml").c_str()), 1);
    EXPECT_EQ(AsText(orvtest::ReadFileBytes(dir + L"out.xml")),
              L"\xFEFF" + std::wstring(kHead) +
                  L"   <Paths>\r\n      <PublicData>C:\\x</PublicData>\r\n   </Paths>\r\n" + kTail);
}

TEST_F(XmlStore, SecondReadReplacesAllKeys) {
    Put(L"a.xml", std::wstring(kHead) + L"<K>\r\n<A>1</A>\r\n</K>\r\n<Only>\r\n<X>1</X>\r\n</Only>\r\n" + kTail);
    Put(L"b.xml", std::wstring(kHead) + L"<K>\r\n<B>2</B>\r\n</K>\r\n" + kTail);
    Store s(dir + L"a.xml");
    ASSERT_EQ(XmlConfigRead(s.h, nullptr), 1);
    // Set after the first read and not yet written, this value must also be gone after the second
    // one: a read replaces the store's content and does not merge into it.
    XmlConfigSetString(s.h, L"K", L"Set", L"3");
    ASSERT_EQ(XmlConfigRead(s.h, (dir + L"b.xml").c_str()), 1);
    EXPECT_EQ(s.Get(L"K", L"B"), L"2");
    EXPECT_EQ(s.Get(L"K", L"A"), L"<missing>");
    EXPECT_EQ(s.Get(L"K", L"Set"), L"<missing>");
    EXPECT_FALSE(XmlConfigGetString(s.h, L"Only", nullptr, nullptr));
    // The given path is now the bound one.
    ASSERT_EQ(XmlConfigWrite(s.h, nullptr), 1);
    Store t(dir + L"b.xml");
    XmlConfigRead(t.h, nullptr);
    EXPECT_EQ(t.Get(L"K", L"B"), L"2");
}

// A missing file gives 0, which is distinct from the -1 of a file that exists but could not be
// taken in. The keys already set stay, and writing remains allowed, so a first configuration can
// be created this way.
TEST_F(XmlStore, MissingFileLeavesKeysAndIsNotAnError) {
    Store s(dir + L"none.xml");
    XmlConfigSetString(s.h, L"K", L"V", L"1");
    EXPECT_EQ(XmlConfigRead(s.h, nullptr), 0);
    EXPECT_EQ(s.Get(L"K", L"V"), L"1");
    EXPECT_EQ(XmlConfigWrite(s.h, nullptr), 1);
}

TEST_F(XmlStore, GetLeavesOutAloneWhenMissing) {
    Store s(dir + L"x.xml");
    XmlConfigSetString(s.h, L"K", L"V", L"1");
    // A caller can put its default in the buffer before asking, since a failed lookup must leave
    // it as it was.
    wchar_t out[16] = L"keep";
    EXPECT_EQ(XmlConfigGetString(s.h, L"K", L"W", out), 0);
    EXPECT_EQ(XmlConfigGetString(s.h, L"L", L"V", out), 0);
    EXPECT_STREQ(out, L"keep");
    // Without a value name the call reports that the key exists and writes nothing to the buffer.
    EXPECT_EQ(XmlConfigGetString(s.h, L"K", nullptr, out), 1);
    EXPECT_STREQ(out, L"keep");
    // A short buffer gets a cut, terminated text.
    XmlConfigSetString(s.h, L"K", L"Long", L"abcdefghij");
    // The size counts the terminator: 4 leaves room for three characters, so abcdefghij becomes
    // abc. The result is still 1, so the cut is not reported.
    EXPECT_EQ(XmlConfigGetStringEx(s.h, L"K", L"Long", out, 4), 1);
    EXPECT_STREQ(out, L"abc");
}

TEST_F(XmlStore, EnumeratesAttributeValuesInKeyOrder) {
    Store s(dir + L"e.xml");
    XmlConfigSetString(s.h, L"InstalledPrinter\tname\tP1", L"Port", L"COM1");
    XmlConfigSetString(s.h, L"Other\tname\tX", L"Port", L"COM2");
    XmlConfigSetString(s.h, L"InstalledPrinter\tname\tP2", L"Port", L"COM3");
    XmlConfigSetString(s.h, L"InstalledPrinter\tid\tP3", L"Port", L"COM4");
    wchar_t out[XMLCONFIG_TEXT_CCH];
    std::vector<std::wstring> seen;
    // The position is kept in the store: a call with names starts an enumeration and calls with
    // null names continue it. Element and attribute must both match, without regard to case, so
    // the Other key and the id attribute are passed over and P1 and P2 remain.
    for (int r = XmlConfigEnumKey(s.h, L"installedprinter", L"NAME", out); r;
         r = XmlConfigEnumKey(s.h, nullptr, nullptr, out))
        seen.push_back(out);
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"P1", L"P2"}));
    EXPECT_EQ(XmlConfigEnumKey(s.h, nullptr, nullptr, out), 0);
    // A start that finds nothing also replaces the previous enumeration, so the continuing call
    // after it gives 0 and does not resume the old one.
    EXPECT_EQ(XmlConfigEnumKey(s.h, L"Nothing", L"name", out), 0);
    EXPECT_EQ(XmlConfigEnumKey(s.h, nullptr, nullptr, out), 0);
    // A new start begins again from the first key.
    ASSERT_EQ(XmlConfigEnumKey(s.h, L"InstalledPrinter", L"name", out), 1);
    EXPECT_STREQ(out, L"P1");
    // An element name of 200 characters must simply find nothing.
    std::wstring tooLong(200, L'E');
    EXPECT_EQ(XmlConfigEnumKey(s.h, tooLong.c_str(), L"name", out), 0);
}

TEST_F(XmlStore, ChangeAttributeRenamesKeyInPlace) {
    Store s(dir + L"c.xml");
    XmlConfigSetString(s.h, L"InstalledPrinter\tname\tOld", L"Port", L"COM1");
    XmlConfigSetString(s.h, L"InstalledPrinter\tname\tNext", L"Port", L"COM2");
    // The old value is found without regard to case, old matching Old, and the key's values stay
    // with it under the new name.
    EXPECT_EQ(XmlChangeAttribute(s.h, L"InstalledPrinter", L"name", L"old", L"New"), 1);
    EXPECT_EQ(s.Get(L"InstalledPrinter\tname\tNew", L"Port"), L"COM1");
    EXPECT_EQ(s.Get(L"InstalledPrinter\tname\tOld", L"Port"), L"<missing>");
    // The old name no longer exists after the first change, so there is nothing to rename; a null
    // attribute name is refused as well.
    EXPECT_EQ(XmlChangeAttribute(s.h, L"InstalledPrinter", L"name", L"Old", L"X"), 0);
    EXPECT_EQ(XmlChangeAttribute(s.h, L"InstalledPrinter", nullptr, L"New", L"X"), 0);
    wchar_t out[XMLCONFIG_TEXT_CCH];
    // The renamed key still comes before Next, which shows that it kept its place and was not
    // removed and added at the end.
    ASSERT_EQ(XmlConfigEnumKey(s.h, L"InstalledPrinter", L"name", out), 1);
    EXPECT_STREQ(out, L"New");
}

// The store's limits: refused, never written past.
TEST_F(XmlStore, LimitsAreRefused) {
    Store s(dir + L"l.xml");
    // Fills the store to its last key, numbered from 0. The literals 99 and 100 used below hold
    // for a limit of 100 keys and must change along with it: 99 has to be an existing key and 100
    // a new one.
    for (int i = 0; i < XMLCONFIG_MAX_KEYS; i++) {
        wchar_t key[32];
        swprintf(key, 32, L"K\tn\t%d", i);
        ASSERT_EQ(XmlConfigSetInt(s.h, key, L"V", i), 1) << i;
    }
    EXPECT_EQ(XmlConfigSetString(s.h, L"K\tn\t100", L"V", L"x"), 0);
    EXPECT_EQ(XmlConfigSetString(s.h, L"K\tn\t99", L"W", L"more values are fine"), 1);
    // Both are one character too long, because the limits include the terminator. They must be
    // refused, not cut.
    std::wstring longName(XMLCONFIG_NAME_CCH, L'n'), longText(XMLCONFIG_TEXT_CCH, L't');
    EXPECT_EQ(XmlConfigSetString(s.h, L"K\tn\t0", longName.c_str(), L"x"), 0);
    EXPECT_EQ(XmlConfigSetString(s.h, L"K\tn\t0", L"V", longText.c_str()), 0);
    // One character less fits exactly, and must come back whole from a buffer of the full size.
    longText.pop_back();
    EXPECT_EQ(XmlConfigSetString(s.h, L"K\tn\t0", L"V", longText.c_str()), 1);
    wchar_t out[XMLCONFIG_TEXT_CCH];
    ASSERT_EQ(XmlConfigGetString(s.h, L"K\tn\t0", L"V", out), 1);
    EXPECT_EQ(std::wstring(out), longText);
    // Unlike names and texts, an overlong root is cut and not refused. The search below includes
    // both brackets, so the root must have exactly the limit less one character for the
    // terminator.
    std::wstring longRoot(300, L'R');
    void* r = XmlConfigOpen((dir + L"root.xml").c_str(), longRoot.c_str());
    ASSERT_EQ(XmlConfigWrite(r, nullptr), 1);
    XmlConfigClose(r);
    std::wstring text = AsText(orvtest::ReadFileBytes(dir + L"root.xml"));
    EXPECT_NE(text.find(L"<" + std::wstring(XMLCONFIG_ROOT_CCH - 1, L'R') + L">\r\n"), std::wstring::npos);
}

// What a read could not take in full is never written back over the file.
TEST_F(XmlStore, FileReadOnlyInPartIsNeverOverwritten) {
    std::wstring many = kHead;
    // The comparison includes the limit, so the file holds one key more than the store can take.
    for (int i = 0; i <= XMLCONFIG_MAX_KEYS; i++)
        many += L"<K n=\"" + std::to_wstring(i) + L"\">\r\n<V>1</V>\r\n</K>\r\n";
    many += kTail;
    Put(L"many.xml", many);
    std::vector<unsigned char> before = orvtest::ReadFileBytes(dir + L"many.xml");
    Store s(dir + L"many.xml");
    // A partial read gives -1 but keeps the keys that fitted; key 99 is the last of them.
    EXPECT_EQ(XmlConfigRead(s.h, nullptr), -1);
    EXPECT_EQ(s.Get(L"K\tn\t99", L"V"), L"1");
    XmlConfigSetString(s.h, L"K\tn\t0", L"V", L"2");
    // Writing back would lose the key that did not fit, so the store must refuse this path and
    // leave the bytes as they were. The refusal belongs to the file and not to the store, as the
    // write to another path shows.
    EXPECT_EQ(XmlConfigWrite(s.h, nullptr), 0);
    EXPECT_EQ(orvtest::ReadFileBytes(dir + L"many.xml"), before);
    // Written elsewhere it is fine.
    EXPECT_EQ(XmlConfigWrite(s.h, (dir + L"other.xml").c_str()), 1);
}

TEST_F(XmlStore, FileOfAnotherShapeIsNeverOverwritten) {
    const char ansi[] = "<?xml version=\"1.0\"?>\r\n<ORV_Config>\r\n<K>\r\n<V>1</V>\r\n</K>\r\n</ORV_Config>\r\n";
    // The file has one byte per character and no byte order mark. The size less one leaves out the
    // literal's terminating zero.
    ASSERT_TRUE(orvtest::WriteFileBytes(dir + L"ansi.xml", ansi, sizeof ansi - 1));
    Store s(dir + L"ansi.xml");
    // Nothing is taken from such a file, yet it exists and may hold settings, so it gives -1 and
    // blocks the write below, unlike a missing file.
    EXPECT_EQ(XmlConfigRead(s.h, nullptr), -1);
    EXPECT_EQ(s.Get(L"K", L"V"), L"<missing>");
    XmlConfigSetString(s.h, L"K", L"V", L"2");
    EXPECT_EQ(XmlConfigWrite(s.h, nullptr), 0);
    EXPECT_EQ(orvtest::ReadFileBytes(dir + L"ansi.xml"), std::vector<unsigned char>(ansi, ansi + sizeof ansi - 1));
}

TEST_F(XmlStore, FileThatCannotBeOpenedIsNeverOverwritten) {
    Put(L"held.xml", std::wstring(kHead) + L"<K>\r\n<V>1</V>\r\n</K>\r\n" + kTail);
    std::vector<unsigned char> before = orvtest::ReadFileBytes(dir + L"held.xml");
    // A share mode of 0 makes other attempts to open the file fail for as long as this handle is
    // open.
    HANDLE held = CreateFileW((dir + L"held.xml").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Store s(dir + L"held.xml");
    EXPECT_EQ(XmlConfigRead(s.h, nullptr), -1);
    XmlConfigSetString(s.h, L"K", L"V", L"2");
    // Released before the write, so that the refusal comes from the store remembering its failed
    // read and not from the file still being held.
    CloseHandle(held);
    EXPECT_EQ(XmlConfigWrite(s.h, nullptr), 0);
    EXPECT_EQ(orvtest::ReadFileBytes(dir + L"held.xml"), before);
    // Once it reads, it writes again.
    EXPECT_EQ(XmlConfigRead(s.h, nullptr), 1);
    XmlConfigSetString(s.h, L"K", L"V", L"3");
    EXPECT_EQ(XmlConfigWrite(s.h, nullptr), 1);
}

TEST_F(XmlStore, FailedWriteIsReportedAndLeavesNoFile) {
    Store s(dir + L"no such folder\\x.xml");
    XmlConfigSetString(s.h, L"K", L"V", L"1");
    EXPECT_EQ(XmlConfigWrite(s.h, nullptr), 0);
    WIN32_FIND_DATAW fd;
    // FindFirstFileW returns INVALID_HANDLE_VALUE when nothing matches, so that is the wanted
    // result here: no temporary file is left in the folder. The handle is closed just in the
    // failing case, where there is one.
    HANDLE f = FindFirstFileW((dir + L"*.tmp").c_str(), &fd);
    EXPECT_EQ(f, INVALID_HANDLE_VALUE);
    if (f != INVALID_HANDLE_VALUE) FindClose(f);
}

// A null handle is accepted by these three calls: closing does nothing, while reading and setting
// give 0. For a read that is the same result as for a missing file.
TEST_F(XmlStore, CloseAcceptsNull) {
    XmlConfigClose(nullptr);
    EXPECT_EQ(XmlConfigRead(nullptr, nullptr), 0);
    EXPECT_EQ(XmlConfigSetString(nullptr, L"K", L"V", L"1"), 0);
}

}  // namespace
