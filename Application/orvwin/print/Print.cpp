// The print path: checks the printer, prepares the label's objects, renders
// each job into a 1-bit bitmap and hands it over.
#include "Print.h"

#include <winspool.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Barcode.h"
#include "Label.h"
#include "LabelObject.h"
#include "OrvHandle.h"
#include "OrvMessagePump.h"
#include "OrvMonoBitmap.h"
#include "PrintStream.h"
#include "HandOver.h"
#include "PrintCore.h"
#include "Settings.h"
#include "Text.h"
#include "orvutil.h"

namespace {

// The element AdminValue reads from; RunOnPrintHook takes Enable, Wait, ExecuteProgram and
// InfoFilePath out of it.
const wchar_t kRunOnPrint[] = L"RunOnPrint";

// The sink that Print uses. A failed delivery leaves its reason in the job's nErrorCode, which
// RunPrint then shows; PrintTo runs the same rendering with whatever sink its caller brings.
class HandOverSink : public PrintJobSink {
public:
    bool Deliver(PRINT_INFO* job) override { return PrintOneLabel(job); }
};

// The shell shows the message when the label has one, and the plain message box otherwise. The id
// may be a string number or a PRINTERR code, since RunPrint passes both through here.
void ShowError(Label* label, int id, const wchar_t* insert) {
    if (ShellServices* shell = label ? label->Shell() : nullptr)
        shell->ShowMessage(ShellBox::Error, id, insert);
    else if (insert)
        ErrorMessage(id, insert);
    else
        ErrorMessage(id);
}

HWND MainWindowOf(Label* label) {
    ShellServices* shell = label ? label->Shell() : nullptr;
    return shell ? shell->MainWindow() : nullptr;
}

// The label is laid out again for a printer that changed.
void RelayoutLabel(Label* label, const LABEL_DATA* type) {
    // When the type is not taken, the objects keep their present layout and nothing is recomputed.
    if (!label->SetLabelType(type)) return;
    for (int i = 0; i < LABEL_OBJECT_SLOTS; ++i)
        if (LabelObject* o = label->At(i)) o->Recompute();
}

// The window the user works in takes no input while the print waits (for
// the printer selection program, the run-on-print program, the print
// manager): nothing the user does starts anything inside the print.
class UserKeptOut {
public:
    // RunPrint holds one of these only around a wait and closes the scope before it shows an
    // error, so input is given back by the time a message needs an answer.
    explicit UserKeptOut(Label* label) : shell_(label ? label->Shell() : nullptr) {
        if (shell_) shell_->KeepUserOut(true);
    }
    ~UserKeptOut() {
        if (shell_) shell_->KeepUserOut(false);
    }
    // A copy would let the user back in from its own destructor while the first one is still
    // waiting.
    UserKeptOut(const UserKeptOut&) = delete;
    UserKeptOut& operator=(const UserKeptOut&) = delete;

private:
    ShellServices* shell_;
};

// Writes the saved printer setup back however the print ends.
class SetupRestore {
public:
    // Must be built before the first change to the live setup, because the copy taken here is what
    // the destructor writes back.
    explicit SetupRestore(PRINTER_SETUP* live) : live_(live), saved_(*live) {}
    ~SetupRestore() { *live_ = saved_; }
    // Makes the present setup the one to go back to. RunPrint calls it after a printer was
    // selected and after a network printer was found under another name, so these changes outlive
    // the print.
    void Retake() { saved_ = *live_; }

private:
    PRINTER_SETUP* live_;
    PRINTER_SETUP saved_;
};

// The serial number an object starts from, as the dialog edits it.
uint32_t* SerialNumberOf(LabelObject* o) {
    // The pointer leads into the object's own block, so the dialog changes the object directly and
    // the caller only has to recompute it. Kinds without a serial number give null.
    if (o->Kind() == OBJ_BARCODE) return &static_cast<BarcodeObject*>(o)->Block()->number;
    if (o->Kind() == OBJ_FORMAT_TEXT) return reinterpret_cast<uint32_t*>(&static_cast<TextObject*>(o)->Block()->number);
    return nullptr;
}

// The prompt flag is reported apart from the return value, so it can be true while the serial
// number is off. An object without a block, or of another kind, gives false for both.
bool SerialOn(LabelObject* o, bool* prompt) {
    *prompt = false;
    if (o->Kind() == OBJ_BARCODE) {
        const BARCODE_PROPS* b = static_cast<BarcodeObject*>(o)->Block();
        if (!b) return false;
        *prompt = b->prompt != 0;
        return b->serialOn != 0;
    }
    if (o->Kind() == OBJ_FORMAT_TEXT) {
        const TEXT_PROPS* t = static_cast<TextObject*>(o)->Block();
        if (!t) return false;
        *prompt = t->prompt != 0;
        return t->serialOn != 0;
    }
    return false;
}

// The job name: the label's name, else its description, else string 305.
void SetJobName(Label* label, PRINT_INFO* pi) {
    const wchar_t* name = label->Header().szName;
    if (name[0]) {
        // Copies at most 51 characters and adds no terminator to a longer name. This path returns
        // before the last line sets one, so it relies on RunPrint having cleared the whole record
        // first.
        wcsncpy(pi->szName, name, 51);
        ORV_DEBUG(L"Label name: %s\n", pi->szName);
        return;
    }
    label->GetDescription(pi->szName, 52);
    if (!pi->szName[0]) {
        ShellServices* shell = label->Shell();
        std::wstring text = shell ? shell->String(IDS_UNTITLED) : std::wstring(GetResourceString(IDS_UNTITLED));
        wcsncpy(pi->szName, text.c_str(), 51);
        ORV_DEBUG(L"Default label name: %s\n", pi->szName);
    }
    pi->szName[51] = 0;
}

// The fold-over form of a drawn bitmap, or null when it cannot be made.
HBITMAP FoldOverBitmap(HBITMAP drawn, int width, int height) {
    // The height passed in is already doubled by RunPrint: a label 300 rows high comes as 600, and
    // half is 300 again.
    const int half = height / 2, stride = orv::MonoStride(width);
    std::vector<uint8_t> rows((size_t)stride * height);
    orv::MonoDibInfo info = orv::MonoDibHeader(width, height, orv::RowOrder::TopDown);
    orv::UniqueDC dc(CreateCompatibleDC(nullptr));
    // A count other than the full height means missing rows, so it is treated as failure.
    // GetDIBits also fills in the header's colour table, which is why OneIsWhite is asked only
    // after this call.
    if (!dc || GetDIBits(dc.get(), drawn, 0, height, rows.data(), info.get(), DIB_RGB_COLORS) != height) return nullptr;
    std::vector<uint8_t> folded = FoldOverRows(rows.data(), width, half, stride);
    // The turned half has 0 where nothing was: make that white too.
    if (info.OneIsWhite()) {
        // Folding the inverted rows and inverting the result keeps drawn pixels but turns the
        // untouched ones: a source 1 goes in as 0 and comes out as 1, while a 0 left where nothing
        // was also comes out as 1, which is white here.
        std::vector<uint8_t> inverted(rows.size());
        for (size_t k = 0; k < rows.size(); ++k) inverted[k] = (uint8_t)~rows[k];
        folded = FoldOverRows(inverted.data(), width, half, stride);
        for (auto& b : folded) b = (uint8_t)~b;
    }
    // The rows go back through the same header they were read with, so 0 and 1 keep their colours.
    orv::UniqueBitmap out(CreateBitmap(width, height, 1, 1, nullptr));
    if (!out || SetDIBits(dc.get(), out.get(), 0, height, folded.data(), info.get(), DIB_RGB_COLORS) != height)
        return nullptr;
    // Ownership passes to the caller; RunPrint puts the handle into a UniqueBitmap.
    return out.release();
}

// Reads one value of the administrator file's RunOnPrint element.
std::wstring AdminValue(void* admin, const wchar_t* name) {
    // A missing value comes back empty, which _wtoi reads as 0: without Enable the hook is off,
    // and without Wait the program is not waited for.
    wchar_t text[XMLCONFIG_TEXT_CCH] = {};
    if (!XmlConfigGetString(admin, kRunOnPrint, name, text)) return std::wstring();
    return text;
}

// A network printer found again under another name: the configuration's
// entry, its port and the default printer follow it, in one write, and the
// setup is loaded again. An entry that already holds the new name is not
// renamed onto (that would make two entries of one name); an old entry that
// cannot be found is written whole under the new name, so the new default
// printer always has its model and settings.
void RenameNetworkPrinter(PRINTER_SETUP* setup, const wchar_t* newName) {
    // The changes go into a copy because the old name in *setup is still needed to find the old
    // entry.
    PRINTER_SETUP updated = *setup;
    // Both fields are cleared first because wcsncpy writes no terminator when the new name fills
    // its count.
    memset(updated.szPrinterName, 0, sizeof updated.szPrinterName);
    memset(updated.szPort, 0, sizeof updated.szPort);
    wcsncpy(updated.szPrinterName, newName, 123);
    wcsncpy(updated.szPort, newName, 127);
    bool written = false;
    if (void* config = XmlConfigOpen(nullptr)) {
        if (XmlConfigRead(config, nullptr) >= 0) {
            wchar_t oldKey[ORV_PRINTER_KEY_CCH], newKey[ORV_PRINTER_KEY_CCH], text[XMLCONFIG_TEXT_CCH] = {};
            wchar_t oldStored[XMLCONFIG_TEXT_CCH] = {}, newStored[XMLCONFIG_TEXT_CCH] = {};
            // Each name is needed in two forms: the key addresses an entry, and the stored form is
            // what is written as an attribute or a value.
            MakePrinterKey(oldKey, setup->szPrinterName);
            MakePrinterKey(newKey, updated.szPrinterName);
            ConvertPrinterNameForRegistry(setup->szPrinterName, oldStored, 1);
            ConvertPrinterNameForRegistry(updated.szPrinterName, newStored, 1);
            // Having a PrinterType is the test for whether an entry of the new name already
            // exists.
            const bool newExists = XmlConfigGetString(config, newKey, L"PrinterType", text) != 0;
            wchar_t labelType[XMLCONFIG_TEXT_CCH] = {};
            // Read before the rename, since afterwards the old key no longer leads to the entry.
            // It is used only when the entry has to be written whole.
            XmlConfigGetString(config, oldKey, L"Label Type", labelType);
            bool ok = true;
            if (!newExists && XmlChangeAttribute(config, L"InstalledPrinter", L"name", oldStored, newStored)) {
                ORV_DEBUG(L"Updated printer name -\n  From: %s\n    To: %s", setup->szPrinterName,
                          updated.szPrinterName);
            } else if (!newExists) {
                ok = XmlConfigWritePrinterSetup(config, &updated, labelType) != 0;
            }
            // The chain stops at the first value that cannot be set, and then XmlConfigWrite is
            // not called, so a half-changed configuration is not written out.
            ok = ok && XmlConfigSetString(config, newKey, L"Port", newStored) &&
                 XmlConfigSetString(config, L"ORV32", L"DefaultPrinter", newStored) &&
                 XmlConfigSetString(config, ORV_DEFAULT_PRINTER_KEY, L"PrinterName", newStored) &&
                 XmlConfigSetString(config, ORV_DEFAULT_PRINTER_KEY, L"Port", newStored);
            written = ok && XmlConfigWrite(config, nullptr);
        }
        XmlConfigClose(config);
    }
    if (written) {
        ORV_DEBUG(L"Updated default printer info");
        // Reads the setup back by way of the default printer, which the write above has just
        // pointed at the new name.
        GetDefaultPrinterSetup(setup);
        ORV_DEBUG(L"Retrieved default printer settings for %s", setup->szPrinterName);
    } else {
        // The print goes on to the printer found; the next one searches again.
        ORV_ERROR(L"The configuration could not be updated for printer %s\n", updated.szPrinterName);
        *setup = updated;
    }
}

// The command line is the word "AppName" and the quoted path, so that the
// program sees the path as its first argument (its own name is not put in
// front). Wait 0: no wait; -1: until idle, then until it ends; else until it ends.
void StartRunOnPrintProgram(const std::wstring& program, const std::wstring& infoPath, int wait) {
    std::wstring command = RunOnPrintCommandLine(infoPath.c_str());
    // For C:\Tools\note.exe this gives C:\Tools\. Without any separator find_last_of returns npos,
    // npos + 1 is 0 and the folder is empty; the program then starts in the designer's current
    // directory.
    std::wstring folder = program.substr(0, program.find_last_of(L"\\/") + 1);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ORV_DEBUG(L"Creating process: %s %s", program.c_str(), command.c_str());
    // The command line is passed as a writable buffer because CreateProcessW may change it in
    // place. The program is named separately, so Windows does not have to find it in the command
    // line.
    if (!CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
        ORV_ERROR(L"CreateProcess error: %s\n", GetLastErrorDebugString(nullptr, 0));
        return;
    }
    // Closes both handles on every return; this does not end the program.
    orv::UniqueKernel process(pi.hProcess), thread(pi.hThread);
    if (wait == 0) return;
    // The program may talk to the designer, and its clients are told it is
    // busy: the waits answer DDE.
    if (wait == -1) {
        // Polls for idle without blocking and spends 5 ms at a time answering DDE, for at most
        // about ten seconds. The loop also ends early when the program exits. The unsigned
        // subtraction stays right when the tick count wraps to 0.
        const DWORD start = GetTickCount();
        while (WaitForInputIdle(process.get(), 0) == WAIT_TIMEOUT && GetTickCount() - start < 10000)
            if (orv::WaitAnsweringDde(process.get(), 5) != WAIT_TIMEOUT) break;
    }
    // Reached for every wait other than 0, and it has no time limit: the print stands still until
    // the program ends.
    orv::WaitAnsweringDde(process.get(), INFINITE);
}

// The object drawn anew for the print; a bar code says nothing then: the
// print asks about it.
void RecomputeForPrint(LabelObject* o) {
    if (o->Kind() == OBJ_BARCODE)
        static_cast<BarcodeObject*>(o)->RenderForPrint();
    else
        o->Recompute();
}

}  // namespace

