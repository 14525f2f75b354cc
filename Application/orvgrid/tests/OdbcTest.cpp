// The grid dialog over a real SQLite database through the ODBC driver
// manager; the setup (odbcinst.ini, database) comes from make_odbc_fixture.py.
#include <gtest/gtest.h>
#include <algorithm>
#include "GridRun.h"
#include "OrvTest.h"
#include "OdbcData.h"

namespace {

// An unset variable and an empty one both give an empty string, which the tests here treat as not
// set.
std::wstring Env(const char* name) {
    const char* v = getenv(name);
    return v ? orvtest::Widen(v) : std::wstring();
}

using orvtest::Narrow;

// The database's Unix path (the driver takes nothing else).
std::wstring DbPath() { return Env("ORVGRID_DB"); }
// NoCreat=1 keeps the SQLite driver from making a new, empty database when the path is wrong, so
// Open fails instead.
std::wstring ConnectString() { return L"DRIVER={SQLite3 (*.db)};Database=" + DbPath() + L";NoCreat=1"; }

// A value together with its place, so a right value in the wrong cell fails the comparison as
// well.
struct Cell {
    int row, col;
    std::wstring text;
    bool operator==(const Cell& o) const { return row == o.row && col == o.col && text == o.text; }
};
// gtest finds this function through the namespace of Cell, so the two must stay together. It makes
// a failed comparison show readable cells.
void PrintTo(const Cell& c, std::ostream* os) {
    *os << "(" << c.row << "," << c.col << ",\"";
    // The cast keeps plain ASCII readable, which is enough for the texts here, and it affects the
    // failure message only, not the comparison.
    for (wchar_t ch : c.text) *os << (char)ch;
    *os << "\")";
}

// Reads the cells from the start, however far the reader had got, until Next returns a negative
// value. The bound of 100 ends the loop for a reader that does not stop; the largest table here
// has 16 cells. The buffer size is passed in bytes, not characters.
std::vector<Cell> ReadAll(CSimpleEnum& reader) {
    std::vector<Cell> cells;
    wchar_t buf[256];
    int r, c;
    reader.Reset();
    while (reader.Next(&r, &c, buf, sizeof buf) >= 0 && cells.size() < 100) cells.push_back({r, c, buf});
    return cells;
}

// Gives each test a newly opened connection and reader. The reader holds a pointer to db and is
// declared after it, so it is destroyed first, while the connection still exists.
class Odbc : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // connection that is not open.
        ASSERT_FALSE(DbPath().empty()) << "ORVGRID_DB is not set";
        std::wstring error;
        ASSERT_EQ(db.Open(ConnectString(), nullptr, false, &error), ODBC_OPEN_OK) << Narrow(error);
        reader.Open(&db);
    }
    OdbcConnection db;
    CReadODBCData reader;
};

TEST_F(Odbc, ListsTablesWithoutSystemTables) {
    std::vector<std::wstring> names;
    reader.ListTables(&names);
    // Sorted here so that the check does not depend on the order in which the driver lists the
    // tables.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a_b", L"axb", L"empty_table", L"people"}));
    EXPECT_FALSE(reader.IsExcel());
}

// The column names count as row 0, so the three records of the table give a row count of 4.
TEST_F(Odbc, FirstRowHoldsTheColumnNames) {
    // OpenTable takes only names that were listed, so this call has to come first, even where null
    // says that the list itself is not wanted.
    reader.ListTables(nullptr);
    ASSERT_TRUE(reader.OpenTable(L"PEOPLE"));  // listed names compare without case
    EXPECT_EQ(reader.GetRowCount(), 4);
    EXPECT_EQ(reader.GetColumnCount(), 4);
    EXPECT_EQ(ReadAll(reader), (std::vector<Cell>{{0, 0, L"name"},
                                                  {0, 1, L"company"},
                                                  {0, 2, L"city"},
                                                  {0, 3, L"zip"},
                                                  {1, 0, L"Ann Smith"},
                                                  {1, 1, L"Acme, \"Tools\""},
                                                  {1, 2, L"Springfield"},
                                                  {1, 3, L"12345"},
                                                  {2, 0, L"Bob Jones"},
                                                  {2, 1, L""},
                                                  {2, 2, L"Shelbyville"},
                                                  {2, 3, L"54321"},
                                                  {3, 0, L"Carl Kent"},
                                                  {3, 1, L"Kent & Co"},
                                                  {3, 2, L"Ogdenville"},
                                                  {3, 3, L"99"}}));
}

