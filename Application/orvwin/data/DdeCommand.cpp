#include "DdeCommand.h"

#include <cstdarg>
#include <cwchar>

#include "ContactRecord.h"
#include "Import.h"

namespace {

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

}  // namespace

namespace dde {

const wchar_t* CommandName(int index) { return index >= 0 && index < DDE_COMMAND_COUNT ? kCommandTable[index] : L""; }

int ParseCommand(const wchar_t* text, const wchar_t** argument) {
    *argument = text;
    if (!text || text[0] != L'[') return -1;
    const wchar_t* p = text + 1;
    std::wstring name;
    while (*p && IsCharAlphaW(*p)) name += *p++;
    while (*p == L' ' || *p == L'(') ++p;
    *argument = p;
    for (int i = 0; i < DDE_COMMAND_COUNT; ++i)
        if (lstrcmpiW(name.c_str(), kCommandTable[i]) == 0) return i;
    return DDE_COMMAND_COUNT;
}

std::wstring QuotedArgument(const wchar_t* argument, size_t limit) {
    std::wstring out;
    if (!argument || argument[0] != L'"') return out;
    for (const wchar_t* p = argument + 1; *p; ++p) {
        if (*p == L'"') {
            if (p[1] != L'"') break;
            ++p;
        }
        if (out.size() + 1 < limit) out += *p;
    }
    return out;
}

void ImportData(const wchar_t* argument, uint32_t* options, std::wstring* data) {
    *options = 0;
    std::wstring arg = argument ? argument : L"";
    size_t lf = arg.find(L'\n');
    size_t begin = 0;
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
    if (data->size() >= 2 && data->compare(data->size() - 2, 2, L")]") == 0) data->resize(data->size() - 2);
}

}  // namespace dde

DdeConversation::DdeConversation(DataDesigner& designer) : designer_(designer) {}

void DdeConversation::Begin() {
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
    bool processed = index < DDE_COMMAND_COUNT && Handle(index, argument);
    ShellLogf(&shell, ShellLog::Debug, L"  fProcessed = %s", processed ? L"TRUE" : L"FALSE");
    return processed ? TRUE : FALSE;
}

void DdeConversation::EmptyAddress() {
    if (ContactRecord* c = label_->Contact()) c->ClearAddress();
}

bool DdeConversation::Handle(int index, const wchar_t* argument) {
    switch (index) {
        case DDECMD_TEXT:
        case DDECMD_ADDTEXT: return AddLine(argument);
        case DDECMD_LINE: {
            std::wstring value = dde::QuotedArgument(argument, DDE_LINE_LIMIT);
            long n = wcstol(value.c_str(), nullptr, 10);
            if (n < 0 || n >= DDE_LINES) return false;
            lineIndex_ = static_cast<int>(n);
            return true;
        }
        case DDECMD_CLIPBOARDTEXT:
        case DDECMD_SETTEXTFROMCLIPBOARD: return ClipboardText();
        case DDECMD_PRINT:
        case DDECMD_PRINT2:
            // The print is over (handed to the print manager, or refused with
            // its own message) before the answer; its outcome is not looked at.
            if (!label_) return false;
            designer_.PrintLabel(nullptr, label_, 1);
            return true;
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
        case DDECMD_CLOSE: label_ = nullptr; return true;
        case DDECMD_IMPORTCSVDATA:
        case DDECMD_SETDATA: return Import(argument);
        default: return false;
    }
}

bool DdeConversation::AddLine(const wchar_t* argument) {
    int slot = TextSlot();
    if (slot < 0 || lineIndex_ >= DDE_LINES) return false;
    // A line holds 80 characters with its CR LF: longer text is cut.
    std::wstring text = dde::QuotedArgument(argument, DDE_TEXT_LIMIT).substr(0, DDE_LINE_CHARS - 3) + L"\r\n";
    wcscpy(lines_[lineIndex_++], text.c_str());
    std::wstring all;
    for (const auto& line : lines_) all += line;
    return label_->SetText(slot, all.c_str(), false);
}

bool DdeConversation::SetText(const wchar_t* argument) {
    int slot = TextSlot();
    if (slot < 0 || lineIndex_ >= DDE_LINES) return false;
    std::wstring text = dde::QuotedArgument(argument, DDE_TEXT_LIMIT);
    if (!label_->KeepParagraphFormats(slot) || !label_->SetText(slot, text.c_str(), true)) return false;
    EmptyAddress();
    label_->CommitText(slot);
    return true;
}

bool DdeConversation::ClearText() {
    int slot = TextSlot();
    if (slot < 0) return false;
    for (auto& line : lines_) line[0] = 0;
    lineIndex_ = 0;
    if (!label_->SetText(slot, L"", false)) return false;
    EmptyAddress();
    return true;
}

bool DdeConversation::ClipboardText() {
    int slot = TextSlot();
    if (slot < 0) return false;
    ClearText();
    label_->PasteClipboardText(slot);
    EmptyAddress();
    label_->CommitText(slot);
    return true;
}

bool DdeConversation::ApplyFormat(const wchar_t* argument) {
    if (!label_) return false;
    Library formats(library_.c_str(), LIBRARY_FORMATS, nullptr, &designer_.Shell());
    if (!formats.Open(true)) return false;
    std::wstring name = dde::QuotedArgument(argument, DDE_FORMAT_LIMIT);
    ShellLogf(&designer_.Shell(), ShellLog::Debug, L"DDE applying format '%s'\n", name.c_str());
    bool applied = designer_.ApplyFormat(&formats, name.c_str(), label_);
    formats.Close();
    return applied;
}

bool DdeConversation::Import(const wchar_t* argument) {
    uint32_t options = 0;
    std::wstring data;
    dde::ImportData(argument, &options, &data);
    // A client chooses only how its rows begin; never an ODBC source or a file.
    options &= DDE_IMPORT_OPTIONS_ALLOWED;
    return ImportRecords(designer_, nullptr, &data, options) != 0;
}