// True means print on without the bar code. When the user declines, *cancelFlag_ is set as well,
// if there is one; a client's refusal leaves that flag alone and is only logged.
bool Printing::PrintWithoutBarcode(Label* label, PrintAnswers answers) {
    ShellServices* shell = label->Shell();
    if (answers == PrintAnswers::Log) {
        // Nobody to ask (a client's print): a label is never printed short of
        // what it holds; the client is told it did not print.
        ShellLogf(shell, ShellLog::Error, L"A client's print refused: a bar code does not fit its object\n");
        return false;
    }
    if (shell->ShowMessage(ShellBox::Confirm, IDS_BARCODE_NOT_PRINTED, nullptr) == IDOK) return true;
    if (cancelFlag_) *cancelFlag_ = TRUE;
    return false;
}

// Answers as PrintWithoutBarcode does, but here the bar code is still drawn and only its
// readability is in doubt.
bool Printing::PrintCoveredBarcode(Label* label, PrintAnswers answers) {
    ShellServices* shell = label->Shell();
    if (answers == PrintAnswers::Log) {
        ShellLogf(shell, ShellLog::Error, L"A client's print refused: another object prints over a bar code\n");
        return false;
    }
    if (shell->ShowMessage(ShellBox::Confirm, IDS_BARCODE_COVERED, nullptr) == IDOK) return true;
    if (cancelFlag_) *cancelFlag_ = TRUE;
    return false;
}

