// Record import, merge printing and export over real library files and data
// files, with a recording designer standing in for the grid dialog's user and
// the print path.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ContactRecord.h"
#include "DataRecorder.h"
#include "Export.h"
#include "Import.h"
#include "ImportFilters.h"
#include "MergePrint.h"
#include "LabelFixture.h"
#include "OrvBoxRecorder.h"
#include "OrvHandle.h"
#include "OrvRecord.h"
#include "OrvStorage.h"
#include "OrvStrings.h"
#include "OrvTest.h"

namespace {

std::string N(const std::wstring& s) { return orvtest::Narrow(s); }

using Rows = std::vector<std::vector<std::wstring>>;

// The rows of CSV text (the grid's, or its answer) as the one reader reads them.
Rows RowsOf(const std::wstring& text) {
    Rows rows;
    for (const datafile::Record& r : datafile::ReadCsvText(text, L',', 0)) rows.push_back(r.values);
    return rows;
}

// The boxes' texts as the designer shows them in English.
class EnglishTexts {
public:
    EnglishTexts()
        : module_(LoadLibraryExW(L"ORV32ENU.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE)),
          old_(module_ ? SetResourceModule(module_) : nullptr) {}
    ~EnglishTexts() {
        if (!module_) return;
        SetResourceModule(old_);
        FreeLibrary(module_);
    }
    EnglishTexts(const EnglishTexts&) = delete;
    EnglishTexts& operator=(const EnglishTexts&) = delete;

private:
    HMODULE module_;
    HINSTANCE old_;
};

class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = orvtest::MakeTempDir(L"import");
        library = dir + L"labels.ovl";
        {
            Library lib(library.c_str(), LIBRARY_LABELS);
            ASSERT_TRUE(lib.Create());
            ASSERT_TRUE(lib.ReadIndex());
            ASSERT_TRUE(lib.SetCategoryName(0, L"Customers"));
            ASSERT_TRUE(lib.SetCategoryName(2, L"Say \"hi\""));
            lib.Close();
        }
        wcscpy(designer.settings.szLibrary, library.c_str());
        wcscpy(designer.settings.szPhoneLabel[0], L"Business");
        wcscpy(designer.settings.szOtherName[0], L"E-mail");
        for (int id = IDS_COLUMN_TITLE; id <= IDS_COLUMN_COUNTRY; ++id)
            designer.shell.strings[id] = L"F" + std::to_wstring(id - IDS_COLUMN_TITLE);
        designer.shell.strings[3] = L"unused";
        designer.shell.strings[IDS_PROGRESS_IMPORTING_ITEM] = L"Importing %1";
        designer.shell.strings[IDS_RECORD_NUMBER] = L"Record %1!d!";
        label = designer.label.get();
        CopyTextField(label->Header().szName, LIBRARY_NAME_CHARS, L"Mine");
        label->Header().dwCategories = 0x8;
        label->Add(OBJECT_KIND_ADDRESS_TEXT, L"my own text");
        label->SwapContact(std::make_unique<ContactRecord>());
        label->Contact()->SetField(CF_LAST_NAME, L"Own");
    }

    // Cancels the grid, noting how many boxes were shown before it.
    void CancelGridAfter(size_t* boxesBefore) {
        designer.gridAnswer = [this, boxesBefore](const RecorderDesigner::Grid&, DWORD*, std::wstring*) {
            *boxesBefore = boxes.size();
            return SG_RESULT_CANCEL;
        };
    }

    // Answers the grid with a button and the rows it returns.
    void Answer(int button, const std::wstring& result, DWORD mask = 0) {
        designer.gridAnswer = [=](const RecorderDesigner::Grid&, DWORD* m, std::wstring* r) {
            *r = result;
            *m = mask;
            return button;
        };
    }

    // In-use label names of the library, in index order.
    std::vector<std::wstring> Names() {
        Library lib(library.c_str(), LIBRARY_LABELS);
        std::vector<std::wstring> names;
        if (!lib.Open(true)) return names;
        for (int i = 0; i < lib.Count(); ++i)
            if (lib.Entry(i)->flags & LIBENTRY_INUSE) names.push_back(lib.Entry(i)->name);
        return names;
    }

    std::wstring Field(const wchar_t* name, int field) {
        Library lib(library.c_str(), LIBRARY_LABELS);
        ContactRecord c;
        if (!lib.Open(true) || !lib.ReadLabelData(name, &c)) return L"<none>";
        return field < 16 ? c.address[field] : field < 20 ? c.phone[field - 16][PHONE_NUMBER] : c.other[field - 20];
    }

    void ExpectLabelRestored() {
        EXPECT_EQ(std::wstring(label->Header().szName), L"Mine");
        EXPECT_EQ(label->Header().dwCategories, 0x8u);
        EXPECT_EQ(label->Text(0), L"my own text");
        ASSERT_TRUE(label->Contact());
        EXPECT_STREQ(label->Contact()->address[CF_LAST_NAME], L"Own");
        EXPECT_TRUE(label->onScreen);
    }

    std::wstring dir, library;
    RecorderDesigner designer;
    RecorderLabel* label = nullptr;
    OrvBoxRecorder boxes;
};

TEST_F(ImportTest, RowsBecomeLabelsAsTheGridMapsThem) {
    std::wstring csv = L"Options=2\r\nLast,First,Mail\r\nSmith,Ann,a@x\r\n\"";
    Answer(SG_RESULT_IMPORT, L"\"3\",\"-1\",\"25\",\"1\"\n\"Smith\",\"skip\",\"also\",\"Ann\"\n\"Jones\",,,\"Bob\"",
           0x5);
    std::wstring text = L"Last,First\r\nSmith,Ann\r\n\"";
    EnglishTexts english;
    EXPECT_EQ(ImportRecords(designer, nullptr, &text, IMPORT_OPTION_HEADER), 1);
    ASSERT_EQ(designer.grids.size(), 1u);
    const auto& grid = designer.grids[0];
    EXPECT_EQ(grid.flags, 0x11Au);
    // The DDE argument's final line break and closing quote are cut; the
    // rows reach the grid as the reader read them.
    EXPECT_EQ(grid.source, L"\"Last\",\"First\"\n\"Smith\",\"Ann\"");
    EXPECT_EQ(grid.categories, L"\"Customers\",,\"Say \"\"hi\"\"\",,,,,,,,,,\n");
    EXPECT_EQ(grid.fields.substr(0, 20), L"0,\"F0\",1,\"F1\",2,\"F2\"");
    EXPECT_NE(grid.fields.find(L"12,\"Business\",13,\"\","), std::wstring::npos);
    EXPECT_EQ(grid.fields.substr(grid.fields.size() - 12), L"19,\"\",20,\"\",");

    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Ann Smith", L"Bob Jones"}));
    EXPECT_EQ(Field(L"Ann Smith", CF_LAST_NAME), L"Smith");
    EXPECT_EQ(Field(L"Ann Smith", CF_FIRST_NAME), L"Ann");
    EXPECT_EQ(Field(L"Ann Smith", CF_TITLE), L"");
    {
        Library lib(library.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Open(true));
        EXPECT_EQ(lib.Entry(lib.FindLabel(L"Bob Jones"))->categories, 0x5u);
    }
    bool logged = false;
    for (const auto& l : designer.shell.log)
        logged = logged || l.text == L"Import field 2 index is out of range (index == 25)";
    EXPECT_TRUE(logged);
    EXPECT_EQ(designer.progress.texts, (std::vector<std::wstring>{L"Importing Ann Smith", L"Importing Bob Jones"}));
    EXPECT_TRUE(designer.prints.empty());
    // The import ends with one line of how many labels went.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, IDS_IMPORT_DONE);
    EXPECT_EQ(N(boxes[0].text), N(L"Labels imported into " + library + L": 2"));
    ExpectLabelRestored();
    (void)csv;
}

TEST_F(ImportTest, OutlookColumnsAndCapacities) {
    std::wstring row =
        L"\"Mr\",\"Ann\",\"Q\",\"Smith\",\"Boss\",\"Acme\",\"1 Main St\",\"\",\"Springfield\",\"IL\","
        L"\"62704\",\"USA\",\"" +
        std::wstring(40, L'5') + L"\",\"\",\"\",\"\",\"ann@acme.com\"";
    std::wstring name(100, L'n');
    Answer(SG_RESULT_IMPORT,
           L"0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\n" + row + L"\n\"\",\"" + name + L"\",\"say \"\"x\"\" now\"");
    std::wstring text = L"0,1,2\r\nx";
    EnglishTexts english;
    ImportRecords(designer, nullptr, &text, IMPORT_OPTION_MAPPING);
    EXPECT_EQ(designer.grids[0].flags, 0x11Cu);
    std::vector<std::wstring> names = Names();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], L"Ann Smith (Acme)");
    EXPECT_EQ(Field(L"Ann Smith (Acme)", 20), L"ann@acme.com");  // other-data field 0
    // The stored width stays; the cut is told once, with the row it met,
    // before the count.
    EXPECT_EQ(Field(L"Ann Smith (Acme)", 16), std::wstring(31, L'5'));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].id, IDS_FIELD_VALUES_CUT);
    EXPECT_NE(boxes[0].text.find(L"31 for phone numbers"), std::wstring::npos) << N(boxes[0].text);
    // Both rows: the phone of the first, the 100-character first name of
    // the second (an address field holds 79).
    EXPECT_NE(boxes[0].text.find(L"Rows: 2: \"Ann Smith (Acme)\", \"nnn"), std::wstring::npos) << N(boxes[0].text);
    EXPECT_EQ(boxes[1].id, IDS_IMPORT_DONE);
    EXPECT_EQ(Field(names[1].c_str(), CF_FIRST_NAME), std::wstring(79, L'n'));
    EXPECT_EQ(Field(names[1].c_str(), CF_MIDDLE_NAME), L"say \"x\" now");
}

