// Property page records.
#include "ObjectPage.h"

#include <commctrl.h>
#include <cstring>

#include "Label.h"

// Ties a property page to the block it edits in place and to a backup copy, against which changes
// are detected and from which they are undone. A record is made first, then attached to the page
// window, where later calls find it. The record only borrows the object's property block, so that
// block must not be resized or freed while the record is in use.
ObjectPageRecord MakeObjectPageRecord(LabelObject* object) {
    ObjectPageRecord r;
    r.object = object;
    r.label = object->Owner();
    r.shell = object->Shell();
    r.block = object->Props();
    if (r.block) r.backup.assign(r.block, r.block + object->PropsSize());
    r.dotsPerMetre = r.label ? r.label->PrinterDotsPerMetre() : 8000;
    return r;
}

ObjectPageRecord MakeDefaultPageRecord(uint8_t* block, size_t size, ShellServices* shell, int dotsPerMetre) {
    ObjectPageRecord r;
    r.shell = shell;
    r.block = block;
    if (block) r.backup.assign(block, block + size);
    r.dotsPerMetre = dotsPerMetre;
    return r;
}

ObjectPageRecord* AttachPropertyPage(HWND page, LPARAM initParam) {
    const PROPSHEETPAGEW* sheetPage = reinterpret_cast<const PROPSHEETPAGEW*>(initParam);
    ObjectPageRecord* record = sheetPage ? reinterpret_cast<ObjectPageRecord*>(sheetPage->lParam) : nullptr;
    if (!record) return nullptr;
    record->page = page;
    // The window stores just the address, so the record must stay in place for as long as the page
    // may look it up.
    SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(record));
    return record;
}

ObjectPageRecord* GetPropertyPageData(HWND page) {
    return page ? reinterpret_cast<ObjectPageRecord*>(GetWindowLongPtrW(page, DWLP_USER)) : nullptr;
}

bool PageBlockChanged(const ObjectPageRecord& record) {
    // A byte-by-byte comparison over the backup's length; a record without a block counts as
    // unchanged.
    return record.block && std::memcmp(record.block, record.backup.data(), record.backup.size()) != 0;
}

void RestorePageBlock(ObjectPageRecord& record) {
    if (record.block && !record.backup.empty()) std::memcpy(record.block, record.backup.data(), record.backup.size());
}

void MarkPageLabelModified(ObjectPageRecord& record) {
    if (record.label) record.label->MarkLabelModified();
}