// Prepares slots 0 to 9 before rendering. Returns false when the user
// cancelled a prompt (ZIP+4, a bar code that would not print) or a client's
// print is refused; sets *serialised and the fine flag.
bool Printing::PrepareObjects(HWND owner, Label* label, bool* serialised, uint32_t* jobFlags, PrintAnswers answers) {
    // A reference into the label's own settings, so an answer given in the ZIP+4 prompt stays
    // there. Ticking "don't show again" for one address object also keeps the prompt away for the
    // later slots of the same loop.
    uint32_t& flags = label->DesignerSettings().gen.dwFlags;
    bool unfit = false;
    for (int i = 0; i < LABEL_OBJECT_SLOTS; ++i) {
        LabelObject* o = label->At(i);
        if (!o) continue;
        bool prompt = false;
        const bool serial = SerialOn(o, &prompt);
        // PrepareObject decides from the kind and the two serial flags what this object needs. The
        // steps below keep a fixed order: ask for the number, recompute, check the bar code,
        // prepare the text.
        const ObjectPreparation p = PrepareObject(o->Kind(), serial, prompt);
        // Set but not cleared in the loop: one serialised object is enough to plan the whole print
        // as serialised, and one fine object to mark every job PI_FINE.
        if (p.serialised) *serialised = true;
        if (p.fine) *jobFlags |= PI_FINE;
        bool recomputed = false;
        // Nobody is asked for a client's print: it starts from the number the
        // object holds.
        if (p.askStart && answers == PrintAnswers::User) {
            uint32_t* number = SerialNumberOf(o);
            // The dialog returns 1 only after it has stored an edited, valid number. Cancelling it
            // does not stop the print; the object just goes on with the number it had.
            if (number && DoDialogBox(MainWindowOf(label), StartSerialNumberDlgProc, IDD_START_SERIAL,
                                      reinterpret_cast<LPARAM>(number)) == 1) {
                RecomputeForPrint(o);
                recomputed = true;
            }
        }
        // Skipped when the new start number has already caused a recompute, so the object is not
        // rendered twice.
        if (p.recompute && !recomputed) RecomputeForPrint(o);
        if (p.check && o->Kind() == OBJ_BARCODE) {
            BarcodeObject* code = static_cast<BarcodeObject*>(o);
            // Asked only after the recompute, because the trouble must be that of the print's own
            // rendering.
            const BarcodeObject::PrintTrouble trouble = code->Trouble();
            if (trouble == BarcodeObject::PrintTrouble::Fit) {
                // Only noted here; the question is put once after the loop.
                unfit = true;
            } else if (trouble == BarcodeObject::PrintTrouble::Text) {
                // Its text as the print expands it (a field's value) is
                // refused: said as before, the label prints without it; a
                // client's print is refused instead.
                if (answers == PrintAnswers::Log) {
                    ShellLogf(label->Shell(), ShellLog::Error,
                              L"A client's print refused: a bar code's text is refused\n");
                    return false;
                }
                code->Symbol()->ReportError();
            }
        }
        if (p.prepareText) {
            o->HandleMessage(0, OBJMSG_PREPARE_PRINT);
            if (NeedsFullZipCode(label, o) && !(flags & GF_NO_POSTNET5_PROMPT)) {
                if (answers == PrintAnswers::Log) {
                    ShellLogf(label->Shell(), ShellLog::Error,
                              L"A client's print refused: the ZIP+4 prompt has no stored answer\n");
                    return false;
                }
                const LPARAM param = reinterpret_cast<LPARAM>(&flags);
                // The dialog writes the choice straight into the flags. A result of 1 covers both
                // printing with and without the postal bar code, and GF_POSTNET5_THIS_PRINT tells
                // them apart.
                if (DoDialogBox(owner, PostnetZipPromptDlgProc, IDD_POSTNET_PROMPT, param) != 1) {
                    if (cancelFlag_) *cancelFlag_ = TRUE;
                    return false;
                }
            }
        }
    }
    // Once for the print, however many of its bar codes would be left out.
    if (unfit && !PrintWithoutBarcode(label, answers)) return false;
    // A bar code another object prints over may not read: asked as one that
    // does not fit is, once for the print.
    for (int i = 0; i < LABEL_OBJECT_SLOTS; ++i) {
        LabelObject* o = label->At(i);
        if (!o || o->Kind() != OBJ_BARCODE) continue;
        // Bar codes with trouble of their own were dealt with in the first loop, so they are not
        // asked about a second time.
        if (static_cast<BarcodeObject*>(o)->Trouble() != BarcodeObject::PrintTrouble::None) continue;
        // The first covered bar code settles it: the answer given for it stands for the whole
        // print, and the remaining slots are not looked at.
        if (label->CoveredByOthers(o)) return PrintCoveredBarcode(label, answers);
    }
    return true;
}

