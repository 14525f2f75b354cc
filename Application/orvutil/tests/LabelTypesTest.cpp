// Label-type codes: the codes here are made by an encoder of the test's own,
// from the geometry the table states, and decoded by the library.
#include "OrvTest.h"
#include "orvutil.h"
#include "LabelTypeCodeEncoder.h"

#include <string>

namespace {

// Builds label-type codes from known sizes, lets the library decode them and compares the record
// it fills in. Geometry is the expected half of a table row, and Decoded prepares a zeroed
// LABEL_DATA, calls DecodeLabelTypeEx and hands back the result with its success value. The tests
// go from valid codes to broken ones, then to the description text and its unit, and last to
// single id groups and printer models. The measurement test changes a setting of the Windows user
// and the library's language, and puts both back at its end.
struct Geometry {
    int width, length, printWidth, printLength, offsetX, offsetY, indent, flags, ident;
};

LABEL_DATA Decoded(const std::wstring& code, int* ok, int measure = 0, const wchar_t* name = L"Type") {
    // Zeros end both strings when wcsncpy copies its full count and adds no terminator. They also
    // give the fields that the decoder leaves alone a known value, which the memcmp in DecodeTable
    // relies on.
    LABEL_DATA ld = {};
    wcsncpy(ld.szLabelTypeCode, code.c_str(), 19);
    wcsncpy(ld.szTypeName, name, 63);
    *ok = DecodeLabelTypeEx(&ld, measure);
    return ld;
}

TEST(LabelTypeCodes, DecodeTable) {
    // Worked through: 62 | 100 << 6 is 6462, which splits into the 5-bit values 6, 9 and 30. Their
    // sum 45 gives the check value 5 in second place, so the code is "659Y".
    const std::wstring s62 = EncodeGroup(62, 100, false);
    struct Case {
        std::wstring code;
        std::wstring canonical;
        Geometry g;
    };
    // In the rows without a printable-area group the print length is the length less 8, the x
    // offset is half of width less print width, and the indent is half of 48 less print width,
    // rounded down: width 31 prints 29, so the offset is 1 and the indent 9. Widths 30 and 31 lie
    // on two sides of a boundary, where flag 0x200 appears. Prefixes change how the second number
    // is read: 20 after B gives length 40, or 41 with the option, and 5 after X gives 40 or 44.
    const Case cases[] = {
        // size group only: printable area from the width
        {s62, s62, {62, 100, 48, 92, 7, 0, 0, 0x200, 0}},
        {EncodeGroup(30, 50, false), EncodeGroup(30, 50, false), {30, 50, 24, 42, 3, 0, 12, 0, 0}},
        {EncodeGroup(31, 50, false), EncodeGroup(31, 50, false), {31, 50, 29, 42, 1, 0, 9, 0x200, 0}},
        {EncodeGroup(60, 40, false), EncodeGroup(60, 40, false), {60, 40, 48, 32, 6, 0, 0, 0x200, 0}},
        {EncodeGroup(26, 40, false), EncodeGroup(26, 40, false), {26, 40, 24, 32, 1, 0, 12, 0, 0}},
        {EncodeGroup(17, 54, true), EncodeGroup(17, 54, true), {17, 54, 15, 46, 1, 0, 16, fRotate90, 0}},
        // prefixes on five-character codes
        {L"B" + EncodeGroup(25, 20, true), L"B" + EncodeGroup(25, 20, true), {25, 41, 23, 33, 1, 0, 12, 0x800, 0}},
        {L"B" + EncodeGroup(25, 20, false), L"B" + EncodeGroup(25, 20, false), {25, 40, 23, 32, 1, 0, 12, 0x800, 0}},
        {L"X" + EncodeGroup(12, 5, true), L"X" + EncodeGroup(12, 5, true), {12, 44, 10, 36, 1, 0, 19, 0x1000, 0}},
        {L"X" + EncodeGroup(12, 5, false), L"X" + EncodeGroup(12, 5, false), {12, 40, 10, 32, 1, 0, 19, 0x1000, 0}},
        {L"C" + EncodeGroup(54, 10, false), L"C" + EncodeGroup(54, 10, false), {54, 10, 48, 2, 3, 0, 0, 0x600, 0}},
        {L"U" + EncodeGroup(40, 30, true), L"U" + EncodeGroup(40, 30, true), {40, 30, 38, 22, 1, 0, 5, 0x302, 0}},
        // id group: kept out of the canonical code
        {EncodeGroup(36, 89, false) + L"-" + EncodeId(7),
         EncodeGroup(36, 89, false),
         {36, 89, 34, 81, 1, 0, 7, 0x200, 7}},
        {L"U" + EncodeGroup(36, 89, false) + L"-" + EncodeId(127),
         L"U" + EncodeGroup(36, 89, false),
         {36, 89, 34, 81, 1, 0, 7, 0x300, 127}},
        // printable area and offsets given
        {EncodeGroup(62, 29, false) + L"-" + EncodeGroup(44, 25, true) + L"-" + EncodeGroup(2, 3, true),
         EncodeGroup(62, 29, false) + L"-" + EncodeGroup(44, 25, true) + L"-" + EncodeGroup(2, 3, true),
         {62, 29, 44, 25, 2, 3, 2, 0x80 | 0x1 | 0x4 | 0x200, 0}},
        {EncodeGroup(20, 60, true) + L"-" + EncodeGroup(16, 50, false) + L"-" + EncodeGroup(1, 4, false) + L"-" +
             EncodeId(101),
         EncodeGroup(20, 60, true) + L"-" + EncodeGroup(16, 50, false) + L"-" + EncodeGroup(1, 4, false),
         {20, 60, 16, 50, 1, 4, 15, 0x80 | fRotate90, 101}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(orvtest::Narrow(c.code));
        int ok;
        LABEL_DATA ld = Decoded(c.code, &ok);
        // A failed decode stops the test here, as the fields compared below would mean nothing.
        ASSERT_EQ(ok, 1);
        EXPECT_EQ(std::wstring(ld.szLabelTypeCode), c.canonical);
        EXPECT_EQ(ld.wWidth, c.g.width);
        EXPECT_EQ(ld.wLength, c.g.length);
        EXPECT_EQ(ld.wPrintWidth, c.g.printWidth);
        EXPECT_EQ(ld.wPrintLength, c.g.printLength);
        EXPECT_EQ(ld.wOffsetX, c.g.offsetX);
        EXPECT_EQ(ld.wOffsetY, c.g.offsetY);
        EXPECT_EQ(ld.wIndent, c.g.indent);
        EXPECT_EQ(ld.wFlags, c.g.flags);
        EXPECT_EQ(ld.wIdent, c.g.ident);

        // Lower case decodes the same.
        std::wstring lower = c.code;
        for (wchar_t& ch : lower) ch = (wchar_t)towlower(ch);
        LABEL_DATA low = Decoded(lower, &ok);
        ASSERT_EQ(ok, 1);
        // Compares the whole record, code field included, so the decoder must also store the
        // canonical code in upper case.
        EXPECT_EQ(memcmp(&low, &ld, sizeof ld), 0);
    }
}

TEST(LabelTypeCodes, InvalidCodes) {
    // The valid code "374Y", from which most of the broken ones are made. Its check value is (3 +
    // 4 + 30) % 10 = 7, so an error of 1 gives "384Y" and an error of 9 gives 16, the symbol H.
    const std::wstring g = EncodeGroup(30, 50, false);
    const std::wstring cases[] = {
        EncodeGroup(30, 50, false, 1),  // check symbol off by one
        EncodeGroup(30, 50, false, 9),
        g + L"-" + EncodeId(7, 1),  // id digit wrong
        g + L"-" + EncodeGroup(20, 40, false) + L"-" + EncodeGroup(1, 1, false, 1),
        g + L"-" + EncodeGroup(20, 40, false) + L"-" + EncodeGroup(1, 1, false) + L"-" + EncodeId(9, 3),
        L"A" + g,         // no such prefix
        L"U" + g + L"X",  // length 6 after the U
        g.substr(0, 3),
        g + L"-",
        g + L"-" + g,  // 9 characters
        L"12E4",
        L"1I34",
        L"O000",
        L"10U0",                                       // E, I, O, U are not symbols
        g.substr(0, 2) + L"-" + g.substr(2) + L"XYZ",  // 8 characters cut wrongly
        L"",
    };
    for (const std::wstring& code : cases) {
        int ok;
        Decoded(code, &ok);
        EXPECT_EQ(ok, 0) << orvtest::Narrow(code);
    }
}

TEST(LabelTypeCodes, OnlyNineteenCharactersAreRead) {
    std::wstring code = EncodeGroup(20, 60, false) + L"-" + EncodeGroup(16, 50, false) + L"-" +
                        EncodeGroup(1, 4, false) + L"-" + EncodeId(101);
    // Filled by hand and not through Decoded, which would leave a terminator after 19 characters.
    LABEL_DATA ld = {};
    // The four groups with their dashes take 4 + 1 + 4 + 1 + 4 + 1 + 3 characters, so index 18 is
    // the terminator that the next lines overwrite.
    ASSERT_EQ(code.size(), 18u);
    wcscpy(ld.szLabelTypeCode, code.c_str());
    ld.szLabelTypeCode[18] = L'7';  // a 19th character makes the code invalid
    ld.szLabelTypeCode[19] = L'9';  // no terminator inside the field
    EXPECT_EQ(DecodeLabelTypeEx(&ld, 0), 0);
}

TEST(LabelTypeCodes, Descriptions) {
    struct Case {
        std::wstring code;
        int measure;
        std::wstring name;
        std::wstring desc;
    };
    // The description holds at most 63 characters. " (62 x 100 mm)" takes 14, which leaves 49 for
    // the name: 49 letters stay whole, while 50 are cut to 46 and three dots.
    const std::wstring name63(63, L'n');
    const std::wstring name49(49, L'n');
    // The inch values are millimetres over 25.4, rounded to steps of 0.05: 54 mm is 2.126 and is
    // shown as 2.15. Codes with the prefix C are described by their width alone.
    const Case cases[] = {
        {EncodeGroup(36, 89, false), 1, L"Address", L"Address (1.40 x 3.50 in)"},
        {EncodeGroup(28, 89, false), 1, L"Small", L"Small (1.10 x 3.50 in)"},
        {EncodeGroup(36, 89, false), 0, L"Address", L"Address (36 x 89 mm)"},
        {L"C" + EncodeGroup(54, 10, false), 0, L"Tape", L"Tape (54 mm)"},
        {L"C" + EncodeGroup(54, 10, false), 1, L"Tape", L"Tape (2.15 in)"},
        {EncodeGroup(62, 100, false), 0, name63, std::wstring(46, L'n') + L"... (62 x 100 mm)"},
        {EncodeGroup(62, 100, false), 0, name49, name49 + L" (62 x 100 mm)"},
        {EncodeGroup(62, 100, false), 0, name49 + L"n", std::wstring(46, L'n') + L"... (62 x 100 mm)"},
    };
    for (const Case& c : cases) {
        int ok;
        LABEL_DATA ld = Decoded(c.code, &ok, c.measure, c.name.c_str());
        ASSERT_EQ(ok, 1);
        EXPECT_EQ(std::wstring(ld.szDesc), c.desc);
        EXPECT_EQ(std::wstring(ld.szTypeName), c.name);  // the name itself stays whole
    }
}

// The user's measurement setting decides while the catalogue is in the
// user's own language (English here); a catalogue in another language takes
// that language's unit: German types are described in millimetres.
TEST(LabelTypeCodes, MeasurementSettingOfTheUserOrTheLanguage) {
    wchar_t saved[16] = L"", own[16] = L"";
    GetProfileStringW(L"intl", L"iMeasure", L"", saved, 16);
    ASSERT_TRUE(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME, own, 16));
    // The expected units hold only for a user whose language matches the ENU catalogue, so on
    // another system the test stops before it changes anything.
    ASSERT_STREQ(L"ENU", own) << "the rig's user speaks US English";
    const std::wstring code = EncodeGroup(36, 89, false);  // widths have 6 bits
    const std::wstring mm = L"A (36 x 89 mm)", in = L"A (1.40 x 3.50 in)";
    const struct {
        const wchar_t* setting;
        const wchar_t* language;
        const std::wstring& desc;
    } cases[] = {{L"0", L"ENU", mm}, {L"1", L"ENU", in}, {L"1", L"enu", in}, {L"1", L"DEU", mm}, {L"0", L"DEU", mm}};
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteProfileStringW(L"intl", L"iMeasure", c.setting));
        SetLabelTypesLanguage(const_cast<wchar_t*>(c.language));
        LABEL_DATA ld = {};
        wcscpy(ld.szLabelTypeCode, code.c_str());
        wcscpy(ld.szTypeName, L"A");
        // Takes no measure argument, unlike DecodeLabelTypeEx, so the unit has to come from the
        // setting and the language.
        ASSERT_EQ(DecodeLabelType(&ld), 1);
        EXPECT_EQ(std::wstring(ld.szDesc), c.desc) << orvtest::Narrow(c.language) << " " << orvtest::Narrow(c.setting);
    }
    SetLabelTypesLanguage(const_cast<wchar_t*>(L"ENU"));
    // A null value deletes the entry, which restores a profile that had none before.
    WriteProfileStringW(L"intl", L"iMeasure", saved[0] ? saved : nullptr);
}

