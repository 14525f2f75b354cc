// The label document: header, type, geometry, slots and the operations on the
// current label.
#include "Label.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>

#include "Addrcvt.h"
#include "OrvMonoBitmap.h"
#include "OrvRecord.h"
#include "TurnLayout.h"

namespace {

// AddObject applies this minimum to a rectangle its caller passes; without one, the new object
// gets a null rectangle.
const int kMinObjectDots = OBJECT_MIN_DOTS;

// Millimetres at a resolution in dots per metre, as 16-bit values.
int Dots(int resolution, int mm) { return static_cast<uint16_t>(MulDiv(resolution, mm, 1000)); }

// Next multiple of 8, leaving a multiple alone: 801 becomes 808, 800 stays 800.
int RoundUp8(int v) { return (v + 7) & ~7; }

// The distance from the printable area's edge to the label edge the head
// starts at: 1.5 mm for types with flag 0x4, else 4 mm.
int LeadDots(const LABEL_DATA& type, int horizontal) {
    // MulDiv rounds to the nearest dot and the halving then cuts, so at 8000 dots per metre the
    // two leads are 24 / 2 = 12 and 32 dots, at 11811 they are 35 / 2 = 17 and 47.
    return (type.wFlags & LT_OFFSET_OPTION) ? MulDiv(horizontal, 3, 1000) / 2 : MulDiv(horizontal, 4, 1000);
}

// A rectangle narrower or lower than 32 dots grows to 32 inside the
// printable area.
void Widen(LONG* lo, LONG* hi, int limit) {
    // A side that is long enough stays as it is, even where it reaches past the limit; the limit
    // is looked at just for a side that was grown.
    if (*hi - *lo >= kMinObjectDots) return;
    *hi = *lo + kMinObjectDots;
    // Grown past the edge, the side slides back instead of shrinking. With a limit of 800, a low
    // end at 790 gives 822 first, then 767 to 799.
    if (*hi >= limit) {
        *hi = limit - 1;
        *lo = *hi - kMinObjectDots;
    }
}

// AddObject refuses a kind outside this list before it asks the shell for an object, so a new kind
// has to be entered here as well.
bool IsObjectKind(int kind) {
    return kind == OBJ_FORMAT_TEXT || kind == OBJ_ADDRESS_TEXT || kind == OBJ_PICTURE || kind == OBJ_BARCODE ||
           kind == OBJ_RETURN_ADDRESS || kind == OBJ_FRAME;
}

// Strips spaces but not tabs. A line of nothing but spaces becomes empty, which makes
// GetDescription go on to the next line.
std::wstring TrimLeft(const wchar_t* text) {
    while (*text == L' ') ++text;
    return text;
}

// Whether any dot of the rectangle is set in the ink of an area.
bool CoveredInk(const std::vector<uint8_t>& ink, SIZE area, const RECT& r) {
    // The rectangle may stick out of the area. Clipping keeps the index inside the ink, and a
    // rectangle wholly outside leaves nothing to loop over and counts as not covered.
    const LONG left = std::max<LONG>(0, r.left), top = std::max<LONG>(0, r.top);
    const LONG right = std::min<LONG>(area.cx, r.right), bottom = std::min<LONG>(area.cy, r.bottom);
    for (LONG y = top; y < bottom; ++y)
        for (LONG x = left; x < right; ++x)
            if (ink[static_cast<size_t>(y) * area.cx + x]) return true;
    return false;
}

// The dots of an area that `draw` inks, rows from the top, 1 set; false when
// the area cannot be drawn.
bool DrawnDots(SIZE area, const std::function<void(HDC)>& draw, std::vector<uint8_t>* ink) {
    if (area.cx <= 0 || area.cy <= 0) return false;
    orv::MonoBitmap page;
    if (!page.Create(area.cx, area.cy)) return false;
    draw(page.dc());
    // GDI may hold drawing calls back in a batch; they have to be carried out before the dots are
    // read below.
    GdiFlush();
    ink->assign(static_cast<size_t>(area.cx) * area.cy, 0);
    for (int y = 0; y < area.cy; ++y)
        for (int x = 0; x < area.cx; ++x) (*ink)[static_cast<size_t>(y) * area.cx + x] = page.Dark(x, y) ? 1 : 0;
    return true;
}

}  // namespace

// Dots per metre, horizontal then vertical: 8000 is about 203 dots per inch, 11811 about 300. The
// first group has different resolutions on its two axes, so a length must be converted with the
// value of the axis it lies on. A model not named here gets 8000 both ways.
PrintResolution ModelResolution(int model) {
    if (model == ORV_MODEL_D1 || model == ORV_MODEL_D2 || model == ORV_MODEL_D3) return {4250, 6000};
    if (model == ORV_MODEL_C4 || model == ORV_MODEL_C5) return {11811, 11811};
    return {8000, 8000};
}

