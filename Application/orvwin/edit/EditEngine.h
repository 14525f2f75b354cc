// The designer's multi-font edit engine: text model, stored buffer, layout,
// rendering, caret, editing operations and its window. The engine and its
// font table are in EditEngine.cpp, lines and layout in EditModel.cpp, the stored
// form in EditBuffer.cpp, rendering, caret and caret movement in
// EditRender.cpp, editing operations in EditOps.cpp, and the window with its
// keyboard, mouse and clipboard in EditWindow.cpp.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <stddef.h>
#include "OrvHandle.h"
#include "ShellServices.h"

#pragma pack(push, 4)
struct EDIT_FONT {
    wchar_t face[32];
    uint32_t charSet;      // low byte used
    uint32_t pitchFamily;  // low byte used
    uint32_t pointSize;
    uint32_t style;  // 1 bold, 2 italic, 4 underline
    uint32_t index;  // slot in the engine that wrote the record
};
struct EDIT_PARAFORMAT {
    EDIT_FONT font;
    uint32_t alignment;
};
#pragma pack(pop)
static_assert(sizeof(EDIT_FONT) == 84, "EDIT_FONT is 84 bytes");
static_assert(offsetof(EDIT_FONT, charSet) == 64 && offsetof(EDIT_FONT, pointSize) == 72 &&
                  offsetof(EDIT_FONT, style) == 76 && offsetof(EDIT_FONT, index) == 80,
              "EDIT_FONT layout");
static_assert(sizeof(EDIT_PARAFORMAT) == 88 && offsetof(EDIT_PARAFORMAT, alignment) == 84, "EDIT_PARAFORMAT layout");

struct EDIT_CREATE {
    HINSTANCE instance;
    HWND parent;            // 0: no window, layout and rendering only
    HWND window;            // out
    int32_t x, y;           // device units in the parent
    int32_t width, height;  // logical units
    int32_t numerator, denominator;
    EDIT_FONT font;  // default font
};

enum { EDIT_ALIGN_LEFT = 1, EDIT_ALIGN_CENTRE = 2, EDIT_ALIGN_RIGHT = 4, EDIT_ALIGN_BLOCK = 8 };
enum { EDIT_MAX_FONTS = 20, EDIT_LINE_STEP = 128 };
enum { EDIT_MASK_FACE = 0x100, EDIT_MASK_SIZE = 0x200 };
enum { WM_EDITOR_MOUSEMOVE = WM_USER + 208 };
// Sent to the engine's window. WM_EDITOR_CLIENT_TEXT: the text it holds now
// was set by a client (a DDE command), so a shrink shows in the status bar
// only, until the user edits the text. WM_EDITOR_NOTICE_DUE: whether the
// Text Shrunk notice is due for the text (shrunk, and not a client's); when
// not, a later shrink may ask for the notice again.
enum { WM_EDITOR_CLIENT_TEXT = WM_USER + 212, WM_EDITOR_NOTICE_DUE = WM_USER + 213 };
// Sent to the engine window's parent. WM_EDITOR_PAINTED: the engine has drawn
// its text into the paint DC (wParam), which the parent may draw over before
// the paint ends. WM_EDITOR_PASSES_POINT: whether a mouse at the screen point
// (lParam, as WM_NCHITTEST's) belongs to what lies under the engine window
// rather than to the text (nonzero: the window is transparent there).
enum { WM_EDITOR_PAINTED = WM_USER + 214, WM_EDITOR_PASSES_POINT = WM_USER + 215 };
// The point sizes the size box gives; a stored size beyond the largest is
// taken as that one (a text's cost grows with its size).
enum { EDIT_MIN_POINT_SIZE = 2, EDIT_MAX_POINT_SIZE = 300 };
inline uint32_t BoundedPointSize(uint32_t points) {
    return points > EDIT_MAX_POINT_SIZE ? static_cast<uint32_t>(EDIT_MAX_POINT_SIZE) : points;
}

