// The Word, Excel, Access and Outlook plugins in their fake hosts.
#include "AddInRig.h"
#include "MSExcelPlugin.h"
#include "MSWordPlugin.h"
#include "OutlookPlugin.h"
#include <random>

using fake::Host;
using fake::Variant;
using rig::AddIn;

namespace {

// Runs before each test of the fixture, so lines logged by one test are not counted by the next,
// and a diagnostic mode left on by a test that stopped early is put back to -1.
class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig::ClearCapture();
        rig::SetDiagnosticPlugin(-1);
    }
};

// Clicks the first button of the add-in's own bar, as a user would. A failed ASSERT leaves only
// this helper, not the calling test, so the checks after the call still run and may fail as well.
void ClickOwnBar(fake::Bars& bars) {
    auto bar = bars.Find(L"Orvane Printer");
    ASSERT_TRUE(bar);
    ASSERT_FALSE(bar->buttons.empty());
    bar->buttons[0]->Click();
}

// Puts one entry on each line, to show the whole capture log in a failure message.
std::wstring Join(const std::vector<std::wstring>& v) {
    std::wstring s;
    for (auto& x : v) s += x + L"\n";
    return s;
}

}  // namespace

// ---- Word ---------------------------------------------------------------------------------

TEST(WordWindowPoint, FarOffPointsAreCorrectedByTheFixedRules) {
    // A top beyond 300000 either way has the height added: 400000 + 600 = 400600 and -300001 + 600
    // = -299401. A left near 27318814 has that number taken off, which leaves 100. Another left
    // that is too large has the width added: 900000 + 800 = 900800. The value 300000 itself is
    // still left alone, and a left exactly 300000 below 27318814 already falls under the width
    // rule.
    const struct {
        int left, top, width, height;
        int wantLeft, wantTop, fixes;
    } cases[] = {
        {10, 20, 800, 600, 10, 20, kWordFixNone},
        {10, 400000, 800, 600, 10, 400600, kWordFixTop2003},
        {10, -300001, 800, 600, 10, -299401, kWordFixTop2003},
        {27318814 + 100, 20, 800, 600, 100, 20, kWordFixLeft2000},
        {900000, 20, 800, 600, 900800, 20, kWordFixLeft2007},
        {300000, 300000, 800, 600, 300000, 300000, kWordFixNone},
        {27318814 - 300000, 20, 5, 5, 27318814 - 300000 + 5, 20, kWordFixLeft2007},
    };
    for (auto& c : cases) {
        // The function corrects the point through its pointers, so it works on copies and the
        // table keeps the input for the failure message.
        int left = c.left, top = c.top;
        EXPECT_EQ(c.fixes, FixWordWindowPoint(&left, &top, c.width, c.height)) << c.left << "," << c.top;
        EXPECT_EQ(c.wantLeft, left);
        EXPECT_EQ(c.wantTop, top);
    }
}

TEST_F(PluginTest, WordSendsASelectionAsTextElseTheVisibleTextFromTheInsertionLine) {
    Host host;
    fake::Word w(&host);
    // Four paragraphs; the window shows them all from the first.
    w.text = L"Dear customer,\rAnn Smith\r1 High Street\rOslo\r";
    AddIn addin;
    addin.Connect(w.app->disp());

    // Offsets 5 to 13 cover "customer"; the end is exclusive, so the comma at 13 is left out.
    w.selStart = 5;
    w.selEnd = 13;
    ClickOwnBar(*w.bars);
    EXPECT_EQ(std::vector<std::wstring>{L"CaptureText|customer"}, rig::Lines(L"Capture"));

    // An insertion point inside "Ann Smith" below the window's top: the text
    // starts at its line, not at the top of the window.
    rig::ClearCapture();
    // The first paragraph takes offsets 0 to 14 with its \r, so "Ann Smith" starts at 15 and 18
    // lies just after "Ann". The text sent has to go back to 15.
    w.selStart = w.selEnd = 18;
    w.point[0] = 100;
    w.point[1] = 400000;  // a top far off is moved down by the height
    w.point[2] = 800;
    w.point[3] = 600;
    const int end = (int)w.text.size();
    // Only the two corrected corners of the window answer: (100, 400600) with the start of the
    // text and (900, 401200) with its end. Every other point gives no range, so a wrong correction
    // of the top or a wrong corner sends nothing and the check below fails.
    w.rangeFromPoint = [&](int x, int y) {
        if (x == 100 && y == 400600) return w.Range(0, 0);
        if (x == 100 + 800 && y == 400600 + 600) return w.Range(end, end);  // 600 x 450 points
        return orv::ComPtr<fake::Object>();
    };
    ClickOwnBar(*w.bars);
    EXPECT_EQ(std::vector<std::wstring>{L"CaptureAddress|Ann Smith\\r1 High Street\\rOslo\\r"}, rig::Lines(L"Capture"));

    // A one-character selection takes the same way.
    rig::ClearCapture();
    // Offsets 15 to 16 hold just the "A" of "Ann". If it were sent as a selection the log would
    // have a CaptureText line with one letter instead of the address.
    w.selStart = 15;
    w.selEnd = 16;
    ClickOwnBar(*w.bars);
    EXPECT_EQ(1u, rig::Lines(L"CaptureAddress|Ann Smith").size());

    // An empty visible range sends nothing; a point on no text ends the click.
    rig::ClearCapture();
    // Both corners now give the end of the text, so the visible range has no length.
    w.rangeFromPoint = [&](int, int) { return w.Range(end, end); };
    ClickOwnBar(*w.bars);
    w.rangeFromPoint = nullptr;
    ClickOwnBar(*w.bars);
    // The log is not cleared between the two clicks, so this one check covers both.
    EXPECT_TRUE(rig::Lines(L"Capture").empty()) << Join(rig::CaptureLog());
    addin.Close();
}