bool ComputePrintGeometry(const LABEL_DATA& type, uint32_t orientation, uint32_t foldOver, int model, int headWidth,
                          LabelGeometry* g, ShellServices* shell) {
    // The return value compares against what the caller's geometry held on entry, so the structure
    // must be initialised before the first call; the Label constructor zeroes it.
    const int oldWidth = g->width, oldHeight = g->height;
    const bool rotated = (type.wFlags & fRotate90) != 0;
    const PrintResolution res = ModelResolution(model);
    const int h = res.horizontal, v = res.vertical;
    g->orientation = static_cast<int32_t>(orientation);
    g->rotated = rotated ? 1 : 0;
    g->flag100 = (type.wFlags & LT_PREFIX_U) ? 1 : 0;
    g->indent = Dots(h, type.wIndent);
    // Orientation and fRotate90 cancel each other. With exactly one of them set the sides are
    // taken as catalogued; with both or neither, width and height change places. The same test
    // picks the origin further down and the two must stay alike.
    int printWidth, printHeight;
    if ((orientation != 0) != rotated) {
        // The label as catalogued.
        g->width = Dots(h, type.wWidth);
        g->height = Dots(v, type.wLength);
        printWidth = Dots(h, type.wPrintWidth);
        printHeight = Dots(v, type.wPrintLength);
        g->offsetX = Dots(h, type.wOffsetX);
        g->offsetY = Dots(v, type.wOffsetY);
    } else {
        // The label lies turned.
        g->height = Dots(h, type.wWidth);
        // The sides swap but the resolutions stay with the catalogue's sides: wWidth is converted
        // horizontally and wLength vertically in both branches.
        g->width = Dots(v, type.wLength);
        printHeight = Dots(h, type.wPrintWidth);
        printWidth = Dots(v, type.wPrintLength);
        g->offsetX = Dots(v, type.wOffsetY);
        // Turned, the offset counts from the opposite side of the label, so it is what remains
        // beyond the printable width: 54 mm wide with offset 2 and printable width 48 leaves 54 -
        // (2 + 48) = 4 mm.
        g->offsetY = Dots(h, type.wWidth - (type.wOffsetX + type.wPrintWidth));
    }
    ShellLogf(shell, ShellLog::Debug, L"nPrintWidth = %d, nPrintHeight = %d\n", printWidth, printHeight);
    // Both sides are rounded, whichever way the label lies, so the printable area can be up to 7
    // dots larger than its millimetres give.
    printWidth = RoundUp8(printWidth);
    printHeight = RoundUp8(printHeight);
    ShellLogf(shell, ShellLog::Debug, L"adj. nPrintWidth = %d, nPrintHeight = %d\n", printWidth, printHeight);
    // A fold-over label prints on its lower half: the height is halved and the offset moves down
    // by as much. This comes after the rounding, so the division is exact (808 gives 404), but the
    // half itself need not be a multiple of 8.
    if (foldOver) {
        printHeight /= 2;
        g->offsetY += printHeight;
    }
    g->printWidth = printWidth;
    g->printHeight = printHeight;
    const bool centred = (type.wFlags & LT_HAS_PRINTAREA) != 0;
    if ((orientation != 0) != rotated) {
        g->originX = g->offsetX;
        g->originY = g->offsetY + LeadDots(type, h);
        // A label wider than the head shifts the origin by half the excess: 900 dots on a head of
        // 832 moves it by 34.
        if (centred && g->width > headWidth) g->originX += (g->width - headWidth) / 2;
    } else {
        g->originY = g->offsetY;
        g->originX = g->offsetX + LeadDots(type, h);
        // In the turned layout the label's height is what is measured against the head, and the
        // origin moves the other way, up instead of right.
        if (centred && g->height > headWidth) g->originY -= (g->height - headWidth) / 2;
    }
    return g->width != oldWidth || g->height != oldHeight;
}

void ComputeScreenScale(LabelGeometry* g, int model, int screenWidth, int screenHeight, bool onScreen,
                        ShellServices* shell) {
    // The 140 and 200 pixels are the room the window keeps around the label, added back for the
    // main window below. The lower bound of 1 matters: against a negative limit the loops that
    // follow would not end, as a quotient does not fall below 0.
    const int widthLimit = std::max(1, screenWidth - 140), heightLimit = std::max(1, screenHeight - 200);
    // One whole divisor serves both sides, so the label keeps its shape. A label of 1600 by 4800
    // dots on a 1024 by 768 screen has limits of 884 and 568: the width fits at 2 (800), the
    // height needs 9 (533).
    int divisor = model == ORV_MODEL_D3 ? 1 : 2;
    while (g->width / divisor > widthLimit) ++divisor;
    while (g->height / divisor > heightLimit) ++divisor;
    ShellLogf(shell, ShellLog::Debug, L"Scale factor = %d\n", divisor);
    g->divisor = divisor;
    g->screenWidth = g->width / divisor;
    g->screenHeight = g->height / divisor;
    g->screenOffsetX = g->offsetX / divisor;
    g->screenOffsetY = g->offsetY / divisor;
    // Off screen the window fields and rectangles below, printRect among them, keep their former
    // values.
    if (!onScreen) return;
    g->mainWidth = std::max(g->screenWidth + 140, 560);
    g->mainHeight = std::max(g->screenHeight + 200, 300);
    ShellLogf(shell, ShellLog::Debug, L"nMainWidth = %d, nMainHeight = %d\n", g->mainWidth, g->mainHeight);
    g->screenRect = RECT{0, 0, g->screenWidth, g->screenHeight};
    // The label sits 40 pixels right of the middle: a 400 pixel label in a 560 pixel window starts
    // at (560 - 400 + 80) / 2 = 120, leaving 40 on its right.
    OffsetRect(&g->screenRect, (g->mainWidth - g->screenWidth + 80) / 2, 100);
    g->editFrame = g->screenRect;
    InflateRect(&g->editFrame, 4, 4);
    g->printRect = RECT{0, 0, g->printWidth, g->printHeight};
}

HRGN MakeMarginRegion(const LabelGeometry& g) {
    // The region belongs to the caller, who must delete it. The result is null if this first
    // region cannot be made; if just the second fails, the whole label counts as margin.
    HRGN region = CreateRectRgn(0, 0, g.width, g.height);
    HRGN printable =
        CreateRectRgn(g.originX - 4, g.originY - 4, g.originX + g.printWidth + 4, g.originY + g.printHeight + 4);
    if (region && printable) CombineRgn(region, region, printable, RGN_DIFF);
    if (printable) DeleteObject(printable);
    // Up to here the coordinates start at the label's corner. They are moved to start at the print
    // origin, the zero point that MapLabelToScreen uses too.
    if (region) OffsetRgn(region, -g.originX, -g.originY);
    return region;
}

void MapLabelToScreen(HDC dc, const LabelGeometry& g, POINT shift) {
    // A geometry not worked out yet may hold zeros; the replacements by 1 here and below avoid a
    // division by zero and extents that GDI would refuse.
    const int divisor = g.divisor > 0 ? g.divisor : 1;
    // The mode has to be set first, as GDI ignores extents set under the fixed mapping modes.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, g.width > 0 ? g.width : 1, g.height > 0 ? g.height : 1, nullptr);
    SetViewportExtEx(dc, g.screenWidth > 0 ? g.screenWidth : 1, g.screenHeight > 0 ? g.screenHeight : 1, nullptr);
    // The viewport origin is in pixels, hence the division. The shift moves the picture left and
    // up: origin 32 at divisor 2 with a shift of 10 puts dot 0 at pixel 6.
    SetViewportOrgEx(dc, g.originX / divisor - shift.x, g.originY / divisor - shift.y, nullptr);
}

