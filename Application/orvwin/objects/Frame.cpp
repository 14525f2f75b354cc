// The frame object and its drawing.
#include "Frame.h"

#include <cstring>

#include "Label.h"
#include "ObjectDialogs.h"
#include "OrvStorage.h"
#include "orvutil.h"

namespace {

// Turns a frame type and a mask of sides into rows of one-dot lines, and keeps that pair as one
// fixed-size block. Each type is a list of steps closed by a FRAME_PEN_END entry; FrameSteps picks
// the list and DrawFrame walks it, for the object on the label and for the preview on the property
// page alike. The block starts from the store's default when there is one, and Read and Write move
// it as a whole.
const FrameStep kType0[] = {{0, 0, 0, 0, 1, FRAME_PEN_SOLID}, {0, 0, 0, 0, 0, FRAME_PEN_END}};
const FrameStep kType1[] = {{0, 0, 0, 0, 3, FRAME_PEN_SOLID}, {0, 0, 0, 0, 0, FRAME_PEN_END}};
const FrameStep kType2[] = {{0, 0, 0, 0, 1, FRAME_PEN_DOTTED}, {0, 0, 0, 0, 0, FRAME_PEN_END}};
const FrameStep kType3[] = {{0, 0, 0, 0, 3, FRAME_PEN_DOTTED}, {0, 0, 0, 0, 0, FRAME_PEN_END}};
const FrameStep kType4[] = {{0, 0, 0, 0, 1, FRAME_PEN_DASHED}, {0, 0, 0, 0, 0, FRAME_PEN_END}};
const FrameStep kType5[] = {{0, 0, 0, 0, 3, FRAME_PEN_DASHED}, {0, 0, 0, 0, 0, FRAME_PEN_END}};
// The first band covers dots 0 and 1 from each edge. The rectangle then shrinks by 4, so the
// second covers dots 4 and 5 and leaves a gap of two dots.
const FrameStep kType6[] = {
    {0, 0, 0, 0, 2, FRAME_PEN_SOLID}, {4, 4, -4, -4, 2, FRAME_PEN_SOLID}, {0, 0, 0, 0, 0, FRAME_PEN_END}};
const FrameStep kType7[] = {
    {0, 0, 0, 0, 4, FRAME_PEN_SOLID}, {6, 6, -6, -6, 2, FRAME_PEN_SOLID}, {0, 0, 0, 0, 0, FRAME_PEN_END}};
// The moves add up: solid on dots 0 and 1, dotted on 2 and 3, solid on 4 and 5, with no gap
// between the bands.
const FrameStep kType8[] = {{0, 0, 0, 0, 2, FRAME_PEN_SOLID},
                            {2, 2, -2, -2, 2, FRAME_PEN_DOTTED},
                            {2, 2, -2, -2, 2, FRAME_PEN_SOLID},
                            {0, 0, 0, 0, 0, FRAME_PEN_END}};
// The position here is the number stored in FRAME_PROPS and also the row in the dialogs' type
// list, so a reordering would change the look of saved frames.
const FrameStep* const kFrameTypes[FRAME_TYPES] = {kType0, kType1, kType2, kType3, kType4,
                                                   kType5, kType6, kType7, kType8};

const ContextMenuRow kFrameMenu[] = {{ID_CONTEXT_EDIT_KIND + OBJ_FRAME, ID_CONTEXT_EDIT_KIND + OBJ_FRAME, 0},
                                     {ID_CONTEXT_DELETE, ID_CONTEXT_DELETE, 0},
                                     {ID_CONTEXT_TO_FRONT, ID_CONTEXT_TO_FRONT, 0},
                                     {ID_CONTEXT_PROPERTIES, ID_CONTEXT_PROPERTIES, 0},
                                     {0, 0, CONTEXT_MENU_END}};

// LineTo leaves out the end point, so callers pass an end one dot past the last one they want.
void Line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

}  // namespace

const FrameStep* FrameSteps(uint32_t type) { return kFrameTypes[type < FRAME_TYPES ? type : 0]; }