// ---- Excel --------------------------------------------------------------------------------

// Each row of the blocks, its columns; independent of the block layout.
std::map<int, std::set<int>> RowsOf(const std::vector<RowBlock>& blocks) {
    std::map<int, std::set<int>> rows;
    // Lets the first block start at any row; from then on each block must start below the end of
    // the one before.
    int last = INT_MIN;
    for (auto& b : blocks) {
        EXPECT_LE(b.first, b.last);
        EXPECT_GT(b.first, last);  // in order, no overlap
        last = b.last;
        // A plain assignment is enough because blocks must not overlap. If they did, the later
        // block would replace the columns of the earlier one, and the check above has already
        // reported it.
        for (int r = b.first; r <= b.last; ++r) rows[r] = b.columns;
    }
    return rows;
}

TEST(ExcelRowBlocks, RandomAreasGiveEachSelectedRowOnceWithExactlyItsColumns) {
    // The fixed seed gives the same areas on every run, so a failing round can be repeated by its
    // number.
    std::mt19937 random(20261214);
    for (int round = 0; round < 500; ++round) {
        std::vector<RowBlock> blocks;
        std::map<int, std::set<int>> want;
        // One to six areas of one to eight rows start within rows 1 to 30, and their columns stay
        // within 1 to 13. The small space makes overlapping, touching and nested areas frequent,
        // which is where blocks have to be split or joined.
        const int areas = 1 + random() % 6;
        for (int a = 0; a < areas; ++a) {
            const int f = 1 + random() % 30, l = f + random() % 8;
            std::set<int> cols;
            const int c0 = 1 + random() % 10, cn = 1 + random() % 4;
            for (int c = c0; c < c0 + cn; ++c) cols.insert(c);
            // The blocks grow in place from area to area. The map beside them is the simple model:
            // each row collects the union of the columns of all areas that touch it.
            MergeRowBlocks(blocks, f, l, cols);
            for (int r = f; r <= l; ++r) want[r].insert(cols.begin(), cols.end());
        }
        // Stops at the first bad round, as the rounds after it would add nothing but noise.
        ASSERT_EQ(want, RowsOf(blocks)) << "round " << round;
    }
}

namespace {
// A sheet whose cells say where they are ("r3c5"), from A1 to the given corner.
void FillSheet(fake::Excel& e, int rows, int cols) {
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c)
            e.cells[{r, c}] = Variant(L"r" + std::to_wstring(r) + L"c" + std::to_wstring(c));
}
}  // namespace

