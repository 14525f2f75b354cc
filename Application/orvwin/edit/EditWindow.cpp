// The edit engine's window: its class, status reports, clipboard, keyboard
// and mouse.
#include "EditEngine.h"
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <string>
#include <vector>

#include "OrvStrings.h"

namespace {

// Runs the editor's child window and turns its messages into edits, selection changes and
// repaints. EditWndProc finds the engine stored with the window and passes messages to
// HandleMessage, which hands keys and characters on and handles the mouse itself. A selection runs
// from an anchor to an active end, both set from the caret's position after a move. Most changes
// end in Repaint, and the WM_PAINT that follows renders the text and then updates the caret and
// the status parts, which depend on that render.
const wchar_t kEditorClass[] = L"ORV_Editor";

LRESULT CALLBACK EditWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    EditEngine* engine = (EditEngine*)GetWindowLongPtrW(window, 0);
    if (!engine) {
        // Messages that arrive before WM_CREATE find no engine and get default handling. WM_CREATE
        // stores the pointer that OpenWindow passed as the creation parameter, and from then on
        // the engine sees each message.
        if (message == WM_CREATE) {
            CREATESTRUCTW* cs = (CREATESTRUCTW*)lParam;
            SetWindowLongPtrW(window, 0, (LONG_PTR)cs->lpCreateParams);
            engine = (EditEngine*)cs->lpCreateParams;
            if (engine) return engine->HandleMessage(window, message, wParam, lParam);
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return engine->HandleMessage(window, message, wParam, lParam);
}

}  // namespace

// Returns a copy without three of the character codes and with three others turned into spaces, so
// "a", 0xB7, "b" becomes "a b". A null text gives an empty string, and a failed allocation gives
// null. The pointer in out is the same one as returned, so it must be freed only once, with free.
wchar_t* StripEditorMarks(const wchar_t* text, wchar_t** out) {
    size_t n = text ? wcslen(text) : 0;
    wchar_t* copy = (wchar_t*)malloc((n + 1) * sizeof(wchar_t));
    if (copy) {
        size_t j = 0;
        for (size_t i = 0; i < n; ++i) {
            wchar_t c = text[i];
            if (c == 0x1F || c == 0xAC || c == 0xB6) continue;
            if (c == 0xA0 || c == 0xB0 || c == 0xB7) c = L' ';
            copy[j++] = c;
        }
        copy[j] = 0;
    }
    if (out) *out = copy;
    return copy;
}

void EditEngine::OpenWindow(EDIT_CREATE* create) {
    WNDCLASSW wc = {};
    // CS_OWNDC lets the mapping set on the DC last between calls, which mouse conversion relies
    // on, and without CS_DBLCLKS no double click message would arrive.
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC;
    wc.lpfnWndProc = EditWndProc;
    // Room for the engine pointer that EditWndProc keeps at offset 0.
    wc.cbWndExtra = sizeof(void*);
    wc.hInstance = instance_;
    wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_IBEAM);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = kEditorClass;
    // For a second editor this call fails because the class already exists, and the earlier
    // registration serves.
    RegisterClassW(&wc);
    boxWidth_ = create->width - 4;
    // WM_CREATE already took the window; a creation that failed after it leaves none.
    HWND created =
        CreateWindowExW(0, kEditorClass, nullptr, WS_CHILD | WS_CLIPSIBLINGS, x_, y_, MulDiv(create->width, num_, den_),
                        MulDiv(create->height, num_, den_), parent_, nullptr, instance_, this);
    if (created != window_.get()) window_.reset(created);
    create->window = created;
}

// The window's own DC (CS_OWNDC) keeps the box's logical units.
void EditEngine::ScaleWindowDC() {
    orv::WindowDC dc(window_.get());
    SetMapMode(dc.get(), MM_ANISOTROPIC);
    SetWindowExtEx(dc.get(), boxWidth_, boxHeight_, nullptr);
    SetViewportExtEx(dc.get(), MulDiv(boxWidth_, num_, den_), MulDiv(boxHeight_, num_, den_), nullptr);
}

