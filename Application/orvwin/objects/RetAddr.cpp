// The return address object: lines, drawing, loading from the library, stream.
#include "RetAddr.h"

#include <cstring>
#include <cwchar>

#include "Label.h"
#include "ObjectDialogs.h"
#include "OrvStorage.h"
#include "orvutil.h"

namespace {

// Keeps an address by name and look, and fetches its text from the library when it is next drawn.
// The constructor and Read leave the text empty and set loadText; Draw then calls LoadText, which
// copies the text into the RETADDR_PROPS block and has SplitReturnAddressLines turn it into line
// offsets. DrawReturnAddress reaches the lines through those offsets, so freshly copied text has
// to be split before it is drawn. The dialogs opened from HandleMessage work on the same block.
const ContextMenuRow kReturnAddressMenu[] = {
    {ID_CONTEXT_EDIT_KIND + OBJ_RETURN_ADDRESS, ID_CONTEXT_EDIT_KIND + OBJ_RETURN_ADDRESS, 0},
    {ID_CONTEXT_DELETE, ID_CONTEXT_DELETE, 0},
    {ID_CONTEXT_TO_FRONT, ID_CONTEXT_TO_FRONT, 0},
    {ID_CONTEXT_PROPERTIES, ID_CONTEXT_PROPERTIES, 0},
    {0, 0, CONTEXT_MENU_END}};

// The old 8-bit block (452 bytes).
#pragma pack(push, 4)
struct RetAddrPropsAnsi {
    char name[76];
    // The five 32-bit members that begin a LOGFONT, lfHeight to lfWeight. Read copies them in one
    // run, so their order and size must stay.
    int32_t fontNumbers[5];
    uint8_t fontBytes[8];
    char face[32];
    uint32_t pointSize, firstBold, firstLarger;
    uint32_t unused;
    char text[300];
};
#pragma pack(pop)
// Read fills the struct straight from the stream, so padding would shift the fields: 76 + 20 + 8 +
// 32 = 136, four 32-bit values make 152, and 300 characters of text make 452.
static_assert(sizeof(RetAddrPropsAnsi) == RETADDR_PROPS_ANSI, "old return-address block is 452 bytes");
static_assert(offsetof(RetAddrPropsAnsi, face) == 104 && offsetof(RetAddrPropsAnsi, pointSize) == 136,
              "old return-address layout");

}  // namespace

void ResetReturnAddressLines(RETADDR_PROPS* block) {
    std::wmemset(block->text, 0, RETADDR_TEXT_CHARS);
    for (uint32_t& line : block->lines) line = 0;
}

void SplitReturnAddressLines(RETADDR_PROPS* block) {
    block->text[RETADDR_TEXT_CHARS - 1] = 0;
    const uint32_t end = static_cast<uint32_t>(std::wcslen(block->text));
    uint32_t pos = 0;
    for (int k = 0; k < RETADDR_LINES; ++k) {
        block->lines[k] = pos;
        uint32_t i = pos;
        while (i < end && !(block->text[i] == L'\r' && block->text[i + 1] == L'\n')) ++i;
        if (i >= end) {
            pos = end;
            continue;
        }
        block->text[i] = 0;
        pos = i + 2;
    }
}

const wchar_t* ReturnAddressLine(const RETADDR_PROPS* block, int line) {
    // An offset beyond the buffer gives an empty string, while a line number out of range falls
    // back to offset 0, the start of the text.
    uint32_t at = line >= 0 && line < RETADDR_LINES ? block->lines[line] : 0;
    return at < RETADDR_TEXT_CHARS ? block->text + at : L"";
}