// The expected texts show the layout rule. The records have one field for each column selected
// anywhere, in sheet order, and a row leaves empty those it was not selected in. For A1:A2 with
// C5:C6 the columns are A and C, so row 1 is "r1c1" with an empty second field and row 5 has an
// empty first one. Rows 3 and 4 and column B are left out, not sent as blanks.
TEST_F(PluginTest, ExcelAreasMergeIntoRowsOfTheSelectedColumns) {
    struct Case {
        const char* name;
        // So {5, 3, 2, 1} starts at row 5, column 3 and is two rows high and one column wide:
        // C5:C6.
        std::vector<std::vector<int>> areas;  // row, column, rows, columns
        std::wstring csv;
    };
    const Case cases[] = {
        {"one area of 3 x 2", {{1, 1, 3, 2}}, L"\"r1c1\",\"r1c2\"\r\n\"r2c1\",\"r2c2\"\r\n\"r3c1\",\"r3c2\""},
        {"same rows, columns A and C",
         {{1, 1, 3, 1}, {1, 3, 3, 1}},
         L"\"r1c1\",\"r1c3\"\r\n\"r2c1\",\"r2c3\"\r\n\"r3c1\",\"r3c3\""},
        {"apart: A1:A2 and C5:C6",
         {{1, 1, 2, 1}, {5, 3, 2, 1}},
         L"\"r1c1\",\r\n\"r2c1\",\r\n,\"r5c3\"\r\n,\"r6c3\""},
        {"overlapping areas",
         {{1, 1, 2, 2}, {2, 2, 2, 2}},
         L"\"r1c1\",\"r1c2\",\r\n\"r2c1\",\"r2c2\",\"r2c3\"\r\n,\"r3c2\",\"r3c3\""},
        {"second area above the first", {{5, 2, 1, 1}, {2, 1, 1, 1}}, L"\"r2c1\",\r\n,\"r5c2\""},
        {"whole columns stop at the last used row",
         {{1, 2, 1048576, 1}},
         L"\"r1c2\"\r\n\"r2c2\"\r\n\"r3c2\"\r\n\"r4c2\"\r\n\"r5c2\"\r\n\"r6c2\""},
        {"whole rows stop at the last used column", {{2, 1, 1, 16384}}, L"\"r2c1\",\"r2c2\",\"r2c3\",\"r2c4\""},
        {"an area beyond the used cells adds nothing", {{1, 1, 1, 1}, {10, 10, 2, 2}}, L"\"r1c1\""},
    };
    Host host;
    fake::Excel e(&host);
    // Six rows and four columns in use set the limits for the cases below: a whole column ends at
    // r6 and a whole row at c4.
    FillSheet(e, 6, 4);
    AddIn addin;
    addin.Connect(e.app->disp());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // LastCsv looks at the log, so the text of the case before must be gone, or a click that
        // sends nothing could pass with old data.
        rig::ClearCapture();
        e.Select(c.areas);
        ClickOwnBar(*e.bars);
        int options = 0;
        EXPECT_EQ(c.csv, rig::LastCsv(&options));
        EXPECT_EQ(2, options);
    }

    // Empty cells give empty fields; numbers come as the automation
    // conversion gives them; quotes inside values are doubled.
    rig::ClearCapture();
    // Changes three cells of the filled sheet: B1 becomes empty, A2 a number and B2 a text with
    // quotes. C1 and C2 keep their place names.
    e.cells[{1, 2}] = Variant();
    e.cells[{2, 1}] = Variant(2.5);
    e.cells[{2, 2}] = Variant(L"say \"hi\"");
    e.Select({{1, 1, 2, 3}});
    ClickOwnBar(*e.bars);
    // The decimal sign follows the user's regional settings, so 2.5 may become "2,5". Converting
    // it here the same way keeps the expected text right on either kind of machine.
    Variant number(2.5), asText;
    VariantChangeType(&asText, &number, 0, VT_BSTR);
    const std::wstring csv = rig::LastCsv();
    EXPECT_EQ(L"\"r1c1\",,\"r1c3\"\r\n\"" + std::wstring(asText.bstrVal) + L"\",\"say \"\"hi\"\"\",\"r2c3\"", csv);
    // Reading the text back shows that the doubled quotes become single again and that the empty
    // field still holds its place.
    auto read = rig::ReadCsv(csv);
    ASSERT_EQ(2u, read.size());
    EXPECT_EQ(L"say \"hi\"", read[1][1]);
    EXPECT_EQ(L"", read[0][1]);

    // A chart selected, or an empty sheet: nothing is sent.
    rig::ClearCapture();
    // Neither click below may log anything; the log is checked once, after both.
    e.SelectNonRange();
    ClickOwnBar(*e.bars);
    e.cells.clear();
    e.Select({{1, 1, 2, 2}});
    ClickOwnBar(*e.bars);
    EXPECT_TRUE(rig::Lines(L"Capture").empty());
    addin.Close();
}

// The limits themselves still go through: 22 columns and 5000 rows are sent, 23 and 5001 are
// refused with a box. The refused cases are split into two areas, so the count has to be taken
// over the merged selection: 20 + 3 columns with a gap between them, and 4000 + 1001 rows in
// different columns.
TEST_F(PluginTest, ExcelSendsUpTo22ColumnsAnd5000Rows) {
    Host host;
    fake::Excel e(&host);
    // This cell stretches the used part of the sheet to row 6000 and column 30. Without it the
    // selections would be cut at the last used cell and would not reach the limits.
    e.cells[{6000, 30}] = Variant(L"corner");
    // No record is empty: an empty one would read as a blank line.
    for (int r = 1; r <= 6000; ++r) e.cells[{r, 1}] = Variant(L"x");
    AddIn addin;
    addin.Connect(e.app->disp());
    // Lives through all the cases, so its list of boxes keeps growing.
    rig::Boxes boxes;
    const struct {
        std::vector<std::vector<int>> areas;
        const wchar_t* box;  // nullptr: sent
        int records, fields;
    } cases[] = {
        {{{1, 1, 2, 22}}, nullptr, 2, 22},
        {{{1, 1, 2, 20}, {1, 25, 1, 3}}, L"You must select less than 22 columns", 0, 0},
        {{{1, 1, 5000, 1}}, nullptr, 5000, 1},
        {{{1, 1, 4000, 1}, {4001, 2, 1001, 1}}, L"You must select less than 5000 rows", 0, 0},
    };
    // Counts the boxes expected so far, so that each refused case must add exactly one.
    size_t seen = 0;
    for (auto& c : cases) {
        rig::ClearCapture();
        e.Select(c.areas);
        ClickOwnBar(*e.bars);
        auto sent = rig::Lines(L"CaptureData|");
        if (c.box) {
            EXPECT_TRUE(sent.empty());
            auto shown = boxes.Seen();
            ASSERT_EQ(seen + 1, shown.size());
            EXPECT_EQ(c.box, shown.back().text);
            EXPECT_EQ(L"OrvAddIn", shown.back().caption);
            ++seen;
        } else {
            ASSERT_EQ(1u, sent.size());
            auto read = rig::ReadCsv(rig::LastCsv());
            EXPECT_EQ((size_t)c.records, read.size());
            // Only the first record is measured. With no record at all the count is 0, which
            // avoids reading past the end and still fails the check.
            EXPECT_EQ((size_t)c.fields, read.empty() ? 0 : read[0].size());
        }
    }
    // The cases that were sent must not have shown a box either.
    EXPECT_EQ(seen, boxes.Seen().size());
    addin.Close();
}

