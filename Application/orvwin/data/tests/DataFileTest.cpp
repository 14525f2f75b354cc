// CSV and text data files on real files: the readers' tables (delimiters,
// quotes, directives, names, code pages, cuts), the writers' exact bytes,
// failures that are reported, and records that survive a write and a read.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DataFile.h"
#include "OrvBoxRecorder.h"
#include "OrvStrings.h"
#include "OrvTest.h"

namespace {

// What ReadAll keeps of one record: the name and the fields in use. The equality lets one
// EXPECT_EQ compare a whole file's records with a table row, so a missing, extra or misplaced
// field fails there.
struct Rec {
    std::wstring name;
    std::vector<std::wstring> fields;
    bool operator==(const Rec& o) const { return name == o.name && fields == o.fields; }
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Rec.
// Without it a failed comparison would print raw bytes.
void PrintTo(const Rec& r, std::ostream* os) {
    *os << "{" << orvtest::Narrow(r.name) << ":";
    // The brackets make an empty field visible: a record with fields "a" and "" prints [a] [],
    // where a bare list would hide the second.
    for (const auto& f : r.fields) *os << " [" << orvtest::Narrow(f) << "]";
    *os << "}";
}

// Write puts the input bytes on disk, ReadAll and Values run them through a DataFileSlot, and
// WriteAll goes the other way, from records to the bytes of the file. The tests for refusals,
// offsets and errors use a slot directly, because they need its state between calls.
class DataFiles : public ::testing::Test {
protected:
    // The file names are appended to this path with no separator between, so it has to end in one
    // for the files to land inside the folder.
    void SetUp() override { dir = orvtest::MakeTempDir(L"datafile"); }

    // Returns the full path, ready for an open. The loops over cases write in.txt again and again,
    // so each write must replace the content before it; a second file needed in the same test gets
    // its own name. As the bytes come in a std::string with their length, NULs reach the file.
    std::wstring Write(const std::string& bytes, const wchar_t* name = L"in.txt") {
        std::wstring path = dir + name;
        EXPECT_TRUE(orvtest::WriteFileBytes(path, bytes.data(), bytes.size()));
        return path;
    }

    // Every record until the reader returns less than 1; *last gets that result.
    std::vector<Rec> ReadAll(uint32_t type, const std::string& bytes, int* last = nullptr) {
        DataFileSlot slot;
        EXPECT_TRUE(slot.OpenImportSource(Write(bytes).c_str(), type));
        std::vector<Rec> out;
        // One record is reused for the whole file, on the heap because it carries room for every
        // field at full width.
        auto r = std::make_unique<DataRecord>();
        int rc;
        // The limit of 100 records ends the loop if a reader never reports the end, so that such a
        // fault shows as a failed comparison and not as a test that hangs.
        while ((rc = slot.ReadDataRecord(-1, r.get())) > 0 && out.size() < 100) {
            // The capacity counts the ending NUL, which is why the tables expect long values to
            // stop at 79 characters.
            EXPECT_EQ(r->cchField, 80u);
            Rec rec{r->szName, {}};
            for (uint32_t i = 0; i < r->nFields; ++i) rec.fields.push_back(r->szField[i]);
            // The fields past nFields must be empty strings. Since the record is reused, a row of
            // 22 fields followed by the row "c" would otherwise leave f1 to f21 standing behind
            // it.
            for (uint32_t i = r->nFields; i < DATA_FIELDS; ++i) EXPECT_EQ(r->szField[i][0], 0);
            out.push_back(rec);
        }
        if (last) *last = rc;
        error = slot.Error();
        slot.Close();
        return out;
    }

    // The values of every record, and what the reading met.
    std::vector<std::vector<std::wstring>> Values(uint32_t type, const std::string& bytes, DataReadNotes* notes) {
        DataFileSlot slot;
        std::vector<std::vector<std::wstring>> read;
        EXPECT_TRUE(slot.OpenImportSource(Write(bytes).c_str(), type));
        // EXPECT_TRUE lets the function go on after a failed open, and ASSERT_TRUE cannot be used
        // in a function that returns a value. This return keeps the Notes() call below from going
        // through a null pointer; *notes is then left as the caller had it.
        if (!slot.Current()) return read;
        auto r = std::make_unique<DataRecord>();
        while (slot.ReadDataRecord(-1, r.get()) > 0) read.emplace_back(r->szField, r->szField + r->nFields);
        *notes = slot.Current()->Notes();
        return read;
    }

    // Writes the records to out.txt through the export side of the slot and gives back the bytes
    // of the finished file. Values are copied with no length check, so a caller must keep them,
    // and their number, within what DataOutRecord holds.
    std::string WriteAll(uint32_t type, const std::vector<std::vector<std::wstring>>& records) {
        DataFileSlot slot;
        std::wstring path = dir + L"out.txt";
        EXPECT_TRUE(slot.OpenExportTarget(path.c_str(), type));
        auto out = std::make_unique<DataOutRecord>();
        for (const auto& fields : records) {
            // The output record is reused too, and the old strings stay in it; this count alone
            // tells the writer where the record ends. After {"a", "b"} the record {"c"} still has
            // "b" in its second field, which must not be written.
            out->nFields = static_cast<uint32_t>(fields.size());
            for (size_t i = 0; i < fields.size(); ++i) wcscpy(out->szField[i], fields[i].c_str());
            EXPECT_TRUE(slot.WriteDataRecord(out.get()));
        }
        // The close comes before the file is read back, so that what the writer may still hold is
        // in it, and its result is checked because a last write can fail there.
        EXPECT_TRUE(slot.Close());
        std::vector<unsigned char> bytes = orvtest::ReadFileBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }

