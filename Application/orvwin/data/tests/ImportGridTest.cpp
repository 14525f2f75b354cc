// The CSV data-file road of the record import through the real grid dialog
// (ORVGRID.DLL), worked with mouse and keyboard input on the test display:
// every line of the file is a row, and the header box only decides whether
// the first line names the columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContactRecord.h"
#include "GridDesigner.h"
#include "Import.h"
#include "OrvBoxRecorder.h"
#include "OrvTest.h"

namespace {

bool Checked(HWND dlg) { return IsDlgButtonChecked(dlg, 2010) == BST_CHECKED; }

class ImportGrid : public ::testing::Test {
protected:
    void SetUp() override {
        dir = orvtest::MakeTempDir(L"import-grid");
        library = dir + L"labels.ovl";
        Library lib(library.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Create());
        lib.Close();
        wcscpy(designer.settings.szLibrary, library.c_str());
        designer.shell.strings = {
            {IDS_COLUMN_FIRST_NAME, L"First Name"}, {IDS_COLUMN_LAST_NAME, L"Last Name"}, {IDS_COLUMN_CITY, L"City"}};
        designer.label->Add(OBJECT_KIND_ADDRESS_TEXT, L"mine");
    }

    void Import(const std::string& csv) {
        std::wstring path = dir + L"rows.csv";
        ASSERT_TRUE(orvtest::WriteFileBytes(path, csv.data(), csv.size()));
        ImportFile file{path, DATAFILE_CSV_ANSI};
        EXPECT_EQ(ImportRecords(designer, nullptr, nullptr, IMPORT_OPTION_MAPPING, &file), 1);
        ASSERT_EQ(designer.grids.size(), 1u);
    }

    // Labels of the library by name, with their city.
    std::vector<std::wstring> Labels() {
        Library lib(library.c_str(), LIBRARY_LABELS);
        std::vector<std::wstring> out;
        if (!lib.Open(true)) return out;
        for (int i = 0; i < lib.Count(); ++i) {
            if (!(lib.Entry(i)->flags & LIBENTRY_INUSE)) continue;
            ContactRecord c;
            std::wstring name = lib.Entry(i)->name;
            out.push_back(name + L" / " + (lib.ReadLabelData(name.c_str(), &c) ? c.address[CF_CITY] : L"?"));
        }
        return out;
    }

    std::wstring dir, library;
    GridDesigner designer;
    OrvBoxRecorder boxes;
};

TEST_F(ImportGrid, FileWithoutHeaderShowsItsFirstAddress) {
    designer.user = [](HWND dlg, HWND grid) {
        EXPECT_FALSE(Checked(dlg));
        EXPECT_EQ(SendMessageW(grid, GVM_GETROWCOUNT, 0, 0), 3);  // the mapping row and both lines
        EXPECT_EQ(ui::CellText(grid, 1, 1), L"Ann");
        EXPECT_EQ(ui::CellText(grid, 1, 2), L"");  // an empty value, not a quote
        EXPECT_EQ(ui::CellText(grid, 1, 3), L"Munich");
        EXPECT_EQ(ui::CellText(grid, 2, 2), L"Jones");
        // "(none)", then the label fields by id: first name 1, last name 3, city 8.
        EXPECT_TRUE(ui::ChooseFromCellList(grid, 0, 1, 2));
        EXPECT_TRUE(ui::ChooseFromCellList(grid, 0, 2, 4));
        EXPECT_TRUE(ui::ChooseFromCellList(grid, 0, 3, 9));
        EXPECT_TRUE(ui::ClickCellPair(grid, 1, 0, 2, 0, VK_SHIFT,
                                      [&] { return ui::CellSelected(grid, 1, 1) && ui::CellSelected(grid, 2, 1); }));
        EXPECT_TRUE(CloseBy(dlg, 1003));
    };
    Import("Ann,,Munich\r\nBob,Jones,Berlin\r\n");
    EXPECT_EQ(designer.grids[0].flags, 0x118u);
    EXPECT_EQ(Labels(), (std::vector<std::wstring>{L"Ann / Munich", L"Bob Jones / Berlin"}));
    // Only the line that ends the import: how many labels went.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, IDS_IMPORT_DONE);
    EXPECT_EQ(designer.label->Text(0), L"mine");
}

TEST_F(ImportGrid, HeaderBoxOnlyDecidesWhetherTheFirstLineNamesTheColumns) {
    designer.user = [](HWND dlg, HWND grid) {
        EXPECT_TRUE(Checked(dlg));
        EXPECT_EQ(ui::CellText(grid, 0, 1), L"First Name");
        EXPECT_EQ(ui::CellText(grid, 1, 1), L"First Name");  // mapped by the header
        EXPECT_EQ(ui::CellText(grid, 1, 3), L"City");
        EXPECT_EQ(ui::CellText(grid, 2, 1), L"Ann");
        // Unticked, the first line is data row 1; ticked again, it is the
        // header once more and Ann stays the first data row.
        EXPECT_TRUE(ui::ClickItemAndWait(dlg, 2010, [&] { return !Checked(dlg); }));
        EXPECT_EQ(ui::CellText(grid, 1, 1), L"First Name");
        EXPECT_EQ(ui::CellText(grid, 1, 0), L"1");
        EXPECT_EQ(ui::CellText(grid, 2, 1), L"Ann");
        EXPECT_TRUE(ui::ClickItemAndWait(dlg, 2010, [&] { return Checked(dlg); }));
        EXPECT_EQ(ui::CellText(grid, 0, 1), L"First Name");
        EXPECT_EQ(ui::CellText(grid, 2, 1), L"Ann");
        EXPECT_EQ(ui::CellText(grid, 3, 1), L"Bob");
        EXPECT_TRUE(ui::ClickCellAndWait(grid, 2, 0, [&] { return ui::CellSelected(grid, 2, 1); }));
        EXPECT_TRUE(CloseBy(dlg, 1003));
    };
    Import("First Name,Last Name,City\r\nAnn,Smith,Munich\r\nBob,Jones,Berlin\r\n");
    EXPECT_EQ(designer.grids[0].flags, 0x11Au);
    EXPECT_EQ(Labels(), (std::vector<std::wstring>{L"Ann Smith / Munich"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, IDS_IMPORT_DONE);
}

}  // namespace