// Random selections of several areas: each selected cell's value is sent
// exactly once, in its row and column, and nothing else is.
TEST_F(PluginTest, ExcelRandomAreasSendEachSelectedCellOnce) {
    Host host;
    fake::Excel e(&host);
    FillSheet(e, 40, 15);
    AddIn addin;
    addin.Connect(e.app->disp());
    std::mt19937 random(1214);
    for (int round = 0; round < 60; ++round) {
        std::vector<std::vector<int>> areas;
        std::set<std::pair<int, int>> selected;
        const int n = 1 + random() % 5;
        for (int a = 0; a < n; ++a) {
            const int r = 1 + random() % 40, c = 1 + random() % 15, rows = 1 + random() % 8, cols = 1 + random() % 4;
            areas.push_back({r, c, rows, cols});
            // An area may run over the edge of the filled sheet, for example eight rows from row
            // 38. Only the cells up to row 40 and column 15 are expected. As each area starts on a
            // filled cell, there is something to send in every round.
            for (int y = r; y < r + rows && y <= 40; ++y)
                for (int x = c; x < c + cols && x <= 15; ++x) selected.insert({y, x});
        }
        rig::ClearCapture();
        e.Select(areas);
        ClickOwnBar(*e.bars);
        auto read = rig::ReadCsv(rig::LastCsv());
        // A multiset, because a plain set would hide a cell that was sent twice.
        std::multiset<std::pair<int, int>> sent;
        std::set<int> rowsSeen;
        for (auto& record : read) {
            // Zero means that no value has been seen in this record yet; real rows start at 1.
            int row = 0;
            for (size_t i = 0; i < record.size(); ++i) {
                // An empty field marks a column that other rows have selected but this one has
                // not. The filled cells are never empty themselves.
                if (record[i].empty()) continue;
                int r = 0, c = 0;
                // The text of a cell names its own place, so the values alone tell which cells
                // were sent.
                ASSERT_EQ(2, swscanf(record[i].c_str(), L"r%dc%d", &r, &c)) << record[i];
                sent.insert({r, c});
                if (row) {
                    EXPECT_EQ(row, r);  // one row per record
                }
                row = r;
            }
            if (row) {
                // The insert fails if an earlier record already held this row, so a row split over
                // two records is caught.
                EXPECT_TRUE(rowsSeen.insert(row).second);
            }
        }
        // Built from a set, so each selected cell is wanted exactly once, however many areas cover
        // it.
        const std::multiset<std::pair<int, int>> want(selected.begin(), selected.end());
        EXPECT_EQ(want, sent) << "round " << round;
    }
    addin.Close();
}

// ---- Access -------------------------------------------------------------------------------

