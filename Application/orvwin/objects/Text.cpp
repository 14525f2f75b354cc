// Text objects: construction, placing over the label, the postal bar code,
// drawing, the stream and the object messages.
#include "Text.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

#include "Label.h"
#include "LibraryFormat.h"
#include "OrvConfig.h"
#include "OrvStorage.h"
#include "TextHost.h"
#include "orvutil.h"

namespace {

// HandleMessage gives out the address of this table for OBJMSG_CONTEXT_MENU, so it has to outlive
// the call. The row with CONTEXT_MENU_END has to stay last because no row count goes with the
// pointer.
const ContextMenuRow kTextMenu[] = {{ID_CONTEXT_MOVE_SIZE, ID_CONTEXT_MOVE_SIZE, 0},
                                    {0, 0, MF_SEPARATOR},
                                    {ID_CONTEXT_EDIT_TEXT, ID_CONTEXT_EDIT_TEXT, 0},
                                    {ID_CONTEXT_DELETE, ID_CONTEXT_DELETE, 0},
                                    {ID_CONTEXT_TO_FRONT, ID_CONTEXT_TO_FRONT, 0},
                                    {ID_CONTEXT_PROPERTIES, ID_CONTEXT_PROPERTIES, 0},
                                    {0, 0, CONTEXT_MENU_END}};

// Row 1 is also the fallback: ConfigurePostalBarClass starts from it when no key matches, so the
// order of the rows matters. The samples are what SetupPostalBarcode measures to reserve the band,
// whatever postcode the contact holds. Searches stop at the key 0xFFFFFFFF.
const PostalCountryRow kPostalCountries[] = {{0, IDS_POSTAL_COUNTRY_NONE, L""},
                                             {LAYOUT_US, IDS_POSTAL_COUNTRY_US, L"12345-6789-00"},
                                             {LAYOUT_UK, IDS_POSTAL_COUNTRY_UK, L"ABC123"},
                                             {LAYOUT_NETHERLANDS, IDS_POSTAL_COUNTRY_NL, L"ABC123"},
                                             {0xFFFFFFFFu, 0, L""}};

// The old single-byte block (160 bytes).
#pragma pack(push, 4)
struct TextPropsAnsi {
    char face[32];
    uint32_t font[5];   // character set, pitch and family, size, style, index
    uint32_t modes[6];  // vertical .. digits
    char replace[16];
    uint32_t rest[13];  // number .. band height
    char reserved[16];
};
#pragma pack(pop)
static_assert(sizeof(TextPropsAnsi) == TEXT_PROPS_ANSI, "old text block is 160 bytes");
static_assert(offsetof(TextPropsAnsi, modes) == 52 && offsetof(TextPropsAnsi, replace) == 76 &&
                  offsetof(TextPropsAnsi, rest) == 92 && offsetof(TextPropsAnsi, reserved) == 144,
              "old text block layout");

// Dots added to the height of the postal band to get the object's minimum height, so that some
// room is left for the text.
const int kMinTrack = 32;

// The cap lets a field that fills its array without a terminator be read without running past it.
// A null pointer gives an empty string.
std::wstring Field(const wchar_t* text, size_t cap) { return text ? std::wstring(text, wcsnlen(text, cap)) : L""; }

// Compares with the ASCII digits directly, so the locale and other Unicode digits play no part.
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

}  // namespace

// --- Pure helpers ------------------------------------------------------------

void WidenTextProps(const uint8_t* old, TEXT_PROPS* out) {
    // The numbers keep their size and only the three character arrays double, so each run of
    // numbers is copied whole to a later offset: modes from 52 to 84, rest from 92 to 140. The
    // total grows by 32 + 16 + 16 bytes, from 160 to 224. The copy into a local spares old from
    // having to be aligned.
    TextPropsAnsi a;
    std::memcpy(&a, old, sizeof a);
    std::memset(out, 0, sizeof *out);
    WidenAnsiField(out->font.face, 32, a.face, sizeof a.face);
    uint8_t* base = reinterpret_cast<uint8_t*>(out);
    // 64 is the size of the widened face name, 32 characters of two bytes; the five font numbers
    // follow it directly and end at 84, where vertical begins.
    std::memcpy(base + 64, a.font, sizeof a.font);
    std::memcpy(base + 84, a.modes, sizeof a.modes);
    WidenAnsiField(out->replace, 16, a.replace, sizeof a.replace);
    std::memcpy(base + 140, a.rest, sizeof a.rest);
    WidenAnsiField(out->reserved192, 16, a.reserved, sizeof a.reserved);
}

const PostalCountryRow* PostalCountryTable() { return kPostalCountries; }

