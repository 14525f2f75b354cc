// Import from a real SQLite database through the ODBC driver manager and the
// real grid dialog (ORVGRID.DLL), worked with mouse and keyboard input on the
// test display; the rows arrive as labels in a real library.
#include <gtest/gtest.h>

#include "ContactRecord.h"
#include "DataRecorder.h"
#include "Import.h"
#include "ImportFilters.h"
#include "OrvBoxRecorder.h"
#include "OrvTest.h"
#include "GridDesigner.h"

namespace {

// An unset variable comes back as an empty string, because a string must not be built from the
// null that getenv then returns.
std::wstring Env(const char* name) {
    const char* v = getenv(name);
    return v ? orvtest::Widen(v) : std::wstring();
}

TEST(ImportOdbc, PickedRowsOfATableBecomeLabels) {
    std::wstring db = Env("ORVGRID_DB");
    ASSERT_FALSE(db.empty()) << "ORVGRID_DB is not set";
    std::wstring dir = orvtest::MakeTempDir(L"import-odbc");
    std::wstring library = dir + L"labels.ovl";
    {
        Library lib(library.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Create());
        lib.Close();
    }
    GridDesigner designer;
    OrvBoxRecorder boxes;
    wcscpy(designer.settings.szLibrary, library.c_str());
    // These captions equal the table's column names, which the mapping by name in the grid depends
    // on.
    designer.shell.strings = {{IDS_COLUMN_FIRST_NAME, L"Name"},
                              {IDS_COLUMN_COMPANY, L"Company"},
                              {IDS_COLUMN_CITY, L"City"},
                              {IDS_COLUMN_POSTAL_CODE, L"Zip"}};
    designer.label->Add(OBJECT_KIND_ADDRESS_TEXT, L"mine");
    designer.user = [](HWND dlg, HWND grid) {
        HWND tables = GetDlgItem(dlg, 2011);
        EXPECT_TRUE(ui::ChooseFromCombo(tables, 3));  // sorted: a_b, axb, empty_table, people
        // Five rows are two above the data (the column names, then the mapping row 1 checked
        // below) and data rows 2 to 4. The wait is needed because the table's rows may arrive
        // after the choice.
        EXPECT_TRUE(ui::WaitFor([&] { return SendMessageW(grid, GVM_GETROWCOUNT, 0, 0) == 5; }));
        // The columns arrive mapped by their names.
        EXPECT_EQ(ui::CellText(grid, 1, 1), L"Name");
        EXPECT_EQ(ui::CellText(grid, 1, 4), L"Zip");
        // Clicks in column 0 select whole rows. Row 3 is never clicked itself, so its selection
        // shows that Shift took the range.
        EXPECT_TRUE(ui::ClickCellPair(grid, 2, 0, 4, 0, VK_SHIFT, [&] {
            return ui::CellSelected(grid, 2, 1) && ui::CellSelected(grid, 3, 1) && ui::CellSelected(grid, 4, 1);
        }));
        // A click on a disabled button is lost, so the click waits until the selection has enabled
        // it.
        EXPECT_TRUE(ui::WaitFor([&] { return IsWindowEnabled(GetDlgItem(dlg, 1003)) != FALSE; }));
        ui::ClickItem(dlg, 1003);
    };
    // With IMPORT_OPTION_ODBC this argument is a connection string, where the other imports pass
    // the rows' text.
    std::wstring source = L"DRIVER={SQLite3 (*.db)};Database=" + db + L";NoCreat=1";
    EXPECT_EQ(ImportRecords(designer, nullptr, &source, IMPORT_OPTION_ODBC), 1);
    ASSERT_EQ(designer.grids.size(), 1u);
    // This is the 0x118 of a file without a header plus 0x200.
    EXPECT_EQ(designer.grids[0].flags, 0x318u);

    Library lib(library.c_str(), LIBRARY_LABELS);
    ASSERT_TRUE(lib.Open(true));
    std::vector<std::wstring> names;
    // The index can hold entries that are not in use, and Count() includes them.
    for (int i = 0; i < lib.Count(); ++i)
        if (lib.Entry(i)->flags & LIBENTRY_INUSE) names.push_back(lib.Entry(i)->name);
    // A company follows the name in parentheses, and Bob Jones shows the form without one. The
    // comma and quotes in the first company would break the cell if they were not escaped on the
    // way from the grid.
    EXPECT_EQ(names,
              (std::vector<std::wstring>{L"Ann Smith (Acme, \"Tools\")", L"Bob Jones", L"Carl Kent (Kent & Co)"}));
    ContactRecord c;
    ASSERT_TRUE(lib.ReadLabelData(L"Bob Jones", &c));
    EXPECT_STREQ(c.address[CF_CITY], L"Shelbyville");
    EXPECT_STREQ(c.address[CF_ZIP], L"54321");
    // Only the line that ends the import: how many labels went.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, IDS_IMPORT_DONE);
    EXPECT_EQ(designer.label->Text(0), L"mine");
}

}  // namespace

namespace {

TEST(ImportOdbc, InstalledDriversBecomeFileKinds) {
    BSTR list = nullptr;
    ASSERT_EQ(GetODBCDrivers(&list), 0);
    // The five fixed kinds take positions 1 to 5, so driver line i is position 6 + i below.
    const std::wstring kinds[5] = {L"A|*.a|", L"B|*.b|", L"C|*.c|", L"D|*.d|", L"E|*.e|"};
    ImportFilters f = BuildImportFilters(kinds, 5, list, nullptr);
    // The filters are still used after this, so they must not point into the list.
    SysFreeString(list);
    // The length is given because the text holds a null: 14 characters, the null and 4 more make
    // 19. Without it the string would end at the null and the pattern would go unchecked.
    EXPECT_NE(f.text.find(std::wstring(L"SQLite3 (*.db)\0*.db", 19)), std::wstring::npos);
    int position = 0;
    for (size_t i = 0; i < f.driverLines.size(); ++i)
        if (f.driverLines[i].find(L"SQLite3") != std::wstring::npos) position = static_cast<int>(6 + i);
    // Position 0 means that no driver line matched.
    ASSERT_GT(position, 0);
    std::wstring driver;
    EXPECT_EQ(ChosenImportKind(f, position, &driver), static_cast<uint32_t>(IMPORT_KIND_ODBC));
    // The name comes back in braces, the form that DRIVER= takes in the connection string above.
    EXPECT_EQ(driver, L"{SQLite3 (*.db)}");
}

}  // namespace