TEST_F(PluginTest, AccessSendsTheSelectedDatasheetRowsWithTheirFieldNames) {
    Host host;
    fake::Access a(&host);
    a.fields = {L"ID", L"Name", L"City", L"Note"};
    for (int i = 1; i <= 6; ++i)
        a.rows.push_back(
            {Variant(i), Variant(L"Name" + std::to_wstring(i)), Variant(L"City" + std::to_wstring(i)), Variant()});
    // Makes the city of the third row a database null, which has to come out as an empty field.
    // Clear comes first because the type tells it what to free; overwriting the type first would
    // lose the string.
    a.rows[2][2].Clear();
    a.rows[2][2].vt = VT_NULL;
    AddIn addin;
    addin.Connect(a.app->disp());
    // Access gets no bar of its own. One button goes on each of its two datasheet bars, with a
    // different tag on each.
    auto query = a.bars->Find(L"Query Datasheet"), table = a.bars->Find(L"Table Datasheet");
    ASSERT_EQ(1u, query->buttons.size());
    ASSERT_EQ(1u, table->buttons.size());
    EXPECT_STREQ(L"ORV PrintQD", query->buttons[0]->object->Value(L"Tag").bstrVal);
    EXPECT_STREQ(L"ORV PrintTD", table->buttons[0]->object->Value(L"Tag").bstrVal);
    EXPECT_FALSE(a.bars->Find(L"Orvane Printer"));

    // The first record holds the field names. Rows count from 1, so top 2 with height 3 gives
    // Name2 to Name4. A left of 2 is the first field and 3 the second, so left 3 with width 2
    // gives Name and City; a left of 1 starts at the first field too. In the last case nine rows
    // are asked for from row 5, and only rows 5 and 6 exist.
    const struct {
        int left, top, width, height;
        std::wstring csv;
        std::shared_ptr<fake::Bar> bar;
    } cases[] = {
        {3, 2, 2, 3, L"\"Name\",\"City\"\r\n\"Name2\",\"City2\"\r\n\"Name3\",\r\n\"Name4\",\"City4\"", table},
        {1, 1, 2, 1, L"\"ID\",\"Name\"\r\n\"1\",\"Name1\"", query},
        {2, 5, 4, 9,
         L"\"ID\",\"Name\",\"City\",\"Note\"\r\n\"5\",\"Name5\",\"City5\",\r\n\"6\",\"Name6\",\"City6\",", table},
    };
    for (auto& c : cases) {
        rig::ClearCapture();
        a.selLeft = c.left;
        a.selTop = c.top;
        a.selWidth = c.width;
        a.selHeight = c.height;
        c.bar->buttons[0]->Click();
        int options = 0;
        EXPECT_EQ(c.csv, rig::LastCsv(&options)) << c.left << "," << c.top;
        EXPECT_EQ(2, options);
    }

    // No datasheet: the selection box, nothing sent.
    rig::ClearCapture();
    {
        // The block ends the watch on message boxes before the rest of the test goes on.
        rig::Boxes boxes;
        a.hasDatasheet = false;
        table->buttons[0]->Click();
        auto shown = boxes.Seen();
        ASSERT_EQ(1u, shown.size());
        EXPECT_EQ(L"OrvAddin", shown[0].caption);
        // A find result of 0 means that the text starts with these words; the code that follows
        // them is left open.
        EXPECT_EQ(0u, shown[0].text.find(L"Could not read selection - Exception code=")) << shown[0].text;
        a.hasDatasheet = true;
    }
    EXPECT_TRUE(rig::Lines(L"Capture").empty());

    // Shut-down leaves the buttons on Access's bars without a connection; the
    // next start finds them again by their caption.
    addin.Close();
    // The bars and buttons are held by the fake host, so they can still be looked at after the
    // add-in has closed.
    EXPECT_EQ(1u, table->buttons.size());
    EXPECT_EQ(0, table->buttons[0]->Sinks());
    AddIn again;
    again.Connect(a.app->disp());
    // Still one button and one sink: the old button is connected again, not joined by a second
    // one.
    EXPECT_EQ(1u, table->buttons.size());
    EXPECT_EQ(1, table->buttons[0]->Sinks());
    again.Close();
}

TEST_F(PluginTest, AccessSendsUpTo5000Records) {
    Host host;
    fake::Access a(&host);
    a.fields = {L"N"};
    // One record more than the limit, so that a selection of 5001 is not cut down to what is
    // there.
    for (int i = 0; i < 5001; ++i) a.rows.push_back({Variant(i)});
    AddIn addin;
    addin.Connect(a.app->disp());
    rig::Boxes boxes;
    a.selHeight = 5000;
    a.bars->Find(L"Query Datasheet")->buttons[0]->Click();
    // 5000 records and the one with the field names; the names do not count towards the limit.
    EXPECT_EQ(5001u, rig::ReadCsv(rig::LastCsv()).size());
    rig::ClearCapture();
    a.selHeight = 5001;
    a.bars->Find(L"Query Datasheet")->buttons[0]->Click();
    EXPECT_TRUE(rig::Lines(L"CaptureData|").empty());
    auto shown = boxes.Seen();
    // The watch started before the first click, so a single box also shows that the selection of
    // 5000 raised none.
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(L"You must select less than 5000 rows", shown[0].text);
    addin.Close();
}

// With neither datasheet bar to put a button on, the plugin must leave the host as it was and not
// create a bar instead.
TEST_F(PluginTest, AccessWithoutItsDatasheetBarsIsNotTaken) {
    Host host;
    fake::Access a(&host, false);
    AddIn addin;
    addin.Connect(a.app->disp());
    EXPECT_EQ(1u, a.bars->bars.size());  // only "Standard"; nothing made
    addin.Close();
}

// ---- Outlook ------------------------------------------------------------------------------

