// The bracketed commands the capture side sends to the designer's DDE
// server, and the debug dump of a text. No window, no DDE: plain text in,
// plain text out.
#pragma once
#include <string>
#include <vector>

namespace orvcap {

// The server ends a quoted argument at the first lone double quote and reads
// two in a row as one; every quote of the text is doubled so that the whole
// text arrives. A null text is empty.
std::wstring SetTextCommand(const wchar_t* text);
// The address lines as FindAddress leaves them (slots of slotChars), each
// followed by a line feed, inside one "settext" command.
std::wstring AddressCommand(const wchar_t* slots, int lines, int slotChars);
// The server cuts the closing ")]" of this command and reads no quotes: the
// CSV text goes as it is.
std::wstring ImportCsvCommand(const wchar_t* csv, int options);
extern const wchar_t kPrintCommand[];

// The debug dump: 16 characters a line, their codes ("%02X ") and then the
// characters (32 and below, 128 and above as "."); a short last line is
// filled with the terminator ("00 " and ".").
std::vector<std::wstring> DumpLines(const wchar_t* text);

}