// False only when the designer is closing. True does not mean that a printer was chosen, nor even
// that the program started; ReloadPrinterSetup tells that from printerChanged_, which is cleared
// here before the wait.
bool Printing::WaitForPrinterSelect() {
    printerChanged_ = false;
    HANDLE process = nullptr;
    if (!RunKaltoApp(L"OrvSelect.exe", 0, 0, &process) || !process) return true;
    // Owns the process handle for the wait; closing it leaves the selection program running.
    orv::UniqueKernel child(process);
    ORV_DEBUG(L"Waiting for idle...\n");
    WaitForInputIdle(child.get(), 10000);
    ORV_DEBUG(L"Process is idle -- Window 0x%08X has focus...\n", (unsigned)(uintptr_t)GetFocus());
    // Closing the designer meanwhile ends the wait; the selection program
    // stays open for the user.
    bool quit = false;
    while (!quit && WaitForSingleObject(child.get(), 10) == WAIT_TIMEOUT) quit = !orv::DispatchWaitingMessages();
    if (quit) return false;
    if (HWND main = FindWindowW(ORV_MAIN_WINDOW_CLASS, nullptr)) SetFocus(main);
    return true;
}

// Returns whether the printer changed. Without a change *setup is left untouched.
bool Printing::ReloadPrinterSetup(PRINTER_SETUP* setup) {
    if (!printerChanged_ || !setup) return printerChanged_;
    wchar_t name[XMLCONFIG_TEXT_CCH] = {};
    // The new default printer's name goes in first, because GetPrinterSetup is then called on the
    // setup holding that name. If the name cannot be read, the old one stays.
    if (GetKdiConfigString(nullptr, ORV_DEFAULT_PRINTER_KEY, L"PrinterName", name)) {
        memset(setup->szPrinterName, 0, sizeof setup->szPrinterName);
        wcsncpy(setup->szPrinterName, name, 123);
    }
    GetPrinterSetup(setup);
    ORV_DEBUG(L"Printer changed to %s\n", setup->szPrinterName);
    return true;
}