RECT PlaceApart(const RECT& r, const std::vector<RECT>& taken, SIZE area, bool shrink) {
    // IntersectRect finds nothing in common between rectangles that just share an edge, so
    // touching counts as free.
    auto free = [&](const RECT& at) {
        RECT meet;
        for (const RECT& t : taken)
            if (IntersectRect(&meet, &at, &t)) return false;
        return true;
    };
    if (free(r)) return r;
    LONG w = r.right - r.left, h = r.bottom - r.top;
    // A picture keeps its shape at half the size where its own has no room;
    // over another object it would hide it, over a bar code spoil the print.
    do {
        // The scan goes row by row from the top left in quarter steps of the size, and the first
        // free place wins, not the nearest. At least 1 keeps the loops moving for a tiny
        // rectangle.
        const LONG dx = std::max<LONG>(1, w / 4), dy = std::max<LONG>(1, h / 4);
        for (LONG y = 0; y + h <= area.cy; y += dy)
            for (LONG x = 0; x + w <= area.cx; x += dx) {
                const RECT at = {x, y, x + w, y + h};
                if (free(at)) return at;
            }
        // Without shrink the loop runs once. With it, 100 by 80 is tried again as 50 by 40 and
        // then given up, as 25 by 20 is under the minimum.
        w /= 2;
        h /= 2;
    } while (shrink && w >= 32 && h >= 32);
    // No room: the rectangle comes back unchanged at its full size, so a caller cannot tell this
    // from a place that was free at once.
    return r;
}

bool PlaceClear(const RECT& r, const std::vector<uint8_t>& ink, SIZE area, int gap, bool shrink, RECT* out) {
    const LONG W = area.cx, H = area.cy;
    // The ink must hold one byte per dot, row after row. On a false return here or at the end, out
    // has not been written.
    if (W <= 0 || H <= 0 || ink.size() < static_cast<size_t>(W) * H) return false;
    // Dots set above and left of each point, so that any rectangle is
    // counted at once.
    std::vector<int32_t> sum(static_cast<size_t>(W + 1) * (H + 1), 0);
    // The table has one more row and column than the area, and its first ones stay 0, so a
    // rectangle at the top or left edge needs no special case in count.
    for (LONG y = 0; y < H; ++y) {
        int32_t row = 0;
        for (LONG x = 0; x < W; ++x) {
            row += ink[static_cast<size_t>(y) * W + x] ? 1 : 0;
            sum[static_cast<size_t>(y + 1) * (W + 1) + x + 1] = sum[static_cast<size_t>(y) * (W + 1) + x + 1] + row;
        }
    }
    auto count = [&](LONG left, LONG top, LONG right, LONG bottom) {
        // The gap may reach past the area; what lies outside counts as free, so an object may
        // stand flush with the edge.
        left = std::max<LONG>(0, left);
        top = std::max<LONG>(0, top);
        right = std::min(W, right);
        bottom = std::min(H, bottom);
        if (right <= left || bottom <= top) return 0;
        auto at = [&](LONG x, LONG y) { return sum[static_cast<size_t>(y) * (W + 1) + x]; };
        // The two strips above and to the left are taken off and their common corner put back. In
        // a fully inked 2 by 2 area the lower right dot gives 4 - 2 - 2 + 1 = 1.
        return at(right, bottom) - at(left, bottom) - at(right, top) + at(left, top);
    };
    LONG w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    // A picture keeps its shape at half the size where its own has no room,
    // as PlaceApart does.
    do {
        auto clear = [&](LONG x, LONG y) { return count(x - gap, y - gap, x + w + gap, y + h + gap) == 0; };
        // The present corner is tried before the search, again after each halving, and it need not
        // lie on the search's grid. It has to fit the area whole, because clear does not notice a
        // part that sticks out.
        if (r.left >= 0 && r.top >= 0 && r.left + w <= W && r.top + h <= H && clear(r.left, r.top)) {
            *out = RECT{r.left, r.top, r.left + w, r.top + h};
            return true;
        }
        // Every place in steps of a few dots; the one nearest where it was.
        const LONG step = 4;
        bool found = false;
        long long best = 0;
        // The last step is cut short so that the place flush with the far edge is tried too: with
        // 10 dots of play the offsets are 0, 4, 8 and 10. The size test keeps an object larger
        // than the area out of the loop, where H - h would be negative.
        for (LONG y = 0; w <= W && h <= H; y = std::min(y + step, H - h)) {
            for (LONG x = 0;; x = std::min(x + step, W - w)) {
                if (clear(x, y)) {
                    // The distance between the upper left corners, squared, which is enough for
                    // comparing. On a tie the place found first stays, the higher one or, in the
                    // same row, the one further left.
                    const long long dx = x - r.left, dy = y - r.top, d = dx * dx + dy * dy;
                    if (!found || d < best) {
                        found = true;
                        best = d;
                        *out = RECT{x, y, x + w, y + h};
                    }
                }
                if (x == W - w) break;
            }
            if (y == H - h) break;
        }
        if (found) return true;
        // Reached when no place at this size is clear, so a far place at full size is preferred to
        // a near one at half size.
        w /= 2;
        h /= 2;
    } while (shrink && w >= 32 && h >= 32);
    return false;
}

// --- Label -----------------------------------------------------------------

Label::Label(ShellServices* shell, const LABEL_DATA* type, bool onScreen)
    : shell_(shell ? shell : &quiet_), onScreen_(onScreen) {
    std::memset(&type_, 0, sizeof type_);
    std::memset(&geometry_, 0, sizeof geometry_);
    // Keeps divisions by the divisor valid before the first scale has been computed.
    geometry_.divisor = 1;
    // Must come before SetLabelType, which looks the type up by the header's code and name when it
    // is given none.
    ResetHeader();
    SetLabelType(type);
}

Label::~Label() {
    // Objects are made with a pointer to this label, so they are destroyed here, while its other
    // members still exist.
    selected_ = nullptr;
    DeleteObjects();
}

SettingsStore& Label::Store() {
    // The shell is asked on each call and its store wins. The label's own store is made at the
    // first call that finds none, holds the defaults, and is kept from then on.
    if (SettingsStore* store = shell_->DesignerSettings()) return *store;
    if (!ownSettings_) {
        ownSettings_.reset(new SettingsStore());
        ownSettings_->LoadSettingsDefaults();
    }
    return *ownSettings_;
}

int Label::PrinterDotsPerMetre() {
    const PRINTER_SETUP& p = Printer();
    // A printer setup without a resolution falls back on the horizontal one of its model.
    return p.nDotsPerMetre > 0 ? p.nDotsPerMetre : ModelResolution(p.nPrinterType).horizontal;
}

// Leaves type_ and geometry_ alone: a caller that wants them to follow the new header has to call
// SetLabelType afterwards, as the constructor does.
void Label::ResetHeader() {
    const GENERAL& gen = DesignerSettings().gen;
    std::memset(&header_, 0, sizeof header_);
    header_.nSize = LABEL_HEADER_SIZE;
    CopyTextField(header_.szTypeCode, 64, gen.szLabelCode);
    CopyTextField(header_.szTypeName, 64, gen.szLabelDesc);
    header_.dwFlags = gen.dwFlags;
    header_.nCopies = 1;
    header_.nOrientation = gen.bPortrait;
    header_.fFoldOver = gen.bFileFolder;
}