void DrawFrame(HDC dc, const RECT* rect, const FrameStep* steps, uint32_t sides) {
    if (!dc || !rect || !steps) return;
    RECT r = *rect;
    // GDI draws dashes and dots only with pens one unit wide, which is why a thick band is built
    // from adjacent lines and not from a wider pen.
    orv::UniquePen dashed(CreatePen(PS_DASH, 1, RGB(0, 0, 0)));
    orv::UniquePen dotted(CreatePen(PS_DOT, 1, RGB(0, 0, 0)));
    HGDIOBJ solid = GetStockObject(BLACK_PEN);
    HGDIOBJ old = GetCurrentObject(dc, OBJ_PEN);
    for (const FrameStep* s = steps; s->pen >= 1; ++s) {
        r.left += s->dLeft;
        r.top += s->dTop;
        r.right += s->dRight;
        r.bottom += s->dBottom;
        SelectObject(dc, s->pen == FRAME_PEN_DASHED ? dashed.get() : s->pen == FRAME_PEN_DOTTED ? dotted.get() : solid);
        const int t = s->thickness;
        if (sides & FRAME_SIDE_LEFT)
            for (int i = 0; i < t; ++i) Line(dc, r.left + i, r.bottom - 1, r.left + i, r.top - 1);
        if (sides & FRAME_SIDE_TOP)
            for (int i = 0; i < t; ++i) Line(dc, r.left, r.top + i, r.right, r.top + i);
        // The right and bottom edges lie outside the rectangle, so counting starts at 1: with
        // right = 100 and thickness 3 the lines fall on 99, 98 and 97.
        if (sides & FRAME_SIDE_RIGHT)
            for (int i = 1; i <= t; ++i) Line(dc, r.right - i, r.top, r.right - i, r.bottom);
        if (sides & FRAME_SIDE_BOTTOM)
            for (int i = 1; i <= t; ++i) Line(dc, r.right - 1, r.bottom - i, r.left - 1, r.bottom - i);
    }
    // The earlier pen must be back before the two created pens go out of scope, because a pen
    // still selected into a context cannot be deleted.
    SelectObject(dc, old);
}

// Without a rectangle the frame spans the whole label in relative units. When Init fails the
// object has no block, which is why Draw and Write test for it.
FrameObject::FrameObject(int slot, const RECT* dots, Label* owner) : LabelObject(owner) {
    if (!Init(OBJ_FRAME, slot, sizeof(FRAME_PROPS))) return;
    SetPageProc(FramePropertiesDlgProc);
    if (dots)
        SetDeviceRect(*dots);
    else
        SetLabelRect(RECT{0, 0, RELATIVE_UNITS, RELATIVE_UNITS});
    size_t size = 0;
    const uint8_t* defaults = owner ? owner->Store().DefaultBlock(OBJ_FRAME, &size) : nullptr;
    // A default of any other size is ignored, and the block then stays as Init left it.
    if (defaults && size == sizeof(FRAME_PROPS)) std::memcpy(Props(), defaults, size);
    Recompute();
}

void FrameObject::Draw(HDC dc, BOOL) {
    if (!Frame()) return;
    DrawFrame(dc, &device, FrameSteps(Frame()->type), Frame()->sides);
}

void FrameObject::Recompute() { ComputeDeviceRect(); }

HRESULT FrameObject::Write(IStream* stream, BOOL) {
    if (!Frame()) return E_POINTER;
    return orv::stg::WriteExact(stream, Props(), sizeof(FRAME_PROPS));
}

// The header must be filled in beforehand, since its kind and block size decide whether anything
// is read. A mismatch gives S_FALSE with the stream untouched.
HRESULT FrameObject::Read(IStream* stream, BOOL) {
    // Both forms hold the same block.
    if (!StoredKindMatches() || header.cbProps != sizeof(FRAME_PROPS)) return S_FALSE;
    // Reading into a local first means that a failed read leaves the present block unchanged.
    FRAME_PROPS block;
    HRESULT hr = ReadObjectBytes(stream, &block, sizeof block);
    if (hr != S_OK) return hr;
    if (!Props() && !ResizeProps(sizeof block)) return E_OUTOFMEMORY;
    std::memcpy(Props(), &block, sizeof block);
    header.cbText = 0;  // a frame keeps no text
    return S_OK;
}

INT_PTR FrameObject::HandleMessage(INT_PTR, int code) {
    switch (code) {
        case OBJMSG_CONTEXT_MENU: return reinterpret_cast<INT_PTR>(kFrameMenu);
        case OBJMSG_EDIT:
        case ID_CONTEXT_EDIT_KIND + OBJ_FRAME:
            DoDialogBox(Shell() ? Shell()->MainWindow() : nullptr, ChangeFrameTypeDlgProc, IDD_CHANGE_FRAME_TYPE,
                        reinterpret_cast<LPARAM>(this));
            // The dialog's result is not looked at, so the label is redrawn after Cancel too.
            if (Owner()) Owner()->InvalidateLabelWindow();
            return 0;
    }
    return 0;
}