bool NeedsFullZipCode(Label* label, LabelObject* addressText) {
    // The kind must be tested before the cast below, which does no check of its own.
    if (!label || !addressText || addressText->Kind() != OBJ_ADDRESS_TEXT) return false;
    const TEXT_PROPS* p = static_cast<TextObject*>(addressText)->Block();
    if (!p) return false;
    // The postal bar code is drawn (a band above or below) of the POSTNET
    // kind: the address layout is not one of the two RM4SCC countries.
    const bool on = p->barcodePosition != 0 && p->barcodeHeight != 0;
    // A bar code country of 0 follows the address. Bar code country 0 with country 1 passes; 0
    // with country 8 fails as one of the two excluded layouts; 1 with country 2 fails because the
    // two differ.
    const bool zip4Kind =
        (p->barcodeCountry == 0 || p->barcodeCountry == p->country) && p->country != 8 && p->country != 64;
    ContactRecord* c = label->Contact();
    return NeedsFullZip(on, zip4Kind, c ? c->address[CF_ZIP] : nullptr);
}

// A missing port fails, a local port passes without being opened, and a network port must open. If
// it does not, the installed printers are searched, and a match rewrites *setup with the new name,
// which RunPrint notices by comparing the port before and after.
bool ValidateNetworkPrinter(PRINTER_SETUP* setup) {
    bool ok = false;
    const wchar_t* port = setup->szPort;
    if (!port[0]) {
        ORV_DEBUG(L"No printer selected!");
    } else if (!IsNetworkPort(port)) {
        ORV_DEBUG(L"Using local printer: %s", port);
        ok = true;
    } else {
        ORV_DEBUG(L"Validating printer: %s", port);
        wchar_t name[128];
        wcsncpy(name, port, 127);
        name[127] = 0;
        orv::UniquePrinter printer;
        if (OpenPrinterW(name, printer.put(), nullptr)) {
            ORV_DEBUG(L"   Printer validated.");
            ok = true;
        } else {
            ORV_DEBUG(L"   Printer failed to open: %s", GetLastErrorDebugString(nullptr, 0));
        }
        wchar_t base[128];
        if (!ok && GetPrinterBaseName(port, base, 128)) {
            ORV_DEBUG(L"Requested printer base name is '%s'", base);
            DWORD needed = 0, count = 0;
            // Called without a buffer just to learn the size needed; its return value is ignored,
            // and needed is what counts.
            EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &count);
            std::vector<BYTE> list(needed);
            if (needed == 0) {
                ORV_DEBUG(L"Failed EnumPrinters() #1: %s\n", GetLastErrorDebugString(nullptr, 0));
            } else if (!EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, list.data(), needed,
                                      &needed, &count)) {
                ORV_DEBUG(L"Failed EnumPrinters() #2: %s\n", GetLastErrorDebugString(nullptr, 0));
                // Keeps the loop below from reading a list that was not filled.
                count = 0;
            }
            ORV_DEBUG(L"Found %d printers\n", (int)count);
            // The name pointers in these records point into the same buffer, so list has to
            // outlive the loop.
            const PRINTER_INFO_4W* printers = reinterpret_cast<const PRINTER_INFO_4W*>(list.data());
            for (DWORD i = 0; i < count && !ok; ++i) {
                const wchar_t* candidate = printers[i].pPrinterName;
                ORV_DEBUG(L"Printer %d: '%s'", (int)i, candidate ? candidate : L"");
                if (!candidate || !wcschr(candidate, L'#')) continue;
                ORV_DEBUG(L"Trying printer name: %s", candidate);
                if (!NetworkPrinterMatches(base, candidate)) continue;
                ORV_DEBUG(L"Printer matches '%s'", base);
                orv::UniquePrinter found;
                // A match counts only once it opens; otherwise the search goes on with the next
                // printer.
                if (!OpenPrinterW(const_cast<wchar_t*>(candidate), found.put(), nullptr)) continue;
                ok = true;
                std::wstring newPort = candidate;
                // A name without a leading backslash gets this computer's name in front: "Label
                // #2" on DESK1 becomes \\DESK1\Label #2. If the computer name cannot be read, the
                // bare name is used.
                if (candidate[0] != L'\\') {
                    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
                    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
                    if (GetComputerNameW(computer, &size))
                        newPort = std::wstring(L"\\\\") + computer + L"\\" + candidate;
                    else
                        ORV_DEBUG(L"GetComputerName failed - %s", GetLastErrorDebugString(nullptr, 0));
                    ORV_DEBUG(L"Adding server name: '%s'", newPort.c_str());
                }
                ORV_DEBUG(L"Using printer: %s", newPort.c_str());
                RenameNetworkPrinter(setup, newPort.c_str());
            }
        }
    }
    ORV_DEBUG(L"ValidateNetworkPrinter returning %s", ok ? L"TRUE" : L"FALSE");
    return ok;
}

