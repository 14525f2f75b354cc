/*
 * Cuts the command line into words and reads them by position into StartOptions: an optional debug
 * switch, the default switch, a port, a speed. An early return hands back what was read so far,
 * and Invalid adds the error mode and its text. The parser and the name functions share the same
 * tables, so index 0 has to stay the "Unknown" entry.
 */
#include "CommandLine.h"

#include <string.h>
#include <wchar.h>
#include <windows.h>

#include <vector>

namespace {

const wchar_t* const kPorts[] = {L"Unknown", L"COM1", L"COM2", L"COM3", L"COM4"};
const wchar_t* const kSpeeds[] = {L"Unknown", L"9600", L"19200", L"38400", L"57600", L"115200"};
const wchar_t kSeparators[] = L" ,;\t\r\n";

StartOptions Invalid(StartOptions o, const wchar_t* text) {
    o.mode = StartMode::Invalid;
    o.error = text;
    return o;
}

// Index of the one speed whose leading characters are the token; -1 when two
// fit, 0 when none does.
int MatchSpeed(const wchar_t* token) {
    size_t n = wcslen(token);
    int found = 0;
    for (int i = 1; i <= kSpeedCount; ++i) {
        // A token longer than the entry cannot be its beginning. "19" gives 2, while "1" fits both
        // 19200 and 115200 and gives -1.
        if (n > wcslen(kSpeeds[i]) || wcsncmp(kSpeeds[i], token, n) != 0) continue;
        if (found) return -1;
        found = i;
    }
    return found;
}

}  // namespace

const wchar_t kUsageText[] =
    L"Usage: ORVSelect [/default [port] [baudrate]]\n\n"
    L"       Use '/default' to set default baud rate for printers.\n"
    L"         'port' is COM1, COM2, COM3, or COM4\n"
    L"         'baudrate' is 9600, 19200, 38400, 57600, or 115200\n";

const wchar_t* PortName(int index) { return index >= 0 && index <= kPortCount ? kPorts[index] : kPorts[0]; }
const wchar_t* SpeedName(int index) { return index >= 0 && index <= kSpeedCount ? kSpeeds[index] : kSpeeds[0]; }

StartOptions ParseCommandLine(const wchar_t* line) {
    wchar_t buf[kMaxCommandLine] = {};
    // The buffer starts zeroed and its last element is never written, so a line that is cut still
    // ends in a null.
    if (line) wcsncpy(buf, line, kMaxCommandLine - 1);
    std::vector<const wchar_t*> tokens;
    for (wchar_t* p = buf; *p;) {
        p += wcsspn(p, kSeparators);
        if (!*p) break;
        tokens.push_back(p);
        p += wcscspn(p, kSeparators);
        // Ends the word inside buf; the tokens point into buf and are valid only while it lives.
        if (*p) *p++ = 0;
    }
    StartOptions o;
    if (tokens.empty()) return o;  // nothing but separators: the main dialog

    size_t next = 0;
    if (_wcsicmp(tokens[0], L"/Debug") == 0) {
        o.debug = true;
        ++next;
    }
    // The size is tested first, so "/Debug" alone is Invalid and tokens[next] is not read past the
    // end.
    if (next >= tokens.size() || _wcsicmp(tokens[next], L"/Default") != 0)
        return Invalid(o, L"Invalid command line option");
    o.mode = StartMode::SetDefault;

    if (++next >= tokens.size()) return o;
    for (int i = 1; i <= kPortCount && !o.portIndex; ++i)
        if (_wcsicmp(tokens[next], kPorts[i]) == 0) o.portIndex = i;
    if (!o.portIndex) return Invalid(o, L"Invalid port specified in command line");

    if (++next >= tokens.size()) return o;  // tokens after the speed are not read
    int speed = MatchSpeed(tokens[next]);
    if (speed < 0) return Invalid(o, L"Ambiguous baud rate specified in command line");
    if (speed == 0) return Invalid(o, L"Invalid baud rate specified in command line");
    o.speedIndex = speed;
    return o;
}