std::wstring FormatTextSerialNumber(int32_t number, int digits, bool zeros) {
    std::wstring text = std::to_wstring(number);
    // At most 79 characters are padded to, whatever digits says. A number that is already longer
    // is not cut: 42 with 5 digits gives "00042", but 12345 with 3 digits stays "12345".
    digits = std::min(digits, 79);
    if (zeros && digits > static_cast<int>(text.size()))
        text.insert(0, static_cast<size_t>(digits) - text.size(), L'0');
    return text;
}

int ZipCodeLength(const wchar_t* text) {
    if (!text) return 0;
    // The terminator is neither a digit nor '-', so the run ends there at the latest. "12345"
    // gives 5, "12345-6789" gives 10 and "12345-6789-01" gives 13.
    int n = 0;
    while (IsDigit(text[n]) || text[n] == L'-') ++n;
    // Each index is tested only when the run reaches past it, so nothing behind the terminator is
    // read. "123456" gives 0 because a digit stands where the first '-' belongs.
    if ((n > 5 && IsDigit(text[5])) || (n > 10 && IsDigit(text[10]))) return 0;
    return n;
}

bool GetPostalCodeString(Label* label, wchar_t* out, int max, uint32_t country) {
    if (!out || max <= 0) return false;
    // Emptied before the contact is looked up, so a caller that gets false because there is no
    // contact still holds a valid empty string.
    out[0] = 0;
    ContactRecord* c = label ? label->Contact() : nullptr;
    if (!c) return false;
    std::wstring code;
    // These two countries use the packed postcode as it stands; the others use the ZIP field,
    // which may get a delivery point below.
    if (country == 8 || country == 64) {
        code = Field(c->address[CF_PACKED_ZIP], CONTACT_FIELD_CHARS);
    } else {
        code = Field(c->address[CF_ZIP], CONTACT_FIELD_CHARS);
        // Ten characters are taken as the form "12345-6789". The delivery point comes from the
        // first address line, then from the second, and is 99 when neither gives one, so a point
        // of 5 makes "12345-6789-05". That brings the code to the 13 characters DrawPostalBarcode
        // asks for; a code of another length is left alone.
        if (code.size() == 10) {
            int point = DeliveryPointFromLine(c->address[CF_ADDRESS1]);
            if (point < 0) point = DeliveryPointFromLine(c->address[CF_ADDRESS2]);
            if (point < 0) point = 99;
            wchar_t tail[8];
            _snwprintf(tail, 7, L"-%02d", point);
            // _snwprintf writes no terminator when the output fills the count, so the last element
            // is set by hand.
            tail[7] = 0;
            code += tail;
        }
    }
    CopyTextField(out, static_cast<size_t>(max), code.c_str());
    ShellLogf(label->Shell(), ShellLog::Debug, L"Post code string = %s\n", out);
    return out[0] != 0;
}

void DrawBarcodeNotice(HDC dc, COLORREF colour, const RECT* rect, const std::wstring& text) {
    if (!dc || !rect) return;
    // RestoreDC at the end takes the brush out of the dc before the UniqueBrush goes out of scope.
    // Without that the brush would still be selected when it is deleted. It also puts the caller's
    // colours and background mode back.
    const int saved = SaveDC(dc);
    orv::UniqueBrush brush(CreateHatchBrush(HS_FDIAGONAL, colour));
    SelectObject(dc, brush.get());
    PatBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, PATCOPY);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, colour);
    SetBkMode(dc, OPAQUE);
    // The blanks widen the opaque background, so the hatching does not touch the first and last
    // letters.
    std::wstring shown = L" " + text + L" ";
    RECT r = *rect;
    DrawTextW(dc, shown.c_str(), -1, &r, DT_CENTER | DT_VCENTER);
    RestoreDC(dc, saved);
}

void PaintPostalBand(TextObject* object, Label* label, HDC dc) {
    // A null object means the label's address text. The cast relies on FindAddressText returning
    // either null or a TextObject.
    if (!object && label) object = static_cast<TextObject*>(label->FindAddressText());
    if (object) object->PaintPostalBand(dc);
}

// --- TextObject ----------------------------------------------------------------

