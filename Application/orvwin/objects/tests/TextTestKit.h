// What the text objects' tests and tool share.
#pragma once
#include "Label.h"
#include "Text.h"

// A text object of a kind at exactly the rectangle given (printable-area
// dots), holding text, recomputed; null when the label refuses it.
inline TextObject* AddTextObject(Label& label, int kind, RECT r, const wchar_t* text) {
    auto* t = static_cast<TextObject*>(label.AddObject(kind, &r));
    if (!t) return nullptr;
    t->SetDeviceRect(r);
    t->Editor()->SetText(text);
    t->Recompute();
    return t;
}