TEST_F(ImportTest, LineBreaksInsideQuotesStayInTheCell) {
    Answer(SG_RESULT_IMPORT, L"5,3\r\n\"Acme\r\nWest\",\"Smith\"\r\n\"Beta\",\"Jones\"\r\n");
    std::wstring text = L"a\r\nb";
    ImportRecords(designer, nullptr, &text, 0);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Smith (Acme\r\nWest)", L"Jones (Beta)"}));
}

TEST_F(ImportTest, NamesAlreadyStoredGetANumber) {
    Answer(SG_RESULT_IMPORT,
           L"5\n\"Smith\"\n\"smith\"\n\"" + std::wstring(50, L'L') + L"\"\n\"" + std::wstring(50, L'L') + L"\"");
    std::wstring text = L"x";
    ImportRecords(designer, nullptr, &text, 0);
    ImportRecords(designer, nullptr, &text, 0);
    std::vector<std::wstring> names = Names();
    std::wstring l50(50, L'L'), l46(46, L'L');
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Smith", L"smith (1)", l50, l46 + L" (1)", L"Smith (2)", L"smith (3)",
                                                l46 + L" (2)", l46 + L" (3)"}));
}

TEST_F(ImportTest, AllNameVariantsTakenOverwritesNothing) {
    std::wstring rows = L"5";
    for (int i = 0; i < 99; ++i) rows += L"\n\"Twin\"";
    Answer(SG_RESULT_IMPORT, rows);
    std::wstring text = L"x";
    ImportRecords(designer, nullptr, &text, 0);
    ASSERT_EQ(Names().size(), 99u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, IDS_IMPORT_DONE);
    boxes.clear();
    EnglishTexts english;
    // A row with no name is not stored either; the rows left out are
    // reported once at the end, with their names.
    Answer(SG_RESULT_IMPORT, L"5,10\n\"Twin\",\"99999\"\n\"\",\"\"\n\"Kept\",\"1\"");
    ImportRecords(designer, nullptr, &text, 0);
    EXPECT_EQ(Names().size(), 100u);
    EXPECT_EQ(Names().back(), L"Kept");
    for (const wchar_t* name : {L"Twin", L"Twin (1)", L"Twin (98)"}) EXPECT_EQ(Field(name, CF_ZIP), L"");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].id, IDS_ROWS_NOT_STORED);
    EXPECT_NE(boxes[0].text.find(L"2: \"Twin\", \"\""), std::wstring::npos) << N(boxes[0].text);
    EXPECT_EQ(N(boxes[1].text), N(L"Labels imported into " + library + L": 1"));
    ExpectLabelRestored();
}

TEST_F(ImportTest, CheckpointsEvery300LinesAndCancelKeepsTheCommitted) {
    std::wstring rows = L"3";
    for (int i = 1; i <= 650; ++i) rows += L"\n\"Row" + std::to_wstring(i) + L"\"";
    Answer(SG_RESULT_IMPORT, rows);
    std::wstring text;
    for (int i = 0; i <= 650; ++i) text += L"r\r\n";
    designer.progress.cancelAt = 500;  // Cancel while the 500th row is imported
    EnglishTexts english;
    ImportRecords(designer, nullptr, &text, 0);
    std::vector<std::wstring> names = Names();
    ASSERT_EQ(names.size(), 299u);
    EXPECT_EQ(names.front(), L"Row1");
    EXPECT_EQ(names.back(), L"Row299");
    // The message says what stayed, as the library reads back.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, IDS_IMPORT_CANCELLED);
    EXPECT_EQ(N(boxes[0].text), N(L"The import was cancelled. Labels kept in " + library + L": 299"));
    EXPECT_EQ(designer.progress.titles, (std::vector<int>{2100}));
    ExpectLabelRestored();

    // Cancel at the last row: the second commit, after line 600, kept rows 1 to 599.
    designer.progress.cancelAt = 650;
    designer.progress.cancelChecks = 0;
    boxes.clear();
    ImportRecords(designer, nullptr, &text, 0);
    names = Names();
    ASSERT_EQ(names.size(), 299u + 599u);
    EXPECT_EQ(names[299], L"Row1 (1)");  // the names of the first run were taken
    EXPECT_EQ(names.back(), L"Row599");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(N(boxes[0].text), N(L"The import was cancelled. Labels kept in " + library + L": 599"));
}

TEST_F(ImportTest, PrintOnlyWritesNothing) {
    Answer(SG_RESULT_PRINT, L"1,3\n\"Ann\",\"Smith\"\n\"Bob\",\"Jones\"");
    std::wstring text = L"x";
    ImportRecords(designer, nullptr, &text, 0);
    EXPECT_TRUE(Names().empty());
    ASSERT_EQ(designer.prints.size(), 2u);
    EXPECT_EQ(designer.prints[0].name, L"Ann Smith");
    EXPECT_EQ(designer.prints[0].text, L"Ann Smith");
    EXPECT_EQ(designer.prints[1].address[CF_LAST_NAME], L"Jones");
    ExpectLabelRestored();

    Answer(SG_RESULT_IMPORTPRINT, L"1,3\n\"Ann\",\"Smith\"");
    ImportRecords(designer, nullptr, &text, 0);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Ann Smith"}));
    EXPECT_EQ(designer.prints.size(), 3u);
}

// A run that only prints, cancelled after its first label, says that the
// printing was cancelled: it kept no label, and says of none.
TEST_F(ImportTest, ACancelledPrintSaysThePrintingWasCancelled) {
    Answer(SG_RESULT_PRINT, L"1,3\n\"Ann\",\"Smith\"\n\"Bob\",\"Jones\"\n\"Cy\",\"Young\"");
    std::wstring text = L"x";
    designer.progress.cancelAt = 1;
    EnglishTexts english;
    ImportRecords(designer, nullptr, &text, 0);
    EXPECT_EQ(designer.prints.size(), 1u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, IDS_PRINT_CANCELLED);
    EXPECT_TRUE(Names().empty());
    ExpectLabelRestored();
}