TEST(OutlookContact, StreetsSplitAtTheFirstLineBreak) {
    // A line break is one character, or two when they differ: \r\n and \n\r are each taken whole.
    // Of \r\r only the first goes, and the second stays at the start of the rest. Breaks further
    // on are kept, as in "Flat 2\r\nBack".
    const struct {
        std::wstring street, first, rest;
    } cases[] = {
        {L"1 Road", L"1 Road", L""},
        {L"1 Road\r\nFlat 2", L"1 Road", L"Flat 2"},
        {L"1 Road\n\rFlat 2", L"1 Road", L"Flat 2"},
        {L"1 Road\nFlat 2\r\nBack", L"1 Road", L"Flat 2\r\nBack"},
        {L"1 Road\r\rFlat 2", L"1 Road", L"\rFlat 2"},
        {L"", L"", L""},
    };
    for (auto& c : cases) {
        std::wstring first, rest;
        SplitStreet(c.street, &first, &rest);
        EXPECT_EQ(c.first, first);
        EXPECT_EQ(c.rest, rest);
    }
}

TEST(OutlookContact, RecordsTakeTheMailingAddressOrTheFirstOneThere) {
    const std::map<std::wstring, std::wstring> props = {{L"Title", L"Dr"},
                                                        {L"FirstName", L"Ann"},
                                                        {L"LastName", L"Lee"},
                                                        {L"JobTitle", L"Boss"},
                                                        {L"CompanyName", L"Co"},
                                                        {L"BusinessAddress", L"b"},
                                                        {L"HomeAddress", L"h"},
                                                        {L"BusinessAddressStreet", L"1 Work St\r\nUnit 4"},
                                                        {L"BusinessAddressCity", L"Bergen"},
                                                        {L"HomeAddressPostOfficeBox", L"PO 9"},
                                                        {L"HomeAddressCity", L"Oslo"},
                                                        {L"HomeAddressCountry", L"NO"},
                                                        {L"HomeFaxNumber", L"hf"},
                                                        {L"BusinessFaxNumber", L"bf"},
                                                        {L"OtherFaxNumber", L"of"},
                                                        {L"Email1Address", L"a@b"}};
    // Stands in for a contact: a property that is not in the map reads as empty text.
    ContactReader read = [&](const wchar_t* p) {
        auto it = props.find(p);
        return it == props.end() ? std::wstring() : it->second;
    };
    // Lets only the fax numbers through. Names with "Address" in them, Email1Address among them,
    // and names without "Fax" read as empty, so no address can be found.
    ContactReader none = [&](const wchar_t* p) {
        std::wstring s = p;
        return s.find(L"Address") != std::wstring::npos || s.find(L"Fax") == std::wstring::npos ? std::wstring()
                                                                                                : read(p);
    };
    bool automatic = false;
    // A choice of 0 means that the contact names no mailing address. Both a business and a home
    // address are there, and the business one is taken. The flag tells this from a choice made by
    // the contact itself, as in the next check.
    EXPECT_EQ(kAddressBusiness, ChooseContactAddress(0, read, &automatic));
    EXPECT_TRUE(automatic);
    EXPECT_EQ(kAddressHome, ChooseContactAddress(kAddressHome, read, &automatic));
    EXPECT_FALSE(automatic);
    EXPECT_EQ(kAddressNone, ChooseContactAddress(0, none, &automatic));

    // Each record has 17 fields, empty ones included. The two lines of the street fill fields 7
    // and 8, the fax is field 15 and the e-mail field 17. The fax follows the kind of address:
    // business here, home and other below.
    EXPECT_EQ(L"\"Dr\",\"Ann\",,\"Lee\",\"Boss\",\"Co\",\"1 Work St\",\"Unit 4\",\"Bergen\",,,,,,\"bf\",,\"a@b\"\r\n",
              ContactCsvRecord(kAddressBusiness, read));
    // Home: no job title or company; the post-office box for the street.
    EXPECT_EQ(L"\"Dr\",\"Ann\",,\"Lee\",,,\"PO 9\",,\"Oslo\",,,\"NO\",,,\"hf\",,\"a@b\"\r\n",
              ContactCsvRecord(kAddressHome, read));
    // Without an address the job title and company are left out as well, and the business fax is
    // used.
    EXPECT_EQ(L"\"Dr\",\"Ann\",,\"Lee\",,,,,,,,,,,\"bf\",,\"a@b\"\r\n", ContactCsvRecord(kAddressNone, read));
    EXPECT_EQ(L",,,,,,,,,,,,,,\"of\",,\r\n", ContactCsvRecord(kAddressOther, none));
}

