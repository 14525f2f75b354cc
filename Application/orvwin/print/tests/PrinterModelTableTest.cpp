// The four lookups of the printer model table.
#include <gtest/gtest.h>

#include "PrinterModelTable.h"

namespace {

// Checks the printer model table in two ways. One test sends a list of cases through the four
// lookups of PrinterModelTable and compares both the returned model number and the row each lookup
// copies out, for hits and for misses. The other compares kPrinterModels with a written-out list,
// row by row. The two belong together: a family shared by two models is answered with the row
// listed first, so reordering the table changes lookup results.
enum Lookup { BY_MODEL, BY_NUMBER, BY_FAMILY, BY_DRIVER };

struct Case {
    Lookup lookup;
    uint32_t model;         // key of BY_MODEL
    const wchar_t* text;    // key of the text lookups
    uint32_t found;         // expected result
    const wchar_t* number;  // expected row (when found)
    const wchar_t* family;
};

TEST(PrinterModelTable, Lookups) {
    // Text keys match whole and without regard to case: "c5" finds C5, but "A1" is no family and
    // "Orvane Printer" no driver. "A1/C1" gives 0x800 and not 0x40, because C1 is listed before
    // A1. Model 0 and the empty text must miss although the ending row holds just these values.
    const Case cases[] = {
        {BY_MODEL, 0x400, nullptr, 0x400, L"B3", L"B3/C3"},
        {BY_MODEL, 0x8, nullptr, 0x8, L"X", L"X"},
        {BY_MODEL, 0x8000, nullptr, 0x8000, L"C5", L"C5"},
        {BY_MODEL, 0, nullptr, 0, nullptr, nullptr},
        {BY_MODEL, 1, nullptr, 0, nullptr, nullptr},
        {BY_MODEL, 0x100, nullptr, 0, nullptr, nullptr},
        {BY_NUMBER, 0, L"c5", 0x8000, L"C5", L"C5"},
        {BY_NUMBER, 0, L"B1", 0x80, L"B1", L"B1/C2"},
        {BY_NUMBER, 0, L"x", 0x8, L"X", L"X"},
        {BY_NUMBER, 0, L"C6", 0, nullptr, nullptr},
        {BY_NUMBER, 0, L"", 0, nullptr, nullptr},
        {BY_FAMILY, 0, L"A1/C1", 0x800, L"C1", L"A1/C1"},
        {BY_FAMILY, 0, L"b3/c3", 0x2000, L"C3", L"B3/C3"},
        {BY_FAMILY, 0, L"B1/C2", 0x1000, L"C2", L"B1/C2"},
        {BY_FAMILY, 0, L"A2", 0x10, L"A2", L"A2"},
        {BY_FAMILY, 0, L"A1", 0, nullptr, nullptr},
        {BY_DRIVER, 0, L"orvane printer c4", 0x4000, L"C4", L"C4"},
        {BY_DRIVER, 0, L"Orvane Printer A1", 0x40, L"A1", L"A1/C1"},
        {BY_DRIVER, 0, L"Orvane Printer", 0, nullptr, nullptr},
        {BY_DRIVER, 0, L"", 0, nullptr, nullptr},
    };
    const PrinterModelTable table;
    for (const auto& c : cases) {
        // Filled with marker values, so that a miss can be shown to leave the caller's structure
        // as it was.
        PrinterModelInfo info = {0xDEAD, L"untouched", L"untouched", L"untouched"};
        uint32_t got = 0;
        switch (c.lookup) {
            case BY_MODEL: got = table.GetInfoFromModel(c.model, &info); break;
            case BY_NUMBER: got = table.GetInfoFromModelString(c.text, &info); break;
            case BY_FAMILY: got = table.GetInfoFromFamily(c.text, &info); break;
            case BY_DRIVER: got = table.GetInfoFromDriverName(c.text, &info); break;
        }
        // The lookup shows up as its enum number, so 2 in a failure message means BY_FAMILY.
        SCOPED_TRACE(testing::Message() << "lookup " << c.lookup << " model " << c.model);
        EXPECT_EQ(c.found, got);
        if (c.found) {
            EXPECT_EQ(c.found, info.model);
            EXPECT_STREQ(c.number, info.number);
            EXPECT_STREQ(c.family, info.family);
            // An assertion that ends the test, since the next line compares a std::wstring with
            // this pointer and must not be given null.
            ASSERT_NE(nullptr, info.driverName);
            EXPECT_EQ(std::wstring(L"Orvane Printer ") + c.number, info.driverName);
        } else {
            EXPECT_EQ(0xDEADu, info.model);
            EXPECT_STREQ(L"untouched", info.number);
        }
    }
}

// Row by row as the model table lists them: the family lookup depends on the
// order, and the ending row is what the lookups stop at.
TEST(PrinterModelTable, RowsInTheirOrderThenTheEndingRow) {
    const struct {
        uint32_t model;
        const wchar_t *number, *family, *driverName;
    } listed[] = {
        {0x8000, L"C5", L"C5", L"Orvane Printer C5"},    {0x4000, L"C4", L"C4", L"Orvane Printer C4"},
        {0x2000, L"C3", L"B3/C3", L"Orvane Printer C3"}, {0x1000, L"C2", L"B1/C2", L"Orvane Printer C2"},
        {0x800, L"C1", L"A1/C1", L"Orvane Printer C1"},  {0x400, L"B3", L"B3/C3", L"Orvane Printer B3"},
        {0x20, L"B2", L"B2", L"Orvane Printer B2"},      {0x80, L"B1", L"B1/C2", L"Orvane Printer B1"},
        {0x10, L"A2", L"A2", L"Orvane Printer A2"},      {0x40, L"A1", L"A1/C1", L"Orvane Printer A1"},
        {0x8, L"X", L"X", L"Orvane Printer X"},          {0, L"", L"", nullptr},
    };
    // Ends the test on a different row count, because the loop indexes both arrays with the same i
    // and would run past a shorter kPrinterModels.
    ASSERT_EQ(sizeof kPrinterModels / sizeof kPrinterModels[0], sizeof listed / sizeof listed[0]);
    for (size_t i = 0; i < sizeof listed / sizeof listed[0]; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(listed[i].model, kPrinterModels[i].model);
        EXPECT_STREQ(listed[i].number, kPrinterModels[i].number);
        EXPECT_STREQ(listed[i].family, kPrinterModels[i].family);
        // The ending row has a null driver name, unlike its number and family, which are empty
        // texts.
        if (listed[i].driverName) {
            EXPECT_STREQ(listed[i].driverName, kPrinterModels[i].driverName);
        } else {
            EXPECT_EQ(nullptr, kPrinterModels[i].driverName);
        }
    }
}

}  // namespace
