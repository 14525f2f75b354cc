/*
 * Turns a DDE execute string into an action on the current label. The dde functions are stateless:
 * they find the command's index, unquote its argument and sort commands into groups that the
 * server and Execute ask about. DdeConversation holds what must last between commands: the label,
 * the library path and a table of text lines with a write position. Begin must run before Execute,
 * which parses, refuses unclosed strings and hands the index to Handle for the work.
 */
#include "DdeCommand.h"

#include <cstdarg>
#include <cwchar>

#include "ContactRecord.h"
#include "Import.h"

namespace {

// The order must match DdeCommandIndex entry for entry, because ParseCommand returns the position
// found here and Handle switches on the enum.
const wchar_t* const kCommandTable[DDE_COMMAND_COUNT] = {
    L"text",
    L"line",
    L"clipboardtext",
    L"clipboardgraphic",
    L"print",
    L"clear",
    L"cleartext",
    L"cleargraphic",
    L"",
    L"",
    L"New",
    L"Open",
    L"ApplyFormat",
    L"ClearObject",
    L"SetFont",
    L"AddText",
    L"SetText",
    L"SetPicture",
    L"SetBarCodeText",
    L"SetTextFromClipboard",
    L"SetPictureFromClipboard",
    L"Print",
    L"Close",
    L"SetLibrary",
    L"SetAlignment",
    L"SetTextAttributes",
    L"ImportCSVData",
    L"SetData",
};

// The designer's shell with its message boxes turned into log lines, each
// answered as its default button would be (a question: No).
class BoxesToLog : public ShellServices {
public:
    // Keeps only a reference, so the wrapped shell must outlive this object.
    explicit BoxesToLog(ShellServices& shell) : shell_(shell) {}
    HWND MainWindow() override { return shell_.MainWindow(); }
    HWND LabelEditWindow() override { return shell_.LabelEditWindow(); }
    void SetStatusPart(int part, const wchar_t* text) override { shell_.SetStatusPart(part, text); }
    void UpdateEditBar() override { shell_.UpdateEditBar(); }
    std::wstring String(int id) override { return shell_.String(id); }
    void Log(ShellLog level, const wchar_t* line) override { shell_.Log(level, line); }
    int PointsToDots(int points) override { return shell_.PointsToDots(points); }
    int DotsToPoints(int dots) override { return shell_.DotsToPoints(dots); }
    std::wstring PhoneLabel(int entry) override { return shell_.PhoneLabel(entry); }
    SettingsStore* DesignerSettings() override { return shell_.DesignerSettings(); }
    LabelObject* NewLabelObject(int kind, int slot, const RECT* dots, Label* owner) override {
        return shell_.NewLabelObject(kind, slot, dots, owner);
    }
    int ShowMessage(ShellBox box, int id, const wchar_t* insert) override { return ShowMessageWith(box, id, {insert}); }
    // Builds the text the box would have shown: insert n replaces the first "%n" in the string,
    // with any "!d!" behind it. "%1!d! rows" with the insert 5 gives "5 rows". An insert without a
    // mark is skipped but still counted, so later ones keep their numbers.
    int ShowMessageWith(ShellBox box, int id, std::initializer_list<ShellInsert> inserts) override {
        std::wstring text = shell_.String(id);
        int n = 0;
        for (const ShellInsert& insert : inserts) {
            const std::wstring mark = L"%" + std::to_wstring(++n);
            const size_t at = text.find(mark);
            if (at == std::wstring::npos) continue;
            const size_t end = text.compare(at + mark.size(), 3, L"!d!") == 0 ? at + mark.size() + 3 : at + mark.size();
            text.replace(at, end - at, insert.Text());
        }
        ShellLogf(&shell_, ShellLog::Error, L"DDE: message %d not shown: %s\n", id, text.c_str());
        return box == ShellBox::Question ? IDNO : IDOK;
    }
    void ClearMessageFlags() override { shell_.ClearMessageFlags(); }
    int CheckMessageFlags(int mask) override { return shell_.CheckMessageFlags(mask); }
    Library* OpenCurrentLibrary(int kind, bool readOnly) override { return shell_.OpenCurrentLibrary(kind, readOnly); }
    void CloseLibrary(Library* library) override { shell_.CloseLibrary(library); }
    void ShowLabelTypeInStatusBar(const wchar_t* description) override { shell_.ShowLabelTypeInStatusBar(description); }
    void ResetWindowSize(const LabelGeometry& geometry) override { shell_.ResetWindowSize(geometry); }
    void InvalidateLabelWindow() override { shell_.InvalidateLabelWindow(); }
    int SetTrackedObject(int slot) override { return shell_.SetTrackedObject(slot); }
    void UpdateStatusObjectIcon(const POINT* dots) override { shell_.UpdateStatusObjectIcon(dots); }
    void EnableAddressToolButton(bool enable) override { shell_.EnableAddressToolButton(enable); }
    void SetObjectMenu(const std::vector<ObjectMenuItem>& items) override { shell_.SetObjectMenu(items); }
    std::wstring ProgramTitle() override { return shell_.ProgramTitle(); }
    void SetMainWindowTitle(const wchar_t* title) override { shell_.SetMainWindowTitle(title); }

private:
    ShellServices& shell_;
};

}  // namespace

