// The designer's DDE command language and one conversation's state: an
// execute string is "[" name "(" argument ")" "]"; only its first command
// runs. The conversation acts on the label that was current when it began.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>

#include "DataDesigner.h"

#define DDE_COMMAND_COUNT 28
#define DDE_LINES 20
#define DDE_LINE_CHARS 81
#define DDE_TEXT_LIMIT 3240
#define DDE_LINE_LIMIT 160
#define DDE_FORMAT_LIMIT 240
#define DDE_IMPORT_OPTIONS_ALLOWED 0x006  // header row and mapping row

enum DdeCommandIndex {
    DDECMD_TEXT = 0,
    DDECMD_LINE,
    DDECMD_CLIPBOARDTEXT,
    DDECMD_CLIPBOARDGRAPHIC,
    DDECMD_PRINT,
    DDECMD_CLEAR,
    DDECMD_CLEARTEXT,
    DDECMD_CLEARGRAPHIC,
    DDECMD_EMPTY8,
    DDECMD_EMPTY9,
    DDECMD_NEW,
    DDECMD_OPEN,
    DDECMD_APPLYFORMAT,
    DDECMD_CLEAROBJECT,
    DDECMD_SETFONT,
    DDECMD_ADDTEXT,
    DDECMD_SETTEXT,
    DDECMD_SETPICTURE,
    DDECMD_SETBARCODETEXT,
    DDECMD_SETTEXTFROMCLIPBOARD,
    DDECMD_SETPICTUREFROMCLIPBOARD,
    DDECMD_PRINT2,
    DDECMD_CLOSE,
    DDECMD_SETLIBRARY,
    DDECMD_SETALIGNMENT,
    DDECMD_SETTEXTATTRIBUTES,
    DDECMD_IMPORTCSVDATA,
    DDECMD_SETDATA,
};

namespace dde {
// The table's name of an index ("" for 8 and 9).
const wchar_t* CommandName(int index);
// The command of an execute string: its index (DDE_COMMAND_COUNT when the
// name is not in the table), or -1 when the string does not begin with "[".
// *argument points at the text after the name, its blanks and "(".
int ParseCommand(const wchar_t* text, const wchar_t** argument);
// A quoted argument: at most limit - 1 characters, "" for one quote; empty
// when the argument does not begin with a quote.
std::wstring QuotedArgument(const wchar_t* argument, size_t limit);
// Whether a quoted argument has its closing quote (a lone one; two in a
// row stand for one in the text); an argument without a quote has nothing
// to close. A command whose string is not closed is refused: where the
// client meant it to end is not known.
bool StringClosed(const wchar_t* argument);
// Whether the command's argument is a quoted string ("text", "AddText",
// "line", "SetText", "ApplyFormat").
bool TakesString(int index);
// The options number and data text of "ImportCSVData" and "SetData".
void ImportData(const wchar_t* argument, uint32_t* options, std::wstring* data);
// Whether the command (an index of ParseCommand) runs while the designer is
// busy: those that change nothing of the label, the library or the printer
// ("line", "Close", and what is never processed). The rest are refused as
// busy then.
bool RunsWhileBusy(int index);
// "ImportCSVData" and "SetData": the grid runs after the answer.
bool IsImport(int index);
// Whether the command sets the label's texts (their words, or new objects).
bool SetsText(int index);
}

// One conversation: the attached label, the line table and the commands.
class DdeConversation {
public:
    explicit DdeConversation(DataDesigner& designer);
    // Attaches the current label and keeps the library path.
    void Begin();
    // TRUE when processed.
    BOOL Execute(const wchar_t* text);
    DataLabel* Label() const { return label_; }
    int LineIndex() const { return lineIndex_; }

private:
    bool Handle(int index, const wchar_t* argument);
    bool AddLine(const wchar_t* argument);
    bool SetText(const wchar_t* argument);
    bool ClearText();
    bool ClipboardText();
    bool ApplyFormat(const wchar_t* argument);
    bool Import(const wchar_t* argument);
    void EmptyAddress();
    int TextSlot() { return label_ ? label_->AddressTextSlot(true) : -1; }

    DataDesigner& designer_;
    DataLabel* label_ = nullptr;
    std::wstring library_;
    wchar_t lines_[DDE_LINES][DDE_LINE_CHARS] = {};
    int lineIndex_ = 0;
};
