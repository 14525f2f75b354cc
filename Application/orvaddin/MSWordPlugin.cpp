/*
 * Sends text from the active Word document to the capture bridge. A click with a real selection
 * sends just that; otherwise OnClick turns the corners of the window's usable area into document
 * positions and sends the text between them, starting no higher than the insertion point's line.
 * FixWordWindowPoint first repairs the reported window corner, because both corners are computed
 * from it. Init and Shutdown put back the Normal template's Saved flag after changing the bars.
 */
#include "MSWordPlugin.h"
#include "AddInIds.h"
#include "CaptureBridge.h"
#include <algorithm>

using addin::Disp;
using addin::Variant;

namespace {
const char kSource[] = ".\\MSWordPlugin.cpp";
const wchar_t kSettingKey[] = L"AddIn\tWord";
const int kFarOff = 300000;
const int kWord2000LeftShift = 27318814;

bool FarOff(long long v) { return v < -kFarOff || v > kFarOff; }
}  // namespace

// Top and left are corrected independently, so the result can carry two flags. A left of 27318914
// becomes 100 with kWordFixLeft2000; a left of -400000 with width 800 would still be far off after
// the subtraction, so it becomes -399200 with kWordFixLeft2007.
int FixWordWindowPoint(int* left, int* top, int width, int height) {
    int fixes = kWordFixNone;
    if (FarOff(*top)) {
        *top = (int)((long long)*top + height);
        fixes |= kWordFixTop2003;
    }
    if (FarOff(*left)) {
        // In int this subtraction could overflow for a strongly negative left.
        const long long shifted = (long long)*left - kWord2000LeftShift;
        if (shifted > -kFarOff && shifted < kFarOff) {
            *left = (int)shifted;
            fixes |= kWordFixLeft2000;
        } else {
            *left = (int)((long long)*left + width);
            fixes |= kWordFixLeft2007;
        }
    }
    return fixes;
}

HRESULT CMSWordPlugin::Init(IDispatch* app, IDispatch*) {
    Disp word = Disp(app).As(addin::kIidWordApplication);
    if (!word) return E_NOTIMPL;
    app_ = word;
    if (addin::IsDiagEnabled()) AddinLog(4, L"Init Word version %s", app_.Text(L"Version").c_str());
    Disp bars = app_.Object(L"CommandBars");
    // Read before the bar is added, since afterwards the flag would already show that change.
    const bool saved = app_.Object(L"NormalTemplate").Bool(L"Saved");
    HRESULT hr = CBasePlugin::Init(app_.key(), bars, kSettingKey);
    // Adding the bar marks the Normal template changed; it is not.
    if (SUCCEEDED(hr)) app_.Object(L"NormalTemplate").Put(L"Saved", Variant(saved));
    return hr;
}

HRESULT CMSWordPlugin::Shutdown() {
    Disp bars = app_.Object(L"CommandBars");
    const bool saved = app_.Object(L"NormalTemplate").Bool(L"Saved");
    CBasePlugin::Shutdown(app_.key(), bars, kSettingKey);
    app_.Object(L"NormalTemplate").Put(L"Saved", Variant(saved));
    AddinLog(4, L"Word pluging shutdown");
    return S_OK;
}

void CMSWordPlugin::OnClick() {
    AddinLog(4, L"Begin Click handler");
    Disp selection = app_.Object(L"Selection");
    if (!selection) {
        AddinLog(4, L"Selection is NULL, returning");
        return;
    }
    std::wstring text = selection.Text(L"Text");
    // Word returns the character after the insertion point when nothing is selected, so a text of
    // one character counts as no selection.
    if (text.size() > 1) {
        if (addin::IsDiagEnabled()) {
            addin::AddinMessageBox(text, L"Word Text Selection", MB_SETFOREGROUND);
            AddinLog(4, L"Word Text Selection - %s", text.c_str());
        }
        // False goes with a text chosen by the user, true below with one gathered automatically.
        addin::SendCaptureText(text, false);
        return;
    }

    // No selection: the address is looked for in the visible text from the
    // insertion point's line down.
    Disp document = app_.Object(L"ActiveDocument");
    const int lineStart =
        addin::ToDisp(document.Object(L"Bookmarks").Call(L"Item", {Variant(L"\\Line")})).Int(L"Start");
    Disp window = app_.Object(L"ActiveWindow");
    LONG left = 0, top = 0, width = 0, height = 0;
    window.Call(L"GetPoint", {Variant::RefLong(&left), Variant::RefLong(&top), Variant::RefLong(&width),
                              Variant::RefLong(&height), Variant(window.get())});
    AddinLog(4, L"Initial Window Coordinates - Left=%08x,Top=%08x,Right=%08x,Bottom=%08x", (int)left, (int)top,
             (int)width, (int)height);
    int x = (int)left, y = (int)top;
    int fixes = FixWordWindowPoint(&x, &y, (int)width, (int)height);
    if (fixes & kWordFixTop2003) AddinLog(4, L"Performing Word 2003 Top adjustment");
    if (fixes & kWordFixLeft2000) AddinLog(4, L"Performing Word 2000 Left adjustment");
    if (fixes & kWordFixLeft2007) AddinLog(4, L"Peforming Word 2007 Left adjustment");
    // The usable size comes in points while RangeFromPoint takes screen pixels, hence the
    // conversion; a result that cannot be read as a float raises an error.
    auto pixels = [&](const wchar_t* points) {
        float pt = (float)addin::ToInt(window.Get(points));
        Variant px = app_.Call(L"PointsToPixels", {Variant(pt)});
        Variant asFloat;
        HRESULT hr = VariantChangeType(&asFloat, &px, 0, VT_R4);
        if (FAILED(hr)) addin::Raise(hr);
        return asFloat.fltVal;
    };
    const int right = (int)((double)x + pixels(L"UsableWidth"));
    const int bottom = (int)((double)y + pixels(L"UsableHeight"));
    AddinLog(4, L"Modified Window Coordingates - Left=%08x,Top=%08x,Right=%08x,Bottom=%08x", x, y, right, bottom);

    Disp first = addin::ToDisp(window.Call(L"RangeFromPoint", {Variant(x), Variant(y)}));
    if (first) first = first.As(addin::kIidWordRange);
    // The later position wins: with the line at 500 and the window starting at 320 it is 500, but
    // a line at 100, scrolled out above, gives 320.
    const int start = std::max(lineStart, first.Int(L"Start"));
    Disp last = addin::ToDisp(window.Call(L"RangeFromPoint", {Variant(right), Variant(bottom)}));
    if (last) last = last.As(addin::kIidWordRange);
    const int end = last.Int(L"End");

    Disp range = addin::ToDisp(document.Call(L"Range", {Variant(start), Variant(end)}));
    text = range.Text(L"Text");
    if (addin::IsDiagEnabled()) {
        addin::AddinMessageBox(text, L"Auto Word Text Selection", MB_SETFOREGROUND);
        AddinLog(4, L"Auto Word Text Selection - '%s'", text.c_str());
    }
    if (!text.empty()) addin::SendCaptureText(text, true);
}