TEST_F(ImportTest, NothingHappensWithoutALibraryOrAfterCancel) {
    std::wstring text = L"a,b";
    Answer(SG_RESULT_CANCEL, L"1\n\"x\"");
    EXPECT_EQ(ImportRecords(designer, nullptr, &text, 0), 1);
    EXPECT_TRUE(Names().empty());
    Answer(SG_RESULT_DBERROR, L"1\n\"x\"");
    EXPECT_EQ(ImportRecords(designer, nullptr, &text, IMPORT_OPTION_ODBC), 1);
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(designer.grids.back().flags, 0x318u);
    ExpectLabelRestored();

    designer.settings.szLibrary[0] = 0;
    EXPECT_EQ(ImportRecords(designer, nullptr, &text, 0), 0);
    EXPECT_EQ(designer.chooseLibraryCalls, 1);
    EXPECT_EQ(designer.grids.size(), 2u);
}

// A client's text without a final line break keeps its last character: a
// quote there is a quotation mark inside a value, asked about, and the grid
// shows it in its cell. After a final line break it is the argument's
// closing quote, cut.
TEST_F(ImportTest, ASentTextKeepsItsLastQuote) {
    std::wstring text = L"a,b\r\nc,d\"";
    ImportRecords(designer, nullptr, &text, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, IDS_ASK_SENT_QUOTE);
    EXPECT_EQ(RowsOf(designer.grids.back().source), (Rows{{L"a", L"b"}, {L"c", L"d\""}}));

    // Lines ended by CR alone: the argument's closing quote after the last
    // one is cut as after CR LF or LF.
    boxes.clear();
    text = L"a,b\rc,d\r\"";
    ImportRecords(designer, nullptr, &text, 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(RowsOf(designer.grids.back().source), (Rows{{L"a", L"b"}, {L"c", L"d"}}));
}

// The grid gets every record of a data file; a first record that names
// label fields arrives as the header row, which the grid maps.
TEST_F(ImportTest, DataFileReachesTheGridWhole) {
    designer.shell.strings[IDS_COLUMN_FIRST_NAME] = L"First";
    designer.shell.strings[IDS_COLUMN_LAST_NAME] = L"LAST";
    designer.gridAnswer = [](const RecorderDesigner::Grid&, DWORD*, std::wstring*) { return SG_RESULT_CANCEL; };
    struct Case {
        const char* what;
        std::string csv;
        DWORD flags;
        std::wstring source;
    } cases[] = {
        {"a header, and a column empty in every record left out",
         "Last,,IGNORED,first\r\nSmith,,x,Ann\r\nJones,,\"y \"\"z\"\"\",Bob\r\n", 0x11A,
         L"\"Last\",\"IGNORED\",\"first\"\n\"Smith\",\"x\",\"Ann\"\n\"Jones\",\"y \"\"z\"\"\",\"Bob\""},
        {"no header: the first address is a row; an empty value is nothing", "Smith,Ann\nJones,\n", 0x118,
         L"\"Smith\",\"Ann\"\n\"Jones\","},
        {"a quoted value over two lines is one value", "Ann,\"1 Main St\r\nApt 4\"\r\nBob,x\r\n", 0x118,
         L"\"Ann\",\"1 Main St\r\nApt 4\"\n\"Bob\",\"x\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(orvtest::WriteFileBytes(dir + L"in.csv", c.csv.data(), c.csv.size()));
        ImportFile file{dir + L"in.csv", DATAFILE_CSV_ANSI};
        EXPECT_EQ(ImportRecords(designer, nullptr, nullptr, IMPORT_OPTION_MAPPING, &file), 1);
        EXPECT_EQ(designer.grids.back().flags, c.flags);
        EXPECT_EQ(designer.grids.back().source, c.source);
    }
    // Only the value over two lines is told of (lines 1-2).
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, IDS_DATA_LINES_JOINED);
}

// Problems the reader meets are put to the user before the grid opens; No
// imports nothing, Yes shows the rows as they were read.
TEST_F(ImportTest, DataFileProblemsAskBeforeTheGrid) {
    HMODULE lang = LoadLibraryExW((orvtest::ProgramDir() + L"ORV32ENU.DLL").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(lang);
    HINSTANCE before = SetResourceModule(lang);
    Answer(SG_RESULT_IMPORT, L"1,3\n\"Ann\",\"Smith\"");
    struct Case {
        const char* what;
        uint32_t type;
        std::string bytes;
        int id;
        std::wstring line;
    } cases[] = {
        {"an unbalanced quote", DATAFILE_CSV_ANSI, "Ann,Smith\r\nBob,\"Jones,Main St\r\nCy,Young\r\n", 2125,
         L"Line 2 "},
        {"cp1252 read as UTF-8", DATAFILE_CSV_UTF8, "Ann,Smith\r\nCy,Young\r\nZo\xEB,M\xFCller\r\n", 2126, L"Line 3 "},
        // ANSI was chosen: the mark decided, and the box says so.
        {"cp1252 behind a UTF-8 mark, chosen as ANSI", DATAFILE_CSV_ANSI,
         "\xEF\xBB\xBF" "Ann,Smith\r\nZo\xEB,M\xFCller\r\n", 2156, L"The file "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring path = dir + L"bad.csv";
        ASSERT_TRUE(orvtest::WriteFileBytes(path, c.bytes.data(), c.bytes.size()));
        ImportFile file{path, c.type};
        size_t grids = designer.grids.size();
        boxes.clear();
        boxes.SetAnswer(IDNO);
        EXPECT_EQ(ImportRecords(designer, nullptr, nullptr, 0, &file), 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].id, c.id);
        EXPECT_EQ(boxes[0].style & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
        EXPECT_EQ(boxes[0].text.substr(0, c.line.size()), c.line) << N(boxes[0].text);
        EXPECT_NE(boxes[0].text.find(path), std::wstring::npos);
        EXPECT_EQ(designer.grids.size(), grids);
        EXPECT_TRUE(Names().empty());

        boxes.SetAnswer(IDYES);
        EXPECT_EQ(ImportRecords(designer, nullptr, nullptr, 0, &file), 1);
        EXPECT_EQ(designer.grids.size(), grids + 1);
        EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Ann Smith"}));
        Library lib(library.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Open(false));
        EXPECT_TRUE(lib.DeleteLabel(L"Ann Smith", -1, true));
        lib.Close();
    }
    ExpectLabelRestored();
    SetResourceModule(before);
    FreeLibrary(lang);
}

// Lines with more values than a label takes keep their first values; the
// rows after them are shown too, and the user is told once which lines
// they were, before the grid opens.
TEST_F(ImportTest, DataFileLinesWithTooManyValuesAreToldOnce) {
    EnglishTexts english;
    designer.gridAnswer = [](const RecorderDesigner::Grid&, DWORD*, std::wstring*) { return SG_RESULT_CANCEL; };
    std::string many;
    for (int i = 0; i < 25; ++i) many += (i ? "," : "") + std::string(i == 0 ? "Bob" : "v") + std::to_string(i);
    const std::string csv = "Ann,Smith\r\n" + many + "\r\nCy,Young\r\n" + many + "\r\nDee,Lane\r\n";
    ASSERT_TRUE(orvtest::WriteFileBytes(dir + L"wide.csv", csv.data(), csv.size()));
    ImportFile file{dir + L"wide.csv", DATAFILE_CSV_ANSI};
    EXPECT_EQ(ImportRecords(designer, nullptr, nullptr, 0, &file), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, IDS_DATA_LINES_CUT);
    EXPECT_NE(boxes[0].text.find(L"22"), std::wstring::npos) << N(boxes[0].text);
    EXPECT_NE(boxes[0].text.find(L": 2, 4"), std::wstring::npos) << N(boxes[0].text);
    EXPECT_NE(boxes[0].text.find(file.path), std::wstring::npos) << N(boxes[0].text);
    ASSERT_EQ(designer.grids.size(), 1u);
    // Each row's first and last value (a label takes 21 fields).
    std::vector<std::wstring> rows;
    for (const auto& cells : RowsOf(designer.grids[0].source)) rows.push_back(cells.front() + L" " + cells.back());
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"Ann ", L"Bob0 v21", L"Cy ", L"Bob0 v21", L"Dee "}));
    ExpectLabelRestored();
}

