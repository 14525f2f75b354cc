// A small program around ORVUTIL.DLL that tests start as a second process:
// the library fixes its folders at load, and shared files need two writers.
//   orvutil_test_probe [--boxes <file>] <command> ...
#include "orvutil.h"
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <thread>

#include "TestText.h"

namespace {

void WriteUtf8(FILE* f, const wchar_t* text) { fputs(orvtest::Narrow(text).c_str(), f); }

std::wstring Arg(wchar_t** argv, int argc, int i) { return i < argc ? argv[i] : L""; }

// Records of a UTF-8 file, each "key<US>name<US>value<RS>" (US = 0x1F, RS =
// 0x1E): values may hold line breaks.
int WriteXml(const std::wstring& spec, const std::wstring& out) {
    FILE* f = _wfopen(spec.c_str(), L"rb");
    if (!f) return 2;
    std::string all;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) all.append(chunk, n);
    fclose(f);
    void* config = XmlConfigOpen(out.c_str());
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find('\x1e', pos);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) continue;
        std::wstring w = orvtest::Widen(line);
        size_t a = w.find(L'\x1f'), b = w.find(L'\x1f', a + 1);
        if (a == std::wstring::npos || b == std::wstring::npos) return 3;
        std::wstring key = w.substr(0, a), name = w.substr(a + 1, b - a - 1), value = w.substr(b + 1);
        if (!XmlConfigSetString(config, key.c_str(), name.c_str(), value.c_str())) return 4;
    }
    int ok = XmlConfigWrite(config, nullptr);
    XmlConfigClose(config);
    return ok ? 0 : 5;
}

// "--boxes <file>": every box is answered OK and appended to the file as a
// UTF-8 line "id<TAB>style<TAB>text", so that no box waits for a click.
std::wstring g_boxLog;

int CALLBACK LogBox(const ORV_MSGBOX_RECORD* box, void*) {
    FILE* f = _wfopen(g_boxLog.c_str(), L"ab");
    if (f) {
        fprintf(f, "%d\t0x%X\t", box->nStringId, box->uType);
        WriteUtf8(f, box->pszText);
        fputs("\n", f);
        fclose(f);
    }
    return IDOK;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (Arg(argv, argc, 1) == L"--boxes") {
        g_boxLog = Arg(argv, argc, 2);
        ORV_TEST_HOOKS hooks = {};
        hooks.messageBox = LogBox;
        OrvSetTestHooks(&hooks, nullptr);
        argv += 2;
        argc -= 2;
    }
    std::wstring cmd = Arg(argv, argc, 1);
    if (cmd == L"exit") return _wtoi(Arg(argv, argc, 2).c_str());
    if (cmd == L"folders") {
        // The four standard folders and where the logs and files go.
        FILE* f = _wfopen(Arg(argv, argc, 2).c_str(), L"wb");
        if (!f) return 2;
        wchar_t path[ORV_MAX_PATH];
        WriteUtf8(f, GetDocumentsPath(path, L""));
        fputs("\n", f);
        WriteUtf8(f, GetCommonDocumentsPath(path, L""));
        fputs("\n", f);
        WriteUtf8(f, GetPublicDataPath(path, L""));
        fputs("\n", f);
        WriteUtf8(f, GetPrivateDataPath(path, L""));
        fputs("\n", f);
        WriteUtf8(f, GetLogFilePath(path, L"OrvError.log"));
        fputs("\n", f);
        void* config = XmlConfigOpen(nullptr);
        wchar_t text[XMLCONFIG_TEXT_CCH] = L"";
        XmlConfigRead(config, nullptr);
        XmlConfigGetString(config, L"Probe", L"Where", text);
        XmlConfigClose(config);
        WriteUtf8(f, text);
        fputs("\n", f);
        fclose(f);
        return 0;
    }
    if (cmd == L"setkeys") {
        // Each value is one whole read-change-write of the default file.
        std::wstring key = L"Stress\tproc\t" + Arg(argv, argc, 2);
        int count = _wtoi(Arg(argv, argc, 3).c_str());
        int failed = 0;
        for (int i = 0; i < count; i++) {
            std::wstring name = L"K" + std::to_wstring(1000 + i).substr(1);
            std::wstring value = Arg(argv, argc, 2) + L"-" + std::to_wstring(i);
            if (!SetKdiConfigString(nullptr, key.c_str(), name.c_str(), value.c_str())) failed++;
        }
        return failed ? 10 : 0;
    }
    if (cmd == L"log") {
        std::wstring tag = Arg(argv, argc, 2);
        int count = _wtoi(Arg(argv, argc, 3).c_str());
        // A named event, when given, tells the test that the first line is next.
        std::wstring ready = Arg(argv, argc, 4);
        if (!ready.empty()) {
            HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready.c_str());
            if (event) {
                SetEvent(event);
                CloseHandle(event);
            }
        }
        for (int i = 0; i < count; i++) {
            SetDebugLocus(__FILE__, i);
            _DiagError(L"%s line %d of a test that checks whole lines", tag.c_str(), i);
        }
        return 0;
    }
    if (cmd == L"levels") {
        // One line of every level, with and without a source position.
        _DiagInfo(L"BEGIN");
        SetDebugLocus("C:\\src\\first.cpp", 11);
        SetDebugLocus("second.cpp", 22);
        _DiagInfo(L"info %d", 1);
        _DiagInfo(L"no locus");
        _DiagWarning(L"warn %s", L"text");
        _DiagDebug(L"debug\t\r\n");
        _DebugMessage(L"debug message");
        SetDebugLocus("/x/y/err.cpp", 33);
        _DiagError(L"error ends in a break\n");
        _DiagFatal(L"fatal");
        // Suppressing quiets the debug log only.
        DWORD saved = 0;
        SuppressDiagnosticMessages(1, &saved);
        _DiagInfo(L"hidden");
        _DiagError(L"still an error");
        SuppressDiagnosticMessages(0, &saved);
        // A position named on one thread is not shown by another's line.
        SetDebugLocus("main.cpp", 5);
        std::thread other([] { _DiagInfo(L"other thread"); });
        other.join();
        _DiagInfo(L"main thread");
        _DiagInfo(L"END");
        return 0;
    }
    if (cmd == L"long") {
        // Messages beyond every limit, each followed by a short line.
        std::wstring text(3000, L'x');
        _DiagError(L"%s", text.c_str());
        _DiagError(L"after");
        SetDebugLocus("long.cpp", 1);
        _DiagInfo(L"%s", text.c_str());
        _DiagInfo(L"after");
        return 0;
    }
    if (cmd == L"langfile") {
        // The language module this program finds, as the print manager looks for it.
        wchar_t path[ORV_MAX_PATH] = L"", lang[8] = L"";
        int found = GetLocalFileNameEx(path, nullptr, L"ORV32", lang, L"DLL", 0);
        FILE* f = _wfopen(Arg(argv, argc, 2).c_str(), L"wb");
        if (!f) return 2;
        WriteUtf8(f, path);
        fclose(f);
        return found ? 0 : 3;
    }
    if (cmd == L"writexml") return WriteXml(Arg(argv, argc, 2), Arg(argv, argc, 3));
    return 1;
}
