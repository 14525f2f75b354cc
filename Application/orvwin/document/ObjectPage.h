// The seam between an object's property page and the sheet that shows it.
// The shell's Properties sheet makes one record per page and passes it as
// the page's parameter (PROPSHEETPAGE.lParam); the page binds itself to it
// when created and reaches the block it edits and the copy taken when the
// sheet opened. In the default-properties sheet the record has no object and
// the block is the settings' default block.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

#include "ShellServices.h"

class Label;
class LabelObject;

struct ObjectPageRecord {
    LabelObject* object = nullptr;  // null in the default-properties sheet
    Label* label = nullptr;         // the label a confirmed change marks modified (null: none)
    ShellServices* shell = nullptr;
    uint8_t* block = nullptr;     // the block the page edits, in place
    std::vector<uint8_t> backup;  // its copy from when the sheet opened
    HWND page = nullptr;
    int dotsPerMetre = 0;  // the printer's resolution
    std::wstring text;     // the page's own working text
};

// A record for an object's own block, or for a default block of the settings.
ObjectPageRecord MakeObjectPageRecord(LabelObject* object);
ObjectPageRecord MakeDefaultPageRecord(uint8_t* block, size_t size, ShellServices* shell, int dotsPerMetre);

// WM_INITDIALOG of a page: lParam is its PROPSHEETPAGE, whose lParam is the
// record. Returns the record (null when there is none).
ObjectPageRecord* AttachPropertyPage(HWND page, LPARAM initParam);
// The record a page was bound to; null when none.
ObjectPageRecord* GetPropertyPageData(HWND page);
// Whether the block differs from its backup.
bool PageBlockChanged(const ObjectPageRecord& record);
// Copies the backup back into the block.
void RestorePageBlock(ObjectPageRecord& record);
// Marks the record's label modified.
void MarkPageLabelModified(ObjectPageRecord& record);
