// The print path's rules as tables: usable printers, network names, the
// preparation of objects and the job plan, the label-info file name, the
// ZIP+4 test, the fold-over rows, the poked block and the poke's status word.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddeml.h>

#include <cstring>
#include <string>
#include <vector>

#include "LabelObject.h"
#include "HandOver.h"
#include "PrintCore.h"

namespace {

// Zeroes the whole record before filling it. wcsncpy writes no terminator when the source is as
// long as the count, so the zeros left behind are what end a cut name or port.
PRINTER_SETUP MakeSetup(int model, const wchar_t* name, const wchar_t* port) {
    PRINTER_SETUP s;
    memset(&s, 0, sizeof s);
    s.nPrinterType = model;
    wcsncpy(s.szPrinterName, name, 123);
    wcsncpy(s.szPort, port, 127);
    return s;
}

// A printer counts as usable only if model, name and port all pass, so each refusing row spoils
// just one or two of them. Name and port are judged separately: the last row has an ordinary port,
// COM1, and is still refused because its name contains <unknown>.
TEST(PrintCore, UsablePrinters) {
    struct Case {
        int model;
        const wchar_t* name;
        const wchar_t* port;
        bool usable;
    } cases[] = {
        {0x8000, L"Orvane Printer C5, COM9", L"COM9", true},
        {0x8000, L"\\\\srv\\Label#2", L"\\\\srv\\Label#2", true},
        {0, L"Orvane Printer C5, COM9", L"COM9", false},
        {0x8000, L"", L"COM9", false},
        {0x8000, L"Orvane Printer C5, COM9", L"", false},
        {0x8000, L"<unknown>", L"COM9", false},
        {0x8000, L"Orvane Printer C5, COM9", L"NUL", false},
        // The placeholder installed when no printer was chosen.
        {0x8000, L"Orvane Printer C5, <unknown>", L"<unknown>", false},
        {0x8000, L"Orvane Printer C5, <unknown>", L"COM1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.usable, PrinterUsable(MakeSetup(c.model, c.name, c.port))) << c.name << " on " << c.port;
}

// Either two leading slashes of either kind or a '#' makes a network name, but only backslashes
// are cut from the base name: "//server/Label" comes back whole. The cut at the end is made at the
// first '#', so "\\server\A#1#2" gives "A", and the base may be empty. The return value tells
// whether a '#' was found, not whether the name is a network one.
TEST(PrintCore, NetworkPortsAndBaseNames) {
    struct Case {
        const wchar_t* text;
        bool network;
        const wchar_t* base;
        bool hash;
    } cases[] = {
        {L"COM1", false, L"COM1", false},
        {L"USB002", false, L"USB002", false},
        {L"\\\\server\\Label#3", true, L"Label", true},
        {L"//server/Label", true, L"//server/Label", false},
        {L"Label#3", true, L"Label", true},
        {L"\\\\server\\Label", true, L"Label", false},
        {L"\\\\server\\A#1#2", true, L"A", true},
        {L"\\\\server\\#4", true, L"", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.network, IsNetworkPort(c.text)) << c.text;
        wchar_t base[128];
        EXPECT_EQ(c.hash, GetPrinterBaseName(c.text, base, 128)) << c.text;
        EXPECT_STREQ(c.base, base) << c.text;
    }
    // A short buffer truncates and still terminates: of "LongName" the four elements hold "Lon"
    // and the closing zero.
    wchar_t small[4];
    GetPrinterBaseName(L"\\\\s\\LongName#1", small, 4);
    EXPECT_STREQ(L"Lon", small);
}

// The printer's server and number are dropped and case is ignored before comparing. The requested
// name must then be a prefix of what is left, so "Label" accepts "Labels#1" while the shorter
// "Lab#1" fails. An empty request would be a prefix of everything, hence its own row.
TEST(PrintCore, NetworkPrinterStandIns) {
    struct Case {
        const wchar_t* requested;
        const wchar_t* printer;
        bool matches;
    } cases[] = {
        {L"Label", L"Label#7", true},  {L"Label", L"\\\\other\\LABEL#1", true},
        {L"Label", L"Labels#1", true},  // the base name begins with the port's
        {L"Label", L"Label", false},    // no '#'
        {L"Label", L"Lab#1", false},   {L"Label", L"Other#1", false},
        {L"", L"Label#7", false},  // an empty base name stands for no printer
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.matches, NetworkPrinterMatches(c.requested, c.printer)) << c.requested << " / " << c.printer;
}

// The start number is asked for only when numbering and prompt are both on, and only for formatted
// texts and bar codes; an address text with both set is just prepared. A bar code is recomputed
// here only when it is not serialised.
TEST(PrintCore, ObjectPreparationAndJobs) {
    struct Case {
        int kind;
        bool serialOn, prompt;
        bool serialised, ask, prepare, fine, recompute;
    } cases[] = {
        {OBJ_FORMAT_TEXT, false, true, false, false, false, false, false},
        {OBJ_FORMAT_TEXT, true, false, true, false, false, false, false},
        {OBJ_FORMAT_TEXT, true, true, true, true, false, false, false},
        {OBJ_ADDRESS_TEXT, true, true, false, false, true, false, false},
        {OBJ_PICTURE, false, false, false, false, false, true, false},
        {OBJ_BARCODE, false, true, false, false, false, true, true},
        {OBJ_BARCODE, true, false, true, false, false, true, false},
        {OBJ_BARCODE, true, true, true, true, false, true, false},
        {OBJ_FRAME, true, true, false, false, false, false, false},
        {OBJ_RETURN_ADDRESS, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        ObjectPreparation p = PrepareObject(c.kind, c.serialOn, c.prompt);
        EXPECT_EQ(c.serialised, p.serialised) << c.kind;
        EXPECT_EQ(c.ask, p.askStart) << c.kind;
        EXPECT_EQ(c.prepare, p.prepareText) << c.kind;
        EXPECT_EQ(c.fine, p.fine) << c.kind;
        EXPECT_EQ(c.recompute, p.recompute) << c.kind;
    }
    // Serialised labels differ from copy to copy, so 5 copies become 5 jobs of one; otherwise one
    // job carries the count. A count of 0 is raised to 1 in the unserialised plan.
    struct Plan {
        bool serialised;
        int copies, jobs, each;
    } plans[] = {{true, 5, 5, 1}, {false, 5, 1, 5}, {true, 1, 1, 1}, {false, 999, 1, 999}, {false, 0, 1, 1}};
    for (const Plan& p : plans) {
        JobPlan j = PlanJobs(p.serialised, p.copies);
        EXPECT_EQ(p.jobs, j.jobs) << p.copies;
        EXPECT_EQ(p.each, j.copiesPerJob) << p.copies;
    }
}

TEST(PrintCore, LabelInfoFileNameAndCommandLine) {
    // The first four digits of the time stamp are dropped, 26121514301299 becoming 1514301299, and
    // the job number is padded to four digits.
    EXPECT_EQ(L"Label_1514301299_0001.xml", LabelInfoFileName(L"26121514301299", 1));
    EXPECT_EQ(L"Label_1514301299_0123.xml", LabelInfoFileName(L"26121514301299", 123));
    EXPECT_EQ(L"AppName \"C:\\data\\Label_1_0001.xml\"", RunOnPrintCommandLine(L"C:\\data\\Label_1_0001.xml"));
}

// Both switches must be on and the code must not be empty. Only the complete hyphenated form
// satisfies the check: nine digits without the hyphen, or a short "12345-678", still count as
// lacking the ZIP+4.
TEST(PrintCore, FullZipCodeNeeded) {
    struct Case {
        bool on, zip4;
        const wchar_t* code;
        bool needs;
    } cases[] = {
        {true, true, L"12345", true},     {true, true, L"12345-6789", false}, {true, true, L"", false},
        {false, true, L"12345", false},   {true, false, L"12345", false},     {true, true, L"123456789", true},
        {true, true, L"12345-678", true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.needs, NeedsFullZip(c.on, c.zip4, c.code)) << c.code;
}

// Dots of a 1-bit row, most significant bit first.
bool Dot(const std::vector<uint8_t>& rows, int stride, int x, int y) {
    // For x 10, y 49 and stride 4 this reads byte 197 with mask 0x20.
    return (rows[(size_t)y * stride + x / 8] & (0x80 >> (x % 8))) != 0;
}

TEST(PrintCore, FoldOverTurnsTheTopHalf) {
    // A width of 20 ends in the middle of the third byte, so turning a row has to shift bits and
    // cannot just reverse bytes. The low four bits of that byte are columns 20 to 23 and must stay
    // clear.
    const int width = 20, half = 200, stride = 4;
    std::vector<uint8_t> drawn((size_t)stride * half * 2, 0);
    // An L: a column at x 2 over rows 10..49 and a foot at row 49.
    for (int y = 10; y < 50; ++y) drawn[(size_t)y * stride] |= 0x20;
    drawn[(size_t)49 * stride + 1] = 0xFF;
    std::vector<uint8_t> out = FoldOverRows(drawn.data(), width, half, stride);
    ASSERT_EQ(drawn.size(), out.size());
    for (int y = 0; y < half; ++y)
        for (int x = 0; x < width; ++x) {
            // Each drawn dot appears twice: unchanged in the lower half and turned 180 degrees in
            // the upper. The dot at 2,10 lands at 2,210 and at 17,189. The L has no symmetry, so a
            // plain mirror would fail.
            ASSERT_EQ(Dot(drawn, stride, x, y), Dot(out, stride, x, half + y)) << x << "," << y;
            ASSERT_EQ(Dot(drawn, stride, x, y), Dot(out, stride, width - 1 - x, half - 1 - y)) << x << "," << y;
        }
    // Nothing past the width.
    for (int y = 0; y < 2 * half; ++y) EXPECT_EQ(0, out[(size_t)y * stride + 2] & 0x0F) << y;
}

TEST(PrintCore, HandOverBlockAndPieces) {
    PRINT_INFO pi;
    // Non-zero filler exposes a field that was not copied; with a zeroed record, a missed copy
    // could still compare equal.
    memset(&pi, 0xAB, sizeof pi);
    pi.nSize = PRINT_INFO_SIZE;
    pi.pData = 0x12345678;
    std::vector<uint8_t> data(150000);
    // The pattern runs through all 256 byte values before repeating, so data shifted by a few
    // bytes fails the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 7 + 1);
    std::vector<uint8_t> block;
    ASSERT_TRUE(BuildHandOverBlock(pi, data.data(), (uint32_t)data.size(), &block));
    ASSERT_EQ(151072u, block.size());
    PRINT_INFO back;
    memcpy(&back, block.data(), sizeof back);
    // The sender's address would mean nothing in another process, so the block carries 0 there and
    // the length in cbData.
    EXPECT_EQ(0u, back.pData);
    EXPECT_EQ(150000u, back.cbData);
    EXPECT_EQ(0, memcmp(&back.szName, &pi.szName, sizeof pi.szName));
    EXPECT_EQ(0, memcmp(&back.ps, &pi.ps, sizeof pi.ps));
    for (int i = PRINT_INFO_SIZE; i < HANDOVER_DATA_OFFSET; ++i) ASSERT_EQ(0, block[i]) << i;
    EXPECT_EQ(0, memcmp(block.data() + HANDOVER_DATA_OFFSET, data.data(), data.size()));
    // The pieces add up to the block: 65000 + 65000 + 21072 = 151072. An exact 65000 gives no
    // empty piece after it.
    EXPECT_EQ(std::vector<uint32_t>({65000, 65000, 21072}), HandOverPieces(151072));
    EXPECT_EQ(std::vector<uint32_t>({65000}), HandOverPieces(65000));
    EXPECT_TRUE(HandOverPieces(0).empty());
    EXPECT_FALSE(BuildHandOverBlock(pi, nullptr, 10, &block));
    // The spare bytes: zero, or the language of the program that prints.
    ASSERT_TRUE(BuildHandOverBlock(pi, data.data(), 10, &block, L"DEU"));
    // The block is 1072 bytes larger than its data, here 10 bytes, and the last four are the spare
    // ones. The language fills them as three single-byte letters and a zero.
    ASSERT_EQ(1082u, block.size());
    EXPECT_EQ(std::vector<uint8_t>({'D', 'E', 'U', 0}), std::vector<uint8_t>(block.begin() + 1078, block.end()));
    // Reuses the vector that still holds "DEU", so the spare bytes must be written again and not
    // merely left alone.
    ASSERT_TRUE(BuildHandOverBlock(pi, data.data(), 10, &block));
    EXPECT_EQ(std::vector<uint8_t>(4, 0), std::vector<uint8_t>(block.begin() + 1078, block.end()));
}

// DDE_FACK is tested as a bit, because the low byte of the status belongs to the application: 0x12
// there changes nothing. Without a result handle the status does not count, even with DDE_FACK
// set.
TEST(PrintCore, PokeStatusWord) {
    HDDEDATA answered = (HDDEDATA)1;
    struct Case {
        HDDEDATA result;
        DWORD status;
        bool accepted;
    } cases[] = {
        {answered, DDE_FACK, true},   {answered, DDE_FACK | 0x12, true},
        {answered, 0, false},          // "not processed": the refusal Wine still answers
        {answered, DDE_FBUSY, false},  // busy
        {nullptr, DDE_FACK, false},    // no answer
    };
    for (const Case& c : cases) EXPECT_EQ(c.accepted, PokeAccepted(c.result, c.status)) << c.status;
}

// A job goes once more only when it certainly was not taken; a poke that may
// have been taken is reported, never sent twice.
TEST(PrintCore, WhatBecameOfAPoke) {
    HDDEDATA answered = (HDDEDATA)1;
    using O = PokeOutcome;
    // With a result handle the status decides; without one, the error and whether the print
    // manager has gone. DMLERR_NOTPROCESSED means NotTaken only if it has gone, while a timeout
    // stays Unknown either way, since the job may have been taken before the answer was lost.
    struct Case {
        HDDEDATA result;
        DWORD status;
        UINT error;
        bool gone;
        O outcome;
    } cases[] = {
        {answered, DDE_FACK, 0, false, O::Taken},
        {answered, DDE_FACK, 0, true, O::Taken},  // taken, then the print manager ended
        {answered, 0, 0, false, O::Refused},
        {answered, DDE_FBUSY, 0, false, O::Busy},  // the print manager is ending, or busy for a moment
        {nullptr, 0, DMLERR_NO_CONV_ESTABLISHED, false, O::NotTaken},
        {nullptr, 0, DMLERR_POSTMSG_FAILED, false, O::NotTaken},
        {nullptr, 0, DMLERR_NOTPROCESSED, true, O::NotTaken},  // ended without an answer
        {nullptr, 0, DMLERR_POKEACKTIMEOUT, false, O::Unknown},
        {nullptr, 0, DMLERR_POKEACKTIMEOUT, true, O::Unknown},
        {nullptr, 0, DMLERR_NOTPROCESSED, false, O::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.outcome, ClassifyPoke(c.result, c.status, c.error, c.gone))
            << c.status << " " << c.error << " " << c.gone;
}

}  // namespace