bool Label::SetLabelType(const LABEL_DATA* type) {
    LABEL_DATA work;
    if (type) {
        work = *type;
    } else {
        // No type given: the one named in the header is looked up again by code, name and id.
        std::memset(&work, 0, sizeof work);
        CopyTextField(work.szLabelTypeCode, 20, header_.szTypeCode);
        CopyTextField(work.szTypeName, 64, header_.szTypeName);
        work.wIdent = static_cast<uint16_t>(header_.nTypeId);
    }
    // An unknown type is replaced by the one with id 1. If that cannot be had either, the call
    // fails before type_, header and geometry have been touched.
    if (!FindLabelType(&work)) {
        std::memset(&work, 0, sizeof work);
        work.wIdent = 1;
        if (!GetLabelType(&work)) return false;
    }
    type_ = work;
    // The header takes over what was really found, so after a fallback the label names the
    // replacement and not the type asked for.
    CopyTextField(header_.szTypeCode, 64, type_.szLabelTypeCode);
    CopyTextField(header_.szTypeName, 64, type_.szTypeName);
    if (onScreen_) shell_->ShowLabelTypeInStatusBar(type_.szDesc);
    header_.nTypeId = type_.wIdent;
    Recalculate();
    return true;
}

bool Label::ComputePrintGeometry() {
    const PRINTER_SETUP& p = Printer();
    return ::ComputePrintGeometry(type_, header_.nOrientation, header_.fFoldOver, p.nPrinterType, p.nHeadWidth,
                                  &geometry_, shell_);
}

void Label::ComputeScreenScale() {
    ::ComputeScreenScale(&geometry_, Printer().nPrinterType, GetSystemMetrics(SM_CXSCREEN),
                         GetSystemMetrics(SM_CYSCREEN), onScreen_, shell_);
    // The region is in label dots and depends on the origin and the printable size, so it is
    // rebuilt with each new geometry.
    if (onScreen_) margin_.reset(MakeMarginRegion(geometry_));
}

void Label::Recalculate() {
    // The order matters: the scale divides the sizes computed here, and the window size depends on
    // both.
    ComputePrintGeometry();
    ComputeScreenScale();
    if (onScreen_) shell_->ResetWindowSize(geometry_);
}

void Label::DeleteObjects() {
    // The turn marks hold bare pointers to the objects, so they go before the objects do.
    turned_.clear();
    for (auto& slot : slots_) {
        if (slot.get() == selected_) selected_ = nullptr;
        slot.reset();
    }
}

int Label::Clear(bool addText) {
    loading_ = false;
    contact_.reset();
    selected_ = nullptr;
    DeleteObjects();
    savedText_.reset();
    ResetHeader();
    // Off screen there is no menu, button or title to bring up to date, and AddObject does not
    // mark the label modified there.
    if (!onScreen_) {
        if (addText) AddObject(OBJ_ADDRESS_TEXT, nullptr);
        return 1;
    }
    shell_->SetTrackedObject(-1);
    RebuildObjectMenu();
    // Comes before the text is added, because AddObject disables the button for an address text;
    // the other way round it would end up enabled beside one.
    shell_->EnableAddressToolButton(true);
    if (addText) AddObjectToCurrentLabel(OBJ_ADDRESS_TEXT, true, nullptr);
    SetCurrentLabelName(L"");
    // Comes last, as adding the text has marked the label modified and a fresh label must not
    // count as changed.
    ClearLabelModified();
    return 1;
}

int Label::FirstFreeSlot() const {
    for (int i = 0; i < LABEL_OBJECT_SLOTS; ++i)
        if (!slots_[i]) return i;
    return -1;
}

// Compares addresses without following the pointer, so it also answers for an object that may be
// gone. Null gives -1 and does not match an empty slot.
int Label::SlotOf(const LabelObject* object) const {
    for (int i = 0; object && i < LABEL_OBJECT_SLOTS; ++i)
        if (slots_[i].get() == object) return i;
    return -1;
}

int Label::ObjectCount() const {
    int n = 0;
    for (const auto& slot : slots_) n += slot ? 1 : 0;
    return n;
}

// To be called after objects change slots, as each carries its own slot number in its header.
void Label::RenumberSlots() {
    for (int i = 0; i < LABEL_OBJECT_SLOTS; ++i)
        if (slots_[i]) slots_[i]->header.nSlot = static_cast<uint32_t>(i);
}

// The names have to lie in the string table one after another, in the order of the kinds.
std::wstring Label::KindName(int kind) const { return shell_->String(IDS_KIND_OBJECT + kind); }

LabelObject* Label::AddObject(int kind, const RECT* dots) {
    RECT r = {};
    if (dots) {
        r = *dots;
        Widen(&r.left, &r.right, geometry_.printWidth);
        Widen(&r.top, &r.bottom, geometry_.printHeight);
    }
    // The full label is checked before the kind, so on screen the user sees the message even for a
    // kind that would be refused.
    int slot = FirstFreeSlot();
    if (slot < 0) {
        if (onScreen_) shell_->ShowMessage(ShellBox::Error, IDS_LABEL_FULL, nullptr);
        return nullptr;
    }
    if (!IsObjectKind(kind)) return nullptr;
    // The button is off while the label has an address text. It is turned on again below if the
    // object cannot be made, and later by DeleteLabelObject or Clear.
    if (kind == OBJ_ADDRESS_TEXT && onScreen_) shell_->EnableAddressToolButton(false);
    LabelObject* object = shell_->NewLabelObject(kind, slot, dots ? &r : nullptr, this);
    if (!object) {
        if (kind == OBJ_ADDRESS_TEXT && onScreen_) shell_->EnableAddressToolButton(true);
        return nullptr;
    }
    // From here on the slot owns the object; the pointer returned is just for use while the object
    // stays in the label.
    slots_[slot].reset(object);
    if (onScreen_) MarkLabelModified();
    return object;
}

LibraryObject* Label::AddObject(uint32_t kind) {
    // The overload for loading a stored label: loading_ stays set from the first object until
    // TakeStored or Clear ends it.
    loading_ = true;
    return AddObject(static_cast<int>(kind), nullptr);
}

std::unique_ptr<ContactRecord> Label::NewContact() { return std::unique_ptr<ContactRecord>(new ContactRecord(shell_)); }

ContactRecord* Label::EnsureContact() {
    // Made at the first need. The label keeps ownership, so the pointer does not outlast the next
    // Clear or TakeStored.
    if (!contact_) contact_ = NewContact();
    return contact_.get();
}

