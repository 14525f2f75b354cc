// Text objects: kind 1 ("Format Text"), free formatted text with merge fields
// and serial numbers, and kind 2 ("Brisk Text"), the label's address block,
// parsed into the label's contact record and optionally carrying the postal
// bar code of its postcode above or below the text. The text lives in a
// TextEditor; on screen its engine window sits in a host window over the
// object while it is selected, otherwise the object is drawn from the
// editor's bitmap.
#pragma once
#include <windows.h>
#include <cstdint>
#include <memory>
#include <string>

#include "BarClass.h"
#include "LabelObject.h"
#include "TextEditor.h"

#pragma pack(push, 4)
struct TEXT_PROPS {
    EDIT_FONT font;  // the default character format (index written as 0)
    uint32_t vertical;
    uint32_t wordWrap;  // 1 wrap at the box width, 0 shrink to fit
    uint32_t rotation;  // quarter turns
    uint32_t leadingZeros;
    uint32_t prompt;
    uint32_t digits;
    wchar_t replace[16];
    int32_t number;
    int32_t increment;
    uint32_t serialOn;
    uint32_t reserved152;
    uint32_t reserved156;
    uint32_t centre;
    uint32_t shrink;  // always the opposite of wordWrap
    uint32_t reserved168;
    uint32_t country;          // address layout country from the contact record
    uint32_t barcodePosition;  // 0 none, 1 above, 2 below
    uint32_t barcodeCountry;   // 0: the address layout country
    int32_t barcodeWidth;      // dots, computed
    int32_t barcodeHeight;     // band height in dots, computed
    wchar_t reserved192[16];
};
#pragma pack(pop)
#define TEXT_PROPS_SIZE 224
#define TEXT_PROPS_ANSI 160  // files older than the wide-character form
static_assert(sizeof(TEXT_PROPS) == TEXT_PROPS_SIZE, "TEXT_PROPS is 224 bytes");
static_assert(offsetof(TEXT_PROPS, vertical) == 84, "vertical text");
static_assert(offsetof(TEXT_PROPS, wordWrap) == 88, "word wrap");
static_assert(offsetof(TEXT_PROPS, rotation) == 92, "rotation");
static_assert(offsetof(TEXT_PROPS, digits) == 104, "digits");
static_assert(offsetof(TEXT_PROPS, replace) == 108, "replace string");
static_assert(offsetof(TEXT_PROPS, number) == 140, "number");
static_assert(offsetof(TEXT_PROPS, serialOn) == 148, "serialization on");
static_assert(offsetof(TEXT_PROPS, centre) == 160, "centre");
static_assert(offsetof(TEXT_PROPS, shrink) == 164, "shrink to fit");
static_assert(offsetof(TEXT_PROPS, country) == 172, "address country");
static_assert(offsetof(TEXT_PROPS, barcodePosition) == 176, "bar-code position");
static_assert(offsetof(TEXT_PROPS, barcodeWidth) == 184, "bar-code width");
static_assert(offsetof(TEXT_PROPS, reserved192) == 192, "reserved text");

// Converts an old 160-byte single-byte block into the current one.
void WidenTextProps(const uint8_t* old, TEXT_PROPS* out);

// One row of the postal bar-code countries.
struct PostalCountryRow {
    uint32_t key;
    uint32_t nameId;
    const wchar_t* sample;
};
const PostalCountryRow* PostalCountryTable();  // ended by key 0xFFFFFFFF

// The serial number's text: padded with zeros in front to digits when
// zeros is set (a sign counts as a character: -5 with 4 digits is "00-5").
std::wstring FormatTextSerialNumber(int32_t number, int digits, bool zeros);
// The length of the leading run of digits and '-', or 0 when the character
// at index 5 or 10 of that run is a digit.
int ZipCodeLength(const wchar_t* text);
// The postcode a postal bar code of the country encodes, from the label's
// contact record, at most max - 1 characters; false when there is none.
bool GetPostalCodeString(Label* label, wchar_t* out, int max, uint32_t country);

#define WM_TEXT_HOST_MOUSEMOVE WM_EDITOR_MOUSEMOVE

class TextObject : public LabelObject {
public:
    TextObject(int slot, const RECT* dots, int kind, Label* owner);
    ~TextObject() override;

    void Draw(HDC dc, BOOL printing) override;
    bool InkIsDrawn() const override { return true; }
    void DrawInk(HDC dc) override { Paint(dc, TRUE); }
    void Recompute() override;
    void SetSelected(BOOL selected) override;
    HRESULT Write(IStream* stream, BOOL asFormat) override;
    HRESULT Read(IStream* stream, BOOL currentForm) override;
    INT_PTR HandleMessage(INT_PTR argument, int code) override;
    std::wstring GetText(size_t maxChars) override;
    int GetLines(ADDRESS_LINE* lines, int n) override;
    bool ReplaceText(const wchar_t* text) override;

    TEXT_PROPS* Block() const { return reinterpret_cast<TEXT_PROPS*>(Props()); }
    TextEditor* Editor() const { return editor_.get(); }
    TextEditorImpl* EditorImpl() const { return editor_.get(); }
    HWND HostWindow() const { return host_; }
    BarClass* PostalBarcode() const { return postal_.get(); }

    // Parses the first 10 lines into the record (null: the label's, made
    // when it has none) and keeps its layout country; whether no error.
    bool UpdateContact(ContactRecord* record);
    void RenderText();
    void SetupPostalBarcode();
    // The state of the postal bar code at the last Draw (0 drawn, -1 no
    // postcode, -2 too short, 1 too long, other: the symbol's error).
    int PostalState() const { return postalState_; }
    // Paints the band of a selected object into its host window's dc.
    void PaintPostalBand(HDC dc);
    // Draw without what a print advances.
    void Paint(HDC dc, BOOL printing);
    // Moves the engine window into a new host window (a rotation change)
    // and deselects the object.
    void RecreateHostWindow();

private:
    bool ConfigurePostalBarClass(int* row);
    void FitBoxToBarcode();
    void ApplyEditorModes();
    void DrawPostalBarcode(HDC dc, BOOL printing, int bandTop);
    void InsertFieldMark(const std::wstring& name);
    int Divisor() const;
    int OneMillimetre() const;

    std::unique_ptr<TextEditorImpl> editor_;
    HWND host_ = nullptr;
    std::unique_ptr<BarClass> postal_;
    int postalState_ = 0;
};

// Draws a hatched notice of a string over a rectangle.
void DrawBarcodeNotice(HDC dc, COLORREF colour, const RECT* rect, const std::wstring& text);
// Paints the band of the label's first address text (the host window's paint).
void PaintPostalBand(TextObject* object, Label* label, HDC dc);

// The Text Properties page (10100), the Address Text Properties page (15900),
// the Text Serialization dialog (13800, parameter: the block).
INT_PTR CALLBACK TextPropertiesDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AddressTextPropertiesDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
extern const DLGPROC TextSerializationDlgProc;
// The system font dialog over a block's default character format; 1 on OK.
BOOL ChooseDefaultFont(HWND owner, TEXT_PROPS* block);
// Enables the serialization dialog's fields by its enable check box.
void EnableSerializationControls(HWND dialog);