namespace dde {

// The range check lets callers pass ParseCommand's result directly, including -1 and
// DDE_COMMAND_COUNT.
const wchar_t* CommandName(int index) { return index >= 0 && index < DDE_COMMAND_COUNT ? kCommandTable[index] : L""; }

int ParseCommand(const wchar_t* text, const wchar_t** argument) {
    *argument = text;
    // On this return *argument is still the text itself, null included.
    if (!text || text[0] != L'[') return -1;
    const wchar_t* p = text + 1;
    // Only letters belong to the name, so a blank, a digit or "(" ends it. [AddText("Hi")] gives
    // the name AddText, leaves the argument at "Hi")] and returns 15.
    std::wstring name;
    while (*p && IsCharAlphaW(*p)) name += *p++;
    while (*p == L' ' || *p == L'(') ++p;
    *argument = p;
    // The comparison ignores case and the first match wins: "Print" is found as "print" at 4, not
    // at 21. Handle must therefore treat both print indexes alike.
    for (int i = 0; i < DDE_COMMAND_COUNT; ++i)
        if (lstrcmpiW(name.c_str(), kCommandTable[i]) == 0) return i;
    // One past the table keeps an unknown name apart from malformed text (-1). Execute tests for
    // it before calling Handle.
    return DDE_COMMAND_COUNT;
}

// Undoes the doubling of quotes and stops at the first lone one: "a""b")] gives a"b. Whatever
// follows the closing quote is ignored.
std::wstring QuotedArgument(const wchar_t* argument, size_t limit) {
    std::wstring out;
    if (!argument || argument[0] != L'"') return out;
    for (const wchar_t* p = argument + 1; *p; ++p) {
        if (*p == L'"') {
            if (p[1] != L'"') break;
            ++p;
        }
        // The limit counts room for a terminator, so 240 keeps 239 characters; the rest is read
        // but dropped.
        if (out.size() + 1 < limit) out += *p;
    }
    return out;
}

// Pairs quotes from the left, as QuotedArgument does. "a"" is still open, since its last two
// quotes stand for one in the text, while "a""" is closed.
bool StringClosed(const wchar_t* argument) {
    if (!argument || argument[0] != L'"') return true;
    for (const wchar_t* p = argument + 1; *p; ++p) {
        if (*p != L'"') continue;
        if (p[1] != L'"') return true;
        ++p;
    }
    return false;
}

// Has to name each command whose argument Handle reads through QuotedArgument; otherwise Execute
// would run it on a string cut short. The imports stay out because they take their argument raw.
bool TakesString(int index) {
    switch (index) {
        case DDECMD_TEXT:
        case DDECMD_ADDTEXT:
        case DDECMD_LINE:
        case DDECMD_SETTEXT:
        case DDECMD_APPLYFORMAT: return true;
        default: return false;
    }
}

// Options=6, CR LF, CR LF, Ann,5)] gives the options 6 and, as data, CR LF followed by Ann,5.
// Without a line feed, or without "Options=" before the first one, the options are 0 and the data
// starts at the beginning.
void ImportData(const wchar_t* argument, uint32_t* options, std::wstring* data) {
    *options = 0;
    std::wstring arg = argument ? argument : L"";
    size_t lf = arg.find(L'\n');
    size_t begin = 0;
    // Only the first line is searched, so "Options=" inside a later record stays data.
    size_t at = lf == std::wstring::npos ? std::wstring::npos : arg.substr(0, lf).find(L"Options=");
    if (at != std::wstring::npos) {
        size_t p = at + 8;
        uint32_t value = 0;
        while (p < arg.size() && arg[p] >= L'0' && arg[p] <= L'9') value = value * 10u + (arg[p++] - L'0');
        // The options line ends at its own line break: what follows is the
        // data, an empty first record (CR LF) or leading blanks included.
        while (p < arg.size() && (arg[p] == L' ' || arg[p] == L'\t')) ++p;
        if (p < arg.size() && arg[p] == L'\r') ++p;
        if (p < arg.size() && arg[p] == L'\n') ++p;
        *options = value;
        begin = p;
    }
    *data = arg.substr(begin);
    // Takes off the end of the command only when it is the very last two characters.
    if (data->size() >= 2 && data->compare(data->size() - 2, 2, L")]") == 0) data->resize(data->size() - 2);
}

// The server asks this twice: to refuse a command while busy, and to decide whether to bracket it
// with BeginCommand and EndCommand. A new command that changes the label must be listed here.
// Unknown and malformed commands take the default, so they are answered as not processed rather
// than busy.
bool RunsWhileBusy(int index) {
    switch (index) {
        case DDECMD_TEXT:
        case DDECMD_CLIPBOARDTEXT:
        case DDECMD_PRINT:
        case DDECMD_CLEAR:
        case DDECMD_CLEARTEXT:
        case DDECMD_CLEARGRAPHIC:
        case DDECMD_NEW:
        case DDECMD_APPLYFORMAT:
        case DDECMD_ADDTEXT:
        case DDECMD_SETTEXT:
        case DDECMD_SETTEXTFROMCLIPBOARD:
        case DDECMD_PRINT2:
        case DDECMD_IMPORTCSVDATA:
        case DDECMD_SETDATA: return false;
        default: return true;
    }
}

bool IsImport(int index) { return index == DDECMD_IMPORTCSVDATA || index == DDECMD_SETDATA; }

// Execute calls TextsFromClient after these, and only when they succeeded.
bool SetsText(int index) {
    switch (index) {
        case DDECMD_TEXT:
        case DDECMD_ADDTEXT:
        case DDECMD_SETTEXT:
        case DDECMD_CLEARTEXT:
        case DDECMD_CLIPBOARDTEXT:
        case DDECMD_SETTEXTFROMCLIPBOARD:
        case DDECMD_CLEAR:
        case DDECMD_NEW:
        case DDECMD_APPLYFORMAT: return true;
        default: return false;
    }
}

}  // namespace dde

