// The object property sheets and their page records.
#include "PropSheets.h"

#include <commctrl.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "Barcode.h"
#include "ContactDlg.h"
#include "Frame.h"
#include "Imgproc.h"
#include "Label.h"
#include "LabelFileDialogs.h"
#include "LabelObject.h"
#include "ObjectKinds.h"
#include "ObjectPage.h"
#include "Picture.h"
#include "RetAddr.h"
#include "Settings.h"
#include "ShellDialogs.h"
#include "Text.h"
#include "TextDialogs.h"
#include "orvutil.h"

namespace {

// A page's record and what the sheet puts back when it is cancelled: the
// block's copy (in the record), and the object's rectangles, which a page
// may move at once (the bar-code height).
struct SheetRecord {
    ObjectPageRecord page;
    ObjectHeader header = {};
    RECT device = {};
};

// The records of one sheet, a page each; they live while it is open.
typedef std::array<SheetRecord, LABEL_OBJECT_SLOTS> SheetRecords;

// The picture of a record, when it is one.
PictureObject* PictureOf(const ObjectPageRecord& record) {
    if (!record.object || record.object->Kind() != OBJ_PICTURE || record.backup.size() != sizeof(PICTURE_PROPS))
        return nullptr;
    return static_cast<PictureObject*>(record.object);
}

// While the sheet is open its pictures keep the images they let go of (a new
// image taken on the page replaces the old one), so that Cancel can put a
// picture's whole block back, the image it held included. Whatever the sheet
// ends with, the images no block holds any more are closed.
class KeptImages {
public:
    explicit KeptImages(SheetRecords& records) : records_(records) {
        for (SheetRecord& r : records_)
            if (PictureObject* picture = PictureOf(r.page)) picture->KeepReplacedImages(&images_);
    }
    ~KeptImages() {
        for (SheetRecord& r : records_)
            if (PictureObject* picture = PictureOf(r.page)) picture->KeepReplacedImages(nullptr);
        for (HIMG image : images_) UniqueImage close(image);
    }
    KeptImages(const KeptImages&) = delete;
    KeptImages& operator=(const KeptImages&) = delete;
    // The block about to be put back: its current image goes, the one it had
    // stays.
    void Restoring(const ObjectPageRecord& record) {
        if (!PictureOf(record)) return;
        const auto* now = reinterpret_cast<const PICTURE_PROPS*>(record.block);
        const auto* before = reinterpret_cast<const PICTURE_PROPS*>(record.backup.data());
        if (now->image == before->image) return;
        if (now->image) images_.push_back(now->image);
        for (size_t i = 0; i < images_.size(); ++i)
            if (images_[i] == before->image) {
                images_.erase(images_.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
    }

private:
    SheetRecords& records_;
    std::vector<HIMG> images_;
};

// After Cancel: every block as it was when the sheet opened, byte for byte,
// and the objects where they stood.
void RestoreRecords(SheetRecords& records, KeptImages& images) {
    for (SheetRecord& r : records) {
        if (!r.page.block) continue;
        images.Restoring(r.page);
        RestorePageBlock(r.page);
        if (r.page.object) {
            r.page.object->header = r.header;
            r.page.object->device = r.device;
        }
        // The screen bitmap is drawn from the image the block holds again.
        if (PictureObject* picture = PictureOf(r.page)) picture->Recompute();
    }
}

// Runs a modal sheet of those pages; when it was not confirmed every
// record is put back.
INT_PTR RunRecordSheet(HWND owner, int caption, const std::vector<SheetPage>& pages, int startPage,
                       SheetRecords& records) {
    KeptImages images(records);
    const INT_PTR result = RunPropertySheet(owner, GetResourceString(caption), pages, startPage);
    if (result <= 0) RestoreRecords(records, images);
    return result;
}

}  // namespace

std::vector<ObjectSheetPage> PlanObjectPages(Label* label, int slot) {
    std::vector<ObjectSheetPage> pages;
    if (!label) return pages;
    for (int s = slot < 0 ? 0 : slot; s <= (slot < 0 ? LABEL_OBJECT_SLOTS - 1 : slot); ++s) {
        LabelObject* object = label->At(s);
        if (!object || !object->PageProc() || !object->Props()) continue;
        const int templateId = ObjectPageTemplate(object->Kind());
        if (!templateId) continue;
        const std::wstring name = GetResourceString(IDS_KIND_OBJECT + object->Kind());
        pages.push_back({s, templateId, object->PageProc(), std::to_wstring(s + 1) + L": " + name});
    }
    return pages;
}

int ObjectSheetStartPage(const std::vector<ObjectSheetPage>& pages, int slot, int selectedSlot, int trackedSlot) {
    if (slot >= 0) return 0;
    const int wanted = selectedSlot >= 0 ? selectedSlot : trackedSlot;
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].slot == wanted) return static_cast<int>(i);
    return 0;
}

