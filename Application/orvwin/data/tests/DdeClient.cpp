// Test tool: a second process that talks to the designer's DDE server as the
// capture library does. Reads commands from a UTF-8 file, one a line (\r, \n
// and \\ escaped), sends each as an execute and writes one result a line:
// "ack" or "nack" (refused, not processed or not answered in time). Lines
// beginning "!poke" send a poke instead; "!raw " sends the rest without its
// terminator and with an odd byte count; "!wait MS " sends the rest and gives
// up after MS milliseconds (30 s otherwise), as an impatient client does.
//
//   DDECLIENT <commands> <results> [hold-ms]
//
// Exit codes: 0 done, 2 no conversation, 4 bad arguments.
#include <windows.h>
#include <ddeml.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestText.h"

namespace {

HDDEDATA CALLBACK Callback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

std::wstring Unescape(const std::string& utf8) {
    std::string s;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\\' && i + 1 < utf8.size()) {
            char c = utf8[++i];
            s += c == 'r' ? '\r' : c == 'n' ? '\n' : c;
        } else {
            s += utf8[i];
        }
    }
    return orvtest::Widen(s);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 4;
    FILE* in = _wfopen(argv[1], L"rb");
    FILE* out = _wfopen(argv[2], L"wb");
    if (!in || !out) return 4;
    DWORD hold = argc > 3 ? static_cast<DWORD>(_wtoi(argv[3])) : 0;

    DWORD inst = 0;
    if (DdeInitializeW(&inst, Callback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return 2;
    HSZ service = DdeCreateStringHandleW(inst, L"Kalto_ORV_Server", CP_WINUNICODE);
    HSZ topic = DdeCreateStringHandleW(inst, L"Label", CP_WINUNICODE);
    HCONV conv = DdeConnect(inst, service, topic, nullptr);
    if (!conv) {
        fputs("noconnect\n", out);
        fclose(out);
        DdeUninitialize(inst);
        return 2;
    }
    fputs("connected\n", out);
    fflush(out);

    char buf[65536];
    while (fgets(buf, sizeof buf, in)) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        DWORD status = 0;
        HDDEDATA rc;
        if (line.compare(0, 5, "!poke") == 0) {
            HSZ item = DdeCreateStringHandleW(inst, L"x", CP_WINUNICODE);
            BYTE data[4] = {1, 2, 3, 4};
            rc = DdeClientTransaction(data, sizeof data, conv, item, CF_TEXT, XTYP_POKE, 10000, &status);
            DdeFreeStringHandle(inst, item);
        } else {
            DWORD timeout = 30000;
            if (line.compare(0, 6, "!wait ") == 0) {
                size_t end = line.find(' ', 6);
                timeout = static_cast<DWORD>(atoi(line.c_str() + 6));
                line = end == std::string::npos ? std::string() : line.substr(end + 1);
            }
            bool raw = line.compare(0, 5, "!raw ") == 0;
            std::wstring text = Unescape(raw ? line.substr(5) : line);
            std::vector<BYTE> data(reinterpret_cast<const BYTE*>(text.c_str()),
                                   reinterpret_cast<const BYTE*>(text.c_str()) + (text.size() + 1) * 2);
            if (raw) data.resize(text.size() * 2 - 1);
            rc = DdeClientTransaction(data.data(), static_cast<DWORD>(data.size()), conv, nullptr, 0, XTYP_EXECUTE,
                                      timeout, &status);
        }
        // A refusal may come back as 0 or, under Wine, as nonzero with the
        // status word telling.
        fputs(rc && (status & DDE_FACK) ? "ack\n" : "nack\n", out);
        fflush(out);
    }
    // Holds the conversation open as a running client does: answering messages.
    for (DWORD start = GetTickCount(); hold && GetTickCount() - start < hold;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    DdeDisconnect(conv);
    DdeFreeStringHandle(inst, service);
    DdeFreeStringHandle(inst, topic);
    DdeUninitialize(inst);
    fclose(out);
    fclose(in);
    return 0;
}