// A file chosen as ANSI whose text is UTF-8 is asked about before the grid
// opens: Yes reads it as UTF-8, No as the ANSI file it was chosen as.
TEST_F(ImportTest, AnAnsiFileWhoseTextIsUtf8IsAskedAbout) {
    EnglishTexts english;
    designer.gridAnswer = [](const RecorderDesigner::Grid&, DWORD*, std::wstring*) { return SG_RESULT_CANCEL; };
    const std::string utf8 = "Zo\xC3\xAB,M\xC3\xBCller\r\nAnn,Smith\r\n";
    ASSERT_TRUE(orvtest::WriteFileBytes(dir + L"utf8.csv", utf8.data(), utf8.size()));
    ImportFile file{dir + L"utf8.csv", DATAFILE_CSV_ANSI};
    const struct {
        int answer;
        std::wstring first;
    } cases[] = {
        {IDYES, L"\"Zo\u00EB\",\"M\u00FCller\""},
        {IDNO, L"\"Zo\u00C3\u00AB\",\"M\u00C3\u00BCller\""},
    };
    for (const auto& c : cases) {
        boxes.clear();
        boxes.SetAnswer(c.answer);
        EXPECT_EQ(ImportRecords(designer, nullptr, nullptr, 0, &file), 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].id, IDS_ASK_READ_AS_UTF8);
        EXPECT_EQ(boxes[0].style & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
        EXPECT_NE(boxes[0].text.find(file.path), std::wstring::npos) << N(boxes[0].text);
        const std::wstring& source = designer.grids.back().source;
        EXPECT_EQ(source.substr(0, source.find(L'\n')), c.first) << N(source);
    }
    // Read again as UTF-8, the reading tells what it met itself: 50 letters
    // of two bytes each fit a field, and nothing is said to be cut.
    const std::string letters = "Name,Note\r\nAnn," + [] {
        std::string e;
        for (int i = 0; i < 50; ++i) e += "\xC3\xA9";
        return e;
    }() + "\r\n";
    ASSERT_TRUE(orvtest::WriteFileBytes(dir + L"letters.csv", letters.data(), letters.size()));
    ImportFile lettersFile{dir + L"letters.csv", DATAFILE_CSV_ANSI};
    boxes.clear();
    boxes.SetAnswer(IDYES);
    EXPECT_EQ(ImportRecords(designer, nullptr, nullptr, 0, &lettersFile), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, IDS_ASK_READ_AS_UTF8);
    EXPECT_EQ(designer.grids.back().source, L"\"Name\",\"Note\"\n\"Ann\",\"" + std::wstring(50, L'\u00E9') + L"\"");
    // Text that is not UTF-8, or only ASCII, is not asked about.
    for (const std::string& bytes : {std::string("Zo\xEB,M\xFCller\r\n"), std::string("Ann,Smith\r\n")}) {
        boxes.clear();
        ASSERT_TRUE(orvtest::WriteFileBytes(dir + L"ansi.csv", bytes.data(), bytes.size()));
        ImportFile ansi{dir + L"ansi.csv", DATAFILE_CSV_ANSI};
        EXPECT_EQ(ImportRecords(designer, nullptr, nullptr, 0, &ansi), 1);
        EXPECT_TRUE(boxes.empty());
    }
}

// A quote closed lines later joins the rows between into one record: the
// user is told which lines, before the grid shows the rows, and of the value
// cut at a field's size.
TEST_F(ImportTest, RowsJoinedByAStrayQuoteAreToldBeforeTheGrid) {
    EnglishTexts english;
    size_t boxesAtGrid = 0;
    CancelGridAfter(&boxesAtGrid);
    const std::string csv =
        "Ann,Oslo\r\nSmith,\"Apt 5,Town\r\nBob,Rome\r\nCy,Bern\r\nJones,TV 27\",Oslo\r\nDee,Gent\r\n";
    ASSERT_TRUE(orvtest::WriteFileBytes(dir + L"stray.csv", csv.data(), csv.size()));
    ImportFile file{dir + L"stray.csv", DATAFILE_CSV_ANSI};
    EXPECT_EQ(ImportRecords(designer, nullptr, nullptr, 0, &file), 1);
    ASSERT_EQ(designer.grids.size(), 1u);
    EXPECT_EQ(RowsOf(designer.grids[0].source).size(), 3u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxesAtGrid, 1u);
    EXPECT_EQ(boxes[0].id, IDS_DATA_LINES_JOINED);
    EXPECT_NE(boxes[0].text.find(file.path), std::wstring::npos) << N(boxes[0].text);
    EXPECT_NE(boxes[0].text.find(L"The lines: 2-5"), std::wstring::npos) << N(boxes[0].text);

    // Joined past a field's size: the cut is told too.
    const std::string longer = "Ann,Oslo\r\nSmith,\"" + std::string(70, 'a') + "\r\n" + std::string(20, 'b') + "\"\r\n";
    ASSERT_TRUE(orvtest::WriteFileBytes(file.path, longer.data(), longer.size()));
    boxes.clear();
    EXPECT_EQ(ImportRecords(designer, nullptr, nullptr, 0, &file), 1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].id, IDS_DATA_LINES_JOINED);
    EXPECT_EQ(boxes[1].id, IDS_DATA_VALUES_CUT);
    EXPECT_NE(boxes[1].text.find(L"lines: 2"), std::wstring::npos) << N(boxes[1].text);
    EXPECT_EQ(designer.grids.size(), 2u);
    ExpectLabelRestored();
}

// A file with nothing to read, or a client's text with no value, is said
// to be so; no grid opens.
TEST_F(ImportTest, NothingToReadIsSaid) {
    EnglishTexts english;
    Answer(SG_RESULT_IMPORT, L"1\n\"x\"");
    for (const std::string& bytes : {std::string(), std::string("\r\n  \r\n\t\n"), std::string(",,\r\n , \r\n")}) {
        SCOPED_TRACE(bytes.size());
        boxes.clear();
        ASSERT_TRUE(orvtest::WriteFileBytes(dir + L"empty.csv", bytes.data(), bytes.size()));
        ImportFile file{dir + L"empty.csv", DATAFILE_CSV_UTF8};
        EXPECT_EQ(ImportRecords(designer, nullptr, nullptr, 0, &file), 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].id, IDS_DATA_NO_VALUES);
        EXPECT_NE(boxes[0].text.find(file.path), std::wstring::npos) << N(boxes[0].text);
    }
    for (std::wstring text : {std::wstring(), std::wstring(L"\r\n\r\n,,\r\n\"")}) {
        boxes.clear();
        EXPECT_EQ(ImportRecords(designer, nullptr, &text, IMPORT_OPTION_HEADER), 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].id, IDS_SENT_NO_VALUES);
    }
    EXPECT_TRUE(designer.grids.empty());
    EXPECT_TRUE(Names().empty());
    ExpectLabelRestored();
}

