// Address text conversion: one table of address texts (names, titles,
// companies, attention lines, street lines, US and four-digit postcodes, the
// finder fallback) with the fields and line tags they give; the name and
// company swap; the delivery point of a street line.
#include "OrvTest.h"
#include "Addrcvt.h"
#include "ShellRecorder.h"
#include "orvutil.h"

#include <algorithm>
#include <map>
#include <memory>

namespace {

// The lines as the text editor's line export gives them.
void FillLines(ADDRESS_LINE* lines, const std::vector<std::wstring>& texts) {
    // All ADDRESS_LINE_COUNT lines are written, not just those that have a text. Lines past the
    // end of texts become empty, so an array used for an earlier address keeps nothing of it.
    // Texts beyond the count are left out.
    for (int i = 0; i < ADDRESS_LINE_COUNT; ++i) {
        lines[i].tag = 99;  // the conversion must reset every tag
        std::wstring t = i < static_cast<int>(texts.size()) ? texts[i] : L"";
        // wcsncpy fills the rest of the buffer with zeros after a short text, but adds no
        // terminator when the text takes up the whole count. That is why the last unit is set to
        // zero separately.
        wcsncpy(lines[i].text, t.c_str(), ADDRESS_LINE_CHARS - 1);
        lines[i].text[ADDRESS_LINE_CHARS - 1] = 0;
    }
}

// The key is an index into ContactRecord::address. In the table 1 and 3 are first and last name, 5
// the company, 6 and 7 the street lines, 8 to 10 city, state and zip, and 13 the layout number
// kept as text.
typedef std::map<int, std::wstring> Fields;

// One address as it goes in and what must come out. A row with a record and an empty tags list
// makes no statement about tags, so they are not compared for it. A row that expects no record
// ends at the null result.
struct ConvertCase {
    const char* name;
    std::vector<std::wstring> lines;
    bool withRecord;        // else NULL is passed
    Fields before;          // fields of the given record
    bool expectRecord;      // a record comes back
    Fields after;           // fields that must hold these texts (others: as before, or empty)
    std::vector<int> tags;  // tags of lines 0.. (the rest 0)
};

std::vector<ConvertCase> Cases() {
    const std::wstring x90(90, L'x');
    // These values differ from the texts in the finder rows, so a field overwritten by the
    // fallback would show. In the continental row 13 goes from "8" to "16" and 14 from "OLD" to
    // empty, while "Oldtown" and the rest must still be there.
    const Fields keep = {{0, L"Ms."},    {1, L"Old"},      {5, L"Old Co"}, {8, L"Oldtown"},
                         {10, L"99999"}, {11, L"Oldland"}, {13, L"8"},     {14, L"OLD"}};
    // The city line fields of "Town, ST 12345".
    auto town = [](Fields f) {
        // The map comes in by value with the fields peculiar to the row and goes back with the
        // four that the shared last line gives. Field 13 is "1", the US layout.
        f[8] = L"Town";
        f[9] = L"ST";
        f[10] = L"12345";
        f[13] = L"1";
        return f;
    };
    // A tag tells what a line was taken for: 1 name, 2 occupation, 3 company, 4 and 5 street
    // lines, 6 city line. In "occupation and company fallback" the five lines get 1, 2, 3, 4, 6,
    // and Acme becomes the company without a company word. Two rows fix the direction of the zip
    // search. It starts at the bottom and passes "Ref 123456" to reach the Dover line, but
    // "Springfield IL62701" at the bottom ends it, so no record comes back although the line above
    // holds a zip.
    return {
        {"us without record",
         {L"John Smith", L"Acme Inc.", L"1 Main St", L"Springfield, IL 62701"},
         false,
         {},
         true,
         {{1, L"John"},
          {3, L"Smith"},
          {5, L"Acme Inc."},
          {6, L"1 Main St"},
          {8, L"Springfield"},
          {9, L"IL"},
          {10, L"62701"},
          {13, L"1"}},
         {1, 3, 4, 6}},
        {"zip plus four",
         {L"Ann Lee", L"9 Elm Rd", L"Dover, DE 19901-1234"},
         false,
         {},
         true,
         {{1, L"Ann"}, {3, L"Lee"}, {6, L"9 Elm Rd"}, {8, L"Dover"}, {9, L"DE"}, {10, L"19901-1234"}, {13, L"1"}},
         {1, 4, 6}},
        {"city line with leading blanks",
         {L"Ann Lee", L"9 Elm Rd", L"  Springfield, IL 62701"},
         false,
         {},
         true,
         {{1, L"Ann"}, {3, L"Lee"}, {6, L"9 Elm Rd"}, {8, L"Springfield"}, {9, L"IL"}, {10, L"62701"}, {13, L"1"}},
         {1, 4, 6}},
        {"six digits are no zip",
         {L"Ann Lee", L"Dover, DE 19901", L"Ref 123456"},
         false,
         {},
         true,
         {{1, L"Ann"}, {3, L"Lee"}, {8, L"Dover"}, {9, L"DE"}, {10, L"19901"}, {13, L"1"}},
         {1, 6}},
        {"letters joined to the zip end the search",
         {L"Ann Lee", L"Dover, DE 19901", L"Springfield IL62701"},
         false,
         {},
         false,
         {},
         {}},
        {"zip after a tab: the word before is the state",
         {L"Ann Lee", L"Dover\t19901  "},
         false,
         {},
         true,
         {{1, L"Ann"}, {3, L"Lee"}, {9, L"Dover"}, {10, L"19901"}, {13, L"1"}},
         {1, 6}},
        {"title",
         {L"Dr. Ann Lee", L"1 Main St", L"Town, ST 12345"},
         false,
         {},
         true,
         town({{0, L"Dr."}, {1, L"Ann"}, {3, L"Lee"}, {6, L"1 Main St"}}),
         {1, 4, 6}},
        {"longest title",
         {L"Mr. and Mrs. John Smith", L"1 Main St", L"Town, ST 12345"},
         false,
         {},
         true,
         town({{0, L"Mr. and Mrs."}, {1, L"John"}, {3, L"Smith"}, {6, L"1 Main St"}}),
         {1, 4, 6}},
        {"title in other case",
         {L"MRS. Jane Doe", L"1 Main St", L"Town, ST 12345"},
         false,
         {},
         true,
         town({{0, L"Mrs."}, {1, L"Jane"}, {3, L"Doe"}, {6, L"1 Main St"}}),
         {1, 4, 6}},
        {"attention line",
         {L"Acme Co", L"Attn: John Smith", L"1 Main St", L"Town, ST 12345"},
         false,
         {},
         true,
         town({{1, L"John"}, {3, L"Smith"}, {5, L"Acme Co"}, {6, L"1 Main St"}}),
         {3, 1, 4, 6}},
        {"and in a name",
         {L"John and Mary Smith", L"Acme Co", L"12 Oak Rd", L"Town, ST 12345"},
         false,
         {},
         true,
         town({{1, L"John and Mary"}, {3, L"Smith"}, {5, L"Acme Co"}, {6, L"12 Oak Rd"}}),
         {1, 3, 4, 6}},
        {"ampersand and long last name",
         {L"John & Mary van der Berg", L"12 Oak Rd", L"Town, ST 12345"},
         false,
         {},
         true,
         town({{1, L"John & Mary"}, {3, L"van der Berg"}, {6, L"12 Oak Rd"}}),
         {1, 4, 6}},
        {"middle name",
         {L"John Quincy Adams", L"12 Oak Rd", L"Town, ST 12345"},
         false,
         {},
         true,
         town({{1, L"John"}, {2, L"Quincy"}, {3, L"Adams"}, {6, L"12 Oak Rd"}}),
         {1, 4, 6}},
        {"one word after a title is the last name",
         {L"Dr. Who", L"12 Oak Rd", L"Town, ST 12345"},
         false,
         {},
         true,
         town({{0, L"Dr."}, {3, L"Who"}, {6, L"12 Oak Rd"}}),
         {1, 4, 6}},
        {"company word at the line start does not count",
         {L"Co Hanson", L"Jane Doe", L"1 Main St", L"Town, ST 12345"},
         false,
         {},
         true,
         town({{1, L"Co"}, {3, L"Hanson"}, {5, L"Jane Doe"}, {6, L"1 Main St"}}),
         {1, 3, 4, 6}},
        {"company word",
         {L"Jane Doe", L"Widgets Ltd.", L"1 Main St", L"Town, ST 12345"},
         false,
         {},
         true,
         town({{1, L"Jane"}, {3, L"Doe"}, {5, L"Widgets Ltd."}, {6, L"1 Main St"}}),
         {1, 3, 4, 6}},
        {"c/o line",
         {L"Jane Doe", L"Care c/o Bob", L"1 Main St", L"Town, ST 12345"},
         false,
         {},
         true,
         town({{1, L"Jane"}, {3, L"Doe"}, {5, L"Care c/o Bob"}, {6, L"1 Main St"}}),
         {1, 3, 4, 6}},
        {"occupation and company fallback",
         {L"John Smith", L"Engineer", L"Acme", L"1 Main St", L"Town, ST 12345"},
         false,
         {},
         true,
         town({{1, L"John"}, {3, L"Smith"}, {4, L"Engineer"}, {5, L"Acme"}, {6, L"1 Main St"}}),
         {1, 2, 3, 4, 6}},
        {"occupation above a company",
         {L"Engineer", L"Acme Corp", L"Attn: Jane Doe", L"1 Main St", L"Town, ST 12345"},
         false,
         {},
         true,
         town({{1, L"Jane"}, {3, L"Doe"}, {4, L"Engineer"}, {5, L"Acme Corp"}, {6, L"1 Main St"}}),
         {2, 3, 1, 4, 6}},
        {"company above the name",
         {L"Acme", L"John Smith", L"1 Main St", L"Town, ST 12345"},
         false,
         {},
         true,
         town({{1, L"Acme"}, {5, L"John Smith"}, {6, L"1 Main St"}}),
         {1, 3, 4, 6}},
        {"second street line",
         {L"John Smith", L"1 Main St", L"Suite 5", L"Town, ST 12345"},
         false,
         {},
         true,
         town({{1, L"John"}, {3, L"Smith"}, {6, L"1 Main St"}, {7, L"Suite 5"}}),
         {1, 4, 5, 6}},
        {"po box",
         {L"John Smith", L"P.O. Box 12", L"Town, ST 12345"},
         false,
         {},
         true,
         town({{1, L"John"}, {3, L"Smith"}, {6, L"P.O. Box 12"}}),
         {1, 4, 6}},
        {"long lines are cut",
         {x90 + L" 1", L"Town, ST 12345"},
         false,
         {},
         true,
         town({{1, x90.substr(0, 79)}}),
         {1, 6}},
        {"only a zip", {L"12345"}, false, {}, true, {{10, L"12345"}, {13, L"1"}}, {6}},
        // Four digits, blank, two letters
        {"four-digit postcode",
         {L"1015 CJ Amsterdam"},
         false,
         {},
         true,
         {{10, L"1015 CJ"}, {14, L"1015CJ"}, {8, L"Amsterdam"}, {13, L"64"}},
         {6}},
        {"four-digit postcode with name",
         {L"Jan Jansen", L"  1015  CJ  Amsterdam"},
         false,
         {},
         true,
         {{1, L"Jan"}, {3, L"Jansen"}, {10, L"1015  CJ"}, {14, L"1015CJ"}, {8, L"Amsterdam"}, {13, L"64"}},
         {1, 6}},
        {"four digits need a blank after the letters", {L"Jan Jansen", L"1015 CJ"}, false, {}, false, {}, {}},
        // The finder fallback changes fields 13 and 14 only
        {"finder uk with record",
         {L"Mr John Smith", L"10 Downing St", L"London", L"SW1A 2AA"},
         true,
         keep,
         true,
         {{13, L"8"}, {14, L"SW1A2AA"}},
         {}},
        {"finder continental with record",
         {L"Hans Muster", L"Bahnhofstrasse 1", L"8001 Zurich"},
         true,
         keep,
         true,
         {{13, L"16"}, {14, L""}},
         {}},
        {"finder canada with record",
         {L"Jean Tremblay", L"100 Queen St W", L"Toronto ON M5H 2N2"},
         true,
         keep,
         true,
         {{13, L"2"}, {14, L""}},
         {}},
        {"finder australia with record",
         {L"Jane Citizen", L"1 George St", L"Sydney NSW 2000"},
         true,
         keep,
         true,
         {{13, L"4"}, {14, L""}},
         {}},
        {"finder uk without record",
         {L"Mr John Smith", L"10 Downing St", L"London", L"SW1A 2AA"},
         false,
         {},
         false,
         {},
         {}},
        {"nothing recognised empties 13 and 14",
         {L"Somebody", L"Somewhere"},
         true,
         keep,
         true,
         {{13, L""}, {14, L""}},
         {}},
        // A given record's fields tag the lines first
        {"record tags win over order",
         {L"Acme Widgets", L"John Smith", L"1 Main St", L"Springfield, IL 62701"},
         true,
         {{1, L"John"}, {3, L"Smith"}, {5, L"Acme Widgets"}, {8, L"Springfield"}, {11, L"USA"}},
         true,
         {{1, L"John"},
          {3, L"Smith"},
          {5, L"Acme Widgets"},
          {6, L"1 Main St"},
          {9, L"IL"},
          {10, L"62701"},
          {11, L"USA"},
          {13, L"1"}},
         {3, 1, 4, 6}},
        {"record city line is the only zip line",
         {L"John Smith", L"Box 7, Town 12345", L"Springfield, IL 62701"},
         true,
         {{8, L"Town"}},
         true,
         {{1, L"John"}, {3, L"Smith"}, {8, L"Box"}, {9, L"Town"}, {10, L"12345"}, {13, L"1"}},
         {1, 6}},
    };
}

std::wstring FieldOf(const ContactRecord* r, int i) { return r ? r->address[i] : L"<no record>"; }

TEST(ConvertAddressText, CasesTable) {
    ShellRecorder shell;
    const wchar_t* const labels[] = {L"Home", L"Work", L"Fax", L"Mobile"};
    // The labels must be in the shell before the conversion runs, because a record created during
    // that call is expected to hold them when it comes back.
    for (int i = 0; i < 4; ++i) shell.phoneLabels[i] = labels[i];
    for (const ConvertCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        ADDRESS_LINE lines[ADDRESS_LINE_COUNT];
        FillLines(lines, c.lines);
        std::unique_ptr<ContactRecord> given;
        // Without a record given stays empty and given.get() passes NULL. The conversion then has
        // to create a record itself, or return NULL if it does not recognise the address.
        if (c.withRecord) {
            given.reset(new ContactRecord);
            for (auto& f : c.before) given->SetField(f.first, f.second.c_str());
        }
        ContactRecord* got = ConvertAddressText(given.get(), lines, &shell);
        std::unique_ptr<ContactRecord> created;
        // The caller owns a record that the conversion created, so it is put into a second
        // unique_ptr. The comparison with given keeps a record that was passed in from being
        // deleted twice.
        if (got && got != given.get()) created.reset(got);
        // A record made here starts with the shell's phone labels.
        for (int i = 0; created && i < CONTACT_PHONE_ENTRIES; ++i)
            EXPECT_STREQ(created->phone[i][PHONE_LABEL], labels[i]) << "phone " << i;
        // A record passed in must come back as the same pointer, even when nothing in the lines
        // was recognised.
        if (c.withRecord) {
            EXPECT_EQ(got, given.get());
        }
        EXPECT_EQ(got != nullptr, c.expectRecord);
        // A null result has no fields to look at, so the row is finished here and its line tags
        // are not compared either.
        if (!got) continue;
        for (int i = 0; i < CONTACT_ADDRESS_FIELDS; ++i) {
            // A field named in after must hold that text, any other must still hold its text from
            // before, and one in neither map must be empty. In the uk finder row field 14 is
            // expected as "SW1A2AA" from after and field 8 as "Oldtown" from before.
            std::wstring want;
            if (c.after.count(i))
                want = c.after.at(i);
            else if (c.before.count(i))
                want = c.before.at(i);
            EXPECT_EQ(orvtest::Narrow(FieldOf(got, i)), orvtest::Narrow(want)) << "field " << i;
        }
        if (!c.tags.empty() || !c.withRecord) {
            for (int i = 0; i < ADDRESS_LINE_COUNT; ++i) {
                // Lines beyond the list must have tag 0. As FillLines put 99 into all of them, a
                // line that the conversion skipped fails here too.
                uint32_t want = i < static_cast<int>(c.tags.size()) ? c.tags[i] : 0;
                EXPECT_EQ(lines[i].tag, want) << "line " << i;
            }
        }
    }
}

// Lines filled to the last unit without a terminator are read as 128 characters.
TEST(ConvertAddressText, UnterminatedLines) {
    ADDRESS_LINE lines[ADDRESS_LINE_COUNT];
    FillLines(lines, {});
    // This overwrites the terminators that FillLines wrote, so the text runs up to the last unit
    // of its buffer. A reader that looks for a zero without counting would run on into the next
    // line.
    for (auto& l : lines) wmemset(l.text, L'a', ADDRESS_LINE_CHARS);
    EXPECT_EQ(ConvertAddressText(nullptr, lines, nullptr), nullptr);
    ContactRecord rec;
    // The letters hold no address, so a call without a record gives NULL, while a record passed in
    // is returned. The empty address text shows that none of its printed fields was filled.
    EXPECT_EQ(ConvertAddressText(&rec, lines, nullptr), &rec);
    EXPECT_EQ(rec.FormatAddress(), L"");
}

TEST(SwapNameAndCompany, SwapsUsAddressOnly) {
    ADDRESS_LINE lines[ADDRESS_LINE_COUNT];
    FillLines(lines, {L"Acme Widgets", L"John Smith", L"1 Main St", L"Springfield, IL 62701"});
    ContactRecord rec;
    // The conversion has to come first: the swap and the button state work from the line tags and
    // the layout field that it leaves in lines and rec.
    ASSERT_EQ(ConvertAddressText(&rec, lines, nullptr), &rec);
    // No company word: the first line is taken for the name.
    EXPECT_STREQ(rec.address[CF_FIRST_NAME], L"Acme");
    EXPECT_STREQ(rec.address[CF_LAST_NAME], L"Widgets");
    EXPECT_STREQ(rec.address[CF_COMPANY], L"John Smith");
    // Starting with false makes the later check meaningful, since only SwapButtonState can have
    // set it to true. The return value says whether the button is shown, enable whether it can be
    // pressed.
    bool enable = false;
    EXPECT_TRUE(SwapButtonState(&rec, lines, &enable));
    EXPECT_TRUE(enable);

    // The new name, "John Smith", has no middle part. A swap that wrote only the parts it found
    // would leave "stale" behind, so the middle name has to be emptied as well.
    rec.SetField(CF_MIDDLE_NAME, L"stale");
    SwapNameAndCompany(&rec, lines);
    EXPECT_EQ(lines[0].tag, static_cast<uint32_t>(ALT_COMPANY));
    EXPECT_EQ(lines[1].tag, static_cast<uint32_t>(ALT_NAME));
    EXPECT_STREQ(rec.address[CF_FIRST_NAME], L"John");
    EXPECT_STREQ(rec.address[CF_MIDDLE_NAME], L"");
    EXPECT_STREQ(rec.address[CF_LAST_NAME], L"Smith");
    EXPECT_STREQ(rec.address[CF_COMPANY], L"Acme Widgets");

    // Not a US address: nothing changes and the button is hidden.
    ADDRESS_LINE eu[ADDRESS_LINE_COUNT];
    FillLines(eu, {L"Acme BV", L"Jan Jansen", L"1015 CJ Amsterdam"});
    ContactRecord nl;
    ConvertAddressText(&nl, eu, nullptr);
    // The checks below mean something only if the address was really taken for the four-digit
    // postcode layout, so the test stops here if it was not.
    ASSERT_STREQ(nl.address[CF_LAYOUT_COUNTRY], L"64");
    // The texts are copied because the swap works on the record's own buffers. Pointers into them
    // would compare the buffers with themselves.
    std::wstring company = nl.address[CF_COMPANY], first = nl.address[CF_FIRST_NAME];
    SwapNameAndCompany(&nl, eu);
    EXPECT_EQ(std::wstring(nl.address[CF_COMPANY]), company);
    EXPECT_EQ(std::wstring(nl.address[CF_FIRST_NAME]), first);
    EXPECT_FALSE(SwapButtonState(&nl, eu, &enable));

    // US address without a company line: shown but disabled.
    FillLines(lines, {L"John Smith", L"1 Main St", L"Springfield, IL 62701"});
    ContactRecord one;
    ConvertAddressText(&one, lines, nullptr);
    EXPECT_TRUE(SwapButtonState(&one, lines, &enable));
    EXPECT_FALSE(enable);
}

TEST(DeliveryPointFromLine, Cases) {
    struct {
        const wchar_t* line;
        // The last two digits of the number that counts, read as a value, so "105 Elm" gives 5 and
        // "PO Box 4567" gives 67. A fraction is passed over ("123 1/2 Main St" gives 23), but a
        // second whole number replaces the first ("123 45 Main" gives 45). A leading number needs
        // more text after it, so "123" alone gives -1, the value for no delivery point.
        int point;
    } cases[] = {
        {L"123 Main St", 23},
        {L"7 Main St", 7},
        {L"123 1/2 Main St", 23},
        {L"123 45th Street", 23},
        {L"12A Oak Ave", 12},
        {L"PO Box 4567", 67},
        {L"PO Box 12-A", -1},
        {L"APO AE 09001", -1},
        {L" 123 Main St", -1},
        {L"fpo ap 96349", -1},
        {L"#12 Main", -1},
        {L"105 Elm", 5},
        {L"12a3 Oak", 3},
        {L"12a", -1},
        {L"12ab Oak", 12},
        {L"123/4 Main", -1},
        {L"123", -1},
        {L"123 45 Main", 45},
        {L"123 456", -1},
        {L"123 4x Main", -1},
        {L"123-45 Main", 45},
        {L"123-4a Main", 23},
        {L"123-Main", -1},
        {L"123-45a", -1},
        {L"PO Box 5", -1},
        {L"Box 1-5 Rd", 5},
        {L"Rural Route Box 98", 98},
        {L"Boxwood Lane Box 31", 31},
        {L"The box", -1},
        {L"Mailbox 22 Box 3- Box 44", 44},
        {L"Box 3x Box 44", 3},
        {L"", -1},
    };
    for (auto& c : cases) EXPECT_EQ(DeliveryPointFromLine(c.line), c.point) << orvtest::Narrow(c.line);
    EXPECT_EQ(DeliveryPointFromLine(nullptr), -1);
    // Only the first 398 characters count.
    std::wstring distant = L"Rural Route " + std::wstring(380, L'x') + L" Box 77";
    // The text before " Box 77" is 12 + 380 = 392 characters long, so the whole line has 399. The
    // limit cuts off the second 7, and what is left ends in "Box 7", a single digit that gives no
    // point, as with "PO Box 5".
    EXPECT_EQ(DeliveryPointFromLine(distant.c_str()), -1);
}

}  // namespace