TEST(LabelTypeCodes, IdGroupsAndWideModels) {
    EXPECT_EQ(DecodeLabelID((wchar_t*)EncodeId(101).c_str()), 101);
    EXPECT_EQ(DecodeLabelID((wchar_t*)EncodeId(1).c_str()), 1);
    EXPECT_EQ(DecodeLabelID((wchar_t*)EncodeId(101, 1).c_str()), 0);
    // 3 * 32 + 11 = 107, and 107 % 9 = 8 is the digit at the end.
    EXPECT_EQ(DecodeLabelID((wchar_t*)L"3B8"), 107);
    EXPECT_EQ(DecodeLabelID((wchar_t*)L"3b8"), 0);  // not upper-cased here
    EXPECT_EQ(DecodeLabelID((wchar_t*)L"3B"), 0);
    EXPECT_EQ(DecodeLabelID(nullptr), 0);
    const int wide[] = {8, 32, 128, 1024, 4096, 8192, 0x4000, 0x8000};
    // The value -1 has the bits of all the wide models set and is still narrow, so a model is
    // compared as a whole value and not tested bit by bit.
    const int narrow[] = {0, 1, 2, 4, 16, 64, 256, 512, 2048, 0x10000, -1};
    for (int m : wide) EXPECT_EQ(IsWidePrinter(m), 1) << m;
    for (int m : narrow) EXPECT_EQ(IsWidePrinter(m), 0) << m;
}

}  // namespace