void DrawReturnAddress(HDC dc, bool printerScale, int x, int y, const RETADDR_PROPS* block, ShellServices* shell) {
    if (!dc || !block) return;
    QuietShell quiet;
    if (!shell) shell = &quiet;
    // Off the printer scale, 12 points at 96 dots per inch give 12 * 96 / 72 = 16 pixels. The
    // callers negate the result because a negative lfHeight asks for character height, not cell
    // height.
    auto height = [&](int points) {
        return printerScale ? shell->PointsToDots(points) : MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    };
    y += 1;
    x += 1;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, RGB(0, 0, 0));
    int first = 0;
    // A bold or larger first line needs a font of its own, 2 points bigger when larger. Setting
    // first to 1 keeps the loop below from drawing it again.
    if (block->firstBold || block->firstLarger) {
        LOGFONTW lf = block->font;
        lf.lfHeight = -height(static_cast<int>(block->pointSize) + (block->firstLarger ? 2 : 0));
        if (block->firstBold) lf.lfWeight = FW_BOLD;
        orv::UniqueFont font(CreateFontIndirectW(&lf));
        const wchar_t* line = ReturnAddressLine(block, 0);
        if (line[0]) {
            orv::SelectGuard select(dc, font.get());
            TEXTMETRICW tm = {};
            GetTextMetricsW(dc, &tm);
            TextOutW(dc, x, y, line, static_cast<int>(std::wcslen(line)));
            y += tm.tmHeight;
        }
        first = 1;
    }
    LOGFONTW lf = block->font;
    lf.lfHeight = -height(static_cast<int>(block->pointSize));
    orv::UniqueFont font(CreateFontIndirectW(&lf));
    {
        orv::SelectGuard select(dc, font.get());
        TEXTMETRICW tm = {};
        GetTextMetricsW(dc, &tm);
        for (int k = first; k < RETADDR_LINES; ++k) {
            const wchar_t* line = ReturnAddressLine(block, k);
            // Empty lines take no room: y moves on only after a line that was drawn.
            if (!line[0]) continue;
            TextOutW(dc, x, y, line, static_cast<int>(std::wcslen(line)));
            y += tm.tmHeight;
        }
    }
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
}

ReturnAddressObject::ReturnAddressObject(int slot, const RECT* dots, Label* owner) : LabelObject(owner) {
    if (!Init(OBJ_RETURN_ADDRESS, slot, RETADDR_PROPS_SIZE)) return;
    SetPageProc(ReturnAddressPropertiesDlgProc);
    if (dots)
        SetDeviceRect(*dots);
    else
        SetLabelRect(RECT{0, 0, RELATIVE_UNITS / 2, RELATIVE_UNITS * 4 / 10});
    ComputeDeviceRect();
    size_t size = 0;
    const uint8_t* defaults = owner ? owner->Store().DefaultBlock(OBJ_RETURN_ADDRESS, &size) : nullptr;
    // The size check keeps a default block of another layout from being copied over this one.
    if (defaults && size == RETADDR_PROPS_SIZE) std::memcpy(Props(), defaults, size);
    Block()->name[RETADDR_NAME_CHARS - 1] = 0;
    ResetReturnAddressLines(Block());
    Block()->loadText = 1;
    Recompute();
}

void ReturnAddressObject::LoadText() {
    RETADDR_PROPS* b = Block();
    Label* label = Owner();
    ShellServices* shell = Shell();
    if (!b || !label || !shell || !b->loadText || !b->name[0]) return;
    // Nothing is loaded while a missing file or a writer stops the test
    // open, and nothing is said: the next draw tries again. Readers (the Open
    // dialog, printing selected labels) share the file, so the collection is
    // opened for reading here rather than through the designer's exclusive
    // check, which would report the file and ask for another library.
    const wchar_t* path = label->DesignerSettings().gen.szLibrary;
    orv::UniqueFile test(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!test) return;
    test.reset();
    Library library(path, LIBRARY_RETURN_ADDRESSES);
    // Cleared before the library is opened, so a failed Open or read is not repeated at every
    // draw. The return above comes earlier and leaves the flag set, which is what makes the next
    // draw try again.
    b->loadText = 0;
    ResetReturnAddressLines(b);
    if (!library.Open(true)) return;
    // Cleared just before the read, so that the check after a failure concerns this read and
    // decides whether a message is still due.
    shell->ClearMessageFlags();
    wchar_t text[RETADDR_TEXT_CHARS] = {};
    if (library.ReadRetAddr(b->name, text)) {
        text[RETADDR_TEXT_CHARS - 1] = 0;
        std::wmemcpy(b->text, text, RETADDR_TEXT_CHARS);
    } else if (!shell->CheckMessageFlags(3)) {
        shell->ShowMessage(ShellBox::Error, IDS_CANNOT_STORE_LABEL, b->name);
    }
    library.Close();
    SplitReturnAddressLines(b);
}