TextObject::TextObject(int slot, const RECT* dots, int kind, Label* owner) : LabelObject(owner) {
    // Any kind other than the address text is treated as format text, so the later tests of Kind()
    // need to tell only two cases apart.
    kind = kind == OBJ_ADDRESS_TEXT ? OBJ_ADDRESS_TEXT : OBJ_FORMAT_TEXT;
    // When this fails the constructor stops with no editor and no bar code object, which is one
    // reason why the methods test Block() and editor_ before they work.
    if (!Init(static_cast<uint32_t>(kind), slot, TEXT_PROPS_SIZE)) return;
    size_t size = 0;
    const uint8_t* defaults = owner ? owner->Store().DefaultBlock(kind, &size) : nullptr;
    // Defaults of another size are ignored, because a plain copy is right only for a block with
    // exactly this layout.
    if (defaults && size == TEXT_PROPS_SIZE) std::memcpy(Props(), defaults, size);
    Block()->font.pointSize = BoundedPointSize(Block()->font.pointSize);
    SetPageProc(kind == OBJ_ADDRESS_TEXT ? AddressTextPropertiesDlgProc : TextPropertiesDlgProc);
    if (dots)
        SetDeviceRect(*dots);
    else
        SetLabelRect(RECT{0, 0, RELATIVE_UNITS, RELATIVE_UNITS});
    ComputeDeviceRect();
    ShellServices* shell = Shell();
    // Has to exist before SetupPostalBarcode, which otherwise sets the band to zero. Without an
    // owner the resolution is taken as 8000 dots per metre, that is 8 dots per millimetre.
    postal_.reset(new (std::nothrow) BarClass(nullptr, owner ? owner->PrinterDotsPerMetre() : 8000, shell));
    SetupPostalBarcode();
    if (owner && owner->OnScreen() && shell && shell->MainWindow())
        host_ = CreateHostWindow(shell->MainWindow(), 0, 0, static_cast<int>(Block()->rotation), owner);

    // The host window has to be made first, as it becomes the parent of the editor's window. An
    // object that is not on screen has no host, and its editor gets a null parent.
    EDIT_CREATE create = {};
    create.instance = GetModuleHandleW(nullptr);
    create.parent = host_;
    create.width = 200;
    create.height = 100;
    create.numerator = 1;
    create.denominator = Divisor();
    create.font = Block()->font;
    editor_.reset(new TextEditorImpl(&create, shell));

    ApplyEditorModes();
    if (shell) shell->SetEditBarFont(Block()->font.face, static_cast<int>(Block()->font.pointSize));
    editor_->Show(SW_HIDE);
    // Needs the finished editor, since it returns early without one. The modified flag is cleared
    // after it, so that setting the object up does not count as an edit.
    Recompute();
    editor_->SetModified(FALSE);
}

TextObject::~TextObject() {
    // The editor goes before the host window: DestroyWindow also destroys child windows, and the
    // editor would be left with the handle of an engine window that is gone.
    editor_.reset();
    if (host_) DestroyWindow(host_);
    host_ = nullptr;
    postal_.reset();
}

// Callers divide by this value, so it is kept at 1 or more, and it is 1 without an owner.
int TextObject::Divisor() const { return Owner() ? std::max(1, Owner()->Geometry().divisor) : 1; }

// 1 mm at 203.2 dpi (8 dots) at the printer's resolution.
int TextObject::OneMillimetre() const { return MulDiv(8, Owner() ? Owner()->PrinterDotsPerMetre() : 8000, 8000); }

void TextObject::ApplyEditorModes() {
    TEXT_PROPS* p = Block();
    if (!p || !editor_) return;
    editor_->SetVerticalCentring(p->centre ? TRUE : FALSE);
    // The editor may refuse to turn word wrap off. The block then goes back to wrapping, with
    // shrink cleared as its opposite, so that the stored mode matches what the editor does.
    if (!editor_->SetWordWrap(p->wordWrap ? TRUE : FALSE) && !p->wordWrap) {
        p->wordWrap = 1;
        p->shrink = 0;
    }
}

bool TextObject::ConfigurePostalBarClass(int* row) {
    TEXT_PROPS* p = Block();
    if (!p || !postal_) return false;
    // A bar code country of 0 follows the address. Any other value gives a bar code only while the
    // address has that same country; false makes SetupPostalBarcode drop the band.
    if (p->barcodeCountry != 0 && p->barcodeCountry != p->country) return false;
    // This changes the stored block, not just a local value: after a successful call country is
    // never 0.
    if (p->country == 0) p->country = 1;
    BARCODE_PROPS b;
    std::memset(&b, 0, sizeof b);
    b.kind = (p->country == 8 || p->country == 64) ? BCK_RM4SCC : BCK_POSTNET;
    int found = 1;
    for (int i = 0; kPostalCountries[i].key != 0xFFFFFFFFu; ++i)
        if (kPostalCountries[i].key == p->country) found = i;
    if (row) *row = found;
    postal_->Init(&b, Owner() ? Owner()->PrinterDotsPerMetre() : 8000);
    return true;
}