DdeConversation::DdeConversation(DataDesigner& designer) : designer_(designer) {}

void DdeConversation::Begin() {
    // Copied once: a library chosen in the designer later does not reach this conversation.
    library_ = designer_.Settings().szLibrary;
    label_ = designer_.CurrentLabel();
    lineIndex_ = 0;
    for (auto& line : lines_) line[0] = 0;
}

BOOL DdeConversation::Execute(const wchar_t* text) {
    ShellServices& shell = designer_.Shell();
    const wchar_t* argument = nullptr;
    int index = dde::ParseCommand(text, &argument);
    if (index < 0) {
        std::wstring head = std::wstring(text ? text : L"").substr(0, 40);
        ShellLogf(&shell, ShellLog::Debug, L"Invalid DDE command '%s%s'\n", head.c_str(),
                  head.size() == 40 ? L"..." : L"");
        return FALSE;
    }
    // Checked before Handle, so a refused command has changed nothing.
    if (dde::TakesString(index) && !dde::StringClosed(argument)) {
        ShellLogf(&shell, ShellLog::Error, L"DDE command refused: its string is not closed\n");
        return FALSE;
    }
    bool processed = index < DDE_COMMAND_COUNT && Handle(index, argument);
    if (processed && dde::SetsText(index)) designer_.TextsFromClient();
    ShellLogf(&shell, ShellLog::Debug, L"  fProcessed = %s", processed ? L"TRUE" : L"FALSE");
    return processed ? TRUE : FALSE;
}

// Uses label_ unchecked: callers come here only after TextSlot gave a slot, which it cannot do
// without a label.
void DdeConversation::EmptyAddress() {
    if (ContactRecord* c = label_->Contact()) c->ClearAddress();
}

bool DdeConversation::Handle(int index, const wchar_t* argument) {
    switch (index) {
        case DDECMD_TEXT:
        case DDECMD_ADDTEXT: return AddLine(argument);
        case DDECMD_LINE: {
            std::wstring value = dde::QuotedArgument(argument, DDE_LINE_LIMIT);
            // Text that is no number reads as 0 and selects the first line. Valid positions are 0
            // to 19; after "5" the next AddLine writes the sixth line.
            long n = wcstol(value.c_str(), nullptr, 10);
            if (n < 0 || n >= DDE_LINES) return false;
            lineIndex_ = static_cast<int>(n);
            return true;
        }
        case DDECMD_CLIPBOARDTEXT:
        case DDECMD_SETTEXTFROMCLIPBOARD: return ClipboardText();
        case DDECMD_PRINT:
        case DDECMD_PRINT2:
            // The print is over (handed to the print manager, or refused)
            // before the answer, which tells the client whether it printed.
            if (!label_) return false;
            return designer_.PrintLabel(nullptr, label_, 1);
        case DDECMD_CLEAR:
        case DDECMD_NEW:
            if (!label_) return false;
            label_->Clear();
            return true;
        case DDECMD_CLEARTEXT: return ClearText();
        case DDECMD_CLEARGRAPHIC: {
            int slot = label_ ? label_->PictureSlot() : -1;
            if (slot < 0) return false;
            label_->DiscardPicture(slot);
            return true;
        }
        case DDECMD_APPLYFORMAT: return ApplyFormat(argument);
        case DDECMD_SETTEXT: return SetText(argument);
        // The conversation stays connected, but commands that need the label are not processed
        // from here on.
        case DDECMD_CLOSE: label_ = nullptr; return true;
        case DDECMD_IMPORTCSVDATA:
        case DDECMD_SETDATA: return Import(argument);
        default: return false;
    }
}

