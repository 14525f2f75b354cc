// A recording designer whose grid is ORVGRID's real dialog; a second thread
// plays the user with real mouse and keyboard input.
#pragma once
#include <functional>
#include <string>

#include "DataRecorder.h"
#include "GridRun.h"

class GridDesigner : public RecorderDesigner {
public:
    std::function<void(HWND dlg, HWND grid)> user;
    int ShowGrid(DWORD flags, const GRID_TEXTS* texts, HWND, const wchar_t* fields, const wchar_t* categories,
                 DWORD* mask, const wchar_t* source, std::wstring* result) override {
        grids.push_back(Grid{flags, fields, categories, source, modal});
        GridRun run = RunGrid(flags, fields, source, user, texts, categories, mask);
        *result = run.result;
        return run.rc;
    }
};
