// The object kinds the designer has. The shell answers NewLabelObject with
// CreateStandardObject; a kind without a class here gives null.
#pragma once
#include <windows.h>

#include "LabelObject.h"

LabelObject* CreateStandardObject(int kind, int slot, const RECT* dots, Label* owner);
// The template of a kind's property page, 0 for kinds without one.
int ObjectPageTemplate(int kind);