// Stores the line at lineIndex_, moves on, then sends the label all 20 lines joined. Unused lines
// are empty and add nothing, so "line" followed by "text" rewrites one line and keeps the others.
// After the twentieth line more are refused until the position is set back.
bool DdeConversation::AddLine(const wchar_t* argument) {
    int slot = TextSlot();
    if (slot < 0 || lineIndex_ >= DDE_LINES) return false;
    // A line holds 80 characters with its CR LF: longer text is cut.
    std::wstring text = dde::QuotedArgument(argument, DDE_TEXT_LIMIT).substr(0, DDE_LINE_CHARS - 3) + L"\r\n";
    // Fits exactly: at most 78 characters, CR LF and the terminator make DDE_LINE_CHARS, 81.
    wcscpy(lines_[lineIndex_++], text.c_str());
    std::wstring all;
    for (const auto& line : lines_) all += line;
    return label_->SetText(slot, all.c_str(), false);
}

// Bypasses the line table and leaves it unchanged, so a later AddLine builds its text without this
// one.
bool DdeConversation::SetText(const wchar_t* argument) {
    int slot = TextSlot();
    if (slot < 0 || lineIndex_ >= DDE_LINES) return false;
    std::wstring text = dde::QuotedArgument(argument, DDE_TEXT_LIMIT);
    // The order matters: paragraph formats are kept before the text is replaced, and if either
    // step fails the address stays and nothing is committed.
    if (!label_->KeepParagraphFormats(slot) || !label_->SetText(slot, text.c_str(), true)) return false;
    EmptyAddress();
    label_->CommitText(slot);
    return true;
}

bool DdeConversation::ClearText() {
    int slot = TextSlot();
    if (slot < 0) return false;
    // Emptied along with the label, or the next AddLine would bring the old lines back.
    for (auto& line : lines_) line[0] = 0;
    lineIndex_ = 0;
    if (!label_->SetText(slot, L"", false)) return false;
    EmptyAddress();
    return true;
}

bool DdeConversation::ClipboardText() {
    int slot = TextSlot();
    if (slot < 0) return false;
    // Also resets the line table, so lines added earlier do not return after the paste.
    ClearText();
    label_->PasteClipboardText(slot);
    EmptyAddress();
    label_->CommitText(slot);
    return true;
}

bool DdeConversation::ApplyFormat(const wchar_t* argument) {
    if (!label_) return false;
    // The client waits for its answer: what the library would show goes to
    // the log, and a library that does not open is a command not processed.
    BoxesToLog quiet(designer_.Shell());
    // Is given a pointer to quiet, which is declared first and so is destroyed after it.
    Library formats(library_.c_str(), LIBRARY_FORMATS, nullptr, &quiet);
    if (!formats.Open(true)) {
        ShellLogf(&designer_.Shell(), ShellLog::Error, L"DDE: format library '%s' cannot be opened\n",
                  library_.c_str());
        return false;
    }
    std::wstring name = dde::QuotedArgument(argument, DDE_FORMAT_LIMIT);
    ShellLogf(&designer_.Shell(), ShellLog::Debug, L"DDE applying format '%s'\n", name.c_str());
    bool applied = designer_.ApplyFormat(&formats, name.c_str(), label_);
    formats.Close();
    return applied;
}

// The server has already acknowledged the command when this runs, so the result reaches the log
// but not the client. The mask turns options 7 into 6.
bool DdeConversation::Import(const wchar_t* argument) {
    uint32_t options = 0;
    std::wstring data;
    dde::ImportData(argument, &options, &data);
    // A client chooses only how its rows begin; never an ODBC source or a file.
    options &= DDE_IMPORT_OPTIONS_ALLOWED;
    return ImportRecords(designer_, nullptr, &data, options) != 0;
}