// Has no result to report: whatever goes wrong here, the print continues without the program.
// RunPrint calls it once per print, not per job, after the objects are prepared.
void Printing::RunOnPrintHook(Label* label) {
    void* admin = XmlConfigOpenAdmin();
    if (!admin) return;
    const bool enabled = _wtoi(AdminValue(admin, L"Enable").c_str()) != 0;
    const int wait = _wtoi(AdminValue(admin, L"Wait").c_str());
    ORV_DEBUG(L"RunOnPrint %s enabled.", enabled ? L"is" : L"is NOT");
    std::wstring program, folder;
    if (enabled) {
        program = AdminValue(admin, L"ExecuteProgram");
        folder = AdminValue(admin, L"InfoFilePath");
    }
    // The values were copied into strings, so the file can be closed before they are used.
    XmlConfigClose(admin);
    if (!enabled) return;
    if (program.empty() || !FileExists(program.c_str())) {
        ORV_DEBUG(L"RunOnPrint program '%s' does not exist", program.c_str());
        return;
    }
    if (folder.empty()) {
        wchar_t path[ORV_MAX_PATH];
        GetPublicDataPath(path, nullptr);
        folder = path;
    }
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    // The counter goes up with every file, so that prints of the same program run get different
    // numbers.
    const std::wstring path = folder + LabelInfoFileName(GetProgramStartTime(), ++infoCounter_);
    void* info = XmlConfigOpen(path.c_str(), L"ORV_LabelInfo version=\"1.0\"");
    if (!info) return;
    ORV_DEBUG(L"Writing label info to %s", path.c_str());
    for (int i = 0; i < LABEL_OBJECT_SLOTS; ++i)
        if (LabelObject* o = label->At(i)) o->HandleMessage(reinterpret_cast<INT_PTR>(info), OBJMSG_WRITE_INFO);
    const bool written = XmlConfigWrite(info, nullptr) != 0;
    XmlConfigClose(info);
    if (!written) {
        // The program is told of a file that exists, or not started at all.
        ORV_ERROR(L"Label info file %s could not be written\n", path.c_str());
        return;
    }
    StartRunOnPrintProgram(program, path, wait);
}

// Ends with 1 only when the user edited the number and it is valid, and with 0 otherwise. lParam
// points to the number itself, which must stay in place while the dialog is open.
INT_PTR CALLBACK StartSerialNumberDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    static const DIALOG_TEXT kTexts[] = {{DT_CAPTION, IDS_START_NUMBER_TITLE},
                                         {IDC_START_OK, IDS_BUTTON_OK},
                                         {IDC_START_CANCEL, IDS_BUTTON_CANCEL},
                                         {IDC_START_PROMPT, IDS_START_NUMBER_PROMPT},
                                         {0, 0}};
    switch (message) {
        case WM_INITDIALOG: {
            InitDialogBox(dialog);
            SetDialogText(dialog, kTexts);
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            const uint32_t* number = reinterpret_cast<const uint32_t*>(lParam);
            wchar_t text[16];
            _snwprintf(text, 15, L"%u", number ? *number : 0u);
            text[15] = 0;
            SetDlgItemTextW(dialog, IDC_START_NUMBER, text);
            // Cleared after the text is filled in, so that OK counts as a change only if the user
            // really typed something.
            SendDlgItemMessageW(dialog, IDC_START_NUMBER, EM_SETMODIFY, FALSE, 0);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_START_OK: {
                    uint32_t* number = reinterpret_cast<uint32_t*>(GetWindowLongPtrW(dialog, DWLP_USER));
                    INT_PTR result = 0;
                    if (number && SendDlgItemMessageW(dialog, IDC_START_NUMBER, EM_GETMODIFY, 0, 0)) {
                        wchar_t text[32] = {};
                        GetDlgItemTextW(dialog, IDC_START_NUMBER, text, 31);
                        wchar_t* end = nullptr;
                        const unsigned long long value = wcstoull(text, &end, 10);
                        // The first character must be a digit because wcstoull also accepts
                        // leading spaces and signs, and would wrap "-1" to a huge value. "12a"
                        // fails at *end, and 4294967296 fails the 32-bit limit. A refused entry
                        // closes the dialog with 0, like Cancel.
                        if (text[0] >= L'0' && text[0] <= L'9' && end && !*end && value <= 0xFFFFFFFFull) {
                            *number = (uint32_t)value;
                            result = 1;
                        }
                    }
                    EndDialog(dialog, result);
                    return TRUE;
                }
                case IDC_START_CANCEL:
                case IDCANCEL: EndDialog(dialog, 0); return TRUE;
            }
            break;
    }
    return FALSE;
}

