// The formatted text of a text object as the rest of the designer sees it:
// editing commands, character and paragraph formats, the text part of the
// object stream, plain text and address lines, and rendering into 1-bit
// bitmaps for the screen and the printer. TextEditorImpl keeps the text in an
// edit engine; what it adds itself is the stream form, the two bitmap paths,
// the line extraction and the serial numbers and merge fields put in while
// rendering (the text the user edits never keeps them).
#pragma once
#include <windows.h>
#include <objidl.h>
#include <cstdint>
#include <memory>

#include "Addrcvt.h"
#include "OrvHandle.h"
#include "EditEngine.h"
#include "ShellServices.h"

class TextObject;

// The old single-byte paragraph record of a mode-1 text part.
#define TEXT_ANSI_PARAFORMAT_SIZE 56
#define TEXT_LINES_BUFFER 2000  // characters GetLines looks at

class TextEditor {
public:
    virtual ~TextEditor() {}
    virtual void SelectAll(BOOL all) = 0;
    virtual void SelectParagraph(int n) = 0;
    virtual void SetFontFace(const EDIT_FONT* font) = 0;
    virtual void SetCharFormat(const EDIT_FONT* font) = 0;
    virtual void GetCharFormat(EDIT_FONT* out) = 0;
    virtual void SetFontSize(int points) = 0;
    virtual int GetFontSize() = 0;
    virtual int GetAlignment() = 0;
    virtual BOOL SetAlignment(int alignment) = 0;
    // 0: on over the whole selection, 1: off over all of it, 2: mixed.
    virtual int GetStyleState(int bit) = 0;
    virtual void SetStyle(int bits, BOOL toggle) = 0;
    virtual void SetModified(BOOL modified) = 0;
    virtual BOOL IsModified() = 0;
    virtual BOOL CanUndo() = 0;
    virtual BOOL HasSelection() = 0;
    virtual BOOL CanPaste() = 0;
    virtual void EnableUndo(BOOL on) = 0;
    virtual void Undo() = 0;
    virtual void Cut() = 0;
    virtual void Copy() = 0;
    virtual void Paste() = 0;
    virtual void DeleteSelection() = 0;
    // A new editor buffer of the whole text (the caller frees it).
    virtual BOOL GetBuffer(HGLOBAL* out) = 0;
    virtual BOOL PutBuffer(HGLOBAL buffer) = 0;
    virtual BOOL FreeBuffer(HGLOBAL* buffer) = 0;
    virtual BOOL SaveBuffer() = 0;
    virtual BOOL RestoreBuffer() = 0;
    // The text part of an object stream: u32 mode (0 the whole text, 1 the
    // paragraph formats only), u32 size, the data.
    virtual HRESULT WriteBuffer(IStream* stream, BOOL formatsOnly) = 0;
    virtual HRESULT ReadBuffer(IStream* stream, BOOL unicode) = 0;
    // The screen bitmap of w x h pixels (before the object's rotation).
    virtual void RenderCache(int w, int h, TextObject* object) = 0;
    virtual void DrawScreen(HDC dc, const RECT* rect, TextObject* object) = 0;
    virtual void DrawPrinterBitmap(HDC dc, const RECT* rect, TextObject* object) = 0;
    // The first n lines of the text (empty lines in the middle dropped).
    virtual void GetLines(ADDRESS_LINE* lines, int n) = 0;
    virtual int GetParagraphLength(int n) = 0;
    virtual BOOL Show(int command) = 0;
    virtual void InsertText(const wchar_t* text) = 0;
    // Refused (a paragraph too long to keep unwrapped): message 1007, 0.
    virtual BOOL SetWordWrap(BOOL on) = 0;
    virtual void SetVerticalCentring(BOOL on) = 0;
    virtual void SetText(const wchar_t* text) = 0;
    virtual void GetText(wchar_t* out, int size) = 0;
    virtual void SaveParagraphFormats() = 0;
    virtual void RestoreParagraphFormats() = 0;
    virtual void ClearText() = 0;
    virtual void ReplaceAll(const wchar_t* find, const wchar_t* replacement, int max) = 0;
    virtual void SetPageSize(int w, int h, int divisor) = 0;
    virtual void TrimEmptyLines() = 0;