// What a font gives the engine: its range, metrics and the face really chosen.
struct EditFontMetrics {
    uint16_t firstChar, lastChar;
    int32_t ascent, descent;
    int32_t lineHeight;  // character height + external leading
    wchar_t face[32];
};

// Measuring seam: fonts and advance widths. The GDI form measures on a
// screen-compatible memory DC at printer resolution; tests may give widths of
// their own to check layout arithmetic.
class EditMeasurer {
public:
    virtual ~EditMeasurer() {}
    virtual HFONT CreateFontFor(const EDIT_FONT& font, EditFontMetrics* metrics) = 0;
    virtual void DestroyFont(HFONT font) = 0;
    virtual void GetWidths(HFONT font, uint16_t first, uint16_t last, int32_t* widths) = 0;
};

// The GDI form, at the printer resolution the shell gives (null: 203 dpi).
// Owned by the caller.
EditMeasurer* CreateGdiEditMeasurer(ShellServices* shell);

// Copies text without U+001F, U+00AC, U+00B6 and with U+00A0, U+00B0, U+00B7 as
// blanks. The copy is malloc'ed (caller frees), returned and stored in *out.
wchar_t* StripEditorMarks(const wchar_t* text, wchar_t** out);

struct FontEntry {
    EDIT_FONT font;
    uint16_t firstChar, lastChar;
    int32_t ascent, descent, lineHeight;
    int32_t useCount;
    HFONT handle;  // 0: slot free
};

struct EditLine {
    wchar_t* chars;
    int32_t* widths;
    uint8_t* fonts;
    uint8_t lineFont;
    int32_t number;
    int32_t capacity;
    int32_t cLength, cWidth, cFirstWord, cTrimmed;
    int32_t ascent, descent, height;
    int32_t xOffset;
    uint32_t alignment;
    EditLine* prev;
    EditLine* next;
    uint32_t continuation;

    EditLine();
    ~EditLine();
    int GetLength();
    int GetWidth();
    int GetTrimmedWidth();
    int GetFirstWordWidth();
    bool Reserve(int count);  // room for count characters and the terminator
    void Invalidate();
    int WidthBefore(int index);
};

struct EditStoredBuffer;  // a stored buffer as read (EditBuffer.cpp)

struct EditSelection {
    int32_t startChar, startLine, endChar, endLine;
};

// Where the caret and the selection stand, by line number and character.
struct EditPlace {
    int32_t caretLine, caretIndex;
    int32_t anchorChar, anchorLine, activeChar, activeLine;
    bool selection;
};

class EditEngine {
public:
    // The shell is what the engine reports to (status bar, edit toolbar, log,
    // strings, main window) and where its printer resolution comes from; it
    // must outlive the engine. Null: a quiet shell of the engine's own. The
    // engine does not own the measurer when one is given; null uses GDI.
    EditEngine(EDIT_CREATE* create, ShellServices* shell, EditMeasurer* measurer = nullptr);
    EditEngine(const EditEngine&) = delete;
    EditEngine& operator=(const EditEngine&) = delete;
    ~EditEngine();

    // Font table and widths
    int FindOrAddFont(const EDIT_FONT& font, bool recount);
    void SelectFont(int slot);
    int CharWidth(wchar_t c);
    void CountFontUse();
    const FontEntry& Font(int slot) const { return fonts_[slot]; }
    int CurrentFont() const { return currentSlot_; }

    // Lines
    void ComputeLineMetrics(EditLine* line, bool wholeParagraph);
    void RemeasureLine(EditLine* line);
    EditLine* SplitLine(EditLine* line, int index, bool reformat);
    void JoinLines(EditLine* line, EditLine* next, bool rewrap);
    void Rewrap(EditLine* line);
    void Reformat();
    void RenumberLines();
    EditLine* FirstLine() const { return first_; }
    EditLine* LineByNumber(int n) const;
    int LineCount() const;