TEST_F(Odbc, EmptyTableGivesOnlyTheNamesAndUnlistedTablesNothing) {
    reader.ListTables(nullptr);
    ASSERT_TRUE(reader.OpenTable(L"empty_table"));
    EXPECT_EQ(reader.GetRowCount(), 1);
    EXPECT_EQ(ReadAll(reader), (std::vector<Cell>{{0, 0, L"id"}, {0, 1, L"label"}}));
    // '_' in a catalog argument is a wildcard: a_b must not take axb's columns.
    ASSERT_TRUE(reader.OpenTable(L"a_b"));
    EXPECT_EQ(ReadAll(reader), (std::vector<Cell>{{0, 0, L"only_col"}, {1, 0, L"from a_b"}}));
    // A new reader, because the first still has a_b open; zero rows and no cells can be expected
    // only where no table was opened.
    CReadODBCData fresh;
    fresh.Open(&db);
    fresh.ListTables(nullptr);
    // The table exists in each SQLite database, but as a system table it is left out of the list
    // and so is refused.
    EXPECT_FALSE(fresh.OpenTable(L"sqlite_master"));
    EXPECT_EQ(fresh.GetRowCount(), 0);
    EXPECT_TRUE(ReadAll(fresh).empty());
}

// Table and column names that need quoting, read through the real SQLite
// driver: each table's rows show, and a name cannot end its quoting early.
TEST(OdbcNames, TablesWithQuotesAndBracketsShowTheirRows) {
    const std::wstring db = DbPath();
    ASSERT_FALSE(db.empty()) << "ORVGRID_DB is not set";
    // The second database lies beside the first: /data/test.db gives /data/odd.db. The + 1 keeps
    // the slash, and without a slash npos + 1 wraps to 0, which leaves the folder part empty.
    const std::wstring odd = db.substr(0, db.find_last_of(L"/\\") + 1) + L"odd.db";
    OdbcConnection connection;
    std::wstring error;
    ASSERT_EQ(connection.Open(L"DRIVER={SQLite3 (*.db)};Database=" + odd + L";NoCreat=1", nullptr, false, &error),
              ODBC_OPEN_OK)
        << Narrow(error);
    // The names hold the characters that could end a quoted name. The order counts: victim comes
    // after the name with DROP TABLE in it, so if that name ever ran as a statement, the last case
    // would no longer find its row.
    const struct {
        const wchar_t* table;
        std::vector<Cell> cells;
    } cases[] = {
        {L"x]y", {{0, 0, L"a]b"}, {0, 1, L"c\"d"}, {1, 0, L"from x]y"}, {1, 1, L"second"}}},
        {L"say \"hi\"", {{0, 0, L"v"}, {1, 0, L"from say hi"}}},
        {L"[bracketed]", {{0, 0, L"v"}, {1, 0, L"from [bracketed]"}}},
        {L"q\" ; DROP TABLE victim; --", {{0, 0, L"v"}, {1, 0, L"from q"}}},
        {L"victim", {{0, 0, L"v"}, {1, 0, L"still here"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.table));
        // Each table gets its own reader over the shared connection, so nothing read for one table
        // can show up in the next.
        CReadODBCData reader;
        reader.Open(&connection);
        reader.ListTables(nullptr);
        ASSERT_TRUE(reader.OpenTable(c.table));
        EXPECT_EQ(ReadAll(reader), c.cells);
    }
}

TEST(OdbcDrivers, ListsTheDriversOfTheSetupWithTheirExtensions) {
    BSTR out = nullptr;
    ASSERT_EQ(GetODBCDrivers(&out), 0);
    ASSERT_TRUE(out);
    // One line for each driver, with its name and its file patterns. A driver without patterns
    // still gets its second field, as an empty pair of quotes.
    EXPECT_EQ(std::wstring(out, SysStringLen(out)), L"\"SQLite3 (*.db)\",\"*.db;*.sqlite\"\n\"Plain SQLite\",\"\"");
    SysFreeString(out);
}

TEST(OdbcDrivers, FileRouteBuildsItsConnectStringFromTheInstalledDrivers) {
    std::vector<OdbcDriver> drivers;
    ASSERT_TRUE(EnumOdbcDrivers(&drivers));
    // The semicolon in the folder name would normally end the attribute. The braces around the DBQ
    // value keep ;Trusted=yes a part of the path.
    std::wstring path = L"Z:\\data;Trusted=yes\\people.db";
    // The extension decides: .db fits the pattern *.db of the first driver, while the other
    // installed driver lists no patterns.
    std::wstring driver = FindDriverForFile(path, drivers);
    EXPECT_EQ(driver, L"SQLite3 (*.db)");
    EXPECT_EQ(BuildFileConnectString(path, driver), L"DBQ={Z:\\data;Trusted=yes\\people.db};DRIVER={SQLite3 (*.db)};");
}

TEST(OdbcFailures, OpenFailuresGiveTheDatabaseCodeAndTheMessage) {
    const struct {
        const char* name;
        std::wstring source;
    } cases[] = {
        {"unknown driver", L"DRIVER={No Such Driver};Database=/nowhere.db"},
        {"missing database", L"DRIVER={SQLite3 (*.db)};Database=/nonexistent/dir/x.db;NoCreat=1"},
        {"file without extension", L"Z:\\tmp\\noextension"},
        {"file without a driver", L"Z:\\tmp\\book.xyz"},
        {"empty source: no data-source dialog here", L""},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        BSTR out = nullptr;
        // These sources fail before a dialog opens, so no driver thread is needed. The result slot
        // then holds the error message instead of rows, and the caller frees it in the same way.
        EXPECT_EQ(ShowGrid(SG_ODBC | 0x18, nullptr, nullptr, L"", L"", nullptr, tc.source.c_str(), &out), 2);
        ASSERT_TRUE(out);
        EXPECT_GT(SysStringLen(out), 0u);
        // The message is at most 1024 characters long, not counting the closing null.
        EXPECT_LE(SysStringLen(out), 1024u);
        SysFreeString(out);
        // Without a result slot the code is the same.
        EXPECT_EQ(ShowGrid(SG_ODBC, nullptr, nullptr, L"", L"", nullptr, tc.source.c_str(), nullptr), 2);
    }
}

// DialogTest.cpp has a function of the same name; the unnamed namespaces keep the two apart when
// both are linked into one program.
bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }

