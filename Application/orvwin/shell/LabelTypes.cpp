// The Add Label Type dialog.
#include "LabelTypes.h"

#include <string>

#include "LibraryFormat.h"
#include "ObjectDialogs.h"
#include "Sheets.h"

namespace {

const DIALOG_TEXT kTexts[] = {{DT_CAPTION, IDS_ADD_TYPE_TITLE},
                              {IDC_ADD_TYPE_CODE_LABEL, IDS_ADD_TYPE_CODE},
                              {IDC_ADD_TYPE_DESCRIPTION_LABEL, IDS_ADD_TYPE_DESCRIPTION},
                              {IDC_OK_BUTTON, IDS_BUTTON_OK},
                              {IDC_CANCEL_BUTTON, IDS_BUTTON_CANCEL},
                              {IDC_ADD_TYPE_HINT, IDS_ADD_TYPE_HINT},
                              {0, 0}};
const int kCodeChars = 20;
const int kDescriptionChars = 64;

}  // namespace

// The entry is built in a local LABEL_DATA and copied to out only once both checks have passed, so
// a refused entry leaves the caller's structure untouched. A null code or description counts as
// empty.
int PrepareNewLabelType(const wchar_t* code, const wchar_t* description, LABEL_DATA* out) {
    LABEL_DATA ld = {};
    CopyTextField(ld.szLabelTypeCode, kCodeChars, code ? code : L"");
    CopyTextField(ld.szTypeName, kDescriptionChars, description ? description : L"");
    // This has to run before DecodeLabelType, so that the code is decoded and kept with digits: a
    // typed "1O2" or "1o2" becomes "102".
    for (wchar_t& c : ld.szLabelTypeCode)
        if (c == L'o' || c == L'O') c = L'0';
    // The code is checked first, so an entry with a bad code and no description is refused for its
    // code.
    if (!DecodeLabelType(&ld)) return LABELTYPE_BAD_CODE;
    if (!ld.szTypeName[0]) return LABELTYPE_NO_DESCRIPTION;
    *out = ld;
    return 0;
}

// OK runs through its checks in order, and each refusal returns with the dialog still open.
// EndDialog with 1 is reached only after AddLabelType has succeeded.
INT_PTR CALLBACK AddLabelTypeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            InitObjectDialog(dialog, lParam, kTexts);
            SendDlgItemMessageW(dialog, IDC_ADD_TYPE_CODE, EM_LIMITTEXT, kCodeChars, 0);
            SendDlgItemMessageW(dialog, IDC_ADD_TYPE_DESCRIPTION, EM_LIMITTEXT, kDescriptionChars, 0);
            return TRUE;
        case WM_COMMAND:
            switch (DialogButton(wParam)) {
                case IDOK: {
                    LABEL_DATA ld = {};
                    // The temporary strings live until the end of this whole statement, so their
                    // c_str pointers stay valid during the call.
                    const int refused =
                        PrepareNewLabelType(DialogItemText(dialog, IDC_ADD_TYPE_CODE, kCodeChars).c_str(),
                                            DialogItemText(dialog, IDC_ADD_TYPE_DESCRIPTION, kDescriptionChars).c_str(), &ld);
                    if (refused) {
                        ErrorMessage(refused, L"");
                        // Only a missing description moves the focus; after a bad code it stays
                        // where it was.
                        if (refused == LABELTYPE_NO_DESCRIPTION) SetFocus(GetDlgItem(dialog, IDC_ADD_TYPE_DESCRIPTION));
                        return TRUE;
                    }
                    // The dialog stays open with what the user typed, told why.
                    if (!FreeLabelTypeId()) {
                        // Asking for a free id before adding gives a full catalogue its own
                        // message, with the range of ids, instead of the one about a catalogue
                        // that could not be written.
                        ErrorMessage(IDS_LABEL_TYPES_FULL, ORV_FIRST_USER_TYPE_ID, ORV_LAST_TYPE_ID);
                        return TRUE;
                    }
                    if (!AddLabelType(0, &ld, 0)) {
                        wchar_t catalogue[ORV_MAX_PATH];
                        GetPublicDataPath(catalogue, ORV_LABEL_CATALOGUE);
                        ErrorMessage(IDS_CATALOGUE_NOT_WRITTEN, catalogue);
                        return TRUE;
                    }
                    const auto* context =
                        reinterpret_cast<const AddLabelTypeContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
                    // The callback runs while the dialog still exists, and only after the new type
                    // has been added, so a list it refills can include that type.
                    if (context && context->typeAdded) context->typeAdded();
                    EndDialog(dialog, 1);
                    return TRUE;
                }
                case IDCANCEL: EndDialog(dialog, 0); return TRUE;
            }
            break;
    }
    return FALSE;
}