    // Stored form
    HGLOBAL GetBuffer();
    bool PutBuffer(HGLOBAL buffer);  // false: refused, text unchanged
    int PutBufferAnsi(HGLOBAL buffer, DWORD size);

    // Rendering and caret
    void MeasureText(int* widest, int* height, int* widestBlock);
    DWORD Render(HDC dc, bool toScreen, bool showSelection);
    void DrawRun(HDC dc, int x, int y, int first, int count, EditLine* line);
    bool IsShrunk() const { return shrink_ != 1000; }
    int ShrinkFactor() const { return shrink_; }
    void UpdateCaret(bool show);
    void HideCaret();
    void SetCaretIndex(int index);
    void PlaceCaretAtX(int x);
    void PlaceCaretAtDesiredX();
    int UpdateCaretLine(bool pullBack);
    void SelectFontAtCaret();
    void HitTest(int x, int y);
    int MoveCharLeft();
    int MoveCharRight(bool pullBack);
    int MoveWordLeft();
    int MoveWordRight();
    int MoveLineUp();
    int MoveLineDown();
    int MoveLineEnd();
    int MoveTextStart();
    int MoveTextEnd();

    // Editing
    int InsertChar(wchar_t c);
    void OverwriteChar(wchar_t c);
    int DeleteChar();
    void JoinWithPrevious();
    void DeleteSelection(bool reformat, bool snapshot);
    void InsertText(const wchar_t* text, bool reformat);
    int InsertPlainText(const wchar_t* text, int fontSlot);
    int SetText(const wchar_t* text);
    void ClearText();
    int GetText(wchar_t* buffer, int size);
    int GetParagraphLength(int n);
    int GetParagraphOffset(int n);
    int GetCaretOffset();
    void SetCaretOffset(int offset);
    int GetSelection(EditSelection* out);
    void SetSelection(int a, int b);
    // A buffer put back as it was (a render merges fields into the text and
    // then restores it) leaves the caret at the start: the place taken
    // before puts the caret and the selection back where the user had them.
    EditPlace Place() const;
    void PutPlace(const EditPlace& place);
    void GetCharFormat(EDIT_FONT* out, uint32_t* mask);
    void SetCharFormat(const EDIT_FONT& font, uint32_t mask);
    void SetFontSize(int points);
    void SetFontFace(const EDIT_FONT& font);
    uint32_t GetAlignment();
    int SetAlignment(uint32_t alignment);
    int SetWordWrap(bool on);
    void SetVerticalCentring(bool on);
    void SetViewSize(int width, int height);
    void SetScale(int numerator, int denominator);
    void EnableUndo(bool on) { undoEnabled_ = on; }
    void SaveUndo();
    int CanUndo() const { return undo_ ? 1 : 0; }
    void Undo();
    HGLOBAL SaveParagraphFormats();
    void RestoreParagraphFormats(HGLOBAL formats);
    void TrimTrailingEmptyLines();
    void ReplaceFields(const wchar_t* const* names, const wchar_t* const* values, int count);
    int ReplaceAll(const wchar_t* find, const wchar_t* replacement, int limit);

    // Window and clipboard
    void Repaint();
    void Copy();
    void Cut();
    void Paste();
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Keyboard and character input as the window handles them (usable without one).
    void HandleKeyDown(UINT key, bool shift, bool ctrl);
    void HandleChar(wchar_t c, int repeat);