void Label::TakeStored(const LabelHeader& header, std::unique_ptr<ContactRecord> contact,
                       LibraryObject* const (&slots)[LIBRARY_OBJECT_SLOTS]) {
    // The objects keep the order of the slots they were stored in; a gap in
    // a stored label closes.
    std::unique_ptr<LabelObject> arranged[LABEL_OBJECT_SLOTS];
    // The objects are already in slots_, put there by AddObject; the argument just tells their
    // stored order. Objects stored in slots 0, 3 and 5 end up in 0, 1 and 2.
    int n = 0;
    for (LibraryObject* stored : slots) {
        int at = SlotOf(static_cast<LabelObject*>(stored));
        // Moving the object out empties its slot, so a pointer that came twice would not be found
        // again and n cannot pass the number of slots.
        if (stored && at >= 0) arranged[n++] = std::move(slots_[at]);
    }
    // Objects that were added but are not named in the stored slots follow behind the others
    // rather than being lost.
    for (auto& left : slots_)
        if (left) arranged[n++] = std::move(left);
    for (int i = 0; i < LABEL_OBJECT_SLOTS; ++i) {
        slots_[i] = std::move(arranged[i]);
        if (slots_[i]) slots_[i]->header.fSelected = 0;
    }
    RenumberSlots();
    selected_ = nullptr;
    header_ = header;
    header_.nSize = LABEL_HEADER_SIZE;
    // Handles and pointers in a stored header mean nothing in this process; the label's own
    // members hold the contact, the text and the objects.
    header_.hSavedText = 0;
    header_.pContact = 0;
    std::memset(header_.pObjects, 0, sizeof header_.pObjects);
    contact_ = std::move(contact);
    savedText_.reset();
    // Needs the stored slot order, not the arranged one: the numbers in the turn record refer to
    // the slots as they were saved. The pointers in it are still good, as only their ownership
    // moved.
    TakeTurnMemory(slots);
    // Now with their contact record (field placeholders) and able to report.
    loading_ = false;
    for (auto& slot : slots_)
        if (slot) slot->Recompute();
}

std::vector<uint8_t> Label::TurnRecord() {
    std::vector<std::pair<int, const TurnMark*>> kept;
    for (const TurnMark& mark : turned_) {
        // A mark whose object is no longer in a slot is left out; with none left the record is
        // empty, which TakeTurnMemory reads as no memory.
        const int slot = SlotOf(mark.object);
        if (slot >= 0) kept.emplace_back(slot, &mark);
    }
    if (kept.empty()) return {};
    orv::RecordWriter w;
    // Four head values, then nine per object: the slot and the rectangles before and after the
    // turn. TakeTurnMemory reads them in this same order, so both have to change together.
    w.U32(TURN_RECORD_HEAD_SIZE);
    w.U32(static_cast<uint32_t>(kept.size()));
    w.I32(turnedFrom_.cx);
    w.I32(turnedFrom_.cy);
    for (const auto& k : kept) {
        w.U32(static_cast<uint32_t>(k.first));
        for (const RECT* r : {&k.second->before, &k.second->after}) {
            w.I32(r->left);
            w.I32(r->top);
            w.I32(r->right);
            w.I32(r->bottom);
        }
    }
    return w.Take();
}

void Label::TakeTurnMemory(LibraryObject* const (&slots)[LIBRARY_OBJECT_SLOTS]) {
    std::vector<uint8_t> bytes;
    // The bytes are taken out of the member so that they cannot be applied to the next label that
    // is loaded.
    bytes.swap(storedTurn_);
    turned_.clear();
    turnedFrom_ = SIZE{};
    if (bytes.empty()) return;
    // A memory that cannot be trusted is dropped: the label opens as it
    // would without one, and a turn back lays it out again.
    auto drop = [&](const wchar_t* why) {
        ShellLogf(shell_, ShellLog::Warning, L"The label's turn memory (%u bytes) is not used: %s\n",
                  static_cast<unsigned>(bytes.size()), why);
    };
    orv::RecordReader r(bytes.data(), bytes.size());
    TurnRecordHead head = {};
    if (!r.U32(&head.nSize) || !r.U32(&head.nCount) || !r.I32(&head.fromWidth) || !r.I32(&head.fromHeight) ||
        head.nSize != TURN_RECORD_HEAD_SIZE)
        return drop(L"no head");
    // The count is bounded first, then the rest must match it to the byte, so neither a short
    // record nor one with a tail gets through.
    if (head.nCount == 0 || head.nCount > LABEL_OBJECT_SLOTS ||
        r.Remaining() != static_cast<size_t>(head.nCount) * TURN_RECORD_ENTRY_SIZE)
        return drop(L"not its size");
    if (head.fromWidth <= 0 || head.fromHeight <= 0 || head.fromWidth > 0xFFFF || head.fromHeight > 0xFFFF)
        return drop(L"no area");
    auto readRect = [&](RECT* out) {
        int32_t v[4];
        for (int32_t& x : v)
            if (!r.I32(&x)) return false;
        *out = RECT{v[0], v[1], v[2], v[3]};
        // Empty or reversed rectangles fail too, as both comparisons of the sides are strict.
        return v[0] >= 0 && v[1] >= 0 && v[0] < v[2] && v[1] < v[3] && v[2] <= RELATIVE_UNITS &&
               v[3] <= RELATIVE_UNITS;
    };
    // Gathered apart and handed over at the end: one bad entry drops the whole memory and turned_
    // stays empty.
    std::vector<TurnMark> marks;
    for (uint32_t i = 0; i < head.nCount; ++i) {
        uint32_t slot = 0;
        TurnMark mark = {};
        if (!r.U32(&slot) || slot >= LIBRARY_OBJECT_SLOTS || !slots[slot]) return drop(L"a slot without an object");
        mark.object = static_cast<LabelObject*>(slots[slot]);
        for (const TurnMark& m : marks)
            if (m.object == mark.object) return drop(L"a slot named twice");
        if (!readRect(&mark.before) || !readRect(&mark.after)) return drop(L"a rectangle outside the area");
        marks.push_back(mark);
    }
    turnedFrom_ = SIZE{head.fromWidth, head.fromHeight};
    turned_ = std::move(marks);
}

bool Label::SetCopies(uint32_t copies) {
    // A refused number leaves the previous one in place.
    if (copies == 0 || copies > static_cast<uint32_t>(LABEL_MAX_COPIES)) return false;
    header_.nCopies = copies;
    return true;
}

LabelObject* Label::FindAddressText() const {
    for (const auto& slot : slots_)
        if (slot && slot->Kind() == OBJ_ADDRESS_TEXT) return slot.get();
    return nullptr;
}