    HWND EngineWindow() const { return window_; }
    HBITMAP ScreenBitmap() const { return screen_.get(); }

protected:
    HWND window_ = nullptr;
    orv::UniqueBitmap screen_;
};

class TextEditorImpl : public TextEditor {
public:
    // The engine reports to shell (null: a quiet one) and measures at its
    // printer resolution; create's window slot gets the engine's window.
    TextEditorImpl(EDIT_CREATE* create, ShellServices* shell, EditMeasurer* measurer = nullptr);
    ~TextEditorImpl() override;
    TextEditorImpl(const TextEditorImpl&) = delete;
    TextEditorImpl& operator=(const TextEditorImpl&) = delete;

    void SelectAll(BOOL all) override;
    void SelectParagraph(int n) override;
    void SetFontFace(const EDIT_FONT* font) override;
    void SetCharFormat(const EDIT_FONT* font) override;
    void GetCharFormat(EDIT_FONT* out) override;
    void SetFontSize(int points) override;
    int GetFontSize() override;
    int GetAlignment() override;
    BOOL SetAlignment(int alignment) override;
    int GetStyleState(int bit) override;
    void SetStyle(int bits, BOOL toggle) override;
    void SetModified(BOOL modified) override;
    BOOL IsModified() override;
    BOOL CanUndo() override;
    BOOL HasSelection() override;
    BOOL CanPaste() override;
    void EnableUndo(BOOL on) override;
    void Undo() override;
    void Cut() override;
    void Copy() override;
    void Paste() override;
    void DeleteSelection() override;
    BOOL GetBuffer(HGLOBAL* out) override;
    BOOL PutBuffer(HGLOBAL buffer) override;
    BOOL FreeBuffer(HGLOBAL* buffer) override;
    BOOL SaveBuffer() override;
    BOOL RestoreBuffer() override;
    HRESULT WriteBuffer(IStream* stream, BOOL formatsOnly) override;
    HRESULT ReadBuffer(IStream* stream, BOOL unicode) override;
    void RenderCache(int w, int h, TextObject* object) override;
    void DrawScreen(HDC dc, const RECT* rect, TextObject* object) override;
    void DrawPrinterBitmap(HDC dc, const RECT* rect, TextObject* object) override;
    void GetLines(ADDRESS_LINE* lines, int n) override;
    int GetParagraphLength(int n) override;
    BOOL Show(int command) override;
    void InsertText(const wchar_t* text) override;
    BOOL SetWordWrap(BOOL on) override;
    void SetVerticalCentring(BOOL on) override;
    void SetText(const wchar_t* text) override;
    void GetText(wchar_t* out, int size) override;
    void SaveParagraphFormats() override;
    void RestoreParagraphFormats() override;
    void ClearText() override;
    void ReplaceAll(const wchar_t* find, const wchar_t* replacement, int max) override;
    void SetPageSize(int w, int h, int divisor) override;
    void TrimEmptyLines() override;

    // The plain text of the last rendering with merging; null before one.
    const wchar_t* GetMergedText() const { return merged_.get(); }
    // The paragraph formats kept by SaveParagraphFormats or a mode-1 read.
    HGLOBAL ParagraphFormats() const { return formats_.get(); }
    EditEngine* Engine() const { return engine_.get(); }

private:
    // Renders into dc, with serial number and fields when the object has them.
    void RenderInto(HDC dc, bool toScreen, TextObject* object);
    void RenderMerged(HDC dc, bool toScreen, TextObject* object);

    ShellServices* shell_;
    QuietShell quiet_;
    std::unique_ptr<EditEngine> engine_;
    orv::UniqueGlobal saved_;
    orv::UniqueGlobal formats_;
    std::unique_ptr<wchar_t[]> merged_;
    bool undoEnabled_ = true;
};

// The lines of a plain text as GetLines takes them: up to n lines, each cut
// to 127 characters; after a break every following CR and LF is skipped;
// records past the end get an empty text.
void SplitAddressLines(const wchar_t* text, ADDRESS_LINE* lines, int n);
// The old 56-byte single-byte paragraph records (ended by a point size of
// 0, or by the end of the data) widened into an EDIT_PARAFORMAT array of
// twice the byte size; null when no memory.
HGLOBAL WidenAnsiParagraphFormats(const uint8_t* data, size_t size);