INT_PTR ShowObjectProperties(HWND owner, Label* label, int slot, int trackedSlot) {
    if (!label) return 0;
    SheetRecords records;
    const std::vector<ObjectSheetPage> plan = PlanObjectPages(label, slot);
    std::vector<SheetPage> pages;
    for (size_t i = 0; i < plan.size(); ++i) {
        LabelObject* object = label->At(plan[i].slot);
        SheetRecord& r = records[i];
        r.page = MakeObjectPageRecord(object);
        r.header = object->header;
        r.device = object->device;
        pages.push_back({plan[i].templateId, plan[i].proc, plan[i].title, reinterpret_cast<LPARAM>(&r.page)});
    }
    INT_PTR result = 0;
    const bool wasModified = label->Modified();
    if (!pages.empty())
        result = RunRecordSheet(owner, IDS_OBJECT_PROPERTIES_TITLE, pages,
                                ObjectSheetStartPage(plan, slot, label->SelectedIndex(), trackedSlot), records);
    // Cancel put every block back: the label is as it was (a new image taken
    // on a page had marked it modified).
    if (result <= 0 && !wasModified) label->ClearLabelModified();
    label->InvalidateLabelWindow();
    return result;
}

INT_PTR ShowDefaultObjectProperties(HWND owner, SettingsStore* store, ShellServices* shell) {
    if (!store) return 0;
    const struct {
        int templateId;
        int kind;  // whose default block the page edits; 0: the settings themselves
        DLGPROC proc;
        int title;
    } kPages[] = {{IDD_ADDRESS_TEXT_PAGE, OBJ_ADDRESS_TEXT, AddressTextPropertiesDlgProc, IDS_KIND_ADDRESS},
                  {IDD_TEXT_PAGE, OBJ_FORMAT_TEXT, TextPropertiesDlgProc, IDS_KIND_TEXT},
                  {IDD_PICTURE_PAGE, OBJ_PICTURE, PicturePropertiesDlgProc, IDS_KIND_PICTURE},
                  {IDD_BARCODE_PAGE, OBJ_BARCODE, BarcodePropertiesDlgProc, IDS_KIND_BARCODE},
                  {IDD_RETADDR_PAGE, OBJ_RETURN_ADDRESS, ReturnAddressPropertiesDlgProc, IDS_KIND_RETURN_ADDRESS},
                  {IDD_FRAME_PAGE, OBJ_FRAME, FramePropertiesDlgProc, IDS_KIND_FRAME},
                  {IDD_DATA_PREFERENCES_PAGE, 0, DataPreferencesDlgProc, IDS_PAGE_DATA_PREFERENCES}};
    SheetRecords records;
    int dotsPerMetre = store->settings.printer.nDotsPerMetre;
    if (dotsPerMetre <= 0) dotsPerMetre = 8000;
    std::vector<SheetPage> pages;
    for (size_t i = 0; i < sizeof kPages / sizeof kPages[0]; ++i) {
        LPARAM param = reinterpret_cast<LPARAM>(store);
        if (kPages[i].kind) {
            size_t size = 0;
            uint8_t* block = store->DefaultBlock(kPages[i].kind, &size);
            records[i].page = MakeDefaultPageRecord(block, size, shell, dotsPerMetre);
            param = reinterpret_cast<LPARAM>(&records[i].page);
        }
        pages.push_back({kPages[i].templateId, kPages[i].proc, GetResourceString(kPages[i].title), param});
    }
    return RunRecordSheet(owner, IDS_DEFAULT_PROPERTIES_TITLE, pages, 0, records);
}