// Rows another program sent are told of as a file's lines are: rows of more
// values than the import takes and rows that run over line ends, once each,
// before the grid shows them; the grid then gets the text as it came.
TEST_F(ImportTest, SentRowsAreToldAsAFilesLinesAre) {
    EnglishTexts english;
    size_t boxesAtGrid = 0;
    CancelGridAfter(&boxesAtGrid);
    std::wstring many;
    for (int i = 0; i < 25; ++i) many += (i ? L"," : L"") + std::wstring(L"v") + std::to_wstring(i);
    const struct {
        const char* what;
        std::wstring text;
        std::vector<int> ids;
        std::wstring lines;
    } cases[] = {
        {"a row of 25 values", L"Last,First\r\nSmith,Ann\r\n" + many + L"\r\n\"", {IDS_SENT_ROWS_CUT}, L"lines: 3"},
        {"a quoted value over two lines, a blank line before",
         L"Last,Street\r\n\r\nSmith,\"1 Main St\r\nApt 4\"\r\nLee,\"TV 27\"\"\"\r\n\"",
         {IDS_SENT_ROWS_JOINED},
         L"lines: 3-4"},
        {"both", L"a\n" + many + L",\"x\ny\"\n", {IDS_SENT_ROWS_CUT, IDS_SENT_ROWS_JOINED}, L"lines: 2"},
        {"neither", L"Last,First\r\nSmith,Ann\r\n\"", {}, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        std::wstring text = c.text;
        EXPECT_EQ(ImportRecords(designer, nullptr, &text, IMPORT_OPTION_HEADER), 1);
        ASSERT_EQ(boxes.size(), c.ids.size());
        EXPECT_EQ(boxesAtGrid, c.ids.size()) << "told before the grid";
        for (size_t i = 0; i < c.ids.size(); ++i) EXPECT_EQ(boxes[i].id, c.ids[i]);
        if (!c.ids.empty()) {
            EXPECT_NE(boxes[0].text.find(c.lines), std::wstring::npos) << N(boxes[0].text);
        }
    }
    EXPECT_EQ(designer.grids.size(), 4u);
    ExpectLabelRestored();
}

class RecordFiles : public ImportTest {
protected:
    ImportFile TextFile(const std::string& bytes) {
        ImportFile f{dir + L"records.txt", DATAFILE_TEXT_ANSI};
        EXPECT_TRUE(orvtest::WriteFileBytes(f.path, bytes.data(), bytes.size()));
        return f;
    }
    std::vector<RecordItem> Picks(ImportFile f, std::vector<int> which) {
        std::vector<RecordItem> all, picks;
        EXPECT_TRUE(ListRecords(designer, f, &all));
        for (int i : which) picks.push_back(all.at(i));
        return picks;
    }
    const std::string five =
        ">>Zed\r\nZed Ray\r\n\r\n"
        "Ann Smith\r\n1 Main St\r\nSpringfield, IL 62704\r\n\r\n"
        "\r\n\r\n"
        "Bob\r\n\r\n"
        "Cy Young\r\n20 Park Ave\r\nNew York, NY 10001\r\n\r\n"
        ">>\r\n  \r\n";
};

TEST_F(RecordFiles, ListNamesEveryRecord) {
    ImportFile f = TextFile(five + "[swap on]\r\nLast Word\r\n");
    std::vector<RecordItem> items;
    ASSERT_TRUE(ListRecords(designer, f, &items));
    std::vector<std::wstring> texts;
    for (const auto& i : items) texts.push_back(i.text);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Zed", L"Ann Smith", L"Bob", L"Cy Young", L"Word, Last"}));
}

TEST_F(RecordFiles, LongLfOnlyFileListsEveryRecordWhole) {
    std::string bytes;
    for (int i = 1; i <= 10000; ++i) bytes += ">>Name " + std::to_string(i) + "\n" + std::to_string(i) + " Main St\n";
    std::vector<RecordItem> items;
    ImportFile f = TextFile(bytes);
    ASSERT_TRUE(ListRecords(designer, f, &items));
    ASSERT_EQ(items.size(), 10000u);
    for (int i : {0, 1, 4999, 9999}) {
        EXPECT_EQ(items[i].index, i);
        EXPECT_EQ(items[i].text, L"Name " + std::to_wstring(i + 1));
    }
}

TEST_F(RecordFiles, ListAsksAboutTextThatIsNotUtf8) {
    ImportFile f = TextFile("Ann\r\nMain St\r\n\r\nZo\xEB M\xFCller\r\n");
    f.type = DATAFILE_TEXT_UTF8;
    std::vector<RecordItem> items;
    boxes.SetAnswer(IDNO);
    EXPECT_FALSE(ListRecords(designer, f, &items));
    EXPECT_TRUE(items.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, IDS_ASK_NOT_UTF8);
    boxes.SetAnswer(IDYES);
    EXPECT_TRUE(ListRecords(designer, f, &items));
    EXPECT_EQ(items.size(), 2u);
    EXPECT_TRUE(ListRecords(designer, f, &items, false));
    EXPECT_EQ(boxes.size(), 2u);
    f.type = DATAFILE_TEXT_ANSI;
    EXPECT_TRUE(ListRecords(designer, f, &items));
    EXPECT_EQ(items[1].text, L"Zo\u00EB M\u00FCller");
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(RecordFiles, MergePrintsPickedRecordsInFileOrder) {
    ImportFile f = TextFile(five);
    label->SetAddressLayout(0, 7);
    std::vector<RecordItem> picks = Picks(f, {3, 1});
    EXPECT_EQ(MergePrintRecords(designer, nullptr, f, picks), 2);
    ASSERT_EQ(designer.prints.size(), 2u);
    EXPECT_EQ(designer.prints[0].name, L"Ann Smith");
    EXPECT_EQ(designer.prints[0].text, L"Ann Smith\n1 Main St\nSpringfield, IL 62704");
    EXPECT_EQ(designer.prints[0].address[CF_ZIP], L"62704");
    EXPECT_EQ(designer.prints[0].layout, 1);  // a US address
    EXPECT_EQ(designer.prints[1].name, L"Cy Young");
    EXPECT_EQ(designer.prints[1].address[CF_CITY], L"New York");
    EXPECT_EQ(designer.progress.titles, (std::vector<int>{2102}));
    EXPECT_EQ(designer.progress.titleInserts, (std::vector<std::wstring>{f.path}));
    EXPECT_EQ(label->AddressLayout(0), 7);
    ExpectLabelRestored();
    EXPECT_TRUE(Names().empty());

    designer.progress.cancelAt = 1;
    EXPECT_EQ(MergePrintRecords(designer, nullptr, f, Picks(f, {0, 1, 3})), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, IDS_MERGE_PRINT_CANCELLED);

    designer.label.reset(new RecorderLabel(&designer.shell));
    EXPECT_EQ(MergePrintRecords(designer, nullptr, f, picks), -1);
}

TEST_F(RecordFiles, TextRecordsBecomeLabelsNamedAfterThem) {
    ImportFile f = TextFile(five);
    EXPECT_EQ(ImportTextRecords(designer, nullptr, f, Picks(f, {3, 0, 1}), 0x3), 3);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Zed", L"Ann Smith", L"Cy Young"}));
    EXPECT_EQ(designer.progress.titleInserts, (std::vector<std::wstring>{f.path}));
    EXPECT_EQ(Field(L"Cy Young", CF_ZIP), L"10001");
    EXPECT_EQ(Field(L"Zed", CF_ZIP), L"<none>");  // no address found: stored without a contact record
    ExpectLabelRestored();
}

// The wizards' roads (merge print, text import) tell what the reading met
// when they list the records: a record of more values than a label takes
// (kept whole as one record, its first 22 values) and UTF-8 text in a file
// chosen as ANSI (asked: Yes lists, prints and stores it as UTF-8).
TEST_F(RecordFiles, TheWizardsRoadsTellWhatTheReadingMet) {
    EnglishTexts english;
    std::string wide = "Zo\xC3\xAB M\xC3\xBCller\r\n";
    for (int i = 1; i < 25; ++i) wide += "v" + std::to_string(i) + "\r\n";
    const std::string bytes = "Ann Smith\r\n1 Main St\r\n\r\n" + wide + "\r\nCy Young\r\n";
    std::wstring wideText = L"Zo\u00EB M\u00FCller\n";
    for (int i = 1; i < DATA_FIELDS; ++i) wideText += L"v" + std::to_wstring(i) + L"\n";
    wideText.pop_back();
    struct Case {
        int answer;
        uint32_t type;
        std::wstring name;
    } cases[] = {
        {IDYES, DATAFILE_TEXT_UTF8, L"Zo\u00EB M\u00FCller"},
        {IDNO, DATAFILE_TEXT_ANSI, L"Zo\u00C3\u00AB M\u00C3\u00BCller"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ImportFile f = TextFile(bytes);
        boxes.clear();
        boxes.SetAnswer(c.answer);
        std::vector<RecordItem> items;
        ASSERT_TRUE(ListRecords(designer, f, &items));
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].id, IDS_ASK_READ_AS_UTF8);
        EXPECT_EQ(boxes[1].id, IDS_DATA_LINES_CUT);
        EXPECT_NE(boxes[1].text.find(L"the first 22 of each were read. They begin on the lines: 4"), std::wstring::npos)
            << N(boxes[1].text);
        EXPECT_EQ(f.type, c.type);
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[1].text, c.name);
        EXPECT_EQ(items[2].text, L"Cy Young");

        // What the list told is not told again by the runs.
        boxes.SetAnswer(0);
        boxes.clear();
        designer.prints.clear();
        EXPECT_EQ(MergePrintRecords(designer, nullptr, f, {items[1], items[2]}), 2);
        ASSERT_EQ(designer.prints.size(), 2u);
        if (c.answer == IDYES) {
            EXPECT_EQ(designer.prints[0].text, wideText);
        }
        EXPECT_EQ(designer.prints[1].name, L"Cy Young");
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(ImportTextRecords(designer, nullptr, f, {items[1]}, 0), 1);
        const std::vector<std::wstring> names = Names();
        EXPECT_NE(std::find(names.begin(), names.end(), c.name), names.end());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].id, IDS_IMPORT_DONE);
    }
    // A file with nothing to read lists nothing and says so.
    ImportFile empty = TextFile("\r\n\r\n");
    boxes.clear();
    std::vector<RecordItem> items;
    EXPECT_FALSE(ListRecords(designer, empty, &items));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, IDS_DATA_NO_VALUES);
    ExpectLabelRestored();
}