// ---------------------------------------------------------------- window

void EditEngine::Repaint() {
    // The request to erase the background holds for one repaint only.
    if (!window_) return;
    InvalidateRect(window_.get(), nullptr, eraseNext_ ? TRUE : FALSE);
    eraseNext_ = false;
}

void EditEngine::ShowStatusMode() {
    shell_->SetStatusPart(SHELL_STATUS_MODE, shell_->String(overwrite_ ? IDS_MODE_OVERWRITE : IDS_MODE_INSERT).c_str());
}

void EditEngine::ShowShrinkStatus() {
    shell_->SetStatusPart(SHELL_STATUS_NOTICE, IsShrunk() ? shell_->String(IDS_TEXT_SHRUNK_NOTICE).c_str() : L"");
}

// Gathers the selected text across lines and puts it on the clipboard as Unicode text. Without a
// selection the clipboard is left as it was.
void EditEngine::Copy() {
    EditSelection s;
    if (!GetSelection(&s)) return;
    std::vector<wchar_t> text;
    int lines = 0;
    for (EditLine* l = LineByNumber(s.startLine); l && l->number <= s.endLine; l = l->next) {
        ++lines;
        // A line break is written only where a new paragraph starts. Continuation lines come from
        // wrapping, so they are joined to the line before without one.
        if (l->number != s.startLine && !l->continuation) {
            text.push_back(L'\r');
            text.push_back(L'\n');
        }
        int from = l->number == s.startLine ? s.startChar : 0;
        int to = l->number == s.endLine ? s.endChar : l->GetLength();
        text.insert(text.end(), l->chars + from, l->chars + to);
    }
    // The zeroed block is larger than the text, which leaves a terminator behind the last
    // character.
    orv::UniqueGlobal h(
        GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (text.size() + 2 * (size_t)lines + 1) * sizeof(wchar_t)));
    {
        // The inner scope ends the lock before the block is handed over, as the clipboard needs an
        // unlocked handle.
        orv::GlobalLockGuard<wchar_t> p(h.get());
        if (!p) return;
        if (!text.empty()) memcpy(p.get(), text.data(), text.size() * sizeof(wchar_t));
    }
    HWND owner = shell_->MainWindow();
    if (!owner) owner = window_.get();
    if (!OpenClipboard(owner)) return;
    EmptyClipboard();
    if (SetClipboardData(CF_UNICODETEXT, h.get())) h.release();  // the clipboard owns it now
    CloseClipboard();
}

void EditEngine::Cut() {
    if (!hasSelection_) return;
    clientText_ = false;
    // Copy reads the selection and SaveUndo needs the text still whole, so both come before the
    // deletion.
    Copy();
    SaveUndo();
    DeleteSelection(true, false);
}

void EditEngine::Paste() {
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return;
    // The text now holds the user's own input, which lets the notice about shrunk text be posted
    // again.
    clientText_ = false;
    HWND owner = shell_->MainWindow();
    if (!owner) owner = window_.get();
    if (!OpenClipboard(owner)) return;
    std::wstring bounded;
    bool got = false;
    {
        // The handle belongs to the clipboard, so the text is copied while the clipboard is open
        // and the handle is not freed here.
        orv::GlobalLockGuard<const wchar_t> text(GetClipboardData(CF_UNICODETEXT));
        if (text) {
            // The clipboard block need not be terminated: copy within its size.
            bounded.assign(text.get(), wcsnlen(text.get(), text.size() / sizeof(wchar_t)));
            got = true;
        }
    }
    if (got) {
        wchar_t* clean = StripEditorMarks(bounded.c_str(), nullptr);
        if (clean) {
            InsertText(clean, true);
            free(clean);
        }
    }
    CloseClipboard();
    eraseNext_ = true;
    Repaint();
}