void TextObject::SetupPostalBarcode() {
    TEXT_PROPS* p = Block();
    if (!p) return;
    int row = 1;
    if (!ConfigurePostalBarClass(&row)) {
        // A height of zero is what tells Paint, Recompute and PaintPostalBand that there is no
        // band, so the whole box goes to the text.
        p->barcodeWidth = p->barcodeHeight = 0;
        minWidth = minHeight = 0;
        second.right = second.bottom = 0;
        return;
    }
    // Measure packs the width into the low word and the height into the high word. The band adds
    // two millimetres to the symbol: at 8 dots per millimetre a symbol 40 dots high gets a band of
    // 56.
    const uint32_t size = postal_->Measure(kPostalCountries[row].sample);
    p->barcodeWidth = static_cast<int32_t>(LOWORD(size));
    p->barcodeHeight = static_cast<int32_t>(HIWORD(size)) + 2 * OneMillimetre();
    FitBoxToBarcode();
}

void TextObject::FitBoxToBarcode() {
    TEXT_PROPS* p = Block();
    Label* label = Owner();
    if (!p || !label) return;
    const int printWidth = label->PrintWidth(), printHeight = label->PrintHeight();
    // A band that cannot fit on the printable area is dropped altogether. The steps below depend
    // on this: since the band is no larger than the print area, moving the box back from the far
    // edge cannot push it past zero.
    if (p->barcodeWidth > printWidth || p->barcodeHeight > printHeight) {
        p->barcodeWidth = p->barcodeHeight = 0;
        return;
    }
    // Without a position the size limits are lifted, but the measured width and height stay in the
    // block.
    if (p->barcodePosition == 0) {
        minWidth = minHeight = 0;
        second.right = second.bottom = 0;
        return;
    }
    minWidth = p->barcodeWidth;
    minHeight = p->barcodeHeight + kMinTrack;
    second.right = minWidth;
    second.bottom = minHeight;
    RECT r = device;
    // The box grows to the right first and is then moved left if it passes the edge. With a print
    // width of 800, a left edge of 700 and a code 200 wide, the right edge becomes 900 and the box
    // ends up from 600 to 800.
    if (r.right - r.left < p->barcodeWidth) {
        r.right = r.left + p->barcodeWidth;
        if (r.right > printWidth) OffsetRect(&r, printWidth - r.right, 0);
    }
    if (r.bottom - r.top + kMinTrack < p->barcodeHeight) {
        r.bottom = r.top + p->barcodeHeight;
        if (r.bottom > printHeight) OffsetRect(&r, 0, printHeight - r.bottom);
    }
    if (!EqualRect(&r, &device)) {
        device = r;
        SetDeviceRect(r);
    }
}

void TextObject::Recompute() {
    TEXT_PROPS* p = Block();
    Label* label = Owner();
    if (!p || !editor_) return;
    // The order matters: the postal set-up works on the fresh device rectangle and may enlarge it,
    // so the width and height are taken only afterwards.
    ComputeDeviceRect();
    SetupPostalBarcode();
    const int divisor = Divisor();
    int w = device.right - device.left + 1, h = device.bottom - device.top + 1;
    // An odd number of quarter turns lays the text across the box, so the editor works with width
    // and height exchanged.
    if (p->rotation & 1) std::swap(w, h);
    const HWND engine = editor_->EngineWindow();
    // Without windows the page size is given to the editor in dots. On screen it is set to 0 by 0
    // and the size of the engine window decides instead.
    if (!label || !label->OnScreen() || !host_ || !engine) {
        editor_->SetPageSize(w, h, divisor);
    } else {
        editor_->SetPageSize(0, 0, divisor);
        w /= divisor;
        h /= divisor;
        ShellServices* shell = Shell();
        const LabelGeometry& g = label->Geometry();
        POINT edit = {0, 0};
        if (HWND canvas = shell->LabelEditWindow()) {
            RECT r;
            GetWindowRect(canvas, &r);
            edit = POINT{r.left, r.top};
            ScreenToClient(shell->MainWindow(), &edit);
        }
        // From label dots to client pixels of the main window: add the origin, divide by the
        // divisor, add the canvas corner. With left 80, origin 16, divisor 2 and the canvas at 10
        // this gives 96 / 2 + 10 = 58.
        const int x = (device.left + g.originX) / divisor + edit.x, y = (device.top + g.originY) / divisor + edit.y;
        SetWindowPos(host_, HWND_TOP, x, y, w, h, SWP_NOCOPYBITS | SWP_NOACTIVATE);
        if (HWND main = shell->MainWindow()) {
            RECT client;
            GetClientRect(main, &client);
            // The lowest 24 pixels of the client area are kept free. If the object ends at 520 and
            // the client area at 500, the shortfall is 520 - 476 = 44 and the main window is made
            // that much higher.
            const int shortfall = (y + h) - (client.bottom - 24);
            if (shortfall > 0) {
                // A copy, because g refers to the label's own geometry, which is not to be changed
                // here.
                LabelGeometry grown = g;
                grown.mainHeight += shortfall;
                shell->ResetWindowSize(grown);
            }
        }
        int top = 0, height = h;
        if (p->barcodeHeight && p->barcodePosition) {
            // The engine window leaves out the band and one millimetre more, the same strip that
            // PaintPostalBand fills in the host window, so the two have to change together. A band
            // of 56 dots with 8 per millimetre and divisor 2 takes 32 pixels.
            const int band = (p->barcodeHeight + OneMillimetre()) / divisor;
            height -= band;
            if (p->barcodePosition == 1) top = band;
        }
        // The engine window's size sets the engine's box (its WM_SIZE).
        MoveWindow(engine, 0, top, w, std::max(height, 1), TRUE);
    }
    // Mode changes are no edit of the text: the modified flag stays.
    const BOOL modified = editor_->IsModified();
    ApplyEditorModes();
    editor_->SetModified(modified);
    RenderText();
}