namespace {

// The finder fallback leaves its result in the debug log.
TEST(ConvertAddressText, FinderResultInDebugLog) {
    HKEY key;
    // RegCreateKeyExW opens the key or creates it. Writing under HKEY_LOCAL_MACHINE needs the
    // rights for it; without them the test stops here, before it has changed a setting.
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, ORV_DIAG_KEY, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    DWORD old = 0, size = sizeof old, type = 0;
    // The old value and whether there was one are both kept. A missing value must be deleted again
    // at the end, not written back as 0.
    bool had = RegQueryValueExW(key, ORV_DIAG_VALUE, nullptr, &type, (BYTE*)&old, &size) == ERROR_SUCCESS;
    DWORD on = ORV_DIAG_DEBUG;
    RegSetValueExW(key, ORV_DIAG_VALUE, 0, REG_DWORD, (const BYTE*)&on, sizeof on);
    GetDiagSettings();

    wchar_t path[MAX_PATH * 2];
    GetLogFilePath(path, L"OrvDebug.log");
    // The log may already hold entries from earlier, so its size is noted and only what is added
    // after this point is searched.
    size_t before = orvtest::ReadFileBytes(path).size();
    ADDRESS_LINE lines[ADDRESS_LINE_COUNT];
    FillLines(lines, {L"Mr John Smith", L"10 Downing St", L"London", L"SW1A 2AA"});
    ContactRecord rec;
    ConvertAddressText(&rec, lines, nullptr);
    std::vector<unsigned char> log = orvtest::ReadFileBytes(path);
    // If the log is now shorter than before, the start is limited to its end. The added text is
    // then empty instead of beginning outside the vector.
    std::string added(log.begin() + std::min(before, log.size()), log.end());

    // The setting applies to the whole machine, so it is put back, and GetDiagSettings called
    // again, before the result is checked.
    if (had)
        RegSetValueExW(key, ORV_DIAG_VALUE, 0, REG_DWORD, (const BYTE*)&old, sizeof old);
    else
        RegDeleteValueW(key, ORV_DIAG_VALUE);
    RegCloseKey(key);
    GetDiagSettings();

    // The searched text stops at the colon after the file name, so the test does not depend on
    // what the log writes behind it.
    EXPECT_NE(added.find("FindAddress = 4 (Addrcvt.cpp:"), std::string::npos) << added;
}

}  // namespace
