// The frame (object kind 8): lines of one of nine styles along the chosen
// sides of its rectangle, drawn straight into the context it is given.
#pragma once
#include <windows.h>
#include <cstdint>

#include "LabelObject.h"

struct FRAME_PROPS {
    uint32_t type;   // row of the frame type table, 0..8
    uint32_t sides;  // FRAME_SIDE_* mask
};
static_assert(sizeof(FRAME_PROPS) == 8, "FRAME_PROPS is 8 bytes");
#define FRAME_SIDE_TOP 1
#define FRAME_SIDE_LEFT 2
#define FRAME_SIDE_RIGHT 4
#define FRAME_SIDE_BOTTOM 8
#define FRAME_SIDES_ALL 15
#define FRAME_TYPES 9

enum FramePen { FRAME_PEN_END = 0, FRAME_PEN_SOLID = 1, FRAME_PEN_DASHED = 2, FRAME_PEN_DOTTED = 3 };

// One band of lines: the edges of the working rectangle move by the deltas
// (cumulatively), then thickness one-dot lines are drawn side by side.
struct FrameStep {
    int dLeft, dTop, dRight, dBottom;
    int thickness;
    int pen;  // below 1 ends a list
};

// The steps of a frame type; a type outside the table draws as type 0.
const FrameStep* FrameSteps(uint32_t type);
void DrawFrame(HDC dc, const RECT* rect, const FrameStep* steps, uint32_t sides);
// Draws a sample into a page's control IDC_FRAME_PREVIEW (erased first), one dot a pixel.
void DrawFramePreview(HWND page, int type, uint32_t sides);

class FrameObject : public LabelObject {
public:
    FrameObject(int slot, const RECT* dots, Label* owner);

    void Draw(HDC dc, BOOL printing) override;
    bool InkIsDrawn() const override { return true; }
    void DrawInk(HDC dc) override { Draw(dc, TRUE); }
    void Recompute() override;
    HRESULT Write(IStream* stream, BOOL asFormat) override;
    HRESULT Read(IStream* stream, BOOL currentForm) override;
    INT_PTR HandleMessage(INT_PTR argument, int code) override;

    FRAME_PROPS* Frame() const { return reinterpret_cast<FRAME_PROPS*>(Props()); }
};

// The frame's page (template 11300) and the Change Frame Type dialog (15400,
// parameter: the object).
INT_PTR CALLBACK FramePropertiesDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
extern const DLGPROC ChangeFrameTypeDlgProc;