// A cancelled text import says how many labels stayed, as read back: the
// checkpoint after 300 records committed them.
TEST_F(RecordFiles, ACancelledImportSaysWhatItKept) {
    std::string bytes;
    for (int i = 0; i < 400; ++i) bytes += "Person" + std::to_string(i) + "\r\n\r\n";
    ImportFile f = TextFile(bytes);
    std::vector<RecordItem> all;
    ASSERT_TRUE(ListRecords(designer, f, &all));
    ASSERT_EQ(all.size(), 400u);
    EnglishTexts english;
    designer.progress.cancelAt = 350;
    EXPECT_EQ(ImportTextRecords(designer, nullptr, f, all, 0), 350);
    EXPECT_EQ(Names().size(), 300u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, IDS_IMPORT_CANCELLED);
    EXPECT_EQ(N(boxes[0].text), N(L"The import was cancelled. Labels kept in " + library + L": 300"));
    ExpectLabelRestored();
}

// A record whose name and every variant of it are taken is not stored, and
// the run says so once at its end.
TEST_F(RecordFiles, ARecordThatCannotBeStoredIsReported) {
    {
        Library lib(library.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Open(false));
        for (int k = 0; k < IMPORT_NAME_VARIANTS; ++k) {
            auto taken = FixtureLabel::Make(k ? L"Zed (" + std::to_wstring(k) + L")" : std::wstring(L"Zed"));
            ASSERT_TRUE(lib.WriteLabel(taken.get()));
        }
        lib.Close();
    }
    ImportFile f = TextFile(five);
    EnglishTexts english;
    EXPECT_EQ(ImportTextRecords(designer, nullptr, f, Picks(f, {0, 1}), 0), 1);
    EXPECT_EQ(Names().size(), IMPORT_NAME_VARIANTS + 1u);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].id, IDS_ROWS_NOT_STORED);
    EXPECT_NE(boxes[0].text.find(L"1: \"Zed\""), std::wstring::npos) << N(boxes[0].text);
    EXPECT_EQ(N(boxes[1].text), N(L"Labels imported into " + library + L": 1"));
    ExpectLabelRestored();
}

// Storage numbers are 16 bits, so a library holds at most 65,536 labels.
// An import that would go past that says so before it starts and stores
// nothing; one that fits fills the library to its last number, after which
// a label more is refused with a message of its own.
TEST_F(RecordFiles, ALibraryHoldsAtMost65536LabelsAndImportsSaySoFirst) {
    {
        // 65,530 labels in use (their elements are not needed here).
        orv::RecordWriter w;
        w.U32(65530);
        for (int i = 0; i < 65530; ++i) {
            LibraryEntry e = {};
            CopyTextField(e.name, LIBRARY_NAME_CHARS, (L"Filler " + std::to_wstring(i)).c_str());
            e.storage = static_cast<uint16_t>(i);
            e.flags = LIBENTRY_INUSE | LIBENTRY_UNICODE;
            WriteLibraryEntry(w, e);
        }
        orv::ComPtr<IStorage> root;
        ASSERT_EQ(orv::stg::OpenRoot(library.c_str(), orv::stg::Open::TransactedReadWrite, &root), S_OK);
        ASSERT_EQ(orv::stg::WriteStream(root.Get(), L"Index", w.Data(), static_cast<ULONG>(w.Size())), S_OK);
        ASSERT_EQ(orv::stg::Commit(root.Get()), S_OK);
    }
    const std::vector<unsigned char> full = orvtest::ReadFileBytes(library);
    auto rows = [](int n) {
        std::wstring r = L"3";
        for (int i = 1; i <= n; ++i) r += L"\n\"Row" + std::to_wstring(i) + L"\"";
        return r;
    };
    std::wstring text = L"x";
    Answer(SG_RESULT_IMPORTPRINT, rows(7));
    {
        // The message's own words, to see what it says.
        orv::UniqueModule lang(LoadLibraryW((orvtest::ProgramDir() + L"ORV32ENU.DLL").c_str()));
        ASSERT_TRUE(lang.valid());
        HINSTANCE before = SetResourceModule(lang.get());
        ImportRecords(designer, nullptr, &text, 0);
        SetResourceModule(before);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, IDS_LIBRARY_NO_ROOM_FOR_IMPORT);
    EXPECT_NE(boxes[0].text.find(L"can take 6 more labels, fewer than the 7 rows"), std::wstring::npos)
        << N(boxes[0].text);
    EXPECT_NE(boxes[0].text.find(L"at most 65536 labels"), std::wstring::npos) << N(boxes[0].text);
    EXPECT_TRUE(designer.prints.empty());
    EXPECT_EQ(orvtest::ReadFileBytes(library), full);
    ExpectLabelRestored();

    // Four text records and two rows fit exactly.
    ImportFile f = TextFile(five);
    boxes.clear();
    EXPECT_EQ(ImportTextRecords(designer, nullptr, f, Picks(f, {0, 1, 2, 3}), 0), 4);
    Answer(SG_RESULT_IMPORT, rows(2));
    ImportRecords(designer, nullptr, &text, 0);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].id, IDS_IMPORT_DONE);
    EXPECT_EQ(boxes[1].id, IDS_IMPORT_DONE);
    boxes.clear();
    std::vector<std::wstring> names = Names();
    ASSERT_EQ(names.size(), 65536u);
    EXPECT_EQ(names.back(), L"Row2");
    EXPECT_EQ(Field(L"Row2", CF_LAST_NAME), L"Row2");
    {
        Library lib(library.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Open(true));
        EXPECT_EQ(lib.Entry(65535)->storage, 65535);
        EXPECT_EQ(lib.Room(), 0);
    }

    const std::vector<unsigned char> filled = orvtest::ReadFileBytes(library);
    EXPECT_EQ(ImportTextRecords(designer, nullptr, f, Picks(f, {3}), 0), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, IDS_LIBRARY_NO_ROOM_FOR_IMPORT);
    EXPECT_EQ(orvtest::ReadFileBytes(library), filled);

    // Past the last storage number a label is refused as the full library
    // it is, not for want of memory.
    boxes.clear();
    Library lib(library.c_str(), LIBRARY_LABELS);
    ASSERT_TRUE(lib.Open(false));
    EXPECT_FALSE(lib.WriteLabel(FixtureLabel::Make(L"One more").get()));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, IDS_LIBRARY_FULL);
    lib.Close();
    EXPECT_EQ(orvtest::ReadFileBytes(library), filled);
}