// Moves the caret for a key pressed with Shift and stretches the selection to it. Returns false,
// with nothing moved, for keys that don't extend a selection; HandleKeyDown then treats them as
// ordinary keys.
bool EditEngine::ExtendSelectionKey(UINT key, bool ctrl) {
    int aChar, aLine;
    // The fixed end is noted before the move: the existing anchor if there is a selection,
    // otherwise the caret's present place.
    if (hasSelection_) {
        aChar = anchorChar_;
        aLine = anchorLine_;
    } else {
        aChar = caretIndex_;
        aLine = caretLine_->number;
    }
    switch (key) {
        case VK_END:
            if (ctrl)
                MoveTextEnd();
            else
                MoveLineEnd();
            break;
        case VK_HOME:
            if (ctrl) MoveTextStart();
            SetCaretIndex(0);
            break;
        case VK_LEFT:
            if (ctrl)
                MoveWordLeft();
            else
                MoveCharLeft();
            break;
        case VK_RIGHT:
            if (ctrl)
                MoveWordRight();
            else
                MoveCharRight(true);
            break;
        case VK_PRIOR:
            if (ctrl) return false;
            MoveTextStart();
            break;
        case VK_NEXT:
            if (ctrl) return false;
            MoveTextEnd();
            break;
        case VK_UP:
            if (ctrl) return false;
            MoveLineUp();
            break;
        case VK_DOWN:
            if (ctrl) return false;
            MoveLineDown();
            break;
        default: return false;
    }
    // Also resets the desired x to the caret's real one, so repeated Shift+Up or Shift+Down does
    // not keep the original column.
    SetCaretIndex(caretIndex_);
    anchorChar_ = aChar;
    anchorLine_ = aLine;
    activeChar_ = caretIndex_;
    activeLine_ = caretLine_->number;
    hasSelection_ = true;
    UpdateCaret(true);
    Repaint();
    return true;
}

void EditEngine::HandleKeyDown(UINT key, bool shift, bool ctrl) {
    // Pressing a modifier alone must not reach the end of this method, where the selection is
    // dropped.
    if (key == VK_SHIFT || key == VK_CONTROL) return;
    if (shift && ExtendSelectionKey(key, ctrl)) return;
    switch (key) {
        case VK_PRIOR: MoveTextStart(); break;
        case VK_NEXT: MoveTextEnd(); break;
        case VK_END:
            if (ctrl && !shift) MoveTextEnd();
            MoveLineEnd();
            break;
        case VK_HOME:
            if (ctrl && !shift) MoveTextStart();
            SetCaretIndex(0);
            break;
        case VK_LEFT:
            if (ctrl && !shift)
                MoveWordLeft();
            else if (MoveCharLeft())
                SelectFontAtCaret();
            break;
        case VK_UP: MoveLineUp(); break;
        case VK_RIGHT:
            if (ctrl && !shift)
                MoveWordRight();
            else if (MoveCharRight(true) == 1)
                SelectFontAtCaret();
            break;
        case VK_DOWN: MoveLineDown(); break;
        case VK_INSERT:
            overwrite_ = !overwrite_;
            ShowStatusMode();
            UpdateCaret(true);
            // Returns early so that switching the typing mode keeps the selection.
            return;
        case VK_DELETE:
            // Shift+Delete cuts the selection and plain Delete removes it; only without a
            // selection does Delete take the character at the caret.
            if (hasSelection_ && shift && !ctrl)
                Cut();
            else if (hasSelection_ && !shift && !ctrl)
                DeleteSelection(true, true);
            else if (!hasSelection_ && !shift && !ctrl)
                DeleteChar();
            break;
        // Other keys leave the caret and the selection alone; characters they produce arrive
        // separately as WM_CHAR.
        default: return;
    }
    UpdateCaret(true);
    // Cleared only after the key was handled, since Delete has to see the selection first.
    hasSelection_ = false;
    Repaint();
}

