// The frame's property page and the Change Frame Type dialog.
#include <windows.h>
#include <commctrl.h>

#include "Frame.h"
#include "Label.h"
#include "ObjectDialogs.h"
#include "ObjectPage.h"
#include "orvutil.h"

namespace {

// Lets the user choose a frame's type and sides, either on a property page or, for the type alone,
// in a small dialog. The page edits the block of its page record: the controls are loaded from it,
// written back when the page loses activation, and compared or restored on Apply or Cancel. The
// dialog writes straight into the frame object. The sample is owner-drawn, so DrawFramePreview
// only stores the choice with the control, and WM_DRAWITEM does the painting.
const DIALOG_TEXT kPageTexts[] = {{DT_CAPTION, IDS_FRAME_PAGE_TITLE},
                                  {IDC_FRAME_TYPE_LABEL, IDS_FRAME_PAGE_TYPE},
                                  {IDC_FRAME_SAMPLE_GROUP, IDS_FRAME_PAGE_SAMPLE},
                                  {IDC_FRAME_PREVIEW, IDS_FRAME_PAGE_PREVIEW},
                                  {IDC_FRAME_SIDES_GROUP, IDS_FRAME_PAGE_SIDES},
                                  {IDC_FRAME_LEFT, IDS_FRAME_PAGE_LEFT},
                                  {IDC_FRAME_TOP, IDS_FRAME_PAGE_TOP},
                                  {IDC_FRAME_RIGHT, IDS_FRAME_PAGE_RIGHT},
                                  {IDC_FRAME_BOTTOM, IDS_FRAME_PAGE_BOTTOM},
                                  {0, 0}};
const DIALOG_TEXT kChangeTexts[] = {{DT_CAPTION, IDS_CHANGE_FRAME_TITLE},
                                    {IDC_FRAME_TYPE_LABEL, IDS_CHANGE_FRAME_TYPE},
                                    {IDC_OK_BUTTON, IDS_BUTTON_OK},
                                    {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},
                                    {0, 0}};

// The side each check box stands for: Left, Top, Right, Bottom.
const struct {
    int control;
    // The bits do not follow the order of the controls: Left is 2 and Top is 1, so the mask cannot
    // be had by shifting with the control number.
    uint32_t side;
} kSideBoxes[] = {{IDC_FRAME_LEFT, FRAME_SIDE_LEFT},
                  {IDC_FRAME_TOP, FRAME_SIDE_TOP},
                  {IDC_FRAME_RIGHT, FRAME_SIDE_RIGHT},
                  {IDC_FRAME_BOTTOM, FRAME_SIDE_BOTTOM}};

// Rows are added in type order, so the row index is the type itself; the list box must not sort.
// Without a shell, a QuietShell supplies the strings.
void FillTypeList(HWND dialog, ShellServices* shell, uint32_t type) {
    QuietShell quiet;
    if (!shell) shell = &quiet;
    HWND list = GetDlgItem(dialog, IDC_FRAME_TYPE_LIST);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < FRAME_TYPES; ++i)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shell->String(IDS_FRAME_TYPE_THIN + i).c_str()));
    SendMessageW(list, LB_SETCURSEL, type < FRAME_TYPES ? type : 0, 0);
}

// With no selection, as in a list not yet filled, this gives type 0.
int SelectedType(HWND dialog) {
    LRESULT sel = SendDlgItemMessageW(dialog, IDC_FRAME_TYPE_LIST, LB_GETCURSEL, 0, 0);
    return sel == LB_ERR ? 0 : static_cast<int>(sel);
}

uint32_t CheckedSides(HWND page) {
    uint32_t sides = 0;
    for (const auto& box : kSideBoxes)
        if (IsDlgButtonChecked(page, box.control) == BST_CHECKED) sides |= box.side;
    return sides;
}

FRAME_PROPS* PageBlock(HWND page) {
    ObjectPageRecord* record = GetPropertyPageData(page);
    return record ? reinterpret_cast<FRAME_PROPS*>(record->block) : nullptr;
}

}  // namespace

void DrawFramePreview(HWND page, int type, uint32_t sides) {
    HWND sample = GetDlgItem(page, IDC_FRAME_PREVIEW);
    if (!sample) return;
    // The type goes above the low eight bits and the sides into them: type 8 with all four sides
    // is 0x80F. WM_DRAWITEM takes the value apart the same way.
    SetWindowLongPtrW(sample, GWLP_USERDATA,
                      static_cast<LONG_PTR>((static_cast<uint32_t>(type) << 8) | (sides & 0xFF)));
    InvalidateRect(sample, nullptr, TRUE);
    // Paints at once, which brings WM_DRAWITEM to the page before this call returns.
    UpdateWindow(sample);
}