TEST_F(RecordFiles, ExportReimportsEqual) {
    Answer(SG_RESULT_IMPORT,
           L"1,3,5,6,8,9,10,12\n\"Ann\",\"Smith\",\"Acme \"\"One\"\"\",\"1 Main St\",\"Springfield\",\"IL\",\"62704\","
           L"\"555-1\"\n\"\u00C9lise\",\"M\u00FCller\",\"\",\"Hauptstr. 5\",\"Gen\u00E8ve\",\"\",\"1201\",\"\"");
    std::wstring text = L"x";
    ImportRecords(designer, nullptr, &text, 0);
    std::vector<std::wstring> names = Names();
    ASSERT_EQ(names.size(), 2u);

    // Every contact field, as CSV UTF-8 with its header row.
    ImportFile out{dir + L"export.csv", DATAFILE_CSV_UTF8};
    for (int bit = 0; bit < EXPORT_FIELDS; ++bit)
        designer.shell.strings[ExportFieldHeaderId(bit)] = L"H" + std::to_wstring(bit);
    ASSERT_TRUE(ExportLabelsToFile(designer, nullptr, out, 0x3FFFFE, names));
    std::vector<unsigned char> bytes = orvtest::ReadFileBytes(out.path);
    std::string csv(bytes.begin(), bytes.end());
    EXPECT_EQ(csv.substr(0, 10), "\"H1\",\"H2\",");
    EXPECT_NE(csv.find("\"Ann\",\"\",\"Smith\",\"\",\"Acme \"\"One\"\"\""), std::string::npos);
    EXPECT_NE(csv.find("\"\xC3\x89lise\""), std::string::npos);

    // Back into a second library through the data-file road: the same fields.
    std::wstring second = dir + L"second.ovl";
    {
        Library lib(second.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Create());
        lib.Close();
    }
    std::wstring first = library;
    library = second;
    wcscpy(designer.settings.szLibrary, second.c_str());
    for (int bit = 1; bit <= 12; ++bit) designer.shell.strings[7450 + bit] = L"H" + std::to_wstring(bit);
    // The user takes the mapping the header row gives and picks every row.
    designer.gridAnswer = [](const RecorderDesigner::Grid& g, DWORD*, std::wstring* r) {
        EXPECT_EQ(g.flags & SG_FIRSTROWHEADER, static_cast<DWORD>(SG_FIRSTROWHEADER));
        const size_t pos = g.source.find(L'\n');
        const Rows header = RowsOf(g.source.substr(0, pos));
        for (const auto& cell : header.at(0)) {
            int bit = _wtoi(cell.c_str() + 1);
            *r += std::to_wstring(bit >= 1 && bit <= 12 ? bit - 1 : -1) + L",";
        }
        r->back() = L'\n';
        if (pos != std::wstring::npos) *r += g.source.substr(pos + 1);
        return SG_RESULT_IMPORT;
    };
    EXPECT_EQ(ImportRecords(designer, nullptr, nullptr, IMPORT_OPTION_MAPPING, &out), 1);
    EXPECT_EQ(Names(), names);
    for (const auto& name : names)
        for (int f = 0; f < 12; ++f) {
            std::wstring got = Field(name.c_str(), f);
            library = first;
            EXPECT_EQ(got, Field(name.c_str(), f)) << N(name) << " field " << f;
            library = second;
        }
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].id, IDS_IMPORT_DONE);
    EXPECT_EQ(boxes[1].id, IDS_EXPORT_DONE);
    EXPECT_EQ(boxes[2].id, IDS_IMPORT_DONE);
}