TEST(OdbcDialog, ChosenTableRowsAreImportedWithMappingsFromColumnNames) {
    // Lower-case "driver" is a connect string too.
    std::wstring source = L"driver={SQLite3 (*.db)};Database=" + DbPath() + L";NoCreat=1";
    // Labels may stand without quotes, and ids may have gaps: City has 5, and that is the id
    // expected in the result.
    GridRun run = RunGrid(0x18 | SG_ODBC, L"1,Name,2,Company,5,City", source.c_str(), [](HWND dlg, HWND grid) {
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, 2011)));
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, 2012)));
        // 0x18 alone leaves this box unticked for text sources. For a database it starts ticked,
        // because the first row holds the column names.
        EXPECT_EQ(IsDlgButtonChecked(dlg, 2010), BST_CHECKED);
        // Only the captions until a table is chosen.
        EXPECT_EQ(SendMessageW(grid, GVM_GETROWCOUNT, 0, 0), 2);
        EXPECT_EQ(SendMessageW(grid, GVM_GETCOLCOUNT, 0, 0), 1);
        EXPECT_EQ(ui::CellText(grid, 0, 0), L"Your Data");
        EXPECT_EQ(ui::CellText(grid, 1, 0), L"Map To Label");
        HWND tables = GetDlgItem(dlg, 2011);
        EXPECT_EQ(SendMessageW(tables, CB_GETCOUNT, 0, 0), 4);
        // No table is chosen at the start, which is why the grid has no data columns yet.
        EXPECT_EQ(SendMessageW(tables, CB_GETCURSEL, 0, 0), CB_ERR);
        EXPECT_TRUE(ui::ChooseFromCombo(tables, 3));  // sorted: a_b, axb, empty_table, people
        EXPECT_EQ(SendMessageW(tables, CB_GETCURSEL, 0, 0), 3);
        // Two caption rows and three records make 5. The row count shows that the dialog's thread
        // has loaded the table, so the cells can be read after it.
        EXPECT_TRUE(ui::WaitFor([&] { return SendMessageW(grid, GVM_GETROWCOUNT, 0, 0) == 5; }));
        EXPECT_EQ(ui::CellText(grid, 0, 1), L"name");
        EXPECT_EQ(ui::CellText(grid, 1, 1), L"Name");
        EXPECT_EQ(ui::CellText(grid, 1, 2), L"Company");
        EXPECT_EQ(ui::CellText(grid, 1, 3), L"City");
        EXPECT_EQ(ui::CellText(grid, 1, 4), L"(none)");
        // Rows 2 and 3 are the first two records; the third, Carl Kent, must be absent from the
        // result.
        EXPECT_TRUE(ui::ClickCellPair(grid, 2, 0, 3, 0, VK_SHIFT,
                                      [&] { return ui::CellSelected(grid, 2, 1) && ui::CellSelected(grid, 3, 1); }));
        EXPECT_TRUE(ui::WaitFor([&] { return Enabled(dlg, 1004); }));
        HoldForScreenshot();
        EXPECT_TRUE(CloseBy(dlg, 1004));
    });
    EXPECT_EQ(run.rc, 1004);
    // The zip column has no mapping and is still written, under -1. The empty company of the
    // second record stays bare.
    EXPECT_EQ(run.result,
              L"\"1\",\"2\",\"5\",\"-1\"\n"
              L"\"Ann Smith\",\"Acme, \"\"Tools\"\"\",\"Springfield\",\"12345\"\n"
              L"\"Bob Jones\",,\"Shelbyville\",\"54321\"");
}