void Label::GetDescription(wchar_t* out, int size) const {
    if (!out || size <= 0) return;
    // The sources are tried in turn until one gives text: the label's name, the contact, the lines
    // of text objects, a bar code. If none does, the result is an empty string.
    std::wstring text = header_.szName;
    if (text.empty() && contact_) {
        AppendContactField(contact_.get(), CF_FIRST_NAME, text, L"");
        if (contact_->address[CF_LAST_NAME][0]) {
            if (!text.empty()) text += L" ";
            text += contact_->address[CF_LAST_NAME];
        }
        // The company goes in brackets behind a person's name, as in "Ann Smith (Company 5)", and
        // stands without them if there is no name.
        if (contact_->address[CF_COMPANY][0]) {
            if (!text.empty())
                text += std::wstring(L" (") + contact_->address[CF_COMPANY] + L")";
            else
                text = contact_->address[CF_COMPANY];
        }
    }
    // An address text is preferred to a format text wherever the two stand in the slots.
    for (int kind : {OBJ_ADDRESS_TEXT, OBJ_FORMAT_TEXT}) {
        for (int i = 0; text.empty() && i < LABEL_OBJECT_SLOTS; ++i) {
            if (!slots_[i] || slots_[i]->Kind() != kind) continue;
            ADDRESS_LINE lines[10] = {};
            // The buffer has 10 entries, so the count returned is capped before it is used as a
            // bound.
            int count = std::min(slots_[i]->GetLines(lines, 10), 10);
            for (int l = 0; text.empty() && l < count; ++l) {
                lines[l].text[127] = 0;
                text = TrimLeft(lines[l].text);
            }
        }
    }
    for (int i = 0; text.empty() && i < LABEL_OBJECT_SLOTS; ++i)
        if (slots_[i] && slots_[i]->Kind() == OBJ_BARCODE) {
            // The first bar code decides, even if its text is empty: the loop ends here either
            // way.
            text = slots_[i]->GetText(static_cast<size_t>(size));
            break;
        }
    CopyTextField(out, static_cast<size_t>(size), text.c_str());
}

// --- Operations on the current label -------------------------------------

LabelObject* Label::AddObjectToCurrentLabel(int kind, bool announce, const RECT* dots) {
    LabelObject* object = AddObject(kind, dots);
    if (!object) return nullptr;
    // One the user did not place lands where it covers none of the others'
    // ink, a millimetre clear of it: a text's or frame's lines as they
    // print, any other object's rectangle. Where the label has no such
    // place it lands apart from the others' rectangles (but one over the
    // whole area) as far as it can, and the user is told that it covers
    // another object.
    bool covers = false;
    // Texts and frames are left where they were created, as is an object whose rectangle the
    // caller gave.
    if (!dots && onScreen_ && (kind == OBJ_BARCODE || kind == OBJ_PICTURE || kind == OBJ_RETURN_ADDRESS)) {
        const SIZE area = {PrintWidth(), PrintHeight()};
        const bool shrink = kind == OBJ_PICTURE;
        std::vector<uint8_t> ink;
        const bool inked = InkToPlaceBeside(object, &ink);
        RECT placed = object->device;
        // A millimetre is 8 dots at 8000 dots per metre and 4 at 4250; a lower resolution still
        // keeps a gap of 1 dot.
        if (!inked ||
            !PlaceClear(object->device, ink, area, std::max(1, PrinterDotsPerMetre() / 1000), shrink, &placed)) {
            // An object over the whole area is left out of the list, since no place could be apart
            // from it and the search would fail each time.
            const RECT whole = {0, 0, RELATIVE_UNITS, RELATIVE_UNITS};
            std::vector<RECT> taken;
            for (auto& slot : slots_) {
                const RECT r = slot ? slot->LabelRect() : RECT{};
                if (slot && slot.get() != object && !EqualRect(&r, &whole)) taken.push_back(slot->device);
            }
            placed = PlaceApart(object->device, taken, area, shrink);
        }
        if (!EqualRect(&placed, &object->device)) {
            object->SetDeviceRect(placed);
            object->Recompute();
        }
        // Tested with the rectangle the object has after Recompute, not the one asked for. If the
        // ink could not be drawn, no covering is reported.
        covers = inked && CoveredInk(ink, area, object->device);
    }
    // Sent once the object stands in its final place, so that what it does on creation works with
    // that place.
    if (announce) object->HandleMessage(reinterpret_cast<INT_PTR>(shell_->LabelEditWindow()), OBJMSG_CREATED);
    RebuildObjectMenu();
    // What the user inserted is what the next command acts on, alone: a
    // text takes the caret (its creation selected it), any other object
    // the tracking frame.
    const int slot = SlotOf(object);
    if (announce && onScreen_ && slot >= 0 && object->Kind() != OBJ_FORMAT_TEXT && object->Kind() != OBJ_ADDRESS_TEXT)
        shell_->SetTrackedObject(slot);
    // Told once the insert is done, the new object in its place behind the
    // box; a client's command has the box in the log instead.
    if (covers) shell_->ShowMessage(ShellBox::Exclamation, IDS_OBJECT_COVERS, nullptr);
    return object;
}