void EditEngine::HandleChar(wchar_t c, int repeat) {
    if (repeat < 1) repeat = 1;
    for (int r = 0; r < repeat; ++r) {
        // Keeps UpdateCaret from showing the caret while the edit is under way; it is shown once,
        // after the last repeat.
        caretSuppressed_ = true;
        if (c == 8) {
            if (hasSelection_) {
                DeleteSelection(true, true);
            } else if (caretIndex_ > 0) {
                MoveCharLeft();
                // Read before the character is deleted, so that typing goes on in the font of the
                // character just removed.
                int font = caretLine_->fonts[caretIndex_];
                DeleteChar();
                SelectFont(font);
            } else if (!overwrite_ && caretLine_->prev) {
                // If the caret still stands at the start of a line with another before it after
                // the join, the last character of that previous line is removed instead.
                JoinWithPrevious();
                if (caretIndex_ == 0 && caretLine_->prev) {
                    MoveLineUp();
                    MoveLineEnd();
                    if (MoveCharLeft()) {
                        int font = caretLine_->fonts[caretIndex_];
                        DeleteChar();
                        SelectFont(font);
                    }
                }
            }
        } else if (c == 9 || c == 10) {
        } else if (c == 13) {
            // The undo state is saved before the selection is deleted, so one undo covers both the
            // deletion and the new line.
            SaveUndo();
            DeleteSelection(false, false);
            SplitLine(caretLine_, caretIndex_, true);
        } else {
            const FontEntry& e = fonts_[currentSlot_];
            // A character is accepted only if it lies in the current font's range and has a width;
            // otherwise it beeps and the selection stays.
            if (c >= e.firstChar && c <= e.lastChar && CharWidth(c) != 0) {
                SaveUndo();
                DeleteSelection(false, false);
                if (overwrite_) {
                    // Overwriting leaves the caret in place, so it is moved on separately.
                    OverwriteChar(c);
                    MoveCharRight(true);
                } else if (!InsertChar(c)) {
                    MessageBeep(0);
                }
            } else {
                MessageBeep(0);
            }
        }
    }
    caretSuppressed_ = false;
    SetCaretIndex(caretIndex_);
    UpdateCaret(true);
}

// Converts client dots to box units through the window's own DC, using the mapping the last screen
// render left there. The casts to short keep the sign, as a captured mouse can report positions
// left of or above the window.
void EditEngine::MousePoint(LPARAM lParam, int* x, int* y) {
    POINT p = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    DPtoLP(orv::WindowDC(window_.get()).get(), &p, 1);
    *x = p.x;
    *y = p.y;
}