// Ends with 1 to print, with or without the bar code, and 0 to cancel. lParam points to the
// label's flags, where the answers are left.
INT_PTR CALLBACK PostnetZipPromptDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            InitDialogBox(dialog);
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            return TRUE;
        case WM_COMMAND: {
            uint32_t* flags = reinterpret_cast<uint32_t*>(GetWindowLongPtrW(dialog, DWLP_USER));
            const int id = LOWORD(wParam);
            // The pointer is still null for any command that arrives before WM_INITDIALOG has
            // stored it; such commands, and those of other controls, are left unhandled.
            if (!flags || (id != IDC_DONT_SHOW_AGAIN && id != IDC_PRINT_WITHOUT_BARCODE &&
                           id != IDC_PRINT_BARCODE_ANYWAY && id != IDCANCEL && id != IDC_POSTNET_CANCEL))
                break;
            // Taken over at every handled command, a click on the tick box itself included, so the
            // flag matches the box whichever button closes the dialog.
            const bool dontShow = IsDlgButtonChecked(dialog, IDC_DONT_SHOW_AGAIN) == BST_CHECKED;
            if (dontShow)
                *flags |= GF_NO_POSTNET5_PROMPT;
            else
                *flags &= ~(uint32_t)GF_NO_POSTNET5_PROMPT;
            // The choice always sets the flag for this print. Only together with the tick does it
            // also change GF_POSTNET5_ALLOWED, the stored answer that RunPrint starts later prints
            // from.
            if (id == IDC_PRINT_WITHOUT_BARCODE) {
                *flags &= ~(uint32_t)GF_POSTNET5_THIS_PRINT;
                if (dontShow) *flags &= ~(uint32_t)GF_POSTNET5_ALLOWED;
                EndDialog(dialog, 1);
            } else if (id == IDC_PRINT_BARCODE_ANYWAY) {
                *flags |= GF_POSTNET5_THIS_PRINT;
                if (dontShow) *flags |= GF_POSTNET5_ALLOWED;
                EndDialog(dialog, 1);
            } else if (id != IDC_DONT_SHOW_AGAIN) {
                // A click on the tick box only updates the flag; the dialog stays open for the
                // real answer.
                EndDialog(dialog, 0);
            }
            return TRUE;
        }
    }
    return FALSE;
}