namespace {

// How an object other than the one at hand counts in a picture of the label.
enum class Counted { None, Ink, Rect };

// The dots of the printable area that the objects but `except` take as
// `rule` counts each: its ink as it prints, or its whole rectangle.
bool DotsOfOthers(const std::unique_ptr<LabelObject> (&slots)[LABEL_OBJECT_SLOTS], const LabelObject* except, SIZE area,
                  const std::function<Counted(const LabelObject&)>& rule, std::vector<uint8_t>* ink) {
    return DrawnDots(
        area,
        [&](HDC dc) {
            // The object at hand is left out, or it would be found covering itself.
            for (auto& slot : slots) {
                if (!slot || slot.get() == except) continue;
                switch (rule(*slot)) {
                    case Counted::Ink: slot->DrawInk(dc); break;
                    case Counted::Rect:
                        FillRect(dc, &slot->device, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
                        break;
                    case Counted::None: break;
                }
            }
        },
        ink);
}

}  // namespace

bool Label::InkToPlaceBeside(const LabelObject* except, std::vector<uint8_t>* ink) {
    const RECT whole = {0, 0, RELATIVE_UNITS, RELATIVE_UNITS};
    return DotsOfOthers(
        slots_, except, SIZE{PrintWidth(), PrintHeight()},
        [&](const LabelObject& o) {
            const int kind = o.Kind();
            const RECT r = o.LabelRect();
            const bool overAll = EqualRect(&r, &whole);
            // Lines are what a text or frame covers, most of its rectangle
            // lying free; one over the whole area covers only its ink.
            const bool lines = kind == OBJ_FORMAT_TEXT || kind == OBJ_ADDRESS_TEXT || kind == OBJ_FRAME;
            if ((lines || overAll) && o.InkIsDrawn()) return Counted::Ink;
            // An object over the whole area whose ink cannot be drawn does not count: as a
            // rectangle it would fill the area and leave no place at all.
            return overAll ? Counted::None : Counted::Rect;
        },
        ink);
}

// Unlike InkToPlaceBeside, this counts a bar code or picture by its ink where that can be drawn,
// and an object over the whole area by its rectangle where it cannot.
bool Label::InkOfOthers(const LabelObject* except, std::vector<uint8_t>* ink) {
    return DotsOfOthers(
        slots_, except, SIZE{PrintWidth(), PrintHeight()},
        [](const LabelObject& o) { return o.InkIsDrawn() ? Counted::Ink : Counted::Rect; }, ink);
}

bool Label::CoveredByOthers(const LabelObject* object) {
    std::vector<uint8_t> ink;
    // The others' ink is held against the object's whole rectangle, not against its own ink. Null
    // or a failed drawing gives false.
    return object && InkOfOthers(object, &ink) && CoveredInk(ink, SIZE{PrintWidth(), PrintHeight()}, object->device);
}

// Takes the object and not its index, because the move that came before may have given it another
// slot.
void Label::KeepTracked(LabelObject* tracked) {
    const int slot = SlotOf(tracked);
    if (onScreen_ && slot >= 0) shell_->SetTrackedObject(slot);
}

void Label::DeleteLabelObject(int index) {
    LabelObject* object = At(index);
    if (!object) return;
    // The sheet still works with the object, so deleting is refused while the count is above 0,
    // before the user is asked.
    if (held_ > 0) {
        ShellLogf(shell_, ShellLog::Info, L"Object %d not deleted: a property sheet holds it\n", index);
        return;
    }
    if (shell_->ShowMessage(ShellBox::Question, IDS_ASK_DELETE_ITEM, KindName(object->Kind()).c_str()) != IDYES) return;
    if (object->Kind() == OBJ_ADDRESS_TEXT && onScreen_) shell_->EnableAddressToolButton(true);
    if (selected_ == object) selected_ = nullptr;
    // Has to happen while the object exists: a later object could get the same address and be
    // taken for the one that was turned.
    turned_.erase(
        std::remove_if(turned_.begin(), turned_.end(), [&](const TurnMark& mark) { return mark.object == object; }),
        turned_.end());
    slots_[index].reset();
    // Closes the gap, which keeps the used slots in one run from 0; RebuildObjectMenu stops at the
    // first empty slot.
    for (int i = index; i + 1 < LABEL_OBJECT_SLOTS; ++i) slots_[i] = std::move(slots_[i + 1]);
    RenumberSlots();
    RebuildObjectMenu();
    MarkLabelModified();
}

void Label::BringObjectToFront(int index) {
    if (!At(index)) return;
    // Ends the tracking and turns the former index into a pointer while the slots are still in
    // their old order.
    LabelObject* tracked = At(shell_->SetTrackedObject(-1));
    std::unique_ptr<LabelObject> object = std::move(slots_[index]);
    for (int i = index; i + 1 < LABEL_OBJECT_SLOTS; ++i) slots_[i] = std::move(slots_[i + 1]);
    // The slots draw in ascending order, so the last used one is in front. Of A B C D, bringing B
    // forward closes the row to A C D and puts B behind D. Taking one object out leaves a free
    // slot, so the search finds one.
    int at = index;
    while (at < LABEL_OBJECT_SLOTS && slots_[at]) ++at;
    slots_[at] = std::move(object);
    RenumberSlots();
    RebuildObjectMenu();
    MarkLabelModified();
    KeepTracked(tracked);
}

void Label::SendObjectToBack(int index) {
    if (!At(index)) return;
    LabelObject* tracked = At(shell_->SetTrackedObject(-1));
    std::unique_ptr<LabelObject> object = std::move(slots_[index]);
    // Runs downwards so that no object is overwritten before it has moved on: of A B C D, sending
    // C back gives C A B D.
    for (int i = index; i > 0; --i) slots_[i] = std::move(slots_[i - 1]);
    slots_[0] = std::move(object);
    RenumberSlots();
    RebuildObjectMenu();
    MarkLabelModified();
    // Selecting ends the tracking again, so KeepTracked has to come after it.
    if (selected_ && selected_ == slots_[0].get()) SelectLabelObject(0);
    KeepTracked(tracked);
}

int Label::SelectedIndex() const { return SlotOf(selected_); }

int Label::SelectLabelObject(int index) {
    int previous = SelectedIndex();
    LabelObject* next = index >= 0 ? At(index) : nullptr;
    // The old object is told first, and not at all if it is the one selected again. An index of -1
    // just deselects.
    if (selected_ && selected_ != next) selected_->SetSelected(FALSE);
    if (next) next->SetSelected(TRUE);
    shell_->SetTrackedObject(-1);
    InvalidateLabelWindow();
    selected_ = next;
    return previous;
}

void Label::SelectAddressTextObject() {
    int slot = SlotOf(FindAddressText());
    if (slot < 0) return;
    // Selecting an object that is already selected would not deselect it first; this makes it go
    // through both steps.
    SelectLabelObject(-1);
    SelectLabelObject(slot);
}

void Label::ChangeCurrentLabelType(const LABEL_DATA* type) {
    SetLabelType(type);
    // The objects keep their rectangles in units relative to the printable area; their dots have
    // to be worked out again for the new one.
    for (auto& slot : slots_)
        if (slot) slot->Recompute();
    InvalidateLabelWindow();
}

namespace {

// Whether two rectangles of label units are the same size (or place) in
// dots of an area, within a dot: a drag stores its dots back as units.
bool SameSize(const RECT& a, const RECT& b, SIZE area) {
    RECT da, db;
    LabelRectToDevice(a, &da, area.cx, area.cy);
    LabelRectToDevice(b, &db, area.cx, area.cy);
    // Sizes are compared in dots because converting dots to units and back can shift an edge
    // slightly; a difference of one dot does not count as a resize.
    return std::abs((da.right - da.left) - (db.right - db.left)) <= 1 &&
           std::abs((da.bottom - da.top) - (db.bottom - db.top)) <= 1;
}

bool SamePlace(const RECT& a, const RECT& b, SIZE area) {
    RECT da, db;
    LabelRectToDevice(a, &da, area.cx, area.cy);
    LabelRectToDevice(b, &db, area.cx, area.cy);
    // Looks at the upper left corner alone; the size is left to SameSize.
    return std::abs(da.left - db.left) <= 1 && std::abs(da.top - db.top) <= 1;
}

// A rectangle moved by a share of the area, kept inside it.
RECT MovedWithin(RECT r, LONG dx, LONG dy) {
    // The move is cut, not the rectangle, so the size is kept: with left at 100, a move of -300
    // becomes -100 and ends at the edge.
    dx = std::max(dx, -r.left);
    dx = std::min(dx, static_cast<LONG>(RELATIVE_UNITS) - r.right);
    dy = std::max(dy, -r.top);
    dy = std::min(dy, static_cast<LONG>(RELATIVE_UNITS) - r.bottom);
    OffsetRect(&r, dx, dy);
    return r;
}

}  // namespace

void Label::TurnCurrentLabel(const LABEL_DATA* type) {
    // Has to be read before SetLabelType, which recalculates the geometry for the new type.
    const SIZE from = {PrintWidth(), PrintHeight()};
    const RECT whole = {0, 0, RELATIVE_UNITS, RELATIVE_UNITS};
    std::vector<TurnMark> back;
    // Takes the last turn's marks and leaves turned_ empty, to be filled with this turn's below.
    std::swap(back, turned_);
    SetLabelType(type);
    const SIZE to = {PrintWidth(), PrintHeight()};
    // Turned back to the size the last turn started from: an object that
    // turn made and the user did not resize gets its size from before it,
    // whatever else changed between; one the user moved keeps its move.
    const bool turningBack = !back.empty() && to.cx == turnedFrom_.cx && to.cy == turnedFrom_.cy;
    auto markOf = [&](const LabelObject* object) -> const TurnMark* {
        for (const TurnMark& mark : back)
            if (mark.object == object) return &mark;
        return nullptr;
    };
    std::vector<TurnItem> items;
    std::vector<LabelObject*> objects;
    for (auto& slot : slots_) {
        if (!slot) continue;
        TurnItem item = {};
        // The objects have not been recomputed yet, so their dots are derived from the relative
        // units and the old area.
        LabelRectToDevice(slot->LabelRect(), &item.dots, from.cx, from.cy);
        slot->TurnNeeds(&item.least, &item.keeps);
        const RECT r = slot->LabelRect();
        item.whole = EqualRect(&r, &whole) != FALSE;
        item.shape = slot->TurnKeepsShape();
        // The two lists grow together, and the placed rectangles are read with the same index.
        items.push_back(item);
        objects.push_back(slot.get());
    }
    const std::vector<RECT> placed = TurnLayout(items, from, to);
    // Set after the turningBack test above, which needs the area the previous turn started from.
    turnedFrom_ = from;
    for (size_t i = 0; i < objects.size(); ++i) {
        const RECT before = objects[i]->LabelRect();
        const TurnMark* mark = turningBack ? markOf(objects[i]) : nullptr;
        // The area before this turn is the one the last turn ended with, so both rectangles are
        // compared in its dots.
        if (mark && SameSize(before, mark->after, from)) {
            RECT r = mark->before;
            // The user's move since the last turn is added in relative units: an object that turn
            // left at 1000 and that now stands at 1500 goes 500 units right of its old place.
            if (!SamePlace(before, mark->after, from))
                r = MovedWithin(r, before.left - mark->after.left, before.top - mark->after.top);
            objects[i]->SetLabelRect(r);
        } else {
            // An object over the whole area stays so, whatever the dots
            // round to; one the turned area cannot give its least size
            // keeps its rectangle, and says so if it is a bar code.
            const RECT& r = placed[i];
            const bool kept = r.right - r.left >= items[i].least.cx && r.bottom - r.top >= items[i].least.cy;
            if (!items[i].whole && kept) objects[i]->SetDeviceRect(r);
        }
        objects[i]->Recompute();
        // Taken after Recompute, so that the mark holds the rectangle the object really ended
        // with; the next turn compares against it to tell whether the user resized it.
        turned_.push_back(TurnMark{objects[i], before, objects[i]->LabelRect()});
    }
    InvalidateLabelWindow();
}

void Label::RebuildObjectMenu() {
    if (!onScreen_) return;
    std::vector<ObjectMenuItem> items;
    for (int i = 0; i < LABEL_OBJECT_SLOTS && slots_[i]; ++i) {
        // The separator comes with the first object, so a label without objects sends an empty
        // list.
        if (i == 0) items.push_back(ObjectMenuItem{ID_OBJECT_MENU_SEPARATOR, std::wstring()});
        wchar_t text[80];
        // The wide print function does not end the text when it fills the space, hence 79
        // characters and the zero set by hand. The shown number is the slot plus 1, while the
        // command id counts from the slot itself.
        _snwprintf(text, 79, L"&%d %s", i + 1, KindName(slots_[i]->Kind()).c_str());
        text[79] = 0;
        items.push_back(ObjectMenuItem{ID_SELECT_OBJECT_FIRST + i, text});
    }
    shell_->SetObjectMenu(items);
    InvalidateLabelWindow();
    shell_->UpdateStatusObjectIcon(nullptr);
}

void Label::SetCurrentLabelName(const wchar_t* name) {
    // A null name keeps the present one and just refreshes the window title.
    if (name) CopyTextField(header_.szName, LIBRARY_NAME_CHARS, name);
    if (!onScreen_) return;
    std::wstring shown = header_.szName[0] ? std::wstring(header_.szName) : shell_->String(IDS_UNTITLED);
    shell_->SetMainWindowTitle((shown + L" - " + shell_->ProgramTitle()).c_str());
}

void Label::InvalidateLabelWindow() {
    if (onScreen_) shell_->InvalidateLabelWindow();
}

void Label::MarkLabelModified() { header_.dwFlags |= LABEL_FLAG_MODIFIED; }

void Label::ClearLabelModified() {
    // The objects are told as well, so that their own state follows the label's and not just the
    // header flag.
    for (auto& slot : slots_)
        if (slot) slot->HandleMessage(0, OBJMSG_SAVED);
    header_.dwFlags &= ~static_cast<uint32_t>(LABEL_FLAG_MODIFIED);
}

void Label::DrawObjects(HDC dc, BOOL printing) {
    // Ascending slots, so a later object is painted over an earlier one; BringObjectToFront and
    // SendObjectToBack rely on this order.
    for (auto& slot : slots_)
        if (slot) slot->Draw(dc, printing);
}
