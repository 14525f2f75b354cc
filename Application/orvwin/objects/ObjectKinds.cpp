// Construction by kind.
#include "ObjectKinds.h"

#include <new>

#include "Barcode.h"
#include "Frame.h"
#include "ObjectDialogs.h"
#include "Picture.h"
#include "RetAddr.h"
#include "Text.h"
#include "TextDialogs.h"

// Two switches over the object kind: one builds the object, the other names the dialog template of
// its property page. Both text kinds share one class, which is told the kind, yet each has its own
// template. Allocation is nothrow, so a null result means either a kind without a class or no
// memory, and callers have to test for it.
LabelObject* CreateStandardObject(int kind, int slot, const RECT* dots, Label* owner) {
    switch (kind) {
        case OBJ_FORMAT_TEXT:
        case OBJ_ADDRESS_TEXT: return new (std::nothrow) TextObject(slot, dots, kind, owner);
        case OBJ_BARCODE: return new (std::nothrow) BarcodeObject(slot, dots, owner);
        case OBJ_RETURN_ADDRESS: return new (std::nothrow) ReturnAddressObject(slot, dots, owner);
        case OBJ_FRAME: return new (std::nothrow) FrameObject(slot, dots, owner);
        case OBJ_PICTURE: return new (std::nothrow) PictureObject(slot, dots, owner);
    }
    return nullptr;
}

int ObjectPageTemplate(int kind) {
    switch (kind) {
        case OBJ_FORMAT_TEXT: return IDD_TEXT_PAGE;
        case OBJ_ADDRESS_TEXT: return IDD_ADDRESS_TEXT_PAGE;
        case OBJ_PICTURE: return IDD_PICTURE_PAGE;
        case OBJ_BARCODE: return IDD_BARCODE_PAGE;
        case OBJ_RETURN_ADDRESS: return IDD_RETADDR_PAGE;
        case OBJ_FRAME: return IDD_FRAME_PAGE;
    }
    return 0;
}