    std::wstring dir;
    uint32_t error = 0;
    // Records the message boxes for the length of a test. Reading must show none, so most reading
    // tests end by checking that this is empty; a box that is expected is looked up by its id.
    OrvBoxRecorder boxes;
};

// Joins numbered values with the separator between them and none at the end: Fields(3, ",") gives
// f0,f1,f2. A caller that wants empty fields after the last adds the separators itself.
std::string Fields(int n, const char* sep) {
    std::string line;
    for (int i = 0; i < n; ++i) line += (i ? sep : "") + std::string("f") + std::to_string(i);
    return line;
}

// One row of a CSV table: the file's bytes and the values wanted from them. There is no place for
// a name, as CSV records come back with an empty one.
struct CsvCase {
    const char* what;
    std::string bytes;
    std::vector<std::vector<std::wstring>> records;
};

TEST_F(DataFiles, CsvReaderTable) {
    const std::string hundred(100, 'x');
    // The delimiter is settled by the file's beginning and then holds for the rows after it. In
    // the second case the first line has three semicolons against two commas, all inside quotes,
    // so the semicolon wins and the later line x,y is a single value. Two cases differ only in
    // whether a quote is closed further down: if it is, the lines between belong to the value; if
    // not, the value stops at its own line end and the next line is a row again.
    const std::vector<CsvCase> cases = {
        {"semicolons and a quoted field", "a;b;\"c d\"\r\n", {{L"a", L"b", L"c d"}}},
        {"semicolons inside quotes count too", "\"a,b,c;d;e;f\"\r\nx,y\r\n", {{L"a,b,c;d;e;f"}, {L"x,y"}}},
        {"doubled quote", "\"say \"\"hi\"\"\",b\r\n", {{L"say \"hi\"", L"b"}}},
        {"empty field between delimiters and one after the last", "a,,b,\r\nc,\r\n",
         {{L"a", L"", L"b", L""}, {L"c", L""}}},
        {"delimiter first gives an empty first field", ",a\r\n", {{L"", L"a"}}},
        {"blanks inside and after a field stay, before it go", "  a b ,  c\r\n", {{L"a b ", L"c"}}},
        {"a tab before a field is data", "\ta,b\r\n", {{L"\ta", L"b"}}},
        {"text after a closing quote belongs to the value", "\"a\"b,\"c\"  ,d\r\n", {{L"ab", L"c  ", L"d"}}},
        {"a quote inside an unquoted value is text", "Ann 5\" disk,Paris\r\n", {{L"Ann 5\" disk", L"Paris"}}},
        {"unterminated quote runs to the line end", "\"a,b\r\nc\r\n", {{L"a,b"}, {L"c"}}},
        {"exactly 22 fields",
         Fields(22, ",") + "\r\n",
         {{L"f0",  L"f1",  L"f2",  L"f3",  L"f4",  L"f5",  L"f6",  L"f7",  L"f8",  L"f9",  L"f10",
           L"f11", L"f12", L"f13", L"f14", L"f15", L"f16", L"f17", L"f18", L"f19", L"f20", L"f21"}}},
        {"a field of 100 bytes is cut to 79", hundred + ",b\r\n", {{std::wstring(79, L'x'), L"b"}}},
        {"blank lines are passed over, not the end", "a\r\n\r\n   \r\nb\r\n", {{L"a"}, {L"b"}}},
        {"a line longer than 255 bytes is one record",
         std::string(300, 'y') + ",z\r\n",
         {{std::wstring(79, L'y'), L"z"}}},
        {"LF alone ends a line", "a\nb\n", {{L"a"}, {L"b"}}},
        {"a quoted value holds line breaks as the file has them",
         "Ann,\"12 Main St\r\nApt 4\",x\r\n\"a\nb\rc\"\nBob\n",
         {{L"Ann", L"12 Main St\r\nApt 4", L"x"}, {L"a\nb\rc"}, {L"Bob"}}},
        {"a record over several lines, doubled quotes and delimiters inside",
         "\"one,\r\n\r\n\"\"two\"\"\r\nthree\",last\r\nnext\r\n",
         {{L"one,\r\n\r\n\"two\"\r\nthree", L"last"}, {L"next"}}},
        {"a quote closed at a line end ends the record", "\"a\"\r\n\"b\"\r\n", {{L"a"}, {L"b"}}},
        {"a quote never closed keeps its line alone", "a,\"b\r\nc\r\nd\r\n", {{L"a", L"b"}, {L"c"}, {L"d"}}},
        {"more than 22 fields: the first 22, and the rows after it",
         "a\r\n" + Fields(25, ",") + "\r\nc\r\n",
         {{L"a"},
          {L"f0",  L"f1",  L"f2",  L"f3",  L"f4",  L"f5",  L"f6",  L"f7",  L"f8",  L"f9",  L"f10",
           L"f11", L"f12", L"f13", L"f14", L"f15", L"f16", L"f17", L"f18", L"f19", L"f20", L"f21"},
          {L"c"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Rec> want;
        // The empty name is part of the comparison: a CSV reader that filled in a name would fail
        // each case.
        for (const auto& f : c.records) want.push_back(Rec{L"", f});
        EXPECT_EQ(ReadAll(DATAFILE_CSV_ANSI, c.bytes), want);
    }
    EXPECT_TRUE(boxes.empty());
}

// Lines with more fields than a label takes are kept (their first 22) and
// noted by the line they begin on, unless what is past the 22nd is empty;
// nothing is shown while reading.
TEST_F(DataFiles, CsvLinesWithTooManyFieldsAreCutAndNoted) {
    DataFileSlot slot;
    const std::string bytes = "a,b\r\n" + Fields(23, ",") + "\r\n\"x\r\ny\"," + Fields(23, ",") + "\r\nc\r\n" +
                              Fields(22, ",") + ",,\r\n" + Fields(22, ",") + ",\r\n";
    // Has to be an ASSERT, because the test goes on to use slot.Current(), which is null after a
    // failed open.
    ASSERT_TRUE(slot.OpenImportSource(Write(bytes).c_str(), DATAFILE_CSV_ANSI));
    auto r = std::make_unique<DataRecord>();
    std::vector<uint32_t> fields;
    while (slot.ReadDataRecord(-1, r.get()) > 0) fields.push_back(r->nFields);
    EXPECT_EQ(fields, (std::vector<uint32_t>{2, 22, 22, 1, 22, 22}));
    EXPECT_EQ(slot.Current()->Notes().longLines, (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(slot.Current()->Notes().problem, static_cast<uint32_t>(DFP_NONE));
    EXPECT_TRUE(boxes.empty());
    slot.Close();
    // The same reader object is opened on a second file: Close leaves it in the slot, and its
    // notes last until the next Open clears them.
    ASSERT_TRUE(slot.Current()->Open(Write("a\n", L"plain.txt").c_str(), TRUE));
    EXPECT_TRUE(slot.Current()->Notes().longLines.empty()) << "a new open starts without";
}

// A quote closed lines later joins those lines into one record, whatever
// put it there (a value with line breaks, a stray quote, an inch mark): the
// records read are the file's, and the lines each one ran over are noted,
// as is a value longer than a field; a quote never closed keeps its line.
TEST_F(DataFiles, CsvRecordsOverSeveralLinesAreNoted) {
    // Longer than the 79 characters a field keeps, so the value that begins with it is cut as well
    // as joined.
    const std::string street(90, 's');
    struct Case {
        const char* what;
        std::string bytes;
        size_t records;
        std::vector<LineSpan> joined;
        std::vector<uint32_t> cut;
        uint32_t problem;
        std::vector<std::wstring> joinedRecord;  // the first joined record's values
    } cases[] = {
        {"a stray quote closed by an inch mark seven lines later",
         "Name,City\r\nAnn,Oslo\r\nBob,Rome\r\nSmith,\"Apt 5,Town\r\nCy,Bern\r\nDee,Gent\r\nEd,Linz\r\n"
         "Flo,Graz\r\nGus,Wien\r\nHal,Kiel\r\nJones,TV 27\",Oslo\r\nKim,Riga\r\nLou,Bonn\r\nMia,Lyon\r\n",
         7,
         {{4, 11}},
         {4},
         DFP_NONE,
         {L"Smith", L"Apt 5,Town\r\nCy,Bern\r\nDee,Gent\r\nEd,Linz\r\nFlo,Graz\r\nGus,Wien\r\nHal,Kiel\r\nJones,TV 27",
          L"Oslo"}},
        {"two stray quotes: the second closes the first, text after it is asked about",
         "a\r\nSmith,\"Apt 5\r\nb\r\nBrown,\"Flat 2,City\r\nc\r\n",
         3,
         {{2, 4}},
         {},
         DFP_OPEN_QUOTE,
         {L"Smith", L"Apt 5\r\nb\r\nBrown,Flat 2", L"City"}},
        {"values with line breaks, each record noted",
         "Ann,\"1 Main St\r\nApt 4\"\r\nBob,\"" + street + "\r\nx\r\ny\"\r\n",
         2,
         {{1, 2}, {3, 5}},
         {3},
         DFP_NONE,
         {L"Ann", L"1 Main St\r\nApt 4"}},
        {"a quote never closed keeps its line alone", "a,\"b\r\nc\r\nd\r\n", 3, {}, {}, DFP_OPEN_QUOTE, {}},
        {"every row open: each alone", "\"N 0\",\"C 0\r\n\"N 1\",\"C 1\r\n\"N 2\",\"C 2\r\n", 3, {}, {}, DFP_OPEN_QUOTE, {}},
        {"quotes closed on their lines", "\"a\",\"b\"\r\n\"c\"\r\n", 2, {}, {}, DFP_NONE, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataReadNotes notes;
        const std::vector<std::vector<std::wstring>> read = Values(DATAFILE_CSV_ANSI, c.bytes, &notes);
        EXPECT_EQ(read.size(), c.records);
        EXPECT_EQ(notes.joinedLines, c.joined);
        EXPECT_EQ(notes.cutLines, c.cut);
        EXPECT_EQ(notes.problem, c.problem);
        EXPECT_EQ(notes.valued, c.records);
        if (!c.joinedRecord.empty()) {
            std::vector<std::wstring> want = c.joinedRecord;
            // The table spells the value out in full and the cut is made here. The first case's
            // value has 81 characters, line breaks included, so 79 are kept and the final "27" is
            // lost.
            for (std::wstring& v : want) v = v.substr(0, DATA_FIELD_MAX_CHARS);
            // The joined record is searched for, not indexed, since its place differs from case to
            // case. The message uses want[1], so a joinedRecord that is given needs at least two
            // values.
            EXPECT_NE(std::find(read.begin(), read.end(), want), read.end()) << orvtest::Narrow(want[1]);
        }
    }
    EXPECT_TRUE(boxes.empty()) << "nothing is shown while reading";
}

// A text record of more values than a label takes keeps its first 22; the
// rest of it is passed over, not read as a record of its own, and the line
// it began on is noted.
TEST_F(DataFiles, TextRecordsWithTooManyValuesAreCutAndNoted) {
    // 25 lines, v0 to v24, three more than a record keeps. The first of them, "v0" with its line
    // end, is four bytes long; the name line case relies on this when it drops it with substr(4)
    // and puts ">>v0" in its place.
    std::string lines;
    std::vector<std::wstring> first22;
    for (int i = 0; i < 25; ++i) {
        lines += "v" + std::to_string(i) + "\r\n";
        if (i < DATA_FIELDS) first22.push_back(L"v" + std::to_wstring(i));
    }
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::vector<std::wstring>> records;
        std::vector<uint32_t> longLines;
    } cases[] = {
        {"a blank line ends the record", "Ann\r\n\r\n" + lines + "\r\nnext\r\n", {{L"Ann"}, first22, {L"next"}}, {3}},
        {"a name line ends it", "Ann\r\n\r\n>>v0\r\n" + lines.substr(4) + ">>next\r\n", {{L"Ann"}, first22, {L"next"}},
         {3}},
        {"fixed lines end it", "[fixed 25]\r\n" + lines + "Ann\r\n", {first22, {L"Ann"}}, {2}},
    };
    for (const auto& c : cases) {
        // In each case the record after the long one is the real check: if v22 to v24 were not
        // passed over, they would come back as a record of their own ahead of it.
        SCOPED_TRACE(c.what);
        DataReadNotes notes;
        EXPECT_EQ(Values(DATAFILE_TEXT_ANSI, c.bytes, &notes), c.records);
        EXPECT_EQ(notes.longLines, c.longLines);
    }
    EXPECT_TRUE(boxes.empty());
}

// A value is cut at what a field holds, 79 characters whatever their bytes,
// never inside a character; the cut is noted.
TEST_F(DataFiles, Utf8CsvDropsTheByteOrderMarkAndCutsOnCharacters) {
    std::string e;
    // 80 letters of two bytes each. A limit counted in bytes would keep 39 of them; the 79
    // expected below show that characters are counted.
    for (int i = 0; i < 80; ++i) e += "\xC3\xA9";
    // 78 letters and a character beyond the 16-bit plane: 80 units.
    const std::string pair = std::string(78, 'a') + "\xF0\x9F\x98\x80";
    DataReadNotes notes;
    const auto read = Values(DATAFILE_CSV_UTF8, "\xEF\xBB\xBFname,\xE2\x82\xAC\r\n" + e + "\r\n" + pair + "\r\n", &notes);
    ASSERT_EQ(read.size(), 3u);
    // The first value is exactly "name": a byte-order mark left in would stand as an invisible
    // character before it and break a match on column names.
    EXPECT_EQ(read[0], (std::vector<std::wstring>{L"name", L"\u20AC"}));
    EXPECT_EQ(read[1], (std::vector<std::wstring>{std::wstring(79, L'\u00E9')}));
    // The last character takes two UTF-16 units, the 79th and the 80th, and only the first would
    // fit. Half a pair is no character, so both go and the value ends at 78.
    EXPECT_EQ(read[2], (std::vector<std::wstring>{std::wstring(78, L'a')}));
    EXPECT_EQ(notes.cutLines, (std::vector<uint32_t>{2, 3}));
    // The mark also announces UTF-8 in a file chosen as ANSI.
    std::vector<Rec> got = ReadAll(DATAFILE_CSV_ANSI, "\xEF\xBB\xBF\xE2\x82\xAC\r\n");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].fields, (std::vector<std::wstring>{L"\u20AC"}));
}

// UTF-16 with its byte-order mark, either end first, is read as UTF-16
// whatever type was chosen; a file of data that is not text is noted and
// gives no record; a NUL is left out of its value and the record noted.
TEST_F(DataFiles, Utf16MarksBinaryDataAndNuls) {
    // Builds a UTF-16 file image: the byte-order mark, then two bytes for each unit in the chosen
    // order. U+00EB becomes EB 00 with the low byte first and 00 EB with the high byte first. One
    // wchar_t is one unit because it has 16 bits on Windows.
    auto utf16 = [](const std::wstring& text, bool little) {
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        for (wchar_t c : text) {
            const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
            bytes += little ? std::string{low, high} : std::string{high, low};
        }
        return bytes;
    };
    const std::wstring csv = L"Zo\u00EB,\"a\r\nb\"\rx" + std::wstring(1, L'\0') + L"y\n\u20AC\r\n";
    const std::wstring text = L">>Zo\u00EB\r\n1 Main St\r\n\r\nB\u00F6b\r\n";
    std::string binary = "PK\x03\x04";
    // 37 is odd, so any 256 steps in a row give each byte value once. The 400 bytes therefore hold
    // NULs and control codes as well as letters, as packed data does.
    for (int i = 0; i < 400; ++i) binary += static_cast<char>((i * 37) % 256);
    using Records = std::vector<std::vector<std::wstring>>;
    struct Case {
        const char* what;
        uint32_t type;
        std::string bytes;
        Records records;
        bool notText;
        std::vector<uint32_t> changed;
    } cases[] = {
        {"UTF-16 LE chosen as CSV ANSI", DATAFILE_CSV_ANSI, utf16(csv, true),
         {{L"Zo\u00EB", L"a\r\nb"}, {L"xy"}, {L"\u20AC"}}, false, {3}},
        {"UTF-16 BE chosen as CSV UTF-8", DATAFILE_CSV_UTF8, utf16(csv, false),
         {{L"Zo\u00EB", L"a\r\nb"}, {L"xy"}, {L"\u20AC"}}, false, {3}},
        {"UTF-16 LE chosen as text ANSI", DATAFILE_TEXT_ANSI, utf16(text, true),
         {{L"Zo\u00EB", L"1 Main St"}, {L"B\u00F6b"}}, false, {}},
        {"UTF-16 BE chosen as text UTF-8", DATAFILE_TEXT_UTF8, utf16(text, false),
         {{L"Zo\u00EB", L"1 Main St"}, {L"B\u00F6b"}}, false, {}},
        {"a NUL in an ANSI value", DATAFILE_CSV_ANSI, std::string("a,b\r\nc\0d,e\r\n", 12), {{L"a", L"b"}, {L"cd", L"e"}},
         false, {2}},
        {"a NUL in a text line", DATAFILE_TEXT_UTF8, std::string("a\r\nb\0c\r\n", 8), {{L"a", L"bc"}}, false, {1}},
        {"a zip file chosen as CSV", DATAFILE_CSV_ANSI, binary, {}, true, {}},
        {"UTF-16 without its mark", DATAFILE_CSV_UTF8, utf16(csv + csv + csv, true).substr(2), {}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataReadNotes notes;
        EXPECT_EQ(Values(c.type, c.bytes, &notes), c.records);
        EXPECT_EQ(notes.notText, c.notText);
        EXPECT_EQ(notes.changedLines, c.changed);
        EXPECT_FALSE(notes.looksUtf8);
        EXPECT_EQ(notes.problem, static_cast<uint32_t>(DFP_NONE));
    }
    EXPECT_TRUE(boxes.empty());
}

// Reading is forward only: -1 asks for the next record and an index is refused. The steps build on
// each other in one slot, so their order matters.
TEST_F(DataFiles, ReadRefusesAnIndexAndAFileNotOpenForReading) {
    DataFileSlot slot;
    ASSERT_TRUE(slot.OpenImportSource(Write("a\r\n").c_str(), DATAFILE_CSV_ANSI));
    auto r = std::make_unique<DataRecord>();
    EXPECT_EQ(slot.ReadDataRecord(0, r.get()), -1);
    EXPECT_EQ(slot.Error(), static_cast<uint32_t>(DFE_BAD_READ));
    // Clears the refusal's error before the good read. The read that follows must give the record
    // at offset 0, which shows that the refused call did not move the reader on.
    slot.ClearError();
    EXPECT_EQ(slot.ReadDataRecord(-1, r.get()), 1);
    EXPECT_EQ(r->offset, 0u);
    // The name does not matter here: the reader still has a file open, and that alone must make
    // Open fail.
    EXPECT_FALSE(slot.Current()->Open(L"x", TRUE));
    EXPECT_EQ(slot.Error(), static_cast<uint32_t>(DFE_ALREADY_OPEN));

    // The slot goes from reading to writing with no Close in between. The last error seen was
    // DFE_ALREADY_OPEN, so the DFE_BAD_READ below can only come from the read on the export file.
    ASSERT_TRUE(slot.OpenExportTarget((dir + L"w.csv").c_str(), DATAFILE_CSV_ANSI));
    EXPECT_EQ(slot.ReadDataRecord(-1, r.get()), -1);
    EXPECT_EQ(slot.Error(), static_cast<uint32_t>(DFE_BAD_READ));
}

// Both failures leave the slot without a current file, but they differ in who tells the user: an
// unknown type shows a box from inside the call, a missing file only returns false.
TEST_F(DataFiles, FactoryRefusesOtherTypesAndMissingFiles) {
    DataFileSlot slot;
    EXPECT_FALSE(slot.OpenImportSource(L"C:\\x.dat", 9));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].id, IDS_CANNOT_OPEN_FILE);
    EXPECT_EQ(slot.Current(), nullptr);
    EXPECT_FALSE(slot.OpenImportSource((dir + L"missing.csv").c_str(), DATAFILE_CSV_ANSI));
    EXPECT_EQ(slot.Current(), nullptr);
    EXPECT_EQ(boxes.size(), 1u);  // the callers show their own message
}

// Like CsvCase, but with whole Rec values, because a text record carries a name besides its
// fields.
struct TextCase {
    const char* what;
    std::string bytes;
    std::vector<Rec> records;
};

TEST_F(DataFiles, TextReaderTable) {
    // The name is the record's first field again in these cases, after a swap too: "John Q Public"
    // becomes "Public, John Q" in both places. With [break 2] a single blank line is a field, so
    // of the two blanks that end the first record one has already been taken, and the fields are
    // A, "", B and "". Directive lines give no field, and they hold from where they stand: after
    // [comment off] the line #b is data.
    const std::vector<TextCase> cases = {
        {"a blank line ends a record; leading blanks are skipped",
         "\r\nAnn Smith\r\n1 Main St\r\n\r\n\r\nBob\r\n",
         {{L"Ann Smith", {L"Ann Smith", L"1 Main St"}}, {L"Bob", {L"Bob"}}}},
        {"break 2: one blank line is a field, two end the record",
         "[break 2]\r\nA\r\n\r\nB\r\n\r\n\r\nC\r\n",
         {{L"A", {L"A", L"", L"B", L""}}, {L"C", {L"C"}}}},
        {"a name line begins a record and is its first field",
         ">>First\r\ntext\r\n\r\n>>Second\r\nmore\r\n",
         {{L"First", {L"First", L"text"}}, {L"Second", {L"Second", L"more"}}}},
        {"a name line ends the record before it",
         ">>One\r\na\r\n>>Two\r\nb\r\n",
         {{L"One", {L"One", L"a"}}, {L"Two", {L"Two", L"b"}}}},
        {"swap turns the name and the field from it",
         "[swap on]\r\nJohn Q Public\r\nStreet\r\n",
         {{L"Public, John Q", {L"Public, John Q", L"Street"}}}},
        {"fixed 3: three lines a record, blank ones included",
         "[FIXED=3]\r\na\r\n\r\nc\r\nd\r\ne\r\nf\r\n",
         {{L"a", {L"a", L"", L"c"}}, {L"d", {L"d", L"e", L"f"}}}},
        {"a bracket line naming no directive is data", "[note] x\r\ny\r\n", {{L"[note] x", {L"[note] x", L"y"}}}},
        {"comment lines are skipped until switched off",
         "[comment #]\r\n#x\r\na\r\n[comment off]\r\n#b\r\n",
         {{L"a", {L"a", L"#b"}}}},
        {"a directive without a value changes nothing", "[break]\r\na\r\n\r\nb\r\n", {{L"a", {L"a"}}, {L"b", {L"b"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadAll(DATAFILE_TEXT_ANSI, c.bytes), c.records);
    }
    EXPECT_TRUE(boxes.empty());
}

// Data files come from many systems: every common line end ends a line, and
// no byte (0x1A included) ends the file early.
TEST_F(DataFiles, LineEndsAndEndOfFileBytes) {
    // Some literals are split after \x1A because a hex escape takes in all hex digits that follow:
    // "\x1A1" would be read as one number, "\x1A" "1" is two characters.
    const std::vector<CsvCase> csv = {
        {"LF", "a,b\nc,d\n", {{L"a", L"b"}, {L"c", L"d"}}},
        {"CR alone", "a,b\rc,d\r", {{L"a", L"b"}, {L"c", L"d"}}},
        {"CR LF", "a,b\r\nc,d\r\n", {{L"a", L"b"}, {L"c", L"d"}}},
        {"mixed, the last line without an end", "a\r\nb\rc\n\nd", {{L"a"}, {L"b"}, {L"c"}, {L"d"}}},
        {"0x1A inside a field is data", "1,x\x1Ay\r\n2,z\r\n", {{L"1", L"x\x1Ay"}, {L"2", L"z"}}},
        {"0x1A at the end of a line loses no row, and is data on a line of its own", "1,a\x1A\n2,b\n\x1A",
         {{L"1", L"a\x1A"}, {L"2", L"b"}, {L"\x1A"}}},
        {"0x1A at the start of a value stays", "\x1A" "1,\x1A" "a\r\n", {{L"\x1A" L"1", L"\x1A" L"a"}}},
    };
    for (const auto& c : csv) {
        SCOPED_TRACE(c.what);
        std::vector<Rec> want;
        for (const auto& f : c.records) want.push_back(Rec{L"", f});
        EXPECT_EQ(ReadAll(DATAFILE_CSV_ANSI, c.bytes), want);
    }
    // CR LF has to count as one line end, while two CRs or a CR LF followed by LF make a blank
    // line and so end a record. Taking CR and LF as two ends would put a blank line after each
    // line and split "One" from its "a".
    const std::vector<TextCase> text = {
        {"LF with name lines",
         ">>Name 1\na\n>>Name 2\nb\n",
         {{L"Name 1", {L"Name 1", L"a"}}, {L"Name 2", {L"Name 2", L"b"}}}},
        {"CR alone with name lines",
         ">>Name 1\ra\r>>Name 2\rb\r",
         {{L"Name 1", {L"Name 1", L"a"}}, {L"Name 2", {L"Name 2", L"b"}}}},
        {"LF blank lines end records",
         "Ann\n1 Main St\n\nBob\n",
         {{L"Ann", {L"Ann", L"1 Main St"}}, {L"Bob", {L"Bob"}}}},
        {"CR blank lines end records",
         "Ann\r1 Main St\r\rBob\r",
         {{L"Ann", {L"Ann", L"1 Main St"}}, {L"Bob", {L"Bob"}}}},
        {"mixed",
         ">>One\r\na\n>>Two\rb\r\n\nThree\n",
         {{L"One", {L"One", L"a"}}, {L"Two", {L"Two", L"b"}}, {L"Three", {L"Three"}}}},
        {"0x1A is data", "A\x1A\r\nb\r\n\r\nC\r\n", {{L"A\x1A", {L"A\x1A", L"b"}}, {L"C", {L"C"}}}},
    };
    for (const auto& c : text) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadAll(DATAFILE_TEXT_ANSI, c.bytes), c.records);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DataFiles, RecordsKnowTheirByteOffsets) {
    for (uint32_t type : {DATAFILE_CSV_ANSI, DATAFILE_TEXT_ANSI}) {
        SCOPED_TRACE(type);
        DataFileSlot slot;
        // The lines of this file begin at bytes 0, 4, 6 and 7, the one at 6 being blank. CSV makes
        // a record of each of the others; as text, the name line at 0 takes the line at 4 with it,
        // and the next record starts at 7.
        ASSERT_TRUE(slot.OpenImportSource(Write(">>x\ny\n\n>>z\n").c_str(), type));
        auto r = std::make_unique<DataRecord>();
        std::vector<uint32_t> offsets;
        while (slot.ReadDataRecord(-1, r.get()) > 0) offsets.push_back(r->offset);
        EXPECT_EQ(offsets,
                  type == DATAFILE_CSV_ANSI ? (std::vector<uint32_t>{0, 4, 7}) : (std::vector<uint32_t>{0, 7}));
    }
}

// What the readers cannot take plainly is noted with its line, for the
// callers to show before anything is imported; the reading goes on.
TEST_F(DataFiles, ProblemsAreNotedWithTheirLine) {
    struct Case {
        const char* what;
        uint32_t type;
        std::string bytes;
        uint32_t problem, line;
    } cases[] = {
        {"a quote left open", DATAFILE_CSV_ANSI, "a,b\r\nc,\"d\r\ne\r\n", DFP_OPEN_QUOTE, 2},
        {"a quote inside an unquoted field", DATAFILE_CSV_ANSI, "Apt 4\",\"x\"\n", DFP_OPEN_QUOTE, 1},
        {"doubled quotes are fine", DATAFILE_CSV_ANSI, "\"say \"\"hi\"\"\",x\n\"a\" ,c\n", DFP_NONE, 0},
        {"text after a closing quote", DATAFILE_CSV_ANSI, "x\n\"Smith\"Jr,Paris,75001\n", DFP_OPEN_QUOTE, 2},
        {"cp1252 bytes are fine in an ANSI file", DATAFILE_CSV_ANSI, "Zo\xEB\n", DFP_NONE, 0},
        {"cp1252 bytes in a UTF-8 CSV", DATAFILE_CSV_UTF8, "ok\r\n\r\nZo\xEB,x\r\n", DFP_NOT_UTF8, 3},
        {"the first problem is kept", DATAFILE_CSV_UTF8, "a\"b\r\nZo\xEB\r\n", DFP_OPEN_QUOTE, 1},
        {"UTF-8 of every length is fine", DATAFILE_CSV_UTF8, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n", DFP_NONE, 0},
        {"an overlong form", DATAFILE_CSV_UTF8, "\xC0\xAF\n", DFP_NOT_UTF8, 1},
        {"a surrogate", DATAFILE_CSV_UTF8, "\xED\xA0\x80\n", DFP_NOT_UTF8, 1},
        {"a sequence cut short at the line end", DATAFILE_TEXT_UTF8, "x\n\xE2\x82\n", DFP_NOT_UTF8, 2},
        {"lines read again after a name line count once", DATAFILE_TEXT_UTF8, ">>A\nx\n>>B\nZo\xEB\n", DFP_NOT_UTF8, 4},
        {"a byte-order mark makes an ANSI file UTF-8", DATAFILE_TEXT_ANSI, "\xEF\xBB\xBFok\nZo\xEB\n", DFP_MARKED_NOT_UTF8, 2},
        {"quotes mean nothing in a text file", DATAFILE_TEXT_ANSI, "say \"hi\n", DFP_NONE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataFileSlot slot;
        ASSERT_TRUE(slot.OpenImportSource(Write(c.bytes).c_str(), c.type));
        auto r = std::make_unique<DataRecord>();
        int records = 0;
        while (slot.ReadDataRecord(-1, r.get()) > 0) ++records;
        // A problem must not stop the reading, so each file still has to give records.
        EXPECT_GT(records, 0);
        EXPECT_EQ(slot.Current()->Notes().problem, c.problem);
        EXPECT_EQ(slot.Current()->Notes().problemLine, c.line);
        // A new open starts without one.
        slot.Close();
        // Opens the reader that has just noted a problem, not a new one, so a note carried over
        // from the last file would show here.
        ASSERT_TRUE(slot.Current()->Open(Write("a\n", L"plain.txt").c_str(), TRUE));
        EXPECT_EQ(slot.Current()->Notes().problem, static_cast<uint32_t>(DFP_NONE));
    }
    EXPECT_TRUE(boxes.empty());
}

// A file read in the ANSI code page whose every line is UTF-8, with letters
// beyond ASCII, is UTF-8 text chosen as ANSI: the reader says so.
TEST_F(DataFiles, AnsiFilesWhoseTextIsUtf8AreNoticed) {
    struct Case {
        const char* what;
        uint32_t type;
        std::string bytes;
        // True takes two things: letters beyond ASCII, and no line that fails as UTF-8. It is also
        // false when the file is already being read as UTF-8, by choice or by its mark, as there
        // is nothing to suggest then.
        bool looksUtf8;
    } cases[] = {
        {"UTF-8 letters in an ANSI CSV", DATAFILE_CSV_ANSI, "Name\r\nZo\xC3\xAB,M\xC3\xBCller\r\n", true},
        {"UTF-8 letters in an ANSI text file", DATAFILE_TEXT_ANSI, ">>Zo\xC3\xAB\nx\n", true},
        {"ASCII only", DATAFILE_CSV_ANSI, "Ann,Smith\r\n", false},
        {"one cp1252 line among UTF-8 ones", DATAFILE_CSV_ANSI, "\xC3\xA9\r\nZo\xEB\r\n", false},
        {"a byte-order mark: read as UTF-8 already", DATAFILE_CSV_ANSI, "\xEF\xBB\xBFZo\xC3\xAB\r\n", false},
        {"chosen as UTF-8", DATAFILE_CSV_UTF8, "Zo\xC3\xAB\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataFileSlot slot;
        ASSERT_TRUE(slot.OpenImportSource(Write(c.bytes).c_str(), c.type));
        auto r = std::make_unique<DataRecord>();
        while (slot.ReadDataRecord(-1, r.get()) > 0) {
        }
        EXPECT_EQ(slot.Current()->Notes().looksUtf8, c.looksUtf8);
        EXPECT_EQ(slot.Current()->Notes().problem, static_cast<uint32_t>(DFP_NONE));
    }
    EXPECT_TRUE(boxes.empty());
}

// A text line longer than a field holds keeps its beginning and the records
// after it are read; the cut is noted, nothing is shown while reading.
TEST_F(DataFiles, TextByteOrderMarkMeansUtf8AndLongLinesAreCut) {
    std::vector<Rec> got = ReadAll(DATAFILE_TEXT_ANSI, "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9\r\nx\r\n");
    EXPECT_EQ(got, (std::vector<Rec>{{L"\u00E9t\u00E9", {L"\u00E9t\u00E9", L"x"}}}));

    DataReadNotes notes;
    const auto read = Values(DATAFILE_TEXT_ANSI, "a\r\n\r\nb\r\n" + std::string(80, 'z') + "\r\n\r\nc\r\n", &notes);
    EXPECT_EQ(read, (std::vector<std::vector<std::wstring>>{{L"a"}, {L"b", std::wstring(79, L'z')}, {L"c"}}));
    EXPECT_EQ(notes.cutLines, (std::vector<uint32_t>{3}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DataFiles, WritersPutExactBytes) {
    // Each field is quoted, the empty one too, and quotes inside are doubled, so the reader needs
    // no guess about delimiters within a value.
    EXPECT_EQ(WriteAll(DATAFILE_CSV_ANSI, {{L"a", L"say \"hi\"", L""}, {L"x"}}),
              "\"a\",\"say \"\"hi\"\"\",\"\"\r\n\"x\"\r\n");
    // Each text record is closed by a blank line, the last one included. That is also why an empty
    // field cannot survive in this format.
    EXPECT_EQ(WriteAll(DATAFILE_TEXT_ANSI, {{L"a", L"b"}, {L"c"}}), "a\r\nb\r\n\r\nc\r\n\r\n");
    EXPECT_EQ(WriteAll(DATAFILE_CSV_UTF8, {{L"\u20AC\u00E9"}}), "\"\xE2\x82\xAC\xC3\xA9\"\r\n");
    // A field beyond 255 bytes is cut on a character boundary.
    std::string csv = WriteAll(DATAFILE_CSV_UTF8, {{std::wstring(200, L'\u00E9')}});
    // The 200 letters need 400 bytes. 255 is odd and each letter takes two, so 127 letters fit,
    // 254 bytes; the two quotes and CR LF bring the file to 258.
    EXPECT_EQ(csv.size(), 1 + 254 + 1 + 2u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DataFiles, WriteFailuresAreReported) {
    // Every write to the host's /dev/full fails with "no space".
    for (uint32_t type : {DATAFILE_CSV_ANSI, DATAFILE_TEXT_UTF8}) {
        SCOPED_TRACE(type);
        // The recorder lives through both rounds of the loop, so without this the first type's box
        // would be counted against the second.
        boxes.clear();
        DataFileSlot slot;
        // The open has to succeed; on this device only writing fails. The path reaches the host's
        // file system through drive Z:, so the test depends on an environment that maps it.
        ASSERT_TRUE(slot.OpenExportTarget(L"Z:\\dev\\full", type));
        auto out = std::make_unique<DataOutRecord>();
        out->nFields = 1;
        wcscpy(out->szField[0], L"lost");
        // The failure must come back from the record's own write, not wait for the close, so that
        // an export can stop at the record that was lost.
        EXPECT_FALSE(slot.WriteDataRecord(out.get()));
        EXPECT_EQ(slot.Error(), static_cast<uint32_t>(DFE_WRITE_FAILED));
        ASSERT_GE(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].id, IDS_CANNOT_WRITE_DATA);
        slot.Close();
        EXPECT_EQ(boxes.size(), 1u) << "the failure told again at the close";
    }
}

TEST_F(DataFiles, WrittenRecordsReadBackEqual) {
    // A text record ends at its first blank line, so its fields are not empty.
    const std::vector<std::vector<std::wstring>> text = {
        {L"Ann \"Nan\" Smith", L"12 Main St, Apt 4", L"Gen\u00E8ve"},
        {L"x;y;z", L"\u0160koda \u20AC"},
    };
    std::vector<std::vector<std::wstring>> csv = text;
    // Puts an empty value second in the first record, for the CSV types only: in a text file it
    // would be a blank line and end the record there.
    csv[0].insert(csv[0].begin() + 1, L"");
    // The prefix's ANSI code page is 1252, which holds every character here.
    ASSERT_EQ(GetACP(), 1252u);
    for (uint32_t type : {DATAFILE_CSV_UTF8, DATAFILE_TEXT_UTF8, DATAFILE_CSV_ANSI, DATAFILE_TEXT_ANSI}) {
        SCOPED_TRACE(type);
        bool isCsv = type == DATAFILE_CSV_UTF8 || type == DATAFILE_CSV_ANSI;
        const auto& records = isCsv ? csv : text;
        // Goes through two files: WriteAll returns the bytes of out.txt and ReadAll puts them into
        // in.txt before reading.
        std::vector<Rec> got = ReadAll(type, WriteAll(type, records));
        ASSERT_EQ(got.size(), records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            // Only the fields are compared, as the names differ by format: empty for CSV, the
            // first field for text.
            EXPECT_EQ(got[i].fields, records[i]);
        }
    }
}

}  // namespace