// An empty Run, with planned 0, means the print was given up before any job was planned. Once jobs
// are planned, delivered falls short of planned when one fails. The printer is settled first, then
// the objects are prepared, because the label may be laid out again for another printer.
Printing::Run Printing::RunPrint(HWND owner, Label* label, int copies, PrintJobSink& sink, PrintAnswers answers) {
    ORV_DEBUG(L"DoPrintLabel(1)\n");
    if (!label) {
        ORV_DEBUG(L"DoPrintLabel(5)\n");
        return {};
    }
    // A count the job cannot carry (a stored label's own) is refused, never cut.
    if (copies < 1 || copies > LABEL_MAX_COPIES) {
        ShowError(label, IDS_COPIES_RANGE, nullptr);
        ORV_DEBUG(L"DoPrintLabel(5)\n");
        return {};
    }
    PRINTER_SETUP& printer = label->DesignerSettings().printer;
    SetupRestore restore(&printer);
    printerChanged_ = false;
    if (!PrinterUsable(printer)) {
        // The selection program is a window for the user: a print nobody
        // can be asked about is refused instead of waiting on it.
        if (answers == PrintAnswers::Log) {
            ShellLogf(label->Shell(), ShellLog::Error, L"A client's print refused: no usable printer is set up\n");
            return {};
        }
        bool selected;
        {
            UserKeptOut out(label);
            selected = WaitForPrinterSelect();
        }
        if (!selected || !ReloadPrinterSetup(&printer)) {
            ORV_DEBUG(L"DoPrintLabel(5)\n");
            return {};
        }
        GetPrinterSetup(&printer);
        // From here the selected printer is the one restored, otherwise the end of the print would
        // bring back the unusable one.
        restore.Retake();
        RelayoutLabel(label, nullptr);
    }
    // Copied before the check, which may rewrite the port. wcsnlen bounds the read to the 128
    // characters of the field, even without a terminator.
    const std::wstring portBefore(printer.szPort, wcsnlen(printer.szPort, 128));
    if (!ValidateNetworkPrinter(&printer)) {
        ShowError(label, IDS_NETWORK_PRINTER_NOT_FOUND, nullptr);
        ORV_DEBUG(L"DoPrintLabel(5)\n");
        return {};
    }
    // A network printer found under another name stays the printer.
    if (portBefore != std::wstring(printer.szPort, wcsnlen(printer.szPort, 128))) restore.Retake();
    ORV_DEBUG(L"Printer port validated: %s", printer.szPort);

    // A type with this flag is kept only on a wide printer. On others the user is told its name,
    // the label falls back to the type with wIdent 1, and the print goes on with that; it stops
    // only if this type cannot be set either.
    if ((label->Type().wFlags & 0x200) && !IsWidePrinter(printer.nPrinterType)) {
        ShowError(label, IDS_UNKNOWN_LABEL_TYPE, label->Type().szDesc);
        LABEL_DATA first = {};
        first.wIdent = 1;
        if (!GetLabelType(&first) || !label->SetLabelType(&first)) {
            ORV_DEBUG(L"DoPrintLabel(5)\n");
            return {};
        }
        RelayoutLabel(label, &first);
    }

    // Dialogs and waits further down handle messages, so a second print can arrive while one is
    // running; it is turned away here. BusyClear is created only after this test, so the refused
    // call does not clear the flag of the print still under way.
    if (busy_) {
        ORV_INFO(L"DoPrintLabel() reentered.\n");
        return {};
    }
    busy_ = true;
    struct BusyClear {
        bool& busy;
        ~BusyClear() { busy = false; }
    } busyClear{busy_};

    // Sent before the label is measured or drawn, so the print works from the object's committed
    // state.
    if (label->OnScreen())
        if (LabelObject* selected = label->SelectedObject()) selected->HandleMessage(0, OBJMSG_COMMIT);

    const LabelHeader& header = label->Header();
    const int width = label->PrintWidth();
    // A fold-over label needs room for both halves, so 300 rows become 600.
    const int height = label->PrintHeight() * (header.fFoldOver ? 2 : 1);
    orv::UniqueDC dc(CreateCompatibleDC(nullptr));
    // A width or height of 0 or less makes no bitmap and ends in the same error as a failed
    // creation.
    orv::UniqueBitmap bitmap(width > 0 && height > 0 ? CreateBitmap(width, height, 1, 1, nullptr) : nullptr);
    if (!dc || !bitmap) {
        ShowError(label, PRINTERR_NO_DATA, nullptr);
        ORV_DEBUG(L"DoPrintLabel(5)\n");
        return {};
    }

    PRINT_INFO pi;
    // SetJobName depends on this clearing for its terminator, and the delivery starts with an
    // error code of 0.
    memset(&pi, 0, sizeof pi);
    pi.nSize = PRINT_INFO_SIZE;
    // A copy, so the density and lead margin set below hold for this job only and leave the
    // label's setup alone.
    pi.ps = printer;
    if (header.fOwnDensity) pi.ps.nDarkness = header.nDensity;
    pi.ps.nLeadMargin = 0;
    // Odd orientations set the flag: 1 and 3 do, 0 and 2 do not.
    if (header.nOrientation & 1) pi.flags |= PI_PORTRAIT;
    pi.ld = label->Type();
    SetJobName(label, &pi);

    uint32_t& flags = label->DesignerSettings().gen.dwFlags;
    // Drops what the last print left and starts from the stored answer: with GF_POSTNET5_ALLOWED
    // set the bar code is on for this print, otherwise off. This must come before PrepareObjects,
    // whose prompt may then change it.
    flags = (flags & ~(uint32_t)GF_POSTNET5_THIS_PRINT) | ((flags & GF_POSTNET5_ALLOWED) ? GF_POSTNET5_THIS_PRINT : 0);
    ORV_DEBUG(L"DoPrintLabel(2)\n");

    bool serialised = false;
    if (!PrepareObjects(owner, label, &serialised, &pi.flags, answers)) {
        ORV_DEBUG(L"DoPrintLabel(5)\n");
        return {};
    }
    // The plan has to wait for PrepareObjects, because only then is it known whether any object is
    // serialised.
    const JobPlan plan = PlanJobs(serialised, copies);
    Run run;
    run.planned = plan.jobs;
    {
        UserKeptOut out(label);
        RunOnPrintHook(label);
    }
    ORV_DEBUG(L"DoPrintLabel(3)\n");

    for (int job = 0; job < plan.jobs; ++job) {
        {
            // The inner scope takes the bitmap out of the device context again before
            // FoldOverBitmap reads it, as GetDIBits requires a bitmap that is not selected.
            orv::SelectGuard select(dc.get(), bitmap.get());
            // All jobs share one bitmap, so without this the previous job's drawing would show
            // through.
            PatBlt(dc.get(), 0, 0, width, height, WHITENESS);
            label->DrawObjects(dc.get(), TRUE);
        }
        // GDI may still hold drawing calls in a batch; they have to be carried out before the
        // bitmap's bits are read.
        GdiFlush();
        // Declared outside the if, so the folded bitmap lives until the job is delivered; sent
        // only borrows the handle.
        orv::UniqueBitmap folded;
        HBITMAP sent = bitmap.get();
        if (header.fFoldOver) {
            folded.reset(FoldOverBitmap(bitmap.get(), width, height));
            if (!folded) {
                ShowError(label, PRINTERR_NO_DATA, nullptr);
                break;
            }
            sent = folded.get();
        }
        pi.nCopies = plan.copiesPerJob;
        // Set anew for each job, since a fold-over label has a new bitmap every time.
        SetPrintInfoBitmap(&pi, sent);
        ORV_DEBUG(L"DoPrintLabel(4)\n");
        ORV_DEBUG(L"Printing to port: '%s'", pi.ps.szPort);
        ORV_DEBUG(L"Printer name: '%s'", pi.ps.szPrinterName);
        bool handed = false;
        {
            UserKeptOut out(label);
            handed = sink.Deliver(&pi);
        }
        if (!handed) {
            // Shows the code the delivery left, or the general message when it left none. The
            // remaining jobs are not tried, while those already delivered stay counted.
            ShowError(label, pi.nErrorCode ? pi.nErrorCode : IDS_PRINT_FAILED, nullptr);
            break;
        }
        ++run.delivered;
    }
    ORV_DEBUG(L"DoPrintLabel(5)\n");
    return run;
}

// Returns the number of jobs delivered, not copies: one job may stand for several copies.
int Printing::PrintTo(HWND owner, Label* label, int copies, PrintJobSink& sink, PrintAnswers answers) {
    return RunPrint(owner, label, copies, sink, answers).delivered;
}

bool Printing::Print(HWND owner, Label* label, int copies, PrintAnswers answers) {
    HandOverSink sink;
    const Run run = RunPrint(owner, label, copies, sink, answers);
    // Without the test for planned > 0, a refused print would pass as complete, since 0 equals 0.
    return run.planned > 0 && run.delivered == run.planned;
}
