/*
 * Checks the CSV reader cell by cell, then the text helpers around it: line break folding, quoting
 * of result fields, connect strings, SELECT statements and the choice of a driver. Most tests walk
 * a table of inputs and expected values. No test opens a dialog or a database. One test writes
 * fields with QuoteFields and reads them with CParseCSV, which ties the writer to the reader's
 * dialect.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "GridDlg.h"
#include "OdbcData.h"
#include "ParseCSV.h"

namespace {

struct Cell {
    int row, col;
    std::wstring text;
    bool operator==(const Cell& o) const { return row == o.row && col == o.col && text == o.text; }
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails. Characters below 32
// print as '~', so that a CR or LF inside a cell does not break up the message.
void PrintTo(const Cell& c, std::ostream* os) {
    *os << "(" << c.row << "," << c.col << ",\"";
    for (wchar_t ch : c.text) *os << (ch < 32 ? '~' : (char)ch);
    *os << "\")";
}

// rows and cols are what Open counts in its own pass, cells is what Next hands out. The two scan
// the text separately, so a change to the dialect must be made in both.
struct CsvCase {
    const char* name;
    const wchar_t* text;
    int rows, cols;
    std::vector<Cell> cells;
};

// Reads up to the -1 that ends the text. sizeBytes is passed on unchanged, odd values too, and the
// buffer has one element more than Next may fill: 9 bytes give 5 elements, of which 4 count.
std::vector<Cell> ReadAll(CParseCSV& csv, int sizeBytes = 64) {
    std::vector<Cell> cells;
    std::vector<wchar_t> buf(sizeBytes / 2 + 1, L'#');
    int r = -9, c = -9;
    for (int n; (n = csv.Next(&r, &c, buf.data(), sizeBytes)) >= 0;) {
        EXPECT_EQ((size_t)n, wcslen(buf.data()));
        cells.push_back({r, c, buf.data()});
        // A reader that never returned -1 would loop forever; stopping at 101 cells makes it fail
        // the comparison instead.
        if (cells.size() > 100) break;
    }
    return cells;
}

// In the trailing break case Open counts two record ends and so three rows, and Next still finds
// an empty field at the terminator, which gives cell (2,0). In """",b the first quote opens, the
// next two are one quote character, the fourth closes and the comma ends the field.
TEST(ParseCSV, Dialect) {
    const CsvCase cases[] = {
        {"crlf", L"a,b\r\nc,d", 2, 2, {{0, 0, L"a"}, {0, 1, L"b"}, {1, 0, L"c"}, {1, 1, L"d"}}},
        {"trailing break gives an empty last row",
         L"a,b\r\nc,d\r\n",
         3,
         2,
         {{0, 0, L"a"}, {0, 1, L"b"}, {1, 0, L"c"}, {1, 1, L"d"}, {2, 0, L""}}},
        {"lf cr", L"a,b\n\rc,d", 2, 2, {{0, 0, L"a"}, {0, 1, L"b"}, {1, 0, L"c"}, {1, 1, L"d"}}},
        {"cr cr", L"a,b\r\rc,d", 2, 2, {{0, 0, L"a"}, {0, 1, L"b"}, {1, 0, L"c"}, {1, 1, L"d"}}},
        {"lf lf", L"a\n\nb", 2, 1, {{0, 0, L"a"}, {1, 0, L"b"}}},
        {"lone cr and lone lf", L"a\rb\nc", 3, 1, {{0, 0, L"a"}, {1, 0, L"b"}, {2, 0, L"c"}}},
        {"two crlf are two record ends", L"a\r\n\r\nb", 3, 1, {{0, 0, L"a"}, {1, 0, L""}, {2, 0, L"b"}}},
        {"quoted comma, crlf and doubled quote", L"\"x,\r\ny\"\"z\",w", 1, 2, {{0, 0, L"x,\r\ny\"z"}, {0, 1, L"w"}}},
        {"two quotes alone are one quote", L"\"\",b", 1, 2, {{0, 0, L"\""}, {0, 1, L"b"}}},
        {"doubled quotes outside quoting", L"say \"\"hi\"\",x", 1, 2, {{0, 0, L"say \"hi\""}, {0, 1, L"x"}}},
        {"leading doubled quote before text", L"\"\"a,b", 1, 2, {{0, 0, L"\"a"}, {0, 1, L"b"}}},
        // A field that opens quoting with a doubled quote right after it, as
        // standard CSV writes values made only of quotes.
        {"quoted lone quote", L"\"\"\"\",b", 1, 2, {{0, 0, L"\""}, {0, 1, L"b"}}},
        {"quoted two quotes", L"a,\"\"\"\"\"\"", 1, 2, {{0, 0, L"a"}, {0, 1, L"\"\""}}},
        {"quoted lone quote before a record end", L"\"\"\"\"\r\n\"\"\"\"", 2, 1, {{0, 0, L"\""}, {1, 0, L"\""}}},
        {"quoted text between doubled quotes", L"\"\"\"a\"\"\",b", 1, 2, {{0, 0, L"\"a\""}, {0, 1, L"b"}}},
        {"quoted lone quote then a comma", L"\"\"\"\",\"\"\",\"", 1, 2, {{0, 0, L"\""}, {0, 1, L"\","}}},
        {"quotes switch mid field", L"ab\"c,d\"e,f", 1, 2, {{0, 0, L"abc,de"}, {0, 1, L"f"}}},
        {"quoted record end in the first record",
         L"\"a\nb\",c\r\nd,e",
         2,
         2,
         {{0, 0, L"a\nb"}, {0, 1, L"c"}, {1, 0, L"d"}, {1, 1, L"e"}}},
        {"a short record leaves its last cells empty and shifts no other",
         L"a,b,c\r\nd,e\r\nf,g,h",
         3,
         3,
         {{0, 0, L"a"},
          {0, 1, L"b"},
          {0, 2, L"c"},
          {1, 0, L"d"},
          {1, 1, L"e"},
          {2, 0, L"f"},
          {2, 1, L"g"},
          {2, 2, L"h"}}},
        {"a long record widens every row",
         L"a\r\nb,c,d",
         2,
         3,
         {{0, 0, L"a"}, {1, 0, L"b"}, {1, 1, L"c"}, {1, 2, L"d"}}},
        {"empty text", L"", 1, 1, {{0, 0, L""}}},
        {"empty fields",
         L",,\r\n,,",
         2,
         3,
         {{0, 0, L""}, {0, 1, L""}, {0, 2, L""}, {1, 0, L""}, {1, 1, L""}, {1, 2, L""}}},
        {"unterminated quote takes the rest", L"a,\"b,c\r\nd", 1, 2, {{0, 0, L"a"}, {0, 1, L"b,c\r\nd"}}},
    };
    for (const CsvCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        CParseCSV csv;
        csv.Open(tc.text);
        EXPECT_EQ(csv.GetRowCount(), tc.rows);
        EXPECT_EQ(csv.GetColumnCount(), tc.cols);
        // Position and order are compared as well as text, so a short record must hand out no cell
        // for its missing columns: "d,e" under three columns yields (1,0) and (1,1) only.
        EXPECT_EQ(ReadAll(csv), tc.cells);
        // Reset reads the same cells again.
        csv.Reset();
        // The first pass left the reader at its end, so this fails unless Reset restores the text
        // position, the row and the column together.
        EXPECT_EQ(ReadAll(csv), tc.cells);
    }
}

// Cutting affects only what is stored: the whole field is still consumed, so "g" stays in cell
// (0,1) however little of "abcdef" fits. With 2 bytes there is room for the terminator alone, and
// the cells are empty but still counted.
TEST(ParseCSV, LongFieldsAreCutByTheBufferSizeInBytes) {
    const struct {
        int sizeBytes;
        std::vector<Cell> cells;
    } cases[] = {
        {8, {{0, 0, L"abc"}, {0, 1, L"g"}, {1, 0, L"xyz"}}},  // 4 characters: 3 and the terminator
        {9, {{0, 0, L"abc"}, {0, 1, L"g"}, {1, 0, L"xyz"}}},  // an odd byte does not count
        {4, {{0, 0, L"a"}, {0, 1, L"g"}, {1, 0, L"x"}}},
        {2, {{0, 0, L""}, {0, 1, L""}, {1, 0, L""}}},
        {64, {{0, 0, L"abcdef"}, {0, 1, L"g"}, {1, 0, L"xyz\"\"\"w"}}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.sizeBytes);
        CParseCSV csv;
        // The last field is quoted and holds three doubled quotes, so its full value is xyz"""w, 8
        // characters long.
        csv.Open(L"abcdef,g\r\n\"xyz\"\"\"\"\"\"w\"");
        EXPECT_EQ(ReadAll(csv, tc.sizeBytes), tc.cells);
    }
}

TEST(ParseCSV, NextAfterTheEndClearsTheBuffer) {
    CParseCSV csv;
    csv.Open(L"a");
    wchar_t buf[8];
    int r, c;
    EXPECT_EQ(csv.Next(&r, &c, buf, sizeof buf), 1);
    // The marker shows that the call at the end clears the buffer itself; without it, old text
    // could pass for a new cell.
    buf[0] = L'z';
    EXPECT_EQ(csv.Next(&r, &c, buf, sizeof buf), -1);
    EXPECT_EQ(buf[0], 0);
}

// A run of CR and LF in any mix becomes one space, a run at the end vanishes, and one at the start
// still leaves its space.
TEST(GridText, FoldLineBreaks) {
    const struct {
        const wchar_t *in, *out;
    } cases[] = {
        {L"a\r\nb", L"a b"},  {L"a\n\r\n\rb", L"a b"},   {L"a\rb\nc", L"a b c"},
        {L"end\r\n", L"end"}, {L"\r\nstart", L" start"}, {L"plain", L"plain"},
        {L"", L""},
    };
    for (const auto& tc : cases) EXPECT_EQ(FoldLineBreaks(tc.in), tc.out) << tc.in[0];
}

TEST(GridText, ResultFieldsAreQuotedAndReadBackByTheDialect) {
    // The values made of quotes are the hard ones: two quotes are written as six, where the first
    // opens, the middle four are two doubled pairs and the last closes.
    std::vector<std::wstring> fields = {L"plain", L"say \"hi\"", L"",    L"a,b",    L"\"",
                                        L"\"\"",  L"\"a",        L"b\"", L"x\r\ny", L"-1"};
    std::wstring line = QuoteFields(fields);
    // Standard CSV, but an empty field goes without the enclosing quotes, which
    // the reader would take for a quote character.
    EXPECT_EQ(line,
              L"\"plain\",\"say \"\"hi\"\"\",,\"a,b\",\"\"\"\",\"\"\"\"\"\",\"\"\"a\",\"b\"\"\",\"x\r\ny\",\"-1\"");
    CParseCSV csv;
    // The reader keeps a pointer into line, so line must stay alive and unchanged until the loop
    // is done.
    csv.Open(line.c_str());
    std::vector<std::wstring> back;
    wchar_t buf[64];
    int r, c;
    while (csv.Next(&r, &c, buf, sizeof buf) >= 0) back.push_back(buf);
    EXPECT_EQ(back, fields);
}

TEST(OdbcText, ConnectStringsAndStatementsQuoteTheirValues) {
    EXPECT_EQ(BuildFileConnectString(L"C:\\data\\x.db", L"SQLite3 (*.db)"),
              L"DBQ={C:\\data\\x.db};DRIVER={SQLite3 (*.db)};");
    // A ';' or '}' in the path cannot end the value and add attributes.
    EXPECT_EQ(BuildFileConnectString(L"C:\\a;UID=sa}.db", L"D"), L"DBQ={C:\\a;UID=sa}}.db};DRIVER={D};");
    // With no quote given the name goes between brackets, where only ']' is doubled. A blank
    // counts as no quote, as the third statement shows.
    EXPECT_EQ(BuildSelectStatement(L"people"), L"SELECT * FROM [people]");
    EXPECT_EQ(BuildSelectStatement(L"x];DROP TABLE y;--"), L"SELECT * FROM [x]];DROP TABLE y;--]");
    EXPECT_EQ(BuildSelectStatement(L"x];y", L" "), L"SELECT * FROM [x]];y]");
    // Only the quote in use is doubled: between double quotes a ']' is an ordinary character and
    // stays single.
    EXPECT_EQ(BuildSelectStatement(L"say \"hi\" ]", L"\""), L"SELECT * FROM \"say \"\"hi\"\" ]\"");
    EXPECT_EQ(BuildSelectStatement(L"a`b", L"`"), L"SELECT * FROM `a``b`");

    // Six characters are enough, in any case and without a '='. They must stand at the start, so a
    // path that merely contains DRIVER is still a file.
    EXPECT_TRUE(IsConnectString(L"DRIVER={x}"));
    EXPECT_TRUE(IsConnectString(L"driver={x}"));
    EXPECT_TRUE(IsConnectString(L"DrIvEr"));
    EXPECT_FALSE(IsConnectString(L"DRIVE"));
    EXPECT_FALSE(IsConnectString(L"C:\\DRIVER.db"));
    EXPECT_FALSE(IsConnectString(L""));
}

TEST(OdbcText, DriverForAFileIsTheFirstWhoseDescriptionHoldsTheExtension) {
    // Two descriptions contain ".db", so the order of the list decides and the earlier one must
    // win.
    std::vector<OdbcDriver> drivers = {
        {L"Text (*.txt; *.csv)", {}}, {L"Sheets (*.xls)", {}}, {L"SQLite3 (*.db)", {}}, {L"Other (*.db)", {}}};
    EXPECT_EQ(FindDriverForFile(L"C:\\d\\x.db", drivers), L"SQLite3 (*.db)");
    // The folder name has a dot too. Searching from the last dot gives ".xls"; from the first it
    // would give ".v2\book.xls", which no description contains.
    EXPECT_EQ(FindDriverForFile(L"C:\\d.v2\\book.xls", drivers), L"Sheets (*.xls)");
    EXPECT_EQ(FindDriverForFile(L"C:\\d\\x.DB", drivers), L"");   // case matters
    EXPECT_EQ(FindDriverForFile(L"C:\\d\\noext", drivers), L"");  // the whole path is looked for
    EXPECT_EQ(FindDriverForFile(L"C:\\d\\x.mdb", drivers), L"");
}

}  // namespace