INT_PTR CALLBACK FramePropertiesDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            SetDialogText(page, kPageTexts);
            ObjectPageRecord* record = AttachPropertyPage(page, lParam);
            FRAME_PROPS* block = record ? reinterpret_cast<FRAME_PROPS*>(record->block) : nullptr;
            // Only the boxes are set here; the type list is filled each time the page becomes
            // active.
            for (const auto& box : kSideBoxes)
                CheckDlgButton(page, box.control, block && (block->sides & box.side) ? BST_CHECKED : BST_UNCHECKED);
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam), code = HIWORD(wParam);
            // The range test needs the four side boxes to have consecutive ids, with Left the
            // lowest and Bottom the highest.
            if ((id == IDC_FRAME_TYPE_LIST && code == LBN_SELCHANGE) ||
                (id >= IDC_FRAME_LEFT && id <= IDC_FRAME_BOTTOM && code == BN_CLICKED))
                DrawFramePreview(page, SelectedType(page), CheckedSides(page));
            return TRUE;
        }
        case WM_DRAWITEM: {
            const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (!item || item->CtlID != IDC_FRAME_PREVIEW) return FALSE;
            // Until a preview has been asked for, the value is 0, which means no sides, and the
            // sample is plain white.
            const uint32_t packed = static_cast<uint32_t>(GetWindowLongPtrW(item->hwndItem, GWLP_USERDATA));
            FillRect(item->hDC, &item->rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            DrawFrame(item->hDC, &item->rcItem, FrameSteps(packed >> 8), packed & 0xFF);
            return TRUE;
        }
        case WM_NOTIFY: {
            const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
            ObjectPageRecord* record = GetPropertyPageData(page);
            FRAME_PROPS* block = PageBlock(page);
            if (!nm || !record || !block) return FALSE;
            switch (nm->code) {
                case PSN_SETACTIVE:
                    FillTypeList(page, record->shell, block->type);
                    // LB_SETCURSEL sends no LBN_SELCHANGE, so one is posted to get the sample
                    // drawn. Being posted, it is handled after this notification has returned.
                    PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_FRAME_TYPE_LIST, LBN_SELCHANGE),
                                 reinterpret_cast<LPARAM>(GetDlgItem(page, IDC_FRAME_TYPE_LIST)));
                    break;
                case PSN_KILLACTIVE:
                    // The sheet sends this to the active page before PSN_APPLY, so the block
                    // already holds the controls' state when it is compared there.
                    block->type = static_cast<uint32_t>(SelectedType(page));
                    block->sides = CheckedSides(page);
                    break;
                case PSN_APPLY:
                    if (PageBlockChanged(*record)) MarkPageLabelModified(*record);
                    break;
                // Leaving the page may already have written new values into the block, so Cancel
                // has to put the old ones back.
                case PSN_RESET: RestorePageBlock(*record); break;
                default: return FALSE;
            }
            // Zero accepts the activation, lets the page be left and reports a successful apply.
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        }
    }
    return FALSE;
}

namespace {

// Over the frame: OK takes the chosen type. Both buttons end with 0.
class ChangeFrameTypeDialog : public ModalDialog<FrameObject, kChangeTexts> {
    BOOL Init(HWND dialog, FrameObject* frame) const override {
        FillTypeList(dialog, frame ? frame->Shell() : nullptr, frame && frame->Frame() ? frame->Frame()->type : 0);
        return TRUE;
    }
    void Ok(HWND dialog, FrameObject* frame) const override {
        if (frame && frame->Frame()) {
            uint32_t type = static_cast<uint32_t>(SelectedType(dialog));
            // The comparison has to come before the assignment below; choosing the same type again
            // does not mark the label as modified.
            if (type != frame->Frame()->type && frame->Owner()) frame->Owner()->MarkLabelModified();
            frame->Frame()->type = type;
        }
        EndDialog(dialog, 0);
    }
};

}  // namespace

// One shared instance serves every use, so the class must hold no state; the frame travels in the
// dialog's DWLP_USER. The extern declaration in Frame.h is what makes this const visible to other
// files.
const DLGPROC ChangeFrameTypeDlgProc = DialogProcOf<ChangeFrameTypeDialog>;
