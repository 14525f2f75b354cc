// Data exchange over the designer's own label and its real text object: the
// label's three lines have three formats, and the records merged into it,
// imported from a text data file and imported as grid rows take those
// formats line for line, whatever record came before them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ContactRecord.h"
#include "DataBridge.h"
#include "DocumentShell.h"
#include "Import.h"
#include "Label.h"
#include "Library.h"
#include "MergePrint.h"
#include "OrvBoxRecorder.h"
#include "OrvTest.h"
#include "Text.h"

namespace {

// What a paragraph looks like: its font's size and style, its alignment.
struct Look {
    uint32_t points, style, alignment;
    bool operator==(const Look& o) const {
        return points == o.points && style == o.style && alignment == o.alignment;
    }
};
void PrintTo(const Look& l, std::ostream* os) { *os << l.points << "pt/" << l.style << "/" << l.alignment; }

std::vector<Look> Looks(Label& label) {
    std::vector<Look> looks;
    auto* text = static_cast<TextObject*>(label.FindAddressText());
    if (!text) return looks;
    EditEngine* e = text->EditorImpl()->Engine();
    for (EditLine* l = e->FirstLine(); l; l = l->next) {
        if (l->continuation) continue;
        const EDIT_FONT& f = e->Font(l->GetLength() ? l->fonts[0] : l->lineFont).font;
        looks.push_back(Look{f.pointSize, f.style, l->alignment});
    }
    return looks;
}

// The designer around the label: prints are the looks of the label's lines
// as it is handed to the print; the grid answers Import with its rows.
class LabelDesigner : public DataDesigner {
public:
    // Data exchange's messages are the suite's boxes, as the designer's are.
    LabelDesigner(DocumentShell& shell, Label* label) : shell_(shell), data_(label) { shell_.suiteBoxes = true; }
    ShellServices& Shell() override { return shell_; }
    LibraryHost& Progress() override { return progress_; }
    GENERAL& Settings() override { return settings_; }
    DataLabel* CurrentLabel() override { return &data_; }
    bool ChooseLibraryFile() override { return false; }
    bool PrintLabel(HWND, DataLabel* label, int) override {
        printed.push_back(Looks(*static_cast<DesignerDataLabel*>(label)->Get()));
        return true;
    }
    bool ApplyFormat(Library*, const wchar_t*, DataLabel*) override { return false; }
    int ShowGrid(DWORD, const GRID_TEXTS*, HWND, const wchar_t*, const wchar_t*, DWORD*, const wchar_t*,
                 std::wstring* result) override {
        *result = gridRows;
        return SG_RESULT_IMPORT;
    }

    std::vector<std::vector<Look>> printed;
    std::wstring gridRows;

private:
    DocumentShell& shell_;
    SilentLibraryHost progress_;
    GENERAL settings_ = {};
    DesignerDataLabel data_;
};

class DataLabelFormats : public ::testing::Test {
protected:
    void SetUp() override {
        dir = orvtest::MakeTempDir(L"data-label");
        library = dir + L"labels.ovl";
        {
            Library lib(library.c_str(), LIBRARY_LABELS);
            ASSERT_TRUE(lib.Create());
            lib.Close();
        }
        RECT r = {10, 10, 600, 400};
        auto* text = static_cast<TextObject*>(label.AddObject(OBJ_ADDRESS_TEXT, &r));
        ASSERT_NE(nullptr, text);
        text->SetDeviceRect(r);
        text->Editor()->SetText(L"Name\r\nStreet\r\nCity");
        text->Recompute();
        // Line 1 large and bold, centred; lines 2 and 3 to the right, line 3
        // in italics.
        EditEngine* e = text->EditorImpl()->Engine();
        EDIT_FONT f = {};
        f.pointSize = 16;
        f.style = 1;
        e->SetSelection(0, 4);
        e->SetCharFormat(f, EDIT_MASK_SIZE | 1);
        e->SetAlignment(EDIT_ALIGN_CENTRE);
        f.style = 2;
        e->SetSelection(10, 14);
        e->SetCharFormat(f, 2);
        e->SetAlignment(EDIT_ALIGN_RIGHT);
        e->SetSelection(-1, 0);
        own = Looks(label);
        ASSERT_EQ(3u, own.size());
        ASSERT_FALSE(own[0] == own[1]);
        ASSERT_FALSE(own[1] == own[2]);
        wcscpy(designer.Settings().szLibrary, library.c_str());
    }

    // The looks of a label stored in the library.
    std::vector<Look> StoredLooks(const wchar_t* name) {
        Label stored(&shell, nullptr, false);
        Library lib(library.c_str(), LIBRARY_LABELS);
        if (!lib.Open(true) || !lib.ReadIndex() || !lib.ReadLabel(name, &stored)) return {};
        return Looks(stored);
    }

    std::wstring dir, library;
    DocumentShell shell;
    Label label{&shell, nullptr, false};
    LabelDesigner designer{shell, &label};
    std::vector<Look> own;
    OrvBoxRecorder boxes;
};

// A short record, then a long one: the long one's lines keep the label's
// formats, line for line.
TEST_F(DataLabelFormats, EveryRecordTakesTheLabelsLineFormats) {
    const std::string records = "Short\r\n\r\nLong one\r\n2 Second St\r\nThird Town\r\n\r\n";
    ImportFile file{dir + L"records.txt", DATAFILE_TEXT_ANSI};
    ASSERT_TRUE(orvtest::WriteFileBytes(file.path, records.data(), records.size()));
    std::vector<RecordItem> picks;
    ASSERT_TRUE(ListRecords(designer, file, &picks));
    ASSERT_EQ(2u, picks.size());

    // Merge printing.
    ASSERT_EQ(2, MergePrintRecords(designer, nullptr, file, picks));
    ASSERT_EQ(2u, designer.printed.size());
    EXPECT_EQ(std::vector<Look>(own.begin(), own.begin() + 1), designer.printed[0]);
    EXPECT_EQ(own, designer.printed[1]);
    EXPECT_EQ(own, Looks(label)) << "the label's own text comes back";

    // The text data import.
    ASSERT_EQ(2, ImportTextRecords(designer, nullptr, file, picks, 0));
    EXPECT_EQ(std::vector<Look>(own.begin(), own.begin() + 1), StoredLooks(L"Short"));
    EXPECT_EQ(own, StoredLooks(L"Long one"));

    // The record import: a row of one line, then one of three.
    designer.gridRows = L"1,6,8\n\"Solo\",\"\",\"\"\n\"Trio\",\"2 Elm St\",\"Oslo\"";
    std::wstring csv = L"x";
    ImportRecords(designer, nullptr, &csv, 0);
    EXPECT_EQ(std::vector<Look>(own.begin(), own.begin() + 1), StoredLooks(L"Solo"));
    std::vector<Look> trio = StoredLooks(L"Trio");
    ASSERT_GE(trio.size(), 3u);
    EXPECT_EQ(own, std::vector<Look>(trio.begin(), trio.begin() + 3));
    EXPECT_EQ(own, Looks(label));
    // Only the lines that end the two imports.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].id, IDS_IMPORT_DONE);
    EXPECT_EQ(boxes[1].id, IDS_IMPORT_DONE);
}

}  // namespace