TEST(OdbcDialog, EmptyTableShowsOnlyItsColumnNames) {
    // 0x218 is 0x18 with the ODBC bit, 0x200, written as a number.
    GridRun run = RunGrid(0x218, L"", ConnectString().c_str(), [](HWND dlg, HWND grid) {
        EXPECT_TRUE(ui::ChooseFromCombo(GetDlgItem(dlg, 2011), 2));  // empty_table
        // The wait looks at a column name because the row count cannot show that the table was
        // loaded: it is 2 before the choice, for the captions, and 2 after it, as the table has no
        // records.
        EXPECT_TRUE(ui::WaitFor([&] { return ui::CellText(grid, 0, 1) == L"id"; }));
        EXPECT_EQ(ui::CellText(grid, 0, 2), L"label");
        EXPECT_EQ(SendMessageW(grid, GVM_GETROWCOUNT, 0, 0), 2);
        // A click there selects no row; it is seen to arrive (the grid takes
        // the focus from the table's list), so a lost click fails here.
        ui::ClickCell(grid, 1, 0);
        EXPECT_TRUE(ui::WaitFor([&] { return ui::HasFocus(grid); })) << "the click did not reach the grid";
        EXPECT_FALSE(Enabled(dlg, 1002) || Enabled(dlg, 1003) || Enabled(dlg, 1004));
        EXPECT_TRUE(CloseByKey(dlg, VK_ESCAPE));
    });
    EXPECT_EQ(run.rc, 1001);
    EXPECT_FALSE(run.hasResult);
}

// Run as its own test with the driver manager's trace on: the exact connect
// string of the file route reaches the driver manager (the SQLite driver reads
// only Database=, so the open then fails and ShowGrid says so).
TEST(FileRoute, ConnectStringReachesTheDriverManager) {
    std::wstring trace = Env("ORVGRID_TRACE");
    if (trace.empty()) GTEST_SKIP() << "runs as orvgrid_odbc_fileroute";
    // The path contains ;Database= on purpose. Inside the braces it belongs to the DBQ value, so
    // the driver sees no Database attribute of its own and the open fails with 2.
    std::wstring path = L"/nonexistent/a;Database=/tmp/x.db/people.db";
    BSTR out = nullptr;
    EXPECT_EQ(ShowGrid(0x218, nullptr, nullptr, L"", L"", nullptr, path.c_str(), &out), 2);
    EXPECT_TRUE(out && SysStringLen(out) > 0);
    SysFreeString(out);
    // The variable holds a Unix path; the drive letter and the backslashes make it a Windows one:
    // /tmp/t.log becomes Z:\tmp\t.log.
    std::wstring winTrace = L"Z:" + trace;
    for (wchar_t& ch : winTrace)
        if (ch == L'/') ch = L'\\';
    std::vector<unsigned char> log = orvtest::ReadFileBytes(winTrace);
    std::string text(log.begin(), log.end());
    EXPECT_NE(text.find("DBQ={/nonexistent/a;Database=/tmp/x.db/people.db};DRIVER={SQLite3 (*.db)};"),
              std::string::npos)
        << text.substr(0, 4000);
}

// Run as its own test with an odbcinst.ini that lists nothing.
TEST(NoDrivers, GetODBCDriversFailsAndClearsTheSlot) {
    // Here it counts only whether the variable exists, whatever its value; an empty ORVGRID_TRACE
    // skips its test, an empty value here does not.
    if (!getenv("ORVGRID_NO_DRIVERS")) GTEST_SKIP() << "runs as orvgrid_odbc_nodrivers";
    BSTR out = SysAllocString(L"stale");
    // As with ShowGrid, the call sets the slot to null without freeing the old string, so the test
    // keeps its own pointer to it.
    BSTR stale = out;
    EXPECT_EQ(GetODBCDrivers(&out), -1);
    EXPECT_EQ(out, nullptr);
    SysFreeString(stale);
}

}  // namespace