void TextObject::RenderText() {
    TEXT_PROPS* p = Block();
    if (!p || !editor_) return;
    const int divisor = Divisor();
    // Same size rule as in Recompute: both edges are counted, and the sides are exchanged for odd
    // quarter turns.
    int w = device.right - device.left + 1, h = device.bottom - device.top + 1;
    if (p->rotation & 1) std::swap(w, h);
    editor_->RenderCache(w / divisor, h / divisor, this);
    if (Owner() && Owner()->OnScreen()) Owner()->InvalidateLabelWindow();
}

void TextObject::DrawPostalBarcode(HDC dc, BOOL printing, int bandTop) {
    TEXT_PROPS* p = Block();
    Label* label = Owner();
    wchar_t code[CONTACT_FIELD_CHARS];
    int state = 0;
    if (!GetPostalCodeString(label, code, CONTACT_FIELD_CHARS, p->country)) {
        state = -1;
    } else {
        const int length = static_cast<int>(std::wcslen(code));
        const uint32_t flags = label->DesignerSettings().gen.dwFlags;
        if (p->country == 8 || p->country == 64) {
            // The packed postcode needs at least 5 characters and may have up to 8 for country 8,
            // or up to 11 for country 64.
            if (length < 5)
                state = -2;
            else if (length > (p->country == 8 ? 8 : 11))
                state = 1;
        } else {
            const int n = ZipCodeLength(code);
            // Only the full form with delivery point, such as "12345-6789-01", is encoded, or five
            // digits when the settings allow that for this print. Every other length, also the 0
            // for a malformed code, ends as -2.
            if (n != 13 && !(n == 5 && (flags & GF_POSTNET5_THIS_PRINT))) state = -2;
        }
        if (state == 0 && ConfigurePostalBarClass(nullptr)) {
            postal_->noticeFlags = flags;
            const uint32_t size = postal_->Measure(code);
            const int w = LOWORD(size), h = HIWORD(size);
            // The symbol is drawn black on white in a one-bit bitmap and then combined with
            // SRCAND, so the bars come out black while the white parts leave what is already on
            // the label.
            orv::UniqueDC memory(CreateCompatibleDC(dc));
            orv::UniqueBitmap bitmap(CreateBitmap(std::max(w, 1), std::max(h, 1), 1, 1, nullptr));
            if (memory && bitmap) {
                orv::SelectGuard select(memory.get(), bitmap.get());
                PatBlt(memory.get(), 0, 0, std::max(w, 1), std::max(h, 1), WHITENESS);
                postal_->Draw(memory.get(), 0, 0, w, h, code);
                // The bar code object's own error comes first; the engine's is asked for only when
                // there is none.
                state = postal_->ReportError();
                if (state == 0 && postal_->EngineError()) state = postal_->EngineError();
                BitBlt(dc, device.left, bandTop, w, h, memory.get(), 0, 0, SRCAND);
            }
        }
    }
    // Kept for PostalState, also when nothing could be drawn. The notice below is for the screen
    // only and is never printed.
    postalState_ = state;
    if (!printing && label->OnScreen() && state != 0) {
        RECT band = {device.left, bandTop, device.right, bandTop + p->barcodeHeight};
        int id = IDS_POSTAL_NOTICE_ERROR;
        if (state == -2)
            id = IDS_POSTAL_NOTICE_SHORT;
        else if (state == -1)
            id = IDS_POSTAL_NOTICE_NONE;
        else if (state == 1 || state == 2 || state == 7)
            id = IDS_POSTAL_NOTICE_LONG;
        DrawBarcodeNotice(dc, RGB(192, 0, 0), &band, Shell()->String(id));
    }
}