LRESULT EditEngine::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    int x, y;
    switch (message) {
        // Taken here, not after creation returns, so that the messages sent during the rest of the
        // creation already find the window.
        case WM_CREATE: window_.reset(window); return 0;
        case WM_DESTROY: return 0;
        // Undoes the zoom: 450 dots at 3 / 2 give a view 300 wide.
        case WM_SIZE: SetViewSize(MulDiv(LOWORD(lParam), den_, num_), MulDiv(HIWORD(lParam), den_, num_)); return 0;
        case WM_SETFOCUS:
            caretSuppressed_ = false;
            UpdateCaret(true);
            ShowStatusMode();
            ShowShrinkStatus();
            return 0;
        case WM_KILLFOCUS:
            caretSuppressed_ = true;
            // The system has a single caret per message queue, so it is given up when the focus
            // leaves.
            HideCaret();
            shell_->SetStatusPart(SHELL_STATUS_NOTICE, L"");
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            // While loading nothing is drawn, but BeginPaint and EndPaint still validate the
            // window, without which WM_PAINT would keep coming.
            if (!loading_) {
                Render(dc, true, true);
                // Sent after the text is drawn and before EndPaint, so the parent can still use
                // the DC.
                SendMessageW(GetParent(window), WM_EDITOR_PAINTED, reinterpret_cast<WPARAM>(dc), 0);
            }
            EndPaint(window, &ps);
            // The render may have changed the line offsets and the shrink, so the caret is sized
            // and placed anew.
            UpdateCaret(true);
            shell_->UpdateEditBar();
            ShowShrinkStatus();
            // Bit 0 keeps the notice to one posting until it is cleared. It is posted and not
            // sent, so that painting finishes first.
            if (IsShrunk() && !(noticeFlags_ & 1) && !clientText_) {
                noticeFlags_ |= 1;
                HWND main = shell_->MainWindow();
                if (main) PostMessageW(main, WM_SHRINK_NOTICE, 0, 0);
            }
            return 0;
        }
        case WM_KEYDOWN:
            if (wParam == VK_DELETE) clientText_ = false;
            HandleKeyDown((UINT)wParam, GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0);
            return 0;
        case WM_CHAR:
            clientText_ = false;
            HandleChar((wchar_t)wParam, (int)(lParam & 0xFFFF));
            return 0;
        // Marks the text as supplied by the client, which holds the notice back until the user
        // types, deletes, cuts or pastes.
        case WM_EDITOR_CLIENT_TEXT:
            clientText_ = true;
            noticeFlags_ &= ~1u;
            return 0;
        case WM_EDITOR_NOTICE_DUE:
            // The answer 1 says the notice still applies. If it no longer does, the flag is
            // cleared so that a later shrink can post again.
            if (IsShrunk() && !clientText_) return 1;
            noticeFlags_ &= ~1u;
            return 0;
        case WM_NCHITTEST:
            // A transparent result makes the system offer the point to the windows beneath this
            // one in the same thread.
            if (SendMessageW(GetParent(window), WM_EDITOR_PASSES_POINT, 0, lParam)) return HTTRANSPARENT;
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_MOUSEMOVE:
            // The window's parent of the moment: a rotation change moves it into a new host.
            SendMessageW(GetParent(window), WM_EDITOR_MOUSEMOVE, (WPARAM)(short)LOWORD(lParam),
                         (LPARAM)(short)HIWORD(lParam));
            if (buttonDown_) {
                MousePoint(lParam, &x, &y);
                HitTest(x, y);
                // Repaints only when the drag reaches another character. Coming back to the anchor
                // leaves no selection.
                if (caretIndex_ != activeChar_ || caretLine_->number != activeLine_) {
                    activeChar_ = caretIndex_;
                    activeLine_ = caretLine_->number;
                    hasSelection_ = anchorChar_ != activeChar_ || anchorLine_ != activeLine_;
                    Repaint();
                }
            }
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(window);
            // The capture keeps the drag going outside the window until the button is released.
            SetCapture(window);
            MousePoint(lParam, &x, &y);
            HitTest(x, y);
            HideCaret();
            SelectFontAtCaret();
            // Anchor and active end start out together at the caret; a drag then moves only the
            // active end.
            anchorChar_ = activeChar_ = caretIndex_;
            anchorLine_ = activeLine_ = caretLine_->number;
            hasSelection_ = false;
            buttonDown_ = true;
            downHandled_ = true;
            Repaint();
            return 0;
        case WM_LBUTTONUP:
            ReleaseCapture();
            UpdateCaret(true);
            buttonDown_ = false;
            if (anchorChar_ == activeChar_ && anchorLine_ == activeLine_) hasSelection_ = false;
            Repaint();
            return 0;
        case WM_LBUTTONDBLCLK:
            if (downHandled_) {
                // The word is found by moving right and then back left, so the blanks after it are
                // included: a double click in "one" of "one two" selects from 0 to 4.
                MoveWordRight();
                activeChar_ = caretIndex_;
                activeLine_ = caretLine_->number;
                MoveWordLeft();
                anchorChar_ = caretIndex_;
                anchorLine_ = caretLine_->number;
                hasSelection_ = true;
                Repaint();
            }
            return 0;
        case WM_RBUTTONDOWN: {
            POINT p = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
            // WM_CONTEXTMENU carries screen coordinates, so the point is converted before the
            // parent gets it.
            ClientToScreen(window, &p);
            SendMessageW(GetParent(window), WM_CONTEXTMENU, 0, MAKELPARAM(p.x, p.y));
            return 0;
        }
        // The parent was already asked for the menu when the button went down. Default handling of
        // the release would produce a second WM_CONTEXTMENU and pass it to the parent.
        case WM_CONTEXTMENU:
        case WM_COMMAND:
        case WM_RBUTTONUP: return 0;
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}
