// The bar-code object (object kind 4): one linear or two-dimensional symbol
// rendered through its BarClass into a 1-bit bitmap of its own size whenever
// its properties, text or position change, and copied onto the screen or the
// print bitmap when drawn. Its text may hold field placeholders «name» that
// take their values from the label's contact record, and a serial number
// that grows with every printed copy.
#pragma once
#include <windows.h>
#include <memory>
#include <string>

#include "BarClass.h"
#include "LabelObject.h"
#include "OrvHandle.h"

#define BARCODE_TEXT_BYTES (BARCODE_TEXT_CHARS * 2)  // cbText when written
// Earlier property blocks Read converts.
#define BARCODE_PROPS_ANSI 136  // 8-bit form of old label files
#define BARCODE_PROPS_WIDE_OLD 184
#define BARCODE_ANSI_TEXT_BYTES 80
#define BARCODE_SERIAL_DIGITS_MAX 19

class BarcodeObject : public LabelObject {
public:
    BarcodeObject(int slot, const RECT* dots, Label* owner);
    ~BarcodeObject() override;

    void Draw(HDC dc, BOOL printing) override;
    bool InkIsDrawn() const override { return true; }
    void DrawInk(HDC dc) override { PaintSymbol(dc, TRUE); }
    // Draw without what a print advances.
    void PaintSymbol(HDC dc, BOOL printing);
    void Recompute() override;
    HRESULT Write(IStream* stream, BOOL asFormat) override;
    HRESULT Read(IStream* stream, BOOL currentForm) override;
    INT_PTR HandleMessage(INT_PTR argument, int code) override;
    // The text as typed (placeholders unexpanded).
    std::wstring GetText(size_t maxChars) override;
    // A symbol that prints needs the size at which it still fits (a dot a
    // module, its bars beside the readable text), and keeps its module width
    // while it is as wide as it is drawn now.
    void TurnNeeds(SIZE* least, SIZE* keeps) override;
    // A 2-D symbol is drawn from the object's corner at the size both sides
    // allow: a strip would hold it at one end, with blank beside it.
    bool TurnKeepsShape() const override { return barClass_ && barClass_->Is2D(); }

    BARCODE_PROPS* Block() const { return reinterpret_cast<BARCODE_PROPS*>(Props()); }
    const wchar_t* Text() const { return text_.get(); }
    // Replaces the text (cut to 3999 characters).
    void SetText(const wchar_t* text);
    // The text encoded at the last rendering; empty before the first.
    const std::wstring& ExpandedText() const { return expanded_; }
    BarClass* Symbol() const { return barClass_.get(); }
    // The rendered bitmap (1 bit a dot, turned by the rotation), or null.
    HBITMAP Bitmap() const { return bitmap_.get(); }
    // Whether the last rendering drew a symbol: a valid text the engine drew
    // whole within the object.
    bool Valid() const {
        return barClass_ && barClass_->GetError() == BARCODE_VALID && barClass_->EngineError() == 0 &&
               barClass_->Fits();
    }
    // Whether the symbol of an expanded text fits the object when its block
    // is this one; shows why not (1042) when it does not.
    bool CheckFit(const BARCODE_PROPS* block, const std::wstring& expanded);
    // Renders the symbol for a print, saying nothing: the print asks the
    // user about what Trouble tells.
    void RenderForPrint();
    // What keeps the last rendering from printing: nothing, its text (1040,
    // 1041) or its size (1042). An empty text prints nothing and is no trouble.
    enum class PrintTrouble { None, Text, Fit };
    PrintTrouble Trouble() const;

    // The text to encode: fields expanded, then the serial number put in.
    static std::wstring MergeText(const BARCODE_PROPS* block, const wchar_t* text, Label* label);
    static std::wstring ExpandFields(const wchar_t* text, const BARCODE_PROPS* block, Label* label);

private:
    // report: show why a symbol cannot be drawn (not while loading or while
    // a print numbers the next copy).
    void Render(bool report);
    std::string RenderedState() const;
    void InsertField(int code);

    std::unique_ptr<wchar_t[]> text_;
    std::unique_ptr<BarClass> barClass_;
    orv::UniqueBitmap bitmap_;
    int bitmapWidth_ = 0, bitmapHeight_ = 0;
    std::wstring expanded_;
    std::string said_;  // the rendered state whose trouble was said last
};

// One field a placeholder may name, and its value.
struct MergeField {
    std::wstring name;
    std::wstring value;
};
// The fields of a label's contact record (none without one): the 12
// address fields, the phone entries that have a label, the 5 other data.
std::vector<MergeField> ContactMergeFields(Label* label);
// Expands the «name» placeholders of text (at most 3999 characters out).
// accepts(value) tells whether the bar code's kind takes a value; a refused
// value is shown as "? value ?".
std::wstring ExpandPlaceholders(const wchar_t* text, const std::vector<MergeField>& fields,
                                bool (*accepts)(void* context, const wchar_t* value), void* context);
// The serial number as the object prints it.
std::wstring FormatSerialNumber(const BARCODE_PROPS& block);

// Ratio list items of the Advanced dialog for a narrow width: "1:%d.%02d" or
// "1:%d" of the pairs with that narrow width, each with its wide width.
struct RatioItem {
    std::wstring text;
    uint32_t wide;
};
std::vector<RatioItem> RatioListItems(const RatioPair* table, uint32_t narrow);
std::wstring RatioText(uint32_t narrow, uint32_t wide);
// Mode and Security ranges of a two-dimensional kind (Advanced dialog);
// MaxiCode has no Security (hi < lo).
struct OptionRange {
    int lo, hi;
};
OptionRange ModeRange(int kind);
OptionRange SecurityRange(int kind, int mode);

// Bar Code page (10200), Advanced (12600, parameter: the page record),
// Serialization (17400, parameter: the block), Edit Bar Code Text (15300 /
// 17300, parameter: the object).
INT_PTR CALLBACK BarcodePropertiesDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AdvancedBarcodeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern const DLGPROC SerializationDlgProc;
extern const DLGPROC EditBarcodeTextDlgProc;