TEST_F(PluginTest, OutlookSendsSelectedContactsWithTheMappingRecord) {
    Host host;
    fake::Outlook o(&host, L"12.0.6425");
    auto explorer = o.NewExplorer(true, false);
    AddIn addin;
    addin.Connect(o.app->disp());
    // Has only a home address and names no choice, so the home address is found automatically. The
    // next contact names the business address, and its company is sent even though that address is
    // empty. The third has no address.
    auto c1 = o.Contact({{L"FirstName", L"Ann"}, {L"HomeAddress", L"x"}, {L"HomeAddressStreet", L"1 Road"}});
    auto c2 = o.Contact({{L"FirstName", L"Bob"}, {L"CompanyName", L"Co \"Big\""}}, kAddressBusiness);
    auto c3 = o.Contact({{L"LastName", L"Cy"}});
    // The mapping record comes first, numbers the 17 fields from 0 to 16 and ends in \n alone,
    // while the contact records end in \r\n.
    const std::wstring mapping = L"0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\n";
    const std::wstring r1 = L",\"Ann\",,,,,\"1 Road\",,,,,,,,,,\r\n";
    const std::wstring r2 = L",\"Bob\",,,,\"Co \"\"Big\"\"\",,,,,,,,,,,\r\n";
    const std::wstring r3 = L",,,\"Cy\",,,,,,,,,,,,,\r\n";
    // Items that are not contacts are skipped without stopping the rest. If none is a contact, the
    // mapping record is still sent by itself.
    const struct {
        std::vector<orv::ComPtr<fake::Object>> items;
        std::wstring csv;
        size_t records;  // the mapping record included
    } cases[] = {
        {{c1, c2, c3}, mapping + r1 + r2 + r3, 4},
        {{o.Mail(L"hello"), c2}, mapping + r2, 2},
        {{o.Mail(L"only mail")}, mapping, 1},
    };
    for (auto& c : cases) {
        rig::ClearCapture();
        explorer->selection = c.items;
        ClickOwnBar(*explorer->bars);
        int options = 0;
        EXPECT_EQ(c.csv, rig::LastCsv(&options));
        EXPECT_EQ(4, options);
        auto read = rig::ReadCsv(rig::LastCsv());
        ASSERT_EQ(c.records, read.size());
        for (auto& record : read) EXPECT_EQ(17u, record.size());
    }

    // A contact open in the active inspector is sent alone.
    rig::ClearCapture();
    // The explorer's last selection holds just a mail, so the contact sent here can only come from
    // the inspector.
    auto inspector = o.NewInspector(c1);
    ClickOwnBar(*inspector->bars);
    EXPECT_EQ(mapping + r1, rig::LastCsv());
    addin.Close();
}

TEST_F(PluginTest, OutlookWindowsGetAndLoseTheirBarsAsTheyOpenSwitchAndClose) {
    Host host;
    fake::Outlook o(&host, L"12.0");
    auto first = o.NewExplorer(true, false);
    AddIn addin;
    addin.Connect(o.app->disp());
    auto bar = first->bars->Find(L"Orvane Printer");
    ASSERT_TRUE(bar);
    EXPECT_EQ(VARIANT_TRUE, bar->object->Value(L"Visible").boolVal);
    EXPECT_EQ(1, first->object->Sinks(fake::kIidExplorerEvents));

    // Away from contacts: the position is stored, then the bar hidden; back
    // again it shows.
    bar->object->Value(L"Left") = Variant(31);
    o.SwitchFolder(*first, false);
    EXPECT_EQ(31, rig::StoredSetting(L"AddIn\tOutlookExp", L"Left", 0));
    EXPECT_EQ(VARIANT_FALSE, bar->object->Value(L"Visible").boolVal);
    // Removes what the folder switch has just logged, so that the next check sees only what the
    // deactivation does.
    rig::ClearCapture();
    first->object->Fire(fake::kIidExplorerEvents, fake::kEvDeactivate, {});
    EXPECT_TRUE(rig::Lines(L"CapSetLongEx").empty());  // not saved outside a contact folder
    o.SwitchFolder(*first, true);
    EXPECT_EQ(VARIANT_TRUE, bar->object->Value(L"Visible").boolVal);

    // A second explorer (version 12) gets its bar at once; in the inbox it is hidden.
    auto second = o.NewExplorer(false);
    auto bar2 = second->bars->Find(L"Orvane Printer");
    ASSERT_TRUE(bar2);
    EXPECT_EQ(VARIANT_FALSE, bar2->object->Value(L"Visible").boolVal);

    // Mail inspectors get nothing; contact inspectors a bar and sinks, until closed.
    auto mail = o.NewInspector(o.Mail(L"m"));
    // The bar count of 1 below is the host's own bar, so the mail window has had nothing added.
    EXPECT_EQ(0, mail->object->Sinks(fake::kIidInspectorEvents));
    EXPECT_TRUE(mail->bars->bars.size() == 1);
    auto contact = o.Contact({{L"FirstName", L"Ann"}});
    auto inspector = o.NewInspector(contact);
    auto ibar = inspector->bars->Find(L"Orvane Printer");
    ASSERT_TRUE(ibar);
    EXPECT_EQ(1, inspector->object->Sinks(fake::kIidInspectorEvents));
    // The contact has a sink of its own besides the window's, and both must be gone after the
    // close.
    EXPECT_EQ(1, contact->Sinks(fake::kIidItemEvents));
    // Stored under OutlookContact, apart from the explorer's section, so the two kinds of window
    // keep their own positions.
    ibar->object->Value(L"Top") = Variant(66);
    o.Close(*inspector);
    EXPECT_TRUE(ibar->deleted);
    EXPECT_EQ(66, rig::StoredSetting(L"AddIn\tOutlookContact", L"Top", 0));
    EXPECT_EQ(0, inspector->object->Sinks(fake::kIidInspectorEvents));
    EXPECT_EQ(0, contact->Sinks(fake::kIidItemEvents));
    // The test still holds the deleted bar, so it can check that the button was disconnected too.
    EXPECT_EQ(0, ibar->buttons[0]->Sinks());

    o.Close(*second);
    EXPECT_TRUE(bar2->deleted);
    EXPECT_EQ(0, second->object->Sinks(fake::kIidExplorerEvents));
    // Closing the add-in comes last, because the checks above need it running to answer the
    // windows' events.
    addin.Close();
    // The plugin's own sinks are gone; open windows keep theirs until they close.
    EXPECT_EQ(0, o.explorers->Sinks(fake::kIidExplorersEvents));
    EXPECT_EQ(0, o.inspectors->Sinks(fake::kIidInspectorsEvents));
}