void TextObject::Draw(HDC dc, BOOL printing) {
    TEXT_PROPS* p = Block();
    if (!p || !editor_ || !dc) return;
    // Painted before the number advances, so the label carries the current number: with number 7
    // and increment 5 this print shows 7 and the next one 12. The step needs serialization on, an
    // increment other than zero and a replace string that is not empty.
    Paint(dc, printing);
    if (printing && Kind() == OBJ_FORMAT_TEXT && p->serialOn && p->increment && p->replace[0]) {
        p->number += p->increment;
        // The cached picture still shows the old number and has to be made again. The new number
        // is part of the stored block, so the label counts as changed.
        RenderText();
        if (Owner() && Owner()->OnScreen()) Owner()->MarkLabelModified();
    }
}

void TextObject::Paint(HDC dc, BOOL printing) {
    TEXT_PROPS* p = Block();
    if (!p || !editor_ || !dc) return;
    RECT text = device;
    if (p->barcodePosition && p->barcodeHeight) {
        // The band lies at the top edge of the box for position 1 and ends at the bottom edge
        // otherwise. Only the local rectangle is moved for the text; device stays as it is.
        const int bandTop = p->barcodePosition == 1 ? device.top : device.bottom - p->barcodeHeight;
        if (p->barcodePosition == 1) text.top += p->barcodeHeight;
        DrawPostalBarcode(dc, printing, bandTop);
    }
    if (printing)
        editor_->DrawPrinterBitmap(dc, &text, this);
    else
        editor_->DrawScreen(dc, &text, this);
}

void TextObject::SetSelected(BOOL on) {
    Label* label = Owner();
    ShellServices* shell = Shell();
    if (!label || !label->OnScreen() || !editor_ || !shell) return;
    if (on) {
        shell->EnableEditBar(true);
        // Windows sends no WM_SETFOCUS to a window that already has the focus. Dropping it first
        // makes sure the engine window gets the message.
        SetFocus(nullptr);
        if (HWND engine = editor_->EngineWindow()) SetFocus(engine);
        editor_->Show(SW_SHOW);
        if (host_) ShowWindow(host_, SW_SHOW);
        shell->UpdateEditBar();
        // An earlier edit is passed on to the label before the flag is cleared, so from here the
        // flag tells of edits made during this selection.
        if (editor_->IsModified()) label->MarkLabelModified();
        editor_->SetModified(FALSE);
        header.fSelected = 1;
    } else {
        shell->EnableEditBar(false);
        header.fSelected = 0;
        // The end of editing is where the typed address is parsed into the contact record; the
        // postal bar code is then made from that record.
        if (Kind() == OBJ_ADDRESS_TEXT) UpdateContact(nullptr);
        if (host_) ShowWindow(host_, SW_HIDE);
        editor_->Show(SW_HIDE);
        // With the host window hidden the object is shown from the editor's bitmap, which has to
        // take in the edits first.
        RenderText();
        if (editor_->IsModified()) label->MarkLabelModified();
        shell->SetStatusPart(SHELL_STATUS_MODE, L"");
    }
}

void TextObject::PaintPostalBand(HDC dc) {
    TEXT_PROPS* p = Block();
    Label* label = Owner();
    if (!p || !label || !label->OnScreen() || !Selected() || !p->barcodePosition || !p->barcodeHeight) return;
    const int divisor = Divisor(), mm = OneMillimetre();
    const int width = device.right - device.left, height = device.bottom - device.top;
    // Coordinates are relative to the host window, not the label, so a band above starts at 0. It
    // is one millimetre higher than barcodeHeight to fill the strip Recompute left free beside the
    // engine window.
    const int top = p->barcodePosition == 1 ? 0 : height - p->barcodeHeight - mm;
    RECT band = {0, top / divisor, width / divisor, (top + p->barcodeHeight + mm) / divisor};
    DrawBarcodeNotice(dc, RGB(128, 128, 128), &band, Shell()->String(IDS_POSTAL_NOTICE_ERROR));
}

void TextObject::RecreateHostWindow() {
    Label* label = Owner();
    ShellServices* shell = Shell();
    if (!label || !shell || !host_) return;
    HWND main = shell->MainWindow();
    HWND engine = editor_->EngineWindow();
    // Destroying the host would destroy its child windows too, so the engine window is parked
    // under the main window until the new host exists.
    if (engine) SetParent(engine, main);
    DestroyWindow(host_);
    host_ = CreateHostWindow(main, 0, 0, static_cast<int>(Block()->rotation), label);
    if (engine && host_) SetParent(engine, host_);
    // A selected object is deselected through the label, so that the label's own record of the
    // selection changes as well.
    if (label->SelectedObject() == this)
        label->SelectLabelObject(-1);
    else
        SetSelected(FALSE);
}