void ReturnAddressObject::Draw(HDC dc, BOOL) {
    if (!Block()) return;
    LoadText();
    DrawReturnAddress(dc, true, device.left, device.top, Block(), Shell());
}

void ReturnAddressObject::Recompute() { ComputeDeviceRect(); }

HRESULT ReturnAddressObject::Write(IStream* stream, BOOL) {
    if (!Block()) return E_POINTER;
    RETADDR_PROPS block = *Block();
    // The offsets are zeroed in a copy; the live block needs its own for drawing.
    for (uint32_t& line : block.lines) line = 0;
    return orv::stg::WriteExact(stream, &block, RETADDR_PROPS_SIZE);
}

HRESULT ReturnAddressObject::Read(IStream* stream, BOOL currentForm) {
    const uint32_t expected = currentForm ? RETADDR_PROPS_SIZE : RETADDR_PROPS_ANSI;
    HRESULT hr = S_FALSE;
    if (StoredKindMatches() && header.cbProps == expected && (Block() || ResizeProps(RETADDR_PROPS_SIZE))) {
        // The stream is read into a copy, so a failed or short read does not leave the name and
        // font half replaced.
        RETADDR_PROPS block = *Block();
        if (currentForm) {
            hr = ReadObjectBytes(stream, &block, RETADDR_PROPS_SIZE);
        } else {
            RetAddrPropsAnsi old;
            hr = ReadObjectBytes(stream, &old, sizeof old);
            if (hr == S_OK) {
                WidenAnsiField(block.name, RETADDR_NAME_CHARS, old.name, sizeof old.name);
                // Covers lfHeight to lfWeight; the next copy covers the eight one-byte members
                // from lfItalic on. The typeface has to be widened separately, and the old text is
                // not taken over.
                std::memcpy(&block.font, old.fontNumbers, sizeof old.fontNumbers);
                std::memcpy(&block.font.lfItalic, old.fontBytes, sizeof old.fontBytes);
                WidenAnsiField(block.font.lfFaceName, LF_FACESIZE, old.face, sizeof old.face);
                block.pointSize = old.pointSize;
                block.firstBold = old.firstBold;
                block.firstLarger = old.firstLarger;
            }
        }
        if (hr == S_OK) {
            block.name[RETADDR_NAME_CHARS - 1] = 0;
            block.font.lfFaceName[LF_FACESIZE - 1] = 0;
            *Block() = block;
            header.cbProps = RETADDR_PROPS_SIZE;
            header.cbText = 0;
        }
    }
    // The text itself comes from the library at the next draw.
    if (Block()) {
        // Done even when the read failed, and it also discards text and offsets that came from the
        // stream, so stored offsets are not used for drawing.
        Block()->loadText = 1;
        ResetReturnAddressLines(Block());
    }
    return hr;
}

INT_PTR ReturnAddressObject::HandleMessage(INT_PTR argument, int code) {
    RETADDR_PROPS* b = Block();
    if (!b) return 0;
    switch (code) {
        case OBJMSG_CONTEXT_MENU: return reinterpret_cast<INT_PTR>(kReturnAddressMenu);
        case ID_CONTEXT_EDIT_KIND + OBJ_RETURN_ADDRESS:
        case OBJMSG_EDIT: ChangeReturnAddress(reinterpret_cast<HWND>(argument), b, Owner(), Shell()); return 0;
        case OBJMSG_CREATED: {
            size_t size = 0;
            RETADDR_PROPS* defaults =
                Owner() ? reinterpret_cast<RETADDR_PROPS*>(Owner()->Store().DefaultBlock(OBJ_RETURN_ADDRESS, &size))
                        : nullptr;
            // The address is asked for only when neither the new object nor the default block has
            // a name. The chosen name then goes into the default block, the one the constructor
            // copies from. After a choice without a name it stays empty, and the question can come
            // again.
            if (b->name[0] || !defaults || size != RETADDR_PROPS_SIZE || defaults->name[0]) return 0;
            ChangeReturnAddress(reinterpret_cast<HWND>(argument), b, Owner(), Shell());
            CopyTextField(defaults->name, RETADDR_NAME_CHARS, b->name);
            return 0;
        }
    }
    return 0;
}