TEST_F(PluginTest, OutlookBeforeVersion12BarsWaitForTheFirstActivation) {
    // Must be stored before the add-in connects and the bars are made.
    rig::StoreSetting(L"AddIn\tOutlookExp", L"Visible", 0);
    Host host;
    fake::Outlook o(&host, L"11.0.5608");
    o.NewExplorer(true, false);
    AddIn addin;
    addin.Connect(o.app->disp());
    // Opened while the add-in is running. With version 11 the new window has no bar yet, and the
    // Activate event fired below is what brings it.
    auto second = o.NewExplorer(true);
    EXPECT_FALSE(second->bars->Find(L"Orvane Printer"));
    second->object->Fire(fake::kIidExplorerEvents, fake::kEvActivate, {});
    auto bar = second->bars->Find(L"Orvane Printer");
    ASSERT_TRUE(bar);
    // Hidden by the user in the stored settings: folder switches keep it hidden.
    EXPECT_EQ(VARIANT_FALSE, bar->object->Value(L"Visible").boolVal);
    // Leaving and coming back would show a bar that was visible; here the stored choice has to win
    // over the folder.
    o.SwitchFolder(*second, false);
    o.SwitchFolder(*second, true);
    EXPECT_EQ(VARIANT_FALSE, bar->object->Value(L"Visible").boolVal);
    // A second activation must find the bar already made, and not add another button to it.
    second->object->Fire(fake::kIidExplorerEvents, fake::kEvActivate, {});
    EXPECT_EQ(1u, bar->buttons.size());

    // Contact windows wait for their first activation in the same way.
    auto inspector = o.NewInspector(o.Contact({{L"FirstName", L"Ann"}}));
    EXPECT_FALSE(inspector->bars->Find(L"Orvane Printer"));
    inspector->object->Fire(fake::kIidInspectorEvents, fake::kEvActivate, {});
    EXPECT_TRUE(inspector->bars->Find(L"Orvane Printer"));
    addin.Close();
}

TEST_F(PluginTest, ExcelInDiagnosticModeAsksBeforeSending) {
    // Set before the add-in connects; the value is put back at the end.
    rig::SetDiagnosticPlugin(0x1000);
    Host host;
    fake::Excel e(&host);
    FillSheet(e, 2, 2);
    e.Select({{1, 1, 2, 2}});
    AddIn addin;
    addin.Connect(e.app->disp());
    // Cancel comes first and must send nothing; OK then sends the same selection. Each pass has
    // its own Boxes with the answer to give, so one box is expected each time.
    for (int answer : {IDCANCEL, IDOK}) {
        rig::ClearCapture();
        rig::Boxes boxes(answer);
        ClickOwnBar(*e.bars);
        auto shown = boxes.Seen();
        ASSERT_EQ(1u, shown.size());
        EXPECT_EQ(L"OrvAddIn", shown[0].caption);
        EXPECT_EQ(answer == IDOK ? 1u : 0u, rig::Lines(L"CaptureData|2|").size());
        // Looks for the message at level 4 that starts with the first cell of the data. The line
        // number before it and the rest of the text are left open, so moving code in the plugin
        // does not break the test.
        bool invoking = false;
        for (auto& l : rig::Lines(L"CapDiagMessage|.\\MSExcelPlugin.cpp|"))
            invoking |= l.find(L"|4|Invoking ORVData with '\"r1c1\"") != std::wstring::npos;
        EXPECT_EQ(answer == IDOK, invoking);
    }
    addin.Close();
    // Put back here as well, because tests outside the fixture do not run its SetUp.
    rig::SetDiagnosticPlugin(-1);
}