HRESULT TextObject::Write(IStream* stream, BOOL asFormat) {
    TEXT_PROPS* p = Block();
    if (!p || !editor_) return E_POINTER;
    // Clears the index in the live block too, not just in the stream. The block goes out first and
    // the text after it, the order in which Read takes them.
    p->font.index = 0;
    HRESULT hr = orv::stg::WriteExact(stream, p, TEXT_PROPS_SIZE);
    if (FAILED(hr)) return hr;
    return editor_->WriteBuffer(stream, asFormat && Kind() == OBJ_ADDRESS_TEXT);
}

HRESULT TextObject::Read(IStream* stream, BOOL currentForm) {
    if (!Block() || !editor_ || !StoredKindMatches()) return S_FALSE;
    HRESULT hr;
    if (currentForm) {
        if (header.cbProps != TEXT_PROPS_SIZE) return S_FALSE;
        // Read into a local first, so a failed read leaves the object's block untouched.
        TEXT_PROPS block;
        hr = ReadObjectBytes(stream, &block, sizeof block);
        if (hr != S_OK) return hr;
        std::memcpy(Block(), &block, sizeof block);
        hr = editor_->ReadBuffer(stream, TRUE);
    } else {
        if (header.cbProps != TEXT_PROPS_ANSI) return S_FALSE;
        uint8_t old[TEXT_PROPS_ANSI];
        hr = ReadObjectBytes(stream, old, sizeof old);
        if (hr == S_OK) {
            WidenTextProps(old, Block());
            // The block in memory now has the current layout, so the header has to give its new
            // size; the old one would no longer match what Write puts out.
            header.cbProps = TEXT_PROPS_SIZE;
        }
        // The text is read even if the block failed, but the first failure is the one returned.
        const HRESULT text = editor_->ReadBuffer(stream, FALSE);
        if (hr == S_OK) hr = text;
    }
    // Characters from a file may fill the arrays completely, so both strings are ended by force
    // and the point size is brought into range, whatever the result of the reads.
    Block()->font.face[31] = 0;
    Block()->font.pointSize = BoundedPointSize(Block()->font.pointSize);
    Block()->replace[15] = 0;
    if (hr == S_OK) editor_->SetModified(FALSE);
    return hr;
}

bool TextObject::UpdateContact(ContactRecord* record) {
    Label* label = Owner();
    if (!editor_) return false;
    // A null record stands for the label's own, made on demand; without a label there is nothing
    // to fill and the result is false.
    if (!record) record = label ? label->EnsureContact() : nullptr;
    if (!record) return false;
    ADDRESS_LINE lines[ADDRESS_LINE_COUNT];
    std::memset(lines, 0, sizeof lines);
    editor_->GetLines(lines, ADDRESS_LINE_COUNT);
    const bool ok = ConvertAddressText(record, lines, Shell()) != nullptr;
    // Taken over even when the parse reports an error. This value selects the kind of postal
    // symbol and the postcode field the next time the bar code is set up or drawn.
    Block()->country = static_cast<uint32_t>(record->LayoutCountry());
    return ok;
}

std::wstring TextObject::GetText(size_t maxChars) {
    if (!editor_ || maxChars == 0) return std::wstring();
    // Asked with a null buffer the engine gives the length; one more is for the terminator.
    const int need = editor_->Engine()->GetText(nullptr, 0) + 1;
    std::unique_ptr<wchar_t[]> text(new (std::nothrow) wchar_t[static_cast<size_t>(need)]);
    if (!text) return std::wstring();
    editor_->GetText(text.get(), need);
    // CR LF stand between paragraphs: the engine's break after the last one
    // is not part of the text (an empty text is empty).
    std::wstring out(text.get());
    if (out.size() >= 2 && out.compare(out.size() - 2, 2, L"\r\n") == 0) out.resize(out.size() - 2);
    // Cut only after the closing break is gone, so the limit counts real text: "Smith" and a break
    // with a limit of 5 gives the whole name.
    if (out.size() > maxChars) out.resize(maxChars);
    return out;
}

int TextObject::GetLines(ADDRESS_LINE* lines, int n) {
    if (!editor_ || !lines || n <= 0) return 0;
    editor_->GetLines(lines, n);
    // The result is the count asked for, not the number of lines that hold text.
    return n;
}

// Each line keeps the format of the line it replaces; the label shows the
// new text at once and counts as changed.
bool TextObject::ReplaceText(const wchar_t* text) {
    if (!editor_ || !text) return false;
    // The formats have to be saved before the text is cleared, as they belong to the paragraphs
    // that ClearText removes.
    editor_->SaveParagraphFormats();
    editor_->ClearText();
    editor_->SetText(text);
    editor_->RestoreParagraphFormats();
    if (Label* label = Owner()) {
        label->MarkLabelModified();
        if (label->OnScreen()) RenderText();
    }
    return true;
}

