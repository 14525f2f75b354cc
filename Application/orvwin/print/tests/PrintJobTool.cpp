// Test tool: prints a label through the designer's print path as the Print
// command does, with the real hand-over (the print manager, started when it
// does not run, or the spooler), and reports what happened on stdout:
//   job N copies C error E      each job handed over, in order
//   message ID                  each message the print showed
//   delivered N                 jobs that were taken
//
//   PRINTJOB [--port P] [--model M] [--speed I] [--name PRINTER] [--copies N]
//            [--serial START] [--label NAME] [--text TEXT] [--record-only]
//            [--pace MS,MS,...] [--lang LANG] [--out FILE]
// --serial prints a bar code "###" numbered from START (one job per copy);
// without it the bar code reads "ITEM 42" (one job with all the copies).
// --text adds a formatted text; --record-only keeps the jobs from the
// hand-over (the run-on-print program still runs). --speed is the printer
// setup's speed index; --pace waits that long before job 2, 3, ... (the last
// value goes on); --lang prints as the designer in that language does (its
// language module, the catalogue's list of that language).
#include <windows.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "ObjectTestKit.h"
#include "PrintTestKit.h"
#include "TextTestKit.h"

namespace {

// The test catalogue's label type listed in another language too (its name
// there "Testetikett"), and the catalogue read in that language.
bool AddCatalogueLanguage(const wchar_t* language) {
    wchar_t path[MAX_PATH];
    GetPublicDataPath(path, ORV_LABEL_CATALOGUE);
    void* config = XmlConfigOpen(path);
    if (!config) return false;
    const std::wstring key = std::wstring(L"LabelTypes\tlocale\t") + language;
    const std::wstring entry = LabelTypeGroup(54, 100) + L";0;Testetikett";
    bool ok = XmlConfigRead(config, nullptr) >= 0 && XmlConfigSetString(config, key.c_str(), L"Type0001", entry.c_str()) &&
              XmlConfigWrite(config, nullptr);
    XmlConfigClose(config);
    SetLabelTypesLanguage(const_cast<wchar_t*>(language));
    return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    std::wstring port = L"COM9", name, labelName;
    int model = ORV_MODEL_B1, copies = 1, speed = -1;
    std::vector<DWORD> pauses;
    std::wstring language;
    long long serial = -1;
    std::wstring text;
    bool forward = true;
    std::wstring outPath;
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        const wchar_t* next = i + 1 < argc ? argv[i + 1] : L"";
        if (a == L"--port")
            port = next, ++i;
        else if (a == L"--model")
            model = (int)wcstol(next, nullptr, 0), ++i;
        else if (a == L"--name")
            name = next, ++i;
        else if (a == L"--speed")
            speed = _wtoi(next), ++i;
        else if (a == L"--pace") {
            for (const wchar_t* p = next; *p;) {
                wchar_t* end = nullptr;
                pauses.push_back((DWORD)wcstoul(p, &end, 10));
                p = *end == L',' ? end + 1 : end + wcslen(end);
            }
            ++i;
        } else if (a == L"--lang")
            language = next, ++i;
        else if (a == L"--copies")
            copies = _wtoi(next), ++i;
        else if (a == L"--serial")
            serial = _wtoi(next), ++i;
        else if (a == L"--label")
            labelName = next, ++i;
        else if (a == L"--text")
            text = next, ++i;
        else if (a == L"--record-only")
            forward = false;
        else if (a == L"--out")
            outPath = next, ++i;
        else {
            fwprintf(stderr, L"unknown argument %ls\n", a.c_str());
            return 4;
        }
    }
    if (name.empty()) name = L"Orvane Printer, " + port;
    LoadImagingForTests();
    TestCatalogue catalogue;
    HMODULE languageModule = nullptr;
    if (!language.empty()) {
        // The designer's own language module and the catalogue's list of it.
        languageModule = LoadLibraryExW((L"ORV32" + language + L".DLL").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (!languageModule || !AddCatalogueLanguage(language.c_str())) {
            fwprintf(stderr, L"no language %ls\n", language.c_str());
            return 4;
        }
        SetResourceModule(languageModule);
    }
    DocumentShell shell;
    SetTestPrinter(&shell, model, name.c_str(), port.c_str());
    if (speed >= 0) shell.store.settings.printer.nBaudRate = speed;
    Label label(&shell, nullptr, false);
    if (!labelName.empty()) wcsncpy(label.Header().szName, labelName.c_str(), 51);
    if (!AddTestBarcode(&label, serial >= 0, serial >= 0 ? (uint32_t)serial : 0) || !AddTestFrame(&label)) {
        fwprintf(stderr, L"the label could not be made\n");
        return 4;
    }
    // A text shows its merged form in the label-info file: the label has a
    // contact record to merge from.
    if (!text.empty()) label.EnsureContact()->SetField(CF_LAST_NAME, L"Smith");
    if (!text.empty() && !AddTextObject(label, OBJ_FORMAT_TEXT, RECT{10, 150, 300, 220}, text.c_str())) {
        fwprintf(stderr, L"the text could not be added\n");
        return 4;
    }
    RecordingSink sink(forward);
    sink.pauses = pauses;
    const int delivered = Printing().PrintTo(nullptr, &label, copies, sink);
    // The report goes to a file when asked: a print manager started by the
    // print inherits this program's standard handles and outlives it.
    FILE* out = stdout;
    if (!outPath.empty() && !(out = _wfopen(outPath.c_str(), L"w"))) return 5;
    for (const RecordedJob& j : sink.jobs)
        fprintf(out, "job %ls copies %d error %d\n", j.info.szName, j.info.nCopies, j.info.nErrorCode);
    for (const auto& m : shell.messages) fprintf(out, "message %d\n", m.id);
    fprintf(out, "delivered %d\n", delivered);
    if (out != stdout) fclose(out);
    fflush(stdout);
    return 0;
}