    // State, for the owner and tests
    HWND Window() const { return window_.get(); }
    EditLine* CaretLine() const { return caretLine_; }
    int CaretIndex() const { return caretIndex_; }
    int CaretX() const { return caretX_; }
    int CaretY() const { return caretY_; }
    int DesiredX() const { return desiredX_; }
    int CaretHeight() const { return caretHeight_; }
    int BoxWidth() const { return boxWidth_; }
    int BoxHeight() const { return boxHeight_; }
    int WidestLine() const { return widest_; }
    bool HasSelection() const { return hasSelection_; }
    void GetRawSelection(int* anchorChar, int* anchorLine, int* activeChar, int* activeLine) const;
    bool Overwrite() const { return overwrite_; }
    bool WordWrap() const { return wordWrap_; }
    bool Modified() const { return modified_; }
    void SetModified(bool on) { modified_ = on; }
    uint32_t NoticeFlags() const { return noticeFlags_; }

private:
    EditLine* NewLine(EditLine* after, uint8_t lineFont, uint32_t alignment);
    void DeleteLine(EditLine* line);
    void DeleteAllLines();
    EditLine* LastLine() const;
    EditLine* ParagraphStart(EditLine* line) const;
    int OffsetOf(EditLine* line, int index) const;
    void LocateOffset(int offset, EditLine** line, int* index) const;
    int MoveToLine(EditLine* line);
    void ReleaseSlot(int slot);
    int SlotUsedOrCurrent(int slot) const;
    void LoadStored(const EditStoredBuffer& stored);
    void InsertBlock(const wchar_t* text, int count, int fontSlot);
    void ApplyFontChange(const EDIT_FONT& given, uint32_t mask);
    EDIT_FONT ModifiedFont(const EDIT_FONT& base, const EDIT_FONT& given, uint32_t mask) const;
    void LogInfo(const wchar_t* format, ...);
    void ShowStatusMode();
    void ShowShrinkStatus();
    void OpenWindow(EDIT_CREATE* create);
    void ScaleWindowDC();
    bool ExtendSelectionKey(UINT key, bool ctrl);
    void MousePoint(LPARAM lParam, int* x, int* y);
    // Rendering: a line's start x by its alignment; a line's runs and its
    // part of the selection drawn at (x, y); a text scaled down.
    int LineStart(EditLine* line, int reference, int block);
    void DrawLine(HDC dc, EditLine* line, int x, int y, const EditSelection* sel);
    void RenderScaled(HDC dc, int areaW, int areaH, int reference, int block, const EditSelection* sel);

    QuietShell quiet_;
    ShellServices* shell_;
    HINSTANCE instance_;
    HWND parent_;
    // The engine's window, destroyed with it; it no longer reaches the engine
    // once destruction starts.
    struct WindowCloser {
        using Type = HWND;
        static HWND Invalid() { return nullptr; }
        static void Close(HWND window) {
            SetWindowLongPtrW(window, 0, 0);
            DestroyWindow(window);
        }
    };
    orv::UniqueHandle<WindowCloser> window_;
    int32_t x_, y_, boxWidth_, boxHeight_, num_, den_;
    EDIT_FONT defaultFont_;
    EditLine* first_;
    EditLine* caretLine_;
    int32_t caretIndex_, caretX_, caretY_;
    int32_t widest_, desiredX_;
    int32_t caretHeight_, caretWidth_;
    int32_t undoOffset_;
    int32_t shrink_;
    int32_t anchorChar_, anchorLine_, activeChar_, activeLine_;
    bool hasSelection_;
    // The left button went down in this window and is not up yet; one went
    // down here at some time (a double click needs it).
    bool buttonDown_ = false, downHandled_ = false;
    uint32_t noticeFlags_;
    bool clientText_ = false;  // the text is a client's, not yet edited by the user
    bool overwrite_, caretSuppressed_, eraseNext_, loading_, wordWrap_, vCentre_, undoEnabled_, modified_;
    int32_t* widthTable_;
    int widthSlot_;  // the slot whose widths widthTable_ holds, -1 none
    int currentSlot_;
    FontEntry fonts_[EDIT_MAX_FONTS];
    orv::UniqueGlobal undo_;  // the text before the last change
    EditMeasurer* measurer_;
    bool ownMeasurer_;
};