void TextObject::InsertFieldMark(const std::wstring& name) {
    // The name itself becomes part of the text between the two marks, so a field is stored by the
    // wording it had when it was inserted.
    std::wstring mark = std::wstring(1, FIELD_OPEN_MARK) + name + FIELD_CLOSE_MARK;
    editor_->InsertText(mark.c_str());
}

INT_PTR TextObject::HandleMessage(INT_PTR argument, int code) {
    if (!editor_ || !Block()) return 0;
    Label* label = Owner();
    ShellServices* shell = Shell();
    switch (code) {
        case ID_EDIT_UNDO: editor_->Undo(); return 0;
        case ID_EDIT_CUT: editor_->Cut(); return 0;
        case ID_EDIT_COPY: editor_->Copy(); return 0;
        case ID_EDIT_PASTE: editor_->Paste(); return 0;
        case ID_EDIT_SELECT_ALL: editor_->SelectAll(TRUE); return 0;
        case ID_EDIT_DELETE: editor_->DeleteSelection(); return 0;
        case OBJMSG_CONTEXT_MENU: return reinterpret_cast<INT_PTR>(kTextMenu);
        case OBJMSG_PREPARE_PRINT: return UpdateContact(nullptr) ? 1 : 0;
        case ID_CONTEXT_EDIT_TEXT:
        case OBJMSG_CREATED:
            if (label && label->OnScreen()) label->SelectLabelObject(Slot());
            return 0;
        case OBJMSG_QUERY_EDIT: {
            if (!Selected()) return 0;
            // The bits add up to the edit commands that are possible now. With something to undo
            // and a selection, but nothing to paste, an address text gives 0x200 + 0x10 + 0x4C0 =
            // 0x6D0. An object that is not selected gives 0.
            INT_PTR mask = 0x200;
            if (editor_->CanUndo()) mask |= 0x10;
            if (editor_->HasSelection()) mask |= 0x4C0;
            if (editor_->CanPaste()) mask |= 0x100;
            if (Kind() == OBJ_FORMAT_TEXT) mask |= EDITMASK_INSERT_FIELD;
            return mask;
        }
        case OBJMSG_COMMIT:
            // Brings the picture, and for an address text the contact record, up to date while the
            // object may still be selected.
            RenderText();
            if (Kind() == OBJ_ADDRESS_TEXT) UpdateContact(nullptr);
            return 0;
        case OBJMSG_SAVED: editor_->SetModified(FALSE); return 0;
        case OBJMSG_WRITE_INFO: {
            wchar_t key[40];
            // Kind and slot form the key, for example "BriskText", "object" and "2" with tabs
            // between them. The argument is the configuration to write to, and a missing merged
            // text is written as an empty string.
            _snwprintf(key, 39, Kind() == OBJ_ADDRESS_TEXT ? L"BriskText\tobject\t%d" : L"FormatText\tobject\t%d",
                       Slot());
            key[39] = 0;
            const wchar_t* merged = editor_->GetMergedText();
            SetKdiConfigString(reinterpret_cast<void*>(argument), key, L"Text", merged ? merged : L"");
            return 0;
        }
    }
    // The field commands below take their names from the shell's strings, so they need a shell;
    // the cases above do without one.
    if (!shell) return 0;
    if (code >= ID_INSERT_FIELD_FIRST && code <= ID_INSERT_FIELD_LAST) {
        InsertFieldMark(shell->String(IDS_FIELD_TITLE + (code - ID_INSERT_FIELD_FIRST)));
    } else if (code >= ID_INSERT_PHONE_FIRST && code <= ID_INSERT_PHONE_LAST) {
        const int i = code - ID_INSERT_PHONE_FIRST;
        ContactRecord* c = label ? label->Contact() : nullptr;
        std::wstring name = c ? Field(c->phone[i][PHONE_LABEL], CONTACT_SHORT_CHARS) : L"";
        // The contact's own label for the phone number wins; the store's label for the same index
        // is used when there is no contact or its label is empty.
        if (name.empty() && label) name = label->Store().PhoneLabel(i);
        InsertFieldMark(name);
    } else if (code == ID_INSERT_DATE_FIELD) {
        InsertFieldMark(shell->String(IDS_FIELD_DATE));
    } else if (code >= ID_INSERT_OTHER_FIRST && code <= ID_INSERT_OTHER_LAST && label) {
        InsertFieldMark(Field(label->DesignerSettings().gen.szOtherName[code - ID_INSERT_OTHER_FIRST], 32));
    }
    return 0;
}
