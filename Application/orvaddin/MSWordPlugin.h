// Word: the own bar with the button; a click sends the selected text, or else
// the text visible from the insertion point's line down, from which the
// capture library picks an address block.
#pragma once
#include "BasePlugin.h"

class CMSWordPlugin : public CBasePlugin {
public:
    // E_NOTIMPL when app is not Word's application.
    HRESULT Init(IDispatch* app, IDispatch* addinInstance);
    HRESULT Shutdown();
    void OnClick() override;

private:
    addin::Disp app_;
};

// Corrections of the window point that ActiveWindow.GetPoint reports, which
// some Word versions give far off the screen: a top beyond +-300000 is moved
// down by the height; a left beyond +-300000 loses 27318814 when that brings
// it within range, else gains the width.
enum WordPointFix { kWordFixNone = 0, kWordFixTop2003 = 1, kWordFixLeft2000 = 2, kWordFixLeft2007 = 4 };
int FixWordWindowPoint(int* left, int* top, int width, int height);