// An ANSI export never writes "?" over what the code page lacks: the labels
// and characters are named first; Yes writes UTF-8, No writes nothing.
TEST_F(RecordFiles, AnAnsiExportNamesWhatItCannotWrite) {
    Answer(SG_RESULT_IMPORT, L"1,3\n\"\u0418\u0432\u0430\u043D\",\"Petrov\"\n\"\u674E\",\"Wang\"\n\"Ann\",\"Lee\"");
    std::wstring text = L"x";
    ImportRecords(designer, nullptr, &text, 0);
    const std::vector<std::wstring> names = Names();
    ASSERT_EQ(names.size(), 3u);
    designer.shell.strings[IDS_COLUMN_LABEL_NAME] = L"Name";
    EnglishTexts english;
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "UTF-8 instead" : "cancelled");
        ImportFile out{dir + L"out-ansi.csv", DATAFILE_CSV_ANSI};
        DeleteFileW(out.path.c_str());
        boxes.clear();
        boxes.SetAnswer(answer);
        ASSERT_TRUE(ExportLabelsToFile(designer, nullptr, out, 0x1 | 0x2, names));
        ASSERT_GE(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].id, IDS_ASK_EXPORT_NOT_ANSI);
        EXPECT_NE(boxes[0].text.find(L"Labels: 2: "), std::wstring::npos) << N(boxes[0].text);
        EXPECT_NE(boxes[0].text.find(L"\u0418\u0432\u0430\u043D"), std::wstring::npos) << N(boxes[0].text);
        EXPECT_NE(boxes[0].text.find(L"\u674E"), std::wstring::npos) << N(boxes[0].text);
        if (answer == IDNO) {
            EXPECT_EQ(boxes.size(), 1u);
            EXPECT_EQ(GetFileAttributesW(out.path.c_str()), INVALID_FILE_ATTRIBUTES) << "a file was written";
            continue;
        }
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].id, IDS_EXPORT_DONE);
        EXPECT_NE(boxes[1].text.find(L": 3"), std::wstring::npos) << N(boxes[1].text);
        // The file holds the names as UTF-8 bytes, not question marks.
        const std::vector<unsigned char> b = orvtest::ReadFileBytes(out.path);
        const std::string bytes(b.begin(), b.end());
        EXPECT_NE(bytes.find("\"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD Petrov\""), std::string::npos) << bytes;
        EXPECT_NE(bytes.find("\"\xE6\x9D\x8E Wang\""), std::string::npos) << bytes;
        EXPECT_EQ(bytes.find('?'), std::string::npos) << bytes;
    }
    // Labels the code page holds are written as ANSI without a question.
    ImportFile plain{dir + L"plain.csv", DATAFILE_CSV_ANSI};
    boxes.clear();
    ASSERT_TRUE(ExportLabelsToFile(designer, nullptr, plain, 0x1 | 0x2, {L"Ann Lee"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, IDS_EXPORT_DONE);
}

TEST_F(RecordFiles, ExportFieldsAndTexts) {
    Answer(SG_RESULT_IMPORT, L"1,3,12\n\"Ann\",\"Smith\",\"555\"");
    std::wstring text = L"x";
    ImportRecords(designer, nullptr, &text, 0);
    {
        Library lib(library.c_str(), LIBRARY_LABELS);
        ASSERT_TRUE(lib.Open(false));
        ContactRecord c;
        ASSERT_TRUE(lib.ReadLabelData(L"Ann Smith", &c));
        wcscpy(c.phone[0][PHONE_AREA_CODE], L"work");
        ASSERT_TRUE(lib.WriteLabelData(L"Ann Smith", &c));
        lib.Close();
    }
    designer.shell.strings[IDS_COLUMN_LABEL_NAME] = L"Name";
    designer.shell.strings[IDS_PHONE_BUSINESS] = L"Phone";
    ImportFile csv{dir + L"fields.csv", DATAFILE_CSV_ANSI};
    ASSERT_TRUE(ExportLabelsToFile(designer, nullptr, csv, 0x1 | 0x4 | 0x2000, {L"Ann Smith"}));
    std::vector<unsigned char> b = orvtest::ReadFileBytes(csv.path);
    EXPECT_EQ(std::string(b.begin(), b.end()), "\"Name\",\"F1\",\"Phone\"\r\n\"Ann Smith\",\"Ann\",\"work-555\"\r\n");

    ImportFile lines{dir + L"lines.txt", DATAFILE_TEXT_ANSI};
    ASSERT_TRUE(ExportLabelTexts(designer, nullptr, lines, {L"Ann Smith"}));
    b = orvtest::ReadFileBytes(lines.path);
    EXPECT_EQ(std::string(b.begin(), b.end()), "Ann Smith\r\n\r\n");
    // The progress of each export is titled with its file; the import's
    // title has no file.
    EXPECT_EQ(designer.progress.titles, (std::vector<int>{2100, 2101, 2101}));
    EXPECT_EQ(designer.progress.titleInserts, (std::vector<std::wstring>{L"", csv.path, lines.path}));

    // A label that cannot be read stops the export after it.
    ASSERT_TRUE(ExportLabelsToFile(designer, nullptr, csv, 0x1, {L"Nobody", L"Ann Smith"}));
    b = orvtest::ReadFileBytes(csv.path);
    EXPECT_EQ(std::string(b.begin(), b.end()), "\"Name\"\r\n");
    EXPECT_EQ(boxes.back().id, IDS_EXPORT_CANCELLED);
}

// What an export's file page takes as the name of a file to write.
TEST(ExportFileName, AFileNameWithoutWildcardsOrFolderEnds) {
    const struct {
        const wchar_t* path;
        bool ok;
    } cases[] = {
        {L"C:\\data\\labels.csv", true},
        {L"labels.csv", true},
        {L"\\\\server\\share\\out.txt", true},
        {L"C:\\my data\\a b.txt", true},
        {L"*.csv", false},
        {L"C:\\data\\*.txt", false},
        {L"C:\\data\\a?.csv", false},
        {L"C:\\data\\", false},
        {L"C:\\data\\..", false},
        {L"", false},
        {L"   ", false},
        {L"C:\\a:b.csv", false},
        {L"C:\\a|b.csv", false},
        {L"C:\\a\"b\".csv", false},
        {L"1:\\labels.csv", false},
        {L"NUL.csv", false},
        {L"C:\\data\\nul", false},
        {L"con.txt", false},
        {L"PRN.a.b", false},
        {L"C:\\Aux .csv", false},
        {L"com1.csv", false},
        {L"LPT9", false},
        {L"nul.", false},
        {L"COM0.csv", true},
        {L"LPT10.csv", true},
        {L"null.csv", true},
        {L"console.csv", true},
        {L"C:\\nul\\labels.csv", true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.ok, IsFileNameToWrite(c.path)) << orvtest::Narrow(c.path);
}

// A name without a full folder is taken as if the documents folder were the
// current one; full paths stay.
TEST(ExportFileName, ANameWithoutAFullFolderGoesIntoTheFolder) {
    const std::wstring docs = L"C:\\users\\ann\\Documents\\Orvane Printer\\";
    const struct {
        const wchar_t* path;
        const wchar_t* folder;
        const wchar_t* full;
    } cases[] = {
        {L"Labels.csv", docs.c_str(), L"C:\\users\\ann\\Documents\\Orvane Printer\\Labels.csv"},
        {L"Labels.csv", L"C:\\users\\ann\\Documents", L"C:\\users\\ann\\Documents\\Labels.csv"},
        {L"out\\Labels.csv", docs.c_str(), L"C:\\users\\ann\\Documents\\Orvane Printer\\out\\Labels.csv"},
        {L"c:Labels.csv", docs.c_str(), L"C:\\users\\ann\\Documents\\Orvane Printer\\Labels.csv"},
        {L"D:Labels.csv", docs.c_str(), L"D:\\Labels.csv"},
        {L"\\Labels.csv", docs.c_str(), L"C:\\Labels.csv"},
        {L"D:\\data\\Labels.csv", docs.c_str(), L"D:\\data\\Labels.csv"},
        {L"d:/data/Labels.csv", docs.c_str(), L"d:/data/Labels.csv"},
        {L"\\\\server\\share\\Labels.csv", docs.c_str(), L"\\\\server\\share\\Labels.csv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orvtest::Narrow(c.full), orvtest::Narrow(FullPathIn(c.path, c.folder))) << orvtest::Narrow(c.path);
}

}  // namespace

namespace {

TEST(ImportFiltersTest, KindsThenDriversThatFit) {
    const std::wstring kinds[5] = {L"CSV ANSI (*.csv)|*.csv|", L"CSV UTF-8 (*.csv)|*.csv|", L"Text (*.txt)|*.txt|",
                                   L"Text UTF-8 (*.txt)|*.txt|", L"Library (*.ovl)|*.ovl|"};
    ShellRecorder shell;
    std::wstring drivers = L"\"Sheets (*.xls)\",\"*.xls;*.xlsx\"\n\"\",\"*.x\"\n\"No extensions\",\"\"";
    ImportFilters f = BuildImportFilters(kinds, 7, drivers.c_str(), &shell);
    std::wstring want;
    for (const wchar_t* s : {L"CSV ANSI (*.csv)", L"*.csv", L"CSV UTF-8 (*.csv)", L"*.csv", L"Text (*.txt)", L"*.txt",
                             L"Text UTF-8 (*.txt)", L"*.txt", L"Library (*.ovl)", L"*.ovl", L"Sheets (*.xls)",
                             L"*.xls;*.xlsx", L"No extensions", L""})
        want += std::wstring(s) + L'\0';
    want += L'\0';
    EXPECT_EQ(f.text, want);
    EXPECT_EQ(f.preselected, 3);
    ASSERT_EQ(f.driverLines.size(), 2u);
    EXPECT_TRUE(shell.log.empty());

    std::wstring driver;
    EXPECT_EQ(ChosenImportKind(f, 2, &driver), static_cast<uint32_t>(DATAFILE_CSV_UTF8));
    EXPECT_EQ(ChosenImportKind(f, 5, &driver), static_cast<uint32_t>(IMPORT_KIND_LIBRARY_FORMATS));
    EXPECT_EQ(ChosenImportKind(f, 6, &driver), static_cast<uint32_t>(IMPORT_KIND_ODBC));
    EXPECT_EQ(driver, L"{Sheets (*.xls)}");
    EXPECT_EQ(OdbcFileConnectString(driver, L"C:\\a;PWD=x\\b}.xls"),
              L"DRIVER={Sheets (*.xls)};DBQ={C:\\a;PWD=x\\b}}.xls};");

    // The 51st driver is not listed, and the warning is logged.
    std::wstring many;
    for (int i = 0; i < 55; ++i) many += L"\"D" + std::to_wstring(i) + L"\",\"*.d\"\n";
    f = BuildImportFilters(kinds, 0, many.c_str(), &shell);
    EXPECT_EQ(f.driverLines.size(), 50u);
    EXPECT_EQ(f.preselected, 0);
    ASSERT_EQ(shell.log.size(), 1u);
    EXPECT_EQ(shell.log[0].text, L"WARNING: Too many ODBC filter strings!");
    // And a list that would pass 2,046 characters ends where it still fits.
    std::wstring wide;
    for (int i = 0; i < 20; ++i) wide += L"\"" + std::wstring(100, L'a' + i) + L"\",\"*.w\"\n";
    f = BuildImportFilters(kinds, 0, wide.c_str(), &shell);
    EXPECT_LE(f.text.size(), 2048u);
    EXPECT_LT(f.driverLines.size(), 20u);
    EXPECT_EQ(shell.log.size(), 2u);
}

}  // namespace
