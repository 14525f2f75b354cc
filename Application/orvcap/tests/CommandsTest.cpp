// The capture commands read back by the designer's rules for its command
// language (a reading of our own, written from the server's rules, not the
// code that builds them): every text arrives whole, whatever it holds.
#include "CapCommands.h"
#include "OrvTest.h"

namespace {

// The server's reading: "[" name "(" argument; the name is the run of letters,
// blanks and "(" after it are skipped, the argument runs to the end.
struct Command {
    std::wstring name, argument;
};

Command Parse(const std::wstring& s) {
    Command c;
    if (s.empty() || s[0] != L'[') return c;
    size_t i = 1;
    while (i < s.size() && iswalpha(s[i])) c.name += s[i++];
    while (i < s.size() && (s[i] == L' ' || s[i] == L'(')) ++i;
    c.argument = s.substr(i);
    return c;
}

// A quoted argument: up to the next lone quote, a doubled quote giving one.
std::wstring Quoted(const std::wstring& arg) {
    std::wstring out;
    if (arg.empty() || arg[0] != L'"') return out;
    for (size_t i = 1; i < arg.size(); ++i) {
        if (arg[i] == L'"') {
            if (i + 1 < arg.size() && arg[i + 1] == L'"') {
                out += L'"';
                ++i;
                continue;
            }
            break;
        }
        out += arg[i];
    }
    return out;
}

// The data text of "ImportCSVData": the options number from the first line,
// then everything after the digits and the blanks and line breaks after
// them, less a final ")]".
struct Data {
    int options = 0;
    std::wstring text;
};

Data ImportData(const std::wstring& arg) {
    Data d;
    d.text = arg;
    size_t lf = arg.find(L'\n');
    size_t at = arg.find(L"Options=");
    if (lf != std::wstring::npos && at != std::wstring::npos && at < lf) {
        size_t i = at + 8;
        while (i < arg.size() && iswdigit(arg[i])) d.options = d.options * 10 + (arg[i++] - L'0');
        while (i < arg.size() && arg[i] <= 0x20) ++i;
        d.text = arg.substr(i);
    }
    if (d.text.size() >= 2 && d.text.compare(d.text.size() - 2, 2, L")]") == 0) d.text.resize(d.text.size() - 2);
    return d;
}

TEST(CaptureCommands, SettextCarriesEveryTextWhole) {
    std::wstring longText(20000, L'x');
    std::wstring manyQuotes(3000, L'"');
    const std::wstring texts[] = {
        L"abc",
        L"",
        L"\"",
        L"\"\"",
        L"say \"hi\"",
        L"ends in a quote\"",
        L"a\")] [print] (b",
        L"[settext(\"x\")]",
        L"Ann Lee\r\n9 Elm Rd\nDover, DE 19901\r\n",
        L"tab\tand \u00e9 \u20ac \u4e2d",
        longText,
        manyQuotes,
    };
    for (const std::wstring& t : texts) {
        std::wstring cmd = orvcap::SetTextCommand(t.c_str());
        Command c = Parse(cmd);
        EXPECT_EQ(L"settext", c.name);
        EXPECT_EQ(t, Quoted(c.argument)) << orvtest::Narrow(cmd.substr(0, 80));
        EXPECT_EQ(L")]", cmd.substr(cmd.size() - 2));
    }
    EXPECT_EQ(L"[settext(\"\")]", orvcap::SetTextCommand(nullptr));
}

TEST(CaptureCommands, AddressLinesEndInLineFeedsAndKeepTheirQuotes) {
    const int slot = 80;
    std::vector<wchar_t> slots(8 * slot, 0);
    const wchar_t* lines[] = {L"Ann \"Annie\" Lee\r", L"9 Elm Rd\r", L"Dover, DE 19901"};
    for (int i = 0; i < 3; ++i) wcscpy(&slots[i * slot], lines[i]);
    wcscpy(&slots[3 * slot], L"1 ");  // the finder's slot after the last line is not sent
    // A full slot without a terminator ends at the slot.
    std::vector<wchar_t> full(2 * slot, L'y');
    full[slot] = 0;

    EXPECT_EQ(L"[settext(\"Ann \"\"Annie\"\" Lee\r\n9 Elm Rd\r\nDover, DE 19901\n\")]",
              orvcap::AddressCommand(slots.data(), 3, slot));
    EXPECT_EQ(L"Ann \"Annie\" Lee\r\n9 Elm Rd\r\nDover, DE 19901\n",
              Quoted(Parse(orvcap::AddressCommand(slots.data(), 3, slot)).argument));
    EXPECT_EQ(L"[settext(\"" + std::wstring(slot, L'y') + L"\n\")]", orvcap::AddressCommand(full.data(), 1, slot));
}

TEST(CaptureCommands, ImportCsvDataCarriesOptionsAndTheCsvWithItsLastLineEnded) {
    struct {
        std::wstring csv;
        int options;
        std::wstring ending;  // what completes the last line
    } cases[] = {
        {L"\"Name\",\"City\"\r\n\"Ann\",\"Oslo\"", 2, L"\r\n"},
        {L"0,1,2,3\n\"Bo \\\"B\\\"\",,\"Rome\"\r\n", 4, L""},
        {L"\"a\"\n\"b\"\n", 2, L""},
        {L"\"a)]\",\"[print]\"", 0, L"\r\n"},
        {L"", 2, L""},
    };
    for (auto& c : cases) {
        std::wstring cmd = orvcap::ImportCsvCommand(c.csv.c_str(), c.options);
        Command parsed = Parse(cmd);
        EXPECT_EQ(L"ImportCSVData", parsed.name);
        ASSERT_EQ(L'"', parsed.argument[0]);
        Data d = ImportData(parsed.argument.substr(1));
        EXPECT_EQ(c.options, d.options);
        // The server keeps the client's closing quote at the end of the data.
        EXPECT_EQ(c.csv + c.ending + L"\"", d.text);
    }
    EXPECT_EQ(L"[ImportCSVData(\"Options=2\r\n\"a\",\"b\"\r\n\")]", orvcap::ImportCsvCommand(L"\"a\",\"b\"", 2));
}

TEST(CaptureCommands, DumpShowsSixteenCodesAndCharactersALine) {
    auto lines = orvcap::DumpLines(L"ab\"\u00e9 \r\n0123456789A");
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(L"61 62 22 E9 20 0D 0A 30 31 32 33 34 35 36 37 38  ab\"....012345678", lines[0]);
    EXPECT_EQ(L"39 41 00 00 00 00 00 00 00 00 00 00 00 00 00 00  9A..............", lines[1]);
    EXPECT_TRUE(orvcap::DumpLines(L"").empty());
}

}
